// Lists of rows drawn on a device: each row a text after up to two icons
// (bitmaps of the list's table), indented by the row's depth. One row at a
// time is selected; the list scrolls by whole rows, answers the keys and
// mouse clicks the window control passes on and drives the device's
// vertical scroll bar. The logic is portable; tdWinListControl shows a list
// in a window.
//
// Subclasses are told of changes through two operations in this order:
// SelectionsChanged (the selected row changed, by the user or the program)
// and Activate (Enter or a double click on a row).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/text/tdbuffer.h"
#include "outside/text/tddevice.h"

class tdListItem {
  public:
    static constexpr unsigned cICON_SLOTS = 2;

    explicit tdListItem(std::string text = std::string()) : text_(std::move(text)) {}
    tdListItem(const tdListItem&) = delete;
    tdListItem& operator=(const tdListItem&) = delete;
    virtual ~tdListItem() = default;

    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    // The bitmap (an index in the list's table) drawn in a slot; -1 none.
    int GetIcon(unsigned slot) const { return slot < cICON_SLOTS ? icons_[slot] : -1; }
    void SetIcon(unsigned slot, int bitmap) {
        if (slot < cICON_SLOTS)
            icons_[slot] = bitmap;
    }
    // Rows are indented by their depth (tree lists).
    virtual unsigned GetDepth() const { return 0; }

  private:
    std::string text_;
    int icons_[cICON_SLOTS] = {-1, -1};
};

// How rows look: the text's font and colours in a text buffer's current
// look (its font, fg and bg), the selected row's background and the text
// colour of a selection while the list does not have the focus.
class tdListItemInfo {
  public:
    tdListItemInfo();
    tdTextBuffer& GetBuffer() { return buffer_; }
    const tdTextBuffer& GetBuffer() const { return buffer_; }
    tdColour& HighlightColour() { return highlight_; }
    tdColour& GreyTextColour() { return grey_; }
    tdColour GetHighlightColour() const { return highlight_; }
    tdColour GetGreyTextColour() const { return grey_; }

  private:
    tdTextBuffer buffer_;
    tdColour highlight_{0x800000};
    tdColour grey_{0x808080};
};

class tdList {
  public:
    // Keys the list answers (the window control maps the virtual keys).
    enum Key {
        cKEY_UP,
        cKEY_DOWN,
        cKEY_HOME,
        cKEY_END,
        cKEY_PAGEUP,
        cKEY_PAGEDOWN,
        cKEY_LEFT,
        cKEY_RIGHT,
        cKEY_ENTER
    };
    // Cursor kinds: 0 normal, 1 over an icon, 2 busy; 3 and up the owner's.
    static constexpr unsigned cCURSORS = 4;
    static constexpr unsigned cNONE = 0xFFFFFFFFu;

    tdList(tdDevice& device, const tdFont& font);
    tdList(const tdList&) = delete;
    tdList& operator=(const tdList&) = delete;

    // ---- virtual operations, in slot order ----------------------------------
    virtual ~tdList();
    // The selected row changed.
    virtual void SelectionsChanged() {}
    // Enter or a double click on the selected row.
    virtual void Activate() {}
    // A click on an icon slot of a row; non-zero when the subclass handled
    // it (the row is not selected then).
    virtual int IconClicked(unsigned row, unsigned slot) { return 0; }
    // Left and Right on the selected row (tree lists open and close).
    virtual int KeyLeft() { return 0; }
    virtual int KeyRight() { return 0; }

    // ---- rows -----------------------------------------------------------------
    unsigned CountRows() const { return (unsigned)rows_.size(); }
    int IsEmpty() const { return rows_.empty(); }
    tdListItem* GetRow(unsigned row) const { return row < rows_.size() ? rows_[row] : nullptr; }
    unsigned RowOf(const tdListItem* item) const;
    // A row of the list's own at the end (plain lists).
    tdListItem* AppendRow(std::unique_ptr<tdListItem> item);
    // Empties the list: every row goes, nothing is selected, the top row is
    // the first; repaints.
    virtual void Reset();

    // ---- selection --------------------------------------------------------
    unsigned GetSelectedRow() const { return selected_; }
    tdListItem* GetSelected() const { return GetRow(selected_); }
    int HasSelection() const { return selected_ != cNONE; }
    // Selects the row (cNONE: none), scrolls it into view, repaints and
    // calls SelectionsChanged when the selection changed.
    void Select(unsigned row);

    // ---- look --------------------------------------------------------------
    // The list owns its bitmaps; icons name them by their index.
    unsigned AddBitmap(std::unique_ptr<tdBitmap> bitmap);
    const tdBitmap* GetBitmap(int index) const;
    void SetBackground(tdColour colour) { background_ = colour; }
    tdColour GetBackground() const { return background_; }
    tdListItemInfo& GetInfo() { return info_; }
    void SetIndent(int pixels) { indent_ = pixels; }
    // Cursors are not owned.
    void SetCursor(unsigned kind, tdCursor* cursor);
    tdCursor* GetCursor(unsigned kind) const { return kind < cCURSORS ? cursors_[kind] : nullptr; }
    // Shows a cursor kind on the device.
    void UseCursor(unsigned kind);
    tdDevice& GetDevice() { return *device_; }

    // ---- view --------------------------------------------------------------
    int RowHeight();
    unsigned GetTopRow() const { return top_; }
    void SetTopRow(unsigned row);
    unsigned VisibleRows();
    // Paints the part of the window (null: all of it).
    void Redraw(const prRectangle* area);
    // Redraws one row.
    void RedrawRow(unsigned row);
    // The window's size changed.
    void Resize();
    // The row under a point (cNONE below the last) and the icon slot the
    // point lies on (cNONE: the text).
    unsigned HitTest(prPoint p, unsigned& slot);

    // ---- input ------------------------------------------------------------
    // Answers 1 when the key was used.
    int KeyDown(Key key);
    void MouseButtonDn(prPoint p);
    void MouseButtonDblClk(prPoint p);
    void MouseMove(prPoint p);
    void FocusChange(int gained);
    // Scroll bar moves: by rows, by pages, to a top row.
    void ScrollBy(int rows);
    void GotoVertScrollBarPos(long pos);
    // The selected row's text (the copy of a clipboard request).
    std::string GetSelectedText() const;

  protected:
    // The rows shown: subclasses with their own items (tree lists) set them;
    // the list keeps its selection on the same item where it can.
    void SetRows(std::vector<tdListItem*> rows);
    int IconWidth() const;

  private:
    void DrawRow(unsigned row, int y, int height);
    void UpdateScrollBar();
    void EnsureVisible(unsigned row);
    unsigned LastTop();

    tdDevice* device_;
    std::vector<std::unique_ptr<tdListItem>> own_;
    std::vector<tdListItem*> rows_;
    std::vector<std::unique_ptr<tdBitmap>> bitmaps_;
    tdListItemInfo info_;
    tdColour background_{0xFFFFFF};
    tdCursor* cursors_[cCURSORS] = {};
    unsigned selected_ = cNONE;
    unsigned top_ = 0;
    int indent_ = 16;
    int focus_ = 0;
};
