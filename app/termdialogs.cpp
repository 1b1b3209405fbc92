#include "app/termdialogs.h"

#include <windows.h>

#include "VXBASE/VXAPP.h"
#include "app/dialogs.h"
#include "app/logic/browsehistory.h"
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

// ---- uiBrowseHistoryDialog --------------------------------------------------------------

namespace {

// A resource string of the language library ("" when it has none).
std::string TermDialogString(vxApp* app, int id) {
    char text[256] = "";
    if (app && app->ResHandle())
        ::LoadStringA(app->ResHandle(), static_cast<UINT>(id), text, sizeof text);
    return text;
}

}  // namespace

uiBrowseHistoryDialog::uiBrowseHistoryDialog(vxApp* app, vxWindow* parent,
                                             const BrowseHistory& history)
    : vxDialogWindow(app, parent, kTemplate, kHelpId), history_(history) {}

uiBrowseHistoryDialog::~uiBrowseHistoryDialog() = default;

int uiBrowseHistoryDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    ::EnableWindow(::GetDlgItem(hwnd_, IDOK), FALSE);
    list_ = new lhListHandler(app_, this, kList);
    if (!list_->Create()) {
        delete list_;
        list_ = nullptr;
    }
    const std::string suffixes[3] = {TermDialogString(app_, kTextListView),
                                     TermDialogString(app_, kTextListView + 1),
                                     TermDialogString(app_, kTextListView + 2)};
    if (list_)
        for (const std::string& row : BrowseHistoryRows(history_, suffixes))
            list_->AddString(0, 0, row.c_str(), 0);
    uiRunDialogHook(this);
    return 1;
}

int uiBrowseHistoryDialog::ChosenIndex() const {
    return BrowseHistoryChosenIndex(history_, row_);
}

int uiBrowseHistoryDialog::ButtonClick(vxControlEvent& e) {
    switch (static_cast<int>(e.GetControlId())) {
        case IDOK:
            EndDialog(1);
            return 1;
        case IDCANCEL:
            EndDialog(0);
            return 1;
        default:
            return vxDialogWindow::ButtonClick(e);  // help
    }
}

int uiBrowseHistoryDialog::ListBoxSel(vxControlEvent&) {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    row_ = rows.empty() ? -1 : rows[0];
    ::EnableWindow(::GetDlgItem(hwnd_, IDOK), row_ >= 0 ? TRUE : FALSE);
    return 1;
}

int uiBrowseHistoryDialog::ListBoxDblClk(vxControlEvent& e) {
    ListBoxSel(e);
    if (row_ >= 0)
        EndDialog(1);
    return 1;
}
