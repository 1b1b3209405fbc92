// Window base: creation protocol, message dispatch to the virtual handlers,
// help mode, deferred deletion and the two window procedures.
#include "VXBASE/VXWINDOW.h"

#include <cstring>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/vxassert.h"

static const char kModule[] = "VXWINDOW";

// Null until CreateWindowAssociations runs; the functions here test it before use.
vxWindowAssociations* vxWindow::windowassociations = nullptr;
int vxWindow::helpon = 0;
vxCursor* vxWindow::helpcursor = nullptr;
vxCursor* vxWindow::globalcursor = nullptr;
// The object waiting for its dialog's handle. DlgProc ties the two together at WM_INITDIALOG and
// clears this again.
vxWindow* vxWindow::dialogcreatewindow = nullptr;
// Objects whose deletion has been asked for but not carried out. Being on this list is what
// entitles a posted message to delete an object; the list is made at the first request.
prList* vxWindow::pendingdeletes = nullptr;

static HCURSOR Arrow() {
    return ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
}

// ---- construction and destruction ---------------------------------------------

vxWindow::vxWindow(vxApp* app, vxWindow* parent) : app_(app), parent_(parent) {
    // The list is ready before the parent learns of this window. A parent deletes its children in
    // its own destructor, so a window with a parent must have been made with new.
    children_ = new vxListvxWindow(0);
    if (parent_)
        parent_->AddChild(this);
}

// The order matters: the object first leaves the pending list, the application and its parent, so
// that none of them can reach it half destroyed. Then the children go, and the system window goes
// last.
vxWindow::~vxWindow() {
    // A deletion still waiting for its message must not find this object.
    if (pendingdeletes)
        pendingdeletes->Remove(this);
    if (app_)
        app_->ForgetWindow(this);
    // Without this the parent would delete the same child again in its own destructor.
    if (parent_)
        parent_->RemoveChild(this);
    // children_ stays set during the loop because each child's destructor calls RemoveChild on
    // this window. Once it is null, AddChild and RemoveChild answer 0.
    if (children_) {
        // Children first; each child's destructor deletes its own children.
        while (vxWindow* child = children_->Get())
            delete child;
        delete children_;
        children_ = nullptr;
    }
    // Messages that arrive while the window is destroyed reach the base
    // handlers only (the derived parts are gone). WM_NCDESTROY disassociates.
    if (hwnd_ && ::IsWindow(hwnd_))
        ::DestroyWindow(hwnd_);
    // WM_NCDESTROY normally has cleared the handle by now. This covers a handle that is still set,
    // for example when the system window was already gone.
    if (hwnd_)
        Disassociate();
}

int vxWindow::AddChild(vxWindow* child) {
    return children_ ? children_->Append(child) : 0;
}

int vxWindow::RemoveChild(vxWindow* child) {
    return children_ ? children_->Remove(child) : 0;
}

// ---- associations --------------------------------------------------------------

vxWindow* vxWindow::GetAssociation(HWND hwnd) {
    VX_ASSERT(hwnd, "hwindow", kModule);
    // A null answer is normal for windows that have no object here, so callers must test it.
    if (!hwnd || !windowassociations)
        return nullptr;
    return windowassociations->Lookup(hwnd);
}

// Ties a system window to this object. With subclass set, its messages go to WndProc from then on;
// dialogs pass 0, since their messages already come through DlgProc.
void vxWindow::Associate(HWND hwnd, int subclass) {
    VX_ASSERT(hwnd, "hwindow", kModule);
    if (!hwnd)
        return;
    hwnd_ = hwnd;
    if (windowassociations)
        windowassociations->Insert(this);
    // The table entry is made first because WndProc finds the object by looking up the handle. The
    // replaced procedure is not kept here; what the handlers leave goes to DefMsgProc.
    if (subclass)
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WndProc));
}

// Lets go of the handles of this window and all its descendants, children first. The objects and
// their place in the child lists stay as they are.
void vxWindow::DisassociateTree() {
    if (children_) {
        prListIterator it(*children_);
        while (it.Next())
            static_cast<vxWindow*>(it())->DisassociateTree();
    }
    if (hwnd_)
        Disassociate();
}

void vxWindow::Disassociate() {
    VX_ASSERT(hwnd_, "hwnd", kModule);
    if (!hwnd_)
        return;
    // The entry is removed only if it belongs to this object: Insert refuses a duplicate handle,
    // so the entry may be another object's.
    if (windowassociations && windowassociations->Lookup(hwnd_) == this)
        windowassociations->Remove(hwnd_);
    // Cleared after the removal, because the table searches by the handles stored in the objects.
    hwnd_ = nullptr;
}

// ---- class registration and creation ---------------------------------------------

void vxWindow::GetWindowClass(WNDCLASSA& wc) {
    // Without CS_DBLCLKS the system sends no double-click messages, and MouseButtonDblClk would
    // not be reached.
    wc.style = CS_DBLCLKS;
    // Serves the messages sent while the window is being created, when no object is associated
    // yet. FinishCreate puts WndProc in its place.
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = app_->Handle();
    wc.hIcon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.hCursor = Arrow();
    // A system colour number plus one stands for its brush in a window class, so the class needs
    // no brush of its own to free.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = GetClassNameA();
}

// Makes the class known for the application and, where there is a separate one, for the resource
// library. It can run before every creation: a class already found is not registered again.
// Answers 0 if a registration fails.
int vxWindow::Register() {
    const char* name = GetClassNameA();
    HINSTANCE inst = app_->Handle();
    HINSTANCE res = app_->ResHandle();
    WNDCLASSA found;
    bool inApp = ::GetClassInfoA(inst, name, &found);
    // A system class ("Edit", "MDICLIENT"...) is never registered by us.
    if (!inApp && ::GetClassInfoA(nullptr, name, &found))
        return 1;
    int ok = 1;
    // GetWindowClass is filled in only for a class not yet registered, so later changes to what it
    // answers do not affect windows of a class already in use.
    if (!inApp) {
        WNDCLASSA wc{};
        GetWindowClass(wc);
        ok = ::RegisterClassA(&wc) != 0;
        VX_ASSERT(ok, "registered", kModule);
    }
    // Registered again for the language library, so that its dialog
    // templates can name the class.
    if (ok && res && res != inst && !::GetClassInfoA(res, name, &found)) {
        WNDCLASSA wc{};
        GetWindowClass(wc);
        // The second registration is the same class under the other module; only the instance
        // differs.
        wc.hInstance = res;
        ok = ::RegisterClassA(&wc) != 0;
        VX_ASSERT(ok, "registered", kModule);
    }
    return ok;
}

// The last step of each Create. A null handle answers 0 and leaves the object without a window.
// Otherwise the object is associated first, so that WinInit can already use hwnd_.
int vxWindow::FinishCreate(HWND hwnd) {
    if (!hwnd)
        return 0;
    Associate(hwnd, 1);
    // Messages sent during creation did not reach Dispatch, so WinInit is called by hand with an
    // empty event. Its answer is ignored. Dialogs come to WinInit through WM_INITDIALOG instead.
    if (wininit_on_create_) {
        vxEvent none;
        WinInit(none);
    }
    return 1;
}

// ---- default operations ----------------------------------------------------------

#define VX_NEED_HWND() VX_ASSERT(hwnd_, "hwnd", kModule)

void vxWindow::Show() {
    VX_NEED_HWND();
    if (hwnd_)
        ::ShowWindow(hwnd_, SW_SHOWNORMAL);
}
void vxWindow::Hide() {
    VX_NEED_HWND();
    if (hwnd_)
        ::ShowWindow(hwnd_, SW_HIDE);
}
void vxWindow::Maximize() {
    VX_NEED_HWND();
    if (hwnd_)
        ::ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
}
void vxWindow::Minimize() {
    VX_NEED_HWND();
    if (hwnd_)
        ::ShowWindow(hwnd_, SW_MINIMIZE);
}

void vxWindow::Enable() {
    VX_NEED_HWND();
    if (hwnd_ && !::IsWindowEnabled(hwnd_))
        ::EnableWindow(hwnd_, TRUE);
}

void vxWindow::Disable() {
    VX_NEED_HWND();
    if (hwnd_ && ::IsWindowEnabled(hwnd_))
        ::EnableWindow(hwnd_, FALSE);
}

LRESULT vxWindow::DefMsgProc(vxEvent& e) {
    return ::DefWindowProcA(e.hwnd, e.message, e.wParam, e.lParam);
}

// The handlers from here on are defaults to be overridden. The answer 0 means not handled, and
// Dispatch then normally passes the message to DefMsgProc; a nonzero answer ends the processing.
int vxWindow::WinInit(vxEvent&) {
    return 0;
}
// With 0 the default procedure destroys the system window on WM_CLOSE. The object lives on without
// a handle, since WM_NCDESTROY disassociates it.
int vxWindow::WinClose(vxEvent&) {
    return 0;
}
// Unlike the other answers this one is the message's result: 1 lets the session end, 0 refuses.
int vxWindow::WinQueryClose(vxEvent&) {
    return 1;
}
int vxWindow::KeyUp(vxKeyEvent&) {
    return 0;
}
int vxWindow::KeyDown(vxKeyEvent&) {
    return 0;
}
int vxWindow::KeyChar(vxKeyEvent&) {
    return 0;
}
int vxWindow::Expose(vxExposeEvent&) {
    return 0;
}
int vxWindow::ChildMsg(vxChildMsgEvent&) {
    return 0;
}
int vxWindow::FocusChange(vxFocusEvent&) {
    return 0;
}
int vxWindow::Resize(vxResizeEvent&) {
    return 0;
}
int vxWindow::MouseButtonDblClk(vxMouseEvent&) {
    return 0;
}
int vxWindow::MouseButtonDn(vxMouseEvent&) {
    return 0;
}
int vxWindow::MouseButtonUp(vxMouseEvent&) {
    return 0;
}
int vxWindow::MouseMove(vxMouseEvent&) {
    return 0;
}
int vxWindow::MouseDrag(vxMouseEvent&) {
    return 0;
}
int vxWindow::VertScroll(vxScrollEvent&) {
    return 0;
}
int vxWindow::HorzScroll(vxScrollEvent&) {
    return 0;
}
int vxWindow::MenuCommand(vxMenuCmdEvent&) {
    return 0;
}
int vxWindow::ButtonClick(vxControlEvent&) {
    return 0;
}
int vxWindow::ButtonDblClk(vxControlEvent&) {
    return 0;
}
int vxWindow::EditChange(vxControlEvent&) {
    return 0;
}
int vxWindow::EditScroll(vxControlEvent&) {
    return 0;
}
int vxWindow::EditFocusChg(vxFocusEvent&) {
    return 0;
}
int vxWindow::ListBoxDblClk(vxControlEvent&) {
    return 0;
}
int vxWindow::ListBoxSel(vxControlEvent&) {
    return 0;
}
int vxWindow::ComboBoxDblClk(vxControlEvent&) {
    return 0;
}
int vxWindow::ComboBoxSel(vxControlEvent&) {
    return 0;
}
int vxWindow::ComboBoxEditChange(vxControlEvent&) {
    return 0;
}
int vxWindow::ComboBoxFocusChg(vxFocusEvent&) {
    return 0;
}
int vxWindow::SysColorChange(vxEvent&) {
    return 0;
}
int vxWindow::Timer(vxEvent&) {
    return 0;
}
// Leaves the dimension as it came, so the system's own minimum stays in force.
int vxWindow::GetMinSize(prDimension&) {
    return 0;
}
int vxWindow::EraseBkGnd(vxEraseBkGndEvent&) {
    return 0;
}
int vxWindow::ClientHelp(prPoint) {
    return 0;
}
int vxWindow::NCHelp(int) {
    return 0;
}
int vxWindow::ControlHelp(vxControl*) {
    return 0;
}
int vxWindow::ProcessMsg(MSG*) {
    return 0;
}

// Runs on the receiver of the message and deletes the object named in the event.
// DispatchDeferredDelete has already taken that object off the pending list. An override that does
// not delete it must see to it some other way.
int vxWindow::DestroyWindow(vxDestroyWindowEvent& e) {
    delete e.GetDestroyWindow();
    return 1;
}

// ---- dispatch ----------------------------------------------------------------------

// A handler's answer: handled, or on to the default procedure.
#define VX_ANSWER(call)                    \
    do {                                   \
        int answer_ = (call);              \
        if (answer_)                       \
            return vxResult{answer_, 0};   \
        return vxResult{0, DefMsgProc(e)}; \
    } while (0)

// Hands the event to the window object of an owner-drawn item.
vxResult vxWindow::DispatchOwnerItem(vxEvent& e, HWND item) {
    // The handle is tested first because GetAssociation asserts that it is not null, and a control
    // looked up by its id may be missing.
    vxWindow* target = item ? GetAssociation(item) : nullptr;
    // An item that is this window itself (its derived part already gone while
    // it is destroyed) is not handed back to itself.
    if (!target || target == this)
        return vxResult{0, DefMsgProc(e)};
    // The event goes on unchanged, so e.hwnd still names the owner and not the item.
    return target->Dispatch(e);
}

// Chooses the handler by the control's system class and the notification code in the high word.
// The window class is asked for, not the object, so controls without an object here are served
// too. Codes with no handler go to the default procedure.
vxResult vxWindow::DispatchControlCommand(vxEvent& e) {
    // The name is read through a 9-character buffer: longer names are cut to
    // eight characters before the comparison.
    char name[9] = "";
    ::GetClassNameA(reinterpret_cast<HWND>(e.lParam), name, sizeof name);
    unsigned code = HIWORD(e.wParam);
    vxControlEvent c(e);
    vxFocusEvent f(e);
    // "ComboBox" just fits with its 8 characters and the terminator. A class called "ComboBoxEx32"
    // is cut to the same 8 characters and is treated as a combo box as well.
    if (std::strcmp(name, "Button") == 0) {
        if (code == BN_CLICKED)
            VX_ANSWER(ButtonClick(c));
        if (code == BN_DOUBLECLICKED)
            VX_ANSWER(ButtonDblClk(c));
    } else if (std::strcmp(name, "Edit") == 0) {
        if (code == EN_CHANGE)
            VX_ANSWER(EditChange(c));
        if (code == EN_HSCROLL || code == EN_VSCROLL)
            VX_ANSWER(EditScroll(c));
        if (code == EN_SETFOCUS || code == EN_KILLFOCUS)
            VX_ANSWER(EditFocusChg(f));
    } else if (std::strcmp(name, "ListBox") == 0) {
        if (code == LBN_DBLCLK)
            VX_ANSWER(ListBoxDblClk(c));
        if (code == LBN_SELCHANGE)
            VX_ANSWER(ListBoxSel(c));
    } else if (std::strcmp(name, "ComboBox") == 0) {
        if (code == CBN_DBLCLK)
            VX_ANSWER(ComboBoxDblClk(c));
        if (code == CBN_SELCHANGE)
            VX_ANSWER(ComboBoxSel(c));
        if (code == CBN_EDITCHANGE)
            VX_ANSWER(ComboBoxEditChange(c));
        if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS)
            VX_ANSWER(ComboBoxFocusChg(f));
    }
    return vxResult{0, DefMsgProc(e)};
}

// Message 0x464 can be posted by anyone: only an object that asked for its
// deletion (and still waits for it) is deleted, and only once.
vxResult vxWindow::DispatchDeferredDelete(vxEvent& e) {
    auto* target = reinterpret_cast<vxWindow*>(e.lParam);
    // The pointer is looked up in the list before anything reads through it. A message whose
    // object is no longer waiting counts as handled and does nothing.
    if (!target || !pendingdeletes || !pendingdeletes->Remove(target))
        return vxResult{1, 0};
    vxDestroyWindowEvent d(e);
    VX_ANSWER(DestroyWindow(d));
}

// Wraps the raw message in the event type its handler takes. The two parts of the answer serve
// different callers: WndProc returns the result to the system, DlgProc returns the handled flag.
vxResult vxWindow::Dispatch(vxEvent& e) {
    VX_NEED_HWND();
    switch (e.message) {
        case WM_SIZE: {
            vxResizeEvent v(e);
            VX_ANSWER(Resize(v));
        }
        case WM_ACTIVATE: {
            // The application's intercept works on a MSG, so one is built from the event, with
            // time and cursor position left at zero.
            MSG m{e.hwnd, e.message, e.wParam, e.lParam, 0, {0, 0}};
            VX_ANSWER(app_->CheckIntercept(&m));
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            MSG m{e.hwnd, e.message, e.wParam, e.lParam, 0, {0, 0}};
            // The application is asked first; if it consumes the focus message, FocusChange is not
            // called.
            if (int consumed = app_->CheckIntercept(&m))
                return vxResult{consumed, 0};
            vxFocusEvent v(e);
            VX_ANSWER(FocusChange(v));
        }
        // An Expose that answers nonzero must have validated the window itself, or the system
        // keeps sending WM_PAINT. On 0 the default procedure validates it.
        case WM_PAINT: {
            vxExposeEvent v(e);
            VX_ANSWER(Expose(v));
        }
        case WM_CLOSE:
            VX_ANSWER(WinClose(e));
        case WM_QUERYENDSESSION:
            return vxResult{1, WinQueryClose(e)};
        case WM_ERASEBKGND: {
            vxEraseBkGndEvent v(e);
            // The result 1 tells the system that the background is already erased.
            if (int a = EraseBkGnd(v))
                return vxResult{a, 1};
            return vxResult{0, DefMsgProc(e)};
        }
        case WM_SYSCOLORCHANGE: {
            ::InvalidateRect(hwnd_, nullptr, TRUE);
            int a = SysColorChange(e);
            // The same event is reused for the children with their own handles put in, so the
            // original is kept and put back before the default procedure sees it. Each child
            // passes the change on to its own children in the same way.
            HWND own = e.hwnd;
            if (children_) {
                prListIterator it(*children_);
                while (it.Next()) {
                    auto* child = static_cast<vxWindow*>(it());
                    // A child without a system window cannot take messages; its Dispatch would
                    // assert.
                    if (!child->hwnd_)
                        continue;
                    e.hwnd = child->hwnd_;
                    child->Dispatch(e);
                }
            }
            e.hwnd = own;
            VX_ANSWER(a);
        }
        case WM_SETCURSOR:
            // The global cursor (a wait cursor) shows everywhere; a window's own
            // cursor only over its client area, so borders keep their sizing cursors.
            if (globalcursor) {
                ::SetCursor(globalcursor->Handle());
                return vxResult{1, 0};
            }
            if (cursor_ && LOWORD(e.lParam) == HTCLIENT) {
                ::SetCursor(cursor_->Handle());
                return vxResult{1, 0};
            }
            return vxResult{0, DefMsgProc(e)};
        case WM_GETMINMAXINFO: {
            // The default procedure runs first, so that GetMinSize starts from settled limits and
            // its values are not overwritten. An override that sets 300 by 200 gets just that as
            // the smallest tracking size.
            LRESULT r = DefMsgProc(e);
            auto* info = reinterpret_cast<MINMAXINFO*>(e.lParam);
            prDimension minimum(info->ptMinTrackSize.x, info->ptMinTrackSize.y);
            GetMinSize(minimum);
            info->ptMinTrackSize.x = minimum.width;
            info->ptMinTrackSize.y = minimum.height;
            return vxResult{1, r};
        }
        case WM_DRAWITEM: {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(e.lParam);
            // For a menu, hwndItem holds a menu handle and must not be looked up as a window.
            if (d->CtlType == ODT_MENU)
                return vxResult{0, DefMsgProc(e)};
            return DispatchOwnerItem(e, d->hwndItem);
        }
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(e.lParam);
            if (m->CtlType == ODT_MENU)
                return vxResult{0, DefMsgProc(e)};
            // This structure carries only the control's id, so the window is found through
            // GetDlgItem.
            return DispatchOwnerItem(e, ::GetDlgItem(hwnd_, static_cast<int>(m->CtlID)));
        }
        case WM_DELETEITEM: {
            auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(e.lParam);
            return DispatchOwnerItem(e, d->hwndItem);
        }
        case WM_KEYDOWN:
            // Shift+F1 starts help mode only if a help cursor has been set; otherwise the key goes
            // to KeyDown like any other. Once helpon is set, both window procedures route to
            // HelpDispatch.
            if (e.wParam == VK_F1 && (::GetKeyState(VK_SHIFT) & 0x8000) && helpcursor) {
                helpon = 1;
                ::SetCursor(helpcursor->Handle());
                return vxResult{1, 0};
            }
            [[fallthrough]];
        case WM_SYSKEYDOWN: {
            vxKeyEvent v(e);
            VX_ANSWER(KeyDown(v));
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            vxKeyEvent v(e);
            VX_ANSWER(KeyUp(v));
        }
        case WM_CHAR:
        case WM_SYSCHAR: {
            vxKeyEvent v(e);
            VX_ANSWER(KeyChar(v));
        }
        case WM_INITDIALOG:
            VX_ANSWER(WinInit(e));
        case WM_COMMAND:
            // Menus and accelerators send no control handle; a nonzero lParam is the handle of the
            // control that notifies.
            if (e.lParam == 0) {
                vxMenuCmdEvent v(e);
                VX_ANSWER(MenuCommand(v));
            }
            return DispatchControlCommand(e);
        // System commands share MenuCommand with menu commands. An override must answer 0 for
        // codes it does not know, or moving, sizing and closing stop working.
        case WM_SYSCOMMAND: {
            vxMenuCmdEvent v(e);
            VX_ANSWER(MenuCommand(v));
        }
        case WM_TIMER:
            VX_ANSWER(Timer(e));
        case WM_HSCROLL: {
            vxScrollEvent v(e);
            VX_ANSWER(HorzScroll(v));
        }
        case WM_VSCROLL: {
            vxScrollEvent v(e);
            VX_ANSWER(VertScroll(v));
        }
        case WM_MOUSEMOVE: {
            vxMouseEvent v(e);
            // A move with the left or right button held is a drag. The macro returns, so MouseMove
            // is not called as well.
            if (e.wParam & (MK_LBUTTON | MK_RBUTTON))
                VX_ANSWER(MouseDrag(v));
            VX_ANSWER(MouseMove(v));
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            vxMouseEvent v(e);
            VX_ANSWER(MouseButtonDn(v));
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            vxMouseEvent v(e);
            VX_ANSWER(MouseButtonUp(v));
        }
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK: {
            vxMouseEvent v(e);
            VX_ANSWER(MouseButtonDblClk(v));
        }
        case WM_PARENTNOTIFY: {
            vxChildMsgEvent v(e);
            VX_ANSWER(ChildMsg(v));
        }
        // Posted by PostDeferredDelete to the receiver's window; lParam holds the object to
        // delete.
        case VX_WM_DEFERRED_DELETE:
            return DispatchDeferredDelete(e);
        default:
            return vxResult{0, DefMsgProc(e)};
    }
}

// helpon is shared, so this ends help mode for all windows at once. The arrow is set directly
// because no WM_SETCURSOR comes until the mouse moves.
void vxWindow::EndHelpMode() {
    helpon = 0;
    ::SetCursor(Arrow());
}

// Filters the messages while help mode is on: clicks and keys become help requests or are
// swallowed, and the rest goes to Dispatch so that painting, timers and sizing carry on.
vxResult vxWindow::HelpDispatch(vxEvent& e) {
    VX_ASSERT(hwnd_ && helpon, "hwnd && helpon", kModule);
    switch (e.message) {
        case WM_SETCURSOR:
            if (helpcursor)
                ::SetCursor(helpcursor->Handle());
            // Counted as handled, so that neither the window's own cursor nor the default one
            // replaces the help cursor.
            return vxResult{1, 0};
        case WM_NCLBUTTONDOWN:
            // Clicks on the menu bar and system menu pass with help mode still on. The menu opens,
            // and the item picked in it can then be answered with help by
            // vxTopWindow::HelpDispatch.
            if (e.wParam == HTMENU || e.wParam == HTSYSMENU)
                return Dispatch(e);
            EndHelpMode();
            NCHelp(static_cast<int>(e.wParam));
            return vxResult{1, 0};
        case WM_KEYDOWN:
            // Escape leaves help mode; other keys are swallowed with the characters they produce.
            // WM_SYSKEYDOWN is not listed and goes to Dispatch, so the Alt key still reaches the
            // menu.
            if (e.wParam == VK_ESCAPE)
                EndHelpMode();
            return vxResult{1, 0};
        case WM_CHAR:
        case WM_SYSCHAR:
            return vxResult{1, 0};
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            // Help mode ends before the help is asked for, so windows opened by ClientHelp get
            // their messages in the normal way.
            EndHelpMode();
            vxMouseEvent v(e);
            ClientHelp(v.Where());
            return vxResult{1, 0};
        }
        default:
            return Dispatch(e);
    }
}

// ---- deferred deletion -----------------------------------------------------------

int vxWindow::PostDeferredDelete(vxWindow* receiver, int kind) {
    // Asks for this object to be deleted once the current handlers have returned, by a message to
    // the receiver or, without a receiver, to the thread. Answers 1 when a deletion is on its way
    // and 0 when none could be arranged.
    if (!pendingdeletes)
        pendingdeletes = new prList(0);
    if (!pendingdeletes)
        return 0;
    if (pendingdeletes->Contains(this))
        return 1;  // a second close: one deletion
    // A receiver without a window cannot be posted to, so this is settled before the object goes
    // on the list.
    if (receiver && !receiver->hwnd_)
        return 0;
    // Listed before the message is posted, since the receiver ignores a deletion whose object is
    // not on the list.
    if (!pendingdeletes->Append(this))
        return 0;
    // A thread message has no window handle and reaches no window procedure;
    // vxRunTime::DeleteIfPending is there for whoever takes it from the queue.
    BOOL posted =
        receiver ? ::PostMessageA(receiver->hwnd_, VX_WM_DEFERRED_DELETE, static_cast<WPARAM>(kind),
                                  reinterpret_cast<LPARAM>(this))
                 : ::PostThreadMessageA(::GetCurrentThreadId(), VX_WM_DEFERRED_DELETE,
                                        static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(this));
    // The entry is taken back. If it stayed, a later request would find it and answer 1 with no
    // message under way.
    if (!posted) {
        pendingdeletes->Remove(this);
        return 0;
    }
    return 1;
}

// ---- window operations -----------------------------------------------------------

void vxWindow::ChangeSize(prDimension size, int repaint) {
    // The attribute is stored even without a window, so that a later Create uses it. For a
    // minimised window the size is only recorded.
    attributes_.size = size;
    if (hwnd_ && !::IsIconic(hwnd_))
        ::SetWindowPos(hwnd_, nullptr, 0, 0, size.width, size.height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void vxWindow::ChangePosition(prPoint pos, int repaint) {
    attributes_.position = pos;
    if (hwnd_)
        ::SetWindowPos(hwnd_, nullptr, pos.x, pos.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void vxWindow::MoveWindow(prRectangle r, int repaint) {
    attributes_.position = r.Origin();
    attributes_.size = r.Size();
    if (hwnd_)
        ::MoveWindow(hwnd_, r.left, r.top, r.Width(), r.Height(), repaint);
}

static RECT ToRect(const prRectangle& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}
static prRectangle FromRect(const RECT& r) {
    return prRectangle(r.left, r.top, r.right, r.bottom);
}

void vxWindow::InvalidateRect(const prRectangle* r, int erase) {
    VX_NEED_HWND();
    if (!hwnd_)
        return;
    RECT rc;
    // rc is filled only when a rectangle is given; a null one stands for the whole client area.
    if (r)
        rc = ToRect(*r);
    ::InvalidateRect(hwnd_, r ? &rc : nullptr, erase);
}

void vxWindow::UpdateWindow() {
    VX_NEED_HWND();
    if (hwnd_)
        ::UpdateWindow(hwnd_);
}

void vxWindow::ScrollWindow(int dx, int dy, const prRectangle* scroll, const prRectangle* clip) {
    VX_NEED_HWND();
    if (!hwnd_)
        return;
    RECT s, c;
    if (scroll)
        s = ToRect(*scroll);
    if (clip)
        c = ToRect(*clip);
    ::ScrollWindow(hwnd_, dx, dy, scroll ? &s : nullptr, clip ? &c : nullptr);
}

void vxWindow::SetCaption(const char* text) {
    VX_NEED_HWND();
    if (hwnd_)
        ::SetWindowTextA(hwnd_, text);
}

void vxWindow::SetFocus() {
    VX_NEED_HWND();
    if (hwnd_)
        ::SetFocus(hwnd_);
}

int vxWindow::HasFocus(int descendantsToo) {
    VX_NEED_HWND();
    HWND focus = ::GetFocus();
    if (!hwnd_ || !focus)
        return 0;
    // IsChild covers descendants at any depth, so focus in a control inside a child window counts
    // too.
    return focus == hwnd_ || (descendantsToo && ::IsChild(hwnd_, focus));
}

prRectangle vxWindow::GetClientArea() {
    VX_NEED_HWND();
    RECT r{};
    if (hwnd_)
        ::GetClientRect(hwnd_, &r);
    return FromRect(r);
}

prRectangle vxWindow::GetWindowArea() {
    VX_NEED_HWND();
    RECT r{};
    if (hwnd_)
        ::GetWindowRect(hwnd_, &r);
    return FromRect(r);
}

prRectangle vxWindow::GetChildArea(vxWindow* child) {
    VX_NEED_HWND();
    RECT r{};
    // The zero rectangle is the answer when either window is missing.
    if (!hwnd_ || !child || !child->hwnd_)
        return FromRect(r);
    ::GetWindowRect(child->hwnd_, &r);
    // GetWindowRect gives screen coordinates, so both corners are converted. With the client
    // origin at screen x 100, a child's left edge at 110 becomes 10.
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ::ScreenToClient(hwnd_, &corners[0]);
    ::ScreenToClient(hwnd_, &corners[1]);
    return prRectangle(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
}

int vxWindow::IsIconic() {
    VX_NEED_HWND();
    return hwnd_ && ::IsIconic(hwnd_);
}
int vxWindow::IsZoomed() {
    VX_NEED_HWND();
    return hwnd_ && ::IsZoomed(hwnd_);
}
int vxWindow::IsVisible() {
    VX_NEED_HWND();
    return hwnd_ && ::IsWindowVisible(hwnd_);
}

int vxWindow::CreateTimer(unsigned ms) {
    VX_ASSERT(!timer_id_ && hwnd_, "! timerid && hwnd", kModule);
    if (timer_id_ || !hwnd_)
        return 0;
    // The timer has the fixed event id 0, and DestroyTimer kills that same id. timer_id_ serves as
    // the mark that it is running, so a window has one timer at a time.
    timer_id_ = ::SetTimer(hwnd_, 0, ms, nullptr);
    return timer_id_ != 0;
}

void vxWindow::DestroyTimer() {
    VX_ASSERT(timer_id_ && hwnd_, "timerid && hwnd", kModule);
    if (!timer_id_ || !hwnd_)
        return;
    ::KillTimer(hwnd_, 0);
    timer_id_ = 0;
}

// Only stores the cursor; it shows at the next WM_SETCURSOR over the client area. The previous one
// is handed back, not deleted.
vxCursor* vxWindow::ChangeCursor(vxCursor* cursor) {
    vxCursor* old = cursor_;
    cursor_ = cursor;
    return old;
}

// Calls fn for each direct child until it answers 0, from the first sibling on or, with forward 0,
// from the last one back. Null means that the walk ran out, but also that it stopped at a child
// without an object.
vxWindow* vxWindow::WalkChildList(int forward, int (*fn)(HWND, void*), void* user) {
    VX_NEED_HWND();
    if (!hwnd_)
        return nullptr;
    HWND child = ::GetWindow(hwnd_, GW_CHILD);
    if (child && !forward)
        child = ::GetWindow(child, GW_HWNDLAST);
    while (child) {
        if (fn(child, user) == 0)
            return GetAssociation(child);
        // The next sibling is read from the current child after fn has run, so fn must not destroy
        // the child if the walk is to go on.
        child = ::GetWindow(child, forward ? GW_HWNDNEXT : GW_HWNDPREV);
    }
    return nullptr;
}

vxCursor* vxWindow::ChangeGlobalCursor(vxCursor* cursor) {
    vxCursor* old = globalcursor;
    globalcursor = cursor;
    // Set at once, because WM_SETCURSOR comes only with mouse movement. Taking a global cursor
    // away shows the arrow until then; null replacing null changes nothing.
    if (cursor)
        ::SetCursor(cursor->Handle());
    else if (old)
        ::SetCursor(Arrow());
    return old;
}

// ---- free functions ------------------------------------------------------------

vxWindow* vxGetFocus() {
    HWND focus = ::GetFocus();
    return focus ? vxRunTime::GetAssociation(focus) : nullptr;
}

vxWindow* vxGetLastActivePopup(vxWindow* w) {
    VX_ASSERT(w && w->Handle(), "parent && parent->Handle()", kModule);
    if (!w || !w->Handle())
        return nullptr;
    // The system answers the window itself when it has no popup that was active last.
    HWND popup = ::GetLastActivePopup(w->Handle());
    return popup ? vxRunTime::GetAssociation(popup) : nullptr;
}

// Presses the first button of the list that is present, visible and enabled, and answers 1, or 0
// if there is none. In a box with only Yes and No, the default list skips Cancel and Abort and
// presses No.
int vxClickButton(HWND dialog, unsigned count, const int* ids) {
    static const int kDefault[] = {IDCANCEL, IDABORT, IDNO, IDOK};
    if (count == 0 || !ids) {
        ids = kDefault;
        count = 4;
    }
    for (unsigned i = 0; i < count; ++i) {
        HWND item = ::GetDlgItem(dialog, ids[i]);
        if (!item || !::IsWindowVisible(item) || !::IsWindowEnabled(item))
            continue;
        char name[9] = "";
        ::GetClassNameA(item, name, sizeof name);
        // An id may belong to a control of another kind, which would not expect a click.
        if (std::strcmp(name, "Button") != 0)
            continue;
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(ids[i], BN_CLICKED),
                       reinterpret_cast<LPARAM>(item));
        return 1;
    }
    return 0;
}

// ---- window procedures -------------------------------------------------------------

// The system destroyed the window: its handle may be reused, so the object
// lets go of it here (the object itself lives on until its owner deletes it).
static void ForgetDestroyedWindow(HWND hwnd) {
    // Looked up afresh by handle, because the object may have been deleted while the message was
    // handled. Disassociating clears hwnd_, so the destructor later does not destroy a reused
    // handle.
    vxWindowAssociations* table = vxRunTime::GetWindowAssociations();
    if (vxWindow* still = table ? table->Lookup(hwnd) : nullptr)
        vxRunTime::Disassociate(still);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    vxWindow* w = vxWindow::GetAssociation(hwnd);
    VX_ASSERT(w, "win", kModule);
    if (!w)
        return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    vxEvent e(hwnd, msg, wParam, lParam);
    // This stays the answer if the handler is left by a trap before it returns a result.
    vxResult r{0, 0};
    // A trap jump or any exception stops here and is raised again by the loop.
    TrapBoundary::Run([&] { r = vxWindow::helpon ? w->HelpDispatch(e) : w->Dispatch(e); });
    // Done after the dispatch, since the handlers still need hwnd_ for this last message. The
    // object pointer is not used again here, because a handler may have deleted it.
    if (msg == WM_NCDESTROY)
        ForgetDestroyedWindow(hwnd);
    return r.result;
}

// A dialog whose handler left by a trap jump is ended, so that the system's
// dialog loop returns to our own frames, where the jump goes on (VXDIALOG).
void vxEndTrappedDialog(vxWindow* w);

INT_PTR CALLBACK DlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The dialog's handle is first tied to its object here. Messages that come before
    // WM_INITDIALOG find no object and answer FALSE, which leaves them to the system.
    if (msg == WM_INITDIALOG && vxWindow::dialogcreatewindow) {
        vxWindow::dialogcreatewindow->Associate(hwnd, 0);
        // Cleared before the dispatch, so that WinInit can open another dialog with an object of
        // its own.
        vxWindow::dialogcreatewindow = nullptr;
    }
    vxWindow* w =
        vxWindow::windowassociations ? vxWindow::windowassociations->Lookup(hwnd) : nullptr;
    if (!w)
        return FALSE;
    vxEvent e(hwnd, msg, wParam, lParam);
    vxResult r{0, 0};
    // Run answers false when the handler was left by a trap. At WM_NCDESTROY the dialog is already
    // going away and needs no ending.
    if (!TrapBoundary::Run([&] { r = vxWindow::helpon ? w->HelpDispatch(e) : w->Dispatch(e); }) &&
        msg != WM_NCDESTROY)
        vxEndTrappedDialog(w);
    if (msg == WM_NCDESTROY)
        ForgetDestroyedWindow(hwnd);
    // A dialog procedure answers whether it handled the message, not the message's result; on 0
    // the system does its own dialog processing.
    return r.handled;
}
