// Sorted records over searches on MINI, LARGE and a group: the order of
// fields, copies that share the order until one of them sorts again, ranges,
// progress reports, and records of a group's members.
#include "wrap/recordsorter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/error.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

class RecordSorterTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildVolumes();
        StartList();
        db_ = list_->CreateDB(Code());
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }
    virtual void BuildVolumes() { BuildMini(); }
    virtual const char* Code() { return "MINI"; }

    static std::vector<unsigned long> Numbers(core_RecordArray& array) {
        std::vector<unsigned long> numbers;
        const unsigned long n = array.GetCount();
        for (unsigned long i = 0; i < n; ++i)
            numbers.push_back(array[i].GetRecordNumber());
        return numbers;
    }
    // Each record's member code and number.
    static std::vector<std::pair<std::string, unsigned long>> Ids(core_RecordArray& array) {
        std::vector<std::pair<std::string, unsigned long>> ids;
        const unsigned long n = array.GetCount();
        for (unsigned long i = 0; i < n; ++i) {
            core_Record& r = array[i];
            ids.push_back({r.Skipto(0u).GetDbid().GetPtr(), r.GetRecordNumber()});
        }
        return ids;
    }

    core_Database* db_ = nullptr;
};

using Nums = std::vector<unsigned long>;

TEST_F(RecordSorterTest, HitsInTitleOrderBothWays) {
    core_Search heart(db_, prString("heart"), prString());
    core_RecordSorter sorter(&heart, nullptr);
    EXPECT_EQ(sorter.CountRecords(), 4u);  // the source's, while unsorted
    EXPECT_EQ(Numbers(sorter), (Nums{1, 3, 5, 6}));

    sorter.SetSortFields("TI a");
    EXPECT_EQ(sorter.Sort(0, 0xFFFFFFFF), 4u);
    EXPECT_EQ(Numbers(sorter), (Nums{6, 1, 3, 5}));  // R5 has no title
    sorter.SetFieldList(prString("TI"));
    EXPECT_STREQ(sorter[1].Skipto(0u).GetAll().GetPtr(), "heart lung");

    sorter.SetSortFields("TI d");
    EXPECT_EQ(sorter.Sort(0, 0xFFFFFFFF), 4u);
    EXPECT_EQ(Numbers(sorter), (Nums{3, 1, 6, 5}));  // missing still last

    // The sorter's range picks among the sorted records.
    sorter.SetRange(new prMultipleRange(1, 2));
    EXPECT_EQ(Numbers(sorter), (Nums{1, 6}));
}

TEST_F(RecordSorterTest, CopiesShareTheOrderUntilOneSortsAgain) {
    core_Search heart(db_, prString("heart"), prString());
    core_RecordSorter sorter(&heart, nullptr);
    sorter.SetSortFields("TI a");
    sorter.Sort(0, 0xFFFFFFFF);
    core_RecordArray* copy = sorter.NewCopy();
    EXPECT_EQ(Numbers(*copy), (Nums{6, 1, 3, 5}));

    auto* sortedCopy = static_cast<core_RecordSorter*>(copy);
    sortedCopy->SetSortFields("TI d");
    sortedCopy->Sort(0, 0xFFFFFFFF);
    EXPECT_EQ(Numbers(*copy), (Nums{3, 1, 6, 5}));
    EXPECT_EQ(Numbers(sorter), (Nums{6, 1, 3, 5}));  // the original's order stays

    // A copy that sorts again without new fields keeps the fields it had.
    core_RecordSorter again(sorter);
    EXPECT_EQ(again.Sort(1, 3), 3u);  // R3, R5, R6
    EXPECT_EQ(Numbers(again), (Nums{6, 3, 5}));
    EXPECT_EQ(Numbers(sorter), (Nums{6, 1, 3, 5}));

    // Assignment shares; assigning to itself changes nothing.
    again = *sortedCopy;
    again = again;
    EXPECT_EQ(Numbers(again), (Nums{3, 1, 6, 5}));
    delete copy;
    EXPECT_EQ(Numbers(again), (Nums{3, 1, 6, 5}));  // still shared, still there
}

TEST_F(RecordSorterTest, RangesAndSourcesWithoutRecords) {
    core_Search heart(db_, prString("heart"), prString());
    core_RecordSorter sorter(&heart, nullptr);
    sorter.SetSortFields("TI a");
    prMultipleRange ranges(0, 1);  // R1, R3
    ranges.Add(3, 3);              // R6
    EXPECT_EQ(sorter.Sort(ranges), 3u);
    EXPECT_EQ(Numbers(sorter), (Nums{6, 1, 3}));

    // Past the source's end nothing changes.
    EXPECT_EQ(sorter.Sort(2, 5), 3u);

    core_Search none(db_, prString("kidney"), prString());
    core_RecordSorter empty(&none, nullptr);
    empty.SetSortFields("TI a");
    EXPECT_EQ(empty.Sort(0, 0xFFFFFFFF), 0u);
    EXPECT_EQ(empty.CountRecords(), 0u);
}

// Answers 0 (stop) from the third report on.
class CountingCallback : public core_Callback {
  public:
    int Report() override {
        ++reports;
        return stopAt && reports >= stopAt ? 0 : core_Callback::Report();
    }
    int reports = 0;
    int stopAt = 0;
};

TEST_F(RecordSorterTest, ProgressReachesTheCallbackWhichCanStopIt) {
    core_Search heart(db_, prString("heart"), prString());
    CountingCallback callback;
    core_RecordSorter sorter(&heart, &callback);
    sorter.SetSortFields("TI a");
    EXPECT_EQ(sorter.Sort(0, 0xFFFFFFFF), 4u);
    EXPECT_GT(callback.reports, 0);
    EXPECT_EQ(callback.GetReport()->GetTotal(), 4ul);
    EXPECT_EQ(callback.GetReport()->GetNumberProcessed(), 4ul);
    EXPECT_EQ(callback.GetReport()->GetPercent(), 100u);
    EXPECT_EQ(callback.GetCheckIns(), 1u);

    // Stopped after the second record: those read are sorted.
    CountingCallback stopping;
    stopping.stopAt = 2;
    sorter.SetCallback(&stopping);
    EXPECT_EQ(sorter.Sort(0, 0xFFFFFFFF), 2u);
    EXPECT_EQ(Numbers(sorter), (Nums{1, 3}));
    ClearError();
}

class RecordSorterLargeTest : public RecordSorterTest {
  protected:
    void BuildVolumes() override { BuildLarge(); }
    const char* Code() override { return "LRGE"; }
};

// Upper case, first 40 characters, a leading article ("the": LARGE's
// titles begin with stop words) dropped: what the sort compares here.
std::string Key(const prString& text) {
    std::string key(text.GetPtr(), std::min<unsigned>(text.GetSize(), 40));
    for (char& c : key)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const char* article : {"A ", "AN ", "THE "}) {
        if (key.rfind(article, 0) == 0)
            return key.substr(std::strlen(article));
    }
    return key;
}

TEST_F(RecordSorterLargeTest, EveryHitSortedByTitle) {
    core_Search heart(db_, prString("heart"), prString());
    const unsigned long n = heart.CountRecords();
    ASSERT_GT(n, 20u);
    Nums before = Numbers(heart);
    core_RecordSorter sorter(&heart, nullptr);
    sorter.SetSortFields("TI a");
    ASSERT_EQ(sorter.Sort(0, 0xFFFFFFFF), n);
    sorter.SetFieldList(prString("TI"));
    Nums after;
    std::string previous;
    for (unsigned long i = 0; i < n; ++i) {
        core_Record& r = sorter[i];
        after.push_back(r.GetRecordNumber());
        const std::string key = Key(r.Skipto(0u).GetAll());
        EXPECT_LE(previous, key) << i;
        previous = key;
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);  // the same records, each once
}

class RecordSorterGroupTest : public RecordSorterTest {
  protected:
    void BuildVolumes() override { volbuild::BuildGroupVolume(Volume("MGRP1").string()); }
    const char* Code() override { return "MGRP"; }
};

// The members' records are reached by their codes and numbers.
TEST_F(RecordSorterGroupTest, MembersRecordsSortTogether) {
    core_Search heart(db_, prString("heart"), prString());
    ASSERT_EQ(heart.CountRecords(), 8u);
    core_RecordSorter sorter(&heart, nullptr);
    sorter.SetSortFields("TI a");
    ASSERT_EQ(sorter.Sort(0, 0xFFFFFFFF), 8u);
    sorter.SetFieldList(prString("TI"));
    using Ids = std::vector<std::pair<std::string, unsigned long>>;
    EXPECT_EQ(RecordSorterTest::Ids(sorter), (Ids{{"MINA", 6},
                                                  {"MINB", 6},
                                                  {"MINA", 1},
                                                  {"MINB", 1},
                                                  {"MINA", 3},
                                                  {"MINB", 3},
                                                  {"MINA", 5},
                                                  {"MINB", 5}}));
    EXPECT_STREQ(sorter[3].Skipto(0u).GetAll().GetPtr(), "heart lung");
}

}  // namespace
