// The remote reply cache: keyed replies, least-recently-used eviction under
// an entry count and a byte budget, replies refused half-way, and replies
// the memory manager takes back. Replies come from the fake server's
// encoder.
#include "core/remote/replycache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/remote/tests/remote_test_support.h"
#include "tools/fakeneb/wire.h"

namespace replycache_test {

// One step of a case:
//   'S' store a reply of `records` records under the key;
//   'L' look the key up (held: a kept reply answers, its records read back);
//   'H' a reply of two messages refused half-way (never committed);
//   'M' the memory manager's notifier takes every reply back;
//   'P' memory runs short: the manager's budget is met by taking replies back.
struct Step {
    char op;
    const char* key;
    u32 records;
    bool held;
};

// The statistics a case ends with.
struct Counts {
    u64 hits, misses, stores, evictions, reclaims;
    u32 entries;
};

struct Case {
    const char* name;
    u32 maxEntries;
    u32 budgetTenths;  // the byte budget in tenths of a one-record reply
    std::vector<Step> steps;
    Counts after;
};

const Case kReplyCacheCases[] = {
    {"hits and misses by owner and key",
     4,
     1000,
     {{'S', "a", 1, false},
      {'S', "b", 3, false},
      {'L', "a", 1, true},
      {'L', "c", 0, false},
      {'L', "b", 3, true}},
     {2, 1, 2, 0, 0, 2}},
    {"a full table sends the least recently used away",
     2,
     1000,
     {{'S', "a", 1, false},
      {'S', "b", 1, false},
      {'L', "a", 1, true},
      {'S', "c", 1, false},
      {'L', "b", 0, false},
      {'L', "a", 1, true},
      {'L', "c", 1, true}},
     {3, 1, 3, 1, 0, 2}},
    {"the byte budget sends the oldest away",
     10,
     25,
     {{'S', "a", 1, false},
      {'S', "b", 1, false},
      {'S', "c", 1, false},
      {'L', "a", 0, false},
      {'L', "b", 1, true},
      {'L', "c", 1, true}},
     {2, 1, 3, 1, 0, 2}},
    {"a reply beyond the budget is kept alone",
     10,
     15,
     {{'S', "a", 1, false}, {'S', "big", 6, false}, {'L', "a", 0, false}, {'L', "big", 6, true}},
     {1, 1, 2, 1, 0, 1}},
    {"a reply refused half-way leaves no entry",
     4,
     1000,
     {{'S', "a", 1, false}, {'H', "b", 2, false}, {'L', "b", 0, false}, {'L', "a", 1, true}},
     {1, 1, 1, 0, 0, 1}},
    {"the memory manager takes replies back",
     4,
     1000,
     {{'S', "a", 1, false},
      {'S', "b", 1, false},
      {'M', "", 0, false},
      {'L', "a", 0, false},
      {'S', "c", 1, false},
      {'L', "c", 1, true}},
     {1, 1, 3, 0, 2, 1}},
    {"memory short: the least recently read reply goes first",
     4,
     1000,
     {{'S', "a", 1, false},
      {'S', "b", 1, false},
      {'L', "a", 1, true},  // read: a is now the manager's most recent
      {'P', "", 0, false},
      {'L', "b", 0, false},
      {'L', "a", 1, true}},
     {2, 1, 2, 0, 1, 1}},
};

constexpr i32 kOwner = 7;

class ReplyCacheTest : public remotetest::RemoteTest {
  protected:
    // The bytes of a reply of `records` records, "r0", "r1", ...; with more
    // set, the header says further messages follow.
    static fakeneb::Bytes Reply(u32 records, bool more = false) {
        std::vector<fakeneb::Record> list;
        for (u32 i = 0; i < records; ++i)
            list.push_back(fakeneb::Record().Text("r" + std::to_string(i)));
        fakeneb::ReplyOptions options;
        options.lastFlags = more ? KRS_FLAG_MORE : 0;
        return fakeneb::EncodeReply(KRS_READIX, 1, list, options)[0];
    }

    // Takes the bytes as the current reply and appends them to the filling.
    static void Take(ReplyCache::Filling* filling, const fakeneb::Bytes& bytes) {
        ASSERT_EQ(SetResponse(bytes.data(), static_cast<u32>(bytes.size())), 0u);
        filling->Append(GetMsgHeader());
    }

    // Looks the key up as a user does; checks every record of a kept reply.
    static bool Look(ReplyCache* cache, const std::string& key, u32 records) {
        for (u32 i = 0; i < cache->Capacity(); ++i) {
            if (!cache->Matches(i, kOwner, key))
                continue;
            ReplyCache::Reading hold(cache, i);
            EXPECT_EQ(cache->Records(i), records) << key;
            for (u32 n = 0; n < cache->Records(i); ++n) {
                u32 at = cache->Select(i, n);
                char text[8] = "";
                RespRecDescriptor ds[] = {{text, RESP_CHARS + sizeof text}, {}};
                EXPECT_EQ(FindRespRec(at), 0);
                UnpackRespRec(ds, nullptr);
                EXPECT_EQ(std::string(text), "r" + std::to_string(n)) << key;
            }
            EXPECT_EQ(cache->Select(i, cache->Records(i)), ReplyCache::kNone);
            cache->Hit(i);
            return true;
        }
        cache->Miss();
        return false;
    }

    static void Run(ReplyCache* cache, const Step& step) {
        switch (step.op) {
            case 'S': {
                ReplyCache::Filling filling(cache, kOwner, step.key);
                Take(&filling, Reply(step.records));
                filling.Commit();
                break;
            }
            case 'H': {
                // The second message is refused (a trap jumps out of its
                // reader): the filling goes uncommitted, its copies with it.
                const u32 before = mmGetStateForTests().vmused;
                const u32 entries = cache->Stats().entries;
                EXPECT_EQ(remotetest::Trapped([&] {
                              ReplyCache::Filling filling(cache, kOwner, step.key);
                              Take(&filling, Reply(step.records, true));
                              Take(&filling, Reply(step.records));
                              FollowErrorTrap(KRS_ERR_UNREADABLE);
                          }),
                          KRS_ERR_UNREADABLE);
                EXPECT_EQ(mmGetStateForTests().vmused, before);
                EXPECT_EQ(cache->Stats().entries, entries);
                break;
            }
            case 'L':
                EXPECT_EQ(Look(cache, step.key, step.records), step.held) << step.key;
                break;
            case 'M':
                cache->Reclaim(nullptr);
                break;
            case 'P': {
                // A budget met exactly: the next allocation must take a
                // kept reply back first.
                const mmStateForTests state = mmGetStateForTests();
                mmSetBudgetForTests(state.vmused, 0);
                mmHandle h = mmAlloc(16, MM_SINGLE, 1, 0);
                mmFree(h);
                mmSetBudgetForTests(state.total, state.floor);
                break;
            }
        }
    }
};

TEST_F(ReplyCacheTest, CasesKeepFindAndLetGoOfReplies) {
    const u32 oneRecord = static_cast<u32>(Reply(1).size());
    for (const Case& c : kReplyCacheCases) {
        SCOPED_TRACE(c.name);
        const u32 vmStart = mmGetStateForTests().vmused;
        {
            ReplyCache cache(c.maxEntries, oneRecord * c.budgetTenths / 10);
            for (const Step& step : c.steps)
                Run(&cache, step);
            const ReplyCacheStats s = cache.Stats();
            EXPECT_EQ(s.hits, c.after.hits);
            EXPECT_EQ(s.misses, c.after.misses);
            EXPECT_EQ(s.stores, c.after.stores);
            EXPECT_EQ(s.evictions, c.after.evictions);
            EXPECT_EQ(s.reclaims, c.after.reclaims);
            EXPECT_EQ(s.entries, c.after.entries);
            u32 bytes = 0;
            for (u32 i = 0; i < cache.Capacity(); ++i)
                for (const ReplyCache::Message& m : cache.Messages(i))
                    bytes += m.length;
            EXPECT_EQ(s.bytes, bytes);
        }
        // Every copy went with the cache (and a refused reply's at once).
        EXPECT_EQ(mmGetStateForTests().vmused, vmStart);
    }
}

}  // namespace replycache_test
