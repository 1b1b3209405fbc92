#include "app/uiapp.h"

#include <cstring>
#include <string>

#include "VXBASE/VXTOP.h"
#include "app/appstart.h"
#include "app/reserve.h"
#include "core/remote/ipcconf.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/volumes.h"
#include "resources/app_res.h"

namespace {

// The standing reserve, in kilobytes.
constexpr unsigned kStandingReserve = 250;
// Native file handles left free for the program's own files.
constexpr int kReservedFileHandles = 6;
// Memory category of the program's own blocks.
constexpr u32 kAppCategory = 5;

// The idle time-out program's window: looked up once.
bool idle_window_looked_up = false;
HWND idle_window = nullptr;

bool IsInputMessage(UINT m) {
    return (m >= 0x100 && m <= 0x108) ||  // keys
           (m >= 0x200 && m <= 0x209) ||  // mouse
           (m >= 0xA0 && m <= 0xA9) ||    // non-client mouse
           (m >= 0x111 && m <= 0x120);    // commands, menus, scroll bars, timers
}

// While a long operation runs, input reaches only enabled windows: with the
// active top window disabled, only its last active popup (the progress
// dialog) and that popup's children. Tab and Escape with Alt always pass.
bool MayGoOn(uiApp* app, const MSG& msg) {
    if (!msg.hwnd || !IsInputMessage(msg.message))
        return true;
    bool sysKey =
        msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP || msg.message == WM_SYSCHAR;
    if (sysKey && (msg.wParam == VK_TAB || msg.wParam == VK_ESCAPE))
        return true;
    vxTopWindow* active = app->GetActiveWindow();
    HWND a = active ? active->Handle() : nullptr;
    if (!a || ::IsWindowEnabled(a))
        return true;
    HWND popup = ::GetLastActivePopup(a);
    if (popup == a)
        return false;
    return msg.hwnd == popup || ::IsChild(popup, msg.hwnd);
}

void Dispatch(MSG& msg) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
    // What a window procedure caught is raised here, in our own frames.
    TrapBoundary::RethrowPending();
}

// A WM_QUIT taken by the pump belongs to the message loop: it is posted
// again, and the pump stops so that the loop can see it once the core is done.
bool PutBackQuit(const MSG& msg) {
    if (msg.message != WM_QUIT)
        return false;
    ::PostQuitMessage(static_cast<int>(msg.wParam));
    return true;
}

}  // namespace

uiApp::uiApp(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand)
    : vxApp(instance, previous, commandLine, showCommand) {
    // The application object takes over the language library from here on.
    SetResHandle(AppLanguageLibrary());
    SetTheApp(this);
    reserve_ = new MemoryReserve(kStandingReserve);
}

uiApp::~uiApp() {
    delete reserve_;
    reserve_ = nullptr;
    // The main window goes with the window library's application object.
    // The search history, command bus, settings, database list and DDE server
    // are deleted here, after the main window and in that order, once they
    // are part of the program.
    if (TheApp() == this)
        SetTheApp(nullptr);
}

void* uiApp::OverrideDirectoryHandle(const char* path) {
    if (!path)
        return nullptr;
    size_t length = std::strlen(path);
    if (length >= 2 && path[0] == '\\' && path[1] == '\\') {
        mmHandle handle = mmAlloc(static_cast<u32>(length + 3), MM_SINGLE, kAppCategory, 0);
        char* text = static_cast<char*>(mmLock(handle));
        std::memcpy(text, path, length);
        if (path[length - 1] != '\\')
            text[length++] = '\\';
        text[length] = '\0';
        mmUnlock(handle);
        return handle;
    }
    if (length >= 2 && path[1] == ':') {
        const char volume[3] = {':', path[0], '\0'};
        return NativeFSMakePath(volume, path + 2, nullptr, 0);
    }
    return nullptr;
}

void uiApp::InitInstance() {
    std::string overrides =
        std::string(ModuleDirectory()) + AppString(ResHandle(), IDS_APP_OVERRIDE_DIR, 255);
    NativeFSActivate();
    NativeFSSetOverrideDirectory(OverrideDirectoryHandle(overrides.c_str()));
    NativeFSReserveHandles(kReservedFileHandles);
    NativeFSDeActivate();

    // The settings object is made here, before the server client reads its
    // configuration from the settings file.
    IPC_Init(nullptr, IniPath(), nullptr);
    // Then, in order: the settings are read, and the search history, the
    // command bus, the database list (with the command line) and the DDE
    // server are made.
}

vxTopWindow* uiApp::MakeMainWindow() {
    // The main window of the program is made here; until it is part of the
    // program, the program says so and ends through the normal shut-down.
    AppMessageBox(AppString(ResHandle(), IDS_APP_NO_MAIN_WINDOW, 255),
                  AppString(ResHandle(), IDS_APP_CAPTION, 79), MB_OK | MB_ICONINFORMATION);
    abort_ = 1;
    return nullptr;
}

void uiApp::IdleAction() {
    idle_ = 1;
    MemoryReserveCheck(reserve_, 0);
}

int uiApp::ProcessMsg(MSG* msg) {
    if (msg->message != WM_TIMER)
        idle_ = 0;
    return vxApp::ProcessMsg(msg);
}

void uiApp::SetPumpFilter(int yield, unsigned first, unsigned last) {
    yield_ = yield;
    first_ = first;
    last_ = last;
}

void IdlePump() {
    uiApp* app = TheApp();
    MSG msg;
    if (!app || !app->GetMainWindow()) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (PutBackQuit(msg))
                return;
            Dispatch(msg);
        }
        return;
    }
    const UINT remove = app->GetPumpYield() ? PM_REMOVE : PM_REMOVE | PM_NOYIELD;
    if (!idle_window_looked_up) {
        idle_window = ::FindWindowA("kvahdapp", nullptr);
        idle_window_looked_up = true;
    }
    if (idle_window) {
        while (::PeekMessageA(&msg, idle_window, WM_TIMER, WM_TIMER, remove))
            Dispatch(msg);
    }
    while (::PeekMessageA(&msg, nullptr, app->GetPumpFirst(), app->GetPumpLast(), remove)) {
        if (PutBackQuit(msg))
            return;
        if (idle_window && msg.hwnd == idle_window) {
            Dispatch(msg);
            continue;
        }
        if (!MayGoOn(app, msg))
            continue;  // input to a disabled window is dropped
        if (!app->ProcessMsg(&msg)) {
            Dispatch(msg);
        } else {
            TrapBoundary::RethrowPending();
        }
    }
}

void IdlePumpResetForTests() {
    idle_window_looked_up = false;
    idle_window = nullptr;
}
