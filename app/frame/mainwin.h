// The program's one frame window (window class "vxTopWindow", by which a
// second start finds it): it holds the screens, one filling its client area
// at a time, and the viewers, shows the start-up dialog, confirms quitting
// and restarting, and runs the one-second timer (app/logic/maintimer.h).
// Most of its work is done as a receiver of the command bus.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "VXBASE/VXDIALOG.h"
#include "app/frame/topwin.h"
#include "app/logic/maintimer.h"
#include "resources/frame_res.h"

class uiMainWindow;
class vxBitmapControl;
class vxPushButton;
class vxStaticText;
class vxFont;

// Private messages of the main window.
constexpr UINT kMsgCloseHotlink = WM_USER + 3;  // 1027
constexpr UINT kMsgCloseGuide = WM_USER + 4;    // 1028
constexpr UINT kMsgCloseGraphic = WM_USER + 5;  // 1029

// The dialog shown while the program starts: a picture, a status line and
// a button that waits (START_BUTTON) once the databases are open.
class uiStartupDialog : public vxModelessDialog {
  public:
    static constexpr int kTemplate = IDD_FRAME_STARTUP;
    uiStartupDialog(vxApp* app, uiMainWindow* main);
    ~uiStartupDialog() override;
    int Create() override;
    // Command 47: with START_BUTTON the button shows and the dialog stays
    // until it is pressed; otherwise it ends at once.
    void Close();
    vxStaticText* Status() const { return status_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    HBRUSH SetControlColour(vxControlColourEvent& e) override;

  private:
    void Finish();
    uiMainWindow* main_;
    vxPushButton* button_ = nullptr;
    vxStaticText* status_ = nullptr;
    vxBitmapControl* picture_ = nullptr;
    vxFont* font_ = nullptr;
    HFONT gdi_font_ = nullptr;
};

class uiMainWindow : public uiTopWindow {
  public:
    explicit uiMainWindow(vxApp* app);
    // Closes the viewers, writes the window state back, stops the timer and
    // the input tracking, deletes the automatic history file.
    ~uiMainWindow() override;

    // Makes a screen the current one: 3 {old screen}, the menu, the size,
    // then 2 {screen}.
    void SwitchScreen(pmScreenWindow* screen, int menuId);
    // The confirmations (1: go ahead).
    int ConfirmEnd(int dialogId);
    int ConfirmLanguage(int dialogId);

    uiStartupDialog* GetStartupDialog() const { return startup_; }
    // The term screen, made (not shown) when it does not exist yet; null
    // when it cannot be made.
    pmScreenWindow* GetTermScreen();
    void ForgetStartupDialog(uiStartupDialog* dialog);
    const std::string& GetAutoHistoryPath() const { return auto_history_; }
    // One tick of the one-second timer (the window timer's; tests call it).
    void TimerTick();

    // Tests and the server client: what the timer calls every 10 seconds
    // for the server's replies (null: nothing, until the client exists).
    using ReplyFn = void (*)();
    static void SetReplyDispatcher(ReplyFn dispatch);
    // Tests: the millisecond clock (null: GetTickCount).
    using ClockFn = DWORD (*)();
    static void SetClockForTests(ClockFn clock);

  protected:
    int WinInit(vxEvent& e) override;
    vxResult Dispatch(vxEvent& e) override;
    int WinClose(vxEvent& e) override;
    int WinQueryClose(vxEvent& e) override;
    int Timer(vxEvent& e) override;
    void GetWindowClass(WNDCLASSA& wc) override;

  private:
    class TimerHost;
    void Start();
    // The database list's open flow (without one, the start only waits for
    // the start-up dialog).
    int OpenFlow(int start);
    void SetCaptionFor(uiBusSession* session);
    intptr_t SendToClipboardTarget(int use, UINT message);

    intptr_t OnSessionSet(uiCommand& e);
    intptr_t OnSelectedTerms(uiCommand& e);
    intptr_t OnBrowseHistory(uiCommand& e);
    intptr_t Pass(uiCommand& e);
    intptr_t OnQuit(uiCommand& e);
    intptr_t OnCloseGraphic(uiCommand& e);
    intptr_t OnCloseHotlink(uiCommand& e);
    intptr_t OnCloseGuide(uiCommand& e);
    intptr_t OnSearchScreen(uiCommand& e);
    intptr_t OnWaitForStartup(uiCommand& e);
    intptr_t OnPrintSetup(uiCommand& e);
    intptr_t OnNewSession(uiCommand& e);
    intptr_t OnAbout(uiCommand& e);
    intptr_t OnGuideViewer(uiCommand& e);
    intptr_t OnHotlinkViewer(uiCommand& e);
    intptr_t OnGraphicViewer(uiCommand& e);
    intptr_t OnTermScreen(uiCommand& e);
    void DropTermScreen();
    intptr_t OnThesaurusChoice(uiCommand& e);
    intptr_t OnGoToSearch(uiCommand& e);
    intptr_t OnCopy(uiCommand& e);
    intptr_t OnPaste(uiCommand& e);
    intptr_t OnSearchScreenText(uiCommand& e);
    intptr_t OnLanguage(uiCommand& e);
    intptr_t OnInfo(uiCommand& e);
    intptr_t OnCurrentScreen(uiCommand& e);
    intptr_t OnIndexScreen(uiCommand& e);
    intptr_t OnTocScreen(uiCommand& e);

    pmScreenWindow* search_screen_ = nullptr;
    pmScreenWindow* index_screen_ = nullptr;
    pmScreenWindow* toc_screen_ = nullptr;
    pmScreenWindow* term_screen_ = nullptr;
    uiTopWindow* hotlink_viewer_ = nullptr;
    uiTopWindow* guide_viewer_ = nullptr;
    uiTopWindow* graphic_viewer_ = nullptr;
    uiStartupDialog* startup_ = nullptr;
    int app_active_ = 1;
    std::string auto_history_;
    std::unique_ptr<TimerHost> timer_host_;
    std::unique_ptr<uiMainTimer> timer_;
};
