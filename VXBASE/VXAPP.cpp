/*
 * Carries the program from start to end: Run calls the start-up virtuals, leaves as soon as one of
 * them has set abort_, and then pumps messages until WM_QUIT. A message with a window passes
 * through ProcessMsg, where the MDI client, the active window's accelerators, the intercepting
 * windows and the modeless dialog may consume it before it is dispatched. These stages work on
 * plain window pointers, so a window that goes away has to be taken out through ForgetWindow. The
 * object owns the main window, the printer and its two copied strings.
 */
#include "VXBASE/VXAPP.h"

#include <cstring>
#include <vector>

#include "VXBASE/VXCLIENT.h"
#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXPRINTR.h"
#include "VXBASE/VXTOP.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/vxassert.h"

static const char kModule[] = "VXAPP";

// A copy of text in the primitives allocator; null without memory.
static char* CopyText(const char* text, std::size_t length) {
    auto* copy = static_cast<char*>(prAlloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

// The module path, however long: the buffer grows until the whole path fits.
static char* ModuleDirectory(HINSTANCE instance) {
    std::vector<char> path(256);
    for (;;) {
        DWORD n = ::GetModuleFileNameA(instance, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return CopyText("", 0);
        // A path that does not fit is cut off and the buffer size returned, so a count below size
        // - 1 proves it complete. With 256 bytes a path of 254 characters passes; a longer one
        // doubles the buffer to 512.
        if (n < path.size() - 1)
            break;
        // The doubling ends at 65536 bytes; a path that does not fit even there gives an empty
        // directory, as a failed call does.
        if (path.size() >= 65536)
            return CopyText("", 0);
        path.resize(path.size() * 2);
    }
    const char* slash = std::strrchr(path.data(), '\\');
    // The + 1 keeps the backslash: in C:\app\x.exe it stands at index 6, so 7 characters are
    // copied.
    std::size_t length = slash ? static_cast<std::size_t>(slash - path.data()) + 1 : 0;
    return CopyText(path.data(), length);
}

vxApp::vxApp(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand)
    : instance_(instance),
      previous_(previous),
      res_instance_(instance),
      command_line_(commandLine),
      show_command_(showCommand) {
    vxRunTime::CreateWindowAssociations();
    exe_dir_ = ModuleDirectory(instance);
    intercepts_ = new vxListvxWindow(0);
}

vxApp::~vxApp() {
    // The main window goes first, while the intercept list and the window associations it may
    // still use exist; ForgetWindow relies on the same members.
    delete main_window_;
    main_window_ = nullptr;
    active_window_ = nullptr;
    vxCursor* help = vxRunTime::GetHelpCursor();
    // The run-time lets go of the cursor before it is deleted, so it keeps no pointer to a dead
    // object.
    vxRunTime::SetHelpCursor(nullptr);
    delete help;
    delete vxWindow::ChangeGlobalCursor(nullptr);
    vxRunTime::DestroyWindowAssociations();
    delete intercepts_;
    intercepts_ = nullptr;
    delete printer_;
    printer_ = nullptr;
    prFree(exe_dir_);
    prFree(ini_file_);
}

void vxApp::InitApplication() {}
void vxApp::InitInstance() {}
vxCursor* vxApp::MakeHelpCursor() {
    return nullptr;
}
void vxApp::IdleAction() {}

void vxApp::SetIniFile(const char* name) {
    // The copy is made before the old name is freed, so name may be the very pointer GetIniFile
    // returned. Null is stored as an empty name.
    char* copy = CopyText(name ? name : "", name ? std::strlen(name) : 0);
    if (!copy)
        return;  // keeps the old name
    prFree(ini_file_);
    ini_file_ = copy;
}

vxTopWindow* vxApp::SetActiveWindow(vxTopWindow* window) {
    // Only the pointer is exchanged: nothing is activated on screen or deleted, and the caller
    // gets the former window to put back later.
    vxTopWindow* old = active_window_;
    active_window_ = window;
    return old;
}

void vxApp::Run() {
    if (abort_)
        return;
    // Win32 hands WinMain a null previous instance, so a program that passes it on runs
    // InitApplication in each process.
    if (!previous_) {
        InitApplication();
        if (abort_)
            return;
    }
    InitInstance();
    if (abort_)
        return;
    // The window is stored before abort_ is tested, so the destructor still deletes it when its
    // own construction called the start-up off.
    main_window_ = MakeMainWindow();
    active_window_ = main_window_;
    if (abort_)
        return;
    vxRunTime::SetHelpCursor(MakeHelpCursor());
    if (abort_)
        return;
    MessageLoop();
}

void vxApp::MessageLoop() {
    while (PumpOnce()) {
    }
}

bool vxApp::PumpOnce() {
    MSG msg;
    if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return false;
        // A deferred deletion without a receiving window (a modeless dialog
        // without parent or main window).
        if (!msg.hwnd && msg.message == VX_WM_DEFERRED_DELETE) {
            // A message without a window handle reaches no window procedure through dispatching,
            // so the deletion must be done here.
            vxRunTime::DeleteIfPending(reinterpret_cast<vxWindow*>(msg.lParam));
            return true;
        }
        if (!ProcessMsg(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        // What a window procedure caught is raised here, in our own frames.
        TrapBoundary::RethrowPending();
        return true;
    }
    // Reached only when the queue was empty. The message that ends the wait is not taken here but
    // by the next pass.
    IdleAction();
    ::WaitMessage();
    IdleAction();
    return true;
}

int vxApp::ProcessMsg(MSG* msg) {
    // The order is a priority: the first stage that answers non-zero ends the chain, so an
    // accelerator key is not seen by intercepting windows or the dialog.
    if (ProcessMDIAccel(msg) || ProcessAccel(msg) || CheckIntercept(msg) || ProcessDlgMsg(msg))
        return 1;
    return 0;
}

int vxApp::ProcessMDIAccel(MSG* msg) {
    vxClientWindow* client = main_window_ ? main_window_->GetClientWindow() : nullptr;
    if (!client || !client->Handle())
        return 0;
    return ::TranslateMDISysAccel(client->Handle(), msg) != 0;
}

int vxApp::ProcessAccel(MSG* msg) {
    if (!active_window_ || !active_window_->Handle())
        return 0;
    vxAccelerators* table = active_window_->GetAccelerators();
    if (!table || !table->Handle())
        return 0;
    // The command goes to the active top window, even when the keyboard focus is in one of its
    // children.
    return ::TranslateAcceleratorA(active_window_->Handle(), table->Handle(), msg) != 0;
}

int vxApp::ProcessDlgMsg(MSG* msg) {
    if (!modeless_dialog_ || !modeless_dialog_->Handle())
        return 0;
    // IsDialogMessage translates and dispatches what it accepts, so a non-zero answer must keep
    // PumpOnce from dispatching the message again.
    return ::IsDialogMessageA(modeless_dialog_->Handle(), msg) != 0;
}

void vxApp::RegisterModelessDialog(vxModelessDialog* dialog) {
    VX_ASSERT(!modeless_dialog_, "! modelessdialog", kModule);
    modeless_dialog_ = dialog;
}

void vxApp::DeregisterModelessDialog(vxModelessDialog* dialog) {
    VX_ASSERT(dialog == modeless_dialog_, "dialog == modelessdialog", kModule);
    modeless_dialog_ = nullptr;
}

void vxApp::InterceptMessages(vxWindow* window) {
    if (intercepts_)
        intercepts_->Append(window);
}

void vxApp::CancelIntercept(vxWindow* window) {
    // Cancelling an intercept that is not in the list is reported as a caller's error, whereas
    // ForgetWindow ignores the same case.
    if (!intercepts_ || !intercepts_->Remove(window))
        NativeAssert("cFALSE", kModule, __LINE__);
}

int vxApp::CheckIntercept(MSG* msg) {
    if (!intercepts_ || intercepts_->Count() == 0)
        return 0;
    // A window may cancel its own (or another) intercept while it looks at the
    // message: walk a snapshot and skip those that left the list.
    std::vector<vxWindow*> windows;
    vxListIteratorvxWindow it(*intercepts_);
    while (it.Next())
        windows.push_back(it());
    for (vxWindow* w : windows) {
        // The pointer is looked up in the live list before it is used: if the first of two windows
        // cancels the second, the second is skipped. An intercept added during the walk first sees
        // the next message.
        if (!intercepts_->Contains(w))
            continue;
        if (vxRunTime::ProcessMsg(w, msg))
            return 1;
    }
    return 0;
}

void vxApp::ForgetWindow(vxWindow* window) {
    if (intercepts_)
        intercepts_->Remove(window);
    if (modeless_dialog_ && static_cast<vxWindow*>(modeless_dialog_) == window)
        modeless_dialog_ = nullptr;
    // The active slot is settled before the main slot is cleared. When another top window closes,
    // the main window becomes active; when the main window itself closes, there is no active
    // window.
    if (active_window_ && static_cast<vxWindow*>(active_window_) == window)
        active_window_ =
            main_window_ && static_cast<vxWindow*>(main_window_) != window ? main_window_ : nullptr;
    if (main_window_ && static_cast<vxWindow*>(main_window_) == window)
        main_window_ = nullptr;
}

int vxApp::WinHelpA(unsigned short command, unsigned long data) {
    return main_window_ ? main_window_->WinHelpA(command, data) : 0;
}

vxPrinter vxApp::GetPrinter() {
    if (!printer_)
        printer_ = new vxPrinter();
    if (!printer_)
        return vxPrinter(nullptr);  // no memory: an invalid printer
    // An invalid printer is replaced only by a valid one, so a default printer set up later is
    // picked up on a later call. ChangePrinter replaces printer_, which is why it is read again
    // below.
    if (!printer_->IsValid()) {
        vxPrinter fresh;
        if (fresh.IsValid())
            ChangePrinter(fresh);
    }
    return *printer_;
}

void vxApp::ChangePrinter(const vxPrinter& printer) {
    // Copying before deleting lets the argument be the application printer itself.
    auto* copy = new vxPrinter(printer);
    if (!copy)
        return;  // keeps the old printer
    delete printer_;
    printer_ = copy;
}
