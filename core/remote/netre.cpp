// The remote record extractor: positioning, the record reply cache, page
// requests, field selection, the field text pipe and record hits.
#include "core/remote/netre.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "core/dbfiles/graphics.h"
#include "core/dbfiles/rehandle.h"
#include "core/remote/netutil.h"
#include "core/remote/replycache.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/testreset.h"
#include "core/runtime/unwind.h"
#include "core/runtime/util.h"
#include "core/runtime/vxfile.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kSlots = 50;
constexpr u32 kHitsHeader = 20;
constexpr u32 kHitsFieldSize = 12;
// Hit sets handed out whose header the extractor remembers.
constexpr u32 kKeptHitSets = 16;
// Hits go back in chunks of at most 480 bytes, as hex within one request:
// what the other items leave room for.
constexpr u32 kHitsChunk =
    (KRS_MSG_MAX - KRS_HEADER_SIZE - 96) / 2 < 480 ? (KRS_MSG_MAX - KRS_HEADER_SIZE - 96) / 2 : 480;
constexpr u32 kShortKeywordsAt = 600;
constexpr i32 kMaxFields = 0x7FFF;
constexpr u32 kHotlinkSize = 128;  // the hotlink text a page remembers, NUL included
constexpr u32 kLinkChars = 34;     // of a record link's numbers after ESC "X"
constexpr char kEsc = 0x1B;

// Fetch flags.
constexpr u32 kByRecord = 0x1;
constexpr u32 kByHit = 0x2;
constexpr u32 kByLink = 0x4;
constexpr u32 kByName = 0x10;
constexpr u32 kByIndex = 0x20;
constexpr u32 kAtOffset = 0x40;
constexpr u32 kPrevField = 0x800;
constexpr u32 kNextField = 0x1000;
constexpr u32 kHitFields = 0x2000;
constexpr u32 kSameList = 0x4000;
constexpr u32 kSameMarkup = 0x8000;

// Position item flags.
constexpr u32 kItemRelative = 1;
constexpr u32 kItemLast = 2;
constexpr u32 kItemNone = 4;  // | kItemRelative: no such record

enum Found : i32 { kFound = 0, kNoSuch = -1, kNotHeld = -2 };

struct REItem {
    i32 number;
    u32 flags;
};

// What a kept page answers, besides its owner.
struct RESlot {
    u32 hitsSequence;
    std::string searchText;  // when hitsSequence is 0
    i32 searchMode;
    std::string fieldList;
    u32 markup;
    std::vector<REItem> items;
    i32 byLink;  // the page answered a hotlink
    char hotlink[kHotlinkSize];
};

// What one reply record says.
struct REDesc {
    i32 absolute, relative, recordHits, fieldCount, relevance;
    char field[13];
    i32 fieldIndex, fieldHits, start, end, more, holdings;
    char fieldType[4];
    i32 level, usage;
    // The server's numbers fit the client's: the start and the end of the
    // text within 0 to 2^31 - 1, the record and field numbers not below 0.
    // The arithmetic above is done only for a row that fits.
    bool fits;
};

using RECache = KeyedReplyCache<RESlot>;

RECache* gCache = nullptr;
u32 gCacheUsers = 0;
i32 gNextOwner = 0;
u32 gHitsSequence = 0;

// The header of a hits block handed out: descriptors carry the hit
// entries alone (as every extractor's do) and its sequence number as their
// hit-set tag, by which the header comes back with the descriptor.
struct KeptHitSet {
    i32 tag;  // the block's sequence number; 0 = free
    char field[kHitsFieldSize];
};

// The fields of the hit sets of one field handed out in this process, by
// tag. A field's hits go back to the server with their field however many
// sets were handed out after them (a marked record read back late); the
// extractor's few kept headers would have lost it, and the hits would have
// gone back as the whole record's.
std::map<i32, std::string> gFieldHitSets;

struct NetRE {
    i32 owner;
    ServerAccess_t* access;
    i32 session;
    i32 databaseNumber;
    i32 level;
    char code[17];
    FieldTableObject_t* fieldTable;
    i32 byHit;  // positioning: 1 by relative hit, 0 by absolute record
    i32 absolute;
    i32 relative;
    i32 fieldCount;  // -1: not known
    i32 fieldIndex;  // -1: none
    i32 wantIndex;   // the field a fetch by index asks for (-1: the last)
    char wantName[13];
    FieldInfo_t info;
    mmHandle hits;  // the hits block after its header
    u32 hitsLength;
    u8 hitsHeader[kHitsHeader];
    i32 hitsSent;
    KeptHitSet kept[kKeptHitSets];
    u32 keptNext;  // the entry kept next (round)
    mmHandle searchText;
    i32 searchMode;
    mmHandle fieldList;
    u32 markup;
    u32 readAhead;
    u32 generation;
    i32 slot;  // 1-based; 0 none
    REDesc current;
    PipeObject_t pipe;
    NetReaderState reader;
    i32 searchCounted;
    // The positioning leads nowhere (its search could not be counted, or a
    // page request for it was given up): reads answer nothing and ask the
    // server nothing until the extractor is positioned again, so that one
    // read over a stalled server waits out one deadline, not one per step.
    i32 nowhere;
    NetRequest request;
    u32 fetchFlags;
    i32 askedFrom;  // the offset the page request asked from
    // What the reply callback of the page request saw: it was called (the
    // request went out, or its sending failed), and with a message of the
    // server (a reply or a notice) rather than with none.
    bool pageCalled;
    bool pageAnswered;
    // Positioning by hotlink: while a hotlink is followed, and afterwards
    // while the text it answered with (no record) is read.
    i32 byLink;
    char hotlink[kHotlinkSize];
    i32 (*hotlinkType)(const char* text, u32 length);
    int (*isCrossReference)(const char* text, u32 length);
    // A graphic hotlink: the database's graphics provider, and the file the
    // record pipe reads while the graphic is shown.
    mmHandle graphics;
    mmHandle graphicFile;
    PipeObject_t graphicPipe;
};

NetRE* S(RecordExtractorObject_t* re) {
    return static_cast<NetRE*>(mmLock(re->privateHandle));
}

u32 HitsSequence(const NetRE* s) {
    if (s->hits == nullptr)
        return 0;
    u32 n = 0;
    std::memcpy(&n, s->hitsHeader, sizeof n);
    return n;
}

const char* HitsField(const NetRE* s) {
    return reinterpret_cast<const char*>(s->hitsHeader + 4);
}

const char* Text(mmHandle h) {
    return h != nullptr ? static_cast<const char*>(h) : "";
}

// ---- the cache ---------------------------------------------------------------------------

// Reply records are read with the items the request asked for; the
// descriptors of items not asked are filled by hand.
u32 gReadLevel = NET_LEVEL_ALL;

void ReadRecord(u32 index, REDesc* d, const REDesc* previous, u8* data, u32* length, u32 capacity) {
    if (FindRespRec(index) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
    RespByteRange range{data, capacity, 0};
    std::memset(d, 0, sizeof *d);
    i32 usage = 1;
    RespRecDescriptor ds[16] = {
        {&d->absolute, RESP_INT},   {&d->relative, RESP_INT},
        {&d->recordHits, RESP_INT}, {&d->fieldCount, RESP_INT},
        {&d->relevance, RESP_INT},  {d->field, RESP_CHARS + sizeof d->field},
        {&d->fieldIndex, RESP_INT}, {&d->fieldHits, RESP_INT},
        {&d->start, RESP_INT},      {&d->more, RESP_INT},
        {&range, RESP_BYTES}};
    int n = 11;
    if (gReadLevel > 4)
        ds[n++] = {&d->holdings, RESP_INT};
    if (gReadLevel > 6) {
        ds[n++] = {&d->level, RESP_INT};
        ds[n++] = {d->fieldType, RESP_CHARS + 3};
    }
    if (gReadLevel > 8)
        ds[n++] = {&usage, RESP_INT};
    ds[n] = {};
    UnpackRespRec(ds, nullptr);
    if (length != nullptr)
        *length = range.capacity;
    // Counted wide: a start near the top of the range would pass it.
    const i64 end = static_cast<i64>(d->start) + static_cast<i64>(ds[10].length);
    d->fits = d->start >= 0 && end <= INT32_MAX && d->relative >= 0 && d->fieldIndex >= 0;
    if (!d->fits) {
        d->end = d->start;
        return;
    }
    d->end = static_cast<i32>(end);
    d->relative -= 1;
    d->fieldIndex -= 1;
    d->usage = usage == 0 ? 2 : usage == 2 ? 1 : 0;
    if (d->absolute == 0 && previous != nullptr) {
        d->absolute = previous->absolute;
        d->relative = previous->relative;
        d->recordHits = previous->recordHits;
        d->fieldCount = previous->fieldCount;
        d->relevance = previous->relevance;
    }
}

// A record none of whose fields is in the field list comes as one row of no
// field: no field count, field index -1 (RELFLD 0).
bool NoField(const REDesc& d) {
    return d.fieldCount == 0 && d.fieldIndex == -1;
}

bool Sane(const REDesc& d) {
    return d.fits && d.fieldCount >= 0 && d.fieldCount <= kMaxFields &&
           ((d.fieldIndex >= 0 && d.fieldIndex < d.fieldCount) || NoField(d)) && d.start >= 0 &&
           d.end >= d.start && d.recordHits >= 0 && d.fieldHits >= 0;
}

// Whether the client can place the row's text within its field: a field's
// text from its beginning; the text the row before it left off, of the same
// field; or, in the page's first row (the field the page was asked for),
// from no later than the offset asked, reaching that offset unless the
// field ends before it. Any other row leaves a gap the reader would read as
// an empty field.
bool Placed(const REDesc& d, const REDesc* previous, bool newRecord, i32 askedFrom) {
    if (previous == nullptr)
        return d.start <= askedFrom && (d.end > askedFrom || !d.more);
    if (d.start == 0)
        return true;
    return !newRecord && previous->fieldIndex == d.fieldIndex && previous->more &&
           previous->end == d.start;
}

// Whether a reply row begins a record. By hit, two records of a group's
// members may carry one record number: a new hit number is a new record too.
bool BeginsRecord(const REDesc& d, const REDesc* previous) {
    return previous == nullptr || d.absolute != previous->absolute ||
           d.relative != previous->relative;
}

bool Qualifies(const NetRE* s, u32 index, u32 flags) {
    if (!gCache->Matches(index, s->owner))
        return false;
    const RESlot& slot = (*gCache)[index];
    if (s->byLink)
        return slot.byLink && std::strcmp(slot.hotlink, s->hotlink) == 0 &&
               (!(flags & kSameMarkup) || slot.markup == s->markup);
    if (slot.hitsSequence != HitsSequence(s))
        return false;
    if (slot.hitsSequence == 0 &&
        (slot.searchMode != s->searchMode ||
         HandleTextCompare(slot.searchText.c_str(), 0, s->searchText, 0) != 0))
        return false;
    if ((flags & kSameList) && slot.fieldList != Text(s->fieldList))
        return false;
    if ((flags & kSameMarkup) && slot.markup != s->markup)
        return false;
    return true;
}

// Whether the slot holds the wanted record: kFound, kNoSuch or kNotHeld.
i32 Holds(const NetRE* s, const RESlot& slot) {
    if (s->byLink) {
        for (const REItem& item : slot.items)
            if (item.flags & kItemNone)
                return kNoSuch;
        return kFound;
    }
    const i32 wanted = s->byHit ? s->relative : s->absolute;
    const u32 kind = s->byHit ? kItemRelative : 0;
    bool held = false;
    for (const REItem& item : slot.items) {
        if ((item.flags & kItemRelative) != kind)
            continue;
        if (item.flags & kItemNone) {
            if (item.number == wanted)
                return kNoSuch;
            continue;
        }
        if (item.number == wanted)
            held = true;
        else if ((item.flags & kItemLast) && wanted > item.number)
            return kNoSuch;
    }
    return held ? kFound : kNotHeld;
}

// Walks the slot's page for the record and field the flags ask for.
i32 Walk(NetRE* s, u32 index, u32 flags, REDesc* out) {
    ReplyCache::Reading hold(gCache, index);
    gCache->Select(index, 0);
    const i32 wanted = s->byHit ? s->relative : s->absolute;
    REDesc previous{}, d{};
    bool have = false;
    i32 answer = kNotHeld;
    u8 scratch[KRS_MSG_MAX];
    for (u32 i = 0; FindRespRec(i) == 0; ++i) {
        u32 length = 0;
        ReadRecord(i, &d, i > 0 ? &previous : nullptr, scratch, &length, sizeof scratch);
        previous = d;
        if (!s->byLink && (s->byHit ? d.relative : d.absolute) != wanted)
            continue;
        const i32 index = d.fieldIndex;
        if ((flags & kHitFields) && d.fieldHits == 0)
            continue;
        if (flags & kByName) {
            if (std::strcmp(d.field, s->wantName) != 0)
                continue;
        }
        if (flags & kByIndex) {
            i32 want = s->wantIndex < 0 ? d.fieldCount - 1 : s->wantIndex;
            if (want >= d.fieldCount || NoField(d))
                return kNoSuch;
            if (index != want)
                continue;
        }
        if (flags & kAtOffset) {
            const i32 at = s->reader.position;
            if (at < d.start)
                continue;
            if (at >= d.end) {
                if (!d.more)
                    answer = kNoSuch;
                continue;
            }
        }
        if (flags & kPrevField) {
            if (index >= s->fieldIndex || (have && index < out->fieldIndex))
                continue;
        } else if (flags & kNextField) {
            if (index <= s->fieldIndex || (have && index >= out->fieldIndex))
                continue;
        } else if (have) {
            continue;  // the first part that qualifies
        }
        *out = d;
        have = true;
    }
    return have ? kFound : answer;
}

// recordHeld (when given) tells whether some page holds the record itself,
// whatever became of the field asked for.
i32 Lookup(NetRE* s, u32 flags, REDesc* out, bool* recordHeld = nullptr) {
    if (recordHeld != nullptr)
        *recordHeld = false;
    if (gCache == nullptr)
        return kNotHeld;
    if (s->generation != gCache->Generation()) {
        s->generation = gCache->Generation();
        s->slot = 0;
    }
    gReadLevel = static_cast<u32>(s->level);
    i32 answer = kNotHeld;
    i32 chosen = 0;
    REDesc found{};
    auto tryslot = [&](u32 index) {
        if (!Qualifies(s, index, flags))
            return;
        i32 held = Holds(s, (*gCache)[index]);
        if (held == kNoSuch && answer == kNotHeld)
            answer = kNoSuch;
        if (held != kFound)
            return;
        if (recordHeld != nullptr)
            *recordHeld = true;
        REDesc d{};
        i32 r = Walk(s, index, flags, &d);
        if (r == kFound) {
            found = d;
            chosen = static_cast<i32>(index) + 1;
            answer = kFound;
        } else if (r == kNoSuch && answer == kNotHeld) {
            answer = kNoSuch;
        }
    };
    if (s->slot != 0)
        tryslot(static_cast<u32>(s->slot - 1));
    if (chosen == 0)
        for (u32 i = 0; i < gCache->Capacity(); ++i)
            tryslot(i);
    if (chosen != 0) {
        gCache->Hit(static_cast<u32>(chosen - 1));
        s->slot = chosen;
        *out = found;
        return kFound;
    }
    gCache->Miss();
    return answer;
}

// ---- requests ------------------------------------------------------------------------------

void AppendMarkup(u32 level) {
    std::string plain, more;
    const std::pair<u32, char> first[] = {{0x1, 'W'}, {0x2, 'S'}, {0x4, 'H'}, {0x10, 'C'}};
    const std::pair<u32, char> second[] = {{0x8, 'T'},  {0x20, 'X'}, {0x100, 'F'},
                                           {0x80, 'B'}, {0x40, 'G'}, {0x200, 'D'}};
    for (auto [bit, letter] : first)
        if (level & bit)
            plain.push_back(letter);
    for (auto [bit, letter] : second)
        if (level & bit)
            more.push_back(letter);
    AppendReqKeyword(KW_MARKUPLEVEL);
    AppendReqString(plain.c_str());
    AppendReqKeyword(KW_VX_MARKUPLEVEL);
    AppendReqString(more.c_str());
}

// The page log: per record its number ("%ld"), a NUL and the
// abbreviations of its fields in the page joined by commas (a field whose
// data goes on in the next reply record is named once).
void LogField(std::vector<std::string>* logged, const REDesc& d, bool newRecord,
              const REDesc* previous) {
    if (newRecord) {
        char number[24];
        std::snprintf(number, sizeof number, "%ld", static_cast<long>(d.absolute));
        logged->push_back(std::string(number) + '\0');
    } else if (previous != nullptr && previous->fieldIndex == d.fieldIndex &&
               std::strcmp(previous->field, d.field) == 0) {
        return;
    }
    std::string& text = logged->back();
    if (text.back() != '\0')
        text += ',';
    text += d.field;
}

// Tells the server access's log hook what the page brought.
void ReportPage(NetRE* s, const std::vector<std::string>& logged) {
    SALogHook hook = SALogHookOf(s->access);
    if (hook == nullptr)
        return;
    char id[16] = "", description[40] = "";
    s->access->nsaGetDatabaseName(s->access, s->session, id, description);
    for (const std::string& text : logged)
        hook(s->access, s->session, 1, id, text.c_str());
}

i32 OnPage(void* user, const PQRL_MSGHDR* header) {
    auto* s = static_cast<NetRE*>(user);
    s->pageCalled = true;
    if (NetReplyStart(&s->request, header))
        return 1;
    s->pageAnswered = true;
    if (!(header->type & KRS_REPLY_BIT)) {
        // An error notice: "no such field" for a fetch by name fails the
        // fetch quietly; any other goes on to the usual handling.
        if (header->type == KRS_MSG_ERROR && (s->fetchFlags & kByName)) {
            const char* end = nullptr;
            const char* v = FindReqKeyword(KW_ERRORCODE, &end);
            char code[16];
            if (std::strtol(StripDupQuotes(v, end, code, sizeof code), nullptr, 10) == 12)
                return 1;
        }
        return 0;
    }
    gReadLevel = static_cast<u32>(s->level);
    // Every record is read (and checked) before the page is kept.
    std::vector<REItem> items;
    std::vector<std::string> logged;  // per record: its number, a NUL, its fields
    const bool logging = SALogHookOf(s->access) != nullptr;
    REDesc previous{}, d{};
    u8 scratch[KRS_MSG_MAX];
    for (u32 i = 0; i < header->nrecs; ++i) {
        ReadRecord(i, &d, i > 0 ? &previous : nullptr, scratch, nullptr, sizeof scratch);
        const bool newRecord = BeginsRecord(d, i > 0 ? &previous : nullptr);
        if (!Sane(d) || !Placed(d, i > 0 ? &previous : nullptr, newRecord, s->askedFrom))
            FollowErrorTrap(KRS_ERR_UNREADABLE);
        if (newRecord) {
            items.push_back({d.absolute, 0});
            items.push_back({d.relative, kItemRelative});
        }
        if (logging)
            LogField(&logged, d, newRecord, i > 0 ? &previous : nullptr);
        previous = d;
    }
    const u32 kind = s->byHit ? kItemRelative : 0;
    if (items.empty()) {
        items.push_back({s->byHit ? s->relative : s->absolute, kItemNone | kind});
    } else if (!s->byLink && !(header->flags & KRS_FLAG_MORE_ENTRIES)) {
        // (The record a hotlink leads to says nothing of the records after it.)
        for (size_t i = items.size(); i-- > 0;)
            if ((items[i].flags & kItemRelative) == kind) {
                items[i].flags |= kItemLast;
                break;
            }
    }
    RESlot slot{};
    slot.hitsSequence = s->byLink ? 0 : HitsSequence(s);
    if (s->byLink) {
        // The record a hotlink reached is read afterwards with no search:
        // the page serves that positioning too.
        slot.byLink = 1;
        std::memcpy(slot.hotlink, s->hotlink, sizeof slot.hotlink);
        slot.searchMode = s->searchMode;
    } else if (slot.hitsSequence == 0) {
        slot.searchText = Text(s->searchText);
        slot.searchMode = s->searchMode;
    }
    slot.fieldList = Text(s->fieldList);
    slot.markup = s->markup;
    slot.items = std::move(items);
    gCache->Keep(s->owner, "", header, std::move(slot));
    s->request.state = NET_REQ_DONE;
    if (logging)
        ReportPage(s, logged);
    return 1;
}

// Hands the record's hits block back to the server, in chunks.
bool SendHits(NetRE* s) {
    if (s->hits == nullptr || s->hitsSent)
        return true;
    const u8* bytes = static_cast<const u8*>(s->hits);
    for (u32 at = 0; at < s->hitsLength || at == 0; at += kHitsChunk) {
        u32 n = s->hitsLength - at < kHitsChunk ? s->hitsLength - at : kHitsChunk;
        const bool more = at + n < s->hitsLength;
        NetRequest r;
        NetRequestBegin(&r, KRS_SETHITS);
        AppendReqKeyword(KW_DBHANDLE);
        AppendReqNumber(s->databaseNumber);
        AppendReqKeyword(KW_ABSREC);
        AppendReqNumber(s->absolute);
        if (HitsField(s)[0] != '\0') {
            AppendReqKeyword(KW_FLDABBREV);
            AppendReqString(HitsField(s));
        }
        if (more) {
            AppendReqKeyword(KW_MORE);
            AppendReqNumber(1);
        }
        AppendReqKeyword(KW_HITS);
        AppendReqHexData(bytes + at, n);
        if (!NetRequestSend(&r, s->access, s->session, SA_TRAFFIC_GETDATA, 0, nullptr, nullptr))
            return false;
        if (s->hitsLength == 0)
            break;
    }
    s->hitsSent = 1;
    return true;
}

// How a page request ended.
enum PageOutcome {
    kPageTaken,    // the page is kept
    kPageRefused,  // the server answered with no page (or a page refused), or
                   // the request could not be built: the error says why
    kNoAnswer,     // no answer came: the request was given up at its deadline or
                   // stopped, or the connection went
};

PageOutcome SendPage(NetRE* s, u32 flags) {
    NetRequest& r = s->request;
    s->fetchFlags = flags;
    s->pageCalled = false;
    s->pageAnswered = false;
    NetRequestBegin(&r, KRS_READDATA);
    if (std::strlen(Text(s->fieldList)) > kShortKeywordsAt)
        SetShortKeywords(1);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    const bool hitsSet = s->hits != nullptr && !s->byLink;
    if (s->byLink) {
        AppendReqKeyword(KW_POSITION);
        AppendReqString("L");
        AppendReqKeyword(KW_VX_HOTLINK);
        AppendReqString(s->hotlink);
    } else if (!hitsSet) {
        AppendReqKeyword(KW_POSITION);
        if (s->byHit) {
            AppendReqString("R");
            AppendReqKeyword(KW_RELREC);
            AppendReqNumber(s->relative + 1);
        } else {
            AppendReqString("A");
            AppendReqKeyword(KW_ABSREC);
            AppendReqNumber(s->absolute);
        }
    }
    const char* search = Text(s->searchText);
    if (search[0] == '>') {
        const char* word = search + 1;
        const char* colon = std::strchr(word, ':');
        if (s->level < 7 && colon != nullptr)
            word = colon + 1;
        AppendReqKeyword(KW_VX_DICTWORD);
        AppendReqString(word);
    }
    AppendReqKeyword(KW_FLDLIST);
    AppendReqString(Text(s->fieldList));
    if (s->readAhead != 0) {
        AppendReqKeyword(KW_VX_READAHEAD);
        AppendReqNumber(static_cast<i32>(s->readAhead));
        s->readAhead = 0;
    }
    const bool oneField = hitsSet && HitsField(s)[0] != '\0';
    if (oneField) {
        AppendReqKeyword(KW_MAXFLDS);
        AppendReqNumber(1);
    }
    if (flags & kByName) {
        AppendReqKeyword(KW_FLDABBREV);
        AppendReqString(s->wantName);
    } else if (!s->byLink) {
        i32 rf = 1;
        if (flags & kByIndex)
            rf = s->wantIndex < 0 ? (s->fieldCount < 0 ? 0 : s->fieldCount) : s->wantIndex + 1;
        AppendReqKeyword(KW_RELFLD);
        AppendReqNumber(rf);
    }
    s->askedFrom = (flags & kAtOffset) ? s->reader.position : 0;
    AppendReqKeyword(KW_STARTOFFSET);
    AppendReqNumber(s->askedFrom);
    AppendMarkup(s->markup);
    AppendReqKeyword(KW_MAXDBRECS);
    AppendReqNumber(s->byHit && !s->byLink && !oneField ? 8 : 1);
    StartInfoList();
    for (KRSKeyword k : {KW_ABSREC, KW_RELREC, KW_RHITS, KW_NFLDS, KW_RELEVANCE, KW_FLDABBREV,
                         KW_RELFLD, KW_FHITS, KW_STARTOFFSET, KW_MORE, KW_DATA})
        AppendReqKeyword(k);
    if (s->level > 4)
        AppendReqKeyword(KW_HOLDINGS);
    if (s->level > 6) {
        AppendReqKeyword(KW_LEVEL);
        AppendReqKeyword(KW_FLDTYPE);
    }
    if (s->level > 8)
        AppendReqKeyword(KW_HLUSAGE);
    constexpr u16 kFlags = SA_FLAG_ERRORS_FIRST | SA_FLAG_TIMEOUT | 120;
    if (NetRequestSend(&r, s->access, s->session, SA_TRAFFIC_GETDATA, kFlags, s, OnPage) &&
        NetRequestWait(&r, s->access, s->session) == NET_REQ_DONE)
        return kPageTaken;
    return s->pageCalled && !s->pageAnswered ? kNoAnswer : kPageRefused;
}

// Makes the record and field the flags ask for current; false when there is
// none (the positioning is left as it was).
bool Fetch(NetRE* s, u32 flags, REDesc* out) {
    if (s->nowhere)
        return false;
    REDesc d{};
    bool recordHeld = false;
    i32 found = Lookup(s, flags, &d, &recordHeld);
    if (found == kNotHeld) {
        // The user gave the server up while it kept the page back (or the
        // connection went): the steps after this one ask nothing more of it.
        if (!s->byLink && !SendHits(s)) {
            s->nowhere = 1;  // the hits could not be sent
            return false;
        }
        const PageOutcome outcome = SendPage(s, flags);
        if (outcome != kPageTaken) {
            if (outcome == kNoAnswer)
                s->nowhere = 1;
            return false;
        }
        // By name the page answers with the field: from now on by its index.
        found = Lookup(s, flags, &d, &recordHeld);
    }
    if (found == kFound) {
        *out = d;
        return true;
    }
    // A page that came back without the record: there is no such record (a
    // field missing by name is no error; a hotlink says why itself).
    if (!recordHeld && !(flags & (kByName | kByLink)) && LastErrorCode() <= ERR_WARNING)
        SetError(RE_ERR_NOTHING_FOUND);
    return false;
}

void Forget(NetRE* s) {
    s->slot = 0;
    s->fieldCount = -1;
    s->fieldIndex = -1;
}

void FreeHits(NetRE* s) {
    if (s->hits != nullptr)
        mmFree(s->hits);
    s->hits = nullptr;
    s->hitsLength = 0;
    s->hitsSent = 0;
    std::memset(s->hitsHeader, 0, sizeof s->hitsHeader);
}

// The record pipe goes back from a graphic's file to field text.
void CloseGraphic(NetRE* s) {
    if (s->graphicFile == nullptr)
        return;
    while (s->graphicPipe.activations > 0)
        s->graphicPipe.DeActivate(&s->graphicPipe);
    s->graphicPipe.Destroy(&s->graphicPipe);
    s->graphicPipe = PipeObject_t{};
    CoreHandleDestroy<VXFILE_T>(s->graphicFile);
    s->graphicFile = nullptr;
    s->reader.position = 0;
}

// Positioning by record or hit again: a hotlink's text or graphic is left.
void LeaveLink(NetRE* s) {
    CloseGraphic(s);
    if (s->byLink) {
        s->byLink = 0;
        s->hotlink[0] = '\0';
        Forget(s);
    }
}

// ---- field information ---------------------------------------------------------------------

FieldInfo_t* Select(NetRE* s, const REDesc& d) {
    s->current = d;
    s->fieldIndex = d.fieldIndex;
    s->fieldCount = d.fieldCount;
    s->absolute = d.absolute;
    std::memset(&s->info, 0, sizeof s->info);
    bool known = false;
    if (s->fieldTable != nullptr) {
        FieldTableObject_t* t = s->fieldTable;
        t->Activate(t);
        const u32 n = t->Lookup(t, d.field[0] == '#' ? "" : d.field, 0);
        for (u32 i = 0; i < n && !known; ++i) {
            FieldInfo_t* f = t->Skipto(t, i);
            if (f == nullptr)
                continue;
            bool same = d.field[0] == '#' ? (f->flags & FIELD_FULL_TEXT) != 0
                                          : std::strcmp(f->shortName, d.field) == 0;
            if (same) {
                s->info = *f;
                s->info.members = nullptr;
                s->info.customMembers = nullptr;
                s->info.expansion = nullptr;
                s->info.wordDefinition = nullptr;
                known = true;
            }
        }
        t->DeActivate(t);
    }
    std::snprintf(s->info.shortName, sizeof s->info.shortName, "%s", d.field);
    return &s->info;
}

// ---- the text pipe ---------------------------------------------------------------------------

u32 ReadText(NetReaderState* state, void* buffer, u32 wanted, u32) {
    auto* s = static_cast<NetRE*>(state->user);
    if (s->graphicFile != nullptr) {
        const u32 n = s->graphicPipe.Read(&s->graphicPipe, state->position, buffer, wanted);
        state->position += static_cast<i32>(n);
        return n;
    }
    if (s->fieldIndex < 0 || wanted == 0)
        return 0;
    u32 delivered = 0;
    s->wantIndex = s->fieldIndex;
    const u32 flags = s->byLink ? kByLink | kAtOffset
                                : kAtOffset | kByIndex | kSameList | kSameMarkup |
                                      (s->byHit ? kByHit : kByRecord);
    while (delivered < wanted) {
        REDesc d{};
        if (!Fetch(s, flags, &d))
            break;
        const u32 index = static_cast<u32>(s->slot - 1);
        u8 data[KRS_MSG_MAX];
        u32 length = 0;
        {
            ReplyCache::Reading hold(gCache, index);
            gCache->Select(index, 0);
            gReadLevel = static_cast<u32>(s->level);
            // Find the record again, this time with its data.
            REDesc previous{}, r{};
            for (u32 i = 0; FindRespRec(i) == 0; ++i) {
                ReadRecord(i, &r, i > 0 ? &previous : nullptr, data, &length, sizeof data);
                previous = r;
                if (r.absolute == d.absolute && r.relative == d.relative &&
                    r.fieldIndex == d.fieldIndex && r.start == d.start)
                    break;
            }
        }
        u32 skip = static_cast<u32>(state->position - d.start);
        if (skip >= length)
            break;
        u32 n = length - skip;
        if (n > wanted - delivered)
            n = wanted - delivered;
        std::memcpy(static_cast<u8*>(buffer) + delivered, data + skip, n);
        delivered += n;
        state->position += static_cast<i32>(n);
        if (state->position >= d.end && !d.more)
            break;
    }
    return delivered;
}

u32 ReadNothing(NetReaderState*, void*, u32, u32) {
    return 0;
}

PipeObject_t gStaticPipe{};
NetReaderState gStaticState{};

PipeObject_t* StaticPipe() {
    if (gStaticPipe.Read == nullptr)
        NetReaderPipeInit(&gStaticPipe, &gStaticState, ReadNothing);
    return &gStaticPipe;
}

// ---- operations -------------------------------------------------------------------------------

int OpActivate(RecordExtractorObject_t* re) {
    if (!CoreFirstActivation(&re->activations))
        return 1;
    NetRE* s = S(re);
    re->privateData = s;
    ServerAccessLock(s->access);
    s->reader.user = s;
    re->recordPipe = &s->pipe;
    return 1;
}

int OpDeActivate(RecordExtractorObject_t* re) {
    if (re->activations == 0 || !CoreLastDeactivation(&re->activations))
        return 1;
    NetRE* s = S(re);
    ServerAccessUnlock(s->access);
    re->recordPipe = StaticPipe();
    re->privateData = nullptr;
    return 1;
}

void OpDestroy(RecordExtractorObject_t* re) {
    if (re->privateHandle == nullptr)
        return;
    NetRE* s = S(re);
    NetRequestAbandon(&s->request);
    CloseGraphic(s);
    if (gCache != nullptr) {
        for (u32 i = 0; i < gCache->Capacity(); ++i)
            if (gCache->Matches(i, s->owner))
                gCache->Drop(i);
        if (--gCacheUsers == 0) {
            delete gCache;
            gCache = nullptr;
        }
    }
    FreeHits(s);
    if (s->searchText != nullptr)
        mmFree(s->searchText);
    if (s->fieldList != nullptr)
        mmFree(s->fieldList);
    mmFree(re->privateHandle);
    re->privateHandle = nullptr;
    re->privateData = nullptr;
    REBaseDestroy(re);
}

void OpSetFieldList(RecordExtractorObject_t* re, const char* names) {
    NetRE* s = S(re);
    const char* pattern = names != nullptr && names[0] != '\0' ? names : "*F";
    u32 count = 0;
    mmHandle list = NetFieldListText(s->fieldTable, pattern, &count);
    // Sorted, without repeats, in upper case, without blanks.
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = Text(list);; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!part.empty() && std::find(parts.begin(), parts.end(), part) == parts.end())
                parts.push_back(part);
            part.clear();
            if (*p == '\0')
                break;
        } else if (static_cast<unsigned char>(*p) > ' ') {
            part.push_back(static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p));
        }
    }
    mmFree(list);
    std::sort(parts.begin(), parts.end());
    std::string merged;
    for (const std::string& p : parts)
        merged += (merged.empty() ? "" : ",") + p;
    if (std::strcmp(merged.c_str(), Text(s->fieldList)) == 0)
        return;
    if (s->fieldList != nullptr)
        mmFree(s->fieldList);
    s->fieldList = HandleStrDup(merged.c_str(), nullptr);
    REBaseSetFieldList(re, names);
    Forget(s);
}

u32 OpCountFields(RecordExtractorObject_t* re) {
    NetRE* s = S(re);
    if (s->fieldCount < 0) {
        // Any row of the record read under the field list tells the count,
        // the row of a record with no field in the list too.
        REDesc d{};
        if (!Fetch(s, kSameList, &d))
            return 0;
        s->fieldCount = d.fieldCount;
        s->absolute = d.absolute;
    }
    return static_cast<u32>(s->fieldCount);
}

FieldInfo_t* OpSkipto(RecordExtractorObject_t* re, u32 index) {
    NetRE* s = S(re);
    CloseGraphic(s);
    const i32 old = s->wantIndex;
    s->wantIndex = static_cast<i32>(index);
    REDesc d{};
    if (!Fetch(s, kSameList | kByIndex, &d)) {
        s->wantIndex = old;
        return nullptr;
    }
    s->reader.position = 0;
    return Select(s, d);
}

FieldInfo_t* OpSkiptoField(RecordExtractorObject_t* re, const char* name, int* index) {
    NetRE* s = S(re);
    if (name == nullptr || (s->fieldIndex >= 0 && std::strcmp(name, s->current.field) == 0)) {
        if (s->fieldIndex < 0)
            return nullptr;
        if (index != nullptr)
            *index = s->fieldIndex;
        return &s->info;
    }
    std::snprintf(s->wantName, sizeof s->wantName, "%s", name);
    REDesc d{};
    if (!Fetch(s, kSameList | kByName, &d)) {
        ClearError();  // no such field in the record
        return nullptr;
    }
    s->reader.position = 0;
    if (index != nullptr)
        *index = d.fieldIndex;
    return Select(s, d);
}

struct HitFieldsRequest : NetRequest {
    std::vector<i32> fields;  // indexes of the fields with hits
    u32 next = 0;
};

i32 OnHitFields(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<HitFieldsRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    return ForEachRespRec(r, &r->next, [r] {
        i32 field = 0;
        RespRecDescriptor ds[] = {{&field, RESP_INT}, {}};
        UnpackRespRec(ds, nullptr);
        if (field < 0)
            FollowErrorTrap(KRS_ERR_COUNT);  // a field number counts from 1 (0: none)
        if (field > 0)
            r->fields.push_back(field - 1);
    });
}

// The fields of the current record that hold hits (request 287), pending
// record hits handed back first. False with the error set on failure.
bool HitFields(NetRE* s, std::vector<i32>* fields) {
    if (!SendHits(s))
        return false;
    HitFieldsRequest r;
    NetRequestBegin(&r, KRS_GETHITFIELDS);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    AppendReqKeyword(KW_DIRECTION);
    AppendReqString("N");
    AppendReqKeyword(KW_MAXRECS);
    AppendReqNumber(4196);
    if (s->hits == nullptr) {
        AppendReqKeyword(KW_RELREC);
        AppendReqNumber(s->relative + 1);
    }
    AppendReqKeyword(KW_FLDLIST);
    AppendReqString(Text(s->fieldList));
    constexpr u16 kFlags = SA_FLAG_TIMEOUT | 120;
    NetRequestSend(&r, s->access, s->session, SA_TRAFFIC_GETDATA, kFlags, &r, OnHitFields);
    if (NetRequestWait(&r, s->access, s->session) != NET_REQ_DONE) {
        SACancelRequests(r.id);
        return false;
    }
    *fields = std::move(r.fields);
    return true;
}

FieldInfo_t* OpSkiptoTagged(RecordExtractorObject_t* re, int direction, const char* tag, u32,
                            int* index, int* count) {
    NetRE* s = S(re);
    if (direction == 0) {
        if (s->fieldIndex < 0)
            return nullptr;
        if (index != nullptr)
            *index = s->fieldIndex;
        if (count != nullptr)
            *count = s->current.fieldHits;
        return &s->info;
    }
    if ((direction < 0 && s->fieldIndex <= 0) ||
        (direction > 0 && s->fieldCount >= 0 && s->fieldIndex + 1 >= s->fieldCount))
        return nullptr;
    REDesc d{};
    if (tag == nullptr) {
        return OpSkipto(re, static_cast<u32>(s->fieldIndex + direction));
    }
    if (s->level >= 7) {
        // Servers from level 7 list the fields with hits: the nearest one
        // past the current field in the direction is selected.
        std::vector<i32> fields;
        if (!HitFields(s, &fields))
            return nullptr;
        i32 chosen = -1;
        for (i32 f : fields)
            if (direction > 0 ? f > s->fieldIndex && (chosen < 0 || f < chosen)
                              : f < s->fieldIndex && f > chosen)
                chosen = f;
        if (chosen < 0)
            return nullptr;
        FieldInfo_t* info = OpSkipto(re, static_cast<u32>(chosen));
        if (info != nullptr && index != nullptr)
            *index = s->fieldIndex;
        if (info != nullptr && count != nullptr)
            *count = s->current.fieldHits;
        return info;
    }
    u32 flags = kSameList | kHitFields | (direction < 0 ? kPrevField : kNextField);
    if (!Fetch(s, flags, &d))
        return nullptr;
    s->reader.position = 0;
    if (index != nullptr)
        *index = d.fieldIndex;
    if (count != nullptr)
        *count = d.fieldHits;
    return Select(s, d);
}

void OpSetMarkupLevel(RecordExtractorObject_t* re, u32 level) {
    NetRE* s = S(re);
    if (s->markup == level)
        return;
    REBaseSetMarkupLevel(re, level);
    s->markup = level;
    s->slot = 0;
}

void OpRecordUsage(RecordExtractorObject_t*, const RERecord_t*, const char*, u32) {}

// The header of a hit set handed out in this process, by its tag; false
// for hits of another making.
bool KeptHits(const NetRE* s, i32 tag, KeptHitSet* out) {
    if (tag <= 0)
        return false;
    for (const KeptHitSet& k : s->kept)
        if (k.tag == tag) {
            *out = k;
            return true;
        }
    const auto field = gFieldHitSets.find(tag);
    if (field == gFieldHitSets.end())
        return false;
    *out = KeptHitSet{tag, {}};
    std::snprintf(out->field, sizeof out->field, "%s", field->second.c_str());
    return true;
}

// A new hits block's header: its sequence number (the descriptor's tag) and
// the field its hits belong to ("" for the whole record), remembered.
i32 KeepHits(NetRE* s, const char* field) {
    const i32 tag = static_cast<i32>(++gHitsSequence & 0x7FFFFFFF);
    KeptHitSet& k = s->kept[s->keptNext++ % kKeptHitSets];
    k.tag = tag;
    std::memset(k.field, 0, sizeof k.field);
    std::snprintf(k.field, sizeof k.field, "%s", field);
    if (k.field[0] != '\0')
        gFieldHitSets[tag] = k.field;
    return tag;
}

int OpPositionRE(RecordExtractorObject_t* re, const RERecord_t* record) {
    NetRE* s = S(re);
    LeaveLink(s);
    NetRESetSource(re, "", s->searchMode);
    FreeHits(s);
    s->byHit = 0;
    s->absolute = static_cast<i32>(record->recordNumber);
    s->nowhere = 0;
    Forget(s);
    // The hits go back to the server as the block it handed out: a set of
    // this extractor's under its header (no hits is a set too), other hits
    // as a new block of the whole record; no hits and no set of ours: none.
    KeptHitSet kept{};
    const bool ours = KeptHits(s, record->hitSetTag, &kept);
    const u32 entries = RERecordHitEntries(record);
    if (!ours && entries == 0)
        return 1;
    if (!ours)
        kept.tag = KeepHits(s, "");
    std::memcpy(s->hitsHeader, &kept.tag, sizeof kept.tag);
    std::memcpy(s->hitsHeader + 4, kept.field, kHitsFieldSize);
    s->hitsLength = entries * static_cast<u32>(sizeof(REHit_t));
    s->hits = mmAlloc(s->hitsLength + 1, MM_SINGLE, kCategory, 0);
    if (entries > 0)
        mmCopy(s->hits, 0, record->hits, 0, s->hitsLength);
    return 1;
}

i32 OnHits(void* user, const PQRL_MSGHDR* header);

struct HitsRequest : NetRequest {
    std::vector<u8> bytes;
    u32 next = 0;
};

i32 OnHits(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<HitsRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    return ForEachRespRec(r, &r->next, [r] {
        RespHandleValue value{};
        RespRecDescriptor ds[] = {{&value, RESP_HANDLE}, {}};
        // A record that goes on past its hits (or ends wrongly) leaves
        // through the trap with the hits' handle already filled.
        OnUnwind freeHandles([&] { DestroyRespRec(ds); });
        UnpackRespRec(ds, nullptr);
        const u8* p = static_cast<const u8*>(value.locked != nullptr ? value.locked : value.handle);
        if (p != nullptr)
            r->bytes.insert(r->bytes.end(), p, p + value.length);
        DestroyRespRec(ds);
    });
}

mmHandle OpGetRERecord(RecordExtractorObject_t* re, RERecord_t* out, const char* field) {
    NetRE* s = S(re);
    RERecordInit(out);
    std::snprintf(out->databaseCode, sizeof out->databaseCode, "%s", s->code);
    const bool named = field != nullptr && field[0] != '\0';
    if (named || s->fieldIndex < 0) {
        REDesc d{};
        if (named && std::strncmp(field, "*A", 2) != 0) {
            std::snprintf(s->wantName, sizeof s->wantName, "%s", field);
            if (!Fetch(s, kByName, &d))
                return nullptr;
        } else if (!Fetch(s, 0, &d)) {  // any row of the record
            return nullptr;
        }
        s->current = d;
        s->absolute = d.absolute;
    }
    out->recordNumber = static_cast<u32>(s->current.absolute);
    const bool whole = !named || std::strncmp(field, "*A", 2) == 0;
    out->hitCount = static_cast<u32>(whole ? s->current.recordHits : s->current.fieldHits);
    if (!named)
        return nullptr;
    if (!SendHits(s))
        return nullptr;
    HitsRequest r;
    NetRequestBegin(&r, KRS_GETHITS);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    AppendReqKeyword(KW_ABSREC);
    AppendReqNumber(s->current.absolute);
    if (!whole) {
        AppendReqKeyword(KW_FLDABBREV);
        AppendReqString(field);
    }
    StartInfoList();
    AppendReqKeyword(KW_HITS);
    constexpr u16 kFlags = SA_FLAG_TIMEOUT | 120;
    NetRequestSend(&r, s->access, s->session, SA_TRAFFIC_GETDATA, kFlags, &r, OnHits);
    if (NetRequestWait(&r, s->access, s->session) != NET_REQ_DONE)
        return nullptr;
    // The block's hit entries as every extractor hands them out; its header
    // stays here under the descriptor's tag (the server's bytes past the
    // last whole entry are no hit).
    const u32 entries = static_cast<u32>(r.bytes.size() / sizeof(REHit_t));
    out->hitSetTag = KeepHits(s, whole ? "" : field);
    out->hitCount = entries;
    out->hits = RERecordMakeHits(reinterpret_cast<const REHit_t*>(r.bytes.data()), entries);
    return out->hits;
}

// The text after ESC and the code, up to the next ESC (at most limit
// bytes); false when the code is not there.
bool CodeText(const char* text, u32 length, char code, u32 limit, std::string* out) {
    const char pattern[2] = {kEsc, code};
    const char* at = static_cast<const char*>(ut_memsearch(text, pattern, length, 2));
    if (at == nullptr)
        return false;
    const char* end = text + length;
    out->clear();
    for (const char* p = at + 2; p < end && *p != kEsc && out->size() < limit; ++p)
        out->push_back(*p);
    return true;
}

// Shows the graphic the server names by the reference: the record pipe
// reads its file until the next field or record is chosen.
int FollowGraphic(NetRE* s, const std::string& reference) {
    auto* g = static_cast<GraphicsProviderObject_t*>(s->graphics);
    if (g == nullptr)
        return RE_HOTLINK_FAILED;
    g->Activate(g);
    GraphicOpenResult_t out{};
    const int opened =
        g->Open(g, nullptr, reference.c_str(), static_cast<u32>(reference.size()), &out);
    g->DeActivate(g);
    if (!opened)
        return RE_HOTLINK_FAILED;
    auto* file = static_cast<VXFILE_T*>(out.file);
    if (file->Open(file) != 1) {  // the error says why
        CoreHandleDestroy<VXFILE_T>(out.file);
        return RE_HOTLINK_FAILED;
    }
    CloseGraphic(s);
    s->graphicFile = out.file;
    PipeFilePtrCreate(&s->graphicPipe, file);
    s->graphicPipe.Activate(&s->graphicPipe);
    file->Close(file);  // the pipe holds it open
    s->reader.position = 0;
    return RE_HOTLINK_LOADED;
}

// The hotlink text the server is asked for: a record link of the cooker's
// form becomes "X" and its numbers; a link in the action form goes as it
// stands (cut to what a page remembers). Graphics are shown here (*graphic
// set to the answer). False when the link names nothing.
bool LinkText(NetRE* s, const char* text, u32 length, std::string* link, int* graphic) {
    *graphic = -1;
    if (s->isCrossReference == nullptr || s->isCrossReference(text, length) == 0) {
        link->assign(text, std::min<u32>(length, kHotlinkSize - 1));
        return true;
    }
    const i32 type = s->hotlinkType(text, length);
    std::string key;
    if (type == 0) {
        if (!CodeText(text, length, 'X', kLinkChars, &key))
            return false;
        *link = "X" + key;
    } else if (type == 2 || type == 7) {
        if (!CodeText(text, length, 'G', kHotlinkSize - 1, &key) &&
            !CodeText(text, length, 'A', kHotlinkSize - 1, &key))
            return false;
        *graphic = FollowGraphic(s, key);
    } else {
        link->clear();  // no text of its own: the server answers for an empty link
    }
    return true;
}

int OpFollowHotlink(RecordExtractorObject_t* re, const char* text, u32 length) {
    NetRE* s = S(re);
    if (text == nullptr)
        return RE_HOTLINK_FAILED;
    std::string link;
    int graphic = -1;
    if (!LinkText(s, text, length, &link, &graphic))
        return RE_HOTLINK_FAILED;
    if (graphic >= 0)
        return graphic;
    // The positioning is put back when the server finds nothing.
    const i32 byLink = s->byLink, slot = s->slot, fieldIndex = s->fieldIndex,
              fieldCount = s->fieldCount, nowhere = s->nowhere;
    char previous[kHotlinkSize];
    std::memcpy(previous, s->hotlink, sizeof previous);
    std::snprintf(s->hotlink, sizeof s->hotlink, "%s", link.c_str());
    s->byLink = 1;
    s->slot = 0;
    s->nowhere = 0;  // a hotlink is a place of its own
    REDesc d{};
    if (!Fetch(s, kByLink, &d)) {
        s->nowhere = nowhere || s->nowhere;
        s->byLink = byLink;
        std::memcpy(s->hotlink, previous, sizeof previous);
        s->slot = slot;
        s->fieldIndex = fieldIndex;
        s->fieldCount = fieldCount;
        return RE_HOTLINK_FAILED;
    }
    CloseGraphic(s);
    if (d.absolute > 0) {
        // A record: read from now on as that record, with no search.
        NetRESetSource(re, "", s->searchMode);
        FreeHits(s);
        s->byLink = 0;
        s->byHit = 0;
        s->absolute = d.absolute;
    }
    s->reader.position = 0;
    Select(s, d);
    return RE_HOTLINK_LOADED;
}

int OpAddReadAhead(RecordExtractorObject_t* re, u32) {
    NetRE* s = S(re);
    ++s->readAhead;
    return s->readAhead < 10 ? 0 : 2;
}

void OpClearReadAhead(RecordExtractorObject_t* re) {
    S(re)->readAhead = 0;
}

int OpTwo(RecordExtractorObject_t*, int) {
    return 2;
}

void OpSelectMember(RecordExtractorObject_t*, u32) {}

// The field list and markup level are the base's to keep and answer; the
// record pipe is set at creation; no pipe text.
constexpr RecordExtractorObject_t kTemplate = {
    OpActivate,
    OpDeActivate,
    OpDestroy,
    OpSetFieldList,
    REBaseGetFieldList,
    OpCountFields,
    OpSkipto,
    OpSkiptoField,
    OpSkiptoTagged,
    OpSetMarkupLevel,
    REBaseGetMarkupLevel,
    OpRecordUsage,
    OpPositionRE,
    OpGetRERecord,
    OpFollowHotlink,
    OpAddReadAhead,
    OpClearReadAhead,
    OpTwo,
    nullptr,
    nullptr,
    OpSelectMember,
    0,
    nullptr,
    0,
    nullptr,
    nullptr,
    0,
};

}  // namespace

// ---- exported ---------------------------------------------------------------------------

mmHandle NetRECreate(NetDBPrivate* database) {
    if (gCache == nullptr)
        gCache = new RECache(kSlots, kSlots * KRS_MSG_MAX);
    ++gCacheUsers;
    RecordExtractorObject_t* re = nullptr;
    mmHandle handle = CoreHandleCreate(&re, kTemplate, RE_CATEGORY);
    re->recordPipe = StaticPipe();
    re->privateHandle = mmAlloc(sizeof(NetRE), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    NetRE* s = new (S(re)) NetRE();
    s->owner = ++gNextOwner;
    s->access = database->access;
    s->session = database->session;
    s->databaseNumber = database->databaseNumber;
    s->level = database->oldFamily ? database->level : NET_LEVEL_ALL;
    if (database->configLocked != nullptr)
        std::snprintf(s->code, sizeof s->code, "%s",
                      ConfigGetStringValue(database->configLocked, CFG_L01_CODE, ""));
    s->fieldTable = static_cast<FieldTableObject_t*>(database->components[NDB_FIELDS]);
    s->hotlinkType = database->hotlinkType;
    s->isCrossReference = database->isCrossReference;
    s->byHit = 1;
    s->searchMode = -1;
    s->fieldList = HandleStrDup("*F", nullptr);
    s->request.state = NET_REQ_DONE;
    Forget(s);
    NetReaderPipeInit(&s->pipe, &s->reader, ReadText);
    s->reader.user = s;
    return handle;
}

i32 NetRESetSource(RecordExtractorObject_t* re, const char* text, i32 mode) {
    NetRE* s = S(re);
    LeaveLink(s);
    text = text != nullptr ? text : "";
    const bool changed = s->searchText == nullptr || std::strcmp(Text(s->searchText), text) != 0;
    if (changed) {
        if (s->searchText != nullptr)
            mmFree(s->searchText);
        s->searchText = HandleStrDup(text, nullptr);
    }
    if (!changed && mode == s->searchMode)
        return 0;
    s->searchMode = mode;
    s->nowhere = 0;
    Forget(s);
    s->absolute = -1;
    s->relative = 0;
    s->byHit = 1;
    FreeHits(s);
    return 1;
}

void NetRESetPosition(RecordExtractorObject_t* re, i32 number, i32 byHit) {
    NetRE* s = S(re);
    LeaveLink(s);
    FreeHits(s);
    const bool changed = s->byHit != byHit || (byHit ? s->relative : s->absolute) != number;
    s->nowhere = 0;
    s->byHit = byHit;
    if (byHit)
        s->relative = number;
    else
        s->absolute = number;
    if (changed)
        Forget(s);
}

void NetRENowhere(RecordExtractorObject_t* re) {
    NetRE* s = S(re);
    LeaveLink(s);
    FreeHits(s);
    Forget(s);
    s->nowhere = 1;
}

void NetREAim(RecordExtractorObject_t* re, const char* text, u32 hit) {
    NetRESetSource(re, text, S(re)->searchMode);
    NetRESetPosition(re, static_cast<i32>(hit), 1);
}

void NetREUseGraphics(mmHandle extractor, mmHandle graphics) {
    if (extractor != nullptr)
        S(static_cast<RecordExtractorObject_t*>(extractor))->graphics = graphics;
}

void NetRESetReadAhead(RecordExtractorObject_t* re, u32 records) {
    S(re)->readAhead = records;
}

i32* NetRESearchCounted(RecordExtractorObject_t* re) {
    return &S(re)->searchCounted;
}

i32 NetRELevel(RecordExtractorObject_t* re) {
    return S(re)->level;
}

i32 NetRERelativeOf(RecordExtractorObject_t* re, i32 record, i32* relative, i32* hasHits) {
    NetRE* s = S(re);
    const i32 byHit = s->byHit, absolute = s->absolute, rel = s->relative;
    s->byHit = 0;
    s->absolute = record;
    REDesc d{};
    s->wantIndex = 0;
    const bool ok = Fetch(s, 0, &d);
    s->byHit = byHit;
    s->absolute = absolute;
    s->relative = rel;
    s->slot = 0;
    if (!ok)
        return 0;
    *relative = d.relative;
    *hasHits = d.recordHits > 0 ? 1 : 0;
    return 1;
}

void NetREResetForTests() {
    // The memory manager's own reset frees the replies.
    if (gCache != nullptr)
        gCache->Abandon();
    delete gCache;
    gCache = nullptr;
    gCacheUsers = 0;
    gNextOwner = 0;
    gHitsSequence = 0;
    gFieldHitSets.clear();
}
KV_REGISTER_TEST_RESET(TEST_RESET_REMOTE, NetREResetForTests);
