// The window of rows of a scrolling list over a list of unknown length (an
// index, a permuted term list): only the rows that show are loaded, one at a
// time at either end, from an owner that knows the row before the first and
// the row after the last. These are the steps that keep the window full
// while it moves; the list box side (lhUSListHandler) gives them its rows
// and its owner's answers. Portable, so the steps are tested natively.
#pragma once

#include <string>

#include "core/runtime/kvtypes.h"

// One row: its text, kind byte, indent byte and data word (the data is the
// owner's; it is handed back when the row is discarded).
struct lhUSItem {
    std::string text;
    int kind = 0;
    int indent = 0;
    uptr data = 0;
};

// What the steps need of the list: its rows and the owner's answers.
class lhUSRowHost {
  public:
    virtual ~lhUSRowHost() = default;
    virtual int RowCount() = 0;
    // Adds the row at the start (before row 0) or at the end.
    virtual void AddRow(bool atStart, const lhUSItem& item) = 0;
    // Discards the first or the last row (its data handed back to the owner).
    virtual void DropRow(bool atStart) = 0;
    // The owner's row before the first row, or after the last (with no rows:
    // the row at the owner's current place); 0 when there is none.
    virtual int ItemBeforeFirst(lhUSItem& item) = 0;
    virtual int ItemAfterLast(lhUSItem& item) = 0;
};

namespace lhUSWindow {

// Loads rows at the end until the window holds page rows; with backToo,
// when the owner ran out, at the start as well (so a window moved to the end
// of the list is full too). Answers the row count.
int Fill(lhUSRowHost& host, int page, bool backToo);

// Moves the window forward by up to n rows: each row loaded at the end
// discards the first once the window is full. Answers the rows moved (0 at
// the end of the list).
int ScrollForward(lhUSRowHost& host, int n, int page);

// Moves the window back by up to n rows: each row loaded at the start
// discards the last once the window is full. Answers the rows moved.
int ScrollBack(lhUSRowHost& host, int n, int page);

// After the window changed size: rows beyond the page are discarded at the
// end; missing rows are loaded at the end and then at the start.
void Fit(lhUSRowHost& host, int page);

}  // namespace lhUSWindow
