/*
 * Runs three dialogs for the search history: deleting entries, saving to a file and loading from
 * one. The delete dialog leaves its input to range_ and closes once that holds a valid choice. The
 * save and load dialogs extend the standard file dialogs, and their FileOK decides whether a name
 * is accepted: 1 lets the dialog close, 0 keeps it open. Both test the drive first, before the
 * description is taken over or the file is read.
 */
#include "app/search/historydialogs.h"

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXEVENT.h"
#include "app/frame/msgbox.h"
#include "app/logic/history.h"
#include "app/logic/messages.h"
#include "app/logic/outputjobs.h"
#include "resources/dblist_res.h"
#include "resources/search_res.h"

namespace {

constexpr int kHelpButton = 8;
constexpr int kMsgExtension = IDS_SEARCH_EXTENSION;
constexpr int kMsgFilter = IDS_SEARCH_FILTER;
constexpr int kMsgNoHistoryFile = IDS_DBLIST_NO_HISTORY_FILE;
constexpr int kMsgDescription = IDS_SEARCH_DESCRIPTION;

// Without an application object the text is empty, so the constructors can call this while
// building their base class.
std::string Library(vxApp* app, int number) {
    return app ? FormatResourceMessage(app, number) : "";
}

// The file dialogs' refusal of a drive the settings do not permit.
bool CheckDrive(vxApp* app, vxWindow* dialog, const std::string& drives, const char* file) {
    if (DrivePermitted(drives, file))
        return true;
    // The user is told which drives are permitted before the caller refuses the name.
    uiMessageBox(app, dialog, kMsgWarning, 0, kMsgDriveRefused, DriveListText(drives).c_str());
    return false;
}

}  // namespace

uiDeleteHistoryDialog::uiDeleteHistoryDialog(vxApp* app, vxWindow* parent, unsigned long highest,
                                             prMultipleRange* range)
    : vxDialogWindow(app, parent, kTemplate, kHelp),
      range_(app, this, highest, highest, range, 0) {}

int uiDeleteHistoryDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    range_.Create();
    return 1;
}

int uiDeleteHistoryDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    if (id == IDOK) {
        // Closes only on a choice the range controls accepted.
        range_.ButtonClick(e);
        // range_ has handled the click just before, so its validity reflects what the controls
        // hold now. On an invalid choice the dialog stays open for correction.
        if (range_.IsValid())
            EndDialog(1);
        return 1;
    }
    if (id == IDCANCEL) {
        EndDialog(0);
        return 1;
    }
    if (id == kHelpButton)
        return ControlHelp(nullptr);
    // The range controls get other buttons first; the base class sees those that range_ did not
    // handle.
    return range_.ButtonClick(e) ? 1 : vxDialogWindow::ButtonClick(e);
}

int uiDeleteHistoryDialog::EditChange(vxControlEvent& e) {
    range_.EditChange(e);
    return 0;
}

// ---- saving -------------------------------------------------------------------------------------

uiSaveHistoryDialog::uiSaveHistoryDialog(vxApp* app, vxWindow* parent, const char* file,
                                         const std::string& drives, const std::string& description)
    : vxSaveAsDialog(app, parent, file, Library(app, kMsgExtension).c_str(), nullptr, nullptr, 1,
                     kTemplate, kHelp),
      drives_(drives),
      description_(description),
      filter_(FileDialogFilter(Library(app, kMsgFilter))) {
    // The record keeps only a pointer, so the text lives in the member filter_ for as long as the
    // dialog does. It is set here in the body because filter_ is built after the base class. The
    // filter index counts from 1.
    record_.lpstrFilter = filter_.c_str();
    record_.nFilterIndex = 1;
}

int uiSaveHistoryDialog::WinInit(vxEvent&) {
    // The template's caption names the dialog.
    char caption[256] = "";
    // hwnd_ is the template's window inside the file dialog; the title bar belongs to its parent,
    // so the caption is copied there.
    if (hwnd_ && ::GetWindowTextA(hwnd_, caption, sizeof caption) > 0)
        ::SetWindowTextA(::GetParent(hwnd_), caption);
    edit_ = new vxSingleLineEdit(app_, this, kDescriptionEdit);
    if (edit_->Create())
        edit_->SetText(description_.c_str());
    return 0;
}

int uiSaveHistoryDialog::FileOK(char* name) {
    if (!CheckDrive(app_, this, drives_, name))
        return 0;
    // description_ is replaced only after the drive is accepted, and takes at most 255 characters.
    // If the edit was not created, the description passed to the constructor stays.
    if (edit_ && edit_->Handle()) {
        char text[256] = "";
        edit_->GetText(text, sizeof text);
        description_ = text;
    }
    return 1;
}

// ---- loading ------------------------------------------------------------------------------------

uiLoadHistoryDialog::uiLoadHistoryDialog(vxApp* app, vxWindow* parent, const char* file,
                                         const std::string& drives, uiSearchHistory* history)
    : vxOpenDialog(app, parent, file, Library(app, kMsgExtension).c_str(), nullptr, nullptr,
                   kTemplate, kHelp),
      drives_(drives),
      history_(history),
      filter_(FileDialogFilter(Library(app, kMsgFilter))) {
    record_.lpstrFilter = filter_.c_str();
    record_.nFilterIndex = 1;
}

int uiLoadHistoryDialog::ButtonClick(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) != kDescribeButton)
        return vxOpenDialog::ButtonClick(e);
    // OK pressed for the file named: FileOK shows its description and
    // refuses it, so the dialog stays.
    describe_ = 1;
    // SendMessage returns only after the message has been handled, so FileOK still finds describe_
    // set. A posted message would arrive after the flag was cleared and would load the file.
    HWND frame = ::GetParent(hwnd_);
    ::SendMessageA(frame, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(::GetDlgItem(frame, IDOK)));
    describe_ = 0;
    return 1;
}

int uiLoadHistoryDialog::FileOK(char* name) {
    if (!CheckDrive(app_, this, drives_, name))
        return 0;
    // found stays 0 when there is no history object, so that case ends in the same message as a
    // file that is not a history file.
    int found = 0;
    const std::string description = history_ ? history_->GetFileDescription(name, &found) : "";
    if (!found) {
        uiMessageBox(app_, this, kMsgWarning, 0, kMsgNoHistoryFile, name);
        return 0;
    }
    if (describe_) {
        uiMessageBox(app_, this, kMsgInformation, 0, kMsgDescription, description.c_str());
        return 0;
    }
    return 1;
}
