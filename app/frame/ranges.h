// The record range controls of the print, download and history range
// dialogs: All, the current record, a from-to range, a free list
// ("1-3,7") and, in print and download, an extra choice (the marked
// records). The owning dialog creates them in its WinInit and forwards its
// button clicks and edit changes; on OK the chosen numbers go into the
// caller's range (1-based) and IsValid tells whether the choice stood.
#pragma once

#include "prim/prrange.h"
#include "resources/output_res.h"

class vxApp;
class ceRecordSet;
class uiRecordOptions;
class vxDialogWindow;
class vxRadioButton;
class vxSingleLineEdit;
class vxControlEvent;
class uiNumberEdit;

// The four field-set choices (pane's fields, field sets 1-3) of the print
// and download dialogs: the buttons the dialog's template holds.
class uiFieldSetButtons {
  public:
    void Create(vxApp* app, vxDialogWindow* dialog);
    // Checks the choice with that control id and unchecks the others.
    void Check(int id);
    // The checked choice's control id; the pane's fields when none is.
    int Checked() const;

  private:
    vxRadioButton* buttons_[4] = {};
};

// Puts the count into the static's own format text ("%lu records").
void ShowRecordCount(vxDialogWindow* dialog, int id, unsigned long count);

class uiRecordRange {
  public:
    enum Id {
        kAll = IDC_OUTPUT_ALL,
        kCurrent = IDC_OUTPUT_CURRENT,
        kFromTo = IDC_OUTPUT_FROM_TO,
        kList = IDC_OUTPUT_LIST,
        kFrom = IDC_OUTPUT_FROM,
        kTo = IDC_OUTPUT_TO,
        kListText = IDC_OUTPUT_LIST_TEXT,
    };
    static constexpr unsigned kListLength = 255;

    // count: the highest number; current: the current one (from 1); range:
    // the caller's (not owned); extraId: the extra choice's control, or 0.
    uiRecordRange(vxApp* app, vxDialogWindow* dialog, unsigned long count, unsigned long current,
                  prMultipleRange* range, int extraId);
    uiRecordRange(const uiRecordRange&) = delete;
    uiRecordRange& operator=(const uiRecordRange&) = delete;

    void Create();
    // 1 for a choice button handled; OK (1) fills the range and answers 0.
    int ButtonClick(vxControlEvent& e);
    int ButtonClick(int id);
    int EditChange(vxControlEvent& e);
    int EditChange(int id);
    void UncheckAll();
    int IsValid() const { return valid_; }

  private:
    void Choose(vxRadioButton* button);
    int Accept();
    void Empty(vxSingleLineEdit* edit);
    bool IsEmpty(vxSingleLineEdit* edit);
    void Complain(vxSingleLineEdit* edit, int start, int end);

    vxApp* app_;
    vxDialogWindow* dialog_;
    unsigned long count_;
    unsigned long current_;
    prMultipleRange* range_;
    int extra_id_;
    int valid_ = 0;
    vxRadioButton* all_ = nullptr;
    vxRadioButton* current_button_ = nullptr;
    vxRadioButton* from_to_ = nullptr;
    vxRadioButton* list_ = nullptr;
    vxRadioButton* extra_ = nullptr;
    uiNumberEdit* from_ = nullptr;
    uiNumberEdit* to_ = nullptr;
    vxSingleLineEdit* list_text_ = nullptr;
};

// ---- the print and download dialogs' choices ------------------------------------------------

// The current record the output dialogs offer: none for 0 and for the
// "no current record" number 0xFFFFFFFF.
unsigned long OutputCurrentRecord(unsigned long current);

// The marked records the output dialogs offer (see OfferedMarkedCount).
unsigned long OutputMarkedCount(ceRecordSet* set, unsigned long current);

// What a print or download dialog enables and checks when it opens (see
// InitialOutputChoices), from its options, its records and the session:
// the marked choice (markedId), the record ranges with the current
// record's text (currentTextId) and the field-set buttons.
void OpenOutputChoices(vxDialogWindow* dialog, uiRecordRange& ranges, uiFieldSetButtons& fieldSets,
                       const uiRecordOptions* options, ceRecordSet* set, unsigned long current,
                       unsigned long markedCount, int markedId, int currentTextId);
