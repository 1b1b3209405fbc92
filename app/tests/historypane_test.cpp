// The history pane in a screen of the main window, driven by its commands:
// a refresh shows one row per item (another process reads the count with
// LB_GETCOUNT) with the last row selected, rows are the model's texts, a
// named save writes the file, a new session adds one note, and the buttons
// follow the selection.
#include "app/historypane.h"

#include <filesystem>

#include "app/appstart.h"
#include "app/mainwin.h"
#include "app/searchhost.h"
#include "app/tests/mainwinfixture.h"
#include "app/uiapp.h"
#include "app/uienv.h"

using namespace apptest;

namespace {

class HistoryPaneTest : public MainWindowTest {
  protected:
    HistoryPaneTest() : MainWindowTest("historypane") {}
    void SetUp() override {
        MainWindowTest::SetUp();
        screen_ = new uiScreenWindow(app_.get(), main_);
        ASSERT_TRUE(screen_->Create());
        history_ = app_->GetSearchHistory();
        ASSERT_NE(history_, nullptr);
        pane_ = new uiHistoryPane(app_.get(), screen_, history_, app_->GetSearchHost()->Messages());
        ASSERT_TRUE(pane_->Create());
        main_->SwitchScreen(screen_, 5889);
    }
    void Add(const char* statement) {
        core_Search search(nullptr, prString(statement), prString());
        history_->AddSearch(search);
    }
    HWND List() { return ::GetDlgItem(pane_->Handle(), uiHistoryListHandler::kId); }
    std::string Row(unsigned row) {
        char text[300] = "";
        pane_->List()->GetRowText(row, text, sizeof text, 0, 0, 0);
        return text;
    }
    bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(pane_->Handle(), id)) != 0; }

    uiScreenWindow* screen_ = nullptr;
    uiSearchHistory* history_ = nullptr;
    uiHistoryPane* pane_ = nullptr;
};

TEST_F(HistoryPaneTest, RowsSelectionAndButtonsFollowTheModel) {
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(::SendMessageA(List(), LB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(Enabled(uiHistoryPane::kDelete));
    Add("heart");
    Add("lung");
    EXPECT_EQ(::SendMessageA(List(), LB_GETCOUNT, 0, 0), 2);
    EXPECT_GT(::SendMessageA(List(), LB_GETSEL, 1, 0), 0);  // the new last row
    EXPECT_EQ(::SendMessageA(List(), LB_GETSEL, 0, 0), 0);
    // (Searches without a database keep no statement: the row's number
    // and status show.)
    EXPECT_EQ(Row(0).rfind("#1\t", 0), 0u);
    EXPECT_EQ(Row(1).rfind("#2\t", 0), 0u);
    EXPECT_TRUE(Enabled(uiHistoryPane::kDelete));
    EXPECT_TRUE(Enabled(uiHistoryPane::kEdit));

    // A new session: one note; the same session again: none.
    app_->GetCommandBus()->SetDatabase(nullptr, 0, 0);
    EXPECT_EQ(::SendMessageA(List(), LB_GETCOUNT, 0, 0), 3);
    app_->GetCommandBus()->SetDatabase(nullptr, 0, 0);
    EXPECT_EQ(::SendMessageA(List(), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(history_->GetItem(2)->GetKind(), uiHistoryItem::kSessionNote);
    EXPECT_FALSE(Enabled(uiHistoryPane::kEdit));  // the note is selected

    // A named save (the automatic history) writes the file.
    const std::string file = dir_ + "AUTO.HIS";
    EXPECT_EQ(app_->GetCommandBus()->SaveHistory(0, file.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
