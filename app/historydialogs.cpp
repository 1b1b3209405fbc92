/*
 * Asks which history entries to delete: the dialog forwards its button and edit events to the
 * range controls, which hold the choice, and ends with 1 on a valid OK or 0 on Cancel.
 */
#include "app/historydialogs.h"

#include "VXBASE/VXEVENT.h"

namespace {

constexpr int kHelpButton = 8;

}  // namespace

uiDeleteHistoryDialog::uiDeleteHistoryDialog(vxApp* app, vxWindow* parent, unsigned long highest,
                                             prMultipleRange* range)
    : vxDialogWindow(app, parent, kTemplate, kHelp),
      range_(app, this, highest, highest, range, 0) {}

int uiDeleteHistoryDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    range_.Create();
    return 1;
}

int uiDeleteHistoryDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    if (id == IDOK) {
        // Closes only on a choice the range controls accepted.
        range_.ButtonClick(e);
        if (range_.IsValid())
            EndDialog(1);
        return 1;
    }
    if (id == IDCANCEL) {
        EndDialog(0);
        return 1;
    }
    if (id == kHelpButton)
        return vxDialogWindow::ButtonClick(e);
    // The range controls are asked before the base class; an answer of 0 from them passes the
    // click on.
    return range_.ButtonClick(e) ? 1 : vxDialogWindow::ButtonClick(e);
}

int uiDeleteHistoryDialog::EditChange(vxControlEvent& e) {
    range_.EditChange(e);
    return 0;
}
