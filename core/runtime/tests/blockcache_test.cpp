// Named block cache: replacement order, refreshing, keys, dropping an owner,
// and blocks given back when the memory manager asks.
#include "core/runtime/blockcache.h"

#include <string>

#include "core/runtime/tests/errors_test_support.h"

namespace {

class BlockCacheTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        cache_ = static_cast<FCache_t*>(FCacheCreate(64));
        FCacheLock(cache_);
    }
    void TearDown() override {
        FCacheUnlock(cache_);
        FCacheDestroy(cache_);
        mmFree(cache_);
        RuntimeTest::TearDown();
    }
    void Store(u32 owner, const std::string& name, u32 block, const std::string& data,
               u32 level = 1) {
        FCacheStore(cache_, owner, name.c_str(), block, data.data(), static_cast<u32>(data.size()),
                    level);
    }
    // The data of a block, or "(none)".
    std::string Fetch(u32 owner, const std::string& name, u32 block, u32 length = 4) {
        std::string out(length, '?');
        u32 got = FCacheFetch(cache_, owner, name.c_str(), block, out.data(), length);
        return got == FCACHE_NOT_FOUND ? "(none)" : out;
    }
    u32 Used() {
        u32 n = 0;
        for (u32 i = 0; i < cache_->entryCount; ++i)
            n += cache_->entries[i].data != nullptr;
        return n;
    }
    FCache_t* cache_;
};

TEST_F(BlockCacheTest, LeastRecentlyUsedIsReplaced) {
    for (u32 b = 0; b < 64; ++b)
        Store(1, "file", b * 960, "b" + std::to_string(b % 10) + "..");
    Store(1, "file", 64 * 960, "new.");
    EXPECT_EQ(Fetch(1, "file", 0), "(none)");  // the first stored went
    EXPECT_EQ(Fetch(1, "file", 960), "b1..");  // refreshed by this fetch
    Store(1, "file", 65 * 960, "nxt.");
    EXPECT_EQ(Fetch(1, "file", 960), "b1..");
    EXPECT_EQ(Fetch(1, "file", 2 * 960), "(none)");  // replaced instead
    EXPECT_EQ(Used(), 64u);
}

TEST_F(BlockCacheTest, SameKeyReplacesInPlace) {
    Store(1, "file", 0, "old.");
    Store(1, "file", 0, "new.");
    EXPECT_EQ(Used(), 1u);
    EXPECT_EQ(Fetch(1, "file", 0), "new.");
    // Owner, name and block are all part of the key.
    Store(2, "file", 0, "two.");
    Store(1, "FILE", 0, "cap.");
    EXPECT_EQ(Used(), 3u);
    EXPECT_EQ(Fetch(2, "file", 0), "two.");
    EXPECT_EQ(Fetch(1, "FILE", 0), "cap.");
}

TEST_F(BlockCacheTest, FetchByAnyBlockAndAnyName) {
    Store(3, "a", 1920, "xxxx");
    Store(3, "b", 960, "yyyy");
    EXPECT_EQ(FCacheFetch(cache_, 3, "b", FCACHE_ANY_BLOCK, nullptr, 0), 960u);
    EXPECT_EQ(FCacheFetch(cache_, 3, nullptr, FCACHE_ANY_BLOCK, nullptr, 0), 1920u);
    EXPECT_EQ(FCacheFetch(cache_, 4, nullptr, FCACHE_ANY_BLOCK, nullptr, 0), FCACHE_NOT_FOUND);
    // A fetch longer than the block copies only what it holds.
    std::string out(8, '-');
    FCacheFetch(cache_, 3, "a", 1920, out.data(), 8);
    EXPECT_EQ(out, "xxxx----");
}

TEST_F(BlockCacheTest, LongNamesAreComparedAsStored) {
    std::string longName(200, 'n');
    Store(1, longName, 0, "long");
    EXPECT_EQ(Fetch(1, longName, 0), "long");
    EXPECT_EQ(Fetch(1, longName.substr(0, 127), 0), "long");  // the same stored key
    Store(1, longName + "x", 0, "over");                      // replaces: same key
    EXPECT_EQ(Used(), 1u);
    EXPECT_EQ(Fetch(1, longName, 0), "over");
}

TEST_F(BlockCacheTest, DropIdFreesOnlyThatOwner) {
    Store(1, "f", 0, "aaaa");
    Store(2, "f", 0, "bbbb");
    Store(1, "g", 960, "cccc");
    FCacheDropId(cache_, 1);
    EXPECT_EQ(Used(), 1u);
    EXPECT_EQ(Fetch(2, "f", 0), "bbbb");
    EXPECT_EQ(Fetch(1, "g", 960), "(none)");
}

TEST_F(BlockCacheTest, MemoryManagerTakesBlocksBackAtEitherLevel) {
    std::string block(968, 'z');
    for (u32 b = 0; b < 20; ++b)
        Store(1, "file", b * 960, block, b % 2 ? 1 : 2);
    ASSERT_EQ(Used(), 20u);
    // A budget far below what is in use: the manager asks its clients.
    mmSetBudgetForTests(mmGetStateForTests().vmused / 2, 0);
    mmReclaimMem(1 << 20);
    EXPECT_LT(Used(), 20u);
    mmSetBudgetForTests(8388608, 0);

    // Called directly, the level still selects.
    FCacheDropId(cache_, 1);
    Store(1, "a", 0, "lvl1", 1);
    Store(1, "b", 0, "lvl2", 2);
    FCachePanicFree(cache_, 2, nullptr);
    EXPECT_EQ(Fetch(1, "a", 0), "lvl1");
    EXPECT_EQ(Fetch(1, "b", 0), "(none)");
}

}  // namespace
