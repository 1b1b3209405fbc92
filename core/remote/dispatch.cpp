// Server access: pending requests, sending, and the reading and dispatching
// of incoming messages.
#include <cstdlib>
#include <cstring>

#include "core/remote/message.h"
#include "core/remote/msglog.h"
#include "core/remote/srvaccess_internal.h"
#include "core/remote/transport.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"

namespace {

constexpr u32 kHeaderWaitTenths = 50;  // waiting for a message to begin
constexpr u32 kBodyWaitTenths = 600;   // each read of the rest of a message
constexpr u32 kMaxAccesses = 16;

const char kUserMessage[] = "UM\0UM";
const char kDetailMessage[] = "DM\0DM";
const char kServerMessage[] = "MG\0MG";

struct PendingSlot {
    ServerAccess_t* access;
    i32 session;  // non-zero: the slot is in use
    u32 id;
    u32 transaction;
    u16 type;
    u32 timeout;   // tenths of a second, 0 none
    u64 deadline;  // tenths of the core clock
    u16 flags;
    void* userData;
    SAReplyCallback callback;
    bool continued;
    RespState state;
    u32 connection;  // replies must come over this connection
};

struct DispatchState {
    PendingSlot slots[SA_PENDING_SLOTS] = {};
    u32 pending = 0;
    u32 requestId = 0;
    u32 transaction = 0;
    bool dispatching = false;
    EventHandler_t* handler = nullptr;
    bool loginCancelled = false;
    ServerAccess_t* accesses[kMaxAccesses] = {};
    u32 currentConnection = 0;  // the connection of the message being read
    int nesting = 0;            // traffic notices
};

DispatchState g;

u64 NowTenths() {
    return NativeClock64() / 10;
}

u32 Advance(u32 counter) {
    return counter >= 0xFFFFFFFEu ? 1 : counter + 1;
}

void FreeSlot(PendingSlot* slot) {
    if (slot->session == 0)
        return;
    *slot = PendingSlot{};
    --g.pending;
}

// Calls the slot's callback with null and frees it (the slot may have been
// reused by the time the callback returns: only this request is freed).
void FailSlot(PendingSlot* slot) {
    if (slot->session == 0)
        return;
    PendingSlot copy = *slot;
    FreeSlot(slot);
    if (copy.callback != nullptr)
        copy.callback(copy.userData, nullptr);
}

PendingSlot* FindSlot(u32 id, u32 connection) {
    for (PendingSlot& s : g.slots)
        if (s.session != 0 && s.id == id && (connection == 0 || s.connection == connection))
            return &s;
    return nullptr;
}

void FailAll() {
    for (PendingSlot& s : g.slots)
        FailSlot(&s);
}

void FailConnection(u32 connection) {
    for (PendingSlot& s : g.slots)
        if (s.session != 0 && s.connection == connection)
            FailSlot(&s);
}

u32 ServerConnection(ServerAccess_t* access, i32 session) {
    SAServerEntry* e = SAServerOf(access, session);
    return e != nullptr ? e->connection : 0;
}

void ProtocolError(const char* server, u32 code, const PQRL_MSGHDR* header) {
    SAWithHandler([&](EventHandler_t* h) { h->ProtocolError(h, server, code, header); });
}

// What to do with an error code left by a send (step 7 of a request).
void AfterSendError(ServerAccess_t* access) {
    u32 code = LastErrorCode();
    if (code == 0 || code == ERR_WARNING)
        return;
    if (KRSIsFormatError(code)) {
        FailAll();
        ProtocolError(nullptr, code, nullptr);
    } else if (code == SA_ERR_LOST && access != nullptr) {
        access->CheckConnection(access, 0, 0);
    }
}

// ---- error and warning notices -------------------------------------------------------------

void ErrorReply(PendingSlot* slot, const PQRL_MSGHDR* header, const char* serverText) {
    const bool isError = header->type == KRS_MSG_ERROR;
    const char* end = nullptr;
    const char* v = FindReqKeyword(KW_ERRORCODE, &end);
    char number[16];
    i32 code =
        static_cast<i32>(std::strtol(StripDupQuotes(v, end, number, sizeof number), nullptr, 10));
    char um[80], dm[80];
    v = FindReqKeyword(kUserMessage, &end);
    StripDupQuotes(v, end, um, sizeof um);
    v = FindReqKeyword(kDetailMessage, &end);
    StripDupQuotes(v, end, dm, sizeof dm);

    char dbId[16] = "", dbDesc[40] = "";
    bool handled = false;
    bool sawIt = false;
    PendingSlot copy{};
    if (slot != nullptr) {
        copy = *slot;
        copy.access->nsaGetDatabaseName(copy.access, copy.session, dbId, dbDesc);
        u16 first = isError ? SA_FLAG_ERRORS_FIRST : SA_FLAG_WARNINGS_FIRST;
        if (copy.flags & first) {
            sawIt = true;
            handled = copy.callback(copy.userData, header) != 0;
        }
    }
    if (!handled && !(isError && code == 7)) {
        SAWithHandler([&](EventHandler_t* h) {
            h->KRSError(h, serverText, dbId, dbDesc, header->id, isError ? 1 : 0, code, um, dm);
        });
        if (isError)
            SetError(SA_ERR_SERVER, code);
    }
    if (isError && slot != nullptr) {
        // The slot may have gone while the callback ran.
        PendingSlot* still = FindSlot(copy.id, copy.connection);
        if (still != nullptr) {
            if (sawIt)
                FreeSlot(still);
            else
                FailSlot(still);
        }
    }
}

// ---- reading ----------------------------------------------------------------------------------

// Reads one whole message into buffer; answers its length, 0 when nothing
// came. Raises the format errors of SetResponse, and 0xFB23 for a closed
// connection or one that stalls inside a message.
u32 ReadMessage(u8* buffer, i32 id) {
    g.currentConnection = 0;
    i32 got = 0;
    u32 connection = NW_Read(0, id != -1 ? static_cast<i32>(kHeaderWaitTenths) : 0, buffer,
                             KRS_HEADER_SIZE, &got);
    if (connection == 0) {
        if (LastErrorCode() == NW_ERR_LOST)
            FollowErrorTrap(SA_ERR_LOST);
        return 0;
    }
    g.currentConnection = connection;
    if (got < 0)
        FollowErrorTrap(SA_ERR_LOST);
    u32 have = static_cast<u32>(got);
    for (;;) {
        u32 missing = SetResponse(buffer, have);
        if (missing == 0)
            return have;
        i32 more = 0;
        // All reads of the rest of a message use the connection that
        // delivered its first bytes.
        if (NW_Read(connection, static_cast<i32>(kBodyWaitTenths), buffer + have, missing, &more) ==
                0 ||
            more < 0)
            FollowErrorTrap(SA_ERR_LOST);
        have += static_cast<u32>(more);
    }
}

// Dispatches one message read over the connection.
void Dispatch(const PQRL_MSGHDR* header, const char* serverText) {
    if (header->type == KRS_MSG_SERVER) {
        const char* end = nullptr;
        const char* v = FindReqKeyword(kServerMessage, &end);
        char text[160];
        StripDupQuotes(v, end, text, sizeof text);
        SAWithHandler([&](EventHandler_t* h) { h->ShowMessage(h, serverText, text); });
        return;
    }
    const bool notice = header->type == KRS_MSG_ERROR || header->type == KRS_MSG_WARNING;
    PendingSlot* slot =
        header->id != 0 && g.pending > 0 ? FindSlot(header->id, g.currentConnection) : nullptr;
    if (slot == nullptr) {
        if (notice)
            ErrorReply(nullptr, header, serverText);
        return;
    }
    const u32 id = slot->id;
    const u32 connection = slot->connection;
    if (header->type & KRS_REPLY_BIT) {
        if (header->type != (slot->type | KRS_REPLY_BIT))
            FollowErrorTrap(KRS_ERR_REPLY_TYPE);
        if (slot->continued)
            ContinuedResponse(&slot->state);
        PendingSlot copy = *slot;
        i32 complete = copy.callback(copy.userData, header);
        slot = FindSlot(id, connection);
        if (slot != nullptr) {
            if (complete) {
                FreeSlot(slot);
            } else {
                GetRespState(&slot->state);
                slot->continued = true;
            }
        }
    } else if (notice) {
        ErrorReply(slot, header, serverText);
    } else if (slot->flags & SA_FLAG_OTHER_TYPES) {
        PendingSlot copy = *slot;
        copy.callback(copy.userData, header);
    }
    slot = FindSlot(id, connection);
    if (slot != nullptr && slot->timeout > 0)
        slot->deadline = NowTenths() + slot->timeout;
}

// True while the awaited request (0: any) is pending.
bool Awaited(i32 id) {
    if (id == -1)
        return false;
    if (id == 0)
        return g.pending > 0;
    return FindSlot(static_cast<u32>(id), 0) != nullptr;
}

// Slots whose deadline has passed ask whether to go on waiting.
void CheckDeadlines() {
    u64 now = NowTenths();
    for (PendingSlot& s : g.slots) {
        if (s.session == 0 || s.timeout == 0 || s.deadline > now)
            continue;
        const u32 id = s.id;
        const u32 connection = s.connection;
        ServerAccess_t* access = s.access;
        access->CheckConnection(access, s.session, 1);
        PendingSlot* still = FindSlot(id, connection);
        if (still != nullptr && still->timeout > 0)
            still->deadline = NowTenths() + still->timeout;
    }
}

// After an error caught while reading or dispatching.
void AfterDispatchError(u32 code, const char* serverText, const PQRL_MSGHDR* header) {
    ServerAccess_t* access = nullptr;
    i32 server = -1;
    bool known =
        g.currentConnection != 0 && SAFindConnection(g.currentConnection, &access, &server);
    if (KRSIsFormatError(code)) {
        // The stream is out of step: nothing more can be read from it.
        FailAll();
        if (SAEventHandler() != nullptr)
            ProtocolError(serverText, code, header);
        if (known)
            SADropConnection(access, server, false);
        else if (g.currentConnection != 0)
            NW_Hangup(g.currentConnection);
    } else if (code == SA_ERR_LOST) {
        if (known) {
            SADropConnection(access, server, true);
            access->CheckConnection(access, 0, 0);
        } else if (g.currentConnection != 0) {
            FailConnection(g.currentConnection);
            NW_Hangup(g.currentConnection);
        } else {
            // The wait itself failed: no reply can be read now, and a
            // request left pending would be waited for again for ever.
            FailAll();
        }
        if (LastErrorCode() == 0)
            SetError(SA_ERR_LOST);
    } else if (code != 0 && code != ERR_WARNING && NErrorTraps() > 0) {
        NextErrorTrap();
    }
}

}  // namespace

// ---- counters, handler, accesses ---------------------------------------------------------------

u32 SANextRequestId(u32 which) {
    if (which & 2)
        g.transaction = Advance(g.transaction);
    if (which & 1) {
        g.requestId = Advance(g.requestId);
        return g.requestId;
    }
    return g.transaction;
}

u32 SAPendingCount() {
    return g.pending;
}

EventHandler_t* RegisterEventHandler(EventHandler_t* handler) {
    EventHandler_t* before = g.handler;
    g.handler = handler;
    g.loginCancelled = false;
    return before;
}

EventHandler_t* SAEventHandler() {
    return g.handler;
}
bool SALoginCancelled() {
    return g.loginCancelled;
}
void SASetLoginCancelled(bool cancelled) {
    g.loginCancelled = cancelled;
}

void SARegisterAccess(ServerAccess_t* access) {
    for (ServerAccess_t*& a : g.accesses)
        if (a == nullptr) {
            a = access;
            return;
        }
}

void SAUnregisterAccess(ServerAccess_t* access) {
    for (ServerAccess_t*& a : g.accesses)
        if (a == access)
            a = nullptr;
}

bool SAFindConnection(u32 connection, ServerAccess_t** access, i32* server) {
    for (ServerAccess_t* a : g.accesses) {
        if (a == nullptr)
            continue;
        SAPrivate* p = SAPriv(a);
        for (i32 i = 0; i < p->serverCount; ++i)
            if (SAServer(a, i)->connection == connection) {
                *access = a;
                *server = i;
                return true;
            }
    }
    return false;
}

void SALogMessage(ServerAccess_t* access, const void* message, u32 length) {
    if (access != nullptr && access->logFile != nullptr)
        PQRLLogMsg(access->logFile, message, length);
    if (PQRLLoggingStatus())
        PQRLAddLogEntry(message, length);
}

void* SAAllocRequest(u32 size, mmHandle* handle) {
    *handle = mmAlloc(size, MM_SINGLE | MM_ZEROFILL, 5, 0);
    return mmLock(*handle);
}

void SAFreeRequest(mmHandle handle) {
    if (handle != nullptr)
        mmFree(handle);
}

// ---- sending ------------------------------------------------------------------------------------

i32 SASendRequest(ServerAccess_t* access, i32 session, const void* message, u32 length, u16 flags,
                  void* userData, SAReplyCallback callback) {
    // A request that could not be built (too long) is not sent.
    if (length < KRS_HEADER_SIZE) {
        if (LastErrorCode() == 0)
            SetError(KRS_ERR_TOO_LONG);
        if (callback != nullptr)
            callback(userData, nullptr);
        return 0;
    }
    while (callback != nullptr && g.pending >= SA_PENDING_SLOTS) {
        if (g.dispatching) {
            // Inside a reply callback no slot can come free.
            SetError(SA_ERR_NESTED);
            callback(userData, nullptr);
            return 0;
        }
        DispatchResponse(-1);
    }
    const u8* m = static_cast<const u8*>(message);
    if (callback == nullptr) {
        SALogMessage(access, message, length);
        i32 none = 0;
        if (!access->Send(access, session, message, length, &none)) {
            AfterSendError(access);
            return 0;
        }
        return 1;
    }
    PendingSlot* slot = nullptr;
    for (PendingSlot& s : g.slots)
        if (s.session == 0) {
            slot = &s;
            break;
        }
    *slot = PendingSlot{};
    slot->access = access;
    slot->session = session;
    slot->id = static_cast<u32>(m[8]) << 24 | static_cast<u32>(m[9]) << 16 |
               static_cast<u32>(m[10]) << 8 | m[11];
    slot->transaction = g.transaction;
    slot->type = static_cast<u16>(m[6] << 8 | m[7]);
    slot->flags = flags;
    slot->userData = userData;
    slot->callback = callback;
    slot->connection = ServerConnection(access, session);
    ++g.pending;

    SALogMessage(access, message, length);
    i32 seconds = static_cast<i32>((flags & SA_FLAG_TIMEOUT) ? (flags & SA_FLAG_TIMEOUT_MASK)
                                                             : SA_DEFAULT_TIMEOUT_S);
    if (LastErrorCode() != ERR_WARNING &&
        access->Send(access, session, message, length, &seconds)) {
        if (seconds > 0) {
            slot->timeout = static_cast<u32>(seconds) * 10;
            slot->deadline = NowTenths() + slot->timeout;
        }
        return 1;
    }
    FailSlot(slot);
    AfterSendError(access);
    return 0;
}

// ---- dispatching
// -----------------------------------------------------------------------------------

i32 DispatchResponse(i32 id) {
    if (g.dispatching) {
        SetError(SA_ERR_NESTED);
        return 0;
    }
    g.dispatching = true;
    struct Done {
        ~Done() { g.dispatching = false; }
    } done;
    mmHandle bufferHandle = mmAlloc(KRS_MSG_MAX, MM_SINGLE, 5, 0);
    u8* buffer = static_cast<u8*>(mmLock(bufferHandle));
    bool dispatched = false;
    char serverText[80] = "";
    const PQRL_MSGHDR* header = nullptr;

    int landed = ErrorTrapRun([&] {
        if (LastErrorCode() == ERR_WARNING) {
            SACancelRequests(0);
            return;
        }
        do {
            NativeIdle();
            header = nullptr;
            serverText[0] = '\0';
            u32 length = ReadMessage(buffer, id);
            if (length == 0)
                break;
            header = GetMsgHeader();
            ServerAccess_t* access = nullptr;
            i32 server = -1;
            if (SAFindConnection(g.currentConnection, &access, &server))
                SAServerText(access, server, serverText);
            SALogMessage(access, buffer, length);
            Dispatch(header, serverText);
            dispatched = true;
        } while (Awaited(id));
        if (!dispatched && g.pending > 0)
            CheckDeadlines();
    });
    if (landed)
        AfterDispatchError(LastErrorCode(), serverText, header);
    mmFree(bufferHandle);
    g.currentConnection = 0;
    return dispatched ? 1 : 0;
}

i32 SAWaitFor(u32 requestId, volatile i32* done) {
    while (*done == 0 && FindSlot(requestId, 0) != nullptr) {
        if (g.dispatching) {
            // A reply callback waiting for its own request would spin for
            // ever: DispatchResponse does not nest.
            SetError(SA_ERR_NESTED);
            PendingSlot* slot = FindSlot(requestId, 0);
            if (slot != nullptr)
                FailSlot(slot);
            break;
        }
        DispatchResponse(0);
    }
    return *done;
}

void SACancelRequests(u32 requestId) {
    for (PendingSlot& s : g.slots) {
        if (s.session == 0 || (requestId != 0 && s.id != requestId))
            continue;
        PendingSlot copy = s;
        u8 cancel[KRS_MSG_MAX];
        InitRequest(cancel, KRS_PROTOCOL, KRS_MSG_CANCEL, copy.id, 0);
        u32 length = EndRequest();
        SALogMessage(copy.access, cancel, length);
        i32 none = 0;
        bool sent = copy.access->Send(copy.access, copy.session, cancel, length, &none) != 0;
        FailSlot(&s);
        if (!sent)
            AfterSendError(copy.access);
    }
}

void SAFailRequests(ServerAccess_t* access, i32 session) {
    for (PendingSlot& s : g.slots) {
        if (s.session == 0)
            continue;
        if (access != nullptr && s.access != access)
            continue;
        if (session != 0 && s.session != session)
            continue;
        FailSlot(&s);
    }
}

void SADiscardRequest(u32 requestId) {
    PendingSlot* slot = FindSlot(requestId, 0);
    if (slot != nullptr)
        FailSlot(slot);
}

i32 SAConnectionLost(ServerAccess_t* access, i32 session, i32 retry) {
    if (SAEventHandler() != nullptr && !g.loginCancelled) {
        char server[80] = "", dbId[16] = "", dbDesc[40] = "";
        access->GetSessionInfo(access, session, nullptr, server, nullptr, nullptr);
        access->nsaGetDatabaseName(access, session, dbId, dbDesc);
        i32 answer = 1;
        SAWithHandler(
            [&](EventHandler_t* h) { answer = h->ConnectionDied(h, server, dbId, dbDesc, retry); });
        if (retry && answer == 0)
            return 0;
    }
    SetError(SA_ERR_LOST);
    SAFailRequests(access, session);
    return 1;
}

void SATrafficNotice(ServerAccess_t* access, i32 stage, const char* address, i32 session) {
    EventHandler_t* h = SAEventHandler();
    if (stage == SA_TRAFFIC_DONE) {
        if (g.nesting == 0)
            return;
        g.nesting = 0;
        if (h != nullptr && h->Traffic != nullptr)
            SAWithHandler([&](EventHandler_t* e) { e->Traffic(e, 0, "", "", ""); });
        return;
    }
    ++g.nesting;
    if (h == nullptr || h->Traffic == nullptr)
        return;
    char server[80] = "", dbId[16] = "", dbDesc[40] = "";
    if (stage == SA_TRAFFIC_CONNECT) {
        std::snprintf(server, sizeof server, "%s", address != nullptr ? address : "");
    } else if (access != nullptr && session != 0) {
        access->GetSessionInfo(access, session, nullptr, server, nullptr, nullptr);
        if (stage >= SA_TRAFFIC_OPENDB)
            access->nsaGetDatabaseName(access, session, dbId, dbDesc);
    }
    SAWithHandler([&](EventHandler_t* e) { e->Traffic(e, stage, server, dbId, dbDesc); });
}

void ServerAccessResetForTests() {
    g = DispatchState{};
    SAServerAccessResetForTests();
    gNetSA = nullptr;
}

// The remote client as a whole, for the one process reset: a client object a
// test left behind is destroyed first (it may still hold connections and
// memory handles), then server access, the transport and the message buffers
// forget their state, in that order.
static void RemoteClientResetForTests() {
    if (gNetSA != nullptr)
        ServerAccessDestroy(gNetSA);
    ServerAccessResetForTests();
    TransportResetForTests();
    MessageResetForTests();
}
KV_REGISTER_TEST_RESET(TEST_RESET_REMOTE, RemoteClientResetForTests);
