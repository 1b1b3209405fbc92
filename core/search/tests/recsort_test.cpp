// Record sorters: a search's hits and marked records in field order.
#include "core/search/recsort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/localdb/localdb.h"
#include "core/runtime/callback.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/search/cbmapper.h"
#include "core/search/marktext.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fixtures.h"

namespace {

// Five records of authors, years (a numeric field) and titles.
volbuild::DatabaseSpec SortSpec(const std::string& code, bool titleDropsArticles) {
    // The values are chosen so that wrong sorting shows. Smith and Adams occur twice, so a second
    // sort field decides between their records; 42 and 100 change places if years are compared as
    // text; and the titles begin with an article, a quotation mark or a bracket.
    volbuild::DatabaseSpec s;
    s.code = code;
    s.title = "Sorting test database";
    volbuild::FieldDef ti, au, py;
    ti.name = "TI";
    ti.number = 1;
    ti.longName = "Title";
    ti.removeArticles = titleDropsArticles;
    au.name = "AU";
    au.number = 2;
    au.longName = "Author";
    py.name = "PY";
    py.number = 3;
    py.longName = "Year";
    py.numeric = true;
    s.fields = {ti, au, py};
    s.records = {
        {{{"TI", "The Cat"}, {"AU", "Smith"}, {"PY", "1999"}}, {}},
        {{{"TI", "\"Zebra\""}, {"AU", "Jones"}, {"PY", "2001"}}, {}},
        {{{"TI", "[Apple]"}, {"AU", "Smith"}, {"PY", "2005"}}, {}},
        {{{"TI", "Dog"}, {"AU", "Adams"}, {"PY", "42"}}, {}},
        {{{"TI", "Cow"}, {"AU", "Adams"}, {"PY", "100"}}, {}},
    };
    return s;
}

// The user pointer must be a vector that lives as long as the callback may run.
int Collect(const void* report, void* user) {
    auto* r = static_cast<const RecordSorterStatusReport_t*>(report);
    auto* out = static_cast<std::vector<std::pair<u32, u32>>*>(user);
    out->push_back({r->done, r->toDo});
    return 1;
}

class RecordSorterTest : public kvtest::VolumeTest {
  protected:
    // The sorter goes first because it was made over the database and the marks. The extractor is
    // deactivated before its database, and the base class closes up last.
    void TearDown() override {
        DropSorter();
        if (marksHandle_) {
            MarkedTextDestroy(Marks());
            mmFree(marksHandle_);
        }
        if (db_) {
            db_->extractor->DeActivate(db_->extractor);
            db_->DeActivate(db_);
        }
        VolumeTest::TearDown();
    }

    // Takes one activation on the database and one on its extractor, which TearDown gives back. It
    // overwrites db_, so a test that opens a second database must first release the previous one
    // itself.
    void OpenDb(const std::string& code) {
        db_ = Open(code);
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
        db_->extractor->Activate(db_->extractor);
    }

    // The engine is active only while the search runs; the sorter reads the hits afterwards.
    void Search(const char* form) {
        SearchEngineObject_t* se = db_->searchEngine;
        se->Activate(se);
        se->SetSearch(se, form);
        se->DeActivate(se);
    }

    MarkedText_t* Marks() { return static_cast<MarkedText_t*>(mmLock(marksHandle_)); }

    // Marks every record of the database (1 .. n) as a whole.
    void MarkAll(const char* code, u32 n) {
        // Replaces marksHandle_ without freeing an earlier list, so the caller has to do that
        // first.
        marksHandle_ = MarkedTextCreate();
        for (u32 i = 1; i <= n; ++i) {
            RERecord_t r;
            RERecordInit(&r);
            std::strncpy(r.databaseCode, code, RE_DATABASE_CODE_SIZE - 1);
            r.recordNumber = i;
            ASSERT_EQ(MarkedTextAdd(Marks(), &r, ""), 1);
        }
    }

    void Use(mmHandle h) {
        sorterHandle_ = h;
        sorter_ = static_cast<RecordSorterObject_t*>(mmLock(h));
        sorter_->Activate(sorter_);
    }
    // Clearing the handle lets a test drop its sorter early: the second call, from TearDown, then
    // finds nothing to do.
    void DropSorter() {
        if (!sorterHandle_)
            return;
        sorter_->DeActivate(sorter_);
        sorter_->Destroy(sorter_);
        mmFree(sorterHandle_);
        sorterHandle_ = nullptr;
    }

    // Tells where the extractor stands now, which is how a test sees what MapRecord did. The
    // number is read after RERecordRelease, so the release must leave recordNumber as it was.
    u32 Current() {
        RecordExtractorObject_t* re = db_->extractor;
        RERecord_t current;
        RERecordInit(&current);
        re->GetRERecord(re, &current, nullptr);
        RERecordRelease(&current);
        return current.recordNumber;
    }

    // The records in the sorter's order (MapRecord 0 .. CountRecords - 1).
    std::vector<u32> Order() {
        std::vector<u32> out;
        u32 n = sorter_->CountRecords(sorter_);
        for (u32 i = 0; i < n; ++i) {
            // MapRecord moves the shared extractor, so the position has to be read before the next
            // call moves it again.
            EXPECT_NE(sorter_->MapRecord(sorter_, i), 0) << i;
            out.push_back(Current());
        }
        return out;
    }

    std::vector<u32> SortedBy(const char* spec) {
        sorter_->SetSortFields(sorter_, spec);
        // An end of -1 takes in everything from record 0 on.
        sorter_->SortRange(sorter_, 0, -1);
        return Order();
    }

    VirtualDatabase_t* db_ = nullptr;
    mmHandle marksHandle_ = nullptr;
    mmHandle sorterHandle_ = nullptr;
    RecordSorterObject_t* sorter_ = nullptr;
};

using V = std::vector<u32>;

TEST_F(RecordSorterTest, SearchHitsByTitleBothWays) {
    BuildMini();
    OpenDb("MINI");
    Search(R"("heart")");
    Use(CreateSERecordSorter(db_));
    // Unsorted: the supplier's order passes through.
    EXPECT_EQ(Order(), (V{1, 3, 5, 6}));
    EXPECT_EQ(SortedBy("TI a"), (V{6, 1, 3, 5}));
    // R5 has no title and stays last in both directions, so "d" is not simply the ascending order
    // reversed.
    EXPECT_EQ(SortedBy("TI d"), (V{3, 1, 6, 5}));
    // Past the sorted count nothing is positioned (not the count).
    EXPECT_EQ(sorter_->MapRecord(sorter_, 4), 0);
    EXPECT_EQ(sorter_->MapRecord(sorter_, 40), 0);
    // A name that matches nothing adds no item: the next sort sorts nothing.
    sorter_->SetSortFields(sorter_, "XX a");
    // The new specification has dropped the "TI" items as well. With nothing sorted, CountRecords
    // falls back to the supplier's four hits.
    EXPECT_EQ(sorter_->SortRange(sorter_, 0, -1), 0u);
    EXPECT_EQ(sorter_->CountRecords(sorter_), 4u);
}

TEST_F(RecordSorterTest, RangesThatDoNotFitChangeNothing) {
    BuildMini();
    OpenDb("MINI");
    Search(R"("heart")");
    Use(CreateSERecordSorter(db_));
    sorter_->SetSortFields(sorter_, "TI a");
    EXPECT_EQ(sorter_->SortRange(sorter_, 1, 2), 2u);
    EXPECT_EQ(Order(), (V{3, 5}));  // hits 1 and 2: R3 "liver", R5 without a title
    // The four hits are numbered 0 to 3, so there is none at 4. The call returns the 2 of the sort
    // before it, not 0, so the result alone does not tell a caller that the range was refused.
    EXPECT_EQ(sorter_->SortRange(sorter_, 4, 1), 2u);
    EXPECT_EQ(sorter_->SortRange(sorter_, 2, 3), 2u);
    RecordSortRange_t bad[] = {{0, 0}, {2, 9}};
    // One range that does not fit refuses the whole request, the valid {0, 0} included.
    EXPECT_EQ(sorter_->SortRanges(sorter_, bad, 2), 2u);
    RecordSortRange_t two[] = {{0, 0}, {2, 3}};
    // Ranges name their first and last hit, both included: {0, 0} is R1 and {2, 3} is R5 and R6,
    // three records together.
    EXPECT_EQ(sorter_->SortRanges(sorter_, two, 2), 3u);
    EXPECT_EQ(Order(), (V{6, 1, 5}));

    // A search without hits: nothing to sort, the old order stays.
    Search(R"("kidney")");
    EXPECT_EQ(sorter_->SortRange(sorter_, 0, -1), 3u);
}

TEST_F(RecordSorterTest, MarkedRecordsByAuthorYearNumbersAndTitles) {
    BuildSpec(SortSpec("SORT", false), "SORT1");
    OpenDb("SORT");
    MarkAll("SORT", 5);
    Use(CreateMarkedRecordSorter(db_, marksHandle_));
    // Adams comes first with 100 before 42 (R5, R4), then Jones (R2), then Smith with 2005 before
    // 1999 (R3, R1).
    EXPECT_EQ(SortedBy("AU a,PY d"), (V{5, 4, 2, 3, 1}));
    // Had PY fallen back to ascending, the order would be 1, 3, 2, 4, 5.
    EXPECT_EQ(SortedBy("AU d,PY"), (V{3, 1, 2, 5, 4}));  // PY takes "d"
    EXPECT_EQ(SortedBy("PY a"), (V{4, 5, 1, 2, 3}));     // 42 before 100
    // "The Cat" as "Cat"; quotation marks and brackets do not count.
    EXPECT_EQ(SortedBy("TI a"), (V{3, 1, 5, 4, 2}));
}

TEST_F(RecordSorterTest, ArticlesKeptWhenTheDatabaseSaysSo) {
    volbuild::DatabaseSpec keep = SortSpec("SRTK", false);
    // With this setting at "1" the field's own removeArticles decides. Without it articles are
    // dropped even where the field says false, as the test above shows.
    keep.settings.push_back({CFG_67_DATA_TYPE_MODE, "1"});
    volbuild::DatabaseSpec drop = SortSpec("SRTD", true);
    drop.settings.push_back({CFG_67_DATA_TYPE_MODE, "1"});
    BuildSpec(keep, "SRTK1");
    BuildSpec(drop, "SRTD1");
    OpenDb("SRTK");
    MarkAll("SRTK", 5);
    Use(CreateMarkedRecordSorter(db_, marksHandle_));
    EXPECT_EQ(SortedBy("TI a"), (V{3, 5, 4, 1, 2}));  // "The Cat" after "Dog"
    // The members hold one database, one list and one sorter, and TearDown sees only the last of
    // each. The first set is therefore released here, sorter first, before the helpers overwrite
    // them.
    DropSorter();
    MarkedTextDestroy(Marks());
    mmFree(marksHandle_);
    db_->extractor->DeActivate(db_->extractor);
    db_->DeActivate(db_);

    OpenDb("SRTD");
    MarkAll("SRTD", 5);
    Use(CreateMarkedRecordSorter(db_, marksHandle_));
    EXPECT_EQ(SortedBy("TI a"), (V{3, 1, 5, 4, 2}));  // the field drops articles
}

TEST_F(RecordSorterTest, ProgressAndStopping) {
    BuildSpec(SortSpec("SORT", false), "SORT1");
    OpenDb("SORT");
    MarkAll("SORT", 5);
    Use(CreateMarkedRecordSorter(db_, marksHandle_));
    std::vector<std::pair<u32, u32>> reports;
    mmHandle cb = CallBackSRCreate(Collect, &reports);
    sorter_->SetCallback(sorter_, cb);
    sorter_->SetSortFields(sorter_, "AU a");
    EXPECT_EQ(sorter_->SortRange(sorter_, 0, -1), 5u);
    // One report comes for each record read, with done running from 1 to 5 against an unchanging
    // total of 5.
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports.front(), (std::pair<u32, u32>{1, 5}));
    EXPECT_EQ(reports.back(), (std::pair<u32, u32>{5, 5}));

    // A pending error stops the reading; the records read so far are sorted.
    reports.clear();
    // Exchanges the function behind the same handle, so the sorter needs no new SetCallback.
    static_cast<CallBackObject_t*>(mmLock(cb))
        ->SetCallBack(
            static_cast<CallBackObject_t*>(mmLock(cb)),
            [](const void* report, void*) -> int {
                // The error is raised while the third record is being reported. That record still
                // counts, so three are sorted and R4 and R5 are left out.
                if (static_cast<const RecordSorterStatusReport_t*>(report)->done == 3)
                    SetError(0x0222);
                return 1;
            },
            nullptr);
    EXPECT_EQ(sorter_->SortRange(sorter_, 0, -1), 3u);
    EXPECT_EQ(LastErrorCode(), 0x0222u);
    ClearError();
    // R1 and R3 tie on Smith and keep the order in which they were read.
    EXPECT_EQ(Order(), (V{2, 1, 3}));  // R1 Smith, R2 Jones, R3 Smith
    // The sorter lives on until TearDown, so it must let go of the callback before the object is
    // destroyed and its handle freed.
    sorter_->SetCallback(sorter_, nullptr);
    CallBackObject_t* obj = static_cast<CallBackObject_t*>(mmLock(cb));
    obj->Destroy(obj);
    mmFree(cb);
}

}  // namespace
