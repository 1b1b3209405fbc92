// Controls: the base, text, buttons, edits, statics, icon, bitmap and gauge.
#include "VXBASE/VXCONTRL.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/vxassert.h"

// Wraps the system's control windows in objects, from plain text up to a self-drawn gauge and
// bitmap. Create either makes a window from the recorded attributes or finds an existing dialog
// item, and Bind then records its font, styles and original procedure before subclassing it. From
// then on messages pass through Dispatch, which serves owner-draw and font messages itself and
// leaves the rest to the child window base, while DefMsgProc reaches the original procedure. The
// text, button and edit classes mostly turn calls into messages to hwnd_, so they need a
// successful Create first. The gauge, icon and bitmap classes paint their own contents.
static const char kModule[] = "VXCONTRL";

static constexpr DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;

// ---- the base ------------------------------------------------------------------------

vxControl::vxControl(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size)
    : vxChildWindow(app, parent), id_(id) {
    // Only recorded here; the window appears in Create. Derived constructors run after this one
    // and OR their own style bits into the same field.
    attributes_.style = kVisibleChild;
    attributes_.position = position;
    attributes_.size = size;
}

// No attributes are set in this form: the dialog's template has already given the item its style
// and place, and Bind copies the real styles back.
vxControl::vxControl(vxApp* app, vxDialogWindow* dialog, int id)
    : vxChildWindow(app, dialog), bound_(1), id_(id) {}

vxControl::vxControl(vxApp* app, vxWindow* parent) : vxChildWindow(app, parent) {}

// The window is let go before it is destroyed: what it sends while it goes
// (WM_DELETEITEM to its parent, its own last messages) no longer finds this
// half-destroyed object.
vxControl::~vxControl() {
    // Kept aside because the handle is still needed after the object has let go of the window.
    HWND h = hwnd_;
    if (!h)
        return;
    // Must come before Disassociate, since it works through hwnd_ and previous_.
    Unsubclass();
    Disassociate();
    // The window may already be gone, for instance when the parent was destroyed first and took
    // its children along. A bound dialog item is destroyed here just like a created one.
    if (::IsWindow(h))
        ::DestroyWindow(h);
}

// Asserts, but also answers, so that callers can leave early with a neutral result if the
// assertion lets execution go on.
int vxControl::NeedWindow() const {
    VX_ASSERT(hwnd_, "hwnd", kModule);
    return hwnd_ != nullptr;
}

void vxControl::Unsubclass() {
    if (hwnd_ && previous_ && ::IsWindow(hwnd_))
        ::SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
}

// With a null instance GetClassInfoA finds the system's classes, such as Button or Edit, which
// need no registration. Only a class name it does not know goes on to the base registration.
int vxControl::Register() {
    WNDCLASSA wc;
    if (::GetClassInfoA(nullptr, GetClassNameA(), &wc))
        return 1;
    return vxChildWindow::Register();
}

int vxControl::Create() {
    VX_ASSERT(!hwnd_, "hwnd == 0", kModule);
    // One object holds one window: a second Create fails and leaves the first window in place.
    if (hwnd_)
        return 0;
    Register();
    HWND parent = parent_ ? parent_->Handle() : nullptr;
    HWND h = nullptr;
    if (bound_) {
        // A bound control needs its dialog's window to exist already. With no parent window, or no
        // item of this id, h stays null and Create answers 0.
        h = parent ? ::GetDlgItem(parent, id_) : nullptr;
    } else {
        const vxWindowAttributes& a = attributes_;
        // For a child window the menu argument carries the control id, which is what GetDlgItem
        // and the parent's notifications use later.
        h = ::CreateWindowExA(a.exstyle, GetClassNameA(), "", a.style, a.position.x, a.position.y,
                              a.size.width, a.size.height, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), app_->Handle(),
                              nullptr);
    }
    if (!h)
        return 0;
    return Bind(h);
}

int vxControl::Bind(HWND h) {
    // Asked before Associate: once the window is subclassed, Dispatch answers WM_GETFONT from
    // font_, which would only return the value not yet filled in. A null answer means the system
    // font.
    font_ = reinterpret_cast<HFONT>(::SendMessageA(h, WM_GETFONT, 0, 0));
    attributes_.style = static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE));
    attributes_.exstyle = static_cast<DWORD>(::GetWindowLongA(h, GWL_EXSTYLE));
    // Has to be read before Associate puts the class library's procedure in place. Read
    // afterwards, it would name that procedure, and DefMsgProc would call back into itself without
    // end.
    previous_ = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(h, GWLP_WNDPROC));
    Associate(h, 1);
    // The window was created before it was subclassed, so its creation messages never came through
    // this object. WinInit is therefore called directly, with a blank event.
    if (wininit_on_create_) {
        vxEvent none;
        WinInit(none);
    }
    return 1;
}

// A disabled window that keeps the focus swallows the keyboard input, so the focus is moved while
// the control is still enabled.
void vxControl::Disable() {
    if (hwnd_ && ::GetFocus() == hwnd_ && parent_ && parent_->Handle())
        ::SetFocus(parent_->Handle());
    vxChildWindow::Disable();
}

LRESULT vxControl::DefMsgProc(vxEvent& e) {
    // CallWindowProcA is required rather than a direct call, because the value read by
    // GetWindowLongPtrA may be a special handle instead of a code address.
    return previous_ ? ::CallWindowProcA(previous_, e.hwnd, e.message, e.wParam, e.lParam) : 0;
}

int vxControl::ClientHelp(prPoint) {
    return parent_ ? vxRunTime::ControlHelp(parent_, this) : 0;
}

// In the results built here the first field tells whether the message was handled and the second
// is the value for the sender. A draw slot answering 0 thus gives {0, 0}, and any other answer
// gives TRUE.
vxResult vxControl::Dispatch(vxEvent& e) {
    NeedWindow();
    switch (e.message) {
        // Forwarded by the parent with the parent's handle: an unhandled one is
        // not given to the control's own procedure (it is not its message).
        case WM_DRAWITEM: {
            vxDrawItemEvent v(e);
            int a = DrawItem(v);
            return a ? vxResult{a, TRUE} : vxResult{0, 0};
        }
        case WM_MEASUREITEM: {
            vxMeasureItemEvent v(e);
            int a = MeasureItem(v);
            return a ? vxResult{a, TRUE} : vxResult{0, 0};
        }
        case WM_DELETEITEM: {
            vxDeleteItemEvent v(e);
            int a = DeleteItem(v);
            return a ? vxResult{a, TRUE} : vxResult{0, 0};
        }
        // A font set from outside reaches the control through SetFont, so the
        // stored font always follows the control's.
        case WM_SETFONT:
            // SetFont itself sends WM_SETFONT to this window, and that message arrives here again.
            // The flag sends the inner one to the control's own procedure; without it the two
            // would call each other endlessly.
            if (setting_font_)
                return vxResult{0, DefMsgProc(e)};
            // SetFont is virtual, so an override also sees fonts sent by the dialog manager or
            // other outside code.
            SetFont(reinterpret_cast<HFONT>(e.wParam), LOWORD(e.lParam));
            return vxResult{1, 0};
        case WM_GETFONT:
            if (setting_font_)
                return vxResult{0, DefMsgProc(e)};
            return vxResult{1, reinterpret_cast<LRESULT>(GetFont())};
        default:
            return vxChildWindow::Dispatch(e);
    }
}

// Call it once the window exists: a font set earlier is only stored, and Bind replaces it with the
// one the window reports. The font is not deleted here, so the caller keeps it alive while the
// control uses it.
void vxControl::SetFont(HFONT font, int redraw) {
    setting_font_ = 1;
    if (hwnd_)
        ::SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font),
                       MAKELPARAM(redraw ? 1 : 0, 0));
    font_ = font;
    setting_font_ = 0;
}

HFONT vxControl::GetFont() {
    return font_;
}

// Sorts the owner-draw request to one of three slots by its action. It answers 1 even when the
// slot is empty, so the parent's WM_DRAWITEM counts as handled in every case.
int vxControl::DrawItem(vxDrawItemEvent& e) {
    DRAWITEMSTRUCT* d = e.GetDrawInfo();
    switch (d->itemAction) {
        case ODA_DRAWENTIRE:
            ODADrawEntire(d);
            break;
        case ODA_SELECT:
            ODASelect(d);
            break;
        case ODA_FOCUS:
            ODAFocus(d);
            break;
        default:
            break;
    }
    return 1;
}

// The 0 answered here and in MeasureItem means unhandled; an owner-draw class overrides them when
// it has item data to free or a size to report.
int vxControl::DeleteItem(vxDeleteItemEvent&) {
    return 0;
}
int vxControl::MeasureItem(vxMeasureItemEvent&) {
    return 0;
}
void vxControl::ODADrawEntire(DRAWITEMSTRUCT*) {}
void vxControl::ODAFocus(DRAWITEMSTRUCT*) {}
void vxControl::ODASelect(DRAWITEMSTRUCT*) {}

// ---- text ----------------------------------------------------------------------------

void vxTextControl::SetText(const char* text) {
    // A null text clears the control.
    if (NeedWindow())
        ::SendMessageA(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int vxTextControl::GetText(char* buffer, unsigned size) {
    if (!NeedWindow() || !buffer || size == 0)
        return 0;
    // Leaves a terminated, empty string even if the control copies nothing. The size passed on
    // counts the terminator.
    buffer[0] = 0;
    return static_cast<int>(
        ::SendMessageA(hwnd_, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}

int vxTextControl::GetTextLen() {
    return NeedWindow() ? static_cast<int>(::SendMessageA(hwnd_, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

// ---- buttons ---------------------------------------------------------------------------

vxPushButton::vxPushButton(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size)
    : vxButton(app, parent, id, position, size) {
    attributes_.style |= BS_PUSHBUTTON;
}

vxPushButton::vxPushButton(vxApp* app, vxDialogWindow* dialog, int id)
    : vxButton(app, dialog, id) {}

// The button type is a number in the low four bits, not a set of flags, so it is compared after
// masking. BS_AUTOCHECKBOX is 3 and contains the bit of BS_DEFPUSHBUTTON, which is 1, yet 3 is not
// equal to 1 and the answer is false.
static bool IsDefaultStyle(DWORD style) {
    return (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

void vxPushButton::Enable() {
    // An already enabled button is left alone, so the dialog's default does not move to it by a
    // needless call.
    if (!NeedWindow() || ::IsWindowEnabled(hwnd_))
        return;
    vxWindow::Enable();
    // Tests the style copy taken in Bind. The dialog's record of its default id and the button's
    // own heavy border are separate things, so both are set.
    if (IsDefaultStyle(attributes_.style) && parent_ && parent_->Handle()) {
        ::SendMessageA(parent_->Handle(), DM_SETDEFID, static_cast<WPARAM>(id_), 0);
        ::SendMessageA(hwnd_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
}

void vxPushButton::Disable() {
    vxControl::Disable();
}

// The messages are sent, not posted, so the button has dealt with both, including the click it
// reports to its parent, before this returns.
void vxPushButton::SimulateDepress() {
    if (!NeedWindow())
        return;
    ::SendMessageA(hwnd_, WM_KEYDOWN, VK_SPACE, 0);
    ::SendMessageA(hwnd_, WM_KEYUP, VK_SPACE, 0xC0000001);
}

// The parent must be a real dialog: the DM_ messages are numbered from WM_USER, where another
// window class may give them a different meaning.
void vxPushButton::SetDefault() {
    if (!NeedWindow() || !parent_ || !parent_->Handle())
        return;
    HWND dialog = parent_->Handle();
    LRESULT current = ::SendMessageA(dialog, DM_GETDEFID, 0, 0);
    // The high word tells whether there is a default at all; only then is the low word its id. The
    // old button must lose its border, or two buttons would look like the default. If the old one
    // is this very button, the lines below give the border back.
    if (HIWORD(current) == DC_HASDEFID) {
        HWND old = ::GetDlgItem(dialog, LOWORD(current));
        if (old) {
            DWORD style = static_cast<DWORD>(::GetWindowLongA(old, GWL_STYLE));
            ::SendMessageA(old, BM_SETSTYLE, style & ~static_cast<DWORD>(BS_DEFPUSHBUTTON), TRUE);
        }
    }
    ::SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(id_), 0);
    DWORD style = static_cast<DWORD>(::GetWindowLongA(hwnd_, GWL_STYLE));
    ::SendMessageA(hwnd_, BM_SETSTYLE, (style & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON, TRUE);
}

vxDefPushButton::vxDefPushButton(vxApp* app, vxWindow* parent, int id, prPoint position,
                                 prDimension size)
    : vxPushButton(app, parent, id, position, size) {
    // BS_PUSHBUTTON, added by the base constructor, is 0, so the OR gives exactly
    // BS_DEFPUSHBUTTON.
    attributes_.style |= BS_DEFPUSHBUTTON;
}

vxDefPushButton::vxDefPushButton(vxApp* app, vxDialogWindow* dialog, int id)
    : vxPushButton(app, dialog, id) {}

vxRadioButton::vxRadioButton(vxApp* app, vxWindow* parent, int id, prPoint position,
                             prDimension size)
    : vxButton(app, parent, id, position, size) {
    // This is not the automatic style: a click only notifies the parent, and the mark changes when
    // the program calls Check or Uncheck.
    attributes_.style |= BS_RADIOBUTTON;
}

vxRadioButton::vxRadioButton(vxApp* app, vxDialogWindow* dialog, int id)
    : vxButton(app, dialog, id) {}

// Marks this button only. The others of its group keep their state until they are unchecked
// themselves.
void vxRadioButton::Check() {
    if (NeedWindow())
        ::SendMessageA(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
}
void vxRadioButton::Uncheck() {
    if (NeedWindow())
        ::SendMessageA(hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
}
int vxRadioButton::IsChecked() {
    return NeedWindow() ? static_cast<int>(::SendMessageA(hwnd_, BM_GETCHECK, 0, 0)) : 0;
}

vxCheckBox::vxCheckBox(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size)
    : vxButton(app, parent, id, position, size) {
    // As with the radio button, a click does not toggle the mark; the program does it in reply to
    // the notification.
    attributes_.style |= BS_CHECKBOX;
}

vxCheckBox::vxCheckBox(vxApp* app, vxDialogWindow* dialog, int id) : vxButton(app, dialog, id) {}

void vxCheckBox::Check() {
    if (NeedWindow())
        ::SendMessageA(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
}
void vxCheckBox::Uncheck() {
    if (NeedWindow())
        ::SendMessageA(hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
}
// Answers the state value and not a plain yes or no: 0 is unchecked, 1 checked, and a three-state
// box bound from a dialog can answer 2 for indeterminate.
int vxCheckBox::IsChecked() {
    return NeedWindow() ? static_cast<int>(::SendMessageA(hwnd_, BM_GETCHECK, 0, 0)) : 0;
}

vxODButton::vxODButton(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size)
    : vxButton(app, parent, id, position, size) {
    // With this style the system draws nothing of the button and sends WM_DRAWITEM to the parent,
    // which is how the ODA slots come to be called.
    attributes_.style |= BS_OWNERDRAW;
}

vxODButton::vxODButton(vxApp* app, vxDialogWindow* dialog, int id) : vxButton(app, dialog, id) {}

// ---- gauge ------------------------------------------------------------------------------

vxGauge::vxGauge(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size)
    : vxODButton(app, parent, id, position, size) {}

vxGauge::vxGauge(vxApp* app, vxDialogWindow* dialog, int id) : vxODButton(app, dialog, id) {}

// Nothing is erased first, because ODADrawEntire covers the whole rectangle and erasing would only
// flicker. UpdateWindow paints at once, so progress shows even while the caller is busy and not
// fetching messages.
void vxGauge::Repaint() {
    if (!hwnd_)
        return;
    ::InvalidateRect(hwnd_, nullptr, FALSE);
    ::UpdateWindow(hwnd_);
}

void vxGauge::SetRange(int range) {
    range_ = range;
    Repaint();
}

// Stored as given and only limited in Measure. With a range of 100, a position of 150 shows 100%;
// raising the range to 200 later shows 75%.
void vxGauge::SetPos(int position) {
    position_ = position;
    Repaint();
}

// Does not repaint; the new colours show at the next drawing.
void vxGauge::SetColors(COLORREF fill, COLORREF rest) {
    fill_ = fill;
    rest_ = rest;
}

// Computed in 64 bits: positions and widths of any size neither wrap nor
// overflow.
vxGauge::Layout vxGauge::Measure(int position, int range, int width) {
    // Corrected first, because the position is then limited by it and both results are divided by
    // it. With range 0, position 0 shows 0% and position 5 becomes 1 of 1, or 100%.
    if (range <= 0)
        range = 1;
    if (position > range)
        position = range;
    if (position < 0)
        position = 0;
    if (width < 0)
        width = 0;
    Layout l;
    l.split = static_cast<int>(static_cast<long long>(position) * width / range);
    l.percent = static_cast<int>(static_cast<long long>(position) * 100 / range);
    return l;
}

void vxGauge::ODADrawEntire(DRAWITEMSTRUCT* d) {
    HDC dc = d->hDC;
    RECT r = d->rcItem;
    ::FrameRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::InflateRect(&r, -1, -1);
    // Taken after the frame's pixel has been removed on each side, so the split covers the inner
    // width only. An item from 0 to 102 leaves 1 to 101, 100 wide; at 25 percent the parts meet at
    // x = 26.
    int w = r.right - r.left, h = r.bottom - r.top;
    Layout l = Measure(position_, range_, w);
    char text[16];
    int n = std::snprintf(text, sizeof text, "%3d%%", l.percent);
    SIZE extent{0, 0};
    BOOL ret = ::GetTextExtentPoint32A(dc, text, n, &extent);
    VX_ASSERT(ret, "ret", kModule);
    int x = r.left + (w - extent.cx) / 2, y = r.top + (h - extent.cy) / 2;
    // The same text is drawn twice at the same place, each time clipped to one part and with the
    // colours swapped. A digit lying across the split therefore changes colour in the middle, and
    // ETO_OPAQUE fills the part's background in the same call.
    RECT left = r, right = r;
    left.right = r.left + l.split;
    right.left = left.right;
    // The DC belongs to the sender of the draw request, so its colours are kept and put back at
    // the end.
    COLORREF oldBk = ::SetBkColor(dc, fill_), oldText = ::SetTextColor(dc, rest_);
    ::ExtTextOutA(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &left, text, static_cast<UINT>(n), nullptr);
    ::SetBkColor(dc, rest_);
    ::SetTextColor(dc, fill_);
    ::ExtTextOutA(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &right, text, static_cast<UINT>(n), nullptr);
    ::SetBkColor(dc, oldBk);
    ::SetTextColor(dc, oldText);
}

// ---- edits ------------------------------------------------------------------------------

void vxEditControl::SetSelection(prSelection s) {
    if (NeedWindow())
        ::SendMessageA(hwnd_, EM_SETSEL, static_cast<WPARAM>(s.start), s.end);
}

// Read through the two out-arguments: positions beyond 65535 are kept.
prSelection vxEditControl::GetSelection() {
    if (!NeedWindow())
        return prSelection();
    DWORD start = 0, end = 0;
    ::SendMessageA(hwnd_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    return prSelection(static_cast<int>(start), static_cast<int>(end));
}

// Restricts what the user can type; text put in by SetText may still be longer. A limit of 0
// stands for the control's own maximum.
void vxEditControl::LimitText(unsigned limit) {
    if (NeedWindow())
        ::SendMessageA(hwnd_, EM_LIMITTEXT, limit, 0);
}

vxSingleLineEdit::vxSingleLineEdit(vxApp* app, vxWindow* parent, int id, prPoint position,
                                   prDimension size, int autoScroll)
    : vxEditControl(app, parent, id, position, size) {
    // Without ES_AUTOHSCROLL the user can type only as much as fits in the visible width.
    attributes_.style |= WS_BORDER | (autoScroll ? ES_AUTOHSCROLL : 0);
}

vxSingleLineEdit::vxSingleLineEdit(vxApp* app, vxDialogWindow* dialog, int id)
    : vxEditControl(app, dialog, id) {}

vxMultiLineEdit::vxMultiLineEdit(vxApp* app, vxWindow* parent, int id, prPoint position,
                                 prDimension size, int hScroll, int vScroll)
    : vxEditControl(app, parent, id, position, size) {
    attributes_.style |= WS_BORDER | ES_MULTILINE;
    // Without horizontal scrolling the control wraps long lines at its right edge, which also
    // changes the line numbers the methods below work with.
    if (hScroll)
        attributes_.style |= WS_HSCROLL | ES_AUTOHSCROLL;
    if (vScroll)
        attributes_.style |= WS_VSCROLL | ES_AUTOVSCROLL;
}

vxMultiLineEdit::vxMultiLineEdit(vxApp* app, vxDialogWindow* dialog, int id)
    : vxEditControl(app, dialog, id) {}

// Counts lines as displayed, wrapped ones included. An empty control has one line, so 0 only comes
// back when there is no window.
int vxMultiLineEdit::GetNumLines() {
    return NeedWindow() ? static_cast<int>(::SendMessageA(hwnd_, EM_GETLINECOUNT, 0, 0)) : 0;
}

int vxMultiLineEdit::GetLine(unsigned line, char* buffer, unsigned size) {
    // Cleared before any check, so an early return leaves the caller an empty string.
    if (buffer && size)
        buffer[0] = 0;
    // The size travels in the buffer's first word: it needs two bytes, and
    // one is kept back for the terminator.
    if (!NeedWindow() || !buffer || size < 2)
        return 0;
    // For a size of 10 the control may write 9 characters, into 0 to 8, and index 9 is left for
    // the terminator. The word holds at most 65535, so larger buffers are used only up to that.
    WORD room = static_cast<WORD>(size - 1 > 0xFFFF ? 0xFFFF : size - 1);
    // Copied bytewise because a char buffer need not be aligned for a WORD.
    std::memcpy(buffer, &room, sizeof room);
    LRESULT n = ::SendMessageA(hwnd_, EM_GETLINE, line, reinterpret_cast<LPARAM>(buffer));
    if (n < 0)
        n = 0;
    if (n > room)
        n = room;
    // EM_GETLINE writes no terminator. When the line does not exist n is 0, and this also wipes
    // out the size word that would otherwise remain as text.
    buffer[n] = 0;
    return static_cast<int>(n);
}

// An index of -1 asks for the line holding the caret, or the start of the selection if there is
// one.
int vxMultiLineEdit::LineFromChar(int index) {
    return NeedWindow() ? static_cast<int>(
                              ::SendMessageA(hwnd_, EM_LINEFROMCHAR, static_cast<WPARAM>(index), 0))
                        : 0;
}

// Both amounts are relative to the present view; negative ones scroll left and up.
void vxMultiLineEdit::Scroll(int columns, int lines) {
    if (NeedWindow())
        ::SendMessageA(hwnd_, EM_LINESCROLL, static_cast<WPARAM>(columns), lines);
}

// ---- statics ----------------------------------------------------------------------------

vxStaticText::vxStaticText(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size)
    : vxTextControl(app, parent, id, position, size) {}

vxStaticText::vxStaticText(vxApp* app, vxDialogWindow* dialog, int id)
    : vxTextControl(app, dialog, id) {}

// A disabled static repaints itself whole when its text or state changes
// (the system draws disabled text grayed over the old one).
vxResult vxStaticText::Dispatch(vxEvent& e) {
    vxResult r = vxTextControl::Dispatch(e);
    if ((e.message == WM_SETTEXT || e.message == WM_ENABLE) && hwnd_ && !::IsWindowEnabled(hwnd_)) {
        ::InvalidateRect(hwnd_, nullptr, TRUE);
        ::UpdateWindow(hwnd_);
    }
    return r;
}

// Turns the static style into DrawTextA flags; the tests run in order and the first match decides.
// SS_LEFTNOWORDWRAP, 0xC, has neither the centre nor the right bit and so gives DT_EXPANDTABS.
UINT vxStaticText::DrawFormat(DWORD style) {
    UINT format;
    if (style & SS_CENTER)
        format = DT_CENTER | DT_WORDBREAK;
    else if (style & SS_RIGHT)
        format = DT_RIGHT | DT_WORDBREAK;
    else if (style & 0xC)
        format = DT_EXPANDTABS;
    else if (style & 0xB)
        format = DT_SINGLELINE;
    else
        format = 0;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    return format;
}

BOOL CALLBACK vxStaticText::GrayStringProc(HDC dc, LPARAM control, int length) {
    auto* c = reinterpret_cast<vxStaticText*>(control);
    // FALSE tells GrayStringA that the drawing failed. The length also sizes the buffer below, so
    // a negative one must stop here.
    if (!c || !c->hwnd_ || length < 0)
        return FALSE;
    // The text is read from the window, as the lParam carries the control instead of a string. The
    // extra zeroed byte holds the terminator on which DrawTextA, given -1, relies.
    std::vector<char> text(static_cast<std::size_t>(length) + 1, 0);
    ::GetWindowTextA(c->hwnd_, text.data(), length + 1);
    RECT r;
    ::GetClientRect(c->hwnd_, &r);
    ::DrawTextA(dc, text.data(), -1, &r, DrawFormat(c->attributes_.style));
    return TRUE;
}

// Only the pointer is kept and it is never deleted here, so the icon must live as long as the
// control can be painted.
vxStaticIcon::vxStaticIcon(vxApp* app, vxWindow* parent, int id, prPoint position, vxIcon* icon)
    : vxControl(app, parent, id, position, prDimension(0, 0)), icon_(icon) {
    attributes_.style |= SS_ICON;
}

vxStaticIcon::vxStaticIcon(vxApp* app, vxDialogWindow* dialog, int id, vxIcon* icon)
    : vxControl(app, dialog, id), icon_(icon) {}

int vxStaticIcon::Expose(vxExposeEvent&) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without an icon: they validate the window, and without them
    // WM_PAINT would keep coming back.
    HDC dc = ::BeginPaint(hwnd_, &ps);
    if (icon_ && icon_->Handle())
        ::DrawIcon(dc, 0, 0, icon_->Handle());
    ::EndPaint(hwnd_, &ps);
    return 1;
}

// ---- bitmap ------------------------------------------------------------------------------

vxBitmapControl::vxBitmapControl(vxApp* app, vxWindow* parent, int id, prPoint position,
                                 prDimension size, int bitmapId, int dib)
    : vxControl(app, parent, id, position, size), bitmap_id_(bitmapId), dib_(dib) {
    attributes_.style |= SS_SIMPLE;
}

vxBitmapControl::vxBitmapControl(vxApp* app, vxDialogWindow* dialog, int id, int bitmapId, int dib)
    : vxControl(app, dialog, id), bitmap_id_(bitmapId), dib_(dib) {}

vxBitmapControl::~vxBitmapControl() {
    // The control owns its bitmap, so a handle taken from GetBitmap is good only until the control
    // rebuilds the bitmap or goes away.
    if (bitmap_)
        ::DeleteObject(bitmap_);
}

DWORD vxBitmapControl::DibBitsOffset(const BITMAPINFOHEADER* h, DWORD size) {
    // The size is tested before any field is read. Headers longer than the basic one are accepted
    // as long as they fit in the data.
    if (!h || size < sizeof(BITMAPINFOHEADER) || h->biSize < sizeof(BITMAPINFOHEADER) ||
        h->biSize > size)
        return 0;
    if (h->biWidth <= 0 || h->biHeight == 0 || h->biPlanes != 1)
        return 0;
    unsigned long long colours = h->biClrUsed;
    // A count of 0 means a full table for palette depths: 16 entries at 4 bits, 256 at 8. Deeper
    // formats then have no table.
    if (!colours && h->biBitCount <= 8)
        colours = 1ull << h->biBitCount;
    if (colours > 256 && h->biBitCount <= 8)
        return 0;
    // The three 4-byte masks follow only the basic header; longer headers hold them inside and
    // already count them in biSize.
    unsigned long long masks =
        (h->biCompression == BI_BITFIELDS && h->biSize == sizeof(BITMAPINFOHEADER)) ? 12 : 0;
    // Summed in 64 bits, so a huge biClrUsed cannot wrap round to a small offset. A valid result
    // is at least the header's size, which leaves 0 free to mean malformed.
    unsigned long long offset = h->biSize + masks + colours * 4;
    if (offset > size)
        return 0;
    // The pixels must lie within the resource as well.
    unsigned long long height =
        h->biHeight < 0 ? -static_cast<long long>(h->biHeight) : h->biHeight;
    // Uncompressed rows are padded to 4 bytes. At 8 bits, 10 by 5 pixels, a row is (80 + 31) / 32
    // * 4 = 12 bytes and the image 60; with offset 40 + 1024 = 1064 the resource needs 1124 bytes.
    // Compressed data has no such formula, so the header's own figure is used.
    unsigned long long bytes;
    if (h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS)
        bytes =
            ((static_cast<unsigned long long>(h->biWidth) * h->biBitCount + 31) / 32) * 4 * height;
    else
        bytes = h->biSizeImage;
    // The offset was already checked against the size, so the subtraction cannot go below zero.
    if (bytes > size - offset)
        return 0;
    return static_cast<DWORD>(offset);
}

void vxBitmapControl::MakeBitmap() {
    if (bitmap_)
        ::DeleteObject(bitmap_);
    // Cleared at once, so that any failure below leaves no stale handle, and Expose tries again at
    // the next paint.
    bitmap_ = nullptr;
    HINSTANCE res = app_->ResHandle();
    // Integer resource names are 16 bits wide.
    LPCSTR name = MAKEINTRESOURCEA(bitmap_id_ & 0xFFFF);
    if (!dib_) {
        bitmap_ = ::LoadBitmapA(res, name);
        return;
    }
    // A bitmap resource starts directly with the info header, without the file header of a .bmp
    // file.
    HRSRC found = ::FindResourceA(res, name, MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    VX_ASSERT(found, "hres", kModule);
    HGLOBAL loaded = found ? ::LoadResource(res, found) : nullptr;
    VX_ASSERT(!found || loaded, "hresmem", kModule);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    DWORD size = found ? ::SizeofResource(res, found) : 0;
    if (!data || size == 0)
        return;
    // Copied whole, so the header is read aligned; the bits follow the header,
    // its masks and its colour table, whatever the colour depth.
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(data),
                                    static_cast<const unsigned char*>(data) + size);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(copy.data());
    DWORD offset = DibBitsOffset(header, size);
    VX_ASSERT(offset, "obi", kModule);
    if (!offset || !hwnd_)
        return;
    HDC dc = ::GetDC(hwnd_);
    ::DefWindowProcA(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(hwnd_));
    // Makes a bitmap in the screen's format and copies the pixels into it, so the vector can go
    // when the function ends.
    bitmap_ = ::CreateDIBitmap(dc, header, CBM_INIT, copy.data() + offset,
                               reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS);
    VX_ASSERT(bitmap_, "hbitmap", kModule);
    ::ReleaseDC(hwnd_, dc);
}

void vxBitmapControl::ChangeBitmap(int bitmapId) {
    bitmap_id_ = bitmapId;
    if (bitmap_)
        MakeBitmap();
}

int vxBitmapControl::Expose(vxExposeEvent&) {
    // Built at the first paint, since the DIB path needs the window to get a DC.
    if (!bitmap_)
        MakeBitmap();
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd_, &ps);
    if (bitmap_) {
        HDC memory = ::CreateCompatibleDC(dc);
        ::SetMapMode(memory, ::GetMapMode(dc));
        // The former object is selected back before the DC is deleted: a bitmap still selected in
        // a DC cannot be deleted, and MakeBitmap must be able to do so later.
        HGDIOBJ old = ::SelectObject(memory, bitmap_);
        BITMAP bm{};
        ::GetObjectA(bitmap_, sizeof bm, &bm);
        RECT client;
        ::GetClientRect(hwnd_, &client);
        ::BitBlt(dc, client.left, client.top, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
    }
    ::EndPaint(hwnd_, &ps);
    return 1;
}

int vxBitmapControl::SysColorChange(vxEvent&) {
    // Rebuilds only what exists; otherwise the next paint does it. The 0 leaves the message
    // unhandled, so it continues on its way.
    if (bitmap_)
        MakeBitmap();
    return 0;
}
