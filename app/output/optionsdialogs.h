// The output options dialogs of showing, printing and downloading: the
// field labels, the fields to output (the session's fields on the left,
// the chosen ones on the right, moved by the list pair), the check boxes of
// the kind and, when the settings allow it, a button that writes the chosen
// fields back to the settings file as the databases' field set and offers
// to restart the session. The settings run them on a copy of their options
// (uiSettings::SetOptionsDialog; InstallOptionsDialogs puts them there, a
// call of the program's composition root, app/program/assemble.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VXBASE/VXDIALOG.h"
#include "app/logic/listpair.h"
#include "resources/output_res.h"

class uiDatabaseSession;
class uiDialogButton;
class uiFieldListHandler;
class uiHandlerRows;
class uiRecordOptions;
class uiSortedListHandler;
class uiBusSession;

// The list pair of the options dialogs: field sets stand for their member
// fields, the all-fields row for every field, and the expand button shows
// a field's help.
class uiOptionsListPair : public uiListPair {
  public:
    uiOptionsListPair(uiFieldListHandler* source, uiRowList* sourceRows, uiRowList* chosen,
                      uiPairButton* add, uiPairButton* remove, uiPairButton* help,
                      uiPairButton* accept, uiPairButton* clear, uiDatabaseSession* session);
    void ExpandHook(int sourceRow) override;
    void AddSelected() override;
    int ExpandItem(int sourceRow, std::vector<int>& out) override;

  private:
    uiFieldListHandler* source_;
    uiRowList* source_rows_;
    uiDatabaseSession* session_;
};

class uiOptionsDialog : public vxDialogWindow {
  public:
    enum Control {
        kAdd = IDC_OPTIONS_ADD,
        kRemove = IDC_OPTIONS_REMOVE,
        kClear = IDC_OPTIONS_CLEAR,
        kFieldHelp = IDC_OPTIONS_FIELD_HELP,
        kReset = IDC_OPTIONS_RESET,
        kWriteBack = IDC_OPTIONS_WRITE_BACK,
        kDisplayLabels = IDC_OPTIONS_SHORT_LABELS,
        kLongLabels = IDC_OPTIONS_LONG_LABELS,
        kNoLabels = IDC_OPTIONS_NO_LABELS,
        kAvailable = IDC_OPTIONS_AVAILABLE,
        kChosen = IDC_OPTIONS_CHOSEN,
        kTextFont = IDC_OPTIONS_TEXT_FONT,
        kFixedFont = IDC_OPTIONS_FIXED_FONT,
    };
    static constexpr int kRestartTemplate = IDD_RESTART_DIALOG;

    // usage: 0 showing, 1 printing, 2 downloading.
    uiOptionsDialog(vxApp* app, vxWindow* parent, int usage, uiRecordOptions& options,
                    const uiRecordOptions& fileOptions, uiDatabaseSession* session);
    ~uiOptionsDialog() override;

    // The check boxes of the kind and how each reads and writes its option.
    struct Box {
        int id;
        std::function<int(const uiRecordOptions&)> get;
        std::function<void(uiRecordOptions&, int)> set;
    };

    uiFieldListHandler* Available() const { return available_; }
    uiSortedListHandler* Chosen() const { return chosen_; }
    // The field list text of the chosen rows.
    std::string ChosenText();

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;

  private:
    void Load(const uiRecordOptions& from);
    void Store();
    void WriteBack();
    void EnableFontButtons();
    void PickFont(bool fixedPitch);

    int usage_;
    uiRecordOptions& options_;
    const uiRecordOptions& file_options_;
    uiDatabaseSession* session_;
    std::vector<Box> boxes_;
    int cancel_result_ = 0;
    int fields_changed_ = 0;
    uiFieldListHandler* available_ = nullptr;
    uiSortedListHandler* chosen_ = nullptr;
    std::unique_ptr<uiHandlerRows> available_rows_, chosen_rows_;
    std::unique_ptr<uiDialogButton> add_, remove_, help_, ok_, clear_;
    std::unique_ptr<uiOptionsListPair> pair_;
};

// Runs the dialog of the usage (the settings' OptionsDialogFn).
int RunOptionsDialog(vxApp* owningApp, int usage, vxWindow* owner, uiRecordOptions& copy,
                     const uiRecordOptions& base, uiBusSession* session);
// Makes the settings use these dialogs.
void InstallOptionsDialogs();
