/*
 * Carries a download from the user's choices to the written file. DownloadRecords builds a job;
 * Check takes the job's parameters as they are or runs the dialog, and Run writes a new record set
 * through the output display onto a file device. The job's range is shared with the dialog, which
 * works on it in place: record numbers count from 1 while they are edited and from 0 once FileOK
 * accepts. After a write error the output reaches AskAgain through JobRetry, and FileOutput goes
 * on with another device.
 */
#include "app/output/download.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXEVENT.h"
#include "VXBASE/VXRES.h"
#include "VXLIB/RECDIS/RDOUTPUT.h"
#include "app/frame/appstart.h"
#include "app/frame/busy.h"
#include "app/frame/dialogs.h"
#include "app/frame/filedialogs.h"
#include "app/frame/msgbox.h"
#include "app/frame/recopts.h"
#include "app/frame/screencontext.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/downloadrun.h"
#include "app/logic/history.h"
#include "app/logic/outputjobs.h"
#include "app/output/outputdisplay.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tddevice.h"
#include "outside/text/tdfont.h"
#include "resources/help_contexts.h"
#include "resources/output_res.h"

namespace {

constexpr int kMsgFilter = IDS_OUTPUT_FILTER;
constexpr int kMsgTitle = IDS_OUTPUT_TITLE;
constexpr int kMsgExists = IDS_OUTPUT_EXISTS;
constexpr int kMsgUnmarkOutput = IDS_OUTPUT_UNMARK_OUTPUT;
constexpr unsigned kHelpUnmark = HELP_UNMARK;
constexpr int kDownloadPermission = 8;
constexpr long kNoLineWidth = 0x7FFFFFFF;

uiDownloadJob::RetryFn retry_for_tests = nullptr;

// The message is copied into a string of its own; without an app or a message the answer is "".
std::string Library(vxApp* app, int number) {
    const char* text = app ? FormatResourceMessage(app, number) : nullptr;
    return text ? text : "";
}

// The paged output onto a file device, continued in another file after a
// write error.
class FileOutput : public uiDownloadOutput {
  public:
    // Takes over the device, but only refers to the display and the output records, which must
    // outlive this object.
    FileOutput(uiOutputDisplay& display, rdOutputRecords& output, std::unique_ptr<tdFileDevice> dev)
        : display_(display), output_(output), device_(std::move(dev)) {}
    unsigned Run() override { return output_.Run(); }
    unsigned Continue(const std::string& fileName, bool append) override {
        // The next device gets the same line width and reads the same character set setting as the
        // first one in Run, so that the text goes on in the same form.
        auto next = std::make_unique<tdFileDevice>(fileName.c_str(), append ? 1 : 0, kNoLineWidth,
                                                   1, Ansi());
        busy_ = std::make_unique<uiBusyCallback>(0);
        // The display must be moved to the next device before device_ is assigned: the assignment
        // destroys the old device, and the display would be left pointing at it.
        display_.SetDevice(*next);
        device_ = std::move(next);
        return output_.Continue(*device_, *busy_);
    }
    unsigned Finish() override {
        return device_->CloseFile() ? 0 : static_cast<unsigned>(device_->GetErrorCode());
    }
    // Answers 1 without settings or without the entry, and turns any other nonzero value into 1.
    static int Ansi() {
        uiSettings* settings = TheSettings();
        if (!settings)
            return 1;
        return ::GetPrivateProfileIntA("Download", "USE_ANSI_CHARSET", 1,
                                       settings->Path().c_str()) != 0;
    }

  private:
    uiOutputDisplay& display_;
    rdOutputRecords& output_;
    std::unique_ptr<tdFileDevice> device_;
    std::unique_ptr<uiBusyCallback> busy_;
};

// Lets the output ask for another file without knowing the job or its dialog. The job must outlive
// it.
class JobRetry : public uiDownloadRetry {
  public:
    explicit JobRetry(uiDownloadJob& job) : job_(job) {}
    bool AskAgain(std::string& fileName, bool& append) override {
        return job_.AskAgain(fileName, append);
    }

  private:
    uiDownloadJob& job_;
};

}  // namespace

// ---- the dialog ---------------------------------------------------------------------------------

uiDownloadDialog::uiDownloadDialog(vxApp* app, vxWindow* parent, const char* fileName,
                                   const std::string& drives, ceRecordSet* set,
                                   unsigned long current, prMultipleRange* range, int retry,
                                   unsigned helpId)
    : vxSaveAsDialog(app, parent, fileName, nullptr, nullptr, nullptr, 0, kTemplate, helpId),
      drives_(drives),
      filter_(FileDialogFilter(Library(app, kMsgFilter))),
      set_(set),
      current_(OutputCurrentRecord(current)),
      range_(range),
      retry_(retry) {
    title_ = Library(app, kMsgTitle);
    // The record keeps only pointers into filter_ and title_, so both strings must stay unchanged
    // for as long as the dialog uses the record.
    record_.lpstrFilter = filter_.c_str();
    record_.nFilterIndex = 1;
    if (!title_.empty())
        record_.lpstrTitle = title_.c_str();
    count_ = set ? set->GetCount() : 0;
    marked_count_ = OutputMarkedCount(set, current_);
    if (retry_ && range_)
        range_->IncAll(1);
}

uiDownloadDialog::~uiDownloadDialog() = default;

int uiDownloadDialog::WinInit(vxEvent&) {
    // The window made from the template is a child of the real save-as dialog, so its caption is
    // passed up to the parent. An empty caption leaves the parent's title alone.
    char caption[256] = "";
    if (hwnd_ && ::GetWindowTextA(hwnd_, caption, sizeof caption) > 0)
        ::SetWindowTextA(::GetParent(hwnd_), caption);
    // The record range and the field-set buttons must exist before OpenOutputChoices, which works
    // on both of them.
    record_range_ =
        std::make_unique<uiRecordRange>(app_, this, count_, current_, range_, kMarkedChoice);
    record_range_->Create();
    field_sets_.Create(app_, this);
    uiSettings* settings = TheSettings();
    OpenOutputChoices(this, *record_range_, field_sets_,
                      settings ? &settings->DownloadOptions() : nullptr, set_, current_,
                      marked_count_, kMarkedChoice, kCurrentText);
    if (retry_)
        ::ShowWindow(::GetDlgItem(hwnd_, kCountText), SW_HIDE);
    else
        ShowRecordCount(this, kCountText, count_);
    if (retry_) {
        // After a write error only another file can be chosen.
        for (HWND child = ::GetWindow(hwnd_, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT))
            ::EnableWindow(child, FALSE);
    }
    uiRunDialogHook(this);
    return 0;
}

bool uiDownloadDialog::MarkedChecked() const {
    return hwnd_ && ::IsDlgButtonChecked(hwnd_, kMarkedChoice) == BST_CHECKED;
}

int uiDownloadDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    switch (id) {
        case kOptionsButton: {
            uiSettings* settings = TheSettings();
            uiApp* app = ProgramApp(app_);
            // Closing the options with OK is not enough to select this field set: the options must
            // also be marked as edited.
            if (settings && settings->EditDownloadOptions(this, app ? app->GetSession() : nullptr))
                if (settings->DownloadOptions().edited)
                    field_sets_.Check(kChoiceFieldSet2);
            return 1;
        }
        case kChoiceFieldSet0:
        case kChoiceFieldSet1:
        case kChoiceFieldSet2:
        case kChoiceFieldSet3:
            field_sets_.Check(id);
            return 1;
        default:
            // The marked choice excludes the record range's own choices, so those are cleared
            // first. It is checked by hand below only when the record range has not handled the
            // click.
            if (id == kMarkedChoice && record_range_)
                record_range_->UncheckAll();
            if (record_range_ && record_range_->ButtonClick(e))
                return 1;
            if (id == kMarkedChoice)
                ::CheckDlgButton(hwnd_, kMarkedChoice, BST_CHECKED);
            return 1;
    }
}

int uiDownloadDialog::EditChange(vxControlEvent& e) {
    if (record_range_)
        record_range_->EditChange(e);
    return 0;
}

bool uiDownloadDialog::AskExisting(const char* name) {
    const std::string text = FormatResourceMessage(app_, kMsgExists, name);
    vxIcon question(IDI_QUESTION);
    uiQuestionDialog ask(app_, this, kExistsTemplate, {}, &question, text.c_str(), 0);
    ask.Create();
    // An answer other than append or replace leaves append_ as it was and makes FileOK refuse the
    // name.
    if (ask.GetResult() == kAppend)
        append_ = 1;
    else if (ask.GetResult() == kReplace)
        append_ = 0;
    else
        return false;
    return true;
}

// Answers 0 to keep the dialog open and 1 to accept. The question about an existing file comes
// last, when the drive, the range and the options have passed.
int uiDownloadDialog::FileOK(char* name) {
    if (!DownloadDrivePermitted(drives_, name ? name : "")) {
        uiMessageBox(app_, this, kMsgError, 0, kMsgDriveRefused, DriveListText(drives_).c_str());
        return 0;
    }
    const bool marked = MarkedChecked();
    if (!retry_) {
        // The typed range counts only when the marked records are not chosen. The IDOK click makes
        // the record range take in its text, after which IsValid can be asked.
        if (!marked && record_range_) {
            record_range_->ButtonClick(IDOK);
            if (!record_range_->IsValid())
                return 0;
        }
        uiSettings* settings = TheSettings();
        if (settings) {
            uiRecordOptions& options = settings->DownloadOptions();
            const int choice = field_sets_.Checked();
            // This field set needs edited options, so the options dialog is opened first; if the
            // user cancels it, the save-as dialog stays open.
            if (choice == kChoiceFieldSet2 && !options.edited) {
                uiApp* app = ProgramApp(app_);
                if (!settings->EditDownloadOptions(this, app ? app->GetSession() : nullptr))
                    return 0;
            }
            // The choices are written into the settings' own options, which Check then hands to
            // the job.
            settings->DownloadOptions().field_set = FieldSetOfChoice(choice);
            settings->DownloadOptions().marked_only = marked ? 1 : 0;
        }
        if (marked && range_) {
            // With 5 marked records the range becomes "1-5", and the shift below makes it 0 to 4.
            range_->Clear();
            range_->Insert(("1-" + std::to_string(marked_count_)).c_str(), 0, 0xFFFFFFFFul);
        }
        // From the dialog's numbers to positions from 0: "1-3,7" becomes 0 to 2 and 6.
        if (range_)
            range_->IncAll(-1);
    }
    // Asked of the file's attributes, which answer for any path length and
    // for files another program holds open: an existing file is never
    // replaced without the question.
    const DWORD attributes = name ? ::GetFileAttributesA(name) : INVALID_FILE_ATTRIBUTES;
    // A folder of that name does not count as an existing file, and neither does a name whose
    // attributes cannot be read.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!AskExisting(name)) {
            // The dialog stays open, so the shift to positions from 0 is undone; otherwise the
            // next OK would shift the range a second time. On a retry nothing was shifted above.
            if (!retry_ && range_)
                range_->IncAll(1);
            return 0;
        }
    } else {
        append_ = 0;
    }
    return 1;
}

// ---- the job ------------------------------------------------------------------------------------

void uiDownloadJob::SetRetryForTests(RetryFn retry) {
    // The function is shared by all jobs and stays in force until null is set.
    retry_for_tests = retry;
}

// A null field list is stored as "", so has_field_list_ keeps the difference between no list and
// an empty one for Run.
uiDownloadJob::uiDownloadJob(vxApp* app, ceRecordSet* set, unsigned long current,
                             const char* rangeText, uiRecordOptions* options, const char* fieldList,
                             unsigned entry, const char* fileName, unsigned helpId)
    : app_(app),
      set_(set),
      current_(current),
      options_(options),
      field_list_(fieldList ? fieldList : ""),
      has_field_list_(fieldList != nullptr),
      entry_(entry),
      file_name_(fileName ? fileName : ""),
      help_(helpId) {
    ReadOutputRange(rangeText, set ? set->GetCount() : 0, range_);
}

uiDownloadJob::~uiDownloadJob() = default;

int uiDownloadJob::Check() {
    // The dialog is skipped only when file name, options and range are all given. If one is
    // missing, the name offered comes from the settings, and the dialog's name and the settings'
    // options replace what the constructor was given.
    if (!file_name_.empty() && options_ && range_.Count() > 0)
        return 1;
    uiSettings* settings = TheSettings();
    if (!settings)
        return 0;
    file_name_ = settings->GetFileName(kDownloadPermission);
    drives_ = settings->GetDrives(kDownloadPermission);
    uiDownloadDialog dialog(app_, nullptr, file_name_.c_str(), drives_, set_, current_, &range_, 0,
                            help_);
    if (!dialog.Create())
        return 0;
    append_ = dialog.GetAppend();
    file_name_ = dialog.GetFileName();
    options_ = &settings->DownloadOptions();
    return 1;
}

// The name passed in is the one the dialog offers first. On cancel both arguments keep their
// values.
bool uiDownloadJob::AskAgain(std::string& fileName, bool& append) {
    if (retry_for_tests)
        return retry_for_tests(fileName, append);
    uiDownloadDialog dialog(app_, nullptr, fileName.c_str(), drives_, set_, current_, &range_, 1,
                            help_);
    if (!dialog.Create())
        return false;
    fileName = dialog.GetFileName();
    append = dialog.GetAppend() != 0;
    return true;
}

// The caller owns the new set. Null, without a set or a marked set, makes Run write nothing and
// answer 0.
ceRecordSet* uiDownloadJob::RecordsToWrite(uiRecordOptions& options) {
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

unsigned uiDownloadJob::Run() {
    if (!options_)
        return 0;
    // While the file is written, Windows reports critical errors such as a drive that is not ready
    // to the program instead of showing its own box. The mode holds for the whole process, so the
    // old one is put back below.
    const UINT errorMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
    // The field list and graphics settings changed below go into this copy and do not reach the
    // caller's options.
    uiRecordOptions copy(*options_);
    std::unique_ptr<ceRecordSet> records(RecordsToWrite(copy));
    unsigned code = 0;
    bool wroteMarked = false;
    if (records) {
        // The marked records, chosen in the dialog or shown in the pane.
        wroteMarked = copy.marked_only != 0 || set_->IsMarkedSet();
        const std::optional<std::string> list =
            OutputFieldList(copy.field_set, true, has_field_list_ ? field_list_.c_str() : nullptr,
                            copy.GetFieldList());
        copy.SetFieldList(list ? list->c_str() : nullptr);
        copy.SetEmbeddedGraphics(0);
        // The records get a range object of their own, since the retry dialog changes range_ while
        // the output is still under way. An empty range is passed as null.
        records->SetRange(range_.Count() ? new prMultipleRange(range_) : nullptr);

        auto device = std::make_unique<tdFileDevice>(file_name_.c_str(), append_, kNoLineWidth, 1,
                                                     FileOutput::Ansi());
        // The reference is taken before the pointer is moved into FileOutput; the device itself
        // stays where it is, so the display can go on using it.
        tdFileDevice& first = *device;
        tdDummyFont font(0);
        uiOutputDisplay display(first, font, app_, copy.colours);
        display.ShowRecords(records.get(), &copy, 0, nullptr, 1);
        display.RequestTitle();
        display.RequestHeading();
        uiApp* app = ProgramApp(app_);
        uiDatabaseSession* session = app ? app->GetSession() : nullptr;
        if (session)
            display.RequestNotes(session->GetDistinctMembers());
        uiSearchHistory* history = app ? app->GetSearchHistory() : nullptr;
        if (copy.searches && history && history->Count() > 0)
            display.SetHistory(history, entry_, wroteMarked);
        {
            uiBusyCallback busy(0, new rdCallbackReport, 1);
            rdOutputRecords output(display, &busy, kNoPageLimit, rdOutputRecords::cALL_RECORDS);
            FileOutput file(display, output, std::move(device));
            JobRetry retry(*this);
            uiAppMessages messages(app_);
            code = RunDownloadOutput(file, retry, messages, file_name_);
        }
    }
    ::SetErrorMode(errorMode);
    // The marked choice holds for one download only. wroteMarked was taken from the copy earlier
    // and is not affected by this.
    if (options_)
        options_->marked_only = 0;
    // The question is asked only after a complete output, so the marks survive a failed one and
    // the download can be repeated.
    if (code == 0 && wroteMarked &&
        uiMessageBox(app_, nullptr, 7, kHelpUnmark, kMsgUnmarkOutput) == IDYES)
        if (uiCommandBus* bus = TheBus())
            bus->UnmarkAll();
    return code;
}

// The answer is 1 even when the user cancels or the output fails; Run's code is not passed on.
int DownloadRecords(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                    uiRecordOptions* options, const char* fieldList, unsigned entry,
                    const char* fileName, unsigned helpId) {
    uiDownloadJob job(app, set, current, rangeText, options, fieldList, entry, fileName, helpId);
    if (job.Check())
        job.Run();
    return 1;
}
