// List boxes, combo boxes with their edit wrapper, and scroll bars (controls
// and a window's own).
#include "VXBASE/tests/dlgtest.h"

using vxtest::AppTest;
using vxtest::ExpectAsserts;
using vxtest::RecWindow;
using vxtest::TestDialog;

namespace {

class Lists : public AppTest {
  protected:
    // The caller deletes the returned window. Creation is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    RecWindow* NewFrame() {
        auto* w = new RecWindow(app);
        EXPECT_TRUE(w->Create());
        return w;
    }
    static constexpr prPoint kAt{5, 5};
    static constexpr prDimension kSize{120, 100};
};

TEST_F(Lists, ListBoxItemsSelectionAndData) {
    RecWindow* frame = NewFrame();
    auto* list = new vxListBox(app, frame, 101, kAt, kSize);
    ASSERT_TRUE(list->Create());
    char text[64];
    // The buffer is uninitialised at this point, so the empty string checked next proves that the
    // failing call still terminates it.
    EXPECT_EQ(LB_ERR, list->GetSelString(text, sizeof text)) << "nothing selected";
    EXPECT_STREQ("", text);
    // Added out of order on purpose. Sorting gives apple 0, pear 1, quince 2, and the indexes
    // below rely on that.
    for (const char* s : {"pear", "apple", "quince"})
        EXPECT_GE(list->AddString(s), 0);
    EXPECT_EQ(3, list->GetCount());
    EXPECT_EQ(5, list->GetString(0, text, sizeof text));
    EXPECT_STREQ("apple", text) << "sorted";
    // The size includes the terminator: 3 bytes hold "qu" and the zero, and the answer counts the
    // 2 characters copied.
    EXPECT_EQ(2, list->GetString(2, text, 3));
    EXPECT_STREQ("qu", text) << "cut to the buffer";
    EXPECT_EQ(LB_ERR, list->GetString(7, text, sizeof text));
    EXPECT_EQ(6, list->GetStringLen(2));
    // Starting after -1 searches from the first item, and a prefix is enough: "pe" finds pear at
    // 1.
    EXPECT_EQ(1, list->FindString(-1, "pe"));
    EXPECT_EQ(2, list->SelectString(-1, "q"));
    EXPECT_EQ(2, list->GetSel());
    EXPECT_GT(list->IsSel(2), 0);
    EXPECT_EQ(6, list->GetSelString(text, sizeof text));
    EXPECT_STREQ("quince", text);
    // The value needs more than 32 bits, so a 64-bit build would show any cut to an int on the
    // way.
    const ULONG_PTR data = static_cast<ULONG_PTR>(0x123456789ABCull);
    EXPECT_NE(LB_ERR, list->SetItemData(1, data));
    EXPECT_EQ(data, list->GetItemData(1)) << "item data is pointer-sized";
    // Inserting at an index ignores the sort order: apple, banana, pear, quince. Deleting item 0
    // then leaves three.
    EXPECT_EQ(1, list->InsertString(1, "banana"));
    EXPECT_EQ(3, list->DeleteString(0)) << "answers the remaining count";
    list->RedrawOff();
    // Enough items are needed for item 10 to reach the top: a list box does not scroll past its
    // last full page, and three items would all fit.
    for (int i = 0; i < 30; ++i)
        list->AddString("zz");
    list->RedrawOn();
    list->SetFirstVisible(10);
    EXPECT_EQ(10, list->GetFirstVisible());
    delete frame;
}

TEST_F(Lists, MultipleSelections) {
    RecWindow* frame = NewFrame();
    auto* list = new vxMultiListBox(app, frame, 101, kAt, kSize);
    ASSERT_TRUE(list->Create());
    for (const char* s : {"a", "b", "c", "d"})
        list->AddString(s);
    const int pick[] = {0, 2, 3};
    list->SetSelEntries(3, pick);
    EXPECT_EQ(3, list->GetSelCount());
    // The -1 entries are markers. With room for two of the three selected items, the third slot
    // must keep its marker.
    int out[4] = {-1, -1, -1, -1};
    EXPECT_EQ(2, list->GetSelEntries(2, out));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(2, out[1]);
    EXPECT_EQ(-1, out[2]) << "no more than max";
    const int one[] = {1};
    list->SetSelEntries(1, one);
    EXPECT_EQ(1, list->GetSelCount()) << "earlier selections are cleared";
    // A count of zero clears the selection, and the array is then allowed to be null.
    list->SetSelEntries(0, nullptr);
    EXPECT_EQ(0, list->GetSelCount());
    delete frame;
}

// The edit wrapper exists for combos with an edit part, before WinInit.
TEST_F(Lists, ComboBoxesAndTheirEditWrapper) {
    RecWindow* frame = NewFrame();
    struct Combo : vxComboBox {
        using vxComboBox::vxComboBox;
        // Runs while Create is under way, so it notes whether the edit wrapper is already there;
        // the test reads the note afterwards.
        int WinInit(vxEvent&) override {
            edit_at_init = GetEdit() != nullptr;
            return 0;
        }
        bool edit_at_init = false;
    };
    auto* combo = new Combo(app, frame, 101, kAt, kSize);
    ASSERT_TRUE(combo->Create());
    EXPECT_TRUE(combo->edit_at_init);
    vxComboBoxEdit* edit = combo->GetEdit();
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ(combo->Handle(), GetParent(edit->Handle()));
    char name[16] = "";
    GetClassNameA(edit->Handle(), name, sizeof name);
    EXPECT_STREQ("Edit", name);
    // The edit field is a child window made by the system. The wrapper is tied to that handle and
    // answers with the combo's own id, 101.
    EXPECT_EQ(edit, vxRunTime::GetAssociation(edit->Handle()));
    EXPECT_EQ(101, edit->GetControlId());

    // Sorted to alpha 0, charlie 1, delta 2, which explains the indexes found below.
    for (const char* s : {"delta", "alpha", "charlie"})
        combo->AddString(s);
    EXPECT_EQ(3, combo->GetCount());
    char text[16];
    EXPECT_EQ(CB_ERR, combo->GetSelString(text, sizeof text));
    EXPECT_EQ(1, combo->SelectString(-1, "ch"));
    EXPECT_EQ(1, combo->GetSel());
    // Five bytes hold four characters and the terminator, so "charlie" is cut to "char".
    EXPECT_EQ(4, combo->GetSelString(text, 5));
    EXPECT_STREQ("char", text);
    EXPECT_EQ(7, combo->GetStringLen(1));
    EXPECT_EQ(2, combo->FindString(-1, "d"));
    combo->SetItemData(0, 42);
    EXPECT_EQ(42u, combo->GetItemData(0));
    EXPECT_EQ(2, combo->DeleteString(0));

    auto* list = new vxDropDownList(app, frame, 102, kAt, kSize);
    ASSERT_TRUE(list->Create());
    EXPECT_EQ(nullptr, list->GetEdit()) << "a drop-down list has no edit part";
    // Deleting the combo lets go of the edit part without destroying it first.
    HWND comboHandle = combo->Handle();
    delete combo;
    EXPECT_FALSE(IsWindow(comboHandle));
    delete frame;
}

// F1 on the edit part of a combo asks the dialog for the combo's help; the
// simple combo of a template gets a wrapper as well.
TEST_F(Lists, HelpFromTheEditPartReachesTheCombo) {
    auto* d = new TestDialog(app, nullptr, IDD_VX_CONTROLS);
    vxComboBox *combo = nullptr, *simple = nullptr, *droplist = nullptr;
    // The controls come from the dialog template, so they are attached by id once the dialog
    // exists, with no position or size given.
    d->on_init = [&](TestDialog* self) {
        combo = new vxComboBox(app, self, IDC_VX_COMBO);
        simple = new vxComboBox(app, self, IDC_VX_SIMPLE);
        droplist = new vxDropDownList(app, self, IDC_VX_DROPLIST);
        EXPECT_TRUE(combo->Create() && simple->Create() && droplist->Create());
    };
    // The key is posted, so it passes through the modal loop as a typed key would. The message for
    // the second step is queued only after this step returns, behind the key, so F1 is handled
    // before the dialog ends.
    d->steps = {[&](TestDialog* self) {
                    ASSERT_NE(nullptr, combo->GetEdit());
                    EXPECT_NE(nullptr, simple->GetEdit());
                    EXPECT_EQ(nullptr, droplist->GetEdit());
                    SetFocus(combo->GetEdit()->Handle());
                    PostMessageA(combo->GetEdit()->Handle(), WM_KEYDOWN, VK_F1, 0);
                },
                [&](TestDialog* self) { self->EndDialog(IDOK); }};
    // Create stays in the modal loop until the second step ends the dialog, and answers its id:
    // IDOK is 1. The steps may therefore use this test's locals by reference.
    EXPECT_EQ(1, d->Create());
    EXPECT_TRUE(d->Saw("ControlHelp:30317:0")) << "the combo, not its edit part";
    delete d;
}

TEST_F(Lists, ScrollBarsOfTheirOwnAndOfAWindow) {
    RecWindow* frame = NewFrame();
    auto* bar = new vxHorzScrollBar(app, frame, 101, kAt, prDimension(100, 16));
    ASSERT_TRUE(bar->Create());
    EXPECT_EQ(vxScrollBar::kControl, bar->GetKind());
    bar->SetRange(prRange(0, 40));
    bar->SetThumbPos(25);
    EXPECT_EQ(prRange(0, 40), bar->GetRange());
    EXPECT_EQ(25, bar->GetThumbPos());

    // A window's own bars have no window of their own. Both objects share the frame's handle, and
    // only the bar they stand for, vertical or horizontal, tells them apart.
    auto* vert = new vxWndVertScrollBar(app, frame);
    auto* horz = new vxWndHorzScrollBar(app, frame);
    ASSERT_TRUE(vert->Create() && horz->Create());
    EXPECT_EQ(frame->Handle(), vert->Handle());
    // Range 0 to 100 with a page of 10 allows positions up to 100 - 10 + 1 = 91, so 30 is stored
    // without being clamped.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 30, 0};
    vert->SetScrollInformation(&info);
    SCROLLINFO read{sizeof read, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(vert->GetScrollInformation(&read));
    EXPECT_EQ(100, read.nMax);
    EXPECT_EQ(30, read.nPos);
    EXPECT_EQ(30, GetScrollPos(frame->Handle(), SB_VERT)) << "the vertical bar";
    EXPECT_EQ(0, horz->GetThumbPos()) << "not the horizontal one";
    vert->Hide();
    vert->Show();
    // Its messages go to the window, with no bar handle.
    SendMessageA(frame->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    // The number recorded is the scroll code: SB_LINEDOWN is 1.
    EXPECT_TRUE(frame->Saw("VertScroll:1"));
    // Deleting the window's bar leaves the window alive and associated.
    delete vert;
    EXPECT_TRUE(IsWindow(frame->Handle()));
    EXPECT_EQ(frame, vxRunTime::GetAssociation(frame->Handle()));
    delete frame;
}

}  // namespace
