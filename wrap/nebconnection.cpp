/*
 * Ties one remote connection together: a server access that talks to the servers, a database list
 * read through it, and an event handler record whose static operations find the connection through
 * mySelf and pass each event to a virtual operation. A refresh runs the base list's refresh; login
 * events arriving meanwhile ask the program for credentials, copy them into the handler record and
 * adjust the login count and last error. The refresh then uses that error to decide whether
 * another is needed. Apart from this, at most one message of the day is held open, with its file,
 * pipe and session released in a fixed order.
 */
#include "wrap/nebconnection.h"

#include <cstring>

#include "core/localdb/netdb.h"
#include "core/remote/login.h"
#include "core/remote/netfile.h"
#include "core/remote/pwcode.h"
#include "core/remote/transport.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"
#include "prim/prenv.h"
#include "wrap/database.h"
#include "wrap/sanctuary.h"

core_NEBConnection* core_NEBConnection::mySelf = nullptr;

namespace {

constexpr u32 kHandlerCategory = 5;
constexpr int kErrorConnectionDied = 15;

// Zeroes a string's bytes where no other string shares them, then lets
// the buffer go.
void Wipe(prString& text) {
    if (text.References() == 1)
        KRSZeroMemory(const_cast<char*>(text.GetPtr()), text.GetSize());
    // Zeroing has to come first: once the buffer is let go its bytes can no longer be reached from
    // here.
    text.DestroyBuffer();
}

// The text cut to the field (its bytes up to a NUL; NUL-terminated).
void CopyCut(char* out, size_t size, const prString& text) {
    // The size must be at least 1, because a byte is kept for the NUL. With a 4-byte field,
    // "alice" has n cut from 5 to 3 and is stored as "ali" plus the NUL.
    size_t n = strnlen(text.GetPtr(), text.GetSize());
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, text.GetPtr(), n);
    out[n] = '\0';
}

// Copes with a fixed-size field filled to its last byte: three bytes "abc" without a NUL give a
// string of length 3 instead of a read past the field.
prString Bounded(const char* text, size_t size) {
    return prString(text, static_cast<int>(strnlen(text, size)));
}

// The handler record's own life: it counts its activations and holds
// nothing to free (its owner wipes and frees it).
void HandlerActivate(EventHandler_t* record) {
    ++record->activations;
}
void HandlerDeActivate(EventHandler_t* record) {
    // The count stops at zero, so a surplus deactivation cannot wrap it or make it negative.
    if (record->activations > 0)
        --record->activations;
}
void HandlerDestroy(EventHandler_t*) {}

void ForgetConnectionForTests() {
    core_NEBConnection::mySelf = nullptr;
}
KV_REGISTER_TEST_RESET(TEST_RESET_WRAP, ForgetConnectionForTests);

}  // namespace

// ---- life ----------------------------------------------------------------------------------

core_NEBConnection::core_NEBConnection(core_Config& configuration, const char* directory,
                                       TextMode mode, const char* logPath)
    : text_mode_(mode) {
    // The list type and mySelf are set before the event handler is registered, so an event
    // operation finds a connection to act on.
    list_type_ = RemoteList;
    mySelf = this;
    core_RemoteConnectionAccess::SetCurrent(this);
    directory_ = prString(directory);
    if (!directory_.IsEmpty()) {
        const char last = directory_[directory_.GetSize() - 1];
        // A path written with "/" only (a host path) keeps its separator.
        const bool slashes =
            directory_.Index('/') != prString::npos && directory_.Index('\\') == prString::npos;
        // "/srv/kv" holds only forward slashes and becomes "/srv/kv/"; "C:\KV" gets a backslash,
        // and so does a bare "kv", which has no separator to judge by. An empty directory stays
        // empty.
        if (last != '\\' && !(slashes && last == '/'))
            directory_ += slashes ? "/" : "\\";
    }
    MakeEventHandler();
    OpenLog(logPath);
    // The same item is stored again in each database's own information by ConstructVDB.
    configuration.StoreItem(CFG_SERVER_RECORD_SYNTAX, static_cast<unsigned long>(mode));
    access_ = NetServerAccessCreate(log_, configuration.GetCoreObject(), directory_.GetPtr());
    // The message pipe starts over no memory with length 0. It is set up before the early return
    // below, so GetMessageOfTheDay has an empty pipe to hand back even when there is no server
    // access.
    PipeHandlePtrCreate(&motd_pipe_, nullptr, 0);
    motd_.SetPipe(&motd_pipe_);
    motd_.SetLength(0);
    if (!access_) {
        error_ = -1;
        return;
    }
    SetDBList(DBListHandle(NetDBListCreate(configuration.GetCoreObject()), 0));
}

core_NEBConnection::~core_NEBConnection() {
    // No event may reach the program's operations from here on: the class
    // that implements them is gone, and the server access still talks to
    // the servers as it goes (it logs out of each one).
    if (SAEventHandler() == handler_)
        RegisterEventHandler(nullptr);
    // Needs access_ still alive, because the message's session is released through it.
    DoneWithMessageOfTheDay();
    // motd_ lets go of the pipe object before that object is destroyed.
    motd_.SetPipe(nullptr);
    motd_pipe_.Destroy(&motd_pipe_);
    // The core list goes before the server access it uses.
    SetDBList(DBListHandle(nullptr, 0));
    ServerAccessDestroy(access_);
    access_ = nullptr;
    // Closed only after the server access is destroyed, since the access was given this log at its
    // creation.
    if (log_)
        std::fclose(log_);
    log_ = nullptr;
    if (handler_) {
        // The whole record is cleared before it is freed, as it can hold the user name and check
        // address besides the password.
        KRSZeroMemory(handler_, sizeof *handler_);
        mmFree(handler_);
    }
    handler_ = nullptr;
    Wipe(password_);
    if (mySelf == this)
        mySelf = nullptr;
    if (core_RemoteConnectionAccess::Current() == this)
        core_RemoteConnectionAccess::SetCurrent(nullptr);
}

void core_NEBConnection::OpenLog(const char* path) {
    if (!path || !*path)
        return;
    // "+neb.log" opens "neb.log" for appending, while "neb.log" alone is emptied first. If the
    // file cannot be opened log_ is null, and the connection carries on without a log.
    const bool append = path[0] == '+';
    NativeCloseOne();  // a file handle for the log
    log_ = std::fopen(append ? path + 1 : path, append ? "at" : "wt");
}

// The record carries no pointer to the connection, so its operations go through mySelf. The
// template is filled by position and must follow the field order of EventHandler_t. If the record
// cannot be created, handler_ stays null and nothing is registered, which is why its users test
// it.
void core_NEBConnection::MakeEventHandler() {
    // The traffic slot is the program's to fill (its status line).
    static constexpr EventHandler_t kTemplate = {
        HandlerActivate,
        HandlerDeActivate,
        HandlerDestroy,
        OnLogin,
        OnShowMessage,
        OnKRSError,
        OnProtocolError,
        OnConnectionDied,
        nullptr,  // Traffic
        nullptr,
        0,
        {},
        {},
        {},
        0,
        0,
    };
    EventHandler_t* record = nullptr;
    mmHandle handle = CoreHandleCreate(&record, kTemplate, kHandlerCategory);
    if (!handle)
        return;
    handler_ = record;
    handler_->self = handle;
    RegisterEventHandler(handler_);
}

// ---- credentials ----------------------------------------------------------------------------

int core_NEBConnection::StoreCredential(prString& stored, const prString& value, bool secret) {
    // An unchanged value must not ask for a refresh. This also makes it harmless to pass the
    // stored string itself, as with SetUserName(GetUsername()): it returns before anything is
    // wiped or replaced.
    if (stored.GetSize() == value.GetSize() &&
        std::memcmp(stored.GetPtr(), value.GetPtr(), value.GetSize()) == 0)
        return 0;
    if (secret) {
        Wipe(stored);
        // The handler record may still hold the old password from an earlier login; OnLogin copies
        // the new one in when it is next needed.
        ZeroHandlerPassword();
    }
    // A buffer of our own: a shared one could not be zeroed.
    stored = prString(value.GetPtr(), static_cast<int>(value.GetSize()));
    refresh_needed_ = 1;
    return 1;
}

core_NEBConnection& core_NEBConnection::SetUserName(const prString& name) {
    StoreCredential(user_, name, false);
    return *this;
}

core_NEBConnection& core_NEBConnection::SetPassword(const prString& password) {
    StoreCredential(password_, password, true);
    return *this;
}

core_NEBConnection& core_NEBConnection::SetIpAddress(const prString& address) {
    StoreCredential(check_, address, false);
    return *this;
}

void core_NEBConnection::ZeroHandlerPassword() {
    if (handler_)
        KRSZeroMemory(handler_->password, sizeof handler_->password);
}

// ---- refresh and disconnect --------------------------------------------------------------

int core_NEBConnection::GetPercentComplete() {
    const int servers = static_cast<int>(GetServerCount());
    // The division comes first and is in whole numbers: with 3 servers and 1 login it gives 25 * 2
    // = 50, with 2 servers and both logged in 33 * 3 = 99. Adding 1 to the servers avoids a
    // division by zero when there are none.
    return (100 / (servers + 1)) * (logins_ + 1);
}

int core_NEBConnection::Refresh() {
    if (!refresh_needed_)
        return 0;
    // The refresh flag stays set here, so a call after SetUserName does the real work.
    if (user_.IsEmpty())
        return 1;
    if (core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer)
        sanctuary->RemoveUnused(0);
    CycleActivation();
    const int result = core_CoreDBList::Refresh();
    // Only the record's copy is cleared. password_ is kept, so that OnLogin can fill the record
    // again at a later login.
    ZeroHandlerPassword();
    // An error on one server does not spoil the rest: with error_ at 3 but a non-empty list the
    // refresh counts as done. With an error and an empty list the flag stays set and the next
    // Refresh tries again.
    if (result && (error_ == 0 || Count() > 0))
        refresh_needed_ = 0;
    ClearError();
    return result;
}

int core_NEBConnection::ForceRefresh() {
    refresh_needed_ = 1;
    return Refresh();
}

void core_NEBConnection::Disconnect() {
    // The message file goes with the sessions (its session is logged out
    // with the others).
    CloseMessageOfTheDay(false);
    core_CoreDBList::Disconnect();
    if (access_) {
        access_->Disconnect(access_, -1);
        access_->Disconnect(access_, 0);
    }
    // The lists were read through sessions that are now gone, so the next Refresh must not return
    // early.
    refresh_needed_ = 1;
}

void core_NEBConnection::Disconnect(unsigned session) {
    if (access_)
        access_->Disconnect(access_, static_cast<i32>(session));
}

void core_NEBConnection::DispatchResponse() {
    // The leading :: selects the free function; the bare name would find this method, which takes
    // no argument.
    if (access_)
        ::DispatchResponse(-1);
}

core_Database* core_NEBConnection::ConstructVDB(VirtualDatabase_t* core) {
    core_Database* database = core_CoreDBList::ConstructVDB(core);
    if (database)
        database->GetDatabaseInfo().StoreItem(CFG_SERVER_RECORD_SYNTAX,
                                              static_cast<unsigned long>(text_mode_));
    return database;
}

// ---- servers ----------------------------------------------------------------------------------

unsigned core_NEBConnection::GetServerCount() {
    // -1 means not asked yet. The first answer of zero or more is kept and later calls reuse it;
    // PokeServerList replaces it. A negative count is reported as 0 and asked for again next time.
    if (server_count_ < 0 && access_)
        server_count_ = access_->GetServerCount(access_);
    return server_count_ > 0 ? static_cast<unsigned>(server_count_) : 0;
}

int core_NEBConnection::FindServers() {
    return access_ ? access_->FindServers(access_) : 0;
}

void core_NEBConnection::PokeServerList(const char* const* addresses, unsigned count) {
    if (!access_)
        return;
    access_->SetServerList(access_, addresses, static_cast<i32>(count));
    server_count_ = access_->GetServerCount(access_);
}

int core_NEBConnection::Connect(unsigned index) {
    return access_ ? access_->Connect(access_, static_cast<i32>(index)) : 0;
}

prString core_NEBConnection::GetServerAddress(unsigned index) {
    // The initialiser zeroes the whole buffer, so without a server access the result is an empty
    // string.
    char address[NW_ADDRESS_SIZE] = "";
    if (access_)
        access_->GetServerAddress(access_, static_cast<i32>(index), address);
    return Bounded(address, sizeof address);
}

int core_NEBConnection::UserLogin(unsigned session, char* user, char* password, char* check) {
    if (!access_)
        return SA_LOGIN_CANCELLED;
    // The login may call OnLogin, which puts the password into the handler record, so the record
    // is cleared afterwards whatever the result.
    const int result = ::UserLogin(access_, static_cast<i32>(session), user, password, check);
    ZeroHandlerPassword();
    return result;
}

int core_NEBConnection::GetServerInfo(unsigned session, core_DBListInfo::ServerInfo& info) {
    // Emptied before any test, so that each failing return leaves no details of an earlier server
    // behind.
    info = core_DBListInfo::ServerInfo();
    if (!access_ || session == 0 || SAServerOfSession(access_, static_cast<i32>(session)) < 0)
        return 0;
    const i32 s = static_cast<i32>(session);
    ServerInfo_t raw{};
    u32 status = access_->GetServerInfo(access_, s, &raw);
    if (!(status & SA_STATUS_LOGGED_IN)) {
        // No buffers are passed because the credentials are not wanted here. The result is not
        // looked at either: the status read again on the next line decides, and that call also
        // fills raw with what is known after the login.
        UserLogin(session, nullptr, nullptr, nullptr);
        status = access_->GetServerInfo(access_, s, &raw);
    }
    if (!(status & SA_STATUS_LOGGED_IN))
        return 0;
    info.id = Bounded(raw.serverId, sizeof raw.serverId);
    info.name = Bounded(raw.serverName, sizeof raw.serverName);
    info.type = static_cast<unsigned long>(raw.serverType);
    info.description = Bounded(raw.serverDesc, sizeof raw.serverDesc);
    info.siteId = Bounded(raw.siteId, sizeof raw.siteId);
    info.siteName = Bounded(raw.siteName, sizeof raw.siteName);
    info.organisationId = Bounded(raw.orgId, sizeof raw.orgId);
    info.prefix = Bounded(raw.prefix, sizeof raw.prefix);
    info.protocolLevel = static_cast<unsigned long>(raw.protocolLevel);
    info.loginMode = static_cast<unsigned long>(raw.loginMode);
    return 1;
}

// ---- message of the day -----------------------------------------------------------------

core_Pipe& core_NEBConnection::GetMessageOfTheDay(unsigned server,
                                                  core_DBListInfo::ServerInfo& info) {
    // The previous message and its session go first, since there is one pipe, one file and one
    // session to hold them. The pipe returned below is a member, so a reference kept from an
    // earlier call shows the new message.
    DoneWithMessageOfTheDay();
    info = core_DBListInfo::ServerInfo();
    const i32 session = access_ ? access_->Connect(access_, static_cast<i32>(server)) : 0;
    if (session != 0 && GetServerInfo(static_cast<unsigned>(session), info)) {
        mmHandle handle = NetVXFileNoDBCreate(access_, session, "cfile:motd");
        auto* file = static_cast<VXFILE_T*>(handle);
        if (file && file->Open(file)) {
            // File and session are recorded only once the file is open. A non-zero motd_session_
            // therefore means that a message is being held, which the test after this block relies
            // on.
            motd_file_ = handle;
            motd_session_ = session;
            // The empty pipe standing in until now is destroyed before a file pipe is built in the
            // same object.
            motd_pipe_.Destroy(&motd_pipe_);
            PipeFilePtrCreate(&motd_pipe_, file);
            motd_pipe_.Activate(&motd_pipe_);
            motd_.SetPipe(&motd_pipe_);
            motd_.SetOffset(0);
            motd_.SetLength(file->Size(file));
        } else {
            CoreHandleDestroy<VXFILE_T>(handle);
        }
    }
    // Without a message the session is not kept (nothing would release it).
    if (session != 0 && motd_session_ == 0)
        access_->Disconnect(access_, session);
    ClearError();
    return motd_;
}

void core_NEBConnection::DoneWithMessageOfTheDay() {
    CloseMessageOfTheDay(true);
}

void core_NEBConnection::CloseMessageOfTheDay(bool release) {
    if (!motd_file_)
        return;
    // Taken down from the top: the pipe reads through the file and the file belongs to the
    // session, so each goes before what it depends on.
    ResetMessagePipe();
    auto* file = static_cast<VXFILE_T*>(motd_file_);
    // The file may have been opened more than once, so it is closed until its open count reaches
    // zero.
    while (file->OpenCount(file) > 0)
        file->Close(file);
    CoreHandleDestroy<VXFILE_T>(motd_file_);
    // Disconnect passes false, because it ends all sessions itself right afterwards.
    if (release && access_)
        access_->Disconnect(access_, motd_session_);
    motd_session_ = 0;
}

void core_NEBConnection::ResetMessagePipe() {
    // Undoes the activation made in GetMessageOfTheDay, and any further ones, before the pipe is
    // destroyed. An empty pipe then takes its place, so motd_ stays usable and reads as having no
    // content.
    while (motd_pipe_.activations > 0)
        motd_pipe_.DeActivate(&motd_pipe_);
    motd_pipe_.Destroy(&motd_pipe_);
    PipeHandlePtrCreate(&motd_pipe_, nullptr, 0);
    motd_.SetPipe(&motd_pipe_);
    motd_.SetOffset(0);
    motd_.SetLength(0);
}

void core_NEBConnection::NetworkLog(unsigned connection, unsigned replyType, const char* databaseId,
                                    void*) {
    // A null database id is printed as an empty string, since %s must not be given a null pointer.
    if (prEnvironment::env)
        prEnvironment::env->DebugOut(8, "\nConnection = %u, resptype = %u, dbid = %s", connection,
                                     replyType, databaseId ? databaseId : "");
}

// ---- what database information and the list classes ask -----------------------------------

const char* core_NEBConnection::TransportName() {
    return NW_GetTransportName();
}

unsigned core_NEBConnection::ServerCount() {
    return GetServerCount();
}

// n is taken as a session number, not as a server index, so 0 gives no information.
int core_NEBConnection::ServerInfo(unsigned n, core_DBListInfo::ServerInfo& info) {
    return GetServerInfo(n, info);
}

int core_NEBConnection::RefreshForMissingCode() {
    return ForceRefresh();
}

// ---- the event handler ------------------------------------------------------------------------

i32 core_NEBConnection::OnLogin(EventHandler_t* record, const char* server, i32 reason,
                                const ServerInfo_t* info) {
    core_NEBConnection* self = mySelf;
    if (!self || !record)
        return 1;  // no connection: stop
    // Stored before the program is called, so GetError already tells the reason inside its login
    // operations. Refresh later tests the same value.
    self->error_ = reason;
    // Reason 0 asks for credentials the first time, 3 and 4 have operations of their own, and 1
    // and 2 are retries. Anything else stops the login without asking the program.
    if (reason < 0 || reason > 4) {
        --self->logins_;
        return 1;
    }
    int result = 1;
    if (reason == 0) {
        result = self->Login(server, info);
    } else {
        // The attempt before this one was counted when its credentials were accepted, so it is
        // taken back. A first try followed by one retry, both answered 0, moves logins_ from 0 to
        // 1, to 0 and to 1 again: one server, one login.
        --self->logins_;
        if (reason == 3)
            result = self->LoginReason3(server, info);
        else if (reason == 4)
            result = self->LoginNewPassword(server, info);
        else
            result = self->LoginRetry(server, info);
    }
    // Copied only after the program has answered, so credentials it set during the call are the
    // ones used. Values too long for their field are cut; a non-zero answer leaves the record as
    // it was.
    if (result == 0) {
        ++self->logins_;
        CopyCut(record->userName, sizeof record->userName, self->user_);
        CopyCut(record->password, sizeof record->password, self->password_);
        CopyCut(record->checkAddress, sizeof record->checkAddress, self->check_);
    }
    return result;
}

// Unlike the other events, a message leaves error_ alone.
void core_NEBConnection::OnShowMessage(EventHandler_t*, const char* server, const char* text) {
    if (core_NEBConnection* self = mySelf)
        self->ShowMessage(server, text);
}

void core_NEBConnection::OnKRSError(EventHandler_t*, const char* server, const char* dbId,
                                    const char* dbDesc, u32 requestId, i32 isError, i32 code,
                                    const char* um, const char* dm) {
    core_NEBConnection* self = mySelf;
    if (!self)
        return;
    // Kept before the call, so the program's operation can already read it through GetError.
    self->error_ = code;
    self->KRSError(server, dbId, dbDesc, requestId, isError, code, um, dm);
}

void core_NEBConnection::OnProtocolError(EventHandler_t*, const char* server, u32 code,
                                         const PQRL_MSGHDR*) {
    core_NEBConnection* self = mySelf;
    if (!self)
        return;
    self->error_ = static_cast<int>(code);
    self->ProtocolError(server, code, LastErrorMsg());
}

i32 core_NEBConnection::OnConnectionDied(EventHandler_t*, const char* server, const char* dbId,
                                         const char* dbDesc, i32 retry) {
    core_NEBConnection* self = mySelf;
    if (!self)
        return 1;  // give up
    self->error_ = kErrorConnectionDied;
    // The program's answer goes back unchanged; 0 asks for another try.
    return self->ConnectionDied(server, dbId, dbDesc, retry);
}
