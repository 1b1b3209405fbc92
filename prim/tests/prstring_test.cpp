/*
 * Checks strings, number ranges, memory handles and the environment chain, largely by comparing
 * results with literal values or tables of cases. The string fixture balances allocator blocks
 * around each test. The handle fixture builds on it and adds a fake core memory manager whose
 * block count must come back to zero. The handle mode and the core table are shared by all
 * handles, so that fixture resets them both before and after a test. Tests of memory shortage
 * build their starting objects first, then make the allocator refuse, and lift the refusal
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "prim/prim.h"

namespace {

// Copies by size rather than up to the NUL, so that embedded and trailing zero bytes take part in
// the comparison.
std::string Str(const prString& s) {
    return std::string(s.GetPtr(), s.GetSize());
}

class PrStringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prAllocResetForTests();
        live_ = prAllocLiveBlocks();
    }
    void TearDown() override {
        prAllocResetForTests();
        EXPECT_EQ(live_, prAllocLiveBlocks()) << "blocks leaked";
    }
    long live_ = 0;
};

TEST_F(PrStringTest, ConstructorsAndEmptyText) {
    prString empty;
    EXPECT_NE(nullptr, empty.GetPtr());
    EXPECT_STREQ("", empty.GetPtr());
    EXPECT_EQ(0u, empty.References());
    EXPECT_STREQ("", prString(nullptr).GetPtr());
    EXPECT_EQ("abc", Str(prString("abcdef", 3)));
    EXPECT_EQ("abcdef", Str(prString("abcdef")));
    EXPECT_EQ(std::string("a\0b", 3), Str(prString("a\0b", 3)));
    EXPECT_EQ("xxxx", Str(prString('x', 4)));
    EXPECT_EQ("", Str(prString('x', 0)));
    EXPECT_EQ("0", Str(prString(0ul)));
    // The largest 32-bit value must print without a sign, even where unsigned long has only 32
    // bits.
    EXPECT_EQ("4294967295", Str(prString(4294967295ul)));
}

TEST_F(PrStringTest, CopiesShareUntilOneChanges) {
    prString a("shared");
    prString b(a);
    prString c;
    c = b;
    EXPECT_EQ(3u, a.References());
    EXPECT_EQ(a.GetPtr(), c.GetPtr());
    // The change moves c to its own buffer, so the count seen through a falls from 3 to 2; the
    // SetAt on b below brings it to 1.
    c += "!";
    EXPECT_EQ("shared!", Str(c));
    EXPECT_EQ("shared", Str(a));
    EXPECT_EQ(2u, a.References());
    ASSERT_TRUE(b.SetAt(0, 'S'));
    EXPECT_EQ("Shared", Str(b));
    EXPECT_EQ("shared", Str(a));
    b.DestroyBuffer();
    EXPECT_EQ("", Str(b));
    EXPECT_EQ(1u, a.References());
    // Here a is the sole owner, so an assignment that released the old buffer before taking the
    // new reference would free the text it is about to keep.
    a = a;  // self-assignment keeps the text
    EXPECT_EQ("shared", Str(a));
}

TEST_F(PrStringTest, AppendingAndConcatenation) {
    prString s("ab");
    s += prString("cd");
    s += "ef";
    s += 42ul;
    EXPECT_EQ("abcdef42", Str(s));
    // From position 7 to the end gives 789, and the next call adds the single byte y. A start past
    // the end still answers 1, unlike Replace and Ins, which refuse it.
    ASSERT_TRUE(s.AppendSubstring(prString("0123456789"), 7));
    ASSERT_TRUE(s.AppendSubstring(prString("xyz"), 1, 1));
    ASSERT_TRUE(s.AppendSubstring(prString("xyz"), 5, 1));  // past the end: nothing
    EXPECT_EQ("abcdef42789y", Str(s));
    EXPECT_EQ("a-b", Str(prString("a") + "-" + prString("b")));
    EXPECT_EQ("x1", Str("x" + prString("1")));
    // Appending a string's own text to itself.
    prString self("abc");
    // The source lies inside the buffer being changed. If the append needs a larger buffer, the
    // bytes must be copied before the old one is released.
    ASSERT_TRUE(self.Append(self.GetPtr(), 2));
    EXPECT_EQ("abcab", Str(self));
    // Starts without a buffer and adds one byte at a time, so growth is crossed repeatedly.
    prString grow;
    for (int i = 0; i < 200; ++i)
        grow += "z";
    EXPECT_EQ(200u, grow.GetSize());
}

TEST_F(PrStringTest, ReplaceInsertAndSetSize) {
    // The rows probe the borders of start and length. With hello, removing 100 bytes from 3 is cut
    // to the two that are left, giving hel + p!. Start 5 equals the size and appends, while start
    // 6 is past the end, answers 0 and changes nothing.
    struct Case {
        const char* start;
        unsigned at, remove;
        const char* text;
        int ok;
        const char* result;
    } cases[] = {
        {"hello world", 6, 5, "there", 1, "hello there"},
        {"hello", 1, 3, "", 1, "ho"},
        {"hello", 3, 100, "p!", 1, "help!"},
        {"hello", 5, 0, "!", 1, "hello!"},
        {"hello", 6, 0, "!", 0, "hello"},
        {"", 0, 0, "new", 1, "new"},
    };
    for (const Case& c : cases) {
        prString s(c.start);
        EXPECT_EQ(c.ok, s.Replace(c.at, c.remove, c.text)) << c.start;
        EXPECT_EQ(c.result, Str(s)) << c.start;
    }
    prString s("ace");
    ASSERT_TRUE(s.Ins(1, "b"));
    ASSERT_TRUE(s.Ins(3, prString("d")));
    // Position 5 is the size of abcde at this point, so this insertion appends; 9 in the next call
    // is past the end.
    ASSERT_TRUE(s.Ins(5, "f"));
    EXPECT_FALSE(s.Ins(9, "z"));
    EXPECT_EQ("abcdef", Str(s));
    ASSERT_TRUE(s.SetSize(3));
    EXPECT_EQ("abc", Str(s));
    // Growing again after the cut must give zero bytes, not the d and e that stood there before.
    ASSERT_TRUE(s.SetSize(5));
    EXPECT_EQ(std::string("abc\0\0", 5), Str(s));
    EXPECT_EQ('\0', s.GetPtr()[5]);
    // Size 0 gives the buffer up altogether, hence no references rather than an empty buffer with
    // one.
    ASSERT_TRUE(s.SetSize(0));
    EXPECT_EQ(0u, s.References());
}

TEST_F(PrStringTest, IndexCompareAndCase) {
    prString s("Alpha beta ALPHA");
    EXPECT_EQ(0u, s.Index("Alpha"));
    EXPECT_EQ(prString::npos, s.Index("alpha", 1));
    // Without case the match at 0 lies before the start, so the search goes on to ALPHA at 11.
    EXPECT_EQ(11u, s.Index("alpha", 1, 0));
    EXPECT_EQ(6u, s.Index(prString("beta")));
    EXPECT_EQ(5u, s.Index(' '));
    EXPECT_EQ(10u, s.Index(' ', 6));
    EXPECT_EQ(3u, s.Index("", 3));
    EXPECT_EQ(prString::npos, s.Index("x", 99));

    // Expected results for the exact and the folded comparison. ABC sorts before abc exactly (65
    // against 97) but equals it folded. The row with byte 0xE9 demands unsigned comparison: as a
    // signed char it would be negative and sort before e.
    struct Case {
        const char* a;
        const char* b;
        int exact;
        int folded;
    } cases[] = {
        {"abc", "abc", 0, 0}, {"ab", "abc", -1, -1}, {"abc", "ab", 1, 1}, {"ABC", "abc", -1, 0},
        {"abd", "ABC", 1, 1}, {"", "", 0, 0},        {"\xE9", "e", 1, 1},
    };
    for (const Case& c : cases) {
        // The exact pass goes through the prString overload and the folded pass through the one
        // taking plain text, so both are covered.
        EXPECT_EQ(c.exact, prString(c.a).Compare(prString(c.b), 1)) << c.a << " " << c.b;
        EXPECT_EQ(c.folded, prString(c.a).Compare(c.b, 0)) << c.a << " " << c.b;
    }
    prString upper("mixed Case \xE9");
    // Shares the buffer with upper, so UpperCase has to detach before it writes or this copy would
    // change too.
    prString keep(upper);
    ASSERT_TRUE(upper.UpperCase());
    EXPECT_EQ("MIXED CASE \xE9", Str(upper));
    EXPECT_EQ("mixed Case \xE9", Str(keep));
    EXPECT_EQ('I', upper[1]);
    EXPECT_EQ('\0', upper[99]);
}

TEST_F(PrStringTest, NextSubstringSplits) {
    struct Case {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a b;c", {"a", "b", "c"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        prString s(c.text);
        std::vector<std::string> got;
        prString part;
        unsigned position = 0;
        // Each byte of the separator text counts by itself: comma, space or semicolon. Position is
        // the only state between calls and must start at 0. For "a," it stands at the end after
        // the first part, which still yields one empty part before the loop stops.
        while (s.NextSubstring(position, ", ;", part))
            got.push_back(Str(part));
        EXPECT_EQ(c.parts, got) << c.text;
    }
}

TEST_F(PrStringTest, MemoryShortLeavesStringUnchanged) {
    prString s("keep");
    // A second owner forces SetAt and UpperCase to ask for a new buffer; a sole owner could change
    // its bytes in place and would not meet the refusal.
    prString shared(s);
    prAllocFailAfterForTests(0);
    EXPECT_FALSE(s.Append("more"));
    EXPECT_FALSE(shared.SetAt(0, 'K'));
    EXPECT_FALSE(shared.UpperCase());
    EXPECT_FALSE(s.Replace(0, 1, "x"));
    // Assignment has no result to test, so a refusal shows only in the old text still being there.
    s = "other";
    EXPECT_EQ("keep", Str(s));
    EXPECT_EQ("keep", Str(shared));
    prString made("new text");
    EXPECT_EQ("", Str(made));
    prAllocResetForTests();
}

TEST_F(PrStringTest, NullStringIsEmpty) {
    EXPECT_EQ(0u, prNullString.GetSize());
    EXPECT_STREQ("", prNullString.GetPtr());
}

// ---- ranges -------------------------------------------------------------------

TEST_F(PrStringTest, MultipleRangeSumAndEntries) {
    prMultipleRange r(1, 3);
    ASSERT_TRUE(r.Add(7, 7));
    ASSERT_TRUE(r.Add(12, 10));  // swapped into (10, 12)
    EXPECT_EQ(3u, r.Count());
    // 3 numbers from 1-3, 1 from 7 and 3 from 10-12.
    EXPECT_EQ(7ul, r.Sum());
    std::vector<unsigned long> numbers;
    // GetEntry counts through the ranges in order from 0: entries 0 to 2 are 1 to 3, entry 3 is 7,
    // and 4 to 6 are 10 to 12. Entry 7 equals the sum and is the first without a number.
    for (unsigned long n = 0; n < r.Sum(); ++n)
        numbers.push_back(r.GetEntry(n));
    EXPECT_EQ((std::vector<unsigned long>{1, 2, 3, 7, 10, 11, 12}), numbers);
    EXPECT_EQ(prMultipleRange::kNone, r.GetEntry(7));
    prMultipleRange copy(r);
    copy.IncAll(-1);
    unsigned long low = 0, high = 0;
    // Ranges are numbered from 0, so 2 is the third one, 10-12, with both ends moved down by one.
    copy.GetRange(2, low, high);
    EXPECT_EQ(9ul, low);
    EXPECT_EQ(11ul, high);
    EXPECT_TRUE(r.Contains(11));
    EXPECT_FALSE(r.Contains(8));
    EXPECT_EQ(0ul, prMultipleRange().Sum());
    prAllocFailAfterForTests(0);
    prMultipleRange empty;
    EXPECT_FALSE(empty.Add(1, 2));
    EXPECT_EQ(0u, empty.Count());
    prAllocResetForTests();
}

// ---- handles ------------------------------------------------------------------

// A stand-in for the core memory manager: counts blocks.
int fake_live = 0;
// Locks not yet undone; zero again at the end means that Lock and Unlock were paired.
int fake_locks = 0;
void* FakeAlloc(std::size_t size) {
    ++fake_live;
    return calloc(1, size);
}
// A null block is not counted, so releasing one cannot push the balance below zero.
void FakeRelease(void* h) {
    if (h)
        --fake_live;
    free(h);
}
// Answers the block itself, which lets the tests compare Lock with Handle directly.
void* FakeLock(void* h) {
    ++fake_locks;
    return h;
}
void FakeUnlock(void*) {
    --fake_locks;
}
const prCoreMemory kFakeCore = {FakeAlloc, FakeRelease, FakeLock, FakeUnlock};

class PrHandleTest : public PrStringTest {
  protected:
    void SetUp() override {
        PrStringTest::SetUp();
        fake_live = fake_locks = 0;
        prHandle::UseMM(0);
        prSetCoreMemory(nullptr);
    }
    void TearDown() override {
        // Reset here as well, so that a test which switched to the core manager does not leave
        // that setting to the next one.
        prHandle::UseMM(0);
        prSetCoreMemory(nullptr);
        EXPECT_EQ(0, fake_live);
        PrStringTest::TearDown();
    }
};

TEST_F(PrHandleTest, OwnedBlocksFromTheHeapAndFromTheCore) {
    {
        prHandle heap(1, 32);
        ASSERT_NE(nullptr, heap.Handle());
        EXPECT_EQ(0, heap.IsCoreBlock());
        auto* p = static_cast<unsigned char*>(heap.Lock());
        EXPECT_EQ(heap.Handle(), p);
        EXPECT_EQ(0, p[31]);  // zero-filled
        heap.Unlock();
    }
    prSetCoreMemory(&kFakeCore);
    EXPECT_EQ(0, prHandle::UseMM(1));
    {
        prHandle core(1, 16, -1, -1);
        EXPECT_EQ(1, core.IsCoreBlock());
        EXPECT_EQ(1, fake_live);
        // The handle passes on what the manager's lock function answers; Locked then gives the
        // same pointer while the lock is held.
        EXPECT_EQ(core.Handle(), core.Lock());
        EXPECT_EQ(core.Handle(), core.Locked());
        core.Unlock();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(core.Handle()),
                  static_cast<std::uintptr_t>(core));
    }
    EXPECT_EQ(0, fake_live);
    EXPECT_EQ(0, fake_locks);
}

TEST_F(PrHandleTest, CopiesShareOwnershipUntilTheLastOwner) {
    prSetCoreMemory(&kFakeCore);
    prHandle::UseMM(1);
    // Made with new so that the original can end before its copies.
    auto* first = new prHandle(1, 8);
    prHandle second(*first);
    prHandle third;
    third = second;
    EXPECT_EQ(first->Handle(), third.Handle());
    EXPECT_EQ(1, third.Owns());
    // The block outlives the handle that made it, because second and third own it too. It goes
    // only when third, the last owner, is assigned an empty handle.
    delete first;
    EXPECT_EQ(1, fake_live);
    second = prHandle();
    EXPECT_EQ(1, fake_live);
    // With third as sole owner, a self-assignment that dropped its share first would free the
    // block.
    third = third;
    EXPECT_EQ(1, fake_live);
    third = prHandle();
    EXPECT_EQ(0, fake_live);
}

TEST_F(PrHandleTest, WrappedBlocksFreedOnlyWhenOwned) {
    prSetCoreMemory(&kFakeCore);
    void* block = FakeAlloc(4);
    {
        // With 0 the handle only borrows, and so does a copy of it. Both end here without
        // releasing the block.
        prHandle borrow(block, 0);
        prHandle copy(borrow);
        EXPECT_EQ(0, copy.Owns());
    }
    EXPECT_EQ(1, fake_live);
    { prHandle own(block, 1); }
    // The handle made with 1 took the block over and released it at its end, so block must not be
    // used from here on.
    EXPECT_EQ(0, fake_live);
}

TEST_F(PrHandleTest, RefusedMemoryGivesNullAndCopiesBorrow) {
    prAllocFailAfterForTests(0);
    prHandle none(1, 64);
    EXPECT_EQ(nullptr, none.Handle());
    EXPECT_EQ(nullptr, none.Lock());
    prAllocResetForTests();
    prHandle owner(1, 4);
    prAllocFailAfterForTests(0);  // no room for the owners' count
    // The copy points to the same block but has no share in it, so it must not outlive owner.
    // Declared later, it is destroyed first.
    prHandle copy(owner);
    EXPECT_EQ(owner.Handle(), copy.Handle());
    EXPECT_EQ(0, copy.Owns());
    prAllocResetForTests();
}

// ---- the environment ------------------------------------------------------------

class RecordingEnvironment : public prEnvironment {
  public:
    using prEnvironment::prEnvironment;
    std::FILE* Stream() { return DebugStream(); }
};

int exit_status = -1;
struct ExitCalled {};
// Throws so that control leaves Assert without ending the test process; the status is kept for the
// check afterwards.
void ThrowingExit(int status) {
    exit_status = status;
    throw ExitCalled{};
}

TEST_F(PrHandleTest, EnvironmentIsLiveWhileItExists) {
    EXPECT_EQ(nullptr, prEnvironment::env);
    {
        prEnvironment outer;
        EXPECT_EQ(&outer, prEnvironment::env);
        {
            prEnvironment inner;
            EXPECT_EQ(&inner, prEnvironment::env);
        }
        // The end of the inner environment makes the one that was live before it current again.
        EXPECT_EQ(&outer, prEnvironment::env);
        EXPECT_EQ(1, outer.Start());
        EXPECT_EQ(0, outer.Idle(1));
        outer.SetIdleRate(25);
        EXPECT_EQ(25u, outer.GetIdleRate());
    }
    EXPECT_EQ(nullptr, prEnvironment::env);
}

TEST_F(PrHandleTest, AnEnvironmentDeletedOutOfOrderLeavesTheChain) {
    auto first = std::make_unique<prEnvironment>();
    auto second = std::make_unique<prEnvironment>();
    auto third = std::make_unique<prEnvironment>();
    // Removing the middle one must not disturb the current one, and third must no longer lead back
    // to it. Otherwise the end of third would make a destroyed environment current.
    second.reset();
    EXPECT_EQ(third.get(), prEnvironment::env);
    first.reset();
    EXPECT_EQ(third.get(), prEnvironment::env);
    third.reset();
    EXPECT_EQ(nullptr, prEnvironment::env);  // never a destroyed one
}

TEST_F(PrHandleTest, DebugOutputByLevel) {
    std::string path = std::string(KV_BINARY_DIR) + "/prenv_debug.out";
    // Clears away output from an earlier run, so that the final comparison sees this run's text
    // only.
    std::remove(path.c_str());
    {
        RecordingEnvironment e(path.c_str());
        e.DebugOut(1, "hidden %d\n", 1);
        e.DebugOut(prEnvironment::kAlways, "always %s\n", "written");
        // Until here level 1 was held back and only kAlways got through. With 3 set, level 3 is
        // written, while 4 and also 0 are not.
        EXPECT_EQ(0u, e.SetDebugLevel(3));
        e.DebugOut(3, "level %u\n", 3u);
        e.DebugOut(4, "too deep\n");
        e.DebugOut(0, "level zero\n");
        prEnvironment::SetExitForTests(ThrowingExit);
        EXPECT_THROW(e.Assert("file.cpp", 12, "x > 0"), ExitCalled);
        // The exit function is set for the whole class, so it must not stay in place for later
        // tests.
        prEnvironment::SetExitForTests(nullptr);
        EXPECT_EQ(3, exit_status);
    }
    // Read only after the environment has ended, when its output has reached the file.
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(nullptr, f);
    char buffer[512] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ("always written\nlevel 3\nAssertion failed: x > 0, file file.cpp, line 12\n",
              std::string(buffer, n));
}

// ---- range list text -------------------------------------------------------------

TEST_F(PrStringTest, MultipleRangeListText) {
    // On refusal, position and length mark the offending piece of the text; on success both are 0.
    struct Case {
        const char* text;
        unsigned long low, high;
        const char* result;  // null: refused
        unsigned position, length;
    };
    // In " 7 , 1 - 3 4" a blank separates like a comma, and 4 joins 1-3. The refusals mark
    // different pieces: 12 at 4 for two bytes, the whole of 5-3, and for "1-" an empty piece at 2
    // where the number is absent. Ten digits are refused even with the highest possible limit,
    // while nine pass.
    const Case cases[] = {
        {"1-3,7", 1, 10, "1-3,7", 0, 0},
        {" 7 , 1 - 3 4", 1, 10, "1-4,7", 0, 0},  // ascending, adjacent joined
        {"2,2-5,,9", 1, 10, "2-5,9", 0, 0},
        {"", 1, 10, "", 0, 0},
        {"1-3,12", 1, 10, nullptr, 4, 2},  // above the count
        {"0", 1, 10, nullptr, 0, 1},
        {"5-3", 1, 10, nullptr, 0, 3},  // high to low
        {"1-3,x", 1, 10, nullptr, 4, 1},
        {"1-", 1, 10, nullptr, 2, 0},
        {"4a", 1, 10, nullptr, 1, 1},
        {"1234567890", 0, static_cast<unsigned long>(-1), nullptr, 0, 10},
        {"123456789", 0, static_cast<unsigned long>(-1), "123456789", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prMultipleRange r;
        const int ok = r.Insert(c.text, c.low, c.high);
        // Starts at values that no row expects, so GetErrorInfo has to write both, on success too.
        unsigned position = 99, length = 99;
        r.GetErrorInfo(position, length);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(length, c.length);
        if (c.result) {
            EXPECT_EQ(ok, 1);
            EXPECT_STREQ(r.GetString().GetPtr(), c.result);
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(r.Count(), 0u);
        }
    }
    // Read into ranges held: joined with them; a refusal keeps them.
    prMultipleRange held(8, 9);
    // 10 touches 8-9 and extends it to 8-10, while 1 stays a range of its own.
    EXPECT_EQ(held.Insert("1,10", 1, 20), 1);
    EXPECT_STREQ(held.GetString().GetPtr(), "1,8-10");
    EXPECT_EQ(held.Insert("30", 1, 20), 0);
    EXPECT_STREQ(held.GetString().GetPtr(), "1,8-10");
}

}  // namespace
