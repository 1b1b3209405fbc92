// Downloading records: the save-as dialog with the record range, the field
// set and the options asks for the file (an existing one is appended to or
// replaced), then the records, after the title, the heading and the search
// history listing, go out as text through the output display onto a file
// device. After a write error the user may choose another file and the
// output goes on there from the page that failed.
#pragma once

#include <memory>
#include <string>

#include "VXBASE/VXCOMDLG.h"
#include "app/frame/ranges.h"
#include "app/frame/recordoutput.h"
#include "prim/prrange.h"
#include "resources/help_contexts.h"
#include "resources/output_res.h"

class ceRecordSet;
class uiRecordOptions;
class vxRadioButton;
class vxPushButton;
class vxStaticText;

// The save-as dialog of a download. FileOK checks the drive, the range and
// the field-set choice, and asks whether to append to an existing file.
class uiDownloadDialog : public vxSaveAsDialog {
  public:
    static constexpr int kTemplate = IDD_DOWNLOAD_DIALOG;
    static constexpr unsigned kHelp = HELP_DOWNLOAD_RECORDS;
    static constexpr unsigned kHotlinkHelp = HELP_DOWNLOAD_HOTLINK;
    static constexpr int kOptionsButton = IDC_OUTPUT_OPTIONS;
    static constexpr int kMarkedChoice = IDC_OUTPUT_MARKED;
    static constexpr int kCountText = IDC_OUTPUT_COUNT;
    static constexpr int kCurrentText = IDC_OUTPUT_CURRENT_TEXT;
    static constexpr int kExistsTemplate = IDD_EXISTS_DIALOG;
    static constexpr int kAppend = IDC_OUTPUT_APPEND;
    static constexpr int kReplace = IDC_OUTPUT_REPLACE;

    // current: the current record (1-based; 0 or 0xFFFFFFFF: none); range:
    // the job's (filled on OK, 0-based); retry: the dialog after a write
    // error (only the file name can be chosen).
    uiDownloadDialog(vxApp* app, vxWindow* parent, const char* fileName, const std::string& drives,
                     ceRecordSet* set, unsigned long current, prMultipleRange* range, int retry,
                     unsigned helpId);
    ~uiDownloadDialog() override;

    int GetAppend() const { return append_; }
    int FileOK(char* name) override;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int EditChange(vxControlEvent& e) override;

  private:
    bool MarkedChecked() const;
    bool AskExisting(const char* name);

    std::string drives_;
    std::string filter_;
    std::string title_;
    ceRecordSet* set_;
    unsigned long current_;
    unsigned long count_ = 0;
    unsigned long marked_count_ = 0;
    prMultipleRange* range_;
    int retry_;
    int append_ = 0;
    std::unique_ptr<uiRecordRange> record_range_;
    uiFieldSetButtons field_sets_;
};

class uiDownloadJob {
  public:
    // set: the records (not owned); current: the current record (1-based,
    // 0: none); rangeText: the records chosen ("1-3,7"; null or empty: the
    // dialog asks); options: the download options (null: the dialog asks,
    // then the settings' are used); fieldList: the list of field set 0
    // (null: none); entry: the history entry whose records these are;
    // fileName: the file (null or empty: the dialog asks).
    uiDownloadJob(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                  uiRecordOptions* options, const char* fieldList, unsigned entry,
                  const char* fileName, unsigned helpId = uiDownloadDialog::kHelp);
    ~uiDownloadJob();

    // 1 to go on (the dialog, when needed, was answered with OK).
    int Check();
    // After a write error: the retry dialog; true with the new file.
    bool AskAgain(std::string& fileName, bool& append);
    // Writes the records. Answers 0 when everything was written.
    unsigned Run();

    const std::string& GetFileName() const { return file_name_; }

    // Tests: the retry dialog is answered by the function (null: the
    // dialog runs).
    using RetryFn = bool (*)(std::string& fileName, bool& append);
    static void SetRetryForTests(RetryFn retry);

  private:
    ceRecordSet* RecordsToWrite(uiRecordOptions& options);

    vxApp* app_;
    ceRecordSet* set_;
    unsigned long current_;
    prMultipleRange range_;
    uiRecordOptions* options_;
    std::string field_list_;
    bool has_field_list_;
    unsigned entry_;
    std::string file_name_;  // the whole name the dialog gave
    std::string drives_;
    int append_ = 0;
    unsigned help_;
};

// What command 107 of a records pane does: the job checked and, when the
// user went on, run. Answers 1.
int DownloadRecords(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                    uiRecordOptions* options, const char* fieldList, unsigned entry,
                    const char* fileName, unsigned helpId = uiDownloadDialog::kHelp);
