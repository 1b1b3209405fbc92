/*
 * Registers a control's window class on first use, and wraps a control's painting so that its
 * device draws on the paint's context.
 */
#include "outside/text/tdwinpaint.h"

int tdRegisterControlClass(const char* className) {
    WNDCLASSA wc{};
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    if (::GetClassInfoA(module, className, &wc))
        return 1;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = module;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = className;
    // A class that turns out to exist already counts as success.
    return ::RegisterClassA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void tdPaintControl(HWND hwnd, tdWinDevice* device,
                    const std::function<bool(const prRectangle& area)>& redraw) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    if (device) {
        prRectangle area(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
        device->SetPaintDC(dc);
        if (!redraw(area)) {
            tdActivateDevice active(*device);
            device->FillRect(device->GetArea(), tdColour(::GetSysColor(COLOR_WINDOW)));
        }
        // The context ends with EndPaint, so the device must let go of it first.
        device->SetPaintDC(nullptr);
    }
    ::EndPaint(hwnd, &ps);
}
