// The table-of-contents screen in the program's process, with the program's
// main window, beside the search screen: which layout requests it obeys
// while another screen is current, and what leaving it does.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "VXBASE/VXWINASC.h"
#include "app/contents/tocscreen.h"
#include "app/frame/appstart.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/logic/cmdbus.h"
#include "app/tests/apptest.h"
#include "tools/volbuild/volbuild.h"
#include "wrap/toc.h"

using namespace apptest;

namespace tocfocus_test {

constexpr int kTocTree = 103;
constexpr int kTocRecords = 10005;
constexpr int kCurrentButton = 109;
constexpr int kFullOn = 2, kFullOff = 1;
constexpr int kListHide = 2;

// A window's own show flag (its screen may be hidden).
bool Shown(HWND window) {
    return window && (::GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

class TocFocusTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("tocfocus");
        std::filesystem::create_directories(dir_ + "OVERRIDE");
        volbuild::WriteFile(dir_ + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
        volbuild::BuildJrnl(dir_ + "VOLS\\JRNL1");
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
        StartProgramApp(dir_, env_, app_);
        ASSERT_NE(nullptr, app_->GetMainWindow());
        main_ = app_->GetMainWindow()->Handle();
        ::ShowWindow(main_, SW_SHOW);
        ASSERT_NE(nullptr, OpenDatabaseSession(*app_, "JRNL"));
        RunWaitingMessages(*app_);
        // The contents screen made and shown, its panes found.
        Bus().ShowTocScreen(nullptr);
        RunWaitingMessages(*app_);
        HWND tree = Control(main_, kTocTree);
        ASSERT_NE(nullptr, tree);
        tree_pane_ = ::GetParent(tree);
        toc_screen_ = ::GetParent(tree_pane_);
        for (HWND child = ::GetWindow(toc_screen_, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT))
            if (::GetDlgItem(child, kTocRecords))
                records_pane_ = child;
        ASSERT_NE(nullptr, records_pane_);
    }
    void TearDown() override {
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }
    uiCommandBus& Bus() { return *app_->GetCommandBus(); }
    // "full" (tree alone), "split" (tree and records), "records" (tree
    // hidden) or "?".
    std::string Layout() {
        const bool tree = Shown(tree_pane_), records = Shown(records_pane_);
        return tree && !records   ? "full"
               : tree && records  ? "split"
               : !tree && records ? "records"
                                  : "?";
    }

    // The tree pane's layout buttons (2000-2002 and the plate 2003), all
    // shown or all hidden.
    bool TreeLayoutButtonsShown() {
        int shown = 0;
        for (int id = 2000; id <= 2003; ++id)
            shown += Shown(::GetDlgItem(tree_pane_, id)) ? 1 : 0;
        EXPECT_TRUE(shown == 0 || shown == 4) << shown << " of the four shown";
        return shown == 4;
    }

    std::string dir_;
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<TestApp> app_;
    HWND main_ = nullptr, tree_pane_ = nullptr, toc_screen_ = nullptr, records_pane_ = nullptr;
};

// On its own screen both requests are obeyed; leaving the screen returns it
// to the split layout; while the search screen is current the tree's full
// height is still obeyed but hiding the tree is not its to do.
TEST_F(TocFocusTest, FullHeightIsObeyedWhateverIsCurrentAndHidingOnlyOnItsOwnScreen) {
    ASSERT_EQ("split", Layout());
    EXPECT_EQ(1, Bus().SetListPaneHidden(kListHide));
    EXPECT_EQ("records", Layout());
    EXPECT_EQ(0, Bus().SetListPaneHidden(1));
    EXPECT_FALSE(TreeLayoutButtonsShown());
    EXPECT_EQ(1, Bus().SetTocListFullHeight(kFullOn));
    EXPECT_EQ("full", Layout());
    EXPECT_TRUE(TreeLayoutButtonsShown()) << "the tree alone carries the layout buttons";

    Bus().ShowSearchScreenText(nullptr);
    RunWaitingMessages(*app_);
    ASSERT_FALSE(::IsWindowVisible(toc_screen_)) << "the search screen is current";
    EXPECT_EQ("split", Layout()) << "leaving the screen restores its layout";
    EXPECT_FALSE(TreeLayoutButtonsShown());

    EXPECT_EQ(1, Bus().SetTocListFullHeight(kFullOn));
    EXPECT_EQ("full", Layout());
    Bus().SetListPaneHidden(kListHide);
    EXPECT_TRUE(Shown(tree_pane_)) << "the tree was hidden from another screen";
    EXPECT_EQ(0, Bus().SetTocListFullHeight(kFullOff));
    EXPECT_EQ("split", Layout());
    Bus().SetListPaneHidden(1);
}

// A click on an article's marker icon marks its record in the session's
// marked set, and leaves the article selected.
TEST_F(TocFocusTest, AClickOnAMarkerIconMarksTheRecord) {
    auto* pane = dynamic_cast<uiTocPane*>(vxRunTime::GetAssociation(tree_pane_));
    ASSERT_NE(nullptr, pane);
    uiTocTreeList* tree = pane->GetTree();
    ASSERT_NE(nullptr, tree);
    HWND list = Control(main_, kTocTree);
    for (int key : {VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN})
        ::SendMessageA(list, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
    tdListItem* article = tree->GetSelected();
    ASSERT_NE(nullptr, article);
    ASSERT_EQ("Article 1: heart valves", article->GetText());
    unsigned row = 0;
    while (tree->GetRow(row) != article)
        ++row;
    uiBusSession* session = Bus().GetSession();
    ASSERT_NE(nullptr, session);
    ASSERT_EQ(0u, session->MarkedCount());
    // Along the row from its left edge: the indent, the state icon (a leaf's
    // does nothing), then the marker.
    const int y = static_cast<int>(row) * tree->RowHeight() + tree->RowHeight() / 2;
    for (int x = 1; x < 120 && session->MarkedCount() == 0; x += 2) {
        ::SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    EXPECT_EQ(1u, session->MarkedCount());
    EXPECT_EQ(article, tree->GetSelected());
}

// Command 139 without an entry shows nothing; command 135 for the record
// already shown keeps the record set it shows (no second read of the
// record); 135 without an entry empties the pane.
TEST_F(TocFocusTest, TheShownRecordIsNotReadAgainAndNoEntryEmptiesThePane) {
    auto* screen = dynamic_cast<uiTocScreen*>(vxRunTime::GetAssociation(toc_screen_));
    ASSERT_NE(nullptr, screen);
    uiTocRecordsPane* pane = screen->GetRecordsPane();
    ASSERT_NE(nullptr, pane);
    core_TableOfContents toc(app_->GetSession()->GetDatabase());
    // Journal > volume 1 > issue 1 > article 1.
    toc.Top();
    toc.Child();
    toc.Child();
    toc.Child();
    core_TOCEntry article(toc.Skipto(0u));
    ASSERT_STREQ("Article 1: heart valves", article.GetText().GetPtr());
    // Command 139 without an entry shows nothing and leaves the
    // current-record button as it was: off, then on once an entry showed.
    HWND current = ::GetDlgItem(tree_pane_, kCurrentButton);
    ASSERT_NE(nullptr, current);
    Bus().ShowTocEntry(nullptr);
    RunWaitingMessages(*app_);
    EXPECT_FALSE(::IsWindowEnabled(current));
    EXPECT_EQ(nullptr, pane->GetRecordSet());
    Bus().ShowTocEntry(new core_TOCEntry(article));  // the screen's to delete
    RunWaitingMessages(*app_);
    ceRecordSet* shown = pane->GetRecordSet();
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(article.GetRecordNumber(), pane->GetShownEntry()->GetRecordNumber());
    EXPECT_TRUE(::IsWindowEnabled(current));
    Bus().ShowTocEntry(nullptr);
    RunWaitingMessages(*app_);
    EXPECT_TRUE(::IsWindowEnabled(current));
    EXPECT_EQ(shown, pane->GetRecordSet());

    Bus().ShowTocEntryRecords(nullptr, &article);
    RunWaitingMessages(*app_);
    EXPECT_EQ(shown, pane->GetRecordSet()) << "the shown record was read again";

    Bus().ShowTocEntryRecords(nullptr, nullptr);
    RunWaitingMessages(*app_);
    EXPECT_EQ(nullptr, pane->GetRecordSet());
}

}  // namespace tocfocus_test
