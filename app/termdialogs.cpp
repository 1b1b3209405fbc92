/*
 * Three modal list dialogs for thesaurus work are filled, kept in step with their buttons and
 * ended here. WinInit makes the lists and fills them, selection events enable or disable the
 * buttons, and a confirming click ends with 1. The first dialog acts on the session before it
 * ends, the history dialog just remembers a row for the caller, and the term dialog edits a copy
 * of the program's list that is written back on OK or Search. A list that could not be created
 * leaves a null pointer, which the methods test before use.
 */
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
    // A list that fails to be created is dropped, and the null pointer makes OK stay disabled and
    // Choose do nothing.
    if (!list_->Create()) {
        delete list_;
        list_ = nullptr;
    }
    uiMemberList* members = session_ ? session_->GetThesaurusMembers() : nullptr;
    if (list_ && members) {
        // Each row carries its member's index as data; Choose reads that back instead of trusting
        // the row number.
        for (unsigned i = 0; i < members->Count(); ++i)
            list_->AddString(0, 0, members->Get(i)->GetTitle(), i);
        if (list_->Count() > 0)
            list_->Select(0, true);
    }
    // Called after the first row is selected, so OK starts enabled when there are members and
    // disabled with no session or an empty list.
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
    // The members are fetched anew, so the stored index is checked against the present count
    // before it is used.
    const uptr index = list_->GetData(rows[0]);
    if (index >= members->Count())
        return;
    session_->SelectThesaurus(members->Get(static_cast<unsigned>(index))->GetName());
    EndDialog(1);
}

// Every button but OK, Cancel included, ends with 0 and leaves the session's thesaurus alone.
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
    // The buffer starts empty, so a missing string or a null application gives "". LoadStringA
    // cuts a longer text to 255 characters and a zero.
    char text[256] = "";
    if (app && app->ResHandle())
        ::LoadStringA(app->ResHandle(), static_cast<UINT>(id), text, sizeof text);
    return text;
}

}  // namespace

// The history is held by reference and must outlive the dialog, ChosenIndex after the end
// included.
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
    // The three texts have consecutive ids: 6205, 6206 and 6207 for list, detail and hierarchy
    // views.
    const std::string suffixes[3] = {TermDialogString(app_, kTextListView),
                                     TermDialogString(app_, kTextListView + 1),
                                     TermDialogString(app_, kTextListView + 2)};
    if (list_)
        for (const std::string& row : BrowseHistoryRows(history_, suffixes))
            list_->AddString(0, 0, row.c_str(), 0);
    uiRunDialogHook(this);
    return 1;
}

// Works from the remembered row, not from the list control, so it can be asked after the dialog
// has ended.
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

// row_ becomes -1 when the selection is lost, which disables OK and leaves ChosenIndex with no
// row.
int uiBrowseHistoryDialog::ListBoxSel(vxControlEvent&) {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    row_ = rows.empty() ? -1 : rows[0];
    ::EnableWindow(::GetDlgItem(hwnd_, IDOK), row_ >= 0 ? TRUE : FALSE);
    return 1;
}

// The selection is read again first, so row_ names the row under the double click; without a row
// the dialog stays open.
int uiBrowseHistoryDialog::ListBoxDblClk(vxControlEvent& e) {
    ListBoxSel(e);
    if (row_ >= 0)
        EndDialog(1);
    return 1;
}

// ---- uiSelectedTermsDialog ----------------------------------------------------------------

uiSelectedTermsDialog::uiSelectedTermsDialog(vxApp* app, vxWindow* parent, int templateId,
                                             uiSelectedTerms& list, int searchArgument,
                                             bool hasTreeFile, std::function<void()> onSearch,
                                             EditSubheadings editSubheadings)
    : vxDialogWindow(app, parent, templateId,
                     templateId == kSubheadingTemplate ? kSubheadingHelpId : kHelpId),
      templateId_(templateId),
      terms_(list),
      searchArgument_(searchArgument),
      hasTreeFile_(hasTreeFile),
      onSearch_(std::move(onSearch)),
      editSubheadings_(std::move(editSubheadings)) {}

uiSelectedTermsDialog::~uiSelectedTermsDialog() = default;

int uiSelectedTermsDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    // Loaded before the rows are made: the same texts build each row here and are passed again
    // when WriteBack takes the term out of it.
    texts_ = {TermDialogString(app_, kTermTextExplodedRow),
              TermDialogString(app_, kTermTextAllLevelsRow),
              TermDialogString(app_, kTermTextLevelsRow)};
    noneChoiceText_ = TermDialogString(app_, kTermTextNoneChoice);
    ::EnableWindow(::GetDlgItem(hwnd_, kRemove), FALSE);
    ::EnableWindow(::GetDlgItem(hwnd_, kSearch), searchArgument_ ? TRUE : FALSE);
    ::EnableWindow(::GetDlgItem(hwnd_, kEditSubheadings), FALSE);
    list_ = new lhListHandler(app_, this, kList);
    if (!list_->Create()) {
        delete list_;
        list_ = nullptr;
    }
    if (WithSubheadings()) {
        choices_ = new lhListHandler(app_, this, kSubheadings);
        if (!choices_->Create()) {
            delete choices_;
            choices_ = nullptr;
        }
    }
    // A copy of the program's terms. Remove and the subheading editor change just this copy, so
    // Cancel leaves the program's list as it was.
    rows_ = terms_.Terms();
    if (list_) {
        for (const uiSelectedTerm& term : rows_)
            list_->AddString(0, 0, SelectedTermRowText(term, hasTreeFile_, texts_).c_str(), 0);
        if (list_->Count() > 0) {
            list_->Select(0, true);
            ::EnableWindow(::GetDlgItem(hwnd_, kRemove), TRUE);
        }
    }
    // Runs after the first row is selected, so that its subheadings show at once and the Remove
    // button matches the selection.
    ShowChoices();
    uiRunDialogHook(this);
    return 1;
}

std::string uiSelectedTermsDialog::RowText(int row) {
    char text[512] = "";
    if (list_)
        list_->GetString(row, text, sizeof text);
    return text;
}

// Every row back into the program's list, in the dialog's order.
void uiSelectedTermsDialog::WriteBack() {
    // List row i and rows_[i] must describe the same term, which holds because RemoveSelected
    // deletes from both. Without a list changed_ stays false, so the program's terms are not
    // replaced by empty texts.
    terms_.Clear();
    for (size_t i = 0; i < rows_.size(); ++i) {
        uiSelectedTerm term = rows_[i];
        term.text = SelectedTermFromRow(RowText(static_cast<int>(i)), term.explode, term.levels,
                                        hasTreeFile_, texts_);
        terms_.Terms().push_back(std::move(term));
    }
}

void uiSelectedTermsDialog::RemoveSelected() {
    if (!list_)
        return;
    // Deletes from the last selected row to the first, so that earlier row numbers stay valid.
    // With rows 1 and 3 selected, 3 goes first; had 1 gone first, the old row 3 would have moved
    // to 2.
    const std::vector<int> selected = list_->GetSelections();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        list_->DeleteString(*it);
        if (*it >= 0 && static_cast<size_t>(*it) < rows_.size())
            rows_.erase(rows_.begin() + *it);
    }
    // Stays set once set, so a later Remove with nothing selected does not hide an earlier change.
    changed_ = changed_ || !selected.empty();
    if (list_->Count() > 0) {
        list_->Select(0, true);
    } else {
        ::EnableWindow(::GetDlgItem(hwnd_, kRemove), FALSE);
        ::EnableWindow(::GetDlgItem(hwnd_, kSearch), FALSE);
    }
    ShowChoices();
}

// The subheadings of the one selected row (the subheading variant).
void uiSelectedTermsDialog::ShowChoices() {
    const std::vector<int> selected = list_ ? list_->GetSelections() : std::vector<int>();
    ::EnableWindow(::GetDlgItem(hwnd_, kRemove), selected.empty() ? FALSE : TRUE);
    if (!choices_)
        return;
    choices_->Reset();
    // Subheadings belong to one term, so none or several selected rows leave the second list empty
    // and its edit button disabled.
    const bool one = selected.size() == 1 && static_cast<size_t>(selected[0]) < rows_.size();
    if (one)
        for (const uiSubheadingChoice& c : rows_[static_cast<size_t>(selected[0])].subheadings)
            choices_->AddString(0, 0, SubheadingChoiceRowText(c, noneChoiceText_).c_str(), 0);
    ::EnableWindow(::GetDlgItem(hwnd_, kEditSubheadings), one && editSubheadings_ ? TRUE : FALSE);
}

void uiSelectedTermsDialog::EditChoices() {
    const std::vector<int> selected = list_ ? list_->GetSelections() : std::vector<int>();
    if (selected.size() != 1 || !editSubheadings_ ||
        static_cast<size_t>(selected[0]) >= rows_.size())
        return;
    uiSelectedTerm& row = rows_[static_cast<size_t>(selected[0])];
    // The row shows more than the bare term, so the term is taken out of the row text before it
    // goes to the editor.
    const std::string text =
        SelectedTermFromRow(RowText(selected[0]), row.explode, row.levels, hasTreeFile_, texts_);
    // An empty answer changes nothing; a new choice replaces the row's subheadings in the copy and
    // waits for WriteBack.
    if (auto chosen = editSubheadings_(text, row.subheadings, row.explode)) {
        row.subheadings = std::move(*chosen);
        changed_ = true;
        ShowChoices();
    }
}

int uiSelectedTermsDialog::ButtonClick(vxControlEvent& e) {
    switch (static_cast<int>(e.GetControlId())) {
        case IDOK:
            // With no change the program's list is left untouched rather than rebuilt from the row
            // texts.
            if (changed_)
                WriteBack();
            EndDialog(1);
            return 1;
        case IDCANCEL:
            EndDialog(0);
            return 1;
        case kRemove:
            RemoveSelected();
            return 1;
        case kSearch:
            // The edits must be in the program's list before onSearch_ runs, since the callback
            // gets no terms of its own.
            if (changed_)
                WriteBack();
            EndDialog(1);
            terms_.SkipNextQuestion();
            if (onSearch_)
                onSearch_();
            return 1;
        case kEditSubheadings:
            EditChoices();
            return 1;
        default:
            return vxDialogWindow::ButtonClick(e);  // help
    }
}

// Clicks in the subheading list are ignored; ShowChoices would refill that list and lose the row
// just clicked.
int uiSelectedTermsDialog::ListBoxSel(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == kList)
        ShowChoices();
    return 1;
}
