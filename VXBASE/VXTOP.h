// Frame windows and plain child windows.
//
// vxTopWindow is the overlapped (or owned) frame with its menu, accelerator
// table, help file and optional MDI client. It turns menu selection, F1 on
// an open menu and help-mode menu commands into calls of its menu help
// slots. Closing a frame never lets the system destroy it: the main frame
// ends the message loop, an owned frame asks its owner to delete it.
#pragma once

#include "VXBASE/VXWINDOW.h"

class vxAccelerators;
class vxMenu;
class vxClientWindow;

class vxChildWindow : public vxWindow {
  public:
    vxChildWindow(vxApp* app, vxWindow* parent);
    int Create() override;
    const char* GetClassNameA() override { return "vxChildWindow"; }
    // The control id (GWL_ID).
    int GetId();

  protected:
    // Help clicks go up to the parent.
    int ClientHelp(prPoint where) override;
};

class vxTopWindow : public vxWindow {
  public:
    static constexpr DWORD kFrameStyle = 0x02CF0000;  // overlapped window, clip children
    static constexpr DWORD kOwnedStyle = 0x82CF0000;  // ... and popup

    vxTopWindow(vxApp* app, vxTopWindow* owner, int disableAllPopups = 0);
    ~vxTopWindow() override;
    int Create() override;
    const char* GetClassNameA() override { return "vxTopWindow"; }

    // New virtual operations.
    virtual int GetChildMenuPos();
    virtual int GetIdFirstChild();
    virtual int MenuSelect(vxMenuSelectEvent& e);
    virtual int MenuInit(vxMenuInitEvent& e);
    // item: the menu item (0: a disabled item, -1: the menu closed); f1: 1 when
    // help for it is asked for, 0 while the user only moves over the menu.
    virtual int MenuHelp(int item, int f1);
    virtual int SysMenuHelp(unsigned item, int f1);

    vxAccelerators* GetAccelerators() const { return accelerators_; }
    // Answers the previous table; the caller owns it from then on.
    vxAccelerators* ChangeAccelerators(vxAccelerators* table);
    vxMenu* GetMenu() const { return menu_; }
    // Answers the previous menu (the caller owns it); null removes the menu.
    vxMenu* ChangeMenuA(vxMenu* menu);
    // Ends help for the current file and answers its name (the caller frees
    // it with prFree); the new name is copied.
    char* ChangeHelpFile(const char* name);
    const char* GetHelpFile() const { return help_file_; }
    int WinHelpA(unsigned short command, unsigned long data);

    vxClientWindow* GetClientWindow() const { return mdi_client_; }
    vxClientWindow* CreateClientWindow();
    void ArrangeIcons();
    void CascadeChildren();
    void TileChildren();
    vxWindow* GetActiveChild();

  protected:
    vxResult Dispatch(vxEvent& e) override;
    vxResult HelpDispatch(vxEvent& e) override;
    LRESULT DefMsgProc(vxEvent& e) override;
    int WinClose(vxEvent& e) override;

  private:
    void MenuSelected(vxEvent& e);
    void MenuIdle(vxEvent& e);
    vxTopWindow* Owner() const { return static_cast<vxTopWindow*>(parent_); }

    vxAccelerators* accelerators_ = nullptr;
    vxMenu* menu_ = nullptr;
    char* help_file_ = nullptr;
    vxClientWindow* mdi_client_ = nullptr;
    int last_help_item_ = 0;
    int last_item_is_system_ = 0;
    // F1 already answered while it stays down (help once per key press).
    int f1_answered_ = 0;
};

// Brings the help viewer's window (class MS_WINHELP) to the front, restored
// when minimised. A viewer already open shows the topic asked for where it
// stands, behind the window that asked; WinHelpA calls this after each
// request that shows a topic.
void vxBringHelpForward();
