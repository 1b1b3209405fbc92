/*
 * Keeps the rows of an owner-drawn list box in rows_ and paints them from there, while the list
 * box holds one entry per row for scrolling and selection. Entry i of the list box and rows_[i]
 * must stay the same row, so InsertString, DeleteString and Reset change both. Row lookups read
 * rows_ alone and need no window; selections live only in the list box, whose style decides
 * between the single and multiple selection messages.
 */
#include "outside/lsth/lhlist.h"

#include <cstring>

#include "core/runtime/collate.h"

namespace {

constexpr int kIndentStep = 16;
constexpr int kLeftMargin = 2;

}  // namespace

lhListHandler::lhListHandler(vxApp* app, vxDialogWindow* dialog, int id)
    : vxListBox(app, dialog, id) {}

lhListHandler::lhListHandler(vxApp* app, vxWindow* parent, int id, prPoint position,
                             prDimension size)
    : vxListBox(app, parent, id, position, size) {}

lhListHandler::~lhListHandler() {
    if (bold_)
        ::DeleteObject(bold_);
}

int lhListHandler::AddString(int kind, int indent, const char* text, uptr data) {
    return InsertString(-1, kind, indent, text, data);
}

int lhListHandler::InsertString(int index, int kind, int indent, const char* text, uptr data) {
    if (!NeedWindow())
        return -1;
    if (index < 0 || index > Count())
        index = Count();
    // The rows are the handler's; the list box holds a placeholder per row,
    // or, when its style keeps strings, the row's text (so that other
    // programs, such as tests, can read the rows).
    const bool strings = (::GetWindowLongA(hwnd_, GWL_STYLE) & LBS_HASSTRINGS) != 0;
    // LB_INSERTSTRING keeps the given place even in a sorted list box, unlike LB_ADDSTRING, so
    // index holds for rows_ too. The list box goes first: if it refuses, rows_ is still unchanged
    // and both stay in step.
    LRESULT at = ::SendMessageA(hwnd_, LB_INSERTSTRING, static_cast<WPARAM>(index),
                                strings ? reinterpret_cast<LPARAM>(text ? text : "") : 0);
    if (at < 0)
        return -1;
    rows_.insert(rows_.begin() + index,
                 Row{static_cast<unsigned char>(kind), static_cast<unsigned char>(indent),
                     text ? text : "", data});
    return index;
}

int lhListHandler::GetString(int index, char* buffer, unsigned size, int* kind, int* indent) {
    if (buffer && size)
        buffer[0] = '\0';
    if (index < 0 || index >= Count())
        return -1;
    const Row& row = rows_[static_cast<std::size_t>(index)];
    if (kind)
        *kind = row.kind;
    if (indent)
        *indent = row.indent;
    // A caller may want only the kind or indent; the answer is then 0, not the text length.
    if (!buffer || size == 0)
        return 0;
    // A text of 10 characters and a size of 8 give n = 7, leaving room for the terminator; size is
    // at least 1 here, so size - 1 cannot wrap.
    std::size_t n = row.text.size() < size - 1 ? row.text.size() : size - 1;
    std::memcpy(buffer, row.text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

uptr lhListHandler::GetData(int index) {
    return index >= 0 && index < Count() ? rows_[static_cast<std::size_t>(index)].data : 0;
}

int lhListHandler::DeleteString(int index) {
    if (index < 0 || index >= Count() || !NeedWindow())
        return -1;
    rows_.erase(rows_.begin() + index);
    ::SendMessageA(hwnd_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    return Count();
}

void lhListHandler::Reset() {
    rows_.clear();
    if (hwnd_)
        ::SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
}

int lhListHandler::FindPrefix(int start, const char* prefix) {
    const int n = Count();
    if (!prefix || n == 0)
        return -1;
    const std::size_t length = std::strlen(prefix);
    for (int k = 1; k <= n; ++k) {
        // With 5 rows and start 3 the order is 4, 0, 1, 2, 3, so the start row is tried last and
        // can match again; start -1 begins at row 0.
        int i = ((start < 0 ? -1 : start) + k) % n;
        const std::string& text = rows_[static_cast<std::size_t>(i)].text;
        if (text.size() < length)
            continue;
        bool same = true;
        for (std::size_t c = 0; c < length && same; ++c)
            same = CharToUpper(text[c]) == CharToUpper(prefix[c]);
        if (same)
            return i;
    }
    return -1;
}

bool lhListHandler::MultipleSelection() {
    return hwnd_ && (::GetWindowLongA(hwnd_, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
}

std::vector<int> lhListHandler::GetSelections() {
    std::vector<int> selected;
    if (!hwnd_)
        return selected;
    if (MultipleSelection()) {
        int count = static_cast<int>(::SendMessageA(hwnd_, LB_GETSELCOUNT, 0, 0));
        if (count > 0) {
            selected.resize(static_cast<std::size_t>(count));
            count = static_cast<int>(::SendMessageA(hwnd_, LB_GETSELITEMS, count,
                                                    reinterpret_cast<LPARAM>(selected.data())));
            selected.resize(static_cast<std::size_t>(count > 0 ? count : 0));
        }
    } else {
        LRESULT at = ::SendMessageA(hwnd_, LB_GETCURSEL, 0, 0);
        if (at >= 0)
            selected.push_back(static_cast<int>(at));
    }
    return selected;
}

void lhListHandler::Select(int index, bool on) {
    if (!hwnd_)
        return;
    if (MultipleSelection())
        ::SendMessageA(hwnd_, LB_SETSEL, on ? TRUE : FALSE, static_cast<LPARAM>(index));
    else
        ::SendMessageA(hwnd_, LB_SETCURSEL,
                       on ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1), 0);
}

void lhListHandler::ClearSelections() {
    if (!hwnd_)
        return;
    if (MultipleSelection())
        ::SendMessageA(hwnd_, LB_SETSEL, FALSE, -1);
    else
        ::SendMessageA(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void lhListHandler::SetSelEntries(int count, const int* indexes) {
    ClearSelections();
    // In a single-selection list each Select replaces the one before, so the last index wins; a
    // null indexes leaves just the clearing.
    for (int i = 0; i < count && indexes; ++i)
        Select(indexes[i], true);
}

void lhListHandler::RedrawOn() {
    vxListBox::RedrawOn();
    // Changes made with redrawing off were not painted, so the whole list box is marked for
    // repainting.
    if (hwnd_)
        ::InvalidateRect(hwnd_, nullptr, TRUE);
}

int lhListHandler::IndentX(int level) const {
    if (level < static_cast<int>(indents_.size()))
        return indents_[static_cast<std::size_t>(level)];
    // Levels past the table step on from its last entry: with positions 2 and 20, level 4 lies at
    // 20 + (4 - 1) * 16 = 68. With no table, level 2 lies at 2 + 2 * 16 = 34.
    int last = indents_.empty() ? kLeftMargin : indents_.back();
    int from = indents_.empty() ? 0 : static_cast<int>(indents_.size()) - 1;
    return last + (level - from) * kIndentStep;
}

HFONT lhListHandler::BoldFont() {
    if (!bold_) {
        // The bold copy is taken from the list box's font when the first header is drawn and then
        // kept. WM_GETFONT answers null when no font was set, hence the stock font.
        HFONT base = reinterpret_cast<HFONT>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0));
        LOGFONTA lf{};
        ::GetObjectA(base ? static_cast<HGDIOBJ>(base) : ::GetStockObject(DEFAULT_GUI_FONT),
                     sizeof lf, &lf);
        lf.lfWeight = FW_BOLD;
        bold_ = ::CreateFontIndirectA(&lf);
    }
    return bold_;
}

void lhListHandler::ODADrawEntire(DRAWITEMSTRUCT* d) {
    HDC dc = d->hDC;
    RECT r = d->rcItem;
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    ::SetBkColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    int index = static_cast<int>(d->itemID);
    // An itemID of -1, sent for an empty list box, becomes index -1 here, so only the background
    // and focus frame are drawn.
    if (index >= 0 && index < Count()) {
        const Row& row = rows_[static_cast<std::size_t>(index)];
        HGDIOBJ old = nullptr;
        if (row.kind == kGroupHeader)
            old = ::SelectObject(dc, BoldFont());
        std::vector<int> tabs = tabs_;
        int x = r.left + IndentX(row.indent);
        ::TabbedTextOutA(dc, x, r.top, row.text.c_str(), static_cast<int>(row.text.size()),
                         static_cast<int>(tabs.size()), tabs.empty() ? nullptr : tabs.data(),
                         r.left);
        // Puts the previous font back, as bold_ must not stay selected in a device context when
        // the destructor deletes it.
        if (old)
            ::SelectObject(dc, old);
    }
    if (d->itemState & ODS_FOCUS)
        ::DrawFocusRect(dc, &r);
}

void lhListHandler::ODAFocus(DRAWITEMSTRUCT* d) {
    ::DrawFocusRect(d->hDC, &d->rcItem);
}
