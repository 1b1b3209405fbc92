// Tests of the owned handle items of a configuration.
#include "core/runtime/handlereg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/config.h"
#include "core/runtime/mm.h"
#include "tools/testsupport/fixtures.h"

namespace {

// Stores handle values under an owning configuration and a tag, then checks lookup, replacement
// and release by tag prefix. Record stands in for a release function and appends each value it is
// given to this list, which shows what was released and in which order. The fixture supplies two
// active configurations, so that one owner's items can be told from the other's.
std::vector<uptr> g_released;
void Record(uptr value) {
    g_released.push_back(value);
}

class HandleRegTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        g_released.clear();
        for (auto*& c : configs_) {
            c = static_cast<ConfigObject_t*>(ConfigCreate());
            ConfigActivate(c);
        }
    }
    void TearDown() override {
        for (auto* c : configs_) {
            // A null prefix matches every tag, so the items go while their owner still exists.
            // Values recorded here are cleared by the next SetUp.
            HandleRegRelease(c, nullptr);
            ConfigDeActivate(c);
            ConfigDestroy(c);
            mmFree(c);
        }
        ProcessTest::TearDown();
    }
    ConfigObject_t* configs_[2] = {};
};

TEST_F(HandleRegTest, KeyedByOwnerAndTagReleasedByPrefix) {
    ConfigObject_t* a = configs_[0];
    ConfigObject_t* b = configs_[1];
    ASSERT_EQ(HandleRegStore(a, ":SI.sec", 11, Record), 1);
    ASSERT_EQ(HandleRegStore(a, ":SI.PAR", 12, Record), 1);
    ASSERT_EQ(HandleRegStore(a, "CT0", 13, Record), 1);
    ASSERT_EQ(HandleRegStore(b, ":SI.SEC", 21, Record), 1);
    EXPECT_EQ(HandleRegGet(a, ":si.SEC"), 11u);  // tags compare as the configuration's
    EXPECT_EQ(HandleRegGet(b, ":SI.sec"), 21u);
    EXPECT_EQ(HandleRegGet(a, ":SI.none"), 0u);
    EXPECT_EQ(ConfigGetItem(a, ":SI.SEC", nullptr, 0), nullptr);  // never an ordinary item
    // The prefix ignores case too: the two :SI. items count, CT0 does not.
    EXPECT_EQ(HandleRegCount(a, ":si."), 2u);

    EXPECT_EQ(HandleRegRelease(a, ":SI."), 2u);
    // Released in the order they were stored.
    EXPECT_EQ(g_released, (std::vector<uptr>{11, 12}));
    EXPECT_EQ(HandleRegGet(a, ":SI.SEC"), 0u);
    EXPECT_EQ(HandleRegGet(a, "CT0"), 13u);
    EXPECT_EQ(HandleRegGet(b, ":SI.SEC"), 21u);  // another owner's items stay
}

TEST_F(HandleRegTest, ReplaceReleasesTheOldValueTakeDoesNot) {
    ConfigObject_t* a = configs_[0];
    HandleRegStore(a, "CT0", 1, Record);
    HandleRegStore(a, "CT0", 1, Record);  // the same value: nothing released
    EXPECT_TRUE(g_released.empty());
    HandleRegStore(a, "CT0", 2, Record);
    EXPECT_EQ(g_released, (std::vector<uptr>{1}));
    // Take removes the item and hands its value to the caller without running Record, so 2 is
    // missing from the list checked at the end.
    EXPECT_EQ(HandleRegTake(a, "CT0"), 2u);
    EXPECT_EQ(HandleRegGet(a, "CT0"), 0u);
    HandleRegStore(a, "ct.x", 3, nullptr);  // no release function
    // An item without a release function is still removed and counted.
    EXPECT_EQ(HandleRegRelease(a, nullptr), 1u);
    EXPECT_EQ(g_released, (std::vector<uptr>{1}));
}

TEST_F(HandleRegTest, ItemsAreNeverWrittenToFeatureFiles) {
    ConfigObject_t* a = configs_[0];
    HandleRegStore(a, ":SI.SEC", 5, Record);
    const char* tag = ConfigFirstItem(a, nullptr, nullptr);
    EXPECT_EQ(tag, nullptr);
    // The walk above finds no tag although the item exists: handle items are counted apart.
    EXPECT_EQ(ConfigCountHandleItems(a), 1u);
}

}  // namespace
