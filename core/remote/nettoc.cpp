// The table of contents of a database opened on a server: a hierarchy of
// entries (volumes, issues, articles, parts of records) walked by a path of
// entry numbers ("0.2.5"), read from the server in pages (request 279) that
// are kept in a reply cache shared by every remote table of contents. The
// level names are read at the first activation (request 269) and published
// in the database's configuration ("D50", "D51").
//
// Count and Select work on the current entry's node (the entries beside it),
// as every table of contents does; the node's size is its parent's child
// count, or for the top level the number of top entries the cache holds.
// A movement that finds no entry answers 0 and leaves the path and the
// current entry as they were.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/dbfiles/localfields.h"
#include "core/dbfiles/toc.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netutil.h"
#include "core/remote/replycache.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/testreset.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kCacheSlots = 130;
constexpr u32 kMaxDepth = 11;
constexpr u32 kMaxLevelNames = 12;
constexpr i32 kNotFound = 12;
constexpr u32 kPathTextSize = 32;
constexpr u32 kFieldTextSize = TOC_FIELD_SIZE;

// A path: up to eleven entry numbers (0-based).
struct TocPath {
    u16 count;
    u16 n[kMaxDepth];
};
static_assert(sizeof(TocPath) == 24, "paths are 24 bytes");

// Paths compare number by number; a shorter path sorts first when equal so
// far.
int ComparePaths(const TocPath& a, const TocPath& b) {
    for (u32 i = 0; i < a.count && i < b.count; ++i)
        if (a.n[i] != b.n[i])
            return a.n[i] < b.n[i] ? -1 : 1;
    return a.count == b.count ? 0 : a.count < b.count ? -1 : 1;
}

// Reads "0.2.5"; false for a text that is not a path of at most eleven
// numbers.
bool ParsePath(const char* text, TocPath* out) {
    *out = TocPath{};
    const char* at = text;
    while (*at != '\0') {
        if (out->count == kMaxDepth || *at < '0' || *at > '9')
            return false;
        char* end = nullptr;
        const long n = std::strtol(at, &end, 10);
        if (n > 0xFFFF)
            return false;
        out->n[out->count++] = static_cast<u16>(n);
        at = end;
        if (*at == '.')
            ++at;
        else if (*at != '\0')
            return false;
    }
    return out->count > 0;
}

void PathText(const TocPath& path, char* text, u32 size) {
    u32 used = 0;
    text[0] = '\0';
    for (u32 i = 0; i < path.count && used < size; ++i)
        used += static_cast<u32>(
            std::snprintf(text + used, size - used, i == 0 ? "%d" : ".%d", path.n[i]));
}

// The field number of a field text: "#n" n, else 1 (null 0).
i32 FieldNumber(const char* field) {
    if (field == nullptr)
        return 0;
    return field[0] == '#' ? static_cast<i32>(std::strtol(field + 1, nullptr, 10)) : 1;
}

// One entry of a reply.
struct TocEntry {
    TocPath path;
    i32 children;  // NT
    TOCData_t data;
};

// Reads reply record `index` of the current reply; false at its end. A
// record whose path is not one (or deeper than a path holds) is refused.
bool ReadEntry(u32 index, TocEntry* e) {
    if (FindRespRec(index) != 0)
        return false;
    *e = TocEntry{};
    char hierarchy[3] = "", field[9] = "", path[kPathTextSize] = "";
    i32 more = 0;
    RespRecDescriptor ds[] = {{hierarchy, RESP_CHARS + sizeof hierarchy},
                              {&e->data.level, RESP_INT},
                              {e->data.title, RESP_CHARS + TOC_TITLE_SIZE},
                              {&more, RESP_INT},
                              {&e->data.index, RESP_INT},
                              {&e->data.record, RESP_INT},
                              {field, RESP_CHARS + sizeof field},
                              {path, RESP_CHARS + sizeof path},
                              {&e->children, RESP_INT},
                              {}};
    UnpackRespRec(ds, nullptr);
    if (!ParsePath(path, &e->path))
        FollowErrorTrap(KRS_ERR_EARLIER);
    e->data.type = hierarchy[0] == 'D' ? TOC_TYPE_UPPER : TOC_TYPE_LOWER;
    e->data.hasChildren = more;
    e->data.number = ds[6].status == RESP_STATUS_OK ? FieldNumber(field) : 0;
    return true;
}

// ---- the shared reply cache -------------------------------------------------------------------

enum PageType : i32 { kListPage = 0, kLocatePage = 1, kParentsPage = 2 };

// What a kept page holds, besides its owner and entries.
struct TocSlot {
    i32 pageType;
    i32 firstKind;
    TocPath first, last;
    i32 firstRecord, lastRecord, firstField, lastField;
};

using TocCache = KeyedReplyCache<TocSlot>;

TocCache* gTocCache = nullptr;
u32 gTocCacheUsers = 0;
i32 gNextTocOwner = 0;

// Stores the current reply message (already read as valid) for the owner.
void StoreReply(i32 owner, i32 pageType, const PQRL_MSGHDR* header) {
    TocEntry first{}, last{};
    if (!ReadEntry(0, &first) || !ReadEntry(header->nrecs - 1, &last))
        return;
    gTocCache->Keep(owner, "", header,
                    TocSlot{pageType, first.data.type, first.path, last.path, first.data.record,
                            last.data.record, first.data.number, last.data.number});
}

// ---- the table of contents ----------------------------------------------------------------------

enum Movement : i32 { kTop = 1, kDown = 2, kLocate = 3, kUp = 4, kSelect = 5 };

struct NetTOC {
    i32 owner;
    ServerAccess_t* access;
    i32 session;
    i32 databaseNumber;
    ConfigObject_t* config;
    char code[TOC_ID_SIZE];
    i32 movement;
    TocPath path;  // the wanted path (the current entry's once found)
    i32 record;    // the wanted record
    char field[kFieldTextSize];
    i32 lastHashField;  // the number of the last locate's "#n" text
    i32 missing;        // ancestor levels an Up asks for
    bool backward;
    bool hasCurrent;
    TocEntry current;
    NetRequest request;
    i32 pageType;
};

NetTOC* S(TOCObject_t* toc) {
    return static_cast<NetTOC*>(toc->privateData);
}

// Walks a slot for the wanted path or record; true with the entry in *found.
bool WalkSlot(const NetTOC* t, u32 index, TocEntry* found) {
    const TocSlot& slot = (*gTocCache)[index];
    const u32 count = gTocCache->Records(index);
    ReplyCache::Reading hold(gTocCache, index);
    gTocCache->Select(index, 0);
    const i32 field = FieldNumber(t->field);
    TocEntry e{}, before{};
    bool haveBefore = false;
    for (u32 i = 0; i < count && ReadEntry(i, &e); ++i) {
        if (t->movement != kLocate) {
            const int c = ComparePaths(e.path, t->path);
            if (c == 0) {
                *found = e;
                return true;
            }
            if (c > 0)
                return false;
            continue;
        }
        if (e.data.record == t->record && e.data.number == field) {
            *found = e;
            return true;
        }
        const bool after =
            e.data.record > t->record || (e.data.record == t->record && e.data.number > field);
        if (after) {
            if (slot.pageType == kLocatePage && haveBefore) {
                *found = before;
                return true;
            }
            return false;
        }
        before = e;
        haveBefore = true;
    }
    return false;
}

bool Qualifies(const NetTOC* t, u32 index) {
    if (!gTocCache->Matches(index, t->owner))
        return false;
    const TocSlot& slot = (*gTocCache)[index];
    if (t->movement != kLocate)
        return ComparePaths(slot.first, t->path) <= 0 && ComparePaths(t->path, slot.last) <= 0;
    if (slot.firstKind != TOC_TYPE_LOWER)
        return false;
    const i32 field = FieldNumber(t->field);
    if (t->record < slot.firstRecord || t->record > slot.lastRecord)
        return false;
    if (t->record == slot.firstRecord && field < slot.firstField && slot.pageType != kLocatePage)
        return false;
    return !(t->record == slot.lastRecord && field > slot.lastField &&
             slot.pageType != kLocatePage);
}

bool LookInCache(NetTOC* t, TocEntry* found) {
    for (u32 i = 0; i < gTocCache->Capacity(); ++i) {
        if (Qualifies(t, i) && WalkSlot(t, i, found)) {
            gTocCache->Hit(i);
            std::memcpy(found->data.databaseId, t->code, TOC_ID_SIZE);
            return true;
        }
    }
    gTocCache->Miss();
    return false;
}

// Whether a page of the list kinds holds the path's entry (restamping it).
// The page is walked: a page of the level above spans the path's range
// without holding it.
bool PathHeld(NetTOC* t, const TocPath& path) {
    const TocPath wanted = t->path;
    const i32 movement = t->movement;
    t->path = path;
    t->movement = kSelect;
    bool held = false;
    TocEntry e{};
    for (u32 i = 0; i < gTocCache->Capacity(); ++i)
        if (Qualifies(t, i) && (*gTocCache)[i].pageType != kLocatePage && WalkSlot(t, i, &e)) {
            gTocCache->Hit(i);
            held = true;
            break;
        }
    t->path = wanted;
    t->movement = movement;
    return held;
}

// The ancestor levels missing above an Up's wanted path (the path it left
// was one deeper): the leading levels held count from the root.
i32 MissingAncestors(NetTOC* t) {
    const u32 length = t->path.count + 1u;
    u32 held = 1;
    for (u32 n = 2; n <= t->path.count; ++n) {
        TocPath prefix = t->path;
        prefix.count = static_cast<u16>(n);
        if (!PathHeld(t, prefix))
            break;
        held = n;
    }
    return length > held + 1 ? static_cast<i32>(length - held - 1) : 0;
}

i32 OnTocReply(void* user, const PQRL_MSGHDR* header) {
    auto* t = static_cast<NetTOC*>(user);
    if (NetReplyStart(&t->request, header))
        return 1;
    if (!(header->type & KRS_REPLY_BIT)) {
        if (header->type != KRS_MSG_ERROR)
            return 0;
        const char* end = nullptr;
        const char* v = FindReqKeyword(KW_ERRORCODE, &end);
        char code[16];
        // No such entry: the movement finds nothing.
        return v != nullptr && std::strtol(StripDupQuotes(v, end, code, sizeof code), nullptr,
                                           10) == kNotFound
                   ? 1
                   : 0;
    }
    TocEntry lastRead{};
    if (header->nrecs > 0) {
        // Every record is read once before the message is kept: a broken one
        // fails the request.
        for (u32 i = 0; i < header->nrecs; ++i)
            if (!ReadEntry(i, &lastRead))
                FollowErrorTrap(KRS_ERR_EARLIER);
        StoreReply(t->owner, t->pageType, header);
    }
    if (header->flags & KRS_FLAG_MORE) {
        t->request.state = NET_REQ_WAITING;
        return 0;
    }
    t->request.state = NET_REQ_DONE;
    // A locate that read backward, or forward to a single entry, looks for
    // the field of the entry it reached.
    if (t->movement == kLocate && header->nrecs > 0 && (t->backward || header->nrecs == 1))
        std::snprintf(t->field, sizeof t->field, "#%u",
                      static_cast<unsigned>(lastRead.data.number));
    return 1;
}

void SendRead(NetTOC* t) {
    NetRequestBegin(&t->request, KRS_READTOC);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(t->databaseNumber);
    AppendReqKeyword(KW_POSITION);
    t->backward = false;
    if (t->movement == kLocate) {
        t->pageType = kLocatePage;
        AppendReqString("A");
        AppendReqKeyword(KW_ABSREC);
        AppendReqNumber(t->record);
        AppendReqKeyword(KW_FLDABBREV);
        AppendReqString(t->field);
        AppendReqKeyword(KW_TOCRESPTYPE);
        AppendReqString("M");
        if (t->field[0] == '#') {
            const i32 n = FieldNumber(t->field);
            t->backward = n != 1 && n < t->lastHashField;
            t->lastHashField = n;
            if (t->backward) {
                AppendReqKeyword(KW_DIRECTION);
                AppendReqString("P");
            }
        }
    } else {
        char text[kPathTextSize * 2];
        PathText(t->path, text, sizeof text);
        AppendReqString("I");
        AppendReqKeyword(KW_TOCINDEX);
        AppendReqString(text);
        AppendReqKeyword(KW_TOCRESPTYPE);
        if (t->movement == kUp) {
            t->pageType = kParentsPage;
            char type[16];
            std::snprintf(type, sizeof type, "P%d", t->missing);
            AppendReqString(type);
        } else {
            t->pageType = kListPage;
            AppendReqString("L");
        }
        AppendReqKeyword(KW_MAXRECS);
        AppendReqNumber(32767);
    }
    StartInfoList();
    for (KRSKeyword k : {KW_HIERARCHY, KW_LEVEL, KW_ENTRYTEXT, KW_MORE, KW_RELTERM, KW_ABSREC,
                         KW_FLDABBREV, KW_TOCINDEX, KW_NTERMS})
        AppendReqKeyword(k);
    NetRequestSend(&t->request, t->access, t->session, SA_TRAFFIC_GETDATA, SA_FLAG_ERRORS_FIRST, t,
                   OnTocReply);
}

// Finds the wanted entry, asking the server once when the cache lacks it.
bool Fetch(NetTOC* t, TocEntry* found) {
    if (LookInCache(t, found))
        return true;
    if (t->movement == kUp)
        t->missing = MissingAncestors(t);
    SendRead(t);
    const bool done = NetRequestWait(&t->request, t->access, t->session) == NET_REQ_DONE;
    t->request.state = NET_REQ_DONE;
    return done && LookInCache(t, found);
}

// Carries the movement to the wanted path or record out: 1 with the entry,
// else 0 with the path as before.
int Move(NetTOC* t, i32 movement, const TocPath& before, TOCData_t* out) {
    t->movement = movement;
    TocEntry found{};
    if (!Fetch(t, &found)) {
        t->path = before;
        return 0;
    }
    t->current = found;
    t->hasCurrent = true;
    t->path = found.path;
    if (out != nullptr)
        *out = found.data;
    return 1;
}

// The entries of the current node: its parent's child count, or the top
// entries the cache holds.
u32 NodeSize(NetTOC* t) {
    if (!t->hasCurrent)
        return 0;
    TocPath node = t->path;
    const i32 movement = t->movement;
    u32 size = 0;
    if (node.count >= 2) {
        t->path.count = static_cast<u16>(node.count - 1);
        t->movement = kSelect;
        TocEntry parent{};
        if (Fetch(t, &parent))
            size = parent.children > 0 ? static_cast<u32>(parent.children) : 0u;
    } else {
        for (u16 i = 0; i < 0xFFFF; ++i) {
            t->path = TocPath{1, {i}};
            t->movement = kSelect;
            TocEntry top{};
            if (!LookInCache(t, &top))
                break;
            size = i + 1u;
        }
    }
    t->path = node;
    t->movement = movement;
    return size;
}

// ---- level names ------------------------------------------------------------------------------

struct LevelRequest : NetRequest {
    NetTOC* toc = nullptr;
    u32 read = 0;  // records taken
    u32 count = 0;
    TocInfoRecord_t names[kMaxLevelNames] = {};
};

i32 OnLevelNames(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<LevelRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    if (!(header->type & KRS_REPLY_BIT))
        return 0;
    return ForEachRespRec(r, &r->read, [r] {
        if (r->count == kMaxLevelNames)
            return;  // the table holds twelve levels
        TocInfoRecord_t& n = r->names[r->count++];
        char hierarchy[3] = "";
        i32 level = 0, context = 0;
        RespRecDescriptor ds[] = {{hierarchy, RESP_CHARS + sizeof hierarchy},
                                  {&level, RESP_INT},
                                  {n.text1, RESP_CHARS + sizeof n.text1},
                                  {n.text2, RESP_CHARS + sizeof n.text2},
                                  {&context, RESP_INT},
                                  {}};
        UnpackRespRec(ds, nullptr);
        n.number = static_cast<u32>(level);
        n.kind = hierarchy[0] == 'R' ? 2u : 1u;
        n.flag = static_cast<u32>(context);
    });
}

void ReadLevelNames(NetTOC* t) {
    LevelRequest r;
    r.toc = t;
    NetRequestBegin(&r, KRS_TLNAME);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(t->databaseNumber);
    AppendReqKeyword(KW_FIRST);
    AppendReqNumber(1);
    AppendReqKeyword(KW_MAXRECS);
    AppendReqNumber(static_cast<i32>(kMaxLevelNames));
    StartInfoList();
    for (KRSKeyword k : {KW_HIERARCHY, KW_LEVEL, KW_SLNAME, KW_PLNAME, KW_VX_CONTEXT})
        AppendReqKeyword(k);
    if (!NetRequestSend(&r, t->access, t->session, SA_TRAFFIC_GETDATA, 0, &r, OnLevelNames) ||
        NetRequestWait(&r, t->access, t->session) != NET_REQ_DONE)
        return;
    ConfigStoreNumericValue(t->config, CFG_D50_TOC_INFO_COUNT, r.count);
    if (r.count > 0)
        ConfigStoreItem(t->config, CFG_D51_TOC_INFO, r.names, r.count * sizeof(TocInfoRecord_t));
}

// ---- operations -------------------------------------------------------------------------------

int Activate(TOCObject_t* toc) {
    if (!toc->enabled || !CoreFirstActivation(&toc->activations))
        return toc->enabled ? 1 : 0;
    NetTOC* t = S(toc);
    ServerAccessLock(t->access);
    ReadLevelNames(t);
    return 1;
}

int DeActivate(TOCObject_t* toc) {
    if (!toc->enabled || toc->activations == 0 || !CoreLastDeactivation(&toc->activations))
        return toc->enabled ? 1 : 0;
    ServerAccessUnlock(S(toc)->access);
    return 1;
}

void Destroy(TOCObject_t* toc) {
    NetTOC* t = S(toc);
    if (t == nullptr)
        return;
    while (toc->activations > 0)
        DeActivate(toc);
    NetRequestAbandon(&t->request);
    if (gTocCacheUsers > 0 && --gTocCacheUsers == 0) {
        delete gTocCache;
        gTocCache = nullptr;
    }
    t->~NetTOC();
    mmFree(toc->privateHandle);
    toc->privateHandle = nullptr;
    toc->privateData = nullptr;
}

int Top(TOCObject_t* toc, TOCData_t* out) {
    if (!toc->enabled)
        return 0;
    NetTOC* t = S(toc);
    const TocPath before = t->path;
    t->path = TocPath{1, {0}};
    return Move(t, kTop, before, out);
}

int Select(TOCObject_t* toc, TOCData_t* out, i32 i) {
    if (!toc->enabled)
        return 0;
    NetTOC* t = S(toc);
    if (!t->hasCurrent || i < 0 || static_cast<u32>(i) >= NodeSize(t))
        return 0;
    const TocPath before = t->path;
    t->path.n[t->path.count - 1] = static_cast<u16>(i);
    return Move(t, kSelect, before, out);
}

int Down(TOCObject_t* toc, TOCData_t* out) {
    if (!toc->enabled)
        return 0;
    NetTOC* t = S(toc);
    if (!t->hasCurrent || t->current.children <= 0)
        return 0;
    if (t->path.count == kMaxDepth) {
        SetError(KRS_ERR_EARLIER, "table of contents deeper than eleven levels");
        return 0;
    }
    const TocPath before = t->path;
    t->path.n[t->path.count++] = 0;
    return Move(t, kDown, before, out);
}

int Up(TOCObject_t* toc, TOCData_t* out) {
    if (!toc->enabled)
        return 0;
    NetTOC* t = S(toc);
    if (!t->hasCurrent || t->path.count <= 1)
        return 0;
    const TocPath before = t->path;
    --t->path.count;
    return Move(t, kUp, before, out);
}

int LocateRecord(TOCObject_t* toc, const char*, i32 record, const char* field, TOCData_t* out) {
    if (!toc->enabled)
        return 0;
    NetTOC* t = S(toc);
    const TocPath before = t->path;
    t->record = record;
    StrCopyBounded(t->field, field != nullptr ? field : "*R");
    return Move(t, kLocate, before, out);
}

u32 Count(TOCObject_t* toc) {
    return toc->enabled ? NodeSize(S(toc)) : 0;
}

int GetRecord(TOCObject_t* toc, const char*, i32* record, char* field) {
    if (!toc->enabled)
        return 0;
    NetTOC* t = S(toc);
    if (!t->hasCurrent)
        return 0;
    const TOCData_t& e = t->current.data;
    if (record != nullptr)
        *record = e.record;
    if (e.type != TOC_TYPE_LOWER) {
        if (field != nullptr)
            field[0] = '\0';
        return 0;
    }
    if (field != nullptr) {
        if (e.number < 256)
            StrCopyBounded(field, "*R", kFieldTextSize);
        else
            std::snprintf(field, kFieldTextSize, "#%u", static_cast<unsigned>(e.number));
    }
    return 1;
}

}  // namespace

mmHandle NetTOCCreate(NetDBPrivate* database) {
    static const TOCObject_t kTemplate = {Activate, DeActivate, Destroy,      Top,   Select,
                                          Down,     Up,         LocateRecord, Count, GetRecord,
                                          0,        nullptr,    nullptr,      0};
    TOCObject_t* toc = nullptr;
    mmHandle handle = CoreHandleCreate(&toc, kTemplate, kCategory);
    if (ConfigGetNumericValue(database->configLocked, CFG_BANG10_TOC, 0) == 0)
        return handle;
    toc->enabled = 1;
    if (gTocCache == nullptr)
        gTocCache = new TocCache(kCacheSlots, kCacheSlots * KRS_MSG_MAX);
    ++gTocCacheUsers;
    toc->privateHandle = mmAlloc(sizeof(NetTOC), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* t = new (mmLock(toc->privateHandle)) NetTOC();
    toc->privateData = t;
    t->owner = ++gNextTocOwner;
    t->access = database->access;
    t->session = database->session;
    t->databaseNumber = database->databaseNumber;
    t->config = database->configLocked;
    ConfigGetItemText(database->configLocked, CFG_L01_CODE, t->code, sizeof t->code);
    StrCopyBounded(t->field, "*R");
    t->request.state = NET_REQ_DONE;
    return handle;
}

void NetTOCResetForTests() {
    // The memory manager's own reset frees the replies.
    if (gTocCache != nullptr)
        gTocCache->Abandon();
    delete gTocCache;
    gTocCache = nullptr;
    gTocCacheUsers = 0;
    gNextTocOwner = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_REMOTE, NetTOCResetForTests);
