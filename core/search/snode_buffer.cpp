// Buffer and bitmap nodes: a subtree evaluated once, its result stored in
// the search cache, then read back through a cache node.
//
// The buffer node (kind 13) is the root the local engine puts over every
// search (and the node of a VX$BUFFER sub-expression). Open runs the child
// to the end: it counts records and postings and stores the postings of the
// wanted records (a window of hits by order of finding). A count whose
// child already knows it exactly stores nothing. Close adds the stored
// result to the search cache under the subtree's engine form (with the
// field limit it was evaluated under), locks it for the search, and turns
// the node into a cache node over it.
//
// The bitmap node (kind 12, VX$BITMAP) does the same with a record bitmap.
//
// Stored results are complete, or hold a window of hits (a positioned run,
// or a count whose postings did not all fit): the cache never takes a
// windowed result for a complete one.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/startup.h"
#include "core/runtime/unwind.h"
#include "core/search/searchcache.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"
#include "core/search/snode_multi_internal.h"

namespace {

constexpr u32 kCategory = 4;
constexpr u32 kResultCategory = 16;
constexpr u32 kBufferCost = 140;
constexpr u32 kBlockBytes = 0xF200;
constexpr u32 kWindowBlockBytes = 0x3200;
constexpr u32 kCountCap = 512;
constexpr u32 kReportTicks = 50;
// Most records one run of several takes (SNodeTakeRecords).
constexpr u32 kRecordsPerRun = 64;

struct BufferPrivate {
    LocalSEState_t* context;
    SNode_t child;
    u32 hasChild;
    u32 countMode;
    u32 wholeStatement;
    mmHandle text;    // the subtree's engine form, with its limit
    mmHandle result;  // SearchResult_t being filled; null when nothing is stored
    u32 stored;       // the result went to the cache: the node reads it now
    u32 madeExact;    // the result was evaluated again with exact proximity
};

BufferPrivate* P(SNode_t* node) {
    return static_cast<BufferPrivate*>(node->privateData);
}

mmHandle CopyText(const std::string& s) {
    mmHandle h = mmAlloc(static_cast<u32>(s.size() + 1), MM_SINGLE, kCategory, 0);
    std::memcpy(h, s.c_str(), s.size() + 1);
    return h;
}

// The engine form a result is cached under: the subtree, inside IN( when it
// was evaluated under a field limit (a search without that limit must not
// take it).
std::string CachedForm(const std::string& form, const SNodeLimitInfo_t* limit) {
    const std::string names = SNodeLimitNames(limit);
    if (names.empty())
        return form;
    std::string out = "IN(" + form;
    size_t at = 0;
    while (at <= names.size()) {
        size_t end = names.find(',', at);
        if (end == std::string::npos)
            end = names.size();
        if (end > at)
            out += ",\"" + names.substr(at, end - at) + "\"";
        at = end + 1;
    }
    return out + ")";
}

const SNodeLimitInfo_t* LimitInForce(LocalSEState_t* c, const SNodeLimitInfo_t* limit) {
    return limit ? limit : c->fieldLimitInUse == 1 ? &c->fieldLimit : nullptr;
}

mmHandle NewResult(u32 kind) {
    mmHandle h = mmAlloc(sizeof(SearchResult_t), MM_SINGLE | MM_ZEROFILL, kResultCategory, 0);
    SearchResult_t* r = static_cast<SearchResult_t*>(h);
    r->kind = kind;
    return h;
}

void FreeResult(mmHandle h) {
    if (!h)
        return;
    SearchResult_t* r = static_cast<SearchResult_t*>(h);
    SNodeStoreFree(&r->store);
    mmFree(r->data);
    mmFree(h);
}

// Adds the result to the search cache under the form, locks it for the
// search and answers its id (0 when nothing was added).
u32 AddToCache(LocalSEState_t* c, const std::string& form, mmHandle result, u32 kind) {
    PNode_t* tree = PNodeCreate(form.c_str(), 6);
    if (!tree) {
        FreeResult(result);
        return 0;
    }
    SEParseActivate(tree);
    SEParseCollapse(tree);
    SearchCacheEntry_t entry{};
    entry.tree = tree;
    entry.orderingKey = SearchCacheOrderingKey(SEParseNodeCount(tree), kind);
    entry.databaseId = c->databaseId;
    entry.result = result;
    const u32 id = SearchCacheAddItem(&entry);
    if (id) {
        SearchCacheSetCurr(id);
        SearchCacheLockCurr();
        LocalSEStateLocked(c, id);
    }
    return id;
}

// Turns the node into a cache node over the id, opened.
void BecomeCacheNode(SNode_t* node, LocalSEState_t* c, u32 id) {
    mmHandle h = SNodeCacheCreate(c, id, nullptr);
    SNode_t* made = static_cast<SNode_t*>(h);
    made->Open(made);
    SNodeTake(h, node);
}

// ---- progress of an evaluation ----------------------------------------------------------

struct Progress {
    LocalSEState_t* c;
    u32 p0;
    u64 range;
    u32 lastClock;
    u32 lastPercent;

    explicit Progress(LocalSEState_t* context)
        : c(context), p0(context->percent), range(0), lastClock(NativeClock()), lastPercent(0) {
        if (c->lastRecord >= c->firstRecord)
            range = static_cast<u64>(c->lastRecord) - c->firstRecord + 1;
        lastPercent = p0;
    }
    // Whether no record reports (At answers false whatever the record).
    bool Silent() const {
        return !c->callback || c->taskId == 0xFFFFFFFF || range == 0 || p0 >= 100;
    }
    // Computed from record numbers in 64 bits; a changed percentage is
    // reported at most every 50 clock ticks. Answers whether it was (the
    // report may set an error).
    bool At(u32 record, u32 records) {
        if (Silent() || record < c->firstRecord)
            return false;
        const u64 done = static_cast<u64>(record - c->firstRecord) * (100 - p0) / range + p0;
        const u32 percent = done > 99 ? 99 : static_cast<u32>(done);
        const u32 now = NativeClock();
        if (percent == lastPercent || now - lastClock < kReportTicks)
            return false;
        lastPercent = percent;
        lastClock = now;
        c->percent = percent;
        LocalSEStateReport(c, percent, records);
        return true;
    }
};

// ---- the buffer node ----------------------------------------------------------------------

void Unstored(SNode_t* node);
void BufferClose(SNode_t* node);

// Whether a posting has a field and a sub-unit: an occurrence, stored as
// it is, that sets none of the result's flags.
inline bool Placed(u32 position) {
    return SNodeSub(position) != 0xFF && SNodeField(position) != 0xFFFF;
}

// The leading placed postings of a run as 12-byte elements (record,
// position, term id); answers how many.
u32 PutPlacedWithIds(u8* fill, u32 record, const SNodeRunItem_t* run, u32 n) {
    u32 i = 0;
    for (; i < n && Placed(run[i].position); ++i) {
        std::memcpy(fill, &record, 4);
        std::memcpy(fill + 4, &run[i].position, 4);
        std::memcpy(fill + 8, &run[i].termId, 4);
        fill += 12;
    }
    return i;
}

// The same as 8-byte elements (record, position): every posting of a count
// comes here. Two postings a step where SSE2 is at hand: their bytes are
// compared with 0xFF at once (a posting is unplaced when its sub-unit byte
// is, or both its field bytes are), and their positions moved beside the
// record in one shuffle.
[[gnu::always_inline]] inline u32 PutPlacedWithoutIds(u8* fill, u32 record,
                                                      const SNodeRunItem_t* run, u32 n) {
    u32 i = 0;
#if defined(__SSE2__)
    static_assert(sizeof(SNodeRunItem_t) == 8 && offsetof(SNodeRunItem_t, position) == 0,
                  "two run items are 16 bytes, each position first");
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i positionLanes = _mm_set_epi32(-1, 0, -1, 0);
    const __m128i recordLanes =
        _mm_set_epi32(0, static_cast<int>(record), 0, static_cast<int>(record));
    // Four postings a step while the run lasts, with one look at all four.
    for (; i + 4 <= n; i += 4) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i + 2));
        const u32 ff = static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(first, ones))) |
                       static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(second, ones))) << 16;
        if ((ff & ((ff >> 1) | 0x2020202) & 0x6060606) != 0)
            break;
        const __m128i low = _mm_shuffle_epi32(first, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128i high = _mm_shuffle_epi32(second, _MM_SHUFFLE(2, 2, 0, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fill + 8 * i),
                         _mm_or_si128(_mm_and_si128(low, positionLanes), recordLanes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fill + 8 * i + 16),
                         _mm_or_si128(_mm_and_si128(high, positionLanes), recordLanes));
    }
    for (; i + 2 <= n; i += 2) {
        const __m128i items = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
        // Bit b is byte b all ones: bytes 1 and 9 are the sub-units, 2-3 and
        // 10-11 the fields of the two positions.
        const u32 ff = static_cast<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(items, ones)));
        if ((ff & ((ff >> 1) | 0x202) & 0x606) != 0)
            break;
        const __m128i positions = _mm_shuffle_epi32(items, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128i elements = _mm_or_si128(_mm_and_si128(positions, positionLanes), recordLanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fill + 8 * i), elements);
    }
#endif
    for (; i < n && Placed(run[i].position); ++i) {
        const u64 element = static_cast<u64>(run[i].position) << 32 | record;
        std::memcpy(fill + 8 * i, &element, 8);
    }
    return i;
}

// Stores the leading postings of a record's run that are placed (Placed)
// in the store's last block, which has room for all n; answers how many.
[[gnu::always_inline]] inline u32 PutPlaced(SNodeStore_t* store, u32 record,
                                            const SNodeRunItem_t* run, u32 n) {
    const u32 size = store->elementSize;
    const u32 put = size == 12 ? PutPlacedWithIds(store->fill, record, run, n)
                               : PutPlacedWithoutIds(store->fill, record, run, n);
    store->fill += put * size;
    store->room -= put;
    store->count += put;
    return put;
}

// Stores the postings of the records first to count - 1 of those a run of
// several took (taken[k] the k-th record, whose postings end at its end,
// the first's begin where the one before it ends) in the store's last block,
// which has room for all, if every one of them is placed (Placed); false,
// with nothing stored, otherwise. The elements are written as they come
// and taken into the store only once all proved placed: a record's few
// postings are no loop of their own.
template <u32 kSize>
bool PutRecordsPlaced(SNodeStore_t* store, const SNodeRunItem_t* run, const SNodeRecordRun_t* taken,
                      u32 first, u32 count) {
    u8* fill = store->fill;
    const u32 from = first != 0 ? taken[first - 1].end : 0;
    u32 i = from;
    u32 unplaced = 0;
#if defined(__SSE2__)
    if constexpr (kSize == 8) {
        // Two postings a step, as PutPlacedWithoutIds moves them; whether
        // one is unplaced is gathered for all and looked at once: the
        // bytes of every sub-unit that is all ones, of every field's low
        // byte whose high byte is too.
        const __m128i ones = _mm_set1_epi8(-1);
        const __m128i positionLanes = _mm_set_epi32(-1, 0, -1, 0);
        __m128i subs = _mm_setzero_si128();
        __m128i fields = _mm_setzero_si128();
        for (u32 k = first; k < count; ++k) {
            const int record = static_cast<int>(taken[k].record);
            const __m128i recordLanes = _mm_set_epi32(0, record, 0, record);
            const u32 end = taken[k].end;
            for (; i + 2 <= end; i += 2) {
                const __m128i items = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
                const __m128i full = _mm_cmpeq_epi8(items, ones);
                subs = _mm_or_si128(subs, full);
                fields = _mm_or_si128(fields, _mm_and_si128(full, _mm_srli_epi32(full, 8)));
                const __m128i positions = _mm_shuffle_epi32(items, _MM_SHUFFLE(2, 2, 0, 0));
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(fill),
                    _mm_or_si128(_mm_and_si128(positions, positionLanes), recordLanes));
                fill += 16;
            }
            if (i < end) {
                const u32 position = run[i].position;
                unplaced |= static_cast<u32>(!Placed(position));
                const u64 element = static_cast<u64>(position) << 32 | taken[k].record;
                std::memcpy(fill, &element, 8);
                fill += 8;
                ++i;
            }
        }
        // Bytes 1 and 9: the sub-units; 2 and 10: the fields' low bytes.
        unplaced |= static_cast<u32>(_mm_movemask_epi8(subs)) & 0x202;
        unplaced |= static_cast<u32>(_mm_movemask_epi8(fields)) & 0x404;
    } else
#endif
    {
        for (u32 k = first; k < count; ++k) {
            const u32 record = taken[k].record;
            for (const u32 end = taken[k].end; i < end; ++i) {
                const u32 position = run[i].position;
                unplaced |= static_cast<u32>(!Placed(position));
                std::memcpy(fill, &record, 4);
                std::memcpy(fill + 4, &position, 4);
                if constexpr (kSize == 12)
                    std::memcpy(fill + 8, &run[i].termId, 4);
                fill += kSize;
            }
        }
    }
    if (unplaced)
        return false;
    store->fill = fill;
    store->room -= i - from;
    store->count += i - from;
    return true;
}

// Whether the positions in the 8-byte entries at[from] to at[to - 1], each
// standing `offset` bytes into its entry, are all placed (Placed): two
// entries a step where SSE2 is at hand, looked at once.
template <u32 offset>
bool PositionsPlaced(const u8* at, u32 from, u32 to) {
    static_assert(offset == 0 || offset == 4, "a position is one half of its entry");
    u32 i = from;
    u32 unplaced = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi8(-1);
    __m128i subs = _mm_setzero_si128();
    __m128i fields = _mm_setzero_si128();
    for (; i + 2 <= to; i += 2) {
        const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * i));
        const __m128i full = _mm_cmpeq_epi8(entries, ones);
        subs = _mm_or_si128(subs, full);
        fields = _mm_or_si128(fields, _mm_and_si128(full, _mm_srli_epi32(full, 8)));
    }
    // A position's byte 1 is its sub-unit, byte 2 its field's low byte:
    // bytes offset + 1 and offset + 9, offset + 2 and offset + 10.
    unplaced |= static_cast<u32>(_mm_movemask_epi8(subs)) & (0x202u << offset);
    unplaced |= static_cast<u32>(_mm_movemask_epi8(fields)) & (0x404u << offset);
#endif
    for (; i < to; ++i) {
        u32 position;
        std::memcpy(&position, at + 8 * i + offset, 4);
        unplaced |= static_cast<u32>(!Placed(position));
    }
    return unplaced == 0;
}

// The run items run[from] to run[to - 1] (position, term id).
bool AllPlaced(const SNodeRunItem_t* run, u32 from, u32 to) {
    static_assert(sizeof(SNodeRunItem_t) == 8 && offsetof(SNodeRunItem_t, position) == 0);
    return PositionsPlaced<0>(reinterpret_cast<const u8*>(run), from, to);
}

// The store elements at[from] to at[to - 1] (record, position).
bool ElementsPlaced(const u8* at, u32 from, u32 to) {
    return PositionsPlaced<4>(at, from, to);
}

// How many records from the hit index records on may start with none of
// the looks a record's start may make due (Evaluate's storeAtOnce): those
// up to the window's end (the later records' hit indices are records,
// records + 1, ...) and, for the whole statement, before the next
// checkpoint.
inline u64 RecordsFit(u32 records, u32 end, bool whole) {
    const u32 into = records % SESTATE_CHECKPOINT_EVERY;
    const u64 fit = u64{end} + 2 - records;
    if (!whole)
        return fit;
    return std::min<u64>(fit, into == 0 && records != 0 ? 1 : SESTATE_CHECKPOINT_EVERY + 1 - into);
}

// Takes into the store the n elements written at its fill (its last block
// has room for them).
inline void TakeWritten(SNodeStore_t* store, u32 n) {
    store->fill += n * store->elementSize;
    store->room -= n;
    store->count += n;
}

// The position of the 8-byte store element at[i].
inline u32 ElementPosition(const u8* at, u32 i) {
    u32 position;
    std::memcpy(&position, at + 8 * i + 4, 4);
    return position;
}

// Runs the child to the end (see the top of the file). A pass kept aside
// (the whole stream, for an exact evaluation over it) leaves the engine's
// counts, window and checkpoints as they are.
void Evaluate(SNode_t* node, u32 expected, bool aside = false) {
    BufferPrivate* b = P(node);
    LocalSEState_t* c = b->context;
    SNode_t* child = &b->child;
    u32 limit = c->maxStored ? c->maxStored : 1;
    if (b->countMode && expected > limit) {
        NativeDebug("%s", "\nSearch Too Large!");
        limit = kCountCap;
    }
    // The engine's hit window, its counts and its checkpoints are those of
    // the whole statement: a VX$BUFFER inside it stores its operand whole.
    const bool whole = b->wholeStatement != 0 && !aside;
    const bool windowed = c->hasWindow && whole;
    b->result = NewResult(SNODE_RESULT_POSTINGS);
    SearchResult_t* r = static_cast<SearchResult_t*>(b->result);
    SNodeStoreInit(&r->store, c->keepTermIds ? 12 : 8, windowed ? kWindowBlockBytes : kBlockBytes);
    const u32 start = windowed ? c->windowStart : 0;
    const u32 end = windowed ? c->windowEnd : 0xFFFFFFFF;
    u32 records = 0;  // records found so far (the hit index of the next one)
    u32 postings = 0;
    child->First(child);
    // Paging: a record seen at a hit index before the window lets the run
    // skip there instead of walking every earlier hit.
    const SEStateCheckpoint_t jump =
        whole ? LocalSEStateCheckpointBefore(c, start) : SEStateCheckpoint_t{0, 0};
    if (jump.hit > 0 && !SNodeAtEnd(child)) {
        child->SkipTo(child, jump.record, 0);
        records = jump.hit;
    }
    bool storing = true;
    bool storeRecord = false;  // the current record's postings are stored
    u32 recordStart = 0;       // the element where the current record's postings begin
    u32 previous = SNODE_END;
    Progress progress(c);
    // Errors and a cancel are looked for once a record: a pending error
    // ends the child's stream anyway, and a run that stops is not stored.
    // Counts and stores a posting of the record; false when the run must
    // stop (the error is set).
    const auto keep = [&](u32 record, u32 position, u32 termId) {
        if (SNodeSub(position) == 0xFF) {
            r->unplaced = 1;
            if (SNodeField(position) != 0xFFFF)
                r->partialPositions = 1;
        }
        if (SNodeField(position) != 0xFFFF || termId == SNODE_NO_TERM) {
            ++postings;
        } else if (!c->keepTermIds) {
            // A term's posting without a position (a record bitmap, a stop
            // word) is no occurrence, but it is stored all the same: its
            // record is a hit that positioning must reach, and a later
            // statement that reads this result for a part of itself must
            // see the stream the part delivers. Without term ids the store
            // marks it as a term's, a stop word's apart.
            position = SNodeStandsAnywhere(static_cast<u16>(termId)) ? SNODE_STOP_RECORD
                                                                     : SNODE_TERM_RECORD;
        }
        if (storeRecord && r->store.room != 0 && r->store.count < limit) {
            SNodeStorePut(&r->store, record, position, termId);
        } else if (storeRecord) {
            const SNodeElement_t e{record, position, termId};
            if (r->store.count >= limit || !SNodeStoreAppendBlock(&r->store, e)) {
                // A window, or an inner result that the statement reads
                // whole, cannot be cut short.
                if (windowed || (!whole && !aside)) {
                    NativeDebug("%s", "\nExplicit buffering failed");
                    SetError(SE_ERR_BUFFERING);
                    return false;
                }
                // What is stored becomes the window; counting goes on.
                NativeDebug("%s", "\nQuit storing results");
                SNodeStoreCut(&r->store, recordStart);
                storing = storeRecord = false;
                // The window holds the records stored whole; when not even
                // the first one could be kept it is empty (first after last)
                // and serves no hit: positioning runs the statement again
                // over a window of its own.
                r->windowed = 1;
                r->windowFirst = records >= 2 ? 0 : 1;
                r->windowLast = records >= 2 ? records - 2 : 0;
            }
        }
        return true;
    };
    // Starts a record (its hit index, checkpoint and progress); false when
    // the run stops before it. A record reached with nothing called since
    // the last look for an error (a later record of one SNodeTakeRecords,
    // when the record before took no checkpoint and made no report) needs
    // no look.
    bool calledOut = false;  // the last record's start called what may set an error
    const auto startRecord = [&](u32 record, bool reachedByCalls = true) {
        if (records > end || ((reachedByCalls || calledOut) && SNodeErrorPending()) || c->cancelled)
            return false;
        calledOut = whole && LocalSEStateCheckpointDue(records);
        if (calledOut)
            LocalSEStateCheckpoint(c, records, record);
        previous = record;
        recordStart = r->store.count;
        storeRecord = storing && records >= start;  // the record's hit index
        ++records;
        calledOut = progress.At(record, records) || calledOut;
        return true;
    };
    // How many of the records a run of several took, from the first one on
    // (started already), are stored at once (0 or more than one): it is
    // stored (so every later one is), the later ones start with none of
    // startRecord's looks due (nothing called out since the last look for
    // an error and a cancel, no report, no checkpoint at their hit indices,
    // all inside the window), and the last block has room for all their
    // postings (the records that fit, when not all do). Stores them then
    // (if all are placed) and counts them; once storing stopped, only
    // counts them.
    const auto storeAtOnce = [&](const SNodeRunItem_t* items, const SNodeRecordRun_t* taken,
                                 u32 first, u32 count) -> u32 {
        if ((storing && !storeRecord) || count - first < 2 || calledOut || c->cancelled ||
            !progress.Silent())
            return 0;
        u32 n = static_cast<u32>(std::min<u64>(count - first, RecordsFit(records, end, whole)));
        const u32 from = first != 0 ? taken[first - 1].end : 0;
        if (!storing) {
            if (n < 2 || !AllPlaced(items, from, taken[first + n - 1].end))
                return 0;
            postings += taken[first + n - 1].end - from;
            records += n - 1;
            previous = taken[first + n - 1].record;
            recordStart = r->store.count;
            return n;
        }
        const u32 room = std::min(r->store.room, limit - std::min(limit, r->store.count));
        while (n >= 2 && taken[first + n - 1].end - from > room)
            --n;
        if (n < 2)
            return 0;
        const u32 last = first + n - 1;
        const bool put = r->store.elementSize == 12
                             ? PutRecordsPlaced<12>(&r->store, items, taken, first, last + 1)
                             : PutRecordsPlaced<8>(&r->store, items, taken, first, last + 1);
        if (!put)
            return 0;
        postings += taken[last].end - from;
        records += n - 1;
        previous = taken[last].record;
        recordStart = r->store.count - (taken[last].end - taken[last - 1].end);
        return n;
    };
    // storeAtOnce of records the child wrote as the store's elements at
    // its fill already (SNodeTakeRecordElements, below): they are only
    // looked at and taken into the store. The first one (started already)
    // is taken so alone where the later ones may not start at once: its
    // postings are written where keepRun would write them.
    const auto takeWrittenAtOnce = [&](const u8* at, const SNodeRecordRun_t* taken, u32 first,
                                       u32 count) -> u32 {
        if (!storeRecord)
            return 0;
        u32 n = 1;
        if (count - first >= 2 && !calledOut && !c->cancelled && progress.Silent())
            n = static_cast<u32>(std::min<u64>(count - first, RecordsFit(records, end, whole)));
        const u32 from = first != 0 ? taken[first - 1].end : 0;
        const u32 last = first + n - 1;
        if (!ElementsPlaced(at, from, taken[last].end))
            return 0;
        TakeWritten(&r->store, taken[last].end - from);
        postings += taken[last].end - from;
        records += n - 1;
        previous = taken[last].record;
        recordStart = r->store.count - (taken[last].end - (last != 0 ? taken[last - 1].end : 0));
        return n;
    };
    // Counts the records a run of several took once storing stopped, all
    // their postings placed (SNodeCountRecords): as many at once as may
    // be, else one, each an occurrence, as keepRun counts them. Answers
    // false when the evaluation must stop.
    const auto countRecords = [&](const SNodeRecordRun_t* taken, u32 count) {
        for (u32 k = 0;;) {
            const u32 from = k != 0 ? taken[k - 1].end : 0;
            u32 n = 0;
            if (count - k >= 2 && !calledOut && !c->cancelled && progress.Silent())
                n = static_cast<u32>(std::min<u64>(count - k, RecordsFit(records, end, whole)));
            if (n >= 2) {
                k += n - 1;
                records += n - 1;
                previous = taken[k].record;
                recordStart = r->store.count;
            }
            postings += taken[k].end - from;
            if (++k == count)
                return true;
            if (!startRecord(taken[k].record, false))
                return false;
        }
    };
    // Whether the child may write its next records straight into the
    // store's last block as its elements (SNodeTakeRecordElements): each
    // record stored, 8-byte elements, room in the block and under the
    // limit for all a run of several may take.
    const auto elementsFit = [&]() {
        return storeRecord && r->store.elementSize == 8 &&
               r->store.room >= SNODE_RECORDS_CAPACITY &&
               r->store.count + SNODE_RECORDS_CAPACITY <= limit;
    };
    // Takes into the store the records a run of several wrote as elements
    // at its fill (the elements past it): as many at once as may be, else
    // one through keepRun, whose items are made again from the elements
    // (all of termId: the term's, or one that stands for an AND's two
    // words, as SNodeTakeRecordElements says) and stored over them. Answers false when the
    // evaluation must stop.
    const auto keepElements = [&](const SNodeRecordRun_t* taken, u32 count, u32 termId,
                                  SNodeRunItem_t* items, const auto& keepRun) {
        const u8* const at = r->store.fill;
        for (u32 k = 0;;) {
            const u32 from = k != 0 ? taken[k - 1].end : 0;
            const u32 n = takeWrittenAtOnce(at, taken, k, count);
            if (n != 0) {
                k += n - 1;
            } else {
                const u32 to = taken[k].end;
                for (u32 i = from; i < to; ++i)
                    items[i - from] = {ElementPosition(at, i), termId};
                if (!keepRun(taken[k].record, items, to - from))
                    return false;
            }
            if (++k == count)
                return true;
            if (!startRecord(taken[k].record, false))
                return false;
        }
    };
    if (!SNodeTakesRuns(child)) {
        while (!SNodeAtEnd(child)) {
            const u32 record = child->current.record;
            // A new record is the rare case (told to the compiler, which
            // otherwise lays the loop out with two moves more a posting).
            if (__builtin_expect(record != previous, 0) && !startRecord(record))
                break;
            const u32 position = child->current.position;
            if (storeRecord && r->store.room != 0 && r->store.count < limit && Placed(position)) {
                SNodeStorePut(&r->store, record, position, child->termId);
                ++postings;
            } else if (!keep(record, position, child->termId)) {
                break;
            }
            child->Next(child);
        }
    } else {
        // An operator that takes a record in one loop hands it out whole.
        SNodeRunItem_t run[SNODE_RUN_CAPACITY];
        bool stop = false;
        // Counts and stores a run of the record's postings; false when the
        // evaluation must stop.
        const auto keepRun = [&](u32 record, const SNodeRunItem_t* items, u32 n)
            __attribute__((always_inline)) {
            u32 i = 0;
            if (storeRecord && r->store.room >= n && r->store.count + n <= limit) {
                i = PutPlaced(&r->store, record, items, n);
                postings += i;
            } else if (!storeRecord && AllPlaced(items, 0, n)) {
                // Counted only, every one an occurrence.
                postings += n;
                return true;
            }
            for (; i < n; ++i) {
                if (!keep(record, items[i].position, items[i].termId))
                    return false;
            }
            return true;
        };
        if (!SNodeTakesRecords(child)) {
            while (!stop && !SNodeAtEnd(child)) {
                // A run is a record's postings (or the first ones of a long one).
                const u32 record = child->current.record;
                if (record != previous && !startRecord(record))
                    break;
                const u32 n = SNodeTakeRun(child, run, SNODE_RUN_CAPACITY);
                if (n == 0)
                    break;
                stop = !keepRun(record, run, n);
            }
        } else {
            // Several records at once, each after the first a new one.
            const bool takesElements = SNodeTakesRecordElements(child);
            const bool countsRecords = SNodeCountsRecords(child);
            SNodeRecordRun_t taken[kRecordsPerRun];
            SNodeRunItem_t runs[SNODE_RECORDS_CAPACITY];
            while (!stop && !SNodeAtEnd(child)) {
                if (child->current.record != previous && !startRecord(child->current.record))
                    break;
                if (countsRecords && !storing) {
                    const u32 count = SNodeCountRecords(child, runs, SNODE_RECORDS_CAPACITY, taken,
                                                        kRecordsPerRun);
                    if (count != 0) {
                        stop = !countRecords(taken, count);
                        continue;
                    }
                }
                if (takesElements && elementsFit()) {
                    u32 termId = 0;
                    const u32 count = SNodeTakeRecordElements(
                        child, reinterpret_cast<u64*>(r->store.fill), SNODE_RECORDS_CAPACITY, taken,
                        kRecordsPerRun, &termId);
                    if (count != 0) {
                        stop = !keepElements(taken, count, termId, runs, keepRun);
                        continue;
                    }
                }
                const u32 count =
                    SNodeTakeRecords(child, runs, SNODE_RECORDS_CAPACITY, taken, kRecordsPerRun);
                if (count == 0)
                    break;
                // The records from the one started last on: as many at once
                // as may be, else one (a checkpoint or a new block between).
                for (u32 k = 0;;) {
                    const u32 n = storeAtOnce(runs, taken, k, count);
                    if (n != 0) {
                        k += n - 1;
                    } else {
                        const u32 from = k != 0 ? taken[k - 1].end : 0;
                        stop = !keepRun(taken[k].record, runs + from, taken[k].end - from);
                    }
                    if (stop || ++k == count)
                        break;
                    stop = !startRecord(taken[k].record, false);
                    if (stop)
                        break;
                }
            }
        }
    }
    if (windowed) {
        r->windowed = 1;
        r->windowFirst = start;
        r->windowLast = end;
        r->counts[0] = c->counts.records;
        r->counts[1] = c->counts.occurrences;
    } else {
        r->counts[0] = records;
        r->counts[1] = postings;
        if (whole) {
            c->counts.records = records;
            c->counts.occurrences = postings;
            c->counts.estimate = 0;
            if (r->windowed) {
                c->windowStart = r->windowFirst;
                c->windowEnd = r->windowLast;
            }
        }
    }
    r->firstRecord = c->firstRecord;
    r->lastRecord = c->lastRecord;
    // A cancelled run holds only part of the hits: it is never stored.
    if (SNodeErrorPending() || c->cancelled) {
        FreeResult(b->result);
        b->result = nullptr;
    }
}

void BufferOpen(SNode_t* node) {
    BufferPrivate* b = P(node);
    LocalSEState_t* c = b->context;
    SNode_t* child = &b->child;
    child->Open(child);
    u32 estimate[2] = {0, 0};
    const int exact = child->Estimate(child, estimate);
    if (b->countMode && !c->rerun) {
        c->counts.records = estimate[0];
        c->counts.occurrences = estimate[1];
        c->counts.estimate = exact ? 0 : 1;
        if (child->kind == SN_EMPTY) {
            c->counts.records = c->counts.occurrences = 0;
            c->counts.estimate = 0;
        }
        if (exact || child->kind == SN_EMPTY || c->countOnly) {
            // The count is known: nothing is stored.
            c->windowStart = 0xFFFFFFFF;
            c->windowEnd = 0;
            return;
        }
    }
    Evaluate(node, estimate[1]);
    // Inside a statement the stored operand is read by the parent from
    // here on: the node stores it and becomes its cache node now.
    if (!b->wholeStatement)
        BufferClose(node);
}

void DropChild(BufferPrivate* b) {
    if (!b->hasChild)
        return;
    b->child.Close(&b->child);
    b->child.Destroy(&b->child);
    b->hasChild = 0;
}

// The statement's nodes built afresh from its tree, opened; with a result,
// their term nodes read their postings out of it (text nodes). False when
// they cannot be built (the node keeps what it has).
bool NewChild(SNode_t* node, const SNodeAttach_t* d, const SearchResult_t* over) {
    BufferPrivate* b = P(node);
    mmHandle made = SNodeCreate(b->context, d->tree, nullptr, 0);
    if (!made)
        return false;
    DropChild(b);
    SNodeTake(made, &b->child);
    b->hasChild = 1;
    if (over) {
        SNodeAttach_t again = *d;
        again.result = over;
        b->child.Attach(&b->child, &again);
        // The exact answer lies within the broadened one.
        SNodeTake(SNodeWithinResultCreate(b->child, over), &b->child);
    }
    b->child.Open(&b->child);
    return true;
}

// Evaluates the statement again over the node's result (the whole stream,
// proximity broadened), the words of terms stored without positions found
// in the record text: the new result replaces it.
void EvaluateExactly(SNode_t* node, const SNodeAttach_t* d) {
    BufferPrivate* b = P(node);
    mmHandle firstHandle = b->result;
    const SearchResult_t* first = static_cast<const SearchResult_t*>(firstHandle);
    const u32 stored = first->store.count;
    // The nodes read the first result: they are built before it is let go
    // of and go before it does.
    b->result = nullptr;
    // Its operators decide their lowering as over the whole database.
    LocalSEState_t* c = b->context;
    c->exactOverResult = 1;
    OnUnwind endProbes([c] { c->exactOverResult = 0; });
    if (!NewChild(node, d, first)) {
        c->exactOverResult = 0;
        b->result = firstHandle;
        return;
    }
    c->degraded = 0;
    b->madeExact = 1;
    LocalSEStateClearCheckpoints(c);
    Evaluate(node, stored);
    c->exactOverResult = 0;
    DropChild(b);
    FreeResult(firstHandle);
}

// Proximity broadened because terms were stored without word positions is
// made exact by evaluating the statement again over the stored stream (see
// EvaluateExactly). A count does it over the result it stored, unless that
// was cut short (it holds only part of the hits), kept no term ids, or the
// count was exact anyway. A positioned run stored a window of the
// broadened hits, which are not those the count numbered: the window is
// dropped, the whole stream evaluated aside, and the window taken from the
// exact evaluation over it.
void BufferAttach(SNode_t* node, void* descriptor) {
    BufferPrivate* b = P(node);
    const auto* d = static_cast<const SNodeAttach_t*>(descriptor);
    if (!d || !d->tree || !(d->countMode || d->exactWindow) || !b->wholeStatement || !b->result ||
        !b->hasChild || SNodeErrorPending())
        return;
    u32 estimate[2] = {0, 0};
    if (b->child.Estimate(&b->child, estimate))
        return;
    if (d->exactWindow) {
        FreeResult(b->result);
        b->result = nullptr;
        if (!NewChild(node, d, nullptr))
            return;
        Evaluate(node, 0, true);
        DropChild(b);
    }
    const SearchResult_t* first = static_cast<const SearchResult_t*>(b->result);
    if (!first || SNodeErrorPending())
        return;
    // A window read over a stream cut short misses the hits past the cut
    // (they are not positioned); a count over it would miss them uncounted.
    if (first->store.elementSize != 12 || (first->windowed && !d->exactWindow)) {
        if (d->exactWindow) {
            FreeResult(b->result);  // the broadened stream is no window of hits
            b->result = nullptr;
        }
        return;
    }
    EvaluateExactly(node, d);
}

void BufferClose(SNode_t* node) {
    BufferPrivate* b = P(node);
    LocalSEState_t* c = b->context;
    if (b->hasChild) {
        b->child.Close(&b->child);
        b->child.Destroy(&b->child);
        b->hasChild = 0;
    }
    mmHandle result = b->result;
    b->result = nullptr;
    if (!result || LastErrorCode() == 1 || c->cancelled || c->countOnly) {
        FreeResult(result);
        Unstored(node);
        return;
    }
    SearchResult_t* r = static_cast<SearchResult_t*>(result);
    const u32 kind = SNodeErrorPending() ? SC_RESULT_ERROR
                     : r->windowed       ? SC_RESULT_WINDOW
                                         : SC_RESULT_COMPLETE;
    r->status = kind;
    // A broadened result of no records is exact as well (the exact answer
    // lies within it; see SECountHits) and serves every search; one made
    // exact serves only searches that make it exact, since broadened the
    // statement may find records.
    r->proximity =
        b->madeExact || c->cachedProximity == SC_PROXIMITY_EXACT ? SC_PROXIMITY_EXACT
        : r->counts[0] != 0 && (c->degraded || c->cachedProximity == SC_PROXIMITY_BROADENED)
            ? SC_PROXIMITY_BROADENED
            : SC_PROXIMITY_AS_STORED;
    r->errorCode = LastErrorCode();
    const std::string form = static_cast<const char*>(mmLock(b->text));
    const u32 id = AddToCache(c, form, result, kind);
    if (!id) {
        Unstored(node);
        return;
    }
    c->lastResultId = id;
    mmFree(b->text);
    mmFree(node->privateHandle);
    BecomeCacheNode(node, c, id);
}

// ---- a buffer node that stored nothing: its count only --------------------------------

struct UnstoredPrivate {
    LocalSEState_t* context;
};

int UnstoredEstimate(SNode_t* node, u32* estimate) {
    const LocalSEState_t* c = static_cast<UnstoredPrivate*>(node->privateData)->context;
    estimate[0] = c->counts.records;
    estimate[1] = c->counts.occurrences;
    return 1;
}
constexpr SNode_t kUnstored = {
    SNodeFreePrivate,
    SNodeEndOp,
    SNodeNoAttach,
    SNodeEndOp,
    SNodeEndOp,
    SNodeEndOp,
    SNodeEndOp,
    SNodeEndSkipTo,
    UnstoredEstimate,
    SN_BUFFER,
    {},
    {},
    0,
    nullptr,
    nullptr,
    0,
};

void Unstored(SNode_t* node) {
    BufferPrivate* b = P(node);
    LocalSEState_t* c = b->context;
    mmFree(b->text);
    mmFree(node->privateHandle);
    SNode_t fresh = kUnstored;
    fresh.privateHandle = mmAlloc(sizeof(UnstoredPrivate), MM_SINGLE, kCategory, 0);
    fresh.privateData = mmLock(fresh.privateHandle);
    static_cast<UnstoredPrivate*>(fresh.privateData)->context = c;
    SNodeSetEnd(&fresh);
    *node = fresh;
}

void BufferDestroy(SNode_t* node) {
    BufferPrivate* b = P(node);
    if (!b)
        return;
    if (b->hasChild)
        b->child.Destroy(&b->child);
    FreeResult(b->result);
    mmFree(b->text);
    mmFree(node->privateHandle);
    node->privateHandle = nullptr;
    node->privateData = nullptr;
}

int BufferEstimate(SNode_t* node, u32* estimate) {
    const LocalSEState_t* c = P(node)->context;
    estimate[0] = c->counts.records;
    estimate[1] = c->counts.occurrences;
    return 1;
}

// Before Close the buffer node reads as nothing (its child was run out).
constexpr SNode_t kBuffer = {
    BufferDestroy,
    BufferOpen,
    BufferAttach,
    BufferClose,
    SNodeEndOp,
    SNodeEndOp,
    SNodeEndOp,
    SNodeEndSkipTo,
    BufferEstimate,
    SN_BUFFER,
    {},
    {},
    0,
    nullptr,
    nullptr,
    0,
};

// ---- the bitmap node ----------------------------------------------------------------------

struct BitmapPrivate {
    LocalSEState_t* context;
    SNode_t child;
    u32 hasChild;
    mmHandle text;
};

BitmapPrivate* BP(SNode_t* node) {
    return static_cast<BitmapPrivate*>(node->privateData);
}

void BitmapDestroy(SNode_t* node) {
    BitmapPrivate* b = BP(node);
    if (!b)
        return;
    if (b->hasChild)
        b->child.Destroy(&b->child);
    mmFree(b->text);
    mmFree(node->privateHandle);
    node->privateHandle = nullptr;
    node->privateData = nullptr;
}

void BitmapOpen(SNode_t* node) {
    BitmapPrivate* b = BP(node);
    LocalSEState_t* c = b->context;
    SNode_t* child = &b->child;
    child->Open(child);
    mmHandle result = NewResult(SNODE_RESULT_BITMAP);
    SearchResult_t* r = static_cast<SearchResult_t*>(result);
    r->firstRecord = c->firstRecord;
    r->lastRecord = c->lastRecord;
    if (!LocalSEStateRecordRange(c)) {
        FreeResult(result);
        result = nullptr;
    } else {
        const u64 bits = static_cast<u64>(c->lastRecord) - c->firstRecord + 1;
        r->data =
            mmTAlloc(static_cast<u32>((bits + 7) / 8), MM_SINGLE | MM_ZEROFILL, kResultCategory, 0);
        if (!r->data) {
            SetError(ERR_SEARCH_TOO_LONG);
            FreeResult(result);
            result = nullptr;
        }
    }
    if (result) {
        u8* map = static_cast<u8*>(r->data);
        u32 records = 0, previous = SNODE_END;
        child->First(child);
        while (!SNodeAtEnd(child) && !SNodeErrorPending()) {
            const u32 record = child->current.record;
            if (record != previous && record >= r->firstRecord && record <= r->lastRecord) {
                const u32 i = record - r->firstRecord;
                map[i / 8] |= static_cast<u8>(0x80 >> (i % 8));
                ++records;
            }
            previous = record;
            child->Next(child);
        }
        r->counts[0] = r->counts[1] = records;
        r->unplaced = 1;
    }
    child->Close(child);
    child->Destroy(child);
    b->hasChild = 0;
    if (!result || SNodeErrorPending()) {
        FreeResult(result);
        mmFree(b->text);
        mmFree(node->privateHandle);
        *node = SNodeNothing(SN_BITMAP);  // reads nothing: the error stays pending
        return;
    }
    const std::string form = static_cast<const char*>(mmLock(b->text));
    const u32 id = AddToCache(c, form, result, SC_RESULT_COMPLETE);
    mmFree(b->text);
    mmFree(node->privateHandle);
    BecomeCacheNode(node, c, id);
}

constexpr SNode_t kBitmap = {
    BitmapDestroy,
    BitmapOpen,
    SNodeNoAttach,
    SNodeEndOp,
    SNodeEndOp,
    SNodeEndOp,
    SNodeEndOp,
    SNodeEndSkipTo,
    BufferEstimate,
    SN_BITMAP,
    {},
    {},
    0,
    nullptr,
    nullptr,
    0,
};

std::string FormOf(PNode_t* node) {
    return SEParseConvertString(node);
}

}  // namespace

mmHandle SNodeBufferCreate(LocalSEState_t* c, PNode_t* pnode, const SNodeLimitInfo_t* limit,
                           u32 countMode) {
    if (pnode->kind == PN_CACHE)
        return SNodeCacheCreate(c, PNodeCacheId(pnode), limit);
    c->nodeBytes += kBufferCost;
    SNode_t* node = nullptr;
    mmHandle h = SNodeAllocate(kBuffer, sizeof(BufferPrivate), &node);
    BufferPrivate* b = P(node);
    b->context = c;
    b->countMode = countMode;
    PNode_t* operand = pnode;
    u32 flag = 0;
    std::string form;
    if (pnode->kind == PN_BUFFER) {
        operand = PNodeChild(pnode, 0);
        flag = 1;
        form = FormOf(operand);
    } else {
        b->wholeStatement = 1;
        form = c->statement ? static_cast<const char*>(mmLock(c->statement)) : FormOf(pnode);
    }
    b->text = CopyText(CachedForm(form, LimitInForce(c, limit)));
    mmHandle child = SNodeCreate(c, operand, limit, flag);
    if (child) {
        SNodeTake(child, &b->child);
        b->hasChild = 1;
    } else {
        SNodeTake(SNodeAllCreate(c, SNODE_NO_TERM), &b->child);
        b->child.kind = SN_EMPTY;
        b->hasChild = 1;
    }
    return h;
}

mmHandle SNodeBitMapCreate(LocalSEState_t* c, PNode_t* pnode, const SNodeLimitInfo_t* limit) {
    SNode_t* node = nullptr;
    mmHandle h = SNodeAllocate(kBitmap, sizeof(BitmapPrivate), &node);
    BitmapPrivate* b = BP(node);
    b->context = c;
    PNode_t* operand = PNodeChild(pnode, 0);
    b->text = CopyText(CachedForm(FormOf(operand), LimitInForce(c, limit)));
    mmHandle child = SNodeCreate(c, operand, limit, 1);
    if (child) {
        SNodeTake(child, &b->child);
    } else {
        SNodeTake(SNodeAllCreate(c, SNODE_NO_TERM), &b->child);
        b->child.kind = SN_EMPTY;
    }
    b->hasChild = 1;
    return h;
}
