// Server list expansion: each configured server may publish a replacement
// server list in its own copy of the client configuration file
// ("cfile:nebclnt.cfg", items "server_addr1", "server_addr2", ...).
//
// The file comes from a server, so it is data, never configuration: it is
// parsed here in memory (never through the client's configuration files),
// every address is checked, and credentials go only where they were given:
// an entry on the publishing server's own host inherits its user name,
// password and check address; an entry on any other host inherits nothing
// and logs in through the event handler like any server.
#include <cstring>
#include <string>
#include <vector>

#include "core/remote/login.h"
#include "core/remote/netfile.h"
#include "core/remote/pwcode.h"
#include "core/remote/srvaccess_internal.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"

namespace {

constexpr u32 kFileLimit = 32768;
constexpr size_t kLineMax = 79;

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The value of the item in the text (the client configuration syntax: a line
// of at most 79 characters, the rest skipped; "/*" comments; "name = value").
bool FindItem(const char* text, u32 length, const char* name, char* out, size_t size) {
    size_t nameLength = std::strlen(name);
    u32 at = 0;
    while (at < length) {
        u32 end = at;
        while (end < length && text[end] != '\n')
            ++end;
        char line[kLineMax + 1];
        size_t n = end - at < kLineMax ? end - at : kLineMax;
        std::memcpy(line, text + at, n);
        line[n] = '\0';
        at = end + 1;
        char* p = line;
        while (Blank(*p))
            ++p;
        if (p[0] == '/' && p[1] == '*')
            continue;
        const char* key = p;
        while (*p != '\0' && !Blank(*p) && *p != '=')
            ++p;
        size_t keyLength = static_cast<size_t>(p - key);
        while (Blank(*p))
            ++p;
        if (*p != '=' || keyLength != nameLength || std::memcmp(key, name, nameLength) != 0)
            continue;
        ++p;
        while (Blank(*p))
            ++p;
        char* comment = std::strstr(p, "/*");
        if (comment != nullptr)
            *comment = '\0';
        char* tail = p + std::strlen(p);
        while (tail > p && Blank(tail[-1]))
            --tail;
        *tail = '\0';
        std::snprintf(out, size, "%s", p);
        return true;
    }
    return false;
}

// The host part of an address (lower case), empty when it does not split.
std::string HostOf(const char* address) {
    char host[64];
    if (!NW_SplitAddress(address, nullptr, nullptr, host, nullptr))
        return std::string();
    std::string h(host);
    for (char& c : h)
        c = static_cast<char>(CharToLower(static_cast<u8>(c)));
    return h;
}

// An entry of the new list.
struct NewEntry {
    SAServerEntry entry;
    bool inherited;  // holds credentials of the publishing server
};

void Zero(std::vector<NewEntry>& list) {
    for (NewEntry& e : list) {
        if (e.entry.info != nullptr)
            mmFree(e.entry.info);
        KRSZeroMemory(&e.entry, sizeof e.entry);
    }
    list.clear();
}

// A copy of a configured entry for the new list (its information is
// duplicated; the connection goes with it).
NewEntry CopyOf(const SAServerEntry& from) {
    NewEntry e{};
    e.entry = from;
    if (from.info != nullptr)
        e.entry.info = mmDuplicate(from.info);
    e.entry.sessions = 0;
    return e;
}

// Adds the server_addr items of a published file.
void AddPublished(const char* text, u32 length, const SAServerEntry& publisher,
                  std::vector<NewEntry>& list) {
    std::string home = HostOf(publisher.address);
    for (u32 n = 1; list.size() < SA_MAX_SERVERS; ++n) {
        char name[32], value[kLineMax + 1];
        std::snprintf(name, sizeof name, "server_addr%u", n);
        if (!FindItem(text, length, name, value, sizeof value))
            break;
        i32 transport = 0;
        char host[64];
        if (!NW_SplitAddress(value, nullptr, &transport, host, nullptr) || std::strlen(value) >= 64)
            continue;  // a malformed address from a server is dropped
        NewEntry e{};
        std::snprintf(e.entry.address, sizeof e.entry.address, "%.63s", value);
        if (!home.empty() && HostOf(value) == home) {
            std::memcpy(e.entry.user, publisher.user, sizeof e.entry.user);
            std::memcpy(e.entry.password, publisher.password, sizeof e.entry.password);
            std::memcpy(e.entry.check, publisher.check, sizeof e.entry.check);
            e.inherited = true;
        }
        list.push_back(e);
    }
}

// Logs in to the servers of the new list.
void LogInToNewList(ServerAccess_t* a) {
    SAPrivate* p = SAPriv(a);
    for (i32 i = 0; i < p->serverCount; ++i) {
        i32 s = a->Connect(a, i);
        if (s == 0)
            continue;
        if (ReadServerInfo(a, s, nullptr)) {
            u32 status = a->GetSessionInfo(a, s, nullptr, nullptr, nullptr, nullptr);
            if ((status & SA_STATUS_LOGIN_NEEDED) && !(status & SA_STATUS_LOGGED_IN)) {
                SAServerEntry* e = SAServer(a, i);
                if (e->user[0] != '\0' || e->password[0] != '\0') {
                    SATrafficNotice(a, SA_TRAFFIC_MISC, nullptr, s);
                    SecretText<1027> password;
                    std::memcpy(password.text, e->password, sizeof password.text);
                    EventHandler_t* h = SAEventHandler();
                    i32 reason = 0;
                    i32 done = SARequestLogin(a, s, e->user, password.text, e->check,
                                              h != nullptr ? h->secure : 0,
                                              h != nullptr ? h->relogin : 0, &reason);
                    SATrafficNotice(a, SA_TRAFFIC_DONE, nullptr, s);
                    status = a->GetSessionInfo(a, s, nullptr, nullptr, nullptr, nullptr);
                    if (done == 1)
                        a->SetServerInfo(a, s, nullptr, status | SA_STATUS_LOGGED_IN, nullptr,
                                         nullptr, nullptr);
                    else
                        UserLogout(a, s);
                } else {
                    UserLogin(a, s, nullptr, nullptr, nullptr);
                }
            }
        }
        SAReleaseSession(a, s, 1);
    }
}

}  // namespace

void SAExpandServerList(ServerAccess_t* a) {
    SAPrivate* p = SAPriv(a);
    const i32 configured = p->serverCount;
    std::vector<NewEntry> list;
    bool fileRead = false;
    for (i32 i = 0; i < configured; ++i) {
        auto markUnreachable = [&](i32 k) {
            SAServerEntry* e = SAServer(a, k);
            e->unreachable = 1;
        };
        i32 s = a->Connect(a, i);
        if (s == 0) {
            markUnreachable(i);
            if (list.size() < SA_MAX_SERVERS)
                list.push_back(CopyOf(*SAServer(a, i)));
            continue;
        }
        if (!ReadServerInfo(a, s, nullptr)) {
            markUnreachable(i);
            SAReleaseSession(a, s, 0);
            if (list.size() < SA_MAX_SERVERS)
                list.push_back(CopyOf(*SAServer(a, i)));
            continue;
        }
        SecretText<64> user;
        SecretText<1027> password;
        SecretText<51> check;
        i32 result = UserLogin(a, s, user.text, password.text, check.text);
        SAReleaseSession(a, s, 1);
        if (result == 3) {
            SADropDatabaseList(a);
            SASetLoginCancelled(true);
            a->CheckConnection(a, 0, 0);
            for (i32 k = i + 1; k < configured; ++k)
                markUnreachable(k);
            Zero(list);
            return;
        }
        if (result > 1)
            break;
        if (result == 1) {
            SAServerEntry* e = SAServer(a, i);
            if (e->sessions == 0 && e->connection != 0) {
                NW_Hangup(e->connection);
                e->connection = 0;
                e->status &= 0xFF;
            }
            continue;
        }
        s = a->Connect(a, i);
        if (s == 0)
            continue;
        u32 length = 0;
        bool opened = false;
        mmHandle text = NetVXFileLoad(a, s, "cfile:nebclnt.cfg", kFileLimit, &length, &opened);
        if (!opened) {
            // A server that publishes no list keeps its configured entry, and
            // its refusal is no error. A connection lost on the way keeps the
            // entry too, but its error stays: the list was not read, and the
            // caller must not take the configured list for the published one.
            if (LastErrorCode() == NET_ERR_FILE_REFUSED)
                ClearError();
            SAReleaseSession(a, s, 1);
            if (list.size() < SA_MAX_SERVERS)
                list.push_back(CopyOf(*SAServer(a, i)));
            continue;
        }
        if (text != nullptr) {
            fileRead = true;
            if (length > 0)
                AddPublished(static_cast<const char*>(mmLock(text)), length, *SAServer(a, i), list);
            mmFree(text);
        }
        SAReleaseSession(a, s, 0);
    }
    if (!fileRead) {
        Zero(list);
        return;
    }
    // The new list replaces the configured one. Connections that the copied
    // entries carry stay open; every other one is hung up.
    for (i32 i = 0; i < p->serverCount; ++i) {
        SAServerEntry* e = SAServer(a, i);
        bool kept = false;
        for (const NewEntry& n : list)
            if (n.entry.connection != 0 && n.entry.connection == e->connection)
                kept = true;
        if (e->connection != 0 && !kept)
            NW_Hangup(e->connection);
        if (e->info != nullptr)
            mmFree(e->info);
        KRSZeroMemory(e, sizeof *e);
    }
    p->serverCount = 0;
    for (const NewEntry& n : list) {
        SAServerEntry* e = static_cast<SAServerEntry*>(mmLock(p->servers)) + p->serverCount++;
        *e = n.entry;
    }
    for (NewEntry& n : list)
        KRSZeroMemory(&n.entry, sizeof n.entry);
    list.clear();
    LogInToNewList(a);
}
