// ddeclient: connects to a DDE service and topic, sends one execute command
// and reports what the server answered, as another program driving ours
// would. With a hold time it keeps the conversation open that long after the
// answer (a second client can then try its luck meanwhile).
//
//   ddeclient <service> <topic> <command> [hold milliseconds]
//
// The command is sent as it stands; "\xHH" in it stands for the byte HH, so
// that tests can send bytes a command line cannot carry.
//
// Exit codes: 0 the execute was acknowledged; 1 no conversation (the
// service or topic refused); 2 the execute was not processed; 3 bad usage or
// DDEML would not start.
#include <windows.h>
// clang-format off
#include <ddeml.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/runtime/util.h"

namespace {

HDDEDATA CALLBACK IgnoreTransactions(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    return nullptr;
}

// The command with its "\xHH" escapes turned into bytes.
std::string Unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'x' && HexDigitValue(p[2]) >= 0 && HexDigitValue(p[3]) >= 0) {
            out += static_cast<char>(HexDigitValue(p[2]) * 16 + HexDigitValue(p[3]));
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

// Runs the messages that arrive while the conversation is held.
void Hold(DWORD milliseconds) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < milliseconds) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: ddeclient <service> <topic> <command> [hold ms]\n");
        return 3;
    }
    DWORD instance = 0;
    if (::DdeInitializeA(&instance, IgnoreTransactions, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR)
        return 3;
    HSZ service = ::DdeCreateStringHandleA(instance, argv[1], CP_WINANSI);
    HSZ topic = ::DdeCreateStringHandleA(instance, argv[2], CP_WINANSI);
    HCONV conversation = ::DdeConnect(instance, service, topic, nullptr);
    ::DdeFreeStringHandle(instance, service);
    ::DdeFreeStringHandle(instance, topic);
    int status = 1;
    if (conversation) {
        const std::string command = Unescape(argv[3]);
        DWORD result = 0;
        HDDEDATA answer =
            ::DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(command.c_str())),
                                   static_cast<DWORD>(command.size() + 1), conversation, nullptr,
                                   CF_TEXT, XTYP_EXECUTE, 5000, &result);
        status = answer ? 0 : 2;
        if (argc > 4)
            Hold(static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)));
        ::DdeDisconnect(conversation);
    }
    ::DdeUninitialize(instance);
    std::printf("%d\n", status);
    return status;
}
