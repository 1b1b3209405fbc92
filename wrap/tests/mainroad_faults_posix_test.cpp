// Fault injection through the object layer (the harness and its seams:
// tools/testsupport/faultplan.h): MINI opened, searched and its records read
// as core_Database, core_Search and its record array; its index browsed with
// core_Dictionary; the records of a search marked and sorted; a group of two
// searched; a saved history loaded and run again; a thesaurus's tree walked
// and a term's relations read. Every file call, heap block and short read
// fails in turn: the operation answers right, or reports the failure (an
// error pending or kept by the object), leaves no file slot, memory or
// primitive block behind, and answers right once the failures stop. Run natively, where the
// sanitizers watch every replay; the core's own rows run on both sides.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/runtime/error.h"
#include "core/search/srchhist.h"
#include "tools/testsupport/faultplan.h"
#include "wrap/dictionary.h"
#include "wrap/groupdatabase.h"
#include "wrap/history.h"
#include "wrap/marked.h"
#include "wrap/record.h"
#include "wrap/recordsorter.h"
#include "wrap/search.h"
#include "wrap/term.h"
#include "wrap/tests/wrap_db_support.h"
#include "wrap/tree.h"

namespace mainroad_faults_test {

using namespace kvfault;

// What an operation answered, and whether it reported a failure on the way.
struct Outcome {
    bool reported = false;
    bool errorSet = false;  // an error pending, or kept by the object, when it reported
    std::vector<std::string> lines;
};

bool ErrorPendingNow() {
    return LastErrorCode() > ERR_WARNING;
}

// Marks the outcome a reported failure, and whether an error says so (kept:
// the object keeps one of its own).
void Reported(Outcome& out, bool kept = false) {
    out.reported = true;
    out.errorSet = kept || ErrorPendingNow();
}

class ObjectLayerFaultsTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        volbuild::BuildGroupVolume(Volume("MGRP1").string());
        InstallFaultSeams();
        FaultyVolumeOs(VolumeOsCalls());
        StartList();
        history_file_ = native_ + "SAVED.HIS";
    }
    void TearDown() override {
        g_plan = Plan();
        opened_.reset();
        WrapDbTest::TearDown();
    }

  public:
    // The operations of the rows (public: the tests name them).
    // Opens MINI, counts "heart AND lung" and reads each record's number and
    // title cooked with hits.
    Outcome SearchAndRead() { return SearchAndReadIn("MINI", "heart AND lung"); }
    // The same over the group of two MINIs (records of both members).
    Outcome SearchGroup() { return SearchAndReadIn("MGRP", "heart AND liver"); }
    // A group built of a group and MINI: the part group's members are
    // reopened for the new group.
    Outcome SearchBuiltGroup() { return SearchAndReadIn("MGRP,MINI", "heart AND liver"); }

    Outcome SearchAndReadIn(const char* code, const char* statement) {
        Outcome out;
        std::unique_ptr<core_Database> db(list_->CreateDB(code));
        if (!db) {
            Reported(out);
            return out;
        }
        // A group opens with the members whose volumes it finds: one whose
        // volume label cannot be read is taken as absent and left out, which
        // the group's member list shows.
        if (auto* group = dynamic_cast<core_GroupDatabase*>(db.get()))
            out.lines.push_back("members " + std::to_string(group->GetMemberCount()));
        core_Search search(db.get(), prString(statement), prString());
        search.SetFieldList(prString("TI"));
        search.SetMarkupLevel(COOK_HITS);
        const unsigned long n = search.CountRecords();
        out.lines.push_back("count " + std::to_string(n));
        if (n == core_RecordArray::kNone || search.GetErrorCode() != 0 || ErrorPendingNow()) {
            Reported(out, search.GetErrorCode() != 0);
            return out;
        }
        for (unsigned long i = 0; i < n; ++i) {
            core_Record& record = search[i];
            out.lines.push_back("record " + std::to_string(record.GetRecordNumber()));
            core_RecordField& title = record.Skipto(0u);
            out.lines.push_back(std::string(title.GetDbid().GetPtr()) + " " +
                                Plain(title.GetAll()));
            if (ErrorPendingNow()) {
                Reported(out);
                return out;
            }
        }
        return out;
    }

    // Opens MINI and sorts the records of "heart" by title: the sorted
    // count and order.
    Outcome SortRecords() {
        Outcome out;
        std::unique_ptr<core_Database> db(list_->CreateDB("MINI"));
        if (!db) {
            Reported(out);
            return out;
        }
        core_Search heart(db.get(), prString("heart"), prString());
        core_RecordSorter sorter(&heart, nullptr);
        sorter.SetSortFields("TI a");
        const unsigned long n = sorter.Sort(0, 0xFFFFFFFF);
        out.lines.push_back("sorted " + std::to_string(n));
        for (unsigned long i = 0; i < n && n != core_RecordArray::kNone && !ErrorPendingNow(); ++i)
            out.lines.push_back("record " + std::to_string(sorter[i].GetRecordNumber()));
        if (ErrorPendingNow() || heart.GetErrorCode() != 0)
            Reported(out, heart.GetErrorCode() != 0);
        return out;
    }

    // Opens MINI, marks the records of "heart" and reads the marked set:
    // its count, each record's number and title.
    Outcome MarkRecords() {
        Outcome out;
        std::unique_ptr<core_Database> db(list_->CreateDB("MINI"));
        if (!db) {
            Reported(out);
            return out;
        }
        core_Search heart(db.get(), prString("heart"), prString());
        const unsigned long n = heart.CountRecords();
        if (ErrorPendingNow() || heart.GetErrorCode() != 0)
            Reported(out, heart.GetErrorCode() != 0);
        core_MarkedText marked(db.get());
        for (unsigned long i = 0; i < n && !out.reported; ++i) {
            marked.Mark(heart[i], 1);
            if (ErrorPendingNow())
                Reported(out);
        }
        if (out.reported)
            return out;
        marked.SetFieldList(prString("TI"));
        out.lines.push_back("marked " + std::to_string(marked.CountRecords()));
        for (unsigned long i = 0; i < marked.CountRecords() && !ErrorPendingNow(); ++i) {
            core_Record& r = marked[i];
            out.lines.push_back(std::to_string(r.GetRecordNumber()) + " " +
                                Plain(r.Skipto(0u).GetAll()));
        }
        if (ErrorPendingNow())
            Reported(out);
        return out;
    }

    // Steps through the whole index of MINI, opened before the steps are
    // counted (so that every step falls in the browsing): each word and its
    // record count.
    Outcome BrowseIndex() {
        Outcome out;
        core_Dictionary dictionary(opened_.get(), prString(), prString(), prString());
        core_DictionaryWord* w = &dictionary.First();
        for (; w->GetStatus() == core_DictionaryWord::Found; w = &dictionary.Next())
            out.lines.push_back(std::string(w->GetDictWord().term) + " " +
                                std::to_string(w->CountRecords()));
        if (ErrorPendingNow() || w->GetStatus() != core_DictionaryWord::After)
            Reported(out);
        return out;
    }
    // Walks the C10 tree of THES, opened before the steps are counted, and
    // reads Lung Tumours' relations: each tree number and level, each
    // broader and related term.
    Outcome BrowseThesaurus() {
        Outcome out;
        core_Tree organs(opened_.get(), prString("C10"), prString());
        for (core_TreeTerm* t = &organs.FirstTerm(); organs.LastMoveSucceeded();
             t = &organs.NextTerm())
            out.lines.push_back(std::string(t->GetTreeNumber().GetPtr()) + " " +
                                std::to_string(t->GetLevel()));
        core_Term lung(opened_.get(), prString(), prString("Lung Tumours"), prString());
        const unsigned broaders = lung.CountBroaders(core_Term::kAllTrees);
        for (unsigned i = 0; i < broaders; ++i)
            out.lines.push_back(
                "broader " +
                std::string(lung.GetBroader(i, core_Term::kAllTrees).GetTerm().GetPtr()));
        const unsigned relateds = lung.CountRelateds();
        for (unsigned i = 0; i < relateds; ++i)
            out.lines.push_back("related " + std::string(lung.GetRelated(i).GetTerm().GetPtr()));
        if (ErrorPendingNow())
            Reported(out);
        return out;
    }
    // Saves a history of two statements over the one SaveHistory left (MINI
    // opened before the steps are counted): the file as saved. Whatever
    // fails, the file is the old one or the new one, whole.
    Outcome SaveHistoryOver() {
        Outcome out;
        core_SearchHistory history(opened_.get());
        for (const char* statement : {"liver", "heart AND #1"}) {
            core_Search search(opened_.get(), prString(statement), prString());
            history[history.GetCount()] = search;
        }
        if (history.Save(history_file_.c_str(), "", nullptr) != 1 || ErrorPendingNow())
            Reported(out);
        history.Restart();
        const std::string now = ReadFile("SAVED.HIS");
        if (!out.reported)
            out.lines.push_back(now);
        EXPECT_TRUE(now == oldHistory_ || now == newHistory_ || newHistory_.empty())
            << "a history file half-written: " << now;
        if (newHistory_.empty() && !out.reported)
            newHistory_ = now;
        return out;
    }
    void OpenMiniOverSavedHistory() {
        OpenMini();
        SaveHistory();
        oldHistory_ = ReadFile("SAVED.HIS");
    }
    void OpenThes() {
        opened_.reset(list_->CreateDB("THES"));
        ASSERT_NE(opened_, nullptr) << LastErrorMsg();
    }
    void OpenMini() {
        opened_.reset(list_->CreateDB("MINI"));
        ASSERT_NE(opened_, nullptr) << LastErrorMsg();
    }

    // Opens MINI, loads the saved history and runs it again: each entry's
    // statement and count.
    Outcome RunHistoryAgain() {
        Outcome out;
        std::unique_ptr<core_Database> db(list_->CreateDB("MINI"));
        if (!db) {
            Reported(out);
            return out;
        }
        // Held here, after the database: a read refused for good jumps past
        // this frame, and the history must go before its database does.
        auto history = std::make_unique<core_SearchHistory>(db.get());
        const unsigned first = history->Load(history_file_.c_str());
        if (first == 0 || ErrorPendingNow()) {
            Reported(out);
            return out;
        }
        history->Run(nullptr, nullptr, nullptr);
        // An entry that could not be counted keeps its error code.
        bool entryFailed = false;
        for (unsigned n = 1; n <= SrchHistGetCount(); ++n) {
            const SearchEntry_t* e = SrchHistSkipto(n);
            out.lines.push_back((e->statement ? static_cast<const char*>(mmLock(e->statement))
                                              : std::string("<none>")) +
                                " " + std::to_string(e->records));
            entryFailed = entryFailed || e->errorCode != 0;
        }
        if (ErrorPendingNow() || entryFailed)
            Reported(out, entryFailed);
        return out;
    }

  protected:
    // Saves a history of three statements (failures off) for the run again.
    void SaveHistory() {
        std::unique_ptr<core_Database> db(list_->CreateDB("MINI"));
        ASSERT_NE(db, nullptr);
        core_SearchHistory history(db.get());
        for (const char* statement : {"heart", "lung", "#1 AND #2"}) {
            core_Search search(db.get(), prString(statement), prString());
            history[history.GetCount()] = search;
        }
        ASSERT_EQ(history.Save(history_file_.c_str(), "", nullptr), 1) << LastErrorMsg();
        history.Restart();
    }

    // A row of the table: the operation replayed with each step failing.
    // prepare (failures off) runs before the steps are counted.
    Scenario Row(const char* name, Outcome (ObjectLayerFaultsTest::*operation)(),
                 void (ObjectLayerFaultsTest::*prepare)() = nullptr) {
        return {name,
                kFiles | kHeap | kShortReads,
                [this, prepare] {
                    if (prepare)
                        (this->*prepare)();
                },
                [this, operation] {
                    got_ = (this->*operation)();
                    return !got_.reported;
                },
                [this, operation](bool ok) {
                    if (clean_.lines.empty()) {
                        ASSERT_TRUE(ok) << LastErrorMsg();
                        ASSERT_FALSE(got_.lines.empty());
                        clean_ = got_;
                        return;
                    }
                    if (ok && got_.lines.size() > 0 && got_.lines[0] != clean_.lines[0] &&
                        got_.lines[0].starts_with("members ")) {
                        return;  // a member left out, as the member list says
                    }
                    if (ok) {
                        EXPECT_EQ(got_.lines, clean_.lines) << "a wrong answer with no error";
                        return;
                    }
                    // A failure reported by a trap landing has its error
                    // pending; one the operation answered must have set one.
                    EXPECT_TRUE(!got_.reported || got_.errorSet)
                        << "a failure reported without an error";
                    ClearError();
                    const Outcome again = (this->*operation)();
                    EXPECT_FALSE(again.reported) << "no second run: " << LastErrorMsg();
                    EXPECT_EQ(again.lines, clean_.lines);
                },
                [this] {
                    opened_.reset();
                    SrchHistTerminate();
                    SrchHistInitialize();
                    // The counted results the searches left in the cache go
                    // (a failed run and the run after it leave two where the
                    // clean run left one); a result still held stays.
                    const u32 limit = SearchCacheGetLimit();
                    SearchCacheSetLimit(0);
                    SearchCacheTrim();
                    SearchCacheSetLimit(limit);
                    ClearError();
                },
                true};
    }

    std::string history_file_;
    std::string oldHistory_, newHistory_;    // the file before and after a whole save
    std::unique_ptr<core_Database> opened_;  // MINI, opened before the steps are counted
    Outcome got_, clean_;
};

TEST_F(ObjectLayerFaultsTest, OpenSearchAndRecordArraySurviveEveryFailingStep) {
    Replay(Row("open MINI, search and read its records", &ObjectLayerFaultsTest::SearchAndRead));
}

TEST_F(ObjectLayerFaultsTest, TheIndexBrowserSurvivesEveryFailingStep) {
    Replay(Row("browse the index of MINI", &ObjectLayerFaultsTest::BrowseIndex,
               &ObjectLayerFaultsTest::OpenMini));
}

// A term detail read that failed (a lookup or a field of the record) must
// not stay as the term's answer: once the file reads again the term has its
// relations.
TEST_F(ObjectLayerFaultsTest, ThesaurusBrowsingSurvivesEveryFailingStep) {
    volbuild::BuildThes(Volume("THES1").string());
    StartList();
    Replay(Row("walk a tree of THES and a term's relations",
               &ObjectLayerFaultsTest::BrowseThesaurus, &ObjectLayerFaultsTest::OpenThes));
}

TEST_F(ObjectLayerFaultsTest, AGroupSearchSurvivesEveryFailingStep) {
    Replay(Row("search a group and read its records", &ObjectLayerFaultsTest::SearchGroup));
}

TEST_F(ObjectLayerFaultsTest, AGroupBuiltOfAGroupSurvivesEveryFailingStep) {
    // Four databases open: every tenth step keeps the row to a few seconds.
    Scenario row = Row("build a group of a group and MINI, search it and read its records",
                       &ObjectLayerFaultsTest::SearchBuiltGroup);
    row.every = 10;
    Replay(row);
}

TEST_F(ObjectLayerFaultsTest, AHistorySavedOverAnOldOneSurvivesEveryFailingStep) {
    Scenario row = Row("save a history over an old one", &ObjectLayerFaultsTest::SaveHistoryOver,
                       &ObjectLayerFaultsTest::OpenMiniOverSavedHistory);
    row.seams |= kShortWrites;
    Replay(row);
}

TEST_F(ObjectLayerFaultsTest, TheHistoryRunAgainSurvivesEveryFailingStep) {
    SaveHistory();
    Replay(Row("load the history and run it again", &ObjectLayerFaultsTest::RunHistoryAgain));
}

TEST_F(ObjectLayerFaultsTest, MarkingSurvivesEveryFailingStep) {
    Replay(Row("mark the records of a search", &ObjectLayerFaultsTest::MarkRecords));
}

TEST_F(ObjectLayerFaultsTest, SortingSurvivesEveryFailingStep) {
    Replay(Row("sort the records of a search", &ObjectLayerFaultsTest::SortRecords));
}

}  // namespace mainroad_faults_test
