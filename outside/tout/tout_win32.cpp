/*
 * Installs a message hook on the calling thread that reports keyboard and mouse input to
 * toNoteInput.
 */
#include <windows.h>

#include "outside/tout/tout.h"

namespace {

HHOOK hook = nullptr;

// Every message the thread takes from its queue passes here.
LRESULT CALLBACK InputHook(int code, WPARAM wParam, LPARAM lParam) {
    // A message that is only peeked at stays queued and would count again when it is removed.
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && toIsInputMessage(msg->message))
            toNoteInput();
    }
    return ::CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

void toHookInput(bool on) {
    if (on && !hook)
        hook = ::SetWindowsHookExA(WH_GETMESSAGE, InputHook, nullptr, ::GetCurrentThreadId());
    if (!on && hook) {
        ::UnhookWindowsHookEx(hook);
        hook = nullptr;
    }
}
