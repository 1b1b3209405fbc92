// The small dialogs on real windows: the question with buttons left out,
// the language choice over libraries of a directory, the countdown with a
// given clock, the list of databases, the number entry, the list pair, the
// retry question and the file-access test on real files.
#include "app/frame/dialogs.h"

#include <filesystem>
#include <functional>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/pairlists.h"
#include "app/frame/uiapp.h"
#include "app/logic/screens.h"
#include "app/tests/apptest.h"
#include "outside/lsth/lhlist.h"
#include "resources/frame_res.h"

using namespace apptest;

namespace dialogs_test {

// The question test fills this in once its icon is built. The hook there is written before that
// icon is declared and so cannot name it. It is only a copy of the handle and does not own the
// icon.
HICON question_icon = nullptr;

// What the test does while a dialog is up.
class DialogTest : public AppTest {
  protected:
    // The dialog hook is set for the whole process, so each test installs it again after the base
    // set-up. Clearing while_up keeps a step left from elsewhere from running in this test's first
    // dialog.
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        uiSetDialogHookForTests(RunWhileUp);
        while_up = nullptr;
    }
    // Runs even when a test stops at a failed ASSERT, so the directory and clock that single tests
    // replace are put back here and not in the tests. The hook and while_up go before the base
    // class tears down.
    void TearDown() override {
        uiSetDialogHookForTests(nullptr);
        uiLanguageDialog::SetDirectoryForTests("");
        uiCountdownDialog::SetClockForTests(nullptr);
        while_up = nullptr;
        AppTest::TearDown();
    }
    // Being a member, it is built before SetUp runs and destroyed after TearDown.
    HostApp app;
};

// The hook runs inside Create: it notes the state of the controls, then clicks. The checks come
// after Create has returned, when the window can no longer be asked.
TEST_F(DialogTest, AQuestionLeavesButtonsOutAndAnswersTheButtonPressed) {
    // Each flag starts as the opposite of what is expected, so a hook that never ran fails the
    // test.
    bool saveEnabled = true, downloadEnabled = true, leaveEnabled = false;
    std::string text;
    HICON shown = nullptr;
    while_up = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        saveEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDC_FRAME_SAVE_FIRST));
        downloadEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDC_FRAME_DOWNLOAD_FIRST));
        leaveEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDOK));
        text = ItemText(h, IDC_FRAME_STATUS);
        // The picture is not read back from the control. The icon counts as shown when the dialog
        // has a control with this id, otherwise shown stays null and the comparison below fails.
        shown = d->FindControl(5811, 0) ? question_icon : nullptr;
        Click(h, IDC_FRAME_DOWNLOAD_FIRST);  // disabled: the click still arrives
        Click(h, IDCANCEL);
    };
    vxIcon question(IDI_QUESTION);
    // Has to be set before Create, because the hook reads it while Create is running.
    question_icon = question.Handle();
    // The ids in braces are the buttons left out: they stay in the dialog but are disabled, while
    // IDOK, which is not listed, stays enabled.
    uiQuestionDialog dialog(&app, nullptr, IDD_FRAME_QUIT,
                            {IDC_FRAME_SAVE_FIRST, IDC_FRAME_DOWNLOAD_FIRST}, &question,
                            "Leave now?", 220);
    dialog.Create();
    EXPECT_FALSE(saveEnabled);
    EXPECT_FALSE(downloadEnabled);
    EXPECT_TRUE(leaveEnabled);
    EXPECT_EQ("Leave now?", text);
    EXPECT_EQ(question.Handle(), shown);
    // The first button message decides: its id is the answer.
    EXPECT_EQ(IDC_FRAME_DOWNLOAD_FIRST, dialog.GetResult());
}

// One round for each button: IDOK must give 1 and IDCANCEL 0. The name has two colons, and the
// text must take the drive from "E:\DATA", not from the disc label "DISC 2:" before it.
TEST_F(DialogTest, TheRetryQuestionNamesTheDriveAndRetriesOnlyOnRetry) {
    // A question of the program needs its application object.
    char none[] = "";
    uiApp program(::GetModuleHandleA(nullptr), nullptr, none, SW_HIDE);
    std::string text;
    for (int button : {IDOK, IDCANCEL}) {
        while_up = [&](vxDialogWindow* d) {
            text = ItemText(d->Handle(), IDC_FRAME_STATUS);
            Click(d->Handle(), button);
        };
        EXPECT_EQ(button == IDOK ? 1 : 0, RetryOnUnreadableMedium("DISC 2:E:\\DATA\\X.T0"));
        EXPECT_NE(std::string::npos, text.find("drive E:")) << text;
    }
}

TEST_F(DialogTest, TheLanguageDialogListsLibrariesByTheirLanguage) {
    // The directory: this library, one with a long name and another
    // language, and a library that names no language (left out, no end).
    std::string dir = TempDir("languages");
    ::CopyFileA((ExeDir() + "KVR_ENU.dll").c_str(), (dir + "KVR_ENU.DLL").c_str(), FALSE);
    ::CopyFileA((ExeDir() + "testlang\\KVR_TESTLANGUAGE.dll").c_str(),
                (dir + "KVR_TESTLANGUAGE.dll").c_str(), FALSE);
    ::CopyFileA((ExeDir() + "KV_PRIM.dll").c_str(), (dir + "KVR_BAD.DLL").c_str(), FALSE);
    // Must come before the dialog is created, so that it lists the copies made above and not the
    // program's own libraries.
    uiLanguageDialog::SetDirectoryForTests(dir);
    std::vector<std::string> names;
    bool okAtFirst = true, okForOther = false, okForCurrent = true;
    while_up = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        HWND combo = ::GetDlgItem(h, IDC_FRAME_COMBO);
        int n = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char name[64] = "";
            ::SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
            names.push_back(name);
        }
        okAtFirst = ::IsWindowEnabled(::GetDlgItem(h, IDOK));
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would
        // cause is sent by hand; without it the dialog would not learn of the new choice. The
        // search starts at the top (-1) and wants the whole name. A name not found gives -1, which
        // clears the selection.
        auto select = [&](const char* name) {
            int at =
                static_cast<int>(::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(name)));
            ::SendMessageA(combo, CB_SETCURSEL, at, 0);
            ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_FRAME_COMBO, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(combo));
        };
        // English is the language in use, so choosing it must leave OK disabled; only a different
        // language enables it.
        select("English");
        okForCurrent = ::IsWindowEnabled(::GetDlgItem(h, IDOK));
        select("Testish");
        okForOther = ::IsWindowEnabled(::GetDlgItem(h, IDOK));
        Click(h, IDOK);
    };
    vxIcon question(IDI_QUESTION);
    uiLanguageDialog dialog(&app, nullptr, IDD_FRAME_LANGUAGE, {IDOK}, &question, nullptr, 930);
    dialog.Create();
    // Sorted so that the test does not depend on the order in which the libraries were found.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"English", "Testish"}), names);
    EXPECT_FALSE(okAtFirst);
    EXPECT_FALSE(okForCurrent);
    EXPECT_TRUE(okForOther);
    EXPECT_EQ(1, dialog.GetResult());
    // Compared without regard to case, as Windows file names are; 0 means equal.
    EXPECT_EQ(0, lstrcmpiA("KVR_TESTLANGUAGE.dll", dialog.GetFileName().c_str()))
        << dialog.GetFileName();
}

// Milliseconds, moved on only by the test, so two minutes pass without waiting.
DWORD fake_now = 0;
DWORD FakeClock() {
    return fake_now;
}

// The dialog opens at 5000. At 125999, 120999 ms have passed, which is 120 whole seconds, so it
// shows 0 and is still up. One more millisecond makes 121000 and the next Tick ends it with result
// 0.
TEST_F(DialogTest, TheCountdownShows120AndEndsWithZeroAfterThe121stSecond) {
    uiCountdownDialog::SetClockForTests(FakeClock);
    // A start other than zero shows that the time is counted from the dialog's opening, not from
    // the clock's own zero.
    fake_now = 5000;
    std::vector<std::string> texts;
    while_up = [&](vxDialogWindow* d) {
        auto* countdown = dynamic_cast<uiCountdownDialog*>(d);
        texts.push_back(ItemText(d->Handle(), IDC_FRAME_COUNT_TEXT));
        fake_now += 120999;
        // Called directly, so the step does not depend on a timer message arriving.
        countdown->Tick();
        texts.push_back(ItemText(d->Handle(), IDC_FRAME_COUNT_TEXT));
        fake_now += 1;
        countdown->Tick();
    };
    uiCountdownDialog dialog(&app, nullptr, IDD_FRAME_COUNT_RESTART);
    dialog.Create();
    EXPECT_EQ(0, dialog.GetResult());
    // An ASSERT, because the next lines index both entries.
    ASSERT_EQ(2u, texts.size());
    // The spaces matter: a bare "0" would also be found in "120".
    EXPECT_NE(std::string::npos, texts[0].find(" 120 ")) << texts[0];
    EXPECT_NE(std::string::npos, texts[1].find(" 0 ")) << texts[1];
    // Anybody there: 1.
    while_up = [&](vxDialogWindow* d) { Click(d->Handle(), IDOK); };
    // The fake clock is still in place and stands at 126000, so this countdown cannot run out and
    // only the click can end it.
    uiCountdownDialog answered(&app, nullptr, IDD_FRAME_COUNT_QUIT);
    answered.Create();
    EXPECT_EQ(1, answered.GetResult());
}

TEST_F(DialogTest, TheListDialogShowsOneRowPerDatabase) {
    std::vector<std::string> rows;
    while_up = [&](vxDialogWindow* d) {
        auto* list = dynamic_cast<lhListHandler*>(d->FindControl(IDC_FRAME_LIST, 0));
        ASSERT_NE(nullptr, list);
        for (int i = 0; i < list->Count(); ++i) {
            char text[64];
            list->GetString(i, text, sizeof text);
            rows.push_back(text);
        }
        // Compares the handler's own count with that of the list box window, so rows missing from
        // either side show up.
        EXPECT_EQ(list->Count(),
                  static_cast<int>(::SendMessageA(list->Handle(), LB_GETCOUNT, 0, 0)));
        Click(d->Handle(), IDOK);
    };
    uiListDialog dialog(&app, nullptr, {"MEDLINE 1990-1995", "Books in print"});
    dialog.Create();
    EXPECT_EQ(IDOK, dialog.GetResult());
    EXPECT_EQ((std::vector<std::string>{"MEDLINE 1990-1995", "Books in print"}), rows);
}

// A dialog over a template, whose steps run once it is up.
class Steps : public vxDialogWindow {
  public:
    // Only stores the steps. They run from WinInit, when the dialog's window and its template
    // controls exist.
    Steps(vxApp* app, int templateId, std::function<void(Steps*)> init)
        : vxDialogWindow(app, nullptr, templateId, 0), init_(std::move(init)) {}
    using vxDialogWindow::EndDialog;

  protected:
    int WinInit(vxEvent&) override {
        init_(this);
        return 1;
    }
    // The base class's handling is not called, so a click does nothing beyond on_button; a test
    // closes the dialog itself with EndDialog.
    int ButtonClick(vxControlEvent& e) override {
        if (on_button)
            on_button(static_cast<int>(e.GetControlId()));
        return 1;
    }
    int ListBoxSel(vxControlEvent& e) override {
        if (on_select)
            on_select(static_cast<int>(e.GetControlId()));
        return 1;
    }

  public:
    std::function<void(int)> on_button;
    std::function<void(int)> on_select;

  private:
    std::function<void(Steps*)> init_;
};

// Of "0a0-7" the letter and the minus sign are refused, which leaves "007", read as 7. Then 12
// lies above the upper limit of 10 and gives -1, and the selection (0, 2) covers both of its
// digits.
TEST_F(DialogTest, TheNumberEntryTakesDigitsOnly) {
    std::string typed;
    long seven = 0, twelve = 0;
    prSelection selected;
    Steps dialog(&app, IDD_FRAME_TEST_NUMBER, [&](Steps* d) {
        auto* entry = new uiNumberEdit(&app, d, IDC_FRAME_TEST_NUMBER);
        ASSERT_TRUE(entry->Create());
        // Sent straight to the control one character at a time, so each passes its filter before
        // the text is read, with no need for the keyboard focus.
        for (char c : std::string("0a0-7"))
            ::SendMessageA(entry->Handle(), WM_CHAR, static_cast<WPARAM>(c), 1);
        char text[16] = "";
        entry->GetText(text, sizeof text);
        typed = text;
        seven = entry->GetValue(1, 1, 10);
        entry->SetText("12");
        twelve = entry->GetValue(1, 1, 10);
        selected = entry->GetSelection();
        d->EndDialog(1);
    });
    dialog.Create();
    EXPECT_EQ("007", typed);
    EXPECT_EQ(7, seven);
    EXPECT_EQ(-1, twelve);
    EXPECT_EQ(prSelection(0, 2), selected);
}

// Rows 3 and 7 are added first, then 5, 2 and 9 are selected out of order and added. The chosen
// list must hold 2, 3, 5, 7, 9, each once and in order.
TEST_F(DialogTest, AListPairOnARealDialog) {
    std::vector<uptr> chosenWords;
    std::vector<std::string> chosenTexts;
    bool addEnabled = false, removeEnabled = true;
    Steps dialog(&app, IDD_FRAME_TEST_PAIR, [&](Steps* d) {
        auto* source = new lhListHandler(&app, d, IDC_FRAME_TEST_SOURCE);
        auto* chosen = new uiSortedListHandler(&app, d, IDC_FRAME_TEST_CHOSEN);
        ASSERT_TRUE(source->Create() && chosen->Create());
        for (int i = 0; i < 10; ++i)
            source->AddString(0, 0, ("row " + std::to_string(i)).c_str(), kRowAddable);
        // These adapters, the buttons and the pair live only until the steps return, so the pair
        // is driven by direct calls here and not by clicks after them.
        uiHandlerRows sourceRows(source), chosenRows(chosen);
        uiDialogButton add(d->Handle(), IDC_FRAME_TEST_ADD);
        uiDialogButton remove(d->Handle(), IDC_FRAME_TEST_REMOVE);
        uiDialogButton clear(d->Handle(), IDC_FRAME_TEST_CLEAR);
        uiDialogButton accept(d->Handle(), IDOK);
        uiListPair pair(&sourceRows, &chosenRows, &add, &remove, nullptr, &accept, &clear);
        pair.AddItems({3, 7}, false);
        for (int row : {5, 2, 9})
            source->Select(row, true);
        // The rows were selected by code, so the buttons are brought up to date by hand before the
        // state of Add is read.
        pair.UpdateButtons();
        addEnabled = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDC_FRAME_TEST_ADD));
        pair.Button(IDC_FRAME_TEST_ADD);
        pair.Button(IDC_FRAME_TEST_ADD);  // again: nothing new
        // The item data are the row numbers in the source list, which ties each chosen text to the
        // row it came from.
        chosen->GetItemData(chosenWords);
        for (int i = 0; i < chosen->Count(); ++i) {
            char text[32];
            chosen->GetString(i, text, sizeof text);
            chosenTexts.push_back(text);
        }
        removeEnabled = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDC_FRAME_TEST_REMOVE));
        d->EndDialog(1);
    });
    dialog.Create();
    EXPECT_TRUE(addEnabled);
    EXPECT_FALSE(removeEnabled);  // nothing selected in the chosen list
    EXPECT_EQ((std::vector<uptr>{2, 3, 5, 7, 9}), chosenWords);
    EXPECT_EQ((std::vector<std::string>{"row 2", "row 3", "row 5", "row 7", "row 9"}), chosenTexts);
}

// With 1 the read-only file passes, with 0 it fails. With 0 a new name passes if its directory
// exists; a missing directory fails either way. The read-only mark is taken off at the end, since
// Windows will not delete a file that has it.
TEST_F(DialogTest, FileAccessOnRealFiles) {
    std::string dir = TempDir("access");
    std::string existing = dir + "there.txt";
    WriteFileText(existing, "x");
    ::SetFileAttributesA(existing.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(1, CheckFileAccess(existing.c_str(), 1));
    EXPECT_EQ(0, CheckFileAccess(existing.c_str(), 0));
    EXPECT_EQ(1, CheckFileAccess((dir + "new.txt").c_str(), 0));
    // Testing a new name must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "new.txt"));
    EXPECT_EQ(0, CheckFileAccess((dir + "none\\x.txt").c_str(), 1));
    EXPECT_EQ(0, CheckFileAccess((dir + "none\\x.txt").c_str(), 0));
    ::SetFileAttributesA(existing.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace dialogs_test
