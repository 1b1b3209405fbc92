// Transport: the connection table, addresses and waits over the socket calls.
#include "core/remote/transport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/remote/netsock.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/startup.h"

// Keeps outgoing TCP connections in a fixed table and moves bytes over them with waits cut into
// short slices. NW_ClientInit has to start the sockets library before NW_Call can parse an
// address, connect a bound socket and fill a slot. NW_Write, NW_Read and NW_CStatus then find that
// slot by its handle until NW_Hangup frees it. The file-local g holds the states, the socket call
// table and the wait set, whose members count as live. While the idle function runs between
// slices, a flag in g makes nested NW_Call, NW_Read and NW_Write calls return 0.
NWConnection_t gConnections[NW_MAX_CONNECTIONS];

namespace {

constexpr u32 kBindAttempts = 6;

struct TransportState {
    // State 1 means not initialised and 0 means ready; each initialise function acts only when its
    // own state is 1.
    u32 clientState = 1;
    u32 serverState = 1;
    bool started = false;
    char name[NW_TRANSPORT_NAME_MAX + 1] = {};
    // The sockets of the live connections that reads wait on.
    NetSocket waitSet[NW_WAIT_SET_SIZE] = {};
    u32 waitCount = 0;
    // Set while the idle function runs inside a wait.
    bool idling = false;
    bool callsCopied = false;
    NetSocketOps calls{};
    char errorText[256] = {};
};

TransportState g;

// Undoes the + 1 of the handle: handle 4 is socket 3, and handle 1 is socket 0, which therefore
// never looks like a free slot.
NetSocket SocketOf(u32 handle) {
    return static_cast<NetSocket>(handle) - 1;
}

// Forgets the handles without closing their sockets, so open ones have to be hung up or closed
// beforehand.
void ZeroGlobals() {
    std::memset(gConnections, 0, sizeof gConnections);
    g.waitCount = 0;
}

bool InWaitSet(NetSocket s) {
    for (u32 i = 0; i < g.waitCount; ++i)
        if (g.waitSet[i] == s)
            return true;
    return false;
}

void AddToWaitSet(NetSocket s) {
    if (g.waitCount < NW_WAIT_SET_SIZE && !InWaitSet(s))
        g.waitSet[g.waitCount++] = s;
}

// Fills the gap with the last entry, so order is not kept: removing 5 from {5, 7, 9} leaves {9,
// 7}. One hit is enough because AddToWaitSet admits no duplicates.
void RemoveFromWaitSet(NetSocket s) {
    for (u32 i = 0; i < g.waitCount; ++i) {
        if (g.waitSet[i] != s)
            continue;
        g.waitSet[i] = g.waitSet[--g.waitCount];
        return;
    }
}

// Runs the idle function between poll slices; sockets calls made from it
// fail (see the guards below).
void IdleBetweenSlices() {
    g.idling = true;
    // Clears the flag on leaving the scope, even by an exception; a flag left set would make later
    // connects, reads and writes fail.
    struct Reset {
        ~Reset() { g.idling = false; }
    } reset;
    NativeIdle();
}

// Hundredths of a second on the core clock.
u64 Now() {
    return NativeClock64();
}

// The slice to wait now: at most NW_POLL_SLICE_MS, and never past the
// deadline (in hundredths; UINT64_MAX for none).
u32 Slice(u64 deadline) {
    if (deadline == UINT64_MAX)
        return NW_POLL_SLICE_MS;
    u64 now = Now();
    // Tested before the subtraction, which is unsigned and would wrap to a huge value once the
    // deadline has passed.
    if (now >= deadline)
        return 0;
    // Hundredths times 10 give milliseconds: 3 hundredths left are 30 ms, cut to a 10 ms slice.
    u64 left = (deadline - now) * 10;
    return left < NW_POLL_SLICE_MS ? static_cast<u32>(left) : NW_POLL_SLICE_MS;
}

// Marks the slot disconnected and takes its socket out of the wait set.
void MarkDisconnected(NWConnection_t* c, const char* what) {
    IPC_Debug("SOCK_DISCONN (%s)\n", what);
    c->disconnected = 1;
    // The socket stays open and the slot keeps its handle, so the connection still needs NW_Hangup
    // to release both.
    RemoveFromWaitSet(SocketOf(c->handle));
}

void FormatLocal(NetSocket s, char* out) {
    u32 addr = 0;
    u16 port = 0;
    int kind = NetSocketCalls().localAddress(s, &addr, &port);
    if (kind == 1) {
        char dotted[32];
        NetSocketCalls().formatDotted(addr, dotted, sizeof dotted);
        std::snprintf(out, NW_ADDRESS_SIZE, "/%u/%s/%u", NW_TCPIP, dotted, port);
    } else {
        std::snprintf(out, NW_ADDRESS_SIZE, "/0/unknown/");
    }
}

// A socket bound to any local address, or -1 with the error set.
NetSocket OpenBoundSocket() {
    NetSocketOps& os = NetSocketCalls();
    int error = 0;
    NetSocket s = os.open(&error);
    if (s < 0) {
        SetError(NW_ERR_SOCKET);
        IPC_Debug("socket: %d - %s\n", error, NWErrorString(error));
        return -1;
    }
    for (u32 attempt = 1;; ++attempt) {
        int bound = os.bindAny(s, &error);
        if (bound == NETSOCK_BIND_OK)
            return s;
        // Only a port in use is tried again, after attempts 1 to 5. The sixth busy answer, or any
        // other failure, closes the socket so that it does not leak.
        if (bound == NETSOCK_BIND_IN_USE && attempt < kBindAttempts) {
            std::fprintf(stderr, "Server port (%i) is busy, waiting...\n", 0);
            continue;
        }
        IPC_Debug("bind: %d - %s\n", error, NWErrorString(error));
        os.close(s);
        SetError(NW_ERR_SOCKET);
        return -1;
    }
}

// Waits for a connection in progress, at most 15 seconds on the core clock.
bool AwaitConnection(NetSocket s) {
    NetSocketOps& os = NetSocketCalls();
    u64 deadline = Now() + NW_CONNECT_LIMIT_CS;
    for (;;) {
        int error = 0;
        int done = os.connectDone(s, Slice(deadline), &error);
        if (done == 1)
            return true;
        if (done < 0)
            return false;
        if (Now() >= deadline)
            return false;
        IdleBetweenSlices();
    }
}

}  // namespace

// ---- the live socket calls --------------------------------------------------------------

NetSocketOps& NetSocketCalls() {
    // The platform table is copied on first use and callers get a reference to the copy, so
    // replaced entries apply to later calls here.
    if (!g.callsCopied) {
        g.calls = NetSocketPlatform();
        g.callsCopied = true;
    }
    return g.calls;
}

// ---- start and stop ---------------------------------------------------------------------

u32 GetClientState() {
    return g.clientState;
}
void SetClientState(u32 state) {
    g.clientState = state;
}
u32 GetServerState() {
    return g.serverState;
}
void SetServerState(u32 state) {
    g.serverState = state;
}

// Client and server share one table, so both states drop to 0 together and a following server
// initialise does not clear it again.
u32 StandardClientInitialise() {
    if (g.clientState == 1) {
        ZeroGlobals();
        g.clientState = 0;
        g.serverState = 0;
    }
    return g.clientState;
}

u32 StandardServerInitialise() {
    if (g.serverState == 1) {
        ZeroGlobals();
        g.clientState = 0;
        g.serverState = 0;
    }
    return g.serverState;
}

void NW_ClientInit() {
    StandardClientInitialise();
    // Keeps the library from being started twice. A failed start leaves the flag false, so a later
    // call tries again.
    if (g.started)
        return;
    char description[NW_TRANSPORT_NAME_MAX + 1] = {};
    if (NetSocketCalls().startup(description, sizeof description) != 0) {
        SetError(NW_ERR_SOCKET);
        IPC_LogMsg(0, "%s", description);
        return;
    }
    g.started = true;
    SetTransportName(description);
}

void StandardClientTerminate() {
    for (NWConnection_t& c : gConnections)
        if (c.handle != 0)
            NW_Hangup(c.handle);
    g.clientState = 1;
    g.serverState = 1;
}

void StandardServerTerminate() {
    StandardClientTerminate();
}

void NW_ClientTerm() {
    StandardClientTerminate();
    if (g.started) {
        NetSocketCalls().cleanup();
        g.started = false;
    }
}

// ---- addresses ------------------------------------------------------------------------------

int NW_SplitAddress(const char* address, char* label, i32* transport, char* host, char* port) {
    if (address == nullptr)
        return 0;
    const char* slash1 = std::strchr(address, '/');
    if (slash1 == nullptr || slash1 - address > 9)
        return 0;
    const char* slash2 = std::strchr(slash1 + 1, '/');
    if (slash2 == nullptr)
        return 0;
    const char* hostStart = slash2 + 1;
    const char* slash3 = std::strchr(hostStart, '/');
    size_t hostLength =
        slash3 != nullptr ? static_cast<size_t>(slash3 - hostStart) : std::strlen(hostStart);
    const char* portStart = slash3 != nullptr ? slash3 + 1 : "";
    size_t portLength = std::strlen(portStart);
    // Leaves room for the terminators in the 64-byte outputs, and comes before the first copy so
    // that a malformed address leaves the outputs untouched.
    if (hostLength >= 64 || portLength >= 64)
        return 0;
    if (label != nullptr) {
        std::memcpy(label, address, static_cast<size_t>(slash1 - address));
        label[slash1 - address] = '\0';
    }
    if (transport != nullptr)
        *transport = static_cast<i32>(std::strtol(slash1 + 1, nullptr, 10));
    if (host != nullptr) {
        std::memcpy(host, hostStart, hostLength);
        host[hostLength] = '\0';
    }
    if (port != nullptr)
        std::snprintf(port, 64, "%s", portStart);
    return 1;
}

// count limits the entries read, not those stored: with count 3 and one entry of another
// transport, at most 2 are stored, packed without a gap.
u32 StandardFindServers(u32 port, u32, u32 count, char* out) {
    u32 stored = 0;
    for (u32 n = 1; n <= count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%u", "server_addr", n);
        const char* value = IPC_GetConfItem(name);
        if (value == nullptr)
            break;
        if (port != 0) {
            i32 transport = -1;
            if (!NW_SplitAddress(value, nullptr, &transport, nullptr, nullptr) ||
                static_cast<u32>(transport) != port)
                continue;
        }
        std::snprintf(out + stored * NW_ADDRESS_SIZE, NW_ADDRESS_SIZE, "%s", value);
        ++stored;
    }
    return stored;
}

u32 NW_FindServers(u32 port, u32 ignored, u32 count, char* out) {
    return StandardFindServers(port, ignored, count, out);
}

const char* NW_GetTransportName() {
    return g.name;
}

void SetTransportName(const char* name) {
    std::snprintf(g.name, sizeof g.name, "%s", name != nullptr ? name : "");
}

// The text lives in one shared buffer that the next call overwrites, so it has to be used or
// copied first.
const char* NWErrorString(int code) {
    NetSocketCalls().errorText(code, g.errorText, sizeof g.errorText);
    return g.errorText;
}

void NW_DeRegister() {}
void NW_WakeUp() {}

// ---- connections --------------------------------------------------------------------------

NWConnection_t* NW_FindConnection(NWConnection_t* table, u32 handle) {
    for (u32 i = 0; i < NW_MAX_CONNECTIONS; ++i)
        if (table[i].handle == handle)
            return &table[i];
    return nullptr;
}

u32 NW_Call(const char* address, u32 status) {
    if (g.idling)
        return 0;
    char host[64], port[64];
    i32 transport = 0;
    if (!NW_SplitAddress(address, nullptr, &transport, host, port)) {
        SetError(NW_ERR_ADDRESS, address != nullptr ? address : "");
        return 0;
    }
    if (transport != static_cast<i32>(NW_TCPIP)) {
        SetError(NW_ERR_TRANSPORT, address);
        return 0;
    }
    if (!g.started) {
        SetError(NW_ERR_SOCKET);
        return 0;
    }
    NetSocketOps& os = NetSocketCalls();
    u32 addr = 0;
    if (host[0] >= '0' && host[0] <= '9') {
        addr = os.parseDotted(host);
    } else if (!os.resolve(host, &addr)) {
        return 0;
    }
    u16 portNumber = static_cast<u16>(std::strtoul(port, nullptr, 10));

    // Found before a socket is opened, so a full table leaves nothing to undo. The slot stays free
    // during the connect wait because NW_Call refuses to run from the idle function.
    NWConnection_t* slot = NW_FindConnection(gConnections, 0);
    if (slot == nullptr) {
        SetError(NW_ERR_SLOTS);
        return 0;
    }
    NetSocket s = OpenBoundSocket();
    if (s < 0)
        return 0;
    int error = 0;
    int started = os.connect(s, addr, portNumber, &error);
    // Here 0 is connected at once and 1 is in progress. The socket is not yet in the table or the
    // wait set, so closing it undoes everything.
    if (started < 0 || (started == 1 && !AwaitConnection(s))) {
        os.close(s);
        return 0;
    }
    AddToWaitSet(s);
    std::memset(slot, 0, sizeof *slot);
    slot->handle = static_cast<u32>(s + 1);
    slot->status = status;
    FormatLocal(s, slot->local);
    std::snprintf(slot->server, sizeof slot->server, "%s", address);
    return slot->handle;
}

int NW_Write(u32 handle, const void* buffer, u32 length) {
    if (g.idling || handle == 0)
        return 0;
    NWConnection_t* c = NW_FindConnection(gConnections, handle);
    if (c == nullptr || c->disconnected || !InWaitSet(SocketOf(handle)))
        return 0;
    NetSocketOps& os = NetSocketCalls();
    const u8* p = static_cast<const u8*>(buffer);
    u64 deadline = Now() + NW_WRITE_LIMIT_CS;
    while (length > 0) {
        int error = 0;
        i32 sent = os.send(SocketOf(handle), p, length, &error);
        if (sent > 0) {
            p += sent;
            length -= static_cast<u32>(sent);
            // Progress restarts the limit, so it bounds each stretch in which the peer takes
            // nothing, not the whole transfer.
            deadline = Now() + NW_WRITE_LIMIT_CS;
            continue;
        }
        // A result of -1 is a hard failure; 0 or -2 means nothing was taken yet, which is fatal
        // only after the deadline.
        if (sent == -1 || Now() >= deadline) {
            MarkDisconnected(c, "write");
            return 0;
        }
        if (os.waitWrite(SocketOf(handle), Slice(deadline), &error) < 0) {
            MarkDisconnected(c, "write");
            return 0;
        }
        // Past the deadline the idle function is skipped and the loop makes one last send attempt
        // before giving up.
        if (Now() < deadline)
            IdleBetweenSlices();
    }
    return 1;
}

u32 NW_Read(u32 handle, i32 tenths, void* buffer, u32 length, i32* received) {
    if (g.idling)
        return 0;
    NetSocket sockets[NW_WAIT_SET_SIZE];
    u32 n = 0;
    if (handle != 0) {
        NWConnection_t* c = NW_FindConnection(gConnections, handle);
        if (c == nullptr)
            return 0;
        if (c->disconnected) {
            *received = -1;
            return handle;
        }
        sockets[n++] = SocketOf(handle);
    } else {
        for (u32 i = 0; i < g.waitCount; ++i)
            sockets[n++] = g.waitSet[i];
        if (n == 0)
            return 0;
    }
    // Tenths times 10 give hundredths: 5 becomes 50. With 0 the deadline is already reached, so
    // the slice is 0 ms.
    u64 deadline = tenths < 0 ? UINT64_MAX : Now() + static_cast<u64>(tenths) * 10;
    NetSocketOps& os = NetSocketCalls();
    for (;;) {
        int error = 0;
        int ready = os.waitRead(sockets, n, Slice(deadline), &error);
        if (ready == -2) {
            if (error == 0)
                return 0;  // interrupted
            IPC_Debug("select: %d - %s\n", error, NWErrorString(error));
            SetError(ERR_CONNECTION_LOST);
            return 0;
        }
        if (ready >= 0) {
            NetSocket s = sockets[ready];
            u32 from = static_cast<u32>(s + 1);
            NWConnection_t* c = NW_FindConnection(gConnections, from);
            i32 got = os.recv(s, buffer, length, &error);
            if (got > 0) {
                *received = got;
                return from;
            }
            // 0 is an orderly close and -1 a failed receive, and the caller sees -1 for both; -2
            // falls through to wait on.
            if (got == 0 || got == -1) {
                if (c != nullptr)
                    MarkDisconnected(c, "read");
                *received = -1;
                return from;
            }
            // Nothing after all: wait on.
        }
        // Tested after the poll, so bytes already waiting are delivered even when tenths is 0.
        if (deadline != UINT64_MAX && Now() >= deadline)
            return 0;
        IdleBetweenSlices();
    }
}

int NW_Hangup(u32 handle) {
    if (handle == 0)
        return 0;
    NWConnection_t* c = NW_FindConnection(gConnections, handle);
    if (c == nullptr)
        return 0;
    NetSocket s = SocketOf(handle);
    // Leaves the wait set while the number still names this connection, since the system may reuse
    // it after the close. Zeroing the slot then marks it free.
    RemoveFromWaitSet(s);
    NetSocketCalls().close(s);
    std::memset(c, 0, sizeof *c);
    return 1;
}

int NW_CStatus(u32 handle, NWStatus_t* out) {
    if (handle == 0)
        return 0;
    NWConnection_t* c = NW_FindConnection(gConnections, handle);
    if (c == nullptr)
        return 0;
    if (out != nullptr) {
        out->status = c->status;
        std::memcpy(out->local, c->local, sizeof out->local);
        std::memcpy(out->server, c->server, sizeof out->server);
    }
    return !c->disconnected && InWaitSet(SocketOf(handle)) ? 1 : 0;
}

void TransportResetForTests() {
    // os refers into g, so closing and cleanup go through the current entries before the last
    // assignment discards them. The next NetSocketCalls then copies the platform table again.
    NetSocketOps& os = NetSocketCalls();
    for (NWConnection_t& c : gConnections)
        if (c.handle != 0)
            os.close(SocketOf(c.handle));
    if (g.started)
        os.cleanup();
    ZeroGlobals();
    g = TransportState{};
}
