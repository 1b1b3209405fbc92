// winshot: waits for a main window whose caption holds a text, keeps its
// picture as a 24-bit BMP, then closes the program it belongs to as a user
// would (the close box, then OK on the question it asks). scripts/run.sh
// uses it to show what the program did when there is no display to look at.
//
//   winshot <window class> <caption text> <picture.bmp> [seconds] [control id]
//
// With a control id the picture waits for the screen that holds it: the
// database title dialog, which follows every open, is answered with OK;
// once the control shows in the main window and no dialog is up, the
// program has to go idle and two pictures in a row have to be the same
// (so that what the screen paints is in it). A dialog of another kind is
// what the program has to say: its picture is kept instead, and its texts
// are written to the standard error.
//
// Exit codes: 0 the picture was kept and the program closed; 1 no such
// window (or screen) came in time; 2 the picture could not be written; 3
// the program did not close; 4 the program showed another dialog (its
// picture kept).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/testsupport/winpicture.h"

namespace {

// The title page control of the database title dialog.
constexpr int kTitlePage = 5883;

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

// A visible dialog of the process, or null.
HWND DialogOf(DWORD process) {
    Boxes boxes{process};
    ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&boxes));
    return boxes.box;
}

struct Finding {
    int id;
    HWND found = nullptr;
};

BOOL CALLBACK FindControl(HWND window, LPARAM param) {
    auto* finding = reinterpret_cast<Finding*>(param);
    if (::GetDlgCtrlID(window) == finding->id && ::IsWindowVisible(window)) {
        finding->found = window;
        return FALSE;
    }
    return TRUE;
}

// Whether a control with the id shows anywhere inside the window.
bool ControlShows(HWND window, int id) {
    Finding finding{id};
    ::EnumChildWindows(window, FindControl, reinterpret_cast<LPARAM>(&finding));
    return finding.found != nullptr;
}

BOOL CALLBACK PrintText(HWND window, LPARAM) {
    char text[1024] = "";
    ::GetWindowTextA(window, text, sizeof text);
    char cls[64] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    if (text[0] && ::IsWindowVisible(window) && _stricmp(cls, "Button") != 0)
        std::fprintf(stderr, "  %s\n", text);
    return TRUE;
}

std::string ReadWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the program has handled what it was sent and waits for input.
void Settle(HANDLE process) {
    if (process)
        ::WaitForInputIdle(process, 10000);
}

// Keeps the picture of the window once the screen shows it whole: the
// window repainted, the program idle again, and the picture the same as the
// one before it. Answers whether a picture was written.
bool KeepSettledPicture(HWND window, HANDLE process, const char* path, ULONGLONG giveUp) {
    std::string last;
    for (;;) {
        ::RedrawWindow(window, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_UPDATENOW);
        Settle(process);
        if (!kvtest::WriteWindowPicture(window, path).written)
            return false;
        std::string now = ReadWhole(path);
        if ((!last.empty() && now == last) || ::GetTickCount64() > giveUp)
            return true;
        last = std::move(now);
    }
}

// Answers a dialog with its OK button.
void PressOk(HWND box) {
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
}

// Closes the main window and answers the quit question with OK.
bool CloseProgram(HWND main, DWORD process) {
    ::PostMessageA(main, WM_CLOSE, 0, 0);
    const ULONGLONG closing = ::GetTickCount64() + 30000;
    while (::IsWindow(main) && ::GetTickCount64() < closing) {
        if (HWND box = DialogOf(process))
            PressOk(box);
        ::Sleep(250);
    }
    return !::IsWindow(main);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: winshot <window class> <caption text> <picture.bmp> [seconds] "
                     "[control id]\n");
        return 1;
    }
    const DWORD seconds = argc > 4 ? static_cast<DWORD>(std::atoi(argv[4])) : 120;
    const int control = argc > 5 ? std::atoi(argv[5]) : 0;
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
    HANDLE handle = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process);
    HWND shown = main;  // the window whose picture is kept
    int status = 0;
    if (control != 0) {
        // The screen: the title dialog answered, the control shown, no
        // dialog up. Another dialog is what the program has to say.
        bool ready = false;
        while (!ready && status == 0 && ::GetTickCount64() < giveUp) {
            if (HWND box = DialogOf(process)) {
                if (::GetDlgItem(box, kTitlePage)) {
                    Settle(handle);
                    PressOk(box);
                } else {
                    std::fprintf(stderr, "winshot: the program shows a dialog instead:\n");
                    PrintText(box, 0);
                    ::EnumChildWindows(box, PrintText, 0);
                    shown = box;
                    status = 4;
                }
            } else {
                ready = ControlShows(main, control);
            }
            if (!ready && status == 0)
                ::Sleep(100);
        }
        if (!ready && status == 0) {
            std::fprintf(stderr, "winshot: control %d did not show in the window in time\n",
                         control);
            status = 1;
        }
    }
    ::SetForegroundWindow(shown);
    const bool saved = KeepSettledPicture(shown, handle, argv[3], giveUp + 30000);
    if (shown != main)
        PressOk(shown);
    const bool closed = CloseProgram(main, process);
    if (handle)
        ::CloseHandle(handle);
    if (status != 0)
        return status;
    if (!saved)
        return 2;
    return closed ? 0 : 3;
}
