// The field search dialog of the history pane: the user picks a field of
// the open databases, then a value of that field's index under a relation,
// or a number range, and the dialog builds the statement that refines the
// history entry ("#3 AND (HEART IN TI)"); the pane runs it. The value list
// holds only the index terms that show and asks the dictionary cursor for
// more as the user scrolls.
#pragma once

#include <string>

#include "VXBASE/VXDIALOG.h"
#include "app/logic/fieldsearch.h"
#include "outside/lsth/lhuslist.h"
#include "resources/help_contexts.h"
#include "resources/output_res.h"

class uiDatabaseSession;
class uiDictionaryCursor;
class uiFieldListHandler;
class uiNumberEdit;
class vxRadioButton;
class vxStaticText;

// The index terms of the chosen field; each row keeps its term's collation
// key.
class uiFieldValueList : public lhUSListHandler {
  public:
    uiFieldValueList(vxApp* app, vxDialogWindow* dialog, int id);
    ~uiFieldValueList() override;

    // Loads the rows from the cursor's place (null: the list stays empty).
    void Fill(uiDictionaryCursor* cursor);
    // Empties the list; no cursor.
    void Clear();
    // The term of a row ("" for none).
    std::string RowText(int row);

  protected:
    int GetItemBeforeFirst(lhUSItem& item) override;
    int GetItemAfterLast(lhUSItem& item) override;
    int GetScrollPosition() override;
    prRange GetScrollRange() override;
    int ThumbMoved(int position) override;
    void DeleteAdditionalData(uptr data, int kind) override;

  private:
    static void TakeRow(const uiFieldValueRow& row, lhUSItem& item);

    uiFieldValueRows rows_;
};

class uiFieldSearchDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_FIELD_SEARCH_DIALOG;
    static constexpr unsigned kHelp = HELP_FIELD_SEARCH;
    static constexpr int kFieldList = IDC_FIELD_SEARCH_FIELDS;
    static constexpr int kValueList = IDC_FIELD_SEARCH_VALUES;
    static constexpr int kFrom = IDC_FIELD_SEARCH_FROM;
    static constexpr int kTo = IDC_FIELD_SEARCH_TO;
    static constexpr int kStatement = IDC_FIELD_SEARCH_STATEMENT;
    static constexpr int kRangeLabel = IDC_FIELD_SEARCH_TO_LABEL;
    static constexpr int kRangeLabel2 = IDC_FIELD_SEARCH_RANGE_NOTE;
    static constexpr int kFieldHelp = IDC_FIELD_SEARCH_FIELD_HELP;

    // entry: the history entry refined; cursor: the session's dictionary
    // cursor (null: no values).
    uiFieldSearchDialog(vxApp* app, vxWindow* parent, unsigned entry, uiDatabaseSession* session,
                        uiDictionaryCursor* cursor);
    ~uiFieldSearchDialog() override;

    // The statement built (after OK).
    const std::string& GetStatement() const { return result_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    int EditChange(vxControlEvent& e) override;

  private:
    int DefaultRow() const;
    bool FieldRow(int row) const;
    bool RangeSearchable(int row) const;
    // A field was chosen (or the dialog opened): value is where the value
    // list starts (null: the index's start).
    void ChooseField(const std::string* value);
    void CheckRelation(int id);
    int CheckedRelation();
    std::string EditText(int id);
    void UpdateStatement();
    void Accept();
    void Remember();
    void Enable(int id, bool on);

    unsigned entry_;
    uiDatabaseSession* session_;
    uiDictionaryCursor* cursor_;
    uiFieldListHandler* fields_ = nullptr;
    uiFieldValueList* values_ = nullptr;
    vxRadioButton* relations_[6] = {};
    uiNumberEdit* from_ = nullptr;
    uiNumberEdit* to_ = nullptr;
    vxStaticText* statement_ = nullptr;
    bool filling_ = false;
    std::string result_;
};
