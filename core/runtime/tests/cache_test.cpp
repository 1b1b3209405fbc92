// The keyed handle cache: order, weighted eviction, replacement, removal,
// the stored key, client check-out, and memory given back when the memory
// manager asks.
#include "core/runtime/cache.h"

#include <cstring>
#include <string>

#include "core/runtime/config.h"
#include "core/runtime/tests/errors_test_support.h"

namespace {

class CacheTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
    }
    void TearDown() override {
        for (Cache_t* c : caches_) {
            while (c->activations > 0) {
                CacheDeActivate(c);
            }
            CacheDestroy(c);
            mmFree(c);
        }
        RuntimeTest::TearDown();
    }
    // A cache for n entries of the key size, activated.
    Cache_t* Make(u32 n, u32 compareLength, u32 keySize) {
        auto* c = static_cast<Cache_t*>(CacheCreate(n, compareLength, keySize));
        caches_.push_back(c);
        CacheActivate(c);
        return c;
    }
    static std::string Key(const std::string& k, u32 size) {
        std::string key(size, '\0');
        std::memcpy(key.data(), k.data(), k.size() < size ? k.size() : size);
        return key;
    }
    static u32 Put(Cache_t* c, u32 client, const std::string& key, const std::string& data,
                   u32 weight = 0) {
        return CachePutPtr(c, client, Key(key, c->keySize).data(), data.data(),
                           static_cast<u32>(data.size()), weight);
    }
    static std::string Get(Cache_t* c, u32 client, const std::string& key, u32 length = 4) {
        std::string k = Key(key, c->keySize);
        std::string out(length, '?');
        return CacheGetPtr(c, client, k.data(), out.data(), length) ? out : "(none)";
    }
    std::vector<Cache_t*> caches_;
};

TEST_F(CacheTest, DisabledCacheDoesNothing) {
    Cache_t* c = Make(0, 4, 4);
    EXPECT_EQ(c->capacity, 0u);
    EXPECT_EQ(CacheCheckIn(c), 0u);
    EXPECT_EQ(Put(c, 1, "k", "data"), 0u);
    EXPECT_EQ(Get(c, 1, "k"), "(none)");
    char key[4] = {};
    EXPECT_EQ(CacheGetHandle(c, 1, key), nullptr);
    CacheFree(c, nullptr);
}

TEST_F(CacheTest, CapacityIsWholeBlocksOfEntries) {
    // 4-byte keys: 32-byte entries, 64 to a 2048-byte block.
    EXPECT_EQ(Make(1, 4, 4)->capacity, 64u);
    EXPECT_EQ(Make(65, 4, 4)->capacity, 128u);
    // 1000-byte keys: two entries to a block.
    EXPECT_EQ(Make(2, 4, 1000)->capacity, 2u);
}

TEST_F(CacheTest, LeastRecentlyUsedIsEvicted) {
    Cache_t* c = Make(2, 4, 1000);
    u32 client = CacheCheckIn(c);
    Put(c, client, "A", "aaaa");
    Put(c, client, "B", "bbbb");
    Put(c, client, "C", "cccc");
    EXPECT_EQ(Get(c, client, "A"), "(none)");
    EXPECT_EQ(Get(c, client, "B"), "bbbb");
    EXPECT_EQ(Get(c, client, "C"), "cccc");

    // Using B makes C the least recently used.
    Get(c, client, "B");
    Put(c, client, "D", "dddd");
    EXPECT_EQ(Get(c, client, "C"), "(none)");
    EXPECT_EQ(Get(c, client, "B"), "bbbb");
}

TEST_F(CacheTest, FullCacheReplacesTheLeastUsedEntryInItsOwnMemory) {
    Cache_t* c = Make(2, 4, 1000);
    u32 client = CacheCheckIn(c);
    Put(c, client, "A", "aaaa");
    Put(c, client, "B", "bbbb");
    const u32 used = mmNBytes(MM_NB_USED);
    Put(c, client, "C", "cccc");
    EXPECT_EQ(mmNBytes(MM_NB_USED), used);  // C took A's block: nothing allocated or freed
    EXPECT_EQ(Get(c, client, "A"), "(none)");
    EXPECT_EQ(Get(c, client, "B"), "bbbb");
    EXPECT_EQ(Get(c, client, "C"), "cccc");

    // New bytes under a key the full cache holds drop no other entry.
    Put(c, client, "B", "BBBB");
    EXPECT_EQ(Get(c, client, "B"), "BBBB");
    EXPECT_EQ(Get(c, client, "C"), "cccc");
    // A block of another size is not reused: the least used entry goes all
    // the same.
    Put(c, client, "D", "dddddddd");
    EXPECT_EQ(Get(c, client, "B"), "(none)");
    EXPECT_EQ(Get(c, client, "D", 8), "dddddddd");
    EXPECT_EQ(CacheEntryCount(c), 2u);
}

TEST_F(CacheTest, WeightedEntrySurvivesAnOlderPlainOne) {
    Cache_t* c = Make(2, 4, 1000);
    u32 client = CacheCheckIn(c);
    Put(c, client, "A", "aaaa", 1);  // stamp 0, worth 0 + 2 * 2
    Put(c, client, "B", "bbbb", 0);  // stamp 1
    Put(c, client, "C", "cccc", 0);
    EXPECT_EQ(Get(c, client, "A"), "aaaa");
    EXPECT_EQ(Get(c, client, "B"), "(none)");
}

TEST_F(CacheTest, EntriesAreKeptByClientAndKey) {
    Cache_t* c = Make(100, 4, 4);
    u32 one = CacheCheckIn(c);
    u32 two = CacheCheckIn(c);
    EXPECT_EQ(two, one + 1);
    Put(c, two, "k", "two.");
    Put(c, one, "k", "one.");
    Put(c, one, "j", "jjjj");
    EXPECT_EQ(Get(c, one, "k"), "one.");
    EXPECT_EQ(Get(c, two, "k"), "two.");
    // Shorter data reads back with zeros after it.
    Put(c, one, "s", "xy");
    EXPECT_EQ(Get(c, one, "s"), std::string("xy\0\0", 4));

    CacheCheckOut(c, one);
    EXPECT_EQ(CacheEntryCount(c), 1u);
    EXPECT_EQ(Get(c, one, "k"), "(none)");
    EXPECT_EQ(Get(c, two, "k"), "two.");
}

TEST_F(CacheTest, ManyEntriesAreFoundEvictedByAgeAndCheckedOutByClient) {
    // 256 entries (4-byte keys): more than fit, of two clients, some
    // weighted; every lookup path (key, handle, age) over a full table.
    Cache_t* c = Make(256, 4, 4);
    ASSERT_EQ(c->capacity, 256u);
    u32 one = CacheCheckIn(c);
    u32 two = CacheCheckIn(c);
    auto key = [](u32 i) { return std::string(reinterpret_cast<const char*>(&i), 4); };
    for (u32 i = 0; i < 300; ++i) {
        Put(c, i % 2 ? two : one, key(i), key(i), i == 10 ? 1 : 0);
    }
    EXPECT_EQ(CacheEntryCount(c), 256u);
    // The 45 oldest plain entries went; the weighted one lived on its bonus.
    for (u32 i = 0; i < 300; ++i) {
        bool kept = i >= 45 || i == 10;
        EXPECT_EQ(Get(c, i % 2 ? two : one, key(i)), kept ? key(i) : "(none)") << i;
    }
    std::string k = key(299);
    mmHandle h = CacheGetHandle(c, two, k.data());
    ASSERT_NE(h, nullptr);
    CachePutHandle(c, two, k.data(), h, 0);
    CacheFree(c, h);  // found by its handle
    EXPECT_EQ(Get(c, two, key(299)), "(none)");
    CacheCheckOut(c, one);
    EXPECT_EQ(CacheEntryCount(c), 127u);
    EXPECT_EQ(Get(c, two, key(297)), key(297));
    EXPECT_EQ(Get(c, one, key(298)), "(none)");
    Put(c, one, key(7), "back");
    EXPECT_EQ(Get(c, one, key(7)), "back");
}

TEST_F(CacheTest, InPlaceReadsStampAndAnswerTheStoredBytes) {
    Cache_t* c = Make(2, 4, 1000);
    u32 client = CacheCheckIn(c);
    // Bytes beyond the compare length travel with the entry.
    std::string stored = Key("abcdWXYZ", c->keySize);
    CachePutPtr(c, client, stored.data(), "first", 5, 0);
    Put(c, client, "B", "bbbb");
    std::string asked = Key("abcd????", c->keySize);
    u32 size = 0;
    const void* data = CacheGetInPlace(c, client, asked.data(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 5), "first");
    EXPECT_EQ(asked, stored);
    Put(c, client, "C", "cccc");  // B is now the least recently used
    EXPECT_EQ(Get(c, client, "B"), "(none)");
    EXPECT_NE(CacheGetInPlace(c, client, asked.data(), nullptr), nullptr);
    std::string missing = Key("Z", c->keySize);
    EXPECT_EQ(CacheGetInPlace(c, client, missing.data(), nullptr), nullptr);
}

TEST_F(CacheTest, PutUnderAnExistingKeyFreesTheOldHandle) {
    Cache_t* c = Make(100, 4, 4);
    u32 client = CacheCheckIn(c);
    mmHandle first = mmAlloc(5000, MM_SINGLE, 20, 0);
    mmHandle second = mmAlloc(10, MM_SINGLE, 20, 0);
    std::string key = Key("k", 4);
    CachePutHandle(c, client, key.data(), first, 0);
    u32 before = mmGetStateForTests().vmused;
    CachePutHandle(c, client, key.data(), second, 0);
    EXPECT_EQ(mmGetStateForTests().vmused, before - 5012);
    EXPECT_EQ(CacheEntryCount(c), 1u);
}

TEST_F(CacheTest, GetHandleTakesTheEntryOut) {
    Cache_t* c = Make(100, 4, 8);
    u32 client = CacheCheckIn(c);
    // Bytes beyond the compare length travel with the entry.
    std::string stored = std::string("abcd") + "WXYZ";
    CachePutPtr(c, client, stored.data(), "data", 4, 0);
    std::string asked = std::string("abcd") + "????";
    mmHandle h = CacheGetHandle(c, client, asked.data());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(asked, stored);
    EXPECT_EQ(std::memcmp(h, "data", 4), 0);
    EXPECT_EQ(mmNotifierOfForTests(h), 0u);  // the caller's now
    mmFree(h);
    EXPECT_EQ(CacheGetHandle(c, client, asked.data()), nullptr);
}

TEST_F(CacheTest, FreeingAHandleNoEntryHoldsIsFatal) {
    Cache_t* c = Make(100, 4, 4);
    mmHandle stray = mmAlloc(8, MM_SINGLE, 20, 0);
    EXPECT_THROW(CacheFree(c, stray), errtest::ReaperCalled);
    EXPECT_EQ(LastErrorCode(), CACHE_ERR_NO_ENTRY);
    mmFree(stray);
}

TEST_F(CacheTest, DataAsLargeAsFreeMemoryIsNotCachedIntoAnEmptyCache) {
    Cache_t* c = Make(100, 4, 4);
    u32 free = mmNBytes(0x103);
    std::string big(free + 16, 'x');
    EXPECT_EQ(Put(c, 1, "k", big), free);
    EXPECT_EQ(CacheEntryCount(c), 0u);
}

void FillSmallBudget(void* config, const void*) {
    auto* cfg = static_cast<ConfigObject_t*>(config);
    ConfigStoreItem(cfg, "MM.VM_DESIRED", "400000", 7);
    ConfigStoreItem(cfg, "MM.VM_MEMADJUST", "0", 2);
}

TEST_F(CacheTest, MemoryPressureEvictsLeastUsedEntries) {
    mmInit(nullptr, FillSmallBudget);
    Cache_t* c = Make(100, 4, 4);
    u32 client = CacheCheckIn(c);
    std::string block(20000, 'b');
    for (char k = 'a'; k < 'a' + 10; ++k) {
        Put(c, client, std::string(1, k), block);
    }
    ASSERT_EQ(CacheEntryCount(c), 10u);
    Get(c, client, "a");  // a is now the most recently used

    // An allocation over the budget makes the manager ask the cache.
    u32 room = mmNBytes(MM_NB_FREE);
    mmHandle big = mmAlloc(room + 50000, MM_SINGLE, 0, 0);
    EXPECT_LT(CacheEntryCount(c), 10u);
    EXPECT_GT(CacheEntryCount(c), 0u);
    EXPECT_EQ(Get(c, client, "b"), "(none)");
    EXPECT_EQ(Get(c, client, "a"), "bbbb");
    mmFree(big);

    // The table of an inactive, emptied cache goes back too.
    CacheCheckOut(c, client);
    CacheDeActivate(c);
    mmPoll(0);
    mmHandle again = mmAlloc(mmNBytes(MM_NB_FREE) + 1000, MM_SINGLE, 0, 0);
    EXPECT_EQ(c->table, nullptr);
    mmFree(again);
    CacheActivate(c);
    EXPECT_NE(c->table, nullptr);
    EXPECT_EQ(Put(c, client, "z", "zzzz"), 1u);
}

}  // namespace
