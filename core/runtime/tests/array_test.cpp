// Tests of arrays: the single-block and paged forms, guarantees and access
// modes, sorting and searching, byte copies and spill arrays.
#include "core/runtime/array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/tempdir.h"

namespace {

namespace fs = std::filesystem;

int g_asserts = 0;
// Stands in for the assertion handler during the tests: it counts instead of stopping, and
// TearDown expects the count to be 0.
int CountAssert(const char*, const char*, int) {
    ++g_asserts;
    return 0;
}

// Compares rather than subtracts, since the difference of two distant ints can overflow.
int CompareInt(const void* a, const void* b) {
    int x = *static_cast<const int*>(a);
    int y = *static_cast<const int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Gives each test a leak check: memory use is noted after the base set-up and must be the same
// again at the end. A test therefore has to destroy its arrays and free the handles it was given.
class ArrayTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        NativeSetAssertHandler(CountAssert);
        g_asserts = 0;
        baseline_ = mmGetStateForTests().vmused;
    }
    void TearDown() override {
        // Both checks run before the base class tears down, so they see the state that the test
        // itself left.
        EXPECT_EQ(g_asserts, 0);
        EXPECT_EQ(mmGetStateForTests().vmused, baseline_) << "memory left behind";
        ProcessTest::TearDown();
    }

    // A paged array of n ints holding 0 .. n - 1 (inactive).
    static void MakeInts(Array_t* a, u32 n, u32 flags = 0) {
        // No size is set beforehand; ArrayOf grows the array as each next index is asked for.
        ArrayPtrCreate(a, sizeof(int), nullptr, flags);
        ArrayActivate(a);
        for (u32 i = 0; i < n; ++i)
            *static_cast<int*>(ArrayOf(a, i, nullptr)) = static_cast<int>(i);
        ArrayDeActivate(a);
    }

    // Memory in use when the test body starts; TearDown compares against it.
    u32 baseline_ = 0;
};

TEST_F(ArrayTest, FootprintIsZeroUntilTheFirstArray) {
    EXPECT_EQ(ArrayGetFootprint(), 0u);
    Array_t a;
    ArrayPtrCreate(&a, 1, nullptr, 0);
    // Creating an array is enough to set the footprint; no activation or access is needed.
    EXPECT_EQ(ArrayGetFootprint(), 8192u);
    ArrayDestroy(&a, 0);
}

// Growth of an empty single block through ArrayOf.
TEST_F(ArrayTest, GrowthThroughAccess) {
    // One access to an empty array and the size it must lead to. The size is compared only for the
    // single-block form, so paged rows carry 0 there.
    struct Case {
        u32 flags, guarantee, index, size;
        bool paged;
    };
    // The sizes add up as index + 1 + guarantee + extra: 50 + 1 + 100 + 1 = 152 in the third row,
    // and 9000 + 1 + 100 + 2048 = 11149 in the fourth.
    const Case cases[] = {
        {0, 0, 10, 11, false},              // n + 1
        {0, 5, 10, 16, false},              // n + 1 + guarantee
        {0x1000, 100, 50, 152, false},      // footprint flag: one byte more
        {0x1001, 100, 9000, 11149, false},  // above the footprint: 2048 more
        {0x1000, 0, 10, 0, true},           // footprint flag without guarantee: paged
        {0, 0, 9000, 0, true},              // past the window limit: paged
    };
    for (const Case& c : cases) {
        Array_t a;
        ArrayPtrCreate(&a, 1, nullptr, c.flags);
        ArraySetGuarantee(&a, c.guarantee);
        ArrayActivate(&a);
        u32 avail = 0;
        ASSERT_NE(ArrayOf(&a, c.index, &avail), nullptr);
        // A kind of 0 marks the paged form, here and in the tests below.
        EXPECT_EQ(a.kind == 0, c.paged) << c.flags << " " << c.index;
        if (!c.paged) {
            EXPECT_EQ(ArrayGetSize(&a), c.size) << c.flags << " " << c.index;
        }
        // These two hold for either form: the index lies inside the array, and the guaranteed
        // bytes follow it.
        EXPECT_GE(ArrayGetSize(&a), c.index + 1);
        EXPECT_GE(avail, c.guarantee);
        ArrayDeActivate(&a);
        ArrayDestroy(&a, 0);
    }
}

TEST_F(ArrayTest, BecomingPagedKeepsValuesAndSizeZeroReturnsToOneBlock) {
    Array_t a;
    ArrayPtrCreate(&a, sizeof(int), nullptr, 0);
    ArrayActivate(&a);
    for (u32 i = 0; i < 2000; ++i)
        *static_cast<int*>(ArrayOf(&a, i, nullptr)) = static_cast<int>(i * 3);
    // With 4-byte ints, 2000 elements take 8000 bytes and still fit one block. The second loop
    // goes on to 240000 bytes, which forces the change to pages while the array is active.
    EXPECT_NE(a.kind, 0u);
    for (u32 i = 2000; i < 60000; ++i)
        *static_cast<int*>(ArrayOf(&a, i, nullptr)) = static_cast<int>(i * 3);
    EXPECT_EQ(a.kind, 0u);
    ArrayDeActivate(&a);

    // Reads in a fresh activation, so the values must have survived both the change of form and
    // the write-back of the last window. Each is read by copy and by pointer.
    ArrayActivate(&a);
    for (u32 i = 0; i < 60000; i += 7) {
        int v = -1;
        ASSERT_EQ(ArrayGet(&a, i, &v), sizeof(int));
        ASSERT_EQ(v, static_cast<int>(i * 3)) << i;
        ASSERT_EQ(*static_cast<const int*>(ArrayOfConst(&a, i, nullptr)), static_cast<int>(i * 3));
    }
    int v = 42;
    EXPECT_EQ(ArrayPut(&a, 59999, &v), sizeof(int));
    // The index equal to the size is the first one outside. Reading there answers 0 bytes, whereas
    // ArrayOf would grow the array.
    EXPECT_EQ(ArrayGet(&a, ArrayGetSize(&a), &v), 0u);  // no growth through Get

    // Emptying the array while it is active must bring back the single block, and the array must
    // grow again from there.
    ArraySetSize(&a, 0);
    EXPECT_NE(a.kind, 0u);
    EXPECT_EQ(ArrayGetSize(&a), 0u);
    *static_cast<int*>(ArrayOf(&a, 5, nullptr)) = 9;
    ArrayGet(&a, 5, &v);
    EXPECT_EQ(v, 9);
    ArrayDeActivate(&a);
    ArrayDestroy(&a, 0);
}

// A guarantee larger than a page makes windows copies that span three pages;
// every access mode must hand out the guaranteed bytes, and writes through
// them must reach the data.
TEST_F(ArrayTest, GuaranteeWindowAcrossThreePagesInEveryAccessMode) {
    // The largest index used below is 25000, so the windows end at 35000 at the latest and stay
    // inside the data. The values i * 7 repeat only after 256 bytes, which shows a window that is
    // off by fewer.
    const u32 size = 40000;
    const u32 guarantee = 10000;
    Array_t a;
    ArrayPtrCreate(&a, 1, nullptr, 0);
    ArrayActivate(&a);
    for (u32 i = 0; i < size; ++i)
        *static_cast<u8*>(ArrayOf(&a, i, nullptr)) = static_cast<u8>(i * 7);
    ArrayDeActivate(&a);
    ASSERT_EQ(a.kind, 0u);

    // The guarantee is changed between two activations, both here and when it is set back to 0
    // below.
    EXPECT_EQ(ArraySetGuarantee(&a, guarantee), guarantee);
    ArrayActivate(&a);
    for (u32 mode : {ARRAY_ACCESS_FORWARD, ARRAY_ACCESS_CENTRED, ARRAY_ACCESS_BACKWARD}) {
        ArraySetAccessMode(&a, mode);
        // The indexes jump forwards and backwards so that the window has to be moved. Index 3
        // leaves just three bytes in front of it, the tight case for modes that place the window
        // around or before the index.
        for (u32 index : {8000u, 16383u, 3u, 25000u}) {
            u32 avail = 0;
            u8* p = static_cast<u8*>(ArrayOf(&a, index, &avail));
            ASSERT_NE(p, nullptr);
            ASSERT_GE(avail, guarantee) << mode << " " << index;
            EXPECT_TRUE(ArrayWindowIsBufferForTests(&a));
            for (u32 k = 0; k < guarantee; ++k) {
                ASSERT_EQ(p[k], static_cast<u8>((index + k) * 7))
                    << mode << " " << index << " " << k;
            }
        }
    }
    ArraySetAccessMode(&a, ARRAY_ACCESS_FORWARD);
    // Writes the first and the last guaranteed byte, at 20000 and 29999. The old values there were
    // 0xE0 and 0x49, so a lost write cannot pass unnoticed.
    u8* p = static_cast<u8*>(ArrayOf(&a, 20000, nullptr));
    p[0] = 0xEE;
    p[guarantee - 1] = 0xDD;
    ArrayDeActivate(&a);

    // Without a guarantee the bytes are read back through ArrayGet in a new activation, so they
    // come from the data and not from the old window. The neighbour at 20001 must still hold its
    // first value, 231.
    ArraySetGuarantee(&a, 0);
    ArrayActivate(&a);
    u8 b = 0;
    ArrayGet(&a, 20000, &b);
    EXPECT_EQ(b, 0xEE);
    ArrayGet(&a, 20000 + guarantee - 1, &b);
    EXPECT_EQ(b, 0xDD);
    ArrayGet(&a, 20001, &b);
    EXPECT_EQ(b, static_cast<u8>(20001 * 7));
    ArrayDeActivate(&a);
    ArrayDestroy(&a, 0);
}

TEST_F(ArrayTest, DestroyKeepsTheDataHandle) {
    Array_t a;
    ArrayPtrCreate(&a, sizeof(int), nullptr, 0);
    ArrayActivate(&a);
    for (u32 i = 0; i < 10; ++i)
        *static_cast<int*>(ArrayOf(&a, i, nullptr)) = static_cast<int>(i);
    ArrayDeActivate(&a);
    // With -1 the data outlives the array: the handle passes to the test, which has to free it.
    mmHandle h = ArrayDestroy(&a, -1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<int*>(mmLock(h))[9], 9);
    mmFree(h);

    Array_t b;
    MakeInts(&b, 30000);
    h = ArrayDestroy(&b, -1);
    ASSERT_NE(h, nullptr);
    int v = 0;
    // The paged data is read with mmGet at a byte offset, 29999 * 4 = 119996, where the single
    // block above could be locked and indexed.
    mmGet(&v, h, 29999 * sizeof(int), sizeof v);
    EXPECT_EQ(v, 29999);
    mmFree(h);

    Array_t c;
    ArrayPtrCreate(&c, sizeof(int), nullptr, 0);
    ArrayActivate(&c);
    for (u32 i = 0; i < 1000; ++i)
        *static_cast<int*>(ArrayOf(&c, i, nullptr)) = static_cast<int>(i);
    ArrayDeActivate(&c);
    // A positive count keeps that many elements, so at least 20 bytes remain and element 4 is the
    // last one promised.
    h = ArrayDestroy(&c, 5);
    EXPECT_GE(mmGetSize(h), 5 * sizeof(int));
    EXPECT_EQ(static_cast<int*>(mmLock(h))[4], 4);
    mmFree(h);
}

TEST_F(ArrayTest, BsearchTable) {
    // The 5 appears twice, at 2 and 3, so that the rows can tell the first match from just any
    // match.
    const int values[] = {1, 3, 5, 5, 7};
    struct Case {
        int key;
        u32 start, count, index;
        int found;
    };
    // For a key that is missing, the index is where it would be inserted: 4 goes to 2, before the
    // first 5, and 9 goes to 5, past the end. A 5 searched from 3 must answer 3 although index 2
    // matches too, and a 1 searched from 1 answers the start.
    const Case cases[] = {
        {5, 0, 5, 2, 1}, {4, 0, 5, 2, 0}, {9, 0, 5, 5, 0},
        {0, 0, 5, 0, 0}, {5, 3, 2, 3, 1},  // the walk back stops at the start
        {1, 1, 4, 1, 0}, {7, 0, 0, 0, 0},  // count 0 answers 0
    };
    Array_t a;
    ArrayPtrCreate(&a, sizeof(int), nullptr, 0);
    ArrayActivate(&a);
    for (u32 i = 0; i < 5; ++i)
        *static_cast<int*>(ArrayOf(&a, i, nullptr)) = values[i];
    for (const Case& c : cases) {
        int found = -1;
        EXPECT_EQ(ArrayBsearch(&a, &c.key, c.start, c.count, CompareInt, &found), c.index) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
        found = -1;
        // The linear search must agree with the binary one on each range that has elements.
        if (c.count) {
            u32 at = ArrayLsearch(&a, &c.key, c.start, c.count, CompareInt, &found);
            EXPECT_EQ(at, c.index) << c.key;
            EXPECT_EQ(found, c.found) << c.key;
        }
    }
    int key = 5;
    int found = 0;
    EXPECT_EQ(ArraySearch(&a, &key, 0, 5, CompareInt, &found), 2u);
    EXPECT_EQ(found, 1);
    key = 6;
    // ArraySearch answers the end of the range, 1 + 4 = 5, for a missing key. That differs from an
    // insertion point, which for 6 would be 4, before the 7.
    EXPECT_EQ(ArraySearch(&a, &key, 1, 4, CompareInt, &found), 5u);
    EXPECT_EQ(found, 0);
    ArrayDeActivate(&a);
    ArrayDestroy(&a, 0);
}

// Over pages the search must still answer the first equal element of the
// range, never one before its start.
TEST_F(ArrayTest, PagedSearchesOverEqualAndDistinctKeys) {
    Array_t a;
    ArrayPtrCreate(&a, sizeof(int), nullptr, 0);
    ArrayActivate(&a);
    // Two long runs, 40000 sevens and then 10000 nines: a binary search lands deep inside a run
    // and has to find its way back to the first equal element.
    for (u32 i = 0; i < 50000; ++i)
        *static_cast<int*>(ArrayOf(&a, i, nullptr)) = i < 40000 ? 7 : 9;
    ASSERT_EQ(a.kind, 0u);
    int key = 7;
    int found = 0;
    // The range covers 30000 to 44999 and begins amid the sevens, so the answer is its own start,
    // not index 0 where the run begins.
    EXPECT_EQ(ArrayBsearch(&a, &key, 30000, 15000, CompareInt, &found), 30000u);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(ArrayBsearch(&a, &key, 1, 49999, CompareInt, &found), 1u);
    key = 8;
    // A key between the two runs belongs at their border, and 10 below belongs at the end of the
    // range, 100 + 49900 = 50000.
    EXPECT_EQ(ArrayBsearch(&a, &key, 0, 50000, CompareInt, &found), 40000u);
    EXPECT_EQ(found, 0);
    key = 10;
    EXPECT_EQ(ArrayBsearch(&a, &key, 100, 49900, CompareInt, &found), 50000u);
    EXPECT_EQ(found, 0);
    key = 9;
    EXPECT_EQ(ArrayLsearch(&a, &key, 35000, 15000, CompareInt, &found), 40000u);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(ArraySearch(&a, &key, 0, 50000, CompareInt, &found), 40000u);
    EXPECT_EQ(found, 1);
    ArrayDeActivate(&a);
    ArrayDestroy(&a, 0);
}

TEST_F(ArrayTest, SortAndDeDupeInOneBlockAndOverPages) {
    for (u32 n : {6u, 60000u}) {
        Array_t a;
        ArrayPtrCreate(&a, sizeof(int), nullptr, 0);
        ArrayActivate(&a);
        // A fixed seed makes a failing run repeatable; the multiplication wraps in 32 bits.
        u32 seed = 12345;
        for (u32 i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            *static_cast<int*>(ArrayOf(&a, i, nullptr)) =
                static_cast<int>((seed >> 8) % (n / 3 + 1));
        }
        // The values lie in 0 to n / 3, so 6 elements share 3 values and 60000 share 20001.
        // Duplicates are therefore certain, which the later check that fewer than n are kept
        // relies on.
        ArrayQsort(&a, n, CompareInt);
        // No value is negative, so -1 passes the first comparison in this loop and in the strict
        // one below.
        int prev = -1;
        for (u32 i = 0; i < n; ++i) {
            int v = 0;
            ArrayGet(&a, i, &v);
            ASSERT_LE(prev, v) << n << " " << i;
            prev = v;
        }
        u32 kept = ArrayDeDupe(&a, n, CompareInt);
        EXPECT_LT(kept, n);
        prev = -1;
        for (u32 i = 0; i < kept; ++i) {
            int v = 0;
            ArrayGet(&a, i, &v);
            // Strictly less: after de-duplication no two neighbours may be equal, while the loop
            // after the sort still allows it.
            ASSERT_LT(prev, v) << n << " " << i;
            prev = v;
        }
        ArrayDeActivate(&a);
        ArrayDestroy(&a, 0);
    }

    // Runs of length 2, 3 and 1, small enough to check the kept elements one by one at the front
    // of the array.
    const int runs[] = {1, 1, 2, 2, 2, 3};
    Array_t b;
    ArrayPtrCreate(&b, sizeof(int), nullptr, 0);
    ArrayActivate(&b);
    for (u32 i = 0; i < 6; ++i)
        *static_cast<int*>(ArrayOf(&b, i, nullptr)) = runs[i];
    EXPECT_EQ(ArrayDeDupe(&b, 6, CompareInt), 3u);
    const int* p = static_cast<const int*>(ArrayOfConst(&b, 0, nullptr));
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 3);
    ArrayDeActivate(&b);
    ArrayDestroy(&b, 0);
}

int g_compares = 0;
// Delegates to CompareInt and counts the calls; the count is set back before each sort that is
// measured.
int CountingCompare(const void* a, const void* b) {
    ++g_compares;
    return CompareInt(a, b);
}

// A range already in order costs one pass of comparisons, in one block and
// over pages alike.
TEST_F(ArrayTest, SortedRangeCostsOnePass) {
    for (u32 n : {6u, 30000u}) {
        Array_t a;
        MakeInts(&a, n);
        ArrayActivate(&a);
        g_compares = 0;
        ArrayQsort(&a, n, CountingCompare);
        // One comparison per neighbouring pair, so 5 for 6 elements. MakeInts already delivers
        // them in ascending order.
        EXPECT_EQ(g_compares, static_cast<int>(n - 1)) << n;
        int v = 0;
        ArrayGet(&a, n - 1, &v);
        EXPECT_EQ(v, static_cast<int>(n - 1));
        ArrayDeActivate(&a);
        ArrayDestroy(&a, 0);
    }
}

// Changes made through a copied window reach the data at the last
// deactivation, unless it is the read-only one.
TEST_F(ArrayTest, WindowChangesAreKeptOrDiscardedAtDeactivation) {
    Array_t a;
    ArrayPtrCreate(&a, 1, nullptr, 0);
    ArrayActivate(&a);
    ArrayMemcpyTo(&a, 0, std::string(30000, 'a').data(), 30000);
    ArrayDeActivate(&a);
    ArraySetGuarantee(&a, 100);
    // The discarding round must come first: it expects the original 'a' at 20050, which the second
    // round overwrites for good.
    for (bool discard : {true, false}) {
        ArrayActivate(&a);
        static_cast<char*>(ArrayOf(&a, 20000, nullptr))[50] = 'Z';
        EXPECT_TRUE(ArrayWindowIsBufferForTests(&a));
        if (discard) {
            ArrayDeActivateRO(&a);
        } else {
            ArrayDeActivate(&a);
        }
        // Activated again before reading, so the byte comes from the stored data and not from the
        // window that was just given up.
        ArrayActivate(&a);
        char c = 0;
        ArrayGet(&a, 20050, &c);
        EXPECT_EQ(c, discard ? 'a' : 'Z');
        ArrayDeActivate(&a);
    }
    ArrayDestroy(&a, 0);
}

TEST_F(ArrayTest, MoveOverlappingRanges) {
    for (u32 n : {100u, 30000u}) {  // one block; pages
        Array_t a;
        MakeInts(&a, n);
        ArrayActivate(&a);
        // Source and target overlap in all but five elements, so a copy in the wrong direction
        // would overwrite elements before they are read. Moving up and then back down covers both
        // directions.
        ArrayMove(&a, 5, 0, n - 5);  // up
        int v = 0;
        for (u32 i = 5; i < n; i += 97) {
            ArrayGet(&a, i, &v);
            ASSERT_EQ(v, static_cast<int>(i - 5)) << n << " " << i;
        }
        ArrayMove(&a, 0, 5, n - 5);  // back down
        // Stops at n - 5, because the last five elements are not written by the second move and
        // keep their shifted values.
        for (u32 i = 0; i < n - 5; i += 89) {
            ArrayGet(&a, i, &v);
            ASSERT_EQ(v, static_cast<int>(i)) << n << " " << i;
        }
        // The target starts at the size of the array, so the move has to grow it by 10; element 9
        // ends up at n + 9.
        ArrayMove(&a, n, 0, 10);  // past the end grows
        EXPECT_GE(ArrayGetSize(&a), n + 10);
        ArrayGet(&a, n + 9, &v);
        EXPECT_EQ(v, 9);
        ArrayDeActivate(&a);
        ArrayDestroy(&a, 0);
    }
}

TEST_F(ArrayTest, ByteCopiesAndStringCopies) {
    std::string text(20000, ' ');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    Array_t a;
    ArrayPtrCreate(&a, 1, nullptr, 0x1000);
    ArrayActivate(&a);
    // Copying 20000 bytes from an offset of 100 goes through more than one page and does not start
    // on a boundary.
    EXPECT_EQ(ArrayMemcpyTo(&a, 100, text.data(), 20000), 20000u);
    std::string back(20000, '\0');
    EXPECT_EQ(ArrayMemcpy(&a, 100, back.data(), 20000, 1), 20000u);
    EXPECT_EQ(back, text);

    // No NUL is written by either string copy.
    ArrayMemcpyTo(&a, 0, "xxxxxxxx", 8);
    EXPECT_EQ(ArrayStrcpyTo(&a, 0, "abc"), 3u);
    char c = 0;
    ArrayGet(&a, 3, &c);
    EXPECT_EQ(c, 'x');
    // The 12 bytes include the NUL, which therefore lies at 30011.
    ArrayMemcpyTo(&a, 30000, "hello world", 12);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Answers the position of the NUL, 30000 + 11, even though only 8 characters fit. The buffer
    // is filled with '#' first so that bytes written beyond the bound would show.
    EXPECT_EQ(ArrayStrcpyFrom(buffer, 8, &a, 30000), 30011u);
    EXPECT_EQ(std::string(buffer, 8), "hello wo");
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ArrayStrcpyFrom(buffer, 4, &a, 30006), 30011u);  // cut at the bound
    EXPECT_EQ(std::string(buffer, 8), "worl####");
    ArrayDeActivate(&a);
    ArrayDestroy(&a, 0);
}

// Sizes past 32 bits fail with an error instead of wrapping into a small
// block and a pointer outside it.
TEST_F(ArrayTest, SizesThatDoNotFitInThirtyTwoBitsFail) {
    Array_t a;
    ArrayPtrCreate(&a, 1, nullptr, 0);
    ArraySetGuarantee(&a, 100);
    ArrayActivate(&a);
    // The index plus 1 plus the guarantee of 100 goes 85 past 2^32, so in 32 bits the wanted size
    // would come out as 85.
    EXPECT_EQ(ArrayOf(&a, 0xFFFFFFF0u, nullptr), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_MEMORY);
    ClearError();
    ArrayDeActivate(&a);
    ArrayDestroy(&a, 0);

    Array_t b;
    ArrayPtrCreate(&b, 16, nullptr, 0);
    ArrayActivate(&b);
    // Here the product overflows: 16 * 0x20000000 is 2^33. The error is cleared after each check
    // so that the next one cannot pass on an old code.
    EXPECT_EQ(ArrayOf(&b, 0x20000000u, nullptr), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_MEMORY);
    ClearError();
    // 700 elements of 16 bytes are 11200 bytes, more than one block takes, so the second overflow,
    // 16 * 0x10000000 = 2^32, is tried on the paged form.
    EXPECT_NE(ArrayOf(&b, 700, nullptr), nullptr);  // paged now
    EXPECT_EQ(ArrayOf(&b, 0x10000000u, nullptr), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_MEMORY);
    ClearError();
    ArrayDeActivate(&b);
    ArrayDestroy(&b, 0);
}

// A read-once array over a given paged handle gives its pages back as the
// window moves forward, and still reads every byte right.
TEST_F(ArrayTest, ReadOnceArrayReleasesConsumedPages) {
    const u32 size = 50000;
    mmHandle data = ArrayHandleAlloc(size, 3);
    ASSERT_EQ(mmGetHType(data), MM_PAGED);
    for (u32 i = 0; i < size; ++i) {
        // 251 is prime, so the pattern does not line up with page sizes that are powers of two,
        // and a swapped page gives wrong bytes.
        u8 b = static_cast<u8>(i % 251);
        mmPut(&b, data, i, 1);
    }
    Array_t a;
    // The array takes over the handle: the test does not free it, and the leak check after
    // ArrayDestroy shows that nothing of it stays behind.
    ArrayPtrCreate(&a, 1, data, 0x1206);
    ArraySetGuarantee(&a, 133);
    u32 i = 0;
    while (i < size) {
        u32 avail = 0;
        const u8* p = static_cast<const u8*>(ArrayOf(&a, i, &avail));
        ASSERT_NE(p, nullptr) << i;
        // Consumes what the window offers and then asks for the next one at i. The second
        // condition is needed because avail may reach beyond the data.
        for (u32 k = 0; k < avail && i < size; ++k, ++i)
            ASSERT_EQ(p[k], i % 251) << i;
    }
    // Checked before the array is destroyed, as it is the moving window that has to release the
    // pages.
    EXPECT_GT(mmGetStateForTests().freeupto, 0u);
    ArrayDestroy(&a, 0);
}

TEST_F(ArrayTest, ReserveCheckFlag) {
    EXPECT_EQ(ArrayCheckReserve(), 1);
    Array_t a;
    ArrayPtrCreate(&a, 1, nullptr, 0x2200);  // activated at creation
    EXPECT_EQ(a.activations, 1);
    EXPECT_NE(ArrayOf(&a, 100, nullptr), nullptr);
    // Destroyed while still activated; that alone must bring the count back to 0.
    ArrayDestroy(&a, 0);
    EXPECT_EQ(a.activations, 0);
}

// ---- spill arrays ---------------------------------------------------------------

class SpillTest : public ArrayTest {
  protected:
    // Points the spill files to a fresh directory for each test, so that FilesInDir counts just
    // the files of the arrays under test. The path is passed with its closing separator.
    void SetUp() override {
        ArrayTest::SetUp();
        dir_ = kvtest::UniqueTempDir("kv_spill_test");
        std::string d = dir_.string();
        d += fs::path::preferred_separator;
        ArraySetSpillDirForTests(d.c_str());
    }
    void TearDown() override {
        fs::remove_all(dir_);
        ArrayTest::TearDown();
    }
    size_t FilesInDir() const {
        size_t n = 0;
        for (auto it = fs::directory_iterator(dir_); it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }
    fs::path dir_;
};

TEST_F(SpillTest, WrittenWindowsReadBackThroughAnAttachedArray) {
    const u32 n = 50000;
    Array_t w;
    ArrayPtrCreate(&w, sizeof(int), nullptr, ARRAY_SPILL);
    ArrayActivate(&w);
    // The inner loop advances i through the whole window, and the next ArrayOf moves on to a new
    // one. Moving away is what makes the array write the filled window to its file.
    for (u32 i = 0; i < n;) {
        u32 avail = 0;
        int* p = static_cast<int*>(ArrayOf(&w, i, &avail));
        ASSERT_NE(p, nullptr);
        for (u32 k = 0; k < avail && i < n; ++k, ++i)
            p[k] = static_cast<int>(i * 5);
    }
    ArrayDeActivate(&w);
    u32 bytes = 0;
    // The handle holds the file's name. From here on the test owns both and has to remove the file
    // and free the handle itself.
    mmHandle name = ArrayDetachSpillFile(&w, &bytes);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(LastErrorCode(), 0u);
    // The file may be larger than the 200000 bytes of elements, so only a lower bound is checked,
    // and the reading array below is expected to take its size from the file.
    EXPECT_GE(bytes, n * sizeof(int));
    ArrayDestroy(&w, 0);
    EXPECT_EQ(FilesInDir(), 1u);  // detached: the file is the caller's

    Array_t r;
    ArrayPtrCreate(&r, sizeof(int), nullptr, ARRAY_SPILL | ARRAY_READONLY);
    EXPECT_EQ(ArrayAttachSpillFile(&r, static_cast<const char*>(mmLock(name))), 1);
    ArrayActivate(&r);
    for (u32 i = 0; i < n; i += 3) {
        const int* p = static_cast<const int*>(ArrayOfConst(&r, i, nullptr));
        ASSERT_NE(p, nullptr) << i;
        ASSERT_EQ(*p, static_cast<int>(i * 5)) << i;
    }
    EXPECT_EQ(ArrayGetSize(&r), bytes / sizeof(int));
    // A read-only spill array cannot grow, so the first index past the file answers null where a
    // writable array would get longer.
    EXPECT_EQ(ArrayOfConst(&r, bytes / sizeof(int), nullptr), nullptr);  // past the end
    ArrayDeActivate(&r);
    ArrayDestroy(&r, 0);
    fs::remove(static_cast<const char*>(mmLock(name)));
    mmFree(name);
}

// A writable spill array reads back what it wrote, so whole-array work
// (here de-duplication) sees every element.
TEST_F(SpillTest, AWritableSpillArrayReadsBackItsOwnWindows) {
    const u32 n = 10000;
    Array_t w;
    ArrayPtrCreate(&w, sizeof(int), nullptr, ARRAY_SPILL);
    ArrayActivate(&w);
    for (u32 i = 0; i < n; ++i)
        *static_cast<int*>(ArrayOf(&w, i, nullptr)) = static_cast<int>(i / 3);
    // The values run from 0 to 9999 / 3 = 3333, each in one run, so (10000 + 2) / 3 = 3334
    // elements remain and element i then holds i.
    EXPECT_EQ(ArrayDeDupe(&w, n, CompareInt), (n + 2) / 3);
    for (u32 i = 0; i < (n + 2) / 3; i += 101) {
        int v = -1;
        ASSERT_EQ(ArrayGet(&w, i, &v), sizeof(int));
        ASSERT_EQ(v, static_cast<int>(i)) << i;
    }
    EXPECT_EQ(LastErrorCode(), 0u);
    ArrayDeActivate(&w);
    ArrayDestroy(&w, 0);
    EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(SpillTest, AnUndetachedSpillFileIsDeletedWithItsArray) {
    Array_t w;
    ArrayPtrCreate(&w, 1, nullptr, ARRAY_SPILL);
    ArrayActivate(&w);
    ArrayMemcpyTo(&w, 0, std::string(30000, 'q').data(), 30000);
    ArrayDeActivate(&w);
    // The deactivation has written the data out, so the file exists while the array does; only
    // ArrayDestroy removes it.
    EXPECT_EQ(FilesInDir(), 1u);
    ArrayDestroy(&w, 0);
    EXPECT_EQ(FilesInDir(), 0u);
}

// When the temporary file cannot be created the window's data is lost: that
// must surface as an error that stays, so searches over the array fail.
TEST_F(SpillTest, AFileThatCannotBeCreatedSetsAnErrorThatStays) {
    // The directories are never created, so any attempt to create a file below them fails.
    std::string missing = (dir_ / "no" / "such" / "dir").string();
    missing += fs::path::preferred_separator;
    ArraySetSpillDirForTests(missing.c_str());
    Array_t w;
    ArrayPtrCreate(&w, sizeof(int), nullptr, ARRAY_SPILL);
    ArrayActivate(&w);
    u32 avail = 0;
    // The first window needs no file yet and works. Element avail is the first one outside it, so
    // asking for it forces the window to be written out, and that is where the failure shows.
    ASSERT_NE(ArrayOf(&w, 0, &avail), nullptr);
    EXPECT_EQ(ArrayOf(&w, avail, nullptr), nullptr);  // the write-back failed
    EXPECT_EQ(LastErrorCode(), ERR_OPEN_FILE);
    EXPECT_EQ(ArrayOf(&w, avail, nullptr), nullptr);  // and keeps failing
    EXPECT_EQ(LastErrorCode(), ERR_OPEN_FILE);
    ClearError();
    // Gives up the window without writing it; an ordinary deactivation would try the missing
    // directory again.
    ArrayDeActivateRO(&w);
    u32 bytes = 0;
    EXPECT_EQ(ArrayDetachSpillFile(&w, &bytes), nullptr);
    ArrayDestroy(&w, 0);
}

// Spill files are created exclusively: a name that exists is never opened.
TEST_F(SpillTest, ExistingFilesAreNeverReused) {
    Array_t w;
    ArrayPtrCreate(&w, 1, nullptr, ARRAY_SPILL);
    ArrayActivate(&w);
    ArrayMemcpyTo(&w, 0, "abc", 3);
    ArrayDeActivate(&w);
    u32 bytes = 0;
    mmHandle name = ArrayDetachSpillFile(&w, &bytes);
    ArrayDestroy(&w, 0);
    ASSERT_NE(name, nullptr);
    std::string used = static_cast<const char*>(mmLock(name));
    mmFree(name);

    // Occupy the next names the counter would give.
    std::string stem = used.substr(0, used.rfind('_') + 1);
    // The name ends in "_", a hexadecimal counter and ".tmp"; stoul stops at the dot. For
    // "_1f.tmp" the counter is 31, and the loop below takes the names ending in 20, 21 and 22.
    u32 counter = static_cast<u32>(std::stoul(used.substr(stem.size()), nullptr, 16));
    for (u32 k = 1; k <= 3; ++k) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", counter + k);
        std::FILE* f = std::fopen((stem + hex + ".tmp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("keep", f);
        std::fclose(f);
    }
    Array_t v;
    ArrayPtrCreate(&v, 1, nullptr, ARRAY_SPILL);
    ArrayActivate(&v);
    ArrayMemcpyTo(&v, 0, "xyz", 3);
    ArrayDeActivate(&v);
    // No error means that the array got past the occupied names and found a free one for its file.
    EXPECT_EQ(LastErrorCode(), 0u);
    ArrayDestroy(&v, 0);
    for (u32 k = 1; k <= 3; ++k) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", counter + k);
        std::FILE* f = std::fopen((stem + hex + ".tmp").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Zero-filled and longer than the 4 bytes expected, so the text ends in a NUL for the
        // comparison, and a file that had grown would show up in the count.
        char text[8] = {};
        EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u);
        std::fclose(f);
        EXPECT_STREQ(text, "keep");
    }
    fs::remove(used);
}

}  // namespace
