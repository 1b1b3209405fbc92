// Lorvanex: the program's entry. One instance per desktop; the language
// library, the core library, the environment, the program's parts
// (AssembleProgram) and the application object are started here in order, the application runs
// inside the outermost error trap, and everything is taken down again in reverse, also after a
// fatal error unwound to that trap.
#include <windows.h>

#include <string>

#include "app/frame/appstart.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/program/assemble.h"
#include "core/runtime/error.h"
#include "core/runtime/startup.h"
#include "resources/app_res.h"

namespace {

// The main source's name in the load failure message.
constexpr char kProgramName[] = "LORVANEX";
constexpr char kDebugFile[] = "kvdbg$$$.out";
// At most this many characters of the settings' LANGUAGE are read.
constexpr int kLanguageSize = 10;

// Brings the last active popup of a window to the top, where it is.
void BringForward(HWND window) {
    HWND popup = ::GetLastActivePopup(window);
    ::SetWindowPos(popup ? popup : window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Until the environment takes over, a fatal end of the start-up shows its
// text to the user before the core's own end writes and leaves.
int StartupReaper() {
    AppMessageBox(LastErrorMsg(), uiEnvironment::kFatalCaption,
                  MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
    return DefaultReaper();
}

HMODULE LoadLanguageLibrary() {
    std::string directory = ModuleDirectory();
    char language[kLanguageSize] = "";
    ReadLanguage(language, sizeof language);
    std::string name = ChooseLanguageLibrary(directory, language);
    if (name.empty())
        SBadEnd("Failed to find Lorvanex language resource DLL.\nPlease re-install Lorvanex");
    HMODULE library = ::LoadLibraryA(name.c_str());
    if (!library)
        SBadEnd("%s failed to load %s - error %i", kProgramName, name.c_str(),
                static_cast<int>(::GetLastError()));
    return library;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    // A running Lorvanex keeps the window library's frame class: bring it
    // forward and leave before anything is loaded.
    if (HWND running = ::FindWindowA("vxTopWindow", nullptr)) {
        BringForward(running);
        return 0;
    }
    IniPath();
    NativeSetReaperHandler(StartupReaper);

    HMODULE language = LoadLanguageLibrary();
    SetAppLanguageLibrary(language);

    if (HWND other = ::FindWindowA("rcMainWindow", nullptr)) {
        AppMessageBox(AppString(language, IDS_APP_OTHER_PROGRAM, 255),
                      AppString(language, IDS_APP_CAPTION, 79), MB_OK | MB_ICONHAND);
        BringForward(other);
        ::FreeLibrary(language);
        return 0;
    }

    CoreDebug = static_cast<u32>(::GetPrivateProfileIntA("GENERAL", "CORE_DEBUG", 0, IniPath()));
    unsigned debugLevel =
        static_cast<unsigned>(::GetPrivateProfileIntA("GENERAL", "DEBUG", 0, IniPath()));
    SetAppDebugLevel(debugLevel);

    if (!InitCoreDLL(language))
        ::FatalAppExitA(0, "CORE.DLL is already in use.");

    auto* environment =
        new uiEnvironment(IniPath(), nullptr, debugLevel ? kDebugFile : nullptr, 0xFFFFFFFFu);
    if (!environment)
        BadEnd(ERR_MEMORY);
    environment->Start();
    environment->SetDebugLevel(debugLevel);
    environment->SetIdleRate(1);

    NativeSetRetryHandler(RetryOnUnreadableMedium);
    UINT previousErrorMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);

    if (LastErrorCode() != 0)
        BadEnd(LastErrorCode());

    AssembleProgram();
    auto* app = new uiApp(instance, previous, commandLine, showCommand);
    if (!app)
        BadEnd(ERR_MEMORY);
    app->SetResHandle(language);

    // A fatal error unwinds to this trap (through the environment's reaper);
    // the program is then taken down as after a normal end.
    int unwound = ErrorTrapRun([&] { app->Run(); });

    // After a language change the application holds another library; the
    // one the core was started with stayed loaded for the core's texts.
    HMODULE current = app->ResHandle();
    delete app;
    delete environment;
    ::FreeLibrary(current);
    if (current != language)
        ::FreeLibrary(language);
    if (!unwound)
        ::SetErrorMode(previousErrorMode);
    return 0;
}
