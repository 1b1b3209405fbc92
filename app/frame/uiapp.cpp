#include "app/frame/uiapp.h"

#include <cstring>
#include <string>

#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/dblist.h"
#include "app/frame/ddeserver.h"
#include "app/frame/mainwin.h"
#include "app/frame/msgbox.h"
#include "app/frame/reserve.h"
#include "app/frame/searchhost.h"
#include "app/frame/settings.h"
#include "app/frame/uienv.h"
#include "app/logic/screens.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"
#include "core/runtime/volumes.h"
#include "resources/app_res.h"
#include "resources/frame_res.h"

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

// The program around the command bus.
class uiApp::BusHost : public uiBusHost {
  public:
    explicit BusHost(uiApp* app) : app_(app) {}
    int TakeReserve(unsigned kilobytes) override {
        MemoryReserve reserve(kilobytes);
        return reserve.obtained;
    }
    void WarnNoHandler(unsigned id) override {
        HWND focus = ::GetFocus();
        vxTopWindow* main = app_->GetMainWindow();
        AppMessageBox("No Command Handler!", std::to_string(id), MB_OK,
                      main ? main->Handle() : nullptr);
        if (focus && ::IsWindow(focus))
            ::SetFocus(focus);
    }
    void SystemColoursChanged() override {
        if (vxTopWindow* main = app_->GetMainWindow())
            if (main->Handle())
                ::SendMessageA(main->Handle(), WM_SYSCOLORCHANGE, 0, 0);
    }
    int OpenDatabases() override {
        uiDatabaseList* list = app_->GetDatabaseList();
        return list ? list->Open(0) : 0;
    }
    int EditOutputOptions(int usage, void* owner, uiBusSession* session) override {
        uiSettings* settings = app_->GetSettings();
        if (!settings)
            return 0;
        auto* window = static_cast<vxWindow*>(owner);
        switch (usage) {
            case 0:
                return settings->EditShowOptions(window, session);
            case 1:
                return settings->EditPrintOptions(window, session);
            default:
                return settings->EditDownloadOptions(window, session);
        }
    }

  private:
    uiApp* app_;
};

uiApp::uiApp(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand)
    : vxApp(instance, previous, commandLine, showCommand) {
    // The application object takes over the language library from here on.
    SetResHandle(AppLanguageLibrary());
    SetTheApp(this);
    bus_host_ = std::make_unique<BusHost>(this);
    reserve_ = new MemoryReserve(kStandingReserve);
}

uiApp::~uiApp() {
    AppTrace("Lorvanex ends: memory reserve");
    delete reserve_;
    reserve_ = nullptr;
    DeleteMainWindow();
    DeleteObjects();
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

    // The settings object comes before the server client's configuration,
    // which reads the same file; the settings are read after it.
    AppTrace("Lorvanex starts: settings");
    settings_ = std::make_unique<uiSettings>(this);
    IPC_Init(nullptr, IniPath(), nullptr);
    BuildObjects(true);
}

void uiApp::BuildObjects(bool withCommandLine) {
    if (!settings_)
        settings_ = std::make_unique<uiSettings>(this);
    AppTrace("Lorvanex starts: reading the settings");
    settings_->Read();
    AppTrace("Lorvanex starts: search history");
    if (!search_host_)
        search_host_ = std::make_unique<uiAppSearchHost>(this);
    const uiSettingsValues& values = settings_->Values();
    search_history_ =
        new uiSearchHistory(*search_host_, nullptr, values.intermediate, values.fast_phrase_search,
                            static_cast<unsigned>(values.phrase_limit));
    AppTrace("Lorvanex starts: command bus");
    bus_ = std::make_unique<uiCommandBus>(*bus_host_, search_history_);
    search_history_->SetBus(bus_.get());
    // The command line counts only at the first start; the DDE server
    // joins after the database list with its own part of the program.
    AppTrace("Lorvanex starts: database list");
    database_list_ = new uiDatabaseList(this, withCommandLine ? GetCmdLine() : nullptr);
    AppTrace("Lorvanex starts: DDE server");
    dde_server_ = new uiDdeServer(AppString(ResHandle(), IDS_FRAME_NAME, 255).c_str());
    dde_server_->SetTopic(new uiAppTopic(dde_server_));
    dde_server_->Start(kProgramDdeFlags);
}

void uiApp::DeleteMainWindow() {
    vxTopWindow* main = GetMainWindow();
    if (!main)
        return;
    AppTrace("Lorvanex ends: main window");
    delete main;  // the window library forgets it as the main window
}

void uiApp::DeleteObjects() {
    AppTrace("Lorvanex ends: search history");
    delete search_history_;
    search_history_ = nullptr;
    AppTrace("Lorvanex ends: command bus");
    bus_.reset();
    AppTrace("Lorvanex ends: settings");
    settings_.reset();
    AppTrace("Lorvanex ends: database list");
    delete database_list_;
    database_list_ = nullptr;
    AppTrace("Lorvanex ends: DDE server");
    if (dde_server_)
        dde_server_->DisconnectAll();
    delete dde_server_;
    dde_server_ = nullptr;
}

// 1. The main window. 2-3. The holdings directory (the program's own when
// none or "." is set), whose two files must be there when one was set.
// 4. The holdings module. 5. Message 1025 starts the start-up dialog and
// the open flow.
vxTopWindow* uiApp::MakeMainWindow() {
    auto* main = new uiMainWindow(this);
    if (!main->Create()) {
        delete main;
        abort_ = 1;
        return nullptr;
    }
    std::string configured = settings_ ? settings_->GetFileName(kFileHoldings) : std::string();
    std::string directory =
        configured.empty() || configured == "." ? ModuleDirectory() : configured;
    if (!directory.empty() && directory.back() != '\\')
        directory += '\\';
    if (!configured.empty()) {
        std::string first = directory + AppString(ResHandle(), IDS_FRAME_HOLDINGS_1, 255);
        std::string second = directory + AppString(ResHandle(), IDS_FRAME_HOLDINGS_2, 255);
        if (!CheckFileAccess(first.c_str(), 1) || !CheckFileAccess(second.c_str(), 1))
            uiMessageBox(this, main, kMsgWarning, 0, IDS_FRAME_NO_HOLDINGS, directory.c_str());
    }
    if (uiEnvironment* environment = TheEnvironment()) {
        environment->StartHoldings(directory.c_str());
        environment->LoadDefaultHoldingsMessages();
    }
    ::PostMessageA(main->Handle(), kMsgStart, 0, 0);
    return main;
}

uiDatabaseSession* uiApp::GetSession() const {
    return database_list_ ? database_list_->GetSession() : nullptr;
}

void uiApp::SetLanguageLibrary(const char* name) {
    pending_language_ = name ? name : "";
}

// 1. Wait cursor (the DDE conversations end with the DDE server). 2. The
// objects go in the order of the shut-down. 3. A pending language library
// replaces the current one. 4. The objects are built again (without the
// command line). 5. The main window, which starts the start-up dialog and
// the open flow again.
void uiApp::Reinitialise() {
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    AppTrace("Lorvanex restarts");
    DeleteMainWindow();
    DeleteObjects();
    if (!pending_language_.empty()) {
        std::string name = pending_language_;
        pending_language_.clear();
        if (name.find_first_of("\\/:") == std::string::npos)
            name = ModuleDirectory() + name;
        HINSTANCE current = ResHandle();
        HINSTANCE library = ::LoadLibraryA(name.c_str());
        if (library) {
            SetResHandle(library);
            // The core keeps the library it was started with for its error
            // texts: that one stays loaded until the program ends.
            if (current != static_cast<HINSTANCE>(CoreTextModule()))
                ::FreeLibrary(current);
        }
    }
    BuildObjects(false);
    vxTopWindow* main = MakeMainWindow();
    if (main)
        SetMainWindow(main);
    ::SetCursor(old);
}

void uiApp::IdleAction() {
    idle_ = 1;
    MemoryReserveCheck(reserve_, 0);
}

int uiApp::ProcessMsg(MSG* msg) {
    if (msg->message != WM_TIMER)
        idle_ = 0;
    if (msg->message == kMsgRestart) {
        Reinitialise();
        return 1;
    }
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
KV_REGISTER_TEST_RESET(TEST_RESET_PROGRAM, IdlePumpResetForTests);

uiSettings* TheSettings() {
    uiApp* app = TheApp();
    return app ? app->GetSettings() : nullptr;
}

uiCommandBus* TheBus() {
    uiApp* app = TheApp();
    return app ? app->GetCommandBus() : nullptr;
}

bool ShowsRecordsAtOnce() {
    uiSettings* settings = TheSettings();
    return !settings || settings->GetShowRecordsAutomatically() != 0;
}
