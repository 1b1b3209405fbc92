// Server access: the client's view of the NEB servers.
//
// A server-access object (a handle object of the core) keeps the list of
// server addresses, one TCP connection per server, sessions (one use of a
// server's connection, usually for one open database), and the database
// list of the last GetDatabaseList. Requests are sent with SASendRequest
// and a reply callback; the caller then calls DispatchResponse until its
// callback marks the request done. There are no threads: every incoming
// message is read and dispatched inside DispatchResponse, which the
// application also calls from its timer to take in server messages.
//
// Login, server information, the database list requests and the event
// handler are in login.h.
//
// Sound behaviour where the server, the network or the caller misbehaves
// (nothing here ends the process):
//  - replies are matched by connection and request id;
//  - a message that cannot be read (bad magic, a length outside 14..1024, a
//    broken record), or a connection that stalls inside a message, fails
//    the pending requests of that connection, goes to the event handler's
//    ProtocolError and hangs the connection up; a later Connect reconnects;
//  - a DispatchResponse called while one runs (from a reply callback) and a
//    SASendRequest waiting there for a free slot fail with 0xFB24 instead of
//    waiting for ever;
//  - with no event handler, errors stay set for the caller (LastErrorCode)
//    and never end the process;
//  - every request has one deadline (its time-out, at most the setting
//    CFG_REQUEST_TIME_LIMIT) that nothing the server sends moves: server
//    messages, replies under other ids, progress notes and the parts of a
//    continued reply are taken while it runs, and when it passes the user
//    is asked whether to go on waiting (a yes gives one time-out more); a
//    message begun must be whole by then (a trickle drops the connection);
//  - a request given up at its deadline (the user would not go on waiting,
//    or there is no handler to ask) takes its connection with it, live or
//    not: its sessions break and it is hung up without a logout, so that
//    nothing after it (a close, a logout) waits on a stuck reply stream,
//    and the next Connect makes a new connection;
//  - one reply spans at most CFG_REPLY_PARTS_LIMIT messages and
//    CFG_REPLY_BYTES_LIMIT bytes (0xFB0D, as an unreadable message);
//  - a 17th connection first takes the place of one no session uses (logged
//    out first); with sixteen in use the limit is told as itself (0xFB85 to
//    the handler's ProtocolError), not as a server that died;
//  - a connection hung up while logged in is logged out first, and a
//    server's password copy is zeroed when its last session ends.
#pragma once

#include <cstdio>

#include "core/remote/message.h"
#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// ---- codes ---------------------------------------------------------------------------------

// Error codes it raises (core/runtime/errcodes.h):
//   SA_ERR_NO_SLOT: internal: no free pending slot
//   SA_ERR_RELEASE: internal: a session released twice
//   ERR_CONNECTION_LOST: connection lost, send failed, server gave up
//   SA_ERR_NESTED: a wait from inside a reply callback
//   SA_ERR_SERVER: the server's error notice (argument: EC)

// Status word of a server.
constexpr u32 SA_STATUS_LOGIN_NEEDED = 0x001;  // low byte 1: known, login mode not 0
constexpr u32 SA_STATUS_LOGGED_IN = 0x100;
constexpr u32 SA_STATUS_REFUSED = 0x200;
constexpr u32 SA_STATUS_UNREACHABLE = 0x400;

// Request flags of SASendRequest.
constexpr u16 SA_FLAG_TIMEOUT_MASK = 0x0FFF;  // seconds, with SA_FLAG_TIMEOUT
constexpr u16 SA_FLAG_TIMEOUT = 0x1000;       // else 30 seconds
constexpr u16 SA_FLAG_OTHER_TYPES = 0x2000;   // other messages with this id go to the callback
constexpr u16 SA_FLAG_ERRORS_FIRST = 0x4000;  // error notices go to the callback first
constexpr u16 SA_FLAG_WARNINGS_FIRST = 0x8000;

constexpr u32 SA_DEFAULT_TIMEOUT_S = 30;
constexpr u32 SA_DUMMY_TIMEOUT_S = 5;
constexpr u32 SA_MAX_SERVERS = 32;
constexpr u32 SA_PENDING_SLOTS = 3;

// Traffic stages.
enum SATraffic : i32 {
    SA_TRAFFIC_DONE = 0,
    SA_TRAFFIC_CONNECT = 1,
    SA_TRAFFIC_GETDBL = 2,
    SA_TRAFFIC_MISC = 3,
    SA_TRAFFIC_OPENDB = 4,
    SA_TRAFFIC_SEARCH = 5,
    SA_TRAFFIC_GETDATA = 6,
    SA_TRAFFIC_DBMISC = 7,
};

// ---- records ---------------------------------------------------------------------------------

// What a server says of itself (the client id reply).
struct ServerInfo_t {
    char serverId[32];
    char serverName[80];
    i32 serverType;
    char serverDesc[40];
    char siteId[16];
    char siteName[80];
    char orgId[16];
    char orgName[80];
    char prefix[6];
    i32 protocolLevel;
    i32 loginMode;  // 0 none; 1-4
};

// The application's event handler (a handle object it owns and registers
// with RegisterEventHandler). Every operation is called with the record
// activated around it.
struct EventHandler_t {
    void (*Activate)(EventHandler_t* self);
    void (*DeActivate)(EventHandler_t* self);
    void (*Destroy)(EventHandler_t* self);
    // 0: use the user name, password and check address of the record
    // (reason 4: the new password is in the password field); non-zero stops
    // (3: the user cancelled). Reasons: 0 first login, 1 credentials refused,
    // 3 server code 18, 4 the password must change, 999 another code.
    i32 (*Login)(EventHandler_t* self, const char* serverName, i32 reason,
                 const ServerInfo_t* info);
    void (*ShowMessage)(EventHandler_t* self, const char* serverName, const char* text);
    void (*KRSError)(EventHandler_t* self, const char* server, const char* dbId, const char* dbDesc,
                     u32 requestId, i32 isError, i32 code, const char* um, const char* dm);
    void (*ProtocolError)(EventHandler_t* self, const char* server, u32 code,
                          const PQRL_MSGHDR* header);
    // 0: try again / go on waiting (when retry is allowed); non-zero: give up.
    i32 (*ConnectionDied)(EventHandler_t* self, const char* server, const char* dbId,
                          const char* dbDesc, i32 retry);
    // May be null.
    void (*Traffic)(EventHandler_t* self, i32 stage, const char* server, const char* dbId,
                    const char* dbDesc);
    mmHandle self;
    u16 activations;
    char userName[64];
    char password[1027];
    char checkAddress[51];
    i32 secure;   // non-zero sends SECURE=1 with a login
    i32 relogin;  // non-zero sends RELOGIN=1 (servers of level 10 and above)
};

struct ServerAccess_t;

// Reply callback: called with each message of its request, or with a null
// header when the request failed. Non-zero: the request is complete.
using SAReplyCallback = i32 (*)(void* userData, const PQRL_MSGHDR* header);

// Log hook: (record, session, 1, database name, text).
using SALogHook = void (*)(ServerAccess_t* access, i32 session, i32 kind, const char* database,
                           const char* text);

struct ServerAccess_t {
    void (*Activate)(ServerAccess_t* self);
    void (*DeActivate)(ServerAccess_t* self);
    void (*Destroy)(ServerAccess_t* self);
    i32 (*FindServers)(ServerAccess_t* self);
    i32 (*GetServerCount)(ServerAccess_t* self);
    void (*GetServerAddress)(ServerAccess_t* self, i32 server, char* out);
    void (*ForgetServers)(ServerAccess_t* self);
    i32 (*Connect)(ServerAccess_t* self, i32 server);
    i32 (*ConnectByAddress)(ServerAccess_t* self, const char* address);
    void (*Disconnect)(ServerAccess_t* self, i32 session);
    i32 (*GetDatabaseList)(ServerAccess_t* self, i32 session, i32* count);
    i32 (*ConnectDatabase)(ServerAccess_t* self, i32 index);
    i32 (*Send)(ServerAccess_t* self, i32 session, const void* message, u32 length, i32* timeout);
    i32 (*Receive)(ServerAccess_t* self, i32* server, void* buffer, u32 length, i32 tenths);
    i32 (*IsConnected)(ServerAccess_t* self, i32 session);
    i32 (*CheckConnection)(ServerAccess_t* self, i32 session, i32 retry);
    void (*SetServerInfo)(ServerAccess_t* self, i32 session, const ServerInfo_t* info, u32 status,
                          const char* user, const char* password, const char* check);
    u32 (*GetSessionInfo)(ServerAccess_t* self, i32 session, char* serverId, char* serverName,
                          char* prefix, i32* level);
    u32 (*GetServerInfo)(ServerAccess_t* self, i32 session, ServerInfo_t* out);
    void (*nsaGetDatabaseName)(ServerAccess_t* self, i32 session, char* dbId, char* dbDesc);
    void (*SetServerList)(ServerAccess_t* self, const char* const* addresses, i32 count);

    i32 databaseCount = 0;
    mmHandle databases = nullptr;  // array of configuration object handles
    mmHandle selfHandle = nullptr;
    u16 activations = 0;
    std::FILE* logFile = nullptr;
    mmHandle config = nullptr;  // the private copy of the creator's configuration
    ConfigObject_t* configLocked = nullptr;
    SALogHook logHook = nullptr;
    mmHandle privateData = nullptr;
    void* privateLocked = nullptr;
};

// The handle of the last server access created (null once destroyed).
extern ServerAccess_t* gNetSA;

// ---- life ------------------------------------------------------------------------------------

// A new server access. The first in the process also starts the client: the
// error file "toolerr.err", the client configuration "nebclnt.cfg" (in the
// directory when given, else beside this library) with the log file, the
// exit handlers, the transport, and the find parser's rewriter for older
// servers. config (may be null) is copied.
ServerAccess_t* NetServerAccessCreate(std::FILE* logFile, ConfigObject_t* config,
                                      const char* directory);

// Activate and return the record; DeActivate.
ServerAccess_t* ServerAccessLock(ServerAccess_t* access);
void ServerAccessUnlock(ServerAccess_t* access);

// Activate, DeActivate, Destroy, free (null is ignored).
void ServerAccessDestroy(ServerAccess_t* access);

void SALogTo(ServerAccess_t* access, SALogHook hook);
SALogHook SALogHookOf(ServerAccess_t* access);

// ---- requests ---------------------------------------------------------------------------------

// Advances the transaction number (bit 1) and the request id (bit 0);
// answers the new request id when bit 0 is given, else the transaction
// number. Both wrap to 1 after 0xFFFFFFFE.
u32 SANextRequestId(u32 which);

// Sends a request (the buffer is the caller's and may go as soon as this
// returns). With a callback the request waits in one of 3 pending slots for
// its reply; without one it is only sent. Answers 1 when sent; on failure
// the callback has been called with null and the error is set.
i32 SASendRequest(ServerAccess_t* access, i32 session, const void* message, u32 length, u16 flags,
                  void* userData, SAReplyCallback callback);

// A locked 1024-byte request buffer in a new handle, and its release.
void* SAAllocRequest(u32 size, mmHandle* handle);
void SAFreeRequest(mmHandle handle);

// Reads and dispatches messages: id 0 waits for any pending request, -1
// only takes what has arrived, any other id waits for that request. Answers
// non-zero when a message was dispatched.
i32 DispatchResponse(i32 id);

// Waits (DispatchResponse) until *done is non-zero or the request with that
// id is no longer pending. Inside a reply callback it fails the request with
// 0xFB24 instead. Answers *done.
i32 SAWaitFor(u32 requestId, volatile i32* done);

// Cancels the pending requests with that id (0: all): a cancel message goes
// to the server and the callback gets null.
void SACancelRequests(u32 requestId);

// Fails the pending requests of the access (null: any) and session (0: any).
void SAFailRequests(ServerAccess_t* access, i32 session);

// Fails the pending request with that id, if it is still pending (a waiter
// that gives up must not be called back later).
void SADiscardRequest(u32 requestId);

// The connection of the session is in doubt: asks the event handler (retry
// allowed: 0 means keep waiting, answered 0 here); otherwise sets 0xFB23,
// fails the requests and answers 1.
i32 SAConnectionLost(ServerAccess_t* access, i32 session, i32 retry);

// Tells the event handler about an exchange (stage non-zero) or its end
// (stage 0). address is the server address (CONNECT) or null.
void SATrafficNotice(ServerAccess_t* access, i32 stage, const char* address, i32 session);

// The number of pending requests.
u32 SAPendingCount();

// ---- sessions (used by login and the remote components) -------------------------------------

// Releases a session; keep non-zero keeps the connection. A session not in
// use is left alone (0xFB22 is set).
void SAReleaseSession(ServerAccess_t* access, i32 session, i32 keep);

// ConnectDatabase of a database list entry given by its configuration (a
// list keeping its own entries): connects the server of its ":N01" and
// stores its "L01" and "L03" in the session. The session, or 0.
i32 SAConnectEntry(ServerAccess_t* access, ConfigObject_t* entry);

// The server index of a session, or -1.
i32 SAServerOfSession(ServerAccess_t* access, i32 session);

// The configuration item of the access's private configuration, or null.
const char* SAConfigItem(ServerAccess_t* access, const char* tag);

// Sets a text item of the access's private configuration (a setting the
// program learns after the access was made, such as a connection file's).
void SASetConfigItem(ServerAccess_t* access, const char* tag, const char* value);

// ---- login-cancelled state and the event handler ----------------------------------------------

EventHandler_t* RegisterEventHandler(EventHandler_t* handler);
EventHandler_t* SAEventHandler();
bool SALoginCancelled();
void SASetLoginCancelled(bool cancelled);

// ---- tests
// ---------------------------------------------------------------------------------------

// Forgets the pending table, the counters, the handler, the login-cancelled
// state and the first-creation work (so the next creation starts the client
// again).
void ServerAccessResetForTests();
