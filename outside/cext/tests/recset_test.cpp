// Record sets over a search of MINI: counts, positions at records and
// fields, field information, text through the supplier with its hits, field
// lists and copies; and the memory reserve.
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "outside/cext/cerecset.h"
#include "outside/cext/cereserve.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

// These tests drive a record set over a real search of a small database: choose a record, then a
// field, then read that field's text through the set's supplier. The fixture builds and opens the
// database afresh for each test, and the sets are locals of the test bodies, so they are gone
// before TearDown deletes the database they point to. The reserve tests at the end need no
// database; they swap the functions a reserve calls and watch the flags shared between reserves.
class RecordSetTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }
    // The set over a search of the statement (the set owns the search).
    ceRecordSet* Search(const char* statement) {
        // The caller owns the returned set. The null second argument is the place of the marked
        // set, so these sets have none.
        auto* search = new core_Search(db_, prString(statement), prString());
        return new ceRecordSet(search, nullptr, 1);
    }
    // The current field's text, its hits as [..], paragraphs joined by "|".
    static std::string Text(ceRecordSet& set) {
        std::string text;
        ceTextSupplier* s = set.GetTextSupplier();
        // Direction comes before Reset, because Reset picks the end to start from by it. This is
        // the set's own supplier, so a call leaves it running forwards and at its end.
        s->SetDirection(1);
        s->Reset();
        // Numbering starts at 0, so the first paragraph gets no bar: elements numbered 0, 0, 1
        // give one "|", before the third.
        unsigned number = 0;
        for (const ceTextElement* e = s->Next(); e; e = s->Next()) {
            if (e->number != number)
                text += "|";
            number = e->number;
            // Built with its length, since the elements' texts lie one after the other in a shared
            // buffer.
            const std::string run(e->text, e->length);
            text += (e->style & ceTextElement::cHIT) ? "[" + run + "]" : run;
        }
        return text;
    }
    core_Database* db_ = nullptr;
};

TEST_F(RecordSetTest, ASearchsRecordsFieldsAndHits) {
    std::unique_ptr<ceRecordSet> set(Search("heart AND lung"));
    set->SetFieldList("TI,AB");
    EXPECT_EQ(set->GetCount(), 2u);
    EXPECT_EQ(set->CountRecords(), 2u);
    // Without a range both numberings agree.
    EXPECT_EQ(set->TranslateRelative(1), 1u);
    EXPECT_EQ(set->GetDatabase(), db_);
    EXPECT_EQ(set->GetRelRec(), ceRecordSet::cNONE);

    ASSERT_TRUE(set->PositionAtRecord(0));
    EXPECT_EQ(set->GetRecNum(), 1u);
    EXPECT_EQ(set->GetDatabaseIndex(), 0u);
    EXPECT_EQ(set->GetDatabase(0), db_);
    EXPECT_EQ(set->CountFields(), 2u);
    // Moving to a record chooses no field yet.
    EXPECT_EQ(set->GetRelField(), ceRecordSet::cNO_FIELD);
    core_Field* field = set->PositionAtField(0u);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->GetShortName().GetPtr(), "TI");
    EXPECT_EQ(set->GetRelField(), 0u);
    ASSERT_NE(set->GetFieldInfo(), nullptr);
    EXPECT_STREQ(set->GetFieldInfo()->shortName, "TI");
    EXPECT_EQ(Text(*set), "[heart] [lung]");
    ASSERT_TRUE(set->PositionAtField("AB"));
    EXPECT_EQ(set->GetRelField(), 1u);
    EXPECT_EQ(Text(*set), "[lung] cancer risk. the [heart]");
    // The record has fields 0 and 1. The failed move also drops the field held before, so the
    // supplier then gives no text.
    EXPECT_EQ(set->PositionAtField(2u), nullptr);  // past the fields
    EXPECT_EQ(set->GetRelField(), ceRecordSet::cNO_FIELD);
    EXPECT_EQ(Text(*set), "");
    EXPECT_FALSE(set->PositionAtField("XX"));

    ASSERT_TRUE(set->PositionAtRecord(1));
    EXPECT_EQ(set->GetRecNum(), 5u);
    // R5 has no TI, so index 0 is its AB: field indexes count the listed fields the record holds,
    // not the places in the list.
    EXPECT_EQ(set->CountFields(), 1u);
    ASSERT_NE(set->PositionAtField(0u), nullptr);
    EXPECT_EQ(Text(*set), "[lung] disease. [heart]");

    // Past the end and "none" leave the set without a record.
    EXPECT_FALSE(set->PositionAtRecord(2));
    EXPECT_EQ(set->GetRelRec(), ceRecordSet::cNONE);
    EXPECT_EQ(set->PositionAtField(0u), nullptr);
    EXPECT_EQ(set->CountFields(), 0u);
    EXPECT_FALSE(set->PositionAtRecord(ceRecordSet::cNONE));
    // Positions out of range and unknown field names are plain answers and leave no error behind.
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(RecordSetTest, FieldListsMarkupLevelsAndCopies) {
    std::unique_ptr<ceRecordSet> set(Search("heart"));
    set->SetFieldList("AB");
    ASSERT_TRUE(set->PositionAtRecord(0));
    EXPECT_EQ(set->CountFields(), 1u);
    ASSERT_NE(set->PositionAtField(0u), nullptr);
    EXPECT_EQ(Text(*set), "lung cancer risk. the [heart]");
    // The default level 103 is 0x67; 0x63 is the same with bit 0x4, which lights hits, cleared.
    set->SetMarkupLevel(0x63);  // without hits
    ASSERT_TRUE(set->PositionAtRecord(0));
    ASSERT_NE(set->PositionAtField(0u), nullptr);
    EXPECT_EQ(Text(*set), "lung cancer risk. the heart");

    // The copy has its own array with the same settings, at no record.
    std::unique_ptr<ceRecordSet> copy(new ceRecordSet(*set));
    // The source stands at record 0 here, but its position is not copied.
    EXPECT_EQ(copy->GetRelRec(), ceRecordSet::cNONE);
    EXPECT_EQ(copy->GetCount(), 4u);
    EXPECT_NE(copy->GetRecordArray(), set->GetRecordArray());
    EXPECT_STREQ(copy->GetFieldList().GetPtr(), "AB");
    EXPECT_EQ(copy->GetMarkupLevel(), 0x63u);
    // The search finds records 1, 3, 5 and 6, so index 3 is record 6.
    ASSERT_TRUE(copy->PositionAtRecord(3));
    EXPECT_EQ(copy->GetRecNum(), 6u);
    set.reset();                         // the copy outlives its source
    EXPECT_EQ(copy->CountFields(), 0u);  // record 6 has no abstract
    // With TI in the list, the same record now has one field.
    copy->SetFieldList("TI,AB");
    ASSERT_TRUE(copy->PositionAtRecord(3));
    EXPECT_EQ(copy->CountFields(), 1u);
    EXPECT_EQ(copy->CountReferenceFields(), 1u);
    ASSERT_NE(copy->PositionAtField(0u), nullptr);
    EXPECT_EQ(Text(*copy), "heart");
}

TEST_F(RecordSetTest, TheSupplierKeepsItsDirectionAcrossFields) {
    std::unique_ptr<ceRecordSet> set(Search("heart AND lung"));
    set->SetFieldList("TI,AB");
    ceTextSupplier* s = set->GetTextSupplier();
    s->SetDirection(0);
    ASSERT_TRUE(set->PositionAtRecord(0));
    ASSERT_NE(set->PositionAtField(1u), nullptr);
    EXPECT_EQ(set->GetTextSupplier(), s);
    // No Reset is needed: a text taken in while running backwards starts at its end, so the first
    // element is the abstract's closing hit.
    const ceTextElement* last = s->Next();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(last->text, last->length), "heart");
}

// The reserve: the core's reserve functions stand in for the memory manager.
int refuse_calls = 0;
int Refuse(u32, u32, u32, u32) {
    ++refuse_calls;
    return 0;
}
int Grant(u32, u32, u32, u32) {
    return 1;
}

TEST(ReserveTest, AReserveRefusedIsReportedOnceUntilCleared) {
    // The reserve's state is static and outlives a test, so it is put back before and after.
    ceReserveResetForTests();
    ceReserveUseFunctions(Grant, nullptr);
    {
        // The block ends this reserve while Grant is still installed.
        ceReserve had(250);
        EXPECT_EQ(had.obtained, 1);
        EXPECT_EQ(had.report, 0);
    }
    ceReserveUseFunctions(Refuse, nullptr);
    ceReserve first(250);
    EXPECT_EQ(first.obtained, 0);
    // The first refusal finds no_memory at 0, so it reports and sets the flag; the second finds it
    // set and stays quiet.
    EXPECT_EQ(first.report, 1);
    ceReserve second(250);
    EXPECT_EQ(second.obtained, 0);
    EXPECT_EQ(second.report, 0);  // reported once
    EXPECT_EQ(ceReserve::no_memory, 1);
    EXPECT_EQ(refuse_calls, 2);  // but asked again every time
    // Clearing the flag by hand lets the next refusal report again.
    ceReserve::no_memory = 0;
    ceReserve third(250);
    EXPECT_EQ(third.report, 1);
    ceReserveResetForTests();
    EXPECT_EQ(ceReserve::no_memory, 0);
    EXPECT_EQ(ceReserve::report_low_memory, 250);
}

}  // namespace
