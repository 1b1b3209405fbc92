// The merge table of term nodes: a full table reduces in place and loses
// no list; the output is sorted, without duplicates, in at most n buffers,
// and a finish merges once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "core/dbfiles/invert.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/search/snode.h"

namespace {

class MergeTableTest : public errtest::RuntimeTest {};

u64 Key(const InvertPosting_t& p) {
    return static_cast<u64>(p.record) << 32 | static_cast<u32>(p.field) << 16 |
           static_cast<u32>(p.sub) << 8 | p.word;
}

// The keys of a finish's buffers, in buffer order, each buffer checked to be
// strictly ascending; the buffers are freed.
// Hands a copy of the list to the merge table, its keys to what the merge
// must give.
void AddList(const std::vector<InvertPosting_t>& list, std::set<u64>* expected) {
    const u32 n = static_cast<u32>(list.size());
    mmHandle h = mmAlloc(n * sizeof(InvertPosting_t), MM_SINGLE, 4, 0);
    std::memcpy(h, list.data(), n * sizeof(InvertPosting_t));
    for (const InvertPosting_t& p : list)
        expected->insert(Key(p));
    MergeAddHandle(h, n);
}

std::vector<u64> TakeOutputKeys(MergeOutput_t* out, u32 count) {
    std::vector<u64> got;
    for (u32 i = 0; i < count; ++i) {
        const InvertPosting_t* p = static_cast<const InvertPosting_t*>(out[i].pairs);
        for (u32 k = 0; k < out[i].count; ++k) {
            if (k) {
                EXPECT_LT(Key(p[k - 1]), Key(p[k]));
            }
            got.push_back(Key(p[k]));
        }
        mmFree(out[i].pairs);
    }
    return got;
}

TEST_F(MergeTableTest, FullTableReducesInPlace) {
    ASSERT_EQ(MergeStart(), 1);
    std::set<u64> expected;
    // 150 lists, overlapping: list i holds records i, i + 7, i + 14 ...
    for (u32 i = 0; i < 150; ++i) {
        const u32 n = 1 + i % 9;
        mmHandle h = mmAlloc(n * sizeof(InvertPosting_t), MM_SINGLE, 4, 0);
        InvertPosting_t* p = static_cast<InvertPosting_t*>(h);
        for (u32 k = 0; k < n; ++k) {
            p[k] = {1 + i % 40 + 7 * k, 1, 1, static_cast<u8>(1 + k % 2)};
            expected.insert(Key(p[k]));
        }
        MergeAddHandle(h, n);
        EXPECT_LE(MergeTableCountForTests(), 100u);
        EXPECT_TRUE(MergeTableOpenForTests());
    }
    MergeOutput_t out[5];
    u32 count = 0;
    MergeFinish(out, 5, &count);
    EXPECT_EQ(count, 5u);
    EXPECT_FALSE(MergeTableOpenForTests());
    std::vector<u64> got = TakeOutputKeys(out, count);
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, std::vector<u64>(expected.begin(), expected.end()));
    EXPECT_GE(MergeStatsForTests().groupMerges, 7u);
}

// A finish merges all it must in one pass, whatever the number of lists:
// down to one buffer (as a term reads a range's or a truncation's short
// lists) or to a few.
TEST_F(MergeTableTest, FinishMergesOnce) {
    struct Case {
        u32 lists;
        u32 buffers;
    };
    for (const Case c : {Case{25, 1}, Case{25, 5}, Case{90, 1}, Case{3, 5}}) {
        SCOPED_TRACE(testing::Message() << c.lists << " lists to " << c.buffers);
        MergeResetForTests();
        ASSERT_EQ(MergeStart(), 1);
        std::set<u64> expected;
        // List i holds the records that leave i at a division by the number
        // of lists (one year a record, as a range's lists), and record 1 in
        // every list (a posting several lists share).
        for (u32 i = 0; i < c.lists; ++i) {
            std::vector<InvertPosting_t> list = {{1, 2, 1, 1}};
            for (u32 r = 2; r < 400; ++r) {
                if (r % c.lists == i)
                    list.push_back({r, 2, 1, 1});
            }
            AddList(list, &expected);
        }
        MergeOutput_t out[5];
        u32 count = 0;
        MergeFinish(out, c.buffers, &count);
        EXPECT_EQ(count, std::min(c.lists, c.buffers));
        EXPECT_EQ(MergeStatsForTests().groupMerges, c.lists > c.buffers ? 1u : 0u);
        std::vector<u64> got = TakeOutputKeys(out, count);
        std::sort(got.begin(), got.end());
        if (c.buffers == 1) {
            EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
        }
        got.erase(std::unique(got.begin(), got.end()), got.end());
        EXPECT_EQ(got, std::vector<u64>(expected.begin(), expected.end()));
    }
}

// Lists of one posting a record that share no record (a range's years)
// are placed by record, the rest merged by key: either way one buffer,
// ascending, each posting once, whatever the lists hold. A case is the
// number of lists, the records' spread (a record r belongs to list
// (r * step) % lists) and what breaks the years' shape.
TEST_F(MergeTableTest, YearListsAndListsLikeThemMergeAlike) {
    enum Twist { kNone, kTwoInARecord, kSharedRecord, kSharedPosting, kSparse };
    struct Case {
        u32 lists;
        u32 step;
        Twist twist;
    };
    for (const Case c :
         {Case{25, 1, kNone}, Case{10, 7, kNone}, Case{2, 3, kNone}, Case{25, 1, kTwoInARecord},
          Case{10, 7, kSharedRecord}, Case{10, 7, kSharedPosting}, Case{4, 1, kSparse}}) {
        SCOPED_TRACE(testing::Message()
                     << c.lists << " lists, step " << c.step << ", twist " << c.twist);
        MergeResetForTests();
        ASSERT_EQ(MergeStart(), 1);
        std::set<u64> expected;
        const u32 spread = c.twist == kSparse ? 400000 : 1;
        for (u32 i = 0; i < c.lists; ++i) {
            std::vector<InvertPosting_t> list;
            for (u32 r = 1; r < 3000; ++r) {
                if ((r * c.step) % c.lists != i)
                    continue;
                const u32 record = r * spread;
                list.push_back({record, 7, 1, 1});
                // Past the first postings, which the placing looks at first.
                if (c.twist == kTwoInARecord && i == 3 && r > 2900)
                    list.push_back({record, 7, 1, 2});
            }
            // Record 2999 (the last) in every list: another word there, or
            // the same posting.
            if (c.twist == kSharedRecord && list.back().record != 2999)
                list.push_back({2999, 7, 2, static_cast<u8>(i)});
            if (c.twist == kSharedPosting && list.back().record != 2999)
                list.push_back({2999, 7, 1, 1});
            AddList(list, &expected);
        }
        MergeOutput_t out[1];
        u32 count = 0;
        MergeFinish(out, 1, &count);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(TakeOutputKeys(out, count), std::vector<u64>(expected.begin(), expected.end()));
    }
}

TEST_F(MergeTableTest, PendingErrorFreesEverything) {
    ASSERT_EQ(MergeStart(), 1);
    MergeAddHandle(mmAlloc(8, MM_SINGLE, 4, 0), 1);
    SetError(ERR_SEARCH_TOO_LONG);
    MergeAddHandle(mmAlloc(8, MM_SINGLE, 4, 0), 1);  // freed at once
    MergeOutput_t out[5];
    u32 count = 7;
    MergeFinish(out, 5, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(MergeTableOpenForTests());
}

}  // namespace
