// The search history through the object layer on MINI: entries as
// searches, saving and loading, deleting ranges, references between
// statements (also broken ones), and running entries again.
#include "wrap/history.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

// Answers 0 from the report given on.
class ProgressLog : public core_Callback {
  public:
    explicit ProgressLog(int stopAt = 0)
        : core_Callback(new core_CallbackReport, 1), stop_at_(stopAt) {}
    int Report() override {
        const core_CallbackReport* r = GetReport();
        seen.push_back({r->GetNumberProcessed(), r->GetTotal(), r->GetPercent()});
        return stop_at_ != 0 && static_cast<int>(seen.size()) >= stop_at_ ? 0 : 1;
    }
    struct Seen {
        unsigned long processed, total;
        unsigned percent;
        bool operator==(const Seen& o) const {
            return processed == o.processed && total == o.total && percent == o.percent;
        }
    };
    std::vector<Seen> seen;

  private:
    int stop_at_;
};

class HistoryTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr);
        history_ = std::make_unique<core_SearchHistory>(db_);
    }
    void TearDown() override {
        history_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }

    // Appends a search of the statement as the next entry.
    void Add(const char* statement) {
        core_Search search(db_, prString(statement), prString());
        (*history_)[history_->GetCount()] = search;
    }
    // (Statements are kept as the find parser gives them back: operators
    // in its own case.)
    // Entry n's statement as the core holds it (n from 1).
    static std::string Statement(unsigned n) {
        const SearchEntry_t* e = SrchHistSkipto(n);
        return e && e->statement ? static_cast<const char*>(mmLock(e->statement)) : "";
    }
    // Writes entry n's statement straight into the core list.
    static void Put(unsigned n, const std::string& statement) {
        SearchEntry_t* e = SrchHistSkipto(n);
        mmFree(e->statement);
        e->statement = mmAlloc(static_cast<u32>(statement.size() + 1), MM_SINGLE, 5, 0);
        std::memcpy(mmLock(e->statement), statement.c_str(), statement.size() + 1);
    }
    std::vector<std::string> Statements() {
        std::vector<std::string> all;
        for (unsigned n = 1; n <= history_->GetCount(); ++n)
            all.push_back(Statement(n));
        return all;
    }

    core_Database* db_ = nullptr;
    std::unique_ptr<core_SearchHistory> history_;
};

TEST_F(HistoryTest, EntriesAreSearches) {
    Add("heart");
    Add("lung");
    Add("#1 and liver");
    ASSERT_EQ(history_->GetCount(), 3u);
    EXPECT_EQ(Statements(), (std::vector<std::string>{"heart", "lung", "#1 and liver"}));

    core_SearchHistoryEntry& first = (*history_)[0];
    EXPECT_EQ(&(*history_)[0], &first);  // one shared object, rebuilt
    EXPECT_EQ(first.GetSearchNumber(), 1u);
    EXPECT_STREQ(first.GetStatement().GetPtr(), "heart");
    EXPECT_EQ(first.IsLinked(), 1);
    core_SearchHistoryEntry& second = (*history_)[1];
    EXPECT_EQ(&second, &first);
    EXPECT_STREQ(second.GetStatement().GetPtr(), "lung");
    EXPECT_FALSE(second.IsCounted());
    EXPECT_EQ(second.CountRecords(), 4u);
    EXPECT_EQ(second.IsLinked(), 0);
    EXPECT_EQ((*history_)[2].CountRecords(), 1u);  // #1 AND liver: R3

    // Past the end nothing is added.
    core_SearchHistoryEntry& past = (*history_)[7];
    EXPECT_EQ(past.GetSearchNumber(), core_SearchHistoryEntry::kNoNumber);
    past = core_Search(db_, prString("risk"), prString());
    EXPECT_EQ(history_->GetCount(), 3u);

    // A copy is in no entry of its own making; the history's database
    // change clears the shared entry's link.
    core_SearchHistoryEntry& again = (*history_)[0];
    EXPECT_EQ(again.IsLinked(), 1);
    history_->SetDatabase(db_);
    EXPECT_EQ(again.IsLinked(), 0);
}

TEST_F(HistoryTest, SavedAndLoaded) {
    Add("heart");
    Add("lung");
    Add("#1 and liver");
    const std::string file = native_ + "SEARCHES.HIS";
    EXPECT_EQ(history_->Save(file.c_str(), "Heart and lung", nullptr), 1);
    EXPECT_STREQ(history_->GetDescription(file.c_str()).GetPtr(), "Heart and lung");
    const std::string other = native_ + "RSC\\vxcore.rsc";
    EXPECT_STREQ(history_->GetDescription(other.c_str()).GetPtr(), "");

    history_->Restart();
    EXPECT_EQ(history_->GetCount(), 0u);
    EXPECT_EQ(history_->Load(file.c_str()), 1u);
    EXPECT_EQ(Statements(), (std::vector<std::string>{"heart", "lung", "#1 and liver"}));
    core_SearchHistoryEntry& heart = (*history_)[0];
    EXPECT_FALSE(heart.IsCounted());  // records 0 with no error: never run
    EXPECT_EQ(heart.CountRecords(), 4u);

    // Two of them.
    prMultipleRange some(0, 0);
    some.Add(2, 2);
    EXPECT_EQ(history_->Save(file.c_str(), "", &some), 1);
    history_->Restart();
    EXPECT_EQ(history_->Load(file.c_str()), 1u);
    EXPECT_EQ(Statements(), (std::vector<std::string>{"heart", "#1 and liver"}));
}

TEST_F(HistoryTest, DeletingAndCheckingRanges) {
    for (const char* s : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"})
        Add(s);
    prMultipleRange ranges(1, 2);
    ranges.Add(5, 6);
    history_->Delete(ranges);  // core entries 2-3, then 4-5
    EXPECT_EQ(Statements(), (std::vector<std::string>{"a1", "a4", "a5", "a8"}));

    history_->Restart();
    Add("heart");
    Add("lung");
    Add("#2 OR liver");
    prMultipleRange both(0, 0);
    both.Add(1, 1);
    EXPECT_EQ(history_->CheckRange(both), 1);  // only the second is referred to
    prMultipleRange first(0, 0);
    EXPECT_EQ(history_->CheckRange(first), 0);
}

TEST_F(HistoryTest, References) {
    Add("heart");
    Add("lung");
    Add("liver");
    Put(3, "#1 AND liver");
    prStringArray capsule;
    history_->GetCapsuleHistory(prString("#3 OR cancer"), capsule);
    ASSERT_EQ(capsule.GetCount(), 3u);
    EXPECT_STREQ(capsule[0].GetPtr(), "heart");
    EXPECT_STREQ(capsule[1].GetPtr(), "#1 AND liver");
    EXPECT_STREQ(capsule[2].GetPtr(), "#2 OR cancer");
    prString resolved;
    history_->ResolveReferbacksAddParenthesis(prString("#3 OR cancer"), resolved);
    EXPECT_STREQ(resolved.GetPtr(), "((heart) AND liver) OR cancer");
    history_->ResolveReferbacks(prString("#3 OR cancer"), resolved);
    EXPECT_STREQ(resolved.GetPtr(), "heart AND liver OR cancer");
}

TEST_F(HistoryTest, BrokenReferencesEnd) {
    // As a loaded or edited file may have them: entry 1 refers forward,
    // entry 2 to itself and back, and a number past any history.
    Add("x");
    Add("y");
    Add("z");
    Put(1, "#2 OR a");
    Put(2, "#2 AND #1");
    Put(3, "#3 OR #4000000000 OR #2");
    prString resolved;
    history_->ResolveReferbacksAddParenthesis(prString("#3"), resolved);
    EXPECT_STREQ(resolved.GetPtr(), "(#3 OR #4000000000 OR (#2 AND (#2 OR a)))");
    prStringArray capsule;
    history_->GetCapsuleHistory(prString("#3 AND #99"), capsule);
    ASSERT_EQ(capsule.GetCount(), 4u);
    EXPECT_STREQ(capsule[0].GetPtr(), "#2 OR a");
    EXPECT_STREQ(capsule[1].GetPtr(), "#2 AND #1");
    EXPECT_STREQ(capsule[2].GetPtr(), "#3 OR #4000000000 OR #2");
    EXPECT_STREQ(capsule[3].GetPtr(), "#3 AND #99");
}

// The shared entry is rebuilt by every operator[]; reading an entry's
// statement, counts and status, and taking a copy of its own, leave it on
// the entry it stands on, and the copy stays with its entry.
TEST_F(HistoryTest, ReadingEntriesLeavesTheSharedEntryAlone) {
    Add("heart");
    Add("liver");
    history_->GetCount();
    (*history_)[0].CountRecords();
    core_SearchHistoryEntry& held = (*history_)[1];
    ASSERT_STREQ(held.GetStatement().GetPtr(), "liver");
    EXPECT_EQ(history_->GetStatement(0), "heart");
    EXPECT_EQ(history_->GetErrorCode(1), 0u);
    core_SearchHistoryEntry copy = history_->CopyEntry(0);
    EXPECT_STREQ(held.GetStatement().GetPtr(), "liver");
    (*history_)[1];
    EXPECT_STREQ(copy.GetStatement().GetPtr(), "heart");
    EXPECT_EQ(copy.GetSearchNumber(), 1u);
    // Never run: not counted; past the count: empty.
    EXPECT_EQ(history_->GetResults(1).records, SE_NOT_COUNTED);
    EXPECT_EQ(history_->GetStatement(5), "");
    EXPECT_EQ(history_->GetResults(5).records, SE_NOT_COUNTED);
}

TEST_F(HistoryTest, RunningEntriesAgain) {
    Add("heart");
    Add("lung");
    const std::string file = native_ + "TWO.HIS";
    ASSERT_EQ(history_->Save(file.c_str(), "", nullptr), 1);
    history_->Restart();
    ASSERT_EQ(history_->Load(file.c_str()), 1u);

    ProgressLog progress;
    history_->Run(&progress, nullptr, nullptr);
    EXPECT_EQ(progress.seen, (std::vector<ProgressLog::Seen>{{1, 2, 50}, {2, 2, 100}}));
    EXPECT_EQ(SrchHistSkipto(1)->records, 4);
    EXPECT_EQ(SrchHistSkipto(2)->records, 4);
    EXPECT_TRUE((*history_)[1].IsCounted());
    // Run again, the counts are this run's, not added to the last ones.
    history_->Run(nullptr, nullptr, nullptr);
    EXPECT_EQ(SrchHistSkipto(1)->records, 4);

    // A report answered 0 stops the run; what was added stays.
    history_->Restart();
    ASSERT_EQ(history_->Load(file.c_str()), 1u);
    ProgressLog stopping(1);
    history_->Run(&stopping, nullptr, nullptr);
    EXPECT_EQ(LastErrorCode(), 1u);
    ClearError();
    EXPECT_EQ(stopping.seen.size(), 1u);
    EXPECT_EQ(SrchHistSkipto(1)->records, 4);
    EXPECT_EQ(SrchHistSkipto(2)->records, 0);

    // Nothing to run: no report, no division by zero.
    prMultipleRange none(5, 6);
    ProgressLog idle;
    history_->Run(&idle, nullptr, &none);
    EXPECT_TRUE(idle.seen.empty());
}

// A history over a group: entries run on every member, their counts summed.
class HistoryGroupTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::BuildGroupVolume(Volume("MGRP1").string());
        StartList();
        db_ = list_->CreateDB("MGRP");
        ASSERT_NE(db_, nullptr);
        history_ = std::make_unique<core_SearchHistory>(db_);
    }
    void TearDown() override {
        history_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }
    core_Database* db_ = nullptr;
    std::unique_ptr<core_SearchHistory> history_;
};

TEST_F(HistoryGroupTest, RunAddsUpTheMembers) {
    for (const char* statement : {"heart", "#1 AND liver"}) {
        core_Search search(db_, prString(statement), prString());
        (*history_)[history_->GetCount()] = search;
    }
    EXPECT_EQ((*history_)[0].CountRecords(), 8u);
    EXPECT_EQ((*history_)[1].CountRecords(), 2u);
    const std::string file = native_ + "GROUP.HIS";
    ASSERT_EQ(history_->Save(file.c_str(), "", nullptr), 1);
    history_->Restart();
    ASSERT_EQ(history_->Load(file.c_str()), 1u);

    ProgressLog progress;
    history_->Run(&progress, nullptr, nullptr);
    // Each member's counts reach the core entry, the second's too.
    EXPECT_EQ(SrchHistSkipto(1)->records, 8);
    EXPECT_EQ(SrchHistSkipto(2)->records, 2);
    EXPECT_EQ(progress.seen.size(), 4u);  // two entries on two members
    EXPECT_EQ(progress.seen.back().percent, 100u);
    EXPECT_EQ((*history_)[0].CountRecords(), 8u);
}

}  // namespace
