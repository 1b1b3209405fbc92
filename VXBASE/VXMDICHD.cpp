/*
 * Runs a child window inside a frame's MDI client. Creating, activating, maximizing, restoring and
 * destroying go as messages to the client, which keeps track of its children. The client window is
 * the parent, so nothing can be created until it has a handle. Closing only posts a deferred
 * deletion to the frame; the window itself goes when the object's destructor runs.
 */
#include "VXBASE/VXMDICHD.h"

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCLIENT.h"
#include "VXBASE/vxassert.h"

static const char kModule[] = "VXMDICHD";

vxMDIChildWindow::vxMDIChildWindow(vxApp* app, vxTopWindow* frame)
    : vxChildWindow(app, frame ? frame->GetClientWindow() : nullptr), frame_(frame) {
    attributes_.style = 0;
}

// WM_MDIDESTROY instead of DestroyWindow lets the client activate another child and update its
// window menu. The IsWindow test covers a window that the system has already destroyed.
vxMDIChildWindow::~vxMDIChildWindow() {
    HWND client = ClientHandle();
    if (hwnd_ && client && ::IsWindow(hwnd_))
        ::SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd_), 0);
}

HWND vxMDIChildWindow::ClientHandle() const {
    return parent_ ? parent_->Handle() : nullptr;
}

void vxMDIChildWindow::GetWindowClass(WNDCLASSA& wc) {
    vxWindow::GetWindowClass(wc);
    wc.lpfnWndProc = ::DefMDIChildProcA;
}

int vxMDIChildWindow::Create() {
    HWND client = ClientHandle();
    VX_ASSERT(client, "hwnd", kModule);
    if (!client)
        return 0;
    // The client creates the window by class name, so the class has to exist first.
    Register();
    const vxWindowAttributes& a = attributes_;
    MDICREATESTRUCTA mcs{GetClassNameA(), "",           app_->Handle(),
                         a.position.x,    a.position.y, a.size.width,
                         a.size.height,   a.style,      0};
    // A new child of a maximized one comes maximized too, made behind a hidden
    // client so that no restored state flashes.
    BOOL maximized = FALSE;
    auto active = reinterpret_cast<HWND>(
        ::SendMessageA(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)));
    bool hidden = false;
    if (active && maximized) {
        mcs.style |= WS_MAXIMIZE;
        ::ShowWindow(client, SW_HIDE);
        hidden = true;
    }
    auto hwnd = reinterpret_cast<HWND>(
        ::SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    // Shown again before the new handle is looked at, so a failed creation does not leave the
    // client hidden.
    if (hidden)
        ::ShowWindow(client, SW_SHOW);
    return FinishCreate(hwnd);
}

// Callers repeat the test after this report, so a message goes out only with both handles.
#define VX_NEED_HWND() VX_ASSERT(hwnd_&& ClientHandle(), "hwnd", kModule)

void vxMDIChildWindow::Show() {
    VX_NEED_HWND();
    if (hwnd_ && ClientHandle())
        ::SendMessageA(ClientHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hwnd_), 0);
}

void vxMDIChildWindow::Maximize() {
    VX_NEED_HWND();
    if (hwnd_ && ClientHandle())
        ::SendMessageA(ClientHandle(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(hwnd_), 0);
}

void vxMDIChildWindow::Restore() {
    VX_NEED_HWND();
    if (hwnd_ && ClientHandle())
        ::SendMessageA(ClientHandle(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(hwnd_), 0);
}

LRESULT vxMDIChildWindow::DefMsgProc(vxEvent& e) {
    return ::DefMDIChildProcA(e.hwnd, e.message, e.wParam, e.lParam);
}

int vxMDIChildWindow::MDIActivate(vxMDIActivateEvent&) {
    return 0;
}

vxResult vxMDIChildWindow::Dispatch(vxEvent& e) {
    switch (e.message) {
        case WM_SIZE: {
            // The MDI machinery needs every WM_SIZE too.
            vxResizeEvent v(e);
            Resize(v);
            return vxResult{0, DefMsgProc(e)};
        }
        case WM_CLOSE:
            // The system must not destroy the window: the frame deletes the object.
            PostDeferredDelete(frame_, VX_DELETE_MDI_CHILD);
            return vxResult{1, 0};
        case WM_MDIACTIVATE: {
            vxMDIActivateEvent v(e);
            // A nonzero answer from the handler keeps the message from the MDI default procedure.
            if (int a = MDIActivate(v))
                return vxResult{a, 0};
            return vxResult{0, DefMsgProc(e)};
        }
        default:
            return vxWindow::Dispatch(e);
    }
}
