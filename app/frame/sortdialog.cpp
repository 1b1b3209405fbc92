/*
 * Turns a sort string into a choice among three buttons and a field list, and the user's choice
 * back into a sort string. WinInit has to create the list and the buttons first, since the parsed
 * string is then shown through Choose and a selection in the list. ButtonClick passes the
 * direction buttons to Choose; on OK it reads the controls and stores the result in sort_, which
 * otherwise keeps the string the dialog was given.
 */
#include "app/frame/sortdialog.h"

#include <windows.h>

#include "VXBASE/VXCONTRL.h"
#include "app/frame/dialogs.h"
#include "app/frame/fieldlists.h"
#include "app/logic/sortstring.h"

namespace {

constexpr int kHelpButton = 8;

}  // namespace

uiSortDialog::uiSortDialog(vxApp* app, vxWindow* parent, uiDatabaseSession* session,
                           const char* sortString)
    : vxDialogWindow(app, parent, kTemplate, kHelpId), session_(session) {
    // Null and the empty string both leave sort_ without a value, so the unsorted order has one
    // form here.
    if (sortString && *sortString)
        sort_ = sortString;
}

uiSortDialog::~uiSortDialog() = default;

int uiSortDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    list_ = new uiFieldListHandler(app_, this, kFieldList, session_, uiFieldListKind::kSort);
    if (list_->Create())
        list_->Fill();
    const int ids[3] = {kAscending, kDescending, kUnsorted};
    for (int i = 0; i < 3; ++i) {
        radios_[i] = new vxRadioButton(app_, this, ids[i]);
        radios_[i]->Create();
    }
    const uiSortChoice choice = ParseSortString(sort_ ? sort_->c_str() : nullptr);
    if (choice.direction == uiSortDirection::kNone) {
        Choose(kUnsorted);
        // The first field is selected although the list is disabled now, so that choosing a
        // direction later finds a field ready.
        if (list_->Count() > 0)
            list_->Select(0, true);
    } else {
        Choose(choice.direction == uiSortDirection::kAscending ? kAscending : kDescending);
        list_->SelectFromText(choice.fields.c_str());
    }
    uiRunDialogHook(this);
    return 1;
}

// Checks one of the three buttons; the list is usable only with a
// direction.
void uiSortDialog::Choose(int button) {
    const int ids[3] = {kAscending, kDescending, kUnsorted};
    for (int i = 0; i < 3; ++i) {
        if (!radios_[i] || !radios_[i]->Handle())
            continue;
        if (ids[i] == button)
            radios_[i]->Check();
        else
            radios_[i]->Uncheck();
    }
    if (list_ && list_->Handle()) {
        if (button == kUnsorted)
            list_->Disable();
        else
            list_->Enable();
    }
}

int uiSortDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    switch (id) {
        case kAscending:
        case kDescending:
        case kUnsorted:
            Choose(id);
            return 1;
        case IDOK: {
            uiSortChoice choice;
            if (!radios_[2]->IsChecked()) {
                // Unsorted is ruled out at this point, so a direction that is not ascending is
                // taken as descending.
                choice.direction = radios_[0]->IsChecked() ? uiSortDirection::kAscending
                                                           : uiSortDirection::kDescending;
                choice.fields = list_->GetSelectionText(1);
                // A direction without a field: nothing to sort by yet.
                if (choice.fields.empty()) {
                    ::MessageBeep(0);
                    // The dialog stays open with sort_ unchanged, and the focus goes where the
                    // missing choice is made.
                    list_->SetFocus();
                    return 1;
                }
            }
            sort_ = MakeSortString(choice);
            EndDialog(1);
            return 1;
        }
        case IDCANCEL:
            EndDialog(0);
            return 1;
        case kHelpButton:
            ControlHelp(nullptr);
            return 1;
        default:
            return vxDialogWindow::ButtonClick(e);
    }
}
