// The string-array B-tree view: lookups with and without a prefix group,
// stepping inside a group, counts, values, and prefixes that are only the
// start of another prefix.
#include "core/dbfiles/sabtree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/tests/errors_test_support.h"

namespace {

class SArrayBtreeTest : public errtest::RuntimeTest {
  protected:
    // A view over the keys (and values when given), activated.
    StndBtreeObject_t* View(const std::vector<std::string>& keys,
                            const std::vector<std::string>& values = {}) {
        SArray_t k, v;
        SArrayPtrCreate(&k);
        SArrayPtrCreate(&v);
        SArrayActivate(&k);
        SArrayActivate(&v);
        for (u32 i = 0; i < keys.size(); ++i) {
            SArraySet(&k, i, keys[i].c_str());
        }
        for (u32 i = 0; i < values.size(); ++i) {
            SArraySet(&v, i, values[i].c_str());
        }
        SArrayDeActivate(&k);
        SArrayDeActivate(&v);
        if (values.empty()) {
            SArrayDestroy(&v);
        }
        handle_ = SArrayBtreeCreate(&k, values.empty() ? nullptr : &v);
        auto* bt = static_cast<StndBtreeObject_t*>(mmLock(handle_));
        bt->Activate(bt);
        return bt;
    }
    void TearDown() override {
        if (handle_) {
            auto* bt = static_cast<StndBtreeObject_t*>(handle_);
            bt->DeActivate(bt);
            bt->Destroy(bt);
            mmFree(handle_);
        }
        RuntimeTest::TearDown();
    }
    mmHandle handle_ = nullptr;
};

TEST_F(SArrayBtreeTest, PrefixGroupsBoundTheWalk) {
    StndBtreeObject_t* bt = View({"GEN.@AND", "GEN.@THE", "MED.@OF"});
    BtreeEntry_t e{};
    ASSERT_EQ(bt->Lookup(bt, "THE", 0, "GEN", &e), 1);
    EXPECT_STREQ(e.key, "THE");
    EXPECT_EQ(e.keyLength, 3u);
    EXPECT_EQ(e.value, nullptr);
    EXPECT_EQ(bt->Next(bt, &e), 0);
    EXPECT_EQ(e.key, nullptr);
    EXPECT_EQ(bt->Count(bt), 2u);
    ASSERT_EQ(bt->Prev(bt, &e), 1);
    EXPECT_STREQ(e.key, "AND");
    EXPECT_EQ(bt->Prev(bt, &e), 0);
    ASSERT_EQ(bt->Last(bt, &e), 1);
    EXPECT_STREQ(e.key, "THE");

    // The empty key opens the group; Last stays inside it.
    ASSERT_EQ(bt->Lookup(bt, "", 0, "MED", &e), 1);
    EXPECT_STREQ(e.key, "OF");
    ASSERT_EQ(bt->Last(bt, &e), 1);
    EXPECT_STREQ(e.key, "OF");
    EXPECT_EQ(bt->Count(bt), 1u);

    // Without a prefix the whole list counts; a missing key is not found.
    EXPECT_EQ(bt->Lookup(bt, "GEN.@ZZZ", 0, nullptr, &e), 0);
    EXPECT_EQ(bt->Count(bt), 3u);
    ASSERT_EQ(bt->Lookup(bt, "MED.@OF", 0, "", &e), 1);
    EXPECT_STREQ(e.key, "MED.@OF");
    ASSERT_EQ(bt->First(bt, &e), 1);
    EXPECT_STREQ(e.key, "GEN.@AND");
    EXPECT_EQ(bt->Prev(bt, &e), 0);
    // A group that does not exist.
    EXPECT_EQ(bt->Lookup(bt, "", 0, "XYZ", &e), 0);
    EXPECT_EQ(bt->First(bt, &e), 0);
    EXPECT_EQ(bt->Count(bt), 0u);
}

TEST_F(SArrayBtreeTest, APrefixDoesNotCountALongerPrefixesKeys) {
    StndBtreeObject_t* bt = View({"GEN.@A", "GENE.@X", "GENE.@Y"});
    BtreeEntry_t e{};
    ASSERT_EQ(bt->Lookup(bt, "A", 0, "GEN", &e), 1);
    EXPECT_EQ(bt->Count(bt), 1u);
    EXPECT_EQ(bt->Next(bt, &e), 0);
    ASSERT_EQ(bt->Lookup(bt, "", 0, "GENE", &e), 1);
    EXPECT_STREQ(e.key, "X");
    EXPECT_EQ(bt->Count(bt), 2u);
    // A prefix longer than the view keeps is cut, never overrun.
    std::string longPrefix(500, 'G');
    EXPECT_EQ(bt->Lookup(bt, "A", 0, longPrefix.c_str(), &e), 0);
}

TEST_F(SArrayBtreeTest, ValuesTravelWithTheirKeys) {
    StndBtreeObject_t* bt = View({"A", "B", "C"}, {"one", "", "three"});
    BtreeEntry_t e{};
    ASSERT_EQ(bt->Lookup(bt, "C", 0, nullptr, &e), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(e.value), "three");
    EXPECT_EQ(e.valueLength, 5u);
    ASSERT_EQ(bt->Prev(bt, &e), 1);
    EXPECT_EQ(e.valueLength, 0u);
    ASSERT_EQ(bt->Curr(bt, &e), 1);
    EXPECT_STREQ(e.key, "B");
    EXPECT_EQ(bt->CountKeys(bt, 2), -1);
}

TEST_F(SArrayBtreeTest, AnEmptyListAnswersNothing) {
    StndBtreeObject_t* bt = View({});
    BtreeEntry_t e{};
    EXPECT_EQ(bt->Lookup(bt, "A", 0, nullptr, &e), 0);
    EXPECT_EQ(bt->First(bt, &e), 0);
    EXPECT_EQ(bt->Last(bt, &e), 0);
    EXPECT_EQ(bt->Curr(bt, &e), 0);
    EXPECT_EQ(bt->Count(bt), 0u);
}

}  // namespace
