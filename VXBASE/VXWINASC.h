// The process-wide table from window handles to window objects, kept sorted
// by handle so that the lookup of every message is a binary search; and
// vxRunTime, the door through which the library's free functions and other
// classes reach the protected parts of vxWindow and the window statics.
#pragma once

#include <windows.h>

#include "VXBASE/VXARRAY.h"
#include "VXBASE/VXWINDOW.h"

class vxWindowAssociations : public vxDynamicArray {
  public:
    vxWindowAssociations();
    // Enters a window whose handle is set (a duplicate handle is reported).
    void Insert(vxWindow* window);
    // Deletes the entry of the handle (an absent handle is reported).
    void Remove(HWND hwnd);
    // The object of the handle, or null.
    vxWindow* Lookup(HWND hwnd);
    int Count() const { return count_; }
    vxWindow* At(int i) { return *Slot(i); }

  private:
    vxWindow** Slot(int i) { return static_cast<vxWindow**>(vxDynamicArray::operator[](i)); }
    // Index of the entry of hwnd, or -1.
    int Find(HWND hwnd);
    int count_ = 0;
};

class vxRunTime {
  public:
    static void CreateWindowAssociations();
    static void DestroyWindowAssociations();
    static vxWindowAssociations* GetWindowAssociations() { return vxWindow::windowassociations; }
    static vxWindow* GetAssociation(HWND hwnd);
    static void Associate(vxWindow* w, HWND hwnd, int subclass) { w->Associate(hwnd, subclass); }
    static void Disassociate(vxWindow* w) { w->Disassociate(); }
    static int AddChild(vxWindow* parent, vxWindow* child) { return parent->AddChild(child); }
    static int RemoveChild(vxWindow* parent, vxWindow* child) { return parent->RemoveChild(child); }
    static vxResult Dispatch(vxWindow* w, vxEvent& e) { return w->Dispatch(e); }
    static vxResult HelpDispatch(vxWindow* w, vxEvent& e) { return w->HelpDispatch(e); }
    static int ProcessMsg(vxWindow* w, MSG* msg) { return w->ProcessMsg(msg); }
    static int ControlHelp(vxWindow* w, vxControl* c) { return w->ControlHelp(c); }
    static int ClientHelp(vxWindow* w, prPoint p) { return w->ClientHelp(p); }
    static LRESULT DefMsgProc(vxWindow* w, vxEvent& e) { return w->DefMsgProc(e); }
    static void SetHelpCursor(vxCursor* c) { vxWindow::helpcursor = c; }
    static vxCursor* GetHelpCursor() { return vxWindow::helpcursor; }
    static int IsHelpOn() { return vxWindow::helpon; }
    static void SetHelpOn(int on) { vxWindow::helpon = on; }
    static void SetDialogCreateWindow(vxWindow* w) { vxWindow::dialogcreatewindow = w; }
    static vxWindow* GetDialogCreateWindow() { return vxWindow::dialogcreatewindow; }
    static vxCursor* GetGlobalCursor() { return vxWindow::globalcursor; }
    // Whether the object waits for its deferred deletion.
    static int IsDeletePending(vxWindow* w);
    // A deferred deletion that reached the thread's queue (no window): deletes
    // the object when it waits for its deletion; answers 1 when it did.
    static int DeleteIfPending(vxWindow* w);
    // Puts the window statics back to their load state (tests).
    static void ResetForTests();
};
