// The command catalogue against the program: every command the program
// sends has a receiver that registers for it (or is marked as having none),
// the bus's typed senders are the commands the catalogue says the bus sends,
// and no source registers or sends a bare number. The receivers are Win32
// windows that cannot be built here, so their sources are read.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/logic/cmdbus.h"
#include "tools/testsupport/readtext.h"

namespace commands_test {

namespace fs = std::filesystem;

std::string ReadSource(const fs::path& path) {
    return kvtest::ReadTextOrFail(path);
}

// The program's own sources (app/ and app/logic/, tests left out), by name.
const std::map<std::string, std::string>& ProgramSources() {
    static std::map<std::string, std::string> sources;
    if (!sources.empty())
        return sources;
    const fs::path app = fs::path(KV_SOURCE_DIR) / "app";
    for (const auto& folder : fs::directory_iterator(app)) {
        const std::string name = folder.path().filename().string();
        if (!folder.is_directory() || name == "tests" || name == "res")
            continue;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
                sources[fs::relative(entry.path(), KV_SOURCE_DIR).string()] =
                    ReadSource(entry.path());
        }
    }
    EXPECT_GT(sources.size(), 50u)
        << "the program's sources under " << app.string() << " were not found";
    return sources;
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The first argument of every call or record of the keyword in the text:
// Register(cmd::X, ..), Register<&Class::Method>(cmd::X, ..), C(12),
// uiCommand(cmd::X), uiCommand record(cmd::X) and uiCommand record{12}.
std::set<std::string> FirstArguments(const std::string& text, const std::string& keyword) {
    std::set<std::string> found;
    for (std::size_t at = text.find(keyword); at != std::string::npos;
         at = text.find(keyword, at + 1)) {
        std::size_t p = at + keyword.size();
        if ((at > 0 && IsNameChar(text[at - 1])) || p >= text.size() || IsNameChar(text[p]))
            continue;
        if (text[p] == '<')  // template arguments, which hold no parenthesis
            p = text.find('(', p);
        while (p < text.size() &&
               (std::isspace(static_cast<unsigned char>(text[p])) || IsNameChar(text[p])))
            ++p;  // a record's variable name
        if (p >= text.size() || (text[p] != '(' && text[p] != '{'))
            continue;
        ++p;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        std::size_t end = p;
        while (end < text.size() && (IsNameChar(text[end]) || text[end] == ':'))
            ++end;
        if (end > p)
            found.insert(text.substr(p, end - p));
    }
    return found;
}

// The names X of every cmd::X in the text.
std::set<std::string> CommandNames(const std::string& text, const std::string& before = "") {
    std::set<std::string> found;
    const std::string key = before + "cmd::";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        std::size_t end = at + key.size();
        while (end < text.size() && IsNameChar(text[end]))
            ++end;
        found.insert(text.substr(at + key.size(), end - at - key.size()));
    }
    return found;
}

bool IsBareNumber(const std::string& argument) {
    return std::isdigit(static_cast<unsigned char>(argument[0]));
}

const uiCommandInfo* Row(const std::string& name) {
    for (const uiCommandInfo& row : kCommandTable)
        if (name == row.name)
            return &row;
    return nullptr;
}

TEST(CommandCatalogueTest, NumbersAreDistinctAscendingAndInRange) {
    unsigned last = 0;
    std::set<std::string> names;
    for (const uiCommandInfo& row : kCommandTable) {
        SCOPED_TRACE(row.name);
        EXPECT_GT(row.number, last) << "numbers ascend, each once";
        EXPECT_LT(row.number, uiCommandBus::kCommands);
        EXPECT_TRUE(names.insert(row.name).second) << "name listed twice";
        EXPECT_NE(std::string(row.receivers), "");
        last = row.number;
    }
}

TEST(CommandCatalogueTest, EveryCommandSentHasAReceiverOrIsMarkedAsHavingNone) {
    std::map<std::string, std::set<std::string>> registeredIn;
    for (const auto& [file, text] : ProgramSources())
        for (const std::string& argument : FirstArguments(text, "Register"))
            if (argument.rfind("cmd::", 0) == 0)
                registeredIn[argument.substr(5)].insert(file);

    for (const auto& [name, files] : registeredIn)
        EXPECT_NE(Row(name), nullptr) << name << " is registered but not in the catalogue";
    for (const uiCommandInfo& row : kCommandTable) {
        SCOPED_TRACE(row.name);
        const bool registered = registeredIn.count(row.name) != 0;
        if (row.received == kNoReceiver)
            EXPECT_FALSE(registered) << "marked as having no receiver, yet registered";
        else
            EXPECT_TRUE(registered)
                << "nothing registers for it (receivers: " << row.receivers << ")";
    }
}

TEST(CommandCatalogueTest, TheBusSendsWhatTheCatalogueSaysAndPostsAreListed) {
    const auto sources = ProgramSources();
    const std::set<std::string> sentByBus = CommandNames(sources.at("app/logic/cmdsend.cpp"));
    std::set<std::string> posted;
    for (const auto& [file, text] : sources)
        for (const std::string& name : CommandNames(text, "Post(uiCommand("))
            posted.insert(name);

    for (const uiCommandInfo& row : kCommandTable) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.sent == kSentByBus, sentByBus.count(row.name) != 0)
            << "the bus has a typed sender exactly for the commands marked as sent by it";
        if (row.sent == kPosted) {
            EXPECT_TRUE(posted.count(row.name)) << "marked as posted, yet nothing posts it";
        }
        if (row.sent == kNeverSent) {
            EXPECT_FALSE(posted.count(row.name)) << "marked as never sent, yet posted";
        }
    }
}

TEST(CommandCatalogueTest, NoSourceRegistersOrSendsABareNumber) {
    for (const auto& [file, text] : ProgramSources()) {
        if (file == "app/logic/cmdbus.h")
            continue;  // its posted slot starts as an empty record (0)
        for (const char* keyword : {"Register", "Unregister", "C", "uiCommand"})
            for (const std::string& argument : FirstArguments(text, keyword))
                if (IsBareNumber(argument))
                    ADD_FAILURE() << file << ": " << keyword << "(" << argument
                                  << ", ...) (use the name from app/logic/commands.h)";
    }
}

}  // namespace commands_test
