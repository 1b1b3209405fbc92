/*
 * Keeps a scrolling list of items, one per row with at most one row selected, and draws it on a
 * device. own_ owns the items given to AppendRow while rows_ points at the ones shown, so rows can
 * be hidden or reordered without destroying items. top_ and selected_ are row numbers in rows_, so
 * Reset and SetRows must adjust them when rows_ changes. Up, down, page and mouse input moves them
 * through Select and SetTopRow, which limit them to existing rows and repaint.
 */
#include "outside/text/tdlist.h"

#include <algorithm>

namespace {

constexpr int cTEXT_GAP = 4;  // between the last icon and the text

}  // namespace

tdListItemInfo::tdListItemInfo() {
    buffer_.SetFgColour(tdColour(0));
    buffer_.SetBgColour(tdColour(0xFFFFFF));
}

tdList::tdList(tdDevice& device, const tdFont& font) : device_(&device) {
    info_.GetBuffer().SetFont(font);
}

tdList::~tdList() = default;

// Searches from the first row; cNONE for an item not shown is how SetRows notices that the
// selection has gone.
unsigned tdList::RowOf(const tdListItem* item) const {
    for (unsigned i = 0; i < rows_.size(); ++i)
        if (rows_[i] == item)
            return i;
    return cNONE;
}

tdListItem* tdList::AppendRow(std::unique_ptr<tdListItem> item) {
    // The plain pointer is taken before the move empties item. It stays valid as own_ grows, since
    // only the unique_ptrs are moved.
    tdListItem* raw = item.get();
    own_.push_back(std::move(item));
    rows_.push_back(raw);
    UpdateScrollBar();
    device_->Invalidate(nullptr);
    return raw;
}

void tdList::Reset() {
    // Remembered before clearing, so that SelectionsChanged runs only when a selection was lost,
    // and last, once the list is already empty.
    const bool had = HasSelection();
    rows_.clear();
    own_.clear();
    selected_ = cNONE;
    top_ = 0;
    UpdateScrollBar();
    device_->Invalidate(nullptr);
    if (had)
        SelectionsChanged();
}

void tdList::SetRows(std::vector<tdListItem*> rows) {
    // The selected item is fetched before rows_ is replaced, because its row number means nothing
    // in the new rows. An item that moves from row 5 to row 3 stays selected without a
    // SelectionsChanged; that call comes only when the item is no longer shown.
    tdListItem* selected = GetSelected();
    rows_ = std::move(rows);
    selected_ = selected ? RowOf(selected) : cNONE;
    top_ = std::min(top_, LastTop());
    UpdateScrollBar();
    device_->Invalidate(nullptr);
    if (selected && selected_ == cNONE)
        SelectionsChanged();
}

void tdList::Select(unsigned row) {
    if (row != cNONE && row >= rows_.size())
        row = rows_.empty() ? cNONE : (unsigned)rows_.size() - 1;
    // Scrolling comes before the equality test, so selecting the current row again still brings it
    // back into view.
    if (row != cNONE)
        EnsureVisible(row);
    if (row == selected_)
        return;
    const unsigned old = selected_;
    // Set before the redraws, because DrawRow compares each row with selected_ to choose its
    // colours.
    selected_ = row;
    if (old != cNONE)
        RedrawRow(old);
    if (row != cNONE)
        RedrawRow(row);
    SelectionsChanged();
}

unsigned tdList::AddBitmap(std::unique_ptr<tdBitmap> bitmap) {
    bitmaps_.push_back(std::move(bitmap));
    return (unsigned)bitmaps_.size() - 1;
}

const tdBitmap* tdList::GetBitmap(int index) const {
    return index >= 0 && (unsigned)index < bitmaps_.size() ? bitmaps_[index].get() : nullptr;
}

void tdList::SetCursor(unsigned kind, tdCursor* cursor) {
    if (kind < cCURSORS)
        cursors_[kind] = cursor;
}

void tdList::UseCursor(unsigned kind) {
    if (tdCursor* c = GetCursor(kind))
        device_->SetCursor(c);
}

// The widest bitmap sets one slot width for all rows, so icons in the same position line up at
// equal depth.
int tdList::IconWidth() const {
    int width = 0;
    for (const auto& b : bitmaps_)
        if (b)
            width = std::max(width, (int)b->GetSize().width);
    return width;
}

int tdList::RowHeight() {
    tdActivateDevice active(*device_);
    const tdTextBuffer& look = info_.GetBuffer();
    int height = device_->GetMetrics(look.GetFont(look.GetCurrentFont())).height;
    for (const auto& b : bitmaps_)
        if (b)
            height = std::max(height, (int)b->GetSize().height);
    // At least 1, because VisibleRows and HitTest divide by it.
    return height > 0 ? height : 1;
}

// Counts whole rows only: an area 105 high with rows of 20 holds 5. An area lower than one row
// still counts as 1.
unsigned tdList::VisibleRows() {
    const int rows = device_->GetArea().Height() / RowHeight();
    return rows > 0 ? (unsigned)rows : 1;
}

// The largest top row that leaves no empty space below: 12 rows with 5 visible give 7, and a list
// that fits gives 0.
unsigned tdList::LastTop() {
    const unsigned visible = VisibleRows();
    return rows_.size() > visible ? (unsigned)rows_.size() - visible : 0;
}

void tdList::SetTopRow(unsigned row) {
    row = std::min(row, LastTop());
    if (row == top_)
        return;
    top_ = row;
    UpdateScrollBar();
    device_->Invalidate(nullptr);
}

// Scrolls no further than needed: with top_ 0 and 5 rows visible, row 9 moves the top to 5 and so
// appears last.
void tdList::EnsureVisible(unsigned row) {
    const unsigned visible = VisibleRows();
    if (row < top_)
        SetTopRow(row);
    else if (row >= top_ + visible)
        SetTopRow(row + 1 - visible);
}

void tdList::UpdateScrollBar() {
    // The range ends at LastTop, not at the row count, so a position is a top row and
    // GotoVertScrollBarPos can hand it on unchanged.
    device_->SetVertScrollBar((long)top_, 0, (long)LastTop(), (long)VisibleRows());
}

void tdList::Redraw(const prRectangle* area) {
    tdActivateDevice active(*device_);
    const prRectangle all = device_->GetArea();
    const prRectangle paint = area ? area->Intersect(all) : all;
    const int height = RowHeight();
    int y = all.top;
    // y advances past rows outside paint too, keeping later rows in place; a row cut off by the
    // bottom edge is still drawn.
    for (unsigned row = top_; row < rows_.size() && y < all.bottom; ++row, y += height)
        if (y + height > paint.top && y < paint.bottom)
            DrawRow(row, y, height);
    // Fills what lies below the last row, so rows that have been removed do not stay on the
    // screen.
    if (y < paint.bottom)
        device_->FillRect(prRectangle(all.left, std::max(y, paint.top), all.right, paint.bottom),
                          background_);
}

void tdList::RedrawRow(unsigned row) {
    if (row < top_ || row >= top_ + VisibleRows() || row >= rows_.size())
        return;
    tdActivateDevice active(*device_);
    const int height = RowHeight();
    DrawRow(row, device_->GetArea().top + (int)(row - top_) * height, height);
}

// Relies on Redraw and RedrawRow having activated the device. The horizontal layout, depth times
// indent_ and then one slot width for each slot that has a bitmap, is repeated in HitTest; the two
// must change together or clicks would miss the icons.
void tdList::DrawRow(unsigned row, int y, int height) {
    const prRectangle all = device_->GetArea();
    const tdListItem& item = *rows_[row];
    const tdTextBuffer& look = info_.GetBuffer();
    const tdFont& font = look.GetFont(look.GetCurrentFont());
    device_->FillRect(prRectangle(all.left, y, all.right, y + height), background_);
    int x = all.left + (int)item.GetDepth() * indent_;
    const int slot_width = IconWidth();
    for (unsigned slot = 0; slot < tdListItem::cICON_SLOTS; ++slot) {
        if (const tdBitmap* b = GetBitmap(item.GetIcon(slot))) {
            device_->DrawBitmap(*b, x, y + (height - b->GetSize().height) / 2, background_);
            x += slot_width;
        }
    }
    x += cTEXT_GAP;
    const std::string& text = item.GetText();
    const int width =
        device_->GetTextWidth(font, text.data(), (unsigned)text.size(), look.GetCharSet());
    tdColour fg = look.GetFgColour();
    tdColour bg = look.GetBgColour();
    if (row == selected_) {
        // Highlighted with the focus; framed in grey text without it.
        if (focus_) {
            bg = info_.GetHighlightColour();
            fg = tdColour(0xFFFFFF);
        } else {
            fg = info_.GetGreyTextColour();
        }
    }
    const int text_y = y + (height - device_->GetMetrics(font).height) / 2;
    device_->FillRect(prRectangle(x - 2, y, x + width + 2, y + height), bg);
    device_->DrawText(font, fg, bg, x, text_y, text.data(), (unsigned)text.size(),
                      look.GetCharSet());
}

void tdList::Resize() {
    // A taller window lowers LastTop: with 12 rows and top_ 7, growing from 5 to 8 visible rows
    // moves the top to 4.
    top_ = std::min(top_, LastTop());
    UpdateScrollBar();
    device_->Invalidate(nullptr);
}

unsigned tdList::HitTest(prPoint p, unsigned& slot) {
    slot = cNONE;
    const prRectangle all = device_->GetArea();
    // Points above the area must leave here: the division rounds toward zero, so -3 / 20 would
    // otherwise hit the top row.
    if (p.y < all.top)
        return cNONE;
    const unsigned row = top_ + (unsigned)((p.y - all.top) / RowHeight());
    if (row >= rows_.size())
        return cNONE;
    const tdListItem& item = *rows_[row];
    int x = all.left + (int)item.GetDepth() * indent_;
    const int slot_width = IconWidth();
    for (unsigned s = 0; s < tdListItem::cICON_SLOTS; ++s) {
        if (!GetBitmap(item.GetIcon(s)))
            continue;
        if (p.x >= x && p.x < x + slot_width)
            slot = s;
        x += slot_width;
    }
    return row;
}

int tdList::KeyDown(Key key) {
    if (rows_.empty())
        return 0;
    const unsigned last = (unsigned)rows_.size() - 1;
    // A page is one row less than the window shows, so one row of the old view stays in sight; it
    // is never below 1.
    const unsigned page = VisibleRows() > 1 ? VisibleRows() - 1 : 1;
    const unsigned at = selected_;
    switch (key) {
        case cKEY_UP:
            // With nothing selected, the movement starts at the top visible row. The test against
            // 0 keeps the unsigned row from wrapping.
            Select(at == cNONE ? top_ : (at > 0 ? at - 1 : 0));
            return 1;
        case cKEY_DOWN:
            Select(at == cNONE ? top_ : std::min(at + 1, last));
            return 1;
        case cKEY_HOME:
            Select(0);
            return 1;
        case cKEY_END:
            Select(last);
            return 1;
        case cKEY_PAGEUP:
            Select(at == cNONE ? top_ : (at > page ? at - page : 0));
            return 1;
        case cKEY_PAGEDOWN:
            Select(at == cNONE ? top_ : std::min(at + page, last));
            return 1;
        case cKEY_LEFT:
            return KeyLeft();
        case cKEY_RIGHT:
            return KeyRight();
        case cKEY_ENTER:
            if (at == cNONE)
                return 0;
            Activate();
            return 1;
    }
    return 0;
}

void tdList::MouseButtonDn(prPoint p) {
    unsigned slot = cNONE;
    const unsigned row = HitTest(p, slot);
    if (row == cNONE)
        return;
    // A nonzero answer from IconClicked uses up the click, and the selection stays as it was;
    // otherwise the click selects the row.
    if (slot != cNONE && IconClicked(row, slot))
        return;
    Select(row);
}

void tdList::MouseButtonDblClk(prPoint p) {
    unsigned slot = cNONE;
    const unsigned row = HitTest(p, slot);
    // A double click on an icon neither selects nor activates; only the rest of the row does.
    if (row == cNONE || slot != cNONE)
        return;
    Select(row);
    Activate();
}

void tdList::MouseMove(prPoint p) {
    unsigned slot = cNONE;
    const unsigned row = HitTest(p, slot);
    UseCursor(row != cNONE && slot != cNONE ? 1 : 0);
}

void tdList::FocusChange(int gained) {
    focus_ = gained;
    // DrawRow shows focus_ only on the selected row, so no other row needs repainting.
    if (selected_ != cNONE)
        RedrawRow(selected_);
}

void tdList::ScrollBy(int rows) {
    // Signed arithmetic lets a scroll above the first row come out negative and stop at 0;
    // SetTopRow limits the other end.
    const long top = (long)top_ + rows;
    SetTopRow(top < 0 ? 0 : (unsigned)top);
}

void tdList::GotoVertScrollBarPos(long pos) {
    SetTopRow(pos < 0 ? 0 : (unsigned)pos);
}

std::string tdList::GetSelectedText() const {
    const tdListItem* item = GetSelected();
    return item ? item->GetText() : std::string();
}
