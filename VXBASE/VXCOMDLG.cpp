/*
 * Wraps the system's common dialogs: a constructor fills the system's record, Create runs it
 * through RunSystemDialog, and the getters read the result from the same record. During the run
 * the hook binds the system's dialog to this object, so its messages arrive in Dispatch. Each run
 * leaves its extended error in error_, which the file and print setup dialogs use to decide on
 * another try. The records point into their own objects or hold memory blocks, so a dialog object
 * must outlive its run.
 */
#include "VXBASE/VXCOMDLG.h"

#include <cderr.h>
#include <dlgs.h>

#include <cstring>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXTOP.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/vxassert.h"
#include "core/runtime/error.h"
#include "resources/dialogs_res.h"

// Copies at most size - 1 characters and always terminates.
static void CopyBounded(char* out, std::size_t size, const char* in) {
    // Size must be at least 1, as size - 1 would wrap around at 0. With a size of 16, a text of 20
    // characters is cut to 15 and the terminator goes to index 15; null gives an empty text.
    std::size_t n = in ? ::strnlen(in, size - 1) : 0;
    if (n)
        std::memcpy(out, in, n);
    out[n] = 0;
}

// ---- common part -------------------------------------------------------------------------

vxCommonDialog::vxCommonDialog(vxApp* app, vxWindow* parent, int templateId, unsigned helpContext)
    : vxDialogWindow(app, parent, templateId, helpContext) {}

int vxCommonDialog::MessageOf(DWORD code) {
    struct Row {
        DWORD code;
        int message;
    };
    static const Row kRows[] = {
        {CDERR_DIALOGFAILURE, IDS_VX_CDERR_DIALOGFAILURE},
        {CDERR_STRUCTSIZE, IDS_VX_CDERR_STRUCTSIZE},
        {CDERR_INITIALIZATION, IDS_VX_CDERR_INITIALIZATION},
        {CDERR_NOTEMPLATE, IDS_VX_CDERR_NOTEMPLATE},
        {CDERR_NOHINSTANCE, IDS_VX_CDERR_NOHINSTANCE},
        {CDERR_LOADSTRFAILURE, IDS_VX_CDERR_LOADSTRFAILURE},
        {CDERR_FINDRESFAILURE, IDS_VX_CDERR_FINDRESFAILURE},
        {CDERR_LOADRESFAILURE, IDS_VX_CDERR_LOADRESFAILURE},
        {CDERR_LOCKRESFAILURE, IDS_VX_CDERR_LOCKRESFAILURE},
        {CDERR_MEMALLOCFAILURE, IDS_VX_CDERR_MEMALLOCFAILURE},
        {CDERR_MEMLOCKFAILURE, IDS_VX_CDERR_MEMLOCKFAILURE},
        {CDERR_NOHOOK, IDS_VX_CDERR_NOHOOK},
        {PDERR_SETUPFAILURE, IDS_VX_PDERR_SETUPFAILURE},
        {PDERR_PARSEFAILURE, IDS_VX_PDERR_PARSEFAILURE},
        {PDERR_RETDEFFAILURE, IDS_VX_PDERR_RETDEFFAILURE},
        {PDERR_LOADDRVFAILURE, IDS_VX_PDERR_LOADDRVFAILURE},
        {PDERR_GETDEVMODEFAIL, IDS_VX_PDERR_GETDEVMODEFAIL},
        {PDERR_INITFAILURE, IDS_VX_PDERR_INITFAILURE},
        {PDERR_NODEVICES, IDS_VX_PDERR_NODEVICES},
        {PDERR_NODEFAULTPRN, IDS_VX_PDERR_NODEFAULTPRN},
        {PDERR_DNDMMISMATCH, IDS_VX_PDERR_DNDMMISMATCH},
        {PDERR_CREATEICFAILURE, IDS_VX_PDERR_CREATEICFAILURE},
        {PDERR_PRINTERNOTFOUND, IDS_VX_PDERR_PRINTERNOTFOUND},
        {CFERR_NOFONTS, IDS_VX_CFERR_NOFONTS},
        {FNERR_SUBCLASSFAILURE, IDS_VX_FNERR_SUBCLASSFAILURE},
        {FNERR_INVALIDFILENAME, IDS_VX_FNERR_INVALIDFILENAME},
        {FNERR_BUFFERTOOSMALL, IDS_VX_FNERR_BUFFERTOOSMALL},
    };
    for (const Row& r : kRows)
        if (r.code == code)
            return r.message;
    // A code without a row gives 0, and so does the code 0 that the system reports after success
    // or a plain cancel.
    return 0;
}

HWND vxCommonDialog::OwnerHandle() const {
    return parent_ ? parent_->Handle() : nullptr;
}

template <class Run>
BOOL vxCommonDialog::RunSystemDialog(Run run) {
    // The object is announced before the system dialog is made, since DlgProc gets no pointer to
    // it from the record. The template is defined in this source, so only dialogs written here can
    // use it.
    shown_ = 0;
    vxRunTime::SetDialogCreateWindow(this);
    EnableHelp(1);
    BOOL ok = run();
    EnableHelp(0);
    // If this object is still announced after the run, it is withdrawn, so that a dialog created
    // later is not taken for this one.
    if (vxRunTime::GetDialogCreateWindow() == this)
        vxRunTime::SetDialogCreateWindow(nullptr);
    // The system destroyed the hook dialog.
    if (hwnd_)
        DisassociateTree();
    // The error is read before RethrowPending, which may leave this function; the cleanup above is
    // done by then for the same reason.
    error_ = ::CommDlgExtendedError();
    // A trap jump taken inside the dialog goes on from here, in our frames.
    TrapBoundary::RethrowPending();
    return ok;
}

vxResult vxCommonDialog::Dispatch(vxEvent& e) {
    // The hook receives WM_INITDIALOG only if the dialog came up, so shown_ stays 0 when the
    // system call failed earlier.
    if (e.message == WM_INITDIALOG)
        shown_ = 1;
    // The older dialogs report their help button as a command with the id pshHelp, the
    // Explorer-style file dialogs as a CDN_HELP notification. If the source is not a vxControl,
    // the cast gives null and ControlHelp is asked without a control.
    if (e.message == WM_COMMAND && LOWORD(e.wParam) == pshHelp) {
        ControlHelp(dynamic_cast<vxControl*>(vxEvent::GetWindow(reinterpret_cast<HWND>(e.lParam))));
    } else if (e.message == WM_NOTIFY && e.lParam) {
        auto* header = reinterpret_cast<NMHDR*>(e.lParam);
        if (header->code == static_cast<UINT>(CDN_HELP))
            ControlHelp(dynamic_cast<vxControl*>(vxEvent::GetWindow(header->hwndFrom)));
    }
    return vxDialogWindow::Dispatch(e);
}

// ---- font --------------------------------------------------------------------------------

vxFontDialog::vxFontDialog(vxApp* app, vxWindow* parent, vxFont* font, int both, int printerFonts,
                           int fixedPitchOnly, vxPrinter printer, int templateId,
                           unsigned helpContext)
    : vxCommonDialog(app, parent, templateId, helpContext), printer_(printer) {
    record_.lStructSize = sizeof record_;
    record_.hwndOwner = OwnerHandle();
    record_.Flags = CF_ENABLEHOOK;
    record_.lpfnHook = reinterpret_cast<LPCFHOOKPROC>(DlgProc);
    if (templateId) {
        record_.Flags |= CF_ENABLETEMPLATE;
        // A resource number has 16 bits. The template is looked up in the resource module as it is
        // set at construction time, so SetResHandle has to come before.
        record_.lpTemplateName = MAKEINTRESOURCEA(templateId & 0xFFFF);
        record_.hInstance = app->ResHandle();
    }
    if (helpContext)
        record_.Flags |= CF_SHOWHELP;
    // Clearing printerFonts leads to CF_SCREENFONTS below, as both counts only together with
    // printerFonts. No device context is needed then.
    if (!printer_.IsValid()) {
        printerFonts = 0;
        both = 1;
    } else if (printerFonts) {
        record_.hDC = printer_.GetDC();
    }
    if (font) {
        record_.Flags |= CF_INITTOLOGFONTSTRUCT;
        font_ = font->Attributes(1, nullptr);
        // The record counts in tenths of a point while the font height is negative points: a
        // height of -12 becomes 120.
        record_.iPointSize = -10 * font_.lfHeight;
    }
    // The dialog reads its seed from font_ and writes the choice back there, which is what GetFont
    // uses.
    record_.lpLogFont = &font_;
    if (printerFonts)
        record_.Flags |= both ? CF_BOTH : CF_PRINTERFONTS;
    else
        record_.Flags |= CF_SCREENFONTS;
    if (fixedPitchOnly)
        record_.Flags |= CF_FIXEDPITCHONLY;
}

int vxFontDialog::Create() {
    BOOL ok = RunSystemDialog([&] { return ::ChooseFontA(&record_); });
    // vxFont keeps the height in points (negative: a character height).
    if (WasShown())
        font_.lfHeight = record_.iPointSize / -10;
    return ok;
}

vxFont vxFontDialog::GetFont(int toPoints) const {
    return vxFont(font_, toPoints, nullptr);
}

// ---- open and save-as ------------------------------------------------------------------------

vxFileDialog::vxFileDialog(vxApp* app, vxWindow* parent, const char* initialName,
                           const char* defaultExtension, const char* filter, const char* title,
                           DWORD flags, int templateId, unsigned helpContext)
    : vxCommonDialog(app, parent, templateId, helpContext) {
    // The name and extension are copied, so the caller may drop them. The filter and title are
    // kept as pointers and must stay alive until the last run is over.
    CopyBounded(file_, sizeof file_, initialName);
    CopyBounded(extension_, sizeof extension_, defaultExtension);
    record_.lStructSize = sizeof record_;
    record_.hwndOwner = OwnerHandle();
    record_.Flags = OFN_LONGNAMES | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | flags;
    record_.lpfnHook = reinterpret_cast<LPOFNHOOKPROC>(DlgProc);
    if (templateId) {
        record_.Flags |= OFN_ENABLETEMPLATE;
        record_.lpTemplateName = MAKEINTRESOURCEA(templateId & 0xFFFF);
        record_.hInstance = app->ResHandle();
    }
    if (helpContext)
        record_.Flags |= OFN_SHOWHELP;
    record_.lpstrFile = file_;
    record_.nMaxFile = sizeof file_;
    // A null pointer tells the dialog to append no extension.
    record_.lpstrDefExt = extension_[0] ? extension_ : nullptr;
    if (filter) {
        record_.lpstrFilter = filter;
        // Filters count from 1, so this preselects the first pair.
        record_.nFilterIndex = 1;
    }
    record_.lpstrTitle = title;
}

int vxFileDialog::Create() {
    BOOL ok = RunOnce();
    // An invalid name: the dialog again with an empty one.
    while (!ok && error_ == FNERR_INVALIDFILENAME) {
        file_[0] = 0;
        ok = RunOnce();
    }
    return ok;
}

int vxFileDialog::FileOK(char*) {
    return 1;
}

// The system places its file dialog at a corner of the screen, whatever
// its owner; once the dialog is laid out (our template inside it) it is
// centred as every other dialog is: on its owner's top-level window, or on
// the main window when it has no owner.
void vxFileDialog::CentreFileDialog() {
    // In an Explorer-style dialog hwnd_ is a child dialog inside the system's box, so the box to
    // move is its parent.
    HWND box = hwnd_ ? ::GetParent(hwnd_) : nullptr;
    if (!box)
        return;
    HWND owner = ::GetWindow(box, GW_OWNER);
    // The owner may be a child window, hence the step up to its root.
    HWND top = owner ? ::GetAncestor(owner, GA_ROOT) : nullptr;
    if (!top && app_ && app_->GetMainWindow())
        top = app_->GetMainWindow()->Handle();
    CentreOn(box, top);
}

vxResult vxFileDialog::Dispatch(vxEvent& e) {
    if (e.message == WM_NOTIFY && e.lParam &&
        reinterpret_cast<NMHDR*>(e.lParam)->code == static_cast<UINT>(CDN_INITDONE)) {
        // CDN_INITDONE arrives after the system has arranged its controls, so the box has its
        // final size when it is centred.
        CentreFileDialog();
        return vxCommonDialog::Dispatch(e);
    }
    if (e.message == WM_NOTIFY && e.lParam &&
        reinterpret_cast<NMHDR*>(e.lParam)->code == static_cast<UINT>(CDN_FILEOK)) {
        // A refusal is the hook's non-zero answer, in the message result as
        // well, which is where the dialog reads it.
        int refuse = !FileOK(file_);
        ::SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, refuse);
        return vxResult{refuse, 0};
    }
    return vxCommonDialog::Dispatch(e);
}

vxOpenDialog::vxOpenDialog(vxApp* app, vxWindow* parent, const char* initialName,
                           const char* defaultExtension, const char* filter, const char* title,
                           int templateId, unsigned helpContext)
    : vxFileDialog(app, parent, initialName, defaultExtension, filter, title, OFN_FILEMUSTEXIST,
                   templateId, helpContext) {}

BOOL vxOpenDialog::RunOnce() {
    return RunSystemDialog([&] { return ::GetOpenFileNameA(&record_); });
}

int vxOpenDialog::WinInit(vxEvent&) {
    char caption[256] = "";
    // The caption is copied from the child dialog to the system's box around it. Without a caption
    // in the template nothing is set, and the title from the record stays.
    if (hwnd_ && ::GetWindowTextA(hwnd_, caption, sizeof caption) > 0)
        ::SetWindowTextA(::GetParent(hwnd_), caption);
    return 0;
}

vxSaveAsDialog::vxSaveAsDialog(vxApp* app, vxWindow* parent, const char* initialName,
                               const char* defaultExtension, const char* filter, const char* title,
                               int overwritePrompt, int templateId, unsigned helpContext)
    : vxFileDialog(app, parent, initialName, defaultExtension, filter, title,
                   overwritePrompt ? OFN_OVERWRITEPROMPT : 0, templateId, helpContext) {}

BOOL vxSaveAsDialog::RunOnce() {
    return RunSystemDialog([&] { return ::GetSaveFileNameA(&record_); });
}

// ---- print setup ------------------------------------------------------------------------------

vxPrintSetupDialog::vxPrintSetupDialog(vxApp* app, vxWindow* parent, vxPrinter* printer,
                                       int templateId, unsigned helpContext)
    : vxCommonDialog(app, parent, templateId, helpContext) {
    record_.lStructSize = sizeof record_;
    record_.hwndOwner = OwnerHandle();
    // PD_PRINTSETUP brings up the setup dialog instead of the print dialog, which is why the setup
    // variants of the hook and template fields are used.
    record_.Flags = PD_ENABLESETUPHOOK | PD_PRINTSETUP;
    record_.lpfnSetupHook = reinterpret_cast<LPSETUPHOOKPROC>(DlgProc);
    if (templateId) {
        record_.Flags |= PD_ENABLESETUPTEMPLATE;
        record_.lpSetupTemplateName = MAKEINTRESOURCEA(templateId & 0xFFFF);
        record_.hInstance = app->ResHandle();
    }
    if (helpContext)
        record_.Flags |= PD_SHOWHELP;
    if (printer && printer->IsValid()) {
        // Both blocks belong to this object from here on. The system may exchange them during a
        // run, so FreeBlocks takes the handles from the record rather than from a saved copy.
        record_.hDevNames = printer->CreateDevNames();
        record_.hDevMode = printer->CreateDevMode();
    }
}

vxPrintSetupDialog::~vxPrintSetupDialog() {
    FreeBlocks();
}

void vxPrintSetupDialog::FreeBlocks() {
    if (record_.hDevNames)
        ::GlobalFree(record_.hDevNames);
    if (record_.hDevMode)
        ::GlobalFree(record_.hDevMode);
    // Cleared handles keep the destructor from freeing the blocks twice and make PrintDlg start
    // from the default printer.
    record_.hDevNames = nullptr;
    record_.hDevMode = nullptr;
}

int vxPrintSetupDialog::Create() {
    BOOL ok = RunSystemDialog([&] { return ::PrintDlgA(&record_); });
    // The seed names a printer that is gone: once more with the default.
    if (!ok && error_ == PDERR_PRINTERNOTFOUND) {
        // Only this error leads to a second run, and only one; a cancel or another failure is
        // returned as it is.
        FreeBlocks();
        ok = RunSystemDialog([&] { return ::PrintDlgA(&record_); });
    }
    return ok;
}

vxPrinter vxPrintSetupDialog::GetPrinter() const {
    // Rests on the names block alone, not on whether the user accepted the dialog; the result of
    // Create tells that.
    return record_.hDevNames ? vxPrinter(&record_) : vxPrinter(nullptr);
}
