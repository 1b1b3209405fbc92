// Controls: creation and binding, fonts, text and edits, buttons and the
// dialog's default, the gauge, statics and DIB bitmaps.
#include <cstring>

#include "VXBASE/tests/dlgtest.h"

using vxtest::AppTest;
using vxtest::ExpectAsserts;
using vxtest::Pump;
using vxtest::RecWindow;
using vxtest::TestDialog;

namespace {

class Controls : public AppTest {
  protected:
    // Uses EXPECT because the ASSERT macros return without a value and so need a void function.
    // The caller deletes the frame.
    RecWindow* NewFrame() {
        auto* w = new RecWindow(app);
        EXPECT_TRUE(w->Create());
        return w;
    }
    // Reads the style from the live window and not from the control object, so the two can be
    // compared.
    static DWORD Style(vxWindow* w) {
        return static_cast<DWORD>(GetWindowLongA(w->Handle(), GWL_STYLE));
    }
    static constexpr prPoint kAt{5, 5};
    static constexpr prDimension kSize{120, 60};
};

TEST_F(Controls, ExplicitControlsAreCreatedWithTheirStyles) {
    RecWindow* frame = NewFrame();
    // The style field lists bits that must be present, not the full style of the window.
    struct Row {
        vxControl* control;
        const char* className;
        DWORD style;
    };
    vxApp* a = app;
    Row rows[] = {
        {new vxPushButton(a, frame, 101, kAt, kSize), "Button", WS_CHILD | WS_VISIBLE},
        {new vxDefPushButton(a, frame, 102, kAt, kSize), "Button", BS_DEFPUSHBUTTON},
        {new vxRadioButton(a, frame, 103, kAt, kSize), "Button", BS_RADIOBUTTON},
        {new vxCheckBox(a, frame, 104, kAt, kSize), "Button", BS_CHECKBOX},
        {new vxGauge(a, frame, 105, kAt, kSize), "Button", BS_OWNERDRAW},
        {new vxSingleLineEdit(a, frame, 106, kAt, kSize, 1), "Edit", WS_BORDER | ES_AUTOHSCROLL},
        {new vxMultiLineEdit(a, frame, 107, kAt, kSize, 1, 1), "Edit",
         0x800004 | 0x900084 | 0x200040},
        {new vxStaticText(a, frame, 108, kAt, kSize), "Static", WS_CHILD | WS_VISIBLE},
        {new vxBitmapControl(a, frame, 109, kAt, kSize, IDB_VX_TEST, 1), "Static", SS_SIMPLE},
        {new vxListBox(a, frame, 110, kAt, kSize), "ListBox", 0xA00003},
        {new vxMultiListBox(a, frame, 111, kAt, kSize), "ListBox", 0xA00003 | LBS_MULTIPLESEL},
        {new vxEMultiListBox(a, frame, 112, kAt, kSize), "ListBox",
         0xA00003 | LBS_MULTIPLESEL | LBS_EXTENDEDSEL},
        {new vxMColListBox(a, frame, 113, kAt, kSize), "ListBox",
         LBS_MULTICOLUMN | LBS_EXTENDEDSEL},
        {new vxComboBox(a, frame, 114, kAt, kSize), "ComboBox", CBS_SORT | CBS_DROPDOWN},
        {new vxDropDownList(a, frame, 115, kAt, kSize), "ComboBox", CBS_SORT | CBS_DROPDOWNLIST},
        {new vxHorzScrollBar(a, frame, 116, kAt, kSize), "ScrollBar", SBS_HORZ | SBS_TOPALIGN},
        {new vxVertScrollBar(a, frame, 117, kAt, kSize), "ScrollBar", SBS_VERT | SBS_LEFTALIGN},
    };
    for (const Row& r : rows) {
        // The constructors above only made objects; the window comes into being here.
        ASSERT_TRUE(r.control->Create()) << r.className;
        HWND h = r.control->Handle();
        char name[32] = "";
        GetClassNameA(h, name, sizeof name);
        EXPECT_STREQ(r.className, name);
        EXPECT_EQ(r.control->GetControlId(), GetDlgCtrlID(h));
        // The association leads from the window handle back to the same C++ object.
        EXPECT_EQ(r.control, vxRunTime::GetAssociation(h));
        // The real style is read back (list boxes show their bars as needed,
        // edits turn a border into an edge).
        const DWORD stable = r.style & ~static_cast<DWORD>(WS_VSCROLL | WS_HSCROLL | WS_BORDER);
        // Only the expected bits are compared, so extra ones pass. For the single-line edit,
        // WS_BORDER is masked out and ES_AUTOHSCROLL is left to check. The attributes kept by the
        // object must agree with the window.
        EXPECT_EQ(stable, Style(r.control) & stable) << r.control->GetControlId();
        EXPECT_EQ(stable, r.control->GetAttributes().style & stable) << r.control->GetControlId();
    }
    // Row 14 is the drop-down list. The two low bits of a combo box style form a number (simple 1,
    // drop-down 2, drop-down list 3), so the XOR gives 0 only when both bits are set.
    EXPECT_EQ(0, (Style(rows[14].control) & 3) ^ CBS_DROPDOWNLIST)
        << "the drop-down list's type bits";
    {
        ExpectAsserts guard;
        // A second Create on a control that has its window is refused: it asserts and returns 0.
        EXPECT_EQ(0, rows[0].control->Create());
        EXPECT_TRUE(guard.Saw("hwnd == 0"));
    }
    // Deleting a control gives the window back to its own procedure first.
    HWND edit = rows[5].control->Handle();
    // The handle was copied beforehand, since the object can't be asked once it is deleted. Both
    // the window and its association must be gone.
    delete rows[5].control;
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(nullptr, vxRunTime::GetAssociation(edit));
    delete frame;
}

TEST_F(Controls, FontsSetFromOutsideOrInsideEndInTheControl) {
    RecWindow* frame = NewFrame();
    auto* edit = new vxSingleLineEdit(app, frame, 101, kAt, kSize, 0);
    ASSERT_TRUE(edit->Create());
    // Stock fonts belong to the system, so the test has nothing to delete.
    HFONT a = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    HFONT b = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    // First direction: a WM_SETFONT that bypasses the object must still update the font the object
    // reports.
    SendMessageA(edit->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_EQ(a, edit->GetFont());
    EXPECT_EQ(reinterpret_cast<LRESULT>(a), SendMessageA(edit->Handle(), WM_GETFONT, 0, 0));
    // Second direction: a font set through the object must reach the window, as WM_GETFONT shows.
    edit->SetFont(b, 1);
    EXPECT_EQ(b, edit->GetFont());
    EXPECT_EQ(reinterpret_cast<LRESULT>(b), SendMessageA(edit->Handle(), WM_GETFONT, 0, 0));
    delete frame;
}

TEST_F(Controls, TextAndEdits) {
    RecWindow* frame = NewFrame();
    auto* edit = new vxSingleLineEdit(app, frame, 101, kAt, kSize, 1);
    ASSERT_TRUE(edit->Create());
    edit->SetText("Lorvanex");
    EXPECT_EQ(8, edit->GetTextLen());
    char small[4];
    // The size counts the terminator, so four bytes hold three characters.
    EXPECT_EQ(3, edit->GetText(small, sizeof small));
    EXPECT_STREQ("Lor", small);
    edit->SetSelection(prSelection(2, 5));
    EXPECT_EQ(prSelection(2, 5), edit->GetSelection());
    edit->LimitText(3);
    // The field is emptied first so that the limit of 3 counts from zero: a, b and c go in and d
    // is refused.
    edit->SetText("");
    // SendMessage delivers each character before it returns, so no message loop is needed.
    SendMessageA(edit->Handle(), WM_CHAR, 'a', 0);
    SendMessageA(edit->Handle(), WM_CHAR, 'b', 0);
    SendMessageA(edit->Handle(), WM_CHAR, 'c', 0);
    SendMessageA(edit->Handle(), WM_CHAR, 'd', 0);
    EXPECT_EQ(3, edit->GetTextLen()) << "typing stops at the limit";

    auto* multi = new vxMultiLineEdit(app, frame, 102, kAt, kSize, 0, 1);
    ASSERT_TRUE(multi->Create());
    multi->SetText("first line\r\n\r\nthird");
    EXPECT_EQ(3, multi->GetNumLines());
    // The first line takes indexes 0 to 9, its break 10 and 11, and the empty line's break 12 and
    // 13. Index 14 is therefore the t of the third line, number 2 counted from zero.
    EXPECT_EQ(2, multi->LineFromChar(14));
    // The size includes the terminator: 6 bytes give the 5 characters of "first", and 1 byte
    // leaves room for the terminator alone.
    struct Case {
        unsigned line;
        unsigned size;
        int copied;
        const char* text;
    } cases[] = {{0, 64, 10, "first line"},
                 {0, 6, 5, "first"},
                 {1, 64, 0, ""},
                 {2, 64, 5, "third"},
                 {2, 1, 0, ""}};
    for (const Case& c : cases) {
        char buffer[64];
        // Filling the buffer with x makes a missing terminator visible, because the comparison
        // would run on into the filler.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(c.copied, multi->GetLine(c.line, buffer, c.size)) << c.line << "/" << c.size;
        EXPECT_STREQ(c.text, buffer) << "always terminated";
    }
    // This control is never created, so it has no window. SetText and GetTextLen each assert once,
    // and the length comes back as 0.
    auto* unborn = new vxSingleLineEdit(app, frame, 103, kAt, kSize, 0);
    {
        ExpectAsserts guard;
        unborn->SetText("x");
        EXPECT_EQ(0, unborn->GetTextLen());
        EXPECT_EQ(2, guard.Count());
        EXPECT_TRUE(guard.Saw("hwnd"));
    }
    delete frame;
}

TEST_F(Controls, ButtonsCheckAndClick) {
    RecWindow* frame = NewFrame();
    auto* check = new vxCheckBox(app, frame, 101, kAt, kSize);
    auto* radio = new vxRadioButton(app, frame, 102, kAt, kSize);
    auto* push = new vxPushButton(app, frame, 103, kAt, kSize);
    ASSERT_TRUE(check->Create() && radio->Create() && push->Create());
    check->Check();
    radio->Check();
    EXPECT_EQ(BST_CHECKED, check->IsChecked());
    EXPECT_EQ(BST_CHECKED, radio->IsChecked());
    check->Uncheck();
    EXPECT_EQ(BST_UNCHECKED, check->IsChecked());
    push->SimulateDepress();
    // The queue is emptied before the log is read, so the click is found however it travels to the
    // frame.
    Pump();
    EXPECT_TRUE(frame->Saw("ButtonClick:103"));
    // Disabling the focused control hands the focus to its parent.
    push->SetFocus();
    // The button must hold the focus at this point, otherwise the focus check below would say
    // nothing about Disable.
    push->Disable();
    EXPECT_FALSE(IsWindowEnabled(push->Handle()));
    EXPECT_EQ(frame->Handle(), GetFocus());
    delete frame;
}

// The dialog's default button: SetDefault moves it; re-enabling a button
// made as the default makes it the default again, another one changes
// nothing.
TEST_F(Controls, DefaultButtonsOfADialog) {
    auto* d = new TestDialog(app, nullptr, IDD_VX_CONTROLS);
    // Declared outside the callbacks because on_init fills them in while the steps and the final
    // check read them.
    vxPushButton *ok = nullptr, *cancel = nullptr, *apply = nullptr;
    d->on_init = [&](TestDialog* self) {
        // Without a position and size, the control object takes over the item with this ID from
        // the dialog template. The first step confirms that both have the same handle.
        ok = new vxPushButton(app, self, IDOK);
        cancel = new vxPushButton(app, self, IDCANCEL);
        apply = new vxPushButton(app, self, IDC_VX_APPLY);
        EXPECT_TRUE(ok->Create() && cancel->Create() && apply->Create());
    };
    auto defId = [](TestDialog* self) {
        // DM_GETDEFID returns the ID in the low word and a flag in the high word, so only the low
        // word is compared.
        return LOWORD(SendMessageA(self->Handle(), DM_GETDEFID, 0, 0));
    };
    auto isDefault = [](vxWindow* b) {
        // Button types are numbers in the low bits and not single flags, so the type is masked out
        // before the comparison.
        return (GetWindowLongA(b->Handle(), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    d->steps = {[&](TestDialog* self) {
        EXPECT_TRUE(ok->IsDialogItem());
        EXPECT_EQ(GetDlgItem(self->Handle(), IDOK), ok->Handle());
        // Moving the default changes two things together: the ID the dialog reports and the style
        // of both buttons, with the old one losing its default look.
        apply->SetDefault();
        EXPECT_EQ(IDC_VX_APPLY, defId(self));
        EXPECT_TRUE(isDefault(apply));
        EXPECT_FALSE(isDefault(ok));
        // Apply is the default at this moment, so the OK button gets the default back only through
        // being enabled again.
        ok->Disable();
        ok->Enable();
        EXPECT_EQ(IDOK, defId(self));
        EXPECT_TRUE(isDefault(ok));
        cancel->Disable();
        cancel->Enable();
        EXPECT_EQ(IDOK, defId(self));
        EXPECT_FALSE(isDefault(cancel));
        // Create does not return until the dialog ends, so the last step has to end it.
        self->EndDialog(IDOK);
    }};
    EXPECT_EQ(1, d->Create());
    // The control object outlives its window: it can still be asked, and its handle is null.
    EXPECT_EQ(nullptr, ok->Handle()) << "the dialog's controls are let go with it";
    delete d;
}

TEST_F(Controls, GaugeMeasuresInWideArithmetic) {
    // The split is position * width / range and the percentage position * 100 / range, with the
    // position held between 0 and the range. So 700 of 1000 on a width of 300 gives 210 and 70, 3
    // of 2 counts as full, and -5 as empty. A range of 0 also gives a full bar instead of a
    // division by zero. The last row's product is 400000000, far beyond 16 bits.
    struct Case {
        int position, range, width, split, percent;
    } cases[] = {
        {0, 100, 200, 0, 0},
        {50, 100, 200, 100, 50},
        {3, 2, 10, 10, 100},
        {5, 0, 10, 10, 100},
        {700, 1000, 300, 210, 70},
        {-5, 10, 100, 0, 0},
        {1000000, 2000000, 400, 200, 50},
    };
    for (const Case& c : cases) {
        // Measure works on plain numbers, so the arithmetic is checked without a window.
        vxGauge::Layout l = vxGauge::Measure(c.position, c.range, c.width);
        EXPECT_EQ(c.split, l.split) << c.position << "/" << c.range;
        EXPECT_EQ(c.percent, l.percent) << c.position << "/" << c.range;
    }
}

// The parent hands WM_DRAWITEM to the gauge, which fills its bar.
TEST_F(Controls, GaugeDrawsThroughItsParent) {
    RecWindow* frame = NewFrame();
    auto* gauge = new vxGauge(app, frame, 101, kAt, prDimension(100, 20));
    ASSERT_TRUE(gauge->Create());
    const COLORREF fill = RGB(255, 0, 0), rest = RGB(255, 255, 255);
    gauge->SetColors(fill, rest);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
    // one compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Builds the message the system would send for an owner-drawn button, but with the memory DC,
    // so that the result can be read back pixel by pixel.
    auto draw = [&](int position, int range) {
        gauge->SetRange(range);
        gauge->SetPos(position);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = 101;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = gauge->Handle();
        dis.hDC = dc;
        dis.rcItem = RECT{0, 0, 100, 20};
        // The message goes to the frame, as the system would send it; the frame has to find the
        // gauge and let it draw.
        SendMessageA(frame->Handle(), WM_DRAWITEM, 101, reinterpret_cast<LPARAM>(&dis));
    };
    draw(3, 2);  // beyond the range: a full bar
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 0, 0)) << "the frame";
    EXPECT_EQ(fill, GetPixel(dc, 2, 2));
    EXPECT_EQ(fill, GetPixel(dc, 97, 2));
    // A quarter of the bar is filled, so x 2 lies in the filled part and x 97 in the rest.
    draw(1, 4);
    EXPECT_EQ(fill, GetPixel(dc, 2, 2));
    EXPECT_EQ(rest, GetPixel(dc, 97, 2));
    EXPECT_EQ(1, gauge->GetPos());
    EXPECT_EQ(4, gauge->GetRange());
    // The bitmap must leave the DC before it is deleted, since GDI does not delete a bitmap that
    // is still selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    delete frame;
}

TEST_F(Controls, StaticTextFormats) {
    // SS_SIMPLE is 1011 in binary, with both the centre bit (1) and the right bit (2) set, and
    // centre wins. SS_LEFTNOWORDWRAP is 1100 and has neither, so it gets tab expansion and no word
    // break.
    struct Case {
        DWORD style;
        UINT format;
    } cases[] = {
        {SS_LEFT, 0},
        {SS_CENTER, DT_CENTER | DT_WORDBREAK},
        {SS_RIGHT, DT_RIGHT | DT_WORDBREAK},
        {SS_SIMPLE, DT_CENTER | DT_WORDBREAK},  // 0xB has the centre bit
        {SS_LEFTNOWORDWRAP, DT_EXPANDTABS},
        {SS_LEFT | SS_NOPREFIX, DT_NOPREFIX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format, vxStaticText::DrawFormat(c.style)) << c.style;
    RecWindow* frame = NewFrame();
    auto* text = new vxStaticText(app, frame, 101, kAt, kSize);
    ASSERT_TRUE(text->Create());
    text->SetText("Gray");
    HDC dc = GetDC(text->Handle());
    // Called directly, the way GrayString would call it: the data argument carries the control
    // object and 4 is the length of "Gray".
    EXPECT_TRUE(vxStaticText::GrayStringProc(dc, reinterpret_cast<LPARAM>(text), 4));
    ReleaseDC(text->Handle(), dc);
    text->Disable();
    text->SetText("Disabled");
    char buffer[16];
    text->GetText(buffer, sizeof buffer);
    EXPECT_STREQ("Disabled", buffer);
    delete frame;
}

// The pixels of a packed DIB follow its header, masks and colour table,
// whatever the colour depth.
TEST_F(Controls, DibBitsFollowTheColourTable) {
    // The offset is the 40-byte header plus what follows it: 16 colours of 4 bytes give 104, 10
    // used colours 80, three masks 52, and a full table of 256 colours 1064. An offset of 0 means
    // the block is refused.
    struct Case {
        WORD bits;
        DWORD compression;
        DWORD used;
        DWORD extra;  // bytes beyond header and table
        DWORD offset;
    } cases[] = {
        {24, BI_RGB, 0, 16 * 48, 40},  {4, BI_RGB, 0, 16 * 8, 104},
        {8, BI_RGB, 10, 16 * 16, 80},  {16, BI_BITFIELDS, 0, 16 * 32, 52},
        {8, BI_RGB, 0, 16 * 16, 1064}, {24, BI_RGB, 0, 100, 0},
    };
    for (const Case& c : cases) {
        // Large enough for the biggest row, 1064 bytes of header and table plus 256 of pixels.
        std::vector<unsigned char> block(2048, 0);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
        h->biSize = sizeof *h;
        h->biWidth = 16;
        h->biHeight = 16;
        h->biPlanes = 1;
        h->biBitCount = c.bits;
        h->biCompression = c.compression;
        h->biClrUsed = c.used;
        // The refused row has no offset, so its size is counted from the bare header: 140 bytes,
        // where 40 plus 768 bytes of pixels would be needed.
        DWORD table = c.offset ? c.offset : 40;
        EXPECT_EQ(c.offset, vxBitmapControl::DibBitsOffset(h, table + c.extra)) << c.bits;
    }
    // Twenty bytes do not hold a 40-byte header, so the size must be checked before the later
    // header fields are read.
    std::vector<unsigned char> tiny(20, 0);
    EXPECT_EQ(0u,
              vxBitmapControl::DibBitsOffset(reinterpret_cast<BITMAPINFOHEADER*>(tiny.data()), 20));

    // The true-colour test bitmap shows its real pixels: red 128 everywhere,
    // blue growing to the right, green downwards from the bottom row.
    RecWindow* frame = NewFrame();
    frame->Show();  // the bitmap is made when the control paints
    // Both settings of the last constructor argument must show the same pixels.
    for (int dib : {1, 0}) {
        auto* bitmap =
            new vxBitmapControl(app, frame, 101 + dib, kAt, prDimension(16, 16), IDB_VX_TEST, dib);
        ASSERT_TRUE(bitmap->Create());
        bitmap->InvalidateRect(nullptr, 1);
        // UpdateWindow has the paint message handled before it returns, so the bitmap exists for
        // the check that follows.
        bitmap->UpdateWindow();
        ASSERT_NE(nullptr, bitmap->GetBitmap()) << dib;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap->GetBitmap());
        // Three corners fix the orientation: blue reaches 240 at x 15, and green reaches 240 at y
        // 15, the lowest row on screen. An image turned upside down would fail.
        EXPECT_EQ(RGB(128, 0, 0), GetPixel(dc, 0, 0));
        EXPECT_EQ(RGB(128, 0, 240), GetPixel(dc, 15, 0));
        EXPECT_EQ(RGB(128, 240, 0), GetPixel(dc, 0, 15));
        // A bitmap can be selected into only one DC at a time, so it is taken out before the
        // control goes on working with it.
        SelectObject(dc, old);
        DeleteDC(dc);
        HBITMAP first = bitmap->GetBitmap();
        bitmap->ChangeBitmap(IDB_VX_TEST);
        // No repaint is forced after ChangeBitmap, yet the control must have a bitmap.
        EXPECT_NE(nullptr, bitmap->GetBitmap());
        (void)first;
    }
    delete frame;
}

}  // namespace
