// What the server-access modules share: the private table of a server
// access, its server and session entries.
#pragma once

#include "core/remote/srvaccess.h"
#include "core/remote/transport.h"

// One server.
struct SAServerEntry {
    char address[NW_ADDRESS_SIZE];
    u32 connection;  // transport handle; 0 = not connected
    u32 status;      // SA_STATUS_*
    mmHandle info;   // ServerInfo_t, null until known
    char user[64];
    char password[1027];  // whole: a scrambled "~~" value is twice the password's length
    char check[48];
    i32 sessions;  // sessions using the server
    i32 unreachable;
};

// One session (numbered from 1).
struct SASessionEntry {
    u32 inUse;
    char dbId[16];
    char dbDesc[40];
    i32 server;  // 0-based
    u32 broken;
};

struct SAPrivate {
    u32 dummy;  // the transport is "Dummy": time-outs of 5 s
    i32 serverCount;
    u32 listGiven;     // SetServerList gave the list
    mmHandle servers;  // SAServerEntry[SA_MAX_SERVERS]
    i32 highestSession;
    u32 listCalls;  // GetDatabaseList calls (unreachable servers are tried again)
    i32 openSessions;
    mmHandle sessions;  // SASessionEntry[highestSession]
};

SAPrivate* SAPriv(ServerAccess_t* access);
SAServerEntry* SAServer(ServerAccess_t* access, i32 server);     // null when out of range
SASessionEntry* SASession(ServerAccess_t* access, i32 session);  // null when not in use
SAServerEntry* SAServerOf(ServerAccess_t* access, i32 session);

// Takes a session on a connected server; answers its number.
i32 SATakeSession(ServerAccess_t* access, i32 server);

// The name the handler is told: the server's name once known, else its
// address (out holds 80 bytes).
void SAServerText(ServerAccess_t* access, i32 server, char* out);

// The connection is gone or out of step: every session on the server is
// broken, its requests fail, the connection is hung up and the login
// forgotten. ask: sessions' users are told through ConnectionDied.
void SADropConnection(ServerAccess_t* access, i32 server, bool ask);

// The server access and server index owning a transport handle.
bool SAFindConnection(u32 connection, ServerAccess_t** access, i32* server);

// Live server accesses (for DispatchResponse).
void SARegisterAccess(ServerAccess_t* access);
void SAUnregisterAccess(ServerAccess_t* access);

// List expansion (listexpand.cpp).
void SAExpandServerList(ServerAccess_t* access);

// Writes a message to the access's log file and the in-memory log.
void SALogMessage(ServerAccess_t* access, const void* message, u32 length);

// A database list (count configuration objects, as SAGetDatabaseList
// builds it): frees the objects and the array; nothing for a null array.
void SAFreeDatabaseList(mmHandle array, i32 count);

// The database list of the access: drops it.
void SADropDatabaseList(ServerAccess_t* access);

// Calls a handler operation with the record activated around it.
template <typename Fn>
void SAWithHandler(Fn&& fn) {
    EventHandler_t* h = SAEventHandler();
    if (h == nullptr)
        return;
    if (h->Activate != nullptr)
        h->Activate(h);
    fn(h);
    if (h->DeActivate != nullptr)
        h->DeActivate(h);
}

// Forgets that the client was started (tests).
void SAServerAccessResetForTests();
