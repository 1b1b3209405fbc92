/*
 * Finds the program's directory, its settings file and its language library, and keeps the values
 * that the whole process shares. Directory and settings path are looked up at first use and then
 * kept in g, the second search starting from the result of the first. Messages go through
 * AppMessageBox, where tests can put their own function in place of a window. Some helpers work
 * before the application object exists, and turn to it once it is set.
 */
#include "app/frame/appstart.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VXBASE/VXMSGBOX.h"
#include "VXBASE/VXRES.h"
#include "app/frame/dialogs.h"
#include "app/frame/reserve.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "prim/prenv.h"
#include "resources/app_res.h"

namespace {

constexpr char kIniName[] = "LORVANEX.INI";

// Process-wide values of the frame.
struct AppState {
    // Kept apart from the string because an empty directory is a possible result, which must not
    // start the search again.
    bool module_directory_known = false;
    std::string module_directory;
    bool ini_path_known = false;
    std::string ini_path;
    HINSTANCE language = nullptr;
    unsigned debug_level = 0;
    uiApp* app = nullptr;
    uiEnvironment* environment = nullptr;
    AppMessageBoxFn box = nullptr;
};
AppState g;

// The wide form of an ANSI path for the system's file functions; a long
// absolute path gets the prefix that lifts the length limit.
std::wstring WidePath(const std::string& path) {
    // The length -1 makes the count include the closing null; the resize below cuts it off again.
    int n = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
    wide.resize(std::wcslen(wide.c_str()));
    // MAX_PATH is 260, so paths of up to 247 characters pass unchanged, as do those that already
    // carry the prefix.
    if (wide.size() < MAX_PATH - 12 || wide.compare(0, 4, L"\\\\?\\") == 0)
        return wide;
    // Behind the prefix Windows no longer turns forward slashes into backslashes, so it is done
    // here.
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    if (wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\')
        return L"\\\\?\\" + wide;
    // A share keeps its name behind the UNC form: \\server\share\x becomes \\?\UNC\server\share\x,
    // with substr dropping the two leading backslashes.
    if (wide.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + wide.substr(2);
    return wide;  // relative: the system takes it as it is
}

std::string NarrowName(const wchar_t* name) {
    int n = ::WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, name, -1, narrow.data(), n, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

// The name of the first file matching the pattern (no directory), or "".
std::string FirstMatch(const std::string& pattern) {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(WidePath(pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return std::string();
    std::string name;
    do {
        // Takes the first plain file in the order the file system gives, which need not be
        // alphabetical.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            name = NarrowName(found.cFileName);
            break;
        }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return name;
}

bool IsPlainNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// The settings' language names a file in the program directory, nothing
// else: no separators, drives or dots.
bool IsPlainName(const char* text) {
    if (!text || !*text)
        return false;
    for (const char* p = text; *p; ++p)
        if (!IsPlainNameChar(*p))
            return false;
    return true;
}

}  // namespace

// ---- where the program and its settings are ---------------------------------

std::string DirectoryOfPath(const std::string& path) {
    // The closing backslash stays, so callers can append a name directly: C:\APP\X.EXE gives
    // C:\APP\. A path without a backslash gives an empty string.
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char* ModuleDirectory() {
    if (!g.module_directory_known) {
        std::vector<char> path(MAX_PATH);
        for (;;) {
            DWORD n = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (n == 0) {
                path[0] = '\0';
                break;
            }
            // A result that fills the buffer may be cut off, so the size doubles from 260 until
            // the path fits. The last try is made with 33280.
            if (n < path.size() - 1)
                break;
            if (path.size() >= 32768) {  // the system's own limit: nothing longer exists
                path[0] = '\0';
                break;
            }
            path.resize(path.size() * 2);
        }
        g.module_directory = DirectoryOfPath(path.data());
        g.module_directory_known = true;
    }
    // The pointer refers to the string in g and holds until the test reset replaces it.
    return g.module_directory.c_str();
}

bool AppFileExists(const std::string& path) {
    if (path.empty())
        return false;
    // Whatever has attributes counts as existing, directories included.
    return ::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Looks beside the program first, then along the system's search path, and falls back on the bare
// name.
std::string FindIniPath(const std::string& directory) {
    std::string beside = directory + kIniName;
    if (!directory.empty() && AppFileExists(beside))
        return beside;
    std::vector<char> found(MAX_PATH);
    for (int tries = 0; tries < 4; ++tries) {
        DWORD n = ::SearchPathA(nullptr, kIniName, nullptr, static_cast<DWORD>(found.size()),
                                found.data(), nullptr);
        if (n == 0)
            break;
        // On success n leaves out the closing null and is smaller than the buffer. The loop is
        // bounded in case the needed size changes between calls.
        if (n < found.size())
            return std::string(found.data(), n);
        found.resize(n + 1);  // n is the size the path needs
    }
    return kIniName;
}

const char* IniPath() {
    if (!g.ini_path_known) {
        g.ini_path = FindIniPath(ModuleDirectory());
        g.ini_path_known = true;
    }
    return g.ini_path.c_str();
}

// ---- the language library -----------------------------------------------------

std::string ChooseLanguageLibrary(const std::string& directory, const char* language) {
    // With no library in the directory the language is not looked at. Otherwise "EN" asks for
    // KVR_EN.DLL, and the first match serves if that file is absent or the name is not plain.
    std::string first = FirstMatch(directory + "KVR_*.DLL");
    if (first.empty())
        return std::string();
    if (IsPlainName(language)) {
        std::string named = directory + "KVR_" + language + ".DLL";
        if (AppFileExists(named))
            return named;
    }
    return first;
}

HINSTANCE AppLanguageLibrary() {
    // The application's own library takes precedence; g.language serves until there is an
    // application object.
    return g.app ? g.app->ResHandle() : g.language;
}

void SetAppLanguageLibrary(HINSTANCE library) {
    g.language = library;
}

// For texts the program cannot do without: an empty result goes to BadEnd with the text's number.
// AppStringIfAny hands the empty string back instead.
std::string AppString(HINSTANCE library, int id, int max) {
    std::string text = AppStringIfAny(library, id, max);
    if (text.empty())
        BadEnd(VX_ERR_NO_STRING, id);
    return text;
}

std::string AppStringIfAny(HINSTANCE library, int id, int max) {
    // The extra byte holds the closing null, so a max of 79 gives a buffer of 80. A negative max
    // counts as 0.
    std::vector<char> text(static_cast<size_t>(max > 0 ? max : 0) + 1);
    int n =
        ::LoadStringA(library, static_cast<UINT>(id), text.data(), static_cast<int>(text.size()));
    return n > 0 ? std::string(text.data(), static_cast<size_t>(n)) : std::string();
}

// ---- process-wide values ---------------------------------------------------------

unsigned AppDebugLevel() {
    return g.debug_level;
}
void SetAppDebugLevel(unsigned level) {
    g.debug_level = level;
}
uiApp* TheApp() {
    return g.app;
}
uiEnvironment* TheEnvironment() {
    return g.environment;
}
void SetTheApp(uiApp* app) {
    g.app = app;
}
void SetTheEnvironment(uiEnvironment* environment) {
    g.environment = environment;
}

// ---- messages ----------------------------------------------------------------------

int AppMessageBox(const std::string& text, const std::string& caption, unsigned type, HWND owner) {
    // The replacement answers before a window is made, and is not told the owner.
    if (g.box)
        return g.box(text, caption, type);
    if (owner)
        return ::MessageBoxA(owner, text.c_str(), caption.c_str(), type);
    vxMessageBox box(nullptr, caption.c_str(), text.c_str(), static_cast<unsigned short>(type));
    box.Create();
    return box.GetReply();
}

void AppSetMessageBoxForTests(AppMessageBoxFn box) {
    g.box = box;
}

// ---- unreadable media ----------------------------------------------------------------

char RetryDriveLetter(const char* path) {
    if (!path || !*path)
        return '?';
    const char* colon = std::strchr(path, ':');
    if (!colon)
        return path[0];
    // In LABEL:E:\X the first colon is followed by E and another colon, which gives E. Testing
    // colon[1] first keeps the read inside the string.
    if (colon[1] && colon[2] == ':')
        return colon[1];  // "LABEL:E:\..." names its drive after the label
    // The ordinary case: C:\X gives the C before the colon.
    if (colon > path)
        return colon[-1];
    return colon[1] ? colon[1] : '?';  // ":E", the volume text of a drive
}

i32 RetryOnUnreadableMedium(const char* path) {
    // The program's question once the application object exists.
    if (TheApp())
        return uiRetryQuestion(path);
    HINSTANCE library = AppLanguageLibrary();
    std::string format = AppString(library, IDS_APP_RETRY_MEDIUM, 255);
    char text[512];
    // The format comes from the language library and must take exactly one character. A longer
    // text is cut to 511 characters.
    std::snprintf(text, sizeof text, format.c_str(), RetryDriveLetter(path));
    int reply =
        AppMessageBox(text, AppString(library, IDS_APP_CAPTION, 79), MB_RETRYCANCEL | MB_ICONHAND);
    return reply == IDRETRY ? 1 : 0;
}

// ---- debug output ---------------------------------------------------------------------

void AppTrace(const char* format, ...) {
    prEnvironment* env = prEnvironment::env;
    // Without an environment the message is dropped, so tracing may be called at any time.
    if (!env || !format)
        return;
    va_list args;
    va_start(args, format);
    env->vDebugOut(1, format, args);
    va_end(args);
}

// ---- tests ---------------------------------------------------------------------------

void AppUseIniPathForTests(const std::string& path) {
    g.ini_path = path;
    // Marks the path as known, so IniPath returns it without a search.
    g.ini_path_known = true;
}

void AppStartResetForTests() {
    // Clears the known flags too, so directory and settings path are looked up afresh. The
    // application and environment pointers are dropped, not deleted.
    g = AppState{};
    uiEnvironment::ResetForTests();
    MemoryReserveResetForTests();
}
KV_REGISTER_TEST_RESET(TEST_RESET_PROGRAM, AppStartResetForTests);
