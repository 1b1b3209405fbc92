#include "app/termdialogs.h"

#include <windows.h>

#include "app/dialogs.h"
#include "app/session.h"
#include "outside/lsth/lhlist.h"

uiThesaurusDatabaseDialog::uiThesaurusDatabaseDialog(vxApp* app, vxWindow* parent,
                                                     uiDatabaseSession* session)
    : vxDialogWindow(app, parent, kTemplate, 0), session_(session) {}

uiThesaurusDatabaseDialog::~uiThesaurusDatabaseDialog() = default;

int uiThesaurusDatabaseDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    list_ = new lhListHandler(app_, this, kList);
    if (!list_->Create()) {
        delete list_;
        list_ = nullptr;
    }
    uiMemberList* members = session_ ? session_->GetThesaurusMembers() : nullptr;
    if (list_ && members) {
        for (unsigned i = 0; i < members->Count(); ++i)
            list_->AddString(0, 0, members->Get(i)->GetTitle(), i);
        if (list_->Count() > 0)
            list_->Select(0, true);
    }
    UpdateOk();
    uiRunDialogHook(this);
    return 1;
}

// OK stands for a chosen row.
void uiThesaurusDatabaseDialog::UpdateOk() {
    const bool chosen = list_ && !list_->GetSelections().empty();
    ::EnableWindow(::GetDlgItem(hwnd_, IDOK), chosen ? TRUE : FALSE);
}

// The chosen member's thesaurus becomes current (a new one only when it is
// another member's).
void uiThesaurusDatabaseDialog::Choose() {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    uiMemberList* members = session_ ? session_->GetThesaurusMembers() : nullptr;
    if (rows.empty() || !members)
        return;
    const uptr index = list_->GetData(rows[0]);
    if (index >= members->Count())
        return;
    session_->SelectThesaurus(members->Get(static_cast<unsigned>(index))->GetName());
    EndDialog(1);
}

int uiThesaurusDatabaseDialog::ButtonClick(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == IDOK)
        Choose();
    else
        EndDialog(0);
    return 1;
}

int uiThesaurusDatabaseDialog::ListBoxSel(vxControlEvent&) {
    UpdateOk();
    return 1;
}

int uiThesaurusDatabaseDialog::ListBoxDblClk(vxControlEvent&) {
    Choose();
    return 1;
}
