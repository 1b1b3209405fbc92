// List boxes, combo boxes and scroll bars.
#include "VXBASE/VXCTLLST.h"

#include <cstring>
#include <vector>

#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/vxassert.h"

// Wraps the Win32 list box, combo box and scroll bar so that each call becomes a window message or
// a scroll API call on hwnd_. Constructors that take a position and size add the style bits of
// their kind to attributes_; Create makes or binds the window, and later calls go through
// NeedWindow first. Reading item text shares one helper for lists and combos. A combo with an edit
// part also binds a wrapper to that child during Create, while a window's own scroll bar only
// borrows its parent's handle.
static const char kModule[] = "VXCONTRL";

static constexpr DWORD kListStyle = WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_SORT;  // 0xA00003
static constexpr DWORD kComboStyle = WS_VSCROLL | CBS_SORT | CBS_DROPDOWN;           // 0x200102
// The combo types are the values 1 to 3 in the low two bits, not separate flags: CBS_DROPDOWNLIST
// (3) contains the bits of both others, so the type must be masked and compared whole.
static constexpr DWORD kComboTypeMask = 3;

// Reads item text bounded by the buffer: messages that copy a whole item
// (LB_GETTEXT, CB_GETLBTEXT) are given a buffer that fits it, and the copy
// to the caller is cut to size - 1 characters and terminated.
static int BoundedItemText(HWND hwnd, UINT lengthMsg, UINT textMsg, int index, char* buffer,
                           unsigned size, LRESULT error) {
    // Emptied first, so that every error return below leaves the caller a terminated string.
    if (buffer && size)
        buffer[0] = 0;
    LRESULT length = ::SendMessageA(hwnd, lengthMsg, static_cast<WPARAM>(index), 0);
    if (length == error || length < 0)
        return static_cast<int>(error);
    if (!buffer || size == 0)
        return 0;
    // LB_GETTEXT and CB_GETLBTEXT take no buffer size, so the item goes into a buffer of its full
    // length plus the terminator and never straight to the caller.
    std::vector<char> whole(static_cast<std::size_t>(length) + 1, 0);
    LRESULT copied = ::SendMessageA(hwnd, textMsg, static_cast<WPARAM>(index),
                                    reinterpret_cast<LPARAM>(whole.data()));
    if (copied == error || copied < 0)
        return static_cast<int>(error);
    std::size_t n = ::strnlen(whole.data(), whole.size());
    // With size 4 and the item "Hello", n drops from 5 to 3: the caller gets "Hel" and the answer
    // 3.
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, whole.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

// Usable only inside members, as it reads hwnd_ and calls NeedWindow. Without a window it yields
// 0, which is also a valid index, so GetSel and GetString test the window themselves and answer
// LB_ERR or CB_ERR. The result is cut to int, so it must not carry item data.
#define VX_SEND(msg, wp, lp)                                                                      \
    (NeedWindow() ? static_cast<int>(::SendMessageA(hwnd_, (msg), static_cast<WPARAM>(wp), (lp))) \
                  : 0)

// ---- list boxes ------------------------------------------------------------------------

vxListBox::vxListBox(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size)
    : vxTextControl(app, parent, id, position, size) {
    attributes_.style |= kListStyle;
}

vxListBox::vxListBox(vxApp* app, vxDialogWindow* dialog, int id) : vxTextControl(app, dialog, id) {}

// With LBS_SORT the item lands at its sorted place, so use the returned index and do not assume
// the end of the list.
int vxListBox::AddString(const char* text) {
    return VX_SEND(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
int vxListBox::DeleteString(int index) {
    return VX_SEND(LB_DELETESTRING, index, 0);
}
// LB_INSERTSTRING does not sort, even with LBS_SORT; index -1 appends.
int vxListBox::InsertString(int index, const char* text) {
    return VX_SEND(LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text));
}
// Positive when selected, 0 when not, but LB_ERR (-1) for a bad index, so compare with > 0 and do
// not test for nonzero.
int vxListBox::IsSel(int index) {
    return VX_SEND(LB_GETSEL, index, 0);
}
// For single-selection lists; index -1 clears the selection and answers LB_ERR although nothing
// failed. Multiple-selection lists use SetSelEntries.
int vxListBox::SetSel(int index) {
    return VX_SEND(LB_SETCURSEL, index, 0);
}
int vxListBox::GetSel() {
    return NeedWindow() ? static_cast<int>(::SendMessageA(hwnd_, LB_GETCURSEL, 0, 0)) : LB_ERR;
}

int vxListBox::GetString(int index, char* buffer, unsigned size) {
    if (!NeedWindow()) {
        if (buffer && size)
            buffer[0] = 0;
        return LB_ERR;
    }
    return BoundedItemText(hwnd_, LB_GETTEXTLEN, LB_GETTEXT, index, buffer, size, LB_ERR);
}

// With nothing selected GetSel answers LB_ERR, and passing that on as the index makes GetString
// fail and empty the buffer.
int vxListBox::GetSelString(char* buffer, unsigned size) {
    return GetString(GetSel(), buffer, size);
}
int vxListBox::GetStringLen(int index) {
    return VX_SEND(LB_GETTEXTLEN, index, 0);
}
int vxListBox::GetCount() {
    return VX_SEND(LB_GETCOUNT, 0, 0);
}
// The search wraps: item start itself is tested last, and start -1 searches from the top.
int vxListBox::FindString(int start, const char* text) {
    return VX_SEND(LB_FINDSTRING, start, reinterpret_cast<LPARAM>(text));
}
int vxListBox::SelectString(int start, const char* text) {
    return VX_SEND(LB_SELECTSTRING, start, reinterpret_cast<LPARAM>(text));
}
int vxListBox::GetFirstVisible() {
    return VX_SEND(LB_GETTOPINDEX, 0, 0);
}
int vxListBox::SetFirstVisible(int index) {
    return VX_SEND(LB_SETTOPINDEX, index, 0);
}
// Painting stays off until RedrawOn; this is a switch, not a count, so calls do not nest.
void vxListBox::RedrawOff() {
    VX_SEND(WM_SETREDRAW, FALSE, 0);
}
void vxListBox::RedrawOn() {
    VX_SEND(WM_SETREDRAW, TRUE, 0);
}

// Sends the message itself because VX_SEND would cut a 64-bit pointer to int. A bad index comes
// back as LB_ERR, that is, all bits set.
ULONG_PTR vxListBox::GetItemData(int index) {
    return NeedWindow() ? static_cast<ULONG_PTR>(
                              ::SendMessageA(hwnd_, LB_GETITEMDATA, static_cast<WPARAM>(index), 0))
                        : 0;
}

int vxListBox::SetItemData(int index, ULONG_PTR data) {
    return VX_SEND(LB_SETITEMDATA, index, static_cast<LPARAM>(data));
}

vxMultiListBox::vxMultiListBox(vxApp* app, vxWindow* parent, int id, prPoint position,
                               prDimension size)
    : vxListBox(app, parent, id, position, size) {
    attributes_.style |= LBS_MULTIPLESEL;
}

vxMultiListBox::vxMultiListBox(vxApp* app, vxDialogWindow* dialog, int id)
    : vxListBox(app, dialog, id) {}

int vxMultiListBox::GetSelCount() {
    return VX_SEND(LB_GETSELCOUNT, 0, 0);
}

int vxMultiListBox::GetSelEntries(int max, int* out) {
    // A negative max would turn into a huge WPARAM and let the list write past the end of out.
    if (!out || max <= 0)
        return 0;
    return VX_SEND(LB_GETSELITEMS, max, reinterpret_cast<LPARAM>(out));
}

// Index -1 in LB_SETSEL addresses all items, which does the clearing. A null indexes or a count of
// 0 therefore just leaves nothing selected.
void vxMultiListBox::SetSelEntries(int count, const int* indexes) {
    if (!NeedWindow())
        return;
    ::SendMessageA(hwnd_, LB_SETSEL, FALSE, -1);
    for (int i = 0; indexes && i < count; ++i)
        ::SendMessageA(hwnd_, LB_SETSEL, TRUE, indexes[i]);
}

vxEMultiListBox::vxEMultiListBox(vxApp* app, vxWindow* parent, int id, prPoint position,
                                 prDimension size)
    : vxMultiListBox(app, parent, id, position, size) {
    attributes_.style |= LBS_EXTENDEDSEL;
}

vxEMultiListBox::vxEMultiListBox(vxApp* app, vxDialogWindow* dialog, int id)
    : vxMultiListBox(app, dialog, id) {}

vxMColListBox::vxMColListBox(vxApp* app, vxWindow* parent, int id, prPoint position,
                             prDimension size)
    : vxEMultiListBox(app, parent, id, position, size) {
    // Base constructors run first, so the bits add up: 0xA00003 from vxListBox, then 0x8, 0x800
    // and 0x200 here, giving 0xA00A0B.
    attributes_.style |= LBS_MULTICOLUMN;
}

vxMColListBox::vxMColListBox(vxApp* app, vxDialogWindow* dialog, int id)
    : vxEMultiListBox(app, dialog, id) {}

// ---- combo boxes ------------------------------------------------------------------------

vxComboBox::vxComboBox(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size)
    : vxTextControl(app, parent, id, position, size) {
    attributes_.style |= kComboStyle;
}

vxComboBox::vxComboBox(vxApp* app, vxDialogWindow* dialog, int id)
    : vxTextControl(app, dialog, id) {}

int vxComboBox::Create() {
    // WinInit waits until the edit wrapper exists.
    int wininit = wininit_on_create_;
    // Switched off for the base Create; the caller's setting is put back below on success and
    // failure alike.
    wininit_on_create_ = 0;
    int ok = vxTextControl::Create();
    // The plain combo style gives 0x200102 & 3 = 2 (CBS_DROPDOWN) and gets a wrapper;
    // vxDropDownList gives 3 and gets none.
    DWORD type = attributes_.style & kComboTypeMask;
    // Only combos with an edit part (simple and drop-down) get a wrapper.
    if (ok && !edit_ && (type == CBS_SIMPLE || type == CBS_DROPDOWN)) {
        edit_ = new vxComboBoxEdit(app_, this);
        if (!edit_ || !edit_->Create())
            ok = 0;
    }
    wininit_on_create_ = wininit;
    if (!ok)
        return 0;
    if (wininit) {
        vxEvent none;
        WinInit(none);
    }
    return 1;
}

// F1 in the edit part makes MsgFilterHook ask the combo about the edit. The argument is ignored
// and the combo names itself to its own parent, so that parent sees one control.
int vxComboBox::ControlHelp(vxControl*) {
    return parent_ ? vxRunTime::ControlHelp(parent_, this) : 0;
}

int vxComboBox::AddString(const char* text) {
    return VX_SEND(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
int vxComboBox::DeleteString(int index) {
    return VX_SEND(CB_DELETESTRING, index, 0);
}
int vxComboBox::InsertString(int index, const char* text) {
    return VX_SEND(CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text));
}
int vxComboBox::SetSel(int index) {
    return VX_SEND(CB_SETCURSEL, index, 0);
}
int vxComboBox::GetSel() {
    return NeedWindow() ? static_cast<int>(::SendMessageA(hwnd_, CB_GETCURSEL, 0, 0)) : CB_ERR;
}

int vxComboBox::GetString(int index, char* buffer, unsigned size) {
    if (!NeedWindow()) {
        if (buffer && size)
            buffer[0] = 0;
        return CB_ERR;
    }
    return BoundedItemText(hwnd_, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, buffer, size, CB_ERR);
}

// Reads the selected list item, not text typed into the edit part.
int vxComboBox::GetSelString(char* buffer, unsigned size) {
    return GetString(GetSel(), buffer, size);
}
int vxComboBox::GetStringLen(int index) {
    return VX_SEND(CB_GETLBTEXTLEN, index, 0);
}
int vxComboBox::GetCount() {
    return VX_SEND(CB_GETCOUNT, 0, 0);
}
int vxComboBox::FindString(int start, const char* text) {
    return VX_SEND(CB_FINDSTRING, start, reinterpret_cast<LPARAM>(text));
}
// Unlike FindString, this also selects the match and copies it to the edit part.
int vxComboBox::SelectString(int start, const char* text) {
    return VX_SEND(CB_SELECTSTRING, start, reinterpret_cast<LPARAM>(text));
}
void vxComboBox::RedrawOff() {
    VX_SEND(WM_SETREDRAW, FALSE, 0);
}
void vxComboBox::RedrawOn() {
    VX_SEND(WM_SETREDRAW, TRUE, 0);
}

// Bypasses VX_SEND to keep all pointer bits, as the list box does.
ULONG_PTR vxComboBox::GetItemData(int index) {
    return NeedWindow() ? static_cast<ULONG_PTR>(
                              ::SendMessageA(hwnd_, CB_GETITEMDATA, static_cast<WPARAM>(index), 0))
                        : 0;
}

int vxComboBox::SetItemData(int index, ULONG_PTR data) {
    return VX_SEND(CB_SETITEMDATA, index, static_cast<LPARAM>(data));
}

vxDropDownList::vxDropDownList(vxApp* app, vxWindow* parent, int id, prPoint position,
                               prDimension size)
    : vxComboBox(app, parent, id, position, size) {
    // Replaces the type instead of adding to it: 0x200102 becomes 0x200100, then 0x200103. Create
    // then makes no wrapper and GetEdit stays null.
    attributes_.style = (attributes_.style & ~kComboTypeMask) | CBS_DROPDOWNLIST;
}

vxDropDownList::vxDropDownList(vxApp* app, vxDialogWindow* dialog, int id)
    : vxComboBox(app, dialog, id) {}

// Position and size are zero because Create binds to the edit window the combo already has.
vxComboBoxEdit::vxComboBoxEdit(vxApp* app, vxComboBox* combo)
    : vxSingleLineEdit(app, combo, combo->GetControlId(), prPoint(0, 0), prDimension(0, 0), 0) {}

vxComboBoxEdit::~vxComboBoxEdit() {
    // Subclassing is undone while hwnd_ still names the edit; only then is the association
    // dropped.
    Unsubclass();
    if (hwnd_)
        Disassociate();
}

int vxComboBoxEdit::Create() {
    HWND combo = parent_ ? parent_->Handle() : nullptr;
    // The combo's edit child (the list of a simple combo is a child as well).
    HWND edit = nullptr;
    for (HWND child = combo ? ::GetWindow(combo, GW_CHILD) : nullptr; child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Longer class names are cut to 7 characters, which cannot produce a false match with the
        // four letters of "Edit".
        char name[8] = "";
        ::GetClassNameA(child, name, sizeof name);
        if (std::strcmp(name, "Edit") == 0) {
            edit = child;
            break;
        }
    }
    VX_ASSERT(edit, "hwnd", kModule);
    // A wrapper that already holds a window is refused too, so it is not bound twice.
    if (!edit || hwnd_)
        return 0;
    return Bind(edit);
}

// ---- scroll bars ------------------------------------------------------------------------

vxScrollBar::vxScrollBar(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size)
    : vxControl(app, parent, id, position, size) {}

vxScrollBar::vxScrollBar(vxApp* app, vxDialogWindow* dialog, int id) : vxControl(app, dialog, id) {}

// For SB_HORZ or SB_VERT hwnd_ will be the window itself, and kind_ tells the scroll functions
// which of its bars is meant.
vxScrollBar::vxScrollBar(vxApp* app, vxWindow* window, int kind)
    : vxControl(app, window), kind_(kind) {}

// A window's own bar lets go of the window's handle, so deleting the bar
// neither destroys nor disassociates the window.
vxScrollBar::~vxScrollBar() {
    // Runs before the base destructors, which then find no handle to act on.
    if (kind_ != kControl)
        hwnd_ = nullptr;
}

int vxScrollBar::Create() {
    if (kind_ == kControl)
        return vxControl::Create();
    // The parent's window must exist by now, otherwise Create answers 0.
    hwnd_ = parent_ ? parent_->Handle() : nullptr;
    return hwnd_ != nullptr;
}

// Uses ShowScrollBar because hwnd_ may be the whole window, which ShowWindow would show or hide
// along with the bar.
void vxScrollBar::Show() {
    if (NeedWindow())
        ::ShowScrollBar(hwnd_, kind_, TRUE);
}
void vxScrollBar::Hide() {
    if (NeedWindow())
        ::ShowScrollBar(hwnd_, kind_, FALSE);
}

int vxScrollBar::GetThumbPos() {
    return NeedWindow() ? ::GetScrollPos(hwnd_, kind_) : 0;
}

void vxScrollBar::SetThumbPos(int position, int redraw) {
    if (NeedWindow())
        ::SetScrollPos(hwnd_, kind_, position, redraw);
}

// Answers (0, 0) when there is no window.
prRange vxScrollBar::GetRange() {
    int lo = 0, hi = 0;
    if (NeedWindow())
        ::GetScrollRange(hwnd_, kind_, &lo, &hi);
    return prRange(lo, hi);
}

// Equal minimum and maximum hide a window's own bar.
void vxScrollBar::SetRange(prRange range, int redraw) {
    if (NeedWindow())
        ::SetScrollRange(hwnd_, kind_, range.minimum, range.maximum, redraw);
}

// The caller must fill in cbSize and fMask first.
int vxScrollBar::GetScrollInformation(SCROLLINFO* info) {
    return NeedWindow() && info ? ::GetScrollInfo(hwnd_, kind_, info) : 0;
}

// Answers the resulting thumb position, so 0 can mean position 0 as well as no window or a null
// info.
int vxScrollBar::SetScrollInformation(SCROLLINFO* info, int redraw) {
    return NeedWindow() && info ? ::SetScrollInfo(hwnd_, kind_, info, redraw) : 0;
}

vxHorzScrollBar::vxHorzScrollBar(vxApp* app, vxWindow* parent, int id, prPoint position,
                                 prDimension size)
    : vxScrollBar(app, parent, id, position, size) {
    // SBS_TOPALIGN gives the bar the system's standard height at the top of the given rectangle;
    // SBS_LEFTALIGN does the same for the width of a vertical bar.
    attributes_.style |= SBS_HORZ | SBS_TOPALIGN;
}

vxHorzScrollBar::vxHorzScrollBar(vxApp* app, vxDialogWindow* dialog, int id)
    : vxScrollBar(app, dialog, id) {}

vxVertScrollBar::vxVertScrollBar(vxApp* app, vxWindow* parent, int id, prPoint position,
                                 prDimension size)
    : vxScrollBar(app, parent, id, position, size) {
    attributes_.style |= SBS_VERT | SBS_LEFTALIGN;
}

vxVertScrollBar::vxVertScrollBar(vxApp* app, vxDialogWindow* dialog, int id)
    : vxScrollBar(app, dialog, id) {}
