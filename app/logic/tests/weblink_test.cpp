// Web links, browser command lines and the execute commands of DDE clients.
#include "app/logic/weblink.h"

#include <gtest/gtest.h>

#include <string>

TEST(WebLinkTest, AnUnpairedTrailingQuoteIsDropped) {
    // The quote counts here are one, two and three. The last quote goes where the count is odd, so
    // a pair that ends the text, as in say "hi", stays whole.
    EXPECT_EQ("http://example.org/a?b=1", WebLinkTarget("http://example.org/a?b=1\""));
    EXPECT_EQ("say \"hi\"", WebLinkTarget("say \"hi\""));
    EXPECT_EQ("a\"b\"", WebLinkTarget("a\"b\"\""));
    EXPECT_EQ("", WebLinkTarget(nullptr));
}

// Only absolute web addresses with a host reach the browser: record text
// naming programs, files, shares or other protocols is refused.
TEST(WebLinkTest, OnlyWebAddressesWithAHostAreOpened) {
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"http://example.org/a?b=1", true},
        {"HTTPS://example.org", true},
        {"http://user@example.org:8080/x#y", true},
        {"http://", false},
        {"http:///etc/passwd", false},
        {"http://:80/", false},
        {"C:\\windows\\system32\\notepad.exe", false},
        {"file:///etc/passwd", false},
        {"\\\\host\\share\\x.exe", false},
        {"javascript:alert(1)", false},
        {"mailto:a@b.c", false},
        {"http://example.org/a b", false},
        {"http://example.org/\"x", false},
        {"http://example.org/\tx", false},
        {"http://example.org\\x.exe", false},
        {"http://exa\x7Fmple.org", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.opened, IsWebAddress(c.address)) << c.address;
}

TEST(WebLinkTest, TheBrowserProgramIsThePathAloneOfItsCommandLine) {
    // In a quoted command line the path is what stands between the first pair of quotes; the
    // options and "%1" after it are dropped.
    EXPECT_EQ("C:\\Program Files\\Web\\web.exe",
              BrowserProgram("\"C:\\Program Files\\Web\\web.exe\" -nohome \"%1\""));
    EXPECT_EQ("C:\\WEB\\WEB.EXE", BrowserProgram("C:\\WEB\\WEB.EXE -url %1"));
    // A blank inside an unquoted path does not end it: "my app" survives, while the dots and the
    // blank at the end go.
    EXPECT_EQ("C:\\web\\my app", BrowserProgram("C:\\web\\my app.. "));
    EXPECT_EQ("\\\\host\\web.exe", BrowserProgram("\\\\host\\web.exe|more"));
    EXPECT_EQ("", BrowserProgram("\"\""));
    EXPECT_EQ("", BrowserProgram(nullptr));
}

TEST(DdeCommandTest, SearchAndOpenCommandsWithTheirArguments) {
    struct Case {
        const char* text;
        uiDdeCommand::Kind kind;
        const char* argument;
    };
    // One blank may stand between the command and its bracket, two may not. Stray brackets around
    // the command word are skipped, so "[[SEARCH[]]liver]" still yields "liver", but an argument
    // needs a bracket of its own: "[SEARCH aids]" is no command. Refused texts must also leave the
    // argument empty.
    const Case cases[] = {
        {"SEARCH[heart and lung]", uiDdeCommand::kSearch, "heart and lung"},
        {"search [aids]", uiDdeCommand::kSearch, "aids"},
        {"[[SEARCH[]]liver]", uiDdeCommand::kSearch, "liver"},
        {"OPENDB [ABCD EFGH]", uiDdeCommand::kOpenDatabases, "ABCD EFGH"},
        {"[SEARCH aids]", uiDdeCommand::kNone, ""},
        {"SEARCH", uiDdeCommand::kNone, ""},
        {"SEARCH[]", uiDdeCommand::kNone, ""},
        {"SEARCH[aids", uiDdeCommand::kNone, ""},
        {"SEARCH  [aids]", uiDdeCommand::kNone, ""},
        {"RUN[calc.exe]", uiDdeCommand::kNone, ""},
        {"SEARCH[a\x01b]", uiDdeCommand::kNone, ""},
        {"", uiDdeCommand::kNone, ""},
    };
    for (const Case& c : cases) {
        const uiDdeCommand command = ParseDdeCommand(c.text, std::string(c.text).size());
        EXPECT_EQ(c.kind, command.kind) << c.text;
        EXPECT_EQ(c.argument, command.argument) << c.text;
    }
}

TEST(DdeCommandTest, ArgumentsLongerThanAStatementAndRawBytesAreNotProcessed) {
    // The limit applies to the argument, not to the whole text: 250 characters between the
    // brackets make a text of 258 and pass, and one more is refused.
    const std::string fits = "SEARCH[" + std::string(250, 'a') + "]";
    const std::string over = "SEARCH[" + std::string(251, 'a') + "]";
    EXPECT_EQ(uiDdeCommand::kSearch, ParseDdeCommand(fits.c_str(), fits.size()).kind);
    EXPECT_EQ(uiDdeCommand::kNone, ParseDdeCommand(over.c_str(), over.size()).kind);
    // Data without a terminator is read only as far as its size.
    const char unterminated[] = {'S', 'E', 'A', 'R', 'C', 'H', '[', 'x', ']'};
    EXPECT_EQ(uiDdeCommand::kSearch, ParseDdeCommand(unterminated, sizeof unterminated).kind);
    // Starts at 1 because a zero byte would end the text early; all 255 other byte values are
    // passed on.
    std::string bytes;
    for (int i = 1; i < 256; ++i)
        bytes += static_cast<char>(i);
    EXPECT_EQ(uiDdeCommand::kNone, ParseDdeCommand(bytes.c_str(), bytes.size()).kind);
    // A null pointer is refused even when the size claims five bytes.
    EXPECT_EQ(uiDdeCommand::kNone, ParseDdeCommand(nullptr, 5).kind);
}
