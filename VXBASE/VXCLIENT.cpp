/*
 * Creates the system's MDI client inside a frame window and puts the frame's MDI commands to it as
 * messages. The frame window must exist before Create, which also saves the system's window
 * procedure; DefMsgProc hands unhandled messages to it. UpdateMenu supplies the window menu
 * separately, since creation leaves it null.
 */
#include "VXBASE/VXCLIENT.h"

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/vxassert.h"

static const char kModule[] = "VXCLIENT";

vxClientWindow::vxClientWindow(vxApp* app, vxTopWindow* frame)
    : vxChildWindow(app, frame), frame_(frame) {
    attributes_.style |= WS_VISIBLE | WS_CLIPCHILDREN;
}

vxClientWindow::~vxClientWindow() {
    // The window may already have been destroyed along with its frame, so the handle is checked
    // before use.
    if (hwnd_ && ::IsWindow(hwnd_))
        ::ShowWindow(hwnd_, SW_HIDE);
}

int vxClientWindow::Create() {
    CLIENTCREATESTRUCT ccs{nullptr, static_cast<UINT>(frame_->GetIdFirstChild())};
    const vxWindowAttributes& a = attributes_;
    // A child takes no default position: the frame sizes its client anyway.
    int x = a.position.x == CW_USEDEFAULT ? 0 : a.position.x;
    int y = a.position.y == CW_USEDEFAULT ? 0 : a.position.y;
    int w = a.size.width == CW_USEDEFAULT ? 0 : a.size.width;
    int h = a.size.height == CW_USEDEFAULT ? 0 : a.size.height;
    HWND hwnd = ::CreateWindowExA(a.exstyle, "MDICLIENT", nullptr, a.style, x, y, w, h,
                                  frame_->Handle(), nullptr, app_->Handle(), &ccs);
    if (!hwnd)
        return 0;
    // Read while the window still has the system's procedure; once subclassed it would yield ours,
    // and DefMsgProc would call back into itself.
    previous_proc_ = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    return FinishCreate(hwnd);
}

LRESULT vxClientWindow::DefMsgProc(vxEvent& e) {
    if (!previous_proc_)
        return ::DefWindowProcA(e.hwnd, e.message, e.wParam, e.lParam);
    // A window procedure value may be a handle rather than a plain address, so it must go through
    // CallWindowProc.
    return ::CallWindowProcA(previous_proc_, e.hwnd, e.message, e.wParam, e.lParam);
}

// Reports a call made before Create; the methods still test hwnd_ themselves and then do nothing.
#define VX_NEED_HWND() VX_ASSERT(hwnd_, "hwnd", kModule)

void vxClientWindow::ArrangeIcons() {
    VX_NEED_HWND();
    if (hwnd_)
        ::SendMessageA(hwnd_, WM_MDIICONARRANGE, 0, 0);
}
void vxClientWindow::CascadeChildren() {
    VX_NEED_HWND();
    if (hwnd_)
        ::SendMessageA(hwnd_, WM_MDICASCADE, 0, 0);
}
void vxClientWindow::TileChildren() {
    VX_NEED_HWND();
    // A zero wParam is MDITILE_VERTICAL, which sets the children side by side.
    if (hwnd_)
        ::SendMessageA(hwnd_, WM_MDITILE, 0, 0);
}

void vxClientWindow::UpdateMenu() {
    VX_NEED_HWND();
    if (!hwnd_)
        return;
    // Without a menu or popup the handle stays null, and WM_MDISETMENU leaves the corresponding
    // menu as it is.
    HMENU frameMenu = frame_->GetMenu() ? frame_->GetMenu()->Handle() : nullptr;
    HMENU windowMenu = frameMenu ? ::GetSubMenu(frameMenu, frame_->GetChildMenuPos()) : nullptr;
    ::SendMessageA(hwnd_, WM_MDISETMENU, reinterpret_cast<WPARAM>(frameMenu),
                   reinterpret_cast<LPARAM>(windowMenu));
}

vxWindow* vxClientWindow::GetActiveChild() {
    VX_NEED_HWND();
    if (!hwnd_)
        return nullptr;
    auto active = reinterpret_cast<HWND>(::SendMessageA(hwnd_, WM_MDIGETACTIVE, 0, 0));
    return active ? vxRunTime::GetAssociation(active) : nullptr;
}
