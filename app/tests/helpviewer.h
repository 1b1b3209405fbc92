// Wine's help viewer read as the user sees it: whether it shows, the title
// of the topic it shows (the topic's first line), whether it is in front;
// and keys typed as the user types them, into whatever has the focus.
#pragma once

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace helpviewer {

inline constexpr const char* kViewerClass = "MS_WINHELP";

// The help viewer's window, while it shows.
inline HWND Viewer() {
    HWND viewer = ::FindWindowA(kViewerClass, nullptr);
    return viewer && ::IsWindowVisible(viewer) ? viewer : nullptr;
}

inline BOOL CALLBACK FindTopicText(HWND child, LPARAM found) {
    char cls[64] = "";
    ::GetClassNameA(child, cls, sizeof cls);
    if (::IsWindowVisible(child) && std::strncmp(cls, "RichEdit", 8) == 0) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

// The control showing the topic's text (null when none shows).
inline HWND TopicControl() {
    HWND viewer = Viewer();
    HWND text = nullptr;
    if (viewer)
        ::EnumChildWindows(viewer, FindTopicText, reinterpret_cast<LPARAM>(&text));
    return text;
}

// The text of the topic the viewer shows ("" when none shows).
inline std::string TopicText() {
    HWND text = TopicControl();
    if (!text)
        return "";
    char buffer[2048] = "";
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(text, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                          SMTO_ABORTIFHUNG, 5000, &answer);
    return buffer;
}

// Whether the viewer shows the topic: its title is the topic's first line.
inline bool ShowsTopic(const std::string& title) {
    const std::string shown = TopicText();
    return shown.rfind(title + "\r", 0) == 0 || shown == title;
}

// Waits (at most 30 seconds) until the viewer shows the topic.
inline bool WaitForTopic(const std::string& title) {
    for (int i = 0; i < 300 && !ShowsTopic(title); ++i)
        ::Sleep(100);
    return ShowsTopic(title);
}

// Whether the viewer comes in front (within five seconds).
inline bool InFront() {
    for (int i = 0; i < 50; ++i) {
        if (Viewer() && ::GetForegroundWindow() == Viewer())
            return true;
        ::Sleep(100);
    }
    return false;
}

// Closes every viewer window (the next help request opens a new one).
inline void CloseViewers() {
    while (HWND viewer = ::FindWindowA(kViewerClass, nullptr)) {
        ::PostMessageA(viewer, WM_CLOSE, 0, 0);
        for (int i = 0; i < 50 && ::IsWindow(viewer); ++i)
            ::Sleep(100);
        if (::IsWindow(viewer))
            break;
    }
}

// Keys pressed and let go one after the other, into the foreground
// window's focus, as the keyboard gives them.
inline void PressKeys(std::initializer_list<WORD> keys) {
    for (WORD key : keys) {
        for (DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = key;
            in.ki.dwFlags = flags;
            ::SendInput(1, &in, sizeof in);
        }
        ::Sleep(300);
    }
}

// The window that has the keyboard focus in the window's thread (another
// process's too).
inline HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    return thread && ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

}  // namespace helpviewer
