// The history model on MINI: the items and their numbers, deleting ranges
// (numbers move, sub-searches follow, notes without entries go, the
// question when later entries refer to those deleted), saving (a failed
// save leaves the file there before as it was), loading (notes, the limit,
// a stop part-way, long histories of one session), and running entries
// again (an earlier session's entry appends, re-run all's limit).
#include "app/logic/history.h"

#include <filesystem>
#include <fstream>

#include "app/logic/tests/search_support.h"

using applogic::SearchTest;

namespace {

class HistoryModelTest : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        OpenDatabase();
        MakeModel();
    }
    // The list as "n:statement" for entries, "n<letter>" for sub-searches
    // and "[kind text]" for notes.
    std::vector<std::string> List() {
        std::vector<std::string> out;
        for (unsigned i = 0; i < history_->Count(); ++i) {
            uiHistoryItem* item = history_->GetItem(i);
            switch (item->GetKind()) {
                case uiHistoryItem::kEntry:
                    out.push_back(std::to_string(item->GetNumber()) + ":" +
                                  item->GetSearchString());
                    break;
                case uiHistoryItem::kMemberSearch:
                    out.push_back(std::to_string(item->GetNumber()) +
                                  static_cast<char>('a' + item->GetMemberIndex()));
                    break;
                default:
                    out.push_back("[" + std::to_string(item->GetKind()) + " " + item->GetText() +
                                  "]");
            }
        }
        return out;
    }
    void Run(const char* statement) { ASSERT_EQ(runner_->Run(statement, 1, 1), kRunDone); }
    // A sub-search of the statement for entry number (as the runner makes
    // them for a group's member).
    void AddSub(const char* statement, unsigned number) {
        core_Search search(db_, prString(statement), prString());
        search.CountRecords();
        history_->AddMemberSearch(search, number, 0);
    }
    std::string File(const char* name) { return native_ + name; }
    std::filesystem::path HostFile(const char* name) { return dir_ / name; }
};

TEST_F(HistoryModelTest, EntriesNotesAndSubSearches) {
    Run("heart");
    history_->AddNote("session", uiHistoryItem::kSessionNote);
    AddSub("lung", 2);
    Run("lung");
    EXPECT_EQ(List(), (std::vector<std::string>{"1:heart", "[1 session]", "2a", "2:lung"}));
    uiHistoryItem* first = history_->GetItem(0);
    uiHistoryItem* sub = history_->GetItem(2);
    EXPECT_STREQ(first->GetLabel(), "member 0");
    EXPECT_EQ(first->GetDatabaseCount(), 1);
    EXPECT_STREQ(sub->GetLabel(), db_->GetDatabaseInfo()[CFG_L03_TITLE]);
    EXPECT_EQ(history_->GetItem(1)->GetLabel(), nullptr);
    EXPECT_EQ(first->GetCounts().records, 4u);
    // Serials: one per item, sessions counted by the notes.
    EXPECT_EQ(history_->FindItem(sub->GetSerial()), sub);
    EXPECT_EQ(history_->FindItem(12345), nullptr);
    EXPECT_EQ(first->GetSessionSerial() + 1, sub->GetSessionSerial());
    int found = 0;
    ASSERT_NE(sub->GetEntry(&found), nullptr);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(history_->GetItem(1)->GetEntry(&found), nullptr);
    EXPECT_EQ(history_->GetNextNumber(), 3u);
    // The switches answer the bus's words.
    EXPECT_EQ(history_->SetMemberSearches(3), 1);
    EXPECT_EQ(history_->SetMemberSearches(0), 1);
    EXPECT_EQ(history_->SetMemberSearches(1), 0);
}

TEST_F(HistoryModelTest, DeletingMovesNumbersAndDropsEmptyNotes) {
    Run("heart");
    Run("lung");
    history_->AddNote("one", uiHistoryItem::kSessionNote);
    Run("liver");
    history_->AddNote("two", uiHistoryItem::kSessionNote);
    AddSub("risk", 4);
    Run("risk");
    Run("canc*");
    prMultipleRange range(2, 3);
    EXPECT_EQ(history_->DeleteRange(range), 1);
    // The trailer "two" has no entry left above it since "one".
    EXPECT_EQ(List(), (std::vector<std::string>{"1:heart", "[1 one]", "2a", "2:risk", "3:canc*"}));
    EXPECT_EQ(history_->GetCoreHistory().GetCount(), 3u);
    EXPECT_EQ(commands_.back(), "78");
}

TEST_F(HistoryModelTest, NoToTheReferenceQuestionKeepsEverything) {
    Run("heart");
    Run("#1 and lung");
    host_.messages.answer = 7;
    prMultipleRange first(1, 1);
    EXPECT_EQ(history_->DeleteRange(first), 0);
    EXPECT_EQ(host_.messages.boxes.back().number, kMsgDeleteReferredEntries);
    EXPECT_EQ(List(), (std::vector<std::string>{"1:heart", "2:#1 and lung"}));

    // Yes: the sub-search of the later entry takes its new statement and
    // keeps its counts.
    AddSub("#1 and lung", 3);
    Run("#1 and lung");
    host_.messages.answer = 6;
    EXPECT_EQ(history_->DeleteRange(first), 1);
    ASSERT_EQ(List().size(), 3u);
    uiHistoryItem* sub = history_->GetItem(1);
    EXPECT_EQ(sub->GetNumber(), 2u);
    EXPECT_EQ(sub->GetSearchString(), history_->GetItem(2)->GetSearchString());
    EXPECT_EQ(sub->GetStatus(), 1u);
    EXPECT_EQ(sub->GetCounts().records, 2u);
}

TEST_F(HistoryModelTest, SavingAndLoadingAFile) {
    Run("heart");
    Run("lung");
    Run("#1 and lung");
    const std::string file = File("SEARCHES.HIS");
    prMultipleRange all(1, 3);
    EXPECT_EQ(history_->Save(file.c_str(), "three", &all), 1);
    int found = 0;
    EXPECT_EQ(history_->GetFileDescription(file.c_str(), &found), "three");
    EXPECT_EQ(found, 1);
    history_->GetFileDescription(File("NONE.HIS").c_str(), &found);
    EXPECT_EQ(found, 0);

    MakeModel();
    commands_.clear();
    history_->Load(file.c_str(), *runner_);
    EXPECT_EQ(List(), (std::vector<std::string>{"[2 from " + file + "]", "1:heart", "2:lung",
                                                "3:#1 and lung", "[3 end of " + file + "]"}));
    EXPECT_EQ(history_->GetItem(3)->GetCounts().records, 2u);
    EXPECT_EQ(history_->GetItem(3)->GetStatus(), 1u);
    EXPECT_EQ(history_->GetCurrentItem(), 3u);
    EXPECT_EQ(commands_.back(), "78 3");
    EXPECT_EQ(history_->GetIntermediate(), 0);

    // Every entry of the file deleted: its notes go too.
    EXPECT_EQ(history_->DeleteRange(all), 1);
    EXPECT_TRUE(List().empty());

    // A file that adds nothing.
    history_->Load(File("NONE.HIS").c_str(), *runner_);
    EXPECT_EQ(host_.messages.boxes.back().number, kMsgHistoryNothingLoaded);
}

TEST_F(HistoryModelTest, ALoadStoppedPartWayKeepsWhatRanAndWritesTheEndNote) {
    Run("heart");
    Run("lung");
    Run("liver");
    Run("risk");
    Run("canc*");
    const std::string file = File("FIVE.HIS");
    ASSERT_EQ(history_->Save(file.c_str(), "", nullptr), 1);
    MakeModel();
    host_.texts.clear();
    host_.cancel_at_text = 3;  // the third statement of the file
    commands_.clear();
    history_->Load(file.c_str(), *runner_);
    EXPECT_EQ(List(), (std::vector<std::string>{"[2 from " + file + "]", "1:heart", "2:lung",
                                                "3:liver", "[3 end of " + file + "]"}));
    EXPECT_EQ(history_->GetItem(3)->GetStatus(), 2u);
    EXPECT_EQ(history_->GetCoreHistory().GetCount(), 3u);
    EXPECT_EQ(std::count(commands_.begin(), commands_.end(), "68 4"), 1);
}

TEST_F(HistoryModelTest, LoadingPastTheLimitIsUndone) {
    Fill(20);
    const std::string file = File("TWENTY.HIS");
    ASSERT_EQ(history_->Save(file.c_str(), "", nullptr), 1);
    MakeModel();
    Fill(490);
    history_->Load(file.c_str(), *runner_);
    EXPECT_EQ(host_.messages.boxes.back().number, kMsgHistoryTooLong);
    EXPECT_EQ(history_->GetCoreHistory().GetCount(), 490u);
    EXPECT_EQ(history_->Count(), 490u);
}

// Typed searches may take one session past 500 entries: what it saves must
// load back into an empty history.
TEST_F(HistoryModelTest, ALongSessionsHistoryLoadsBack) {
    Fill(510, "lung");
    const std::string file = File("LONG.HIS");
    ASSERT_EQ(history_->Save(file.c_str(), "long", nullptr), 1);
    MakeModel();
    history_->Load(file.c_str(), *runner_);
    EXPECT_EQ(history_->GetCoreHistory().GetCount(), 510u);
    EXPECT_EQ(history_->GetItem(510)->GetCounts().records, 4u);
    for (const applogic::ShownBox& box : host_.messages.boxes)
        EXPECT_NE(box.number, kMsgHistoryTooLong);
}

TEST_F(HistoryModelTest, AFailedSaveKeepsTheFileThereBefore) {
    Run("heart");
    const std::string file = File("KEEP.HIS");
    ASSERT_EQ(history_->Save(file.c_str(), "good", nullptr), 1);
    std::ifstream in(HostFile("KEEP.HIS"));
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(before.empty());
    // The core's temporary file cannot be written.
    std::filesystem::create_directory(HostFile("KEEP.HIS.$$$"));
    Run("lung");
    EXPECT_EQ(history_->Save(file.c_str(), "bad", nullptr), 0);
    EXPECT_EQ(host_.messages.boxes.back().number, kMsgHistorySaveFailed);
    std::ifstream again(HostFile("KEEP.HIS"));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
    EXPECT_EQ(LastErrorCode(), 0u);

    // A save where nothing can be written leaves nothing.
    EXPECT_EQ(history_->Save(File("NODIR\\X.HIS").c_str(), "", nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(HostFile("NODIR")));
}

TEST_F(HistoryModelTest, RerunningEntries) {
    Run("heart");
    // Counted in this session: nothing runs.
    EXPECT_EQ(history_->Rerun(0, *runner_), kRunDone);
    EXPECT_EQ(history_->Count(), 1u);
    // Of an earlier session: a new entry.
    history_->AddNote("new session", uiHistoryItem::kSessionNote);
    EXPECT_EQ(history_->Rerun(0, *runner_), kRunDone);
    EXPECT_EQ(List(), (std::vector<std::string>{"1:heart", "[1 new session]", "2:heart"}));
    EXPECT_EQ(history_->GetCurrentItem(), 2u);
    // Not counted in this session (stopped): runs into its own entry.
    host_.cancel_at_text = host_.texts.size() + 1;
    EXPECT_EQ(runner_->Run("lung", 0, 0), kRunCancelled);
    host_.cancel_at_text = 0;
    EXPECT_EQ(history_->GetItem(3)->GetStatus(), 2u);
    EXPECT_EQ(history_->Rerun(3, *runner_), kRunDone);
    EXPECT_EQ(history_->Count(), 4u);
    EXPECT_EQ(history_->GetItem(3)->GetStatus(), 1u);
    EXPECT_EQ(history_->GetItem(3)->GetCounts().records, 4u);
}

TEST_F(HistoryModelTest, RerunAllHasALimit) {
    Fill(251);
    EXPECT_EQ(history_->RerunAll(*runner_), uiSearchHistory::kRefused);
    EXPECT_EQ(host_.messages.boxes.back().number, kMsgRerunTooMany);
    EXPECT_EQ(history_->GetCoreHistory().GetCount(), 251u);
    EXPECT_EQ(host_.busy_made, 0);

    MakeModel();
    Fill(100);
    core_Search bad(db_, prString("heart AND ("), prString());
    history_->AddSearch(bad);
    Fill(149, "lung");
    EXPECT_EQ(history_->RerunAll(*runner_), 1);
    EXPECT_EQ(history_->GetCoreHistory().GetCount(), 500u);
    // The statement that does not parse is kept, not run, and the rest run.
    EXPECT_EQ(history_->GetItem(350)->GetStatus(), 5u);
    EXPECT_EQ(history_->GetItem(351)->GetStatus(), 1u);
    EXPECT_EQ(history_->GetItem(499)->GetCounts().records, 4u);
    EXPECT_EQ(history_->GetCurrentItem(), 499u);
    EXPECT_EQ(commands_.back(), "78 499");

    MakeModel();
    EXPECT_EQ(history_->RerunAll(*runner_), 0);
}

// What the history shows of each entry: its statement, records found and
// the number of the first record its records pane shows.
struct RoundTripEntry {
    std::string statement;
    unsigned long records;
    unsigned long first;
    bool operator==(const RoundTripEntry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RoundTripEntry& e) {
    return out << e.statement << " " << e.records << " R" << e.first;
}

// Words found in different records, so that every search has its own
// count and its own first record: alpha 1 (R5), beta 2 (R3), gamma 3 (R2),
// delta 4 (R1), gamma and delta 2 (R2).
volbuild::DatabaseSpec RoundTripSpec() {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.code = "HIST";
    spec.records.clear();
    for (const char* title : {"delta one", "gamma delta two", "beta three", "gamma delta four",
                              "alpha five", "beta gamma six", "delta seven"})
        spec.records.push_back({{{"TI", title}}, {}});
    return spec;
}

class HistoryRoundTripTest : public HistoryModelTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        BuildSpec(RoundTripSpec(), "HIST1");
        StartList();
        db_ = list_->CreateDB("HIST");
        ASSERT_NE(db_, nullptr);
        host_.database = db_;
    }
    std::vector<RoundTripEntry> Entries() {
        std::vector<RoundTripEntry> out;
        for (unsigned i = 0; i < history_->Count(); ++i) {
            uiHistoryItem* item = history_->GetItem(i);
            if (item->GetKind() != uiHistoryItem::kEntry)
                continue;
            // The records pane shows a copy of the item's search.
            core_Search* entry = item->GetEntry(nullptr);
            std::unique_ptr<core_Search> shown(entry ? new core_Search(*entry) : nullptr);
            const unsigned long first =
                shown && shown->CountRecords() > 0 ? (*shown)[0].GetRecordNumber() : 0;
            out.push_back({item->GetSearchString(), item->GetCounts().records, first});
        }
        return out;
    }
};

// Every loaded entry shows its own statement with its own count, whether
// the history was empty or held searches of its own, and with the
// intermediate searches of a statement among the entries.
TEST_F(HistoryRoundTripTest, EveryLoadedEntryShowsItsOwnCount) {
    MakeModel(1);
    Run("alpha");
    Run("beta");
    Run("gamma and delta");
    const std::vector<RoundTripEntry> saved = Entries();
    EXPECT_EQ(saved, (std::vector<RoundTripEntry>{{"alpha", 1, 5},
                                                  {"beta", 2, 3},
                                                  {"gamma", 3, 2},
                                                  {"delta", 4, 1},
                                                  {"gamma and delta", 2, 2}}));
    const std::string file = File("ROUND.HIS");
    ASSERT_EQ(history_->Save(file.c_str(), "", nullptr), 1);

    for (const char* earlier : {"", "beta"}) {
        SCOPED_TRACE(earlier);
        MakeModel(1);
        // The history list repaints its rows while the searches count.
        host_.while_busy = [this] { Entries(); };
        std::vector<RoundTripEntry> expected;
        if (*earlier) {
            Run(earlier);
            expected = Entries();
        }
        history_->Load(file.c_str(), *runner_);
        expected.insert(expected.end(), saved.begin(), saved.end());
        EXPECT_EQ(Entries(), expected);
    }
}

// The records pane holds the item's search while the history list
// repaints its rows: reading the rows leaves that search on its entry.
TEST_F(HistoryRoundTripTest, ReadingTheRowsLeavesARoundTripEntryAlone) {
    MakeModel(0);
    Run("alpha");
    Run("beta");
    core_Search* shown = history_->GetItem(1)->GetEntry(nullptr);
    ASSERT_NE(shown, nullptr);
    for (unsigned i = 0; i < history_->Count(); ++i) {
        uiHistoryItem* item = history_->GetItem(i);
        item->GetStatus();
        item->GetCounts();
        item->GetSearchString();
    }
    EXPECT_STREQ(shown->GetStatement().GetPtr(), "beta");
    EXPECT_EQ(shown->GetResults().records, 2u);
}

}  // namespace
