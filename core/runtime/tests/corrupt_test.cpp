// Reports of damaged files (the place in the message, the check in the debug
// log) and the comparing assertions that print their values.
#include "core/runtime/corrupt.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"

namespace {

constexpr u32 kBadPage = 0x0126;  // "A page of an index file cannot be read: %s."

std::string g_log;
// Appends to g_log, so that one test can look for several reports; SetUp empties it. Text beyond
// 511 characters in a single call is cut.
int CaptureDebug(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    g_log += text;
    return 0;
}

class CorruptionReportTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        g_log.clear();
        CoreDebug = 1;
        NativeSetDebugHandler(CaptureDebug);
    }
};

TEST_F(CorruptionReportTest, PlacesSayUnitPositionAndFile) {
    // A null unit leaves the position out, so the 3 does not appear, and a null file still gives a
    // readable place. 5000000000 is above 2^32 and would not fit a 32-bit position.
    struct Case {
        const char* file;
        const char* unit;
        u64 at;
        const char* expected;
    } cases[] = {
        {"C:\\DB\\X.D", CORRUPT_PAGE, 7, "page 7 of C:\\DB\\X.D"},
        {"C:\\DB\\X.INV", CORRUPT_OFFSET, 5000000000ull, "offset 5000000000 of C:\\DB\\X.INV"},
        {"C:\\DB\\X.TNT", nullptr, 3, "C:\\DB\\X.TNT"},
        {nullptr, CORRUPT_OFFSET, 0, "offset 0 of (unnamed file)"},
    };
    for (const auto& c : cases) {
        char place[64];
        CorruptPlace(place, sizeof place, c.file, c.unit, c.at);
        EXPECT_STREQ(place, c.expected);
    }
}

TEST_F(CorruptionReportTest, TheMessageSaysWhereAndTheLogNamesTheCheck) {
    // The report evaluates to false. Its code is printed in hexadecimal, 0x0126 as 0126, and the
    // text searched for in the log stops before the line number, so moving this test does not
    // break it.
    EXPECT_FALSE(KV_CORRUPT_AT(kBadPage, "short page", "X.D", CORRUPT_PAGE, 4));
    EXPECT_EQ(LastErrorCode(), kBadPage);
    EXPECT_STREQ(LastErrorMsg(),
                 "Error 0126: A page of an index file cannot be read: page 4 of X.D.");
    EXPECT_NE(g_log.find("Corrupt: short page (corrupt_test.cpp:"), std::string::npos) << g_log;
    EXPECT_NE(g_log.find("error 0126 at page 4 of X.D"), std::string::npos) << g_log;
}

TEST_F(CorruptionReportTest, ALaterReportNeverShowsAnEarlierPlace) {
    KV_CORRUPT_AT(kBadPage, "short page", "X.D", CORRUPT_PAGE, 4);
    // Without this the first report would still be pending and the second would not replace it.
    ClearError();
    KV_CORRUPT_AT(kBadPage, "short page", "Y.D", CORRUPT_PAGE, 9);
    EXPECT_STREQ(LastErrorMsg(),
                 "Error 0126: A page of an index file cannot be read: page 9 of Y.D.");
    // While an error is pending it still wins; the log has both reports.
    KV_CORRUPT_AT(kBadPage, "odd packed key length", "Z.D", CORRUPT_PAGE, 1);
    EXPECT_STREQ(LastErrorMsg(),
                 "Error 0126: A page of an index file cannot be read: page 9 of Y.D.");
    EXPECT_NE(g_log.find("odd packed key length"), std::string::npos);
}

std::string g_assertText;
// Keeps only the latest assertion. Returning normally lets the test go on after a failed check.
int CaptureAssert(const char* expression, const char* file, int line) {
    g_assertText = std::string(expression) + " @" + file + ":" + std::to_string(line);
    return 0;
}

TEST_F(CorruptionReportTest, ComparingAssertionsPrintBothValues) {
    NativeSetAssertHandler(CaptureAssert);
    const u32 index = 7, count = 5;
    const i32 low = -2;
    int evaluated = 0;
    KV_ASSERT_LT(index, count);
    EXPECT_EQ(g_assertText.substr(0, g_assertText.find(" @")), "index < count (7 < 5)");
    EXPECT_NE(g_assertText.find("corrupt_test.cpp:"), std::string::npos);
    // The operand has a side effect: if the macro evaluated it once for the check and again for
    // the message, evaluated would be 2. The message shows the expression as written, then the
    // values in brackets.
    KV_ASSERT_EQ(low, (++evaluated, 3));
    EXPECT_EQ(g_assertText.substr(0, g_assertText.find(" @")), "low == (++evaluated, 3) (-2 == 3)");
    EXPECT_EQ(evaluated, 1);  // each operand once
    // Checks that hold, here 5 <= 7 and -2 != 0, must not call the handler, so the text has to
    // stay empty.
    g_assertText.clear();
    KV_ASSERT_LE(count, index);
    KV_ASSERT_NE(low, 0);
    EXPECT_EQ(g_assertText, "");
}

TEST_F(CorruptionReportTest, AFailedComparisonIsABrokenInternalState) {
    // The failure ends in the reaper handler, which throws so that the test can catch it. The
    // error must be recorded before that, as it is read afterwards. With both values at 3, slot is
    // the first one the strict comparison refuses.
    NativeSetReaperHandler(errtest::ThrowingReaper);
    const u32 slot = 3, capacity = 3;
    EXPECT_THROW(KV_ASSERT_LT(slot, capacity), errtest::ReaperCalled);
    EXPECT_EQ(LastErrorCode(), ERR_FREE_TEXT);
    EXPECT_NE(std::string(LastErrorMsg()).find("Assertion failed: slot < capacity (3 < 3), file "),
              std::string::npos)
        << LastErrorMsg();
}

}  // namespace
