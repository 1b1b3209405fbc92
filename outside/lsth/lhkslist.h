// A known-size list handler: an owner-drawn list box without data
// (LBS_NODATA) that keeps only a row count; the text of each row is asked
// of the owner when the row is drawn, so a list of thousands of rows costs
// nothing until it shows. Another process reads the row count with
// LB_GETCOUNT as for any list box. The list box of the template must be
// owner-drawn with fixed rows and without strings (LBS_NODATA); a list box
// without LBS_NODATA gets an empty placeholder per row instead.
#pragma once

#include <vector>

#include "VXBASE/VXCTLLST.h"
#include "core/runtime/kvtypes.h"

class lhKSListHandler : public vxListBox {
  public:
    // Bound to the dialog's list box item id; count rows; last: the last
    // row may be made the first visible (a list that scrolls its end to the
    // top).
    lhKSListHandler(vxApp* app, vxDialogWindow* dialog, int id, unsigned count, int last);
    // A list box of its own in the parent window.
    lhKSListHandler(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size,
                    unsigned count, int last);
    ~lhKSListHandler() override;

    // The row count (the selection is cleared).
    void SetCount(unsigned count);
    unsigned GetCount();
    // The row's text: at most size - 1 characters and a terminator into
    // buffer. The three words are the owner's to use.
    virtual void GetRowText(unsigned row, char* buffer, unsigned size, uptr a, uptr b, uptr c) = 0;

    // The selected rows, ascending.
    std::vector<int> GetSelections();
    void Select(int row, bool on);
    void ClearSelections();
    int GetFirstVisible() { return vxListBox::GetFirstVisible(); }
    void SetFirstVisible(int row) { vxListBox::SetFirstVisible(row); }
    void SetTabStops(const std::vector<int>& positions) { tabs_ = positions; }
    const std::vector<int>& GetTabStops() const { return tabs_; }
    void SetIndent(int pixels) { indent_ = pixels; }
    int GetLastFlag() const { return last_; }

  protected:
    int WinInit(vxEvent& e) override;
    void ODADrawEntire(DRAWITEMSTRUCT* d) override;
    void ODASelect(DRAWITEMSTRUCT* d) override { ODADrawEntire(d); }
    void ODAFocus(DRAWITEMSTRUCT* d) override;

  private:
    bool MultipleSelection();
    void ApplyCount();

    unsigned count_;
    int last_;
    int indent_ = 2;
    std::vector<int> tabs_;
};
