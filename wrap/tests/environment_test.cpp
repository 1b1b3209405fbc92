/*
 * Exercises the runtime environment from construction through Start to destruction, and the core
 * hooks that lead back into it. A recording subclass collects debug output and assertions in
 * strings, so that paths which would end the process can return and be compared. Idle timing runs
 * on a hand-set clock and size rules on a set memory budget, which keeps the results exact.
 * Several checks read global state, so the environment's scope matters: its destructor has to undo
 * what Start set up.
 */
#include "wrap/environment.h"

#include <string>
#include <vector>

#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "wrap/tests/wrap_test_support.h"

namespace {

// The clock is global and moves only when a test assigns it, so SetUp puts it back to 0.
u64 fake_clock = 0;
u64 FakeClock() {
    return fake_clock;
}

// An environment that records its output and its assertion instead of
// ending the process.
class TestEnvironment : public core_Environment {
  public:
    TestEnvironment(const char* parameters, unsigned rate)
        : core_Environment(parameters, nullptr, nullptr, rate) {}
    void vDebugOut(unsigned level, const char* format, va_list args) override {
        // Longer text is cut at 511 characters. Each message is kept as "level:text|", so one
        // comparison covers level, text and order.
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        output += std::to_string(level) + ":" + text + "|";
    }
    // Returning from here is what lets a test call GrimReaper twice and look at the result.
    void Assert(const char* file, unsigned line, const char* expression) override {
        asserts += std::string(file) + "|" + expression + "@" + std::to_string(line) + ";";
    }
    unsigned Stream() { return InitialStreamSize(); }
    unsigned Cache() { return InitialCacheSize(); }
    std::string output;
    std::string asserts;
};

// Counts idle passes the core asks for.
class IdleEnvironment : public TestEnvironment {
  public:
    using TestEnvironment::TestEnvironment;
    // The answer 7 differs from the 0 and 1 of the base class, so it proves that the core's idle
    // call reached this override.
    int Idle(int) override { return 7; }
};

class EnvironmentTest : public WrapTest {
  protected:
    void SetUp() override {
        WrapTest::SetUp();
        fake_clock = 0;
    }
    void TearDown() override { WrapTest::TearDown(); }
};

TEST_F(EnvironmentTest, IdleHandlerFollowsTheRate) {
    {
        // The rate 0xFFFFFFFF means no idle handling and reads back as 0. Setting a real rate
        // installs the handler, and setting this value again removes it.
        IdleEnvironment e(nullptr, 0xFFFFFFFFu);
        EXPECT_EQ(0u, e.GetIdleRate());
        EXPECT_EQ(0, NativeIdle());  // no handler installed
        e.SetIdleRate(5);
        EXPECT_EQ(7, NativeIdle());
        e.SetIdleRate(0xFFFFFFFFu);
        EXPECT_EQ(0, NativeIdle());
    }
    EXPECT_EQ(0, NativeIdle());
}

TEST_F(EnvironmentTest, IdlePacing) {
    NativeOsCalls().monotonicCs = FakeClock;
    TestEnvironment e(nullptr, 100);
    fake_clock = 1000;
    EXPECT_EQ(1, e.Idle(1));
    fake_clock = 1100;
    // The interval must be exceeded, not just reached: 1100 - 1000 = 100 is refused, and 1101
    // gives 101 and passes.
    EXPECT_EQ(0, e.Idle(0));
    EXPECT_EQ(0, NativeIdle());  // the core's handler asks the same
    fake_clock = 1101;
    EXPECT_EQ(1, e.Idle(0));
    fake_clock = 1102;
    EXPECT_EQ(1, e.Idle(1));  // forced: always, and the interval restarts
    fake_clock = 1202;
    // The forced pass at 1102 is the reference, so 100 has elapsed. Counted from 1101 it would be
    // 101 and the answer would be 1.
    EXPECT_EQ(0, e.Idle(0));
}

TEST_F(EnvironmentTest, InitialSizesFromTheBudget) {
    TestEnvironment e(nullptr, 0);
    struct Case {
        // The cache is the budget divided by 2048: 600000 gives 292. The stream is a sixth of it,
        // 100000 here, but the small budget of 139999 gets 6000 instead of 23333.
        u32 budget, stream, cache;
    } cases[] = {{139999, 6000, 68}, {600000, 100000, 292}, {8388608, 1398101, 4096}};
    for (const Case& c : cases) {
        mmSetBudgetForTests(c.budget, 0);
        // mmNBytes(0x303) is the whole budget whatever is in use.
        EXPECT_EQ(c.stream, e.Stream()) << c.budget;
        EXPECT_EQ(c.cache, e.Cache()) << c.budget;
    }
}

TEST_F(EnvironmentTest, SplitPath) {
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* file;
    } cases[] = {
        {"C:\\DIR\\SUB\\", "C", "DIR\\SUB", ""},
        {"DIR\\FILE", "", "DIR", "FILE"},
        {"\\DIR\\FILE", "", "DIR", "FILE"},
        {"C:FILE", "C", "", "FILE"},
        {"FILE", "", "", "FILE"},
        {"DISC1:E:\\DATA\\X.DIR", "DISC1", "DATA", "X.DIR"},  // the leftmost colon
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // The outputs start as "x" to show that SplitPath also empties the parts a path lacks.
        prString drive("x"), directory("x"), file("x");
        core_Environment::SplitPath(c.path, drive, directory, file);
        EXPECT_STREQ(c.drive, drive.GetPtr()) << c.path;
        EXPECT_STREQ(c.directory, directory.GetPtr()) << c.path;
        EXPECT_STREQ(c.file, file.GetPtr()) << c.path;
    }
}

TEST_F(EnvironmentTest, StartLoadsParametersAndStopsCleanly) {
    std::string ini = WriteFile("params.ini",
                                "CORE.MAXFILES = 7\nCORE.FILESTOLEAVE = 3\n"
                                "CORE.STREAMSIZE = 8192\nCORE.CACHESIZE = 16\n"
                                "MM.VM_DESIRED = 4000000\nUSER.NAME = reader\n");
    {
        TestEnvironment e(ini.c_str(), 0);
        // Until Start reads the parameters, the limit is the default of 10.
        EXPECT_EQ(10, e.GetMaxFileHandles());
        ASSERT_EQ(1, e.Start());
        EXPECT_EQ(1, prHandle::UsingMM());
        EXPECT_EQ(7, e.GetMaxFileHandles());
        EXPECT_EQ(3, e.GetFileHandlesToLeave());
        EXPECT_EQ(8192u, e.GetStreamSize());
        EXPECT_EQ(16u, e.GetCacheSize());
        // The desired memory size from the file becomes the floor of the memory manager.
        EXPECT_EQ(4000000u, mmGetStateForTests().floor);
        EXPECT_NE(0u, VXFileGetStreamSize());
        ASSERT_NE(nullptr, e.GetConfiguration());
        EXPECT_STREQ("reader", (*e.GetConfiguration())["USER.NAME"]);
        EXPECT_EQ(0, e.GetConfiguration()->Owns());
        EXPECT_EQ(&e, prEnvironment::env);
        EXPECT_EQ(&e.SetMaxFileHandles(4), &e);
    }
    // The block has ended, so the destructor must have taken back the memory manager use, the
    // stream size and the global pointer.
    EXPECT_EQ(0, prHandle::UsingMM());
    EXPECT_EQ(0u, VXFileGetStreamSize());
    EXPECT_EQ(nullptr, prEnvironment::env);
}

TEST_F(EnvironmentTest, SizesComputedWhenNotSet) {
    TestEnvironment e(nullptr, 0);
    ASSERT_EQ(1, e.Start());
    EXPECT_EQ(e.Stream(), e.GetStreamSize());
    EXPECT_EQ(e.Cache(), e.GetCacheSize());
    // Start without a parameter file still gives a configuration, only an empty one.
    EXPECT_EQ(0u, e.GetConfiguration()->GetCount());
}

TEST_F(EnvironmentTest, CoreHandlersReachTheEnvironment) {
    TestEnvironment e(nullptr, 0);
    e.SetDebugLevel(9);
    CoreDebug = 1;
    NativeDebug("\nFileRead %d", 5);
    // The two messages arrive at different levels: the one beginning with a line break and
    // "FileRead" at 1, the other at 3. The debug level of 9 lies above both.
    NativeDebug("other %s", "text");
    CoreDebug = 0;
    EXPECT_EQ("1:\nFileRead 5|3:other text|", e.output);
    // The core passes expression, file and line, while Assert takes file, line and expression, so
    // the handler has to reorder them.
    NativeAssert("a == b", "core.cpp", 42);
    EXPECT_EQ("core.cpp|a == b@42;", e.asserts);
}

TEST_F(EnvironmentTest, FatalReportWrittenOnce) {
    TestEnvironment e(nullptr, 0);
    SetError(0x0115);
    e.GrimReaper();
    e.GrimReaper();
    size_t first = e.output.find("Fatal error terminated program: 115");
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, e.output.find("Fatal error", first + 1));
    // The error message travels in the file argument and the error code in the line argument. The
    // report shows the code in hex as 115, the assertion in decimal as 277.
    std::string expected =
        std::string(LastErrorMsg()) + "|GrimReaper@" + std::to_string(0x0115) + ";";
    EXPECT_EQ(expected + expected, e.asserts);  // the final Assert every time
}

TEST_F(EnvironmentTest, FatalEndResumesTheOutermostTrap) {
    TestEnvironment e(nullptr, 0);
    // With traps set, GrimReaper does not return: it leaves both nested runs, the outer one
    // answers 1, no trap remains and Assert is not called.
    int landed = ErrorTrapRun([&] {
        ErrorTrapRun([&] {
            SetError(0x0115);
            e.GrimReaper();
            ADD_FAILURE() << "the reaper came back";
        });
        ADD_FAILURE() << "landed in the inner trap";
    });
    EXPECT_EQ(1, landed);
    EXPECT_EQ(0u, NErrorTraps());
    EXPECT_EQ("", e.asserts);
}

TEST_F(EnvironmentTest, HoldingsAreLookedForOnce) {
    TestEnvironment e(nullptr, 0);
    EXPECT_EQ(1, e.StartHoldings(nullptr));
    // This failed search is remembered, so adding the setting afterwards changes nothing until
    // ResetForTests.
    EXPECT_EQ(0, e.StartHoldings(Path("h").c_str()));  // no "component.holdings"
    std::string cfg = WriteFile("client.cfg", "component.holdings = no_such_module\n");
    ASSERT_GE(IPC_Init(cfg.c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ("no_such_module", IPC_GetConfItem("component.holdings"));
    EXPECT_EQ(0, e.StartHoldings(Path("h").c_str()));  // not looked for again
    EXPECT_EQ(0, e.GetHoldingsStarted());
    e.LoadDefaultHoldingsMessages();  // nothing started: nothing happens
    core_Environment::ResetForTests();
    EXPECT_EQ(0, e.StartHoldings(Path("h").c_str()));  // looked for: does not load
    EXPECT_EQ(nullptr, core_Environment::holdings);
}

}  // namespace
