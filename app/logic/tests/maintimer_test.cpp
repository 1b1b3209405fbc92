// The main window's timer with a given clock: no test waits for real time.
#include "app/logic/maintimer.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the program around the timer. State questions are answered from plain fields that
// a test sets, while actions add a line to the log, so a test can check what the timer did and in
// which order.
class Host : public uiTimerHost {
  public:
    u32 Now() override { return now; }
    bool AppActive() override { return active; }
    bool BusyOperation() override { return busy; }
    bool ErrorPending() override { return error; }
    bool StartupDialogOpen() override { return startup; }
    bool ActiveWindowDisabledWithoutPopup() override { return disabled; }
    bool SessionOpen() override { return session; }
    bool ActiveWindowHasPopup() override { return popup; }
    bool ActiveWindowIsTty() override { return tty; }
    // Whole seconds from millisecond clocks: with now 66000 and last_input 5000 the answer is 61.
    // The subtraction is unsigned, so a test must not set last_input later than now.
    u32 SecondsSinceInput() override { return (now - last_input) / 1000; }
    bool SearchScreenExists() override { return search_screen; }
    unsigned HistoryCount() override { return history; }
    void PollMemory(int flag) override { Log("poll " + std::to_string(flag)); }
    void CheckReserve() override { Log("reserve"); }
    // The question is logged as well as answered, so a test can tell whether the timer asked at
    // all.
    bool MediaPresent() override {
        Log("media");
        return media;
    }
    int OpenDatabases() override {
        Log("open");
        return 1;
    }
    void ShowSearchScreen() override { Log("131"); }
    void DrainPosted() override { Log("drain"); }
    void StopTimer() override { Log("stop"); }
    void StartTimer() override { Log("start"); }
    // The answer 0 stands for a countdown that nobody stopped and 1 for one that somebody
    // answered.
    int Countdown(int templateId) override {
        Log("countdown " + std::to_string(templateId));
        return countdown_answer;
    }
    void CloseModalDialog() override { Log("close modal"); }
    void PostQuit() override { Log("quit"); }
    void PostRestart() override { Log("1026"); }
    void SaveHistory(const std::string& path) override { Log("save " + path); }
    void DispatchResponse() override { Log("dispatch"); }

    void Log(const std::string& s) { log.push_back(s); }
    // Compares whole entries, so a save is found only with its exact path.
    bool Saw(const std::string& s) const {
        return std::find(log.begin(), log.end(), s) != log.end();
    }
    // Both clocks start at the same value, so a test begins with no idle time. The tests write
    // their limits as 5000 plus the elapsed milliseconds.
    u32 now = 5000, last_input = 5000;
    bool active = true, busy = false, error = false, startup = false, disabled = false,
         session = false, popup = false, tty = false, search_screen = false, media = true;
    unsigned history = 0;
    int countdown_answer = 0;
    std::vector<std::string> log;
};

// Runs the timer once a second until the clock reaches the time.
void RunUntil(uiMainTimer& timer, Host& host, u32 until) {
    while (host.now < until) {
        // The clock moves before the tick, so the last tick sees the full time: from 5000 to 65000
        // there are 60 ticks, the last one at 65000.
        host.now += 1000;
        timer.Tick();
    }
}

TEST(MainTimer, TheIdleTimeOutRestartsAfter61Seconds) {
    Host host;
    uiMainTimer timer(host, uiTimerSettings{1, 0, 0}, "C:\\TEMP\\auto.his");
    // At 65000 the idle time is exactly 60 seconds, which is not yet enough. The next tick, at
    // 66000, makes it 61 and brings the countdown.
    RunUntil(timer, host, 5000 + 60000);
    EXPECT_FALSE(host.Saw("countdown 6449"));
    RunUntil(timer, host, 5000 + 61000);
    EXPECT_TRUE(host.Saw("countdown 6449"));
    EXPECT_TRUE(host.Saw("1026"));
    EXPECT_FALSE(host.Saw("quit"));
    // The timer stopped for the countdown and runs again afterwards.
    auto stop = std::find(host.log.begin(), host.log.end(), "stop");
    auto start = std::find(host.log.begin(), host.log.end(), "start");
    EXPECT_LT(stop, start);
    // Someone answered: no restart.
    host.log.clear();
    // The last input still lies at 5000, so the tick at 67000 finds 62 idle seconds and one more
    // second is enough for a new countdown.
    host.countdown_answer = 1;
    RunUntil(timer, host, host.now + 1000);
    EXPECT_TRUE(host.Saw("countdown 6449"));
    EXPECT_FALSE(host.Saw("1026"));
}

TEST(MainTimer, QuitAfterTimeOut) {
    Host host;
    // The second setting turns the restart into a quit, with its own countdown 6450 in place of
    // 6449.
    uiMainTimer timer(host, uiTimerSettings{1, 1, 0}, "");
    RunUntil(timer, host, 5000 + 61000);
    EXPECT_TRUE(host.Saw("countdown 6450"));
    EXPECT_TRUE(host.Saw("close modal"));
    EXPECT_TRUE(host.Saw("quit"));
}

TEST(MainTimer, InputKeepsTheTimeOutAwayAndTtyWindowsAreLeftAlone) {
    Host host;
    uiMainTimer timer(host, uiTimerSettings{1, 0, 0}, "");
    for (int i = 0; i < 120; ++i) {
        host.now += 1000;
        // Input comes at steps 0, 30, 60 and 90, so the idle time never passes 29 seconds.
        if (i % 30 == 0)
            host.last_input = host.now;
        timer.Tick();
    }
    EXPECT_FALSE(host.Saw("countdown 6449"));
    // After the next 200 seconds the idle time is 229 seconds, far over the limit, so only the tty
    // window still holds the countdown back.
    host.tty = true;
    RunUntil(timer, host, host.now + 200000);
    EXPECT_FALSE(host.Saw("countdown 6449"));
}

TEST(MainTimer, NothingWhileAnErrorABusyOperationOrAPopupStandsInTheWay) {
    struct Case {
        const char* what;
        void (*set)(Host&);
    } cases[] = {
        {"error", [](Host& h) { h.error = true; }},
        {"busy", [](Host& h) { h.busy = true; }},
        {"start-up dialog", [](Host& h) { h.startup = true; }},
        {"disabled without popup", [](Host& h) { h.disabled = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        // The tests that do see the drain, the dispatch and the media check also open a session.
        // It is open here so that the blocking state alone accounts for their absence.
        host.session = true;
        c.set(host);
        uiMainTimer timer(host, uiTimerSettings{1, 0, 1}, "auto.his");
        // 200 seconds go well past both the 61 for the countdown and the 11 for the dispatch.
        RunUntil(timer, host, host.now + 200000);
        EXPECT_FALSE(host.Saw("countdown 6449"));
        EXPECT_FALSE(host.Saw("dispatch"));
        EXPECT_FALSE(host.Saw("drain"));
        EXPECT_FALSE(host.Saw("media"));
    }
}

TEST(MainTimer, MemoryPollingAndTheReserve) {
    Host host;
    uiMainTimer timer(host, uiTimerSettings{}, "");
    timer.Tick();
    // The whole log is compared, so the poll must come before the reserve check and nothing else
    // may run. The poll goes on in an inactive or busy program, with flag 1 when inactive, but the
    // reserve check is left out in both cases.
    EXPECT_EQ((std::vector<std::string>{"poll 0", "reserve"}), host.log);
    host.log.clear();
    host.active = false;
    timer.Tick();
    EXPECT_EQ((std::vector<std::string>{"poll 1"}), host.log);
    host.log.clear();
    host.active = true;
    host.busy = true;
    timer.Tick();
    EXPECT_EQ((std::vector<std::string>{"poll 0"}), host.log);
}

TEST(MainTimer, RepliesEveryTenSecondsAndPostedCommandsEverySecond) {
    Host host;
    host.session = true;
    uiMainTimer timer(host, uiTimerSettings{}, "");
    RunUntil(timer, host, 5000 + 10000);
    EXPECT_FALSE(host.Saw("dispatch"));
    EXPECT_EQ(10, std::count(host.log.begin(), host.log.end(), "drain"));
    // Ten seconds must be exceeded, not just reached: the tick at 15000 sends nothing and the one
    // at 16000 dispatches once.
    RunUntil(timer, host, 5000 + 11000);
    EXPECT_EQ(1, std::count(host.log.begin(), host.log.end(), "dispatch"));
    // A popup over the active window holds the drain back.
    host.log.clear();
    host.popup = true;
    RunUntil(timer, host, host.now + 3000);
    EXPECT_FALSE(host.Saw("drain"));
}

TEST(MainTimer, MediaGoneRunsTheOpenFlow) {
    Host host;
    host.session = true;
    host.media = false;
    uiMainTimer timer(host, uiTimerSettings{}, "");
    // The media check has run by the eleventh second. OpenDatabases answers 1 here, and the search
    // screen is then shown.
    RunUntil(timer, host, 5000 + 11000);
    EXPECT_TRUE(host.Saw("media"));
    EXPECT_TRUE(host.Saw("open"));
    EXPECT_TRUE(host.Saw("131"));
}

TEST(MainTimer, TheAutomaticSaveWritesOnlyAHistoryAndRenewsItsTick) {
    Host host;
    host.search_screen = true;
    uiMainTimer timer(host, uiTimerSettings{0, 0, 5}, "C:\\TEMP\\auto.his");
    // The setting 5 counts minutes, so 301 seconds are just past it. With no history no file is
    // written, yet the save counts as done and the waiting time starts again.
    RunUntil(timer, host, 5000 + 301000);
    EXPECT_FALSE(host.Saw("save C:\\TEMP\\auto.his"));  // empty history
    EXPECT_TRUE(timer.SavedAutomatically());
    host.history = 3;
    RunUntil(timer, host, host.now + 299000);
    EXPECT_FALSE(host.Saw("save C:\\TEMP\\auto.his"));  // the tick was renewed
    // The renewed tick lies at 306000. At 605000 only 299 seconds have passed, and at 607000 it is
    // 301, so the history is now written.
    RunUntil(timer, host, host.now + 2000);
    EXPECT_TRUE(host.Saw("save C:\\TEMP\\auto.his"));
}

}  // namespace
