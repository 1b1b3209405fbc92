// Searches end to end through the object layer on MINI: the find parser,
// core_Search, its record array and the records it finds, with their fields
// and hits; error texts; the search's own rules (known counts, caching,
// equality, moving between databases).
#include "wrap/search.h"

#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/runtime/callback.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "wrap/findparser.h"
#include "wrap/record.h"
#include "wrap/sanctuary.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

// Opens a fresh MINI for each test and leaves it in db_, which the fixture owns as a plain
// pointer. Tests build their searches and parsers on db_ as locals, so these are gone by the time
// TearDown deletes it.
class SearchTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        // Volumes have to be built before StartList, because the environment lists its volumes
        // when it starts; a database built later could not be opened from list_.
        BuildVolumes();
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override {
        // The database goes before the base class takes down the environment. If SetUp stopped
        // before CreateDB, db_ is still null and the delete does nothing.
        delete db_;
        WrapDbTest::TearDown();
    }
    // SetUp calls this through the virtual table, so a derived fixture can add databases ahead of
    // the list's start without repeating the rest of SetUp.
    virtual void BuildVolumes() { BuildMini(); }
    // The record numbers of the search's records in order.
    static std::vector<unsigned long> Numbers(core_Search& search) {
        std::vector<unsigned long> numbers;
        const unsigned long n = search.CountRecords();
        // A failed count answers kNone, which is no number of records; the second condition then
        // keeps the loop from running and the result is empty.
        for (unsigned long i = 0; i < n && n != core_RecordArray::kNone; ++i)
            numbers.push_back(search[i].GetRecordNumber());
        return numbers;
    }
    core_Database* db_ = nullptr;
};

// The AND case can be checked by hand: heart finds 1, 3, 5, 6 and lung finds 1, 2, 4, 5, so the
// records common to both are 1 and 5.
TEST_F(SearchTest, StatementsCountAndFindTheirRecords) {
    struct Case {
        const char* statement;
        unsigned long count;
        std::vector<unsigned long> records;
    } cases[] = {
        {"heart", 4, {1, 3, 5, 6}},
        {"lung", 4, {1, 2, 4, 5}},
        {"heart AND lung", 2, {1, 5}},
        {"canc*", 3, {1, 2, 4}},
    };
    for (const Case& c : cases) {
        core_FindParser parser(db_, 0, 1);
        EXPECT_EQ(parser.Parse(c.statement).GetErrorCode(), 0u);
        ASSERT_EQ(parser.GetCount(), 1u);
        core_Search search(parser[0]);
        EXPECT_EQ(search.CountRecords(), c.count) << c.statement;
        EXPECT_EQ(search.GetErrorCode(), 0u);
        EXPECT_EQ(Numbers(search), c.records) << c.statement;
    }
}

TEST_F(SearchTest, SplittingGivesOneSearchPerStatement) {
    core_FindParser parser(db_, 0, 1);
    EXPECT_EQ(parser.Parse("heart;lung").GetErrorCode(), 0u);
    ASSERT_EQ(parser.GetCount(), 2u);
    core_FindParserResult& first = parser[0];
    EXPECT_EQ(first.CountRecords(), 4u);
    // Asking for element 1 refills the object that first already refers to. Whatever is wanted
    // from element 0 must therefore be read before this line, as its count is above.
    core_FindParserResult& second = parser[1];
    EXPECT_EQ(&first, &second);  // one shared result
    EXPECT_EQ(second.CountRecords(), 4u);
    // Heart and lung both count 4 on MINI, so the count alone cannot show that the shared result
    // moved on; the search string does.
    EXPECT_STREQ(second.GetSearchString(prString()).GetPtr(), "lung");
    // Past the elements the result is emptied.
    core_FindParserResult& past = parser[2];
    EXPECT_STREQ(past.GetName().GetPtr(), "");
    EXPECT_FALSE(past.IsCounted());
}

TEST_F(SearchTest, ParseErrors) {
    core_FindParser parser(db_, 0, 1);
    EXPECT_EQ(parser.Parse("").GetErrorCode(), 1u);
    EXPECT_EQ(parser.GetCount(), 0u);

    // The same broken statement goes through the parser and then straight into a search. The
    // search reports its own code, kCannotRun, and keeps the parser's code and position apart in
    // GetParseError, which must match what the parser said.
    const core_ErrorStatus& error = parser.Parse("heart AND");
    EXPECT_NE(error.GetErrorCode(), 0u);
    core_Search search(db_, prString("heart AND"), prString());
    EXPECT_EQ(search.CountRecords(), core_RecordArray::kNone);
    EXPECT_EQ(search.GetErrorCode(), core_Search::kCannotRun);
    EXPECT_EQ(search.GetParseError().GetErrorCode(), error.GetErrorCode());
    EXPECT_EQ(search.GetParseError().GetStart(), error.GetStart());
    EXPECT_EQ(search.GetParseError().GetLength(), error.GetLength());
    EXPECT_STREQ(search.GetName().GetPtr(), "");
}

TEST_F(SearchTest, AStatementParsesOnTheFirstCount) {
    // Constructing the search does not count it; CountRecords does the work, and the name is there
    // to read afterwards.
    core_Search search(db_, prString("heart"), prString());
    EXPECT_FALSE(search.IsCounted());
    EXPECT_EQ(search.CountRecords(), 4u);
    EXPECT_FALSE(search.GetName().IsEmpty());
    EXPECT_EQ(search.CountOccurances(), search.GetResults().occurrences);
}

TEST_F(SearchTest, TheRecordsFieldsAndHits) {
    core_Search search(db_, prString("heart"), prString());
    // The field list limits each record to TI and AB, hence the two fields counted below, and
    // COOK_HITS marks the hits that Plain shows in brackets.
    search.SetFieldList(prString("TI,AB"));
    search.SetMarkupLevel(COOK_HITS);
    ASSERT_EQ(search.CountRecords(), 4u);
    core_Record& record = search[0];
    EXPECT_EQ(record.GetRecordNumber(), 1ul);
    EXPECT_STREQ(record.GetNormalizedRecordNumber().GetPtr(), "0000000001");
    EXPECT_STREQ(record.GetDbid().GetPtr(), "MINI");
    EXPECT_EQ(record.CountFields(), 2u);
    core_RecordField& ti = record.Skipto(0u);
    EXPECT_STREQ(ti.GetFieldName().GetPtr(), "TI");
    EXPECT_EQ(Plain(ti.GetAll()), "[heart] lung");
    EXPECT_EQ(ti.GetHits(), 1u);
    core_RecordField& ab = record.Skipto("AB");
    EXPECT_EQ(Plain(ab.GetAll()), "lung cancer risk. the [heart]");
    EXPECT_EQ(ab.GetHits(), 1u);

    // FirstHit, NextHit and LastHit move one position within the record, so the order of these
    // calls matters. Hits lie in TI and AB: the second NextHit runs off the end and gives an
    // invalid field, and LastHit still finds its way back to AB.
    EXPECT_STREQ(record.FirstHit().GetFieldName().GetPtr(), "TI");
    EXPECT_STREQ(record.NextHit().GetFieldName().GetPtr(), "AB");
    EXPECT_FALSE(record.NextHit().AtValidField());
    EXPECT_STREQ(record.LastHit().GetFieldName().GetPtr(), "AB");

    core_Record& second = search[1];  // R3: its hit is in AB
    EXPECT_EQ(second.GetRecordNumber(), 3ul);
    EXPECT_STREQ(second.FirstHit().GetFieldName().GetPtr(), "AB");
    // GetCurrent reads the field where FirstHit has just stopped, so it must follow that call.
    EXPECT_EQ(Plain(second.GetCurrent().GetAll()), "[heart] and liver");
}

TEST_F(SearchTest, KnownCountsCachingAndEquality) {
    core_Search known(db_, prString(), prString());
    // Heart really has 4 records on MINI, so an answer of 12 can only come from the figures handed
    // in here.
    known.SetSearch(prString("heart"), prString("\"HEART\""), 12, 30, 0);
    EXPECT_EQ(known.CountRecords(), 12u);  // not run
    EXPECT_EQ(known.CountOccurances(), 30u);

    core_Search cached(db_, prString("heart"), prString());
    EXPECT_EQ(cached.Cache(), 0);  // the engine had no counts: not counted
    EXPECT_FALSE(cached.IsCounted());
    EXPECT_EQ(cached.CountRecords(), 4u);
    EXPECT_EQ(cached.Cache(), 1);

    // One engine form, whatever the statements.
    core_Search a(db_, prString("heart"), prString("\"HEART\""));
    core_Search b(db_, prString("Heart "), prString("\"HEART\""));
    core_Search c(db_, prString("lung"), prString());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    // Comparing with a text looks at the engine form: the statement of this search is heart
    // without quotes, yet it equals the quoted capitals.
    EXPECT_TRUE(a == "\"HEART\"");
}

// MINI and a database MINO like it.
class SearchTwoDatabasesTest : public SearchTest {
  protected:
    void BuildVolumes() override {
        BuildMini();
        volbuild::DatabaseSpec other = volbuild::MiniSpec();
        // Only the code differs from MINI, so heart counts 4 in either database. A move between
        // them shows in IsCounted and GetDatabaseIds, not in the number.
        other.code = "MINO";
        BuildSpec(other, "OTHER1");
    }
};

TEST_F(SearchTwoDatabasesTest, MovingToAnotherDatabase) {
    core_Search search(db_, prString("heart"), prString());
    ASSERT_EQ(search.CountRecords(), 4u);
    core_Database* same = db_->NewCopy();
    ASSERT_NE(same, nullptr);
    search.SetDatabase(same);
    EXPECT_TRUE(search.IsCounted());  // the same code keeps the counts
    EXPECT_EQ(search.CountRecords(), 4u);

    core_Database* elsewhere = list_->CreateDB("MINO");
    ASSERT_NE(elsewhere, nullptr);
    search.SetDatabase(elsewhere);
    EXPECT_FALSE(search.IsCounted());
    EXPECT_EQ(search.CountRecords(), 4u);
    EXPECT_STREQ(search.GetDatabaseIds().GetPtr(), "MINO");
    // The search lives until the end of the test, so it is set back to db_ before the two
    // databases it was moved through are deleted.
    search.SetDatabase(db_);
    delete same;
    delete elsewhere;
}

// Memory runs out while the engine counts (raised at the first report).
class FailingCallback : public core_Callback {
  public:
    int Report() override {
        SetError(ERR_MEMORY);
        return 0;
    }
};

TEST_F(SearchTest, ACountThatFailsIsRunAgain) {
    // Declared before the search, the callback is destroyed after it, so the search never holds a
    // dead pointer.
    FailingCallback failing;
    core_Search search(db_, prString("heart AND lung"), prString());
    search.SetCallback(&failing);
    EXPECT_EQ(search.CountRecords(), core_RecordArray::kNone);
    EXPECT_EQ(search.GetErrorCode(), ERR_MEMORY);
    EXPECT_FALSE(search.IsCounted());  // no partial figures kept
    // The error raised in Report is still pending apart from the search's own code; it is cleared,
    // and the callback removed, before counting again.
    ClearError();
    search.SetCallback(nullptr);
    EXPECT_EQ(search.CountRecords(), 2u);  // and run again
    EXPECT_EQ(search.GetErrorCode(), 0u);
}

TEST_F(SearchTwoDatabasesTest, FindSetCountsASearchOnTheEntrysDatabase) {
    core_DatabaseSanctuary sanctuary;
    const int mini = list_->LocateDB("MINI");
    ASSERT_GE(mini, 0);
    core_DBListInfo* info = list_->GetDbInfo(static_cast<unsigned>(mini));
    // A quoted text is run as a search. Heart has four records and the answer is 1, so it says
    // whether something was found, not how much.
    EXPECT_EQ(info->FindSet(prString("\"HEART\""), 0, 0), 1);
    info = list_->GetDbInfo(static_cast<unsigned>(mini));
    EXPECT_EQ(info->FindSet(prString("\"ZEBRA\""), 0, 0), 0);
    info = list_->GetDbInfo(static_cast<unsigned>(mini));
    EXPECT_EQ(info->FindSet(prString("ZEBRA"), 0, 0), 0);  // no quote: a set list
    core_DBListInfo detached;
    detached.StoreItem(CFG_L01_CODE, "MINI");
    EXPECT_EQ(detached.FindSet(prString("\"HEART\""), 0, 0), 0);  // no list: nothing opens
}

// Answers 0 (stop) from the second report on.
class StoppingCallback : public core_Callback {
  public:
    // The first report goes to the base class and later ones answer 0. The counter can be set back
    // to allow more: from -100, the next 101 reports pass, as the counter runs from -99 to 1.
    int Report() override { return ++reports < 2 ? core_Callback::Report() : 0; }
    int reports = 0;
};

TEST_F(SearchTest, TheEnginesProgressReachesTheCallback) {
    StoppingCallback callback;
    core_Search search(db_, prString("heart"), prString());
    search.SetCallback(&callback);
    auto* object = static_cast<CallBackObject_t*>(search.GetCallbackObject());
    ASSERT_NE(object, nullptr);
    // The test plays the engine's part by hand: activate, check in for a task number, report under
    // that number, then check out and deactivate in reverse order.
    object->Activate(object);
    const u32 task = object->CheckIn(object, nullptr);
    CallBackReport_t progress{40, 3};
    EXPECT_EQ(object->Report(object, task, &progress), 1);
    EXPECT_EQ(callback.GetReport()->GetPercent(), 40u);
    EXPECT_EQ(callback.GetReport()->GetNumberProcessed(), 3ul);
    EXPECT_EQ(object->Report(object, task, &progress), 0);  // cancelled
    EXPECT_EQ(LastErrorCode(), 1u);
    object->CheckOut(object, task);
    object->DeActivate(object);
    // The cancelled report left error 1 pending, which would otherwise still be there when the
    // real count starts. The counter stands at 2 by now, so that count is stopped at its first
    // report.
    ClearError();

    // Still answering 0: the count ends cancelled, with nothing counted.
    EXPECT_EQ(search.CountRecords(), core_RecordArray::kNone);
    EXPECT_EQ(search.GetErrorCode(), 1u);
    EXPECT_FALSE(search.IsCounted());
    ClearError();
    callback.reports = -100;               // goes on from here
    EXPECT_EQ(search.CountRecords(), 4u);  // counts with the callback set
    core_Search copy(search);
    EXPECT_EQ(copy.GetCallbackObject(), nullptr);  // until its own is made
    search.SetCallback(nullptr);
    EXPECT_EQ(search.GetCallbackObject(), nullptr);
}

TEST_F(SearchTest, ErrorTexts) {
    core_ErrorStatus::Initialize();
    core_Config texts;
    // The prefix is given as ERR and the key is in small letters, so the match ignores case;
    // ERRX.24 shows that a longer prefix with the same number is not taken instead.
    texts.StoreItem("err.24", "Twelve chars");
    texts.StoreItem("ERRX.24", "not this one");
    core_ErrorStatus::SetErrorConfig(texts, "ERR");
    UIParserError_t error{3, 2, 24};
    core_ErrorStatus status(&error);
    char buffer[32] = "";
    // The third argument is the offset to start from: 12 characters less 5 leaves 7. Without it,
    // Get goes on from where the last call stopped, so the next call has nothing left and answers
    // 0.
    EXPECT_EQ(status.Get(buffer, sizeof buffer, 5), 7u);
    EXPECT_EQ(std::string(buffer, 7), "e chars");
    EXPECT_EQ(status.Get(buffer, sizeof buffer), 0u);
    // All 6 bytes of the given size are filled with text, leaving no room for a terminator, so the
    // strings here are built from the returned length.
    EXPECT_EQ(status.Get(buffer, 6, 0), 6u);
    EXPECT_EQ(std::string(buffer, 6), "Twelve");
    status.SetErrorCode(25);  // no text
    EXPECT_EQ(status.Get(buffer, sizeof buffer, 0), 0u);
    // The texts are shared by all status objects, not kept in each one: after Terminate, this
    // status finds nothing even for code 24, which worked before.
    core_ErrorStatus::Terminate();
    status.SetErrorCode(24);
    EXPECT_EQ(status.Get(buffer, sizeof buffer, 0), 0u);  // no table
}

}  // namespace
