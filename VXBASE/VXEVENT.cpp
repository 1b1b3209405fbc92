/*
 * Decodes raw window messages for the handlers' event views. The accessors keep nothing between
 * calls, so their order does not matter. Handles become objects through the run-time's association
 * table, and a dynamic cast then narrows them to the wanted class, giving null on a mismatch.
 */
#include "VXBASE/VXEVENT.h"

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXTOP.h"
#include "VXBASE/VXWINASC.h"
#include "VXBASE/vxassert.h"

static const char kModule[] = "VXEVENT";

vxWindow* vxEvent::GetWindow(HWND handle) {
    if (!handle)
        return nullptr;
    return vxRunTime::GetAssociation(handle);
}

vxControl* vxControlEvent::GetControl() const {
    return dynamic_cast<vxControl*>(GetWindow(reinterpret_cast<HWND>(lParam)));
}

char vxKeyEvent::ASCIIchar() const {
    return message == WM_CHAR ? static_cast<char>(wParam & 0xFF) : 0;
}

// The halves of lParam are signed 16-bit coordinates.
static prPoint SignedPoint(LPARAM lParam) {
    // The cast to short restores the sign: a low word of 0xFFFB is 65531 unsigned but gives -5
    // here.
    return prPoint(static_cast<short>(lParam & 0xFFFF),
                   static_cast<short>((lParam >> 16) & 0xFFFF));
}

prPoint vxMouseEvent::Where() const {
    return SignedPoint(lParam);
}

prPoint vxNCMouseEvent::Where() const {
    return SignedPoint(lParam);
}

// Presses, releases and double clicks are known from the message itself, because wParam no longer
// holds MK_LBUTTON on a release; only a move has to look at the flags.
int vxMouseEvent::IsLButton() const {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            return 1;
        case WM_MOUSEMOVE:
            return (wParam & MK_LBUTTON) != 0;
        default:
            return 0;
    }
}

int vxMouseEvent::IsRButton() const {
    switch (message) {
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            return 1;
        case WM_MOUSEMOVE:
            return (wParam & MK_RBUTTON) != 0;
        default:
            return 0;
    }
}

prRectangle vxExposeEvent::GetExposedArea() const {
    // Stays empty when nothing awaits painting. Ask before BeginPaint, which validates the region.
    RECT r{};
    ::GetUpdateRect(hwnd, &r, FALSE);
    return prRectangle(r.left, r.top, r.right, r.bottom);
}

int vxFocusEvent::GotFocus() const {
    if (message == WM_SETFOCUS)
        return 1;
    if (message == WM_KILLFOCUS)
        return 0;
    // Edit and combo box notification codes have different values, so one switch serves both.
    switch (High(wParam)) {
        case CBN_SETFOCUS:
        case EN_SETFOCUS:
            return 1;
        case CBN_KILLFOCUS:
        case EN_KILLFOCUS:
            return 0;
        default:
            NativeAssert("cFALSE", kModule, __LINE__);
            return 0;
    }
}

int vxMenuInitEvent::GetIndex() const {
    // A nonzero high word marks the window menu, which gets no index.
    if (message == WM_INITMENUPOPUP && High(lParam) == 0)
        return static_cast<int>(Low(lParam));
    return -1;
}

vxChildWindow* vxChildMsgEvent::GetChildWindow() const {
    return dynamic_cast<vxChildWindow*>(GetWindow(reinterpret_cast<HWND>(lParam)));
}
