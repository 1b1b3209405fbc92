#include "app/frame/uienv.h"

#include <windows.h>

#include "VXBASE/VXMMINI.h"
#include "app/frame/appstart.h"
#include "app/frame/uiapp.h"
#include "resources/dialogs_res.h"

namespace {

// Once-only: the fatal end and the assertion report.
bool reaper_ran = false;
bool assert_reported = false;

constexpr unsigned kStreamSize = 32768;
// The window library's warning about a setting out of its range.
constexpr int kSettingWarning = IDS_VX_MM_WARNING;
// Debug level bit: stop in the debugger on a failed assertion.
constexpr unsigned kDebugBreakOnAssert = 2;

}  // namespace

uiEnvironment::uiEnvironment(const char* settingsPath, const char* secondPath,
                             const char* debugName, unsigned idleRate)
    : core_Environment(settingsPath, secondPath, debugName, idleRate) {
    SetTheEnvironment(this);
}

uiEnvironment::~uiEnvironment() {
    if (TheEnvironment() == this)
        SetTheEnvironment(nullptr);
}

void uiEnvironment::GrimReaper() {
    if (reaper_ran)
        return;
    reaper_ran = true;
    // Shown with or without a trap: a fatal end must never leave the user
    // with a program that silently vanished.
    AppMessageBox(LastErrorMsg(), kFatalCaption, MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
    if (NErrorTraps() > 0) {
        while (NErrorTraps() > 1)
            RemoveErrorTrap();
        NextErrorTrap();  // lands in WinMain's trap, which takes the program down
    }
    core_Environment::GrimReaper();
}

void uiEnvironment::Assert(const char* file, unsigned line, const char*) {
    if (assert_reported)
        return;
    assert_reported = true;
    if (AppDebugLevel() & kDebugBreakOnAssert)
        ::DebugBreak();
    SBadEnd("Assert failed: file %s line %d", file ? file : "?", static_cast<int>(line));
}

int uiEnvironment::Idle(int) {
    if (TheApp())
        IdlePump();
    return 1;
}

void uiEnvironment::LoadParameters(ConfigObject_t* config, const char* name) {
    if (!config)
        return;
    vxMMTagFileLoad(config, name ? name : IniPath(), AppLanguageLibrary(), kSettingWarning);
}

unsigned uiEnvironment::InitialStreamSize() {
    return kStreamSize;
}

void uiEnvironment::ResetForTests() {
    reaper_ran = false;
    assert_reported = false;
}
