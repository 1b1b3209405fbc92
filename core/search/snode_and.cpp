// AND over its children: the aligned minimum (with extents or one child),
// the record rule over two or more children, and the walks of two words
// straight out of their decoded chunks; and the zig-zag alignment by record
// (SNodeAlign) that AND and the proximity operators share.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/search/snode_chunk_internal.h"
#include "core/search/snode_multi_internal.h"
#include "core/search/snode_term_internal.h"

namespace {

u64 Key(const SNode_t& n) {
    return SNodeKey(n.current);
}

u32 Smallest(const SNodeMulti_t* m) {
    u32 best = 0;
    for (u32 i = 1; i < m->childCount; ++i) {
        if (Key(m->children[i]) < Key(m->children[best]))
            best = i;
    }
    return best;
}

u32 Largest(const SNodeMulti_t* m) {
    u32 best = 0;
    for (u32 i = 1; i < m->childCount; ++i) {
        if (Key(m->children[i]) > Key(m->children[best]))
            best = i;
    }
    return best;
}

// Delivers the child's posting as the node's and steps the child past it
// (inline while a term child's decoded chunk lasts). False when the
// posting repeats the one the node delivered last: it is dropped, and the
// caller takes the next.
inline bool TakeFrom(SNodeMulti_t* m, SNode_t* node, SNode_t* s) {
    const SNodePosting_t posting = s->current;
    const u16 termId = s->termId;
    TermStepOrNext(s);
    s->matched = 0;
    if (SNodeMultiRepeats(m, node, posting, termId))
        return false;
    node->current = posting;
    node->termId = termId;
    return true;
}

// The child whose posting the node delivers next: -1 when none is left.
// fromAlign tells that the children were aligned into a new match.
int FindCandidate(SNode_t* node, bool* fromAlign) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    *fromAlign = false;
    const u32 small = Smallest(m);
    SNode_t& s = m->children[small];
    if (SNodeAtEnd(&s))
        return -1;
    if (s.matched || m->opKind == SN_OR || m->childCount == 1 ||
        (node->current.record != SNODE_END && s.current.record == node->current.record))
        return static_cast<int>(small);
    const int p = SNodeAlign(m);
    *fromAlign = p >= 0;
    return p;
}

// SNodeAlign for two children: the one behind skips to the other's record
// until both stand in one. Answers the child with the smaller posting, or
// -1 when one reached the end.
int PairAlign(SNode_t* a, SNode_t* b) {
    if (SNodeAtEnd(a) || SNodeAtEnd(b))
        return -1;
    for (;;) {
        const u32 ra = a->current.record;
        const u32 rb = b->current.record;
        if (ra == rb)
            break;
        SNode_t* behind = ra < rb ? a : b;
        TermSkipToRecord(behind, ra < rb ? rb : ra);
        if (SNodeAtEnd(behind))
            return -1;
    }
    return Key(*b) < Key(*a) ? 1 : 0;
}

// SNodeRecordAndNext for exactly two children (the usual AND of two words):
// the same rule with the two held in registers, no scan of a child table.
// Prime puts it in place of SNodeRecordAndNext where it applies. kLookForError
// is false after a record run: the evaluation that takes the runs looks for
// a pending error before each record's, and an error ends the children's
// streams anyway.
template <bool kLookForError>
void PairAndStep(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->closed)
        return;
    SNode_t* const a = m->children;
    SNode_t* const b = a + 1;
    for (;;) {
        // The first child on the smallest posting.
        SNode_t* s = Key(*b) < Key(*a) ? b : a;
        if (SNodeAtEnd(s)) {
            SNodeMultiEnd(node);
            return;
        }
        if (!s->matched && s->current.record != node->current.record) {
            if (kLookForError && SNodeErrorPending()) {
                SNodeMultiEnd(node);
                return;
            }
            const int p = PairAlign(a, b);
            if (p < 0) {
                SNodeMultiEnd(node);
                return;
            }
            a->matched = b->matched = 1;
            s = a + p;
        }
        if (TakeFrom(m, node, s))
            return;
    }
}

}  // namespace

int SNodeAlign(SNodeMulti_t* m) {
    SNode_t* c = m->children;
    u32 x = Largest(m);
    if (SNodeAtEnd(&c[x]))
        return -1;
    for (u32 i = 0; i < m->childCount;) {
        if (c[i].current.record == c[x].current.record) {
            ++i;
            continue;
        }
        TermSkipToRecord(&c[i], c[x].current.record);
        if (SNodeAtEnd(&c[i]))
            return -1;
        x = i;
        i = 0;
    }
    return static_cast<int>(Smallest(m));
}

// ---- the aligned minimum (AND with extents or one child) ------------------------------

void SNodeAlignedNext(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->closed)
        return;
    for (;;) {
        if (SNodeErrorPending()) {
            SNodeMultiEnd(node);
            return;
        }
        bool fromAlign = false;
        const int at = FindCandidate(node, &fromAlign);
        if (at < 0) {
            SNodeMultiEnd(node);
            return;
        }
        if (fromAlign) {
            for (u32 i = 0; i < m->childCount; ++i)
                m->children[i].matched = 1;
        }
        SNode_t* c = &m->children[at];
        const SNodePosting_t posting = c->current;
        const u16 termId = c->termId;
        c->Next(c);
        c->matched = 0;
        // Outside the extents a posting never comes.
        if (SNodeMultiRepeats(m, node, posting, termId))
            continue;
        if (m->restrictorCount && !SNodeInsideExtents(m, posting))
            continue;
        node->current = posting;
        node->termId = termId;
        if (m->opKind == SN_OR)
            ++m->delivered;
        return;
    }
}

// ---- the record rule ----------------------------------------------------------------

// AND over two or more children without extents: the aligned minimum
// above with the record rule, taken with no row look-ups. Within a matched
// record every child takes part until it leaves it; a smallest child that
// has left the record last delivered means that all have, and the children
// are aligned on the next record they share (the rarest leading).
void SNodeRecordAndNext(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->closed)
        return;
    if (m->restrictorCount || m->childCount < 2) {
        SNodeAlignedNext(node);
        return;
    }
    SNode_t* const c = m->children;
    const u32 n = m->childCount;
    for (;;) {
        // The first child on the smallest posting.
        SNode_t* s = c;
        u64 smallest = Key(c[0]);
        for (u32 i = 1; i < n; ++i) {
            const u64 k = Key(c[i]);
            if (k < smallest) {
                smallest = k;
                s = &c[i];
            }
        }
        if (SNodeAtEnd(s)) {
            SNodeMultiEnd(node);
            return;
        }
        // The smallest child outside the record last delivered (none before
        // the first, which stands on the end) means that all have left it.
        if (!s->matched && s->current.record != node->current.record) {
            // A pending error is looked for once a record: it ends the
            // children's streams anyway.
            if (SNodeErrorPending()) {
                SNodeMultiEnd(node);
                return;
            }
            const int p = SNodeAlign(m);
            if (p < 0) {
                SNodeMultiEnd(node);
                return;
            }
            for (u32 i = 0; i < n; ++i)
                c[i].matched = 1;
            s = &c[p];
        }
        if (TakeFrom(m, node, s))
            return;
    }
}

void SNodePairAndNext(SNode_t* node) {
    PairAndStep<true>(node);
}

namespace {

// A term child's postings in a record, read in order straight from its
// decoded chunk without moving the child: its own posting, the decoder's,
// then the chunk's. A head holds a position with kRunReal set; kRunWhole
// once the record's postings are all read (one of a later record follows);
// kRunUnseen where the chunk (or the room) ends first, so that what
// follows is not known. The unseen head is the smallest: a merge that
// meets it stops.
constexpr u64 kRunUnseen = 0;
constexpr u64 kRunReal = u64{1} << 32;
constexpr u64 kRunWhole = u64{2} << 32;

// The head at q (the chunk's postings shown end at e) of a run in the
// record.
inline u64 ChunkRunHead(const InvertPosting_t* q, const InvertPosting_t* e, u32 record) {
    if (q >= e)
        return kRunUnseen;
    return q->record == record ? ChunkRunPosition(*q) | kRunReal : kRunWhole;
}

// A term child's run in the record: its first two heads, and the chunk's
// postings that follow them (room of them at most), from *q to *e.
inline void ChunkRunStart(SNode_t* node, u32 record, u32 room, u64* head, u64* second,
                          const InvertPosting_t** q, const InvertPosting_t** e) {
    const InvertObject_t& one = TermOf(node)->one;
    *q = one.chunk.postings + one.chunk.next;
    *e = one.chunk.postings + std::min(one.chunk.count, one.chunk.next + room);
    *head = node->current.record == record ? (node->current.position | kRunReal) : kRunWhole;
    *second =
        one.record == record ? (SNodePosition(one.field, one.sub, one.word) | kRunReal) : kRunWhole;
}

// The heads a run took: one chunk posting read on each.
inline u32 ChunkRunTaken(SNode_t* node, const InvertPosting_t* q) {
    const InvertObject_t& one = TermOf(node)->one;
    return static_cast<u32>(q - (one.chunk.postings + one.chunk.next));
}

// Whether a posting repeats the one handed out last (SNodeMultiRepeats
// within the one record).
inline bool RunRepeats(const SNodeMulti_t* m, const SNodeRunItem_t& last, u32 position,
                       u32 termId) {
    return position == last.position && (termId == last.termId || SNodeWord(position) != 0xFF ||
                                         !m->context || !m->context->keepTermIds);
}

// The rest of the record for SNodePairAndRun when both children are terms that
// read one list directly: their positions merged straight from their
// decoded chunks as far as the chunks show them (the first child's first
// among equal ones, a repeat of the posting handed out last dropped, as
// SNodePairAndNext does), both moved past what was merged. Answers the count
// handed out at out + 1 and whether the record is done; otherwise the node
// stands on the last posting handed out, for SNodePairAndNext's steps to go on
// from.
u32 PairAndRunShown(SNodeMulti_t* m, SNode_t* node, SNodeRunItem_t* out, u32 capacity, bool* done) {
    SNode_t* const a = m->children;
    SNode_t* const b = a + 1;
    const u32 record = node->current.record;
    // Each child shows at most room + 2 postings and out has room for
    // both: no look at the count is needed on the way.
    const u32 room = std::min((capacity - 1) / 2, SNODE_RUN_CAPACITY) - 2;
    u64 ha, sa, hb, sb;
    const InvertPosting_t *qa, *ea, *qb, *eb;
    ChunkRunStart(a, record, room, &ha, &sa, &qa, &ea);
    ChunkRunStart(b, record, room, &hb, &sb, &qb, &eb);
    const u32 ta = a->termId;
    const u32 tb = b->termId;
    // out[0] holds the node's posting: o[-1] is the one handed out last.
    SNodeRunItem_t* o = out + 1;
    bool whole = false;
    for (;;) {
        if (ha <= hb) {
            if (!(ha & kRunReal)) {  // unseen, or both whole
                whole = ha == kRunWhole;
                break;
            }
            const u32 position = static_cast<u32>(ha);
            if (!RunRepeats(m, o[-1], position, ta))
                *o++ = {position, ta};
            ha = sa;
            sa = ChunkRunHead(qa++, ea, record);
        } else {
            if (!(hb & kRunReal))  // unseen (below the whole first child)
                break;
            const u32 position = static_cast<u32>(hb);
            if (!RunRepeats(m, o[-1], position, tb))
                *o++ = {position, tb};
            hb = sb;
            sb = ChunkRunHead(qb++, eb, record);
        }
    }
    const u32 takenA = ChunkRunTaken(a, qa);
    const u32 takenB = ChunkRunTaken(b, qb);
    if (takenA != 0) {
        TermPassVisible(a, takenA);
        a->matched = 0;
    }
    if (takenB != 0) {
        TermPassVisible(b, takenB);
        b->matched = 0;
    }
    node->current.position = o[-1].position;
    node->termId = static_cast<u16>(o[-1].termId);
    *done = whole;
    return static_cast<u32>(o - out) - 1;
}

// PairAndStep<false> when both children stand past the node's record (a
// run took all of it; a child stepped past it holds no match): they are
// aligned into the next shared record at once, without the first look for
// the smaller one.
[[gnu::noinline]] void PairAndStepPast(const SNodeMulti_t* m, SNode_t* node) {
    SNode_t* const a = m->children;
    SNode_t* const b = a + 1;
    const int p = PairAlign(a, b);
    if (p < 0) {
        SNodeMultiEnd(node);
        return;
    }
    a->matched = b->matched = 1;
    // The shared record lies past the node's: the posting repeats none.
    SNode_t* const s = a + p;
    node->current = s->current;
    node->termId = s->termId;
    TermStepOrNext(s);
    s->matched = 0;
}

// Whether a posting of the second child repeats one of the first at the
// same position (SNodeMultiRepeats): each child's positions increase, so
// only a position both share, or the node's own posting, is met twice.
inline bool PairRepeats(const SNodeMulti_t* m, u32 position, u32 termA, u32 termB) {
    return termA == termB || SNodeWord(position) != 0xFF || !m->context || !m->context->keepTermIds;
}

// A posting of a pair's record as a run item (its term id in the high
// half: term, as u64{termId} << 32) or, where Item is u64, as a store's
// 8-byte element (record, position); and the position of one so written.
template <typename Item>
inline u64 PairItem(u32 record, u32 position, u64 term) {
    if constexpr (std::is_same_v<Item, u64>)
        return u64{position} << 32 | record;
    else
        return term | position;
}
template <typename Item>
inline u32 PairItemPosition(u64 item) {
    if constexpr (std::is_same_v<Item, u64>)
        return static_cast<u32>(item >> 32);
    else
        return static_cast<u32>(item);
}

// Hands out the positions of two children's postings in the record, read
// from their chunks from qa and qb on (each chunk holding a posting of a
// later record after the record's: a side ends where its record does, with
// no look at its chunk's end), in order, the first child's first among
// equal ones, a repeat of the posting handed out before it dropped as
// SNodePairAndNext drops it. Moves qa and qb past the record. Each is written
// as a run item of its child's term (ta, tb: the term id in the high half),
// or, where Item is u64, as a store's 8-byte element (record, position).
template <typename Item>
[[gnu::always_inline]] inline Item* ChunkMerge(const SNodeMulti_t* m, Item* o,
                                               const InvertPosting_t** qa, u64 ta,
                                               const InvertPosting_t** qb, u64 tb, u32 record) {
    static_assert(sizeof(Item) == 8, "a run item and an element are 8 bytes");
    const auto put = [&o, record](u32 position, u64 term) {
        const u64 item = PairItem<Item>(record, position, term);
        std::memcpy(o++, &item, sizeof item);
    };
    const u32 termA = static_cast<u32>(ta >> 32);
    const u32 termB = static_cast<u32>(tb >> 32);
    const InvertPosting_t* pa = *qa;
    const InvertPosting_t* pb = *qb;
    if (pa->record == record && pb->record == record) {
        u32 ka = ChunkRunPosition(*pa);
        u32 kb = ChunkRunPosition(*pb);
        for (;;) {
            if (ka < kb) {
                put(ka, ta);
                if ((++pa)->record != record)
                    break;
                ka = ChunkRunPosition(*pa);
            } else if (kb < ka) {
                put(kb, tb);
                if ((++pb)->record != record)
                    break;
                kb = ChunkRunPosition(*pb);
            } else {
                put(ka, ta);
                if (!PairRepeats(m, ka, termA, termB))
                    put(kb, tb);
                ++pa;
                ++pb;
                if (pa->record != record || pb->record != record)
                    break;
                ka = ChunkRunPosition(*pa);
                kb = ChunkRunPosition(*pb);
            }
        }
    }
    for (; pa->record == record; ++pa)
        put(ChunkRunPosition(*pa), ta);
    for (; pb->record == record; ++pb)
        put(ChunkRunPosition(*pb), tb);
    *qa = pa;
    *qb = pb;
    return o;
}

// ChunkMerge of a record whose postings go on past a chunk's end (the
// chunk's last posting lies in the record): the positions are merged up to
// where a chunk ends inside the record, the postings after it unseen, so
// that what is handed out comes before all the record's postings left.
// *last becomes the term (as ta, tb) of the last one written, if any.
template <typename Item>
Item* ChunkMergeShown(const SNodeMulti_t* m, Item* o, const InvertPosting_t** qa,
                      const InvertPosting_t* endA, u64 ta, const InvertPosting_t** qb,
                      const InvertPosting_t* endB, u64 tb, u32 record, u64* last) {
    u64 lastTerm = *last;
    const auto put = [&o, &lastTerm, record](u32 position, u64 term) {
        const u64 item = PairItem<Item>(record, position, term);
        std::memcpy(o++, &item, sizeof item);
        lastTerm = term;
    };
    const u32 termA = static_cast<u32>(ta >> 32);
    const u32 termB = static_cast<u32>(tb >> 32);
    const InvertPosting_t* pa = *qa;
    const InvertPosting_t* pb = *qb;
    while (pa != endA && pb != endB) {
        const bool inA = pa->record == record;
        const bool inB = pb->record == record;
        if (inA && inB) {
            const u32 ka = ChunkRunPosition(*pa);
            const u32 kb = ChunkRunPosition(*pb);
            if (ka <= kb)
                put(ka, ta);
            if (kb < ka || (kb == ka && !PairRepeats(m, ka, termA, termB)))
                put(kb, tb);
            pa += ka <= kb;
            pb += kb <= ka;
        } else if (inA) {
            put(ChunkRunPosition(*pa++), ta);
        } else if (inB) {
            put(ChunkRunPosition(*pb++), tb);
        } else {
            break;
        }
    }
    *qa = pa;
    *qb = pb;
    *last = lastTerm;
    return o;
}

// SNodeTakeRecords of SNodePairAndNext while both children are terms standing
// inside their decoded chunks (ChunkStand): record after record, each
// record's positions merged straight from the two chunks as SNodePairAndRun
// merges them, then the two aligned on the next record they share within
// the chunks, each child's place kept in a pointer and stored once at the
// end. The records taken are those the chunks show whole; before the next
// one the node takes its first posting, as PairAndStepPast does (or
// PairAndStepPast itself, where a chunk ends first). 0 when not even the
// node's record is shown whole (nothing moved). Item says how a posting
// is written (PairItem).
template <typename Item>
u32 PairAndRecords(SNodeMulti_t* m, SNode_t* node, Item* out, u32 capacity,
                   SNodeRecordRun_t* records, u32 maxRecords) {
    SNode_t* const a = m->children;
    SNode_t* const b = a + 1;
    InvertObject_t& oneA = TermOf(a)->one;
    InvertObject_t& oneB = TermOf(b)->one;
    const InvertPosting_t* const fromA = ChunkStand(a, oneA);
    const InvertPosting_t* const fromB = fromA ? ChunkStand(b, oneB) : nullptr;
    if (!fromB)
        return 0;
    const InvertPosting_t* const endA = oneA.chunk.postings + oneA.chunk.count;
    const InvertPosting_t* const endB = oneB.chunk.postings + oneB.chunk.count;
    u32 record = node->current.record;
    const InvertPosting_t* qa = fromA;
    const InvertPosting_t* qb = fromB;
    // Where out has room for the rest of both chunks no record's postings
    // need counting first (and once so, it stays so: what is handed out
    // leaves the chunks).
    const bool roomy = static_cast<u32>((endA - qa) + (endB - qb)) < capacity;
    // A record that goes on past a chunk is taken as far as the chunks
    // show it, as the last of the records.
    bool shownPart = !ChunkShowsEnd(endA, record) || !ChunkShowsEnd(endB, record);
    if (!roomy && (shownPart || static_cast<u32>((ChunkRecordEnd(qa, record) - qa) +
                                                 (ChunkRecordEnd(qb, record) - qb)) >= capacity))
        return 0;
    const u64 ta = u64{a->termId} << 32;
    const u64 tb = u64{b->termId} << 32;
    const u64 first = PairItem<Item>(record, node->current.position, u64{node->termId} << 32);
    std::memcpy(out, &first, sizeof first);
    Item* o = out + 1;
    // The first posting of either child may repeat the node's.
    if (qa->record == record && ChunkRunPosition(*qa) == node->current.position &&
        PairRepeats(m, node->current.position, node->termId, a->termId))
        ++qa;
    if (qb->record == record && ChunkRunPosition(*qb) == node->current.position &&
        PairRepeats(m, node->current.position, node->termId, b->termId))
        ++qb;
    u32 k = 0;
    while (!shownPart) {
        o = ChunkMerge(m, o, &qa, ta, &qb, tb, record);
        records[k++] = {record, static_cast<u32>(o - out)};
        // Both stand past the record inside their chunks: the one behind
        // skips to the other's record until both stand in one.
        u32 ra = qa->record;
        u32 rb = qb->record;
        while (ra != rb) {
            if (ra < rb) {
                qa = ChunkSkip(qa + 1, endA, rb);
                if (qa == endA)
                    break;
                ra = qa->record;
            } else {
                qb = ChunkSkip(qb + 1, endB, ra);
                if (qb == endB)
                    break;
                rb = qb->record;
            }
        }
        if (ra != rb) {
            ChunkStandOn(a, oneA, fromA, qa);
            ChunkStandOn(b, oneB, fromB, qb);
            PairAndStepPast(m, node);
            return k;
        }
        record = ra;
        if (k == maxRecords)
            break;
        shownPart = !ChunkShowsEnd(endA, record) || !ChunkShowsEnd(endB, record);
        if (!roomy && (shownPart || static_cast<u32>((ChunkRecordEnd(qa, record) - qa) +
                                                     (ChunkRecordEnd(qb, record) - qb)) >
                                        capacity - static_cast<u32>(o - out))) {
            shownPart = false;
            break;
        }
    }
    if (shownPart) {
        // The node keeps the last posting handed out, the children stand
        // on the first ones left (past a chunk's end: in the next chunk),
        // and SNodePairAndNext's steps take the rest of the record.
        u64 last = u64{node->termId} << 32;
        o = ChunkMergeShown(m, o, &qa, endA, ta, &qb, endB, tb, record, &last);
        records[k++] = {record, static_cast<u32>(o - out)};
        ChunkStandOn(a, oneA, fromA, qa);
        ChunkStandOn(b, oneB, fromB, qb);
        u64 item;
        std::memcpy(&item, o - 1, sizeof item);
        node->current = {record, PairItemPosition<Item>(item)};
        node->termId = static_cast<u16>(last >> 32);
        a->matched = b->matched = 0;
        PairAndStep<false>(node);
        return k;
    }
    // The node takes the next record's first posting (it repeats none).
    const u32 pa = ChunkRunPosition(*qa);
    const u32 pb = ChunkRunPosition(*qb);
    SNode_t* s = a;
    if (pb < pa) {
        s = b;
        node->current = {record, pb};
        ++qb;
    } else {
        node->current = {record, pa};
        ++qa;
    }
    node->termId = s->termId;
    ChunkStandOn(a, oneA, fromA, qa);
    ChunkStandOn(b, oneB, fromB, qb);
    a->matched = b->matched = 1;
    s->matched = 0;
    return k;
}

}  // namespace

// SNodeTakeRun of SNodePairAndNext: the node's posting, then the rest of the
// record from both children merged (both children stand in the record
// until they leave it: the smaller one outside it means that both have).
// The node keeps the last posting handed out, so that SNodePairAndNext goes on
// from it.
u32 SNodePairAndRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    SNode_t* const a = m->children;
    SNode_t* const b = a + 1;
    const u32 record = node->current.record;
    out[0] = {node->current.position, node->termId};
    u32 n = 1;
    if (capacity >= 5 && a->Next == TermOneNext && b->Next == TermOneNext && TermReadsDirectly(a) &&
        TermReadsDirectly(b)) {
        bool done = false;
        n += PairAndRunShown(m, node, out, capacity, &done);
        if (done) {
            PairAndStepPast(m, node);
            return n;
        }
    }
    while (n < capacity) {
        SNode_t* s = Key(*b) < Key(*a) ? b : a;
        if (s->current.record != record)
            break;
        if (TakeFrom(m, node, s))
            out[n++] = {node->current.position, node->termId};
    }
    PairAndStep<false>(node);
    return n;
}

u32 SNodePairAndRecords(SNodeMulti_t* m, SNode_t* node, SNodeRunItem_t* out, u32 capacity,
                        SNodeRecordRun_t* records, u32 maxRecords) {
    return PairAndRecords<SNodeRunItem_t>(m, node, out, capacity, records, maxRecords);
}

u32 SNodePairAndRecords(SNodeMulti_t* m, SNode_t* node, u64* out, u32 capacity,
                        SNodeRecordRun_t* records, u32 maxRecords) {
    return PairAndRecords<u64>(m, node, out, capacity, records, maxRecords);
}
