/*
 * Shows a window of rows out of a longer list that the subclass walks through, so that the list
 * box holds only a page of it. Keys, the scroll bar, the wheel and size changes lead to
 * ScrollForward, ScrollBack, FillList or a Fit, each run inside Moving, which keeps redrawing, the
 * scroll bar and the parent in step. lhUSWindow is handed this list as its row host, whose AddRow
 * and DropRow change the rows.
 */
#include "outside/lsth/lhuslist.h"

#include <algorithm>

namespace {

constexpr DWORD kOwnStyle =
    WS_BORDER | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
constexpr int kWheelLines = 3;

}  // namespace

lhUSListHandler::lhUSListHandler(vxApp* app, vxDialogWindow* dialog, int id, int flags)
    : lhListHandler(app, dialog, id), flags_(flags) {}

lhUSListHandler::lhUSListHandler(vxApp* app, vxWindow* parent, int id, prPoint position,
                                 prDimension size, int flags)
    : lhListHandler(app, parent, id, position, size), flags_(flags) {
    // The handler keeps the vertical bar; the rows are the owner's, unsorted.
    attributes_.style &= ~static_cast<DWORD>(LBS_SORT | WS_VSCROLL | LBS_MULTIPLESEL);
    attributes_.style |= kOwnStyle;
    // The flag acts only here; a dialog's list box keeps the selection style of its template.
    if (flags & kExtendedSelection)
        attributes_.style |= LBS_EXTENDEDSEL;
}

lhUSListHandler::~lhUSListHandler() = default;

int lhUSListHandler::WinInit(vxEvent& e) {
    const int answer = lhListHandler::WinInit(e);
    UpdateScrollBar();
    return answer;
}

int lhUSListHandler::PageSize() {
    if (!hwnd_)
        return 0;
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const LRESULT height = ::SendMessageA(hwnd_, LB_GETITEMHEIGHT, 0, 0);
    if (height <= 0)
        return 1;
    // A client height of 100 and rows of 16 give 6 whole rows; a box lower than one row still
    // counts as 1.
    return std::max(1, static_cast<int>((client.bottom - client.top) / height));
}

void lhUSListHandler::AddRow(bool atStart, const lhUSItem& item) {
    InsertString(atStart ? 0 : -1, item.kind, item.indent, item.text.c_str(), item.data);
}

void lhUSListHandler::DropRow(bool atStart) {
    const int index = atStart ? 0 : Count() - 1;
    if (index < 0)
        return;
    int kind = 0;
    // Kind and data are read first because DeleteString destroys the row; the owner gets its data
    // back only once the row is gone.
    GetString(index, nullptr, 0, &kind);
    const uptr data = GetData(index);
    DeleteString(index);
    DeleteAdditionalData(data, kind);
    if (atStart)
        RowsDiscardedAtStart();
}

void lhUSListHandler::ResetList() {
    // Every row's data goes back to the owner, window or not (a subclass's
    // destructor empties the list after the window is gone).
    const int n = Count();
    // The rows are copied out so that the list is already empty when DeleteAdditionalData runs,
    // and no row still holds data the owner may free.
    std::vector<std::pair<uptr, int>> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        int kind = 0;
        GetString(i, nullptr, 0, &kind);
        rows.emplace_back(GetData(i), kind);
    }
    Reset();
    for (const auto& [data, kind] : rows)
        DeleteAdditionalData(data, kind);
    if (n)
        RowsDiscardedAtStart();
    UpdateScrollBar();
}

void lhUSListHandler::UpdateScrollBar() {
    if (!hwnd_)
        return;
    const prRange range = GetScrollRange();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
    info.nMin = range.minimum;
    info.nMax = std::max(range.minimum, range.maximum);
    // With page 0 the thumb can reach nMax itself, so a range of 0 to 99 can be dragged to 99.
    info.nPage = 0;
    info.nPos = Count() ? std::clamp(GetScrollPosition(), info.nMin, info.nMax) : info.nMin;
    ::SetScrollInfo(hwnd_, SB_VERT, &info, TRUE);
}

int lhUSListHandler::CaretIndex() {
    return hwnd_ ? static_cast<int>(::SendMessageA(hwnd_, LB_GETCARETINDEX, 0, 0)) : -1;
}

int lhUSListHandler::SelectedCount() {
    return static_cast<int>(GetSelections().size());
}

template <class Change>
int lhUSListHandler::Moving(Change change) {
    if (!hwnd_)
        return 0;
    const int selected = SelectedCount();
    RedrawOff();
    // Once the rows have changed, the list box is put back to top index 0, since scrolling is done
    // by exchanging rows, not by the list box.
    const int answer = change();
    ::SendMessageA(hwnd_, LB_SETTOPINDEX, 0, 0);
    RedrawOn();
    UpdateScrollBar();
    // A selected row scrolled away: the selection changed without a click.
    if (SelectedCount() != selected && ::GetParent(hwnd_))
        ::SendMessageA(::GetParent(hwnd_), WM_COMMAND,
                       MAKEWPARAM(::GetDlgCtrlID(hwnd_), LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(hwnd_));
    return answer;
}

int lhUSListHandler::FillList(bool backToo) {
    return Moving([this, backToo] {
        // The rows go without a notice each: the fill replaces them all.
        ResetList();
        const int n = lhUSWindow::Fill(*this, PageSize(), backToo);
        if (n && (flags_ & kSelectFirstOnFill))
            Select(0, true);
        return n;
    });
}

int lhUSListHandler::ScrollForward(int n) {
    return Moving([this, n] { return lhUSWindow::ScrollForward(*this, n, PageSize()); });
}

int lhUSListHandler::ScrollBack(int n) {
    return Moving([this, n] { return lhUSWindow::ScrollBack(*this, n, PageSize()); });
}

void lhUSListHandler::JumpTo(int position) {
    // ThumbMoved comes first: FillList empties the list, and an empty list is loaded from the
    // owner's current place. Filling backwards too gives a full window when the jump lands near
    // the end.
    ThumbMoved(position);
    FillList(true);
}

int lhUSListHandler::KeyDown(vxKeyEvent& e) {
    // The window moves first, the caret staying on its row; the list box
    // then moves the caret and the selection as for any list (and tells the
    // parent).
    const int last = Count() - 1;
    const int caret = CaretIndex();
    const int page = std::max(1, PageSize() - 1);
    int moved = 0;
    switch (e.Keycode()) {
        case VK_DOWN:
            if (caret == last)
                moved = -ScrollForward(1);
            break;
        case VK_UP:
            if (caret == 0)
                moved = ScrollBack(1);
            break;
        case VK_NEXT:
            if (caret == last)
                moved = -ScrollForward(page);
            break;
        case VK_PRIOR:
            if (caret == 0)
                moved = ScrollBack(page);
            break;
        case VK_HOME:
            JumpTo(GetScrollRange().minimum);
            break;
        case VK_END:
            JumpTo(GetScrollRange().maximum);
            break;
        default:
            break;
    }
    if (moved && caret >= 0) {
        // With 10 rows and the caret on 9, Down loads one row and moved is -1: the caret's row is
        // now 8, and the list box's own Down then takes it to 9, the new row.
        const int at = std::clamp(caret + moved, 0, std::max(0, Count() - 1));
        ::SendMessageA(hwnd_, LB_SETCARETINDEX, static_cast<WPARAM>(at), FALSE);
    }
    return 0;
}

int lhUSListHandler::VertScroll(vxScrollEvent& e) {
    if (e.GetScrollBar())
        return 0;
    const int page = std::max(1, PageSize() - 1);
    switch (e.GetScrollType()) {
        case SB_LINEDOWN:
            ScrollForward(1);
            break;
        case SB_LINEUP:
            ScrollBack(1);
            break;
        case SB_PAGEDOWN:
            ScrollForward(page);
            break;
        case SB_PAGEUP:
            ScrollBack(page);
            break;
        case SB_TOP:
            JumpTo(GetScrollRange().minimum);
            break;
        case SB_BOTTOM:
            JumpTo(GetScrollRange().maximum);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The 32-bit track position: an index has more entries than
            // the message's 16 bits hold.
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            ::GetScrollInfo(hwnd_, SB_VERT, &info);
            // During a drag only the thumb follows; rows are loaded at SB_THUMBPOSITION, when it
            // is released.
            if (e.GetScrollType() == SB_THUMBTRACK)
                ::SetScrollPos(hwnd_, SB_VERT, info.nTrackPos, TRUE);
            else
                JumpTo(info.nTrackPos);
            break;
        }
        default:
            break;
    }
    return 1;
}

int lhUSListHandler::WheelLines(short delta) {
    // Fine wheels send parts of a notch (WHEEL_DELTA, 120), which add up here: two deltas of 60
    // give 0 and then 3 lines. A delta of -180 gives -3 lines and leaves -60 for the next call.
    wheel_rest_ += delta;
    const int notches = wheel_rest_ / WHEEL_DELTA;
    wheel_rest_ -= notches * WHEEL_DELTA;
    return notches * kWheelLines;
}

vxResult lhUSListHandler::Dispatch(vxEvent& e) {
    switch (e.message) {
        case WM_MOUSEWHEEL: {
            // The delta is signed, so the high word must go through short; positive means away
            // from the user and scrolls back.
            const int lines = WheelLines(static_cast<short>(HIWORD(e.wParam)));
            if (lines > 0)
                ScrollBack(lines);
            else if (lines < 0)
                ScrollForward(-lines);
            return vxResult{1, 0};
        }
        case WM_SIZE: {
            const vxResult r = lhListHandler::Dispatch(e);
            // An empty list is not filled by a size change, and nothing is redone when the row
            // count already matches the new height.
            if (hwnd_ && Count() > 0 && Count() != PageSize())
                Moving([this] {
                    lhUSWindow::Fit(*this, PageSize());
                    return 0;
                });
            return r;
        }
        default:
            return lhListHandler::Dispatch(e);
    }
}
