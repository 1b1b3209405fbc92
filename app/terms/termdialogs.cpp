/*
 * Five dialogs for thesaurus work: choosing the current thesaurus, choosing an entry of the browse
 * history, pruning the list of selected terms, choosing subheadings for a term, and showing one
 * subheading's text. WinInit fills the controls, list events keep the buttons in step with the
 * selection, and the dialog closes with 1 for acceptance or 0 for cancel. Rows are tied to the
 * data behind them by row number or by a data word stored with the row, so a list and its data
 * must change together. If a list cannot be created the dialog still opens, which is why later
 * code tests for it.
 */
#include "app/terms/termdialogs.h"

#include <windows.h>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/pairlists.h"
#include "app/frame/session.h"
#include "app/logic/browsehistory.h"
#include "app/logic/listpair.h"
#include "app/logic/thesaurus.h"
#include "outside/lsth/lhlist.h"

uiThesaurusDatabaseDialog::uiThesaurusDatabaseDialog(vxApp* app, vxWindow* parent,
                                                     uiDatabaseSession* session)
    : vxDialogWindow(app, parent, kTemplate, 0), session_(session) {}

uiThesaurusDatabaseDialog::~uiThesaurusDatabaseDialog() = default;

int uiThesaurusDatabaseDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    // A handler that cannot be created is dropped to null; the dialog then opens without rows and
    // with OK disabled, since UpdateOk finds nothing chosen.
    list_ = new lhListHandler(app_, this, kList);
    if (!list_->Create()) {
        delete list_;
        list_ = nullptr;
    }
    // Each row carries its member's index as data, which Choose turns back into a member. Without
    // a session or members the list stays empty.
    uiMemberList* members = session_ ? session_->GetThesaurusMembers() : nullptr;
    if (list_ && members) {
        for (unsigned i = 0; i < members->Count(); ++i)
            list_->AddString(0, 0, members->Get(i)->GetTitle(), i);
        if (list_->Count() > 0)
            list_->Select(0, true);
    }
    UpdateOk();
    // The hook comes last so that it meets a dialog whose rows and buttons are already set.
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
    // The index dates from the filling of the list, so it is checked against the present count:
    // index 3 with three members does nothing and leaves the dialog open.
    const uptr index = list_->GetData(rows[0]);
    if (index >= members->Count())
        return;
    // Rows show titles, but the session selects by name. A non-null members implies a non-null
    // session_, so no further test is needed.
    session_->SelectThesaurus(members->Get(static_cast<unsigned>(index))->GetName());
    EndDialog(1);
}

int uiThesaurusDatabaseDialog::ButtonClick(vxControlEvent& e) {
    // OK without a usable row keeps the dialog open, because the closing with 1 happens inside
    // Choose. Any other button cancels.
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

constexpr int kHelpButton = 8;

constexpr int kMostStringChars = 255;

// A resource string of the language library ("" when it has none).
std::string TermDialogString(vxApp* app, int id) {
    return app ? AppStringIfAny(app->ResHandle(), id, kMostStringChars) : std::string();
}

}  // namespace

uiBrowseHistoryDialog::uiBrowseHistoryDialog(vxApp* app, vxWindow* parent,
                                             const BrowseHistory& history)
    : vxDialogWindow(app, parent, kTemplate, kHelpId), history_(history) {}

uiBrowseHistoryDialog::~uiBrowseHistoryDialog() = default;

// OK starts disabled and no row is preselected; ListBoxSel enables it once a row is chosen.
int uiBrowseHistoryDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    ::EnableWindow(::GetDlgItem(hwnd_, IDOK), FALSE);
    list_ = new lhListHandler(app_, this, kList);
    if (!list_->Create()) {
        delete list_;
        list_ = nullptr;
    }
    // The suffixes travel as one array, so position alone tells which view a suffix belongs to;
    // keep the order list, detail, hierarchy.
    const std::string suffixes[3] = {TermDialogString(app_, kTextListView),
                                     TermDialogString(app_, kTextDetailView),
                                     TermDialogString(app_, kTextHierarchyView)};
    if (list_)
        for (const std::string& row : BrowseHistoryRows(history_, suffixes))
            list_->AddString(0, 0, row.c_str(), 0);
    uiRunDialogHook(this);
    return 1;
}

// The visible row is mapped to the history by a helper, so row_ must not be used as a history
// index directly.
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
        case kHelpButton:
            ControlHelp(nullptr);
            return 1;
        default:
            return vxDialogWindow::ButtonClick(e);
    }
}

int uiBrowseHistoryDialog::ListBoxSel(vxControlEvent&) {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    // -1 stands for no selection; if several rows are selected, the first one reported counts.
    row_ = rows.empty() ? -1 : rows[0];
    ::EnableWindow(::GetDlgItem(hwnd_, IDOK), row_ >= 0 ? TRUE : FALSE);
    return 1;
}

int uiBrowseHistoryDialog::ListBoxDblClk(vxControlEvent& e) {
    // Runs first so that row_ describes the row just clicked. A double click that selects nothing
    // leaves the dialog open.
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

// The dialog works on a copy: removals and subheading edits change rows_, and WriteBack carries
// them into terms_ on OK or Search. Cancel therefore drops them.
int uiSelectedTermsDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    // Must be loaded before the first row is added, since rows are built with these texts and
    // SelectedTermFromRow needs the same ones to get the term back out.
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
    // The second list belongs to the subheading variant. While choices_ is null, ShowChoices sets
    // the Remove button and stops.
    if (WithSubheadings()) {
        choices_ = new lhListHandler(app_, this, kSubheadings);
        if (!choices_->Create()) {
            delete choices_;
            choices_ = nullptr;
        }
    }
    // From here on rows_[i] and list row i stand for the same term, so every deletion has to hit
    // both.
    rows_ = terms_.Terms();
    if (list_) {
        for (const uiSelectedTerm& term : rows_)
            list_->AddString(0, 0, SelectedTermRowText(term, hasTreeFile_, texts_).c_str(), 0);
        if (list_->Count() > 0) {
            list_->Select(0, true);
            ::EnableWindow(::GetDlgItem(hwnd_, kRemove), TRUE);
        }
    }
    // Called directly so that the buttons and subheadings match the first selection without
    // waiting for a selection event.
    ShowChoices();
    uiRunDialogHook(this);
    return 1;
}

// Gives an empty string when there is no list. The buffer has room for 511 characters and the
// terminator.
std::string uiSelectedTermsDialog::RowText(int row) {
    char text[512] = "";
    if (list_)
        list_->GetString(row, text, sizeof text);
    return text;
}

// Every row back into the program's list, in the dialog's order.
void uiSelectedTermsDialog::WriteBack() {
    terms_.Clear();
    // Each term starts as a copy from rows_, which carries its subheadings along, while its text
    // is read back from the visible row. Clearing terms_ first does no harm because rows_ is a
    // separate copy.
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
    const std::vector<int> selected = list_->GetSelections();
    // Goes from the last selected row to the first, so that with ascending selections the
    // remaining numbers stay valid: for rows 1 and 3, deleting 3 first leaves 1 in place, whereas
    // deleting 1 first would turn 3 into 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        list_->DeleteString(*it);
        if (*it >= 0 && static_cast<size_t>(*it) < rows_.size())
            rows_.erase(rows_.begin() + *it);
    }
    changed_ = changed_ || !selected.empty();
    // The first remaining row is selected so that Remove can be pressed again. An emptied list
    // also disables Search, and nothing in the dialog enables it again.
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
    // The cast turns a negative row into a huge number, so one comparison rejects both ends of the
    // range. With no row or several rows selected, the subheading list stays empty and its edit
    // button is disabled.
    const bool one = selected.size() == 1 && static_cast<size_t>(selected[0]) < rows_.size();
    if (one)
        for (const uiSubheadingChoice& c : rows_[static_cast<size_t>(selected[0])].subheadings)
            choices_->AddString(0, 0, SubheadingChoiceRowText(c, noneChoiceText_).c_str(), 0);
    ::EnableWindow(::GetDlgItem(hwnd_, kEditSubheadings), one && editSubheadings_ ? TRUE : FALSE);
}

// Hands the selected term to the editSubheadings_ callback and stores what comes back in rows_. It
// needs exactly one selected row, the same condition under which ShowChoices enables the button.
void uiSelectedTermsDialog::EditChoices() {
    const std::vector<int> selected = list_ ? list_->GetSelections() : std::vector<int>();
    if (selected.size() != 1 || !editSubheadings_ ||
        static_cast<size_t>(selected[0]) >= rows_.size())
        return;
    uiSelectedTerm& row = rows_[static_cast<size_t>(selected[0])];
    const std::string text =
        SelectedTermFromRow(RowText(selected[0]), row.explode, row.levels, hasTreeFile_, texts_);
    // A result that tests false leaves the row as it was. A result holding no subheadings still
    // counts as an edit and replaces the old ones.
    if (auto chosen = editSubheadings_(text, row.subheadings, row.explode)) {
        row.subheadings = std::move(*chosen);
        changed_ = true;
        ShowChoices();
    }
}

int uiSelectedTermsDialog::ButtonClick(vxControlEvent& e) {
    switch (static_cast<int>(e.GetControlId())) {
        case IDOK:
            // Without edits the write-back is skipped and the program's list stays untouched.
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
            // The edits go into terms_ before the callback runs, so a search that reads the list
            // finds them there.
            if (changed_)
                WriteBack();
            EndDialog(1);
            // Set ahead of onSearch_, so the request is already in place for whatever the callback
            // starts.
            terms_.SkipNextQuestion();
            if (onSearch_)
                onSearch_();
            return 1;
        case kEditSubheadings:
            EditChoices();
            return 1;
        case kHelpButton:
            ControlHelp(nullptr);
            return 1;
        default:
            return vxDialogWindow::ButtonClick(e);
    }
}

int uiSelectedTermsDialog::ListBoxSel(vxControlEvent& e) {
    // The subheading list raises this event too. Answering it with ShowChoices would reset the
    // very list the user is clicking in, so only the term list counts.
    if (static_cast<int>(e.GetControlId()) == kList)
        ShowChoices();
    return 1;
}

// ---- uiSubheadingDialog -------------------------------------------------------------------

namespace {

// Item, group, expandable; item, expandable.
constexpr uptr kAllRowData = (uptr{kPseudoAllPlain} << 16) + 7;
// The bits from 16 up hold a subheading table index and the low 16 bits hold flags; 7 differs from
// 5 by the group flag. Entry 3 with flags 5 is 3 * 65536 + 5 = 196613, and shifting right by 16
// gives 3 again.
constexpr uptr kNoneRowData = (uptr{kPseudoNonePlain} << 16) + 5;
constexpr uptr kAllFlaggedRowData = (uptr{kPseudoAllFlagged} << 16) + 7;
constexpr uptr kNoneFlaggedRowData = (uptr{kPseudoNoneFlagged} << 16) + 5;
constexpr int kTextAllRow = IDS_TERMS_ALL_ROW;

// "all" stands for every row below it.
class SubheadingPair : public uiListPair {
  public:
    SubheadingPair(uiRowList* source, uiRowList* chosen, uiPairButton* add, uiPairButton* remove,
                   uiPairButton* expand, uiPairButton* accept, uiPairButton* clear, uptr allData,
                   std::function<void(uptr)> showText)
        : uiListPair(source, chosen, add, remove, expand, accept, clear),
          source_(source),
          all_data_(allData),
          show_text_(std::move(showText)) {}
    // Passes on the row's data word rather than its number, because the upper bits of that word
    // locate the subheading.
    void ExpandHook(int sourceRow) override {
        if (show_text_)
            show_text_(source_->Row(sourceRow).data);
    }
    int ExpandItem(int sourceRow, std::vector<int>& out) override {
        if (source_->Row(sourceRow).data != all_data_)
            return uiListPair::ExpandItem(sourceRow, out);
        // Row 0 is the "all" row itself, so the expansion starts at 1 and includes the "none" row:
        // with 6 source rows it appends 1 to 5 and returns 5.
        for (int i = 1; i < source_->Count(); ++i)
            out.push_back(i);
        return source_->Count() - 1;
    }

  private:
    uiRowList* source_;
    uptr all_data_;
    std::function<void(uptr)> show_text_;
};

}  // namespace

uiSubheadingDialog::uiSubheadingDialog(vxApp* app, vxWindow* parent,
                                       const std::vector<uiSubheadingChoice>* preset,
                                       const std::string& term, const uiSubheadingList& list,
                                       int templateId)
    : vxDialogWindow(app, parent, templateId,
                     templateId == kTwoPartTemplate ? kTwoPartHelpId : kHelpId),
      template_id_(templateId),
      term_(term),
      list_(list) {
    // A null preset means that nothing is preselected. Otherwise the choices are copied, so the
    // caller's vector need not outlive the constructor.
    if (preset)
        preset_ = *preset;
}

uiSubheadingDialog::~uiSubheadingDialog() = default;

// Builds one source and chosen list pair with its buttons. The ids are read by position: source,
// chosen, add, remove, expand, clear. It returns false if either list cannot be created, and
// part.pair is then not set, which the event methods use as their test.
bool uiSubheadingDialog::MakePart(Part& part, const int ids[6], uptr allData, bool acceptsOk) {
    part.sourceId = ids[0];
    part.chosenId = ids[1];
    part.source = new lhListHandler(app_, this, ids[0]);
    part.chosen = new uiSortedListHandler(app_, this, ids[1]);
    if (!part.source->Create() || !part.chosen->Create())
        return false;
    part.sourceRows = std::make_unique<uiHandlerRows>(part.source);
    part.chosenRows = std::make_unique<uiHandlerRows>(part.chosen);
    part.add = std::make_unique<uiDialogButton>(hwnd_, ids[2]);
    part.remove = std::make_unique<uiDialogButton>(hwnd_, ids[3]);
    part.expand = std::make_unique<uiDialogButton>(hwnd_, ids[4]);
    part.clear = std::make_unique<uiDialogButton>(hwnd_, ids[5]);
    // The pair gets raw pointers to objects that part owns, so they have to live as long as it
    // does. OK is handed over only in the one-part dialog; with two parts neither pair can judge
    // alone, so both get null and UpdateOk decides.
    part.pair = std::make_unique<SubheadingPair>(
        part.sourceRows.get(), part.chosenRows.get(), part.add.get(), part.remove.get(),
        part.expand.get(), acceptsOk ? ok_.get() : nullptr, part.clear.get(), allData,
        [this](uptr data) { ShowSubheadingText(data); });
    return true;
}

// The row's subheading text as the title over its scope note.
void uiSubheadingDialog::ShowSubheadingText(uptr rowData) {
    // Pseudo rows such as "all" take the same path, as their data words carry a table index in the
    // upper bits too.
    const uiSubheadingList::Entry entry = list_.GetEntry(static_cast<unsigned>(rowData >> 16));
    const std::string note = ThesPipeText(list_.NotePipe(), kMostFieldText);
    uiSubheadingTextDialog dialog(app_, this, entry.text, note);
    dialog.Create();
}

// The part's source rows ("all", "none", then the group's subheadings) and
// the preselected ones chosen.
void uiSubheadingDialog::FillPart(Part& part, uptr allData, uptr noneData, bool flagged,
                                  bool firstPart) {
    const std::string noneRow = TermDialogString(app_, kTermTextNoneRow);
    // The order is fixed: "all" has to be row 0, which ExpandItem skips, and "none" has to be row
    // 1, the number marked for it below.
    part.source->AddString(0, 0, TermDialogString(app_, kTextAllRow).c_str(), allData);
    part.source->AddString(0, 0, noneRow.c_str(), noneData);
    std::vector<int> marked;
    for (const uiSubheadingChoice& c : preset_) {
        // The second of two parts recognises its "none" by the code "*NA". Elsewhere a preset code
        // means "none" if the row's text begins with it, so a row "XY - text" would match code
        // "XY". Empty codes are excluded because an empty prefix matches any text.
        const bool noneCode = TwoParts() && !firstPart
                                  ? c.code == "*NA"
                                  : !c.code.empty() && c.code != "*NA" &&
                                        noneRow.compare(0, c.code.size(), c.code) == 0;
        if (noneCode)
            marked.push_back(1);
    }
    for (unsigned i = 0; i < list_.Count(); ++i) {
        const uiSubheadingList::Entry entry = list_.GetEntry(i);
        // With two parts, a subheading goes to the part whose flagged value equals its own flag.
        // The one-part dialog ignores the flag and lists them all.
        if (TwoParts() && ((entry.flags & kSubheadingFlagged) != 0) != flagged)
            continue;
        const int row = part.source->AddString(0, 0, (entry.code + " - " + entry.text).c_str(),
                                               (uptr{i} << 16) + 5);
        for (const uiSubheadingChoice& c : preset_)
            if (c.code == entry.code)
                marked.push_back(row);
    }
    // The marks are source row numbers, so they can be applied only once the rows exist. The
    // buttons are then set for the resulting state.
    part.pair->AddItems(marked, false);
    part.pair->UpdateButtons();
}

int uiSubheadingDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    ::SetDlgItemTextA(hwnd_, kTermText, term_.c_str());
    // Has to exist before MakePart, which passes this button to the pair of a one-part dialog.
    ok_ = std::make_unique<uiDialogButton>(hwnd_, IDOK);
    static const int first[6] = {kSource, kChosen, kAdd, kRemove, kExpand, kClear};
    static const int second[6] = {kSecondSource, kSecondChosen, kSecondAdd,
                                  kSecondRemove, kSecondExpand, kSecondClear};
    bool made = MakePart(parts_[0], first, kAllRowData, !TwoParts());
    if (made && TwoParts())
        made = MakePart(parts_[1], second, kAllFlaggedRowData, false);
    // A half-built dialog gets no pairs at all, even if the first part succeeded. The list events
    // then do nothing, AnyChosen is false, so OK does not close, and Cancel still works.
    if (!made) {
        parts_[0].pair.reset();
        parts_[1].pair.reset();
        uiRunDialogHook(this);
        return 1;
    }
    FillPart(parts_[0], kAllRowData, kNoneRowData, false, true);
    if (TwoParts())
        FillPart(parts_[1], kAllFlaggedRowData, kNoneFlaggedRowData, true, false);
    UpdateOk();
    uiRunDialogHook(this);
    return 1;
}

// With two parts both need a choice: two rows chosen in the first and none in the second still
// gives false. The pair is tested before the list, since a failed setup leaves no pair.
bool uiSubheadingDialog::AnyChosen() {
    if (!parts_[0].pair || parts_[0].chosen->Count() == 0)
        return false;
    return !TwoParts() || (parts_[1].pair && parts_[1].chosen->Count() > 0);
}

// In the one-part dialog the pair was given the OK button itself, so this leaves it alone.
void uiSubheadingDialog::UpdateOk() {
    if (TwoParts() && ok_)
        ok_->Enable(AnyChosen());
}

// The part's chosen rows as choices: a subheading row (and the pseudo rows
// but the plain none row) gives its code and table text, the plain none
// row the code and text its own text holds.
void uiSubheadingDialog::Choices(Part& part, std::vector<uiSubheadingChoice>& out) {
    std::vector<uptr> words;
    // The chosen list's data are row numbers in the source list, not subheading data words, hence
    // the second lookup through sourceRows.
    part.chosen->GetItemData(words);
    for (uptr word : words) {
        const uiListRow row = part.sourceRows->Row(static_cast<int>(word));
        if (row.data == kNoneRowData) {
            out.push_back(NoneRowChoice(row.text));
        } else {
            const uiSubheadingList::Entry entry =
                list_.GetEntry(static_cast<unsigned>(row.data >> 16));
            out.push_back({entry.text, entry.code});
        }
    }
}

void uiSubheadingDialog::Confirm() {
    chosen_choices_.clear();
    Choices(parts_[0], chosen_choices_);
    // Sorts the first part's choices alone. Those of the second part are appended afterwards in
    // their list order, so the first part's always come first in the result.
    SortSubheadingChoices(chosen_choices_, TermDialogString(app_, kTermTextNone));
    if (TwoParts()) {
        std::vector<uiSubheadingChoice> second;
        Choices(parts_[1], second);
        chosen_choices_.insert(chosen_choices_.end(), second.begin(), second.end());
    }
    EndDialog(1);
}

int uiSubheadingDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    // The pairs are offered the button first, as their ids differ between the parts. Once one
    // takes it, OK is brought up to date and the switch is not reached.
    for (Part& part : parts_)
        if (part.pair && part.pair->Button(id)) {
            UpdateOk();
            return 1;
        }
    switch (id) {
        case IDOK:
            // Asked here as well, so that OK closes nothing while a needed part is empty or the
            // setup failed.
            if (AnyChosen())
                Confirm();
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

int uiSubheadingDialog::ListBoxSel(vxControlEvent& e) {
    // Both pairs receive the event together with their own list ids, by which a pair can tell its
    // lists from those of the other part.
    for (Part& part : parts_)
        if (part.pair)
            part.pair->ListSel(static_cast<int>(e.GetControlId()), part.sourceId, part.chosenId);
    UpdateOk();
    return 1;
}

int uiSubheadingDialog::ListBoxDblClk(vxControlEvent& e) {
    for (Part& part : parts_)
        if (part.pair)
            part.pair->ListDblClk(static_cast<int>(e.GetControlId()), part.sourceId, part.chosenId);
    // A double click can change what is chosen, so a two-part dialog has to judge OK anew.
    UpdateOk();
    return 1;
}

// ---- uiSubheadingTextDialog ---------------------------------------------------------------

uiSubheadingTextDialog::uiSubheadingTextDialog(vxApp* app, vxWindow* parent,
                                               const std::string& title, const std::string& text)
    : vxDialogWindow(app, parent, kTemplate, 0), title_(title), text_(text) {}

uiSubheadingTextDialog::~uiSubheadingTextDialog() = default;

int uiSubheadingTextDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    ::SetDlgItemTextA(hwnd_, kTitle, title_.c_str());
    view_.Show(app_, this, kDisplay, kFont, VX_RT_FONT, text_);
    uiRunDialogHook(this);
    return 1;
}

int uiSubheadingTextDialog::ButtonClick(vxControlEvent& e) {
    // Any button closes this dialog; the result is 1 for OK and 0 for the others.
    EndDialog(static_cast<int>(e.GetControlId()) == IDOK ? 1 : 0);
    return 1;
}
