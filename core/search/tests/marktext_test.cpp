// Marked texts: kinds, order, counts, deletion and duplication.
#include "core/search/marktext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/testsupport/fixtures.h"

namespace {

// Builds a record the way a search would hand it over. A code longer than RE_DATABASE_CODE_SIZE -
// 1 is cut, and the last byte stays as RERecordInit set it.
RERecord_t Rec(const char* code, u32 number, u32 hits = 0) {
    RERecord_t r;
    RERecordInit(&r);
    std::strncpy(r.databaseCode, code, RE_DATABASE_CODE_SIZE - 1);
    r.recordNumber = number;
    if (hits > 0) {
        std::vector<REHit_t> h(hits);
        // Two hits become {1, 1, 1} and {2, 1, 2}, each with a zero pair behind. The third number
        // is a u8, so it would wrap after 255 hits.
        for (u32 i = 0; i < hits; ++i)
            h[i] = {i + 1, 1, static_cast<u8>(i + 1), {0, 0}};
        r.hits = RERecordMakeHits(h.data(), hits);
        r.hitCount = hits;
    }
    return r;
}

class MarkedTextTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        handle_ = MarkedTextCreate();
        text_ = static_cast<MarkedText_t*>(mmLock(handle_));
        MarkedTextActivate(text_);
    }
    // Undoes SetUp in reverse: the contents are destroyed while the handle still holds them, and
    // only then is the handle's memory freed.
    void TearDown() override {
        MarkedTextDeActivate(text_);
        MarkedTextDestroy(text_);
        mmFree(handle_);
        ProcessTest::TearDown();
    }

    // The ASSERT only leaves this helper. After a refused mark the calling test records a failure
    // but runs on.
    void Add(const char* code, u32 number, const char* part = "", u32 hits = 0) {
        RERecord_t r = Rec(code, number, hits);
        ASSERT_EQ(MarkedTextAdd(text_, &r, part), 1);
    }

    // The marks as "CODE number part" strings, in list order.
    std::vector<std::string> Marks() {
        std::vector<std::string> out;
        RERecord_t r;
        char part[MARK_PART_SIZE];
        // MarkedTextGet returns the index it was asked for and -1 past the end, so the comparison
        // with i ends the loop; an empty list gives an empty vector.
        for (i32 i = 0; MarkedTextGet(text_, i, &r, part) == i; ++i)
            out.push_back(std::string(r.databaseCode) + " " + std::to_string(r.recordNumber) +
                          (part[0] ? std::string(" ") + part : std::string()));
        return out;
    }

    // Without a code the query is null and the whole list is counted. With a code alone,
    // MARK_ANY_RECORD widens the query to every record of that database.
    u32 Count(u32 kind, const char* code = nullptr, u32 number = MARK_ANY_RECORD) {
        if (!code)
            return MarkedTextCount(text_, kind, nullptr);
        RERecord_t q = Rec(code, number);
        return MarkedTextCount(text_, kind, &q);
    }

    // Reads the item itself, because MarkedTextGet hands out the record and part but not the kind.
    // The result of ArrayGet is not checked, so i must be the index of an existing mark.
    u32 KindOf(i32 i) {
        mmHandle h = nullptr;
        ArrayGet(&text_->marks, static_cast<u32>(i), &h);
        return static_cast<MarkedTextItem_t*>(mmLock(h))->kind;
    }

    mmHandle handle_ = nullptr;
    MarkedText_t* text_ = nullptr;
};

TEST_F(MarkedTextTest, PartTextGivesTheKind) {
    struct Case {
        const char* part;
        u32 kind;
    } cases[] = {{"#3", MARK_OCCURRENCE}, {"#3:7", MARK_RANGE}, {"TI", MARK_NAMED},
                 {"", MARK_WHOLE},        {"AB#2", MARK_NAMED}, {"#12:3", MARK_RANGE}};
    for (const Case& c : cases) {
        // Emptying the list first puts the new mark at index 0, where KindOf looks.
        MarkedTextDelete(text_, -1);
        Add("A", 1, c.part);
        EXPECT_EQ(KindOf(0), c.kind) << c.part;
    }
    // A long part text is cut to 39 characters.
    MarkedTextDelete(text_, -1);
    Add("A", 1, std::string(60, 'X').c_str());
    char part[MARK_PART_SIZE];
    RERecord_t r;
    ASSERT_EQ(MarkedTextGet(text_, 0, &r, part), 0);
    EXPECT_EQ(std::string(part), std::string(39, 'X'));
}

TEST_F(MarkedTextTest, MarksStaySortedByDatabaseThenRecord) {
    Add("B", 5);
    Add("A", 9);
    Add("A", 2);
    Add("AB", 1);
    Add("A", 2, "TI");
    EXPECT_EQ(Marks(), (std::vector<std::string>{"A 2", "A 2 TI", "A 9", "AB 1", "B 5"}));
    RERecord_t q = Rec("A", 9);
    // The mark of A 9 has no part text, yet a query for its part "AB" finds it at index 2.
    EXPECT_EQ(MarkedTextFind(text_, &q, "AB"), 2);
    q = Rec("B", 9);
    EXPECT_EQ(MarkedTextFind(text_, &q, ""), -1);
    RERecord_t r;
    EXPECT_EQ(MarkedTextGet(text_, 5, &r, nullptr), -1);
    EXPECT_EQ(MarkedTextGet(text_, -1, &r, nullptr), -1);
}

TEST_F(MarkedTextTest, CountsRecordsDatabasesMarksAndParts) {
    Add("A", 2);
    Add("A", 2);
    Add("A", 9);
    Add("B", 5);
    // A 2 is marked twice, so four marks make three records in two databases.
    EXPECT_EQ(Count(MARK_COUNT_RECORDS), 3u);
    EXPECT_EQ(Count(MARK_COUNT_DATABASES), 2u);
    EXPECT_EQ(Count(MARK_COUNT_MARKS), 4u);
    EXPECT_EQ(Count(MARK_COUNT_RECORDS, "A"), 2u);
    EXPECT_EQ(Count(MARK_COUNT_RECORDS, "B"), 1u);
    // A database without marks counts nothing (not another database's marks).
    EXPECT_EQ(Count(MARK_COUNT_RECORDS, "C"), 0u);
    EXPECT_EQ(Count(MARK_COUNT_MARKS, "C"), 0u);
    EXPECT_EQ(Count(MARK_COUNT_MARKS, "A", 2), 2u);
    EXPECT_EQ(Count(7), 0u);

    // The same record number in two databases is two records.
    MarkedTextDelete(text_, -1);
    Add("A", 2);
    Add("B", 2);
    EXPECT_EQ(Count(MARK_COUNT_RECORDS), 2u);
}

TEST_F(MarkedTextTest, PartsCountRangesInEitherOrder) {
    Add("A", 1, "#3:7");
    Add("A", 1, "TI");
    // "#3:7" counts both ends, 3, 4, 5, 6 and 7, which is five parts; "TI" is the sixth.
    EXPECT_EQ(Count(MARK_COUNT_PARTS), 6u);
    Add("A", 2, "#7:3");
    Add("A", 2, "#4");
    Add("A", 3, "");
    // "#7:3" adds five and "#4" one, giving 12. The whole-record mark of A 3 adds no part.
    EXPECT_EQ(Count(MARK_COUNT_PARTS), 12u);
    EXPECT_EQ(Count(MARK_COUNT_PARTS, "A", 2), 6u);
    EXPECT_EQ(Count(MARK_COUNT_PARTS, "A", 3), 0u);
    EXPECT_EQ(Count(MARK_COUNT_PARTS, "A", 4), 0u);
}

TEST_F(MarkedTextTest, DeleteOneOrAll) {
    Add("A", 1, "", 2);
    Add("A", 2, "", 3);
    Add("A", 3);
    // Only -1 means all. An index past the end or another negative number leaves the list as it
    // was.
    MarkedTextDelete(text_, 5);
    MarkedTextDelete(text_, -2);
    EXPECT_EQ(Marks().size(), 3u);
    MarkedTextDelete(text_, 1);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"A 1", "A 3"}));

    MarkedTextDelete(text_, -1);
    EXPECT_EQ(text_->count, 0);
    // Emptying the list does not touch the activation count, so TearDown's single deactivation
    // still balances SetUp.
    EXPECT_EQ(text_->activations, 1);
    Add("B", 4);  // still usable while active
    EXPECT_EQ(Marks(), (std::vector<std::string>{"B 4"}));
}

TEST_F(MarkedTextTest, DuplicateCopiesEveryMarkWithItsOwnHits) {
    Add("A", 1, "TI", 2);
    Add("A", 2, "#1:2", 3);
    Add("B", 1);
    mmHandle copyHandle = MarkedTextDuplicate(text_);
    ASSERT_NE(copyHandle, nullptr);
    MarkedText_t* copy = static_cast<MarkedText_t*>(mmLock(copyHandle));
    ASSERT_EQ(copy->count, 3);
    for (i32 i = 0; i < 3; ++i) {
        RERecord_t a, b;
        char pa[MARK_PART_SIZE], pb[MARK_PART_SIZE];
        MarkedTextGet(text_, i, &a, pa);
        MarkedTextGet(copy, i, &b, pb);
        EXPECT_STREQ(pa, pb);
        EXPECT_TRUE(RERecordEqual(&a, &b));
        // B 1 has no hits, and two null pointers would compare equal, so only marks with hits are
        // checked for separate arrays.
        if (a.hits) {
            EXPECT_NE(a.hits, b.hits);
        }
    }
    // The copy lives on alone.
    MarkedTextDelete(text_, -1);
    // "TI" gives one part, "#1:2" two and the whole record none: three, read after the original
    // was emptied.
    EXPECT_EQ(MarkedTextCount(copy, MARK_COUNT_PARTS, nullptr), 3u);
    MarkedTextDestroy(copy);
    mmFree(copyHandle);
}

}  // namespace
