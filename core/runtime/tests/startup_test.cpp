// Library start-up, timers, the error mode, hooks and component modules.
#include <string>

#include "core/runtime/tests/errors_test_support.h"

namespace startup_test {

using errtest::RuntimeTest;

// Tests start-up state, timers and replaceable hooks without waiting for real time. The fixture
// swaps the clock in the operating-system call table for a fake one that tests advance by hand,
// which makes timer totals exact. Component tests instead write a configuration file, initialise
// from it and load modules by the names it defines.
class StartupTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeOsCalls().monotonicCs = errtest::FakeClock;
    }
};

std::string g_debug;
// Appends the formatted text, so output from several calls can be compared as one string. Text
// beyond 255 characters is cut by vsnprintf.
int CaptureDebug(const char* format, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    g_debug += text;
    return 0;
}

TEST_F(StartupTest, InitCoreDLLTakesTheFirstModuleOnly) {
    // Forgets an already registered module, so that the next call counts as the first.
    StartupResetForTests();
    int first = 0, second = 0;
    EXPECT_EQ(InitCoreDLL(&first), 1);
    EXPECT_EQ(InitCoreDLL(&second), 0);
    EXPECT_EQ(CoreTextModule(), &first);
    EXPECT_EQ(WEP(0), 1);
}

TEST_F(StartupTest, TimersAccumulateAndReport) {
    g_debug.clear();
    NativeSetDebugHandler(CaptureDebug);
    CoreDebug = 1;
    TimerReset(-1);
    TimerStart(3);
    errtest::g_fakeClock += 150;
    TimerStop(3);
    TimerStop(3);  // not running: unchanged
    TimerStart(3);
    errtest::g_fakeClock += 50;
    TimerStop(3);
    // Two runs of 150 and 50 ticks add up to 200. The report divides by 100, hence 2.00, and 5
    // ticks print as 0.05.
    EXPECT_EQ(TimerTotal(3), 200u);
    TimerReport(3);
    EXPECT_EQ(g_debug, "\nId =   3 Time =       2.00");
    g_debug.clear();
    TimerStart(7);
    errtest::g_fakeClock += 5;
    TimerStop(7);
    TimerReport(-1);  // only timers with a total
    EXPECT_EQ(g_debug, "\nId =   3 Time =       2.00\nId =   7 Time =       0.05");
    // Numbers outside the table are ignored.
    TimerStart(5000);
    TimerStop(-7);
    TimerReset(1201);
    EXPECT_EQ(TimerTotal(5000), 0u);
    // Nothing is written while core debugging is off.
    CoreDebug = 0;
    g_debug.clear();
    TimerReport(-1);
    EXPECT_EQ(g_debug, "");
}

TEST_F(StartupTest, TimersSurviveAClockWrap) {
    errtest::g_fakeClock = 0xFFFFFFF0;
    TimerStart(0);
    // In 32 bits the clock goes from 0xFFFFFFF0 to 0x10; the unsigned difference is still 0x20.
    errtest::g_fakeClock += 0x20;
    TimerStop(0);
    EXPECT_EQ(TimerTotal(0), 0x20u);
}

TEST_F(StartupTest, HooksAndErrorMode) {
    EXPECT_EQ(NativeIdle(), 0);
    NativeSetIdleHandler([]() -> i32 { return 9; });
    EXPECT_EQ(NativeIdle(), 9);
    // The idle handler now returns 9, yet the blocking hook still gives 0: the two are separate.
    EXPECT_EQ(NativeBlockingHook(), 0);
    NativeSetIdleHandler(nullptr);
    EXPECT_EQ(NativeIdle(), 0);

    // Static, so that the lambda can use it without a capture.
    static u32 mode = 0x8000;
    NativeOsCalls().setErrorMode = [](u32 next) {
        u32 previous = mode;
        mode = next;
        return previous;
    };
    // Nativity returns the old mode and sets the flag alone, without 0x8000. Mortality returns
    // that flag and brings 0x8000 back, so the two work as a pair.
    EXPECT_EQ(Nativity(), 0x8000);
    EXPECT_EQ(mode, NATIVE_SEM_FAILCRITICALERRORS);
    EXPECT_EQ(Mortality(), static_cast<int>(NATIVE_SEM_FAILCRITICALERRORS));
    EXPECT_EQ(mode, 0x8000u);
}

// ---- component modules ------------------------------------------------------------

class ComponentTest : public RuntimeTest {
  protected:
    // A failed assertion here returns from this helper only; the calling test carries on.
    void Configure(const std::string& lines) {
        std::string config = WriteFile("nebclnt.cfg", lines);
        ASSERT_EQ(IPC_Init(config.c_str(), nullptr, nullptr), 0);
    }
};

// LoadComponentModule returns an untyped pointer, so the order and types of these fields must
// match what the test module exports.
struct Entry {
    void* (*lookUp)(const char*);
    unsigned magic;
};

TEST_F(ComponentTest, LoadsTheConfiguredModule) {
    Configure(std::string("component.probe = ") + KV_TESTMODULE_FILE + "\n");
    auto* entry = static_cast<Entry*>(LoadComponentModule("probe"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->magic, 0xC0FFEE42u);
    EXPECT_EQ(entry->lookUp("x"), nullptr);
    EXPECT_EQ(NativeGetLastError(), 0u);
}

TEST_F(ComponentTest, MissingItemOrLibraryOrEntryPoint) {
    Configure(std::string("component.noentry = ") + KV_NOENTRY_FILE +
              "\ncomponent.absent = no_such_module_file\n");
    EXPECT_EQ(LoadComponentModule("unknown"), nullptr);
    EXPECT_EQ(NativeGetLastError(), NATIVE_ERR_NOT_CONFIGURED);
    // An item naming a library that cannot be loaded reports the same code as an item that does
    // not exist.
    EXPECT_EQ(LoadComponentModule("absent"), nullptr);
    EXPECT_EQ(NativeGetLastError(), NATIVE_ERR_NOT_CONFIGURED);
    EXPECT_EQ(LoadComponentModule("noentry"), nullptr);
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace startup_test
