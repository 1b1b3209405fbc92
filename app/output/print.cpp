/*
 * Asks what to print and prints it. PrintRecords builds a job, CheckPrinter settles printer, page
 * allowance and, where needed, the dialog's answers, and Run sends the document to the device. The
 * dialog works directly on the job's range and leaves the field set and the marked flag in the
 * settings' print options, from which Run takes its own copy. CheckPrinter has to succeed before
 * Run, since it may be what supplies the options.
 */
#include "app/output/print.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "VXBASE/VXCOMDLG.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXEVENT.h"
#include "VXBASE/VXPRINTR.h"
#include "VXBASE/VXRES.h"
#include "VXLIB/RECDIS/RDOUTPUT.h"
#include "app/frame/appstart.h"
#include "app/frame/busy.h"
#include "app/frame/dialogs.h"
#include "app/frame/msgbox.h"
#include "app/frame/recopts.h"
#include "app/frame/screencontext.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/history.h"
#include "app/logic/messages.h"
#include "app/logic/outputjobs.h"
#include "app/output/outputdisplay.h"
#include "core/runtime/error.h"
#include "core/runtime/startup.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tdwin.h"
#include "resources/app_res.h"
#include "resources/help_contexts.h"
#include "resources/output_res.h"

namespace {

constexpr int kMsgDocumentName = IDS_OUTPUT_DOCUMENT_NAME;
constexpr int kMsgNoPrinter = IDS_OUTPUT_NO_PRINTER;
constexpr int kMsgUnmarkOutput = IDS_OUTPUT_UNMARK_OUTPUT;
constexpr unsigned kHelpUnmark = HELP_UNMARK;
constexpr int kHelpButton = 8;
// The font records are printed in (type 257 of the language library).
constexpr int kPrintFont = IDF_APP_PRINT_TEXT;
constexpr int kFontType = VX_RT_FONT;
// The busy indicator of printing.
constexpr unsigned kBusyPrinting = 2;
// The pending core error of a job the user stopped.
constexpr u32 kStoppedByUser = 1;

// While a page goes to the spooler: the core gets its idle step (the busy
// indicator's Cancel among it) unless the user stopped the job already;
// any pending core error stops the job.
BOOL CALLBACK PrintAbortProc(HDC, int) {
    // Starts as FALSE, so an error that leaves the lambda early stops the job too.
    BOOL goOn = FALSE;
    TrapBoundary::Run([&] {
        if (LastErrorCode() != kStoppedByUser)
            NativeIdle();
        // Read again after the idle step, which may itself have left an error pending.
        goOn = LastErrorCode() == 0 ? TRUE : FALSE;
    });
    return goOn;
}

}  // namespace

// ---- the dialog ---------------------------------------------------------------------------------

uiPrintDialog::uiPrintDialog(vxApp* app, vxWindow* parent, ceRecordSet* set, unsigned long current,
                             prMultipleRange* range, unsigned helpId)
    : vxDialogWindow(app, parent, kTemplate, helpId),
      set_(set),
      current_(OutputCurrentRecord(current)),
      range_(range) {
    // Without a set the count is 0.
    count_ = set ? set->GetCount() : 0;
    marked_count_ = OutputMarkedCount(set, current_);
    // The user sees record numbers from 1: a range of 0-2 is shown as 1-3. Accept and the cancel
    // case each lower it again before closing, so the job gets 0-based positions back.
    if (range_)
        range_->IncAll(1);
}

uiPrintDialog::~uiPrintDialog() = default;

// Only ports of one to five characters are shown: "LPT1:" gives "Laser on LPT1:", while a longer
// port name leaves just the device name.
std::string uiPrintDialog::PrinterText(const char* device, const char* port) {
    std::string text = device ? device : "";
    if (port && *port && std::strlen(port) < 6)
        text += std::string(" on ") + port;
    return text;
}

// Reads the application's printer afresh, so it can be called again after a printer change.
// Without a valid printer the field is emptied.
void uiPrintDialog::ShowPrinter() {
    const vxPrinter printer = app_->GetPrinter();
    const std::string text = printer.IsValid() ? PrinterText(printer.Device(), printer.Port()) : "";
    ::SetDlgItemTextA(hwnd_, kPrinterText, text.c_str());
}

int uiPrintDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    // The range controls exist only from here on, which is why the other handlers test
    // record_range_ first. They must be made before OpenOutputChoices, which works on them.
    record_range_ =
        std::make_unique<uiRecordRange>(app_, this, count_, current_, range_, kMarkedChoice);
    record_range_->Create();
    field_sets_.Create(app_, this);
    ShowPrinter();
    uiSettings* settings = TheSettings();
    OpenOutputChoices(this, *record_range_, field_sets_,
                      settings ? &settings->PrintOptions() : nullptr, set_, current_, marked_count_,
                      kMarkedChoice, kCurrentText);
    ShowRecordCount(this, kCountText, count_);
    uiRunDialogHook(this);
    return 0;
}

bool uiPrintDialog::MarkedChecked() const {
    return hwnd_ && ::IsDlgButtonChecked(hwnd_, kMarkedChoice) == BST_CHECKED;
}

// OK: the records chosen (the marked ones, or a range the range controls
// accept) and the field set go to the print options.
int uiPrintDialog::Accept() {
    // Answers 1 on every path, as the click is handled either way; only EndDialog closes the
    // dialog, so the early returns leave it open for another try.
    const bool marked = MarkedChecked();
    if (!marked && record_range_) {
        // The range controls process OK first, and IsValid then tells whether their input can be
        // used.
        record_range_->ButtonClick(IDOK);
        if (!record_range_->IsValid())
            return 1;
    }
    if (marked && range_) {
        range_->Clear();
        // Covers all marked records by their position among the marked ones, not in the whole set:
        // three marked records give "1-3", lowered below to 0-2. Run applies it to a copy of the
        // marked set.
        range_->Insert(("1-" + std::to_string(marked_count_)).c_str(), 0, 0xFFFFFFFFul);
    }
    if (uiSettings* settings = TheSettings()) {
        const int choice = field_sets_.Checked();
        // This field set needs options the user has edited. If that has not happened yet, the
        // options are opened first; when they are not accepted, the dialog stays up and neither
        // field set nor marked flag is stored.
        if (choice == kChoiceFieldSet2 && !settings->PrintOptions().edited) {
            uiApp* app = ProgramApp(app_);
            if (!settings->EditPrintOptions(this, app ? app->GetSession() : nullptr))
                return 1;
        }
        settings->PrintOptions().field_set = FieldSetOfChoice(choice);
        settings->PrintOptions().marked_only = marked ? 1 : 0;
    }
    // Comes after the last early return; lowering the range sooner would shift it once more at the
    // next OK.
    if (range_)
        range_->IncAll(-1);
    EndDialog(1);
    return 1;
}

int uiPrintDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    switch (id) {
        case IDOK:
            return Accept();
        case IDCANCEL:
            if (range_)
                range_->IncAll(-1);
            EndDialog(0);
            return 1;
        case kOptionsButton: {
            uiSettings* settings = TheSettings();
            uiApp* app = ProgramApp(app_);
            // The choice moves to this field set only if the options were accepted and count as
            // edited.
            if (settings && settings->EditPrintOptions(this, app ? app->GetSession() : nullptr) &&
                settings->PrintOptions().edited)
                field_sets_.Check(kChoiceFieldSet2);
            return 1;
        }
        case kPrinterButton: {
            vxPrinter current = app_->GetPrinter();
            vxPrintSetupDialog setup(app_, this, &current, 0, kPrinterSetupHelp);
            // Only a confirmed setup with a valid printer changes the application's printer; the
            // text is refreshed in either case once the setup is confirmed.
            if (setup.Create() == 1) {
                const vxPrinter chosen = setup.GetPrinter();
                if (chosen.IsValid())
                    app_->ChangePrinter(chosen);
                ShowPrinter();
            }
            return 1;
        }
        case kChoiceFieldSet0:
        case kChoiceFieldSet1:
        case kChoiceFieldSet2:
        case kChoiceFieldSet3:
            field_sets_.Check(id);
            return 1;
        case kHelpButton:
            ControlHelp(nullptr);
            return 1;
        default:
            // The marked choice and the range controls act as one group but belong to different
            // owners. Choosing the marked records clears the range controls first, then the click
            // is offered to them, and if they do not take it the marked button is checked by hand.
            if (id == kMarkedChoice && record_range_)
                record_range_->UncheckAll();
            if (record_range_ && record_range_->ButtonClick(e))
                return 1;
            if (id == kMarkedChoice)
                ::CheckDlgButton(hwnd_, kMarkedChoice, BST_CHECKED);
            return 1;
    }
}

int uiPrintDialog::EditChange(vxControlEvent& e) {
    // Typing in the range fields is passed on to the range controls, once they exist.
    if (record_range_)
        record_range_->EditChange(e);
    return 0;
}

// ---- the job ------------------------------------------------------------------------------------

uiPrintJob::uiPrintJob(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                       uiRecordOptions* options, const char* fieldList, unsigned entry,
                       unsigned helpId)
    : app_(app),
      set_(set),
      current_(current),
      options_(options),
      field_list_(fieldList ? fieldList : ""),
      has_field_list_(fieldList != nullptr),
      entry_(entry),
      help_(helpId) {
    // A range left empty here makes CheckPrinter open the dialog. A null field list is remembered
    // in has_field_list_, since field_list_ alone could not tell it from an empty one.
    ReadOutputRange(rangeText, set ? set->GetCount() : 0, range_);
}

uiPrintJob::~uiPrintJob() = default;

// Printer and page allowance are checked before the dialog, so the user is not asked for choices
// that could not be printed.
int uiPrintJob::CheckPrinter() {
    if (!app_ || !app_->GetPrinter().IsValid()) {
        uiMessageBox(app_, nullptr, kMsgWarning, 0, kMsgNoPrinter);
        return 0;
    }
    uiSettings* settings = TheSettings();
    // Missing options or an empty range each call for the dialog. In that case the settings'
    // options replace any the caller gave, because the dialog stores its answers there.
    const bool ask = !options_ || range_.Count() == 0;
    if (ask) {
        if (!settings)
            return 0;
        options_ = &settings->PrintOptions();
    }
    const unsigned hard = static_cast<unsigned>(options_->hard_limit);
    if (!SessionMayPrint(hard, options_->pages_printed)) {
        uiMessageBox(app_, nullptr, kMsgWarning, 0, kMsgSessionPagesUsed, options_->hard_limit);
        return 0;
    }
    if (ask) {
        uiPrintDialog dialog(app_, nullptr, set_, current_, &range_, help_);
        // Both a dialog that could not be shown and one left by Cancel end the job here.
        if (!dialog.Create() || dialog.GetResult() != 1)
            return 0;
        options_ = &settings->PrintOptions();
    }
    return 1;
}

// The result is a new set that the caller must delete; Run keeps it in a unique_ptr. Being a copy,
// it can be given a range without touching set_. Null means there is nothing to print from.
ceRecordSet* uiPrintJob::RecordsToPrint(const uiRecordOptions& options) {
    if (!set_)
        return nullptr;
    if (options.marked_only) {
        ceMarkedRecordSet* marked = set_->GetMarkedSet();
        if (!marked)
            return nullptr;
        marked->Refresh();
        return new ceRecordSet(*marked);
    }
    return new ceRecordSet(*set_);
}

// A code for which there is no message is passed over silently.
void uiPrintJob::ReportDeviceError(int code, const char* device) {
    if (const int message = PrintDeviceErrorMessage(code))
        uiMessageBox(app_, nullptr, kMsgWarning, 0, message, device ? device : "");
}

void uiPrintJob::Run() {
    if (!options_ || !app_)
        return;
    vxPrinter printer = app_->GetPrinter();
    if (!printer.IsValid())
        return;
    uiSettings* settings = TheSettings();
    // Without settings the rectangle is empty, and an empty rectangle reaches the device as null.
    prRectangle page = settings ? settings->GetPrintMargins(&printer) : prRectangle(0, 0, 0, 0);
    HDC dc = printer.GetDC();
    if (!dc)
        return;
    tdPrintDevice device(dc, page.IsEmpty() ? nullptr : &page);
    const char* name = FormatResourceMessage(app_, kMsgDocumentName);
    // The abort procedure is set before the document starts, so it is in place from the first
    // page. Zero or less from either call counts as failure.
    if (device.SetAbortProc(PrintAbortProc) <= 0 || device.StartDocA(name ? name : "") <= 0) {
        ReportDeviceError(device.GetErrorCode(), printer.Device());
        return;
    }

    // Field list and graphics flag are adjusted for this job in the copy alone. The page count and
    // the resetting of marked_only still go through options_.
    uiRecordOptions copy(*options_);
    std::unique_ptr<ceRecordSet> records(RecordsToPrint(copy));
    if (!records) {
        // The document has been started already, so it must be aborted rather than just left.
        device.AbortDoc();
        options_->marked_only = 0;
        return;
    }
    // The marked records, chosen in the dialog or shown in the pane: the user
    // is asked afterwards whether to unmark them.
    const bool printedMarked = copy.marked_only != 0 || set_->IsMarkedSet();
    const std::optional<std::string> list =
        OutputFieldList(copy.field_set, false, has_field_list_ ? field_list_.c_str() : nullptr,
                        copy.GetFieldList());
    copy.SetFieldList(list ? list->c_str() : nullptr);
    copy.SetEmbeddedGraphics(
        PrintCarriesGraphics(settings ? settings->GetPermissions() : 0, copy.print_graphics) ? 1
                                                                                             : 0);
    // The positions count within the copied set, so for marked records they count the marked ones.
    // An empty range is passed as null.
    records->SetRange(range_.Count() ? new prMultipleRange(range_) : nullptr);

    tdWinFont font(app_->ResHandle(), kPrintFont, kFontType);
    uiOutputDisplay display(device, font, app_, copy.colours);
    display.ShowRecords(records.get(), &copy, 0, nullptr, 1);
    const unsigned soft = static_cast<unsigned>(copy.soft_limit);
    const unsigned hard = static_cast<unsigned>(copy.hard_limit);
    const unsigned limit = JobPageLimit(soft, hard, options_->pages_printed);
    uiApp* app = ProgramApp(app_);
    uiSearchHistory* history = app ? app->GetSearchHistory() : nullptr;
    // The listing needs three things: the option switched on, a history, and at least one entry in
    // it.
    if (copy.searches && history && history->Count() > 0)
        display.SetHistory(history, entry_, printedMarked);
    display.RequestTitle();
    display.RequestHeading();
    uiDatabaseSession* session = app ? app->GetSession() : nullptr;
    if (session)
        display.RequestNotes(session->GetDistinctMembers());

    unsigned failed = 0, pages = 0;
    {
        // This block ends the busy indicator and the output before any error is passed on or a
        // message box opens.
        uiBusyCallback busy(kBusyPrinting, new rdCallbackReport, 1);
        rdOutputRecords output(display, &busy, limit, rdOutputRecords::cALL_RECORDS);
        failed = output.Run();
        pages = output.GetNumberPages();
    }
    // An error held back at a trap boundary, such as the one in PrintAbortProc, cannot pass
    // through the system's callback and goes on from here.
    TrapBoundary::RethrowPending();
    records.reset();
    bool printed = false;
    if (failed != 0 || device.GetErrorCode() < 0) {
        // Taken before AbortDoc, so the abort cannot replace the code that is reported.
        const int code = device.GetErrorCode();
        device.AbortDoc();
        ReportDeviceError(code, printer.Device());
    } else if (device.EndDoc() <= 0) {
        // The spooler could not take the job: nothing was printed, whatever
        // the pages said.
        ReportDeviceError(kPrintDeviceFailure, printer.Device());
    } else {
        printed = true;
        // Pages are counted only for a document that ended properly; an aborted or refused job
        // does not get here.
        const uiPagesCounted counted =
            CountPrintedPages(limit, pages, soft, hard, options_->pages_printed);
        if (counted.message)
            uiMessageBox(app_, nullptr, kMsgWarning, 0, counted.message, counted.limit);
    }
    // The marked flag holds for one job, so it is cleared after success and failure alike.
    options_->marked_only = 0;
    // The question is asked only if the marked records really were printed, so a failed job keeps
    // its marks for another try.
    if (printed && printedMarked &&
        uiMessageBox(app_, nullptr, kMsgQuestion7, kHelpUnmark, kMsgUnmarkOutput) == IDYES)
        if (uiCommandBus* bus = TheBus())
            bus->UnmarkAll();
}

// The answer does not tell whether anything was printed: it is 1 after a cancelled dialog or a
// failed job as well.
int PrintRecords(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                 uiRecordOptions* options, const char* fieldList, unsigned entry, unsigned helpId) {
    uiPrintJob job(app, set, current, rangeText, options, fieldList, entry, helpId);
    if (job.CheckPrinter())
        job.Run();
    return 1;
}
