// The remote dictionary: the server's index terms one step at a time
// (request 270, answered from the term-list reply cache when it can) and a
// scroller window of sample terms (request 271).
//
// Movements are lazy: Locate, First, Last, Next and Prev record what is
// wanted; GetWord carries it out. A step first asks the cache, which holds
// whole replies; only when the cache cannot answer is the server asked, and
// its reply is stored before the cache is asked again. A position the
// server cannot serve (nothing at or after a located term) makes the
// dictionary fetch the last term and answer "past the end" standing on it.
#include <cstdio>
#include <cstring>
#include <new>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/scroller.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netre.h"
#include "core/remote/netutil.h"
#include "core/remote/netwindow.h"
#include "core/remote/termcache.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/testreset.h"

namespace {

constexpr u32 kCategory = 1;
// Replies the term-list cache keeps (one message of at most a kilobyte
// each, so about a megabyte): enough that a walk back over thousands of
// steps is answered by the replies of the walk forward.
constexpr u32 kCacheSlots = 1024;
constexpr u32 kPatternSize = 96;
constexpr u32 kKeySize = 112;  // position key, NUL, field, NUL
constexpr u32 kFieldSize = 13;

enum Movement : i32 { kNone = 0, kNext = 1, kPrev = 2, kFirst = 3, kLast = 4, kLocate = 5 };

// The cache's entry record.
struct DCEntry {
    char key[kKeySize];
    DictWord_t* word;  // where the full entry goes, or null
};

struct NetDC {
    i32 owner;  // the owner key in the term-list cache
    mmHandle cache;
    ServerAccess_t* access;
    i32 session;
    i32 databaseNumber;
    i32 level;  // VR: the server's level for the older family, else NET_LEVEL_ALL
    ConfigObject_t* config;
    mmHandle fieldList;  // text
    char pattern[kPatternSize];
    i32 movement;
    DictWord_t word;  // the current word
    i32 exhausted;
    NetRequest request;
    ScrollerObject_t scroller;
    NetWordWindow window;
    DCObject_t* dc;
    RecordExtractorObject_t* extractor;
    FieldTableObject_t* fieldTable;
};

mmHandle gCache = nullptr;
u32 gCacheUsers = 0;
i32 gNextOwner = 0;

NetDC* S(DCObject_t* dc) {
    return static_cast<NetDC*>(mmLock(dc->privateHandle));
}

const char* FieldList(NetDC* s) {
    return s->fieldList != nullptr ? static_cast<const char*>(s->fieldList) : "";
}

void Copy(char* out, const char* text, u32 size) {
    StrCopyBounded(out, text, size);
}

// The entry record of a word: its position key and field.
void EntryOf(DCEntry* e, const DictWord_t& w, DictWord_t* fill) {
    std::memset(e, 0, sizeof *e);
    size_t k = std::strlen(w.collating);
    if (k > kKeySize - kFieldSize - 2)
        k = kKeySize - kFieldSize - 2;
    std::memcpy(e->key, w.collating, k);
    std::snprintf(e->key + k + 1, kFieldSize, "%.12s", w.field);
    e->word = fill;
}

const char* FieldOf(const DCEntry* e) {
    return e->key + std::strlen(e->key) + 1;
}

// ---- the cache's callbacks -----------------------------------------------------------

void ReadEntry(u32 index, void* entry, i32 context) {
    auto* e = static_cast<DCEntry*>(entry);
    if (FindRespRec(index) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
    DictWord_t w{};
    char fa[kFieldSize] = "";
    RespRecDescriptor ds[] = {{w.term, RESP_CHARS + sizeof w.term},
                              {fa, RESP_CHARS + sizeof fa},
                              {w.collating, RESP_CHARS + sizeof w.collating},
                              {&w.occurrences, RESP_INT},
                              {&w.records, RESP_INT},
                              {},
                              {}};
    char second[DC_TERM_SIZE] = "";
    if (context > 8)
        ds[5] = {second, RESP_CHARS + sizeof second};
    UnpackRespRec(ds, nullptr);
    NetRequireCounts(static_cast<i32>(w.occurrences), static_cast<i32>(w.records));
    // A word without a key sorts after every other.
    if (w.collating[0] == '\0')
        std::memset(w.collating, 0xFF, sizeof w.collating - 1);
    Copy(w.field, fa, sizeof w.field);
    Copy(w.expansion, second, sizeof w.expansion);
    DictWord_t* fill = e->word;
    EntryOf(e, w, fill);
    if (fill != nullptr) {
        u32 status = fill->status;
        std::memcpy(fill, &w, sizeof w);
        fill->status = status;
    }
}

i32 CompareEntries(const void* a, const void* b) {
    auto* x = static_cast<const DCEntry*>(a);
    auto* y = static_cast<const DCEntry*>(b);
    int c = std::strcmp(x->key, y->key);  // byte order, unsigned
    if (c != 0)
        return c < 0 ? -1 : 1;
    c = std::strcmp(FieldOf(x), FieldOf(y));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

i32 CopyEntry(void* destination, const void* entry) {
    auto* e = static_cast<const DCEntry*>(entry);
    u32 k = static_cast<u32>(std::strlen(e->key)) + 1;
    u32 length = k + static_cast<u32>(std::strlen(FieldOf(e))) + 1;
    if (destination != nullptr)
        std::memcpy(destination, e->key, length);
    return static_cast<i32>(length);
}

// ---- requests --------------------------------------------------------------------------

i32 OnStep(void* user, const PQRL_MSGHDR* header) {
    auto* s = static_cast<NetDC*>(user);
    if (NetReplyStart(&s->request, header))
        return 1;
    // A reply without records leaves the position as it was: the cache
    // cannot answer from it, and the step goes on from the last term.
    if (header->nrecs > 0) {
        DCEntry position{};  // no word to fill: the reader writes only the key
        // Every entry is read once here, while the reply is being taken: one
        // that cannot be right refuses the whole reply now, never later from
        // the cache.
        for (u32 i = 0; i < header->nrecs; ++i)
            ReadEntry(i, &position, s->level);
        u32 at = s->movement == kPrev || s->movement == kLast ? header->nrecs - 1u : 0u;
        ReadEntry(at, &position, s->level);
        Copy(s->word.collating, position.key, sizeof s->word.collating);
        Copy(s->word.field, FieldOf(&position), sizeof s->word.field);
        auto* cache = NetTermListCacheLock(s->cache);
        NetTermListCacheStore(cache, s->owner, s->movement, &position, s->pattern, FieldList(s),
                              header, s->level);
        NetTermListCacheUnlock(cache);
    }
    s->request.state = NET_REQ_DONE;
    return 1;
}

void SendStep(NetDC* s) {
    NetRequestBegin(&s->request, KRS_READIX);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    if (FieldList(s)[0] != '\0') {
        AppendReqKeyword(KW_FLDABBREV);
        AppendReqString(FieldList(s));
    }
    AppendReqKeyword(KW_POSITION);
    if (s->movement == kFirst) {
        AppendReqString("F");
    } else if (s->movement == kLast) {
        AppendReqString("L");
        AppendReqKeyword(KW_DIRECTION);
        AppendReqString("P");
    } else {
        AppendReqString("G");
        AppendReqKeyword(KW_TERM);
        AppendReqString(s->word.term);
        if (s->movement == kPrev) {
            AppendReqKeyword(KW_DIRECTION);
            AppendReqString("P");
        }
    }
    AppendReqKeyword(KW_PATTERN);
    AppendReqString(s->pattern);
    StartInfoList();
    for (KRSKeyword k : {KW_TERM, KW_FLDABBREV, KW_COLLATE, KW_NHITS, KW_NRECS})
        AppendReqKeyword(k);
    if (s->level > 8)
        AppendReqKeyword(KW_KEYEXP);
    NetRequestSend(&s->request, s->access, s->session, SA_TRAFFIC_GETDATA, 0, s, OnStep);
}

// ---- carrying out a movement ---------------------------------------------------------------

u32 Carry(NetDC* s, DictWord_t* destination, bool wait) {
    auto* cache = NetTermListCacheLock(s->cache);
    DictWord_t word = s->word;
    u32 result = DC_STATUS_AFTER;
    bool sent = false, nothing = false;
    while (!s->exhausted) {
        if (s->request.state == NET_REQ_WAITING) {
            if (!wait) {
                DispatchResponse(-1);
                if (s->request.state == NET_REQ_WAITING) {
                    NetTermListCacheUnlock(cache);
                    return 5;
                }
                SATrafficNotice(s->access, SA_TRAFFIC_DONE, nullptr, s->session);
            } else {
                NetRequestWait(&s->request, s->access, s->session);
            }
            continue;
        }
        if (s->request.state == NET_REQ_FAILED) {
            s->request.state = NET_REQ_DONE;
            SATrafficNotice(s->access, SA_TRAFFIC_DONE, nullptr, s->session);
            result = DC_STATUS_AFTER;
            break;
        }
        if (s->movement == kNone) {
            word = s->word;
            result = word.status;
            break;
        }
        if ((s->movement == kNext && s->word.status == DC_STATUS_BEFORE) ||
            (s->movement == kPrev && s->word.status == DC_STATUS_AFTER)) {
            // Back from beyond an end: the word it stands on.
            s->movement = kNone;
            s->word.status = DC_STATUS_OK;
            continue;
        }
        if (s->word.collating[0] != '\0') {
            word = s->word;
            DCEntry position;
            EntryOf(&position, s->word, &word);
            i32 answer = NetTermListCacheLookup(cache, s->owner, s->movement, &position, s->pattern,
                                                FieldList(s));
            if (answer != TLC_NOT_HELD) {
                result = static_cast<u32>(answer);
                if (answer != TLC_FOUND)
                    word = s->word;
                break;
            }
        }
        if (sent) {
            nothing = true;
            if (s->movement == kFirst || s->movement == kLast) {
                s->exhausted = 1;
                break;
            }
            s->movement = kLast;
        }
        sent = true;
        SendStep(s);
    }
    NetTermListCacheUnlock(cache);
    if (s->exhausted) {
        word = s->word;
        result = DC_STATUS_AFTER;
    }
    if (nothing)
        result = DC_STATUS_AFTER;
    word.status = result;
    if (destination != nullptr) {
        // Beyond an end there is no word: nothing of the one the position
        // stands beside is handed out (its counts read as a word's).
        if (result == DC_STATUS_BEFORE || result == DC_STATUS_AFTER) {
            std::memset(destination, 0, sizeof *destination);
            destination->status = result;
        } else {
            *destination = word;
        }
    }
    s->movement = kNone;
    s->word = word;
    return result;
}

// ---- the scroller window --------------------------------------------------------------------

void FillWindow(NetDC* s) {
    if (s->window.valid)
        return;
    NetWordWindowBegin(&s->window, &s->request);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    AppendReqKeyword(KW_MAP);
    AppendReqString("S");
    if (s->level > 8) {
        AppendReqKeyword(KW_RANGE);
        AppendReqNumber(static_cast<i32>(s->window.helper.range));
    }
    if (FieldList(s)[0] != '\0') {
        AppendReqKeyword(KW_INDEX);
        AppendReqString(FieldList(s));
    }
    AppendReqKeyword(KW_PATTERNS);
    AppendReqString(s->pattern);
    AppendReqKeyword(KW_MAXRECS);
    AppendReqNumber(32767);
    NetWordWindowSend(&s->window, s->access, s->session);
}

NetDC* Owner(ScrollerObject_t* scroller) {
    return static_cast<NetDC*>(scroller->state);
}

u32 ScrollCount(ScrollerObject_t* scroller) {
    NetDC* s = Owner(scroller);
    if (s->exhausted)
        return 0;
    FillWindow(s);
    return ScrollHelperCount(&s->window.helper);
}

i32 ScrollGetIndexCollating(ScrollerObject_t* scroller, const char* key) {
    NetDC* s = Owner(scroller);
    if (s->exhausted)
        return 0;
    FillWindow(s);
    // The current term's place: a movement still pending is carried out
    // first, or the place would be that of the term before it.
    if (key == nullptr && s->movement != kNone)
        Carry(s, nullptr, true);
    return ScrollHelperGetIndexCollating(&s->window.helper,
                                         key != nullptr ? key : s->word.collating);
}

void LocateText(NetDC* s, const char* text);

void ScrollSkipto(ScrollerObject_t* scroller, u32 index) {
    NetDC* s = Owner(scroller);
    if (s->exhausted)
        return;
    FillWindow(s);
    const char* text = ScrollHelperSkipto(&s->window.helper, index);
    if (text != nullptr) {
        char copy[SCROLL_TEXT_SIZE];
        Copy(copy, text, sizeof copy);
        LocateText(s, copy);
    }
}

u32 ScrollGetKeys(ScrollerObject_t* scroller, Array_t* array) {
    NetDC* s = Owner(scroller);
    if (s->exhausted)
        return 0;
    FillWindow(s);
    return ScrollHelperGetKeys(&s->window.helper, array);
}

i32 ScrollSetRange(ScrollerObject_t* scroller, u32 range) {
    NetDC* s = Owner(scroller);
    if (s->exhausted)
        return 0;
    s->window.valid = 0;
    return static_cast<i32>(ScrollHelperSetRange(&s->window.helper, range));
}

// The window needs no activation of its own: the owner activates it.
void ScrollNothing(ScrollerObject_t*) {}

// ---- operations ---------------------------------------------------------------------------

// The text translated into the database's character set, into out.
void Translate(NetDC* s, const char* text, char* out, u32 size) {
    mmHandle t = s->config != nullptr ? ClientTransformString(s->config, text) : nullptr;
    Copy(out, t != nullptr ? static_cast<const char*>(t) : text, size);
    if (t != nullptr)
        mmFree(t);
}

void LocateText(NetDC* s, const char* text) {
    NetRequestAbandon(&s->request);
    s->movement = kLocate;
    if (std::strcmp(text, s->word.term) != 0) {
        Copy(s->word.term, text, sizeof s->word.term);
        s->word.collating[0] = '\0';
    } else {
        s->word.field[0] = '\0';
    }
}

void OpLocate(DCObject_t* dc, const char* term) {
    NetDC* s = S(dc);
    char text[DC_TERM_SIZE];
    Translate(s, term != nullptr ? term : "", text, sizeof text);
    LocateText(s, text);
}

void OpSetPattern(DCObject_t* dc, const char* pattern, const char* fields) {
    NetDC* s = S(dc);
    char text[kPatternSize];
    Translate(s, pattern != nullptr ? pattern : "", text, sizeof text);
    if (text[0] == '\0')
        Copy(text, "*", sizeof text);
    // The field list.
    const char* fieldPattern = fields != nullptr ? fields : "";
    if (fieldPattern[0] == '\0' && s->config != nullptr)
        fieldPattern = ConfigGetStringValue(s->config, CFG_L24_DEFAULT_FIELDS, "");
    mmHandle list = nullptr;
    u32 matches = 1;
    if (fieldPattern[0] != '\0')
        list = NetFieldListText(s->fieldTable, fieldPattern, &matches);
    const char* newList = list != nullptr ? static_cast<const char*>(list) : "";
    bool listChanged = std::strcmp(newList, FieldList(s)) != 0;
    if (listChanged) {
        if (s->fieldList != nullptr)
            mmFree(s->fieldList);
        s->fieldList = list;
        list = nullptr;
    }
    if (list != nullptr)
        mmFree(list);
    if (matches == 0) {
        s->exhausted = 1;
        return;
    }
    const bool isPattern = std::strpbrk(text, "*?$[:^") != nullptr;
    const char* stored = isPattern ? text : "*";
    const bool patternChanged = std::strcmp(stored, s->pattern) != 0;
    if (patternChanged || listChanged)
        s->window.valid = 0;
    const char* against = isPattern ? s->pattern : s->word.term;
    if (patternChanged || listChanged || std::strcmp(text, against) != 0) {
        std::memset(&s->word, 0, sizeof s->word);
        s->exhausted = 0;
    }
    Copy(s->pattern, stored, sizeof s->pattern);
    if (isPattern) {
        NetRequestAbandon(&s->request);
        s->movement = kFirst;
    } else {
        LocateText(s, text);
    }
}

void OpFirst(DCObject_t* dc) {
    NetDC* s = S(dc);
    NetRequestAbandon(&s->request);
    s->movement = kFirst;
}

void OpLast(DCObject_t* dc) {
    NetDC* s = S(dc);
    NetRequestAbandon(&s->request);
    s->movement = kLast;
}

void Step(DCObject_t* dc, i32 movement, i32 opposite) {
    NetDC* s = S(dc);
    if (s->movement == opposite) {
        s->movement = kNone;
        return;
    }
    if (s->movement != kNone)
        Carry(s, nullptr, true);
    s->movement = movement;
}

void OpNext(DCObject_t* dc) {
    Step(dc, kNext, kPrev);
}

void OpPrev(DCObject_t* dc) {
    Step(dc, kPrev, kNext);
}

u32 OpGetWord(DCObject_t* dc, DictWord_t* word) {
    return Carry(S(dc), word, true);
}

int OpPositionRE(DCObject_t* dc, u32 hit) {
    NetDC* s = S(dc);
    char text[DC_TERM_SIZE + kFieldSize + 4];
    // The field goes with the term under any field list: the extractor
    // keeps pages by this text, and a term of one field is another entry
    // than the same term in all fields.
    if (s->word.field[0] != '\0' && FieldList(s)[0] != '\0')
        std::snprintf(text, sizeof text, ">%s:%s", s->word.field, s->word.term);
    else
        std::snprintf(text, sizeof text, ">%s", s->word.term);
    if (s->extractor != nullptr)
        NetREAim(s->extractor, text, hit);
    return 1;
}

void OpSetReadAhead(DCObject_t* dc, u32 records) {
    NetDC* s = S(dc);
    if (s->extractor != nullptr)
        NetRESetReadAhead(s->extractor, records);
}

u32 OpGetPostings(DCObject_t*, DCPostings_t*) {
    return 2;
}

void OpActivate(DCObject_t* dc) {
    if (!CoreFirstActivation(&dc->activations))
        return;
    NetDC* s = S(dc);
    dc->privateData = s;
    s->scroller.state = s;
    s->dc = dc;
    ServerAccessLock(s->access);
    dc->scroller = &s->scroller;
    ScrollHelperActivate(&s->window.helper);
    if (s->extractor != nullptr)
        s->extractor->Activate(s->extractor);
    if (s->fieldTable != nullptr)
        s->fieldTable->Activate(s->fieldTable);
}

void OpDeActivate(DCObject_t* dc) {
    if (dc->activations == 0 || !CoreLastDeactivation(&dc->activations))
        return;
    NetDC* s = S(dc);
    ServerAccessUnlock(s->access);
    ScrollHelperDeActivate(&s->window.helper);
    if (s->extractor != nullptr)
        s->extractor->DeActivate(s->extractor);
    if (s->fieldTable != nullptr)
        s->fieldTable->DeActivate(s->fieldTable);
    dc->scroller = InertScroller();
    dc->privateData = nullptr;
}

void OpDestroy(DCObject_t* dc) {
    if (dc->privateHandle == nullptr)
        return;
    NetDC* s = S(dc);
    NetRequestAbandon(&s->request);
    if (gCacheUsers > 0 && --gCacheUsers == 0) {
        NetTermListCacheDestroy(static_cast<TermListCache_t*>(gCache));
        gCache = nullptr;
    }
    ScrollHelperClose(&s->window.helper);
    if (s->fieldList != nullptr)
        mmFree(s->fieldList);
    mmFree(dc->privateHandle);
    dc->privateHandle = nullptr;
    dc->privateData = nullptr;
    dc->scroller = InertScroller();
}

// The remote dictionary has no extension and collects no words.
constexpr DCObject_t kTemplate = {
    OpActivate,
    OpDeActivate,
    OpDestroy,
    OpSetPattern,
    OpLocate,
    OpFirst,
    OpLast,
    OpNext,
    OpPrev,
    OpGetWord,
    OpPositionRE,
    OpSetReadAhead,
    OpGetPostings,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
};

}  // namespace

mmHandle NetDCCreate(NetDBPrivate* database) {
    if (gCache == nullptr)
        gCache = NetTermListCacheCreate(kCacheSlots, sizeof(DCEntry), ReadEntry, CompareEntries,
                                        CopyEntry);
    ++gCacheUsers;
    DCObject_t* dc = nullptr;
    mmHandle handle = CoreHandleCreate(&dc, kTemplate, kCategory);
    dc->scroller = InertScroller();
    dc->privateHandle = mmAlloc(sizeof(NetDC), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    NetDC* s = new (S(dc)) NetDC();
    s->owner = ++gNextOwner;
    s->cache = gCache;
    s->access = database->access;
    s->session = database->session;
    s->databaseNumber = database->databaseNumber;
    s->level = database->oldFamily ? database->level : NET_LEVEL_ALL;
    s->config = database->configLocked;
    Copy(s->pattern, "*", sizeof s->pattern);
    s->request.state = NET_REQ_DONE;
    s->dc = dc;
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
    s->extractor = static_cast<RecordExtractorObject_t*>(database->components[NDB_EXTRACTOR]);
    s->fieldTable = static_cast<FieldTableObject_t*>(database->components[NDB_FIELDS]);
    return handle;
}

void NetDCResetForTests() {
    gCache = nullptr;
    gCacheUsers = 0;
    gNextOwner = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_REMOTE, NetDCResetForTests);
