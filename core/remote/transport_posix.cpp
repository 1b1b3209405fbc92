// Socket calls over BSD sockets: non-blocking stream sockets, poll(),
// MSG_NOSIGNAL, interrupted calls retried, SO_ERROR read after a connect.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/remote/netsock.h"
#include "core/remote/transport.h"

namespace {

// Implements the socket call table on BSD sockets and hands it out through NetSocketPlatform. Each
// function turns a system result into the small codes the transport tests, and failing socket
// calls pass errno back through the error pointer. Addresses stay in network byte order
// throughout, while ports are in host order at the interface. Startup itself has nothing to start,
// so it only supplies a description and reports success.
int Startup(char* description, u32 size) {
    std::snprintf(description, size, "BSD sockets");
    return 0;
}

void Cleanup() {}

// Non-blocking mode lets the transport bound its waits with poll, and close-on-exec keeps the
// descriptor out of programs started by exec.
NetSocket Open(int* error) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *error = errno;
        return -1;
    }
    // Requests and replies are small and answer each other: no delays.
    int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
}

int BindAny(NetSocket s, int* error) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose a free local port.
    local.sin_port = 0;
    if (::bind(static_cast<int>(s), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
        return NETSOCK_BIND_OK;
    *error = errno;
    return errno == EADDRINUSE ? NETSOCK_BIND_IN_USE : NETSOCK_BIND_FAILED;
}

int Connect(NetSocket s, u32 addr, u16 port, int* error) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = addr;
    peer.sin_port = htons(port);
    int r;
    // If an interrupted attempt is still under way, the repeat can report EALREADY, which counts
    // as in progress below.
    do {
        r = ::connect(static_cast<int>(s), reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return 0;
    *error = errno;
    return errno == EINPROGRESS || errno == EALREADY ? 1 : -1;
}

// poll() on one descriptor, retrying interrupted calls.
int PollOne(NetSocket s, short events, u32 ms, short* revents, int* error) {
    pollfd p{static_cast<int>(s), events, 0};
    int r;
    // Each retry waits the full ms again, so signals can stretch a slice.
    do {
        r = ::poll(&p, 1, static_cast<int>(ms));
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        *error = errno;
        return -1;
    }
    *revents = p.revents;
    return r;
}

// Answers 1 when connected, 0 when still in progress and -1 on failure. A failed connect also
// makes the socket writable, so SO_ERROR has to decide between success and failure.
int ConnectDone(NetSocket s, u32 ms, int* error) {
    short revents = 0;
    int r = PollOne(s, POLLOUT, ms, &revents, error);
    if (r <= 0)
        return r;
    int soError = 0;
    socklen_t length = sizeof soError;
    if (::getsockopt(static_cast<int>(s), SOL_SOCKET, SO_ERROR, &soError, &length) != 0) {
        *error = errno;
        return -1;
    }
    if (soError != 0) {
        *error = soError;
        return -1;
    }
    return 1;
}

// Answers the index of the first ready socket, so earlier entries win. As 0 is a valid index, -1
// means none ready and -2 a failed poll. n must not exceed NW_WAIT_SET_SIZE, the size of fds.
int WaitRead(const NetSocket* sockets, u32 n, u32 ms, int* error) {
    pollfd fds[NW_WAIT_SET_SIZE];
    for (u32 i = 0; i < n; ++i)
        fds[i] = pollfd{static_cast<int>(sockets[i]), POLLIN, 0};
    int r;
    do {
        r = ::poll(fds, n, static_cast<int>(ms));
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        *error = errno;
        return -2;
    }
    // A hangup or error counts as ready so that the following Recv can report it.
    for (u32 i = 0; i < n; ++i)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
            return static_cast<int>(i);
    return -1;
}

int WaitWrite(NetSocket s, u32 ms, int* error) {
    short revents = 0;
    int r = PollOne(s, POLLOUT, ms, &revents, error);
    if (r < 0)
        return -1;
    if (r > 0 && (revents & (POLLERR | POLLHUP)))
        return -1;
    return r > 0 ? 1 : 0;
}

// 0 means the peer closed its side, -2 that nothing is there yet and -1 a failure.
i32 Recv(NetSocket s, void* buffer, u32 length, int* error) {
    ssize_t r;
    do {
        r = ::recv(static_cast<int>(s), buffer, length, MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    if (r >= 0)
        return static_cast<i32>(r);
    *error = errno;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
}

// May take only part of the data, and NW_Write sends the rest. Without MSG_NOSIGNAL, writing to a
// closed connection could raise SIGPIPE and end the process.
i32 Send(NetSocket s, const void* data, u32 length, int* error) {
    ssize_t r;
    do {
        r = ::send(static_cast<int>(s), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    if (r >= 0)
        return static_cast<i32>(r);
    *error = errno;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
}

void Close(NetSocket s) {
    ::close(static_cast<int>(s));
}

// Answers 1 with the outputs filled, 0 for another address family and -1 on failure; only 1 sets
// addr and port.
int LocalAddress(NetSocket s, u32* addr, u16* port) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    if (local.ss_family != AF_INET)
        return 0;
    const auto* in = reinterpret_cast<const sockaddr_in*>(&local);
    *addr = in->sin_addr.s_addr;
    *port = ntohs(in->sin_port);
    return 1;
}

u32 ParseDotted(const char* text) {
    return ::inet_addr(text);
}

// Takes the first IPv4 result; the AF_INET hint is what makes the cast to sockaddr_in valid.
int Resolve(const char* host, u32* addr) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return 0;
    *addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return 1;
}

void FormatDotted(u32 addr, char* out, u32 size) {
    in_addr in{};
    in.s_addr = addr;
    if (::inet_ntop(AF_INET, &in, out, size) == nullptr && size > 0)
        out[0] = '\0';
}

void ErrorText(int error, char* out, u32 size) {
    std::snprintf(out, size, "%s", std::strerror(error));
}

// Entries are matched by position, so their order must follow the members of NetSocketOps.
const NetSocketOps kPosixCalls = {
    Startup, Cleanup, Open,  BindAny,      Connect,     ConnectDone, WaitRead,     WaitWrite,
    Recv,    Send,    Close, LocalAddress, ParseDotted, Resolve,     FormatDotted, ErrorText,
};

}  // namespace

const NetSocketOps& NetSocketPlatform() {
    return kPosixCalls;
}
