// Help in the real program: Lorvanex.exe on MINI, with LORVANEX.HLP beside it
// (the build writes it from resources/help/) and MINI carrying a help file
// of its own, every way into help read back from Wine's help viewer by the
// title of the topic it shows: Help, Contents and three links of the
// contents, Help, Search language and one of its See also links, F1 in the
// search entry, the history list and the records, F1 and the Help button
// in the display options, the Help buttons of the Index Fields and database
// selection dialogs, Help, Field help, MINI (its help contents and its help
// on fields) and the Field help of one field in Index Fields (keywords,
// which Wine's viewer takes by context only). Help asked for again from the
// menu, and F1, bring the viewer in front of the program. The print
// dialog's help is the print tests' (their prefix has a printer). The
// viewer's pictures are kept.
#include <richedit.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "app/tests/helpviewer.h"
#include "resources/index_res.h"
#include "resources/menus_res.h"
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
constexpr int kMenuSearch = IDM_SEARCH_SCREEN;
constexpr int kMenuIndexFields = IDM_FIELD_RESTRICTION;
constexpr int kMenuOpenDatabases = IDM_OPEN_DATABASES;
// Help, Field help: the first database's help, then its help on fields.
constexpr int kMenuFirstDatabaseHelp = IDM_FIELD_HELP_FIRST;
constexpr int kMenuFirstDatabaseFields = IDM_FIELD_HELP_FIRST + 1;
constexpr int kHistoryList = 107;
constexpr int kRecordsDisplay = 10005;
constexpr int kIndexFieldsList = IDC_FIELD_RESTRICTION_LIST;
constexpr int kIndexFieldsFieldHelp = IDC_FIELD_RESTRICTION_FIELD_HELP;

// Clicks the link whose text is `text` in the topic the viewer shows, as
// the user would; false when the topic has no such text.
bool ClickLink(const std::string& text) {
    HWND edit = helpviewer::TopicControl();
    const std::string shown = helpviewer::TopicText();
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

// Opens Help, Field help with the keyboard, as the user would (Alt, H, F):
// answers how many menus then show (2 when Field help opened a submenu),
// keeping a picture of the screen, and closes them.
int OpenFieldHelpMenu(HWND frame, const char* variable, const char* file) {
    ::SetForegroundWindow(frame);
    ::Sleep(300);
    helpviewer::PressKeys({VK_MENU, 'H', 'F'});
    int shown = 0;
    for (int i = 0; i < 30 && (shown = MenusShown()) < 2; ++i)
        ::Sleep(100);
    SaveWindowPicture(::GetDesktopWindow(), PicturePath(variable, file));
    helpviewer::PressKeys({VK_ESCAPE, VK_ESCAPE, VK_ESCAPE});
    return shown;
}

void KeepPicture(const char* variable, const char* file) {
    HWND viewer = helpviewer::Viewer();
    if (!viewer)
        return;
    ::SetForegroundWindow(viewer);
    ::Sleep(500);  // painted
    SaveWindowPicture(viewer, PicturePath(variable, file));
}

class HelpProgramTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        helpviewer::CloseViewers();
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
        helpviewer::CloseViewers();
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
        const bool shown = helpviewer::WaitForTopic(title);
        seen.push_back({way, title, shown, shown ? "" : helpviewer::TopicText().substr(0, 60)});
        return shown;
    };
    // Ways into help that must also bring the viewer in front.
    std::vector<std::string> behind;
    auto expectInFront = [&](const std::string& way, const std::string& title) {
        if (expect(way, title) && !helpviewer::InFront())
            behind.push_back(way);
    };
    auto failed = [&](const std::string& way, const std::string& title, const std::string& why) {
        seen.push_back({way, title, false, why});
    };
    bool dialogDone = false, fieldsDone = false, databasesDone = false;
    int menusShown = 0;
    std::vector<std::string> fieldRows;
    auto fromMenu = [](HWND frame, int item) {
        ::SetForegroundWindow(frame);
        ::Sleep(200);
        ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(item, 0), 0);
    };
    // F1 with the focus in a control of the main window, put there by a
    // click as the user puts it; the viewer, showing another topic or
    // none, must show the control's topic in front of the program.
    auto pressF1In = [&](HWND frame, int control, const std::string& way,
                         const std::string& title) {
        HWND target = Control(frame, control);
        ::SetForegroundWindow(frame);
        ::Sleep(300);
        ::PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 6));
        ::PostMessageA(target, WM_LBUTTONUP, 0, MAKELPARAM(30, 6));
        for (int i = 0; i < 30 && helpviewer::FocusOf(frame) != target; ++i)
            ::Sleep(100);
        if (!target || helpviewer::FocusOf(frame) != target)
            return failed(way, title, "the click gave it no focus");
        helpviewer::PressKeys({VK_F1});
        expectInFront(way, title);
    };
    std::vector<Step> steps = {
        // Help, Contents and three of its links, the contents asked for
        // again from the menu after each; Help, Search language and a See
        // also link; F1 in the search entry; then the display options
        // dialog (answered below).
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
                 const std::string way = std::string("the contents' link \"") + text + "\"";
                 if (ClickLink(text))
                     expect(way, title);
                 else
                     failed(way, title, "no such link: " + helpviewer::TopicText().substr(0, 60));
                 fromMenu(frame, kMenuContents);
                 expectInFront(way + ", then Help, Contents again", "Lorvanex Help");
             }
             fromMenu(frame, kMenuSearchLanguage);
             expectInFront("Help, Search language", "The search language");
             KeepPicture("HELP_LANGUAGE_SHOT", "help_language.bmp");
             const std::string seeAlso = "the See also link \"Intermediate results\"";
             if (ClickLink("Intermediate results"))
                 expect(seeAlso, "Intermediate results");
             else
                 failed(seeAlso, "Intermediate results",
                        "no such link: " + helpviewer::TopicText().substr(0, 60));
             pressF1In(frame, kEntry, "F1 in the search entry", "The search screen");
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
        // The database selection dialog; then a search on the search screen.
        {Settled([&](HWND) { return fieldsDone; }),
         [&](HWND frame) { fromMenu(frame, kMenuOpenDatabases); }},
        {Settled([&](HWND) { return databasesDone; }),
         [&](HWND frame) {
             fromMenu(frame, kMenuSearch);
             ::Sleep(1000);
             TypeAndRun(frame, "heart");
         }},
        // F1 in the history list and in the records, each with the viewer
        // closed first.
        {Settled([](HWND frame) { return HistoryListRows(frame) >= 1; }),
         [&](HWND frame) {
             helpviewer::CloseViewers();
             pressF1In(frame, kHistoryList, "F1 in the history list", "The search screen");
             helpviewer::CloseViewers();
             pressF1In(frame, kRecordsDisplay, "F1 in the records", "The search screen");
         }},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 240000;
    options.answer = [&](const ChildDialog& d) {
        if (d.caption == "Display Options") {
            // F1 in the dialog, then (the viewer closed) its Help button.
            ::SetForegroundWindow(d.window);
            ::Sleep(300);
            helpviewer::PressKeys({VK_F1});
            expectInFront("F1 in the display options", "Display options");
            helpviewer::CloseViewers();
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
    // Every way named, each tried and showing its topic.
    const char* const ways[] = {"Help, Contents",
                                "the contents' link \"open a database\"",
                                "the contents' link \"The index\"",
                                "the contents' link \"Printing records\"",
                                "Help, Search language",
                                "the See also link \"Intermediate results\"",
                                "F1 in the search entry",
                                "F1 in the display options",
                                "the display options' Help",
                                "Help, Field help, MINI",
                                "Help, Field help, MINI fields",
                                "Index Fields, Field help on TI",
                                "Index Fields' Help",
                                "the database selection's Help",
                                "F1 in the history list",
                                "F1 in the records"};
    for (const char* way : ways)
        EXPECT_TRUE(
            std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.way == way; }))
            << way << " was never tried";
    for (const Seen& s : seen)
        EXPECT_TRUE(s.shown) << s.way << " showed [" << s.instead << "], not \"" << s.title << "\"";
    for (const std::string& way : behind)
        ADD_FAILURE() << "the viewer stayed behind the program after " << way;
    EXPECT_EQ(menusShown, 2) << "Help, Field help opened no submenu";
    std::string rows;
    for (const std::string& r : fieldRows)
        rows += "[" + r + "] ";
    RecordProperty("index_field_rows", rows);
}

}  // namespace helpprogram_test
