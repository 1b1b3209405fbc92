// The application object: one per process, made by the program before any
// window. It holds the module handles, the command line, the program
// directory and the settings-file name, runs the start-up virtuals and the
// message loop, pre-processes every queued message (MDI accelerators,
// accelerators of the active top window, intercepting windows, the
// registered modeless dialog), owns the main window and the brush cache.
#pragma once

#include <windows.h>

#include "VXBASE/VXLIST.h"
#include "VXBASE/VXRES.h"
#include "prim/pralloc.h"

class vxTopWindow;
class vxWindow;
class vxCursor;
class vxModelessDialog;
class vxPrinter;

class vxApp {
  public:
    PR_ALLOCATED
    vxApp(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
    vxApp(const vxApp&) = delete;
    vxApp& operator=(const vxApp&) = delete;

    // ---- virtual operations, in slot order ------------------------------------
    virtual ~vxApp();
    virtual void InitApplication();
    virtual void InitInstance();
    virtual vxTopWindow* MakeMainWindow() = 0;
    // The cursor of help mode (owned by the application from then on); null
    // leaves help mode off.
    virtual vxCursor* MakeHelpCursor();
    // Runs around every wait for a message: it must return quickly.
    virtual void IdleAction();
    // The pre-processing chain; non-zero when the message was consumed.
    virtual int ProcessMsg(MSG* msg);
    virtual int ProcessAccel(MSG* msg);
    virtual int ProcessMDIAccel(MSG* msg);
    virtual int ProcessDlgMsg(MSG* msg);

    // Start-up steps, then the message loop until the main window closes.
    void Run();

    void SetResHandle(HINSTANCE resources) { res_instance_ = resources; }
    HINSTANCE ResHandle() const { return res_instance_; }
    HINSTANCE Handle() const { return instance_; }
    char* GetCmdLine() const { return command_line_; }
    int GetCmdShow() const { return show_command_; }
    // The program's directory, ending with a backslash (empty when the module
    // path has none).
    const char* GetExeDir() const { return exe_dir_ ? exe_dir_ : ""; }
    const char* GetIniFile() const { return ini_file_ ? ini_file_ : ""; }
    void SetIniFile(const char* name);
    vxTopWindow* GetMainWindow() const { return main_window_; }
    vxTopWindow* GetActiveWindow() const { return active_window_; }
    vxTopWindow* SetActiveWindow(vxTopWindow* window);
    vxBrushCache& GetBrushCache() { return brushes_; }

    // At most one modeless dialog is registered.
    void RegisterModelessDialog(vxModelessDialog* dialog);
    void DeregisterModelessDialog(vxModelessDialog* dialog);
    vxModelessDialog* GetModelessDialog() const { return modeless_dialog_; }

    // A copy of the application printer (made for the system's default printer
    // on first use; an invalid one is looked for again on each request).
    vxPrinter GetPrinter();
    // The application printer becomes a copy of the printer.
    void ChangePrinter(const vxPrinter& printer);

    void InterceptMessages(vxWindow* window);
    void CancelIntercept(vxWindow* window);
    // 1 when an intercepting window consumed the message.
    int CheckIntercept(MSG* msg);

    int WinHelpA(unsigned short command, unsigned long data);

    // Called by a window object that goes away: it leaves the intercept list,
    // the modeless-dialog registration and the active or main window slot.
    void ForgetWindow(vxWindow* window);

  protected:
    // The main (and active) window from now on, owned by the application:
    // for a program that rebuilds its main window after Run made the first.
    void SetMainWindow(vxTopWindow* window) {
        main_window_ = window;
        active_window_ = window;
    }
    void MessageLoop();
    // One pass of the loop: takes and handles one message, or idles until one
    // arrives. False once WM_QUIT was taken.
    bool PumpOnce();

    int abort_ = 0;

  private:
    vxTopWindow* main_window_ = nullptr;
    HINSTANCE instance_;
    HINSTANCE previous_;
    HINSTANCE res_instance_;
    char* command_line_;
    int show_command_;
    vxModelessDialog* modeless_dialog_ = nullptr;
    char* exe_dir_ = nullptr;       // primitives allocator; any length
    char* ini_file_ = nullptr;      // primitives allocator; any length
    vxPrinter* printer_ = nullptr;  // owned; made on first use
    vxListvxWindow* intercepts_;
    vxTopWindow* active_window_ = nullptr;
    vxBrushCache brushes_;
};
