/*
 * Keeps the standing memory reserve at its size and tells the user when it cannot be had. The
 * periodic check asks for less and less until a size is granted, then compares that with a
 * class-wide threshold that moves with the results, so the same shortage is reported once and not
 * at each check. Warnings raised here share one flag, which makes the check return at once while a
 * box is open.
 */
#include "app/frame/reserve.h"

#include <windows.h>

#include "VXBASE/VXWINASC.h"
#include "app/frame/appstart.h"
#include "app/frame/msgbox.h"
#include "app/frame/uiapp.h"
#include "resources/app_res.h"

namespace {

// No reserve at or below this size is asked for.
constexpr u32 kSmallestReserve = 20480;
// Hysteresis of the low-memory threshold, in kilobytes.
constexpr int kThresholdMargin = 20;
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

MemoryReserve::MemoryReserve(unsigned kilobytes) : ceReserve(kilobytes) {
    if (!obtained && report)
        Warn(IDS_APP_RESERVE_REFUSED, kMsgError);
}

void MemoryReserveCheck(uiReserve*, unsigned kilobytes) {
    // Returning here leaves no_memory set, so a later call still clears it.
    if (warning_shown || vxRunTime::GetDialogCreateWindow())
        return;
    if (uiReserve::no_memory) {
        uiReserve::no_memory = 0;
        uiReserve::report_low_memory = 0;
    }
    if (kilobytes == 0)
        return;
    const u32 current = ceReserveCurrent();
    const u32 wanted = kilobytes * 1024u;
    if (current == wanted)
        return;
    u32 size = wanted;
    // For 250 KB the sizes tried are 256000, 170666, 113777 and so on down to 22474 bytes; 14982
    // is under the floor and ends the loop unasked.
    while (size > kSmallestReserve) {
        if (ceReserveSet(size))
            break;
        size = static_cast<u32>(2ull * size / 3);
    }
    const int got = static_cast<int>(size / 1024);
    const int request = static_cast<int>(kilobytes);
    if (got < request && got < uiReserve::report_low_memory) {
        // With a threshold of 100 and 74 KB had, the user is warned and the threshold drops to 54.
        // It rises again only when more than 74 KB is had: 111 KB makes it 91.
        uiReserve::report_low_memory = got > kThresholdMargin ? got - kThresholdMargin : 0;
        Warn(2 * got > request ? IDS_APP_RESERVE_PART : IDS_APP_RESERVE_LOW, kMsgWarning);
    }
    if (got > uiReserve::report_low_memory + kThresholdMargin)
        uiReserve::report_low_memory = got - kThresholdMargin;
}

void MemoryReserveUseForTests(ReserveSetFn set, ReserveGetFn get) {
    ceReserveUseFunctions(set, get);
}

void MemoryReserveResetForTests() {
    ceReserveResetForTests();
    warning_shown = false;
}
