// A scrolling list over a list of unknown length (an index, the permuted
// term list): the list box holds only the rows that show, and the owner (a
// subclass) is asked for the row before the first and the row after the
// last as the user moves, for the scroll bar's range and position, and what
// to do when the thumb is moved. Keys (Up, Down, PgUp, PgDn at the window's
// ends, Home, End), the scroll bar and the mouse wheel move the window; a
// larger list box loads more rows. A row whose data the owner owns is
// handed back through DeleteAdditionalData when it is discarded.
//
// The list box of the template is owner-drawn with fixed rows and has no
// WS_VSCROLL: the handler keeps the vertical scroll bar itself (the list
// box's own would measure the few rows it holds). With LBS_HASSTRINGS the
// list box also holds the rows' texts, so other programs read them with
// LB_GETTEXT.
#pragma once

#include "outside/lsth/lhlist.h"
#include "outside/lsth/lhuswindow.h"
#include "prim/prgeom.h"

class lhUSListHandler : public lhListHandler, private lhUSRowHost {
  public:
    // Flags: FillList selects row 0 when there are rows; a list box of its
    // own takes several rows with Shift and Ctrl.
    static constexpr int kSelectFirstOnFill = 1;
    static constexpr int kExtendedSelection = 2;

    // Bound to the dialog's list box item id.
    lhUSListHandler(vxApp* app, vxDialogWindow* dialog, int id, int flags);
    // A list box of its own in the parent window.
    lhUSListHandler(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size,
                    int flags);
    // A subclass whose rows own data empties the list in its own destructor
    // (ResetList), while its DeleteAdditionalData still runs.
    ~lhUSListHandler() override;

    // Discards every row and loads the window afresh from the owner's
    // current place, which becomes the first row (with backToo, rows before
    // it fill a window the list's end left short); answers the row count.
    int FillList(bool backToo = false);
    // Discards every row (their data handed back) and updates the bar.
    void ResetList();
    // Asks the owner for the scroll range and position again.
    void UpdateScrollBar();
    // Moves the window by up to n rows; answers the rows moved.
    int ScrollForward(int n);
    int ScrollBack(int n);
    // The thumb moved to position: the owner moves, the window is loaded
    // afresh there.
    void JumpTo(int position);
    // The rows the list box shows whole (at least 1 once it exists).
    int PageSize();

  protected:
    // The owner's answers. The row before the first row, and the row after
    // the last (with no rows: the row at the owner's current place); 0 when
    // there is none.
    virtual int GetItemBeforeFirst(lhUSItem& item) = 0;
    virtual int GetItemAfterLast(lhUSItem& item) = 0;
    // The scroll bar's position for the window's first row, and its range.
    virtual int GetScrollPosition() = 0;
    virtual prRange GetScrollRange() = 0;
    // The thumb was moved to position: the owner goes there, so that the
    // next rows asked for are those at the position.
    virtual int ThumbMoved(int position) = 0;
    // A row was discarded (scrolled away, the list emptied): its data word.
    virtual void DeleteAdditionalData(uptr data, int kind) {}
    // Rows were discarded at the start: the first row is another one.
    virtual void RowsDiscardedAtStart() {}

    int WinInit(vxEvent& e) override;
    int KeyDown(vxKeyEvent& e) override;
    int VertScroll(vxScrollEvent& e) override;
    vxResult Dispatch(vxEvent& e) override;

  private:
    // lhUSRowHost
    int RowCount() override { return Count(); }
    void AddRow(bool atStart, const lhUSItem& item) override;
    void DropRow(bool atStart) override;
    int ItemBeforeFirst(lhUSItem& item) override { return GetItemBeforeFirst(item); }
    int ItemAfterLast(lhUSItem& item) override { return GetItemAfterLast(item); }

    int CaretIndex();
    int SelectedCount();
    // Runs a change of rows with redrawing off; the parent hears of a
    // selection lost with discarded rows.
    template <class Change>
    int Moving(Change change);
    int WheelLines(short delta);

    int flags_;
    int wheel_rest_ = 0;
};
