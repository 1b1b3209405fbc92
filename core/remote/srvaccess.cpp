// Server access: creation, servers, sessions and connections.
#include <cstdlib>
#include <cstring>

#include "core/remote/clientdir.h"
#include "core/remote/login.h"
#include "core/remote/oldsearch.h"
#include "core/remote/pwcode.h"
#include "core/remote/srvaccess_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/native.h"
#include "core/search/findparse.h"

// Runs the client's side of server connections: each access object holds a table of servers,
// indexed from 0, and a table of sessions, numbered from 1, where 0 means no session. FindServers
// or SetServerList fills the server table. Connect then opens or shares a server's connection and
// hands out a session, and Send and the status calls go from the session to its server entry to
// reach the connection. Releasing the last session may log out and hang up, depending on the
// caller. Handler and logout calls can run other code, so entries are looked up again after them
// instead of keeping old pointers.
ServerAccess_t* gNetSA = nullptr;

namespace {

bool gClientStarted = false;

// ---- the private table --------------------------------------------------------------------

SAServerEntry* Servers(ServerAccess_t* a) {
    // The table is allocated at its full SA_MAX_SERVERS size on creation, so adding a server does
    // not resize it, unlike the session table.
    return static_cast<SAServerEntry*>(mmLock(SAPriv(a)->servers));
}

void ClearServerEntry(SAServerEntry* e) {
    // The info record is a block of its own, owned by the entry. It must be freed before the
    // zeroing below wipes its handle.
    if (e->info != nullptr)
        mmFree(e->info);
    KRSZeroMemory(e, sizeof *e);
}

// Sets the table to exactly count entries; zero frees the block, and the next growth allocates a
// new one. A pointer from SessionAt must not be kept across this call, since the block may be
// resized or gone.
void ResizeSessions(SAPrivate* p, i32 count) {
    p->highestSession = count;
    if (count == 0) {
        if (p->sessions != nullptr)
            mmFree(p->sessions);
        p->sessions = nullptr;
        return;
    }
    u32 bytes = static_cast<u32>(count) * sizeof(SASessionEntry);
    if (p->sessions == nullptr)
        p->sessions = mmAlloc(bytes, MM_SINGLE | MM_ZEROFILL, 5, 0);
    else
        p->sessions = mmSetSize(p->sessions, bytes);
}

// Does no range check: the caller must pass 1 to highestSession, and session 1 is the first
// element. SASession is the checked way in, and it also refuses entries not in use.
SASessionEntry* SessionAt(SAPrivate* p, i32 session) {
    return static_cast<SASessionEntry*>(mmLock(p->sessions)) + (session - 1);
}

// ---- connections ------------------------------------------------------------------------------

// Hangs up the server's connection as it stands, and the connection's
// state and the password copy go with it.
void CloseConnection(SAServerEntry* e) {
    NW_Hangup(e->connection);
    e->connection = 0;
    // Keeps the low byte, what the server said of its login mode, and clears the connection's
    // bits: 0x101 (logged in, login needed) becomes 0x001. The address, user name and info record
    // stay for a later connect.
    e->status &= 0xFF;
    KRSZeroMemory(e->password, sizeof e->password);
}

// Hangs up the server's connection. A live connection that is logged in is
// logged out first (over a session of its own), so that no login is left
// open on the server behind the user's back; the password copy goes too.
void HangUpServer(ServerAccess_t* a, i32 server) {
    SAServerEntry* e = SAServer(a, server);
    if (e == nullptr)
        return;
    if (e->connection != 0 && (e->status & SA_STATUS_LOGGED_IN) &&
        NW_CStatus(e->connection, nullptr)) {
        // The logout needs a session, and an idle server has none. It is released with keep set,
        // because with keep 0 the release would log out a second time and close the connection
        // itself.
        const i32 s = SATakeSession(a, server);
        UserLogout(a, s);
        SAReleaseSession(a, s, 1);
        e = SAServer(a, server);
    }
    CloseConnection(e);
}

// When all connections are taken, one of this access's servers that no
// session uses gives its connection up. Answers true when a connection can
// be made.
bool FreeConnectionSlot(ServerAccess_t* a) {
    // Connection number 0 marks a free slot, so finding one means that nothing has to be given up.
    if (NW_FindConnection(gConnections, 0) != nullptr)
        return true;
    SAPrivate* p = SAPriv(a);
    for (i32 i = 0; i < p->serverCount; ++i) {
        SAServerEntry* e = SAServer(a, i);
        // The first idle server in list order is taken, not the one idle longest. The answer is
        // checked again after the hang-up instead of being assumed.
        if (e->connection != 0 && e->sessions == 0) {
            HangUpServer(a, i);
            return NW_FindConnection(gConnections, 0) != nullptr;
        }
    }
    return false;
}

// Every connection is in use by a session: the client's own limit, told as
// that (never as a server that died or cannot be reached).
void ReportConnectionLimit(const char* address) {
    if (LastErrorCode() != NW_ERR_SLOTS)
        SetError(NW_ERR_SLOTS);
    // Read before the handler is called, since the application's code there may change the current
    // error.
    const u32 code = LastErrorCode();
    SAWithHandler([&](EventHandler_t* h) { h->ProtocolError(h, address, code, nullptr); });
}

// ---- operations --------------------------------------------------------------------------------

void OpActivate(ServerAccess_t* a) {
    ++a->activations;
}

void OpDeActivate(ServerAccess_t* a) {
    if (a->activations > 0)
        --a->activations;
}

void OpForgetServers(ServerAccess_t* a) {
    SAPrivate* p = SAPriv(a);
    // Sessions stay in use until their holders release them, but are marked broken. Their server
    // index may name a different server once the list is filled again, and the mark makes OpSend
    // and OpIsConnected refuse them. This comes before the hang-ups, so that the session taken for
    // a logout is a fresh one without the mark.
    for (i32 s = 1; s <= p->highestSession; ++s) {
        SASessionEntry* e = SessionAt(p, s);
        if (e->inUse)
            e->broken = 1;
    }
    for (i32 i = 0; i < p->serverCount; ++i) {
        HangUpServer(a, i);
        ClearServerEntry(Servers(a) + i);
    }
    // Reset last, because HangUpServer finds its entry through SAServer, which refuses any index
    // not below serverCount.
    p->serverCount = 0;
}

void AddServer(ServerAccess_t* a, const char* address) {
    SAPrivate* p = SAPriv(a);
    // Addresses beyond the table's 32 places are dropped without an error. Duplicates are not
    // looked for; a connect by address uses the first match.
    if (p->serverCount >= static_cast<i32>(SA_MAX_SERVERS))
        return;
    SAServerEntry* e = Servers(a) + p->serverCount++;
    std::memset(e, 0, sizeof *e);
    std::snprintf(e->address, sizeof e->address, "%.63s", address);
}

i32 OpFindServers(ServerAccess_t* a) {
    SAPrivate* p = SAPriv(a);
    // A search starts by forgetting all servers, which would break open sessions and lose a list
    // the application gave. In both cases the present list is the answer.
    if (p->listGiven || p->openSessions > 0)
        return p->serverCount;
    OpForgetServers(a);
    char found[SA_MAX_SERVERS * NW_ADDRESS_SIZE];
    // The addresses come back as records of fixed size, so the third one starts at 2 *
    // NW_ADDRESS_SIZE, whatever the length of the texts before it.
    u32 n = NW_FindServers(0, 0, SA_MAX_SERVERS, found);
    for (u32 i = 0; i < n; ++i)
        AddServer(a, found + i * NW_ADDRESS_SIZE);
    if (p->openSessions == 0 && p->serverCount > 0)
        SAExpandServerList(a);
    return p->serverCount;
}

i32 OpGetServerCount(ServerAccess_t* a) {
    // An empty list is searched for again on each call, unless the application gave the list: then
    // OpFindServers answers 0 without a search.
    if (SAPriv(a)->serverCount == 0)
        return OpFindServers(a);
    return SAPriv(a)->serverCount;
}

void OpGetServerAddress(ServerAccess_t* a, i32 server, char* out) {
    SAServerEntry* e = SAServer(a, server);
    std::snprintf(out, NW_ADDRESS_SIZE, "%s", e != nullptr ? e->address : "");
}

i32 OpConnect(ServerAccess_t* a, i32 server) {
    SAServerEntry* e = SAServer(a, server);
    // A server the user has given up on fails at once here, without another call and another
    // question.
    if (e == nullptr || e->unreachable || (e->status & SA_STATUS_UNREACHABLE))
        return 0;
    // Sessions of one server share its connection, so a second connect only takes another session.
    if (e->connection != 0)
        return SATakeSession(a, server);
    for (;;) {
        if (!FreeConnectionSlot(a)) {
            char address[NW_ADDRESS_SIZE];
            StrCopyBounded(address, e->address);
            ReportConnectionLimit(address);
            return 0;
        }
        // Looked up again, as freeing a slot may have logged out another server.
        e = SAServer(a, server);
        SATrafficNotice(a, SA_TRAFFIC_CONNECT, e->address, 0);
        u32 connection = NW_Call(e->address, 0);
        SATrafficNotice(a, SA_TRAFFIC_DONE, nullptr, 0);
        e = SAServer(a, server);
        if (connection != 0) {
            e->connection = connection;
            return SATakeSession(a, server);
        }
        // With nobody to ask, the server is not marked unreachable, so the next connect calls it
        // again.
        if (SAEventHandler() == nullptr)
            return 0;
        RegisterEventHandler(RegisterEventHandler(nullptr));  // clears the login-cancelled state
        // Counts as giving up unless the handler says otherwise, so the loop cannot repeat without
        // an answer of 0.
        i32 answer = 1;
        char address[NW_ADDRESS_SIZE];
        StrCopyBounded(address, e->address);
        SAWithHandler(
            [&](EventHandler_t* h) { answer = h->ConnectionDied(h, address, "", "", 1); });
        if (answer != 0) {
            e = SAServer(a, server);
            e->unreachable = 1;
            e->status |= SA_STATUS_UNREACHABLE;
            return 0;
        }
    }
}

i32 OpConnectByAddress(ServerAccess_t* a, const char* address) {
    SAPrivate* p = SAPriv(a);
    // Compares the exact text with the listed addresses. An address not in the list gives 0 and is
    // not added.
    for (i32 i = 0; i < p->serverCount; ++i)
        if (std::strcmp(Servers(a)[i].address, address) == 0)
            return OpConnect(a, i);
    return 0;
}

void OpDisconnect(ServerAccess_t* a, i32 session) {
    SAPrivate* p = SAPriv(a);
    // Three uses: -1 releases every session and closes their connections, a positive number
    // releases that session but keeps its connection, and any other value hangs up the connections
    // that no session uses.
    if (session == -1) {
        // Runs downwards and checks the bound again, because a release can shrink the table. With
        // 1 and 3 in use, releasing 3 cuts the table to one entry, and reading entry 2 next would
        // be past its end.
        for (i32 s = p->highestSession; s >= 1; --s)
            if (s <= p->highestSession && SessionAt(p, s)->inUse)
                SAReleaseSession(a, s, 0);
    } else if (session > 0) {
        SAReleaseSession(a, session, 1);
    } else {
        for (i32 i = 0; i < p->serverCount; ++i) {
            SAServerEntry* e = Servers(a) + i;
            if (e->connection != 0 && e->sessions == 0)
                HangUpServer(a, i);
        }
    }
}

i32 OpConnectDatabase(ServerAccess_t* a, i32 index) {
    if (index < 0 || index >= a->databaseCount)
        return 0;
    auto* handles = static_cast<mmHandle*>(mmLock(a->databases));
    return SAConnectEntry(a, static_cast<ConfigObject_t*>(handles[index]));
}

}  // namespace

i32 SAConnectEntry(ServerAccess_t* a, ConfigObject_t* config) {
    if (a == nullptr || config == nullptr)
        return 0;
    ConfigActivate(config);
    char address[NW_ADDRESS_SIZE], id[16], desc[40];
    ConfigGetItemText(config, CFG_REMOTE_N01_SERVER_ADDRESS, address, sizeof address);
    ConfigGetItemText(config, CFG_L01_CODE, id, sizeof id);
    ConfigGetItemText(config, CFG_L03_TITLE, desc, sizeof desc);
    ConfigDeActivate(config);
    // The server must already be in the access's list. The texts were copied out first, so the
    // configuration need not stay activated while connecting, which may call the event handler.
    i32 session = OpConnectByAddress(a, address);
    if (session != 0) {
        SASessionEntry* s = SASession(a, session);
        StrCopyBounded(s->dbId, id);
        StrCopyBounded(s->dbDesc, desc);
    }
    return session;
}

namespace {

i32 OpSend(ServerAccess_t* a, i32 session, const void* message, u32 length, i32* timeout) {
    SASessionEntry* s = SASession(a, session);
    SAServerEntry* e = SAServerOf(a, session);
    // The order matters: each test guards the pointer used by the next, and the write is tried
    // last. All these failures are reported as the same lost connection.
    if (s == nullptr || s->broken || e == nullptr || e->connection == 0 ||
        !NW_Write(e->connection, message, length)) {
        SetError(ERR_CONNECTION_LOST);
        return 0;
    }
    // On the Dummy transport a positive time-out is replaced by 5 seconds, even if it was shorter.
    // Zero or a negative value is left alone.
    if (timeout != nullptr && *timeout > 0 && SAPriv(a)->dummy)
        *timeout = static_cast<i32>(SA_DUMMY_TIMEOUT_S);
    return 1;
}

i32 OpReceive(ServerAccess_t* a, i32* server, void* buffer, u32 length, i32 tenths) {
    u32 connection = 0;
    // On entry, an index from 0 up reads from that server alone, while a negative one leaves the
    // connection at 0, for any. On return it names the server the message came from.
    if (*server >= 0) {
        SAServerEntry* e = SAServer(a, *server);
        if (e == nullptr || e->connection == 0)
            return 0;
        connection = e->connection;
    }
    i32 received = 0;
    u32 from = NW_Read(connection, tenths, buffer, length, &received);
    if (from == 0)
        return 0;
    ServerAccess_t* owner = nullptr;
    // The message may belong to another access, whose server index would mean nothing in this
    // one's list. The caller then gets the bytes with server -1.
    if (!SAFindConnection(from, &owner, server) || owner != a)
        *server = -1;
    return received;
}

i32 OpIsConnected(ServerAccess_t* a, i32 session) {
    SASessionEntry* s = SASession(a, session);
    SAServerEntry* e = SAServerOf(a, session);
    if (SALoginCancelled() || s == nullptr || s->broken || e == nullptr)
        return 0;
    return NW_CStatus(e->connection, nullptr);
}

i32 OpCheckConnection(ServerAccess_t* a, i32 session, i32 retry) {
    // Stays -1 when no session is given or the session has no connection; the loop below then
    // checks every server instead of one.
    i32 only = -1;
    SASessionEntry* s = session != 0 ? SASession(a, session) : nullptr;
    SAServerEntry* e = session != 0 ? SAServerOf(a, session) : nullptr;
    bool givenUp = false;
    if (s != nullptr && e != nullptr && e->connection != 0) {
        only = s->server;
        if (!SALoginCancelled() && !s->broken && NW_CStatus(e->connection, nullptr)) {
            if (SAConnectionLost(a, session, retry) == 0 && retry)
                return 1;
            // Nobody waits for this connection's answer any more: its reply
            // stream is stuck (silence, a flood, a reply without end), and
            // kept, every later request on it, the close and the logout
            // among them, would wait out a deadline of its own. It goes as a
            // dead one does; the next use connects anew.
            givenUp = true;
            // Looked up again because the question and the failed requests' callbacks may have
            // released the session. Marking it broken also keeps SADropConnection from asking the
            // user about it a second time.
            s = SASession(a, session);
            if (s != nullptr)
                s->broken = 1;
        }
    }
    SAPrivate* p = SAPriv(a);
    for (i32 i = 0; i < p->serverCount; ++i) {
        if (only >= 0 && i != only)
            continue;
        SAServerEntry* server = SAServer(a, i);
        if (server->connection == 0)
            continue;
        bool dead = givenUp || SALoginCancelled() || !NW_CStatus(server->connection, nullptr);
        if (dead)
            SADropConnection(a, i, true);
    }
    return 0;
}

void OpSetServerInfo(ServerAccess_t* a, i32 session, const ServerInfo_t* info, u32 status,
                     const char* user, const char* password, const char* check) {
    SAServerEntry* e = SAServerOf(a, session);
    if (e == nullptr)
        return;
    if (info != nullptr) {
        if (e->info == nullptr)
            e->info = mmAlloc(sizeof(ServerInfo_t), MM_SINGLE | MM_ZEROFILL, 5, 0);
        std::memcpy(mmLock(e->info), info, sizeof *info);
        // The low byte comes from the login mode and the upper bits from status, whose own low
        // byte is ignored. Login mode 2 with status 0x100 ends as 0x101.
        e->status = (e->status & ~0xFFu) | (info->loginMode != 0 ? SA_STATUS_LOGIN_NEEDED : 0);
    }
    if (user != nullptr)
        StrCopyBounded(e->user, user);
    if (password != nullptr)
        StrCopyBounded(e->password, password);
    if (check != nullptr)
        StrCopyBounded(e->check, check);
    // Runs even when all the pointers are null, so status 0 clears the logged-in, refused and
    // unreachable bits while the login mode's byte stays.
    e->status = (e->status & 0xFF) | (status & ~0xFFu);
}

u32 OpGetSessionInfo(ServerAccess_t* a, i32 session, char* id, char* name, char* prefix,
                     i32* level) {
    SAServerEntry* e = SAServerOf(a, session);
    // The caller's buffers are left unwritten here, so they must not be read after an answer of 0
    // unless they were set beforehand.
    if (e == nullptr)
        return 0;
    const ServerInfo_t* info =
        e->info != nullptr ? static_cast<const ServerInfo_t*>(mmLock(e->info)) : nullptr;
    if (id != nullptr)
        std::snprintf(id, 32, "%s", info != nullptr ? info->serverId : "");
    if (name != nullptr)
        std::snprintf(name, 80, "%s", info != nullptr ? info->serverName : e->address);
    if (prefix != nullptr)
        std::snprintf(prefix, 6, "%s", info != nullptr ? info->prefix : "");
    if (level != nullptr)
        *level = info != nullptr ? info->protocolLevel : 0;
    return e->status;
}

u32 OpGetServerInfo(ServerAccess_t* a, i32 session, ServerInfo_t* out) {
    SAServerEntry* e = SAServerOf(a, session);
    std::memset(out, 0, sizeof *out);
    if (e == nullptr)
        return 0;
    if (e->info != nullptr)
        std::memcpy(out, mmLock(e->info), sizeof *out);
    else
        StrCopyBounded(out->serverName, e->address);
    return e->status;
}

void OpGetDatabaseName(ServerAccess_t* a, i32 session, char* id, char* desc) {
    SASessionEntry* s = SASession(a, session);
    if (id != nullptr)
        std::snprintf(id, 16, "%s", s != nullptr ? s->dbId : "");
    if (desc != nullptr)
        std::snprintf(desc, 40, "%s", s != nullptr ? s->dbDesc : "");
}

void OpSetServerList(ServerAccess_t* a, const char* const* addresses, i32 count) {
    OpForgetServers(a);
    // A list that is given but empty still counts as given and stops later searches. A null list
    // returns the access to searching.
    SAPriv(a)->listGiven = addresses != nullptr ? 1 : 0;
    for (i32 i = 0; addresses != nullptr && i < count; ++i)
        AddServer(a, addresses[i]);
}

void OpDestroy(ServerAccess_t* a) {
    SAPrivate* p = SAPriv(a);
    // Keep is 0, so the last session of each server logs out while the tables and the
    // configuration still exist. The bound is checked again for the same reason as in
    // OpDisconnect.
    for (i32 s = p->highestSession; s >= 1; --s)
        if (s <= p->highestSession && SessionAt(p, s)->inUse)
            SAReleaseSession(a, s, 0);
    OpForgetServers(a);
    SADropDatabaseList(a);
    SAFailRequests(a, 0);
    if (a->config != nullptr) {
        ConfigDeActivate(a->configLocked);
        ConfigDestroy(a->configLocked);
        mmFree(a->config);
        a->config = nullptr;
        a->configLocked = nullptr;
    }
    // Freed after the releases, the forgetting and the failed requests, since all of these can
    // still reach the tables through SAPriv.
    if (p->servers != nullptr)
        mmFree(p->servers);
    if (p->sessions != nullptr)
        mmFree(p->sessions);
    mmFree(a->privateData);
    a->privateData = nullptr;
    a->privateLocked = nullptr;
    SAUnregisterAccess(a);
    if (gNetSA == a)
        gNetSA = nullptr;
}

// Filled by position, so the order must follow the members of ServerAccess_t. Swapping two entries
// of the same signature, such as the first two, would still compile. The data members after them
// take their default values.
const ServerAccess_t kTemplate = {
    OpActivate,          OpDeActivate,      OpDestroy,        OpFindServers,      OpGetServerCount,
    OpGetServerAddress,  OpForgetServers,   OpConnect,        OpConnectByAddress, OpDisconnect,
    SAGetDatabaseListOp, OpConnectDatabase, OpSend,           OpReceive,          OpIsConnected,
    OpCheckConnection,   OpSetServerInfo,   OpGetSessionInfo, OpGetServerInfo,    OpGetDatabaseName,
    OpSetServerList,
};

// First creation in the process (and each one after a creation that could
// not read the client's configuration): the client's configuration and
// transport. Answers whether the configuration was read, or is absent.
bool StartClient(std::FILE* logFile, const char* directory) {
    SetErrorFiles("toolerr.err");
    char path[2048] = {};
    bool found = false;
    if (directory != nullptr && *directory != '\0') {
        // The directory is joined to the file name as it stands, so it must end with its
        // separator.
        std::snprintf(path, sizeof path, "%snebclnt.cfg", directory);
        i64 size = 0, mtime = 0;
        int kind = NATIVE_OS_OK;
        // Only a file that is not there sends the client to the library's
        // own; one that cannot be looked at now is still the one in force,
        // and reading it says what failed.
        found = NativeOsCalls().pathStat(path, &size, &mtime, &kind) == 0 ||
                kind != NATIVE_OS_NOT_FOUND;
    }
    if (!found) {
        char libraryDir[1024];
        if (KRSLibraryDirectory(libraryDir, sizeof libraryDir))
            std::snprintf(path, sizeof path, "%snebclnt.cfg", libraryDir);
        else
            std::snprintf(path, sizeof path, "nebclnt.cfg");
    }
    const bool read = IPC_Init(path, nullptr, logFile) >= 0;
    // This function can run more than once in a process, but the exit handlers must be registered
    // once. They run in reverse order, so NW_ClientTerm comes before IPC_Term.
    static bool exitHandlers = false;
    if (!exitHandlers) {
        std::atexit(IPC_Term);
        std::atexit(NW_ClientTerm);
        exitHandlers = true;
    }
    NW_ClientInit();
    FindParserSetOldServerRewriter(KRTFindParserRewriter);
    return read;
}

}  // namespace

// ---- shared with the other server-access modules
// ---------------------------------------------------

SAPrivate* SAPriv(ServerAccess_t* access) {
    return static_cast<SAPrivate*>(access->privateLocked);
}

SAServerEntry* SAServer(ServerAccess_t* access, i32 server) {
    SAPrivate* p = SAPriv(access);
    if (server < 0 || server >= p->serverCount)
        return nullptr;
    return Servers(access) + server;
}

SASessionEntry* SASession(ServerAccess_t* access, i32 session) {
    SAPrivate* p = SAPriv(access);
    if (session < 1 || session > p->highestSession)
        return nullptr;
    SASessionEntry* e = SessionAt(p, session);
    return e->inUse ? e : nullptr;
}

SAServerEntry* SAServerOf(ServerAccess_t* access, i32 session) {
    SASessionEntry* s = SASession(access, session);
    return s != nullptr ? SAServer(access, s->server) : nullptr;
}

i32 SAServerOfSession(ServerAccess_t* access, i32 session) {
    SASessionEntry* s = SASession(access, session);
    return s != nullptr ? s->server : -1;
}

// The server index must be valid, as it is not checked here. The lowest free number is reused:
// with 1 and 3 in use the answer is 2, and with 1 to 3 in use the table grows and the answer is 4.
// An old number can therefore come to name a new session.
i32 SATakeSession(ServerAccess_t* access, i32 server) {
    SAPrivate* p = SAPriv(access);
    SAServer(access, server)->sessions++;
    p->openSessions++;
    i32 session = 0;
    for (i32 s = 1; s <= p->highestSession; ++s)
        if (!SessionAt(p, s)->inUse) {
            session = s;
            break;
        }
    if (session == 0) {
        ResizeSessions(p, p->highestSession + 1);
        session = p->highestSession;
    }
    SASessionEntry* e = SessionAt(p, session);
    // Clears the broken mark and database texts of an earlier use, and sets up an entry just added
    // by growth.
    std::memset(e, 0, sizeof *e);
    e->inUse = 1;
    e->server = server;
    return session;
}

void SAReleaseSession(ServerAccess_t* access, i32 session, i32 keep) {
    SASessionEntry* s = SASession(access, session);
    if (s == nullptr) {
        SetError(SA_ERR_RELEASE);
        return;
    }
    i32 server = s->server;
    SAServerEntry* e = SAServer(access, server);
    // Tested before the count goes down, because the logout still needs this session. With other
    // sessions on the connection it stays open even when keep is 0.
    if (!keep && e->sessions <= 1 && e->connection != 0) {
        UserLogout(access, session);
        e = SAServer(access, server);
        CloseConnection(e);
    }
    if (e->sessions > 0)
        e->sessions--;
    // The last session of the server ends: the client keeps no password of
    // it (a connection still open stays logged in; a new login asks the
    // event handler, whose owner keeps the credentials).
    if (e->sessions == 0)
        KRSZeroMemory(e->password, sizeof e->password);
    SAPrivate* p = SAPriv(access);
    std::memset(SessionAt(p, session), 0, sizeof(SASessionEntry));
    p->openSessions--;
    i32 highest = p->highestSession;
    // Trims the free entries at the end only; a gap below a used session stays, since session
    // numbers must not shift.
    while (highest > 0 && !SessionAt(p, highest)->inUse)
        --highest;
    if (highest != p->highestSession)
        ResizeSessions(p, highest);
}

void SAServerText(ServerAccess_t* access, i32 server, char* out) {
    SAServerEntry* e = SAServer(access, server);
    if (e == nullptr) {
        out[0] = '\0';
        return;
    }
    const ServerInfo_t* info =
        e->info != nullptr ? static_cast<const ServerInfo_t*>(mmLock(e->info)) : nullptr;
    // The buffer must hold 80 bytes. A server that gave no name is shown by its address.
    std::snprintf(out, 80, "%s",
                  info != nullptr && info->serverName[0] ? info->serverName : e->address);
}

void SADropConnection(ServerAccess_t* access, i32 server, bool ask) {
    SAServerEntry* e = SAServer(access, server);
    if (e == nullptr || e->connection == 0)
        return;
    SAPrivate* p = SAPriv(access);
    bool used = false;
    for (i32 s = 1; s <= p->highestSession; ++s) {
        SASessionEntry* se = SessionAt(p, s);
        if (!se->inUse || se->server != server)
            continue;
        used = true;
        // A session already broken has had its loss reported, so it is not asked about again.
        // Retry is 0 because the connection is closed below in any case.
        if (ask && !se->broken)
            SAConnectionLost(access, s, 0);
        SAFailRequests(access, s);
        p = SAPriv(access);
        SessionAt(p, s)->broken = 1;
    }
    // No session was using the connection, so its loss is not left behind as an error for the
    // caller.
    if (!used && ask)
        ClearError();
    CloseConnection(SAServer(access, server));
}

const char* SAConfigItem(ServerAccess_t* access, const char* tag) {
    if (access == nullptr || access->configLocked == nullptr)
        return nullptr;
    return ConfigGetStringValue(access->configLocked, tag, nullptr);
}

void SASetConfigItem(ServerAccess_t* access, const char* tag, const char* value) {
    if (access == nullptr || access->configLocked == nullptr || value == nullptr)
        return;
    // The stored length includes the closing zero: "abc" takes 4 bytes.
    ConfigStoreItem(access->configLocked, tag, value, static_cast<u32>(std::strlen(value)) + 1);
}

void SAFreeDatabaseList(mmHandle array, i32 count) {
    if (array == nullptr)
        return;
    auto* handles = static_cast<mmHandle*>(mmLock(array));
    for (i32 i = 0; i < count; ++i) {
        ConfigDestroy(static_cast<ConfigObject_t*>(handles[i]));
        mmFree(handles[i]);
    }
    mmFree(array);
}

void SADropDatabaseList(ServerAccess_t* access) {
    SAFreeDatabaseList(access->databases, access->databaseCount);
    // Cleared so that a second drop finds a null array and does nothing.
    access->databases = nullptr;
    access->databaseCount = 0;
}

// ---- life
// ------------------------------------------------------------------------------------------------

ServerAccess_t* NetServerAccessCreate(std::FILE* logFile, ConfigObject_t* config,
                                      const char* directory) {
    // A configuration that could not be read is read again by the next
    // access, not left out for the life of the process.
    if (!gClientStarted)
        gClientStarted = StartClient(logFile, directory);
    ServerAccess_t* a = nullptr;
    mmHandle h = CoreHandleCreate(&a, kTemplate, 5);
    a->selfHandle = h;
    a->logFile = logFile;
    a->config = ConfigCreate();
    a->configLocked = static_cast<ConfigObject_t*>(a->config);
    // Stays activated for the life of the access; OpDestroy undoes it.
    ConfigActivate(a->configLocked);
    if (config != nullptr) {
        ConfigActivate(config);
        const void* value = nullptr;
        u32 length = 0;
        for (const char* tag = ConfigFirstItem(config, &value, &length); tag != nullptr;
             tag = ConfigNextItem(config, &value, &length))
            ConfigStoreItem(a->configLocked, tag, value, length);
        ConfigDeActivate(config);
    }
    a->privateData = mmAlloc(sizeof(SAPrivate), MM_SINGLE | MM_ZEROFILL, 5, 0);
    a->privateLocked = a->privateData;
    SAPrivate* p = SAPriv(a);
    p->servers = mmAlloc(SA_MAX_SERVERS * sizeof(SAServerEntry), MM_SINGLE | MM_ZEROFILL, 5, 0);
    p->dummy = std::strcmp(NW_GetTransportName(), "Dummy") == 0 ? 1 : 0;
    SARegisterAccess(a);
    gNetSA = a;
    return a;
}

ServerAccess_t* ServerAccessLock(ServerAccess_t* access) {
    access->Activate(access);
    return access;
}

void ServerAccessUnlock(ServerAccess_t* access) {
    access->DeActivate(access);
}

void ServerAccessDestroy(ServerAccess_t* access) {
    if (access == nullptr)
        return;
    access->Activate(access);
    access->DeActivate(access);
    access->Destroy(access);
    // Destroy releases what the record holds but not the record itself, so selfHandle can still be
    // read here.
    mmFree(access->selfHandle);
}

void SALogTo(ServerAccess_t* access, SALogHook hook) {
    access->logHook = hook;
}

SALogHook SALogHookOf(ServerAccess_t* access) {
    return access->logHook;
}

void SAServerAccessResetForTests() {
    // The next creation runs StartClient again, while its own flag keeps the exit handlers from
    // being registered twice.
    gClientStarted = false;
}
