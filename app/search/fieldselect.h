// The field selection dialog of the find pane: the user picks fields of
// the open databases and the pane appends them to the statement being
// typed as a field qualification ("IN TI,AU").
#pragma once

#include <string>

#include "VXBASE/VXDIALOG.h"
#include "resources/help_contexts.h"
#include "resources/output_res.h"

class uiDatabaseSession;
class uiFieldListHandler;

class uiFieldSelectionDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_FIELD_SELECTION_DIALOG;
    static constexpr unsigned kHelp = HELP_FIELD_SELECTION;
    static constexpr int kFieldList = IDC_FIELD_SELECTION_LIST;
    static constexpr int kFieldHelp = IDC_FIELD_SELECTION_FIELD_HELP;

    uiFieldSelectionDialog(vxApp* app, vxWindow* parent, uiDatabaseSession* session);
    ~uiFieldSelectionDialog() override;

    // After OK: "IN " and the chosen fields.
    const std::string& GetFields() const { return result_; }
    uiFieldListHandler* List() const { return list_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;

  private:
    void UpdateButtons();
    bool FieldSelected();
    void Accept();

    uiDatabaseSession* session_;
    uiFieldListHandler* list_ = nullptr;
    std::string result_;
};
