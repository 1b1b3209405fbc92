// The remote permuted index: the words of the server's permuted term list
// (every word of every thesaurus term), each with its rotations (the terms
// it occurs in), one step at a time (request 281, answered from the shared
// term-list reply cache when it can), and a scroller window of words
// (request 271 over the index "*P").
//
// Movements are lazy as in the remote dictionary: Lookup, First, Last, Next
// and Prev record what is wanted; GetWord, GetCollatingWord and GetEntry
// carry it out. A cache position is the text "word\0flag\0rrrrr\0": flag '0'
// for a text the caller gave (so that it sorts before the index word of the
// same spelling), '1' for an index word, and the rotation in five digits.
// Rotations take part in comparisons only while a rotation is asked for
// (GetEntry) or a reply is stored; plain steps pass over all the rotations
// of a word at once.
//
// A database without a thesaurus gets an index that answers as an empty one
// and never asks the server.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/dbfiles/scroller.h"
#include "core/dbfiles/thesobj.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netutil.h"
#include "core/remote/netwindow.h"
#include "core/remote/termcache.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/testreset.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kCacheSlots = 30;
constexpr u32 kWordSize = 96;  // with its NUL
constexpr u32 kKeySize = 104;  // word, NUL, flag, NUL, five digits, NUL
constexpr u32 kTextSize = PERMUTED_TEXT_SIZE;
constexpr u32 kWindowRecords = 32767;

enum Movement : i32 { kNone = 0, kNext = 1, kPrev = 2, kFirst = 3, kLast = 4, kLocate = 5 };

struct NetPM;

// The cache's entry record: the position key, and where a read entry's
// details go (null: the key only).
struct PMEntry {
    char key[kKeySize];
    NetPM* fill;
};

// What the entry read last said.
struct PMReading {
    char lastRead[kKeySize];  // its position key
    char term[kTextSize];
    char searchTerm[kTextSize];
    char collating[kTextSize];
    i32 rotations;  // NT of its word
    i32 rotation;
};

struct NetPM {
    i32 enabled;  // the database has a thesaurus
    i32 owner;    // the owner key in the term-list cache
    mmHandle cache;
    ServerAccess_t* access;
    i32 session;
    i32 databaseNumber;
    i32 level;      // VR
    i32 oldFamily;  // the server's prefix is "VX$"
    char code[PERMUTED_CODE_SIZE];
    i32 movement;
    char position[kKeySize];  // the wanted position
    PMReading read;           // what the entry read last said
    NetRequest request;
    // The word remembered while a reply's records are read: records of one
    // word carry it only on the first.
    u32 messageId;
    i32 rangeFirst, rangeEnd;
    char rememberedWord[kWordSize];
    // The scroller window.
    ScrollerObject_t scroller;
    NetWordWindow window;
};

mmHandle gCache = nullptr;
u32 gCacheUsers = 0;
i32 gNextOwner = 0;
bool gCompareRotations = false;

NetPM* S(PermutedObject_t* pm) {
    return static_cast<NetPM*>(mmLock(pm->privateHandle));
}

// ---- position keys ----------------------------------------------------------------------

void MakeKey(char* key, const char* word, char flag, u32 rotation) {
    std::memset(key, 0, kKeySize);
    u32 n = static_cast<u32>(std::strlen(word));
    if (n > kWordSize - 1)
        n = kWordSize - 1;
    std::memcpy(key, word, n);
    key[n + 1] = flag;
    std::snprintf(key + n + 3, 6, "%05u", rotation > 99999 ? 99999u : rotation);
}

char FlagOf(const char* key) {
    return key[std::strlen(key) + 1];
}

const char* RotationText(const char* key) {
    return key + std::strlen(key) + 3;
}

// ---- the cache's callbacks ----------------------------------------------------------------

// One reply record's items, in the order the step request asks them.
struct PMRecord {
    char word[kWordSize];
    i32 count, relterm;
    char term[kTextSize], searchTerm[kTextSize], collating[kTextSize];
    bool hasCollating;
};

void ReadRecord(PMRecord* r, i32 level) {
    *r = PMRecord{};
    RespRecDescriptor ds[] = {{r->word, RESP_CHARS + kWordSize},
                              {&r->count, RESP_INT},
                              {&r->relterm, RESP_INT},
                              {r->term, RESP_CHARS + kTextSize},
                              {r->searchTerm, RESP_CHARS + kTextSize},
                              {},
                              {}};
    if (level > 8)
        ds[5] = {r->collating, RESP_CHARS + kTextSize};
    UnpackRespRec(ds, nullptr);
    r->hasCollating = level > 8 && ds[5].status == RESP_STATUS_OK && r->collating[0] != '\0';
}

// The word of an earlier record of the current reply: the nearest before
// index that names one.
void EarlierWord(u32 index, char* word, i32 level) {
    while (index-- > 0) {
        if (FindRespRec(index) != 0)
            break;
        PMRecord r;
        ReadRecord(&r, level);
        if (r.word[0] != '\0') {
            StrCopyBounded(word, r.word, kWordSize);
            return;
        }
    }
    word[0] = '\0';
}

void ReadEntry(u32 index, void* entry, i32 level) {
    auto* e = static_cast<PMEntry*>(entry);
    NetPM* s = e->fill;
    if (FindRespRec(index) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
    PMRecord r;
    ReadRecord(&r, level);
    char* word = r.word;
    const i32 count = r.count, relterm = r.relterm;
    const char* term = r.term;
    const char* searchTerm = r.searchTerm;
    char* collating = r.collating;
    const bool noCollating = !r.hasCollating;
    const u32 messageId = GetMsgHeader()->id;
    if (word[0] == '\0') {
        const i32 at = static_cast<i32>(index);
        if (s != nullptr && s->messageId == messageId && s->rememberedWord[0] != '\0' &&
            s->rangeFirst >= 0 && at >= s->rangeFirst && at <= s->rangeEnd)
            StrCopyBounded(word, s->rememberedWord, kWordSize);
        else
            EarlierWord(index, word, level);
    }
    if (noCollating)
        StrCopyBounded(collating, word, kTextSize);
    MakeKey(e->key, word, '1', relterm > 0 ? static_cast<u32>(relterm - 1) : 0u);
    if (s == nullptr)
        return;
    if (s->messageId != messageId) {
        s->messageId = messageId;
        s->rememberedWord[0] = '\0';
    }
    if (std::strcmp(s->rememberedWord, word) != 0) {
        StrCopyBounded(s->rememberedWord, word, kWordSize);
        s->rangeFirst = -1;
        s->rangeEnd = 0;
    }
    const i32 at = static_cast<i32>(index);
    if (s->rangeFirst < 0 || at < s->rangeFirst)
        s->rangeFirst = at;
    if (at + 1 > s->rangeEnd)
        s->rangeEnd = at + 1;
    s->read.rotations = count;
    s->read.rotation = relterm > 0 ? relterm - 1 : -1;
    StrCopyBounded(s->read.term, term, kTextSize);
    StrCopyBounded(s->read.searchTerm, searchTerm, kTextSize);
    StrCopyBounded(s->read.collating, collating, kTextSize);
    std::memcpy(s->read.lastRead, e->key, kKeySize);
}

i32 CompareEntries(const void* a, const void* b) {
    const char* x = static_cast<const PMEntry*>(a)->key;
    const char* y = static_cast<const PMEntry*>(b)->key;
    // An empty word sorts after every other.
    if (x[0] == '\0' || y[0] == '\0')
        return x[0] == '\0' ? (y[0] == '\0' ? 0 : 1) : -1;
    int c = CmpOrderCompare(x, y);
    if (c != 0)
        return c < 0 ? -1 : 1;
    c = FlagOf(x) - FlagOf(y);
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (!gCompareRotations)
        return 0;
    c = std::strcmp(RotationText(x), RotationText(y));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

i32 CopyEntry(void* destination, const void* entry) {
    const char* key = static_cast<const PMEntry*>(entry)->key;
    const u32 n = static_cast<u32>(std::strlen(key));
    const u32 length = n + 2 + static_cast<u32>(std::strlen(key + n + 1)) + 1 +
                       static_cast<u32>(std::strlen(RotationText(key))) + 1;
    if (destination != nullptr)
        std::memcpy(destination, key, length);
    return static_cast<i32>(length);
}

// Sets the rotation switch for a scope.
class Rotations {
  public:
    explicit Rotations(bool on) : before_(gCompareRotations) { gCompareRotations = on; }
    ~Rotations() { gCompareRotations = before_; }
    Rotations(const Rotations&) = delete;
    Rotations& operator=(const Rotations&) = delete;

  private:
    bool before_;
};

// ---- requests --------------------------------------------------------------------------

// Checks a step reply's records before the reply is kept: a word's
// rotation count and a rotation's number (from 1) are never below 0.
// Anything else refuses the reply (0xFB0E).
void CheckStep(const PQRL_MSGHDR* header, i32 level) {
    if ((header->flags & (KRS_FLAG_MORE | KRS_FLAG_SPLIT)) != 0)
        return;  // not kept
    for (u32 i = 0; i < header->nrecs; ++i) {
        if (FindRespRec(i) != 0)
            FollowErrorTrap(KRS_ERR_FEW_RECORDS);
        PMRecord r;
        ReadRecord(&r, level);
        NetRequireCount(r.count);
        NetRequireCount(r.relterm);
    }
}

i32 OnStep(void* user, const PQRL_MSGHDR* header) {
    auto* s = static_cast<NetPM*>(user);
    if (NetReplyStart(&s->request, header))
        return 1;
    CheckStep(header, s->level);
    PMEntry position{};
    std::memcpy(position.key, s->position, kKeySize);
    {
        Rotations on(true);
        auto* cache = NetTermListCacheLock(s->cache);
        NetTermListCacheStore(cache, s->owner, s->movement, &position, "", "", header, s->level);
        NetTermListCacheUnlock(cache);
    }
    s->request.state = NET_REQ_DONE;
    return 1;
}

// The first form of request 281: a step from the position. backward asks
// the server to read towards the start (a rotation below the one read
// last).
void SendStep(NetPM* s, u32 rotation, bool backward) {
    NetRequestBegin(&s->request, KRS_PERMUTED);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    const char* word = s->position;
    const i32 relterm = static_cast<i32>(rotation) + 1;
    AppendReqKeyword(KW_POSITION);
    switch (s->movement) {
        case kNext:
            AppendReqString("N");
            break;
        case kPrev:
            AppendReqString("P");
            break;
        case kFirst:
            AppendReqString("F");
            break;
        case kLast:
            AppendReqString("L");
            break;
        default:
            AppendReqString("G");
            break;
    }
    if (s->movement == kPrev || s->movement == kLast || backward) {
        AppendReqKeyword(KW_DIRECTION);
        AppendReqString("P");
    }
    if (s->movement != kFirst && s->movement != kLast) {
        AppendReqKeyword(KW_WORD);
        AppendReqString(word);
    }
    AppendReqKeyword(KW_RELTERM);
    AppendReqNumber(s->movement == kPrev || s->movement == kLast ? 0 : relterm);
    StartInfoList();
    for (KRSKeyword k : {KW_WORD, KW_NTERMS, KW_RELTERM, KW_TERM, KW_SEARCHTERM})
        AppendReqKeyword(k);
    if (s->level > 8)
        AppendReqKeyword(KW_COLLATE);
    NetRequestSend(&s->request, s->access, s->session, SA_TRAFFIC_GETDATA, 0, s, OnStep);
}

// Carries out the recorded movement: answers the cache's lookup answer
// (TLC_FOUND ...), or 4 when neither the cache nor the server could.
i32 Carry(NetPM* s, bool rotations, u32 rotation) {
    Rotations switchOn(rotations);
    auto* cache = NetTermListCacheLock(s->cache);
    i32 result = 4;
    bool sent = false;
    for (;;) {
        if (s->request.state == NET_REQ_WAITING) {
            NetRequestWait(&s->request, s->access, s->session);
            continue;
        }
        if (s->request.state == NET_REQ_FAILED) {
            s->request.state = NET_REQ_DONE;
            break;
        }
        PMEntry position{};
        std::memcpy(position.key, s->position, kKeySize);
        position.fill = s;
        const i32 kind = s->movement == kLocate ? TLC_LOCATE : s->movement;
        const i32 answer = NetTermListCacheLookup(cache, s->owner, kind, &position, "", "");
        if (answer != TLC_NOT_HELD) {
            result = answer;
            if (answer == TLC_FOUND)
                std::memcpy(s->position, position.key, kKeySize);
            break;
        }
        if (sent)
            break;
        sent = true;
        const i32 readLast = s->read.lastRead[0] != '\0' ? s->read.rotation : 0;
        SendStep(s, rotation, rotations && static_cast<i32>(rotation) < readLast);
    }
    NetTermListCacheUnlock(cache);
    // An end stays recorded, so that the next call meets it again.
    s->movement = result == TLC_BEFORE_START ? kPrev : result == TLC_PAST_END ? kNext : kNone;
    return result;
}

void Abandon(NetPM* s) {
    NetRequestAbandon(&s->request);
}

// The position at the word read last, as an index word.
void AtLastRead(NetPM* s, u32 rotation) {
    MakeKey(s->position, s->read.lastRead, '1', rotation);
}

// ---- the scroller window --------------------------------------------------------------------

void FillWindow(NetPM* s) {
    if (s->window.valid)
        return;
    NetWordWindowBegin(&s->window, &s->request);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    AppendReqKeyword(KW_MAP);
    AppendReqString("S");
    AppendReqKeyword(KW_INDEX);
    AppendReqString("*P");
    AppendReqKeyword(KW_PATTERNS);
    AppendReqString(s->position);
    AppendReqKeyword(KW_MAXRECS);
    AppendReqNumber(static_cast<i32>(kWindowRecords));
    if (!s->oldFamily || s->level > 8) {
        AppendReqKeyword(KW_RANGE);
        AppendReqNumber(static_cast<i32>(s->window.helper.range));
    }
    s->window.textKeys = s->level <= 8;  // older servers' keys do not sort
    NetWordWindowSend(&s->window, s->access, s->session);
}

NetPM* Owner(ScrollerObject_t* scroller) {
    return static_cast<NetPM*>(scroller->state);
}

u32 ScrollCount(ScrollerObject_t* scroller) {
    NetPM* s = Owner(scroller);
    FillWindow(s);
    return ScrollHelperCount(&s->window.helper);
}

i32 ScrollGetIndexCollating(ScrollerObject_t* scroller, const char* key) {
    NetPM* s = Owner(scroller);
    FillWindow(s);
    return ScrollHelperGetIndexCollating(&s->window.helper,
                                         key != nullptr ? key : s->read.collating);
}

void ScrollSkipto(ScrollerObject_t* scroller, u32 index) {
    NetPM* s = Owner(scroller);
    FillWindow(s);
    const char* text = ScrollHelperSkipto(&s->window.helper, index);
    char word[kWordSize];
    StrCopyBounded(word, text != nullptr && text[0] != '\0' ? text : "A", kWordSize);
    Abandon(s);
    s->movement = kLocate;
    MakeKey(s->position, word, '0', 0);
}

u32 ScrollGetKeys(ScrollerObject_t* scroller, Array_t* array) {
    NetPM* s = Owner(scroller);
    FillWindow(s);
    return ScrollHelperGetKeys(&s->window.helper, array);
}

i32 ScrollSetRange(ScrollerObject_t* scroller, u32 range) {
    NetPM* s = Owner(scroller);
    s->window.valid = 0;
    return static_cast<i32>(ScrollHelperSetRange(&s->window.helper, range));
}

// The window needs no activation of its own: the owner activates it.
void ScrollNothing(ScrollerObject_t*) {}

// ---- operations ---------------------------------------------------------------------------

void OpActivate(PermutedObject_t* pm) {
    if (!CoreFirstActivation(&pm->activations))
        return;
    NetPM* s = S(pm);
    pm->privateData = s;
    s->scroller.state = s;
    ServerAccessLock(s->access);
    pm->scroller = &s->scroller;
    ScrollHelperActivate(&s->window.helper);
}

void OpDeActivate(PermutedObject_t* pm) {
    if (pm->activations == 0 || !CoreLastDeactivation(&pm->activations))
        return;
    NetPM* s = S(pm);
    ServerAccessUnlock(s->access);
    ScrollHelperDeActivate(&s->window.helper);
    pm->scroller = InertScroller();
    pm->privateData = nullptr;
}

void OpDestroy(PermutedObject_t* pm) {
    if (pm->privateHandle == nullptr)
        return;
    NetPM* s = S(pm);
    Abandon(s);
    if (gCacheUsers > 0 && --gCacheUsers == 0) {
        NetTermListCacheDestroy(static_cast<TermListCache_t*>(gCache));
        gCache = nullptr;
    }
    ScrollHelperClose(&s->window.helper);
    mmFree(pm->privateHandle);
    pm->privateHandle = nullptr;
    pm->privateData = nullptr;
    pm->scroller = InertScroller();
}

void OpLookup(PermutedObject_t* pm, const char* text) {
    NetPM* s = S(pm);
    Abandon(s);
    s->movement = kLocate;
    if (text == nullptr)
        AtLastRead(s, 0);
    else
        MakeKey(s->position, text[0] != '\0' ? text : "A", '0', 0);
}

void OpFirst(PermutedObject_t* pm) {
    NetPM* s = S(pm);
    Abandon(s);
    s->movement = kFirst;
    AtLastRead(s, 0);
}

void OpLast(PermutedObject_t* pm) {
    NetPM* s = S(pm);
    Abandon(s);
    s->movement = kLast;
    AtLastRead(s, 0);
}

void Step(PermutedObject_t* pm, i32 movement, i32 opposite) {
    NetPM* s = S(pm);
    if (s->movement == opposite) {
        s->movement = kNone;
        AtLastRead(s, 0);
        return;
    }
    if (s->movement != kNone)
        Carry(s, false, 0);
    s->movement = movement;
    AtLastRead(s, 0);
}

void OpNext(PermutedObject_t* pm) {
    Step(pm, kNext, kPrev);
}

void OpPrev(PermutedObject_t* pm) {
    Step(pm, kPrev, kNext);
}

// The current word after the movement, or null when it ran off an end (a
// lookup still stands on the word read last).
const char* Current(NetPM* s, u32* count) {
    const i32 movement = s->movement;
    const i32 answer = Carry(s, false, 0);
    if (count != nullptr)
        *count = 0;
    if ((answer != TLC_FOUND && movement != kLocate) || s->read.lastRead[0] == '\0' || answer == 4)
        return nullptr;
    if (count != nullptr)
        *count = s->read.rotations > 0 ? static_cast<u32>(s->read.rotations) : 0u;
    return s->read.lastRead;
}

const char* OpGetWord(PermutedObject_t* pm, u32* count) {
    return Current(S(pm), count);
}

const char* OpGetCollatingWord(PermutedObject_t* pm) {
    NetPM* s = S(pm);
    return Current(s, nullptr) != nullptr ? s->read.collating : nullptr;
}

i32 OpGetEntry(PermutedObject_t* pm, i32 i, PermutedEntry_t* out) {
    NetPM* s = S(pm);
    if (out != nullptr)
        std::memset(out, 0, sizeof *out);
    if (i < 0 || Current(s, nullptr) == nullptr)
        return -1;
    // What stands now: a rotation that is not the word's leaves it.
    const PMReading before = s->read;
    char position[kKeySize];
    std::memcpy(position, s->position, kKeySize);
    Abandon(s);
    s->movement = kLocate;
    AtLastRead(s, static_cast<u32>(i));
    const i32 answer = Carry(s, true, static_cast<u32>(i));
    if (answer != TLC_FOUND || std::strcmp(s->read.lastRead, before.lastRead) != 0 ||
        s->read.rotation != i) {
        s->read = before;
        std::memcpy(s->position, position, kKeySize);
        s->movement = kNone;
        return -1;
    }
    if (out != nullptr) {
        StrCopyBounded(out->database, s->code, sizeof out->database);
        StrCopyBounded(out->term, s->read.term, sizeof out->term);
        StrCopyBounded(out->crossReference, s->read.searchTerm, sizeof out->crossReference);
        StrCopyBounded(out->normalized, s->read.collating, sizeof out->normalized);
    }
    return i;
}

i32 OnRotation(void* user, const PQRL_MSGHDR* header);

struct RotationRequest : NetRequest {
    i32 rotation = -1;
};

i32 OnRotation(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<RotationRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    if (FindRespRec(0) == 0) {
        i32 relterm = 0;
        RespRecDescriptor ds[] = {{&relterm, RESP_INT}, {}};
        UnpackRespRec(ds, nullptr);
        NetRequireCount(relterm);  // from 1; 0: none
        r->rotation = relterm - 1;
    }
    r->state = NET_REQ_DONE;
    return 1;
}

// The rotation of a term within the current word (the server's answer),
// -1 when it is none of them.
i32 OpRotationOf(PermutedObject_t* pm, const char* term) {
    NetPM* s = S(pm);
    // The current word is the one a pending movement reaches (a Lookup just
    // made), not the one read before it.
    if (term == nullptr || Current(s, nullptr) == nullptr || s->read.lastRead[0] == '\0')
        return -1;
    RotationRequest r;
    NetRequestBegin(&r, KRS_PERMUTED);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    AppendReqKeyword(KW_POSITION);
    AppendReqString("G");
    AppendReqKeyword(KW_WORD);
    AppendReqString(s->read.lastRead);
    AppendReqKeyword(KW_TERM);
    AppendReqString(term);
    AppendReqKeyword(KW_MAXWORDS);
    AppendReqNumber(1);
    AppendReqKeyword(KW_MAXTERMS);
    AppendReqNumber(1);
    StartInfoList();
    AppendReqKeyword(KW_RELTERM);
    if (!NetRequestSend(&r, s->access, s->session, SA_TRAFFIC_GETDATA, 0, &r, OnRotation))
        return -1;
    if (NetRequestWait(&r, s->access, s->session) != NET_REQ_DONE)
        return -1;
    return r.rotation;
}

i32 OpNoKeys(PermutedObject_t*, i32, i32) {
    return 0;
}

i32 OpCollectNoKeys(PermutedObject_t*, Array_t*, u32, i32) {
    return 0;
}

// ---- the index of a database without a thesaurus ----------------------------------------

void InertNothing(PermutedObject_t*) {}
void InertLookup(PermutedObject_t*, const char*) {}
const char* InertGetWord(PermutedObject_t*, u32* count) {
    if (count != nullptr)
        *count = 0;
    return nullptr;
}
const char* InertCollating(PermutedObject_t*) {
    return nullptr;
}
i32 InertGetEntry(PermutedObject_t*, i32, PermutedEntry_t* out) {
    if (out != nullptr)
        std::memset(out, 0, sizeof *out);
    return -1;
}
i32 InertLocate(PermutedObject_t*, const char*) {
    return -1;
}

// Neither kind has keys; the scroller is set at creation.
constexpr PermutedObject_t kEnabled = {
    OpActivate, OpDeActivate, OpDestroy, OpLookup,        OpNext,
    OpPrev,     OpFirst,      OpLast,    OpGetWord,       OpGetCollatingWord,
    OpGetEntry, OpRotationOf, OpNoKeys,  OpCollectNoKeys, nullptr,
    nullptr,    nullptr,      0,
};

// Without a thesaurus: an index with no words.
constexpr PermutedObject_t kInert = {
    InertNothing, InertNothing,    InertNothing, InertLookup,    InertNothing,  InertNothing,
    InertNothing, InertNothing,    InertGetWord, InertCollating, InertGetEntry, InertLocate,
    OpNoKeys,     OpCollectNoKeys, nullptr,      nullptr,        nullptr,       0,
};

}  // namespace

mmHandle NetPermutedCreate(NetDBPrivate* database) {
    const bool enabled =
        database->configLocked != nullptr &&
        ConfigGetNumericValue(database->configLocked, CFG_BANG01_THESAURUS, 0) != 0;
    PermutedObject_t* pm = nullptr;
    mmHandle handle = CoreHandleCreate(&pm, enabled ? kEnabled : kInert, kCategory);
    pm->scroller = InertScroller();
    if (!enabled)
        return handle;
    if (gCache == nullptr)
        gCache = NetTermListCacheCreate(kCacheSlots, sizeof(PMEntry), ReadEntry, CompareEntries,
                                        CopyEntry);
    ++gCacheUsers;
    pm->privateHandle = mmAlloc(sizeof(NetPM), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    NetPM* s = new (S(pm)) NetPM();
    s->enabled = 1;
    s->owner = ++gNextOwner;
    s->cache = gCache;
    s->access = database->access;
    s->session = database->session;
    s->databaseNumber = database->databaseNumber;
    s->level = database->level;
    s->oldFamily = database->oldFamily;
    ConfigGetItemText(database->configLocked, CFG_L01_CODE, s->code, sizeof s->code);
    s->request.state = NET_REQ_DONE;
    s->rangeFirst = -1;
    MakeKey(s->position, "", '1', 0);
    s->scroller = ScrollerObject_t{ScrollNothing,
                                   ScrollNothing,
                                   ScrollNothing,
                                   ScrollCount,
                                   ScrollGetIndexCollating,
                                   ScrollSkipto,
                                   ScrollGetKeys,
                                   ScrollSetRange,
                                   nullptr,
                                   s,
                                   0};
    ScrollHelperPtrCreate(&s->window.helper, nullptr, nullptr);
    return handle;
}

void NetPermutedResetForTests() {
    gCache = nullptr;
    gCacheUsers = 0;
    gNextOwner = 0;
    gCompareRotations = false;
}
KV_REGISTER_TEST_RESET(TEST_RESET_REMOTE, NetPermutedResetForTests);
