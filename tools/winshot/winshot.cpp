// winshot: waits for a main window whose caption holds a text, keeps its
// picture as a 24-bit BMP, then closes the program it belongs to as a user
// would (the close box, then OK on the question it asks). scripts/run.sh
// uses it to show what the program did when there is no display to look at.
//
//   winshot <window class> <caption text> <picture.bmp> [seconds]
//
// Exit codes: 0 the picture was kept and the program closed; 1 no such
// window came in time; 2 the picture could not be written; 3 the program
// did not close.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/testsupport/winpicture.h"

namespace {

struct Search {
    const char* cls;
    const char* text;
    HWND found = nullptr;
};

BOOL CALLBACK FindMain(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char cls[64] = "", caption[512] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    ::GetWindowTextA(window, caption, sizeof caption);
    if (::IsWindowVisible(window) && std::strcmp(cls, search->cls) == 0 &&
        std::strstr(caption, search->text)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct Boxes {
    DWORD process;
    HWND box = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
    auto* boxes = reinterpret_cast<Boxes*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    char cls[64] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    if (process == boxes->process && ::IsWindowVisible(window) && std::strcmp(cls, "#32770") == 0) {
        boxes->box = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: winshot <window class> <caption text> <picture.bmp> [seconds]\n");
        return 1;
    }
    const DWORD seconds = argc > 4 ? static_cast<DWORD>(std::atoi(argv[4])) : 120;
    Search search{argv[1], argv[2]};
    const ULONGLONG giveUp = ::GetTickCount64() + seconds * 1000ull;
    while (!search.found && ::GetTickCount64() < giveUp) {
        ::EnumWindows(FindMain, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            ::Sleep(250);
    }
    if (!search.found) {
        std::fprintf(stderr, "winshot: no window \"%s\" with \"%s\" in its caption came\n", argv[1],
                     argv[2]);
        return 1;
    }
    HWND main = search.found;
    DWORD process = 0;
    ::GetWindowThreadProcessId(main, &process);
    // Let it paint, then bring it forward and take the picture.
    ::Sleep(1500);
    ::SetForegroundWindow(main);
    ::RedrawWindow(main, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_UPDATENOW);
    ::Sleep(500);
    const bool saved = kvtest::WriteWindowPicture(main, argv[3]).written;
    ::PostMessageA(main, WM_CLOSE, 0, 0);
    const ULONGLONG closing = ::GetTickCount64() + 30000;
    while (::IsWindow(main) && ::GetTickCount64() < closing) {
        Boxes boxes{process};
        ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&boxes));
        if (boxes.box)
            ::PostMessageA(boxes.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(boxes.box, IDOK)));
        ::Sleep(250);
    }
    if (!saved)
        return 2;
    return ::IsWindow(main) ? 3 : 0;
}
