// Every help context the program asks WinHelp for has a topic in the help
// file the build writes (bin/LORVANEX.HLP). The contexts are collected from
// the program's sources and resources as they stand, so a dialog or message
// given a new help context fails here until its topic is written:
//   - constants "constexpr unsigned k...Help... = N" (not the field-help
//     menu items and buttons, "...FieldHelp...");
//   - the numbers in the help argument of the calls that take one (dialogs,
//     panes, message boxes), and in the help member of tables of dialogs;
//   - the help map of the language library (RCDATA 0x1700: menu item, help
//     context).
// The program names its contexts in resources/help_contexts.h ("#define
// HELP_... N"); a name is read as its number wherever a number is looked
// for, and each name of the header (a "..._BASE" that others add to aside)
// is a context too.
// Reads the source tree, so it runs natively only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/helpwrite/tests/hlpcheck.h"
#include "tools/helpwrite/topicsource.h"
#include "tools/testsupport/readtext.h"

namespace helpcontexts_test {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    return kvtest::ReadTextOrFail(path);
}

// The calls that take a help context, and the argument (from 0) that holds it.
const std::map<std::string, std::size_t> kHelpArgument = {
    {"uiMessageBox", 3},     {"uiMessageBoxV", 3},    {"uiMessageBoxText", 3},
    {"ShowMessage", 1},      {"ShowMessageV", 2},     {"ShowMessageF", 2},
    {"ShowBox", 1},          {"uiMessageDialog", 2},  {"uiKindMessageDialog", 3},
    {"vxDialogWindow", 3},   {"vxModelessDialog", 3}, {"vxCommonDialog", 3},
    {"vxOpenDialog", 7},     {"vxSaveAsDialog", 8},   {"vxPrintSetupDialog", 4},
    {"uiQuestionDialog", 6}, {"uiLanguageDialog", 6}, {"uiPane", 3},
    {"uiEditPane", 3},       {"uiButtonBar", 3},      {"uiTermPane", 3},
    {"uiRecordsPane", 3},    {"pmPane", 3},           {"SetHelpContext", 0},
};

// The arguments of the call whose "(" ends at `from`, split at top-level
// commas.
std::vector<std::string> Arguments(const std::string& text, std::size_t from) {
    std::vector<std::string> out(1);
    int depth = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            if (depth-- == 0)
                return out;
        } else if (c == ',' && depth == 0) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

bool IsWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The words of `text` (letters, digits and "_" runs) and where they begin.
std::vector<std::pair<std::size_t, std::string>> WordsOf(const std::string& text) {
    std::vector<std::pair<std::size_t, std::string>> out;
    for (std::size_t i = 0; i < text.size();) {
        if (!IsWordChar(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && IsWordChar(text[j]))
            ++j;
        out.emplace_back(i, text.substr(i, j - i));
        i = j;
    }
    return out;
}

// The help contexts' names: "#define NAME N" lines of the header.
std::map<std::string, uint32_t> ReadContextNames(const fs::path& header) {
    std::map<std::string, uint32_t> out;
    std::istringstream lines(ReadText(header));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string define, name, number;
        if (words >> define >> name >> number && define == "#define" &&
            number.find_first_not_of("0123456789") == std::string::npos && number.size() < 10)
            out.emplace(name, static_cast<uint32_t>(std::stoul(number)));
    }
    return out;
}

const std::map<std::string, uint32_t>& ContextNames() {
    static const std::map<std::string, uint32_t> names =
        ReadContextNames(fs::path(KV_SOURCE_DIR) / "resources" / "help_contexts.h");
    return names;
}

// The numbers (whole words of digits, or names of help contexts) of `text`,
// zeros too when asked.
std::vector<uint32_t> Numbers(const std::string& text, bool zeros = false) {
    std::vector<uint32_t> out;
    for (const auto& [at, word] : WordsOf(text)) {
        const auto named = ContextNames().find(word);
        if (named != ContextNames().end())
            out.push_back(named->second);
        else if (word.find_first_not_of("0123456789") == std::string::npos && word.size() < 10 &&
                 (zeros || std::stoul(word) != 0))
            out.push_back(static_cast<uint32_t>(std::stoul(word)));
    }
    return out;
}

void AddNumbers(const std::string& text, std::set<uint32_t>& out) {
    for (uint32_t n : Numbers(text))
        out.insert(n);
}

// Where each call of `name` opens its arguments: the name as a whole word,
// followed by "(".
std::vector<std::size_t> CallsOf(const std::string& text, const std::string& name) {
    std::vector<std::size_t> out;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && IsWordChar(text[at - 1]))
            continue;
        // A call, or an object made with its arguments ("Name object(...)").
        std::size_t after = at + name.size();
        auto blanks = [&]() {
            while (after < text.size() && (text[after] == ' ' || text[after] == '\n'))
                ++after;
        };
        blanks();
        if (after < text.size() && IsWordChar(text[after]) && after > at + name.size()) {
            while (after < text.size() && IsWordChar(text[after]))
                ++after;
            blanks();
        }
        if (after < text.size() && text[after] == '(')
            out.push_back(after + 1);
    }
    return out;
}

// Rows of a table "Kind rows[] = {{...}, ...}" whose struct has a member
// "unsigned help...": the numbers of that member.
void AddTableContexts(const std::string& text, std::set<uint32_t>& out) {
    const auto words = WordsOf(text);
    for (std::size_t w = 0; w + 1 < words.size(); ++w) {
        if (words[w].second != "struct")
            continue;
        const std::string kind = words[w + 1].second;
        const std::size_t open = text.find('{', words[w + 1].first);
        const std::size_t close = text.find('}', open);
        if (open == std::string::npos || close == std::string::npos ||
            text.find(';', words[w + 1].first) < open)
            continue;
        std::vector<std::string> members;
        std::stringstream body(text.substr(open + 1, close - open - 1));
        for (std::string m; std::getline(body, m, ';');)
            if (m.find_first_not_of(" \t\r\n") != std::string::npos)
                members.push_back(m);
        std::size_t help = members.size();
        for (std::size_t i = 0; i < members.size(); ++i) {
            const auto memberWords = WordsOf(members[i]);
            if (memberWords.size() == 2 && memberWords[0].second == "unsigned" &&
                memberWords[1].second.rfind("help", 0) == 0)
                help = i;
        }
        if (help == members.size())
            continue;
        // "Kind name[...] = {" further on: each row's member.
        for (std::size_t t = w + 2; t + 1 < words.size(); ++t) {
            if (words[t].second != kind)
                continue;
            const std::size_t bracket = words[t + 1].first + words[t + 1].second.size();
            const std::size_t eq = text.find('=', bracket);
            const std::size_t rows = text.find('{', bracket);
            if (bracket >= text.size() || text[bracket] != '[' || eq == std::string::npos ||
                rows == std::string::npos || rows < eq || text.find(';', bracket) < rows)
                continue;
            for (const std::string& row : Arguments(text, rows + 1)) {
                const std::size_t brace = row.find('{');
                if (brace == std::string::npos)
                    continue;
                const std::vector<std::string> fields = Arguments(row, brace + 1);
                if (help < fields.size())
                    AddNumbers(fields[help], out);
            }
        }
    }
}

// The find parser's error codes ("constexpr i32 FP_ERR_... = N;"): the
// search pane shows a parse error's help as a base context plus its code.
std::vector<uint32_t> ParseErrorCodes(const fs::path& root) {
    const std::string text = ReadText(root / "core/search/findparse.h");
    std::vector<uint32_t> out;
    for (std::size_t at = text.find("constexpr i32 FP_ERR_"); at != std::string::npos;
         at = text.find("constexpr i32 FP_ERR_", at + 1)) {
        const std::size_t eq = text.find('=', at), semicolon = text.find(';', at);
        const std::vector<uint32_t> value = Numbers(text.substr(eq, semicolon - eq));
        if (value.size() == 1)
            out.push_back(value[0]);
    }
    return out;
}

// Every help context of the program's sources (app/, tests left out).
std::map<uint32_t, std::string> ContextsOfSources(const fs::path& root) {
    std::map<uint32_t, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root / "app")) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h") ||
            path.string().find("/tests/") != std::string::npos)
            continue;
        const std::string text = ReadText(path);
        const std::string where = fs::relative(path, root).string();
        std::set<uint32_t> found;
        // "constexpr unsigned NAME = N", NAME with "Help" in it.
        const auto words = WordsOf(text);
        for (std::size_t w = 0; w + 3 < words.size(); ++w) {
            if (words[w].second != "constexpr" || words[w + 1].second != "unsigned")
                continue;
            const std::size_t name = words[w + 2].second == "int" ? w + 3 : w + 2;
            if (name + 1 >= words.size())
                continue;
            const std::string& n = words[name].second;
            if (n.find("Help") == std::string::npos || n.find("FieldHelp") != std::string::npos)
                continue;
            const std::size_t valueAt = words[name].first + n.size();
            const std::size_t semicolon = text.find(';', valueAt);
            AddNumbers(text.substr(valueAt, semicolon - valueAt), found);
        }
        for (const auto& [name, index] : kHelpArgument)
            for (std::size_t open : CallsOf(text, name)) {
                const auto args = Arguments(text, open);
                if (index >= args.size())
                    continue;
                // "BASE + record->code": a context for each parse error.
                const std::string& arg = args[index];
                if (arg.find('+') != std::string::npos && arg.find("code") != std::string::npos) {
                    const std::vector<uint32_t> base = Numbers(arg);
                    for (uint32_t code : ParseErrorCodes(root))
                        found.insert(base.at(0) + code);
                    continue;
                }
                AddNumbers(arg, found);
            }
        AddTableContexts(text, found);
        for (uint32_t n : found)
            out.emplace(n, where);
    }
    return out;
}

// The help map's contexts: the second of each pair of an RCDATA whose name
// ends in HELP_MAP (menu items and contexts written as numbers or names).
std::map<uint32_t, std::string> ContextsOfHelpMaps(const fs::path& root) {
    std::map<uint32_t, std::string> out;
    for (const auto& entry : fs::directory_iterator(root / "resources")) {
        if (entry.path().extension() != ".rc")
            continue;
        const std::string text = ReadText(entry.path());
        for (std::size_t at = text.find("HELP_MAP RCDATA"); at != std::string::npos;
             at = text.find("HELP_MAP RCDATA", at + 1)) {
            const std::size_t begin = text.find("BEGIN", at);
            const std::size_t end = text.find("END", begin);
            if (begin == std::string::npos || end == std::string::npos)
                continue;
            std::stringstream body(text.substr(begin + 5, end - begin - 5));
            std::size_t i = 0;
            for (std::string value; std::getline(body, value, ','); ++i) {
                if (i % 2 == 0)
                    continue;  // a menu item
                for (uint32_t context : Numbers(value))
                    out.emplace(context, entry.path().filename().string() + " (help map)");
            }
        }
    }
    return out;
}

TEST(ProgramHelp, EveryContextOfTheProgramHasATopic) {
    const fs::path root = KV_SOURCE_DIR;
    std::map<uint32_t, std::string> wanted = ContextsOfSources(root);
    const std::map<uint32_t, std::string> menus = ContextsOfHelpMaps(root);
    wanted.insert(menus.begin(), menus.end());
    ASSERT_GT(ContextNames().size(), 30u) << "resources/help_contexts.h was not read";
    // The collection itself works: contexts of each kind are among those of
    // the sources and the help map (the header's own names come after).
    for (uint32_t known : {400u /* constant */, 2030u /* message box */, 1230u /* named constant */,
                           600u /* table */, 220u /* question dialog */, 100u /* help map */,
                           2024u /* parse error */})
        EXPECT_TRUE(wanted.count(known)) << known << " was not collected";
    ASSERT_GT(menus.size(), 30u);
    for (const auto& [name, context] : ContextNames())
        if (name.size() < 5 || name.compare(name.size() - 5, 5, "_BASE") != 0)
            wanted.emplace(context, "resources/help_contexts.h (" + name + ")");

    // The help file the build wrote, looked up as the viewer does; each
    // context must land on the topic whose source names it.
    const helpwrite::HelpSpec sources =
        helpwrite::LoadTopicDirectory((root / "resources" / "help").string(), "Lorvanex Help");
    const hlpindependent::HelpFile help =
        hlpindependent::HelpFile::Load(std::string(KV_BINARY_DIR) + "/bin/LORVANEX.HLP");
    for (const auto& [context, where] : wanted) {
        const helpwrite::Topic* topic = nullptr;
        for (const helpwrite::Topic& t : sources.topics)
            for (uint32_t n : t.numbers)
                if (n == context)
                    topic = &t;
        if (!topic) {
            ADD_FAILURE() << "help context " << context << " (" << where
                          << ") has no topic: give a topic of resources/help/ the line "
                          << "\"Context: " << context << "\"";
            continue;
        }
        EXPECT_EQ(help.TitleAt(help.NumberOffset(context)), topic->title)
            << "help context " << context << " (" << where << ")";
    }
    // Every name, number, keyword and link of every topic, and the contents.
    for (const std::string& wrong : hlpindependent::WhatLandsWrong(sources, help))
        ADD_FAILURE() << wrong;
}

}  // namespace helpcontexts_test
