// fakebrowser: a web browser as the program's browser hand-off sees one. It
// serves the DDE topic WWW_OpenURL under the service named by
// KV_FAKEBROWSER_SERVICE (default KVFAKEBROWSER) and appends to the file
// named by KV_FAKEBROWSER_LOG one line with its own command line
// ("start ...") and one line per address it is asked to open ("open ...").
// It ends after the first address, or after 20 seconds without one. Given
// arguments (the shell starting it with an address), it only logs its
// command line and ends.
#include <windows.h>
// clang-format off
#include <ddeml.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

DWORD instance = 0;
bool opened = false;

void Log(const std::string& line) {
    const char* path = std::getenv("KV_FAKEBROWSER_LOG");
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string Text(HSZ handle) {
    char text[256] = "";
    ::DdeQueryStringA(instance, handle, text, sizeof text, CP_WINANSI);
    return text;
}

HDDEDATA CALLBACK Serve(UINT type, UINT, HCONV, HSZ topic, HSZ, HDDEDATA data, ULONG_PTR,
                        ULONG_PTR) {
    switch (type) {
        case XTYP_CONNECT:
            return reinterpret_cast<HDDEDATA>(
                static_cast<ULONG_PTR>(::lstrcmpiA(Text(topic).c_str(), "WWW_OpenURL") == 0));
        case XTYP_EXECUTE: {
            char address[2048] = "";
            const DWORD size =
                ::DdeGetData(data, reinterpret_cast<LPBYTE>(address), sizeof address - 1, 0);
            address[size < sizeof address ? size : sizeof address - 1] = '\0';
            Log(std::string("open ") + address);
            opened = true;
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
        }
        default:
            return nullptr;
    }
}

}  // namespace

int main(int argc, char**) {
    Log(std::string("start ") + ::GetCommandLineA());
    if (argc > 1)
        return 0;
    const char* name = std::getenv("KV_FAKEBROWSER_SERVICE");
    const std::string serviceName = name && *name ? name : "KVFAKEBROWSER";
    if (::DdeInitializeA(&instance, Serve,
                         CBF_FAIL_ADVISES | CBF_FAIL_POKES | CBF_FAIL_REQUESTS |
                             CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS,
                         0) != DMLERR_NO_ERROR)
        return 1;
    HSZ service = ::DdeCreateStringHandleA(instance, serviceName.c_str(), CP_WINANSI);
    ::DdeNameService(instance, service, nullptr, DNS_REGISTER);
    const DWORD start = ::GetTickCount();
    DWORD openedAt = 0;
    // A little longer once the address came, so that its answer and the
    // client's disconnect are handled.
    while (::GetTickCount() - start < 20000 && !(opened && ::GetTickCount() - openedAt > 500)) {
        if (opened && !openedAt)
            openedAt = ::GetTickCount();
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    ::DdeNameService(instance, service, nullptr, DNS_UNREGISTER);
    ::DdeFreeStringHandle(instance, service);
    ::DdeUninitialize(instance);
    return opened ? 0 : 2;
}
