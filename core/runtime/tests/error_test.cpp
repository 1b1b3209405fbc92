// Error codes, their precedence and messages, error traps, foreign-callback
// boundaries and fatal ends.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/runtime/tests/errors_test_support.h"

namespace error_test {

using errtest::ProcessExit;
using errtest::ReaperCalled;
using errtest::RuntimeTest;

// Makes a fatal end visible as an exception: with the throwing reaper installed, BadEnd and trap
// misuse surface as ReaperCalled and the test goes on. Tests that need another ending replace the
// handler themselves.
class ErrorTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
    }
};

// ---- precedence ---------------------------------------------------------------

struct Step {
    // Any op other than 's' runs ClearError.
    char op;       // 's' SetError(code), 'c' ClearError
    u32 code;      // for 's'
    u32 result;    // SetError's result (when not the message length) or ClearError's
    u32 lastCode;  // LastCode afterwards
};

// Code 1 acts as a warning, 5 and 7 as errors. An error hides a pending warning without losing it:
// after 1 then 7, the first ClearError returns 1 and the second returns 0. The same holds when the
// warning comes second: SetError(1) returns the 7 in force, yet clearing brings the 1 back.
TEST_F(ErrorTest, PrecedenceOfCodes) {
    const u32 kLength = 0xFFFFFFFF;  // "the message length": not checked
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"first error wins", {{'s', 5, kLength, 5}, {'s', 7, 7, 5}, {'c', 0, 0, 0}}},
        {"error displaces warning",
         {{'s', 1, 1, 1}, {'s', 7, kLength, 7}, {'c', 0, 1, 1}, {'c', 0, 0, 0}}},
        {"warning after error", {{'s', 7, kLength, 7}, {'s', 1, 7, 7}, {'c', 0, 1, 1}}},
        {"warning twice", {{'s', 1, 1, 1}, {'s', 1, 1, 1}, {'c', 0, 0, 0}}},
        {"code 0 is no code", {{'s', 1, 1, 1}, {'s', 0, 0, 1}, {'c', 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        // Some cases end with a code still pending ("warning after error" leaves 1), so each
        // starts from a reset. The reaper is installed again after it.
        ErrorResetForTests();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        for (const Step& s : c.steps) {
            u32 result = s.op == 's' ? static_cast<u32>(SetError(s.code)) : ClearError();
            if (s.result != kLength) {
                EXPECT_EQ(result, s.result) << c.name;
            }
            EXPECT_EQ(LastErrorCode(), s.lastCode) << c.name;
            // The exported variable must agree with the accessor after each step.
            EXPECT_EQ(LastCode, s.lastCode) << c.name;
        }
    }
}

// ---- messages -----------------------------------------------------------------

TEST_F(ErrorTest, MessagesComeFromTheTextModule) {
    // For a newly recorded error SetError returns the length of the whole message, detail included
    // and NUL excluded.
    EXPECT_EQ(SetError(0x0123, "a.txt"),
              static_cast<int>(std::strlen("Error 0123: Cannot open file a.txt")));
    EXPECT_STREQ(LastErrorMsg(), "Error 0123: Cannot open file a.txt");
    // Without this the pending 0x0123 would win over the next code and its message would stay.
    ClearError();
    SetError(0x7777);
    EXPECT_STREQ(LastErrorMsg(), "Error 7777: Unknown error code");
}

// The losing error must leave no trace: neither its code nor its detail "b.txt" may reach the
// message of the first.
TEST_F(ErrorTest, FirstErrorKeepsItsMessage) {
    SetError(0x0113, ":19");
    SetError(0x0123, "b.txt");
    EXPECT_STREQ(LastErrorMsg(), "Error 0113: A required database setting is missing: :19");
}

// The message buffer outlives ClearError. It still belongs to 0x0123 after the warning is set, and
// only LastErrorMsg formats the text for code 1 over it.
TEST_F(ErrorTest, WarningTextIsMadeOnlyWhenAsked) {
    SetError(0x0123, "a.txt");
    ClearError();
    SetError(1);
    EXPECT_EQ(ErrorMessageCodeForTests(), 0x0123u);  // nothing formatted yet
    EXPECT_STREQ(LastErrorMsg(), "Error 0001: The operation was stopped.");
    EXPECT_EQ(ErrorMessageCodeForTests(), 1u);
}

TEST_F(ErrorTest, RecurringCodeKeepsItsTextVerbatim) {
    // A conversion inside the first message (here from a file name) must
    // never be read as a format when the code comes again.
    SetError(0x0123, "%n%s%x.txt");
    std::string first = LastErrorMsg();
    EXPECT_EQ(first, "Error 0123: Cannot open file %n%s%x.txt");
    ClearError();
    // The buffer still holds a message for this code, so it is reused whole and the new detail
    // "other" does not appear.
    SetError(0x0123, "other");
    EXPECT_EQ(std::string(LastErrorMsg()), first);
}

TEST_F(ErrorTest, MessageIsBounded) {
    std::string longName(400, 'n');
    int length = SetError(0x0123, longName.c_str());
    // The prefix "Error 0123: Cannot open file " takes 29 characters, which leaves room for 102 of
    // the 400 letters. The returned length is that of the cut text, not of the text asked for.
    EXPECT_EQ(length, 131);
    EXPECT_EQ(std::strlen(LastErrorMsg()), 131u);
}

TEST_F(ErrorTest, LookupErrorKeepsPrecedence) {
    char out[ERROR_LOOKUP_SIZE];
    SetError(5);
    // Looking up a text writes to the caller's buffer only; the pending code 5 stays in force.
    LookupError(0x0115, out);
    EXPECT_STREQ(out, "Error 0115: Too many files are open.");
    EXPECT_EQ(LastErrorCode(), 5u);
    LookupError(5, out);  // the code of the buffered message: copied
    EXPECT_STREQ(out, LastErrorMsg());
}

TEST_F(ErrorTest, LookupErrorWithoutAString) {
    // A loader that finds no string returns 0, which must lead to the fallback text with the code
    // still padded to four hex digits.
    NativeOsCalls().loadString = [](void*, u32, char*, u32) { return 0; };
    char out[ERROR_LOOKUP_SIZE];
    LookupError(0x123, out);
    EXPECT_STREQ(out, "Error 0123: Unknown error code");
}

// ---- traps --------------------------------------------------------------------

void DeepFail(u32 code) {
    FollowErrorTrap(code, "deep.txt");
}
void Deeper(u32 code) {
    DeepFail(code);
}
// Puts several frames between the trap and the failure, so the jump has to unwind through all of
// them.
void ThreeCallsDeep(u32 code) {
    Deeper(code);
}

// ErrorTrapRun returns 1 when a jump landed in it and 0 when its body ran to the end. A trap is
// removed as it fires, so a jump made after the inner landing reaches the outer trap.
TEST_F(ErrorTest, NestedTrapsLandInOrder) {
    std::vector<std::string> events;
    int outer = ErrorTrapRun([&] {
        int inner = ErrorTrapRun([&] {
            EXPECT_EQ(NErrorTraps(), 2u);
            ThreeCallsDeep(0x0123);
            events.push_back("not reached");
        });
        EXPECT_EQ(inner, 1);
        EXPECT_EQ(NErrorTraps(), 1u);  // the trap that fired is gone
        events.push_back("inner landed");
        // Passes the failure on outwards without naming a code; 0x0123 and its message stay
        // pending.
        NextErrorTrap();
    });
    EXPECT_EQ(outer, 1);
    events.push_back("outer landed");
    EXPECT_EQ(NErrorTraps(), 0u);
    EXPECT_EQ(LastErrorCode(), 0x0123u);
    EXPECT_STREQ(LastErrorMsg(), "Error 0123: Cannot open file deep.txt");
    EXPECT_EQ(events, (std::vector<std::string>{"inner landed", "outer landed"}));

    // A third jump, with a code pending and no trap: the reaper, then exit 255.
    errtest::g_reaperCalls = 0;
    // This reaper returns instead of throwing, so control goes on to the process exit, which the
    // test sees as ProcessExit.
    NativeSetReaperHandler([]() -> int {
        ++errtest::g_reaperCalls;
        return 0;
    });
    try {
        NextErrorTrap();
        FAIL();
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.status, 255);
    }
    EXPECT_EQ(errtest::g_reaperCalls, 1);
}

TEST_F(ErrorTest, NormalPathRemovesTheTrap) {
    EXPECT_EQ(ErrorTrapRun([] { EXPECT_EQ(NErrorTraps(), 1u); }), 0);
    EXPECT_EQ(NErrorTraps(), 0u);
    // With nothing pending CheckError returns 0 and does not jump, so it may be called with no
    // trap installed.
    EXPECT_EQ(CheckError(), 0);
}

TEST_F(ErrorTest, FollowWithWarningPendingLandsWithTheError) {
    SetError(1);
    EXPECT_EQ(ErrorTrapRun([] { FollowErrorTrap(0x0123, "x"); }), 1);
    EXPECT_EQ(LastErrorCode(), 0x0123u);
    EXPECT_EQ(ClearError(), 1u);  // the warning comes back
}

// Unlike SetError, where the first error wins, FollowErrorTrap puts its own code in place of a
// pending error.
TEST_F(ErrorTest, FollowReplacesAPendingError) {
    SetError(5);
    EXPECT_EQ(ErrorTrapRun([] { FollowErrorTrap(0x0115); }), 1);
    EXPECT_EQ(LastErrorCode(), 0x0115u);
}

// SetError only records the code; the jump happens at the next CheckError.
TEST_F(ErrorTest, CheckErrorJumpsWhenACodeIsPending) {
    EXPECT_EQ(ErrorTrapRun([] {
                  SetError(2);
                  CheckError();
              }),
              1);
    EXPECT_EQ(LastErrorCode(), 2u);
}

// A foreign exception is not turned into a landing. It leaves both runs, and each must still take
// its trap off the stack or the depth would stay above 0.
TEST_F(ErrorTest, OtherExceptionsPassAndDropTheTrap) {
    EXPECT_THROW(ErrorTrapRun([] { ErrorTrapRun([] { throw std::runtime_error("x"); }); }),
                 std::runtime_error);
    EXPECT_EQ(NErrorTraps(), 0u);
}

TEST_F(ErrorTest, HandInstalledTrapCatchesAJumpFromTheLibrary) {
    // The jump is thrown inside the core library and caught here, in the
    // test program: exceptions cross the library boundary.
    const ErrorTrap trap = *xInstallErrorTrap();
    bool landed = false;
    try {
        FollowErrorTrap(0x0115);
    } catch (const ErrorTrapJump& jump) {
        landed = jump.Targets(trap);
    }
    EXPECT_TRUE(landed);
    EXPECT_EQ(NErrorTraps(), 0u);
}

// Trap misuse is fatal: the code reaches the reaper.
TEST_F(ErrorTest, TrapMisuseIsFatal) {
    struct Case {
        const char* name;
        void (*misuse)();
        u32 code;
    } cases[] = {
        {"33rd trap",
         [] {
             // 32 traps fit; the 33rd installation is the fatal one.
             for (int i = 0; i < 33; ++i)
                 xInstallErrorTrap();
         },
         ERR_TRAP_OVERFLOW},
        {"remove at depth 0", [] { RemoveErrorTrap(); }, ERR_TRAP_UNDERFLOW},
        {"wrong depth",
         [] {
             xInstallErrorTrap();
             CheckErrorTraps(5);
         },
         ERR_TRAP_DEPTH},
        {"jump with nothing", [] { NextErrorTrap(); }, ERR_TRAP_NONE},
    };
    for (const Case& c : cases) {
        // The first case leaves its traps installed and the second needs depth 0, so the reset
        // also has to empty the trap stack. Both handlers are then installed again.
        ErrorResetForTests();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        ErrorSetProcessExitForTests(errtest::ThrowingExit);
        EXPECT_THROW(c.misuse(), ReaperCalled) << c.name;
        EXPECT_EQ(LastErrorCode(), c.code) << c.name;
    }
    ErrorResetForTests();
    xInstallErrorTrap();
    // When the depth matches, CheckErrorTraps returns it, here 1.
    EXPECT_EQ(CheckErrorTraps(NErrorTraps()), 1u);
}

// ---- callback boundaries --------------------------------------------------------

TEST_F(ErrorTest, BoundaryKeepsAJumpAndRethrowsItInOurFrames) {
    // Run returns false when it stopped a jump, and keeps that jump until RethrowPending throws it
    // again. The trap then lands as if the boundary had not been there.
    int landed = ErrorTrapRun([] {
        // As if a window procedure ran this: the jump stops at the boundary.
        bool normal = TrapBoundary::Run([] { FollowErrorTrap(0x0123, "cb"); });
        EXPECT_FALSE(normal);
        EXPECT_TRUE(TrapBoundary::HasPending());
        TrapBoundary::RethrowPending();  // back in our own frames
        ADD_FAILURE() << "not reached";
    });
    EXPECT_EQ(landed, 1);
    EXPECT_FALSE(TrapBoundary::HasPending());
    TrapBoundary::RethrowPending();  // nothing kept: nothing happens
}

// The first jump uses up the inner trap, so the third call aims at the outer one and replaces the
// kept jump. The runtime_error between them is dropped because a jump is already kept. The rethrow
// therefore passes the inner run, and its result is never pushed.
TEST_F(ErrorTest, BoundaryPrefersTheOuterTarget) {
    std::vector<int> order;
    int outer = ErrorTrapRun([&] {
        int inner = ErrorTrapRun([&] {
            TrapBoundary::Run([] { NextErrorTrap(); });               // aims at the inner trap
            TrapBoundary::Run([] { throw std::runtime_error(""); });  // kept only if first
            TrapBoundary::Run([] { NextErrorTrap(); });               // now aims at the outer
            TrapBoundary::RethrowPending();
        });
        order.push_back(inner);
    });
    EXPECT_EQ(outer, 1);
    EXPECT_TRUE(order.empty());  // the outer jump won and passed the inner trap
}

// ---- fatal ends -----------------------------------------------------------------

TEST_F(ErrorTest, DefaultReaperResumesTheOutermostTrap) {
    NativeSetReaperHandler(DefaultReaper);
    std::vector<int> results;
    // The default reaper skips the inner trap, so the inner ErrorTrapRun never returns and nothing
    // is pushed.
    int outer = ErrorTrapRun([&] { results.push_back(ErrorTrapRun([] { BadEnd(0x0115); })); });
    EXPECT_EQ(outer, 1);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(LastErrorCode(), 0x0115u);
    // A later fatal end leaves at once, with status -1.
    try {
        // The resume is granted once. This second end exits, and its code 2 does not displace the
        // pending 0x0115.
        BadEnd(2);
        FAIL();
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.status, -1);
    }
    EXPECT_EQ(LastErrorCode(), 0x0115u);
}

TEST_F(ErrorTest, DefaultReaperWithoutTrapsExitsWithTheCode) {
    NativeSetReaperHandler(DefaultReaper);
    try {
        BadEnd(0x0115);
        FAIL();
    } catch (const ProcessExit& exit) {
        // With no trap to resume, the error code itself becomes the exit status.
        EXPECT_EQ(exit.status, 0x0115);
    }
}

// The assertion text is the whole message, without the "Error nnnn:" prefix, and a null expression
// is left out of it. With no handler set, NativeAssert returns 0 and execution continues.
TEST_F(ErrorTest, AssertionsEndThroughSBadEnd) {
    EXPECT_THROW(NativeAssert("x > 0", "f.cpp", 12), ReaperCalled);
    EXPECT_EQ(LastErrorCode(), ERR_FREE_TEXT);
    EXPECT_STREQ(LastErrorMsg(), "Assertion failed: x > 0, file f.cpp, line 12");
    ErrorResetForTests();
    NativeSetReaperHandler(errtest::ThrowingReaper);
    EXPECT_THROW(NativeAssert(nullptr, "g.cpp", 3), ReaperCalled);
    EXPECT_STREQ(LastErrorMsg(), "Assertion failed: file g.cpp, line 3");
    NativeSetAssertHandler(nullptr);
    EXPECT_EQ(NativeAssert("x", "f", 1), 0);
}

// ---- debug output and utilities ---------------------------------------------------

std::string g_debugText;
// Appends the formatted text, cut at 255 characters. The return value 7 is arbitrary and shows
// that NativeDebug hands the handler's result back.
int CaptureDebug(const char* format, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    g_debugText += text;
    return 7;
}

TEST_F(ErrorTest, DebugOutputNeedsCoreDebug) {
    g_debugText.clear();
    NativeSetDebugHandler(CaptureDebug);
    EXPECT_EQ(NativeDebug("a%d", 1), 0);
    CoreDebug = 8;
    EXPECT_EQ(NativeDebug("b%d", 2), 7);
    EXPECT_EQ(g_debugText, "b2");
}

// Letters compare without regard to case, and the result is the difference of the first unequal
// upper-case characters: "abc" against "ABD" gives 'C' - 'D', or -1, with n 3, but 0 with n 2.
TEST_F(ErrorTest, StringCompare) {
    struct Case {
        const char* a;
        const char* b;
        u32 n;
        int expected;
    } cases[] = {
        {"abc", "ABD", 2, 0}, {"abc", "ABD", 3, 'C' - 'D'},
        {"abc", "ABC", 0, 0}, {"abc", "ABCD", 0, 0 - 'D'},  // n 0 includes a's NUL
        {"ab", "AB", 10, 0},                                // stops at the common end
    };
    for (const Case& c : cases)
        EXPECT_EQ(etStringCompare(c.a, c.b, c.n), c.expected) << c.a << c.b << c.n;
}

// SetErrorFiles returns the number of names held. Repeated names each take a slot; a sixth is not
// stored and the count stays 5. Indexes run from 0 to 4, and 5 yields null.
TEST_F(ErrorTest, ErrorFilesKeepFiveNames) {
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(SetErrorFiles("toolerr.err"), i);
    EXPECT_EQ(SetErrorFiles("sixth.err"), 5);
    EXPECT_STREQ(ErrorFileName(4), "toolerr.err");
    EXPECT_EQ(ErrorFileName(5), nullptr);
}

}  // namespace error_test
