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

#include "tools/testsupport/readtext.h"

namespace resourcenames_test {

namespace fs = std::filesystem;

// Scans program sources and resource scripts as plain text for resources given by a bare number,
// and fails with the spot to fix. Four finders each take a file's text and return the offending
// snippets: number constants, message numbers inside calls, menu cases and script lines. They know
// nothing of C++ or script syntax beyond the spacing and names they search for, so "= 5001" after
// a line break goes unseen. One test feeds the finders samples, and the others run them over the
// source tree under KV_SOURCE_DIR, where an empty result means success. Those tree scans therefore
// also check that something was really read.
std::string ReadProgramSource(const fs::path& path) {
    return kvtest::ReadTextOrFail(path);
}

// Words in a constant's name that make it a length, a type or a help
// context, not a resource.
bool NamesNoResource(const std::string& name) {
    // The words are matched with their case and anywhere in the name: kFontChars is exempt through
    // "Chars". A new word here exempts every constant that holds it, in the first and the last
    // pass of BareResourceNumbers.
    static const char* const kNotResources[] = {"Type", "Chars", "Help", "Size", "Length", "Limit"};
    return std::any_of(std::begin(kNotResources), std::end(kNotResources),
                       [&](const char* word) { return name.find(word) != std::string::npos; });
}

// "kMsg... = 1234;", "kText... = 1234;" and "kTemplate... = 1234;": a text
// or dialog by number.
std::vector<std::string> BareResourceNumbers(const std::string& text) {
    // The three passes append to one list, so the result is ordered by pass and, in the first
    // pass, by key, not by place in the text. A name that fits two passes, such as kMsgIcon, is
    // listed twice.
    std::vector<std::string> found;
    for (const std::string key : {"kMsg", "kTemplate", "kText", "kString", "kCaption"}) {
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + 1)) {
            // The key must begin an identifier; a letter, digit or underscore before it means the
            // match lies inside a longer name.
            if (at > 0 &&
                (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
                continue;
            // Moves p past the rest of the identifier, so for "kMsgSaved = 5001;" it stops at the
            // space before the equals sign.
            std::size_t p = at + key.size();
            while (p < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[p])) || text[p] == '_'))
                ++p;
            // Only this exact spacing counts as a definition. Uses of the constant, as in a call
            // or a comparison, drop out here.
            if (text.compare(p, 3, " = ") != 0)
                continue;
            // After the loop, digits is one past the number. It may equal the text's size; reading
            // text[digits] there gives a null character, which is not ';', so an unfinished line
            // is no match.
            std::size_t digits = p + 3;
            while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
                ++digits;
            // Small numbers are a dialog's standard buttons (IDOK, IDCANCEL).
            if (digits - (p + 3) >= 3 && text[digits] == ';' &&
                !NamesNoResource(text.substr(at, p - at)))
                found.push_back(text.substr(at, digits - at));
        }
    }
    // "k...Template = 1234;": a dialog by number under another name.
    for (std::size_t at = text.find("Template = "); at != std::string::npos;
         at = text.find("Template = ", at + 1)) {
        // Walks back to the start of the identifier that ends in "Template": from kListTemplate's
        // "Template" it reaches the 'k'.
        std::size_t start = at;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) ||
                             text[start - 1] == '_'))
            --start;
        // 11 is the length of "Template = ", so value is the first character after the equals sign
        // and its space.
        const std::size_t value = at + 11;
        // One digit is enough in this pass, unlike the three digits the other two ask for. The
        // snippet runs up to the next semicolon and leaves it out.
        if (text[start] == 'k' && std::isdigit(static_cast<unsigned char>(text[value])))
            found.push_back(text.substr(start, text.find(';', value) - start));
    }
    // "kMainMenu = 5889;", "kLinkCursor = 6400;": a menu, accelerator table,
    // icon, cursor, bitmap or font by number (constants whose names hold
    // those words; a type, a length or a help context is no resource).
    static const char* const kKinds[] = {"Menu",   "Accelerator", "Icon",    "Cursor",
                                         "Bitmap", "Font",        "Picture", "Item"};
    for (std::size_t at = text.find(" = "); at != std::string::npos;
         at = text.find(" = ", at + 1)) {
        // The name is read backwards from the equals sign, because the telling word may stand
        // anywhere in it: "Font" is inside kTreeFont, "Item" at the end of kFastPhraseItem.
        std::size_t start = at;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) ||
                             text[start - 1] == '_'))
            --start;
        const std::string name = text.substr(start, at - start);
        std::size_t digits = at + 3;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        // Keeps only a k-constant set to a plain number of three digits or more. "kMainMenu2 =
        // IDM_FRAME_SEARCH;" has no digits at this place and stops here.
        if (name.size() < 2 || name[0] != 'k' || digits - (at + 3) < 3 || text[digits] != ';')
            continue;
        auto holds = [&](const char* word) { return name.find(word) != std::string::npos; };
        if (std::any_of(std::begin(kKinds), std::end(kKinds), holds) && !NamesNoResource(name))
            found.push_back(text.substr(start, digits - start));
    }
    return found;
}

// "ShowMessageF(sink, kind, help, caption, 6192, ...)",
// "uiMessageBox(app, parent, kind, help, 5892)" and
// "FormatResourceMessage(app, 5820, ...)": a message shown or formatted by
// its number written in the call; "menu->EnableItem(6408)": a menu item. The argument is the
// number's place in the call (the help context beside it is no resource).
std::vector<std::string> InlineMessageNumbers(const std::string& text) {
    // number is the argument's index counted from 0, so 4 means the fifth argument.
    struct Call {
        std::string name;
        std::size_t number;
    };
    // The opening parenthesis is part of each name; without it "ShowMessageF" style searches such
    // as "uiMessageBox" would also hit uiMessageBoxV and uiMessageBoxText. The order of this table
    // is the order of the results.
    static const Call kCalls[] = {{"ShowMessageF(", 4},
                                  {"ShowMessageV(", 4},
                                  {"ShowBox(", 2},
                                  {"uiMessageBox(", 4},
                                  {"uiMessageBoxV(", 4},
                                  {"uiMessageBoxText(", 4},
                                  {"FormatResourceMessage(", 1},
                                  {"FormatResourceMessageV(", 1},
                                  {"EnableItem(", 0},
                                  {"DisableItem(", 0}};
    std::vector<std::string> found;
    for (const Call& call : kCalls) {
        for (std::size_t at = text.find(call.name); at != std::string::npos;
             at = text.find(call.name, at + 1)) {
            // Skips a longer function name that merely ends in this one. In "menu->EnableItem("
            // the character before is '>', so member calls are still found.
            if (at > 0 &&
                (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
                continue;
            // Starts with one empty argument, so args[0] exists before the first comma and a call
            // without arguments yields one empty string.
            std::vector<std::string> args(1);
            int depth = 0;
            for (std::size_t p = at + call.name.size(); p < text.size(); ++p) {
                const char c = text[p];
                // At depth 0 this is the call's own closing parenthesis. It is tested before depth
                // changes, so depth never goes below 0.
                if (c == ')' && depth == 0)
                    break;
                // Commas inside nested parentheses belong to the argument around them: in
                // "ShowMessageV(sink, kMsgError, 0, Caption(a, b), 6192, args)" the text
                // "Caption(a,b)" is args[3] and 6192 is args[4].
                depth += (c == '(') - (c == ')');
                if (c == ',' && depth == 0)
                    args.emplace_back();
                else if (!std::isspace(static_cast<unsigned char>(c)))
                    args.back() += c;
            }
            // A call with fewer arguments than the table expects has nothing at that index;
            // reading on would go past the vector's end.
            if (args.size() <= call.number)
                continue;
            const std::string& number = args[call.number];
            // The whole argument must be digits, so IDS names, variables and expressions pass.
            // White space was dropped while collecting, so a number on a line of its own still
            // counts.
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
        // 5 is the length of "case ", so the count starts at the label itself.
        std::size_t digits = at + 5;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        // Four digits are needed here, which leaves small labels such as "case 2:" alone. The
        // snippet includes the colon.
        if (digits - (at + 5) >= 4 && text[digits] == ':')
            found.push_back(text.substr(at, digits + 1 - at));
    }
    return found;
}

// Lines of a resource script that give a resource or a control by number:
// a string table's entry, a resource defined by number ("6432 DIALOGEX"),
// a control whose id has three digits or more (the standard buttons and
// the unnamed statics, -1, are small).
std::vector<std::string> BareScriptNumbers(const std::string& text) {
    // Compared with the whole second word of a line, in capitals. "257" is in the list because a
    // resource's type can itself be written as a number.
    static const char* const kKinds[] = {"DIALOGEX", "DIALOG", "MENU",   "MENUEX", "ACCELERATORS",
                                         "RCDATA",   "ICON",   "CURSOR", "BITMAP", "257"};
    std::vector<std::string> found;
    std::istringstream lines(text);
    // Carries over from line to line: set by a line that starts with STRINGTABLE and cleared by
    // the next one that starts with END. The END of a dialog leaves it alone.
    bool strings = false;
    // Counts the digits from a position on; 0 means no number starts there.
    auto digits_at = [](const std::string& s, std::size_t at) {
        std::size_t end = at;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
            ++end;
        return end - at;
    };
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        const std::string body = line.substr(first);
        if (body.rfind("STRINGTABLE", 0) == 0)
            strings = true;
        else if (strings && body.rfind("END", 0) == 0)
            strings = false;
        const std::size_t number = digits_at(body, 0);
        // Inside a string table a leading number is enough, whatever its length and whether or not
        // a comma follows. "IDS_BASE + 1" starts with a letter and is not taken.
        if (strings && number > 0) {
            found.push_back(body.substr(0, number));
            continue;
        }
        // Resource definitions are expected at the very start of the line. An indented row of
        // numbers, such as the font row "10, 0, 0, 0, 400", is no definition and is dropped
        // further down.
        if (first == 0 && number > 0) {
            std::istringstream words(body.substr(number));
            std::string kind;
            words >> kind;
            if (std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds))
                found.push_back(body.substr(0, number) + " " + kind);
            continue;
        }
        // A control: its kind, its text if it has one, then its id.
        std::size_t at = number == 0 ? body.find(' ') : std::string::npos;
        // Control keywords are in capitals, so lines starting with a digit, a sign or a small
        // letter end here.
        if (at == std::string::npos || !std::isupper(static_cast<unsigned char>(body[0])))
            continue;
        ++at;
        // A quoted text must be followed by a comma and a space. From the closing quote, 3 steps
        // lead over quote, comma and space to the id.
        if (body[at] == '"') {
            const std::size_t close = body.find('"', at + 1);
            if (close == std::string::npos || body.compare(close + 1, 2, ", ") != 0)
                continue;
            at = close + 3;
        }
        // For "LTEXT \"to\", -1" the count is 0 because of the minus sign, and for "PUSHBUTTON
        // \"&Help\", 8" it is 1, so neither is reported.
        const std::size_t id = digits_at(body, at);
        if (id >= 3 && body[at + id] == ',')
            found.push_back(body.substr(0, at + id));
    }
    return found;
}

TEST(ResourceNameTest, TheMenuTableNamesItsCommands) {
    const fs::path table = fs::path(KV_SOURCE_DIR) / "app" / "logic" / "menus.cpp";
    const std::string text = ReadProgramSource(table);
    // A table that came back empty or had moved its cases elsewhere would give no findings and
    // pass, so the test stops unless a named case is present.
    ASSERT_NE(text.find("case IDM_"), std::string::npos) << "the menu table was not read";
    for (const std::string& use : BareMenuCases(text))
        ADD_FAILURE() << "app/logic/menus.cpp: " << use << " (name it in resources/menus_res.h)";
}

// The scans of the tree pass when the finders return nothing, so a finder that had stopped
// matching would go unnoticed without these samples. Extend them along with any key, kind or call
// added above.
TEST(ResourceNameTest, TheCheckFindsEachKindOfBareNumber) {
    const std::string sample =
        "constexpr int kMsgSaved = 5001;\n"
        "static constexpr int kListTemplate = 6403;\nconstexpr int kMainMenu = 5889;\n"
        "constexpr int kAccelerators = 5890;\nconstexpr int kViewerIcon = 5890;\n"
        "constexpr int kLinkCursor = 6400;\nconstexpr int kMarkerBitmap = 6407;\n"
        "constexpr int kTreeFont = 5457;\nconstexpr int kFastPhraseItem = 6456;\n"
        "constexpr int kFontType = 257;\nconstexpr int kFontChars = 256;\n"
        "constexpr unsigned kFontHelp = 260;\nconstexpr int kMainMenu2 = IDM_FRAME_SEARCH;\n"
        "constexpr int kTextSee = 6177;\nconstexpr int kStringLabel = 5806;\n"
        "constexpr int kCaptionError = 5783;\nconstexpr unsigned kTextSize = 128;\n"
        "constexpr int kCaptionChars = 215;\nconstexpr int kTextAllRow = IDS_TERMS_ALL_ROW;\n";
    // The order follows the passes: the keyed names first, then kListTemplate, then the kinds in
    // text order. The Type, Chars, Help and Size names must be absent.
    EXPECT_EQ(BareResourceNumbers(sample),
              (std::vector<std::string>{
                  "kMsgSaved = 5001", "kTextSee = 6177", "kStringLabel = 5806",
                  "kCaptionError = 5783", "kListTemplate = 6403", "kMainMenu = 5889",
                  "kAccelerators = 5890", "kViewerIcon = 5890", "kLinkCursor = 6400",
                  "kMarkerBitmap = 6407", "kTreeFont = 5457", "kFastPhraseItem = 6456"}));
    // Results come in the order of kCalls, not of the sample, so uiMessageBox precedes
    // FormatResourceMessage although it is written later.
    EXPECT_EQ(
        InlineMessageNumbers(
            "ShowMessageF(sink, kMsgWarning, 2029, nullptr, 6031);\n"
            "ShowMessageF(sink, kMsgWarning, 2029, nullptr, IDS_X, f(1, 2));\n"
            "ShowMessageV(sink, kMsgError, 0, Caption(a, b), 6192, args);\n"
            "ShowBox(kMsgError, 2030, 5990, 12);\nShowBox(kMsgError, 2030, kMsgLong);\n"
            "SetText(FormatResourceMessage(app, 5820, current, total));\n"
            "FormatResourceMessage(app_, 6177);\nFormatResourceMessageV(app, 5858, args);\n"
            "FormatResourceMessage(app, IDS_FRAME_WAIT);\nFormatResourceMessage(app, number);\n"
            "uiMessageBox(app_, this, kMsgWarning, 0, 5892);\n"
            "uiMessageBox(app_, this, kMsgWarning, 1075, IDS_OUTPUT_NO_PRINTER);\n"
            "toc ? menu->EnableItem(6408) : menu->DisableItem(6408);\n"
            "menu->EnableItem(IDM_TOC_SCREEN);\n"),
        (std::vector<std::string>{"ShowMessageF(6031)", "ShowMessageV(6192)", "ShowBox(5990)",
                                  "uiMessageBox(5892)", "FormatResourceMessage(5820)",
                                  "FormatResourceMessage(6177)", "FormatResourceMessageV(5858)",
                                  "EnableItem(6408)", "DisableItem(6408)"}));
    EXPECT_EQ(BareMenuCases("case 6106:\n case IDM_EXIT:\n case 2:\n"),
              (std::vector<std::string>{"case 6106:"}));
    EXPECT_EQ(BareScriptNumbers(
                  "STRINGTABLE\nBEGIN\n  5810, \"&Full\"\n  5826 \"The printer\"\n"
                  "  IDS_X, \"x\"\n  IDS_BASE + 1, \"y\"\nEND\n"
                  "6432 DIALOGEX 0, 0, 372, 172\nIDD_X DIALOGEX 0, 0, 1, 1\nBEGIN\n"
                  "  LISTBOX 5872, 6, 17, 150, 110, WS_TABSTOP\n"
                  "  AUTORADIOBUTTON \"&All\", 6077, 12, 13, 40, 10 \\\n"
                  "  CONTROL \"\", 2000, \"Button\", BS_OWNERDRAW, 1, 2, 3, 4\n"
                  "  LTEXT \"to\", -1, 78, 39, 10, 9\n  PUSHBUTTON \"&Help\", 8, 1, 2, 3, 4\n"
                  "  DEFPUSHBUTTON \"OK\", IDOK, 1, 2, 3, 4\n  EDITTEXT IDC_X, 1, 2, 3, 4\n"
                  "  10, 0, 0, 0, 400, 0x0000, \"Arial\\0\"\nEND\n"),
              (std::vector<std::string>{"5810", "5826", "6432 DIALOGEX", "LISTBOX 5872",
                                        "AUTORADIOBUTTON \"&All\", 6077", "CONTROL \"\", 2000"}));
}

// The resource scripts give every resource and control of three digits or
// more by its name. The error texts are numbered by their error codes, whose
// catalogue checks them.
TEST(ResourceNameTest, NoResourceScriptWritesANumber) {
    const fs::path root = fs::path(KV_SOURCE_DIR);
    int scripts = 0;
    for (const fs::path& script :
         {root / "app" / "frame" / "LORVANEX.rc", root / "resources" / "KVR_ENU.rc"}) {
        ++scripts;
        for (const std::string& use : BareScriptNumbers(ReadProgramSource(script)))
            ADD_FAILURE() << fs::relative(script, root).string() << ": " << use;
    }
    // Looks only at the folder itself, not at folders below it. A missing folder makes the
    // iterator throw, which also fails the test.
    for (const auto& entry : fs::directory_iterator(root / "resources")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".rc" || name == "core_errors.rc" || name == "text.rc")
            continue;
        ++scripts;
        for (const std::string& use : BareScriptNumbers(ReadProgramSource(entry.path())))
            ADD_FAILURE() << "resources/" << name << ": " << use
                          << " (name it in resources/*_res.h)";
    }
    // Guards against a scan that found hardly any scripts and so had nothing to report; at least
    // 11 must have been read.
    EXPECT_GT(scripts, 10);
}

// Whether the path lies in a tests folder (tests may look a number up).
bool InTestsFolder(const fs::path& path) {
    // Compares whole path parts, so app/logic/tests/x.cpp is in a tests folder while a folder
    // named testsupport is not.
    return std::any_of(path.begin(), path.end(),
                       [](const fs::path& part) { return part == "tests"; });
}

TEST(ResourceNameTest, NoResourceOfTheProgramIsABareNumber) {
    const fs::path root = fs::path(KV_SOURCE_DIR);
    int files = 0;
    for (const char* top : {"app", "VXBASE", "VXLIB"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            // The path is taken relative to the root, so a source tree that itself lies below a
            // folder called "tests" is still scanned.
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h") ||
                InTestsFolder(fs::relative(entry.path(), root)))
                continue;
            ++files;
            const std::string text = ReadProgramSource(entry.path());
            // Both finders run on the same text and their results are reported together. Menu
            // cases are not looked for here, as numeric case labels elsewhere need not be menu
            // commands.
            std::vector<std::string> uses = BareResourceNumbers(text);
            const std::vector<std::string> inline_uses = InlineMessageNumbers(text);
            uses.insert(uses.end(), inline_uses.begin(), inline_uses.end());
            for (const std::string& use : uses)
                ADD_FAILURE() << fs::relative(entry.path(), KV_SOURCE_DIR).string() << ": " << use
                              << " (name it in resources/*_res.h)";
        }
    }
    // At least 51 sources must have been scanned, so a wrong extension test or folder cannot pass
    // as a tree without bare numbers.
    EXPECT_GT(files, 50);
}

}  // namespace resourcenames_test
