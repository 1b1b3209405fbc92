/*
 * Runs the dialog that lists a statement's mapped terms and the one that shows a single term's
 * thesaurus detail. The list is filled from the mapper in its own order, so a selected row is also
 * the index of its term. A choice is handed back through the caller's pointers before the dialog
 * ends with 1; Cancel ends it with 0 and leaves the saved rows alone. The detail dialog looks its
 * term up once, when its window is set up, and builds the whole text then.
 */
#include "app/search/termmapping.h"

#include <windows.h>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/reserve.h"
#include "app/logic/termmapper.h"
#include "app/logic/thesaurus.h"
#include "outside/lsth/lhlist.h"
#include "resources/search_res.h"

namespace {

constexpr int kHelpButton = 8;

constexpr unsigned kReserveKilobytes = 250;
constexpr int kDetailFont = IDF_SEARCH_RECORDS;
constexpr int kFontType = VX_RT_FONT;
// The buffer has one more place for the closing null; a longer format is cut to 80 characters.
constexpr size_t kStatementFormatChars = 80;

constexpr int kMostStringChars = 255;

std::string MappingString(vxApp* app, int id) {
    return app ? AppStringIfAny(app->ResHandle(), id, kMostStringChars) : std::string();
}

}  // namespace

// ---- uiMappingDialog ------------------------------------------------------------------------

uiMappingDialog::uiMappingDialog(vxApp* app, vxWindow* parent, uiTermMapper& mapper,
                                 uiThesaurus* thesaurus, const std::string& statement, int* chosen,
                                 int* firstVisible, int* thesaurusFlag)
    : vxDialogWindow(app, parent, kTemplate, kHelp),
      mapper_(mapper),
      thesaurus_(thesaurus),
      statement_(statement),
      chosen_(chosen),
      first_visible_(firstVisible),
      thesaurus_flag_(thesaurusFlag) {
    // Cleared at the start, so that a 1 from an earlier showing does not carry over.
    if (thesaurus_flag_)
        *thesaurus_flag_ = 0;
}

uiMappingDialog::~uiMappingDialog() = default;

int uiMappingDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    // The control's text from the dialog template is the format for the caption, so it has to be
    // read before the caption replaces it.
    char format[kStatementFormatChars + 1] = "";
    ::GetDlgItemTextA(hwnd_, kStatementText, format, sizeof format);
    ::SetDlgItemTextA(hwnd_, kStatementText, MappingDialogCaption(format, statement_).c_str());
    const BOOL thesaurus = thesaurus_ ? TRUE : FALSE;
    ::EnableWindow(::GetDlgItem(hwnd_, kDetailButton), thesaurus);
    ::EnableWindow(::GetDlgItem(hwnd_, kThesaurusButton), thesaurus);
    list_ = new lhListHandler(app_, this, kList);
    // If the list cannot be created, the dialog still opens: Selected then answers -1, the
    // choosing and detail buttons do nothing, and Cancel still works.
    if (!list_->Create()) {
        delete list_;
        list_ = nullptr;
    }
    if (list_) {
        // At most kMappingDialogRows terms are listed; further ones stay in the mapper unseen.
        const unsigned rows = std::min(mapper_.Count(), kMappingDialogRows);
        for (unsigned i = 0; i < rows; ++i)
            list_->AddString(0, 0, mapper_.Get(i)->term.c_str(), i);
        const int chosen = chosen_ ? *chosen_ : 0;
        // The saved rows may come from a longer list, so each is checked against this one: with 5
        // rows, 4 is accepted, while 5 or -1 is ignored and the list keeps its own position.
        if (first_visible_ && *first_visible_ >= 0 && *first_visible_ < list_->Count())
            list_->SetFirstVisible(*first_visible_);
        if (chosen >= 0 && chosen < list_->Count())
            list_->Select(chosen, true);
    }
    uiRunDialogHook(this);
    return 1;
}

int uiMappingDialog::Selected() {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    // Only the first selected row counts; -1 stands for no selection or no list.
    return rows.empty() ? -1 : rows[0];
}

// The chosen row goes back to the caller; without room for what follows
// (the search) the dialog stays.
void uiMappingDialog::Choose() {
    const int row = Selected();
    if (row < 0)
        return;
    MemoryReserve reserve(kReserveKilobytes);
    if (!reserve.obtained)
        return;
    // The caller's rows are written only past both checks, so a refused choice leaves them
    // unchanged. A row of 0 or more also proves that list_ exists.
    if (chosen_)
        *chosen_ = row;
    if (first_visible_)
        *first_visible_ = list_->GetFirstVisible();
    EndDialog(1);
}

void uiMappingDialog::ShowDetail() {
    const int row = Selected();
    if (row < 0 || !thesaurus_)
        return;
    MemoryReserve reserve(kReserveKilobytes);
    if (!reserve.obtained)
        return;
    // The detail dialog is a local object, so the thesaurus it activates is released again when
    // this method returns.
    uiMappedTermDialog detail(app_, this, mapper_.Get(static_cast<unsigned>(row))->term,
                              *thesaurus_);
    detail.Create();
}

int uiMappingDialog::ButtonClick(vxControlEvent& e) {
    switch (static_cast<int>(e.GetControlId())) {
        case IDOK:
            Choose();
            return 1;
        case kDetailButton:
            ShowDetail();
            return 1;
        case kThesaurusButton:
            if (Selected() >= 0 && thesaurus_flag_)
                *thesaurus_flag_ = 1;
            Choose();
            return 1;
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

int uiMappingDialog::ListBoxDblClk(vxControlEvent&) {
    Choose();
    return 1;
}

// ---- uiMappedTermDialog ---------------------------------------------------------------------

uiMappedTermDialog::uiMappedTermDialog(vxApp* app, vxWindow* parent, const std::string& term,
                                       uiThesaurus& thesaurus)
    : vxDialogWindow(app, parent, kTemplate, kHelp), term_(term), thesaurus_(thesaurus) {
    // Activated before WinInit does its lookup, and paired with the DeActivate in the destructor.
    thesaurus_.Activate();
}

uiMappedTermDialog::~uiMappedTermDialog() {
    thesaurus_.DeActivate();
}

int uiMappedTermDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    ::SetWindowTextA(hwnd_, ThesBounded(term_.c_str(), kThesNameSize).c_str());
    // A null result means that the thesaurus does not have the term; the message then takes the
    // place of the fields.
    std::unique_ptr<uiThesaurusTerm> term = thesaurus_.LookupTerm(term_.c_str());
    if (term) {
        const unsigned fields = term->CountDescriptive();
        for (unsigned i = 0; i < fields; ++i) {
            // SetDescriptive has to come first: it picks field i and gives its label, while
            // DescriptivePipe takes no index and reads the picked field. A label L with text T
            // adds the line "L T".
            const std::string label = term->SetDescriptive(i);
            shown_ += label + " " + ThesPipeText(term->DescriptivePipe(), kMostFieldText) + "\n";
        }
    } else {
        shown_ = MappingString(app_, kMsgTermNotInThesaurus) + "\n";
    }
    // The mapped term's detail: each descriptive field's label and text on
    // a line, or the message that the thesaurus lacks the term.
    view_.Show(app_, this, kDisplay, kDetailFont, kFontType, shown_);
    uiRunDialogHook(this);
    return 1;
}

int uiMappedTermDialog::ButtonClick(vxControlEvent& e) {
    // Every button closes this dialog: OK with 1, any other with 0.
    EndDialog(static_cast<int>(e.GetControlId()) == IDOK ? 1 : 0);
    return 1;
}
