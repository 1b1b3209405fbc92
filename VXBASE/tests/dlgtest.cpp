/*
 * Answers message boxes from a hook on the calling thread, so that a test is not held up by them.
 * The BoxWatcher constructor stores itself in a shared pointer and installs the hook; CbtProc then
 * records a box's caption, text and owner there and posts the answer. Pointer and hook handle
 * exist once, so watchers must not overlap in time. TempFile is separate and ties a file on disk
 * to an object's lifetime.
 */
#include "VXBASE/tests/dlgtest.h"

#include <cstdio>

namespace vxtest {

static BoxWatcher* watcher = nullptr;
static HHOOK cbtHook = nullptr;

static BOOL CALLBACK CollectStatic(HWND child, LPARAM out) {
    char name[16] = "";
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Static") != 0)
        return TRUE;
    char text[512] = "";
    GetWindowTextA(child, text, sizeof text);
    auto* s = reinterpret_cast<std::string*>(out);
    if (text[0])
        *s += text;
    return TRUE;
}

// A message box: a dialog of no object of ours whose text item exists.
static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && watcher) {
        HWND h = reinterpret_cast<HWND>(wParam);
        char name[16] = "";
        GetClassNameA(h, name, sizeof name);
        if (lstrcmpA(name, "#32770") == 0 && !vxRunTime::GetAssociation(h) &&
            (GetDlgItem(h, 0xFFFF) || GetDlgItem(h, 100))) {
            char caption[256] = "";
            GetWindowTextA(h, caption, sizeof caption);
            std::string text;
            EnumChildWindows(h, CollectStatic, reinterpret_cast<LPARAM>(&text));
            watcher->boxes.push_back(std::string(caption) + "|" + text);
            watcher->owners.push_back(GetWindow(h, GW_OWNER));
            // Posted, not sent: the box is still being activated here, and its own message loop
            // takes the command afterwards.
            PostMessageA(h, WM_COMMAND, static_cast<WPARAM>(watcher->answer), 0);
        }
    }
    return CallNextHookEx(cbtHook, code, wParam, lParam);
}

BoxWatcher::BoxWatcher(int a) : answer(a) {
    watcher = this;
    cbtHook = SetWindowsHookExA(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

BoxWatcher::~BoxWatcher() {
    UnhookWindowsHookEx(cbtHook);
    cbtHook = nullptr;
    watcher = nullptr;
}

TempFile::TempFile(const std::string& name, const std::string& content) {
    char dir[MAX_PATH] = "";
    GetTempPathA(sizeof dir, dir);
    // The process id keeps test processes running side by side from sharing a file.
    path = std::string(dir) + std::to_string(GetCurrentProcessId()) + "_" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
}

TempFile::~TempFile() {
    DeleteFileA(path.c_str());
}

}  // namespace vxtest
