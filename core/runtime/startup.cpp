// Library start-up, clock, timers, error mode, hooks and component modules.
#include "core/runtime/startup.h"

#include <cstdio>

#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"

namespace {

// Keeps the library's process-wide state in one record, g, and reaches the clock, sleep and error
// mode through the table from NativeOsCalls. Waits and stopwatch timers count in hundredths of a
// second from the same monotonic clock. The hooks are plain stored pointers that the host sets and
// NativeIdle or the retry query reads back. Component modules are found by a configuration item
// built from their name. StartupResetForTests returns g to its load state.
constexpr u32 kTimerStopped = 0xFFFFFFFF;

// start holds a clock reading while the timer runs and kTimerStopped otherwise; total adds up the
// hundredths of finished start-stop pairs.
struct Timer {
    u32 start = kTimerStopped;
    u32 total = 0;
};

struct StartupState {
    NativeModule textModule = nullptr;
    bool initialised = false;
    NativeRetryHandler retry = nullptr;
    NativeIdleHandler idle = nullptr;
    // Tells whether keptMode came from Nativity, since a kept mode of 0 looks the same as the
    // initial value.
    bool modeKept = false;
    u32 keptMode = 0;
    // Timers start stopped: a TimerStop before any TimerStart must not add
    // the whole clock to the total.
    Timer timers[TIMER_COUNT];
};

StartupState g;

// Calls fn on the timer, or on every timer for -1; other numbers are ignored.
template <class Fn>
void ForTimers(i32 timer, Fn fn) {
    if (timer == -1) {
        for (i32 i = 0; i < TIMER_COUNT; ++i)
            fn(i, g.timers[i]);
    } else if (timer >= 0 && timer < TIMER_COUNT) {
        fn(timer, g.timers[timer]);
    }
}

}  // namespace

// ---- start-up ---------------------------------------------------------------

int InitCoreDLL(NativeModule textModule) {
    if (g.initialised)
        return 0;
    g.initialised = true;
    g.textModule = textModule;
    return 1;
}

NativeModule CoreTextModule() {
    return g.textModule;
}

int WEP(int) {
    return 1;
}

// ---- clock, time stamp, sleep -------------------------------------------------

u64 NativeClock64() {
    return NativeOsCalls().monotonicCs();
}

u32 NativeClock() {
    return static_cast<u32>(NativeClock64());
}

const char* NativeTimeStamp() {
    static char stamp[48];
    int milliseconds = 0;
    i64 seconds = NativeOsCalls().wallClock(&milliseconds);
    char text[26];
    NativeFormatAscTime(seconds, text);
    // The time text has its date and time in the first 19 characters, a space, then the year and
    // newline from position 20. The milliseconds go between the two parts: 09:07:03 with 42 ms
    // becomes 09:07:03.042.
    std::snprintf(stamp, sizeof stamp, "%.19s.%.3d %s", text, milliseconds, text + 20);
    return stamp;
}

int NativeSleep(u32 time) {
    // Short slices: the processor is given up, and a pending error (set by a
    // handler, or by the user's stop request) still ends the wait promptly.
    constexpr u64 kSliceCs = 2;
    const u64 target = NativeClock64() + time;
    for (;;) {
        // Checked before the clock, so an error already pending ends the wait without a single
        // sleep.
        if (LastErrorCode() != 0)
            break;
        u64 now = NativeClock64();
        if (now >= target)
            break;
        u64 left = target - now;
        // The last slice is shortened to what is left, and hundredths become milliseconds: with 5
        // left, the sleeps asked for are 20, 20 and 10 ms.
        NativeOsCalls().sleepMs(static_cast<u32>((left < kSliceCs ? left : kSliceCs) * 10));
    }
    // The unsigned difference wraps when the target is still ahead, and the cast makes it
    // negative: clock 940 against target 1000 gives -60.
    i64 difference = static_cast<i64>(NativeClock64() - target);
    // A very long wait cut short can exceed the range of int, so the result is limited before it
    // is narrowed.
    if (difference < -0x7FFFFFFF)
        difference = -0x7FFFFFFF;
    if (difference > 0x7FFFFFFF)
        difference = 0x7FFFFFFF;
    return static_cast<int>(difference);
}

// ---- process error mode -----------------------------------------------------

int Nativity() {
    u32 previous = NativeOsCalls().setErrorMode(NATIVE_SEM_FAILCRITICALERRORS);
    g.keptMode = previous;
    g.modeKept = true;
    return static_cast<int>(previous);
}

int Mortality() {
    return static_cast<int>(NativeOsCalls().setErrorMode(g.keptMode));
}

// ---- hooks ------------------------------------------------------------------

NativeRetryHandler NativeSetRetryHandler(NativeRetryHandler handler) {
    g.retry = handler;
    return handler;
}

NativeIdleHandler NativeSetIdleHandler(NativeIdleHandler handler) {
    g.idle = handler;
    return handler;
}

NativeRetryHandler NativeRetryHandlerInstalled() {
    return g.retry;
}

int NativeIdle() {
    return g.idle != nullptr ? g.idle() : 0;
}

int NativeBlockingHook() {
    NativeIdle();
    return 0;
}

// ---- timers -----------------------------------------------------------------

void TimerReset(i32 timer) {
    // A fresh Timer is also a stopped one, so a running timer loses the interval it had begun.
    ForTimers(timer, [](i32, Timer& t) { t = Timer{}; });
}

void TimerStart(i32 timer) {
    // The clock is read once, so starting all timers gives them the same start. Restarting a
    // running timer drops the time since its former start.
    u32 now = NativeClock();
    ForTimers(timer, [now](i32, Timer& t) { t.start = now; });
}

void TimerStop(i32 timer) {
    u32 now = NativeClock();
    ForTimers(timer, [now](i32, Timer& t) {
        if (t.start == kTimerStopped)
            return;
        // With start 0xFFFFFFF0 and now 0x10, the difference is 0x20, or 32 hundredths.
        t.total += now - t.start;  // unsigned: right across a clock wrap
        t.start = kTimerStopped;
    });
}

void TimerReport(i32 timer) {
    if (CoreDebug == 0)
        return;
    bool all = timer == -1;
    ForTimers(timer, [all](i32 number, Timer& t) {
        if (all && t.total == 0)
            return;
        // The hundredths are padded to two digits, so a total of 1205 prints as 12.05. Time since
        // the last start of a running timer is not included.
        NativeDebug("\nId = %3u Time =%8ld.%2.2ld", static_cast<unsigned>(number),
                    static_cast<long>(t.total / 100), static_cast<long>(t.total % 100));
    });
}

u32 TimerTotal(i32 timer) {
    return (timer >= 0 && timer < TIMER_COUNT) ? g.timers[timer].total : 0;
}

// ---- component modules --------------------------------------------------------

void* LoadComponentModule(const char* name) {
    if (name == nullptr)
        name = "";
    char item[128];
    int length = std::snprintf(item, sizeof item, "component.%s", name);
    // snprintf answers the length it needed, so 128 or more means the item was cut and could name
    // a different component. The prefix takes 10 characters, leaving room for names of up to 117.
    if (length < 0 || static_cast<size_t>(length) >= sizeof item) {
        NativeSetLastError(NATIVE_ERR_NOT_CONFIGURED);
        return nullptr;
    }
    NativeModule module = NativeLoadConfiguredLibrary(item);
    if (module == nullptr)
        return nullptr;
    void* entry = NativeGetProcAddr(module, "module_init");
    if (entry == nullptr) {
        IPC_Debug("Cannot resolve symbol 'module_init' for %s\n", name);
        return nullptr;
    }
    return reinterpret_cast<ComponentModuleInit>(entry)();
}

// ---- tests ------------------------------------------------------------------

void StartupResetForTests() {
    // The system mode is restored first, because the assignment below wipes the kept value.
    if (g.modeKept)
        NativeOsCalls().setErrorMode(g.keptMode);
    g = StartupState{};
}
KV_REGISTER_TEST_RESET(TEST_RESET_SERVICES, StartupResetForTests);
