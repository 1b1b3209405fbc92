// The data-field provider interface: initialisation, refusals of unknown
// providers and handles, and a provider that adds nothing for a database
// without TORVA settings.
#include "core/dfapi/dfapi.h"

#include <gtest/gtest.h>

#include "core/localdb/localdb.h"
#include "core/runtime/config.h"

namespace {

int gAdded = 0;
int AddField(FieldTableObject_t*, const char*, FieldInfo_t*) {
    ++gAdded;
    return 1;
}
void TakeValue(RecordExtractorObject_t*, u32, mmHandle, int) {}

class DfapiTest : public testing::Test {
  protected:
    void SetUp() override {
        DFResetForTests();
        gAdded = 0;
    }
    void TearDown() override { DFResetForTests(); }
};

TEST_F(DfapiTest, InitialisesOnceWithBothCallbacks) {
    uptr context = 0;
    EXPECT_EQ(DFInit(&context, nullptr, TakeValue, nullptr), -1);
    EXPECT_EQ(context, 0u);
    EXPECT_EQ(DFInit(&context, AddField, TakeValue, nullptr), 0);
    EXPECT_NE(context, 0u);
}

TEST_F(DfapiTest, UnknownProvidersAndHandlesAreRefused) {
    uptr context = 0;
    ASSERT_EQ(DFInit(&context, AddField, TakeValue, nullptr), 0);
    VirtualDatabase_t db{};
    auto* config = static_cast<ConfigObject_t*>(ConfigCreate());
    ConfigActivate(config);
    db.config = config;
    EXPECT_EQ(DFOpenProvider(context, "OTHER", &db, nullptr), -1);
    EXPECT_EQ(DFOpenProvider(context + 1, "TORVA", &db, nullptr), -1);
    // Without a field table or without TORVA settings nothing is added or kept.
    EXPECT_EQ(DFOpenProvider(context, "torva", &db, "MI"), 0);
    EXPECT_EQ(gAdded, 0);
    EXPECT_EQ(DFOpenProviderCount(), 0u);
    EXPECT_EQ(DFCloseProvider(12345, 11, "x"), -1);
    EXPECT_EQ(DFGetFieldValue(12345, "RN", nullptr), 0);
    ConfigDeActivate(config);
    ConfigDestroy(config);
    mmFree(config);
}

}  // namespace
