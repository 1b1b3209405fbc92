// Server information, login and logout, server date, database list.
#include "core/remote/login.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/remote/pwcode.h"
#include "core/remote/srvaccess_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handlestr.h"

namespace {

// Request keywords local to the server date request.
const char kDayIncrement[] = "DI\0DAYINC";
const char kPeriodIncrement[] = "PI\0PERINC";
const char kDate[] = "DT\0DATE";
const char kTime[] = "TI\0TIME";

constexpr u16 kFlagsDbList = SA_FLAG_TIMEOUT | 60;
constexpr u16 kFlagsSalt = SA_FLAG_ERRORS_FIRST | SA_FLAG_WARNINGS_FIRST;
constexpr u16 kFlagsLogin = SA_FLAG_ERRORS_FIRST | SA_FLAG_WARNINGS_FIRST | SA_FLAG_TIMEOUT | 120;
constexpr u16 kFlagsNewPassword = SA_FLAG_ERRORS_FIRST;
// A logout goes out as connections are hung up, also as the program ends: a
// server that does not answer it keeps nobody waiting long.
constexpr u16 kFlagsLogout = SA_FLAG_TIMEOUT | 5;

// A request under construction in a buffer that is zeroed once sent (it
// may hold a password value).
struct Request {
    u8 bytes[KRS_MSG_MAX];
    u32 id;
    explicit Request(u16 type) {
        id = SANextRequestId(3);
        InitRequest(bytes, KRS_PROTOCOL, type, id, 0);
    }
    ~Request() { KRSZeroMemory(bytes, sizeof bytes); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
};

// What a waiting request's callback fills.
struct Waiter {
    volatile i32 done = 0;
};

// Sends and waits; answers the done value (2 when sending failed).
template <typename W>
i32 Exchange(ServerAccess_t* access, i32 session, Request& request, u16 flags, W* waiter,
             SAReplyCallback callback) {
    u32 length = EndRequest();
    SASendRequest(access, session, request.bytes, length, flags, waiter, callback);
    SAWaitFor(request.id, &waiter->done);
    // A request that is still pending (the wait ended on a notice) must not
    // call back into this frame later.
    SADiscardRequest(request.id);
    if (waiter->done == 0)
        waiter->done = 2;
    return waiter->done;
}

// A callback told that its request ended without a reply (header null):
// the wait fails unless a reply settled it first. Answers true then.
bool EndedWithoutReply(Waiter* w, const PQRL_MSGHDR* header) {
    if (header != nullptr)
        return false;
    if (w->done == 0)
        w->done = 2;
    return true;
}

// Moves to the first record of a reply that must carry one.
void RequireFirstRecord() {
    if (FindRespRec(0) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
}

// ---- client id ---------------------------------------------------------------------------------

struct InfoWaiter : Waiter {
    ServerInfo_t info{};
};

i32 OnClientId(void* user, const PQRL_MSGHDR* header) {
    auto* w = static_cast<InfoWaiter*>(user);
    if (EndedWithoutReply(w, header))
        return 1;
    SAUnpackServerInfo(&w->info);
    w->done = 1;
    return 1;
}

}  // namespace

void SAUnpackServerInfo(ServerInfo_t* info) {
    RequireFirstRecord();
    ServerInfo_t& i = *info;
    RespRecDescriptor ds[] = {
        {i.serverId, RESP_CHARS + sizeof i.serverId},
        {i.serverName, RESP_CHARS + sizeof i.serverName},
        {&i.serverType, RESP_INT},
        {i.serverDesc, RESP_CHARS + sizeof i.serverDesc},
        {i.prefix, RESP_CHARS + sizeof i.prefix},
        {&i.protocolLevel, RESP_INT},
        {&i.loginMode, RESP_INT},
        {i.orgId, RESP_CHARS + sizeof i.orgId},
        {i.orgName, RESP_CHARS + sizeof i.orgName},
        {i.siteId, RESP_CHARS + sizeof i.siteId},
        {i.siteName, RESP_CHARS + sizeof i.siteName},
        {},
    };
    UnpackRespRec(ds, nullptr);
}

void SAUnpackSalt(char* salt) {
    RequireFirstRecord();
    RespRecDescriptor ds[] = {{salt, RESP_CHARS + 9}, {}};
    UnpackRespRec(ds, nullptr);
}

namespace {

// The client id exchange; answers 1 with the information.
i32 RequestClientId(ServerAccess_t* access, i32 session, ServerInfo_t* out) {
    Request r(KRS_SRVRINFO);
    const char* prefix = SAConfigItem(access, CFG_NEB_CLIENT_ID);
    AppendReqKeyword(KW_PREFIX);
    AppendReqString(prefix != nullptr ? prefix : "VX$");
    AppendReqKeyword(KW_MARKUPVERSION);
    AppendReqNumber(4);
    StartInfoList();
    for (const char* k : {KW_SERVERID, KW_SERVERNAME, KW_SERVERTYPE, KW_SERVERDESC, KW_PREFIX,
                          KW_VERSION, KW_LOGINREQ, KW_ORGID, KW_ORGNAME, KW_SITEID, KW_SITENAME})
        AppendReqKeyword(k);
    InfoWaiter w;
    if (Exchange(access, session, r, 0, &w, OnClientId) != 1)
        return 0;
    *out = w.info;
    return 1;
}

// ---- how the password may travel ------------------------------------------------------------

// The strength of a login mode, weakest first: 4 sends the password itself,
// 1 a code of it that anyone who reads it can replay, 3 a code salted with
// the server's challenge, 2 a DES hash with the server's salt. -1 for a
// mode this client does not know.
i32 ModeStrength(i32 mode) {
    switch (mode) {
        case 4:
            return 0;
        case 1:
            return 1;
        case 3:
            return 2;
        case 2:
            return 3;
        default:
            return -1;
    }
}

constexpr i32 kModeOfStrength[] = {4, 1, 3, 2};
constexpr i32 kDefaultWeakest = 1;  // every mode but the clear password

// The strongest mode each server (by address) asked for in this process:
// a later answer asking for a weaker one is a downgrade, whoever sent it,
// and kept across reconnections and rebuilt server lists.
struct ModePin {
    char address[NW_ADDRESS_SIZE];
    i32 strength;
};
constexpr u32 kModePins = 64;
ModePin gModePins[kModePins];

// Raises the server's pin to the strength and answers the pin.
i32 PinnedStrength(const char* address, i32 strength) {
    ModePin* free = nullptr;
    for (ModePin& p : gModePins) {
        if (p.address[0] == '\0') {
            if (free == nullptr)
                free = &p;
            continue;
        }
        if (std::strcmp(p.address, address) != 0)
            continue;
        if (strength > p.strength)
            p.strength = strength;
        return p.strength;
    }
    if (free != nullptr) {
        StrCopyBounded(free->address, address);
        free->strength = strength;
    }
    return strength;
}

// A setting for the server: the item with its address first, then the
// item for every server; null when neither is set.
const char* ServerSetting(ServerAccess_t* access, const char* tag, const char* address) {
    const std::string own = CfgTag(tag, address);
    const char* v = SAConfigItem(access, own.c_str());
    return v != nullptr ? v : SAConfigItem(access, tag);
}

// 0 when the session's server may have the password in the mode it asks
// for; otherwise why, also set as the error (0xFB29 a mode this client does
// not know, 0xFB2B a clear password the settings do not allow, 0xFB2A a mode
// weaker than the server asked for before or than the settings allow). The
// answer decides, not the error slot: an error already pending keeps it.
u32 LoginModeRefusal(ServerAccess_t* access, i32 session, i32 mode) {
    const i32 strength = ModeStrength(mode);
    if (strength < 0) {
        SetError(SA_ERR_LOGIN_MODE, mode);
        return SA_ERR_LOGIN_MODE;
    }
    SAServerEntry* e = SAServerOf(access, session);
    char address[NW_ADDRESS_SIZE] = "";
    if (e != nullptr)
        StrCopyBounded(address, e->address);
    const char* clear = ServerSetting(access, CFG_CLEAR_TEXT_LOGIN, address);
    const bool clearAllowed = clear != nullptr && clear[0] == '1';
    const char* weakest = ServerSetting(access, CFG_WEAKEST_LOGIN, address);
    i32 floor = ModeStrength(weakest != nullptr ? std::atoi(weakest) : 0);
    if (floor < 0)
        floor = clearAllowed ? 0 : ModeStrength(kDefaultWeakest);
    const i32 pinned = PinnedStrength(address, strength);
    if (pinned > floor)
        floor = pinned;
    if (mode == 4 && !clearAllowed) {
        SetError(SA_ERR_CLEAR_LOGIN);
        return SA_ERR_CLEAR_LOGIN;
    }
    if (strength < floor) {
        SetError(SA_ERR_WEAK_LOGIN, mode, kModeOfStrength[floor]);
        return SA_ERR_WEAK_LOGIN;
    }
    return 0;
}

// Tells the user why the client would not log in to the session's server.
void TellLoginRefused(ServerAccess_t* access, i32 session, u32 code) {
    char server[80] = "";
    SAServerText(access, SAServerOfSession(access, session), server);
    SAWithHandler([&](EventHandler_t* h) { h->ProtocolError(h, server, code, nullptr); });
}

// ---- login ------------------------------------------------------------------------------------

struct LoginWaiter : Waiter {
    i32 reason = 0;
    bool saltExchange = false;
    char salt[9] = {};
};

i32 ReasonOf(i32 code) {
    switch (code) {
        case 3:
            return 4;
        case 11:
        case 12:
            return 1;
        case 18:
            return 3;
        case 0:
            return 0;  // no code: no reason
        default:
            return 999;
    }
}

i32 OnLogin(void* user, const PQRL_MSGHDR* header) {
    auto* w = static_cast<LoginWaiter*>(user);
    if (EndedWithoutReply(w, header))
        return 1;
    if (header->type == KRS_MSG_ERROR || header->type == KRS_MSG_WARNING) {
        const char* end = nullptr;
        const char* v = FindReqKeyword(KW_ERRORCODE, &end);
        char number[16];
        i32 code = static_cast<i32>(
            std::strtol(StripDupQuotes(v, end, number, sizeof number), nullptr, 10));
        w->reason = ReasonOf(code);
        w->done = w->reason == 0 ? 2 : 3;
        // Codes outside the list also go to the handler's KRSError.
        return w->reason == 999 ? 0 : 1;
    }
    if (w->saltExchange)
        SAUnpackSalt(w->salt);
    w->done = 1;
    return 1;
}

// The salt exchange: answers the done value; the salt in w.
i32 RequestSalt(ServerAccess_t* access, i32 session, const char* user, i32 secure, LoginWaiter* w) {
    Request r(KRS_LOGIN);
    if (secure) {
        AppendReqKeyword(KW_SECURE);
        AppendReqNumber(1);
    }
    AppendReqKeyword(KW_USERNAME);
    AppendReqString(user);
    StartInfoList();
    AppendReqKeyword(KW_SALT);
    w->saltExchange = true;
    return Exchange(access, session, r, kFlagsSalt, w, OnLogin);
}

// True for a salt the DES hash accepts.
bool SaltIsUsable(const char* salt) {
    char check[14];
    return KRSDesCrypt("", salt, check) == 1;
}

// The password value for the login mode into out; false when it cannot be
// made (no salt, unknown mode).
bool PasswordValue(i32 mode, const char* stored, const char* salt, char* out, u32 size) {
    SecretText<1030> plain;
    StrCopyBounded(plain.text, stored);
    bool precoded = plain.text[0] == '~' && plain.text[1] != '~';
    if (plain.text[0] == '~' && plain.text[1] == '~')
        pw_decode(plain.text);
    SecretText<1100> work;
    switch (mode) {
        case 1:
            if (precoded)
                std::snprintf(out, size, "%s", plain.text + 1);
            else
                KRSCodePassword(plain.text, out);
            return true;
        case 2:
            if (!SaltIsUsable(salt))
                return false;
            return KRSCrypt(plain.text, salt, out) == 1;
        case 3: {
            SecretText<16> stage1, stage2;
            if (precoded)
                StrCopyBounded(stage1.text, plain.text + 1);
            else
                KRSCodePassword(plain.text, stage1.text);
            KRSCodePassword(stage1.text, stage2.text);
            std::snprintf(work.text, sizeof work.text, "%s%s", stage2.text, salt);
            KRSCodePassword(work.text, out);
            return true;
        }
        case 4:
            std::snprintf(out, size, "%s", plain.text);
            return true;
        default:
            return false;
    }
}

// ---- new password ---------------------------------------------------------------------------

i32 OnNewPassword(void* user, const PQRL_MSGHDR* header) {
    auto* w = static_cast<Waiter*>(user);
    if (EndedWithoutReply(w, header))
        return 1;
    if (header->type == KRS_MSG_ERROR) {
        w->done = 2;
        return 0;  // reported as usual
    }
    w->done = 1;
    return 1;
}

i32 RequestNewPassword(ServerAccess_t* access, i32 session, const char* password) {
    SecretText<1030> plain;
    StrCopyBounded(plain.text, password);
    if (plain.text[0] == '~' && plain.text[1] == '~')
        pw_decode(plain.text);
    SecretText<16> once, twice;
    KRSCodePassword(plain.text, once.text);
    KRSCodePassword(once.text, twice.text);
    Request r(KRS_NEWPASSWORD);
    AppendReqKeyword(KW_PASSWORD);
    AppendReqString(twice.text);
    Waiter w;
    return Exchange(access, session, r, kFlagsNewPassword, &w, OnNewPassword);
}

// ---- logout, date ---------------------------------------------------------------------------

i32 OnAnyReply(void* user, const PQRL_MSGHDR* header) {
    auto* w = static_cast<Waiter*>(user);
    if (EndedWithoutReply(w, header))
        return 1;
    w->done = 1;
    return 1;
}

struct DateWaiter : Waiter {
    i32 date = 0;
    i32 time = 0;
};

i32 OnDate(void* user, const PQRL_MSGHDR* header) {
    auto* w = static_cast<DateWaiter*>(user);
    if (EndedWithoutReply(w, header))
        return 1;
    RequireFirstRecord();
    RespRecDescriptor ds[] = {{&w->date, RESP_INT}, {&w->time, RESP_INT}, {}};
    UnpackRespRec(ds, nullptr);
    w->done = 1;
    return 1;
}

// ---- database list ----------------------------------------------------------------------------

// The most databases a list asks a server for (MAXRECS); entries past it
// make the reply too long (0xFB0D) and nothing of it is kept.
constexpr u32 kListAsked = 32767;

bool IsNew(const char* prefix, i32 level) {
    return std::strcmp(prefix, "VX$") != 0 || level > 6;
}
bool IsNewest(const char* prefix, i32 level) {
    return std::strcmp(prefix, "VX$") != 0 || level > 8;
}

struct ListWaiter : Waiter {
    ServerAccess_t* access;
    i32 session;
    mmHandle* array;
    i32* count;
    const char* address;
    bool isNew;
    bool isNewest;
    u32 next = 0;
};

void AppendConfig(mmHandle* array, i32* count, mmHandle config) {
    u32 bytes = static_cast<u32>(*count + 1) * sizeof(mmHandle);
    if (*array == nullptr)
        *array = mmAlloc(bytes, MM_SINGLE, 5, 0);
    else
        *array = mmSetSize(*array, bytes);
    static_cast<mmHandle*>(mmLock(*array))[*count] = config;
    ++*count;
}

void StoreText(ConfigObject_t* c, const char* tag, const char* text) {
    ConfigStoreItem(c, tag, text, static_cast<u32>(std::strlen(text)) + 1);
}

// The items every entry carries: the server's address and identity.
void StoreServerItems(ConfigObject_t* c, const char* address, const char* id, const char* name,
                      const char* prefix, i32 level) {
    StoreText(c, CFG_REMOTE_N01_SERVER_ADDRESS, address);
    StoreText(c, CFG_REMOTE_N10_SERVER_ID, id);
    StoreText(c, CFG_REMOTE_N11_SERVER_NAME, name);
    StoreText(c, CFG_REMOTE_N12_SERVER_PREFIX, prefix);
    ConfigStoreNumericValue(c, CFG_REMOTE_N13_SERVER_LEVEL, static_cast<u32>(level));
}

i32 OnDatabaseList(void* user, const PQRL_MSGHDR* header) {
    auto* w = static_cast<ListWaiter*>(user);
    if (EndedWithoutReply(w, header))
        return 1;
    char id[32], name[80], prefix[6];
    i32 level = 0;
    w->access->GetSessionInfo(w->access, w->session, id, name, prefix, &level);
    for (;;) {
        int found = FindRespRec(w->next);
        if (found == 1)
            break;
        if (found == 2)
            return 0;  // more in the next message
        if (found == 3)
            FollowErrorTrap(KRS_ERR_EARLIER);
        if (w->next >= kListAsked)
            FollowErrorTrap(KRS_ERR_REPLY_LONG);
        mmHandle handle = ConfigCreate();
        auto* c = static_cast<ConfigObject_t*>(handle);
        ConfigActivate(c);
        // Kept in the list at once, so that a damaged record frees it too.
        AppendConfig(w->array, w->count, handle);
        char dates[80] = "";
        i32 indent = 1, type = 0;
        char tagL01[] = CFG_L01_CODE, tagL03[] = CFG_L03_TITLE, tagL04[] = CFG_L04_SECOND_TEXT,
             tagD23[] = CFG_D23_PUBLISHER, tagL18[] = CFG_L18_DETAILS, tagL07[] = CFG_L07_FAMILY;
        RespRecDescriptor ds[10] = {
            {tagL01, RESP_CONFIG}, {tagL03, RESP_CONFIG}, {tagL04, RESP_CONFIG},
            {tagD23, RESP_CONFIG}, {tagL18, RESP_CONFIG}, {dates, RESP_CHARS + sizeof dates},
            {tagL07, RESP_CONFIG},
        };
        int n = 7;
        if (w->isNew)
            ds[n++] = {&indent, RESP_INT};
        if (w->isNewest)
            ds[n++] = {&type, RESP_INT};
        ds[n] = {};
        RespConfigObject(c);
        UnpackRespRec(ds, nullptr);
        if (w->isNew && ds[7].status != RESP_STATUS_OK)
            indent = 1;
        if (w->isNewest && ds[n - 1].status != RESP_STATUS_OK)
            type = 0;
        char* dash = std::strchr(dates, '-');
        if (dash != nullptr)
            *dash = '\0';
        dates[31] = '\0';
        StoreText(c, CFG_L17_DATE_RANGE, dates);
        ConfigStoreNumericValue(c, CFG_L31_FOUND_ON_VOLUME, static_cast<u32>(indent));
        const char* set = ConfigGetStringValue(c, CFG_L07_FAMILY, "");
        bool heading = set[0] == '$';
        ConfigStoreNumericValue(c, CFG_L32_IS_DATABASE, heading ? 0 : 1);
        if (!heading)
            ConfigStoreNumericValue(c, CFG_L23_KIND, static_cast<u32>(type));
        StoreServerItems(c, w->address, id, name, prefix, level);
        ConfigDeActivate(c);
        ++w->next;
    }
    w->done = 1;
    return 1;
}

void AddServerEntry(ServerAccess_t* access, i32 session, mmHandle* array, i32* count,
                    const char* address) {
    ServerInfo_t info;
    access->GetServerInfo(access, session, &info);
    mmHandle handle = ConfigCreate();
    auto* c = static_cast<ConfigObject_t*>(handle);
    ConfigActivate(c);
    StoreText(c, CFG_L01_CODE, info.serverId);
    StoreText(c, CFG_L03_TITLE, info.serverName);
    char details[400];
    std::snprintf(details, sizeof details, "%s (%s)\n\r\n\r%s (%s)", info.orgName, info.orgId,
                  info.siteName, info.siteId);
    StoreText(c, CFG_L18_DETAILS, details);
    StoreText(c, CFG_L04_SECOND_TEXT, info.orgName);
    StoreText(c, CFG_L07_FAMILY, "$SERVER");
    ConfigStoreNumericValue(c, CFG_L32_IS_DATABASE, 0);
    ConfigStoreNumericValue(c, CFG_L31_FOUND_ON_VOLUME, 0);
    StoreServerItems(c, address, info.serverId, info.serverName, info.prefix, info.protocolLevel);
    ConfigDeActivate(c);
    AppendConfig(array, count, handle);
}

// The entries a database list adds (the server's own entry of a structured
// list and those of the reply): unless the reply is taken whole, the list
// goes back to what it held before (a reply refused part way, as too long
// or unreadable, or an error that leaves through here, adds nothing).
class ListEntries {
  public:
    ListEntries(mmHandle* array, i32* count) : array_(array), count_(count), before_(*count) {}
    ~ListEntries() {
        if (!kept_)
            DropAfter();
    }
    ListEntries(const ListEntries&) = delete;
    ListEntries& operator=(const ListEntries&) = delete;
    void Keep() { kept_ = true; }

  private:
    void DropAfter() {
        if (*array_ == nullptr || *count_ <= before_)
            return;
        auto* handles = static_cast<mmHandle*>(mmLock(*array_));
        for (i32 i = before_; i < *count_; ++i) {
            ConfigDestroy(static_cast<ConfigObject_t*>(handles[i]));
            mmFree(handles[i]);
        }
        *count_ = before_;
        if (before_ == 0) {
            mmFree(*array_);
            *array_ = nullptr;
        } else {
            *array_ = mmSetSize(*array_, static_cast<u32>(before_) * sizeof(mmHandle));
        }
    }

    mmHandle* array_;
    i32* count_;
    i32 before_;
    bool kept_ = false;
};

bool StructuredList(ServerAccess_t* access) {
    const char* v = SAConfigItem(access, CFG_STRUCTURED_DBLIST);
    return v != nullptr && std::strtol(v, nullptr, 0) != 0;
}

}  // namespace

// ---- public
// --------------------------------------------------------------------------------------

i32 ReadServerInfo(ServerAccess_t* access, i32 session, ServerInfo_t* out) {
    SATrafficNotice(access, SA_TRAFFIC_MISC, nullptr, session);
    ServerInfo_t info{};
    i32 ok = RequestClientId(access, session, &info);
    SATrafficNotice(access, SA_TRAFFIC_DONE, nullptr, session);
    if (!ok)
        return 0;
    u32 status = access->GetSessionInfo(access, session, nullptr, nullptr, nullptr, nullptr);
    access->SetServerInfo(access, session, &info, status, nullptr, nullptr, nullptr);
    if (out != nullptr)
        *out = info;
    return 1;
}

i32 SARequestLogin(ServerAccess_t* access, i32 session, const char* user, const char* password,
                   const char* check, i32 secure, i32 relogin, i32* reason) {
    ServerInfo_t info;
    access->GetServerInfo(access, session, &info);
    *reason = 0;
    if (LoginModeRefusal(access, session, info.loginMode) != 0)
        return 2;
    LoginWaiter saltWaiter;
    if (info.loginMode == 2 || info.loginMode == 3) {
        i32 done = RequestSalt(access, session, user, secure, &saltWaiter);
        if (done == 3) {
            *reason = saltWaiter.reason;
            return 3;
        }
        if (done != 1)
            return 2;
        // No salt or challenge, or one the hash cannot take, is the
        // server's fault, not the user's: no password is sent for it.
        if (saltWaiter.salt[0] == '\0' || (info.loginMode == 2 && !SaltIsUsable(saltWaiter.salt))) {
            SetError(SA_ERR_NO_CHALLENGE, info.loginMode);
            return SA_REQUEST_NO_CHALLENGE;
        }
    }
    SecretText<1100> value;
    if (!PasswordValue(info.loginMode, password, saltWaiter.salt, value.text, sizeof value.text))
        return 2;
    Request r(KRS_LOGIN);
    if (relogin && info.protocolLevel > 9) {
        AppendReqKeyword(KW_RELOGIN);
        AppendReqNumber(1);
    }
    if (secure) {
        AppendReqKeyword(KW_SECURE);
        AppendReqNumber(1);
    }
    if (check != nullptr && *check != '\0' && info.protocolLevel > 8) {
        AppendReqKeyword(KW_CHECKIP);
        AppendReqString(check);
    }
    AppendReqKeyword(KW_USERNAME);
    AppendReqString(user);
    AppendReqKeyword(KW_PASSWORD);
    AppendReqString(value.text);
    LoginWaiter w;
    i32 done = Exchange(access, session, r, kFlagsLogin, &w, OnLogin);
    *reason = w.reason;
    return done;
}

i32 UserLogin(ServerAccess_t* access, i32 session, char* user, char* password, char* check) {
    ServerInfo_t info;
    u32 status = access->GetServerInfo(access, session, &info);
    if ((status & 0xFF) == 0) {
        // Not known yet (or known to need no login: asked again each time).
        SATrafficNotice(access, SA_TRAFFIC_MISC, nullptr, session);
        ServerInfo_t fresh{};
        if (RequestClientId(access, session, &fresh))
            access->SetServerInfo(access, session, &fresh, status, nullptr, nullptr, nullptr);
        SATrafficNotice(access, SA_TRAFFIC_DONE, nullptr, session);
        status = access->GetServerInfo(access, session, &info);
    }
    if (!(status & SA_STATUS_LOGIN_NEEDED) || (status & SA_STATUS_LOGGED_IN))
        return SA_LOGIN_OK;
    // Before anyone is asked for a password: a server that would have it in
    // a way the client does not use gets none.
    const u32 refusal = LoginModeRefusal(access, session, info.loginMode);
    if (refusal != 0) {
        TellLoginRefused(access, session, refusal);
        return SA_LOGIN_REFUSED;
    }
    EventHandler_t* h = SAEventHandler();
    if (h == nullptr)
        return SA_LOGIN_CANCELLED;
    if (status & SA_STATUS_REFUSED)
        return SA_LOGIN_REFUSED;

    i32 result = 0;
    SAWithHandler([&](EventHandler_t* e) { result = e->Login(e, info.serverName, 0, &info); });
    while (result == 0) {
        SATrafficNotice(access, SA_TRAFFIC_MISC, nullptr, session);
        const char* relogin = SAConfigItem(access, CFG_ISRELOGIN);
        if (relogin != nullptr && (relogin[0] == 'Y' || relogin[0] == 'N'))
            h->relogin = relogin[0] == 'Y' ? 1 : 0;
        i32 reason = 0;
        i32 done = SARequestLogin(access, session, h->userName, h->password, h->checkAddress,
                                  h->secure, h->relogin, &reason);
        SATrafficNotice(access, SA_TRAFFIC_DONE, nullptr, session);
        if (done == 1) {
            u32 now = access->GetSessionInfo(access, session, nullptr, nullptr, nullptr, nullptr);
            access->SetServerInfo(access, session, nullptr, now | SA_STATUS_LOGGED_IN, h->userName,
                                  h->password, h->checkAddress);
            if (user != nullptr)
                std::snprintf(user, 64, "%s", h->userName);
            if (password != nullptr)
                std::snprintf(password, 1027, "%s", h->password);
            if (check != nullptr)
                std::snprintf(check, 51, "%s", h->checkAddress);
            return SA_LOGIN_OK;
        }
        if (done != 3) {
            result = SA_LOGIN_REFUSED;
            // A salt exchange that gave nothing to log in with: the user is
            // told why, and the server is not taken as having refused the
            // user (the next attempt asks it again).
            if (done == SA_REQUEST_NO_CHALLENGE) {
                TellLoginRefused(access, session, SA_ERR_NO_CHALLENGE);
                return result;
            }
            // A login that got no answer (its connection went, or the wait
            // for the reply failed) was not refused by the server: the next
            // attempt asks again.
            if (!access->IsConnected(access, session) || LastErrorCode() == ERR_CONNECTION_LOST)
                return result;
            break;
        }
        if (reason == 4) {
            // The password has to change.
            for (;;) {
                SAWithHandler(
                    [&](EventHandler_t* e) { result = e->Login(e, info.serverName, 4, &info); });
                if (result != 0) {
                    UserLogout(access, session);
                    return result;
                }
                if (RequestNewPassword(access, session, h->password) == 1)
                    return SA_LOGIN_OK;
                UserLogout(access, session);
                result = SA_LOGIN_REFUSED;
            }
        }
        SAWithHandler(
            [&](EventHandler_t* e) { result = e->Login(e, info.serverName, reason, &info); });
        if (reason == 999) {
            result = SA_LOGIN_REFUSED;
            break;
        }
    }
    u32 now = access->GetSessionInfo(access, session, nullptr, nullptr, nullptr, nullptr);
    access->SetServerInfo(access, session, nullptr, now | SA_STATUS_REFUSED, nullptr, nullptr,
                          nullptr);
    return result;
}

void UserLogout(ServerAccess_t* access, i32 session) {
    u32 status = access->GetSessionInfo(access, session, nullptr, nullptr, nullptr, nullptr);
    if (!(status & SA_STATUS_LOGGED_IN))
        return;
    SATrafficNotice(access, SA_TRAFFIC_MISC, nullptr, session);
    Request r(KRS_LOGOUT);
    Waiter w;
    i32 done = Exchange(access, session, r, kFlagsLogout, &w, OnAnyReply);
    SATrafficNotice(access, SA_TRAFFIC_DONE, nullptr, session);
    if (done == 1) {
        status = access->GetSessionInfo(access, session, nullptr, nullptr, nullptr, nullptr);
        access->SetServerInfo(access, session, nullptr, status & ~SA_STATUS_LOGGED_IN, nullptr,
                              nullptr, nullptr);
    }
}

i32 ServerDate(ServerAccess_t* access, i32 session, i32 dayIncrement, i32 periodIncrement,
               i32* date, i32* time) {
    SATrafficNotice(access, SA_TRAFFIC_MISC, nullptr, session);
    Request r(KRS_SERVERDATE);
    if (dayIncrement != 0) {
        AppendReqKeyword(kDayIncrement);
        AppendReqNumber(dayIncrement);
    }
    if (periodIncrement != 0) {
        AppendReqKeyword(kPeriodIncrement);
        AppendReqNumber(periodIncrement);
    }
    StartInfoList();
    AppendReqKeyword(kDate);
    AppendReqKeyword(kTime);
    DateWaiter w;
    i32 done = Exchange(access, session, r, 0, &w, OnDate);
    SATrafficNotice(access, SA_TRAFFIC_DONE, nullptr, session);
    if (done != 1)
        return 0;
    *date = w.date;
    *time = w.time;
    return 1;
}

i32 SAGetDatabaseList(ServerAccess_t* access, i32 session, mmHandle* array, i32* count,
                      const char* address, u32 addressLength) {
    if (SALoginCancelled())
        return 0;
    i32 login = UserLogin(access, session, nullptr, nullptr, nullptr);
    if (login != 0)
        return login;
    char where[NW_ADDRESS_SIZE];
    std::snprintf(where, sizeof where, "%.*s", static_cast<int>(addressLength), address);
    // The server's own entry heads its databases: it goes with them when
    // their list cannot be taken.
    ListEntries entries(array, count);
    if (StructuredList(access))
        AddServerEntry(access, session, array, count, where);

    SATrafficNotice(access, SA_TRAFFIC_GETDBL, nullptr, session);
    if (access->IsConnected(access, session)) {
        char prefix[6];
        i32 level = 0;
        access->GetSessionInfo(access, session, nullptr, nullptr, prefix, &level);
        ListWaiter w;
        w.access = access;
        w.session = session;
        w.array = array;
        w.count = count;
        w.address = where;
        w.isNew = IsNew(prefix, level);
        w.isNewest = IsNewest(prefix, level);
        Request r(KRS_DBLIST);
        AppendReqKeyword(KW_FIRST);
        AppendReqNumber(1);
        AppendReqKeyword(KW_MAXRECS);
        AppendReqNumber(static_cast<i32>(kListAsked));
        if (StructuredList(access) && w.isNew) {
            AppendReqKeyword(KW_STRUCTUREDLIST);
            AppendReqNumber(1);
        }
        StartInfoList();
        for (const char* k : {KW_DBID, KW_DBNAME, KW_IPNAME, KW_PUBLISHER, KW_DETAILS,
                              KW_DATESCOVERED, KW_VX_DBSETID})
            AppendReqKeyword(k);
        if (w.isNew)
            AppendReqKeyword(KW_INDENT);
        if (w.isNewest)
            AppendReqKeyword(KW_VX_DATABASETYPE);
        if (Exchange(access, session, r, kFlagsDbList, &w, OnDatabaseList) == 1)
            entries.Keep();
    }
    SATrafficNotice(access, SA_TRAFFIC_DONE, nullptr, session);
    return 0;
}

i32 SAGetDatabaseListOp(ServerAccess_t* access, i32 session, i32* count) {
    if (count != nullptr)
        *count = 0;
    if (SALoginCancelled())
        return SA_LOGIN_CANCELLED;
    SADropDatabaseList(access);
    mmHandle array = nullptr;
    i32 n = 0;
    i32 result = 0;
    char address[NW_ADDRESS_SIZE];
    if (session != 0) {
        SAServerEntry* e = SAServerOf(access, session);
        StrCopyBounded(address, e != nullptr ? e->address : "");
        result = SAGetDatabaseList(access, session, &array, &n, address,
                                   static_cast<u32>(std::strlen(address)));
    } else {
        SAPrivate* p = SAPriv(access);
        i32 servers = access->GetServerCount(access);
        for (i32 i = 0; i < servers; ++i) {
            SAServerEntry* e = SAServer(access, i);
            if (p->listCalls > 0 && e->unreachable) {
                e->unreachable = 0;
                e->status &= ~SA_STATUS_UNREACHABLE;
            }
            StrCopyBounded(address, e->address);
            i32 s = access->Connect(access, i);
            if (s == 0)
                continue;
            result = SAGetDatabaseList(access, s, &array, &n, address,
                                       static_cast<u32>(std::strlen(address)));
            SAReleaseSession(access, s, 1);
            if (result == 3) {
                SAFreeDatabaseList(array, n);
                array = nullptr;
                n = 0;
                SASetLoginCancelled(true);
                access->CheckConnection(access, 0, 0);
                break;
            }
            if (result > 1)
                break;
        }
        SAPriv(access)->listCalls++;
    }
    access->databases = array;
    access->databaseCount = n;
    if (count != nullptr)
        *count = n;
    return result;
}

void SALoginResetForTests() {
    for (ModePin& p : gModePins)
        p = ModePin{};
}

bool SAPasswordValue(i32 mode, const char* stored, const char* salt, char* out, u32 size) {
    return PasswordValue(mode, stored, salt, out, size);
}
