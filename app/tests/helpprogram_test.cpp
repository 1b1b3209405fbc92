// Help in the real program: Lorvanex.exe on MINI, with LORVANEX.HLP beside it
// (the build writes it from resources/help/) and MINI carrying a help file
// of its own, every way into help read back from Wine's help viewer by the
// title of the topic it shows: Help, Contents and three links of the
// contents, Help, Search language and one of its See also links, the Help
// buttons of the display options, Index Fields and database selection
// dialogs (and of the print dialog, where the prefix has a printer), Help,
// Field help, MINI (its help contents and its help on fields) and the Field
// help of one field in Index Fields (keywords, which Wine's viewer takes by
// context only). Help asked for again from the menu brings the viewer in
// front of the program. The viewer's pictures are kept.
#include <richedit.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/index_res.h"
#include "resources/menus_res.h"
#include "resources/output_res.h"
#include "tools/helpwrite/hlpfile.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace helpprogram_test {

constexpr int kEntry = 10003;
constexpr int kHelpButton = 8;
constexpr int kMenuContents = IDM_HELP_CONTENTS;
constexpr int kMenuDisplayOptions = IDM_DISPLAY_OPTIONS;
constexpr int kMenuSearchLanguage = IDM_HELP_LANGUAGE;
constexpr int kMenuIndex = IDM_INDEX_SCREEN;
constexpr int kMenuIndexFields = IDM_FIELD_RESTRICTION;
constexpr int kMenuOpenDatabases = IDM_OPEN_DATABASES;
// Help, Field help: the first database's help, then its help on fields.
constexpr int kMenuFirstDatabaseHelp = IDM_FIELD_HELP_FIRST;
constexpr int kMenuFirstDatabaseFields = IDM_FIELD_HELP_FIRST + 1;
constexpr int kMenuPrint = IDM_PRINT_RECORDS;
constexpr int kPrinterName = IDC_OUTPUT_PRINTER_NAME;  // only the print dialog has it
constexpr int kIndexFieldsList = IDC_FIELD_RESTRICTION_LIST;
constexpr int kIndexFieldsFieldHelp = IDC_FIELD_RESTRICTION_FIELD_HELP;
constexpr const char* kViewerClass = "MS_WINHELP";

// The help viewer's window, while it shows.
HWND HelpViewer() {
    HWND viewer = ::FindWindowA(kViewerClass, nullptr);
    return viewer && ::IsWindowVisible(viewer) ? viewer : nullptr;
}

BOOL CALLBACK FindTopicText(HWND child, LPARAM found) {
    char cls[64] = "";
    ::GetClassNameA(child, cls, sizeof cls);
    if (::IsWindowVisible(child) && std::strncmp(cls, "RichEdit", 8) == 0) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

// The text of the topic the viewer shows ("" when none shows).
std::string ViewerText() {
    HWND viewer = HelpViewer();
    HWND text = nullptr;
    if (viewer)
        ::EnumChildWindows(viewer, FindTopicText, reinterpret_cast<LPARAM>(&text));
    if (!text)
        return "";
    char buffer[2048] = "";
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(text, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                          SMTO_ABORTIFHUNG, 5000, &answer);
    return buffer;
}

// Whether the viewer shows the topic: its title is the topic's first line.
bool ShowsTopic(const std::string& title) {
    return ViewerText().rfind(title + "\r", 0) == 0 || ViewerText() == title;
}

// Waits (at most 30 seconds) until the viewer shows the topic.
bool WaitForTopic(const std::string& title) {
    for (int i = 0; i < 300 && !ShowsTopic(title); ++i)
        ::Sleep(100);
    return ShowsTopic(title);
}

// Clicks the link whose text is `text` in the topic the viewer shows, as
// the user would; false when the topic has no such text.
bool ClickLink(const std::string& text) {
    HWND viewer = HelpViewer();
    HWND edit = nullptr;
    if (viewer)
        ::EnumChildWindows(viewer, FindTopicText, reinterpret_cast<LPARAM>(&edit));
    const std::string shown = ViewerText();
    const std::size_t at = shown.find(text);
    if (!edit || at == std::string::npos)
        return false;
    // The control counts a line's end as one character, its text as two.
    long index = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (!(shown[i] == '\n' && i > 0 && shown[i - 1] == '\r'))
            ++index;
    DWORD_PTR point = 0;
    ::SendMessageTimeoutA(edit, EM_POSFROMCHAR, static_cast<WPARAM>(index + 1), 0, SMTO_ABORTIFHUNG,
                          5000, &point);
    const LPARAM where = MAKELPARAM(LOWORD(point) + 2, HIWORD(point) + 4);
    ::PostMessageA(edit, WM_MOUSEMOVE, 0, where);
    ::PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::PostMessageA(edit, WM_LBUTTONUP, 0, where);
    return true;
}

// Whether the viewer comes in front (within five seconds).
bool ViewerInFront() {
    for (int i = 0; i < 50; ++i) {
        if (HelpViewer() && ::GetForegroundWindow() == HelpViewer())
            return true;
        ::Sleep(100);
    }
    return false;
}

BOOL CALLBACK CountMenuWindow(HWND window, LPARAM count) {
    char cls[16] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    if (::IsWindowVisible(window) && std::strcmp(cls, "#32768") == 0)
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// The menus showing (windows of the popup menu class, any process's).
int MenusShown() {
    int count = 0;
    ::EnumWindows(CountMenuWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

void TypeKey(WORD key, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &in, sizeof in);
}
void TypeKeys(std::initializer_list<WORD> keys) {
    for (WORD key : keys) {
        TypeKey(key, false);
        TypeKey(key, true);
        ::Sleep(300);
    }
}

// Opens Help, Field help with the keyboard, as the user would (Alt, H, F):
// answers how many menus then show (2 when Field help opened a submenu),
// keeping a picture of the screen, and closes them.
int OpenFieldHelpMenu(HWND frame, const char* variable, const char* file) {
    ::SetForegroundWindow(frame);
    ::Sleep(300);
    TypeKeys({VK_MENU, 'H', 'F'});
    int shown = 0;
    for (int i = 0; i < 30 && (shown = MenusShown()) < 2; ++i)
        ::Sleep(100);
    SaveWindowPicture(::GetDesktopWindow(), PicturePath(variable, file));
    TypeKeys({VK_ESCAPE, VK_ESCAPE, VK_ESCAPE});
    return shown;
}

void KeepPicture(const char* variable, const char* file) {
    HWND viewer = HelpViewer();
    if (!viewer)
        return;
    ::SetForegroundWindow(viewer);
    ::Sleep(500);  // painted
    SaveWindowPicture(viewer, PicturePath(variable, file));
}

void CloseViewers() {
    while (HWND viewer = ::FindWindowA(kViewerClass, nullptr)) {
        ::PostMessageA(viewer, WM_CLOSE, 0, 0);
        for (int i = 0; i < 50 && ::IsWindow(viewer); ++i)
            ::Sleep(100);
        if (::IsWindow(viewer))
            break;
    }
}

class HelpProgramTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        CloseViewers();
        dir_ = TempDir("helpprogram");
        exe_ = InstallProgram(dir_);
        ::CopyFileA((ExeDir() + "LORVANEX.HLP").c_str(), (dir_ + "LORVANEX.HLP").c_str(), FALSE);
        // MINI with its own help file (MINI.HLP on the volume, the
        // directory's help file item).
        volbuild::DatabaseSpec mini = volbuild::MiniSpec();
        // MINI's help: contents, its fields (keyword "fields") and the
        // title field (the field lists' keyword "zzfield-TI"), the last two
        // with context numbers, by which a viewer that takes no keywords is
        // asked for them.
        helpwrite::HelpSpec help;
        help.title = "Mini Help";
        help.topics.push_back({"Mini database help",
                               {"contents"},
                               {},
                               {"contents"},
                               {{{{"The mini database.", ""}}}}});
        help.topics.push_back({"Mini fields",
                               {"fields"},
                               {20},
                               {"fields"},
                               {{{{"The fields of the mini database.", ""}}}}});
        help.topics.push_back({"Title field",
                               {"field_TI"},
                               {30},
                               {"zzfield-TI"},
                               {{{{"The title of a record.", ""}}}}});
        mini.guides.winHelp = helpwrite::WriteHelpFile(help);
        volbuild::VolumeSpec volume;
        volume.label = "MINI1";
        volume.databases.push_back(mini);
        volbuild::BuildVolume(dir_ + "VOLS\\MINI1", volume);
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n[CORE]\r\nDRIVES = " + dir_ +
                          "VOLS\\*\r\n");
    }
    void TearDown() override {
        CloseViewers();
        AppTest::TearDown();
    }

    std::string dir_, exe_;
};

// What each way into help showed: the topic's title wanted, and whether
// the viewer showed it.
struct Seen {
    std::string way, title;
    bool shown = false;
    std::string instead;
};

TEST_F(HelpProgramTest, EveryWayIntoHelpOpensItsTopic) {
    std::vector<Seen> seen;
    auto expect = [&](const std::string& way, const std::string& title) {
        const bool shown = WaitForTopic(title);
        seen.push_back({way, title, shown, shown ? "" : ViewerText().substr(0, 60)});
        return shown;
    };
    bool raisedContents = false, raisedLanguage = false;
    bool dialogDone = false, fieldsDone = false, databasesDone = false;
    int menusShown = 0;
    std::vector<std::string> fieldRows;
    auto fromMenu = [](HWND frame, int item) {
        ::SetForegroundWindow(frame);
        ::Sleep(200);
        ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(item, 0), 0);
    };
    std::vector<Step> steps = {
        // Help, Contents and three of its links, the contents asked for
        // again from the menu after each; Help, Search language and a See
        // also link; then the display options dialog (answered below).
        {Settled([](HWND frame) { return Control(frame, kEntry) != nullptr; }),
         [&](HWND frame) {
             fromMenu(frame, kMenuContents);
             expect("Help, Contents", "Lorvanex Help");
             KeepPicture("HELP_CONTENTS_SHOT", "help_contents.bmp");
             const std::pair<const char*, const char*> links[] = {
                 {"open a database", "Opening databases"},
                 {"The index", "The index"},
                 {"Printing records", "Printing records"}};
             for (const auto& [text, title] : links) {
                 if (ClickLink(text))
                     expect(std::string("the contents' link \"") + text + "\"", title);
                 else
                     seen.push_back({std::string("the contents' link \"") + text + "\"", title,
                                     false, "no such link: " + ViewerText().substr(0, 60)});
                 fromMenu(frame, kMenuContents);
                 expect("Help, Contents again", "Lorvanex Help");
                 raisedContents = ViewerInFront();
             }
             fromMenu(frame, kMenuSearchLanguage);
             expect("Help, Search language", "The search language");
             raisedLanguage = ViewerInFront();
             KeepPicture("HELP_LANGUAGE_SHOT", "help_language.bmp");
             if (ClickLink("Intermediate results"))
                 expect("the See also link \"Intermediate results\"", "Intermediate results");
             fromMenu(frame, kMenuDisplayOptions);
         }},
        // Help, Field help, MINI and MINI fields; then Index Fields.
        {Settled([&](HWND) { return dialogDone; }),
         [&](HWND frame) {
             menusShown = OpenFieldHelpMenu(frame, "HELP_MENU_SHOT", "help_menu.bmp");
             fromMenu(frame, kMenuFirstDatabaseHelp);
             expect("Help, Field help, MINI", "Mini database help");
             fromMenu(frame, kMenuFirstDatabaseFields);
             expect("Help, Field help, MINI fields", "Mini fields");
             KeepPicture("HELP_DATABASE_SHOT", "help_database.bmp");
             fromMenu(frame, kMenuIndex);
             ::Sleep(1000);
             fromMenu(frame, kMenuIndexFields);
         }},
        // The database selection dialog.
        {Settled([&](HWND) { return fieldsDone; }),
         [&](HWND frame) { fromMenu(frame, kMenuOpenDatabases); }},
        {Settled([&](HWND) { return databasesDone; }), [](HWND) {}},
    };
    // The print dialog shows only with a printer (the print tests' own
    // prefix has one): a search, then File, Print.
    const bool printer = HasDefaultPrinter();
    bool printDone = false;
    if (printer) {
        steps.back().act = [](HWND frame) { TypeAndRun(frame, "heart"); };
        steps.push_back({Settled([](HWND frame) { return HistoryListRows(frame) >= 1; }),
                         [&](HWND frame) { fromMenu(frame, kMenuPrint); }});
        steps.push_back({Settled([&](HWND) { return printDone; }), [](HWND) {}});
    }
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 240000;
    options.answer = [&](const ChildDialog& d) {
        if (d.caption == "Display Options") {
            PressButton(d.window, kHelpButton);
            expect("the display options' Help", "Display options");
            KeepPicture("HELP_DIALOG_SHOT", "help_dialog.bmp");
            PressButton(d.window, IDCANCEL);
            dialogDone = true;
        } else if (d.caption == "Index Fields") {
            // The title field chosen, its Field help, then the dialog's Help.
            HWND list = ::GetDlgItem(d.window, kIndexFieldsList);
            fieldRows = ListBoxRows(list);
            for (std::size_t row = 0; row < fieldRows.size(); ++row)
                if (fieldRows[row].find("TI") != std::string::npos) {
                    ::SendMessageA(list, LB_SETSEL, FALSE, -1);
                    ::SendMessageA(list, LB_SETSEL, TRUE, static_cast<LPARAM>(row));
                    break;
                }
            PressButton(d.window, kIndexFieldsFieldHelp);
            expect("Index Fields, Field help on TI", "Title field");
            PressButton(d.window, kHelpButton);
            expect("Index Fields' Help", "Field restriction");
            PressButton(d.window, IDCANCEL);
            fieldsDone = true;
        } else if (::GetDlgItem(d.window, kPrinterName)) {
            PressButton(d.window, kHelpButton);
            expect("the print dialog's Help", "Printing records");
            PressButton(d.window, IDCANCEL);
            printDone = true;
        } else if (d.caption == "Choose databases") {
            PressButton(d.window, kHelpButton);
            expect("the database selection's Help", "Opening databases");
            PressButton(d.window, IDCANCEL);
            databasesDone = true;
        } else {
            PressButton(d.window, IDOK);
        }
    };
    std::size_t done = 0;
    ChildResult run = RunSteps(options, steps, done, kEntry);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), done) << DialogsSeen(run.dialogs);
    EXPECT_TRUE(dialogDone && fieldsDone && databasesDone) << DialogsSeen(run.dialogs);
    EXPECT_EQ(printer, printDone) << DialogsSeen(run.dialogs);
    RecordProperty("print_dialog_help", printer ? "checked" : "no printer in this prefix");
    for (const Seen& s : seen)
        EXPECT_TRUE(s.shown) << s.way << " showed [" << s.instead << "], not \"" << s.title << "\"";
    EXPECT_GE(seen.size(), 14u);
    EXPECT_EQ(menusShown, 2) << "Help, Field help opened no submenu";
    EXPECT_TRUE(raisedContents) << "the viewer stayed behind after Help, Contents";
    EXPECT_TRUE(raisedLanguage) << "the viewer stayed behind after Help, Search language";
    std::string rows;
    for (const std::string& r : fieldRows)
        rows += "[" + r + "] ";
    RecordProperty("index_field_rows", rows);
}

}  // namespace helpprogram_test
