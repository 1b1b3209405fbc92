/*
 * Turns a chosen field, a relation and a value or number range into a search statement. WinInit
 * builds the controls and restores the last choice; ChooseField resets the relation, the numbers
 * and the value list for the selected field; UpdateStatement then derives result_ and the state of
 * OK from what the controls show. The event handlers change controls and finish with
 * UpdateStatement, while filling_ keeps the dialog's own changes from being taken for the user's.
 * The value list draws its rows from rows_ and owns one heap-allocated key per row.
 */
#include "app/search/fieldsearch.h"

#include <windows.h>

#include <algorithm>

#include "VXBASE/VXCONTRL.h"
#include "app/frame/dialogs.h"
#include "app/frame/fieldlists.h"
#include "app/frame/msgbox.h"
#include "app/logic/dictcursor.h"

namespace {

constexpr int kHelpButton = 8;
// Caps both the scroll range and the numbers Accept takes.
constexpr long kLargestNumber = 0x7FFFFFFF;
// Texts read back from the list boxes and edits (rows hold up to 511).
constexpr unsigned kRowTextSize = 512;

// Shows the wait cursor for the length of a scope, early exits included. The destructor puts back
// the previous cursor, or the arrow if there was none. Copying is deleted because a copy would
// restore the cursor a second time.
class FieldSearchWaitCursor {
  public:
    FieldSearchWaitCursor() : old_(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
    ~FieldSearchWaitCursor() { ::SetCursor(old_ ? old_ : ::LoadCursorA(nullptr, IDC_ARROW)); }
    FieldSearchWaitCursor(const FieldSearchWaitCursor&) = delete;
    FieldSearchWaitCursor& operator=(const FieldSearchWaitCursor&) = delete;

  private:
    HCURSOR old_;
};

// Undoes the cast made in TakeRow; the data of each row is a pointer to its key.
const std::string* KeyOf(uptr data) {
    return reinterpret_cast<const std::string*>(data);
}

}  // namespace

// ---- the value list ----------------------------------------------------------------------------

uiFieldValueList::uiFieldValueList(vxApp* app, vxDialogWindow* dialog, int id)
    : lhUSListHandler(app, dialog, id, 0) {}

// The list is emptied here and not left to the base class: once this destructor has ended, virtual
// calls no longer reach DeleteAdditionalData, which frees the keys.
uiFieldValueList::~uiFieldValueList() {
    ResetList();
}

// rows_ must be loaded before the list is filled, because GetItemAfterLast and the other overrides
// read from it.
void uiFieldValueList::Fill(uiDictionaryCursor* cursor) {
    rows_.Fill(cursor);
    ResetList();
    FillList();
}

void uiFieldValueList::Clear() {
    rows_.Clear();
    ResetList();
}

std::string uiFieldValueList::RowText(int row) {
    if (row < 0 || row >= Count())
        return std::string();
    // The buffer starts empty, so a GetString that writes nothing yields "".
    char text[kRowTextSize] = "";
    GetString(row, text, sizeof text);
    return text;
}

void uiFieldValueList::TakeRow(const uiFieldValueRow& row, lhUSItem& item) {
    item.text = row.term;
    // The list item takes ownership of this copy of the key, so it stays valid after the local row
    // is gone. DeleteAdditionalData is the matching delete.
    item.data = reinterpret_cast<uptr>(new std::string(row.key));
}

// Continues from the text of the last row loaded. An empty list passes null instead, which asks
// for the first row; 0 tells the list that nothing follows.
int uiFieldValueList::GetItemAfterLast(lhUSItem& item) {
    uiFieldValueRow row;
    const std::string last = Count() ? RowText(Count() - 1) : std::string();
    if (!rows_.After(Count() ? &last : nullptr, row))
        return 0;
    TakeRow(row, item);
    return 1;
}

int uiFieldValueList::GetItemBeforeFirst(lhUSItem& item) {
    uiFieldValueRow row;
    // An empty list has no row to go back from, so it grows only through GetItemAfterLast.
    if (Count() == 0 || !rows_.Before(RowText(0), row))
        return 0;
    TakeRow(row, item);
    return 1;
}

// The position is worked out from the key of row 0, the first row loaded, and from null while the
// list is empty.
int uiFieldValueList::GetScrollPosition() {
    return static_cast<int>(rows_.Position(Count() ? KeyOf(GetData(0)) : nullptr));
}

prRange uiFieldValueList::GetScrollRange() {
    // The end is limited before the cast, so that narrowing to int cannot change its value.
    return prRange(0, static_cast<int>(std::min<long>(rows_.RangeEnd(), kLargestNumber)));
}

int uiFieldValueList::ThumbMoved(int position) {
    rows_.Thumb(position);
    return 1;
}

void uiFieldValueList::DeleteAdditionalData(uptr data, int) {
    delete KeyOf(data);
}

// ---- the dialog --------------------------------------------------------------------------------

uiFieldSearchDialog::uiFieldSearchDialog(vxApp* app, vxWindow* parent, unsigned entry,
                                         uiDatabaseSession* session, uiDictionaryCursor* cursor)
    : vxDialogWindow(app, parent, kTemplate, kHelp),
      entry_(entry),
      session_(session),
      cursor_(cursor) {}

uiFieldSearchDialog::~uiFieldSearchDialog() = default;

int uiFieldSearchDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    // Creating and filling controls can send change notifications before the later members exist.
    // While this is set, ListBoxSel and EditChange pass them to the base class and do not touch
    // those members.
    filling_ = true;
    for (int i = 0; i < 6; ++i) {
        relations_[i] = new vxRadioButton(app_, this, kFieldSearchRelations[i]);
        relations_[i]->Create();
    }
    from_ = new uiNumberEdit(app_, this, kFrom);
    from_->Create();
    to_ = new uiNumberEdit(app_, this, kTo);
    to_->Create();
    statement_ = new vxStaticText(app_, this, kStatement);
    statement_->Create();
    fields_ =
        new uiFieldListHandler(app_, this, kFieldList, session_, uiFieldListKind::kFieldSearch);
    if (fields_->Create())
        fields_->Fill();
    values_ = new uiFieldValueList(app_, this, kValueList);
    values_->Create();

    // The last choice comes back while the same row shows the same field.
    const uiFieldSearchChoice& last = FieldSearchMemory();
    char text[kRowTextSize] = "";
    // The row's present text is read first because the row number alone is not enough: with other
    // databases open the same row can show another field.
    if (last.field_row >= 0 && last.field_row < fields_->Count())
        fields_->GetString(last.field_row, text, sizeof text);
    if (last.field_row >= 0 && last.field_row < fields_->Count() &&
        last.Restores(last.field_row, text)) {
        fields_->Select(last.field_row, true);
        ChooseField(&last.value_text);
        // ChooseField cleared the flag on its way out, and the relation and the numbers are still
        // to be set.
        filling_ = true;
        // A remembered relation that is not in the table falls back to kRelationContains.
        const int relation =
            std::find(std::begin(kFieldSearchRelations), std::end(kFieldSearchRelations),
                      last.relation) != std::end(kFieldSearchRelations)
                ? last.relation
                : kRelationContains;
        // ChooseField has just enabled the relations this field allows. If the remembered one is
        // disabled, kRelationContains stays checked and the old numbers are not restored.
        if (::IsWindowEnabled(::GetDlgItem(hwnd_, relation))) {
            CheckRelation(relation);
            if (relation == kRelationRange) {
                from_->SetText(last.from_text.c_str());
                to_->SetText(last.to_text.c_str());
            }
        }
        filling_ = false;
    } else {
        ChooseField(nullptr);
    }
    filling_ = false;
    // Notifications were held back until now, so the statement and OK are brought up to date once,
    // from the finished controls.
    UpdateStatement();
    uiRunDialogHook(this);
    return 1;
}

// Row 1 with several databases (row 0 heads a group), else row 0.
int uiFieldSearchDialog::DefaultRow() const {
    const int row = fields_->Model() && fields_->Model()->IsMultiDatabase() ? 1 : 0;
    // A list too short for the default row gives -1, and ChooseField then selects nothing.
    return row < fields_->Count() ? row : -1;
}

bool uiFieldSearchDialog::FieldRow(int row) const {
    // Bit 1 of the row data marks a row that is a field. The bounds are tested first, so callers
    // may pass -1 for no selection.
    return row >= 0 && row < fields_->Count() && (fields_->GetData(row) & 1) != 0;
}

bool uiFieldSearchDialog::RangeSearchable(int row) const {
    uiFieldListModel* model = fields_->Model();
    return model && FieldRow(row) && model->SearchesRanges(static_cast<unsigned>(row));
}

void uiFieldSearchDialog::Enable(int id, bool on) {
    if (HWND control = ::GetDlgItem(hwnd_, id))
        ::EnableWindow(control, on ? TRUE : FALSE);
}

// Starts afresh for the selected field: relation, numbers and values are reset, then the controls
// are enabled to suit the row. It sets OK only roughly, from the field alone, so callers follow it
// with UpdateStatement, which also looks at the value or range.
void uiFieldSearchDialog::ChooseField(const std::string* value) {
    filling_ = true;
    std::vector<int> selected = fields_->GetSelections();
    if (selected.empty() && DefaultRow() >= 0) {
        fields_->Select(DefaultRow(), true);
        selected = fields_->GetSelections();
    }
    const int row = selected.empty() ? -1 : selected[0];
    CheckRelation(kRelationContains);
    from_->SetText("");
    to_->SetText("");
    values_->Clear();

    // A row that is not a field disables the values and the relations; a field without range
    // search keeps kRelationContains alone.
    const bool field = FieldRow(row);
    const bool ranges = field && RangeSearchable(row);
    Enable(IDOK, field);
    Enable(kValueList, field);
    Enable(kRelationContains, field);
    for (int id : std::initializer_list<int>{kRelationAtMost, kRelationBelow, kRelationAtLeast,
                                             kRelationAbove, kRelationRange, kFrom, kTo,
                                             kRangeLabel, kRangeLabel2})
        Enable(id, ranges);
    if (field && cursor_) {
        FieldSearchWaitCursor wait;
        const std::string restriction = fields_->GetSelectionText(1);
        // The order matters: the fields are set on the cursor before it is positioned, and Fill
        // loads from the place where the cursor then stands.
        cursor_->SetFields(restriction.c_str());
        cursor_->Position(value ? value->c_str() : "", 1);
        values_->Fill(cursor_);
        if (values_->Count())
            values_->Select(0, true);
    }
    // Bit 4 of the row data marks a row that has help. It is tested apart from the field bit.
    Enable(kFieldHelp, row >= 0 && (fields_->GetData(row) & 4) != 0);
    filling_ = false;
}

// One relation at a time; leaving the range empties its numbers, choosing
// it goes to the first number.
void uiFieldSearchDialog::CheckRelation(int id) {
    // Read before the loop below changes the buttons; afterwards the old relation is lost.
    const bool wasRange = CheckedRelation() == kRelationRange;
    for (vxRadioButton* radio : relations_) {
        if (!radio || !radio->Handle())
            continue;
        if (radio->GetControlId() == id)
            radio->Check();
        else
            radio->Uncheck();
    }
    // ChooseField and WinInit call this with the flag already set, so the former value is put back
    // instead of false.
    const bool keep = filling_;
    filling_ = true;
    if (wasRange && id != kRelationRange) {
        from_->SetText("");
        to_->SetText("");
    }
    filling_ = keep;
    // EditChange comes here while the user types. Without the test on to_, the first character
    // typed into the second number would move the focus to the first.
    if (id == kRelationRange && !filling_ && ::GetFocus() != to_->Handle())
        from_->SetFocus();
}

// Gives 0 when no button is checked, and UpdateStatement then builds no statement.
int uiFieldSearchDialog::CheckedRelation() {
    int checked = 0;
    for (vxRadioButton* radio : relations_)
        if (radio && radio->Handle() && radio->IsChecked())
            checked = radio->GetControlId();
    return checked;
}

std::string uiFieldSearchDialog::EditText(int id) {
    char text[kRowTextSize] = "";
    if (id == kFrom && from_)
        from_->GetText(text, sizeof text);
    else if (id == kTo && to_)
        to_->GetText(text, sizeof text);
    return text;
}

// Rebuilds the statement from the controls and keeps no partial state. A range needs a field but
// no selected value; the other relations need both. Where these are lacking, the text is empty and
// OK is disabled.
void uiFieldSearchDialog::UpdateStatement() {
    const std::vector<int> rows = fields_->GetSelections();
    const int row = rows.empty() ? -1 : rows[0];
    const std::vector<int> values = values_->GetSelections();
    const int relation = CheckedRelation();
    std::string text;
    bool ok = false;
    if (FieldRow(row) && (!values.empty() || relation == kRelationRange)) {
        uiAppMessages messages(app_);
        const std::string fieldNames = fields_->GetSelectionText(1);
        if (relation == kRelationRange) {
            const std::string to = EditText(kTo);
            text = FieldSearchRangeStatement(messages.MessageFormat(kMsgStatementRange), entry_,
                                             fieldNames, EditText(kFrom), to);
            // The range text is built even while the second number is empty, so the user sees it
            // grow, but OK waits for that number.
            ok = !to.empty();
        } else if (relation) {
            text = FieldSearchValueStatement(messages.MessageFormat(FieldSearchFormat(relation)),
                                             entry_, fieldNames, values_->RowText(values[0]));
            ok = !text.empty();
        }
    }
    result_ = text;
    if (statement_ && statement_->Handle())
        statement_->SetText(text.c_str());
    Enable(IDOK, ok);
}

void uiFieldSearchDialog::Remember() {
    const std::vector<int> rows = fields_->GetSelections();
    const int row = rows.empty() ? -1 : rows[0];
    char text[kRowTextSize] = "";
    if (row >= 0)
        fields_->GetString(row, text, sizeof text);
    const std::vector<int> values = values_->GetSelections();
    const std::string value = values.empty() ? std::string() : values_->RowText(values[0]);
    const int relation = CheckedRelation();
    // No selected value is stored as null, and no checked relation as kRelationContains. WinInit
    // reads this memory when the dialog next opens.
    FieldSearchMemory().Remember(row, text, values.empty() ? nullptr : &value, EditText(kFrom),
                                 EditText(kTo), relation ? relation : kRelationContains);
}

void uiFieldSearchDialog::Accept() {
    UpdateStatement();
    // result_ alone does not prove the choice complete: a range without its second number has text
    // while OK is disabled.
    if (result_.empty() || !::IsWindowEnabled(::GetDlgItem(hwnd_, IDOK)))
        return;
    if (CheckedRelation() == kRelationRange) {
        // Both numbers whole and in order; the wrong one is selected.
        const long from = from_->GetValue(1, 0, kLargestNumber);
        // The first number is the lower limit for the second: from 1990, an entry of 1985 is
        // refused and the dialog stays open. If the first is refused, the second is not checked.
        if (from < 0 || to_->GetValue(1, from, kLargestNumber) < 0)
            return;
    }
    Remember();
    EndDialog(1);
}

int uiFieldSearchDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    switch (id) {
        case kRelationContains:
        case kRelationBelow:
        case kRelationAtMost:
        case kRelationAbove:
        case kRelationAtLeast:
        case kRelationRange:
            CheckRelation(id);
            UpdateStatement();
            return 1;
        case IDOK:
            Accept();
            return 1;
        case IDCANCEL:
            // result_ follows every choice while the dialog is open, so it is emptied to keep
            // GetStatement from returning a cancelled one.
            result_.clear();
            EndDialog(0);
            return 1;
        case kFieldHelp: {
            const std::vector<int> rows = fields_->GetSelections();
            if (!rows.empty())
                fields_->ShowFieldHelp(rows[0]);
            return 1;
        }
        case kHelpButton:
            ControlHelp(nullptr);
            return 1;
        default:
            return vxDialogWindow::ButtonClick(e);
    }
}

int uiFieldSearchDialog::ListBoxSel(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    if (filling_ || (id != kFieldList && id != kValueList))
        return vxDialogWindow::ListBoxSel(e);
    // A new field reloads the values from the start of its index. Selecting a value changes only
    // the statement.
    if (id == kFieldList)
        ChooseField(nullptr);
    UpdateStatement();
    return 1;
}

// A value double-clicked while ranges are open goes into the first empty
// number.
int uiFieldSearchDialog::ListBoxDblClk(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) != kValueList)
        return vxDialogWindow::ListBoxDblClk(e);
    const std::vector<int> values = values_->GetSelections();
    // ChooseField enables this button only for fields that can be searched by range, so it serves
    // as the test here.
    if (values.empty() || !::IsWindowEnabled(::GetDlgItem(hwnd_, kRelationRange)))
        return 1;
    // The text is cut to kLongestRangeText. With the first number filled, the value goes into the
    // second and replaces what stands there. filling_ stays clear, so a change notification can
    // reach EditChange, which chooses the range.
    const std::string value = values_->RowText(values[0]).substr(0, kLongestRangeText);
    (EditText(kFrom).empty() ? from_ : to_)->SetText(value.c_str());
    UpdateStatement();
    return 1;
}

// Typing a number chooses the range; emptying both leaves it.
int uiFieldSearchDialog::EditChange(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    if (filling_ || (id != kFrom && id != kTo))
        return vxDialogWindow::EditChange(e);
    // One number is enough to keep the range, so clearing just one of two does not leave it.
    const bool empty = EditText(kFrom).empty() && EditText(kTo).empty();
    if (!empty && CheckedRelation() != kRelationRange)
        CheckRelation(kRelationRange);
    else if (empty && CheckedRelation() == kRelationRange)
        CheckRelation(kRelationContains);
    UpdateStatement();
    return 1;
}
