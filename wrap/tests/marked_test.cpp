// Marked records over MINI (with the field group TA of TI and AB): marks
// of records, fields, groups and field ranges, unmarking, questions, the
// marked fields of a record, parking, and splits by a table of contents.
#include "wrap/marked.h"

#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

// The entry's marks, blank-separated ("*" for the whole record).
std::string Marks(const core_MarkedEntry* entry) {
    std::string text;
    if (!entry)
        return "<none>";
    for (const auto& mark : entry->GetMarks()) {
        if (!text.empty())
            text += ' ';
        text += mark.GetHitField().IsEmpty() ? "*" : mark.GetHitField().GetPtr();
    }
    return text;
}

class MarkedTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        volbuild::FieldSetDef group;
        group.name = "TA";
        group.longName = "Title and abstract";
        group.members = {"TI", "AB"};
        spec.fieldSets.push_back(group);
        BuildSpec(spec, "MINI1");
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        record_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }
    core_Record& RecordOf(unsigned long number) {
        record_ = std::make_unique<core_Record>(db_);
        record_->SetRecord(number);
        return *record_;
    }

    core_Database* db_ = nullptr;
    std::unique_ptr<core_Record> record_;
};

TEST_F(MarkedTest, MarksOfOneRecordMergeAsTheyCover) {
    core_MarkedText marked(db_);
    core_Record& r2 = RecordOf(2);
    marked.Mark(r2, 0);
    marked.Mark(r2, 0);
    ASSERT_EQ(marked.CountRecords(), 1ul);
    EXPECT_EQ(Marks(marked.GetEntry(0)), "*");
    marked.Mark(r2, prString("TI"), 0);  // under the whole record: nothing added
    EXPECT_EQ(Marks(marked.GetEntry(0)), "*");
    EXPECT_EQ(marked.IsMarked(r2), MarkedWhole);
    EXPECT_EQ(marked.IsMarked(r2, prString("AB")), MarkedWhole);

    core_Record& r3 = RecordOf(3);
    marked.Mark(r3, prString("TI"), 0);
    marked.Mark(r3, prString("AB"), 0);
    EXPECT_EQ(marked.CountRecords(), 2ul);
    EXPECT_EQ(Marks(marked.GetEntry(1)), "AB TI");
    EXPECT_EQ(marked.IsMarked(r3), MarkedPartly);
    EXPECT_EQ(marked.IsMarked(r3, prString("TI")), MarkedWhole);
    prString fields;
    marked.AppendMarkedFields(prString("MINI"), 3, fields);
    EXPECT_STREQ(fields.GetPtr(), ",AB,TI");
    marked.Mark(r3, 0);  // the whole record takes in its fields
    EXPECT_EQ(Marks(marked.GetEntry(1)), "*");
    fields = "TI";
    marked.AppendMarkedFields(prString("MINI"), 3, fields);
    EXPECT_STREQ(fields.GetPtr(), "*A");

    // A group marks its members.
    core_Record& r1 = RecordOf(1);
    marked.Mark(r1, prString("TA"), 0);
    EXPECT_EQ(marked.IsMarked(r1, prString("AB")), MarkedWhole);
    EXPECT_EQ(marked.IsMarked(r1, prString("TI")), MarkedWhole);
    EXPECT_EQ(marked.IsMarked(r1), MarkedPartly);
    EXPECT_EQ(marked.CountRecords(), 3ul);
    EXPECT_EQ(marked.GetEntry(0)->GetRecordNumber(), 1ul);  // in record order
}

TEST_F(MarkedTest, RangesSplitWhenUnmarked) {
    core_MarkedText marked(db_);
    core_Record& r1 = RecordOf(1);
    const prString oneToFive = core_Field::CreateVirtualField(1, 5);
    marked.Mark(r1, oneToFive, 0);
    marked.Mark(r1, core_Field::CreateVirtualField(3, 7), 0);  // overlaps: nothing added
    EXPECT_EQ(Marks(marked.GetEntry(0)), "#1:#5");
    EXPECT_EQ(marked.IsMarked(r1, prString("#2")), MarkedWhole);
    EXPECT_EQ(marked.IsMarked(r1, prString("#6")), MarkedNot);

    marked.UnMark(r1, prString("#3"));  // MINI has no table of contents to split by
    EXPECT_EQ(Marks(marked.GetEntry(0)), "#1:#2 #4:#5");
    marked.UnMark(r1, prString("TI"));  // never marked: nothing changes
    EXPECT_EQ(Marks(marked.GetEntry(0)), "#1:#2 #4:#5");

    marked.UnMarkAll();
    marked.Mark(r1, oneToFive, 0);
    marked.UnMark(r1, prString("#1"));
    EXPECT_EQ(Marks(marked.GetEntry(0)), "#2:#5");
    marked.UnMark(r1, prString("#5"));
    EXPECT_EQ(Marks(marked.GetEntry(0)), "#2:#4");
    marked.UnMark(r1, core_Field::CreateVirtualField(1, 9));  // takes in the rest
    EXPECT_EQ(marked.CountRecords(), 0ul);

    // A field unmarked from a whole record leaves the record's other fields.
    marked.Mark(r1, 0);
    marked.UnMark(r1, prString("TI"));
    ASSERT_EQ(marked.CountRecords(), 1ul);
    EXPECT_EQ(marked.IsMarked(r1, prString("TI")), MarkedNot);
    EXPECT_EQ(marked.IsMarked(r1, prString("AB")), MarkedWhole);
    marked.UnMark(r1, prString("AB"));
    EXPECT_EQ(marked.CountRecords(), 0ul) << Marks(marked.GetEntry(0));
}

TEST_F(MarkedTest, RecordsOfTheSetAndParking) {
    core_MarkedText marked(db_);
    for (unsigned long n : {5ul, 2ul, 4ul})
        marked.Mark(RecordOf(n), 1);
    ASSERT_EQ(marked.CountRecords(), 3ul);
    marked.SetFieldList(prString("TI"));
    core_Record& second = marked[1];
    EXPECT_EQ(second.GetRecordNumber(), 4ul);
    EXPECT_STREQ(second.Skipto(0u).GetAll().GetPtr(), "cancer of lung");

    marked.DatabaseClosed(db_);
    EXPECT_EQ(marked.CountRecords(), 0ul);
    EXPECT_EQ(marked.CountParked(), 3ul);
    core_MarkedText copy(marked);
    marked.DatabaseOpenned(db_);
    ASSERT_EQ(marked.CountRecords(), 3ul);
    EXPECT_EQ(marked.GetEntry(0)->GetRecordNumber(), 2ul);
    EXPECT_EQ(marked.GetEntry(2)->GetRecordNumber(), 5ul);
    EXPECT_EQ(copy.CountParked(), 3ul);  // the copy keeps its own

    marked.UnMark(RecordOf(4));
    EXPECT_EQ(marked.CountRecords(), 2ul);
    EXPECT_EQ(marked.IsMarked(RecordOf(4)), MarkedNot);
}

class MarkedTocTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::BuildJrnl(Volume("JRNL1").string());
        StartList();
        db_ = list_->CreateDB("JRNL");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }

    core_Database* db_ = nullptr;
};

TEST_F(MarkedTocTest, SectionsSplitByTheTableOfContents) {
    core_MarkedText marked(db_);
    {
        // Journal > volume 1 > issue 1 > article 3 > "1 Introduction".
        core_TableOfContents toc(db_);
        toc.Top();
        toc.Child();
        toc.Child();
        toc.Child();
        toc.Skipto(2);
        toc.Child();
        core_TOCEntry& intro = toc.Skipto(5);
        ASSERT_STREQ(intro.GetText().GetPtr(), "1 Introduction");
        marked.Mark(intro, 0);
        EXPECT_EQ(marked.IsMarked(intro), MarkedWhole);
        core_TOCEntry& background = toc.Child();
        EXPECT_EQ(marked.IsMarked(background), MarkedWhole);
        // Unmarking the subsection keeps the section's own first field.
        marked.UnMark(background);
        EXPECT_EQ(Marks(marked.GetEntry(0)), "#256");
        EXPECT_EQ(marked.IsMarked(background), MarkedNot);
    }
    EXPECT_EQ(marked.GetEntry(0)->GetRecordNumber(), 3ul);
    EXPECT_STREQ(marked.GetEntry(0)->GetDatabaseCode().GetPtr(), "JRNL");
}

// A whole-record mark split by the record's table of contents: record 3's
// lower tree gives the reference part ("*R") and its sections; record 1,
// without a lower tree, splits into the fields of the field table (the full
// text by its range), every one of them although naming record 3's
// sections moved the core field table.
TEST_F(MarkedTocTest, WholeRecordsSplitByTheirTableOfContents) {
    core_MarkedText marked(db_);
    core_Record article(db_);
    article.SetRecord(3);
    marked.Mark(article, 0);
    {
        core_TableOfContents toc(db_);
        toc.Top();
        toc.Child();
        toc.Child();
        toc.Child();
        toc.Skipto(2);
        toc.Child();
        core_TOCEntry& methods = toc.Skipto(6);
        ASSERT_STREQ(methods.GetText().GetPtr(), "2 Methods");
        marked.UnMark(methods);
        EXPECT_EQ(Marks(marked.GetEntry(0)), "*R #256:#257");
        EXPECT_EQ(marked.IsMarked(article), MarkedPartly);
        EXPECT_EQ(marked.IsMarked(methods), MarkedNot);
        EXPECT_EQ(marked.IsMarked(toc.Skipto(5)), MarkedWhole);  // 1 Introduction
    }

    core_Record plain(db_);
    plain.SetRecord(1);
    marked.Mark(plain, 0);
    marked.UnMark(plain, prString("TI"));
    prString fields;
    marked.AppendMarkedFields(prString("JRNL"), 1, fields);
    EXPECT_STREQ(fields.GetPtr(), ",AB,#256:#65534");
    EXPECT_EQ(marked.IsMarked(plain), MarkedPartly);
}

TEST(MarkedOrderTest, EntriesSortByIdThenRecord) {
    struct Case {
        const char* a;
        unsigned long na;
        const char* b;
        unsigned long nb;
        int sign;
    } cases[] = {
        {"MINI", 9, "MINIB", 1, -1},  // a prefix first
        {"MINI", 2, "MINI", 10, -1}, {"LARG", 5, "MINI", 1, -1},
        {"MINI", 3, "MINI", 3, 0},   {"\xE9", 1, "A", 1, 1},  // bytes unsigned
    };
    for (const Case& c : cases) {
        const int answer =
            core_MarkedText::MarkedTextCompare(prString(c.a), c.na, prString(c.b), c.nb);
        EXPECT_EQ(answer < 0 ? -1 : answer > 0 ? 1 : 0, c.sign) << c.a << " " << c.b;
    }
}

}  // namespace
