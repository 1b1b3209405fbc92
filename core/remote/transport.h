// Transport: TCP byte streams to NEB servers.
//
// A fixed table of 16 connections; a connection handle is the socket number
// + 1 (0 never names a connection). Sockets are non-blocking; every wait
// (connect, read, write) runs in short poll slices measured on the core's
// monotonic clock (NativeClock64, which tests replace), calling the idle
// function (NativeIdle) between slices. A sockets call made from inside that
// idle function fails at once.
//
// Server address text: up to four parts separated by "/":
//   label (at most 9 characters, not used) / transport (only 2, TCP/IP) /
//   host (at most 63; a dotted address when it begins with a digit, else a
//   host name) / port (decimal, optional: missing gives 0)
// e.g. "TCP/2/10.0.0.5/2100". Local addresses read "/2/<dotted>/<port>", or
// "/0/unknown/" for a socket that is not an Internet socket.
//
// The operating system is reached through one table of socket calls
// (netsock.h), filled by transport_posix.cpp (BSD sockets) or
// transport_win32.cpp (Windows Sockets 1.1, "WSOCK32.DLL" loaded at run time
// and bound by ordinal). Tests replace its entries to feed bytes without a
// socket.
//
// Nothing here ends the process: a malformed address, a socket or bind that
// fails, a 17th connection, a failed poll set an error and the call fails.
// Single-threaded.
#pragma once

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"

constexpr u32 NW_MAX_CONNECTIONS = 16;
constexpr u32 NW_WAIT_SET_SIZE = 64;
constexpr u32 NW_ADDRESS_SIZE = 64;
constexpr u32 NW_TRANSPORT_NAME_MAX = 80;
constexpr u32 NW_TCPIP = 2;

// Time limits (hundredths of a second).
constexpr u32 NW_CONNECT_LIMIT_CS = 1500;  // a connection not made in 15 s fails
constexpr u32 NW_WRITE_LIMIT_CS = 3000;    // a peer that takes nothing for 30 s is gone
constexpr u32 NW_POLL_SLICE_MS = 10;       // one poll slice

// Error codes.
//   NW_ERR_ADDRESS: malformed server address (argument: it)
//   NW_ERR_TRANSPORT: a transport other than TCP/IP (argument: it)
//   NW_ERR_SOCKET: socket, bind or the sockets library failed
//   NW_ERR_SLOTS: all 16 connections in use
//   ERR_CONNECTION_LOST: a poll failed: the connection is gone

// One connection.
struct NWConnection_t {
    u32 handle;  // socket + 1; 0 = free slot
    u32 unused;
    char server[NW_ADDRESS_SIZE];  // the address connected to
    char local[NW_ADDRESS_SIZE];   // the local address
    u32 status;                    // given by the caller of NW_Call
    u32 disconnected;              // 1 once a read or write found the peer gone
};

// What NW_CStatus reports.
struct NWStatus_t {
    u32 status;
    char local[NW_ADDRESS_SIZE];
    char server[NW_ADDRESS_SIZE];
};

// The connection table.
extern NWConnection_t gConnections[NW_MAX_CONNECTIONS];

// ---- start and stop ---------------------------------------------------------------

// Clears the table when the client state is 1; then, unless already done,
// starts the sockets library and takes its description as transport name.
// A library that cannot be started sets NW_ERR_SOCKET (the client stays
// unable to connect).
void NW_ClientInit();

// Hangs up every connection, sets both states to 1 and stops the library.
void NW_ClientTerm();
void StandardClientTerminate();
void StandardServerTerminate();

// When the state is 1: clears the table and the wait set and sets both
// states to 0. Answers the state.
u32 StandardClientInitialise();
u32 StandardServerInitialise();

u32 GetClientState();
void SetClientState(u32 state);
u32 GetServerState();
void SetServerState(u32 state);

// ---- connections --------------------------------------------------------------------

// Connects to the address; answers the connection handle, or 0 when the
// host is not found, the connection is refused or not made within 15 s, or
// an error was set (malformed address, other transport, no socket, no free
// slot).
u32 NW_Call(const char* address, u32 status);

// Sends all bytes: 1, or 0 when the handle is not in the table, the
// connection is disconnected or out of the wait set, or the send failed
// (the connection is then marked disconnected).
int NW_Write(u32 handle, const void* buffer, u32 length);

// Receives up to length bytes from the connection (handle 0: any live one)
// within tenths of a second (-1: no limit; 0: poll). Answers the handle read
// from with the byte count in *received, or with -1 there when the peer
// closed the connection (which is then marked disconnected); 0 when nothing
// arrived in time.
u32 NW_Read(u32 handle, i32 tenths, void* buffer, u32 length, i32* received);

// Frees the slot and closes its socket; a handle not in the table is
// ignored. Answers 1 when a slot was freed, else 0.
int NW_Hangup(u32 handle);

// 1 while the connection is live, else 0 (also for an unknown handle, out
// then untouched). Fills out (may be null).
int NW_CStatus(u32 handle, NWStatus_t* out);

// The slot holding the handle (handle 0: the first free slot), or null.
NWConnection_t* NW_FindConnection(NWConnection_t* table, u32 handle);

// Splits an address into its parts (each output may be null: label holds 10
// bytes, host and port 64). Answers 1, or 0 when the address is malformed.
int NW_SplitAddress(const char* address, char* label, i32* transport, char* host, char* port);

// Reads the configured addresses "server_addr1", "server_addr2", ... (until
// one is missing or count were read) into out, 64 bytes each; port 0 takes
// every address, any other only those whose transport part equals it.
// Answers how many were stored.
u32 NW_FindServers(u32 port, u32 ignored, u32 count, char* out);
u32 StandardFindServers(u32 port, u32 ignored, u32 count, char* out);

// The transport name (at most 80 characters).
const char* NW_GetTransportName();
void SetTransportName(const char* name);

// The system's text for a sockets error number.
const char* NWErrorString(int code);

// Exported for old callers; do nothing.
void NW_DeRegister();
void NW_WakeUp();

// ---- tests ------------------------------------------------------------------------------

// Closes every socket, stops the library and forgets everything; restores
// the platform's socket calls.
void TransportResetForTests();
