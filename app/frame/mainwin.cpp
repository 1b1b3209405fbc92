/*
 * Runs the program's main window, which shows one screen at a time (search, index, contents or
 * terms) and carries out commands sent over the command bus. The constructor registers the
 * handlers; the start message then opens the start-up dialog and the databases, and setting the
 * session adapts caption and menus. Screens are made on first use and changed through
 * SwitchScreen, while the viewers are windows of their own. A timer drives uiMainTimer, which sees
 * the program through TimerHost. Restarts, and viewer closings that ask for it, are posted as
 * messages so that the running command can finish first.
 */
#include "app/frame/mainwin.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCOMDLG.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXPRINTR.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/dblist.h"
#include "app/frame/dialogs.h"
#include "app/frame/lorvanex_ids.h"
#include "app/frame/programparts.h"
#include "app/frame/reserve.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "outside/pane/pmpane.h"
#include "outside/tout/tout.h"
#include "resources/frame_res.h"
#include "resources/help_contexts.h"
#include "resources/menus_res.h"
#include "wrap/toc.h"

namespace {

constexpr int kProgramName = IDS_FRAME_NAME;
constexpr int kVersion = IDS_FRAME_VERSION;
constexpr int kRelease = IDS_FRAME_RELEASE;
constexpr int kMainMenu = IDM_FRAME_SEARCH;
constexpr int kIndexMenu = IDM_FRAME_INDEX;
constexpr int kTocMenu = IDM_FRAME_TOC;
constexpr int kTermMenu = IDM_FRAME_TERM;
constexpr int kAccelerators = IDA_FRAME;
constexpr int kMainIcon = IDI_MAIN_WINDOW;
constexpr int kQuitQuestion = IDD_FRAME_QUIT;
constexpr int kNewSessionQuestion = IDD_FRAME_NEW_SESSION;
constexpr int kLanguageQuestion = IDD_FRAME_LANGUAGE;
constexpr int kAboutTemplate = IDD_FRAME_ABOUT;
constexpr int kPicture = IDC_FRAME_PICTURE;
constexpr int kPictureBitmap = IDB_FRAME_STARTUP;
constexpr int kStatus = IDC_FRAME_STATUS;
constexpr int kStartupWidth = 492;
constexpr int kStartupHeight = 270;
constexpr unsigned kStartupHelp = HELP_STARTUP;
constexpr unsigned kTimerMs = 1000;
constexpr int kCaptionChars = 215;
constexpr int kSaveFirst = IDC_FRAME_SAVE_FIRST;
constexpr int kDownloadFirst = IDC_FRAME_DOWNLOAD_FIRST;
constexpr unsigned kSaveHistoryPermission = 16;

// Shared by the whole program, not kept per window. While it is null, a pending response is dealt
// with by clearing the error alone.
uiMainWindow::ReplyFn reply_dispatcher = nullptr;
uiMainWindow::ClockFn clock_for_tests = nullptr;

// Milliseconds in 32 bits, which wrap to 0 after about 49.7 days, so two times compare correctly
// only by unsigned subtraction.
DWORD Now() {
    return clock_for_tests ? clock_for_tests() : ::GetTickCount();
}

std::string Resource(vxApp* app, int id, int max) {
    return AppStringIfAny(app->ResHandle(), id, max);
}

// The file of the automatic history: the temporary directory (else the
// Windows directory) and "auto.his".
std::string AutoHistoryPath() {
    char dir[MAX_PATH] = "";
    if (!::GetTempPathA(sizeof dir, dir))
        ::GetWindowsDirectoryA(dir, sizeof dir);
    std::string path = dir;
    // Windows gives the temporary directory with a closing backslash and its own directory usually
    // without one, so it is added just when missing: "C:\Windows" becomes "C:\Windows\auto.his".
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + "auto.his";
}

// The about box: the version line and the memory in use and free.
class uiAboutDialog : public vxDialogWindow {
  public:
    uiAboutDialog(vxApp* app, vxWindow* parent) : vxDialogWindow(app, parent, kAboutTemplate, 0) {}

  protected:
    int WinInit(vxEvent&) override {
        char start[16] = "";
        ::GetDlgItemTextA(hwnd_, IDC_FRAME_VERSION, start, sizeof start);
        // The template's own text stays as the start of the line, and version and release are
        // appended to it. At most 15 characters of it are kept, as the buffer holds 16 with the
        // terminator.
        std::string line =
            std::string(start) + Resource(app_, kVersion, 11) + Resource(app_, kRelease, 19);
        ::SetDlgItemTextA(hwnd_, IDC_FRAME_VERSION, line.c_str());
        // The memory figures are optional in the template; the control for the memory in use
        // decides for both. Values are divided by 1000, not 1024, so 2048000 shows as 2048.
        if (::GetDlgItem(hwnd_, IDC_FRAME_MEMORY_USED)) {
            char number[32];
            std::snprintf(number, sizeof number, "%lu",
                          static_cast<unsigned long>(mmNBytes(0x600) / 1000));
            ::SetDlgItemTextA(hwnd_, IDC_FRAME_MEMORY_USED, number);
            std::snprintf(number, sizeof number, "%lu",
                          static_cast<unsigned long>(mmNBytes(0x100) / 1000));
            ::SetDlgItemTextA(hwnd_, IDC_FRAME_MEMORY_FREE, number);
        }
        uiRunDialogHook(this);
        return 1;
    }
    // Whichever button is pressed ends the dialog, with the button's id as the result that OnAbout
    // hands back.
    int ButtonClick(vxControlEvent& e) override {
        EndDialog(static_cast<int>(e.GetControlId()));
        return 1;
    }
};

// A new screen of the kind from the program's parts, created; null when
// there is none or it cannot be created.
pmScreenWindow* CreateScreen(uiScreenKind kind, vxApp* app, vxWindow* main) {
    auto make = ProgramParts().makeScreen;
    pmScreenWindow* screen = make ? make(kind, app, main) : nullptr;
    // A screen that fails to create its window is deleted here, so callers can store the answer
    // and test it for null alone. A later call then tries again from the start.
    if (screen && !screen->Create()) {
        delete screen;
        return nullptr;
    }
    return screen;
}

// The same for a viewer.
uiTopWindow* CreateViewer(uiViewerKind kind, vxApp* app) {
    auto make = ProgramParts().makeViewer;
    uiTopWindow* viewer = make ? make(kind, app) : nullptr;
    if (viewer && !viewer->Create()) {
        delete viewer;
        return nullptr;
    }
    return viewer;
}

// Null detaches the control again. The start-up dialog relies on this when it goes away.
void SetServerStatus(HWND control) {
    if (auto set = ProgramParts().setServerStatus)
        set(control);
}

}  // namespace

// ---- the timer's view of the program -----------------------------------------------------

class uiMainWindow::TimerHost : public uiTimerHost {
  public:
    explicit TimerHost(uiMainWindow* w) : w_(w) {}
    // The :: picks the clock function above; without it the method would call itself without end.
    u32 Now() override { return ::Now(); }
    bool AppActive() override { return w_->app_active_ != 0; }
    // A busy operation opens the pump's filter (first message 0).
    bool BusyOperation() override {
        uiApp* app = TheApp();
        // A first message of 0xFFFFFFFF counts as idle and any other value as busy. Without an
        // application object nothing is taken to be running.
        return app && app->GetPumpFirst() != 0xFFFFFFFFu;
    }
    bool ErrorPending() override { return LastErrorCode() != 0; }
    bool StartupDialogOpen() override { return w_->startup_ != nullptr; }
    bool ActiveWindowDisabledWithoutPopup() override {
        HWND active = Active();
        // GetLastActivePopup answers the window itself when it has no popup. Disabled and without
        // a popup means that something other than a visible dialog of that window holds up its
        // input.
        return active && !::IsWindowEnabled(active) && ::GetLastActivePopup(active) == active;
    }
    bool SessionOpen() override { return Bus() && Bus()->GetSession(); }
    bool ActiveWindowHasPopup() override {
        HWND active = Active();
        return active && ::GetLastActivePopup(active) != active;
    }
    bool ActiveWindowIsTty() override {
        // Room for four characters and the terminator, one more than "tty" needs. A longer class
        // name such as "ttyWin" is cut to "ttyW" and so does not match; with room for three it
        // would be taken for "tty".
        char name[5] = "";
        HWND active = Active();
        if (active)
            ::GetClassNameA(active, name, sizeof name);
        return std::strcmp(name, "tty") == 0;
    }
    u32 SecondsSinceInput() override { return toSecondsSinceInput(); }
    bool SearchScreenExists() override { return w_->search_screen_ != nullptr; }
    unsigned HistoryCount() override { return Bus() ? Bus()->GetHistoryCount() : 0; }
    void PollMemory(int flag) override { mmPoll(static_cast<u32>(flag)); }
    void CheckReserve() override {
        uiApp* app = TheApp();
        MemoryReserveCheck(app ? app->GetReserve() : nullptr, 250);
    }
    bool MediaPresent() override {
        uiBusSession* session = Bus() ? Bus()->GetSession() : nullptr;
        // Without a session there is no medium to miss, so the answer is yes.
        return !session || session->CheckMedia();
    }
    int OpenDatabases() override { return Bus() ? Bus()->OpenDatabases() : 0; }
    void ShowSearchScreen() override {
        if (Bus())
            Bus()->ShowSearchScreenText(nullptr);
    }
    void DrainPosted() override {
        if (Bus())
            Bus()->DrainPosted();
    }
    void StopTimer() override { w_->DestroyTimer(); }
    void StartTimer() override { w_->CreateTimer(kTimerMs); }
    // The dialog has run to its end when Create returns, so its result can be read at once.
    int Countdown(int templateId) override {
        uiCountdownDialog countdown(w_->GetApp(), w_, templateId);
        countdown.Create();
        return countdown.GetResult();
    }
    void CloseModalDialog() override {
        if (HWND active = Active())
            vxClickButton(::GetLastActivePopup(active), 0xFFFF, nullptr);
    }
    void PostQuit() override { ::PostMessageA(w_->Handle(), WM_QUIT, 0, 0); }
    void PostRestart() override { ::PostMessageA(w_->Handle(), kMsgRestart, 0, 0); }
    void SaveHistory(const std::string& path) override {
        if (Bus())
            Bus()->SaveHistory(0, path.c_str());
    }
    // The error is cleared even when no dispatcher is set; otherwise ErrorPending would report the
    // same response again on the next tick.
    void DispatchResponse() override {
        if (reply_dispatcher)
            reply_dispatcher();
        ClearError();
    }

  private:
    uiCommandBus* Bus() const { return w_->Bus(); }
    HWND Active() const {
        vxTopWindow* active = w_->GetApp()->GetActiveWindow();
        return active ? active->Handle() : nullptr;
    }
    uiMainWindow* w_;
};

// ---- the main window ---------------------------------------------------------------------

void uiMainWindow::SetReplyDispatcher(ReplyFn dispatch) {
    reply_dispatcher = dispatch;
}

void uiMainWindow::SetClockForTests(ClockFn clock) {
    clock_for_tests = clock;
}

// The saved placement goes into the attributes here, before the window is created from them. The
// handlers are registered with this object as their target, so the destructor has to take them off
// the bus again.
uiMainWindow::uiMainWindow(vxApp* app)
    : uiTopWindow(app, nullptr, 1), auto_history_(AutoHistoryPath()) {
    if (uiSettings* settings = TheSettings()) {
        const uiWindowPlacement& w = settings->Values().window;
        attributes_.position = prPoint(static_cast<int>(w.x), static_cast<int>(w.y));
        attributes_.size = prDimension(static_cast<int>(w.width), static_cast<int>(w.height));
    }
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiMainWindow::OnSessionSet>(cmd::SetDatabase, this);
        bus->Register<&uiMainWindow::OnIndexScreen>(cmd::ShowIndexScreen, this);
        bus->Register<&uiMainWindow::OnSearchScreen>(cmd::ShowSearchScreen, this);
        bus->Register<&uiMainWindow::OnTocScreen>(cmd::ShowTocScreen, this);
        bus->Register<&uiMainWindow::OnSearchScreen>(cmd::ShowSearchScreenAlias, this);
        bus->Register<&uiMainWindow::OnThesaurusChoice>(cmd::ChooseMemberThesaurus, this);
        bus->Register<&uiMainWindow::OnTermScreen>(cmd::ShowTermScreen, this);
        bus->Register<&uiMainWindow::OnGoToSearch>(cmd::GoToSearchScreen, this);
        bus->Register<&uiMainWindow::OnGraphicViewer>(cmd::OpenGraphicWindow, this);
        bus->Register<&uiMainWindow::OnCloseGraphic>(cmd::CloseGraphicWindow, this);
        bus->Register<&uiMainWindow::OnHotlinkViewer>(cmd::OpenHotlinkWindow, this);
        bus->Register<&uiMainWindow::OnCloseHotlink>(cmd::CloseHotlinkWindow, this);
        bus->Register<&uiMainWindow::OnGuideViewer>(cmd::OpenGuideWindow, this);
        bus->Register<&uiMainWindow::OnCloseGuide>(cmd::CloseGuideWindow, this);
        bus->Register<&uiMainWindow::OnPrintSetup>(cmd::ShowPrintSetup, this);
        bus->Register<&uiMainWindow::OnWaitForStartup>(cmd::WaitForStartupDialog, this);
        bus->Register<&uiMainWindow::OnQuit>(cmd::Quit, this);
        bus->Register<&uiMainWindow::OnNewSession>(cmd::NewSession, this);
        bus->Register<&uiMainWindow::OnLanguage>(cmd::ChooseLanguage, this);
        bus->Register<&uiMainWindow::OnCopy>(cmd::Copy, this);
        bus->Register<&uiMainWindow::OnPaste>(cmd::Paste, this);
        bus->Register<&uiMainWindow::OnSelectedTerms>(cmd::NotifySelectedTerms, this);
        bus->Register<&uiMainWindow::OnAbout>(cmd::ShowAbout, this);
        bus->Register<&uiMainWindow::OnBrowseHistory>(cmd::NotifyBrowseHistory, this);
        bus->Register<&uiMainWindow::Pass>(cmd::ShowTermHierarchyPane, this);
        bus->Register<&uiMainWindow::Pass>(cmd::SaveTermView, this);
        bus->Register<&uiMainWindow::OnSearchScreenText>(cmd::ShowSearchScreenText, this);
        bus->Register<&uiMainWindow::OnInfo>(cmd::ShowInfoDialog, this);
        bus->Register<&uiMainWindow::OnCurrentScreen>(cmd::GetCurrentScreen, this);
    }
}

// The order matters. The viewers are closed through the bus while this window's handlers are still
// registered, with 0 for the post argument so that it happens at once: a posted message would
// arrive after the window is gone. The window state is written before the timer, tracking and
// handlers are taken down.
uiMainWindow::~uiMainWindow() {
    if (uiCommandBus* bus = Bus()) {
        bus->CloseHotlinkWindow(0);
        bus->CloseGraphicWindow(0, 0);
        bus->CloseGuideWindow(0);
    }
    if (uiSettings* settings = TheSettings())
        settings->WriteWindowState(this);
    if (hwnd_)
        DestroyTimer();
    if (toIsTracking())
        toStopTracking();
    // The automatic history serves for a program that did not end in an orderly way, so an orderly
    // end removes it. A file that this run's timer did not save is left alone.
    if (timer_ && timer_->SavedAutomatically())
        ::DeleteFileA(auto_history_.c_str());
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
    // The dialog's destructor calls ForgetStartupDialog on this window, so the window's members
    // must still be usable here.
    delete startup_;
    startup_ = nullptr;
}

void uiMainWindow::GetWindowClass(WNDCLASSA& wc) {
    uiTopWindow::GetWindowClass(wc);
    wc.hIcon = ::LoadIconA(app_->Handle(), MAKEINTRESOURCEA(kMainIcon));
}

int uiMainWindow::WinInit(vxEvent&) {
    SetCaptionFor(nullptr);
    // The Change calls hand back the object they replace, and deleting it is up to the caller. On
    // the first call there may be none, and deleting null does nothing.
    delete ChangeMenuA(new vxMenu(app_, kMainMenu));
    delete ChangeAccelerators(new vxAccelerators(app_, kAccelerators));
    if (HICON icon = ::LoadIconA(app_->Handle(), MAKEINTRESOURCEA(kMainIcon)))
        ::SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // Without settings the defaults of uiTimerSettings stay in force.
    uiTimerSettings timing;
    if (uiSettings* settings = TheSettings()) {
        timing.timeout = settings->Values().timeout;
        timing.quit_after_timeout = settings->Values().quit_after_timeout;
        timing.save_history_after = settings->Values().save_history_after;
    }
    // The host comes first because the timer is built on a reference to it. The window's timer
    // starts last, once there is something for its ticks to drive.
    timer_host_ = std::make_unique<TimerHost>(this);
    timer_ = std::make_unique<uiMainTimer>(*timer_host_, timing, auto_history_);
    CreateTimer(kTimerMs);
    // Input is tracked just for the timeout; with a timeout of 0 tracking is not started, and the
    // destructor checks for that before stopping it.
    if (timing.timeout)
        toStartTracking();
    int show = app_->GetCmdShow();
    // The saved show state replaces a plain normal start alone. When the program is started
    // minimised or maximised, that request wins.
    if (show == SW_SHOWNORMAL && TheSettings())
        show = TheSettings()->Values().window.show;
    ::ShowWindow(hwnd_, show);
    return 1;
}

// A database name is added when the session has exactly one distinct member; with none or several,
// or with a null session, the caption is program name and version. Text beyond 215 characters is
// cut off.
void uiMainWindow::SetCaptionFor(uiBusSession* session) {
    std::string caption = Resource(app_, kProgramName, 80) + " " + Resource(app_, kVersion, 80);
    if (session) {
        std::vector<std::string> names = session->DistinctMemberNames();
        if (names.size() == 1)
            caption += " - " + names[0];
    }
    if (caption.size() > static_cast<std::size_t>(kCaptionChars))
        caption.resize(kCaptionChars);
    SetCaption(caption.c_str());
}

// System messages handled here leave the switch with break, so the base class sees them as well.
// The program's own messages are answered with {1, 0} and go no further.
vxResult uiMainWindow::Dispatch(vxEvent& e) {
    switch (e.message) {
        case WM_SYSCOLORCHANGE:
            // The settings reload their colours before the bus tells the others, so that whoever
            // reads the settings on that notice finds the new values.
            if (uiSettings* settings = TheSettings())
                settings->ReloadSystemColours(1);
            if (Bus())
                Bus()->NotifyColoursChanged(1);
            break;
        case WM_ACTIVATEAPP:
            // Windows sends this when activation moves between programs, not between windows of
            // this one. TimerHost::AppActive reads the flag.
            app_active_ = e.wParam ? 1 : 0;
            break;
        case WM_COMPACTING:
            mmPoll(1);
            break;
        case kMsgStart:
            Start();
            return vxResult{1, 0};
        case kMsgRestart:
            // A modal dialog's loop took it: close the dialog and ask again
            // once the program's own loop runs.
            if (vxClickButton(::GetLastActivePopup(hwnd_), 0xFFFF, nullptr)) {
                // A WM_QUIT still in the queue could end the program's loop before the new restart
                // message is reached, so it is taken out first.
                MSG quit;
                ::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
                ::PostMessageA(hwnd_, kMsgRestart, 0, 0);
            }
            return vxResult{1, 0};
        case kMsgCloseHotlink:
            if (Bus())
                Bus()->CloseHotlinkWindow(0);
            return vxResult{1, 0};
        case kMsgCloseGuide:
            if (Bus())
                Bus()->CloseGuideWindow(0);
            return vxResult{1, 0};
        case kMsgCloseGraphic:
            // wParam carries the identity that OnCloseGraphic put into the posted message.
            if (Bus())
                Bus()->CloseGraphicWindow(0, e.wParam);
            return vxResult{1, 0};
        default:
            break;
    }
    return uiTopWindow::Dispatch(e);
}

// Message 1025: the close item greyed on a dedicated workstation, the
// start-up dialog, then the open flow.
void uiMainWindow::Start() {
    uiSettings* settings = TheSettings();
    if (settings && settings->Values().dedicated_workstation)
        ::EnableMenuItem(::GetSystemMenu(hwnd_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    startup_ = new uiStartupDialog(app_, this);
    if (!startup_->Create()) {
        delete startup_;
        startup_ = nullptr;
    }
    // The steps build on one another: the session is set first, which adapts caption and menus,
    // then the search screen can be made because a session exists, and the pending history is
    // loaded last. When the flow opens nothing, none of this happens.
    if (OpenFlow(1) && Bus()) {
        Bus()->NotifyColoursChanged(0);
        Bus()->SetDatabase(Bus()->GetSession(), 1, 0);
        Bus()->ShowSearchScreenText(nullptr);
        Bus()->LoadPendingHistory();
    }
}

// With a database list, its Open runs the flow and gives the answer. Without one, the start-up
// dialog is waited for here, because it keeps the main window disabled until it finishes, and the
// answer is 0 for nothing opened.
int uiMainWindow::OpenFlow(int start) {
    auto* app = dynamic_cast<uiApp*>(app_);
    uiDatabaseList* list = app ? app->GetDatabaseList() : nullptr;
    if (list)
        return list->Open(start);
    if (Bus())
        Bus()->WaitForStartupDialog();
    return 0;
}

void uiMainWindow::ForgetStartupDialog(uiStartupDialog* dialog) {
    // The comparison keeps a dialog that is no longer the current one from clearing the pointer to
    // its successor.
    if (startup_ == dialog)
        startup_ = nullptr;
}

// The answer is 1 in both cases, meaning that the message is dealt with; the window is not closed
// here. Quit asks the user and, on a yes, posts the quit message that ends the program. A
// dedicated workstation ignores the request.
int uiMainWindow::WinClose(vxEvent&) {
    uiSettings* settings = TheSettings();
    if (settings && settings->Values().dedicated_workstation)
        return 1;
    // Going to the search screen first means that terms selected on the term screen are asked
    // about before the quit question appears.
    if (search_screen_)
        SwitchScreen(search_screen_, kMainMenu);
    if (Bus())
        Bus()->Quit();
    return 1;
}

// Here the answer itself decides: 0 refuses the closing and 1 allows it. A dedicated workstation
// refuses, and otherwise the answer of the quit command is passed on, which is 1 when the user
// agreed.
int uiMainWindow::WinQueryClose(vxEvent&) {
    uiSettings* settings = TheSettings();
    if (settings && settings->Values().dedicated_workstation)
        return 0;
    if (search_screen_)
        SwitchScreen(search_screen_, kMainMenu);
    return Bus() ? Bus()->Quit() : 1;
}

int uiMainWindow::Timer(vxEvent&) {
    TimerTick();
    return 1;
}

void uiMainWindow::TimerTick() {
    if (timer_)
        timer_->Tick();
}

// Changes the current screen in a fixed order: ask about selected terms, retire the old screen,
// set the menu, fit and show the new one, then announce it. A null screen or the current one
// changes nothing. The steps run other code through the bus, so callers that go on to fill the
// screen first check that screen_ is the one they wanted.
void uiMainWindow::SwitchScreen(pmScreenWindow* screen, int menuId) {
    if (!screen || screen == screen_)
        return;
    uiCommandBus* bus = Bus();
    pmScreenWindow* old = screen_;
    // Leaving the term screen asks what becomes of the selected terms; they
    // are searched once the new screen shows.
    int searchTerms = 0;
    // The question comes while the old screen is still current, with the new one hidden. The
    // argument is 1 when the search screen is the target and 0 for any other.
    if (old && old == term_screen_ && bus) {
        screen->Hide();
        searchTerms = bus->ShowSelectedTermsActions(screen == search_screen_ ? 1 : 0);
    }
    if (old) {
        if (bus)
            bus->NotifyScreenDeactivated(old);
        old->Activate(0);
        old->Hide();
    }
    screen_ = screen;
    SetScreenMenu(menuId);
    RECT client;
    ::GetClientRect(hwnd_, &client);
    prDimension size(client.right, client.bottom);
    prDimension minimum(0, 0);
    if (screen->MinimumSize(minimum)) {
        // The window grows by what the client area lacks: with 600 pixels of width and a minimum
        // of 640, growX is 40 and the outer width rises by 40. The window is not made smaller,
        // since a negative shortfall counts as 0.
        int growX = minimum.width > size.width ? minimum.width - size.width : 0;
        int growY = minimum.height > size.height ? minimum.height - size.height : 0;
        if (growX || growY) {
            RECT w;
            ::GetWindowRect(hwnd_, &w);
            ::SetWindowPos(hwnd_, nullptr, 0, 0, w.right - w.left + growX, w.bottom - w.top + growY,
                           SWP_NOMOVE | SWP_NOZORDER);
            // The new client size is worked out from the growth instead of being read again from
            // the window.
            size = prDimension(size.width + growX, size.height + growY);
        }
    }
    screen->MoveWindow(prRectangle(prPoint(0, 0), size), 1);
    screen->Show();
    screen->UpdateWindow();
    screen->Activate(1);
    if (bus)
        bus->NotifyScreenActivated(screen);
    // Held back until the new screen is active and announced, so that the search finds it in
    // place.
    if (searchTerms && bus)
        bus->SearchSelectedTerms(0);
}

// The buttons to leave out: saving the searches while they cannot be saved
// or there are none, downloading marked records while none is marked.
int uiMainWindow::ConfirmEnd(int dialogId) {
    // Saving or downloading does not end the question: the loop asks again, with the buttons
    // worked out anew. After all marked records are unmarked, for example, the download button is
    // left out next time. Any other result is returned, and callers go ahead on 1 alone.
    uiCommandBus* bus = Bus();
    for (;;) {
        std::vector<int> leaveOut;
        uiSettings* settings = TheSettings();
        int permissions = settings ? settings->GetPermissions() : 0;
        unsigned history = bus ? bus->GetHistoryCount() : 0;
        // The permission is a single bit: 24 (16 + 8) contains it, 15 (8 + 4 + 2 + 1) does not.
        // Without settings the permissions are 0, so the button is left out.
        if (!(permissions & kSaveHistoryPermission) || history == 0)
            leaveOut.push_back(kSaveFirst);
        if (!bus || bus->GetMarkedCount() == 0)
            leaveOut.push_back(kDownloadFirst);
        vxIcon question(IDI_QUESTION);
        uiQuestionDialog dialog(app_, this, dialogId, leaveOut, &question, nullptr,
                                dialogId == kQuitQuestion ? HELP_QUITTING : HELP_NEW_SESSION);
        dialog.Create();
        int result = dialog.GetResult();
        if (result == kSaveFirst && bus) {
            bus->SaveHistory(0, nullptr);
            continue;
        }
        if (result == kDownloadFirst && bus) {
            bus->DownloadRecords(0, 0, 0, 1);
            continue;
        }
        return result;
    }
}

// Result 1 alone changes the language library. Any other result is returned as it is, and
// OnLanguage then posts no restart.
int uiMainWindow::ConfirmLanguage(int dialogId) {
    std::vector<int> leaveOut{IDOK};
    vxIcon question(IDI_QUESTION);
    uiLanguageDialog dialog(app_, this, dialogId, leaveOut, &question, nullptr, HELP_LANGUAGE);
    dialog.Create();
    if (dialog.GetResult() != 1)
        return dialog.GetResult();
    if (auto* app = dynamic_cast<uiApp*>(app_))
        app->SetLanguageLibrary(dialog.GetFileName().c_str());
    return 1;
}

// ---- command handlers ------------------------------------------------------------------------

intptr_t uiMainWindow::OnSessionSet(uiCommand& e) {
    auto* session = e.Pointer<uiBusSession>(1);
    // A null session is allowed: the caption falls back to name and version, and the contents,
    // term and fast phrase items are disabled.
    SetCaptionFor(session);
    RebuildFieldHelpMenu(0);
    if (vxMenu* menu = GetMenu()) {
        bool toc = session && session->HasTableOfContents();
        bool thesaurus = session && session->HasThesaurus();
        if (session && session->InfoNumber(CFG_D46_FAKE_NEAR) != 0)
            menu->EnableItem(IDM_FAST_PHRASE);
        else
            menu->DisableItem(IDM_FAST_PHRASE);
        toc ? menu->EnableItem(IDM_TOC_SCREEN) : menu->DisableItem(IDM_TOC_SCREEN);
        thesaurus ? menu->EnableItem(IDM_TERM_SCREEN) : menu->DisableItem(IDM_TERM_SCREEN);
        if (session && session->InfoNumber(CFG_D100_MIXED_NUMBERING) != 0)
            menu->DisableItem(IDM_INDEX_SCREEN);
    }
    DropTermScreen();
    if (search_screen_ && Bus())
        Bus()->SetEntryText("", 1);
    // Word 3 tells whether the user's working options survive the change: 0 puts them back, any
    // other value keeps them.
    if (e.Word(3) == 0)
        if (uiSettings* settings = TheSettings())
            settings->ResetWorkingOptions();
    // The saved file belongs to the session before this one. Forgetting the save along with
    // deleting the file keeps the destructor from trying to delete it a second time.
    if (timer_ && timer_->SavedAutomatically()) {
        ::DeleteFileA(auto_history_.c_str());
        timer_->ForgetAutomaticSave();
    }
    return 0;
}

intptr_t uiMainWindow::OnSelectedTerms(uiCommand& e) {
    if (vxMenu* menu = GetMenu())
        e.Int(1) ? menu->EnableItem(IDM_CLEAR_SELECTED_TERMS)
                 : menu->DisableItem(IDM_CLEAR_SELECTED_TERMS);
    return 0;
}

intptr_t uiMainWindow::OnBrowseHistory(uiCommand& e) {
    if (vxMenu* menu = GetMenu()) {
        for (unsigned item : {6586u, 6616u})
            e.Int(1) ? menu->EnableItem(item) : menu->DisableItem(item);
    }
    return 0;
}

// Answers that the command was not handled here. ShowTermHierarchyPane and SaveTermView are
// registered with it.
intptr_t uiMainWindow::Pass(uiCommand&) {
    return uiCommandBus::kPass;
}

intptr_t uiMainWindow::OnQuit(uiCommand&) {
    uiCommandBus* bus = Bus();
    // The reserve check is off while the question is open. It is put back to its old value when
    // the user stays, and left off when the program is about to end.
    int old = bus ? bus->SetReserveCheck(0) : 1;
    if (ConfirmEnd(kQuitQuestion) == 1) {
        ::PostQuitMessage(0);
        return 1;
    }
    if (bus)
        bus->SetReserveCheck(old);
    return 0;
}

// 35 {post, identity}: posted, the viewer goes once the command that asked
// is done (message 1029); otherwise at once.
intptr_t uiMainWindow::OnCloseGraphic(uiCommand& e) {
    // Posting lets a command that runs inside the viewer return before the viewer is deleted under
    // it. The message comes back through Dispatch with 0 for the post argument and then takes the
    // direct path below.
    if (e.Word(1)) {
        ::PostMessageA(hwnd_, kMsgCloseGraphic, e.Word(2), 0);
        return 1;
    }
    // The member is cleared before the viewer is deleted, so a command that arrives during the
    // deletion finds no viewer instead of a dying one.
    if (uiTopWindow* viewer = std::exchange(graphic_viewer_, nullptr)) {
        if (viewer->Handle())
            ::ShowWindow(viewer->Handle(), SW_HIDE);
        delete viewer;
    }
    return 1;
}

// 108 {hotlink text}: the viewer made when missing, raised, and handed the
// hotlink (60).
intptr_t uiMainWindow::OnGraphicViewer(uiCommand& e) {
    const char* text = e.TextAt(1);
    // A viewer that cannot be made ends the command with 0. Later commands try again, because the
    // member stays null.
    if (!graphic_viewer_) {
        graphic_viewer_ = CreateViewer(uiViewerKind::kGraphic, app_);
        if (!graphic_viewer_)
            return 0;
    }
    HWND window = graphic_viewer_->Handle();
    if (window && ::IsIconic(window))
        ::ShowWindow(window, SW_RESTORE);
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    ::SetForegroundWindow(window);
    // Without a text the viewer is just raised. The length goes along without the terminator, so
    // "fig1" is sent with 4.
    if (text && Bus()) {
        uiCommand load(cmd::LoadGraphic);
        load.Arg(0).Text(text).Arg(static_cast<uptr>(std::strlen(text)));
        Bus()->Dispatch(load);
    }
    return 1;
}

intptr_t uiMainWindow::OnCloseHotlink(uiCommand& e) {
    if (e.Word(1)) {
        ::PostMessageA(hwnd_, kMsgCloseHotlink, 0, 0);
        return 1;
    }
    // As with the graphic viewer, the member is emptied first, and the window is hidden so that it
    // disappears at once.
    if (uiTopWindow* viewer = std::exchange(hotlink_viewer_, nullptr)) {
        if (viewer->Handle())
            ::ShowWindow(viewer->Handle(), SW_HIDE);
        delete viewer;
    }
    return 1;
}

// 65 {hotlink text, fresh start, options}: the viewer made when missing,
// shown, and handed the hotlink (61).
intptr_t uiMainWindow::OnHotlinkViewer(uiCommand& e) {
    const char* text = e.TextAt(1);
    if (hotlink_viewer_ && hotlink_viewer_->Handle() && ::IsIconic(hotlink_viewer_->Handle()))
        ::ShowWindow(hotlink_viewer_->Handle(), SW_RESTORE);
    // Without a text no viewer is made; one that is already open gets the focus.
    if (!text) {
        if (hotlink_viewer_ && hotlink_viewer_->Handle())
            ::SetFocus(hotlink_viewer_->Handle());
        return 1;
    }
    if (!hotlink_viewer_) {
        hotlink_viewer_ = CreateViewer(uiViewerKind::kHotlink, app_);
        if (!hotlink_viewer_)
            return 1;
        ::ShowWindow(hotlink_viewer_->Handle(), SW_SHOW);
        ::UpdateWindow(hotlink_viewer_->Handle());
    }
    if (Bus()) {
        uiCommand follow(cmd::FollowHotlink);
        // The arguments change places: this command has text, fresh start, options, while the
        // follow command takes 0, options, text, fresh start.
        follow.Arg(0).Arg(e.Word(3)).Text(text).Arg(e.Word(2));
        Bus()->Dispatch(follow);
    }
    return 1;
}

// 156 {post}: posted, the viewer goes once the command that asked is done
// (message 1028); otherwise at once.
intptr_t uiMainWindow::OnCloseGuide(uiCommand& e) {
    // The posted message is turned into a second CloseGuideWindow with 0, which then deletes the
    // viewer.
    if (e.Word(1)) {
        ::PostMessageA(hwnd_, kMsgCloseGuide, 0, 0);
        return 1;
    }
    if (uiTopWindow* viewer = std::exchange(guide_viewer_, nullptr)) {
        if (viewer->Handle())
            ::ShowWindow(viewer->Handle(), SW_HIDE);
        delete viewer;
    }
    return 1;
}

// 154 {database, mode, value}: without a database an open viewer is only
// raised; otherwise the viewer is made when missing, shown, and asked for
// the topic (155).
intptr_t uiMainWindow::OnGuideViewer(uiCommand& e) {
    if (guide_viewer_ && guide_viewer_->Handle() && ::IsIconic(guide_viewer_->Handle()))
        ::ShowWindow(guide_viewer_->Handle(), SW_RESTORE);
    // With neither a database nor a viewer this branch is passed over, so a viewer is made and
    // asked for a topic with 0 as the database.
    if (!e.Word(1) && guide_viewer_) {
        if (guide_viewer_->Handle())
            ::SetFocus(guide_viewer_->Handle());
        return 1;
    }
    if (!guide_viewer_) {
        guide_viewer_ = CreateViewer(uiViewerKind::kGuide, app_);
        if (!guide_viewer_)
            return 1;
        ::ShowWindow(guide_viewer_->Handle(), SW_SHOW);
        ::UpdateWindow(guide_viewer_->Handle());
    }
    if (Bus()) {
        uiCommand show(cmd::ShowGuideTopic);
        show.Arg(e.Word(1)).Arg(e.Word(2)).Arg(e.Word(3));
        Bus()->Dispatch(show);
    }
    return 1;
}

// Switches to an existing search screen but does not make one; that is left to OnSearchScreenText,
// once there is a session.
intptr_t uiMainWindow::OnSearchScreen(uiCommand&) {
    if (search_screen_)
        SwitchScreen(search_screen_, kMainMenu);
    return 0;
}

intptr_t uiMainWindow::OnWaitForStartup(uiCommand&) {
    if (!startup_)
        return 1;
    // The handle is fetched before Close, which may end the dialog at once and, through
    // ForgetStartupDialog, clear startup_.
    HWND dialog = startup_->Handle();
    startup_->Close();
    MSG msg;
    // A message loop of its own keeps the dialog working until its window is gone. This matters
    // when Close merely shows the start button: the command then waits here for the click.
    // GetMessageA answers 0 on WM_QUIT, which ends the wait early.
    while (dialog && ::IsWindow(dialog) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!::IsDialogMessageA(dialog, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    if (msg.message == WM_QUIT && dialog && ::IsWindow(dialog))
        ::PostQuitMessage(static_cast<int>(msg.wParam));
    startup_ = nullptr;
    return 1;
}

intptr_t uiMainWindow::OnPrintSetup(uiCommand&) {
    // The dialog works on a local printer object, so cancelling leaves the application's printer
    // as it was.
    vxPrinter printer = app_->GetPrinter();
    vxPrintSetupDialog dialog(app_, nullptr, &printer, 0, HELP_PRINTER_SETUP);
    if (dialog.Create() && dialog.GetResult() == 1)
        app_->ChangePrinter(dialog.GetPrinter());
    return 1;
}

intptr_t uiMainWindow::OnNewSession(uiCommand&) {
    // The restart is posted instead of run here, so this command and its callers return before the
    // session is replaced. The answer 0 tells the caller that the user refused.
    if (ConfirmEnd(kNewSessionQuestion) != 1)
        return 0;
    ::PostMessageA(hwnd_, kMsgRestart, 0, 0);
    return 1;
}

intptr_t uiMainWindow::OnAbout(uiCommand&) {
    uiAboutDialog about(app_, this);
    about.Create();
    return about.GetResult();
}

// Command 113 {text}: the term screen (made on first use), listing the
// permuted list around the text when one is given.
intptr_t uiMainWindow::OnTermScreen(uiCommand& e) {
    uiCommandBus* bus = Bus();
    if (!bus || !bus->GetSession())
        return 0;
    // Copied before the entry is emptied and the screen is made, since both run other code before
    // the text is used.
    const std::string text = e.TextAt(1) ? e.TextAt(1) : "";
    bus->SetEntryText("", 1);
    // Reports that no terms are selected, which also greys the menu's clear item through
    // OnSelectedTerms.
    bus->NotifySelectedTerms(0);
    if (!GetTermScreen())
        return 0;
    SwitchScreen(term_screen_, kTermMenu);
    if (screen_ != term_screen_)
        return 0;
    if (!text.empty()) {
        HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        bus->ShowTermListPane(2);
        // Paints the new screen now, so that the user does not look at an unpainted window while
        // the list is read.
        UpdateWindow();
        bus->SetEntryText(text.c_str(), 1);
        bus->ShowTermList(nullptr, uiCommandBus::kTermListFromEntry);
        ::SetCursor(old);
    }
    // The items are set after SwitchScreen, because that puts in the menu of the term screen;
    // changes made earlier would go to the old menu.
    if (vxMenu* menu = GetMenu()) {
        uiBusSession* session = bus->GetSession();
        menu->EnableItem(IDM_SEARCH_SCREEN);
        menu->DisableItem(IDM_TERM_SCREEN);
        session && session->HasTableOfContents() ? menu->EnableItem(IDM_TOC_SCREEN)
                                                 : menu->DisableItem(IDM_TOC_SCREEN);
        session && session->InfoNumber(CFG_D100_MIXED_NUMBERING) != 0
            ? menu->DisableItem(IDM_INDEX_SCREEN)
            : menu->EnableItem(IDM_INDEX_SCREEN);
    }
    return 0;
}

// Makes the screen on first use and answers the same one afterwards. A failure leaves the member
// null, so the next call tries again.
pmScreenWindow* uiMainWindow::GetTermScreen() {
    if (term_screen_ || !Bus())
        return term_screen_;
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    term_screen_ = CreateScreen(uiScreenKind::kTerms, app_, this);
    ::SetCursor(old);
    // A screen made after the last colour change has not heard of it, so the notice is sent again.
    if (term_screen_)
        Bus()->NotifyColoursChanged(0);
    return term_screen_;
}

// The term screen belongs to the session's thesaurus: another session or
// another thesaurus drops it (made again on the next use).
void uiMainWindow::DropTermScreen() {
    if (!term_screen_)
        return;
    // The selection is cleared before the switch, because SwitchScreen asks about selected terms
    // on leaving the term screen, and here those terms lose their meaning anyway.
    if (screen_ == term_screen_) {
        if (Bus())
            Bus()->ClearSelectedTerms(0);
        if (search_screen_)
            SwitchScreen(search_screen_, kMainMenu);
    }
    // Still true when there is no search screen to go to. Without this, screen_ would point at the
    // deleted screen.
    if (screen_ == term_screen_)
        screen_ = nullptr;
    delete term_screen_;
    term_screen_ = nullptr;
}

// Command 73: which member's thesaurus the session uses.
intptr_t uiMainWindow::OnThesaurusChoice(uiCommand&) {
    auto* session = dynamic_cast<uiDatabaseSession*>(Bus() ? Bus()->GetSession() : nullptr);
    // With no list of thesaurus members there is nothing to choose, which counts as done and not
    // as a refusal.
    if (!session || !session->GetThesaurusMembers())
        return 1;
    auto choose = ProgramParts().chooseThesaurus;
    if (!choose || choose(app_, this, session) != 1)
        return 0;
    // Reached just after a confirmed choice; a cancelled one returns 0 above and keeps the term
    // screen with its contents.
    DropTermScreen();
    return 1;
}

intptr_t uiMainWindow::OnGoToSearch(uiCommand&) {
    if (Bus())
        Bus()->ShowSearchScreenText(nullptr);
    return 0;
}

// Sends a clipboard message to the window the bus names for the use (1 copy,
// 2 paste); 0 when there is none.
intptr_t uiMainWindow::SendToClipboardTarget(int use, UINT message) {
    auto* target = Bus() ? reinterpret_cast<vxWindow*>(Bus()->FindClipboardTarget(use)) : nullptr;
    if (!target || !target->Handle())
        return 0;
    ::SendMessageA(target->Handle(), message, 0, 0);
    return 1;
}

intptr_t uiMainWindow::OnCopy(uiCommand&) {
    return SendToClipboardTarget(1, WM_COPY);
}

intptr_t uiMainWindow::OnPaste(uiCommand&) {
    return SendToClipboardTarget(2, WM_PASTE);
}

intptr_t uiMainWindow::OnSearchScreenText(uiCommand& e) {
    // The search screen comes with the first session.
    if (!search_screen_ && Bus() && Bus()->GetSession()) {
        search_screen_ = CreateScreen(uiScreenKind::kSearch, app_, this);
    }
    if (!search_screen_)
        return 0;
    // Emptied before the switch, so that text from an earlier use does not show up with the
    // screen.
    if (Bus())
        Bus()->SetEntryText("", 1);
    SwitchScreen(search_screen_, kMainMenu);
    const char* text = e.TextAt(1);
    // The text is entered only if the search screen really became the current one, and after it
    // has been painted. A null or empty text leaves the entry empty.
    if (screen_ == search_screen_ && text && *text && Bus()) {
        UpdateWindow();
        Bus()->SetEntryText(text, 1);
    }
    return 0;
}

intptr_t uiMainWindow::OnLanguage(uiCommand&) {
    if (ConfirmLanguage(kLanguageQuestion) != 1)
        return 0;
    ::PostMessageA(hwnd_, kMsgRestart, 0, 0);
    return 1;
}

intptr_t uiMainWindow::OnInfo(uiCommand&) {
    uiBusSession* session = Bus() ? Bus()->GetSession() : nullptr;
    uiListDialog dialog(app_, this,
                        session ? session->MemberDescriptions() : std::vector<std::string>());
    dialog.Create();
    return dialog.GetResult();
}

// Answers 1 for the index, 2 for the contents and 3 for the term screen; 0 stands for the search
// screen and also for no screen at all.
intptr_t uiMainWindow::OnCurrentScreen(uiCommand&) {
    if (screen_ && screen_ == term_screen_)
        return 3;
    if (screen_ && screen_ == index_screen_)
        return 1;
    return screen_ && screen_ == toc_screen_ ? 2 : 0;
}

// Command 133 {entry}: the table-of-contents screen (made on first use),
// which then shows the entry (139 takes it over).
intptr_t uiMainWindow::OnTocScreen(uiCommand& e) {
    // Takes ownership of the entry at once, so that the early returns below free it.
    std::unique_ptr<core_TOCEntry> entry(e.Pointer<core_TOCEntry>(1));
    uiCommandBus* bus = Bus();
    if (!bus || !bus->GetSession())
        return 0;
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    if (!toc_screen_) {
        toc_screen_ = CreateScreen(uiScreenKind::kContents, app_, this);
        if (toc_screen_)
            bus->NotifyColoursChanged(0);
    }
    if (toc_screen_)
        SwitchScreen(toc_screen_, kTocMenu);
    // The wait cursor was set above, so this way out has to put the old one back too.
    if (!toc_screen_ || screen_ != toc_screen_) {
        ::SetCursor(old);
        return 0;
    }
    if (vxMenu* menu = GetMenu()) {
        uiBusSession* session = bus->GetSession();
        menu->EnableItem(IDM_SEARCH_SCREEN);
        menu->DisableItem(IDM_TOC_SCREEN);
        session && session->HasThesaurus() ? menu->EnableItem(IDM_TERM_SCREEN)
                                           : menu->DisableItem(IDM_TERM_SCREEN);
        session && session->InfoNumber(CFG_D100_MIXED_NUMBERING) != 0
            ? menu->DisableItem(IDM_INDEX_SCREEN)
            : menu->EnableItem(IDM_INDEX_SCREEN);
    }
    UpdateWindow();
    // Ownership passes on with release; keeping it here as well would delete the entry twice.
    bus->ShowTocEntry(entry.release());
    ::SetCursor(old);
    return 0;
}

// Command 67 {text}: the index screen (made on first use), positioned on
// the text when one is given.
intptr_t uiMainWindow::OnIndexScreen(uiCommand& e) {
    uiCommandBus* bus = Bus();
    if (!bus || !bus->GetSession())
        return 0;
    bus->SetEntryText("", 1);
    if (!index_screen_) {
        HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        index_screen_ = CreateScreen(uiScreenKind::kIndex, app_, this);
        ::SetCursor(old);
        if (!index_screen_)
            return 0;
        bus->NotifyColoursChanged(0);
    }
    // An index screen made before is used again as it stands; the steps further down move it only
    // when a text is given.
    SwitchScreen(index_screen_, kIndexMenu);
    if (screen_ != index_screen_)
        return 0;
    const std::string text = e.TextAt(1) ? e.TextAt(1) : "";
    if (!text.empty()) {
        HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        UpdateWindow();
        bus->SetEntryText(text.c_str(), 1);
        // PositionIndexList takes no text, so the entry and the dictionary are put on the term
        // before it is called.
        bus->PositionDictionary(text.c_str());
        bus->PositionIndexList();
        UpdateWindow();
        // Two ways to show the term's records: with the setting for records at once a selection
        // command is dispatched, otherwise the bus is asked for the term's own record view.
        if (ShowsRecordsAtOnce()) {
            uiCommand records(cmd::ShowSelectionRecords);
            records.Arg(0);
            bus->Dispatch(records);
        } else {
            bus->ShowTermRecords(nullptr, nullptr);
        }
        // The text was needed for positioning alone, so the entry is left empty for the user.
        bus->SetEntryText("", 1);
        ::SetCursor(old);
    }
    if (vxMenu* menu = GetMenu()) {
        uiBusSession* session = bus->GetSession();
        menu->EnableItem(IDM_SEARCH_SCREEN);
        menu->DisableItem(IDM_INDEX_SCREEN);
        session && session->HasTableOfContents() ? menu->EnableItem(IDM_TOC_SCREEN)
                                                 : menu->DisableItem(IDM_TOC_SCREEN);
        session && session->HasThesaurus() ? menu->EnableItem(IDM_TERM_SCREEN)
                                           : menu->DisableItem(IDM_TERM_SCREEN);
    }
    return 0;
}

// ---- the start-up dialog ---------------------------------------------------------------------

uiStartupDialog::uiStartupDialog(vxApp* app, uiMainWindow* main)
    : vxModelessDialog(app, main, kTemplate, kStartupHelp), main_(main) {}

uiStartupDialog::~uiStartupDialog() {
    // The status control goes away with the dialog, so server reports must stop using its handle
    // first.
    SetServerStatus(nullptr);
    if (main_)
        main_->ForgetStartupDialog(this);
    delete font_;
    if (gdi_font_)
        ::DeleteObject(gdi_font_);
}

// Disabling the main window makes this modeless dialog behave like a modal one: the opening of the
// databases goes on while the user cannot reach the window behind it. Finish enables it again.
int uiStartupDialog::Create() {
    if (main_)
        main_->Disable();
    if (!vxModelessDialog::Create())
        return 0;
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetFocus(hwnd_);
    return 1;
}

int uiStartupDialog::WinInit(vxEvent&) {
    // Centres the dialog on the primary screen: at 1024 by 768, x is (1024 - 492) / 2 = 266 and y
    // is (768 - 270) / 2 = 249.
    int x = (::GetSystemMetrics(SM_CXSCREEN) - kStartupWidth) / 2;
    int y = (::GetSystemMetrics(SM_CYSCREEN) - kStartupHeight) / 2;
    MoveWindow(prRectangle(x, y, x + kStartupWidth, y + kStartupHeight), 1);
    RECT client;
    ::GetClientRect(hwnd_, &client);
    picture_ = new vxBitmapControl(app_, this, kPicture, kPictureBitmap, 1);
    if (picture_->Create())
        ::MoveWindow(picture_->Handle(), 0, 0, client.right, client.bottom - 26, TRUE);
    button_ = new vxPushButton(app_, this, IDOK);
    if (button_->Create()) {
        RECT r;
        ::GetWindowRect(button_->Handle(), &r);
        // The button is placed by its lower right corner at 472, 261, so its size may vary: 75 by
        // 23 pixels puts it at 397, 238. It stays hidden until Close shows it.
        int w = r.right - r.left, h = r.bottom - r.top;
        ::MoveWindow(button_->Handle(), 472 - w, 261 - h, w, h, TRUE);
        button_->Hide();
    }
    status_ = new vxStaticText(app_, this, kStatus);
    if (status_->Create()) {
        RECT r;
        ::GetWindowRect(status_->Handle(), &r);
        // The text sits 6 pixels above the lower edge, in the strip of 26 pixels that the picture
        // leaves free. With a client height of 264 and a text 14 high, the top is 244.
        int h = r.bottom - r.top;
        ::MoveWindow(status_->Handle(), 3, client.bottom - h - 6, 369 - 3, h, TRUE);
        // The server's traffic shows here while the program starts.
        SetServerStatus(status_->Handle());
    }
    uiRunDialogHook(this);
    return 1;
}

HBRUSH uiStartupDialog::SetControlColour(vxControlColourEvent&) {
    // A stock brush belongs to Windows, so it need not be deleted.
    return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
}

void uiStartupDialog::Finish() {
    // Enabled before the dialog ends: if the main window were still disabled at that moment,
    // Windows would activate some other window instead.
    if (main_)
        main_->Enable();
    EndDialog(1);
}

int uiStartupDialog::ButtonClick(vxControlEvent& e) {
    if (e.GetControlId() == IDOK)
        Finish();
    return 1;
}

// Called when the start-up work is over. With the start button in use, the dialog stays open and
// shows the button, whose click then calls Finish; otherwise, or when the button could not be
// made, it finishes right away. OnWaitForStartup copes with both by waiting for the window to go.
void uiStartupDialog::Close() {
    uiSettings* settings = TheSettings();
    if (settings && settings->Values().start_button && button_ && button_->Handle()) {
        button_->Show();
        button_->Enable();
        button_->SetFocus();
        return;
    }
    Finish();
}
