// Dialogs from templates of the language library.
//
// vxDialogWindow runs a modal dialog: its window is bound to the object at
// WM_INITDIALOG, its messages reach the handler slots, F1 asks the dialog's
// help for the focused control (through a message filter hook, since the
// system's modal loop runs), and the close box clicks Cancel or OK. While it
// runs, the owner chain and, when the chain reaches the top, the program's
// other frames are disabled; exactly the windows it disabled are enabled
// again when it ends, however it ends.
//
// vxModelessDialog stays open beside the other windows, registers with the
// application for its dialog keys, and is deleted through the deferred route
// once it has ended.
#pragma once

#include <windows.h>

#include <vector>

#include "VXBASE/VXWINDOW.h"

class vxControl;

class vxDialogWindow : public vxWindow {
  public:
    // Runs the modal dialog until EndDialog; 1 when it ran, 0 when no dialog
    // could be created.
    int Create() override;
    const char* GetClassNameA() override { return "vxDialogWindow"; }
    ~vxDialogWindow() override;

    // The value given to EndDialog; -1 when no dialog was created.
    int GetResult() const { return result_; }
    // The control object of dialog item id; null when the item or its object
    // is missing (reported when needIt is set).
    vxControl* FindControl(int id, int needIt);
    unsigned GetHelpContext() const { return help_context_; }
    // A dialog whose help follows what it shows (a pane standing for another).
    void SetHelpContext(unsigned help) { help_context_ = help; }
    int GetTemplateId() const { return template_id_; }

    // The dialog whose help F1 gives (null = none).
    static vxDialogWindow* GetHelpDialog() { return helpdialog; }
    // Puts the module's statics back to their load state (tests).
    static void ResetForTests();
    // Moves the popup window so that it stands centred on the top-level
    // window, kept on that window's monitor; nothing when the top-level
    // window is missing, hidden or minimised.
    static void CentreOn(HWND window, HWND top);

  protected:
    // A null parent becomes the last active popup of the active top window.
    vxDialogWindow(vxApp* app, vxWindow* parent, int templateId, unsigned helpContext);

    vxResult Dispatch(vxEvent& e) override;
    // The dialog manager does the default processing.
    LRESULT DefMsgProc(vxEvent&) override { return 0; }
    int ControlHelp(vxControl* control) override;
    void GetWindowClass(WNDCLASSA& wc) override;

    // New virtual operations.
    // The brush for a WM_CTLCOLOR... message; null lets the system colour it.
    virtual HBRUSH SetControlColour(vxControlColourEvent& e);
    virtual void EndDialog(int result);

    // Makes this dialog the help dialog (1) or gives the role up (0).
    void EnableHelp(int on);
    // Enables again every window that Create disabled (each once).
    void EnableDisabledWindows();

    int result_ = -1;
    int template_id_;
    unsigned help_context_;
    // The highest ancestor that Create disabled (null = none).
    vxWindow* highest_disabled_ = nullptr;

  private:
    friend void vxEndTrappedDialog(vxWindow* w);
    friend LRESULT CALLBACK MsgFilterHook(int code, WPARAM wParam, LPARAM lParam);
    void DisableOwners();

    // The ancestors and frames that Create disabled, in order.
    std::vector<HWND> disabled_;
    // How many of them (at the end) are frames rather than ancestors.
    int disabled_frames_ = 0;
    // Set while DialogBoxParamA runs for this object.
    int running_ = 0;

    static vxDialogWindow* helpdialog;
    static HHOOK hook;
};

class vxModelessDialog : public vxDialogWindow {
  public:
    // Creates the dialog and answers at once (1), or 0 when it cannot be made.
    int Create() override;
    ~vxModelessDialog() override;
    int IsRegistered() const { return register_; }

  protected:
    vxModelessDialog(vxApp* app, vxWindow* parent, int templateId, unsigned helpContext);
    // A modeless dialog ignores help mode.
    vxResult HelpDispatch(vxEvent& e) override { return Dispatch(e); }
    // Closes the dialog; the object is deleted later by the window that gets
    // the deferred deletion (the parent, else the main window, else the
    // application's loop).
    void EndDialog(int result) override;

    // When set, the dialog registers with the application for its dialog keys.
    int register_ = 1;
};

// The message filter hook of the help dialog (WH_MSGFILTER): F1 in a dialog
// asks the help dialog's ControlHelp for the focused control.
LRESULT CALLBACK MsgFilterHook(int code, WPARAM wParam, LPARAM lParam);
