// The base of every window of the system. A vxWindow binds one object to one
// window handle, owns its child objects, and turns every message that reaches
// the window into a call of one virtual handler; a handler answers non-zero
// when it handled the message, otherwise the message goes on to the window's
// default procedure.
//
// Windows are created with their class's default procedure and subclassed to
// WndProc once the object is associated, so no message reaches the object
// during CreateWindowExA (WM_CREATE never does). A trap jump or any other
// exception never leaves WndProc or DlgProc: it is kept at the boundary and
// raised again by the message loop.
#pragma once

#include <windows.h>

#include "VXBASE/VXEVENT.h"
#include "VXBASE/VXLIST.h"
#include "prim/pralloc.h"
#include "prim/prgeom.h"

class vxApp;
class vxCursor;
class vxControl;
class vxWindowAssociations;
class vxRunTime;

// Creation attributes; CW_USEDEFAULT position and size until set.
struct vxWindowAttributes {
    PR_ALLOCATED
    DWORD style = 0;
    DWORD exstyle = 0;
    prPoint position{static_cast<std::int32_t>(0x80000000u),
                     static_cast<std::int32_t>(0x80000000u)};
    prDimension size{static_cast<std::int32_t>(0x80000000u),
                     static_cast<std::int32_t>(0x80000000u)};
};

class vxWindow {
  public:
    PR_ALLOCATED
    vxWindow(const vxWindow&) = delete;
    vxWindow& operator=(const vxWindow&) = delete;

    // ---- virtual operations, in slot order ----------------------------------
    virtual int Create() = 0;
    virtual const char* GetClassNameA() = 0;
    virtual void Show();
    virtual void Hide();
    virtual void Maximize();
    virtual void Enable();
    virtual void Disable();
    virtual int Register();
    virtual ~vxWindow();

  protected:
    virtual vxResult Dispatch(vxEvent& e);
    virtual vxResult HelpDispatch(vxEvent& e);
    virtual LRESULT DefMsgProc(vxEvent& e);
    virtual int WinInit(vxEvent& e);
    virtual int WinClose(vxEvent& e);
    virtual int WinQueryClose(vxEvent& e);
    virtual int KeyUp(vxKeyEvent& e);
    virtual int KeyDown(vxKeyEvent& e);
    virtual int KeyChar(vxKeyEvent& e);
    virtual int Expose(vxExposeEvent& e);
    virtual int ChildMsg(vxChildMsgEvent& e);
    virtual int FocusChange(vxFocusEvent& e);
    virtual int Resize(vxResizeEvent& e);
    virtual int MouseButtonDblClk(vxMouseEvent& e);
    virtual int MouseButtonDn(vxMouseEvent& e);
    virtual int MouseButtonUp(vxMouseEvent& e);
    virtual int MouseMove(vxMouseEvent& e);
    virtual int MouseDrag(vxMouseEvent& e);
    virtual int VertScroll(vxScrollEvent& e);
    virtual int HorzScroll(vxScrollEvent& e);
    virtual int MenuCommand(vxMenuCmdEvent& e);
    virtual int ButtonClick(vxControlEvent& e);
    virtual int ButtonDblClk(vxControlEvent& e);
    virtual int EditChange(vxControlEvent& e);
    virtual int EditScroll(vxControlEvent& e);
    virtual int EditFocusChg(vxFocusEvent& e);
    virtual int ListBoxDblClk(vxControlEvent& e);
    virtual int ListBoxSel(vxControlEvent& e);
    virtual int ComboBoxDblClk(vxControlEvent& e);
    virtual int ComboBoxSel(vxControlEvent& e);
    virtual int ComboBoxEditChange(vxControlEvent& e);
    virtual int ComboBoxFocusChg(vxFocusEvent& e);
    virtual int SysColorChange(vxEvent& e);
    // Deletes the object of a deferred deletion (message 0x464); answers 1.
    virtual int DestroyWindow(vxDestroyWindowEvent& e);
    virtual int Timer(vxEvent& e);
    // The minimum tracking size, to change.
    virtual int GetMinSize(prDimension& minimum);
    virtual int EraseBkGnd(vxEraseBkGndEvent& e);
    virtual int ClientHelp(prPoint where);
    virtual int NCHelp(int hitTest);
    virtual int ControlHelp(vxControl* control);
    virtual int ProcessMsg(MSG* msg);
    virtual void GetWindowClass(WNDCLASSA& wc);

  public:
    // ---- window operations ----------------------------------------------------
    void Minimize();
    void ChangeSize(prDimension size, int repaint);
    void ChangePosition(prPoint pos, int repaint);
    void MoveWindow(prRectangle r, int repaint);
    void InvalidateRect(const prRectangle* r, int erase);
    void UpdateWindow();
    void ScrollWindow(int dx, int dy, const prRectangle* scroll, const prRectangle* clip);
    void SetCaption(const char* text);
    void SetFocus();
    int HasFocus(int descendantsToo);
    prRectangle GetClientArea();
    prRectangle GetWindowArea();
    prRectangle GetChildArea(vxWindow* child);
    int IsIconic();
    int IsZoomed();
    int IsVisible();
    int CreateTimer(unsigned ms);
    void DestroyTimer();
    vxCursor* ChangeCursor(vxCursor* cursor);
    // Visits the child windows in Z order (backwards when forward is 0); the
    // first for which fn answers 0 ends the walk and its object is answered.
    vxWindow* WalkChildList(int forward, int (*fn)(HWND, void*), void* user);

    vxWindow* GetParent() const { return parent_; }
    HWND Handle() const { return hwnd_; }
    vxApp* GetApp() const { return app_; }
    int GetDisableAllPopups() const { return disable_all_popups_; }
    const vxWindowAttributes& GetAttributes() const { return attributes_; }
    unsigned GetChildCount() const { return children_ ? children_->Count() : 0; }
    // Whether Create calls WinInit once the window exists (set by construction).
    void SetWinInitOnCreate(int on) { wininit_on_create_ = on; }

    static vxCursor* ChangeGlobalCursor(vxCursor* cursor);

    // Asks `receiver` to delete this object later (message 0x464 of the kind).
    // Without a receiver the message goes to the thread's queue, where the
    // application's loop deletes the object. A second request while one is
    // pending does nothing; answers 1 when the request is (or already was)
    // pending.
    int PostDeferredDelete(vxWindow* receiver, int kind);

  protected:
    vxWindow(vxApp* app, vxWindow* parent);

    void Associate(HWND hwnd, int subclass);
    void Disassociate();
    // Lets go of the handles of this object and of every descendant object
    // that still holds one (the system destroyed their windows).
    void DisassociateTree();
    // The creation protocol's tail: associate and subclass, then WinInit.
    int FinishCreate(HWND hwnd);
    // Shows the arrow cursor and leaves help mode.
    static void EndHelpMode();

    vxWindowAttributes attributes_;
    HWND hwnd_ = nullptr;
    vxApp* app_;
    vxWindow* parent_;
    vxCursor* cursor_ = nullptr;
    UINT_PTR timer_id_ = 0;
    vxListvxWindow* children_;
    int wininit_on_create_ = 1;
    int disable_all_popups_ = 0;

  private:
    friend class vxRunTime;
    friend LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    friend INT_PTR CALLBACK DlgProc(HWND, UINT, WPARAM, LPARAM);

    int AddChild(vxWindow* child);
    int RemoveChild(vxWindow* child);
    static vxWindow* GetAssociation(HWND hwnd);
    vxResult DispatchOwnerItem(vxEvent& e, HWND item);
    vxResult DispatchControlCommand(vxEvent& e);
    vxResult DispatchDeferredDelete(vxEvent& e);

    static vxWindowAssociations* windowassociations;
    static int helpon;
    static vxCursor* helpcursor;
    static vxCursor* globalcursor;
    static vxWindow* dialogcreatewindow;
    static prList* pendingdeletes;
};

// The window object that has the focus (null when none).
vxWindow* vxGetFocus();
// The object of the last active popup of w's window.
vxWindow* vxGetLastActivePopup(vxWindow* w);
// Clicks the first existing, visible and enabled "Button" among the ids (by
// default Cancel, Abort, No, OK); 1 when one was clicked.
int vxClickButton(HWND dialog, unsigned count, const int* ids);

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
