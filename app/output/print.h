// Printing records: the print dialog (which records, which fields, which
// printer) and the print job, which checks the printer and the page limits
// of the print options, then prints the title, the heading, the database
// notes, the search history listing and the records through the output
// display onto the printer, page by page, within the page limits.
#pragma once

#include <memory>
#include <string>

#include "VXBASE/VXDIALOG.h"
#include "app/frame/ranges.h"
#include "prim/prrange.h"
#include "resources/help_contexts.h"
#include "resources/output_res.h"

class ceRecordSet;
class uiRecordOptions;
class vxRadioButton;

// The print dialog. On OK the range holds the records chosen (0-based) and
// the settings' print options their field set and marked flag.
class uiPrintDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_PRINT_DIALOG;
    static constexpr unsigned kHelp = HELP_PRINT_RECORDS;
    static constexpr unsigned kHotlinkHelp = HELP_PRINT_HOTLINK;
    static constexpr int kOptionsButton = IDC_OUTPUT_OPTIONS;
    static constexpr int kPrinterButton = IDC_OUTPUT_PRINTER;
    static constexpr int kPrinterText = IDC_OUTPUT_PRINTER_NAME;
    static constexpr int kCountText = IDC_OUTPUT_COUNT;
    static constexpr int kCurrentText = IDC_OUTPUT_CURRENT_TEXT;
    static constexpr int kMarkedChoice = IDC_OUTPUT_MARKED;
    static constexpr unsigned kPrinterSetupHelp = HELP_PRINTER_SETUP;

    // current: the current record (1-based; 0: none); range: the job's
    // (0-based, raised by one while the dialog is up).
    uiPrintDialog(vxApp* app, vxWindow* parent, ceRecordSet* set, unsigned long current,
                  prMultipleRange* range, unsigned helpId);
    ~uiPrintDialog() override;

    // "device on port" (a short port name) or the device name.
    static std::string PrinterText(const char* device, const char* port);

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int EditChange(vxControlEvent& e) override;

  private:
    void ShowPrinter();
    bool MarkedChecked() const;
    int Accept();

    ceRecordSet* set_;
    unsigned long current_;
    unsigned long count_ = 0;
    unsigned long marked_count_ = 0;
    prMultipleRange* range_;
    std::unique_ptr<uiRecordRange> record_range_;
    uiFieldSetButtons field_sets_;
};

class uiPrintJob {
  public:
    // set: the records (not owned); current: the current record (1-based,
    // 0: none); rangeText: the records chosen ("1-3,7"; null or empty: the
    // dialog asks); options: the print options (null: the dialog asks, then
    // the settings' are used); fieldList: the list of field set 0 (null:
    // none); entry: the history entry whose records these are.
    uiPrintJob(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
               uiRecordOptions* options, const char* fieldList, unsigned entry,
               unsigned helpId = uiPrintDialog::kHelp);
    ~uiPrintJob();

    // 1 to go on: a printer, pages left in the session, and the dialog
    // (when needed) answered with OK.
    int CheckPrinter();
    // Prints the records.
    void Run();

  private:
    ceRecordSet* RecordsToPrint(const uiRecordOptions& options);
    void ReportDeviceError(int code, const char* device);

    vxApp* app_;
    ceRecordSet* set_;
    unsigned long current_;
    prMultipleRange range_;
    uiRecordOptions* options_;
    std::string field_list_;
    bool has_field_list_;
    unsigned entry_;
    unsigned help_;
};

// What command 105 of a records pane does: the job checked and, when the
// user went on, run. Answers 1.
int PrintRecords(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                 uiRecordOptions* options, const char* fieldList, unsigned entry,
                 unsigned helpId = uiPrintDialog::kHelp);
