// Server session (target server_session): the fuzzer's bytes as everything a
// NEB server sends on the client's connection, handed out by a socket layer
// in place of the system's (no socket: every connection "connects" to the
// same stream, writes are taken and dropped, the stream's end is the server
// closing). The client then does what a user does (remote_session.h), so
// every reply reader of the remote client takes the bytes as they come:
// database list, open, index steps, searches, record pages. The client's
// clock runs on by itself, so that a stream that stops short fails the
// waiting request at once.
#include <cstring>

#include "fuzz/remote_session.h"

namespace {

const uint8_t* gStream = nullptr;
size_t gLeft = 0;

i32 StreamRecv(NetSocket, void* buffer, u32 length, int* error) {
    *error = 0;
    if (gLeft == 0)
        return 0;  // the server closed the connection
    const size_t n = std::min<size_t>(length, gLeft);
    std::memcpy(buffer, gStream, n);
    gStream += n;
    gLeft -= n;
    return static_cast<i32>(n);
}

// Sockets that are always connected and readable, over the stream.
void UseStreamSockets() {
    NetSocketOps& calls = NetSocketCalls();
    calls.startup = [](char* description, u32 size) {
        std::snprintf(description, size, "stream");
        return 0;
    };
    calls.cleanup = [] {};
    calls.open = [](int* error) -> NetSocket {
        *error = 0;
        return 5;
    };
    calls.bindAny = [](NetSocket, int*) { return NETSOCK_BIND_OK; };
    calls.connect = [](NetSocket, u32, u16, int*) { return 0; };
    calls.connectDone = [](NetSocket, u32, int*) { return 1; };
    calls.waitRead = [](const NetSocket*, u32 n, u32, int*) { return n > 0 ? 0 : -1; };
    calls.waitWrite = [](NetSocket, u32, int*) { return 1; };
    calls.recv = StreamRecv;
    calls.send = [](NetSocket, const void*, u32 length, int*) { return static_cast<i32>(length); };
    calls.close = [](NetSocket) {};
    calls.localAddress = [](NetSocket, u32* addr, u16* port) {
        *addr = 0x0100007F;
        *port = 4000;
        return 1;
    };
    calls.resolve = [](const char*, u32* addr) {
        *addr = 0x0100007F;
        return 1;
    };
}

// A clock that moves on by itself: every wait of the client (reply time
// limits, retries) ends at once instead of in real time.
void UseHurriedClock() {
    NativeOsCalls().monotonicCs = [] { return kvtest::g_fakeClock += 1; };
    NativeOsCalls().sleepMs = [](u32 ms) { kvtest::g_fakeClock += ms / 10 + 1; };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kvfuzz::ScratchDir dir;
    gStream = data;
    gLeft = size;
    kvfuzz::RunInput([&] {
        UseStreamSockets();
        UseHurriedClock();
        kvfuzz::RemoteSession("TCP/2/127.0.0.1/2100", dir.path.string().c_str());
    });
    return 0;
}
