// Tests of string arrays in pointer mode and in flat mode.
#include "core/runtime/sarray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/array.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "tools/testsupport/fixtures.h"

namespace sarray_test {

// Exercises string arrays through their life cycle: create, activate, change or search,
// deactivate, destroy. In pointer mode a slot may be empty and can be changed in place; in flat
// mode changes are accepted at the end and reads go through a moving cursor. The fixture counts
// library assertions in this variable and compares the memory in use before and after, so a test
// that forgets to destroy an array or free a removed string fails in TearDown.
int g_asserts = 0;
int CountAssert(const char*, const char*, int) {
    ++g_asserts;
    return 0;
}

class SArrayTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        NativeSetAssertHandler(CountAssert);
        g_asserts = 0;
        // Taken last, so that memory claimed by the base set-up is not counted as a leak.
        baseline_ = mmGetStateForTests().vmused;
    }
    // Both checks run before the base tear-down, because the baseline includes whatever the base
    // set-up allocated.
    void TearDown() override {
        EXPECT_EQ(g_asserts, 0);
        EXPECT_EQ(mmGetStateForTests().vmused, baseline_) << "memory left behind";
        ProcessTest::TearDown();
    }

    // The strings of a pointer-mode array, "-" for an empty slot.
    static std::string Contents(SArray_t* s) {
        std::string out;
        for (u32 i = 0; i < SArrayGetSize(s); ++i) {
            const char* text = SArrayLock(s, i);
            out += text ? text : "-";
            out += i + 1 < SArrayGetSize(s) ? "," : "";
        }
        return out;
    }

    // Writes from slot 0 upwards; a null text leaves its slot empty. Slots beyond the list keep
    // what they had.
    static void Fill(SArray_t* s, const std::vector<const char*>& texts) {
        for (u32 i = 0; i < texts.size(); ++i)
            SArraySet(s, i, texts[i]);
    }

    u32 baseline_ = 0;
};

TEST_F(SArrayTest, SetOfAndSizes) {
    SArray_t s;
    SArrayPtrCreate(&s);
    SArrayActivate(&s);
    EXPECT_EQ(SArrayOf(&s, 3), nullptr);  // grows, the new slot is empty
    EXPECT_EQ(SArrayGetSize(&s), 4u);
    EXPECT_STREQ(SArraySet(&s, 1, "beta"), "beta");
    EXPECT_STREQ(SArraySet(&s, 2, "gamma"), "gamma");
    EXPECT_STREQ(SArrayOf(&s, 1), "beta");
    // The new text is the string being replaced, so it must be copied before the old one is
    // released.
    EXPECT_STREQ(SArraySet(&s, 1, SArrayOf(&s, 1)), "beta");  // from its own string
    EXPECT_EQ(SArraySet(&s, 2, nullptr), nullptr);
    EXPECT_EQ(Contents(&s), "-,beta,-,-");

    SArraySet(&s, 3, "delta");
    // The size is already 4, and an unchanged size returns 0; a real change returns the new size,
    // as the next two calls show.
    EXPECT_EQ(SArraySetSize(&s, 4), 0u);
    EXPECT_EQ(SArraySetSize(&s, 2), 2u);  // frees delta
    EXPECT_EQ(SArraySetSize(&s, 5), 5u);
    // Slot 3 held "delta" before the cut to 2. Growing again must give an empty slot there, not
    // the old pointer.
    EXPECT_EQ(Contents(&s), "-,beta,-,-,-");

    EXPECT_STREQ(SArrayStrcat(&s, 1, "-x"), "beta-x");
    EXPECT_STREQ(SArrayStrcat(&s, 0, "new"), "new");
    // Source and target are the same string, so growing it must not lose the text still to be
    // appended.
    EXPECT_STREQ(SArrayStrcat(&s, 1, SArrayLock(&s, 1)), "beta-xbeta-x");  // itself
    // Removal passes the string's handle to the caller, who must free it. The slot itself stays,
    // now empty, so later indexes do not shift.
    mmHandle taken = SArrayRemove(&s, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(static_cast<char*>(mmLock(taken)), "new");
    mmFree(taken);
    EXPECT_EQ(SArrayOf(&s, 0), nullptr);
    SArrayDeActivate(&s);
    SArrayDestroy(&s);
}

TEST_F(SArrayTest, PackAndMove) {
    SArray_t s;
    SArrayPtrCreate(&s);
    SArrayActivate(&s);
    Fill(&s, {"A", nullptr, "B", nullptr});
    SArrayPack(&s);
    EXPECT_EQ(Contents(&s), "A,B");

    SArraySetSize(&s, 0);
    Fill(&s, {"A", "B", "C", "D"});
    // The arguments are target, origin and count: C and D go from slots 2 and 3 to 0 and 1, and
    // the slots they left become empty.
    SArrayMove(&s, 0, 2, 2);  // frees A and B
    EXPECT_EQ(Contents(&s), "C,D,-,-");
    // C and D go from slots 0 and 1 to 1 and 2. D has to move first, or C would overwrite it in
    // slot 1.
    SArrayMove(&s, 1, 0, 2);  // overlapping, upwards
    EXPECT_EQ(Contents(&s), "-,C,D,-");
    // Two strings placed at 5 need 5 + 2 = 7 slots.
    SArrayMove(&s, 5, 1, 2);  // past the end grows
    EXPECT_EQ(Contents(&s), "-,-,-,-,-,C,D");
    SArrayDeActivate(&s);
    SArrayDestroy(&s);
}

TEST_F(SArrayTest, MergeInsertsIntoTheLargerListAndFreesDuplicates) {
    struct Case {
        std::vector<const char*> target, source;
        const char* merged;
    };
    // Both lists are sorted in each case. The cases cover a longer source, a longer target, an
    // empty target, and a source that repeats a string itself.
    const Case cases[] = {
        {{"A", "C"}, {"B", "C", "D"}, "A,B,C,D"},
        {{"B", "C", "D"}, {"A", "C"}, "A,B,C,D"},
        {{}, {"A"}, "A"},
        {{"A", "B"}, {"C", "C"}, "A,B,C"},
    };
    for (const Case& c : cases) {
        SArray_t target;
        SArrayPtrCreate(&target);
        SArrayActivate(&target);
        Fill(&target, c.target);
        // The source lives behind a handle because the merge takes it over: the test does not free
        // it, and the leak check proves that the merge did.
        mmHandle sourceHandle = SArrayCreate();
        SArray_t* source = static_cast<SArray_t*>(mmLock(sourceHandle));
        SArrayActivate(source);
        Fill(source, c.source);
        SArrayDeActivate(source);
        SArrayMerge(&target, sourceHandle, SArrayQcompare);
        EXPECT_EQ(target.activations, 1);
        EXPECT_EQ(Contents(&target), c.merged);
        SArrayDeActivate(&target);
        SArrayDestroy(&target);
    }
}

TEST_F(SArrayTest, SortAndSearchOverManySlots) {
    // Enough strings that the slots no longer fit one block.
    SArray_t s;
    SArrayPtrCreate(&s);
    SArrayActivate(&s);
    const u32 n = 3000;
    for (u32 i = 0; i < n; ++i) {
        // 7919 shares no factor with 3000, so the products modulo n hit each number from 0 to 2999
        // once, in scattered order (1 gives 1919). The strict comparison after the sort relies on
        // there being no duplicates.
        std::string text = "k" + std::to_string((i * 7919) % n);
        SArraySet(&s, i, text.c_str());
    }
    SArraySet(&s, n, "\xE9t\xE9");
    SArraySet(&s, n + 1, "zz");
    EXPECT_EQ(s.table, nullptr);
    SArrayQsort(&s, n + 2, SArrayQcompare);
    EXPECT_STREQ(SArrayOf(&s, 0), "k0");
    EXPECT_STREQ(SArrayOf(&s, n), "zz");
    EXPECT_STREQ(SArrayOf(&s, n + 1), "\xE9t\xE9");  // bytes above 127 sort last
    for (u32 i = 1; i < n + 2; ++i) {
        // std::string compares characters as unsigned bytes, which matches the order expected
        // above for bytes over 127.
        ASSERT_LT(std::string(SArrayLock(&s, i - 1)), std::string(SArrayLock(&s, i)));
    }
    int found = 0;
    u32 at = SArrayBsearch(&s, "k1234", 0, n + 2, SArrayBcompare, &found);
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(SArrayOf(&s, at), "k1234");
    // A miss returns the place where the text would be inserted: "k1234a" sorts after "k1234" and
    // before "k1235". An empty range, as below, gives 0.
    at = SArrayBsearch(&s, "k1234a", 0, n + 2, SArrayBcompare, &found);
    EXPECT_EQ(found, 0);
    EXPECT_STREQ(SArrayOf(&s, at), "k1235");
    EXPECT_EQ(SArrayBsearch(&s, "k", 0, 0, SArrayBcompare, &found), 0u);
    at = SArraySearch(&s, "zz", 0, n + 2, SArrayBcompare, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(at, n);
    SArrayDeActivate(&s);
    SArrayDestroy(&s);
}

TEST_F(SArrayTest, FlatModeCursorReads) {
    SArray_t s;
    FlatSArrayPtrCreate(&s);
    SArrayActivate(&s);
    const char* texts[] = {"zero", "one", "two"};
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(SArraySet(&s, i, texts[i]), texts[i]);
    EXPECT_EQ(SArraySet(&s, 0, "no"), nullptr);  // only the end can change
    // The order makes the cursor jump back, step forward and stay in place.
    for (u32 i : {2u, 0u, 1u, 1u, 2u})
        EXPECT_STREQ(SArrayOf(&s, i), texts[i]) << i;
    EXPECT_EQ(SArrayOf(&s, 3), nullptr);
    EXPECT_NE(SArraySet(&s, 2, "TWO!"), nullptr);  // the last may be rewritten
    EXPECT_STREQ(SArrayOf(&s, 2), "TWO!");

    // Long strings cross window edges; each must come back whole.
    std::vector<std::string> longs;
    // Lengths run from 2500 to 2500 + 11 * 700 = 10200, with a different letter for each string,
    // so a piece taken from a neighbour would show.
    for (u32 i = 0; i < 12; ++i)
        longs.push_back(std::string(2500 + i * 700, static_cast<char>('a' + i)));
    for (u32 i = 0; i < longs.size(); ++i)
        SArraySet(&s, 3 + i, longs[i].c_str());
    // Reading backwards comes first, then forwards, so windows are refilled from both directions.
    // The test before the decrement ends the unsigned loop after index 0.
    for (u32 i = longs.size(); i-- > 0;) {
        ASSERT_EQ(std::string(SArrayOf(&s, 3 + i)), longs[i]) << i;
    }
    for (u32 i = 0; i < longs.size(); ++i) {
        ASSERT_EQ(std::string(SArrayOf(&s, 3 + i)), longs[i]) << i;
    }
    EXPECT_STREQ(SArrayOf(&s, 1), "one");
    SArrayDeActivate(&s);
    SArrayDestroy(&s);
}

}  // namespace sarray_test
