// The program asks for its texts, dialogs, menus and their commands,
// accelerator tables, icons, cursors, bitmaps and fonts by the names of
// resources/*_res.h, which the resource scripts use too: no such constant
// of the program is a bare number any more (the Windows tests check every
// name against the built language library).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace resourcenames_test {

namespace fs = std::filesystem;

std::string ReadProgramSource(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "kMsg... = 1234;" and "kTemplate... = 1234;": a text or dialog by number.
std::vector<std::string> BareResourceNumbers(const std::string& text) {
    std::vector<std::string> found;
    for (const std::string key : {"kMsg", "kTemplate"}) {
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + 1)) {
            if (at > 0 &&
                (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
                continue;
            std::size_t p = at + key.size();
            while (p < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[p])) || text[p] == '_'))
                ++p;
            if (text.compare(p, 3, " = ") != 0)
                continue;
            std::size_t digits = p + 3;
            while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
                ++digits;
            // Small numbers are a dialog's standard buttons (IDOK, IDCANCEL).
            if (digits - (p + 3) >= 3 && text[digits] == ';')
                found.push_back(text.substr(at, digits - at));
        }
    }
    // "k...Template = 1234;": a dialog by number under another name.
    for (std::size_t at = text.find("Template = "); at != std::string::npos;
         at = text.find("Template = ", at + 1)) {
        std::size_t start = at;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) ||
                             text[start - 1] == '_'))
            --start;
        const std::size_t value = at + 11;
        if (text[start] == 'k' && std::isdigit(static_cast<unsigned char>(text[value])))
            found.push_back(text.substr(start, text.find(';', value) - start));
    }
    // "kMainMenu = 5889;", "kLinkCursor = 6400;": a menu, accelerator table,
    // icon, cursor, bitmap or font by number (constants whose names hold
    // those words; a type, a length or a help context is no resource).
    static const char* const kKinds[] = {"Menu",   "Accelerator", "Icon",    "Cursor",
                                         "Bitmap", "Font",        "Picture", "Item"};
    static const char* const kNotResources[] = {"Type", "Chars", "Help"};
    for (std::size_t at = text.find(" = "); at != std::string::npos;
         at = text.find(" = ", at + 1)) {
        std::size_t start = at;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) ||
                             text[start - 1] == '_'))
            --start;
        const std::string name = text.substr(start, at - start);
        std::size_t digits = at + 3;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        if (name.size() < 2 || name[0] != 'k' || digits - (at + 3) < 3 || text[digits] != ';')
            continue;
        auto holds = [&](const char* word) { return name.find(word) != std::string::npos; };
        if (std::any_of(std::begin(kKinds), std::end(kKinds), holds) &&
            std::none_of(std::begin(kNotResources), std::end(kNotResources), holds))
            found.push_back(text.substr(start, digits - start));
    }
    return found;
}

// "ShowMessageF(sink, kind, help, caption, 6192, ...)": a message shown by
// its number written in the call. The argument is the number's place in the
// call (the help context beside it is no resource).
std::vector<std::string> InlineMessageNumbers(const std::string& text) {
    struct Call {
        std::string name;
        std::size_t number;
    };
    static const Call kCalls[] = {{"ShowMessageF(", 4}, {"ShowMessageV(", 4}, {"ShowBox(", 2}};
    std::vector<std::string> found;
    for (const Call& call : kCalls) {
        for (std::size_t at = text.find(call.name); at != std::string::npos;
             at = text.find(call.name, at + 1)) {
            if (at > 0 &&
                (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
                continue;
            std::vector<std::string> args(1);
            int depth = 0;
            for (std::size_t p = at + call.name.size(); p < text.size(); ++p) {
                const char c = text[p];
                if (c == ')' && depth == 0)
                    break;
                depth += (c == '(') - (c == ')');
                if (c == ',' && depth == 0)
                    args.emplace_back();
                else if (!std::isspace(static_cast<unsigned char>(c)))
                    args.back() += c;
            }
            if (args.size() <= call.number)
                continue;
            const std::string& number = args[call.number];
            if (number.size() >= 3 && std::all_of(number.begin(), number.end(), [](char c) {
                    return std::isdigit(static_cast<unsigned char>(c));
                }))
                found.push_back(call.name + number + ")");
        }
    }
    return found;
}

// "case 6106:" in the menu table: a menu command by number.
std::vector<std::string> BareMenuCases(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = text.find("case "); at != std::string::npos;
         at = text.find("case ", at + 1)) {
        std::size_t digits = at + 5;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        if (digits - (at + 5) >= 4 && text[digits] == ':')
            found.push_back(text.substr(at, digits + 1 - at));
    }
    return found;
}

TEST(ResourceNameTest, TheMenuTableNamesItsCommands) {
    const fs::path table = fs::path(KV_SOURCE_DIR) / "app" / "logic" / "menus.cpp";
    const std::string text = ReadProgramSource(table);
    ASSERT_NE(text.find("case IDM_"), std::string::npos) << "the menu table was not read";
    for (const std::string& use : BareMenuCases(text))
        ADD_FAILURE() << "app/logic/menus.cpp: " << use << " (name it in resources/menus_res.h)";
}

TEST(ResourceNameTest, TheCheckFindsEachKindOfBareNumber) {
    const std::string sample =
        "constexpr int kMsgSaved = 5001;\n"
        "static constexpr int kListTemplate = 6403;\nconstexpr int kMainMenu = 5889;\n"
        "constexpr int kAccelerators = 5890;\nconstexpr int kViewerIcon = 5890;\n"
        "constexpr int kLinkCursor = 6400;\nconstexpr int kMarkerBitmap = 6407;\n"
        "constexpr int kTreeFont = 5457;\nconstexpr int kFastPhraseItem = 6456;\n"
        "constexpr int kFontType = 257;\nconstexpr int kFontChars = 256;\n"
        "constexpr unsigned kFontHelp = 260;\nconstexpr int kMainMenu2 = IDM_FRAME_SEARCH;\n";
    EXPECT_EQ(BareResourceNumbers(sample),
              (std::vector<std::string>{
                  "kMsgSaved = 5001", "kListTemplate = 6403", "kMainMenu = 5889",
                  "kAccelerators = 5890", "kViewerIcon = 5890", "kLinkCursor = 6400",
                  "kMarkerBitmap = 6407", "kTreeFont = 5457", "kFastPhraseItem = 6456"}));
    EXPECT_EQ(
        InlineMessageNumbers(
            "ShowMessageF(sink, kMsgWarning, 2029, nullptr, 6031);\n"
            "ShowMessageF(sink, kMsgWarning, 2029, nullptr, IDS_X, f(1, 2));\n"
            "ShowMessageV(sink, kMsgError, 0, Caption(a, b), 6192, args);\n"
            "ShowBox(kMsgError, 2030, 5990, 12);\nShowBox(kMsgError, 2030, kMsgLong);\n"),
        (std::vector<std::string>{"ShowMessageF(6031)", "ShowMessageV(6192)", "ShowBox(5990)"}));
    EXPECT_EQ(BareMenuCases("case 6106:\n case IDM_EXIT:\n case 2:\n"),
              (std::vector<std::string>{"case 6106:"}));
}

TEST(ResourceNameTest, NoResourceOfTheProgramIsABareNumber) {
    const fs::path app = fs::path(KV_SOURCE_DIR) / "app";
    int files = 0;
    for (const auto& folder : fs::directory_iterator(app)) {
        const std::string name = folder.path().filename().string();
        if (!folder.is_directory() || name == "tests" || name == "res")
            continue;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            ++files;
            const std::string text = ReadProgramSource(entry.path());
            std::vector<std::string> uses = BareResourceNumbers(text);
            const std::vector<std::string> inline_uses = InlineMessageNumbers(text);
            uses.insert(uses.end(), inline_uses.begin(), inline_uses.end());
            for (const std::string& use : uses)
                ADD_FAILURE() << fs::relative(entry.path(), KV_SOURCE_DIR).string() << ": " << use
                              << " (name it in resources/*_res.h)";
        }
    }
    EXPECT_GT(files, 50);
}

}  // namespace resourcenames_test
