// The term tree of a database opened on a server: the places of the tree
// that holds the current key, one step at a time (request 283), answered
// from a term-list reply cache shared by every remote tree when it can.
//
// The server bounds every walk by the tree of the key it is given, so a
// new key (Lookup) first drops the stored replies that reach an end: those
// ends belong to the tree walked before. A movement that fell off one end
// is remembered, so that a step back from there answers the entry it
// stands on again.
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/dbfiles/termtree.h"
#include "core/dbfiles/thesobj.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netutil.h"
#include "core/remote/termcache.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/testreset.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kCacheSlots = 30;
constexpr u32 kKeySize = 110;  // KY: 109 bytes and a NUL
constexpr i32 kNotFound = 12;

// The cache's entry record: the key, and the tree entry a read fills (null:
// the key only).
struct TreeCacheEntry {
    char key[kKeySize];
    TreeEntry_t* fill;
};

struct NetTree {
    i32 owner;  // the owner key in the shared cache
    ServerAccess_t* access;
    i32 session;
    i32 databaseNumber;
    i32 endMarker;  // TLC_BEFORE_START or TLC_PAST_END after falling off; else 0
    bool hasCurrent;
    TreeEntry_t current;
    char key[kKeySize];  // the current key (the request's KY)
    ScrollerObject_t scroller;
    NetRequest request;
    i32 movement;  // of the request under way
};

mmHandle gTreeCache = nullptr;
u32 gTreeCacheUsers = 0;
i32 gNextTreeOwner = 0;

NetTree* S(TreeObject_t* tree) {
    return static_cast<NetTree*>(mmLock(tree->privateHandle));
}

// ---- the cache's callbacks ----------------------------------------------------------------

void ReadTreeEntry(u32 index, void* entry, i32) {
    auto* e = static_cast<TreeCacheEntry*>(entry);
    if (FindRespRec(index) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
    char term[TREE_TERM_SIZE] = "";
    char collating[TREE_NUMBER_SIZE] = "";
    i32 level = 0;
    RespRecDescriptor ds[] = {{e->key, RESP_CHARS + kKeySize},
                              {term, RESP_CHARS + sizeof term},
                              {&level, RESP_INT},
                              {collating, RESP_CHARS + sizeof collating},
                              {}};
    UnpackRespRec(ds, nullptr);
    if (e->fill == nullptr)
        return;
    TreeEntry_t* out = e->fill;
    *out = TreeEntry_t{};
    StrCopyBounded(out->treeNumber, e->key, sizeof out->treeNumber);
    StrCopyBounded(out->term, term, sizeof out->term);
    out->level = level;
    StrCopyBounded(out->collating, collating[0] != '\0' ? collating : e->key,
                   sizeof out->collating);
}

// An empty key sorts after every other.
i32 CompareTreeEntries(const void* a, const void* b) {
    const char* x = static_cast<const TreeCacheEntry*>(a)->key;
    const char* y = static_cast<const TreeCacheEntry*>(b)->key;
    if (x[0] == '\0' || y[0] == '\0')
        return x[0] == '\0' ? (y[0] == '\0' ? 0 : 1) : -1;
    const int c = CmpOrderCompare(x, y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

i32 CopyTreeKey(void* destination, const void* entry) {
    const char* key = static_cast<const TreeCacheEntry*>(entry)->key;
    const u32 length = static_cast<u32>(std::strlen(key)) + 1;
    if (destination != nullptr)
        std::memcpy(destination, key, length);
    return static_cast<i32>(length);
}

// ---- request 283 ---------------------------------------------------------------------------

i32 OnTreeStep(void* user, const PQRL_MSGHDR* header) {
    auto* t = static_cast<NetTree*>(user);
    if (NetReplyStart(&t->request, header))
        return 1;
    if (!(header->type & KRS_REPLY_BIT)) {
        if (header->type != KRS_MSG_ERROR)
            return 0;
        const char* end = nullptr;
        const char* v = FindReqKeyword(KW_ERRORCODE, &end);
        char code[16];
        // The server does not know the key: the step fails quietly.
        return v != nullptr && std::strtol(StripDupQuotes(v, end, code, sizeof code), nullptr,
                                           10) == kNotFound
                   ? 1
                   : 0;
    }
    TreeCacheEntry position{};
    StrCopyBounded(position.key, t->key);
    auto* cache = NetTermListCacheLock(gTreeCache);
    NetTermListCacheStore(cache, t->owner, t->movement, &position, "", "", header, 0);
    NetTermListCacheUnlock(cache);
    t->request.state = NET_REQ_DONE;
    return 1;
}

void SendTreeStep(NetTree* t) {
    NetRequestBegin(&t->request, KRS_TREEINDEX);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(t->databaseNumber);
    AppendReqKeyword(KW_POSITION);
    AppendReqString(t->movement == TLC_FIRST ? "F" : t->movement == TLC_LAST ? "L" : "G");
    AppendReqKeyword(KW_KEY);
    AppendReqString(t->key);
    if (t->movement == TLC_PREV || t->movement == TLC_LAST) {
        AppendReqKeyword(KW_DIRECTION);
        AppendReqString("P");
    }
    StartInfoList();
    for (KRSKeyword k : {KW_KEY, KW_TERM, KW_LEVEL, KW_COLLATE})
        AppendReqKeyword(k);
    NetRequestSend(&t->request, t->access, t->session, SA_TRAFFIC_GETDATA, SA_FLAG_ERRORS_FIRST, t,
                   OnTreeStep);
}

// The cache's answer for the movement from the current key, asking the
// server once on a miss; a second miss or a failed reply reads as past the
// end. A found entry goes to *found.
i32 Ask(NetTree* t, i32 movement, TreeEntry_t* found) {
    t->movement = movement;
    auto* cache = NetTermListCacheLock(gTreeCache);
    i32 answer = TLC_PAST_END;
    bool sent = false;
    for (;;) {
        TreeCacheEntry position{};
        StrCopyBounded(position.key, t->key);
        position.fill = found;
        const i32 kind = movement == TLC_LOCATE2 ? TLC_LOCATE : movement;
        const i32 held = NetTermListCacheLookup(cache, t->owner, kind, &position, "", "");
        if (held != TLC_NOT_HELD) {
            answer = held;
            break;
        }
        if (sent)
            break;
        sent = true;
        SendTreeStep(t);
        if (NetRequestWait(&t->request, t->access, t->session) != NET_REQ_DONE)
            break;
    }
    t->request.state = NET_REQ_DONE;
    NetTermListCacheUnlock(cache);
    return answer;
}

// Carries a movement out: 1 with the entry reached (current and copied to
// out), or 0 with the end it fell off remembered.
int Move(TreeObject_t* tree, i32 movement, TreeEntry_t* out) {
    NetTree* t = S(tree);
    if ((movement == TLC_NEXT && t->endMarker == TLC_BEFORE_START) ||
        (movement == TLC_PREV && t->endMarker == TLC_PAST_END)) {
        t->endMarker = 0;
        if (out != nullptr)
            *out = t->current;
        return t->hasCurrent ? 1 : 0;
    }
    TreeEntry_t entry{};
    const i32 answer = Ask(t, movement, &entry);
    if (answer != TLC_FOUND) {
        t->endMarker = answer == TLC_BEFORE_START ? TLC_BEFORE_START : TLC_PAST_END;
        return 0;
    }
    t->endMarker = 0;
    t->current = entry;
    t->hasCurrent = true;
    StrCopyBounded(t->key, entry.treeNumber);
    if (out != nullptr)
        *out = entry;
    return 1;
}

// ---- operations ------------------------------------------------------------------------------

void Activate(TreeObject_t* tree) {
    if (!CoreFirstActivation(&tree->activations))
        return;
    NetTree* t = S(tree);
    tree->privateData = t;
    ServerAccessLock(t->access);
    TreeScrollerPtrCreate(&t->scroller, tree);
    tree->scroller = &t->scroller;
    t->scroller.Activate(&t->scroller);
}

void DeActivate(TreeObject_t* tree) {
    if (tree->activations == 0 || !CoreLastDeactivation(&tree->activations))
        return;
    NetTree* t = S(tree);
    t->scroller.DeActivate(&t->scroller);
    t->scroller.Destroy(&t->scroller);
    tree->scroller = nullptr;
    t->hasCurrent = false;
    ServerAccessUnlock(t->access);
    tree->privateData = nullptr;
}

void Destroy(TreeObject_t* tree) {
    if (tree->privateHandle == nullptr)
        return;
    while (tree->activations > 0)
        DeActivate(tree);
    NetTree* t = S(tree);
    NetRequestAbandon(&t->request);
    if (gTreeCacheUsers > 0 && --gTreeCacheUsers == 0) {
        NetTermListCacheDestroy(static_cast<TermListCache_t*>(gTreeCache));
        gTreeCache = nullptr;
    }
    t->~NetTree();
    mmFree(tree->privateHandle);
    tree->privateHandle = nullptr;
}

int Lookup(TreeObject_t* tree, const char*, const char* key, TreeEntry_t* out) {
    NetTree* t = S(tree);
    StrCopyBounded(t->key, key != nullptr ? key : "");
    t->endMarker = 0;
    auto* cache = NetTermListCacheLock(gTreeCache);
    NetTermListCacheDropEnds(cache);
    NetTermListCacheUnlock(cache);
    return Move(tree, TLC_LOCATE2, out);
}

int First(TreeObject_t* tree, TreeEntry_t* out) {
    return Move(tree, TLC_FIRST, out);
}

int Last(TreeObject_t* tree, TreeEntry_t* out) {
    return Move(tree, TLC_LAST, out);
}

int Next(TreeObject_t* tree, TreeEntry_t* out) {
    return Move(tree, TLC_NEXT, out);
}

int Prev(TreeObject_t* tree, TreeEntry_t* out) {
    return Move(tree, TLC_PREV, out);
}

// The length of the current entry's first component (0 with out cleared
// when nothing is current).
u32 Curr(TreeObject_t* tree, TreeEntry_t* out) {
    NetTree* t = S(tree);
    if (!t->hasCurrent) {
        if (out != nullptr)
            std::memset(out, 0, sizeof *out);
        return 0;
    }
    if (out != nullptr)
        *out = t->current;
    const char* dot = std::strchr(t->current.treeNumber, '.');
    const u32 top = dot != nullptr ? static_cast<u32>(dot - t->current.treeNumber)
                                   : static_cast<u32>(std::strlen(t->current.treeNumber));
    return top > 0 ? top : 1;
}

}  // namespace

mmHandle NetTreeCreate(NetDBPrivate* database) {
    static const TreeObject_t kTemplate = {Activate, DeActivate, Destroy, Lookup, First,
                                           Last,     Next,       Prev,    Curr,   nullptr,
                                           nullptr,  nullptr,    0};
    TreeObject_t* tree = nullptr;
    mmHandle handle = CoreHandleCreate(&tree, kTemplate, kCategory);
    if (gTreeCache == nullptr)
        gTreeCache = NetTermListCacheCreate(kCacheSlots, sizeof(TreeCacheEntry), ReadTreeEntry,
                                            CompareTreeEntries, CopyTreeKey);
    ++gTreeCacheUsers;
    tree->privateHandle = mmAlloc(sizeof(NetTree), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    NetTree* t = new (S(tree)) NetTree();
    t->owner = ++gNextTreeOwner;
    t->access = database->access;
    t->session = database->session;
    t->databaseNumber = database->databaseNumber;
    t->request.state = NET_REQ_DONE;
    return handle;
}

void NetTreeResetForTests() {
    gTreeCache = nullptr;
    gTreeCacheUsers = 0;
    gNextTreeOwner = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_REMOTE, NetTreeResetForTests);
