// The one test reset of the core: registered resets run stage by stage from the top
// layer down, and one call puts back state of every layer.
#include "core/runtime/testreset.h"

#include <gtest/gtest.h>

#include <string>

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/error.h"
#include "core/search/findparse.h"
#include "core/search/findparse_internal.h"
#include "tools/testsupport/fixtures.h"

namespace {

std::string gRan;
void ResetA() {
    gRan += "A";
}
void ResetB() {
    gRan += "B";
}
void ResetC() {
    gRan += "C";
}
// Registered out of stage order on purpose.
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, ResetA);
KV_REGISTER_TEST_RESET(TEST_RESET_PROGRAM, ResetB);
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, ResetC);

mmHandle KeepForm(const char*, u32, const FindParserDatabase*) {
    return nullptr;
}

using TestResetTest = kvtest::ProcessTest;

TEST_F(TestResetTest, StagesRunFromTheTopDownInRegistrationOrder) {
    gRan.clear();
    ResetProcessStateForTests();
    EXPECT_EQ(gRan, "BAC");
    EXPECT_GT(TestResetCount(), 25u);  // the core's modules and these three
}

TEST_F(TestResetTest, OneCallPutsBackEveryLayer) {
    SetError(0x0113, "x");
    FindParserSetOldServerRewriter(KeepForm);
    DatabaseGroupAccess access{};
    DatabaseGroupAccessSet(&access);
    ResetProcessStateForTests();
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_EQ(FindParserOldServerRewriter(), nullptr);
    EXPECT_EQ(DatabaseGroupAccessGet(), nullptr);
}

}  // namespace
