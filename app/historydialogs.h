// The history pane's dialog for deleting a range of entries: All, From-to
// and a list of entry numbers (the record range controls), preset with the
// entries selected in the history list.
#pragma once

#include "VXBASE/VXDIALOG.h"
#include "app/ranges.h"

class uiDeleteHistoryDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = 6406;
    static constexpr unsigned kHelp = 60;

    // highest: the last entry number; range: the preset, replaced on OK by
    // the user's choice (not owned).
    uiDeleteHistoryDialog(vxApp* app, vxWindow* parent, unsigned long highest,
                          prMultipleRange* range);
    uiRecordRange& Range() { return range_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int EditChange(vxControlEvent& e) override;

  private:
    uiRecordRange range_;
};
