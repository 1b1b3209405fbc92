/*
 * Lets the user pick one or more fields and turns them into a text beginning with "IN ". WinInit
 * creates and fills the list, and each selection change runs UpdateButtons, which enables OK and
 * field help to suit the rows. OK and a double-click both test FieldSelected before Accept stores
 * the text and closes the dialog with 1; cancelling closes it with 0.
 */
#include "app/search/fieldselect.h"

#include <windows.h>

#include "app/frame/dialogs.h"
#include "app/frame/fieldlists.h"

namespace {

constexpr int kHelpButton = 8;

}  // namespace

uiFieldSelectionDialog::uiFieldSelectionDialog(vxApp* app, vxWindow* parent,
                                               uiDatabaseSession* session)
    : vxDialogWindow(app, parent, kTemplate, kHelp), session_(session) {}

uiFieldSelectionDialog::~uiFieldSelectionDialog() = default;

int uiFieldSelectionDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    list_ = new uiFieldListHandler(app_, this, kFieldList, session_, uiFieldListKind::kPick);
    if (list_->Create())
        list_->Fill();
    UpdateButtons();
    uiRunDialogHook(this);
    return 1;
}

// One row with bit 1 set is enough, so a selection may also hold rows that are not fields. Without
// a list the answer is false.
bool uiFieldSelectionDialog::FieldSelected() {
    if (!list_)
        return false;
    for (int row : list_->GetSelections())
        if (list_->GetData(row) & 1)
            return true;
    return false;
}

// OK with a field chosen; help with one row chosen that has help.
void uiFieldSelectionDialog::UpdateButtons() {
    ::EnableWindow(::GetDlgItem(hwnd_, IDOK), FieldSelected() ? TRUE : FALSE);
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>{};
    // Help is for a single row, so two selected rows disable it even if both have bit 4 set.
    const bool help = rows.size() == 1 && (list_->GetData(rows[0]) & 4) != 0;
    ::EnableWindow(::GetDlgItem(hwnd_, kFieldHelp), help ? TRUE : FALSE);
}

void uiFieldSelectionDialog::Accept() {
    result_ = "IN " + list_->GetSelectionText(1);
    EndDialog(1);
}

int uiFieldSelectionDialog::ButtonClick(vxControlEvent& e) {
    switch (static_cast<int>(e.GetControlId())) {
        case IDOK:
            // Tested again here, so that Accept does not depend on the button's state.
            if (FieldSelected())
                Accept();
            return 1;
        case IDCANCEL:
            EndDialog(0);
            return 1;
        case kFieldHelp: {
            const std::vector<int> rows = list_->GetSelections();
            if (!rows.empty())
                list_->ShowFieldHelp(rows[0]);
            return 1;
        }
        case kHelpButton:
            ControlHelp(nullptr);
            return 1;
        default:
            return vxDialogWindow::ButtonClick(e);
    }
}

int uiFieldSelectionDialog::ListBoxSel(vxControlEvent&) {
    UpdateButtons();
    return 1;
}

int uiFieldSelectionDialog::ListBoxDblClk(vxControlEvent&) {
    // A double-click on a row that is not a field does nothing unless a field is selected too.
    if (FieldSelected())
        Accept();
    return 1;
}
