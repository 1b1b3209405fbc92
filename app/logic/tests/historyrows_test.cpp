// The history list's rows and the pane's buttons on MINI: statements cut at
// 256 characters, rows by kind and status, a search that found nothing in
// this session (but not an earlier one), the selection as merged ranges and
// one session note per new session.
#include "app/logic/historyrows.h"

#include "app/logic/tests/search_support.h"

using applogic::SearchTest;

namespace {

class HistoryRowsTest : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        OpenDatabase();
        MakeModel();
        host_.messages.Format(kMsgRowCounted, "%u\t%lu\t%s");
        host_.messages.Format(kMsgRowInterrupted, "%u\tstopped\t%s");
        host_.messages.Format(kMsgRowFailed, "%u\tfailed\t%s");
        host_.messages.Format(kMsgRowNotRun, "%u\tnot run\t%s");
        host_.messages.Format(kMsgSubRowCounted, "%u%c\t%lu\t%s");
        host_.messages.Format(kMsgSessionNote, "end of %s");
    }
    std::string Row(unsigned index) { return HistoryRowText(*history_, index, host_.messages); }
};

TEST_F(HistoryRowsTest, RowsByKindAndStatus) {
    EXPECT_EQ(HistoryRowStatement(std::string(255, 'a')), std::string(255, 'a'));
    EXPECT_EQ(HistoryRowStatement(std::string(256, 'a')), std::string(252, 'a') + "...");

    runner_->Run("heart; lung", 0, 0);
    host_.cancel_at_text = host_.texts.size() + 1;
    runner_->Run("liver", 0, 0);
    host_.cancel_at_text = 0;
    core_Search bad(db_, prString("heart AND ("), prString());
    bad.SetErrorCode(kStatusNotRun);
    history_->AddSearch(bad);
    core_Search sub(db_, prString("risk"), prString());
    sub.CountRecords();
    sub.SetErrorCode(kStatusCounted);
    history_->AddMemberSearch(sub, 5, 1);
    history_->AddNote("a note", uiHistoryItem::kLoadStart);
    EXPECT_EQ(Row(0), "1\t4\theart");
    EXPECT_EQ(Row(2), "3\tstopped\tliver");
    EXPECT_EQ(Row(3), "4\tnot run\theart AND (");
    EXPECT_EQ(Row(4), "5b\t" + std::to_string(sub.CountRecords()) + "\trisk [ " +
                          db_->GetDatabaseInfo()[CFG_L03_TITLE] + " ] ");
    EXPECT_EQ(Row(5), " \t \ta note");
    EXPECT_EQ(Row(6), "");
}

TEST_F(HistoryRowsTest, ButtonsFollowTheSelection) {
    runner_->Run("heart; xyzzy", 0, 0);
    history_->AddNote("note", uiHistoryItem::kLoadStart);
    struct Case {
        std::vector<unsigned> rows;
        bool show, field, edit;
    };
    for (const Case& c : {Case{{0}, true, true, true}, Case{{1}, false, false, true},
                          Case{{2}, false, false, false}, Case{{0, 1}, false, false, false},
                          Case{{}, false, false, false}}) {
        const uiHistoryButtons b = HistoryButtonStates(*history_, c.rows);
        EXPECT_EQ(b.show, c.show) << c.rows.size();
        EXPECT_EQ(b.field_search, c.field) << c.rows.size();
        EXPECT_EQ(b.edit, c.edit) << c.rows.size();
        EXPECT_TRUE(b.remove);
    }
    // The empty search of an earlier session can be shown.
    history_->AddNote("next", uiHistoryItem::kSessionNote);
    EXPECT_TRUE(HistoryButtonStates(*history_, {1}).show);
    MakeModel();
    EXPECT_FALSE(HistoryButtonStates(*history_, {}).remove);
}

// The records that follow the selection: only a single entry (or
// sub-search) of this session with records shows at once; an empty search,
// a note, several rows and an earlier session's entry (which runs again
// only on Show) show none.
TEST_F(HistoryRowsTest, TheSelectionShowsOnlyRecordsAtHand) {
    runner_->Run("heart; xyzzy", 0, 0);
    history_->AddNote("note", uiHistoryItem::kLoadStart);
    const unsigned heart = history_->GetItem(0)->GetSerial();
    EXPECT_NE(heart, 0u);
    struct Case {
        std::vector<unsigned> rows;
        unsigned key;
    };
    for (const Case& c :
         {Case{{0}, heart}, Case{{1}, 0}, Case{{2}, 0}, Case{{0, 1}, 0}, Case{{}, 0}, Case{{7}, 0}})
        EXPECT_EQ(HistorySelectionShownKey(*history_, c.rows), c.key) << c.rows.size();
    history_->AddNote("next", uiHistoryItem::kSessionNote);
    EXPECT_EQ(HistorySelectionShownKey(*history_, {0}), 0u);
}

TEST_F(HistoryRowsTest, SelectionRangesAndSessionNotes) {
    EXPECT_EQ(SessionNoteText(*history_, host_.messages), "");
    runner_->Run("heart; lung; liver; risk", 0, 0);
    history_->AddNote("note", uiHistoryItem::kLoadStart);
    EXPECT_STREQ(SelectedEntryRanges(*history_, {0, 1, 3, 4}).GetString().GetPtr(), "1-2,4");
    const std::string note = SessionNoteText(*history_, host_.messages);
    EXPECT_EQ(note, "end of member 0");
    history_->AddNote(note.c_str(), uiHistoryItem::kSessionNote);
    // Reopening without a new search adds none.
    EXPECT_EQ(SessionNoteText(*history_, host_.messages), "");
}

}  // namespace

namespace {

TEST(HistoryListRefreshTest, SelectionAndScrollAfterARefresh) {
    struct Case {
        const char* name;
        uiHistoryListState before;
        unsigned items, select;
        bool reset;
        std::vector<unsigned> selected;
        int first;
    };
    const unsigned none = uiHistoryItem::kNone;
    const Case cases[] = {
        {"new search", {4, 0, {1}}, 5, none, false, {4}, 4},
        {"same count keeps", {5, 2, {1, 3}}, 5, none, true, {1, 3}, 2},
        {"same count, nothing selected", {5, 2, {}}, 5, none, true, {4}, 4},
        {"fewer rows", {5, 2, {4}}, 3, none, true, {2}, 2},
        {"entry given", {5, 0, {4}}, 6, 2, true, {2}, 2},
        {"empty", {3, 0, {1}}, 0, none, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uiHistoryRefresh r = HistoryListRefresh(c.before, c.items, c.select);
        EXPECT_EQ(r.reset, c.reset);
        EXPECT_EQ(r.after.rows, c.items);
        EXPECT_EQ(r.after.selected, c.selected);
        EXPECT_EQ(r.after.first_visible, c.first);
    }
}

}  // namespace
