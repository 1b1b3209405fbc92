/*
 * Runs the record-choice controls of an output dialog and turns the choice into numbers in the
 * caller's range. Create builds the controls and picks the first choice; clicks and edit changes
 * then keep buttons and text fields in agreement, and OK reads them through Accept, whose outcome
 * stays in valid_. The free functions at the end prepare the print and download dialogs: they
 * gather facts about marks and options, let InitialOutputChoices decide, and apply its answer.
 * Create has to run before OpenOutputChoices, since it checks a range button again.
 */
#include "app/frame/ranges.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXEVENT.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/recopts.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/logic/outputjobs.h"
#include "core/runtime/cfgitems.h"
#include "outside/cext/cerecset.h"
#include "wrap/marked.h"
#include "wrap/search.h"

namespace {

constexpr unsigned kCurrentTextLength = 81;

// A button that was not made, or has no window, counts as not checked, so Accept can ask about
// each in turn.
bool Checked(vxRadioButton* button) {
    return button && button->Handle() && button->IsChecked();
}

}  // namespace

uiRecordRange::uiRecordRange(vxApp* app, vxDialogWindow* dialog, unsigned long count,
                             unsigned long current, prMultipleRange* range, int extraId)
    : app_(app),
      dialog_(dialog),
      count_(count),
      current_(current),
      range_(range),
      extra_id_(extraId) {}

void uiRecordRange::Create() {
    all_ = new vxRadioButton(app_, dialog_, kAll);
    current_button_ = new vxRadioButton(app_, dialog_, kCurrent);
    from_to_ = new vxRadioButton(app_, dialog_, kFromTo);
    list_ = new vxRadioButton(app_, dialog_, kList);
    from_ = new uiNumberEdit(app_, dialog_, kFrom);
    to_ = new uiNumberEdit(app_, dialog_, kTo);
    list_text_ = new vxSingleLineEdit(app_, dialog_, kListText);
    for (vxControl* c : std::initializer_list<vxControl*>{all_, current_button_, from_to_, list_,
                                                          from_, to_, list_text_})
        c->Create();
    if (extra_id_) {
        extra_ = new vxRadioButton(app_, dialog_, extra_id_);
        extra_->Create();
    }
    // The limit matches Accept's buffer of kListLength + 1 bytes, so a typed list is read back
    // whole.
    list_text_->LimitText(kListLength);

    // The current button's template text is a format of the current number.
    char format[kCurrentTextLength + 1] = "";
    current_button_->GetText(format, sizeof format);
    char text[kCurrentTextLength + 1] = "";
    std::snprintf(text, sizeof text, "%s", format);
    if (std::string(format).find("%") != std::string::npos)
        std::snprintf(text, sizeof text, format, static_cast<unsigned>(current_));
    current_button_->SetText(text);

    // With a single record a from-to range or a list could only repeat All, so they are disabled
    // and range_ is not looked at.
    if (count_ == 1) {
        list_->Disable();
        list_text_->Disable();
        from_to_->Disable();
        // WS_VISIBLE is read from the control's own style: IsWindowVisible would also answer no
        // while the dialog around it is still hidden.
        const bool visible = current_button_->Handle() &&
                             (::GetWindowLongA(current_button_->Handle(), GWL_STYLE) & WS_VISIBLE);
        if (visible) {
            all_->Disable();
            current_button_->Check();
        } else {
            all_->Check();
        }
        return;
    }
    // A range that already holds numbers comes back as list text, selected from 0 to -1 (the whole
    // text) so that typing replaces it.
    if (range_ && range_->Count() != 0) {
        list_->Check();
        list_text_->SetText(range_->GetString().GetPtr());
        list_text_->SetSelection(prSelection(0, -1));
        list_text_->SetFocus();
    } else {
        all_->Check();
    }
}

void uiRecordRange::UncheckAll() {
    for (vxRadioButton* b : {from_to_, all_, current_button_, list_, extra_})
        if (b && b->Handle())
            b->Uncheck();
}

// Clears every choice first, so a single choice does not depend on the dialog's radio grouping.
// The button must not be null.
void uiRecordRange::Choose(vxRadioButton* button) {
    UncheckAll();
    button->Check();
}

void uiRecordRange::Empty(vxSingleLineEdit* edit) {
    if (edit && edit->Handle())
        edit->SetText("");
}

// A field that is missing counts as empty, so EditChange treats it like one left blank.
bool uiRecordRange::IsEmpty(vxSingleLineEdit* edit) {
    return !edit || !edit->Handle() || edit->GetTextLen() == 0;
}

void uiRecordRange::Complain(vxSingleLineEdit* edit, int start, int end) {
    ::MessageBeep(0);
    edit->SetSelection(prSelection(start, end));
    edit->SetFocus();
}

int uiRecordRange::ButtonClick(vxControlEvent& e) {
    return ButtonClick(static_cast<int>(e.GetControlId()));
}

int uiRecordRange::ButtonClick(int id) {
    // extra_id_ is tested against 0 first: otherwise a control id of 0 would match a dialog
    // without an extra choice, and Choose would get a null button.
    if ((extra_id_ && id == extra_id_) || id == kAll || id == kCurrent) {
        Choose(id == kAll ? all_ : id == kCurrent ? current_button_ : extra_);
        Empty(from_);
        Empty(to_);
        Empty(list_text_);
        return 1;
    }
    if (id == kFromTo) {
        // The button changes before the text is emptied: emptying can bring an edit change, which
        // EditChange would answer by checking All while the old choice still stood.
        Choose(from_to_);
        Empty(list_text_);
        from_->SetFocus();
        return 1;
    }
    if (id == kList) {
        Choose(list_);
        Empty(from_);
        Empty(to_);
        list_text_->SetFocus();
        return 1;
    }
    if (id == IDOK)
        Accept();
    return 0;
}

// Every path returns 0; the outcome is valid_, reset before the controls are read so that a
// refused second try does not keep an earlier success.
int uiRecordRange::Accept() {
    if (!range_)
        return 0;
    range_->Clear();
    valid_ = 0;
    if (Checked(all_)) {
        range_->Add(1, count_);
    } else if (Checked(current_button_)) {
        range_->Add(current_, current_);
    } else if (Checked(from_to_)) {
        // The bounds handed over are 1 and count_; -1 is taken as a refusal and ends the reading
        // with valid_ still 0.
        const long from = from_->GetValue(1, 1, static_cast<long>(count_));
        if (from == -1)
            return 0;
        const long to = to_->GetValue(1, 1, static_cast<long>(count_));
        if (to == -1)
            return 0;
        // Each end was checked alone, so their order is checked here: 7 to 3 is refused with the
        // To field selected, 5 to 5 passes as one record.
        if (to < from) {
            Complain(to_, 0, -1);
            return 0;
        }
        range_->Add(static_cast<unsigned long>(from), static_cast<unsigned long>(to));
    } else if (Checked(list_)) {
        char text[kListLength + 1] = "";
        list_text_->GetText(text, sizeof text);
        if (!range_->Insert(text, 1, count_)) {
            // The place of the refused part becomes the selection: position 4 and length 2 select
            // from 4 to 6.
            unsigned position = 0, length = 0;
            range_->GetErrorInfo(position, length);
            Complain(list_text_, static_cast<int>(position), static_cast<int>(position + length));
            return 0;
        }
        // A list that parses but adds no number is refused too, or OK would stand with nothing
        // chosen.
        if (range_->Count() == 0) {
            Complain(list_text_, 0, -1);
            return 0;
        }
    }
    // The extra choice: the owner fills the range.
    valid_ = 1;
    return 0;
}

int uiRecordRange::EditChange(vxControlEvent& e) {
    return EditChange(static_cast<int>(e.GetControlId()));
}

// Typing in a field picks the choice it belongs to and empties the other choice's fields; emptying
// the field goes back to All.
int uiRecordRange::EditChange(int id) {
    if (id == kFrom || id == kTo) {
        if (Checked(from_to_)) {
            // Both ends must be empty: with From cleared and 9 still in To, the from-to choice
            // stays.
            if (IsEmpty(from_) && IsEmpty(to_)) {
                from_to_->Uncheck();
                all_->Check();
            }
        } else if (!IsEmpty(id == kFrom ? from_ : to_)) {
            Choose(from_to_);
            Empty(list_text_);
        }
    } else if (id == kListText) {
        if (IsEmpty(list_text_)) {
            if (Checked(list_)) {
                list_->Uncheck();
                all_->Check();
            }
        } else if (!Checked(list_)) {
            Choose(list_);
            Empty(from_);
            Empty(to_);
        }
    }
    return 0;
}

// ---- field-set choices ----------------------------------------------------------------------

void uiFieldSetButtons::Create(vxApp* app, vxDialogWindow* dialog) {
    const int ids[4] = {kChoiceFieldSet0, kChoiceFieldSet1, kChoiceFieldSet2, kChoiceFieldSet3};
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = new vxRadioButton(app, dialog, ids[i]);
        // A button that cannot be created leaves a null slot, which Check and Checked step over.
        if (!buttons_[i]->Create()) {
            delete buttons_[i];
            buttons_[i] = nullptr;
        }
    }
}

// An id that no button has leaves all of them unchecked, and Checked then answers
// kChoiceFieldSet0.
void uiFieldSetButtons::Check(int id) {
    for (vxRadioButton* button : buttons_) {
        if (!button)
            continue;
        if (button->GetControlId() == id)
            button->Check();
        else
            button->Uncheck();
    }
}

int uiFieldSetButtons::Checked() const {
    for (vxRadioButton* button : buttons_)
        if (button && button->IsChecked())
            return button->GetControlId();
    return kChoiceFieldSet0;
}

void ShowRecordCount(vxDialogWindow* dialog, int id, unsigned long count) {
    HWND text = ::GetDlgItem(dialog->Handle(), id);
    if (!text)
        return;
    char format[128] = "", filled[160] = "";
    ::GetWindowTextA(text, format, sizeof format);
    std::snprintf(filled, sizeof filled, format, count);
    ::SetWindowTextA(text, filled);
}

// ---- the print and download dialogs' choices ------------------------------------------------

unsigned long OutputCurrentRecord(unsigned long current) {
    return current != 0xFFFFFFFFul ? current : 0;
}

unsigned long OutputMarkedCount(ceRecordSet* set, unsigned long current) {
    ceMarkedRecordSet* marked = set ? set->GetMarkedSet() : nullptr;
    if (!marked)
        return 0;
    return OfferedMarkedCount(set->IsMarkedSet() != 0, current != 0,
                              static_cast<unsigned>(marked->NumberMarked()));
}

// Whether one of the marked records is among the set's records. Only a
// search's records are looked through (others, and the marked set itself,
// count as holding the marks), and only the first marks: a long list of
// marks is taken as touching the set rather than read through.
static bool SetHoldsAMark(ceRecordSet* set) {
    // A count of 200 is still looked through, 201 is not. Each mark costs one lookup in the
    // search.
    constexpr unsigned long kMarksLookedAt = 200;
    if (!set || set->IsMarkedSet())
        return true;
    ceMarkedRecordSet* marked = set->GetMarkedSet();
    auto* search = dynamic_cast<core_Search*>(set->GetRecordArray());
    core_MarkedText* marks = marked ? marked->GetMarkedText() : nullptr;
    if (!search || !marks || marks->CountRecords() > kMarksLookedAt)
        return true;
    for (unsigned i = 0; i < marks->CountRecords(); ++i) {
        const core_MarkedEntry* entry = marks->GetEntry(i);
        // Reset for each mark, so an earlier answer cannot stand in for a null entry.
        int exact = 0;
        if (entry)
            search->GetRelative(entry->GetDatabaseCode().GetPtr(), entry->GetRecordNumber(),
                                &exact);
        if (exact)
            return true;
    }
    return false;
}

void OpenOutputChoices(vxDialogWindow* dialog, uiRecordRange& ranges, uiFieldSetButtons& fieldSets,
                       const uiRecordOptions* options, ceRecordSet* set, unsigned long current,
                       unsigned long markedCount, int markedId, int currentTextId) {
    uiOutputChoiceFacts facts;
    facts.hasCurrent = current != 0;
    facts.ownMarkedSet = set && set->IsMarkedSet();
    facts.markedRecords = static_cast<unsigned>(markedCount);
    facts.markedFlag = options && options->marked_only;
    // No marks at all counts as in the shown set; testing that first also spares the lookups.
    facts.marksInShown = markedCount == 0 || SetHoldsAMark(set);
    facts.fieldSet = options ? options->field_set : 0;
    uiDatabaseSession* session = TheApp() ? TheApp()->GetSession() : nullptr;
    facts.sessionMarks = session && session->GetInfoNumber(CFG_BANG08_FULL_TEXT) != 0;
    const uiOutputChoices choices = InitialOutputChoices(facts);
    HWND window = dialog->Handle();
    // An id the template lacks is passed over, so the same calls serve dialogs with different
    // controls.
    auto enable = [window](int id, bool on) {
        if (HWND item = ::GetDlgItem(window, id))
            ::EnableWindow(item, on ? TRUE : FALSE);
    };
    enable(markedId, choices.markedEnabled);
    enable(kChoiceFieldSet3, choices.fieldSet3Enabled);
    // The range buttons are cleared first, because Create has already checked one and
    // CheckDlgButton does not clear the others.
    if (choices.markedChecked) {
        ranges.UncheckAll();
        ::CheckDlgButton(window, markedId, BST_CHECKED);
    }
    if (!choices.rangesEnabled)
        for (int id : std::initializer_list<int>{uiRecordRange::kAll, uiRecordRange::kCurrent,
                                                 uiRecordRange::kFromTo, uiRecordRange::kList,
                                                 uiRecordRange::kFrom, uiRecordRange::kTo,
                                                 uiRecordRange::kListText, currentTextId})
            enable(id, false);
    fieldSets.Check(choices.fieldSetChoice);
}
