// The find pane in a screen of the main window, driven by its commands:
// appending texts (with the connector, alone into blanks, refused past 250
// characters), a parse error selecting the bad part, a parse error without
// a code, the run button on blanks, a run without a session, and the
// notice of a new session; the search screen's layouts with the records
// pane's layout buttons.
#include <cstring>
#include <string>

#include "app/frame/appstart.h"
#include "app/frame/bitmapbutton.h"
#include "app/frame/mainwin.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/logic/runner.h"
#include "app/search/historypane.h"
#include "app/search/searchpane.h"
#include "app/search/searchrecords.h"
#include "app/search/searchscreen.h"
#include "app/tests/mainwinfixture.h"

using namespace apptest;

namespace findpane_test {

class FindPaneTest : public MainWindowTest {
  protected:
    FindPaneTest() : MainWindowTest("findpane") {}
    void SetUp() override {
        MainWindowTest::SetUp();
        screen_ = new uiScreenWindow(app_.get(), main_);
        ASSERT_TRUE(screen_->Create());
        pane_ = new uiFindPane(app_.get(), screen_);
        ASSERT_TRUE(pane_->Create());
        main_->SwitchScreen(screen_, 5889);
    }
    HWND Edit() { return ::GetDlgItem(pane_->Handle(), uiEditPane::kEntry); }
    std::string Text() {
        char text[300] = "";
        ::GetWindowTextA(Edit(), text, sizeof text);
        return text;
    }
    uiScreenWindow* screen_ = nullptr;
    uiFindPane* pane_ = nullptr;
};

TEST_F(FindPaneTest, AppendingErrorsAndTheRunButton) {
    ASSERT_NE(Edit(), nullptr);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(pane_->Handle(), uiFindPane::kMapButton)));
    EXPECT_EQ(Bus().AppendSearchText("heart"), 1);
    EXPECT_EQ(Text(), "heart");
    EXPECT_EQ(Bus().AppendSearchText("lung"), 1);
    EXPECT_EQ(Text(), "heart AND lung");
    Boxes().clear();
    EXPECT_EQ(Bus().AppendSearchText(std::string(240, 'x').c_str()), 0);
    EXPECT_EQ(Text(), "heart AND lung");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].number, 6026);
    ::SetWindowTextA(Edit(), "   ");
    EXPECT_EQ(Bus().AppendSearchText("liver"), 1);
    EXPECT_EQ(Text(), "liver");

    // A parse error selects the bad part and shows the code's message.
    ::SetWindowTextA(Edit(), "heart AND (");
    uiParseErrorRecord error;
    error.position = 10;
    error.length = 1;
    error.code = 3;
    Boxes().clear();
    EXPECT_EQ(Bus().ReportSearchError(kRunNoParse, &error), 2);
    DWORD start = 0, end = 0;
    ::SendMessageA(Edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(end, 11u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].number, 5979);
    error.code = 0;
    Boxes().clear();
    Bus().ReportSearchError(kRunNoParse, &error);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].number, 6004);

    // The run button on blanks empties the edit; a run without a session
    // fails; a new session has no mapping yet.
    ::SetWindowTextA(Edit(), " ; ");
    ::SendMessageA(pane_->Handle(), WM_COMMAND, MAKEWPARAM(uiEditPane::kButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(pane_->Handle(), uiEditPane::kButton)));
    EXPECT_EQ(Text(), " ; ");  // not blank: sent to 75, which fails without a session
    ::SetWindowTextA(Edit(), "   ");
    ::SendMessageA(pane_->Handle(), WM_COMMAND, MAKEWPARAM(uiEditPane::kButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(pane_->Handle(), uiEditPane::kButton)));
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Bus().RunSearchText("heart"), static_cast<int>(kRunFailed));
    Listener heard;
    heard.answer = 0;
    Bus().Register<&Listener::Heard>(cmd::NotifyMappingAvailable, &heard);
    Bus().SetDatabase(nullptr, 0, 0);
    Bus().UnregisterAll(&heard);
    EXPECT_EQ(heard.log, std::vector<std::string>{"4:0"});
}

// A paste that would take the entry past 250 characters is refused whole:
// the entry keeps its text and selection (not the first 250 characters of
// the result, which the run button would have searched) and says so; a
// paste that fits goes in.
TEST_F(FindPaneTest, APasteTooLongIsRefusedWhole) {
    auto paste = [&](const std::string& text) {
        ASSERT_TRUE(::OpenClipboard(pane_->Handle()));
        ::EmptyClipboard();
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(::GlobalLock(block), text.c_str(), text.size() + 1);
        ::GlobalUnlock(block);
        ::SetClipboardData(CF_TEXT, block);
        ::CloseClipboard();
        ::SendMessageA(Edit(), WM_PASTE, 0, 0);
        Pump();
    };
    ::SetWindowTextA(Edit(), "heart AND lung");
    ::SendMessageA(Edit(), EM_SETSEL, 6, 9);  // "AND"
    Boxes().clear();
    std::string statement = "liver";
    while (statement.size() < 260)
        statement += " OR liver";
    paste(statement);
    EXPECT_EQ(Text(), "heart AND lung");
    DWORD start = 0, end = 0;
    ::SendMessageA(Edit(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(end, 9u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].number, 6026);
    // In place of the selection "AND" again, 239 characters make the entry
    // exactly 250 long: taken whole.
    Boxes().clear();
    paste(std::string(239, 'x'));
    EXPECT_EQ(Text(), "heart " + std::string(239, 'x') + " lung");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FindPaneTest, TheSearchScreenHidesAndWidensTheHistory) {
    auto* screen = new uiSearchScreen(app_.get(), main_);
    ASSERT_TRUE(screen->Create());
    main_->SwitchScreen(screen, 5889);
    ASSERT_NE(screen->GetFindPane(), nullptr);
    ASSERT_NE(screen->GetHistoryPane(), nullptr);
    HWND edit = ::GetDlgItem(screen->GetFindPane()->Handle(), uiEditPane::kEntry);
    ::SetFocus(edit);
    HWND history = screen->GetHistoryPane()->Handle();
    const int split = screen->GetHistoryPane()->GetHeight();  // the template's
    // The records pane's layout buttons follow the list: the records alone
    // latch 2002, the split layout 2000.
    uiSearchRecordsPane* records = screen->GetRecordsPane();
    ASSERT_NE(records, nullptr);
    ASSERT_NE(records->GetLayoutButton(0), nullptr);
    EXPECT_TRUE(records->GetLayoutButton(0)->IsDown());
    uiCommand hide(cmd::SetListPaneHidden);
    hide.Arg(2);
    EXPECT_EQ(Bus().Dispatch(hide), 1);
    EXPECT_FALSE(::IsWindowVisible(history));
    EXPECT_TRUE(records->GetLayoutButton(2)->IsDown());
    EXPECT_FALSE(records->GetLayoutButton(0)->IsDown());
    ::SetFocus(edit);
    ::SendMessageA(records->Handle(), WM_COMMAND, MAKEWPARAM(kLayoutSplit, BN_CLICKED),
                   reinterpret_cast<LPARAM>(records->GetLayoutButton(0)->Handle()));
    EXPECT_TRUE(::IsWindowVisible(history));
    EXPECT_TRUE(records->GetLayoutButton(0)->IsDown());
    uiCommand show(cmd::SetListPaneHidden);
    show.Arg(1);
    EXPECT_EQ(Bus().Dispatch(show), 0);
    EXPECT_TRUE(::IsWindowVisible(history));
    ::SetFocus(edit);
    EXPECT_EQ(Bus().SetSearchListFullHeight(3), 1);
    EXPECT_EQ(screen->GetHistoryPane()->GetHeight(), 100);
    EXPECT_FALSE(::IsWindowVisible(records->Handle()));
    ::SetFocus(edit);
    EXPECT_EQ(Bus().SetSearchListFullHeight(3), 0);
    EXPECT_EQ(screen->GetHistoryPane()->GetHeight(), split);
    EXPECT_TRUE(::IsWindowVisible(records->Handle()));
    // Without records the records pane declines the focus: the entry has it.
    EXPECT_EQ(::GetFocus(), edit);
    EXPECT_EQ(screen->IsListFullHeight(), 0);
}

}  // namespace findpane_test
