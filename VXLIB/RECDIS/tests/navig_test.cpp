// Places, saved states, moves by record and the scroll bar of the records
// display over searches of MINI on the memory device, and over a set of
// three million empty records for the scroll bar's arithmetic.
#include <memory>
#include <string>
#include <vector>

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "outside/cext/cereserve.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

class NavDisplay : public rdRecordsDisplay {
  public:
    explicit NavDisplay(tdDevice& device) : rdRecordsDisplay(device, tdFont()) {}
    void Error(unsigned code) override { errors.push_back(code); }
    // The record and field of the top line's paragraph.
    std::pair<unsigned long, unsigned> Top() {
        rdParagraphInfo info;
        if (!GetParagraphInfo(GetTopPara(), info))
            return {HIGHVAL, cRD_LAST};
        return {info.record, info.field};
    }
    unsigned long Active() {
        rdParagraphInfo info;
        return GetActiveInfo(info) ? info.record : HIGHVAL;
    }
    std::vector<unsigned> errors;
};

// Records that all read as empty: a set as large as wanted without a
// database behind it.
class EmptyRecords : public core_RecordArray {
  public:
    explicit EmptyRecords(unsigned long count) : count_(count) {}
    core_Record& operator[](unsigned long) override { return record_; }
    unsigned long CountRecords() override { return count_; }
    core_RecordArray* NewCopy() const override { return new EmptyRecords(count_); }

  private:
    unsigned long count_;
    core_Record record_;
};

class NavigationTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr);
        options_.SetRecordNumbers(1);
        options_.SetString(0, "(no fields)");
        options_.SetString(2, "%s:\t");
        options_.SetString(3, "Record %d of %d in %s");
    }
    void TearDown() override {
        display_.reset();
        sets_.clear();
        delete db_;
        options_.SetFieldList(nullptr);  // the options outlive the allocator's check
        ceReserveResetForTests();
        WrapDbTest::TearDown();
    }
    ceRecordSet* Set(const char* statement) {
        sets_.emplace_back(
            new ceRecordSet(new core_Search(db_, prString(statement), prString()), nullptr, 1));
        return sets_.back().get();
    }
    // A display of the lines given over the set.
    NavDisplay& Show(ceRecordSet* set, int lines) {
        device_.SetSize(600, 16 * lines);
        display_ = std::make_unique<NavDisplay>(device_);
        display_->ShowRecords(set, &options_);
        return *display_;
    }
    core_Database* db_ = nullptr;
    rdOptions options_;
    tdMemoryDevice device_{600, 160};
    std::vector<std::unique_ptr<ceRecordSet>> sets_;
    std::unique_ptr<NavDisplay> display_;
};

rdRecordsSelPosition Place(unsigned long record, unsigned field, const char* name,
                           unsigned offset) {
    rdRecordsSelPosition place;
    place.info.record = record;
    place.info.field = field;
    place.info.subposition = 0;
    place.info.SetName(name);
    place.offset = offset;
    return place;
}

TEST_F(NavigationTest, PlacesAreOrderedAndFoundInTheLoadedText) {
    NavDisplay& d = Show(Set("heart"), 3);
    rdRecordsSelPosition a = Place(0, 1, "TI", 5), b = Place(0, 2, "AB", 0),
                         none = Place(HIGHVAL, 0, "", 0);
    const tdSelPosition& pa = a;
    EXPECT_TRUE(pa.operator<(b));
    EXPECT_TRUE(b.operator<(none));  // "none" sorts last
    EXPECT_TRUE(pa.operator==(Place(0, 1, "other name", 5)));
    EXPECT_TRUE(b.operator>=(a));
    // Loaded: the title and two fields of record 0 (and a little more).
    const tdOffset ti = d.GetOffset(&a);
    EXPECT_EQ(d.GetBuffer().GetText(ti - 5, ti), "TI:\th");
    std::unique_ptr<tdSelPosition> back(d.GetSelPosition(ti));
    EXPECT_TRUE(back->operator==(a));
    // After the loaded text: all bits set.
    rdRecordsSelPosition far = Place(3, 1, "TI", 0);
    EXPECT_EQ(d.GetOffset(&far), cTD_NONE);
    std::unique_ptr<rdRecordsSelPosition> caret(d.GetPosition(1));
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->info.record, 0u);
    EXPECT_EQ(caret->info.field, 0u);
}

TEST_F(NavigationTest, RestoringPlaces) {
    NavDisplay& d = Show(Set("heart"), 3);
    // The name wins over a field index that no longer holds (MINI's record
    // 5 has only an abstract).
    d.RestorePosition(Place(2, 2, "AB", 4), 1);
    EXPECT_EQ(d.Top(), std::make_pair(2ul, 1u));
    // A field that left the field list: the field before it, offset 0.
    options_.SetFieldList("TI");
    d.ChangeOptions(&options_, 0);
    d.RestorePosition(Place(0, 2, "AB", 4), 1);
    EXPECT_EQ(d.Top(), std::make_pair(0ul, 1u));
    // A record past the end of the set (it shrank): its last record.
    d.RestorePosition(Place(9, 1, "TI", 0), 1);
    EXPECT_EQ(d.Top().first, 3ul);
    EXPECT_TRUE(d.errors.empty());
    // An empty set: nothing happens.
    NavDisplay& empty = Show(Set("zebra"), 3);
    empty.RestorePosition(Place(0, 0, "", 0), 1);
    EXPECT_EQ(empty.GetBuffer().GetLength(), 0u);
}

TEST_F(NavigationTest, MovesByRecord) {
    NavDisplay& d = Show(Set("heart"), 3);
    EXPECT_EQ(d.PrevRecord(), 0);
    EXPECT_EQ(d.NextRecord(), 1);
    EXPECT_EQ(d.Active(), 1u);
    d.GotoRecord(3, 1);
    EXPECT_EQ(d.Active(), 3u);
    EXPECT_EQ(d.NextRecord(), 0);  // the last record
    EXPECT_EQ(d.Active(), 3u);
    EXPECT_EQ(d.PrevRecord(), 1);
    EXPECT_EQ(d.Active(), 2u);
    d.GotoRecord(4, 1);  // past the end: nothing
    EXPECT_EQ(d.Active(), 2u);
    // End of record 0: its last lines on the window, the title above.
    d.GotoRecord(0, 1);
    EXPECT_EQ(d.EndOfRecord(), 1);
    EXPECT_EQ(d.Top().first, 0ul);
    EXPECT_EQ(d.StartOfRecord(), 1);
    EXPECT_EQ(d.Top(), std::make_pair(0ul, 0u));
}

TEST_F(NavigationTest, TheScrollBarMeasuresRecords) {
    NavDisplay& d = Show(Set("cancer"), 3);  // records 1, 2 and 4
    long min = -1, max = -1;
    d.CalcVertScrollBarRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 2000);
    struct Case {
        long pos;
        unsigned long record;
        long shown;
    } cases[] = {{1000, 1, 1000}, {2000, 2, 2000}, {0, 0, 0}, {1499, 1, 1000}, {1500, 2, 2000}};
    for (const Case& c : cases) {
        d.GotoVertScrollBarPos(c.pos);
        EXPECT_EQ(d.Top().first, c.record) << c.pos;
        EXPECT_EQ(d.CalcVertScrollBarPos(), c.shown) << c.pos;
    }
    d.SetMode(tdTextDisplay::cMODE_CARET);
    d.CalcVertScrollBarRange(min, max);
    EXPECT_EQ(max, 0);
    // One record: its field indexes.
    NavDisplay& one = Show(Set("heart AND lung AND cancer"), 1);
    one.GotoVertScrollBarPos(2000);
    EXPECT_EQ(one.Top(), std::make_pair(0ul, 2u));
    EXPECT_EQ(one.CalcVertScrollBarPos(), 2000);
    one.GotoVertScrollBarPos(999);
    EXPECT_EQ(one.Top(), std::make_pair(0ul, 1u));
}

TEST_F(NavigationTest, TheScrollBarOfThreeMillionRecordsStaysExact) {
    sets_.emplace_back(new ceRecordSet(new EmptyRecords(3000000), nullptr, 1));
    NavDisplay& d = Show(sets_.back().get(), 4);
    d.GotoVertScrollBarPos(1000);
    EXPECT_EQ(d.Top().first, 1500000ul);  // 1000 × 2,999,999 / 2000, rounded up
    EXPECT_EQ(d.CalcVertScrollBarPos(), 1000);
    d.GotoVertScrollBarPos(2000);
    EXPECT_EQ(d.Top().first, 2999999ul);
    EXPECT_EQ(d.CalcVertScrollBarPos(), 2000);
    d.GotoVertScrollBarPos(1);
    EXPECT_EQ(d.Top().first, 1500ul);
    EXPECT_EQ(d.CalcVertScrollBarPos(), 1);
}

TEST_F(NavigationTest, SavedStatesComeBackWithTheirSet) {
    NavDisplay& d = Show(Set("heart"), 3);
    d.GotoRecord(2, 1);
    d.SaveState();
    EXPECT_EQ(d.GetNumberSaved(), 1u);
    ceRecordSet* other = Set("lung");
    d.ShowRecords(other, &options_);
    EXPECT_EQ(d.GetRecordSet(), other);
    d.RestoreState();
    EXPECT_EQ(d.GetNumberSaved(), 0u);
    ASSERT_NE(d.GetRecordSet(), other);
    EXPECT_EQ(d.GetRecordSet()->GetCount(), 4u);
    EXPECT_EQ(d.Top().first, 2ul);
    rdRecordInfo info;
    ASSERT_EQ(d.GetRecordInfo(info, 0), 1);
    EXPECT_EQ(info.recordNumber, 5u);  // record 3 of "heart" is MINI's record 5
    d.RestoreState();                  // none left: nothing
    d.SaveState();
    d.SaveState();
    d.ClearStates();
    EXPECT_EQ(d.GetNumberSaved(), 0u);
}

// The reserve: refused once it answers 0 and reports low memory once; the
// next request asks again.
int Refuse(u32, u32, u32, u32) {
    return 0;
}
int Grant(u32, u32, u32, u32) {
    return 1;
}

TEST_F(NavigationTest, ARefusedReserveStopsGenerationAndIsReportedOnce) {
    NavDisplay& d = Show(Set("heart"), 3);
    ceReserveUseFunctions(Refuse, nullptr);
    EXPECT_EQ(d.MoreTextAtEnd(), 0);
    EXPECT_EQ(d.MoreTextAtEnd(), 0);
    EXPECT_EQ(d.errors, std::vector<unsigned>{rdRecordsDisplay::cERROR_LOW_MEMORY});
    ceReserveUseFunctions(Grant, nullptr);
    EXPECT_EQ(d.MoreTextAtEnd(), 1);
}

}  // namespace
