// The scrolling list on a real list box: only the rows that show are
// loaded, keys and the scroll bar move the window and ask the owner one row
// at a time, the list box keeps the rows' texts for other readers, the
// owner places the scroll bar, and every discarded row's data goes back to
// the owner.
#include <set>
#include <string>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXDIALOG.h"
#include "app/tests/apptest.h"
#include "outside/lsth/lhuslist.h"
#include "resources/frame_res.h"

using namespace apptest;

namespace uslist_test {

// Supplies only what a dialog and its list need: the instance handle and the language library as
// resource source. There is no main window.
class UsListApp : public vxApp {
  public:
    UsListApp() : vxApp(::GetModuleHandleA(nullptr), nullptr, nullptr, SW_HIDE) {
        SetResHandle(LanguageLibrary());
    }
    vxTopWindow* MakeMainWindow() override { return nullptr; }
};

// Rows 0 .. 999 of a list whose place is a number; each row's data is a
// word the owner hands out and must get back.
class ThousandRows : public lhUSListHandler {
  public:
    // The row count comes from the test, 1000, 100000 or 0, whatever the class name says. The
    // height of 10 is provisional, as Run resizes the box to whole rows.
    ThousandRows(vxApp* app, vxWindow* parent, int rows)
        : lhUSListHandler(app, parent, 4712, prPoint(0, 0), prDimension(200, 10),
                          kExtendedSelection),
          rows_(rows) {}
    // The rows must go back here, while `alive` and this class's DeleteAdditionalData still exist;
    // from the base destructor the virtual call would no longer reach the override.
    ~ThousandRows() override { ResetList(); }

    // The row a fill starts from. It counts only while the list is empty; otherwise the neighbours
    // are worked out from the rows already loaded.
    int place = 500;
    // Data words handed out and not yet returned, so its size should equal the number of loaded
    // rows.
    std::set<uptr> alive;
    // Counts requests for a row, refused ones included.
    int asked = 0;
    // The last position given to ThumbMoved, or -1 before the first.
    int thumb = -1;

    // Reads the row number back from the text: for "row 509\tx" the offset 4 skips "row " and stoi
    // stops at the tab, giving 509. The buffer starts zeroed, so if no text is written stoi throws
    // instead of returning a false number.
    int Row(int i) {
        char text[32] = "";
        GetString(i, text, sizeof text);
        return std::stoi(text + 4);
    }
    // Asks the list box itself, as another reader would. LB_GETTEXT takes no buffer size, so the
    // 64 bytes must hold the longest row text; "row 99999\tx" has 11 characters.
    std::string BoxText(int i) {
        char text[64] = "";
        ::SendMessageA(Handle(), LB_GETTEXT, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(text));
        return text;
    }
    void Key(WPARAM key) {
        ::SendMessageA(Handle(), WM_KEYDOWN, key, 1);
        ::SendMessageA(Handle(), WM_KEYUP, key, 0xC0000001);
    }

  protected:
    // With row 500 first this offers 499. An empty list offers the row before `place`, so that
    // `place` itself is left to GetItemAfterLast.
    int GetItemBeforeFirst(lhUSItem& item) override {
        return Make(Count() ? Row(0) - 1 : place - 1, item);
    }
    int GetItemAfterLast(lhUSItem& item) override {
        return Make(Count() ? Row(Count() - 1) + 1 : place, item);
    }
    int GetScrollPosition() override { return Count() ? Row(0) : place; }
    prRange GetScrollRange() override { return prRange(0, rows_ - 1); }
    // Only moves the starting place; the rows change when the list next asks for them.
    int ThumbMoved(int position) override {
        thumb = position;
        place = position;
        return 1;
    }
    // Erasing yields 1 only for a word still out, so a word returned twice or never handed out
    // fails the test.
    void DeleteAdditionalData(uptr data, int) override { EXPECT_EQ(alive.erase(data), 1u); }

  private:
    int Make(int n, lhUSItem& item) {
        ++asked;
        // Returning 0 tells the list there is no row on that side; `item` and `alive` stay
        // untouched.
        if (n < 0 || n >= rows_)
            return 0;
        item.text = "row " + std::to_string(n) + "\tx";
        // One more than the row number, so row 0 also has a nonzero word: row 500 carries 501.
        item.data = static_cast<uptr>(n) + 1;
        alive.insert(item.data);
        return 1;
    }
    int rows_;
};

class UsListHost : public vxDialogWindow {
  public:
    UsListHost(vxApp* app, std::function<void(UsListHost*)> init)
        : vxDialogWindow(app, nullptr, IDD_FRAME_TEST_PAIR, 0), init_(std::move(init)) {}
    using vxDialogWindow::EndDialog;
    int selChanges = 0;

  protected:
    int WinInit(vxEvent&) override {
        // The whole test body runs in this call, with the dialog as the list's parent.
        init_(this);
        return 1;
    }
    int ListBoxSel(vxControlEvent&) override {
        ++selChanges;
        return 1;
    }

  private:
    std::function<void(UsListHost*)> init_;
};

class ScrollingListTest : public AppTest {
  protected:
    // Runs the steps on a list of `rows` rows, ten rows high.
    void Run(int rows, std::function<void(UsListHost*, ThousandRows*)> steps) {
        UsListHost dialog(&app, [&](UsListHost* d) {
            auto* list = new ThousandRows(&app, d, rows);
            ASSERT_TRUE(list->Create());
            // The row height depends on the font, so it is measured. Ten rows of 16 pixels with 4
            // pixels of border would need a window 164 high; a smaller one would not show ten full
            // rows.
            const int height =
                static_cast<int>(::SendMessageA(list->Handle(), LB_GETITEMHEIGHT, 0, 0));
            RECT frame{}, client{};
            ::GetWindowRect(list->Handle(), &frame);
            ::GetClientRect(list->Handle(), &client);
            ::SetWindowPos(list->Handle(), nullptr, 0, 0, 200,
                           10 * height + (frame.bottom - frame.top) - client.bottom,
                           SWP_NOZORDER | SWP_NOMOVE);
            steps(d, list);
            d->EndDialog(1);
        });
        dialog.Create();
    }
    static int ThumbOf(ThousandRows* list) { return ::GetScrollPos(list->Handle(), SB_VERT); }
    UsListApp app;
};

TEST_F(ScrollingListTest, AFillLoadsThePageAtTheOwnersPlaceWithTextsForOtherReaders) {
    Run(1000, [](UsListHost*, ThousandRows* list) {
        EXPECT_EQ(list->PageSize(), 10);
        EXPECT_EQ(list->FillList(), 10);
        // Ten rows plus at most two further requests, which shows that the other 990 are not
        // loaded.
        EXPECT_LE(list->asked, 12);
        EXPECT_EQ(list->Row(0), 500);
        EXPECT_EQ(list->Row(9), 509);
        EXPECT_EQ(list->BoxText(9), "row 509\tx");
        EXPECT_EQ(list->alive.size(), 10u);
        int lo = -1, hi = -1;
        ::GetScrollRange(list->Handle(), SB_VERT, &lo, &hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 999);
        EXPECT_EQ(ThumbOf(list), 500);
        EXPECT_NE(::GetWindowLongA(list->Handle(), GWL_STYLE) & WS_VSCROLL, 0);
        // Refilled at the list's end: the window starts at the owner's place,
        // or, moved there, is a full page.
        list->place = 995;
        list->FillList();
        EXPECT_EQ(list->Count(), 5);
        EXPECT_EQ(list->Row(0), 995);
        // Only 995 to 999 exist from here on, so the jump fills the page with the five rows before
        // them and starts at 990.
        list->JumpTo(995);
        EXPECT_EQ(list->Count(), 10);
        EXPECT_EQ(list->Row(0), 990);
        EXPECT_EQ(list->alive.size(), 10u);
    });
}

TEST_F(ScrollingListTest, KeysAtTheWindowsEndsMoveItAndTheCaretAsInAnyList) {
    Run(1000, [](UsListHost* d, ThousandRows* list) {
        list->FillList();
        list->Select(9, true);
        ::SendMessageA(list->Handle(), LB_SETCARETINDEX, 9, 0);
        d->selChanges = 0;
        list->Key(VK_DOWN);
        EXPECT_EQ(list->Row(0), 501);
        EXPECT_EQ(list->Row(9), 510);
        // Selections are indexes in the window, not row numbers: index 9 stood for row 509 before
        // the move.
        EXPECT_EQ(list->GetSelections(), std::vector<int>{9});  // row 510
        EXPECT_GE(d->selChanges, 1);
        EXPECT_EQ(list->alive.count(501u), 0u);  // row 500's data went back
        EXPECT_EQ(ThumbOf(list), 501);
        // Down inside the window only moves the caret.
        ::SendMessageA(list->Handle(), LB_SETCARETINDEX, 3, 0);
        list->Key(VK_DOWN);
        EXPECT_EQ(list->Row(0), 501);

        ::SendMessageA(list->Handle(), LB_SETCARETINDEX, 0, 0);
        list->Key(VK_UP);
        list->Key(VK_UP);
        EXPECT_EQ(list->Row(0), 499);  // the caret stays on the first row
        EXPECT_EQ(list->GetSelections(), std::vector<int>{0});
        ::SendMessageA(list->Handle(), LB_SETCARETINDEX, 9, 0);
        // The window holds 499 to 508. The last row becomes the first, so a page moves nine rows,
        // not ten.
        list->Key(VK_NEXT);
        EXPECT_EQ(list->Row(0), 508);
        EXPECT_EQ(list->GetSelections(), std::vector<int>{9});

        // End goes through ThumbMoved with the last position, 999; the page is then completed
        // backwards to 990.
        list->Key(VK_END);
        EXPECT_EQ(list->thumb, 999);
        EXPECT_EQ(list->Row(0), 990);
        EXPECT_EQ(list->Row(9), 999);
        EXPECT_EQ(list->GetSelections(), std::vector<int>{9});
        list->Key(VK_DOWN);  // nothing after the last row
        EXPECT_EQ(list->Row(9), 999);
        list->Key(VK_HOME);
        EXPECT_EQ(list->Row(0), 0);
        EXPECT_EQ(list->GetSelections(), std::vector<int>{0});
        list->Key(VK_UP);
        EXPECT_EQ(list->Row(0), 0);
        EXPECT_EQ(list->alive.size(), 10u);
    });
}

TEST_F(ScrollingListTest, TheScrollBarAndTheWheelMoveTheWindowAndTheThumbGoesToTheOwner) {
    // More than 65536 rows are needed so that a thumb position can exceed 16 bits.
    Run(100000, [](UsListHost* d, ThousandRows* list) {
        HWND box = list->Handle();
        list->FillList();
        ::SendMessageA(box, WM_VSCROLL, SB_LINEDOWN, 0);
        EXPECT_EQ(list->Row(0), 501);
        ::SendMessageA(box, WM_VSCROLL, SB_PAGEDOWN, 0);
        EXPECT_EQ(list->Row(0), 510);
        ::SendMessageA(box, WM_VSCROLL, SB_PAGEUP, 0);
        EXPECT_EQ(list->Row(0), 501);
        ::SendMessageA(box, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
        // One wheel notch moves three rows, from 501 to 504.
        EXPECT_EQ(list->Row(0), 504);
        ::SendMessageA(box, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
        EXPECT_EQ(list->Row(0), 501);
        // A selected row scrolled away: the parent hears the selection changed.
        list->Select(0, true);
        // Cleared after Select, so that only the notification caused by the scrolling is counted.
        d->selChanges = 0;
        ::SendMessageA(box, WM_VSCROLL, SB_LINEDOWN, 0);
        EXPECT_EQ(d->selChanges, 1);
        EXPECT_TRUE(list->GetSelections().empty());
        // The thumb's position beyond 16 bits reaches the owner whole.
        ::SetScrollPos(box, SB_VERT, 70000, FALSE);
        ::SendMessageA(box, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 70000 & 0xFFFF), 0);
        // The message carries only 70000 & 0xFFFF, which is 4464. The full value has to come from
        // the scroll bar, which is why its position is set first.
        EXPECT_EQ(list->thumb, 70000);
        EXPECT_EQ(list->Row(0), 70000);
        EXPECT_EQ(ThumbOf(list), 70000);
        ::SendMessageA(box, WM_VSCROLL, SB_TOP, 0);
        EXPECT_EQ(list->Row(0), 0);
    });
}

TEST_F(ScrollingListTest, ALargerBoxLoadsMoreRowsAndASmallerOneGivesRowsBack) {
    Run(1000, [](UsListHost*, ThousandRows* list) {
        HWND box = list->Handle();
        const int height = static_cast<int>(::SendMessageA(box, LB_GETITEMHEIGHT, 0, 0));
        RECT frame{}, client{};
        ::GetWindowRect(box, &frame);
        ::GetClientRect(box, &client);
        const int border = (frame.bottom - frame.top) - client.bottom;
        list->FillList();
        ::SetWindowPos(box, nullptr, 0, 0, 200, 15 * height + border, SWP_NOZORDER | SWP_NOMOVE);
        // Five rows are added below, 510 to 514, and the first row stays where it was.
        EXPECT_EQ(list->Count(), 15);
        EXPECT_EQ(list->Row(0), 500);
        EXPECT_EQ(list->Row(14), 514);
        ::SetWindowPos(box, nullptr, 0, 0, 200, 4 * height + border, SWP_NOZORDER | SWP_NOMOVE);
        EXPECT_EQ(list->Count(), 4);
        // Shrinking from 15 rows to 4 must return eleven data words.
        EXPECT_EQ(list->alive.size(), 4u);
        list->ResetList();
        EXPECT_TRUE(list->alive.empty());
        EXPECT_EQ(list->Count(), 0);
    });
}

TEST_F(ScrollingListTest, AnEmptyOwnerGivesAnEmptyListThatKeysLeaveAlone) {
    // With no rows Make refuses every number, including the starting place 500, so neither the
    // fill nor the keys can load anything.
    Run(0, [](UsListHost*, ThousandRows* list) {
        EXPECT_EQ(list->FillList(), 0);
        list->Key(VK_DOWN);
        list->Key(VK_END);
        ::SendMessageA(list->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
        EXPECT_EQ(list->Count(), 0);
        EXPECT_TRUE(list->alive.empty());
    });
}

}  // namespace uslist_test
