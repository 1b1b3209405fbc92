// The system's common dialogs (font, file open, file save-as, print setup)
// as dialog objects: the system dialog is hooked with DlgProc, so the hook
// dialog becomes this object at WM_INITDIALOG and its messages reach the
// handler slots. A custom template of the language library and a help
// context may be given. After each run the extended error code is kept and
// GetErrorCode names the language library's message for it (0: none).
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXPRINTR.h"
#include "VXBASE/VXRES.h"

class vxCommonDialog : public vxDialogWindow {
  public:
    // The message number of the last run's error (10001..10027), 0 for none.
    int GetErrorCode() const { return MessageOf(error_); }
    // CommDlgExtendedError of the last run.
    DWORD GetExtendedError() const { return error_; }
    static int MessageOf(DWORD extendedError);

  protected:
    vxCommonDialog(vxApp* app, vxWindow* parent, int templateId, unsigned helpContext);
    // The help button (or help notification) asks ControlHelp.
    vxResult Dispatch(vxEvent& e) override;

    // Runs the system dialog around the hook binding; answers its result.
    template <class Run>
    BOOL RunSystemDialog(Run run);
    // Whether the last run showed the dialog (its hook was bound).
    int WasShown() const { return shown_; }
    // The owner and template flags every dialog record shares.
    HWND OwnerHandle() const;

    DWORD error_ = 0;

  private:
    int shown_ = 0;
};

class vxFontDialog : public vxCommonDialog {
  public:
    // Without a valid printer only screen fonts are offered, whatever
    // printerFonts says.
    vxFontDialog(vxApp* app, vxWindow* parent, vxFont* font, int both, int printerFonts,
                 int fixedPitchOnly, vxPrinter printer, int templateId = 0,
                 unsigned helpContext = 0);
    int Create() override;
    // The chosen font; its height is in points after a run that showed the
    // dialog (toPoints converts a device height again).
    vxFont GetFont(int toPoints) const;
    const CHOOSEFONTA& GetRecord() const { return record_; }

  private:
    vxPrinter printer_;
    CHOOSEFONTA record_{};
    LOGFONTA font_{};
};

// What the open and save-as dialogs share: the record, the file name buffer
// (room for a whole path) and the default extension.
class vxFileDialog : public vxCommonDialog {
  public:
    static constexpr int kFileSize = MAX_PATH;
    static constexpr int kExtensionSize = 16;

    int Create() override;
    const char* GetFileName() const { return file_; }
    const OPENFILENAMEA& GetRecord() const { return record_; }

  protected:
    vxFileDialog(vxApp* app, vxWindow* parent, const char* initialName,
                 const char* defaultExtension, const char* filter, const char* title, DWORD flags,
                 int templateId, unsigned helpContext);
    vxResult Dispatch(vxEvent& e) override;
    virtual BOOL RunOnce() = 0;
    void CentreFileDialog();

  public:
    // New virtual operation: 1 accepts the name, 0 refuses it (the dialog
    // stays open).
    virtual int FileOK(char* name);

  protected:
    OPENFILENAMEA record_{};
    char file_[kFileSize] = "";
    char extension_[kExtensionSize] = "";
};

class vxOpenDialog : public vxFileDialog {
  public:
    vxOpenDialog(vxApp* app, vxWindow* parent, const char* initialName,
                 const char* defaultExtension, const char* filter, const char* title,
                 int templateId = 0, unsigned helpContext = 0);

  protected:
    // The caption of a custom template becomes the dialog's caption.
    int WinInit(vxEvent& e) override;
    BOOL RunOnce() override;
};

class vxSaveAsDialog : public vxFileDialog {
  public:
    vxSaveAsDialog(vxApp* app, vxWindow* parent, const char* initialName,
                   const char* defaultExtension, const char* filter, const char* title,
                   int overwritePrompt, int templateId = 0, unsigned helpContext = 0);
    // The chosen filter (1-based).
    int GetFileFilter() const { return static_cast<int>(record_.nFilterIndex); }

  protected:
    BOOL RunOnce() override;
};

class vxPrintSetupDialog : public vxCommonDialog {
  public:
    // A valid printer seeds the dialog with copies of its names and settings.
    vxPrintSetupDialog(vxApp* app, vxWindow* parent, vxPrinter* printer, int templateId = 0,
                       unsigned helpContext = 0);
    ~vxPrintSetupDialog() override;
    int Create() override;
    // The printer chosen (invalid when the dialog gave none).
    vxPrinter GetPrinter() const;
    const PRINTDLGA& GetRecord() const { return record_; }

  private:
    void FreeBlocks();
    PRINTDLGA record_{};
};
