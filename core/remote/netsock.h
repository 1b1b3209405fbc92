// The socket calls under the transport: one table, filled by
// transport_posix.cpp (BSD sockets) and transport_win32.cpp (Windows Sockets
// 1.1 bound by ordinal from "WSOCK32.DLL"). Tests replace entries of the
// live table to feed bytes without a socket, or to make calls fail.
//
// Every socket is non-blocking; no call here waits longer than the
// milliseconds it is given. Error numbers are the system's (errno, or the
// Windows Sockets codes).
#pragma once

#include "core/runtime/kvtypes.h"

// A socket number; -1 is none.
using NetSocket = i64;

// Results of bindAny.
constexpr int NETSOCK_BIND_OK = 0;
constexpr int NETSOCK_BIND_IN_USE = 1;  // address in use: worth another try
constexpr int NETSOCK_BIND_FAILED = -1;

struct NetSocketOps {
    // Starts the sockets library; writes its description (at most size - 1
    // characters). 0 on success, else a text for the failure in description.
    int (*startup)(char* description, u32 size);
    // Stops it.
    void (*cleanup)();

    // A new non-blocking stream socket, or -1 (error in *error).
    NetSocket (*open)(int* error);
    // Binds to any local address and port 0.
    int (*bindAny)(NetSocket s, int* error);
    // Starts connecting to addr (network order) and port (host order):
    // 0 connected, 1 in progress, -1 refused or failed.
    int (*connect)(NetSocket s, u32 addr, u16 port, int* error);
    // Waits at most ms for a connection in progress: 1 made, 0 not yet,
    // -1 failed.
    int (*connectDone)(NetSocket s, u32 ms, int* error);
    // Waits at most ms until one of the n sockets can be read: its index,
    // -1 when none, -2 on failure (error 0 for an interrupted wait).
    int (*waitRead)(const NetSocket* sockets, u32 n, u32 ms, int* error);
    // Waits at most ms until the socket can be written: 1, 0 not yet, -1
    // failed.
    int (*waitWrite)(NetSocket s, u32 ms, int* error);
    // Receives: bytes (> 0), 0 the peer closed, -1 failed, -2 nothing yet.
    i32 (*recv)(NetSocket s, void* buffer, u32 length, int* error);
    // Sends: bytes sent (>= 0), -1 failed, -2 no room yet. Never raises a
    // signal.
    i32 (*send)(NetSocket s, const void* data, u32 length, int* error);
    // Closes the socket.
    void (*close)(NetSocket s);
    // The local address: 1 an Internet address (addr in network order, port
    // in host order), 0 another kind, -1 failed.
    int (*localAddress)(NetSocket s, u32* addr, u16* port);
    // A dotted address (inet_addr) into network order; 0xFFFFFFFF when it is
    // not one.
    u32 (*parseDotted)(const char* text);
    // The first address of a host name, network order; 1 found, 0 not.
    int (*resolve)(const char* host, u32* addr);
    // Writes the dotted form of an address (network order).
    void (*formatDotted)(u32 addr, char* out, u32 size);
    // The system's text for an error number.
    void (*errorText)(int error, char* out, u32 size);
};

// The live table; tests change its entries.
NetSocketOps& NetSocketCalls();

// The platform's own table.
const NetSocketOps& NetSocketPlatform();
