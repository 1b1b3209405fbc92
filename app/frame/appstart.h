// The program's outermost frame: where it lives, where its settings are,
// which language library it speaks, the question asked when a medium cannot
// be read, and the process-wide values that WinMain, the environment and the
// application object share.
//
// Single UI thread: everything here is process-wide and unlocked.
#pragma once

#include <windows.h>

#include <string>

#include "core/runtime/kvtypes.h"

class uiApp;
class uiEnvironment;

// ---- where the program and its settings are ---------------------------------

// The program directory with its trailing backslash (empty when the module
// path has none). Computed once; any length.
const char* ModuleDirectory();

// The settings file: LORVANEX.INI in the program directory when it is there,
// else the file the system's search finds, else the bare name. Computed
// once; never empty.
const char* IniPath();

// The directory part of a path, up to and with its last backslash ("" when
// there is none).
std::string DirectoryOfPath(const std::string& path);

// The settings path as IniPath finds it for the given program directory.
std::string FindIniPath(const std::string& directory);

// True when a file or directory of that name exists (paths of any length).
bool AppFileExists(const std::string& path);

// ---- the language library -----------------------------------------------------

// The language library to load from the program directory: "KVR_<language>.DLL"
// in it (full path) when language names one that is there, else the bare
// name of the first "KVR_*.DLL" found there (the system's library search
// starts in the program directory). Empty when there is none. A language
// that is not a plain name (letters, digits, '_' and '-') counts as missing.
std::string ChooseLanguageLibrary(const std::string& directory, const char* language);

// The language library in use: the application object's once it exists,
// else the one WinMain loaded.
HINSTANCE AppLanguageLibrary();
void SetAppLanguageLibrary(HINSTANCE library);

// At most max characters of string id of the library. A missing or empty
// string is a fatal end (4354), as for every resource of the program.
std::string AppString(HINSTANCE library, int id, int max);
// The same where the string may be missing: "" then.
std::string AppStringIfAny(HINSTANCE library, int id, int max);

// ---- process-wide values ---------------------------------------------------------

// The debug level (key DEBUG of section GENERAL).
unsigned AppDebugLevel();
void SetAppDebugLevel(unsigned level);

// The one application object and the one environment (null when none).
uiApp* TheApp();
uiEnvironment* TheEnvironment();

// ---- messages ----------------------------------------------------------------------

// Shows a system message box (owned by the window, or without owner) and
// answers the button chosen. The boxes that cannot be the program's own
// message dialogs (no language library yet, a fatal end, "No Command
// Handler!") go through here.
int AppMessageBox(const std::string& text, const std::string& caption, unsigned type,
                  HWND owner = nullptr);

// Tests: a stand-in that answers in place of the system box (null puts the
// system box back).
using AppMessageBoxFn = int (*)(const std::string& text, const std::string& caption, unsigned type);
void AppSetMessageBoxForTests(AppMessageBoxFn box);

// ---- unreadable media ----------------------------------------------------------------

// The drive letter a retry question names for a path: the letter after the
// first colon when a second colon stands two places after it ("LABEL:E:\X"
// gives E; ":E:\X" gives E), else the character before the first colon, else
// (a path that begins with a colon) the character after it; with no colon,
// the first character. '?' when the path gives none.
char RetryDriveLetter(const char* path);

// The retry handler the core asks when a read failed: asks the user to put
// the medium back. 1 to read again, 0 to give up.
i32 RetryOnUnreadableMedium(const char* path);

// ---- debug output ---------------------------------------------------------------------

// A line of the program's debug output (written when the settings' DEBUG
// level is at least 1; see the environment). Never give it a secret.
void AppTrace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// ---- tests ---------------------------------------------------------------------------

// Tests: the settings path IniPath answers from now on.
void AppUseIniPathForTests(const std::string& path);

// Forgets the cached paths, the language library, the debug level, the
// once-only flags of the environment and the message box stand-in.
void AppStartResetForTests();

// Set by the application object and the environment for themselves.
void SetTheApp(uiApp* app);
void SetTheEnvironment(uiEnvironment* environment);
