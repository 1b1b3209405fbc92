// The posting streams of term nodes.
//
// A term with one list and no inline postings reads that list directly
// (one stream). Otherwise First reads every list of at most 4096 postings
// whole (a range's lists of one posting a record, its years, up to 65536
// postings a list and 2^19 in all), in file order (the read-ahead lets one
// stream-block read serve several short lists), and merges them with the
// inline postings in the merge table into one sorted buffer (each posting
// merged once; with no long list the term then reads that buffer
// directly); longer lists stay open as decoders of their own (spin-off
// streams). The buffer and the spin-offs
// are then merged in pieces by a merger (below), which the term reads as
// its one stream: equal postings are delivered once, and a posting costs
// the logarithm of the streams, not their number (a truncation or a range
// may keep a hundred).
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/dbfiles/invbuf.h"
#include "core/runtime/error.h"
#include "core/runtime/vxfile.h"
#include "core/search/snode_term_internal.h"

namespace {

constexpr u32 kCategory = 4;
constexpr u32 kWholeListLimit = 4096;
// A range's lists of one posting a record (its years') are read whole up to
// this many postings a list and kWholeYearsTotal in all (4 MB of pairs, and
// as much again merged: the default 8 MB budget of managed memory): the
// lists are merged once by placing them (snode_merge.cpp), not posting by
// posting in pieces.
constexpr u32 kWholeYearLimit = 65536;
constexpr u64 kWholeYearsTotal = 1u << 19;
constexpr u32 kSpinOffBuffer = 0x4000;
constexpr u32 kMergedBuffers = 1;
constexpr u32 kReadsPerReport = 15;
constexpr u32 kStreamDefault = 8192;

u64 Key(const InvertObject_t& s) {
    return InvertCurrentKey(&s);
}

u32 PositionOf(const InvertObject_t& s) {
    return SNodePosition(s.field, s.sub, s.word);
}

InvertAccessObject_t* AccessOf(const TermPrivate_t* t) {
    return t->context->invertAccess
               ? static_cast<InvertAccessObject_t*>(mmLock(t->context->invertAccess))
               : nullptr;
}

// A handle is its block's address (mm.h): the streams are read through it
// without a call each.
InvertObject_t* Streams(TermPrivate_t* t) {
    return static_cast<InvertObject_t*>(t->streams);
}

const TermSource_t* Sources(const TermPrivate_t* t) {
    return static_cast<const TermSource_t*>(mmLock(t->sources));
}

u32 StreamBlock() {
    const u32 s = VXFileGetStreamSize();
    return s ? s : kStreamDefault;
}

// A decoder over a source's list, created with the given buffer and access
// word; false with the decoder on the end marker (to be destroyed) when it
// cannot be read.
bool OpenDecoder(TermPrivate_t* t, const TermSource_t& s, InvertObject_t* out, u32 readAhead,
                 u32 buffer, u32 accessWord, u16 termId) {
    InvertAccessObject_t* access = AccessOf(t);
    if (!access) {
        std::memset(out, 0, sizeof *out);
        return false;
    }
    access->CreateDecoder(access, out, termId, s.offset, readAhead, s.field, TermRanges(t),
                          t->limit.rangeCount, buffer, accessWord);
    InvertExpectCounts(out, s.records, s.postings, s.field != DC_ALL_FIELDS);
    ++MergeStatsForTests().decoders;
    return !SNodeErrorPending();
}

// Reads a whole list into sorted pairs for the merge table.
bool ReadWhole(TermPrivate_t* t, const TermSource_t& s, u32 readAhead, u16 termId) {
    const u32 block = StreamBlock();
    const u32 access = s.postings < (block > 2048 ? (block - 2048) / 8 : 0) ? 1 : 0x8001;
    InvertObject_t decoder;
    const bool opened = OpenDecoder(t, s, &decoder, readAhead, s.estimate, access, termId);
    mmHandle pairs = nullptr;
    u32 count = 0;
    // One place more than the entry claims: a read that does not fill the
    // block ends the list, without a look past it.
    u32 capacity = s.postings ? std::min(s.postings, kWholeYearLimit) + 1 : 16;
    if (opened) {
        pairs =
            mmTAlloc(capacity * static_cast<u32>(sizeof(InvertPosting_t)), MM_SINGLE, kCategory, 0);
        if (!pairs)
            SetError(ERR_SEARCH_TOO_LONG);
    }
    while (pairs && !SNodeErrorPending()) {
        InvertPosting_t* p = static_cast<InvertPosting_t*>(mmLock(pairs));
        const u32 got = decoder.Read(&decoder, p + count, capacity - count);
        count += got;
        if (count < capacity || decoder.record == INVERT_END)
            break;
        // The entry claimed fewer postings than the list holds.
        mmHandle bigger = mmTAlloc(capacity * 2 * static_cast<u32>(sizeof(InvertPosting_t)),
                                   MM_SINGLE, kCategory, 0);
        if (!bigger) {
            SetError(ERR_SEARCH_TOO_LONG);
            break;
        }
        std::memcpy(bigger, pairs, capacity * sizeof(InvertPosting_t));
        mmFree(pairs);
        pairs = bigger;
        capacity *= 2;
    }
    if (decoder.Destroy)
        decoder.Destroy(&decoder);
    if (SNodeErrorPending()) {
        mmFree(pairs);
        return false;
    }
    MergeAddHandle(pairs, count);
    ++MergeStatsForTests().wholeLists;
    return true;
}

// How far beyond this list the next lists of the term lie within one stream
// block (one read then serves them all).
u32 ReadAhead(const TermPrivate_t* t, u32 i) {
    const TermSource_t* s = Sources(t);
    const u32 block = StreamBlock();
    u32 ahead = 0;
    for (u32 j = i + 1; j < t->sourceCount; ++j) {
        const u32 d = s[j].offset - s[i].offset;
        if (d >= block)
            break;
        ahead = d;
    }
    return ahead ? ahead : block;
}

bool AddStream(TermPrivate_t* t, u32* capacity) {
    const u32 need = t->streamCount + 1;
    if (need <= *capacity)
        return true;
    const u32 grown = std::max(need, *capacity * 2);
    mmHandle bigger = mmTAlloc(grown * static_cast<u32>(sizeof(InvertObject_t)),
                               MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    if (!bigger) {
        SetError(ERR_SEARCH_TOO_LONG);
        return false;
    }
    if (t->streams) {
        std::memcpy(bigger, t->streams, t->streamCount * sizeof(InvertObject_t));
        mmFree(t->streams);
    }
    t->streams = bigger;
    *capacity = grown;
    return true;
}

// Opens a long list as a stream of its own.
bool SpinOff(TermPrivate_t* t, const TermSource_t& s, u32* capacity, u16 termId) {
    if (mmNBytes(0x301) + 136 < 4096 || mmNBytes(0x303) < 8192) {
        SetError(ERR_SEARCH_TOO_LONG);
        return false;
    }
    if (!AddStream(t, capacity))
        return false;
    InvertObject_t* d = &Streams(t)[t->streamCount++];
    const bool opened = OpenDecoder(t, s, d, 0, kSpinOffBuffer, 1, termId);
    ++MergeStatsForTests().spinOffs;
    if (opened)
        d->Next(d);
    return opened;
}

// Whether a long list is a year's that a range reads whole: one posting a
// record, within kWholeYearLimit.
bool WholeYear(const TermPrivate_t* t, const TermSource_t& s) {
    return t->range && s.records == s.postings && s.postings <= kWholeYearLimit;
}

// Whether the term reads its long years' lists whole: they hold at most
// kWholeYearsTotal postings in all.
bool ReadsYearsWhole(const TermPrivate_t* t) {
    u64 total = 0;
    for (u32 i = 0; i < t->sourceCount; ++i) {
        const TermSource_t& s = Sources(t)[i];
        if (s.postings > kWholeListLimit && WholeYear(t, s))
            total += s.postings;
    }
    return total <= kWholeYearsTotal;
}

// The merge of several lists (see the top of the file). False on an error.
bool StartMerged(SNode_t* node, TermPrivate_t* t) {
    if (!MergeStart())
        return false;
    if (t->pairCount) {
        const u32 bytes = t->pairCount * static_cast<u32>(sizeof(InvertPosting_t));
        mmHandle copy = mmTAlloc(bytes, MM_SINGLE, kCategory, 0);
        if (!copy) {
            SetError(ERR_SEARCH_TOO_LONG);
            MergeAbort();
            return false;
        }
        std::memcpy(copy, mmLock(t->pairs), bytes);
        MergeAddHandle(copy, t->pairCount);
    }
    u32 capacity = 0;
    const bool years = t->range && ReadsYearsWhole(t);
    u32 reads = VXFileNativeReadCount();
    for (u32 i = 0; i < t->sourceCount && !SNodeErrorPending(); ++i) {
        const TermSource_t s = Sources(t)[i];
        const bool whole = s.postings <= kWholeListLimit || (years && WholeYear(t, s));
        const bool ok = whole ? ReadWhole(t, s, ReadAhead(t, i), node->termId)
                              : SpinOff(t, s, &capacity, node->termId);
        if (!ok)
            break;
        if (VXFileNativeReadCount() - reads >= kReadsPerReport) {
            reads = VXFileNativeReadCount();
            LocalSEStateLookupProgress(t->context);
        }
    }
    if (SNodeErrorPending()) {
        MergeAbort();
        return false;
    }
    MergeOutput_t merged[kMergedBuffers];
    u32 n = 0;
    MergeFinish(merged, kMergedBuffers, &n);
    for (u32 i = 0; i < n; ++i) {
        if (SNodeErrorPending() || !AddStream(t, &capacity)) {
            for (u32 k = i; k < n; ++k)
                mmFree(merged[k].pairs);
            return false;
        }
        InvertObject_t* b = &Streams(t)[t->streamCount++];
        InvbufHandlePtrCreate(b, merged[i].pairs, merged[i].count, node->termId, nullptr);
        b->Next(b);
    }
    return !SNodeErrorPending();
}

// ---- the merger: several streams as one list ----------------------------
//
// A term of several streams reads them through one record with the shape of
// a decoder, whose chunk is a piece of their merge: the term (and the
// operators stepping it inline) then take each posting as from one list,
// and the merge runs in a tight loop over a tournament of the streams by
// their current keys (one comparison a level of it, the streams' indices
// moved, not the streams). Pieces start small after a skip, so that an
// operand skipped far merges little it does not deliver, and grow while the
// term is stepped.

constexpr u32 kPieceFirst = 4;
constexpr u32 kPieceMost = 1024;

// A match of the tournament: its loser and the loser's key, kept together
// so that replaying a match reads one place.
struct MergerMatch {
    u64 key;
    u32 stream;
    u32 unused;
};

struct MergerState {
    InvertObject_t* streams;  // the handle of the streams, owned
    u32 k;
    u32 winner;  // the stream with the smallest key
    u64 winnerKey;
    u32 piece;             // postings the next refill merges
    u64 last;              // the key merged last: equal postings are merged once
    MergerMatch* matches;  // [1, k)
    u32* scratch;          // 2k: the winners while the matches are played
    u64* scratchKeys;      // 2k: their keys
    InvertPosting_t* out;  // kPieceMost postings: the chunk
};

MergerState* MergerOf(InvertObject_t* m) {
    return static_cast<MergerState*>(m->privateData);
}

// Plays every match again (after the streams were created or skipped).
void MergerPlay(MergerState* st) {
    const u32 k = st->k;
    u32* win = st->scratch;
    u64* winKey = st->scratchKeys;
    for (u32 i = 0; i < k; ++i) {
        win[k + i] = i;
        winKey[k + i] = Key(st->streams[i]);
    }
    for (u32 node = k - 1; node >= 1; --node) {
        const u32 a = 2 * node, b = 2 * node + 1;
        const bool aWins = winKey[a] <= winKey[b];
        const u32 w = aWins ? a : b, l = aWins ? b : a;
        win[node] = win[w];
        winKey[node] = winKey[w];
        st->matches[node] = MergerMatch{winKey[l], win[l], 0};
    }
    st->winner = win[1];
    st->winnerKey = winKey[1];
}

// Merges up to n postings into the chunk's buffer; answers how many.
u32 MergerFill(MergerState* st, u32 n) {
    InvertObject_t* const s = st->streams;
    MergerMatch* const matches = st->matches;
    InvertPosting_t* const out = st->out;
    const u32 k = st->k;
    u32 w = st->winner;
    u64 wk = st->winnerKey;
    u64 last = st->last;
    u32 got = 0;
    while (got < n && static_cast<u32>(wk >> 32) != INVERT_END) {
        if (wk != last) {
            last = wk;
            out[got++] = {s[w].record, s[w].field, s[w].sub, s[w].word};
        }
        InvertStep(&s[w]);
        wk = Key(s[w]);
        for (u32 node = (w + k) >> 1; node; node >>= 1) {
            MergerMatch& m = matches[node];
            if (m.key < wk) {
                std::swap(m.key, wk);
                std::swap(m.stream, w);
            }
        }
    }
    st->winner = w;
    st->winnerKey = wk;
    st->last = last;
    return got;
}

// Merges the next piece and stands on its first posting, or on the end.
void MergerRefill(InvertObject_t* m, MergerState* st) {
    const u32 got = MergerFill(st, st->piece);
    m->chunk = {st->out, 0, got};
    if (got == 0) {
        InvertSetPosting(m, InvertPosting_t{INVERT_END, 0xFFFF, 0xFF, 0xFF});
        return;
    }
    InvertSetPosting(m, st->out[0]);
    m->chunk.next = 1;
}

void MergerNext(InvertObject_t* m) {
    if (m->record == INVERT_END)
        return;
    if (m->chunk.next < m->chunk.count) {
        InvertSetPosting(m, m->chunk.postings[m->chunk.next++]);
        return;
    }
    MergerState* st = MergerOf(m);
    MergerRefill(m, st);
    st->piece = std::min(st->piece * 2, kPieceMost);
}

void MergerSkipTo(InvertObject_t* m, u32 record, u32 field) {
    if (m->record == INVERT_END)
        return;
    if (m->record < record && !InvertSkipInChunk(m, record)) {
        // The piece is spent: the streams behind the record skip, and the
        // merge starts again from them.
        MergerState* st = MergerOf(m);
        for (u32 i = 0; i < st->k; ++i) {
            InvertObject_t& s = st->streams[i];
            if (s.record < record)
                s.SkipTo(&s, record, field);
        }
        MergerPlay(st);
        st->piece = kPieceFirst;
        MergerRefill(m, st);
    }
    while (m->record == record && m->field < field)
        MergerNext(m);
}

void MergerDestroy(InvertObject_t* m) {
    MergerState* st = MergerOf(m);
    if (st) {
        for (u32 i = 0; i < st->k; ++i) {
            if (st->streams[i].Destroy)
                st->streams[i].Destroy(&st->streams[i]);
        }
        mmFree(st->streams);
    }
    mmFree(m->privateHandle);
    m->privateHandle = nullptr;
    m->privateData = nullptr;
    m->chunk = {};
}

// Hands the term's streams (two or more) over to a merger, which becomes
// the term's one stream, standing on its first posting. False on an error
// (the streams stay the term's, to be dropped).
bool StartMerger(SNode_t* node, TermPrivate_t* t) {
    const u32 k = t->streamCount;
    const u32 bytes = static_cast<u32>(sizeof(MergerState)) +
                      k * static_cast<u32>(sizeof(MergerMatch)) + 2 * k * 12 +
                      kPieceMost * static_cast<u32>(sizeof(InvertPosting_t)) + 8;
    mmHandle h = mmTAlloc(bytes, MM_SINGLE, kCategory, 0);
    if (!h) {
        SetError(ERR_SEARCH_TOO_LONG);
        return false;
    }
    auto* base = static_cast<unsigned char*>(h);
    auto* st = reinterpret_cast<MergerState*>(base);
    unsigned char* at = base + sizeof(MergerState);
    at += (8 - reinterpret_cast<uintptr_t>(at) % 8) % 8;
    st->matches = reinterpret_cast<MergerMatch*>(at);
    st->out = reinterpret_cast<InvertPosting_t*>(at + k * sizeof(MergerMatch));
    st->scratchKeys = reinterpret_cast<u64*>(st->out + kPieceMost);
    st->scratch = reinterpret_cast<u32*>(st->scratchKeys + 2 * k);
    st->streams = Streams(t);
    st->k = k;
    st->piece = kPieceFirst;
    st->last = INVERT_END_KEY;
    MergerPlay(st);
    t->streams = nullptr;
    t->streamCount = 0;
    InvertObject_t& m = t->one;
    std::memset(&m, 0, sizeof m);
    m.Destroy = MergerDestroy;
    m.Next = MergerNext;
    m.SkipTo = MergerSkipTo;
    m.callerValue = node->termId;
    m.privateHandle = h;
    m.privateData = st;
    m.chunk = {st->out, 0, 0};
    MergerNext(&m);
    return true;
}

void OneNext(SNode_t* node, TermPrivate_t* t) {
    // A pending error ends the stream. Within a decoded chunk the decoder
    // has checked for one already and every parent checks on each step: the
    // node asks only between chunks.
    const InvertChunk_t& c = t->one.chunk;
    const bool inChunk = c.next < c.count;
    if (t->one.record == INVERT_END || (!inChunk && SNodeErrorPending())) {
        t->closed = 1;
        SNodeSetEnd(node);
        return;
    }
    node->current = {t->one.record, PositionOf(t->one)};
    InvertStep(&t->one);
}

// One step of the node's stream (whatever the mode).
void Step(SNode_t* node, TermPrivate_t* t) {
    if (t->mode == kTermOne)
        OneNext(node, t);
    else
        SNodeSetEnd(node);
}

// A field extent delivers one element per step: its start as the current
// posting, its end as the saved one; with a path prefix only elements inside
// an element of the prefix.
void ExtentStep(SNode_t* node, TermPrivate_t* t) {
    for (;;) {
        Step(node, t);
        if (SNodeAtEnd(node))
            return;
        const SNodePosting_t start = node->current;
        Step(node, t);
        const SNodePosting_t end = node->current;
        node->current = start;
        node->saved = end;
        if (!t->hasPrefix)
            return;
        SNode_t* p = &t->prefix;
        while (!SNodeAtEnd(p) && SNodeKey(p->saved) < SNodeKey(end))
            p->Next(p);
        if (SNodeAtEnd(p)) {
            SNodeSetEnd(node);
            return;
        }
        if (SNodeKey(p->current) <= SNodeKey(start))
            return;
    }
}

}  // namespace

void TermDropStreams(TermPrivate_t* t) {
    if (t->mode == kTermOne && t->one.Destroy)
        t->one.Destroy(&t->one);
    std::memset(&t->one, 0, sizeof t->one);
    InvertObject_t* s = Streams(t);
    for (u32 i = 0; i < t->streamCount; ++i) {
        if (s[i].Destroy)
            s[i].Destroy(&s[i]);
    }
    mmFree(t->streams);
    t->streams = nullptr;
    t->streamCount = 0;
    mmFree(t->heap);
    t->heap = nullptr;
    t->heapCount = 0;
    if (t->mode == kTermOne || t->mode == kTermMerged)
        t->mode = kTermGathered;
}

void TermFirst(SNode_t* node) {
    TermPrivate_t* t = TermOf(node);
    TermDropStreams(t);
    SNodeSetEnd(node);
    if (t->closed || t->mode != kTermGathered || (t->sourceCount == 0 && t->pairCount == 0) ||
        SNodeErrorPending()) {
        t->closed = 1;
        return;
    }
    u32 granted = 0;
    if (t->ticket && t->context->bank)
        granted = MemoryBankReceive(t->context->bank, t->ticket);
    t->ticket = 0;
    if (t->sourceCount == 1 && t->pairCount == 0) {
        const TermSource_t s = Sources(t)[0];
        const u32 access = t->context->hasWindow ? 2 : 0;
        t->mode = kTermOne;
        if (!OpenDecoder(t, s, &t->one, 0, granted ? granted : s.estimate, access, node->termId)) {
            TermDropStreams(t);
            t->closed = 1;
            return;
        }
        t->one.Next(&t->one);
    } else {
        t->mode = kTermMerged;
        if (!StartMerged(node, t)) {
            TermDropStreams(t);
            t->closed = 1;
            SNodeSetEnd(node);
            return;
        }
        if (t->streamCount == 1) {
            // One stream in all: read it directly.
            t->one = Streams(t)[0];
            mmFree(t->streams);
            t->streams = nullptr;
            t->streamCount = 0;
        } else if (!StartMerger(node, t)) {
            TermDropStreams(t);
            t->closed = 1;
            SNodeSetEnd(node);
            return;
        }
        t->mode = kTermOne;
    }
    if (t->hasPrefix)
        t->prefix.First(&t->prefix);
    // A node without extents takes its steps without the mode's look-ups.
    node->Next = t->extent || t->mode != kTermOne ? TermNext : TermOneNext;
    TermNext(node);
}

namespace {

// TermOneNext past the decoded chunk (or with the streams dropped since
// First), out of line, so that the usual step calls nothing.
[[gnu::noinline]] void OneNextBeyondChunk(SNode_t* node) {
    TermPrivate_t* t = TermOf(node);
    if (t->mode == kTermOne && !t->closed)
        OneNext(node, t);
    else
        TermNext(node);  // the streams were dropped since First
}

}  // namespace

void TermOneNext(SNode_t* node) {
    TermPrivate_t* t = TermOf(node);
    InvertObject_t& one = t->one;
    // Mostly the decoded chunk holds the next posting: the step is taken
    // there, as TermStepOrNext takes it inline.
    if (one.chunk.next < one.chunk.count && one.record != INVERT_END && t->mode == kTermOne &&
        !t->closed) {
        node->current = {one.record, PositionOf(one)};
        InvertSetPosting(&one, one.chunk.postings[one.chunk.next++]);
        return;
    }
    OneNextBeyondChunk(node);
}

void TermNext(SNode_t* node) {
    TermPrivate_t* t = TermOf(node);
    if (t->closed)
        return;
    if (t->extent)
        ExtentStep(node, t);
    else
        Step(node, t);
}

void TermSkipTo(SNode_t* node, u32 record, u32 field) {
    TermPrivate_t* t = TermOf(node);
    if (t->closed || SNodeAtEnd(node))
        return;
    const u64 target = static_cast<u64>(record) << 32 | static_cast<u64>(field & 0xFFFF) << 16;
    // An extent stands until its end has passed the target.
    const SNodePosting_t& at = t->extent ? node->saved : node->current;
    if (SNodeKey(at) >= target)
        return;
    if (t->extent) {
        // Elements come in pairs: stepped, never skipped into.
        do {
            TermNext(node);
        } while (!SNodeAtEnd(node) && SNodeKey(node->saved) < target);
        return;
    }
    if (t->mode == kTermOne) {
        // A target in the decoded chunk is reached inline, without a call
        // into the decoder (AND's and NOT's operands mostly ask for the
        // next record or the rest of this one).
        InvertObject_t* s = &t->one;
        if (s->record < record && !InvertSkipInChunk(s, record))
            s->SkipTo(s, record, field);
        while (s->record == record && s->field < field)
            InvertStep(s);
        // The decoder stands on the first posting at or after the target:
        // the node takes it.
        OneNext(node, t);
        return;
    }
    do {
        node->Next(node);
    } while (!SNodeAtEnd(node) && SNodeKey(node->current) < target);
}
