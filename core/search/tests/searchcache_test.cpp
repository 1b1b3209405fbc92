// The search cache and the node cache over result records made by the
// tests: ordering, ages, locks, eviction by the trim and under memory
// pressure, compaction, temporary files; node-cache slots, their reuse and
// their use ids; the database-id registry.
#include "core/search/searchcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime/tests/errors_test_support.h"
#include "core/search/nodecache.h"

namespace {

class SearchCacheTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        SearchCacheCreate();
    }

    // A result of `size` counted bytes; with a file name, a temporary file
    // of that name goes with it.
    mmHandle Result(u32 size, const std::string& file = "") {
        mmHandle h = mmAlloc(sizeof(SearchResult_t), MM_SINGLE | MM_ZEROFILL, 16, 0);
        SearchResult_t* r = static_cast<SearchResult_t*>(h);
        r->size = size;
        r->data = mmAlloc(size ? size : 1, MM_SINGLE, 16, 0);
        if (!file.empty()) {
            std::ofstream(file) << "spill";
            r->tempFileName = mmAlloc(static_cast<u32>(file.size() + 1), MM_SINGLE, 16, 0);
            std::memcpy(r->tempFileName, file.c_str(), file.size() + 1);
        }
        return h;
    }
    // Adds an entry for the engine form with a result of the kind.
    u32 Add(const char* form, u32 kind, u32 size = 100, const std::string& file = "",
            u32 database = 0) {
        PNode_t* tree = PNodeCreate(form, 16);
        SEParseActivate(tree);
        SearchCacheEntry_t e{};
        e.tree = tree;
        e.orderingKey = SearchCacheOrderingKey(SEParseNodeCount(tree), kind);
        e.databaseId = database;
        e.result = Result(size, file);
        return SearchCacheAddItem(&e);
    }
    static std::vector<u32> Ids() {
        std::vector<u32> ids;
        for (u32 i = 0; i < SearchCacheEntryCount(); ++i)
            ids.push_back(SearchCacheEntryAtForTests(i).id);
        return ids;
    }
    static std::vector<u32> HeldIds() {
        std::vector<u32> ids;
        for (u32 i = 0; i < SearchCacheEntryCount(); ++i) {
            if (SearchCacheEntryAtForTests(i).result)
                ids.push_back(SearchCacheEntryAtForTests(i).id);
        }
        return ids;
    }
};

TEST_F(SearchCacheTest, EntriesOrderByKeyLaterFirst) {
    const u32 a = Add(R"("A")", SC_RESULT_COUNTED);
    const u32 b = Add(R"(AND("A","B"))", SC_RESULT_COUNTED);
    const u32 c = Add(R"("C")", SC_RESULT_COUNTED);
    const u32 w = Add(R"("W")", SC_RESULT_WINDOW);
    EXPECT_EQ(Ids(), (std::vector<u32>{b, c, a, w}));
    EXPECT_EQ(a, 1u);
    SearchCacheEntry_t e{};
    ASSERT_EQ(SearchCacheSetCurr(c), 1);
    ASSERT_EQ(SearchCacheCurr(&e), 1);
    EXPECT_EQ(e.id, c);
    EXPECT_EQ(SearchCacheSetCurr(99), 0);
    // No result: not added, its tree freed.
    PNode_t* tree = PNodeCreate(R"("X")", 16);
    SEParseActivate(tree);
    SearchCacheEntry_t none{};
    none.tree = tree;
    EXPECT_EQ(SearchCacheAddItem(&none), 0u);
    EXPECT_EQ(SearchCacheEntryCount(), 4u);
}

TEST_F(SearchCacheTest, AgesAndLocks) {
    const u32 a = Add(R"("A")", SC_RESULT_COUNTED);
    const u32 b = Add(R"("B")", SC_RESULT_COUNTED);
    SearchCacheSetCurr(a);
    SearchCacheLockCurr();
    SearchCacheEntry_t e{};
    SearchCacheCurr(&e);
    EXPECT_EQ(e.lockCount, 1u);
    EXPECT_EQ(e.age, 1u);
    SearchCacheSetCurr(b);
    SearchCacheCurr(&e);
    EXPECT_EQ(e.age, 2u);
    // Limit 0: the trim evicts every unlocked complete result.
    SearchCacheSetLimit(0);
    SearchCacheTrim();
    EXPECT_EQ(HeldIds(), (std::vector<u32>{a}));
    SearchCacheSetCurr(a);
    SearchCacheUnlockCurr();
    SearchCacheTrim();
    EXPECT_TRUE(HeldIds().empty());
    EXPECT_EQ(SearchCacheFirst(), 0);
    EXPECT_EQ(SearchCacheEntryCount(), 0u);
}

TEST_F(SearchCacheTest, TrimEvictsOldestCompleteResultsDownToTheLimit) {
    const std::string file = Path("spill1.tmp");
    const u32 a = Add(R"("A")", SC_RESULT_COUNTED, 1000, file);
    const u32 b = Add(R"("B")", SC_RESULT_COUNTED, 1000);
    const u32 c = Add(R"("C")", SC_RESULT_COUNTED, 1000);
    // Only spilled results count their bytes.
    const u32 w = Add(R"("W")", SC_RESULT_WINDOW, 0);
    const u32 k = Add(R"("K")", SC_RESULT_COMPLETE, 0);
    EXPECT_EQ(SearchCacheTotalForTests(), 3000u);
    SearchCacheSetLimit(2500);
    SearchCacheTrim();
    EXPECT_EQ(HeldIds(), (std::vector<u32>{c, b, k, w}));
    EXPECT_EQ(SearchCacheTotalForTests(), 2000u);
    EXPECT_FALSE(std::filesystem::exists(file));
    SearchCacheSetLimit(0);
    SearchCacheTrim();
    // Windowed and uncounted complete results stay until memory runs short.
    EXPECT_EQ(HeldIds(), (std::vector<u32>{k, w}));
    (void)a;
}

TEST_F(SearchCacheTest, MemoryPressureEvictsWindowsFirstThenTheOldest) {
    const u32 a = Add(R"("A")", SC_RESULT_COUNTED, 20000);
    const u32 b = Add(R"("B")", SC_RESULT_COUNTED, 20000);
    const u32 w = Add(R"("W")", SC_RESULT_WINDOW, 20000);
    const u32 c = Add(R"("C")", SC_RESULT_COUNTED, 20000);
    SearchCacheSetCurr(a);
    SearchCacheLockCurr();
    // A budget the entries already exceed: each allocation reclaims.
    const mmStateForTests before = mmGetStateForTests();
    mmSetBudgetForTests(before.vmused + 4096, before.vmused + 4096);
    mmHandle big = mmAlloc(30000, MM_SINGLE, 0, 0);
    std::vector<u32> held = HeldIds();
    EXPECT_EQ(std::count(held.begin(), held.end(), w), 0);
    mmHandle more = mmAlloc(30000, MM_SINGLE, 0, 0);
    held = HeldIds();
    EXPECT_EQ(std::count(held.begin(), held.end(), b), 0);  // the oldest unlocked
    EXPECT_EQ(std::count(held.begin(), held.end(), a), 1);  // locked
    mmFree(big);
    mmFree(more);
    (void)c;
}

TEST_F(SearchCacheTest, NodeCacheSlots) {
    const u32 one = NodeCacheRegister(), two = NodeCacheRegister();
    EXPECT_NE(one, two);
    // Registrations never repeat (none is cut to 8 bits).
    u32 later = 0;
    for (int i = 0; i < 256; ++i)
        later = NodeCacheRegister();
    EXPECT_EQ(later, one + 257);
    EXPECT_EQ(NodeCacheCheckin(one, "HEART", nullptr, 1), NODECACHE_NONE);  // no collection
    NodeCacheStartCollecting();
    EXPECT_EQ(NodeCacheCheckin(NODECACHE_NONE, "HEART", nullptr, 1), NODECACHE_NONE);
    const u32 s1 = NodeCacheCheckin(one, "HEART", nullptr, 1);
    const u32 s2 = NodeCacheCheckin(two, "HEART", nullptr, 1);
    const u32 s3 = NodeCacheCheckin(one, "HEART", "TI", 1);
    EXPECT_NE(s1, s2);
    EXPECT_NE(s1, s3);
    EXPECT_EQ(NodeCacheCheckin(one, "HEART", nullptr, 1), s1);
    mmHandle text = nullptr, second = nullptr;
    EXPECT_EQ(NodeCacheGetWord(s3, &text, &second), 1);
    EXPECT_STREQ(static_cast<const char*>(text), "HEART");
    EXPECT_STREQ(static_cast<const char*>(second), "TI");
    // A result made now depends on the collected slots.
    const u32 r = Add(R"("HEART")", SC_RESULT_COUNTED);
    EXPECT_EQ(NodeCacheSlotForTests(s1).references, 1u);
    EXPECT_EQ(NodeCacheCollectionCountForTests(), 0u);
    // Fill the table: 100 slots, then the oldest unreferenced one is reused.
    NodeCacheStartCollecting();
    for (int i = 0; i < 97; ++i)
        NodeCacheCheckin(one, ("T" + std::to_string(i)).c_str(), nullptr, 1);
    EXPECT_EQ(NodeCacheSlotCountForTests(), NODECACHE_SLOTS);
    NodeCacheClearCollection();
    NodeCacheStartCollecting();
    const u32 reused = NodeCacheCheckin(one, "NEW", nullptr, 1);
    EXPECT_EQ(reused, 3u);  // "T0": slots 0-2 are referenced by the result
    EXPECT_EQ(NodeCacheSlotCountForTests(), NODECACHE_SLOTS);
    // Dropping the result releases its slots.
    SearchCacheSetLimit(0);
    SearchCacheTrim();
    EXPECT_EQ(NodeCacheSlotForTests(s1).references, 0u);
    EXPECT_FALSE(NodeCacheSlotForTests(s1).hasText);     // given back by the trim
    EXPECT_TRUE(NodeCacheSlotForTests(reused).hasText);  // in the collection
    NodeCacheClearCollection();
    (void)r;
}

// A result dropped while a search runs (the cache trimmed to make room
// for another) lists a term the search has checked in too: the term stays
// the search's, its text kept through the trim and its slot not handed to
// another word, however full the table.
TEST_F(SearchCacheTest, ADroppedResultLeavesTheRunningSearchItsTerms) {
    const u32 id = NodeCacheRegister();
    NodeCacheStartCollecting();
    const u32 cancer = NodeCacheCheckin(id, "CANCER", "TI,AB", 0);
    Add(R"("CANCER")", SC_RESULT_COUNTED);
    // The next search checks the same term in, then the older result goes.
    NodeCacheStartCollecting();
    ASSERT_EQ(NodeCacheCheckin(id, "CANCER", "TI,AB", 0), cancer);
    SearchCacheSetLimit(0);
    SearchCacheTrim();
    EXPECT_EQ(NodeCacheSlotForTests(cancer).references, 0u);
    EXPECT_EQ(NodeCacheSlotForTests(cancer).inCollection, 1);
    NodeCacheReleaseData();  // and again as memory runs short
    mmHandle text = nullptr, second = nullptr;
    NodeCacheGetWord(cancer, &text, &second);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(text), "CANCER");
    // A full table hands out other slots, never the running search's.
    for (u32 i = 0; i < NODECACHE_SLOTS; ++i)
        EXPECT_NE(NodeCacheCheckin(id, ("W" + std::to_string(i)).c_str(), nullptr, 0), cancer);
    NodeCacheGetWord(cancer, &text, &second);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(text), "CANCER");
    NodeCacheClearCollection();
}

TEST_F(SearchCacheTest, UseIdsRenormaliseByShifting) {
    const u32 id = NodeCacheRegister();
    NodeCacheStartCollecting();
    NodeCacheSetNextUseIdForTests(0x1000);
    const u32 a = NodeCacheCheckin(id, "A", nullptr, 0);
    NodeCacheSetNextUseIdForTests(0xFFFFFFFE);
    const u32 b = NodeCacheCheckin(id, "B", nullptr, 0);
    EXPECT_EQ(NodeCacheSlotForTests(a).useId, 0x10u);
    EXPECT_EQ(NodeCacheSlotForTests(b).useId, 0xFFFFFFu);
    EXPECT_LT(NodeCacheSlotForTests(a).useId, NodeCacheSlotForTests(b).useId);
    NodeCacheClearCollection();
}

TEST_F(SearchCacheTest, DatabaseIdsByCodeAndLocation) {
    const u32 a = SearchEngineDatabaseId("MINI", "VOL1|MINI.I0");
    const u32 b = SearchEngineDatabaseId("MINI", "VOL2|MINI.I0");
    EXPECT_NE(a, b);
    EXPECT_EQ(SearchEngineDatabaseId("MINI", "VOL1|MINI.I0"), a);
}

}  // namespace
