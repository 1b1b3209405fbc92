/*
 * Builds child and frame windows and turns menu traffic on a frame into calls of its help slots.
 * Creation registers the class, makes the system window and leaves the rest to FinishCreate, which
 * ties handle and object together. Messages enter through Dispatch, or HelpDispatch while help
 * mode is on; what neither settles goes on to vxWindow. Menu selection records the highlighted
 * item, and the idle messages of an open menu read that record to answer F1. Once an MDI client
 * exists, default processing and menu changes go through it.
 */
#include "VXBASE/VXTOP.h"

#include <cstring>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCLIENT.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/vxassert.h"

static const char kModule[] = "VXTOP";

// ---- child windows -----------------------------------------------------------------

vxChildWindow::vxChildWindow(vxApp* app, vxWindow* parent) : vxWindow(app, parent) {
    attributes_.style = WS_CHILD;
}

// The class must be known to the system before CreateWindowExA names it, so Register comes first.
// Size, position and styles are read from attributes_ here, and a null handle makes FinishCreate
// answer 0.
int vxChildWindow::Create() {
    Register();
    const vxWindowAttributes& a = attributes_;
    HWND hwnd = ::CreateWindowExA(
        a.exstyle, GetClassNameA(), "", a.style, a.position.x, a.position.y, a.size.width,
        a.size.height, parent_ ? parent_->Handle() : nullptr, nullptr, app_->Handle(), nullptr);
    return FinishCreate(hwnd);
}

int vxChildWindow::GetId() {
    VX_ASSERT(hwnd_, "hwnd", kModule);
    return hwnd_ ? static_cast<int>(::GetWindowLongPtrA(hwnd_, GWLP_ID)) : 0;
}

// The call goes through vxRunTime because ClientHelp is protected and cannot be called on a plain
// vxWindow pointer from a derived class. A child without a parent answers 0.
int vxChildWindow::ClientHelp(prPoint where) {
    return parent_ ? vxRunTime::ClientHelp(parent_, where) : 0;
}

// ---- frame windows -------------------------------------------------------------------

vxTopWindow::vxTopWindow(vxApp* app, vxTopWindow* owner, int disableAllPopups)
    : vxWindow(app, owner) {
    attributes_.style = owner ? kOwnedStyle : kFrameStyle;
    disable_all_popups_ = disableAllPopups;
}

// Runs before the base destructor, so the window still exists and can quit help and give up its
// menu. The menu is detached first because the system destroys a menu still attached to a window
// along with it, while here menu_ is deleted as an object of its own.
vxTopWindow::~vxTopWindow() {
    if (hwnd_ && help_file_)
        ::WinHelpA(hwnd_, help_file_, HELP_QUIT, 0);
    if (hwnd_ && menu_)
        ::SetMenu(hwnd_, nullptr);
    delete menu_;
    menu_ = nullptr;
    delete accelerators_;
    accelerators_ = nullptr;
    prFree(help_file_);
    help_file_ = nullptr;
    // The MDI client and its children go with the child objects.
    mdi_client_ = nullptr;
}

int vxTopWindow::Create() {
    Register();
    const vxWindowAttributes& a = attributes_;
    HWND hwnd = ::CreateWindowExA(
        a.exstyle, GetClassNameA(), "", a.style, a.position.x, a.position.y, a.size.width,
        a.size.height, parent_ ? parent_->Handle() : nullptr, nullptr, app_->Handle(), nullptr);
    // CreateWindowExA got no menu, so one stored earlier by ChangeMenuA is attached here. This
    // happens before FinishCreate, so WinInit already sees the frame with its menu.
    if (hwnd && menu_)
        ::SetMenu(hwnd, menu_->Handle());
    return FinishCreate(hwnd);
}

int vxTopWindow::GetChildMenuPos() {
    return 0;
}
int vxTopWindow::GetIdFirstChild() {
    return 0;
}
int vxTopWindow::MenuSelect(vxMenuSelectEvent&) {
    return 0;
}
int vxTopWindow::MenuInit(vxMenuInitEvent&) {
    return 0;
}
int vxTopWindow::MenuHelp(int, int) {
    return 0;
}
int vxTopWindow::SysMenuHelp(unsigned, int) {
    return 0;
}

vxAccelerators* vxTopWindow::ChangeAccelerators(vxAccelerators* table) {
    vxAccelerators* old = accelerators_;
    accelerators_ = table;
    return old;
}

vxMenu* vxTopWindow::ChangeMenuA(vxMenu* menu) {
    vxMenu* old = menu_;
    menu_ = menu;
    // Without a window the menu is only stored, and Create attaches it later. With a live MDI
    // client a new menu is installed through the client; removing the menu takes the plain SetMenu
    // path.
    if (hwnd_) {
        if (menu && mdi_client_ && mdi_client_->Handle()) {
            mdi_client_->UpdateMenu();
            ::DrawMenuBar(hwnd_);
        } else {
            ::SetMenu(hwnd_, menu ? menu->Handle() : nullptr);
        }
    }
    return old;
}

char* vxTopWindow::ChangeHelpFile(const char* name) {
    // Help is ended under the old name, so this has to come before help_file_ changes.
    if (hwnd_ && help_file_)
        ::WinHelpA(hwnd_, help_file_, HELP_QUIT, 0);
    char* old = help_file_;
    help_file_ = nullptr;
    if (name) {
        std::size_t n = std::strlen(name);
        // One byte more than the length makes room for the terminator: "A.HLP" has 5 characters
        // and takes 6 bytes. If the allocation fails, the frame is left without a help file.
        help_file_ = static_cast<char*>(prAlloc(n + 1));
        if (help_file_)
            std::memcpy(help_file_, name, n + 1);
    }
    return old;
}

int vxTopWindow::WinHelpA(unsigned short command, unsigned long data) {
    if (!hwnd_)
        return 0;
    ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    const int shown = ::WinHelpA(hwnd_, help_file_, command, data);
    // HELP_QUIT shows no topic, so there is no viewer to bring forward.
    if (shown && command != HELP_QUIT)
        vxBringHelpForward();
    return shown;
}

void vxBringHelpForward() {
    HWND viewer = ::FindWindowA("MS_WINHELP", nullptr);
    if (!viewer || !::IsWindowVisible(viewer))
        return;
    if (::IsIconic(viewer))
        ::ShowWindow(viewer, SW_RESTORE);
    ::SetForegroundWindow(viewer);
}

vxClientWindow* vxTopWindow::CreateClientWindow() {
    // A second call answers the existing client, so a frame has at most one.
    if (mdi_client_)
        return mdi_client_;
    auto* client = new vxClientWindow(app_, this);
    if (!client)
        return nullptr;
    if (!client->Create()) {
        delete client;
        return nullptr;
    }
    // Set only after Create succeeded. Until then DefMsgProc treats the frame as a plain window,
    // and a failed client leaves no pointer behind.
    mdi_client_ = client;
    // The client fills the frame from the start (later sizes come with the
    // frame's WM_SIZE through DefFrameProc).
    RECT r{};
    ::GetClientRect(hwnd_, &r);
    ::MoveWindow(client->Handle(), 0, 0, r.right, r.bottom, TRUE);
    client->Show();
    return client;
}

#define VX_NEED_CLIENT() VX_ASSERT(mdi_client_, "mdiclient", kModule)

void vxTopWindow::ArrangeIcons() {
    VX_NEED_CLIENT();
    if (mdi_client_)
        mdi_client_->ArrangeIcons();
}
void vxTopWindow::CascadeChildren() {
    VX_NEED_CLIENT();
    if (mdi_client_)
        mdi_client_->CascadeChildren();
}
void vxTopWindow::TileChildren() {
    VX_NEED_CLIENT();
    if (mdi_client_)
        mdi_client_->TileChildren();
}

vxWindow* vxTopWindow::GetActiveChild() {
    VX_NEED_CLIENT();
    return mdi_client_ ? mdi_client_->GetActiveChild() : nullptr;
}

// A frame with an MDI client must use DefFrameProcA, which needs the client's handle for sizing,
// focus and the window menu. Before the client has a handle, the ordinary default procedure
// serves.
LRESULT vxTopWindow::DefMsgProc(vxEvent& e) {
    if (mdi_client_ && mdi_client_->Handle())
        return ::DefFrameProcA(e.hwnd, mdi_client_->Handle(), e.message, e.wParam, e.lParam);
    return ::DefWindowProcA(e.hwnd, e.message, e.wParam, e.lParam);
}

// The answer 1 keeps WM_CLOSE from the default procedure, which would destroy the window at once.
// An owned frame is deleted later, from a message to its parent, when this handler has returned.
int vxTopWindow::WinClose(vxEvent&) {
    if (parent_)
        PostDeferredDelete(parent_, VX_DELETE_OWNED_TOP);
    else
        ::PostQuitMessage(0);
    return 1;
}

// Keeps the item that F1 would refer to and tells the help slots where the
// user is in the menu.
void vxTopWindow::MenuSelected(vxEvent& e) {
    unsigned item = LOWORD(e.wParam);
    unsigned flags = HIWORD(e.wParam);
    auto menu = reinterpret_cast<HMENU>(e.lParam);
    int system = (flags & MF_SYSMENU) != 0;
    int helpItem = static_cast<int>(item);
    // For a popup the low word is a position in the menu, not an id. If the first item of the
    // popup has id 301, the help item is 300.
    if (flags & MF_POPUP) {
        // A popup is named by its position; its help item lies just before its
        // first item's id.
        helpItem =
            static_cast<int>(::GetMenuItemID(::GetSubMenu(menu, static_cast<int>(item)), 0)) - 1;
    }
    last_help_item_ = helpItem;
    last_item_is_system_ = system;
    f1_answered_ = 0;  // F1 held over a new item asks for its help too
    if (system)
        SysMenuHelp(static_cast<unsigned>(helpItem), 0);
    else
        MenuHelp(helpItem, 0);
}

// F1 held in an open menu asks help for the highlighted item, once per press.
void vxTopWindow::MenuIdle(vxEvent& e) {
    if (e.wParam != MSGF_MENU)
        return;
    // The high bit is set while the key is down. Finding F1 up rearms the answer for the next
    // press.
    if (!(::GetKeyState(VK_F1) & 0x8000)) {
        f1_answered_ = 0;
        return;
    }
    if (f1_answered_ || last_help_item_ == 0)
        return;
    // Set before the slot runs, so idle messages that arrive while help is being shown do not ask
    // again.
    f1_answered_ = 1;
    if (last_item_is_system_)
        SysMenuHelp(static_cast<unsigned>(last_help_item_), 1);
    else
        MenuHelp(last_help_item_, 1);
}

vxResult vxTopWindow::Dispatch(vxEvent& e) {
    VX_ASSERT(hwnd_, "hwnd", kModule);
    switch (e.message) {
        case WM_ACTIVATE:
            if (LOWORD(e.wParam) != WA_INACTIVE)
                app_->SetActiveWindow(this);
            break;
        case WM_INITMENU:
        case WM_INITMENUPOPUP: {
            vxMenuInitEvent v(e);
            if (int a = MenuInit(v))
                return vxResult{a, 0};
            break;
        }
        case WM_MENUSELECT: {
            unsigned flags = HIWORD(e.wParam);
            // Clearing the recorded item keeps MenuIdle quiet until another item is highlighted.
            if (!e.lParam && flags == 0xFFFF) {  // the menu closed
                last_help_item_ = 0;
                last_item_is_system_ = 0;
                MenuHelp(-1, 0);
                break;
            }
            if (flags & MF_DISABLED) {
                // The slot is told 0 for a disabled item, but its id is still recorded, so F1 can
                // ask help for it.
                last_help_item_ = LOWORD(e.wParam);
                last_item_is_system_ = (flags & MF_SYSMENU) != 0;
                MenuHelp(0, 0);
                break;
            }
            MenuSelected(e);
            vxMenuSelectEvent v(e);
            if (int a = MenuSelect(v))
                return vxResult{a, 0};
            break;
        }
        case WM_ENTERIDLE:
            MenuIdle(e);
            break;
        default:
            break;
    }
    return vxWindow::Dispatch(e);
}

vxResult vxTopWindow::HelpDispatch(vxEvent& e) {
    // A high word of 0 with no control handle marks a menu choice; an accelerator has 1 there, and
    // a control passes its handle in lParam.
    if (e.message == WM_COMMAND && HIWORD(e.wParam) == 0 && e.lParam == 0) {
        // A menu command in help mode shows its help instead of running.
        EndHelpMode();
        MenuHelp(LOWORD(e.wParam), 1);
        return vxResult{1, 0};
    }
    if (e.message == WM_SYSCOMMAND) {
        // The system uses the low four bits of the code itself, so they are masked off: 0xF063
        // becomes 0xF060, which is SC_CLOSE.
        unsigned code = static_cast<unsigned>(e.wParam & 0xFFF0);
        // SC_MOUSEMENU and SC_KEYMENU open a menu and must go through, or no item could be picked
        // in help mode. SC_CLOSE, 0xF060, lies below 0xF090 and so shows its help instead of
        // closing.
        if (code < SC_MOUSEMENU || code > SC_KEYMENU) {
            EndHelpMode();
            SysMenuHelp(code, 1);
            return vxResult{1, 0};
        }
    }
    return vxWindow::HelpDispatch(e);
}
