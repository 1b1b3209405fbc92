// Server access: pending requests, sending, and the reading and dispatching
// of incoming messages.
#include <cstdlib>
#include <cstring>

#include "core/remote/login.h"
#include "core/remote/message.h"
#include "core/remote/msglog.h"
#include "core/remote/srvaccess_internal.h"
#include "core/remote/transport.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"

namespace {

constexpr u32 kHeaderWaitTenths = 50;  // waiting for a message to begin
constexpr u32 kBodyWaitTenths = 600;   // the rest of a message, all of it
constexpr u32 kBodyGraceTenths = 10;   // the least a message begun may take
constexpr u32 kMaxAccesses = 16;
// What one reply may span over its continued messages (settings may lower
// or raise them): enough for a list of 32767 databases or a long record.
constexpr u32 kReplyPartsLimit = 16384;
constexpr u32 kReplyBytesLimit = 16u << 20;

const char kUserMessage[] = "UM\0UM";
const char kDetailMessage[] = "DM\0DM";
const char kServerMessage[] = "MG\0MG";

struct PendingSlot {
    ServerAccess_t* access;
    i32 session;  // non-zero: the slot is in use
    u32 id;
    u32 transaction;
    u16 type;
    u32 timeout;   // tenths of a second
    u64 deadline;  // tenths of the core clock: nothing the server sends moves it
    u16 flags;
    void* userData;
    SAReplyCallback callback;
    bool continued;
    RespState state;
    u32 connection;  // replies must come over this connection
    u32 parts;       // reply messages taken so far
    u32 bytes;       // and their bytes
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
    } else if (code == ERR_CONNECTION_LOST && access != nullptr) {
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

// ---- limits -------------------------------------------------------------------------------------

// A positive number setting of the access's configuration, else dflt.
u32 SettingOf(ServerAccess_t* access, const char* tag, u32 dflt) {
    const char* v = SAConfigItem(access, tag);
    const long n = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
    return n > 0 ? static_cast<u32>(n) : dflt;
}

// The earliest deadline of the pending requests over the connection (0:
// any), or 0 when none waits.
u64 EarliestDeadline(u32 connection) {
    u64 earliest = 0;
    for (const PendingSlot& s : g.slots)
        if (s.session != 0 && s.timeout > 0 && (connection == 0 || s.connection == connection) &&
            (earliest == 0 || s.deadline < earliest))
            earliest = s.deadline;
    return earliest;
}

// Whole tenths from now until then (0 once it has passed), at most cap.
i32 TenthsUntil(u64 then, u32 cap) {
    const u64 now = NowTenths();
    if (then <= now)
        return 0;
    return static_cast<i32>(then - now < cap ? then - now : cap);
}

// Counts a message of the slot's reply against the bounds of one reply: a
// reply whose "more" flag never ends is refused long before it could fill
// the memory (0xFB0D, which drops the connection like any unreadable
// message).
void CountReplyPart(PendingSlot* slot, u32 length) {
    ++slot->parts;
    slot->bytes += length;
    if (slot->parts > SettingOf(slot->access, CFG_REPLY_PARTS_LIMIT, kReplyPartsLimit) ||
        slot->bytes > SettingOf(slot->access, CFG_REPLY_BYTES_LIMIT, kReplyBytesLimit))
        FollowErrorTrap(KRS_ERR_REPLY_LONG);
}

// ---- reading ----------------------------------------------------------------------------------

// How long to wait for a message to begin: not past the earliest deadline,
// which is then kept on time however silent the server is.
i32 HeaderWaitTenths(i32 id) {
    if (id == -1)
        return 0;
    const u64 deadline = EarliestDeadline(0);
    return deadline != 0 ? TenthsUntil(deadline, kHeaderWaitTenths)
                         : static_cast<i32>(kHeaderWaitTenths);
}

// When the rest of a message begun now must have come: one limit for the
// whole message (a server that trickles it a byte at a time gains nothing),
// not past the deadline of the requests waiting on its connection, though
// never less than a short grace for a message that began in time.
u64 MessageLimit(u32 connection) {
    const u64 now = NowTenths();
    u64 limit = now + kBodyWaitTenths;
    const u64 deadline = EarliestDeadline(connection);
    if (deadline != 0) {
        const u64 least = now + kBodyGraceTenths;
        const u64 bound = deadline > least ? deadline : least;
        if (bound < limit)
            limit = bound;
    }
    return limit;
}

// Reads one whole message into buffer; answers its length, 0 when nothing
// came. Raises the format errors of SetResponse, and 0xFB23 for a closed
// connection or one that stalls inside a message.
u32 ReadMessage(u8* buffer, i32 id) {
    g.currentConnection = 0;
    i32 got = 0;
    u32 connection = NW_Read(0, HeaderWaitTenths(id), buffer, KRS_HEADER_SIZE, &got);
    if (connection == 0) {
        if (LastErrorCode() == ERR_CONNECTION_LOST)
            FollowErrorTrap(ERR_CONNECTION_LOST);
        return 0;
    }
    g.currentConnection = connection;
    if (got < 0)
        FollowErrorTrap(ERR_CONNECTION_LOST);
    u32 have = static_cast<u32>(got);
    const u64 limit = MessageLimit(connection);
    for (;;) {
        u32 missing = SetResponse(buffer, have);
        if (missing == 0)
            return have;
        i32 more = 0;
        // All reads of the rest of a message use the connection that
        // delivered its first bytes.
        const i32 wait = TenthsUntil(limit, kBodyWaitTenths);
        if (wait == 0 || NW_Read(connection, wait, buffer + have, missing, &more) == 0 || more < 0)
            FollowErrorTrap(ERR_CONNECTION_LOST);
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
        CountReplyPart(slot, header->length);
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
    // The deadline stays where it was: what the server sends (progress
    // notes, a reply in many parts) never buys it more time; only the
    // user's answer to the stall question does.
}

// True while the awaited request (0: any) is pending.
bool Awaited(i32 id) {
    if (id == -1)
        return false;
    if (id == 0)
        return g.pending > 0;
    return FindSlot(static_cast<u32>(id), 0) != nullptr;
}

// Slots whose deadline has passed ask whether to go on waiting (a yes
// gives them one time-out more).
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
    } else if (code == ERR_CONNECTION_LOST) {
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
            SetError(ERR_CONNECTION_LOST);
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
    // Every request has a deadline: a flag asking for none gets the default,
    // and the settings may shorten any.
    u32 asked = (flags & SA_FLAG_TIMEOUT) ? (flags & SA_FLAG_TIMEOUT_MASK) : SA_DEFAULT_TIMEOUT_S;
    if (asked == 0)
        asked = SA_DEFAULT_TIMEOUT_S;
    const i32 cap = static_cast<i32>(SettingOf(access, CFG_REQUEST_TIME_LIMIT, asked));
    i32 seconds = static_cast<i32>(asked);
    if (LastErrorCode() != ERR_WARNING &&
        access->Send(access, session, message, length, &seconds)) {
        if (seconds > cap)
            seconds = cap;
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
            if (length != 0) {
                header = GetMsgHeader();
                ServerAccess_t* access = nullptr;
                i32 server = -1;
                if (SAFindConnection(g.currentConnection, &access, &server))
                    SAServerText(access, server, serverText);
                SALogMessage(access, buffer, length);
                Dispatch(header, serverText);
                dispatched = true;
            }
            // After every message as after silence: a server that floods
            // the connection with messages, resends its reply under another
            // id or never ends it reaches the deadline as surely as one
            // that sends nothing.
            header = nullptr;
            g.currentConnection = 0;
            if (g.pending > 0)
                CheckDeadlines();
            if (length == 0)
                break;
        } while (Awaited(id));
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
    SetError(ERR_CONNECTION_LOST);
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
    SALoginResetForTests();
    TransportResetForTests();
    MessageResetForTests();
}
KV_REGISTER_TEST_RESET(TEST_RESET_REMOTE, RemoteClientResetForTests);
