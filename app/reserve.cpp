/*
 * Asks the runtime for a memory reserve at load, checks it again later and tells the user when
 * less is obtained than wanted. MemoryReserve makes the first request, and MemoryReserveCheck
 * retries with shrinking sizes. Both work on the statics no_memory and report_low_memory, which
 * decide whether a shortage is reported or passes quietly. The requests go through two function
 * pointers that tests can replace.
 */
#include "app/reserve.h"

#include <windows.h>

#include "VXBASE/VXWINASC.h"
#include "app/appstart.h"
#include "app/msgbox.h"
#include "app/uiapp.h"
#include "core/runtime/mm.h"
#include "resources/app_res.h"

namespace {

// No reserve at or below this size is asked for.
constexpr u32 kSmallestReserve = 20480;
// Hysteresis of the low-memory threshold, in kilobytes.
constexpr int kThresholdMargin = 20;
// The threshold at load: the standing reserve the program keeps.
constexpr int kInitialThreshold = 250;

ReserveSetFn set_reserve = mmSetReserve;
ReserveGetFn get_reserve = mmGetReserve;

// Set while a reserve warning is on screen: the timer must not stack boxes.
bool warning_shown = false;

// Through the program's message box once the application object exists.
void Warn(int messageId, int kind) {
    warning_shown = true;
    if (uiApp* app = TheApp()) {
        uiMessageBox(app, nullptr, kind, 0, messageId);
    } else {
        HINSTANCE library = AppLanguageLibrary();
        AppMessageBox(AppString(library, messageId, 255), AppString(library, IDS_APP_CAPTION, 79),
                      MB_OK | (kind == kMsgError ? MB_ICONERROR : MB_ICONWARNING));
    }
    warning_shown = false;
}

}  // namespace

int uiReserve::no_memory = 0;
int uiReserve::report_low_memory = kInitialThreshold;

uiReserve::uiReserve(unsigned kilobytes) : obtained(0), report(0) {
    u32 size = kilobytes * 1024u;
    obtained = set_reserve(size, size, size, size) ? 1 : 0;
    if (!obtained) {
        // Only the first refusal asks for a report: no_memory then stays set, and later refusals
        // are quiet until MemoryReserveCheck clears it.
        report = no_memory ? 0 : 1;
        no_memory = 1;
    }
}

MemoryReserve::MemoryReserve(unsigned kilobytes) : uiReserve(kilobytes) {
    if (!obtained && report)
        Warn(IDS_APP_RESERVE_REFUSED, kMsgError);
}

void MemoryReserveCheck(uiReserve*, unsigned kilobytes) {
    if (warning_shown || vxRunTime::GetDialogCreateWindow())
        return;
    if (uiReserve::no_memory) {
        uiReserve::no_memory = 0;
        // With the threshold at 0 this check cannot warn, because got is not below 0. The last
        // step of the function can raise the threshold again.
        uiReserve::report_low_memory = 0;
    }
    if (kilobytes == 0)
        return;
    u32 current = 0;
    get_reserve(nullptr, &current, nullptr, nullptr);
    const u32 wanted = kilobytes * 1024u;
    if (current == wanted)
        return;
    u32 size = wanted;
    // For 100 KB the sizes requested are 102400, 68266, 45510 and 30340 bytes; 20226 ends the loop
    // without a request. The 64-bit product keeps 2 * size from wrapping.
    while (size > kSmallestReserve) {
        if (set_reserve(size, size, size, size))
            break;
        size = static_cast<u32>(2ull * size / 3);
    }
    const int got = static_cast<int>(size / 1024);
    const int request = static_cast<int>(kilobytes);
    // If 68266 bytes of 100 KB are granted, got is 66. Below the initial threshold of 250 this
    // warns with IDS_APP_RESERVE_PART, as 132 > 100, and lowers the threshold to 46, so the same
    // result does not warn again.
    if (got < request && got < uiReserve::report_low_memory) {
        uiReserve::report_low_memory = got > kThresholdMargin ? got - kThresholdMargin : 0;
        Warn(2 * got > request ? IDS_APP_RESERVE_PART : IDS_APP_RESERVE_LOW, kMsgWarning);
    }
    // A grant of 400 KB lifts a threshold of 250 to 380, so that a later drop is reported again.
    if (got > uiReserve::report_low_memory + kThresholdMargin)
        uiReserve::report_low_memory = got - kThresholdMargin;
}

void MemoryReserveUseForTests(ReserveSetFn set, ReserveGetFn get) {
    set_reserve = set ? set : mmSetReserve;
    get_reserve = get ? get : mmGetReserve;
}

void MemoryReserveResetForTests() {
    MemoryReserveUseForTests(nullptr, nullptr);
    uiReserve::no_memory = 0;
    uiReserve::report_low_memory = kInitialThreshold;
    warning_shown = false;
}
