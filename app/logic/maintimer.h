// The main window's one-second timer, Win32-free: memory polling and the
// reserve, the media check every 10 seconds, the drain of posted commands,
// the idle time-out with its countdown, the automatic history save, and the
// server client's reply dispatch every 10 seconds. The window and the
// program are reached through uiTimerHost; the clock is the host's, so
// tests give it.
#pragma once

#include <string>

#include "core/runtime/kvtypes.h"

class uiTimerHost {
  public:
    virtual ~uiTimerHost() = default;
    // Milliseconds (GetTickCount).
    virtual u32 Now() = 0;
    // ---- facts ----
    virtual bool AppActive() = 0;      // WM_ACTIVATEAPP
    virtual bool BusyOperation() = 0;  // the pump's yield flag is set
    virtual bool ErrorPending() = 0;   // LastErrorCode
    virtual bool StartupDialogOpen() = 0;
    virtual bool ActiveWindowDisabledWithoutPopup() = 0;
    virtual bool SessionOpen() = 0;
    virtual bool ActiveWindowHasPopup() = 0;
    virtual bool ActiveWindowIsTty() = 0;  // its class name read into 5 bytes is "tty"
    virtual u32 SecondsSinceInput() = 0;   // the idle time-out library's
    virtual bool SearchScreenExists() = 0;
    virtual unsigned HistoryCount() = 0;
    // ---- actions ----
    virtual void PollMemory(int flag) = 0;  // mmPoll
    virtual void CheckReserve() = 0;        // MemoryReserveCheck (250)
    virtual bool MediaPresent() = 0;        // the session's media check
    virtual int OpenDatabases() = 0;        // the open flow (0)
    virtual void ShowSearchScreen() = 0;    // command 131 {null}
    virtual void DrainPosted() = 0;
    virtual void StopTimer() = 0;
    virtual void StartTimer() = 0;
    // The countdown dialog (6449 restart, 6450 quit); 0 when nobody answered.
    virtual int Countdown(int templateId) = 0;
    virtual void CloseModalDialog() = 0;
    virtual void PostQuit() = 0;
    virtual void PostRestart() = 0;                         // message 1026
    virtual void SaveHistory(const std::string& path) = 0;  // command 58 {0, 0, path, 0}
    virtual void DispatchResponse() = 0;  // the server client's replies, then ClearError
};

struct uiTimerSettings {
    int timeout = 0;  // minutes
    int quit_after_timeout = 0;
    int save_history_after = 0;  // minutes
};

class uiMainTimer {
  public:
    // The ticks of the media check, reply dispatch and history save start now.
    uiMainTimer(uiTimerHost& host, const uiTimerSettings& settings, std::string autoHistoryPath);

    // One tick of the timer (every second).
    void Tick();

    // Whether the automatic history file was written in this run.
    bool SavedAutomatically() const { return saved_; }
    void ForgetAutomaticSave() { saved_ = false; }

  private:
    void IdleTimeOut();
    void AutomaticSave();

    uiTimerHost& host_;
    uiTimerSettings settings_;
    std::string auto_history_;
    u32 media_tick_;
    u32 dispatch_tick_;
    u32 save_tick_;
    bool saved_ = false;
};

// Templates of the countdown dialogs.
constexpr int kCountdownRestart = 6449;
constexpr int kCountdownQuit = 6450;
