// Pictures of windows as the screen shows them, which the Windows tests keep
// as build artifacts (and winshot takes of the program): the pixels of the
// window's rectangle read from the screen and written as a 24-bit BMP.
// Windows side only.
#pragma once

#include <windows.h>

#include <string>

namespace kvtest {

// What SaveWindowPicture answers.
struct WindowPicture {
    bool written = false;  // the whole file was written
    bool varied = false;   // the picture holds more than one colour
    unsigned width = 0;
    unsigned height = 0;
};

// Writes the picture of the window's screen rectangle, as the screen shows
// it now, to path (a window of another process too).
inline WindowPicture WriteWindowPicture(HWND window, const std::string& path) {
    WindowPicture result;
    RECT area;
    if (!::GetWindowRect(window, &area))
        return result;
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return result;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP picture = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (picture) {
        HGDIOBJ old = ::SelectObject(memory, picture);
        copied = ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;
        ::GdiFlush();
        ::SelectObject(memory, old);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    if (copied) {
        const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
        const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
        BITMAPFILEHEADER header{};
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof header + sizeof info.bmiHeader;
        header.bfSize = header.bfOffBits + imageBytes;
        HANDLE file =
            ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD a = 0, b = 0, c = 0;
            ::WriteFile(file, &header, sizeof header, &a, nullptr);
            ::WriteFile(file, &info.bmiHeader, sizeof info.bmiHeader, &b, nullptr);
            ::WriteFile(file, bits, imageBytes, &c, nullptr);
            ::CloseHandle(file);
            result.written = a == sizeof header && b == sizeof info.bmiHeader && c == imageBytes;
        }
        const auto* p = static_cast<const unsigned char*>(bits);
        for (DWORD i = 3; i < imageBytes && !result.varied; ++i)
            result.varied = p[i] != p[0];
        result.width = static_cast<unsigned>(width);
        result.height = static_cast<unsigned>(height);
    }
    if (picture)
        ::DeleteObject(picture);
    return result;
}

// Repaints the window with its frame and children, dispatches what the
// repaint queued, and writes its picture to path.
inline WindowPicture SaveWindowPicture(HWND window, const std::string& path) {
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return WriteWindowPicture(window, path);
}

}  // namespace kvtest
