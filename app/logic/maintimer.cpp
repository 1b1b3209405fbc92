#include "app/logic/maintimer.h"

namespace {

constexpr u32 kMediaCheckMs = 10000;
constexpr u32 kDispatchSeconds = 10;

}  // namespace

uiMainTimer::uiMainTimer(uiTimerHost& host, const uiTimerSettings& settings,
                         std::string autoHistoryPath)
    : host_(host),
      settings_(settings),
      auto_history_(std::move(autoHistoryPath)),
      media_tick_(host.Now()),
      dispatch_tick_(host.Now()),
      save_tick_(host.Now()) {}

// 1. Memory polling; 2. the reserve while active and idle; 3. nothing more
// while an error, the start-up dialog, a busy operation or a disabled
// active window without popup stands in the way; 4. the media check and the
// posted commands; 5. the idle time-out; 6. the automatic history save;
// 7. the server client's replies.
void uiMainTimer::Tick() {
    const bool busy = host_.BusyOperation();
    const bool active = host_.AppActive();
    host_.PollMemory(!active && !busy ? 1 : 0);
    if (active && !busy)
        host_.CheckReserve();
    if (host_.ErrorPending() || host_.StartupDialogOpen() || busy ||
        host_.ActiveWindowDisabledWithoutPopup())
        return;
    if (host_.SessionOpen() && !host_.ActiveWindowHasPopup()) {
        const u32 now = host_.Now();
        if (now - media_tick_ > kMediaCheckMs) {
            media_tick_ = now;
            if (!host_.MediaPresent()) {
                if (host_.OpenDatabases())
                    host_.ShowSearchScreen();
                return;
            }
        }
        host_.DrainPosted();
    }
    IdleTimeOut();
    AutomaticSave();
    const u32 now = host_.Now();
    if ((now - dispatch_tick_) / 1000 > kDispatchSeconds) {
        host_.DispatchResponse();
        dispatch_tick_ = now;
    }
}

// The timer stops while the countdown runs (its dialog runs a modal loop
// in which this timer would fire again).
void uiMainTimer::IdleTimeOut() {
    if (settings_.timeout <= 0 || host_.ActiveWindowIsTty())
        return;
    if (host_.SecondsSinceInput() <= static_cast<u32>(settings_.timeout) * 60)
        return;
    host_.StopTimer();
    if (settings_.quit_after_timeout) {
        if (host_.Countdown(kCountdownQuit) == 0) {
            host_.CloseModalDialog();
            host_.PostQuit();
        }
    } else if (host_.Countdown(kCountdownRestart) == 0) {
        host_.PostRestart();
    }
    host_.StartTimer();
}

void uiMainTimer::AutomaticSave() {
    if (settings_.save_history_after <= 0)
        return;
    const u32 now = host_.Now();
    if ((now - save_tick_) / 1000 <= static_cast<u32>(settings_.save_history_after) * 60)
        return;
    if (host_.SearchScreenExists()) {
        if (host_.HistoryCount() > 0)
            host_.SaveHistory(auto_history_);
        saved_ = true;
    }
    save_tick_ = now;
}
