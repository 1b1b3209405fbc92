// The history pane's dialogs: deleting a range of entries (All, From-to and
// a list of entry numbers, the record range controls, preset with the
// entries selected in the history list), and the file dialogs that save a
// history with its description and load one (its Describe button shows a
// file's description and keeps the dialog open). Both file dialogs refuse a
// file on a drive the settings do not permit.
#pragma once

#include <string>

#include "VXBASE/VXCOMDLG.h"
#include "VXBASE/VXDIALOG.h"
#include "app/frame/filedialogs.h"
#include "app/frame/ranges.h"
#include "resources/help_contexts.h"
#include "resources/search_res.h"

class uiSearchHistory;
class vxSingleLineEdit;

class uiDeleteHistoryDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_DELETE_HISTORY_DIALOG;
    static constexpr unsigned kHelp = HELP_DELETE_SEARCHES;

    // highest: the last entry number; range: the preset, replaced on OK by
    // the user's choice (not owned).
    uiDeleteHistoryDialog(vxApp* app, vxWindow* parent, unsigned long highest,
                          prMultipleRange* range);
    uiRecordRange& Range() { return range_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int EditChange(vxControlEvent& e) override;

  private:
    uiRecordRange range_;
};

class uiSaveHistoryDialog : public vxSaveAsDialog {
  public:
    static constexpr int kTemplate = IDD_SAVE_HISTORY_DIALOG;
    static constexpr unsigned kHelp = HELP_SAVE_SEARCHES;
    static constexpr int kDescriptionEdit = IDC_HISTORY_DESCRIPTION;

    uiSaveHistoryDialog(vxApp* app, vxWindow* parent, const char* file, const std::string& drives,
                        const std::string& description);
    // The description the user left in the edit (after OK).
    const std::string& GetDescription() const { return description_; }
    int FileOK(char* name) override;

  protected:
    int WinInit(vxEvent& e) override;

  private:
    std::string drives_;
    std::string description_;
    std::string filter_;
    vxSingleLineEdit* edit_ = nullptr;
};

class uiLoadHistoryDialog : public vxOpenDialog {
  public:
    static constexpr int kTemplate = IDD_LOAD_HISTORY_DIALOG;
    static constexpr unsigned kHelp = HELP_LOAD_SEARCHES;
    static constexpr int kDescribeButton = IDC_HISTORY_DESCRIBE;

    uiLoadHistoryDialog(vxApp* app, vxWindow* parent, const char* file, const std::string& drives,
                        uiSearchHistory* history);
    int FileOK(char* name) override;

  protected:
    int ButtonClick(vxControlEvent& e) override;

  private:
    std::string drives_;
    uiSearchHistory* history_;
    std::string filter_;
    int describe_ = 0;
};
