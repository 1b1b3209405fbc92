/*
 * Shows a list of known length whose row texts stay with the subclass, which is asked for a text
 * while its row is being drawn. count_ holds the wanted number of rows; it may be set before the
 * window exists and reaches the list box through ApplyCount, from WinInit or SetCount. With a
 * window present, GetCount and the selection methods ask the list box itself.
 */
#include "outside/lsth/lhkslist.h"

#include <cstring>

namespace {

// LBS_NODATA needs owner-drawn fixed rows and neither LBS_SORT nor LBS_HASSTRINGS, so these bits
// and the ones the constructor clears belong together.
constexpr DWORD kOwnStyle =
    WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_NODATA | LBS_NOINTEGRALHEIGHT;
constexpr unsigned kRowText = 512;

}  // namespace

lhKSListHandler::lhKSListHandler(vxApp* app, vxDialogWindow* dialog, int id, unsigned count,
                                 int last)
    : vxListBox(app, dialog, id), count_(count), last_(last) {}

lhKSListHandler::lhKSListHandler(vxApp* app, vxWindow* parent, int id, prPoint position,
                                 prDimension size, unsigned count, int last)
    : vxListBox(app, parent, id, position, size), count_(count), last_(last) {
    // No strings and no sorting: the rows are the owner's.
    attributes_.style &= ~static_cast<DWORD>(LBS_SORT | LBS_HASSTRINGS);
    attributes_.style |= kOwnStyle;
}

lhKSListHandler::~lhKSListHandler() = default;

int lhKSListHandler::WinInit(vxEvent& e) {
    // The base goes first; ApplyCount then hands over the count that was given before the list box
    // existed.
    const int answer = vxListBox::WinInit(e);
    ApplyCount();
    return answer;
}

void lhKSListHandler::SetCount(unsigned count) {
    count_ = count;
    ApplyCount();
}

void lhKSListHandler::ApplyCount() {
    if (!hwnd_)
        return;
    // LB_SETCOUNT fails with LB_ERR (-1) on a list box without LBS_NODATA, which leads to the
    // placeholder rows below.
    if (::SendMessageA(hwnd_, LB_SETCOUNT, count_, 0) >= 0)
        return;
    // A list box with data: one empty placeholder per row.
    ::SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
    for (unsigned i = 0; i < count_; ++i)
        ::SendMessageA(hwnd_, LB_ADDSTRING, 0, 0);
    ::SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

unsigned lhKSListHandler::GetCount() {
    if (!hwnd_)
        return count_;
    const LRESULT n = ::SendMessageA(hwnd_, LB_GETCOUNT, 0, 0);
    return n >= 0 ? static_cast<unsigned>(n) : 0;
}

bool lhKSListHandler::MultipleSelection() {
    return hwnd_ && (::GetWindowLongA(hwnd_, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
}

std::vector<int> lhKSListHandler::GetSelections() {
    std::vector<int> selected;
    if (!hwnd_)
        return selected;
    if (MultipleSelection()) {
        int count = static_cast<int>(::SendMessageA(hwnd_, LB_GETSELCOUNT, 0, 0));
        if (count > 0) {
            selected.resize(static_cast<std::size_t>(count));
            count = static_cast<int>(::SendMessageA(hwnd_, LB_GETSELITEMS, count,
                                                    reinterpret_cast<LPARAM>(selected.data())));
            // LB_GETSELITEMS answers how many indexes it wrote, so the vector is cut to that; a
            // negative error answer leaves it empty.
            selected.resize(static_cast<std::size_t>(count > 0 ? count : 0));
        }
    } else {
        const LRESULT at = ::SendMessageA(hwnd_, LB_GETCURSEL, 0, 0);
        if (at >= 0)
            selected.push_back(static_cast<int>(at));
    }
    return selected;
}

void lhKSListHandler::Select(int row, bool on) {
    if (!hwnd_)
        return;
    if (MultipleSelection())
        ::SendMessageA(hwnd_, LB_SETSEL, on ? TRUE : FALSE, static_cast<LPARAM>(row));
    else
        ::SendMessageA(hwnd_, LB_SETCURSEL, on ? static_cast<WPARAM>(row) : static_cast<WPARAM>(-1),
                       0);
}

void lhKSListHandler::ClearSelections() {
    if (!hwnd_)
        return;
    if (MultipleSelection())
        ::SendMessageA(hwnd_, LB_SETSEL, FALSE, -1);
    else
        ::SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void lhKSListHandler::ODADrawEntire(DRAWITEMSTRUCT* d) {
    HDC dc = d->hDC;
    RECT r = d->rcItem;
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    ::SetBkColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    // An empty list box with the focus asks for drawing with itemID -1; the two checks keep
    // GetRowText from being asked for a row that does not exist.
    if (d->itemID != static_cast<UINT>(-1) && d->itemID < GetCount()) {
        char text[kRowText] = "";
        GetRowText(d->itemID, text, sizeof text, 0, 0, 0);
        // Ends the text even if an override fills the whole buffer, since strlen below relies on a
        // terminator.
        text[sizeof text - 1] = '\0';
        std::vector<int> tabs = tabs_;
        ::TabbedTextOutA(dc, r.left + indent_, r.top, text, static_cast<int>(std::strlen(text)),
                         static_cast<int>(tabs.size()), tabs.empty() ? nullptr : tabs.data(),
                         r.left);
    }
    if (d->itemState & ODS_FOCUS)
        ::DrawFocusRect(dc, &r);
}

// DrawFocusRect inverts pixels, so the same call draws the frame when the focus arrives and erases
// it when the focus leaves.
void lhKSListHandler::ODAFocus(DRAWITEMSTRUCT* d) {
    ::DrawFocusRect(d->hDC, &d->rcItem);
}
