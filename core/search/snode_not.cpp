// NOT over its children: the first child's postings in records no other
// child has, a step at a time, a record's in one run, or the records of two
// words straight out of their decoded chunks.
//
// Where the answer is made exact afterwards (a record copy finds the words
// in the record text), a record another child matches only broadened
// (proximity over postings lacking the detail) is not excluded: the exact
// evaluation reads only the records this one keeps, and must find every
// exact hit.
// An error is set only by what the children call (a chunk's decoding, a
// read), never by their inline steps within a decoded chunk: a pending one
// is looked for on entry (mayErr) and after a record reached through a
// call, not once an excluded record. After a record run the evaluation that
// takes the runs looks for it before each record's.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/search/snode_chunk_internal.h"
#include "core/search/snode_multi_internal.h"
#include "core/search/snode_term_internal.h"

// Whether ExclusionPairStep may take the node's steps: two words, both
// read directly (so stepped and skipped inline within their decoded
// chunks), no extents to keep to and no broadened match to look for.
// Looked at on every step: a term's streams may be dropped after a call.
bool SNodeExclusionPairFits(SNodeMulti_t* m) {
    if (m->childCount != 2 || m->restrictorCount != 0 ||
        (m->context && LocalSEStateMakesExact(m->context)))
        return false;
    SNode_t* const first = m->children;
    SNode_t* const second = first + 1;
    const TermPrivate_t* t = TermOf(second);
    return first->Next == TermOneNext && TermReadsDirectly(first) && second->SkipTo == TermSkipTo &&
           TermReadsDirectly(second) && !t->extent;
}

namespace {

// Postings of an excluded record NOT steps over before it skips the rest.
constexpr u32 kStepsBeforeSkip = 8;

// ExclusionStep of two words while both stay inside their decoded chunks:
// the second word is skipped to each record of the first and the first
// passes a shared record in one search of its chunk, with none of the
// general step's looks at the children. Answers false once a child called
// out of its chunk (it may have set an error or dropped its streams): the
// general step goes on from there.
bool ExclusionPairStep(SNodeMulti_t* m, SNode_t* node, bool mayErr) {
    SNode_t* const first = m->children;
    SNode_t* const second = first + 1;
    InvertObject_t& one = TermOf(first)->one;
    InvertObject_t& other = TermOf(second)->one;
    for (;;) {
        if (SNodeAtEnd(first)) {
            SNodeMultiEnd(node);
            return true;
        }
        const u32 a = first->current.record;
        if (a != node->current.record) {
            if (mayErr && SNodeErrorPending()) {
                SNodeMultiEnd(node);
                return true;
            }
            mayErr = false;
            if (second->current.record < a) {
                if (other.record == INVERT_END ||
                    !(other.record >= a || InvertSkipInChunk(&other, a)) ||
                    other.chunk.next >= other.chunk.count) {
                    second->SkipTo(second, a, 0);
                    return false;
                }
                second->current = {other.record, SNodePosition(other.field, other.sub, other.word)};
                InvertSetPosting(&other, other.chunk.postings[other.chunk.next++]);
            }
            if (second->current.record == a) {
                if (!TermPassRecord(first, a))
                    return false;
                continue;
            }
        }
        node->current = first->current;
        node->termId = first->termId;
        TermDirectStep(first, one);
        return true;
    }
}

void ExclusionStep(SNode_t* node, bool mayErr) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->closed)
        return;
    if (SNodeExclusionPairFits(m)) {
        if (ExclusionPairStep(m, node, mayErr))
            return;
        mayErr = true;
    }
    SNode_t* first = &m->children[0];
    for (;;) {
        if (SNodeAtEnd(first)) {
            SNodeMultiEnd(node);
            return;
        }
        const u32 a = first->current.record;
        // The record the node delivers from was found kept already.
        if (a == node->current.record) {
            const SNodePosting_t posting = first->current;
            const u16 termId = first->termId;
            TermStepOrNext(first);
            if (m->restrictorCount && !SNodeInsideExtents(m, posting)) {
                mayErr = true;
                continue;
            }
            node->current = posting;
            node->termId = termId;
            return;
        }
        if (mayErr && SNodeErrorPending()) {
            SNodeMultiEnd(node);
            return;
        }
        bool excluded = false;
        bool inlineOnly = true;
        for (u32 i = 1; i < m->childCount && !excluded; ++i) {
            SNode_t* c = &m->children[i];
            if (c->current.record < a)
                inlineOnly = TermSkipToRecord(c, a) && inlineOnly;
            excluded =
                c->current.record == a &&
                !(m->context && LocalSEStateMakesExact(m->context) && SNodeMultiBroadenedAt(c, a));
        }
        if (excluded) {
            mayErr = !inlineOnly;
            if (first->Next == TermOneNext && TermReadsDirectly(first)) {
                mayErr = !TermPassRecord(first, a) || mayErr;
                continue;
            }
            // Every posting of an excluded record goes: a record's few
            // postings are stepped over, more are skipped.
            mayErr = true;
            u32 steps = 0;
            do {
                TermStepOrNext(first);
            } while (first->current.record == a && ++steps < kStepsBeforeSkip);
            if (first->current.record == a)
                first->SkipTo(first, a + 1, 0);
            continue;
        }
        const SNodePosting_t posting = first->current;
        const u16 termId = first->termId;
        TermStepOrNext(first);
        if (m->restrictorCount && !SNodeInsideExtents(m, posting)) {
            mayErr = true;
            continue;
        }
        node->current = posting;
        node->termId = termId;
        return;
    }
}

}  // namespace

void SNodeExclusionNext(SNode_t* node) {
    ExclusionStep(node, true);
}

namespace {

// The end of the list as a chunk of one posting: a child at its end shows
// it, a record no posting of another list reaches.
constexpr InvertPosting_t kEndShown = {INVERT_END, 0xFFFF, 0xFF, 0xFF};

// Whether the chunk's postings from to to are all placed (sub-unit and
// field known): four a step where SSE2 is at hand, looked at once. Every
// byte all ones and every 16-bit lane all ones is gathered: a sub-unit is
// byte 6 of a posting, a field lane 2 (bytes 4 and 5).
bool ChunkPlaced(const InvertPosting_t* from, const InvertPosting_t* to) {
    u32 unplaced = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi8(-1);
    __m128i bytes = _mm_setzero_si128();
    __m128i lanes = _mm_setzero_si128();
    for (auto steps = (to - from) / 4; steps > 0; --steps, from += 4) {
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2));
        bytes = _mm_or_si128(bytes,
                             _mm_or_si128(_mm_cmpeq_epi8(two, ones), _mm_cmpeq_epi8(next, ones)));
        lanes = _mm_or_si128(lanes,
                             _mm_or_si128(_mm_cmpeq_epi16(two, ones), _mm_cmpeq_epi16(next, ones)));
    }
    // Bytes 6 and 14: the sub-units; 4 and 12: the fields.
    unplaced |= static_cast<u32>(_mm_movemask_epi8(bytes)) & 0x4040;
    unplaced |= static_cast<u32>(_mm_movemask_epi8(lanes)) & 0x1010;
#endif
    for (; from < to; ++from)
        unplaced |= static_cast<u32>(from->sub == 0xFF || from->field == 0xFFFF);
    return unplaced == 0;
}

// How ExclusionRecords hands out the first word's postings: as run items
// of its term (ItemsOut); as a store's 8-byte elements (record, position),
// which spares the evaluation a copy of every posting (ElementsOut: a NOT
// hands out one word's postings, no term id is lost); or not at all, only
// counted (CountOut), where every one is placed (sub-unit and field known)
// so that the counts are all a caller needs: Placed looks at the node's
// posting and the chunk's passed (those of the records lost too, in the
// one loop). Last is the position of the last handed out (o past it, q
// past its chunk posting).
struct ItemsOut {
    using Item = SNodeRunItem_t;
    static Item Make(u32, u32 position, u32 termId) { return {position, termId}; }
    static void Put(Item*& o, u32, u32 position, u32 termId) { *o++ = {position, termId}; }
    static u32 Last(const Item* o, const InvertPosting_t*) { return o[-1].position; }
    static bool Placed(const InvertPosting_t*, const InvertPosting_t*, u32) { return true; }
};
struct ElementsOut {
    using Item = u64;
    static Item Make(u32 record, u32 position, u32) { return u64{position} << 32 | record; }
    static void Put(Item*& o, u32 record, u32 position, u32) { *o++ = Make(record, position, 0); }
    static u32 Last(const Item* o, const InvertPosting_t*) { return static_cast<u32>(o[-1] >> 32); }
    static bool Placed(const InvertPosting_t*, const InvertPosting_t*, u32) { return true; }
};
struct CountOut {
    using Item = SNodeRunItem_t;
    static Item Make(u32, u32 position, u32 termId) { return {position, termId}; }
    static void Put(Item*& o, u32, u32, u32) { ++o; }
    static u32 Last(const Item*, const InvertPosting_t* q) { return ChunkRunPosition(q[-1]); }
    static bool Placed(const InvertPosting_t* from, const InvertPosting_t* to, u32 position) {
        return SNodeSub(position) != 0xFF && SNodeField(position) != 0xFFFF &&
               ChunkPlaced(from, to);
    }
};

// SNodeTakeRecords of SNodeExclusionNext where SNodeExclusionPairFits and both words
// stand inside their decoded chunks (ChunkStand; the second may stand at
// its end): record after record, the first word's postings of the record
// copied straight from its chunk, then the next record of the first word
// the second lacks found in the two chunks, each word's place kept in a
// pointer and stored once at the end. The records taken are those the
// first chunk shows whole; before the next one the node takes its first
// posting, as ExclusionStep does (or ExclusionStep itself, where a chunk
// ends first). 0 when not even the node's record is shown whole (nothing
// moved). Out says how a posting is handed out (ItemsOut, ElementsOut,
// CountOut).
template <typename Out>
u32 ExclusionRecords(SNodeMulti_t* m, SNode_t* node, typename Out::Item* out, u32 capacity,
                     SNodeRecordRun_t* records, u32 maxRecords) {
    SNode_t* const a = m->children;
    SNode_t* const b = a + 1;
    InvertObject_t& oneA = TermOf(a)->one;
    InvertObject_t& oneB = TermOf(b)->one;
    const InvertPosting_t* const fromA = ChunkStand(a, oneA);
    if (!fromA)
        return 0;
    const InvertPosting_t* fromB = &kEndShown;
    const InvertPosting_t* endB = fromB + 1;
    if (!SNodeAtEnd(b)) {
        fromB = ChunkStand(b, oneB);
        if (!fromB)
            return 0;
        endB = oneB.chunk.postings + oneB.chunk.count;
    }
    const InvertPosting_t* const endA = oneA.chunk.postings + oneA.chunk.count;
    u32 record = node->current.record;
    const InvertPosting_t* qa = fromA;
    // Where out has room for the rest of the first chunk no record's
    // postings need counting first (PairAndRecords). A record that goes on
    // past the chunk is taken as far as the chunk shows it, as the last.
    const bool roomy = static_cast<u32>(endA - qa) < capacity;
    bool shownPart = !ChunkShowsEnd(endA, record);
    if (!roomy && (shownPart || static_cast<u32>(ChunkRecordEnd(qa, record) - qa) >= capacity))
        return 0;
    const u32 ta = a->termId;
    const u32 entryPosition = node->current.position;
    out[0] = Out::Make(record, entryPosition, node->termId);
    typename Out::Item* o = out + 1;
    const InvertPosting_t* qb = fromB;
    u32 k = 0;
    while (!shownPart) {
        for (; qa->record == record; ++qa)
            Out::Put(o, record, ChunkRunPosition(*qa), ta);
        records[k++] = {record, static_cast<u32>(o - out)};
        // The next record of the first word the second lacks.
        bool shown = true;
        for (;;) {
            record = qa->record;
            if (qb->record < record) {
                qb = ChunkSkip(qb + 1, endB, record);
                if (qb == endB) {
                    shown = false;
                    break;
                }
            }
            if (qb->record != record)
                break;
            if (!ChunkShowsEnd(endA, record)) {
                qa = endA;
                shown = false;
                break;
            }
            qa = ChunkRecordEnd(qa + 1, record);
        }
        if (!shown) {
            if (!Out::Placed(fromA, qa, entryPosition))
                return 0;
            ChunkStandOn(a, oneA, fromA, qa);
            ChunkStandOn(b, oneB, fromB, qb);
            ExclusionStep(node, true);
            return k;
        }
        if (k == maxRecords)
            break;
        shownPart = !ChunkShowsEnd(endA, record);
        if (!roomy && (shownPart || static_cast<u32>(ChunkRecordEnd(qa + 1, record) - qa) >
                                        capacity - static_cast<u32>(o - out))) {
            shownPart = false;
            break;
        }
    }
    if (shownPart) {
        // The node keeps the last posting handed out, the first word
        // stands on the next chunk's first, and ExclusionStep takes the
        // rest of the record.
        for (; qa != endA; ++qa)
            Out::Put(o, record, ChunkRunPosition(*qa), ta);
        records[k++] = {record, static_cast<u32>(o - out)};
        if (!Out::Placed(fromA, qa, entryPosition))
            return 0;
        ChunkStandOn(a, oneA, fromA, qa);
        ChunkStandOn(b, oneB, fromB, qb);
        node->current = {record, Out::Last(o, qa)};
        node->termId = static_cast<u16>(ta);
        ExclusionStep(node, true);
        return k;
    }
    if (!Out::Placed(fromA, qa, entryPosition))
        return 0;
    node->current = {record, ChunkRunPosition(*qa)};
    node->termId = a->termId;
    ChunkStandOn(a, oneA, fromA, qa + 1);
    ChunkStandOn(b, oneB, fromB, qb);
    return k;
}

}  // namespace

// SNodeTakeRun of SNodeExclusionNext: a record the node delivers from was found
// kept already, so the rest of it is the first child's.
u32 SNodeExclusionRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    SNode_t* const first = &m->children[0];
    const u32 record = node->current.record;
    u32 n = 0;
    out[n++] = {node->current.position, node->termId};
    if (n < capacity && first->current.record == record && first->Next == TermOneNext)
        n += TermTakeRun(first, out + n, capacity - n);
    while (n < capacity && first->current.record == record) {
        out[n++] = {first->current.position, first->termId};
        TermStepOrNext(first);
    }
    ExclusionStep(node, false);
    return n;
}

u32 SNodeExclusionRecords(SNodeMulti_t* m, SNode_t* node, SNodeRunItem_t* out, u32 capacity,
                          SNodeRecordRun_t* records, u32 maxRecords) {
    return ExclusionRecords<ItemsOut>(m, node, out, capacity, records, maxRecords);
}

u32 SNodeExclusionRecords(SNodeMulti_t* m, SNode_t* node, u64* out, u32 capacity,
                          SNodeRecordRun_t* records, u32 maxRecords) {
    return ExclusionRecords<ElementsOut>(m, node, out, capacity, records, maxRecords);
}

u32 SNodeExclusionCount(SNodeMulti_t* m, SNode_t* node, SNodeRunItem_t* room, u32 capacity,
                        SNodeRecordRun_t* records, u32 maxRecords) {
    return ExclusionRecords<CountOut>(m, node, room, capacity, records, maxRecords);
}
