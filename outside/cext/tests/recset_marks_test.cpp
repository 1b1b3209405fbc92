// Record sets' hits, marks, tables of contents and new sets: hit fields
// over MINI's `heart AND lung`, marks kept in the session's marked set and
// seen through every set over it, entries of databases with and without a
// table of contents, held titles and ranges.
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "outside/cext/cerecset.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

class RecordSetMarksTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        BuildVolumes();
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr);
        marked_ = std::make_unique<ceMarkedRecordSet>(db_);
    }
    void TearDown() override {
        marked_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }
    virtual void BuildVolumes() {}
    // A set over a search of the statement (owning the search) and the
    // session's marked set.
    std::unique_ptr<ceRecordSet> Search(const char* statement, const char* fields = "TI,AB") {
        auto* search = new core_Search(db_, prString(statement), prString());
        auto set = std::make_unique<ceRecordSet>(search, marked_.get(), 1);
        set->SetFieldList(fields);
        return set;
    }
    // The record numbers of the set, in order.
    static std::vector<unsigned long> Numbers(ceRecordSet& set) {
        std::vector<unsigned long> numbers;
        for (unsigned long i = 0; i < set.GetCount(); ++i) {
            set.PositionAtRecord(i);
            numbers.push_back(set.GetRecNum());
        }
        return numbers;
    }
    core_Database* db_ = nullptr;
    std::unique_ptr<ceMarkedRecordSet> marked_;
};

TEST_F(RecordSetMarksTest, HitsAreFoundFieldByFieldInBothDirections) {
    auto set = Search("heart AND lung");
    ASSERT_TRUE(set->PositionAtRecord(0));  // R1: TI and AB both hold hits
    ASSERT_TRUE(set->FirstHit());
    EXPECT_EQ(set->GetRelField(), 0u);
    const ceTextElement* e = set->GetTextSupplier()->Next();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->style & ceTextElement::cHIT);  // the field's text is read
    ASSERT_TRUE(set->NextHit(0));
    EXPECT_EQ(set->GetRelField(), 1u);
    EXPECT_FALSE(set->NextHit(1));
    EXPECT_EQ(set->GetRelField(), ceRecordSet::cNO_FIELD);
    ASSERT_TRUE(set->LastHit());
    EXPECT_EQ(set->GetRelField(), 1u);
    ASSERT_TRUE(set->PrevHit(1));
    EXPECT_EQ(set->GetRelField(), 0u);
    EXPECT_FALSE(set->PrevHit(0));
    ASSERT_TRUE(set->PrevHit(2));  // before a place past the last field
    EXPECT_EQ(set->GetRelField(), 1u);

    ASSERT_TRUE(set->PositionAtRecord(1));  // R5: its abstract only
    ASSERT_TRUE(set->FirstHit());
    EXPECT_EQ(set->GetRelField(), 0u);
    EXPECT_FALSE(set->NextHit(0));

    // A record without hits (of an array of records) and no record at all.
    auto* records = new core_CachedRecordArray(db_, nullptr, nullptr);
    auto* r3 = new core_Record(db_);
    r3->SetRecord(3ul);
    records->AddRecord(r3);
    ceRecordSet plain(records, nullptr, 1);
    ASSERT_TRUE(plain.PositionAtRecord(0));
    EXPECT_EQ(plain.CountFields(), 2u);
    EXPECT_FALSE(plain.FirstHit());
    EXPECT_FALSE(plain.LastHit());
    set->PositionAtRecord(ceRecordSet::cNONE);
    EXPECT_FALSE(set->FirstHit());
    EXPECT_FALSE(set->LastHit());
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(RecordSetMarksTest, MarksLiveInTheMarkedSetAndShowInEverySetOverIt) {
    auto heart = Search("heart");  // R1, R3, R5, R6
    auto liver = Search("liver");  // R3
    heart->Mark(0, ceRecordSet::cNO_FIELD, 0);
    EXPECT_EQ(heart->IsMarked(0, 1, nullptr, 0), ceRecordSet::Marked);
    EXPECT_EQ(heart->IsMarked(0, 1, "TI", 0), ceRecordSet::Marked);  // a field of a whole mark
    EXPECT_EQ(marked_->NumberMarked(), 1u);

    // A field of R3 only: the record is partly marked, in the other set too.
    ASSERT_TRUE(heart->PositionAtRecord(1));
    heart->Mark(1, 1, 0);  // AB
    EXPECT_EQ(heart->IsMarked(0, 3, nullptr, 0), ceRecordSet::PartlyMarked);
    EXPECT_EQ(liver->IsMarked(0, 3, nullptr, 0), ceRecordSet::PartlyMarked);
    EXPECT_EQ(liver->IsMarked(0, 3, "AB", 0), ceRecordSet::Marked);
    EXPECT_EQ(liver->IsMarked(0, 3, "TI", 0), ceRecordSet::Unmarked);
    EXPECT_EQ(heart->GetRelRec(), 1u);  // left on the record
    EXPECT_EQ(heart->GetRelField(), ceRecordSet::cNO_FIELD);
    EXPECT_EQ(marked_->NumberMarked(), 2u);

    // The marked set shows the marked records, in record order.
    marked_->Refresh();
    EXPECT_EQ(Numbers(*marked_), (std::vector<unsigned long>{1, 3}));
    EXPECT_EQ(marked_->GetMarkedSet(), marked_.get());
    EXPECT_TRUE(marked_->IsMarkedSet());
    EXPECT_FALSE(heart->IsMarkedSet());

    // Marking the record whole; marks taken away field by field and at once.
    liver->Mark(0, ceRecordSet::cNO_FIELD, 0);
    EXPECT_EQ(heart->IsMarked(0, 3, nullptr, 0), ceRecordSet::Marked);
    heart->UnMark(0, 3, nullptr, 0);
    EXPECT_EQ(liver->IsMarked(0, 3, nullptr, 0), ceRecordSet::Unmarked);
    liver->Mark(0, 0, 0);  // TI
    liver->UnMark(0, 3, "TI", 0);
    EXPECT_EQ(liver->IsMarked(0, 3, nullptr, 0), ceRecordSet::Unmarked);
    EXPECT_EQ(marked_->NumberMarked(), 1u);
    heart->UnMarkAll();
    EXPECT_EQ(marked_->NumberMarked(), 0u);
    EXPECT_EQ(heart->IsMarked(0, 1, nullptr, 0), ceRecordSet::Unmarked);

    // A set without a marked set marks nothing; an unknown database index.
    ceRecordSet alone(new core_Search(db_, prString("heart"), prString()), nullptr, 1);
    alone.Mark(0, ceRecordSet::cNO_FIELD, 0);
    EXPECT_EQ(alone.IsMarked(0, 1, nullptr, 0), ceRecordSet::Unmarked);
    EXPECT_EQ(heart->IsMarked(7, 1, nullptr, 0), ceRecordSet::Unmarked);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(RecordSetMarksTest, ACopyOfTheMarkedSetKeepsItsRecords) {
    auto heart = Search("heart");
    heart->Mark(0, ceRecordSet::cNO_FIELD, 0);
    heart->Mark(2, ceRecordSet::cNO_FIELD, 0);
    marked_->Refresh();
    // A saved state holds a copy: later marks change the session's set only.
    std::unique_ptr<ceRecordSet> copy(new ceRecordSet(*marked_));
    heart->UnMarkAll();
    EXPECT_EQ(marked_->GetCount(), 0u);
    EXPECT_EQ(Numbers(*copy), (std::vector<unsigned long>{1, 5}));
    EXPECT_EQ(copy->GetMarkedSet(), marked_.get());
}

TEST_F(RecordSetMarksTest, ADatabaseWithoutATableOfContentsGivesEntriesOfType0) {
    auto set = Search("heart");
    ASSERT_TRUE(set->PositionAtRecord(0));
    core_TOCEntry* entry = set->GetTOCEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetType(), 0);
    ASSERT_NE(set->GetTOCEntry(0, 3, "AB"), nullptr);
    EXPECT_EQ(set->GetTOCEntry(0, 3, "AB")->GetType(), 0);
    EXPECT_EQ(set->GetTOCEntry(4, 3, "AB"), nullptr);
    set->PositionAtRecord(ceRecordSet::cNONE);
    EXPECT_EQ(set->GetTOCEntry(), nullptr);
}

TEST_F(RecordSetMarksTest, RangesRestrictTheSet) {
    auto set = Search("heart");
    set->SetRange(new prMultipleRange(1, 2));  // records 2-3 of 4
    EXPECT_EQ(set->GetCount(), 2u);
    EXPECT_EQ(set->CountRecords(), 4u);
    EXPECT_EQ(set->TranslateRelative(0), 1u);
    EXPECT_EQ(Numbers(*set), (std::vector<unsigned long>{3, 5}));
    set->SetRange(nullptr);
    EXPECT_EQ(set->GetCount(), 4u);
    EXPECT_EQ(set->GetRelRec(), ceRecordSet::cNONE);
}

// A database whose records 2 and 4 the library holds (they carry holdings
// fields), and JRNL with its table of contents.
class RecordSetHeldTest : public RecordSetMarksTest {
  protected:
    void BuildVolumes() override {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = "HELD";
        volbuild::FieldDef holdings;
        holdings.name = "*LHM";
        holdings.number = 3;
        holdings.longName = "Holdings";
        spec.fields.push_back(holdings);
        spec.records[1].values.push_back({"*LHM", "shelf 1"});
        spec.records[3].values.push_back({"*LHM", "shelf 2"});
        BuildSpec(spec, "HELD1");
        volbuild::BuildJrnl(Volume("JRNL1").string());
    }
};

TEST_F(RecordSetHeldTest, HeldTitlesAreTheRecordsTheLibraryHolds) {
    core_Database* held = list_->CreateDB("HELD");
    ASSERT_NE(held, nullptr);
    {
        ceRecordSet lung(new core_Search(held, prString("lung"), prString()), marked_.get(), 1);
        lung.SetFieldList("TI");
        ASSERT_EQ(lung.GetCount(), 4u);  // R1, R2, R4, R5
        core_Callback callback;
        std::unique_ptr<ceRecordSet> titles(lung.GetHeldTitles(&callback));
        ASSERT_NE(titles, nullptr);
        EXPECT_EQ(Numbers(*titles), (std::vector<unsigned long>{2, 4}));
        EXPECT_EQ(callback.GetReport()->GetPercent(), 100u);
        EXPECT_EQ(titles->GetMarkedSet(), marked_.get());
        EXPECT_STREQ(titles->GetFieldList().GetPtr(), "TI");
        EXPECT_EQ(lung.GetCount(), 4u);  // the set itself stays
    }
    delete held;
}

TEST_F(RecordSetHeldTest, EntriesOfADatabaseWithATableOfContents) {
    core_Database* jrnl = list_->CreateDB("JRNL");
    ASSERT_NE(jrnl, nullptr);
    {
        ceRecordSet all(new core_Search(jrnl, prString("pressure"), prString()), nullptr, 1);
        ASSERT_GT(all.GetCount(), 0u);
        ASSERT_TRUE(all.PositionAtRecord(0));
        core_TOCEntry* entry = all.GetTOCEntry();
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->GetType(), 0);
        EXPECT_EQ(entry->GetRecordNumber(), all.GetRecNum());
        ceRecordSet intro(new core_Search(jrnl, prString("introduction"), prString()), nullptr, 1);
        ASSERT_TRUE(intro.PositionAtRecord(0));
        ASSERT_EQ(intro.CountFields(), 5u);  // TI, AB, #256, #257, #258
        ASSERT_NE(intro.PositionAtField(2u), nullptr);
        EXPECT_STREQ(intro.GetTOCEntry()->GetFieldSpan().GetPtr(), "#256:#257");

        // The heading part of "1 Introduction" is its section: the field
        // and the one below it.
        ceMarkedRecordSet marked(jrnl);
        ceRecordSet set(new core_Search(jrnl, prString("introduction"), prString()), &marked, 1);
        set.Mark(0, 2, 1);
        EXPECT_EQ(set.IsMarked(0, 3, "#256", 1), ceRecordSet::Marked);
        EXPECT_EQ(set.IsMarked(0, 3, "#257", 0), ceRecordSet::Marked);
        EXPECT_EQ(set.IsMarked(0, 3, "#258", 0), ceRecordSet::Unmarked);
        EXPECT_EQ(set.IsMarked(0, 3, nullptr, 0), ceRecordSet::PartlyMarked);
        set.UnMark(0, 3, "#256", 0x100);  // the heading flag counts as level 1
        EXPECT_EQ(marked.NumberMarked(), 0u);
        // A field marked alone is not its heading part.
        set.Mark(0, 3, 0);
        EXPECT_EQ(set.IsMarked(0, 3, "#257", 0), ceRecordSet::Marked);
        EXPECT_EQ(set.IsMarked(0, 3, "#256", 1), ceRecordSet::PartlyMarked);
    }
    delete jrnl;
}

}  // namespace

namespace {

TEST_F(RecordSetMarksTest, SortedSetsAndTheUnsortedOrderBack) {
    auto heart = Search("heart");  // R1 "heart lung", R3 "liver", R5 (no TI), R6 "heart"
    core_Callback callback;
    std::unique_ptr<ceRecordSet> down(heart->GetSortedSet("TI,d", &callback));
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(Numbers(*down), (std::vector<unsigned long>{3, 1, 6, 5}));
    EXPECT_STREQ(down->GetSortFields().GetPtr(), "TI,d");
    EXPECT_EQ(down->GetMarkedSet(), marked_.get());
    EXPECT_STREQ(down->GetFieldList().GetPtr(), "TI,AB");
    EXPECT_EQ(callback.GetReport()->GetNumberProcessed(), 4ul);
    EXPECT_STREQ(heart->GetSortFields().GetPtr(), "");

    // The sorter's own form, ascending; the unsorted order back from a
    // sorted set; a copy that outlives the set it was made from.
    std::unique_ptr<ceRecordSet> up(down->GetSortedSet("TI a", nullptr));
    EXPECT_EQ(Numbers(*up), (std::vector<unsigned long>{6, 1, 3, 5}));
    std::unique_ptr<ceRecordSet> unsorted(down->GetSortedSet(nullptr, nullptr));
    EXPECT_EQ(Numbers(*unsorted), (std::vector<unsigned long>{1, 3, 5, 6}));
    EXPECT_STREQ(unsorted->GetSortFields().GetPtr(), "");
    std::unique_ptr<ceRecordSet> copy(new ceRecordSet(*down));
    down.reset();
    heart.reset();
    EXPECT_EQ(Numbers(*copy), (std::vector<unsigned long>{3, 1, 6, 5}));
    EXPECT_STREQ(copy->GetSortFields().GetPtr(), "TI,d");
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace
