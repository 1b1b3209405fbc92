// The list control under Wine: a tree list in a tdWinListControl inside a
// frame; keys open, move and activate, a double click activates, the scroll
// bar and the wheel move the top row, and dialogs let Enter through to it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "VXBASE/include/vxwinlst.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "outside/text/tdtree.h"
#include "outside/text/tdwinlist.h"

namespace listcontrol_win32_test {

// Empties the thread's message queue without blocking: PeekMessage returns zero as soon as nothing
// is left. The test runs no message loop, so posted messages and paints wait until this is called,
// while the fixture's Send goes straight to the window procedure.
void PumpListMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // Checked after each message, so a pending failure comes up at the message that caused it
        // and not after later ones.
        TrapBoundary::RethrowPending();
    }
}

class ListApp : public vxApp {
  public:
    ListApp() : vxApp(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL) {}
    // No main window comes from here, because the fixture creates its own frame in SetUp.
    vxTopWindow* MakeMainWindow() override { return nullptr; }
};

// Forty roots of two children each.
class NumberTree : public tdTreeList {
  public:
    // The roots are added closed and marked as having children, so the list starts with 40 rows,
    // and LoadChildren runs for an item when it is opened.
    NumberTree(tdDevice& d, const tdFont& f) : tdTreeList(d, f) {
        for (int i = 0; i < 40; ++i)
            AddRoot(std::make_unique<tdTreeItem>("Root " + std::to_string(i), 1));
    }
    int LoadChildren(tdTreeItem& item) override {
        item.AddChild(std::make_unique<tdTreeItem>(item.GetText() + " first"));
        item.AddChild(std::make_unique<tdTreeItem>(item.GetText() + " second"));
        return 1;
    }
    // Appends rather than overwrites, so a missing, doubled or misplaced activation shows up in
    // the compared string.
    void Activate() override { activated += GetSelected()->GetText() + ";"; }
    std::string activated;
};

class ListControlTest : public ::testing::Test {
  protected:
    // The order matters: the frame needs the application, the control needs the frame, and the
    // tree needs the device that exists once the control is created. A failed ASSERT leaves the
    // rest undone, but TearDown still runs, which is why the pointers start as null.
    void SetUp() override {
        ResetProcessStateForTests();
        app = new ListApp();
        frame = new vxTopWindow(app, nullptr);
        ASSERT_TRUE(frame->Create());
        frame->MoveWindow(prRectangle(0, 0, 300, 260), 1);
        frame->Show();
        ASSERT_TRUE(tdWinListControl::Initialise());
        control = new tdWinListControl(app, frame, 103, prPoint(8, 8), prDimension(260, 200));
        ASSERT_TRUE(control->Create());
        ASSERT_NE(control->GetDevice(), nullptr);
        tree = new NumberTree(*control->GetDevice(), font);
        EXPECT_EQ(control->ChangeList(tree), nullptr);
        control->SetFocus();
        PumpListMessages();
    }
    // The control lets go of the list before the tree is deleted, so it is not left pointing at a
    // destroyed one. The tree goes before the frame because it was built on the control's device.
    void TearDown() override {
        if (control)
            control->ChangeList(nullptr);
        delete tree;
        delete frame;
        delete app;
        PumpListMessages();
        ResetProcessStateForTests();
    }
    LRESULT Send(UINT m, WPARAM w, LPARAM l) { return SendMessageA(control->Handle(), m, w, l); }

    // As a fixture member the font outlives the tree, which TearDown deletes before members are
    // destroyed.
    tdWinFont font{"Arial,10,0,0,0,400,0,0,0,0,0,0,0,0"};
    ListApp* app = nullptr;
    vxTopWindow* frame = nullptr;
    tdWinListControl* control = nullptr;
    NumberTree* tree = nullptr;
};

TEST_F(ListControlTest, KeysMouseAndScrollBarReachTheList) {
    // With nothing selected, Down picks the top row, Root 0. The first Right opens it and the
    // second moves to its first child, so the list has 40 + 2 = 42 rows.
    Send(WM_KEYDOWN, VK_DOWN, 0);
    Send(WM_KEYDOWN, VK_RIGHT, 0);
    ASSERT_NE(tree->GetSelected(), nullptr);
    EXPECT_EQ(tree->GetSelected()->GetText(), "Root 0");  // Right on a closed item opens it
    Send(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(tree->GetSelected()->GetText(), "Root 0 first");
    Send(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(tree->activated, "Root 0 first;");
    EXPECT_EQ(tree->CountRows(), 42u);

    // A double click on the first row selects and activates it.
    const int h = tree->RowHeight();
    // Half a row height lands in the first row whatever height the font gives it.
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60, h / 2));
    EXPECT_EQ(tree->activated, "Root 0 first;Root 0;");

    Send(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(tree->GetTopRow(), 1u);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(control->Handle(), SB_VERT, &si);
    EXPECT_EQ(si.nPos, 1);
    EXPECT_EQ((unsigned)si.nPage, tree->VisibleRows());
    // A negative delta scrolls down; one notch moves three rows, from top row 1 to 4.
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(tree->GetTopRow(), 4u);
    Send(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(tree->GetSelected()->GetText(), "Root 39");
    EXPECT_EQ(tree->GetTopRow(), tree->CountRows() - tree->VisibleRows());
    PumpListMessages();  // a paint of the rows
    // The control answers the list box messages too: 42 rows, and the last one, selected by End,
    // has the zero-based index 41.
    EXPECT_EQ(Send(LB_GETCOUNT, 0, 0), 42);
    EXPECT_EQ(Send(LB_GETCURSEL, 0, 0), 41);
    wchar_t text[64] = L"";
    SendMessageW(control->Handle(), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Root 39");

    // Dialogs pass arrows, and Enter, to the control.
    MSG enter{control->Handle(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    // A dialog passes the message it is about to handle in lParam, and Enter is claimed for that
    // message. The second query carries no message and asks about arrows in general.
    EXPECT_NE(Send(WM_GETDLGCODE, VK_RETURN, (LPARAM)&enter) & DLGC_WANTMESSAGE, 0);
    EXPECT_NE(Send(WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, 0);
}

}  // namespace listcontrol_win32_test
