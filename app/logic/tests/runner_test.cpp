// The search runner on MINI and LARGE: parts split at semicolons (never
// inside quotes) become numbered entries whose progress texts show their
// numbers, the phrase limit, intermediate results, a cancel during a part,
// statements that do not parse, the warning near the history's end, and the
// mapping of core errors.
#include "app/logic/runner.h"

#include "app/logic/tests/search_support.h"
#include "core/runtime/error.h"

using applogic::SearchTest;

namespace {

// Runs typed statements through the search runner and checks what each run leaves behind: the
// result code, the history's entries and record counts, the commands logged, and the host's
// progress texts and message boxes. Tests that search open a database, make the model and then
// call Run. The history and logs carry over between runs within a test, so later checks count on
// from earlier entries or clear a log first. The last test needs no search and sets core errors
// directly to check how they are mapped.
class RunnerTest : public SearchTest {
  protected:
    // The statements and run statuses of the entries, "statement=status".
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        for (unsigned i = 0; i < history_->Count(); ++i) {
            uiHistoryItem* item = history_->GetItem(i);
            if (item->GetKind() == uiHistoryItem::kEntry)
                out.push_back(item->GetSearchString() + "=" + std::to_string(item->GetStatus()));
        }
        return out;
    }
    // index counts all history items from 0, so Records(1) belongs to the entry shown as #2 when
    // no other items come between.
    unsigned long Records(unsigned index) { return history_->GetItem(index)->GetCounts().records; }
};

TEST_F(RunnerTest, PartsBecomeNumberedEntries) {
    OpenDatabase();
    MakeModel();
    EXPECT_EQ(runner_->Run("heart; lung; canc*", 1, 1), kRunDone);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"heart=1", "lung=1", "canc*=1"}));
    EXPECT_EQ(host_.texts, (std::vector<std::string>{"#1: heart", "#2: lung", "#3: canc*"}));
    EXPECT_EQ(Records(1), 4u);
    EXPECT_EQ(Records(2), 3u);
    EXPECT_EQ(history_->GetCurrentItem(), 2u);
    // The typed line is logged once as a whole, followed by one "78" for each of its three parts.
    EXPECT_EQ(commands_, (std::vector<std::string>{"62 heart; lung; canc*", "78", "78", "78"}));
    // One busy state spans the whole run rather than one for each part.
    EXPECT_EQ(host_.log, (std::vector<std::string>{"busy 1", "end busy"}));
    EXPECT_TRUE(host_.messages.boxes.empty());

    // A semicolon inside quotes does not split; the engine's own statement
    // comes back as typed.
    commands_.clear();
    EXPECT_EQ(runner_->Run("heart and lung; \"heart; lung\"", 1, 1), kRunDone);
    // Three entries from the first run plus two parts. A split at the quoted semicolon would have
    // made six.
    ASSERT_EQ(history_->Count(), 5u);
    EXPECT_EQ(Records(3), 2u);
    EXPECT_EQ(history_->GetItem(4)->GetNumber(), 5u);
    EXPECT_EQ(host_.texts.back().substr(0, 4), "#5: ");
}

TEST_F(RunnerTest, RunsOnLarge) {
    OpenDatabase("LRGE");
    MakeModel();
    EXPECT_EQ(runner_->Run("heart; heart and lung", 0, 0), kRunDone);
    ASSERT_EQ(history_->Count(), 2u);
    // The expected counts come from searching the same database directly, so the test holds no
    // figures that depend on its contents.
    core_Search heart(db_, prString("heart"), prString());
    core_Search both(db_, prString("heart and lung"), prString());
    EXPECT_EQ(Records(0), heart.CountRecords());
    EXPECT_EQ(Records(1), both.CountRecords());
    EXPECT_GT(Records(0), Records(1));
}

TEST_F(RunnerTest, PhraseLimitFollowsTheSwitches) {
    OpenDatabase();
    MakeModel(0, 0, 37);
    runner_->Run("heart", 0, 0);
    EXPECT_EQ(db_->GetDatabaseInfo().GetSearchPhraseLimit(), 37u);
    history_->SetFastPhraseSearch(2);
    // The model is not made again: the switch on the history must take effect at the next run,
    // replacing the limit of 37 with 0.
    runner_->Run("lung", 0, 0);
    EXPECT_EQ(db_->GetDatabaseInfo().GetSearchPhraseLimit(), 0u);
}

TEST_F(RunnerTest, IntermediateResultsAreEntriesOfTheirOwn) {
    OpenDatabase();
    MakeModel(1);
    EXPECT_EQ(runner_->Run("(heart or lung) and liver", 0, 0), kRunDone);
    // The inner search comes ahead of the whole.
    ASSERT_GE(history_->Count(), 2u);
    std::vector<std::string> entries = Entries();
    // The last entry is the whole statement, and its status must be 1 as for any finished search.
    EXPECT_EQ(entries.back().substr(entries.back().size() - 2), "=1");
    history_->SetIntermediate(1 /* off */);
    const unsigned before = history_->Count();
    runner_->Run("(heart or lung) and liver", 0, 0);
    EXPECT_EQ(history_->Count(), before + 1);
    EXPECT_GT(before, 1u);
}

TEST_F(RunnerTest, CancelDuringThePartStoresItInterruptedAndSkipsTheRest) {
    OpenDatabase();
    MakeModel();
    // The cancel comes with the second progress text, that of "lung". Its entry is kept with
    // status 2, and "liver" gets none.
    host_.cancel_at_text = 2;
    EXPECT_EQ(runner_->Run("heart; lung; liver", 1, 1), kRunCancelled);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"heart=1", "lung=2"}));
    EXPECT_EQ(commands_.back(), "68 4 0 0 0");
    EXPECT_EQ(LastErrorCode(), 0u);
    // Counted again later, the entry is whole.
    host_.cancel_at_text = 0;
    EXPECT_EQ(runner_->Run("lung", 0, 0), kRunDone);
    // Index 2 is a new entry after "heart" and the interrupted "lung", which stays in the history.
    EXPECT_EQ(Records(2), 4u);
}

TEST_F(RunnerTest, AStatementThatDoesNotParseAppendsNothing) {
    OpenDatabase();
    MakeModel();
    EXPECT_EQ(runner_->Run("heart AND (", 1, 1), kRunNoParse);
    EXPECT_EQ(history_->Count(), 0u);
    ASSERT_EQ(commands_.size(), 2u);
    EXPECT_EQ(commands_[0], "62 heart AND (");
    const uiParseErrorRecord& error = LastParseError();
    EXPECT_NE(error.code, 0u);
    EXPECT_EQ(commands_[1], "68 2 " + std::to_string(error.position) + " " +
                                std::to_string(error.length) + " " + std::to_string(error.code));
    // The statement has 11 characters, so the reported position may be at its end but not beyond
    // it.
    EXPECT_LE(error.position, 11u);
    EXPECT_EQ(host_.busy_made, 0);

    // Again from the history (a re-run): the entry pane shows it, the
    // arrow cursor comes back.
    commands_.clear();
    // RunEntry gets only a plain pointer, so busy must outlive the call. It is still held when the
    // log is checked, which keeps "arrow" the last line.
    auto busy = host_.BeginBusy(1);
    EXPECT_EQ(runner_->RunEntry("heart AND (", busy.get(), 0, uiHistoryItem::kNone, 1),
              kRunNoParse);
    EXPECT_EQ(commands_.front(), "62 heart AND (");
    EXPECT_EQ(host_.log.back(), "arrow");
    // Typed oddities give messages, never a crash.
    for (const char* odd : {"\"heart", "heart\x01\x02 lung", "((((", ";;;", ""})
        runner_->Run(odd, 1, 1);
    // Statements of 250 and then 251 characters; only the return of the calls matters, not their
    // results.
    std::string longest(250, 'a');
    runner_->Run(longest.c_str(), 1, 1);
    runner_->Run((longest + "b").c_str(), 1, 1);
}

TEST_F(RunnerTest, WarnsWhenTheHistoryNearsItsEnd) {
    OpenDatabase();
    MakeModel();
    host_.messages.Format(kMsgHistoryNearlyFull, "at most %d");
    struct Case {
        unsigned before;
        const char* statement;
        bool warns;
    };
    // After the run these histories hold 498, 499 and again 499 items, since the unparsed
    // statement appends nothing. The warning comes at 499, even when the run itself failed.
    for (const Case& c :
         {Case{497, "heart", false}, Case{498, "heart", true}, Case{499, "heart AND (", true}}) {
        SCOPED_TRACE(c.before);
        history_->GetCoreHistory().Restart();
        MakeModel();
        Fill(c.before);
        // Clears whatever the filling showed, so only boxes from the run below are counted.
        host_.messages.boxes.clear();
        runner_->Run(c.statement, 1, 1);
        ASSERT_EQ(host_.messages.boxes.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(host_.messages.boxes[0].number, kMsgHistoryNearlyFull);
            EXPECT_EQ(host_.messages.boxes[0].text, "at most 500");
        }
        // From the index screen: never.
        host_.messages.boxes.clear();
        // The history is now at least as full as before, so the silence comes from the last
        // argument, 0 instead of 1.
        runner_->Run("lung", 1, 0);
        EXPECT_TRUE(host_.messages.boxes.empty());
    }
}

TEST_F(RunnerTest, CoreErrorsMapToResultsAndStatuses) {
    struct Case {
        u32 code;
        unsigned result, status;
    };
    for (const Case& c :
         {Case{0, kRunDone, kStatusCounted}, Case{1, kRunCancelled, kStatusInterrupted},
          Case{2, kRunFileError, kStatusFailed}, Case{64291, kRunServerError, kStatusInterrupted},
          Case{0x123, kRunFailed, kStatusFailed}}) {
        ClearError();
        if (c.code)
            SetError(c.code);
        // A filler value, so a status that MapSearchError leaves unset shows up in the check.
        unsigned status = 99;
        EXPECT_EQ(MapSearchError(&status), c.result) << c.code;
        EXPECT_EQ(status, c.status) << c.code;
        // Mapping also clears the core error, so it cannot be taken for the result of the next
        // search.
        EXPECT_EQ(LastErrorCode(), 0u);
    }
    EXPECT_EQ(ReportSearchError(nullptr, kRunDone, nullptr), kRunDone);
}

}  // namespace
