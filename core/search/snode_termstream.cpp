// The posting streams of term nodes.
//
// A term with one list and no inline postings reads that list directly
// (one stream). Otherwise First reads every list of at most 4096 postings
// whole, in file order (the read-ahead lets one stream-block read serve
// several short lists), and merges them with the inline postings in the
// merge table into one sorted buffer (each posting merged once; with no long
// list the term then reads that buffer directly); longer lists stay open as
// decoders of their own (spin-off streams). Next is then a k-way merge of
// the buffers and spin-offs that delivers equal postings once, over a heap
// of the streams by their current keys: a step costs the logarithm of the
// streams, not their number (a truncation or a range may keep a hundred).
#include <algorithm>
#include <cstring>

#include "core/dbfiles/invbuf.h"
#include "core/runtime/error.h"
#include "core/runtime/vxfile.h"
#include "core/search/snode_term_internal.h"

namespace {

constexpr u32 kCategory = 4;
constexpr u32 kWholeListLimit = 4096;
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

// A handle is its block's address (mm.h): the merge's steps read the
// streams and the heap through it without a call each.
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
    InvertExpectRecords(out, s.records);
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
    u32 capacity = s.postings ? std::min(s.postings, kWholeListLimit) : 16;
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
    u32 reads = VXFileNativeReadCount();
    for (u32 i = 0; i < t->sourceCount && !SNodeErrorPending(); ++i) {
        const TermSource_t s = Sources(t)[i];
        const bool ok = s.postings > kWholeListLimit
                            ? SpinOff(t, s, &capacity, node->termId)
                            : ReadWhole(t, s, ReadAhead(t, i), node->termId);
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

TermHeapItem_t* Heap(TermPrivate_t* t) {
    return static_cast<TermHeapItem_t*>(t->heap);
}

void SiftDown(TermHeapItem_t* h, u32 n, u32 i) {
    const TermHeapItem_t item = h[i];
    for (;;) {
        u32 child = 2 * i + 1;
        if (child >= n)
            break;
        if (child + 1 < n && h[child + 1].key < h[child].key)
            ++child;
        if (h[child].key >= item.key)
            break;
        h[i] = h[child];
        i = child;
    }
    h[i] = item;
}

// Puts every stream not at its end into the heap. False on an error.
bool BuildHeap(TermPrivate_t* t) {
    if (!t->heap) {
        const u32 bytes = std::max(t->streamCount, 1u) * static_cast<u32>(sizeof(TermHeapItem_t));
        t->heap = mmTAlloc(bytes, MM_SINGLE, kCategory, 0);
        if (!t->heap) {
            SetError(ERR_SEARCH_TOO_LONG);
            return false;
        }
    }
    InvertObject_t* s = Streams(t);
    TermHeapItem_t* h = Heap(t);
    u32 n = 0;
    for (u32 i = 0; i < t->streamCount; ++i) {
        if (s[i].record != INVERT_END)
            h[n++] = TermHeapItem_t{Key(s[i]), i, 0};
    }
    t->heapCount = n;
    for (u32 i = n / 2; i-- > 0;)
        SiftDown(h, n, i);
    return true;
}

// The top stream has moved: it takes its new key's place in the heap, or
// leaves the heap at its end.
__attribute__((always_inline)) inline void TopMoved(TermPrivate_t* t, TermHeapItem_t* h,
                                                    const InvertObject_t& top) {
    const u32 n = t->heapCount;
    if (top.record == INVERT_END) {
        h[0] = h[--t->heapCount];
        SiftDown(h, t->heapCount, 0);
        return;
    }
    const u64 key = Key(top);
    h[0].key = key;
    // Mostly the top stream stays on top (the rest of its record comes
    // before the other streams' postings): two comparisons, no sift.
    if ((n < 2 || key <= h[1].key) && (n < 3 || key <= h[2].key))
        return;
    SiftDown(h, n, 0);
}

// Takes the smallest posting of the streams (the top of the heap); every
// stream standing on it steps on.
void MergedNext(SNode_t* node, TermPrivate_t* t) {
    if (t->heapCount == 0) {
        t->closed = 1;
        SNodeSetEnd(node);
        return;
    }
    InvertObject_t* s = Streams(t);
    TermHeapItem_t* h = Heap(t);
    // A pending error ends the stream. As for one stream, the node asks
    // only when the top stream has spent its decoded chunk: within it the
    // decoder has checked already, and every parent checks once a record.
    const InvertChunk_t& chunk = s[h[0].stream].chunk;
    if (chunk.next >= chunk.count && SNodeErrorPending()) {
        t->closed = 1;
        SNodeSetEnd(node);
        return;
    }
    const u64 key = h[0].key;
    const u32 record = s[h[0].stream].record;
    node->current = {record, PositionOf(s[h[0].stream])};
    while (t->heapCount && h[0].key == key) {
        InvertObject_t& top = s[h[0].stream];
        do {
            InvertStep(&top);
        } while (top.record == record && Key(top) <= key);
        TopMoved(t, h, top);
    }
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
    else if (t->mode == kTermMerged)
        MergedNext(node, t);
    else
        SNodeSetEnd(node);
}

// Next of a node merging several streams (mode 2, no extent): what First
// sets as the node's Next then, without the mode's look-ups.
void MergedOnlyNext(SNode_t* node) {
    TermPrivate_t* t = TermOf(node);
    if (t->mode == kTermMerged && !t->closed)
        MergedNext(node, t);
    else
        TermNext(node);  // the streams were dropped since First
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
            t->mode = kTermOne;
        } else if (!BuildHeap(t)) {
            TermDropStreams(t);
            t->closed = 1;
            SNodeSetEnd(node);
            return;
        }
    }
    if (t->hasPrefix)
        t->prefix.First(&t->prefix);
    // A node without extents takes its steps without the mode's look-ups.
    node->Next = t->extent                ? TermNext
                 : t->mode == kTermOne    ? TermOneNext
                 : t->mode == kTermMerged ? MergedOnlyNext
                                          : TermNext;
    TermNext(node);
}

void TermOneNext(SNode_t* node) {
    TermPrivate_t* t = TermOf(node);
    if (t->mode == kTermOne && !t->closed)
        OneNext(node, t);
    else
        TermNext(node);  // the streams were dropped since First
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
    if (t->mode == kTermMerged) {
        // Only the streams behind the target move, each from the top in turn.
        InvertObject_t* s = Streams(t);
        TermHeapItem_t* h = Heap(t);
        while (t->heapCount && h[0].key < target) {
            InvertObject_t& top = s[h[0].stream];
            top.SkipTo(&top, record, field);
            while (top.record == record && top.field < field)
                InvertStep(&top);
            TopMoved(t, h, top);
        }
    }
    do {
        node->Next(node);
    } while (!SNodeAtEnd(node) && SNodeKey(node->current) < target);
}
