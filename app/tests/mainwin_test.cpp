// The main window in this process: its menu, icon and start-up dialog, the
// quit question by menu, close box and Alt+F4 (and none on a dedicated
// workstation), message 1026 during a modal dialog, the menu states and
// help, the field-help submenu, and the timer over a given clock.
#include "app/frame/mainwin.h"

#include <functional>
#include <memory>

#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/tests/apptest.h"
#include "core/runtime/error.h"
#include "outside/tout/tout.h"
#include "resources/frame_res.h"
#include "resources/help_contexts.h"
#include "resources/menus_res.h"

using namespace apptest;

namespace mainwin_test {

// The main window with its protected slots at hand.
class OpenMain : public uiMainWindow {
  public:
    using uiMainWindow::uiMainWindow;
    using uiTopWindow::MenuHelp;
};

// Takes a message of that number for the window out of the queue.
bool Pending(HWND window, UINT message) {
    // The lowest and highest number of the filter are the same, so messages of other numbers stay
    // in the queue. The one found is removed: a second call is true only if the message was posted
    // again.
    MSG msg;
    return ::PeekMessageA(&msg, window, message, message, PM_REMOVE) != 0;
}

// Command and data of the help calls, in the order they came. It outlives a single test, so SetUp
// empties it.
std::vector<std::pair<unsigned short, unsigned long>> helps;
void RecordHelp(vxTopWindow*, unsigned short command, unsigned long data) {
    helps.push_back({command, data});
}

// The time in milliseconds behind both clock functions, so the main window, the countdown and the
// time-out code see the same moment. It stands still until a test adds to it.
DWORD fake_now = 1000;
DWORD FakeTicks() {
    return fake_now;
}
// Gives the same value as FakeTicks. DWORD is unsigned long and std::uint32_t is unsigned int on
// Windows, so the two are different function types.
std::uint32_t FakeClock() {
    return fake_now;
}
// Not reset by SetUp; the test that installs CountReply sets it to 0 itself.
int replies = 0;
void CountReply() {
    ++replies;
}

// SetUp prepares the hooks, the clocks and the environment, but no program: app_ and main_ are
// null until the test calls Start with its settings.
class MainWindowTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("main");
        ini_ = dir_ + "LORVANEX.INI";
        AppUseIniPathForTests(ini_);
        uiSetDialogHookForTests(RunWhileUp);
        uiTopWindow::SetHelpForTests(RecordHelp);
        helps.clear();
        // The hooks of the tests hold references to local variables of their test body, so one
        // left over would reach into variables that are gone.
        while_up = nullptr;
        fake_now = 1000;
        // The three clocks are replaced before the environment starts, so what reads the time
        // through them from here on begins at 1000.
        toUseClockForTests(FakeClock);
        uiMainWindow::SetClockForTests(FakeTicks);
        uiCountdownDialog::SetClockForTests(FakeTicks);
        env_ = std::make_unique<uiEnvironment>(ini_.c_str(), nullptr, nullptr, 0xFFFFFFFFu);
        env_->Start();
    }
    // The program goes first and the environment after it, the reverse of their making, and both
    // while the hooks and the fake clock still stand. Only then are the hooks taken out.
    void TearDown() override {
        app_.reset();
        env_.reset();
        uiSetDialogHookForTests(nullptr);
        uiTopWindow::SetHelpForTests(nullptr);
        toUseClockForTests(nullptr);
        uiMainWindow::SetClockForTests(nullptr);
        uiMainWindow::SetReplyDispatcher(nullptr);
        uiCountdownDialog::SetClockForTests(nullptr);
        while_up = nullptr;
        AppTest::TearDown();
    }
    // The program up to its main window, started (1025 handled).
    OpenMain& Start(const std::string& ini) {
        // The test's text follows the GENERAL section, so plain keys belong to that section until
        // the text opens another, as "[PRINT]" does. The file is written after the environment has
        // started but before InitInstance.
        WriteFileText(ini_, "[GENERAL]\nVERSION=2\n" + ini);
        app_ = std::make_unique<TestApp>();
        app_->InitInstance();
        // The fixture keeps a bare pointer and does not delete the window. It is set before
        // Create, so a hook that runs during start-up can already use main_.
        main_ = new OpenMain(app_.get());
        // ASSERT_TRUE returns without a value and cannot stand in a function that returns a
        // reference, so a failure here is recorded and the code goes on.
        EXPECT_TRUE(main_->Create());
        app_->SetMainWindow(main_);
        ::PostMessageA(main_->Handle(), kMsgStart, 0, 0);
        // The start message was posted, not sent, and is handled here. A test that wants to see
        // the start-up dialog has to set while_up before it calls Start.
        Pump();
        return *main_;
    }
    void Pump() {
        MSG msg;
        // Runs until the queue is empty, so messages posted by the handlers on the way are handled
        // in the same call.
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Noted instead of ending the loop, so the test goes on and can check it. quit_seen_
            // is not set back during a test.
            if (msg.message == WM_QUIT) {
                quit_seen_ = true;
                continue;
            }
            // A message that the program's own filter has taken is not dispatched a second time.
            if (!app_->ProcessMsg(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
    }
    // Only after Start: before that app_ is null.
    uiCommandBus& Bus() { return *app_->GetCommandBus(); }

    std::string dir_, ini_;
    // Declared before app_, so that even without TearDown the program would be destroyed before
    // the environment.
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<TestApp> app_;
    OpenMain* main_ = nullptr;
    bool quit_seen_ = false;
};

TEST_F(MainWindowTest, TheMainWindowWithItsMenuIconAndStartupDialog) {
    // Filled while the dialog is up and checked after Start, when it is gone. The first values are
    // ones the checks refuse, such as a visible button and a width of 0, so a hook that did not
    // run fails the test.
    struct Seen {
        int width = 0, height = 0;
        bool centred = false, mainDisabled = false, buttonVisible = true, picture = false;
    } seen;
    while_up = [&](vxDialogWindow* d) {
        if (d->GetTemplateId() != IDD_FRAME_STARTUP)
            return;
        RECT r;
        ::GetWindowRect(d->Handle(), &r);
        seen.width = r.right - r.left;
        seen.height = r.bottom - r.top;
        // On a screen 1920 wide the left edge has to be (1920 - 492) / 2 = 714. Only the
        // horizontal place is checked.
        seen.centred = r.left == (::GetSystemMetrics(SM_CXSCREEN) - 492) / 2;
        // Takes main_ because this runs inside Start, before the local reference `main` exists.
        seen.mainDisabled = !::IsWindowEnabled(main_->Handle());
        seen.buttonVisible = ::IsWindowVisible(::GetDlgItem(d->Handle(), IDOK));
        seen.picture = d->FindControl(IDC_FRAME_PICTURE, 0) != nullptr;
        Click(d->Handle(), IDOK);
    };
    OpenMain& main = Start("");
    char cls[32] = "";
    ::GetClassNameA(main.Handle(), cls, sizeof cls);
    EXPECT_STREQ("vxTopWindow", cls);
    char caption[128] = "";
    ::GetWindowTextA(main.Handle(), caption, sizeof caption);
    EXPECT_EQ(LibraryString(IDS_FRAME_NAME) + " " + LibraryString(IDS_FRAME_VERSION), caption);
    HMENU menu = ::GetMenu(main.Handle());
    ASSERT_NE(nullptr, menu);
    char first[32] = "";
    ::GetMenuStringA(menu, 0, first, sizeof first, MF_BYPOSITION);
    EXPECT_STREQ("&File", first);
    EXPECT_NE(nullptr, main.GetAccelerators());
    EXPECT_NE(nullptr,
              reinterpret_cast<HICON>(::SendMessageA(main.Handle(), WM_GETICON, ICON_BIG, 0)));
    EXPECT_EQ(492, seen.width);
    EXPECT_EQ(270, seen.height);
    EXPECT_TRUE(seen.centred);
    EXPECT_TRUE(seen.mainDisabled);
    EXPECT_FALSE(seen.buttonVisible);
    EXPECT_TRUE(seen.picture);
    // The button pressed: the dialog is gone and the window enabled again.
    EXPECT_EQ(nullptr, main.GetStartupDialog());
    EXPECT_TRUE(::IsWindowEnabled(main.Handle()));
}

TEST_F(MainWindowTest, TheStartupDialogWaitsForItsButtonOnlyWithStartButton) {
    // Presses nothing, so the dialog has to go away without the hook's help.
    while_up = [&](vxDialogWindow*) {};
    OpenMain& main = Start("START_BUTTON=0\n");  // closed at once by the open flow
    EXPECT_EQ(nullptr, main.GetStartupDialog());
    EXPECT_TRUE(::IsWindowEnabled(main.Handle()));
    // With START_BUTTON the close shows the button and waits for it.
    WriteFileText(ini_, "[GENERAL]\nVERSION=2\nSTART_BUTTON=1\n");
    // The running program took START_BUTTON=0 at start-up; the rewritten file counts only once it
    // is read again.
    app_->GetSettings()->Read();
    auto* dialog = new uiStartupDialog(app_.get(), &main);
    ASSERT_TRUE(dialog->Create());
    dialog->Close();
    // Kept apart so that the checks after the click ask Windows about the handle and not the
    // dialog object.
    HWND window = dialog->Handle();
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(window, IDOK)));
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_FALSE(::IsWindowEnabled(main.Handle()));
    Click(window, IDOK);
    Pump();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(::IsWindowEnabled(main.Handle()));
}

TEST_F(MainWindowTest, QuitAsksFirstByMenuCloseBoxAndAltF4) {
    OpenMain& main = Start("START_BUTTON=0\n");
    int asked = 0;
    bool saveLeftOut = false, downloadLeftOut = false;
    // Captured by reference: setting it to IDOK further down changes what the same hook presses.
    int answer = IDCANCEL;
    while_up = [&](vxDialogWindow* d) {
        if (d->GetTemplateId() != IDD_FRAME_QUIT)
            return;
        ++asked;
        // Both flags are overwritten by each quit question, so the checks see the last of the
        // three.
        saveLeftOut = !::IsWindowEnabled(::GetDlgItem(d->Handle(), IDC_FRAME_SAVE_FIRST));
        downloadLeftOut = !::IsWindowEnabled(::GetDlgItem(d->Handle(), IDC_FRAME_DOWNLOAD_FIRST));
        Click(d->Handle(), answer);
    };
    ::SendMessageA(main.Handle(), WM_COMMAND, IDM_EXIT, 0);     // the menu's Exit
    ::SendMessageA(main.Handle(), WM_CLOSE, 0, 0);              // the close box
    ::SendMessageA(main.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4
    Pump();
    EXPECT_EQ(3, asked);
    EXPECT_TRUE(saveLeftOut);      // no history yet
    EXPECT_TRUE(downloadLeftOut);  // nothing marked
    EXPECT_FALSE(quit_seen_);
    EXPECT_TRUE(::IsWindow(main.Handle()));
    answer = IDOK;
    // The fourth question, now answered with OK: Quit returns 1 and Pump meets WM_QUIT.
    EXPECT_EQ(1, Bus().Quit());
    Pump();
    EXPECT_TRUE(quit_seen_);
}

TEST_F(MainWindowTest, ADedicatedWorkstationCannotBeClosed) {
    OpenMain& main = Start("START_BUTTON=0\nDEDICATED_WORKSTATION=1\n");
    int asked = 0;
    // Counts any dialog, not just the quit question, and would agree to it, so a question asked by
    // mistake shows in `asked`.
    while_up = [&](vxDialogWindow* d) {
        ++asked;
        Click(d->Handle(), IDOK);
    };
    UINT state = ::GetMenuState(::GetSystemMenu(main.Handle(), FALSE), SC_CLOSE, MF_BYCOMMAND);
    EXPECT_TRUE(state & MF_GRAYED);
    ::SendMessageA(main.Handle(), WM_CLOSE, 0, 0);
    ::SendMessageA(main.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    EXPECT_EQ(0, asked);
    EXPECT_FALSE(quit_seen_);
    // The menu's Exit is grey.
    HMENU file = ::GetSubMenu(::GetMenu(main.Handle()), 0);
    ::SendMessageA(main.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    // The grey state is checked after WM_INITMENUPOPUP, the message Windows sends when a menu is
    // about to open.
    EXPECT_TRUE(::GetMenuState(file, IDM_EXIT, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(MainWindowTest, ARestartDuringAModalDialogClosesItAndAsksAgain) {
    OpenMain& main = Start("START_BUTTON=0\n");
    bool posted = false;
    while_up = [&](vxDialogWindow* d) {
        // Posts a single time, even if the hook runs again for this dialog. The last check rests
        // on that.
        if (d->GetTemplateId() == IDD_FRAME_ABOUT && !posted) {
            posted = true;
            ::ShowWindow(d->Handle(), SW_SHOW);  // as when the user sees it
            ::PostMessageA(main.Handle(), kMsgRestart, 0, 0);
        }
    };
    int result = Bus().ShowAbout();  // the dialog's own loop takes the 1026
    EXPECT_EQ(IDOK, result);
    // The hook's one message was taken by the dialog's loop, so the one found here was posted
    // again for the main window.
    EXPECT_TRUE(Pending(main.Handle(), kMsgRestart));
}

// Stands in for the records pane. As the checks below show, 1 permits printing, 2 permits marking,
// and 0x20 added to 2 turns the mark item into unmark.
struct Records {
    int Answer(uiCommand&) { return state; }
    int state = 0;
};

TEST_F(MainWindowTest, MenuStatesFromPermissionsAndTheRecordsPane) {
    OpenMain& main = Start("START_BUTTON=0\n[PRINT]\nPERMIT_RECORDS=1\n");
    Records records;
    // The bus keeps the address of a local variable and lives until TearDown, so the test has to
    // unregister it before it returns.
    Bus().Register<&Records::Answer>(cmd::QueryRecordState, &records);
    HMENU bar = ::GetMenu(main.Handle());
    HMENU file = ::GetSubMenu(bar, 0);
    HMENU marks = ::GetSubMenu(bar, 2);
    // Opens a menu as far as the window can tell. The item states follow this message, so it is
    // sent again after each change of records.state.
    auto open = [&](HMENU menu) {
        ::SendMessageA(main.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    };
    auto grey = [](HMENU menu, unsigned item) {
        return (::GetMenuState(menu, item, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    auto text = [](HMENU menu, unsigned item) {
        char t[64] = "";
        ::GetMenuStringA(menu, item, t, sizeof t, MF_BYCOMMAND);
        return std::string(t);
    };
    open(file);
    EXPECT_TRUE(grey(file, IDM_SAVE_SEARCHES));    // no history to save
    EXPECT_FALSE(grey(file, IDM_OPEN_DATABASES));  // EXCHANGE
    EXPECT_TRUE(grey(file, IDM_PRINT_RECORDS));    // nothing shown, nothing marked
    records.state = 1;
    open(file);
    EXPECT_FALSE(grey(file, IDM_PRINT_RECORDS));
    records.state = 2;
    open(marks);
    EXPECT_FALSE(grey(marks, IDM_MARK_RECORD));
    EXPECT_EQ(LibraryString(IDS_FRAME_MARK_RECORD), text(marks, IDM_MARK_RECORD));
    records.state = 2 | 0x20;
    open(marks);
    EXPECT_EQ(LibraryString(IDS_FRAME_UNMARK_RECORD), text(marks, IDM_MARK_RECORD));
    EXPECT_TRUE(grey(marks, IDM_NEXT_RECORD));  // no next record
    Bus().UnregisterAll(&records);
}

TEST_F(MainWindowTest, MenuHelpThroughTheHelpMap) {
    OpenMain& main = Start("START_BUTTON=0\n");
    // The second argument separates the two cases: 0 for moving over an item, 1 for a request for
    // help.
    EXPECT_EQ(0, main.MenuHelp(IDM_OPEN_DATABASES, 0));  // moving over the menu asks nothing
    EXPECT_EQ(1, main.MenuHelp(IDM_OPEN_DATABASES, 1));
    EXPECT_EQ(1, main.MenuHelp(IDM_RESTORE_POSITION, 1));  // not in the map: no help
    EXPECT_EQ(1, main.MenuHelp(IDM_HELP_ON_HELP, 1));
    // Four calls leave two entries: the one with 0 and the item without a topic record nothing,
    // though the latter still returns 1.
    ASSERT_EQ(2u, helps.size());
    EXPECT_EQ(HELP_CONTEXT, helps[0].first);
    EXPECT_EQ(unsigned{HELP_MENU_OPEN_DATABASES}, helps[0].second);
    EXPECT_EQ(HELP_HELPONHELP, helps[1].first);
    EXPECT_EQ(0u, main.HelpContext(IDM_RESTORE_POSITION));
}

// A session with nothing in it but a table of contents and the names a test puts in.
class FakeSession : public uiBusSession {
  public:
    void* MarkedSet() override { return nullptr; }
    unsigned MarkedCount() override { return 0; }
    void* FieldSet() override { return nullptr; }
    void* DictionaryCursor() override { return nullptr; }
    void* CurrentThesaurus() override { return nullptr; }
    int PositionDictionary(const char*) override { return 0; }
    bool HasTableOfContents() override { return true; }
    std::vector<std::string> DistinctMemberNames() override { return names; }
    std::vector<std::string> names;
};

TEST_F(MainWindowTest, TheFieldHelpSubmenuFollowsTheSession) {
    OpenMain& main = Start("START_BUTTON=0\n");
    FakeSession session;
    session.names = {"MEDLINE", "Fish & Chips"};
    // The session is a local variable, so it is taken off the bus again at the end of the test.
    // SetDatabase comes after it, here and when the names change, and the menu and caption are
    // checked after that call.
    Bus().SetSession(&session);
    Bus().SetDatabase(&session, 0, 1);
    HMENU bar = ::GetMenu(main.Handle());
    HMENU help = ::GetSubMenu(bar, ::GetMenuItemCount(bar) - 1);
    HMENU fields = nullptr;
    // GetSubMenu gives null for an item that is no submenu, so the loop stops at the first real
    // one.
    for (int i = 0; i < ::GetMenuItemCount(help) && !fields; ++i)
        fields = ::GetSubMenu(help, i);
    ASSERT_NE(nullptr, fields);
    ASSERT_EQ(4, ::GetMenuItemCount(fields));
    char text[64] = "";
    ::GetMenuStringA(fields, 2, text, sizeof text, MF_BYPOSITION);
    // The single ampersand makes 3 the key of the entry. The one in the name is doubled, or the
    // menu would take it for a key mark and not show it.
    EXPECT_STREQ("&3 Fish && Chips", text);
    EXPECT_EQ(7080u, ::GetMenuItemID(fields, 3));
    // A single database names the caption.
    session.names = {"MEDLINE"};
    Bus().SetDatabase(&session, 0, 1);
    char caption[128] = "";
    ::GetWindowTextA(main.Handle(), caption, sizeof caption);
    EXPECT_NE(std::string::npos, std::string(caption).find("- MEDLINE")) << caption;
    Bus().SetSession(nullptr);
}

TEST_F(MainWindowTest, TheIdleTimeOutRestartsAfter61SecondsWithoutInput) {
    OpenMain& main = Start("START_BUTTON=0\nTIMEOUT=1\n");
    uiMainWindow::SetReplyDispatcher(CountReply);
    replies = 0;
    int countdowns = 0;
    while_up = [&](vxDialogWindow* d) {
        auto* countdown = dynamic_cast<uiCountdownDialog*>(d);
        if (!countdown)
            return;
        ++countdowns;
        // Moves the clock while the dialog is up, so a single Tick finds the time run out.
        fake_now += 121001;  // nobody answers
        countdown->Tick();
    };
    // The clock starts at 1000 and reaches 61000 after 60 ticks: 60 seconds idle, still no
    // countdown. The next tick makes it 61 seconds and brings the dialog.
    for (int second = 0; second < 60; ++second) {
        fake_now += 1000;
        main.TimerTick();
    }
    EXPECT_EQ(0, countdowns);
    // One reply in 10 seconds gives about six in 60; the limit of 5 leaves room for when the first
    // one falls.
    EXPECT_GE(replies, 5);  // every 10 seconds
    fake_now += 1000;
    main.TimerTick();
    EXPECT_EQ(1, countdowns);
    EXPECT_TRUE(Pending(main.Handle(), kMsgRestart));
}

TEST_F(MainWindowTest, QuitAfterTimeOut) {
    OpenMain& main = Start("START_BUTTON=0\nTIMEOUT=1\nQUITAFTERTIMEOUT=1\n");
    while_up = [&](vxDialogWindow* d) {
        if (auto* countdown = dynamic_cast<uiCountdownDialog*>(d)) {
            EXPECT_EQ(IDD_FRAME_COUNT_QUIT, d->GetTemplateId());
            fake_now += 121001;
            countdown->Tick();
        }
    };
    // One jump of 62 seconds and one tick are enough: the clock counts, not the number of ticks.
    fake_now += 62000;
    main.TimerTick();
    // Looked for in the queue directly, since Pump would take the message out.
    EXPECT_TRUE(Pending(main.Handle(), WM_QUIT));
}

TEST_F(MainWindowTest, NothingTimesOutWhileAnErrorIsPending) {
    OpenMain& main = Start("START_BUTTON=0\nTIMEOUT=1\n");
    int countdowns = 0;
    while_up = [&](vxDialogWindow*) { ++countdowns; };
    SetError(0x0101);
    // Far beyond the 61 seconds that bring the countdown elsewhere, so it is the pending error
    // that holds it back.
    fake_now += 200000;
    main.TimerTick();
    EXPECT_EQ(0, countdowns);
    // The error is not part of the fixture, so it is cleared here and not left for the next test.
    ClearError();
}

}  // namespace mainwin_test
