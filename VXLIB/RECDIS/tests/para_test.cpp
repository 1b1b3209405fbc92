// Paragraph and record identity: paragraph information, record infos built
// from a record set, their copies, marks and the status-section comparison.
#include <cstring>
#include <memory>

#include "core/runtime/cfgitems.h"
#include "recs_fakes.h"

namespace {

using namespace recs_test;
using ParaTest = RecsTest;

TEST_F(ParaTest, ParagraphInfoDefaultsNameAndClone) {
    rdParagraphInfo p;
    EXPECT_EQ(p.record, HIGHVAL);
    EXPECT_STREQ(p.name, "");
    p.SetName("ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(p.name, "ABCDEFGHIJKL");  // 12 characters at most
    p.field = 3;
    p.hitCount = 5;
    std::unique_ptr<tdParagraphInfo> clone(p.Clone());
    auto* copy = dynamic_cast<rdParagraphInfo*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "ABCDEFGHIJKL");
    EXPECT_EQ(copy->field, 3u);
    EXPECT_EQ(copy->hitCount, 5u);
    p.SetName(nullptr);
    EXPECT_STREQ(p.name, "");
}

TEST_F(ParaTest, RecordInfoDefaults) {
    rdRecordInfo r;
    EXPECT_EQ(r.record, 0ul);
    EXPECT_EQ(r.recordNumber, 0ul);
    EXPECT_EQ(r.count, 0ul);
    EXPECT_EQ(r.flags, 1u);
    EXPECT_EQ(r.database, nullptr);
    EXPECT_EQ(r.toc, nullptr);
    EXPECT_EQ(r.entry, nullptr);
    EXPECT_EQ(r.recordMark, rdRecordSet::Unmarked);
    EXPECT_TRUE(r.span.IsEmpty());
}

struct SetFixture {
    FakeDatabase db0, db1;
    FakeRecordSet set;
    FakeToc toc;
    SetFixture() {
        set.count = 12;
        set.databases = {&db0, &db1};
        set.entries.emplace(std::make_tuple(1u, 500ul, std::string("TI")), FakeEntry("#4", 2, 1));
        set.positioned_entries.emplace(std::make_pair(3ul, 2u), FakeEntry("#9", 3, 2));
    }
};

TEST_F(ParaTest, RecordInfoTakesItsEntryByNameOrByPosition) {
    SetFixture f;
    // An empty name: the database's empty entry; the set is not moved.
    rdRecordInfo title(&f.set, &f.toc, 1, 3, 500, 0, "", 4, 1);
    EXPECT_EQ(title.database, &f.db1);
    EXPECT_EQ(title.count, 12ul);
    EXPECT_EQ(title.record, 3ul);
    EXPECT_EQ(title.recordNumber, 500ul);
    EXPECT_EQ(title.flags, 4u);
    EXPECT_EQ(title.toc, &f.toc);
    ASSERT_NE(title.entry, nullptr);
    EXPECT_EQ(title.entry->GetType(), 0);
    EXPECT_TRUE(f.set.calls.empty());

    // By name, without moving the set.
    rdRecordInfo named(&f.set, &f.toc, 1, 3, 500, 2, "TI", 1, 0);
    ASSERT_NE(named.entry, nullptr);
    EXPECT_STREQ(named.entry->GetFieldSpan(), "#4");
    EXPECT_TRUE(f.set.calls.empty());

    // Positioned: the set's own entry there, and the set left without a record.
    rdRecordInfo positioned(&f.set, &f.toc, 1, 3, 500, 2, "TI", 1, 1);
    ASSERT_NE(positioned.entry, nullptr);
    EXPECT_STREQ(positioned.entry->GetFieldSpan(), "#9");
    EXPECT_EQ(f.set.calls, (std::vector<std::string>{"record 3", "field 2", "record -1"}));
    EXPECT_EQ(f.set.current_record, rdRecordSet::cNO_RECORD);

    // A name the set has no entry for: no entry, and nothing breaks later.
    rdRecordInfo none(&f.set, &f.toc, 0, 1, 7, 0, "XX", 1, 0);
    EXPECT_EQ(none.entry, nullptr);
    rdRecordInfo copy(none);
    EXPECT_EQ(copy.Same(none), 1);
}

TEST_F(ParaTest, MarksNarrowFromRecordToHeadingToField) {
    struct Case {
        rdRecordSet::MarkStatus record, heading, field;
        rdRecordSet::MarkStatus wantHeading, wantField;
    };
    using M = rdRecordSet::MarkStatus;
    const M U = rdRecordSet::Unmarked, P = rdRecordSet::PartlyMarked, A = rdRecordSet::Marked;
    const Case cases[] = {
        {U, A, A, U, U},  // unmarked record: nothing below asked
        {A, U, U, A, A},  // marked record: all of it marked
        {P, A, U, A, A},  // partly: a marked heading marks the field
        {P, U, A, U, U},  // partly: an unmarked heading unmarks the field
        {P, P, A, P, A},  // partly, partly: the field's own status
        {P, P, U, P, U},
    };
    for (const Case& c : cases) {
        SetFixture f;
        f.set.marks[{0u, 40ul, std::string(), 0u}] = c.record;
        f.set.marks[{0u, 40ul, std::string("AB"), 1u}] = c.heading;
        f.set.marks[{0u, 40ul, std::string("AB"), 0u}] = c.field;
        rdRecordInfo r(&f.set, nullptr, 0, 0, 40, 1, "AB", 1, 0);
        EXPECT_EQ(r.recordMark, c.record);
        EXPECT_EQ(r.headingMark, c.wantHeading) << c.record << c.heading << c.field;
        EXPECT_EQ(r.fieldMark, c.wantField) << c.record << c.heading << c.field;
    }
}

TEST_F(ParaTest, CopiesOwnTheirEntryAndSpan) {
    SetFixture f;
    auto* info = new rdRecordInfo(&f.set, &f.toc, 1, 3, 500, 2, "TI", 1, 0);
    info->span = "#1:#8";
    rdRecordInfo copy(*info);
    rdRecordInfo assigned;
    assigned = *info;
    EXPECT_NE(copy.entry, info->entry);
    EXPECT_NE(assigned.entry, info->entry);
    EXPECT_NE(copy.span.GetPtr(), info->span.GetPtr());
    delete info;
    // The copies still read their own entries.
    EXPECT_STREQ(copy.entry->GetFieldSpan(), "#4");
    EXPECT_STREQ(assigned.entry->GetFieldSpan(), "#4");
    EXPECT_STREQ(assigned.span.GetPtr(), "#1:#8");
    assigned = assigned;
    EXPECT_STREQ(assigned.entry->GetFieldSpan(), "#4");
    assigned = rdRecordInfo();
    EXPECT_EQ(assigned.entry, nullptr);
}

// A record of one database whose table of contents has levels 1-4, with
// levels 1 and 2 status levels: chapters (level 2) are the sections the
// status line names, their sections (level 3) and paragraphs (4) lie inside.
//
//   #1:#20 book (1)
//     #2:#10 chapter A (2, status)
//       #3:#6 section A.1 (3)
//         #4 para (4)
//       #7:#10 section A.2 (3)
//     #11:#20 chapter B (2, status)
//       #12 section B.1 (3)
struct SectionFixture {
    FakeDatabase db;
    FakeRecordSet set;
    FakeToc toc;
    SectionFixture() {
        db.SetLevels({1, 1, 0, 0});
        set.count = 5;
        set.databases = {&db};
        toc.Add("#1:#20", 1, "");
        toc.Add("#2:#10", 2, "#1:#20");
        toc.Add("#3:#6", 3, "#2:#10");
        toc.Add("#4", 4, "#3:#6");
        toc.Add("#7:#10", 3, "#2:#10");
        toc.Add("#11:#20", 2, "#1:#20");
        toc.Add("#12", 3, "#11:#20");
        const char* names[] = {"#1:#20", "#2:#10", "#3:#6", "#4", "#7:#10", "#11:#20", "#12"};
        unsigned ranks[] = {1, 2, 3, 4, 3, 2, 3};
        for (unsigned i = 0; i < 7; ++i)
            set.entries.emplace(std::make_tuple(0u, 77ul, std::string(names[i])),
                                FakeEntry(names[i], ranks[i], 1));
    }
    rdRecordInfo At(const char* span, unsigned long record = 2) {
        return rdRecordInfo(&set, &toc, 0, record, 77, 0, span, 1, 0);
    }
};

TEST_F(ParaTest, SameComparesStatusSections) {
    struct Case {
        const char* shown;
        const char* moved;
        int same;
    } cases[] = {
        {"#3:#6", "#3:#6", 1},    // equal spans
        {"#3:#6", "#7:#10", 1},   // another section of the same chapter
        {"#4", "#7:#10", 1},      // from a paragraph up and across, same chapter
        {"#3:#6", "#12", 0},      // into the next chapter
        {"#3:#6", "#11:#20", 0},  // onto a chapter heading itself
        {"#2:#10", "#4", 1},      // from the chapter down into it
        {"#1:#20", "#3:#6", 0},   // from the book past a status level
        {"#1:#20", "#1:#20", 1},
    };
    for (const Case& c : cases) {
        SectionFixture f;
        rdRecordInfo shown = f.At(c.shown);
        rdRecordInfo moved = f.At(c.moved);
        EXPECT_EQ(shown.Same(moved), c.same) << c.shown << " -> " << c.moved;
    }
}

TEST_F(ParaTest, SameNeedsTheSameRecordAndStatusLevels) {
    SectionFixture f;
    rdRecordInfo shown = f.At("#3:#6");
    EXPECT_EQ(shown.Same(f.At("#3:#6", 3)), 0);  // another record
    rdRecordInfo otherCount = f.At("#3:#6");
    otherCount.count = 6;
    EXPECT_EQ(shown.Same(otherCount), 0);
    // The span is taken once, from the chapter.
    EXPECT_EQ(shown.Same(f.At("#7:#10")), 1);
    EXPECT_STREQ(shown.span.GetPtr(), "#2:#10");

    // Level 1 not a status level: every place of the record reads the same.
    SectionFixture plain;
    plain.db.SetLevels({0, 1, 0, 0});
    EXPECT_EQ(plain.At("#3:#6").Same(plain.At("#12")), 1);
    SectionFixture noTable;
    noTable.db.info.DeleteItem(CFG_D51_TOC_INFO);
    EXPECT_EQ(noTable.At("#3:#6").Same(noTable.At("#12")), 1);
}

TEST_F(ParaTest, CharacterSetNamesAndVirtualFieldRanges) {
    struct CharSetCase {
        const char* name;
        int mapped, set;
    } sets[] = {
        {"pc-437", 1, 0}, {"PC-437", 1, 0},      {"iso-8859-1", 1, 1}, {"ISO-8859-1", 1, 1},
        {"Symbol", 1, 2}, {"iso-8859-15", 1, 1}, {"pc-43", 0, 9},      {"latin1", 0, 9},
        {"", 0, 9},       {nullptr, 1, 0},
    };
    for (const auto& c : sets) {
        int set = 9;
        EXPECT_EQ(rdCharSetFromName(c.name, set), c.mapped) << (c.name ? c.name : "(null)");
        EXPECT_EQ(set, c.set) << (c.name ? c.name : "(null)");
    }
    struct RangeCase {
        const char* name;
        unsigned first, last;
    } ranges[] = {
        {"#3", 3, 3},          {"#3:#17", 3, 17}, {"#12:#4", 12, 4}, {"TI", 0, 0},
        {"#", 0, 0},           {"#3:", 0, 0},     {"#3:7", 0, 0},    {"#3x", 0, 0},
        {"#1234567890", 0, 0}, {"", 0, 0},        {nullptr, 0, 0},
    };
    for (const auto& c : ranges) {
        unsigned first = 99, last = 99;
        rdVirtualFieldRange(c.name, first, last);
        EXPECT_EQ(first, c.first) << (c.name ? c.name : "(null)");
        EXPECT_EQ(last, c.last) << (c.name ? c.name : "(null)");
    }
}

}  // namespace
