// Memory manager: handles, charges, resizing, paged access, figures, the
// log and the fatal ends. Notifiers and the adaptive budget are in
// mm_notify_test.cpp.
#include "core/runtime/mm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime/tests/mm_test_support.h"

namespace {

using mmtest::MemoryTest;

// ---- charges and sizes --------------------------------------------------------

struct ChargeCase {
    u32 size;
    u32 flags;
    // A page size of 0 or MM_PAGE_FIT asks the manager to choose; the rows for single blocks pass
    // 0.
    i32 pageSize;
    u32 expectedSize;    // mmGetSize
    // In the rows below, a single block costs its size plus 12, and a paged handle costs (page
    // size + 4) for each page plus 12.
    u32 expectedCharge;  // growth of net use
    // The value mmGetHType answers: 1 for paged handles, 2 for single blocks.
    u32 expectedType;
};

// The expected page count is size / page size + 1, so an exact multiple still gets one more page.
// With MM_PAGE_FIT, 100 bytes give pages of 100 and 100 / 100 + 1 = 2 of them, hence a size of
// 200. 16385 bytes are above the 8192 limit and give 16385 / 8192 + 1 = 3 pages of 8192.
TEST_F(MemoryTest, ChargesAndSizesFollowTheKindAndPageSize) {
    const ChargeCase cases[] = {
        {0, MM_SINGLE, 0, 0, 12, 2},
        {1, MM_SINGLE, 0, 1, 13, 2},
        {5000, MM_SINGLE | MM_ZEROFILL, 0, 5000, 5012, 2},
        // page size -1: the size itself up to 8192
        {100, MM_PAGED, MM_PAGE_FIT, 200, (100 + 4) * 2 + 12, 1},
        {8192, MM_PAGED, MM_PAGE_FIT, 16384, (8192 + 4) * 2 + 12, 1},
        {0, MM_PAGED, MM_PAGE_FIT, 8192, (8192 + 4) * 1 + 12, 1},
        {16385, MM_PAGED, MM_PAGE_FIT, 24576, (8192 + 4) * 3 + 12, 1},
        // page size 0 is 8192; other values are used as they are
        {100, MM_PAGED, 0, 8192, 8196 + 12, 1},
        {10000, MM_PAGED, 4096, 12288, (4096 + 4) * 3 + 12, 1},
    };
    for (const ChargeCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "size " << c.size << " flags " << c.flags << " page " << c.pageSize);
        // Taken anew for each row, so the charge is measured against whatever is already alive in
        // the process.
        const u32 before = mmNBytes(MM_NB_USED);
        mmHandle h = mmAlloc(c.size, c.flags, 3, c.pageSize);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(mmGetSize(h), c.expectedSize);
        EXPECT_EQ(mmGetHType(h), c.expectedType);
        EXPECT_EQ(mmNBytes(MM_NB_USED) - before, c.expectedCharge);
        EXPECT_EQ(reinterpret_cast<uptr>(h) % 16, 0u) << "data must be 16-byte aligned";
        // The handle is itself the address of the data, so locking answers the same pointer. Other
        // tests rely on this when they copy straight into a single block or read a paged handle as
        // its page table.
        EXPECT_EQ(mmLock(h), h);
        EXPECT_EQ(mmGetPtr(h), h);
        mmFree(h);
        // Freeing has to give back the whole charge, including the 12 bytes and the 4 per page,
        // not just the size that was asked for.
        EXPECT_EQ(mmNBytes(MM_NB_USED), before);
    }
}

TEST_F(MemoryTest, ZeroFillAndUntouchedPagesReadAsZeros) {
    mmHandle block = mmAlloc(300, MM_SINGLE | MM_ZEROFILL, 0, 0);
    // Filled with a non-zero value first, so the zeros compared below can only have come from the
    // block.
    std::vector<unsigned char> bytes(300, 0xAA);
    std::memcpy(bytes.data(), block, 300);
    EXPECT_EQ(bytes, std::vector<unsigned char>(300, 0));

    // 20000 / 8192 + 1 = 3 pages, which is why entries 0 to 2 of the table are looked at below.
    mmHandle paged = mmAlloc(20000, MM_PAGED, 0, 0);
    u32 left = 0;
    // Offset 8292 lies 100 bytes into page 1. The third argument receives the bytes from the
    // returned pointer to the end of that page, 8192 - 100 = 8092, so p[left - 1] is the page's
    // last byte.
    auto* p = static_cast<unsigned char*>(mmLockPage(paged, 8192 + 100, &left));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(left, 8192u - 100);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[left - 1], 0);
    // The page table: page 1 is taken, pages 0 and 2 are not.
    void** table = static_cast<void**>(mmLock(paged));
    EXPECT_EQ(table[0], nullptr);
    EXPECT_NE(table[1], nullptr);
    EXPECT_EQ(table[2], nullptr);
    // A page never moves while it lives.
    EXPECT_EQ(mmLockPage(paged, 8192), table[1]);
    mmFree(block);
    mmFree(paged);
}

TEST_F(MemoryTest, AllocFriendAndDuplicateKeepTheKind) {
    mmHandle paged = mmAlloc(10000, MM_PAGED, 0, 4096);
    const char text[] = "across the page boundary";
    // The text is 25 bytes with its terminator: 5 land at the end of page 0 and 20 at the start of
    // page 1. The handle has 10000 / 4096 + 1 = 3 pages, so page 2 stays untouched for the check
    // on the copy.
    mmPut(text, paged, 4096 - 5, sizeof text);

    // The friend takes over the kind and the page size but not the length: 100 bytes need one page
    // of 4096.
    mmHandle friendHandle = mmAllocFriend(paged, 100);
    EXPECT_EQ(mmGetHType(friendHandle), 1u);
    EXPECT_EQ(mmGetSize(friendHandle), 4096u);

    mmHandle copy = mmDuplicate(paged);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(mmGetSize(copy), mmGetSize(paged));
    char back[sizeof text] = {};
    mmGet(back, copy, 4096 - 5, sizeof text);
    EXPECT_STREQ(back, text);
    // Pages the original never touched stay untouched in the copy.
    EXPECT_EQ(static_cast<void**>(mmLock(copy))[2], nullptr);

    mmHandle block = mmAlloc(6, MM_SINGLE, 0, 0);
    std::memcpy(block, "hello", 6);
    // A duplicate carries the contents over, whereas the friend made below only shares the kind
    // and has a size of its own.
    mmHandle blockCopy = mmDuplicate(block);
    EXPECT_EQ(mmGetHType(blockCopy), 2u);
    EXPECT_STREQ(static_cast<char*>(blockCopy), "hello");
    mmHandle blockFriend = mmAllocFriend(block, 10);
    EXPECT_EQ(mmGetHType(blockFriend), 2u);
    for (mmHandle h : {paged, friendHandle, copy, block, blockCopy, blockFriend})
        mmFree(h);
}

// ---- resizing -----------------------------------------------------------------

TEST_F(MemoryTest, SingleBlocksShrinkOnlyForLargeStepsAndGrowInSteps) {
    struct Case {
        // expectedSize is what the resulting handle reports, and expectedSizeSet is what mmSizeSet
        // answers right after the call.
        u32 from, to, expectedSize, expectedSizeSet;
    };
    // Growth is rounded up: 5 becomes 16, 20 becomes 32, 600 becomes 1024, while 512 already sits
    // on a step. Larger sizes do not double, as 5001 goes to 5120. A shrink from 5000 to 3000
    // saves only 2000 bytes and is ignored; one to 2000 saves 3000 and is carried out without
    // rounding.
    const Case cases[] = {
        {5000, 3000, 5000, 5000},  // less than 2048 smaller: kept
        {5000, 2000, 2000, 2000},  // shrinks to exactly the size
        {5000, 5000, 5000, 5000}, {0, 5, 16, 16},       {0, 20, 32, 32},
        {0, 600, 1024, 1024},     {100, 512, 512, 512}, {5000, 5001, 5120, 5120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        mmHandle h = mmAlloc(c.from, MM_SINGLE | MM_ZEROFILL, 0, 0);
        // Rows that start at size 0 have no room for the marker, so it is written and checked only
        // from 4 bytes up.
        if (c.from >= 4)
            std::memcpy(h, "abcd", 4);
        const u32 used = mmNBytes(MM_NB_USED);
        mmHandle r = mmSetSize(h, c.to);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(mmGetSize(r), c.expectedSize);
        EXPECT_EQ(mmSizeSet(), c.expectedSizeSet);
        // The fixed 12 bytes are in both charges and cancel out: going from 5000 to 5120 raises
        // net use by exactly 120.
        EXPECT_EQ(mmNBytes(MM_NB_USED), used - c.from + c.expectedSize);
        if (c.from >= 4) {
            EXPECT_EQ(std::memcmp(r, "abcd", 4), 0);
        }
        // The block must stay where it is when its size does not change. In the other rows it may
        // move, so the returned handle is the one used from here on.
        if (c.expectedSize == c.from) {
            EXPECT_EQ(r, h);
        }
        mmFree(r);
    }
}

TEST_F(MemoryTest, PagedResizeKeepsPagesAndChargesTheNewCount) {
    mmHandle h = mmAlloc(100, MM_PAGED, 0, 1000);  // 1 page
    // 999 / 1000 + 1 is still one page, so the same handle comes back and mmSizeSet reports the
    // whole page, 1000.
    EXPECT_EQ(mmSetSize(h, 999), h) << "same page count: unchanged";
    EXPECT_EQ(mmSizeSet(), 1000u);

    mmPut("first", h, 0, 6);
    const u32 used = mmNBytes(MM_NB_USED);
    // 3500 / 1000 + 1 = 4 pages, so the size becomes 4000 and the charge grows by three pages of
    // 1004 bytes each.
    mmHandle grown = mmSetSize(h, 3500);  // 4 pages
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(mmGetSize(grown), 4000u);
    EXPECT_EQ(mmSizeSet(), 4000u);
    EXPECT_EQ(mmNBytes(MM_NB_USED), used + 3 * (1000 + 4));
    // Offset 3990 is in page 3, past the old end. It also makes that page a taken one, so the
    // shrink below has real memory to give back.
    mmPut("last", grown, 3990, 5);
    char back[6] = {};
    mmGet(back, grown, 0, 6);
    EXPECT_STREQ(back, "first");

    mmHandle shrunk = mmSetSize(grown, 10);  // 1 page: the others are given back
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(mmGetSize(shrunk), 1000u);
    // Back at the one-page figure, although one of the dropped pages had been written to.
    EXPECT_EQ(mmNBytes(MM_NB_USED), used);
    mmGet(back, shrunk, 0, 6);
    EXPECT_STREQ(back, "first");
    mmFree(shrunk);
}

// ---- paged access -------------------------------------------------------------

TEST_F(MemoryTest, GetPutAndCopyCrossPagesOfEveryKind) {
    std::vector<unsigned char> pattern(10000);
    // Neighbouring values differ by 7 and the sequence repeats only after 256 bytes, so data
    // shifted by a few bytes at a page edge does not compare equal.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<unsigned char>(i * 7 + 3);

    // This gives 3 pages of 4096 and 5 of 3000, so the page edges of the two handles fall at
    // different places in the copied range.
    mmHandle a = mmAlloc(12000, MM_PAGED, 0, 4096);
    mmHandle b = mmAlloc(12000, MM_PAGED, 0, 3000);
    mmHandle s = mmAlloc(12000, MM_SINGLE, 0, 0);
    // Bytes 1000 to 10999 touch all three pages of the handle.
    EXPECT_EQ(mmPut(pattern.data(), a, 1000, 10000), 10000u);

    // The arguments are destination and offset, then source and offset, then length. Each copy
    // reads what an earlier one wrote, so an error in one step carries through to the comparisons
    // at the end.
    mmCopy(b, 7, a, 1000, 10000);  // paged to paged, different page sizes
    mmCopy(s, 13, b, 7, 10000);    // paged to single
    mmCopy(a, 500, s, 13, 10000);  // single to paged
    // The source is bytes 13 to 10012 and the target bytes 0 to 9999 of the same block, so the
    // copy has to cope with overlap as memmove does.
    mmCopy(s, 0, s, 13, 10000);    // single to single, overlapping

    std::vector<unsigned char> back(10000);
    mmGet(back.data(), b, 7, 10000);
    EXPECT_EQ(back, pattern);
    EXPECT_EQ(std::memcmp(s, pattern.data(), 10000), 0);
    mmGet(back.data(), a, 500, 10000);
    EXPECT_EQ(back, pattern);
    for (mmHandle h : {a, b, s})
        mmFree(h);
}

// The fixture's assertion handler only counts and returns, so each refused call runs on to its
// return value: null from mmLockPage, 0 from mmGet and mmPut.
TEST_F(MemoryTest, AccessPastTheHandleIsAssertedAndDoesNothing) {
    mmHandle paged = mmAlloc(5000, MM_PAGED, 0, 4096);  // 2 pages: 8192 bytes
    mmHandle block = mmAlloc(10, MM_SINGLE, 0, 0);
    char buffer[64] = {};

    // Offset 8192 would be the first byte of page 2, but the handle has only pages 0 and 1.
    EXPECT_EQ(mmLockPage(paged, 8192), nullptr);
    EXPECT_EQ(asserts(), 1);
    EXPECT_NE(lastAssert().find("page 2"), std::string::npos) << lastAssert();
    // 8190 + 3 = 8193 is one byte too far, and nothing is transferred, not even the two bytes that
    // would fit.
    EXPECT_EQ(mmGet(buffer, paged, 8190, 3), 0u);
    EXPECT_EQ(mmPut(buffer, paged, 0xFFFFFFF0u, 32), 0u);  // offset + length wraps
    EXPECT_EQ(mmGet(buffer, block, 5, 6), 0u);
    // The source range ends at 8011 and fits; it is the 10-byte target that is too small. Both
    // sides of a copy are checked.
    mmCopy(block, 0, paged, 8000, 11);
    EXPECT_EQ(asserts(), 5);

    EXPECT_NE(mmLockPage(paged, 8191), nullptr);  // the last byte is fine
    EXPECT_EQ(mmGet(buffer, block, 0, 10), 10u);
    EXPECT_EQ(asserts(), 5);
    mmFree(paged);
    mmFree(block);
}

TEST_F(MemoryTest, FreeUptoReleasesWholePagesAndLowersNetUseOnly) {
    // 65536 is an exact multiple of 8192, so the handle gets 9 pages. The last check of this test
    // counts on that number.
    mmHandle h = mmAlloc(8 * 8192, MM_PAGED, 0, 0);
    for (u32 page = 0; page < 5; ++page) {
        if (page != 1)
            mmLockPage(h, page * 8192);  // page 1 stays untouched
    }
    const mmStateForTests before = mmGetStateForTests();
    // The offset lies 10 bytes into page 3, so pages 0 to 2 are wholly below it and can go.
    mmFreeUpto(h, 3 * 8192 + 10);
    const mmStateForTests after = mmGetStateForTests();
    // The release is booked in freeupto and leaves vmused alone; net use is the difference of the
    // two.
    EXPECT_EQ(after.vmused, before.vmused);
    EXPECT_EQ(after.freeupto - before.freeupto, 2u * 8192) << "pages 0 and 2 were taken; 1 was not";
    EXPECT_EQ(mmNBytes(MM_NB_USED), before.vmused - before.freeupto - 2 * 8192);
    void** table = static_cast<void**>(mmLock(h));
    EXPECT_EQ(table[1], nullptr);
    EXPECT_NE(table[3], nullptr) << "page 3 holds the offset: kept";

    mmFree(h);
    // The final free has to settle both counters: the 16384 bytes booked as released leave
    // freeupto, and the full charge of 9 pages leaves vmused.
    EXPECT_EQ(mmGetStateForTests().freeupto, before.freeupto);
    EXPECT_EQ(mmGetStateForTests().vmused, before.vmused - (8192 + 4) * 9 - 12);
}

TEST_F(MemoryTest, LockingAReleasedPageIsAssertedAndGivesAFreshPage) {
    const u32 released = mmGetStateForTests().freeupto;
    mmHandle h = mmAlloc(3 * 8192, MM_PAGED, 0, 0);
    mmPut("x", h, 0, 1);
    // Releases page 0 only, the page holding the 'x' written just before.
    mmFreeUpto(h, 8192);
    // Starts as neither 'x' nor zero, so the zero found later shows that a fresh page was really
    // read.
    char c = 'q';
    mmGet(&c, h, 0, 1);
    EXPECT_EQ(asserts(), 1);
    EXPECT_EQ(c, 0);
    // Taking the page again undoes the booking made by its release.
    EXPECT_EQ(mmGetStateForTests().freeupto, released);
    mmFree(h);
}

// ---- figures ------------------------------------------------------------------

TEST_F(MemoryTest, FiguresComeFromBudgetAndNetUse) {
    // Keeps net use above zero, so the used figure cannot be mistaken for an empty one.
    mmHandle h = mmAlloc(1000, MM_SINGLE, 0, 0);
    const u32 total = mmGetStateForTests().total;
    const u32 used = mmGetStateForTests().vmused - mmGetStateForTests().freeupto;
    struct Case {
        u32 flags, expected;
    };
    // The bit 0x100 stands for what is left of the budget, and 0x200 or 0x400 for net use, counted
    // once if both are set. 0x300 therefore adds up to the whole budget. Other bits change
    // nothing: 0x10F answers as 0x100 does, and 0x800 alone gives 0.
    const Case cases[] = {
        {0x100, total - used}, {0x300, total}, {0x700, total}, {0x200, used},         {0x600, used},
        {0x400, used},         {0x800, 0},     {0, 0},         {0x10F, total - used}, {0x40F, used},
        {0x902, total - used},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mmNBytes(c.flags), c.expected) << std::hex << c.flags;
    mmFree(h);
}

TEST_F(MemoryTest, ConstantAndEmptyExports) {
    EXPECT_EQ(mmDefaultPageSize(), 8192u);
    EXPECT_EQ(mmMaxPageSize(7), 8192u);
    EXPECT_EQ(mmNMMPageSize(), 8192u);
    EXPECT_EQ(mmArrayFootprint(1), 8192u);
    EXPECT_EQ(mmMaxLockSize(), 0xFFFFFFFFu);
    mmHandle h = mmAlloc(10, MM_SINGLE, 0, 0);
    // These calls take a live handle and leave it as it was: it still locks to the same address
    // and is freed normally afterwards.
    mmUnlock(h);
    mmUnlockRO(h);
    mmUnlockPage(h, 0);
    mmDiscard(h);
    mmMRU(h);
    mmLRU(h);
    EXPECT_EQ(mmLock(h), h);
    mmFree(h);
}

// ---- exhaustion and overflow --------------------------------------------------

TEST_F(MemoryTest, HeapRefusalIsFatalUnlessTheCallerAskedForZero) {
    mmtest::FailingHeap heap;
    heap.failAll = true;

    // The fatal end goes through the reaper, which the fixture replaces by one that throws, so the
    // test can carry on.
    EXPECT_THROW(mmAlloc(100, MM_SINGLE, 0, 0), mmtest::FatalEnd);
    EXPECT_EQ(fatalCode(), ERR_MEMORY);
    resetFatal();

    // mmTAlloc asks for the soft failure by itself; mmDontDie asks for it on behalf of the next
    // call.
    EXPECT_EQ(mmTAlloc(100, MM_SINGLE, 0, 0), nullptr);
    mmDontDie();
    EXPECT_EQ(mmAlloc(100, MM_PAGED, 0, 0), nullptr);
    // The flag served one call: the next refusal is fatal again.
    EXPECT_THROW(mmAlloc(100, MM_SINGLE, 0, 0), mmtest::FatalEnd);
    resetFatal();

    // A page that cannot be had is always fatal.
    heap.failAll = false;
    // Succeeds without taking a page, as pages are had only when first locked. That is how the
    // refusal can be moved to mmLockPage.
    mmHandle paged = mmAlloc(100, MM_PAGED, 0, 0);
    heap.failAll = true;
    mmDontDie();
    EXPECT_THROW(mmLockPage(paged, 0), mmtest::FatalEnd);
    resetFatal();
    heap.failAll = false;
    mmFree(paged);
    // None of the refused requests may leave a charge behind.
    EXPECT_EQ(mmNBytes(MM_NB_USED), base);
}

TEST_F(MemoryTest, DontDieServesTheWholeCallEvenAfterTheBudgetCheck) {
    // Over budget, the budget check lets the request through because the
    // heap could still meet it (its probe passes); the heap then refuses the
    // block itself. The caller asked for a soft failure: 0, not a fatal end.
    mmtest::InitWith({{"MM.VM_DESIRED", budget(1000)}, {"MM.VM_MEMADJUST", "0"}});
    // Takes 512 of the 1000 bytes, so the 2000 asked for below go over the budget.
    mmHandle h = mmAlloc(500, MM_SINGLE, 0, 0);
    std::memcpy(h, "kept", 5);
    {
        mmtest::FailingHeap heap;
        heap.failAll = true;
        // Lets exactly one heap call through, the probe, and refuses the one after it.
        heap.passFirst = 1;
        EXPECT_EQ(mmTAlloc(2000, MM_SINGLE, 0, 0), nullptr);
        // The first request used up the single pass, so it is set again for the resize.
        heap.passFirst = 1;
        mmDontDie();
        EXPECT_EQ(mmSetSize(h, 5000), h) << "refused: the old handle, unchanged";
    }
    EXPECT_EQ(mmGetSize(h), 500u);
    EXPECT_STREQ(static_cast<char*>(h), "kept");
    // Only the first block's 500 + 12 bytes are still charged, so both refused requests took their
    // charges back.
    EXPECT_EQ(mmNBytes(MM_NB_USED), base + 512);
    mmFree(h);
}

TEST_F(MemoryTest, XAllocJumpsToTheTrapWithTheExhaustionCode) {
    mmtest::FailingHeap heap;
    heap.failAll = true;
    // The 1 says that control left through the error trap. The reaper is not reached, as its
    // exception would have come out here instead.
    EXPECT_EQ(mmtest::RunInTrap([] { mmXAlloc(64, MM_SINGLE, 0, 0); }), 1);
    EXPECT_EQ(mmtest::PendingCode(), ERR_MEMORY);
}

TEST_F(MemoryTest, SizesWhoseChargeOverflowsAreExhaustionNotTinyBlocks) {
    struct Case {
        u32 size, flags;
        i32 pageSize;
    };
    // Worked in 32 bits, 0xFFFFFFF5 + 12 comes to 1, 20 * 2^28 to 2^30 and 4100 * 2^20 to 4 MiB. A
    // heap asked for such amounts could well supply them, so the overflow has to be noticed before
    // the heap is asked. No refusing heap is installed here.
    const Case cases[] = {
        {0xFFFFFFFFu, MM_SINGLE, 0},                                 // size + 12 wraps
        {0xFFFFFFF5u, MM_SINGLE, 0},   {0xFFFFFFF0u, MM_PAGED, 16},  // (16 + 4) * 2^28 pages
        {0xFFFFFFFFu, MM_PAGED, 4096},                               // 2^20 pages of 4100
        {0xFFFFFFFFu, MM_PAGED, 1},                                  // page count itself wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.size << " page " << c.pageSize);
        EXPECT_EQ(mmTAlloc(c.size, c.flags, 0, c.pageSize), nullptr);
        EXPECT_THROW(mmAlloc(c.size, c.flags, 0, c.pageSize), mmtest::FatalEnd);
        EXPECT_EQ(fatalCode(), ERR_MEMORY);
        resetFatal();
        EXPECT_EQ(mmNBytes(MM_NB_USED), base);
    }

    // Growth by mmSetSize: rounding and the charge must not wrap either.
    mmHandle h = mmAlloc(100, MM_SINGLE, 0, 0);
    std::memcpy(h, "kept", 5);
    mmDontDie();
    // Rounding this size up to the next step goes past 2^32, so the request must be refused before
    // a small wrapped size is used.
    EXPECT_EQ(mmSetSize(h, 0xFFFFFFFBu), h) << "refused in don't-die mode: unchanged";
    EXPECT_EQ(mmGetSize(h), 100u);
    // The resize before has used up the don't-die request, so this one is fatal.
    EXPECT_THROW(mmSetSize(h, 0xFFFFFFFFu), mmtest::FatalEnd);
    resetFatal();
    EXPECT_STREQ(static_cast<char*>(h), "kept");
    EXPECT_EQ(mmNBytes(MM_NB_USED), base + 112);
    mmFree(h);
}

// ---- handle checks ------------------------------------------------------------

TEST_F(MemoryTest, FreeAndResizeOfANonHandleFailLoudly) {
#ifdef NDEBUG
    GTEST_SKIP() << "handle magic is checked in debug builds";
#else
    alignas(16) unsigned char fake[64] = {};
    // The pointer has the alignment of a real handle and 32 zeroed bytes of the buffer in front of
    // it, so looking just before it stays inside the array.
    void* notAHandle = fake + 32;
    mmFree(notAHandle);
    EXPECT_EQ(asserts(), 1);
    // Unlike a resize refused for lack of memory, which answers the old handle, this one answers
    // null.
    EXPECT_EQ(mmSetSize(notAHandle, 10), nullptr);
    EXPECT_EQ(asserts(), 2);
    EXPECT_NE(lastAssert().find("not a live memory handle"), std::string::npos);
    mmFree(nullptr);  // null is ignored
    EXPECT_EQ(asserts(), 2);
#endif
}

// ---- start, log, reserve --------------------------------------------------------

TEST_F(MemoryTest, InitReadsTheSettingsAndDefaults) {
    // With no items stored, the values below are the built-in defaults; 8388608 is 8 MiB.
    mmtest::InitWith({});
    mmStateForTests s = mmGetStateForTests();
    EXPECT_EQ(s.total, 8388608u);
    EXPECT_EQ(s.floor, 8388608u);
    EXPECT_TRUE(s.adjust);
    EXPECT_FALSE(s.useTime);
    EXPECT_EQ(s.debugLevel, 0u);
    EXPECT_EQ(mmNBytes(MM_NB_USED), base) << "the start's configuration object is freed";

    // Puts the manager back to its starting state before a second mmInit with other settings.
    mmResetForTests();
    // The budget may be given in hexadecimal: 0x100000 is read as 1048576, and the floor follows
    // it.
    mmtest::InitWith(
        {{"MM.VM_DESIRED", "0x100000"}, {"MM.VM_USETIME", "1"}, {"MM.VM_MEMADJUST", "0"}});
    s = mmGetStateForTests();
    EXPECT_EQ(s.total, 0x100000u);
    EXPECT_EQ(s.floor, 0x100000u);
    EXPECT_FALSE(s.adjust);
    EXPECT_TRUE(s.useTime);
}

TEST_F(MemoryTest, LogIsWrittenOnlyAtANonZeroDebugLevel) {
    // The log is opened under a relative name, so it lands in this scratch directory.
    mmtest::TempCwd dir;
    mmtest::InitWith({});
    mmLogMsg("never %d\n", 1);
    mmDebug(1);
    EXPECT_FALSE(std::filesystem::exists("vxmm$$$$.log"));

    mmResetForTests();
    mmtest::InitWith({{"MM.DEBUG_LEVEL", "2"}});
    mmLogMsg("hello %d\n", 42);
    mmDebug(0x780, 5);  // no report, only a flush
    // rfind with position 0 answers 0 only if the text begins with the message, so nothing is
    // written ahead of it.
    EXPECT_EQ(mmtest::ReadFile("vxmm$$$$.log").rfind("hello 42", 0), 0u);
    mmDebug(1);
    const std::string log = mmtest::ReadFile("vxmm$$$$.log");
    EXPECT_NE(log.find("*** MM Statistics ***"), std::string::npos) << log;
    EXPECT_NE(log.find("Total Real+Disk   : 8388608"), std::string::npos) << log;
    mmResetForTests();  // closes the log before the directory goes
}

TEST_F(MemoryTest, ReserveIsRecordedWhenItCanBeHad) {
    mmtest::InitWith({{"MM.VM_DESIRED", budget(1000000)}});
    EXPECT_EQ(mmSetReserve(0, 250 * 1024, 0, 999), 1);
    // a and c start at 7 so that the zeros checked below must have been written by the call.
    u32 a = 7, reserve = 0, c = 7, max = 0;
    mmGetReserve(&a, &reserve, &c, &max);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(reserve, 250u * 1024);
    EXPECT_EQ(mmNBytes(MM_NB_USED), base) << "the probe is given back at once";

    // When even the heap refuses, the reserve is what is left of the budget.
    mmtest::FailingHeap heap;
    heap.failAll = true;
    // The budget is base + 1000000 and net use is base, so 1000000 is left. The call answers 0 but
    // still records that amount, along with the new maximum.
    EXPECT_EQ(mmSetReserve(0, 2000000, 0, 3000000), 0);
    // Null is accepted for figures the caller does not want.
    mmGetReserve(nullptr, &reserve, nullptr, &max);
    EXPECT_EQ(reserve, 1000000u);
    EXPECT_EQ(max, 3000000u);
}

}  // namespace
