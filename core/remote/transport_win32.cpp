// Socket calls over Windows Sockets 1.1: "WSOCK32.DLL" is loaded at run time
// and its 22 functions are bound by their Windows Sockets 1.1 ordinals. Sockets are non-blocking
// (FIONBIO); waits are select() calls of at most one poll slice.
#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <cstring>

#include "core/remote/netsock.h"
#include "core/remote/transport.h"
#include "core/runtime/error.h"
#include "core/runtime/startup.h"

namespace {

// The functions, with their ordinals.
struct WinsockFunctions {
    // PASCAL means stdcall on 32-bit Windows, where the callee removes the arguments. A lookup by
    // ordinal cannot check a signature, so a wrong parameter list would still bind and then upset
    // the stack at the call.
    int(PASCAL* bind)(SOCKET, const sockaddr*, int);                      // 2
    int(PASCAL* closesocket)(SOCKET);                                     // 3
    int(PASCAL* connect)(SOCKET, const sockaddr*, int);                   // 4
    int(PASCAL* getsockname)(SOCKET, sockaddr*, int*);                    // 6
    u_long(PASCAL* htonl)(u_long);                                        // 8
    u_short(PASCAL* htons)(u_short);                                      // 9
    unsigned long(PASCAL* inet_addr)(const char*);                        // 10
    char*(PASCAL* inet_ntoa)(in_addr);                                    // 11
    int(PASCAL* ioctlsocket)(SOCKET, long, u_long*);                      // 12
    u_short(PASCAL* ntohs)(u_short);                                      // 15
    int(PASCAL* recv)(SOCKET, char*, int, int);                           // 16
    int(PASCAL* select)(int, fd_set*, fd_set*, fd_set*, const timeval*);  // 18
    int(PASCAL* send)(SOCKET, const char*, int, int);                     // 19
    SOCKET(PASCAL* socket)(int, int, int);                                // 23
    hostent*(PASCAL* gethostbyname)(const char*);                         // 52
    int(PASCAL* gethostname)(char*, int);                                 // 57
    FARPROC(PASCAL* WSASetBlockingHook)(FARPROC);                         // 109
    int(PASCAL* WSAUnhookBlockingHook)();                                 // 110
    int(PASCAL* WSAGetLastError)();                                       // 111
    int(PASCAL* WSAStartup)(WORD, WSADATA*);                              // 115
    int(PASCAL* WSACleanup)();                                            // 116
    // FD_ISSET expands to a call of this function, so it is bound like the others and called by
    // name in the wait functions.
    int(PASCAL* WSAFDIsSet)(SOCKET, fd_set*);                             // 151
};

// Non-null between a successful Startup and Cleanup, which uses it to tell whether there is
// anything to undo.
HMODULE gLibrary = nullptr;
WinsockFunctions gWs{};

// The blocking hook: the core's idle function. A trap jump must not unwind
// through the sockets library; it is kept and raised again in our frames.
BOOL PASCAL BlockingHook() {
    TrapBoundary::Run([] { NativeBlockingHook(); });
    // FALSE says no more work is pending, so the library goes back to check whether the blocking
    // call has finished. TRUE would make it call the hook again at once.
    return FALSE;
}

// MAKEINTRESOURCEA packs the ordinal into the name argument, which makes GetProcAddress look up by
// number instead of by text.
template <typename Fn>
bool Bind(Fn* slot, int ordinal) {
    *slot = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(gLibrary, MAKEINTRESOURCEA(ordinal))));
    return *slot != nullptr;
}

// The chain stops at the first function that is missing and leaves the later slots null. Startup
// then discards the whole table through Unload, so a partly bound one is not used.
bool BindAll() {
    return Bind(&gWs.bind, 2) && Bind(&gWs.closesocket, 3) && Bind(&gWs.connect, 4) &&
           Bind(&gWs.getsockname, 6) && Bind(&gWs.htonl, 8) && Bind(&gWs.htons, 9) &&
           Bind(&gWs.inet_addr, 10) && Bind(&gWs.inet_ntoa, 11) && Bind(&gWs.ioctlsocket, 12) &&
           Bind(&gWs.ntohs, 15) && Bind(&gWs.recv, 16) && Bind(&gWs.select, 18) &&
           Bind(&gWs.send, 19) && Bind(&gWs.socket, 23) && Bind(&gWs.gethostbyname, 52) &&
           Bind(&gWs.gethostname, 57) && Bind(&gWs.WSASetBlockingHook, 109) &&
           Bind(&gWs.WSAUnhookBlockingHook, 110) && Bind(&gWs.WSAGetLastError, 111) &&
           Bind(&gWs.WSAStartup, 115) && Bind(&gWs.WSACleanup, 116) && Bind(&gWs.WSAFDIsSet, 151);
}

// Handles a library that did not load as well as a partly bound one. Clearing the table matters
// because its pointers lead into code that FreeLibrary may have unmapped.
void Unload() {
    if (gLibrary != nullptr)
        ::FreeLibrary(gLibrary);
    gLibrary = nullptr;
    gWs = WinsockFunctions{};
}

// Answers 0 on success and 1 on failure. The description buffer receives the library's own
// description or the reason for the failure, and a failing path first undoes the steps already
// taken.
int Startup(char* description, u32 size) {
    // Keeps Windows from showing a critical-error dialog during the load. The previous mode is put
    // back right after it, as the setting covers the whole process.
    UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
    gLibrary = ::LoadLibraryA("WSOCK32.DLL");
    ::SetErrorMode(previous);
    if (gLibrary == nullptr || !BindAll()) {
        Unload();
        std::snprintf(description, size, "WINSOCK.DLL not found");
        return 1;
    }
    WSADATA data{};
    int error = gWs.WSAStartup(MAKEWORD(1, 1), &data);
    // A failed WSAStartup does not count as a start, so WSACleanup must not be called here.
    if (error != 0) {
        Unload();
        std::snprintf(description, size, "Cannot initialise WINSOCK.DLL (error %d)", error);
        return 1;
    }
    // Sockets are non-blocking, but gethostbyname and a select with a timeout still wait; the hook
    // lets the core's idle work run meanwhile.
    gWs.WSASetBlockingHook(reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&BlockingHook)));
    // wVersion is the version agreed on for this process, not the highest one supported, so a
    // newer library that accepts the request also reports 1.1. The major number is in the low
    // byte.
    if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
        std::snprintf(description, size, "WINSOCK.DLL is version %d.%d; %d.%d or later required",
                      LOBYTE(data.wVersion), HIBYTE(data.wVersion), 1, 1);
        // Unhooking and cleanup are called through the table, so both must come before Unload
        // clears it.
        gWs.WSAUnhookBlockingHook();
        gWs.WSACleanup();
        Unload();
        return 1;
    }
    std::snprintf(description, size, "%s", data.szDescription);
    return 0;
}

void Cleanup() {
    if (gLibrary == nullptr)
        return;
    gWs.WSAUnhookBlockingHook();
    gWs.WSACleanup();
    Unload();
}

NetSocket Open(int* error) {
    SOCKET s = gWs.socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        *error = gWs.WSAGetLastError();
        return -1;
    }
    u_long on = 1;
    if (gWs.ioctlsocket(s, FIONBIO, &on) != 0) {
        *error = gWs.WSAGetLastError();
        // The error is read before this call because closesocket may replace the library's last
        // error.
        gWs.closesocket(s);
        return -1;
    }
    return static_cast<NetSocket>(s);
}

int BindAny(NetSocket s, int* error) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = gWs.htonl(INADDR_ANY);
    // Port 0 lets the system choose a free port; LocalAddress can read the choice afterwards.
    local.sin_port = 0;
    if (gWs.bind(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
        return NETSOCK_BIND_OK;
    *error = gWs.WSAGetLastError();
    return *error == WSAEADDRINUSE ? NETSOCK_BIND_IN_USE : NETSOCK_BIND_FAILED;
}

// addr is already in network byte order, while port is in host order and is converted here.
// Answers 0 when connected at once, 1 while the attempt is in progress, to be followed with
// ConnectDone, and -1 on failure.
int Connect(NetSocket s, u32 addr, u16 port, int* error) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = addr;
    peer.sin_port = gWs.htons(port);
    if (gWs.connect(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0)
        return 0;
    *error = gWs.WSAGetLastError();
    return *error == WSAEWOULDBLOCK ? 1 : -1;
}

timeval Timeout(u32 ms) {
    timeval t{};
    // 1500 ms becomes 1 second and 500000 microseconds; the remainder keeps tv_usec below one
    // million.
    t.tv_sec = static_cast<long>(ms / 1000);
    t.tv_usec = static_cast<long>(ms % 1000) * 1000;
    return t;
}

void SetOne(fd_set* set, NetSocket s) {
    set->fd_count = 1;
    set->fd_array[0] = static_cast<SOCKET>(s);
}

// Answers the index of a readable socket, -1 when the time ran out, or -2 on an error.
int WaitRead(const NetSocket* sockets, u32 n, u32 ms, int* error) {
    fd_set readable;
    readable.fd_count = 0;
    // fd_array has room for FD_SETSIZE sockets, so the second bound keeps the writes inside it.
    for (u32 i = 0; i < n && i < FD_SETSIZE; ++i)
        readable.fd_array[readable.fd_count++] = static_cast<SOCKET>(sockets[i]);
    timeval t = Timeout(ms);
    int r = gWs.select(0, &readable, nullptr, nullptr, &t);
    if (r == SOCKET_ERROR) {
        *error = gWs.WSAGetLastError();
        // An interrupted wait still answers -2, but with *error 0, so the caller can tell it from
        // a real failure.
        if (*error == WSAEINTR)
            *error = 0;
        return -2;
    }
    // select leaves just the ready sockets in the set. When several are ready, the lowest index is
    // answered.
    for (u32 i = 0; i < n; ++i)
        if (gWs.WSAFDIsSet(static_cast<SOCKET>(sockets[i]), &readable))
            return static_cast<int>(i);
    return -1;
}

int WaitWrite(NetSocket s, u32 ms, int* error) {
    fd_set writable, failed;
    SetOne(&writable, s);
    SetOne(&failed, s);
    timeval t = Timeout(ms);
    int r = gWs.select(0, nullptr, &writable, &failed, &t);
    if (r == SOCKET_ERROR) {
        *error = gWs.WSAGetLastError();
        return -1;
    }
    // The exception set is tested first, so a failed connection is reported as -1 even if the
    // socket is also marked writable.
    if (gWs.WSAFDIsSet(static_cast<SOCKET>(s), &failed))
        return -1;
    return gWs.WSAFDIsSet(static_cast<SOCKET>(s), &writable) ? 1 : 0;
}

// Windows Sockets marks a connection in progress writable once made and puts
// a failed one in the exception set: the same wait as for room to write.
int ConnectDone(NetSocket s, u32 ms, int* error) {
    return WaitWrite(s, ms, error);
}

// Answers the bytes received, 0 when the peer has closed the connection, -2 when nothing has
// arrived yet, and -1 on failure.
i32 Recv(NetSocket s, void* buffer, u32 length, int* error) {
    int r =
        gWs.recv(static_cast<SOCKET>(s), static_cast<char*>(buffer), static_cast<int>(length), 0);
    if (r >= 0)
        return r;
    *error = gWs.WSAGetLastError();
    return *error == WSAEWOULDBLOCK ? -2 : -1;
}

// A non-blocking send may accept fewer bytes than length, so the caller has to send the rest
// itself. -2 means there is no room at present.
i32 Send(NetSocket s, const void* data, u32 length, int* error) {
    int r = gWs.send(static_cast<SOCKET>(s), static_cast<const char*>(data),
                     static_cast<int>(length), 0);
    if (r >= 0)
        return r;
    *error = gWs.WSAGetLastError();
    return *error == WSAEWOULDBLOCK ? -2 : -1;
}

void Close(NetSocket s) {
    // The slot is null once the library has been unloaded, and a late Close then does nothing.
    if (gWs.closesocket != nullptr)
        gWs.closesocket(static_cast<SOCKET>(s));
}

// Fills addr and port only when it answers 1: the address stays in network order and the port is
// turned to host order. 0 means the socket has no IPv4 address.
int LocalAddress(NetSocket s, u32* addr, u16* port) {
    sockaddr_in local{};
    int length = sizeof local;
    if (gWs.getsockname(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    if (local.sin_family != AF_INET)
        return 0;
    *addr = local.sin_addr.s_addr;
    *port = gWs.ntohs(local.sin_port);
    return 1;
}

u32 ParseDotted(const char* text) {
    // inet_addr answers 0xFFFFFFFF for text that is no address, which is also the value of
    // 255.255.255.255.
    return static_cast<u32>(gWs.inet_addr(text));
}

int Resolve(const char* host, u32* addr) {
    hostent* found = gWs.gethostbyname(host);
    if (found == nullptr || found->h_addr_list == nullptr || found->h_addr_list[0] == nullptr)
        return 0;
    // The hostent belongs to the library and a later call may overwrite it, so the first address
    // is copied out now: 4 bytes, in network order.
    std::memcpy(addr, found->h_addr_list[0], 4);
    return 1;
}

void FormatDotted(u32 addr, char* out, u32 size) {
    in_addr in{};
    in.s_addr = addr;
    // The text lies in a buffer owned by the library and has to be copied before the next call.
    const char* text = gWs.inet_ntoa(in);
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

void ErrorText(int error, char* out, u32 size) {
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(error), 0, out, size, nullptr);
    if (n == 0)
        std::snprintf(out, size, "error %d", error);
    // System messages end in a line break, which is cut off here. After the fallback text n is 0
    // and the loop does not run.
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r'))
        out[--n] = '\0';
}

// Entries are matched to the fields of NetSocketOps by position, so the order here must follow the
// structure.
const NetSocketOps kWinsockCalls = {
    Startup, Cleanup, Open,  BindAny,      Connect,     ConnectDone, WaitRead,     WaitWrite,
    Recv,    Send,    Close, LocalAddress, ParseDotted, Resolve,     FormatDotted, ErrorText,
};

}  // namespace

const NetSocketOps& NetSocketPlatform() {
    return kWinsockCalls;
}
