#include "VXBASE/VXDIALOG.h"

#include <algorithm>
#include <cstring>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXTOP.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/vxassert.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"

static const char kModule[] = "VXDIALOG";

vxDialogWindow* vxDialogWindow::helpdialog = nullptr;
HHOOK vxDialogWindow::hook = nullptr;

// A dialog without parent belongs to the last active popup of the active top
// window (the frame itself when its popup has no object).
static vxWindow* DefaultParent(vxApp* app, vxWindow* parent) {
    if (parent)
        return parent;
    vxTopWindow* active = app ? app->GetActiveWindow() : nullptr;
    if (!active || !active->Handle())
        return nullptr;
    vxWindow* popup = vxGetLastActivePopup(active);
    return popup ? popup : active;
}

// ---- modal dialogs -------------------------------------------------------------------

vxDialogWindow::vxDialogWindow(vxApp* app, vxWindow* parent, int templateId, unsigned helpContext)
    : vxWindow(app, DefaultParent(app, parent)),
      template_id_(templateId),
      help_context_(helpContext) {}

vxDialogWindow::~vxDialogWindow() {
    EnableDisabledWindows();
    EnableHelp(0);
}

void vxDialogWindow::GetWindowClass(WNDCLASSA& wc) {
    vxWindow::GetWindowClass(wc);
    // Templates that name this class get the dialog manager's procedure.
    wc.lpfnWndProc = ::DefDlgProcA;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
}

// Disables the owner chain up to the first disabled ancestor; when the chain
// reached the top, also the program's other frames of the main thread. Only
// windows that were enabled are touched, and each is recorded, so that the
// end of the dialog enables exactly these again.
void vxDialogWindow::DisableOwners() {
    disabled_.clear();
    disabled_frames_ = 0;
    highest_disabled_ = nullptr;
    vxWindow* w = parent_;
    while (w && w->Handle() && ::IsWindowEnabled(w->Handle())) {
        w->Disable();
        if (!::IsWindowEnabled(w->Handle()))
            disabled_.push_back(w->Handle());
        highest_disabled_ = w;
        w = w->GetParent();
    }
    bool stopped = w && w->Handle() && !::IsWindowEnabled(w->Handle());
    if (!highest_disabled_ || stopped)
        return;

    vxWindow* main = app_->GetMainWindow();
    DWORD thread = main && main->Handle() ? ::GetWindowThreadProcessId(main->Handle(), nullptr)
                                          : ::GetCurrentThreadId();
    int onlyFlagged = parent_->GetDisableAllPopups();
    for (HWND h = ::GetWindow(highest_disabled_->Handle(), GW_HWNDFIRST); h;
         h = ::GetWindow(h, GW_HWNDNEXT)) {
        char name[50] = "";
        ::GetClassNameA(h, name, sizeof name);
        if (std::strcmp(name, "vxTopWindow") != 0)
            continue;
        if (::GetWindowThreadProcessId(h, nullptr) != thread || !::IsWindowEnabled(h))
            continue;
        if (onlyFlagged) {
            vxWindow* frame = vxRunTime::GetAssociation(h);
            if (!frame || !frame->GetDisableAllPopups())
                continue;
        }
        ::EnableWindow(h, FALSE);
        disabled_.push_back(h);
        ++disabled_frames_;
    }
}

void vxDialogWindow::EnableDisabledWindows() {
    std::size_t ancestors = disabled_.size() - static_cast<std::size_t>(disabled_frames_);
    for (std::size_t i = 0; i < disabled_.size(); ++i) {
        HWND h = disabled_[i];
        if (!::IsWindow(h))
            continue;
        vxWindow* w = i < ancestors ? vxRunTime::GetAssociation(h) : nullptr;
        if (w)
            w->Enable();
        else
            ::EnableWindow(h, TRUE);
    }
    disabled_.clear();
    disabled_frames_ = 0;
}

int vxDialogWindow::Create() {
    Register();
    DisableOwners();
    vxRunTime::SetDialogCreateWindow(this);
    EnableHelp(1);
    running_ = 1;
    INT_PTR answer = ::DialogBoxParamA(app_->ResHandle(), MAKEINTRESOURCEA(template_id_ & 0xFFFF),
                                       parent_ ? parent_->Handle() : nullptr, DlgProc, 0);
    running_ = 0;
    if (vxRunTime::GetDialogCreateWindow() == this)
        vxRunTime::SetDialogCreateWindow(nullptr);
    // Whether it ended by EndDialog or otherwise (destroyed, no dialog at
    // all), what was disabled for it is enabled again.
    EnableDisabledWindows();
    EnableHelp(0);
    result_ = static_cast<int>(answer);
    if (answer == -1)
        return 0;
    DisassociateTree();
    // A trap jump taken inside the dialog goes on from here, in our frames.
    TrapBoundary::RethrowPending();
    return 1;
}

void vxDialogWindow::EndDialog(int result) {
    VX_ASSERT(hwnd_, "hwnd", kModule);
    if (!hwnd_)
        return;
    EnableDisabledWindows();
    EnableHelp(0);
    ::EndDialog(hwnd_, result);
    result_ = result;
    if (parent_ && parent_->Handle())
        parent_->UpdateWindow();
}

// A dialog template places the dialog relative to its owner's client
// area, which puts templates at (0, 0) over the owner's menu bar: a popup
// dialog opens centred on the top-level window that owns it instead, kept
// on that window's monitor. Dialogs that place themselves (message boxes,
// the title page) move afterwards in their WinInit; child dialogs (panes,
// the hook dialogs inside the system's file dialogs) stay where they are,
// and so does a dialog whose owner is hidden or minimised.
static void CentreOnOwner(HWND dialog) {
    if (::GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD)
        return;
    HWND owner = ::GetWindow(dialog, GW_OWNER);
    vxDialogWindow::CentreOn(dialog, owner ? ::GetAncestor(owner, GA_ROOT) : nullptr);
}

void vxDialogWindow::CentreOn(HWND dialog, HWND top) {
    if (!dialog || !top || !::IsWindowVisible(top) || ::IsIconic(top))
        return;
    RECT frame{}, box{};
    if (!::GetWindowRect(top, &frame) || !::GetWindowRect(dialog, &box))
        return;
    const int width = box.right - box.left, height = box.bottom - box.top;
    int x = frame.left + (frame.right - frame.left - width) / 2;
    int y = frame.top + (frame.bottom - frame.top - height) / 2;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoA(::MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        x = std::max(static_cast<int>(work.left),
                     std::min(x, static_cast<int>(work.right) - width));
        y = std::max(static_cast<int>(work.top),
                     std::min(y, static_cast<int>(work.bottom) - height));
    }
    ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

vxResult vxDialogWindow::Dispatch(vxEvent& e) {
    VX_ASSERT(hwnd_, "hwnd", kModule);
    switch (e.message) {
        case WM_INITDIALOG:
            CentreOnOwner(hwnd_);
            return vxWindow::Dispatch(e);
        case WM_ACTIVATE:
            EnableHelp(LOWORD(e.wParam) != WA_INACTIVE);
            return vxWindow::Dispatch(e);
        case WM_SYSCOMMAND:
            if ((e.wParam & 0xFFF0) == SC_CLOSE) {
                static const int kIds[] = {IDCANCEL, IDOK};
                vxClickButton(hwnd_, 2, kIds);
                return vxResult{1, 0};
            }
            return vxWindow::Dispatch(e);
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            vxControlColourEvent c(e);
            return vxResult{reinterpret_cast<INT_PTR>(SetControlColour(c)), 0};
        }
        default:
            return vxWindow::Dispatch(e);
    }
}

HBRUSH vxDialogWindow::SetControlColour(vxControlColourEvent&) {
    return nullptr;
}

int vxDialogWindow::ControlHelp(vxControl*) {
    if (!help_context_)
        return 0;
    app_->WinHelpA(HELP_CONTEXT, help_context_);
    return 1;
}

vxControl* vxDialogWindow::FindControl(int id, int needIt) {
    VX_ASSERT(hwnd_, "hwnd", kModule);
    if (!hwnd_)
        return nullptr;
    HWND item = ::GetDlgItem(hwnd_, id);
    vxControl* control = item ? dynamic_cast<vxControl*>(vxRunTime::GetAssociation(item)) : nullptr;
    VX_ASSERT(!needIt || control, "!need_it || control", kModule);
    return control;
}

// ---- help -----------------------------------------------------------------------------

void vxDialogWindow::EnableHelp(int on) {
    if (on) {
        if (!hook)
            hook =
                ::SetWindowsHookExA(WH_MSGFILTER, MsgFilterHook, nullptr, ::GetCurrentThreadId());
        helpdialog = this;
    } else if (helpdialog == this) {
        if (hook)
            ::UnhookWindowsHookEx(hook);
        hook = nullptr;
        helpdialog = nullptr;
    }
}

void vxDialogWindow::ResetForTests() {
    if (hook)
        ::UnhookWindowsHookEx(hook);
    hook = nullptr;
    helpdialog = nullptr;
}
KV_REGISTER_TEST_RESET(TEST_RESET_WINDOWS, vxDialogWindow::ResetForTests);

LRESULT CALLBACK MsgFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
        vxDialogWindow* dialog = vxDialogWindow::helpdialog;
        VX_ASSERT(dialog, "helpdialog", kModule);
        if (dialog) {
            vxWindow* focused = msg->hwnd ? vxRunTime::GetAssociation(msg->hwnd) : nullptr;
            auto* control = dynamic_cast<vxControl*>(focused);
            // A control inside a control (the edit part of a combo box) asks
            // through its own parent, as a help click does.
            vxWindow* asked = control && dynamic_cast<vxControl*>(control->GetParent())
                                  ? control->GetParent()
                                  : dialog;
            if (!TrapBoundary::Run([&] { vxRunTime::ControlHelp(asked, control); }))
                vxEndTrappedDialog(dialog);
        }
        return 1;
    }
    return vxDialogWindow::hook ? ::CallNextHookEx(vxDialogWindow::hook, code, wParam, lParam) : 0;
}

void vxEndTrappedDialog(vxWindow* w) {
    auto* dialog = dynamic_cast<vxDialogWindow*>(w);
    if (!dialog || !dialog->Handle() || dynamic_cast<vxModelessDialog*>(dialog))
        return;
    if (dialog->running_) {
        dialog->EnableDisabledWindows();
        dialog->EnableHelp(0);
        ::EndDialog(dialog->Handle(), IDCANCEL);
        dialog->result_ = IDCANCEL;
    } else {
        // The hook of a system dialog: cancel the dialog itself.
        ::PostMessageA(::GetAncestor(dialog->Handle(), GA_ROOT), WM_COMMAND, IDCANCEL, 0);
    }
}

// ---- modeless dialogs -----------------------------------------------------------------

vxModelessDialog::vxModelessDialog(vxApp* app, vxWindow* parent, int templateId,
                                   unsigned helpContext)
    : vxDialogWindow(app, parent, templateId, helpContext) {}

vxModelessDialog::~vxModelessDialog() {
    if (hwnd_) {
        if (register_ && app_->GetModelessDialog() == this)
            app_->DeregisterModelessDialog(this);
        EnableHelp(0);
        result_ = 0;
    }
}

int vxModelessDialog::Create() {
    Register();
    vxRunTime::SetDialogCreateWindow(this);
    HWND h = ::CreateDialogParamA(app_->ResHandle(), MAKEINTRESOURCEA(template_id_ & 0xFFFF),
                                  parent_ ? parent_->Handle() : nullptr, DlgProc, 0);
    if (vxRunTime::GetDialogCreateWindow() == this)
        vxRunTime::SetDialogCreateWindow(nullptr);
    if (!h)
        return 0;
    if (!hwnd_)
        Associate(h, 0);
    if (register_)
        app_->RegisterModelessDialog(this);
    return 1;
}

void vxModelessDialog::EndDialog(int result) {
    VX_ASSERT(hwnd_, "hwnd", kModule);
    if (!hwnd_)
        return;
    if (register_)
        app_->DeregisterModelessDialog(this);
    EnableHelp(0);
    HWND h = hwnd_;
    ::DestroyWindow(h);
    result_ = result;
    DisassociateTree();
    // Deleted later by a window that outlives it: the parent, else the main
    // window, else the application's own loop.
    vxWindow* receiver = parent_ && parent_->Handle() ? parent_ : nullptr;
    if (!receiver) {
        vxWindow* main = app_->GetMainWindow();
        if (main && main->Handle() && main != this)
            receiver = main;
    }
    PostDeferredDelete(receiver, VX_DELETE_MODELESS_DIALOG);
    if (parent_ && parent_->Handle())
        parent_->UpdateWindow();
}
