// Operator nodes: OR, NOT, AND, FNEAR, SNEAR, WNEAR(n), WSEQ(n) over their
// child nodes.
//
// Every operator delivers each posting of its children that takes part in
// a match (so that every hit word can be lit), once, in posting order. AND
// and the proximity operators share one zig-zag alignment by record
// (SNodeAlign): children in a record before the one of the child standing
// furthest ahead are skipped forward to it, until all agree; the proximity
// operators then take the record whole (snode_prox.cpp). A per-kind row
// picks the Next and Estimate operations and the shift of the estimate.
//
// A child whose postings lack the detail the operator needs (a bitmap list
// has no fields, a stop word no positions at all) lowers the operator to
// the level the child can take part in; when at least two children have the
// detail, they move into a new operator of the old kind, which becomes one
// child of the lowered one (FNEAR over a bitmap acts as AND; a phrase with a
// stop word becomes AND of the stop word and WNEAR of the other words).
// Such a lowering sets the search's degraded-proximity flag. That looks
// at the children's first postings only: a child merging several lists (a
// truncation, an OR) may come to records it knows only from a bitmap later
// on, and the operators that need positions take such a record at the
// level its postings have (snode_prox.cpp).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/search/snode_multi_internal.h"
#include "core/search/snode_probe.h"
#include "core/search/snode_term_internal.h"

namespace {

constexpr u32 kCategory = 4;
// Postings of an excluded record NOT steps over before it skips the rest.
constexpr u32 kStepsBeforeSkip = 8;

using NextFn = void (*)(SNode_t*);
using EstimateFn = int (*)(SNode_t*, u32*);

void AlignedNext(SNode_t* node);
void OrNext(SNode_t* node);
void RecordAndNext(SNode_t* node);
void PairAndNext(SNode_t* node);
void ExclusionNext(SNode_t* node);
int SumEstimate(SNode_t* node, u32* estimate);
int HalfEstimate(SNode_t* node, u32* estimate);
int MinimumEstimate(SNode_t* node, u32* estimate);

struct Row {
    NextFn next;
    EstimateFn estimate;
    u32 shift;
};

const Row kRows[7] = {
    {OrNext, SumEstimate, 0},                  // OR
    {ExclusionNext, HalfEstimate, 0},          // NOT
    {RecordAndNext, MinimumEstimate, 3},       // AND
    {SNodeProximityNext, MinimumEstimate, 4},  // FNEAR
    {SNodeProximityNext, MinimumEstimate, 5},  // SNEAR
    {SNodeProximityNext, MinimumEstimate, 6},  // WNEAR(n)
    {SNodeProximityNext, MinimumEstimate, 5},  // WSEQ(n)
};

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

// ---- the aligned minimum (AND with extents or one child) ------------------------------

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

void AlignedNext(SNode_t* node) {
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

// ---- the merge of OR ---------------------------------------------------------------------

// OR's order of its leaves: each leaf's index with the key of its current
// posting, so that a step compares keys held side by side instead of
// reading them out of the leaf records. The lower index comes first among
// equal keys, as a scan from the first leaf finds them. Up to
// kScannedLeaves leaves the order holds every leaf in index order (an
// ended one on the end key) and a step scans it for the smallest, cheaper
// than a heap's upkeep for so few; more leaves make a heap of those not at
// their end, the smallest posting on top.
constexpr u32 kScannedLeaves = 8;

bool Scanned(const SNodeMulti_t* m) {
    return m->leafCount <= kScannedLeaves;
}

bool ComesBefore(const SNodeOrderItem_t& a, const SNodeOrderItem_t& b) {
    return a.key < b.key || (a.key == b.key && a.child < b.child);
}

void SiftDown(SNodeOrderItem_t* h, u32 n, u32 i) {
    const SNodeOrderItem_t item = h[i];
    for (;;) {
        u32 child = 2 * i + 1;
        if (child >= n)
            break;
        if (child + 1 < n && ComesBefore(h[child + 1], h[child]))
            ++child;
        if (!ComesBefore(h[child], item))
            break;
        h[i] = h[child];
        i = child;
    }
    h[i] = item;
}

// Whether the top of the heap still comes before both its children.
inline bool StaysOnTop(const SNodeOrderItem_t* h, u32 n) {
    return (n < 2 || ComesBefore(h[0], h[1])) && (n < 3 || ComesBefore(h[0], h[2]));
}

// Whether a leaf has a posting left; *entry is then the order's entry of
// the leaf with the smallest one.
inline bool OrSmallest(const SNodeMulti_t* m, u32* entry) {
    const SNodeOrderItem_t* const o = m->order;
    if (!Scanned(m)) {
        *entry = 0;
        return m->orderCount != 0;
    }
    u32 best = 0;
    u64 key = o[0].key;
    for (u32 j = 1; j < m->orderCount; ++j) {
        if (o[j].key < key) {
            key = o[j].key;
            best = j;
        }
    }
    *entry = best;
    return static_cast<u32>(key >> 32) != SNODE_END;
}

// Takes the key of the entry's leaf again after the leaf stepped (it had
// the smallest posting), keeping the order.
inline void OrMoved(SNodeMulti_t* m, u32 entry, const SNode_t* leaf) {
    SNodeOrderItem_t* const h = m->order;
    if (Scanned(m)) {
        h[entry].key = Key(*leaf);
        return;
    }
    if (SNodeAtEnd(leaf)) {
        h[0] = h[--m->orderCount];
        SiftDown(h, m->orderCount, 0);
    } else {
        h[0].key = Key(*leaf);
        // Mostly the leaf stays on top (the rest of its record comes before
        // the others' postings): two comparisons, no sift.
        if (!StaysOnTop(h, m->orderCount))
            SiftDown(h, m->orderCount, 0);
    }
}

// Whether the child is an OR whose leaves its parent OR steps in its place.
bool Absorbed(const SNode_t& child);

// The leaves of an OR (see SNodeMulti_t), built from its children; the
// leaves of a child OR were built when it was opened.
void BuildLeaves(SNodeMulti_t* m) {
    u32 count = 0;
    for (u32 i = 0; i < m->childCount; ++i)
        count += Absorbed(m->children[i]) ? SNodeMultiOf(&m->children[i])->leafCount : 1;
    mmFree(m->leavesHandle);
    m->leavesHandle =
        mmAlloc((count ? count : 1) * static_cast<u32>(sizeof(SNode_t*)), MM_SINGLE, kCategory, 0);
    m->leaves = static_cast<SNode_t**>(mmLock(m->leavesHandle));
    u32 n = 0;
    for (u32 i = 0; i < m->childCount; ++i) {
        SNode_t* c = &m->children[i];
        if (!Absorbed(*c)) {
            m->leaves[n++] = c;
            continue;
        }
        const SNodeMulti_t* inner = SNodeMultiOf(c);
        for (u32 j = 0; j < inner->leafCount; ++j)
            m->leaves[n++] = inner->leaves[j];
    }
    m->leafCount = n;
    mmFree(m->orderHandle);
    m->orderHandle = nullptr;
    m->orderValid = 0;
}

// Builds the order of the leaves (see above).
void BuildOrder(SNodeMulti_t* m) {
    if (!m->orderHandle) {
        const u32 room = m->leafCount ? m->leafCount : 1;
        m->orderHandle =
            mmAlloc(room * static_cast<u32>(sizeof(SNodeOrderItem_t)), MM_SINGLE, kCategory, 0);
        m->order = static_cast<SNodeOrderItem_t*>(mmLock(m->orderHandle));
    }
    if (Scanned(m)) {
        for (u32 i = 0; i < m->leafCount; ++i)
            m->order[i] = {Key(*m->leaves[i]), i, 0};
        m->orderCount = m->leafCount;
        // A node without leaves has one ended entry.
        if (m->leafCount == 0) {
            m->order[0] = {SNodeKey({SNODE_END, SNODE_NO_POSITION}), 0, 0};
            m->orderCount = 1;
        }
        m->orderValid = 1;
        return;
    }
    u32 n = 0;
    for (u32 i = 0; i < m->leafCount; ++i) {
        if (!SNodeAtEnd(m->leaves[i]))
            m->order[n++] = {Key(*m->leaves[i]), i, 0};
    }
    m->orderCount = n;
    for (u32 i = n / 2; i-- > 0;)
        SiftDown(m->order, n, i);
    m->orderValid = 1;
}

// OR: the merge of its leaves' postings over their order (a step costs a
// short scan, or the logarithm of many leaves, not their number), each
// posting once. A pending error is looked for once a record: it ends the
// leaves' streams anyway.
void OrNext(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->closed)
        return;
    if (!m->orderValid)
        BuildOrder(m);
    for (;;) {
        u32 entry = 0;
        if (!OrSmallest(m, &entry)) {
            SNodeMultiEnd(node);
            return;
        }
        SNode_t* c = m->leaves[m->order[entry].child];
        const SNodePosting_t posting = c->current;
        if (posting.record != node->current.record && SNodeErrorPending()) {
            SNodeMultiEnd(node);
            return;
        }
        const u16 termId = c->termId;
        TermStepOrNext(c);
        c->matched = 0;
        OrMoved(m, entry, c);
        if (SNodeMultiRepeats(m, node, posting, termId))
            continue;
        if (m->restrictorCount && !SNodeInsideExtents(m, posting))
            continue;
        node->current = posting;
        node->termId = termId;
        ++m->delivered;
        return;
    }
}

// Hands out a leaf's postings from its current one on while their keys
// are at most until (the first always is), at most room of them, a repeat
// of the posting handed out last dropped as OrNext drops it; answers the
// leaf's new key. A leaf that reads one list directly hands out what its
// decoded chunk shows in one loop and is moved past it at once; any other
// steps.
struct OrPut {
    SNodeRunItem_t* out;
    u32 n;
    u32 lastPosition;
    u32 lastTerm;
    bool keepsIds;

    void operator()(u32 position, u32 termId) {
        if (position == lastPosition &&
            (termId == lastTerm || SNodeWord(position) != 0xFF || !keepsIds))
            return;
        out[n++] = {position, termId};
        lastPosition = position;
        lastTerm = termId;
    }
};

u64 OrStretch(SNode_t* c, u64 until, u32 room, OrPut& put) {
    if (c->Next == TermOneNext && TermReadsDirectly(c)) {
        const u32 termId = c->termId;
        put(c->current.position, termId);
        u32 taken = 1;
        const InvertObject_t& one = TermOf(c)->one;
        const u32 position = SNodePosition(one.field, one.sub, one.word);
        if (room > 1 && (static_cast<u64>(one.record) << 32 | position) <= until) {
            put(position, termId);
            taken = 2;
            const InvertPosting_t* const p = one.chunk.postings;
            const u32 first = one.chunk.next;
            const u32 last =
                one.chunk.count - first > room - 2 ? first + room - 2 : one.chunk.count;
            u32 i = first;
            for (; i < last; ++i) {
                const u32 at = TermChunkPosition(p[i]);
                if ((static_cast<u64>(p[i].record) << 32 | at) > until)
                    break;
                put(at, termId);
            }
            taken += i - first;
        }
        TermPassVisible(c, taken);
        c->matched = 0;
        return Key(*c);
    }
    u64 key = 0;
    do {
        put(c->current.position, c->termId);
        TermStepOrNext(c);
        key = Key(*c);
    } while (key <= until && --room != 0);
    c->matched = 0;
    return key;
}

// The rest of the record for OrRun over a scanned order: the leaf with the
// smallest posting hands out its postings up to the smallest of the
// others' (up to it too when the leaf comes first among equal ones), and so
// on until no leaf stands in the record, with one scan of the order a
// stretch, not a posting (mostly one leaf has the record and one stretch
// takes it). Then the node takes the next record's first posting, as
// OrNext would, from the leaf the last scan found (OrNext itself when the
// room ran out first). Answers the count handed out.
u32 OrRunScanned(SNodeMulti_t* m, SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
    const u32 record = node->current.record;
    const u64 nextRecord = static_cast<u64>(record + 1) << 32;
    SNodeOrderItem_t* const o = m->order;
    const u32 k = m->orderCount;
    OrPut put{out, 1, node->current.position, node->termId, m->context && m->context->keepTermIds};
    u32 best = 0;
    u64 key = 0;
    u32 second = k;
    u64 secondKey = ~0ull;
    // The smallest key with its entry, and the smallest of the others'.
    const auto scan = [&] {
        best = 0;
        key = o[0].key;
        second = k;
        secondKey = ~0ull;
        for (u32 j = 1; j < k; ++j) {
            const u64 kj = o[j].key;
            if (kj < key) {
                second = best;
                secondKey = key;
                best = j;
                key = kj;
            } else if (kj < secondKey) {
                second = j;
                secondKey = kj;
            }
        }
    };
    scan();
    for (;;) {
        if (key >= nextRecord) {
            // The record is done: the leaf found holds the next posting.
            SNode_t* c = m->leaves[best];
            if (static_cast<u32>(key >> 32) == SNODE_END || SNodeErrorPending()) {
                SNodeMultiEnd(node);
                return put.n;
            }
            node->current = c->current;
            node->termId = c->termId;
            ++m->delivered;
            TermStepOrNext(c);
            c->matched = 0;
            o[best].key = Key(*c);
            return put.n;
        }
        if (put.n == capacity)
            break;
        // The last key the leaf hands out before another leaf's turn.
        const u64 until = secondKey >= nextRecord ? nextRecord - 1
                          : best < second         ? secondKey
                                                  : secondKey - 1;
        const u64 moved = OrStretch(m->leaves[best], until, capacity - put.n, put);
        o[best].key = moved;
        if (moved < nextRecord || secondKey < nextRecord) {
            scan();
        } else if (secondKey < moved || (secondKey == moved && second < best)) {
            // Mostly the leaf left the record and no other stands in it: the
            // smaller of the two holds the next posting, with no scan.
            best = second;
            key = secondKey;
        } else {
            key = moved;
        }
    }
    node->current.position = put.lastPosition;
    node->termId = static_cast<u16>(put.lastTerm);
    OrNext(node);
    return put.n;
}

// SNodeTakeRun of OrNext (without extents): the node's posting, then the
// rest of the record from its leaves, merged. The node keeps the last
// posting handed out, so that OrNext goes on from it.
u32 OrRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    const u32 record = node->current.record;
    out[0] = {node->current.position, node->termId};
    if (!m->orderValid)
        BuildOrder(m);
    if (Scanned(m))
        return OrRunScanned(m, node, out, capacity);
    u32 n = 1;
    u32 entry = 0;
    while (n < capacity && OrSmallest(m, &entry) &&
           static_cast<u32>(m->order[entry].key >> 32) == record) {
        SNode_t* c = m->leaves[m->order[entry].child];
        const SNodePosting_t posting = c->current;
        const u16 termId = c->termId;
        TermStepOrNext(c);
        c->matched = 0;
        OrMoved(m, entry, c);
        if (SNodeMultiRepeats(m, node, posting, termId))
            continue;
        node->current = posting;
        node->termId = termId;
        out[n++] = {posting.position, termId};
    }
    OrNext(node);
    return n;
}

// AND over two or more children without extents: the aligned minimum
// above with the record rule, taken with no row look-ups. Within a matched
// record every child takes part until it leaves it; a smallest child that
// has left the record last delivered means that all have, and the children
// are aligned on the next record they share (the rarest leading).
void RecordAndNext(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->closed)
        return;
    if (m->restrictorCount || m->childCount < 2) {
        AlignedNext(node);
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

// RecordAndNext for exactly two children (the usual AND of two words):
// the same rule with the two held in registers, no scan of a child table.
// Prime puts it in place of RecordAndNext where it applies. kLookForError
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

void PairAndNext(SNode_t* node) {
    PairAndStep<true>(node);
}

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

// A chunk posting's position (TermChunkPosition) from one load: the
// field, sub-unit and word bytes lie little-endian after the record.
inline u32 ChunkRunPosition(const InvertPosting_t& p) {
    static_assert(offsetof(InvertPosting_t, field) == 4 && offsetof(InvertPosting_t, sub) == 6 &&
                      offsetof(InvertPosting_t, word) == 7,
                  "a posting's position bytes follow its record");
    u16 subWord;  // sub | word << 8
    std::memcpy(&subWord, reinterpret_cast<const unsigned char*>(&p) + 6, sizeof subWord);
    return u32{p.field} << 16 | __builtin_bswap16(subWord);
}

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

// The rest of the record for PairAndRun when both children are terms that
// read one list directly: their positions merged straight from their
// decoded chunks as far as the chunks show them (the first child's first
// among equal ones, a repeat of the posting handed out last dropped, as
// PairAndNext does), both moved past what was merged. Answers the count
// handed out at out + 1 and whether the record is done; otherwise the node
// stands on the last posting handed out, for PairAndNext's steps to go on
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

// Where a term child reading one list directly stands on the posting of
// its decoded chunk that comes before the decoder's (as every inline step
// and skip within the chunk leaves it): that posting, from which the chunk
// shows the child's postings one after another. Null otherwise (the first
// posting of a chunk, the end of the list).
inline const InvertPosting_t* ChunkStand(const SNode_t* node, const InvertObject_t& one) {
    const u32 next = one.chunk.next;
    if (next < 2 || next > one.chunk.count)
        return nullptr;
    const InvertPosting_t* const q = one.chunk.postings + next - 2;
    u64 decoder = 0;
    u64 shown = 0;
    std::memcpy(&decoder, &one.record, sizeof decoder);
    std::memcpy(&shown, q + 1, sizeof shown);
    if (decoder != shown || q->record != node->current.record ||
        ChunkRunPosition(*q) != node->current.position)
        return nullptr;
    return q;
}

// Puts a child that stood on the chunk posting from (ChunkStand) on the
// posting q of the same chunk, or past the chunk's end, every posting
// before q passed: inline while the decoder's posting after q lies in the
// chunk, by the term's steps otherwise.
inline void ChunkStandOn(SNode_t* node, InvertObject_t& one, const InvertPosting_t* from,
                         const InvertPosting_t* q) {
    if (q == from)
        return;
    if (q + 1 < one.chunk.postings + one.chunk.count) {
        node->current = {q->record, ChunkRunPosition(*q)};
        InvertSetPosting(&one, q[1]);
        one.chunk.next = static_cast<u32>(q + 2 - one.chunk.postings);
        return;
    }
    TermPassVisible(node, static_cast<u32>(q - from));
}

// The first posting from q on whose record is at least the record (end
// when none is): a few steps, then a binary search.
inline const InvertPosting_t* ChunkSkip(const InvertPosting_t* q, const InvertPosting_t* end,
                                        u32 record) {
    const InvertPosting_t* const near = end - q > 16 ? q + 16 : end;
    // Four at a time while the fourth is still before the record (a
    // frequent word passes several postings between shared records).
    while (near - q >= 4 && q[3].record < record)
        q += 4;
    while (q < near && q->record < record)
        ++q;
    if (q < near || q == end)
        return q;
    return std::lower_bound(q, end, record,
                            [](const InvertPosting_t& p, u32 r) { return p.record < r; });
}

// Whether the chunk ending at end shows where the record's postings end:
// its last posting lies past the record.
inline bool ChunkShowsEnd(const InvertPosting_t* end, u32 record) {
    return end[-1].record != record;
}

// The end of the record's postings from q on, where the chunk shows it
// (ChunkShowsEnd): no look at the chunk's end is needed.
inline const InvertPosting_t* ChunkRecordEnd(const InvertPosting_t* q, u32 record) {
    while (q->record == record)
        ++q;
    return q;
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
// PairAndNext drops it. Moves qa and qb past the record. Each is written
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

// SNodeTakeRecords of PairAndNext while both children are terms standing
// inside their decoded chunks (ChunkStand): record after record, each
// record's positions merged straight from the two chunks as PairAndRun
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
        // and PairAndNext's steps take the rest of the record.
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

// SNodeTakeRun of PairAndNext: the node's posting, then the rest of the
// record from both children merged (both children stand in the record
// until they leave it: the smaller one outside it means that both have).
// The node keeps the last posting handed out, so that PairAndNext goes on
// from it.
u32 PairAndRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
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

// ---- exclusion (NOT) ------------------------------------------------------------------

// The first child's postings in records no other child has. Where the
// answer is made exact afterwards (a record copy finds the words in the
// record text), a record another child matches only broadened (proximity
// over postings lacking the detail) is not excluded: the exact evaluation
// reads only the records this one keeps, and must find every exact hit.
// An error is set only by what the children call (a chunk's decoding, a
// read), never by their inline steps within a decoded chunk: a pending one
// is looked for on entry (mayErr) and after a record reached through a
// call, not once an excluded record. After a record run the evaluation that
// takes the runs looks for it before each record's.
// Whether ExclusionPairStep may take the node's steps: two words, both
// read directly (so stepped and skipped inline within their decoded
// chunks), no extents to keep to and no broadened match to look for.
// Looked at on every step: a term's streams may be dropped after a call.
bool ExclusionPairFits(SNodeMulti_t* m) {
    if (m->childCount != 2 || m->restrictorCount != 0 ||
        (m->context && LocalSEStateMakesExact(m->context)))
        return false;
    SNode_t* const first = m->children;
    SNode_t* const second = first + 1;
    const TermPrivate_t* t = TermOf(second);
    return first->Next == TermOneNext && TermReadsDirectly(first) && second->SkipTo == TermSkipTo &&
           TermReadsDirectly(second) && !t->extent;
}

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
    if (ExclusionPairFits(m)) {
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

void ExclusionNext(SNode_t* node) {
    ExclusionStep(node, true);
}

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

// SNodeTakeRecords of ExclusionNext where ExclusionPairFits and both words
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

// SNodeTakeRun of ExclusionNext: a record the node delivers from was found
// kept already, so the rest of it is the first child's.
u32 ExclusionRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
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

// Whatever the node: its steps, a posting at a time.
u32 SteppedRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
    const u32 record = node->current.record;
    u32 n = 0;
    do {
        out[n++] = {node->current.position, node->termId};
        node->Next(node);
    } while (n < capacity && node->current.record == record);
    return n;
}

// ---- estimates --------------------------------------------------------------------------

u32 Clamp(u64 v) {
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(v);
}

int SumEstimate(SNode_t* node, u32* estimate) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    u64 records = 0, postings = 0;
    u32 smallest = 0xFFFFFFFF;
    for (u32 i = 0; i < m->childCount; ++i) {
        u32 e[2] = {0, 0};
        m->children[i].Estimate(&m->children[i], e);
        records += e[0];
        postings += e[1];
        smallest = std::min(smallest, e[0]);
    }
    if (m->childCount > 1) {
        const u64 overlap = static_cast<u64>(m->childCount - 1) * (smallest / 4);
        records = records > overlap ? records - overlap : 0;
    }
    estimate[0] = Clamp(records);
    estimate[1] = Clamp(postings);
    return 0;
}

int HalfEstimate(SNode_t* node, u32* estimate) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    u32 e[2] = {0, 0};
    if (m->childCount)
        m->children[0].Estimate(&m->children[0], e);
    estimate[0] = e[0] / 2;
    estimate[1] = e[1] / 2;
    return 0;
}

int MinimumEstimate(SNode_t* node, u32* estimate) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    u32 records = 0xFFFFFFFF, postings = 0xFFFFFFFF;
    for (u32 i = 0; i < m->childCount; ++i) {
        u32 e[2] = {0, 0};
        m->children[i].Estimate(&m->children[i], e);
        records = std::min(records, e[0]);
        postings = std::min(postings, e[1]);
    }
    const u32 shift = kRows[m->opKind].shift;
    if (m->childCount) {
        records >>= shift;
        postings = Clamp(static_cast<u64>(postings >> shift) * m->childCount);
    }
    estimate[0] = records;
    estimate[1] = postings;
    return 0;
}

// ---- life ---------------------------------------------------------------------------------

void UseRow(SNode_t* node, u32 opKind) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    m->opKind = opKind;
    m->orderValid = 0;
    node->Next = kRows[opKind].next;
    node->Estimate = kRows[opKind].estimate;
    if (node->kind != SN_EMPTY)
        node->kind = opKind;
}

void EachChild(SNodeMulti_t* m, void (*op)(SNode_t*)) {
    for (u32 i = 0; i < m->restrictorCount; ++i)
        op(&m->restrictors[i]);
    for (u32 i = 0; i < m->childCount; ++i)
        op(&m->children[i]);
}

void MultiDestroy(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (!m)
        return;
    EachChild(m, [](SNode_t* c) {
        if (c->Destroy)
            c->Destroy(c);
    });
    mmFree(m->childrenHandle);
    mmFree(m->restrictorsHandle);
    mmFree(m->hitsHandle);
    mmFree(m->orderHandle);
    mmFree(m->leavesHandle);
    SNodeLimitInfoDestroy(&m->probeLimit);
    mmFree(node->privateHandle);
    node->privateHandle = nullptr;
    node->privateData = nullptr;
}

void MultiOpen(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    EachChild(m, [](SNode_t* c) { c->Open(c); });
    bool allEmpty = m->childCount > 0;
    for (u32 i = 0; i < m->childCount; ++i)
        allEmpty = allEmpty && m->children[i].kind == SN_EMPTY;
    if (allEmpty)
        node->kind = SN_EMPTY;
    if (m->opKind == SN_OR || m->opKind == SN_AND || m->opKind == SN_FNEAR ||
        m->opKind == SN_SNEAR) {
        // The rarest child leads the alignment.
        std::vector<std::pair<u32, u32>> order;
        for (u32 i = 0; i < m->childCount; ++i) {
            u32 e[2] = {0, 0};
            m->children[i].Estimate(&m->children[i], e);
            order.emplace_back(e[1], i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<SNode_t> sorted;
        for (const auto& [postings, i] : order)
            sorted.push_back(m->children[i]);
        std::copy(sorted.begin(), sorted.end(), m->children);
    }
    if (m->opKind == SN_OR)
        BuildLeaves(m);
}

bool Absorbed(const SNode_t& child) {
    if (child.Destroy != MultiDestroy || !child.privateData)
        return false;
    const SNodeMulti_t* m = SNodeMultiOf(&child);
    return m->opKind == SN_OR && m->restrictorCount == 0 && m->leafCount != 0;
}

void MultiAttach(SNode_t* node, void* descriptor) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    for (u32 i = 0; i < m->childCount; ++i) {
        SNode_t* c = &m->children[i];
        c->Attach(c, descriptor);
    }
}

void MultiClose(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    EachChild(m, [](SNode_t* c) { c->Close(c); });
    SNodeProximityReset(m);
    m->closed = 1;
    SNodeSetEnd(node);
}

void MultiPrevious(SNode_t*) {}

// Whether a child is skipped to a record alone: its postings in fields
// before the target still decide whether the node has the target record
// (AND's children, NOT's excluded ones, and the children of an operator
// that needs positions, which takes every record of its children whole).
bool RecordLevelChild(const SNodeMulti_t* m, u32 i) {
    return m->childCount > 1 && m->opKind != SN_OR && (m->opKind != SN_NOT || i > 0);
}

// Drops the postings held for the current record below the target;
// answers whether some are left to deliver.
bool HeldFrom(SNodeMulti_t* m, u64 target) {
    while (m->hitNext < m->hitCount &&
           SNodeKey({m->hits[m->hitNext].record, m->hits[m->hitNext].position}) < target)
        ++m->hitNext;
    return m->hitNext < m->hitCount;
}

void MultiSkipTo(SNode_t* node, u32 record, u32 field) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->closed)
        return;
    const u64 target = static_cast<u64>(record) << 32 | static_cast<u64>(field & 0xFFFF) << 16;
    if (SNodeKey(node->current) >= target && node->current.record != SNODE_END)
        return;
    // The children have left a record whose postings the node holds.
    if (HeldFrom(m, target)) {
        node->Next(node);
        return;
    }
    u32 t = record;
    u32 f = field;
    if (m->restrictorCount) {
        u32 smallest = SNODE_END;
        for (u32 i = 0; i < m->restrictorCount; ++i) {
            SNode_t* r = &m->restrictors[i];
            r->SkipTo(r, record, field);
            smallest = std::min(smallest, r->current.record);
        }
        if (smallest > t) {
            t = smallest;
            f = 0;
        }
    }
    if (m->opKind == SN_OR) {
        for (u32 i = 0; i < m->leafCount; ++i) {
            SNode_t* c = m->leaves[i];
            c->SkipTo(c, t, f);
            c->matched = 0;
        }
    } else {
        for (u32 i = 0; i < m->childCount; ++i) {
            SNode_t* c = &m->children[i];
            c->SkipTo(c, t, RecordLevelChild(m, i) ? 0 : f);
            c->matched = 0;
        }
    }
    SNodeProximityReset(m);
    m->orderValid = 0;
    // The node's own posting stays: an operator standing in record t goes
    // on delivering that record's postings at or after the field.
    node->Next(node);
}

// Lowers the operator when a child's first posting lacks the detail it
// needs (see the top of the file). Children on the end marker have no
// posting to tell and are left alone.
void Degrade(SNode_t* node);

void MultiFirst(SNode_t* node);

constexpr SNode_t kMulti = {
    MultiDestroy, MultiOpen,   MultiAttach, MultiClose, MultiFirst, AlignedNext, MultiPrevious,
    MultiSkipTo,  SumEstimate, SN_OR,       {},         {},         0,           nullptr,
    nullptr,      0,
};

// A new operator node over the given children (records moved in).
mmHandle NewMulti(LocalSEState_t* context, u32 opKind, u32 distance, u32 count, SNode_t** out) {
    SNode_t* node = nullptr;
    mmHandle h = SNodeAllocate(kMulti, sizeof(SNodeMulti_t), &node);
    SNodeMulti_t* m = SNodeMultiOf(node);
    m->context = context;
    m->distance = distance;
    // An OR absorbed by its parent is never primed: it matches nothing
    // broadened.
    m->broadenedRecord = SNODE_END;
    m->childCapacity = count ? count : 1;
    m->childrenHandle = mmAlloc(m->childCapacity * static_cast<u32>(sizeof(SNode_t)),
                                MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    m->children = static_cast<SNode_t*>(mmLock(m->childrenHandle));
    node->kind = opKind;
    UseRow(node, opKind);
    *out = node;
    return h;
}

// Keeps what First needs to build a child again (snode_probe.h).
void KeepProbeSource(SNodeMulti_t* m, const SNodeLimitInfo_t* limit, u32 flag) {
    m->probes = 1;
    m->probeFlag = flag;
    m->probeHasLimit = limit ? 1 : 0;
    if (limit)
        SNodeLimitInfoCopy(&m->probeLimit, limit);
}

// Starts a node whose children already stand on their first postings.
void Prime(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    m->closed = 0;
    m->delivered = 0;
    m->orderValid = 0;
    m->broadenedRecord = SNODE_END;
    SNodeProximityReset(m);
    SNodeSetEnd(node);
    // Field extents only restrict the postings of other operands: an
    // operator over nothing else (every operand an extent) finds nothing,
    // and its steps never reach the empty child table.
    if (m->childCount == 0) {
        SNodeMultiEnd(node);
        return;
    }
    Degrade(node);
    if (node->Next == RecordAndNext && m->childCount == 2 && m->restrictorCount == 0)
        node->Next = PairAndNext;
    node->Next(node);
}

u32 LevelOf(u32 position) {
    if (SNodeField(position) == 0xFFFF)
        return SN_AND;
    if (SNodeSub(position) == 0xFF)
        return SN_FNEAR;
    if (SNodeWord(position) == 0xFF)
        return SN_SNEAR;
    return SN_WSEQ + 1;  // full positions
}

// A child on the end marker, or one that finds nothing: it has no posting
// to tell.
constexpr u32 kNoLevel = 0xFFFFFFFF;

// Whether, under an operator's child that delivered a stop word's posting
// first, a posting of the same record that lacks its places (a record
// bitmap's, at the same record-level position) waits behind it: the
// operand has words in that record whose places the index does not hold,
// so it lacks places rather than standing anywhere. The node tree is as
// deep as the statement's parse tree, which the parser bounds.
bool UnplacedBehindStop(const SNode_t& node, u32 record, u32 depth) {
    if (node.kind > SN_WSEQ || depth > PN_MAX_DEPTH)
        return false;
    const SNodeMulti_t* m = SNodeMultiOf(&node);
    auto unplaced = [&](const SNode_t& c) {
        if (SNodeAtEnd(&c) || c.current.record != record)
            return false;
        if (c.kind <= SN_WSEQ)
            return UnplacedBehindStop(c, record, depth + 1);
        return LevelOf(c.current.position) == SN_AND && !SNodeStandsAnywhere(c.termId);
    };
    if (node.kind == SN_OR && m->leafCount > 0) {
        for (u32 i = 0; i < m->leafCount; ++i) {
            if (unplaced(*m->leaves[i]))
                return true;
        }
        return false;
    }
    for (u32 i = 0; i < m->childCount; ++i) {
        if (unplaced(m->children[i]))
            return true;
    }
    return false;
}

// The child's first posting (its level, and whether it stands anywhere for
// a stop word's sake). In an exact evaluation over a stored result, an
// operand built over a stop word and other words is read again over the
// whole database (snode_probe.h): over the stored result's records alone,
// its first record may lack the other words where the database's does not.
u32 FirstLevel(const SNodeMulti_t* m, const SNode_t& child, bool* anywhere) {
    if (SNodeAtEnd(&child))
        return kNoLevel;
    u32 position = child.current.position;
    u16 termId = child.termId;
    const bool stopFirst = LevelOf(position) == SN_AND && SNodeStandsAnywhere(termId);
    if (stopFirst && m->probes && child.source && SEParseChildCount(child.source) > 0) {
        SNodePosting_t first{};
        switch (SNodeProbeFirst(m->context, child.source,
                                m->probeHasLimit ? &m->probeLimit : nullptr, m->probeFlag, &first,
                                &termId)) {
            case SNodeProbeAnswer::kFound:
                position = first.position;
                break;
            case SNodeProbeAnswer::kNothing:
                return kNoLevel;
            case SNodeProbeAnswer::kUnknown:
                break;  // decided as the stored result's records show it
        }
    }
    *anywhere =
        SNodeStandsAnywhere(termId) &&
        !(LevelOf(position) == SN_AND && UnplacedBehindStop(child, child.current.record, 0));
    return LevelOf(position);
}

void Degrade(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->opKind <= SN_AND)
        return;  // OR, NOT and AND need no detail
    std::vector<u32> levels(m->childCount, kNoLevel);
    u32 d = 0;
    u32 c = SN_WSEQ + 1;
    bool unplacedList = false;  // a child's list lacks the places, not a stop word
    for (u32 i = 0; i < m->childCount; ++i) {
        const SNode_t& child = m->children[i];
        bool anywhere = false;
        const u32 level = levels[i] = FirstLevel(m, child, &anywhere);
        if (level == kNoLevel || level > SN_WSEQ)
            continue;
        if (m->opKind > level && child.kind != SN_EMPTY && !anywhere) {
            unplacedList = true;
            m->lowered = 1;
            if (m->context)
                m->context->degraded = 1;
        }
        ++d;
        c = std::min(c, level);
    }
    if (d == 0 || c >= m->opKind)
        return;
    // A chain of words loses no link: in WNEAR(n,a,x,b) a and b may stand
    // 2n words apart through x. Where x's list lacks the places (they are
    // in the record, not in the index), the others keep no operator of
    // their own, which would find less than the exact answer; all of them
    // are taken at level c. A stop word has no place at all: the others
    // stand beside each other, as the statement means.
    const bool chain = m->opKind == SN_WNEAR || m->opKind == SN_WSEQ;
    if (!(chain && unplacedList)) {
        // The children with the detail level c lacks keep the operator:
        // those with full places and those with enough for it (in
        // FNEAR("OF",a,IN(b,"AB")) b's field list has the fields FNEAR
        // needs; taken at c with the stop word, a and b were found in one
        // record's different fields, more than the statement's answer and
        // not marked broadened).
        std::vector<u32> movers;
        for (u32 i = 0; i < m->childCount; ++i) {
            if (levels[i] != kNoLevel && levels[i] > c)
                movers.push_back(i);
        }
        if (movers.size() >= 2) {
            SNode_t* split = nullptr;
            mmHandle h = NewMulti(m->context, m->opKind, m->distance,
                                  static_cast<u32>(movers.size()), &split);
            SNodeMulti_t* s = SNodeMultiOf(split);
            if (m->probes)
                KeepProbeSource(s, m->probeHasLimit ? &m->probeLimit : nullptr, m->probeFlag);
            for (u32 i : movers) {
                s->children[s->childCount] = m->children[i];
                s->children[s->childCount].matched = 0;
                ++s->childCount;
                m->children[i].kind = SN_MOVING;
            }
            u32 kept = 0;
            for (u32 i = 0; i < m->childCount; ++i) {
                if (m->children[i].kind != SN_MOVING)
                    m->children[kept++] = m->children[i];
            }
            m->childCount = kept;
            Prime(split);
            SNodeTake(h, &m->children[m->childCount++]);
        }
    }
    UseRow(node, c);
}

void MultiFirst(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    for (u32 i = 0; i < m->restrictorCount; ++i)
        m->restrictors[i].First(&m->restrictors[i]);
    if (m->opKind == SN_OR) {
        // An OR's absorbed children are never stepped: its leaves start.
        if (m->leafCount == 0)
            BuildLeaves(m);
        for (u32 i = 0; i < m->leafCount; ++i) {
            m->leaves[i]->First(m->leaves[i]);
            m->leaves[i]->matched = 0;
        }
    } else {
        for (u32 i = 0; i < m->childCount; ++i) {
            m->children[i].First(&m->children[i]);
            m->children[i].matched = 0;
        }
    }
    Prime(node);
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

bool SNodeTakesRuns(const SNode_t* node) {
    return node->Next == PairAndNext ||
           (node->Next == SNodeProximityNext && SNodeProximityTakesRuns(SNodeMultiOf(node))) ||
           (node->Next == OrNext && SNodeMultiOf(node)->restrictorCount == 0) ||
           (node->Next == ExclusionNext && SNodeMultiOf(node)->restrictorCount == 0);
}

u32 SNodeTakeRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
    if (SNodeAtEnd(node))
        return 0;
    if (node->Next == PairAndNext)
        return PairAndRun(node, out, capacity);
    if (node->Next == TermOneNext)
        return TermTakeRun(node, out, capacity);
    if (node->Next == OrNext && SNodeMultiOf(node)->restrictorCount == 0)
        return OrRun(node, out, capacity);
    if (node->Next == ExclusionNext && SNodeMultiOf(node)->restrictorCount == 0)
        return ExclusionRun(node, out, capacity);
    if (node->Next == SNodeProximityNext)
        return SNodeProximityRun(node, out, capacity);
    return SteppedRun(node, out, capacity);
}

bool SNodeTakesRecords(const SNode_t* node) {
    return node->Next == PairAndNext ||
           (node->Next == SNodeProximityNext && SNodeProximityTakesRuns(SNodeMultiOf(node))) ||
           (node->Next == ExclusionNext && SNodeMultiOf(node)->restrictorCount == 0);
}

u32 SNodeTakeRecords(SNode_t* node, SNodeRunItem_t* out, u32 capacity, SNodeRecordRun_t* records,
                     u32 maxRecords) {
    if (SNodeAtEnd(node))
        return 0;
    if (node->Next == PairAndNext && capacity >= 5 && maxRecords != 0) {
        SNodeMulti_t* m = SNodeMultiOf(node);
        SNode_t* const a = m->children;
        SNode_t* const b = a + 1;
        if (a->Next == TermOneNext && b->Next == TermOneNext && TermReadsDirectly(a) &&
            TermReadsDirectly(b)) {
            const u32 k =
                PairAndRecords<SNodeRunItem_t>(m, node, out, capacity, records, maxRecords);
            if (k != 0)
                return k;
        }
    }
    if (node->Next == ExclusionNext && capacity >= 2 && maxRecords != 0) {
        SNodeMulti_t* m = SNodeMultiOf(node);
        if (ExclusionPairFits(m) && m->children[1].Next == TermOneNext) {
            const u32 k = ExclusionRecords<ItemsOut>(m, node, out, capacity, records, maxRecords);
            if (k != 0)
                return k;
        }
    }
    if (node->Next == SNodeProximityNext && capacity >= 2 && maxRecords != 0)
        return SNodeProximityRecords(node, out, capacity, records, maxRecords);
    const u32 record = node->current.record;
    const u32 n = SNodeTakeRun(node, out, capacity);
    records[0] = {record, n};
    return n != 0 ? 1 : 0;
}

// Whether the node is a NOT or AND of two words, unrestricted.
static bool TwoWords(const SNode_t* node) {
    const SNodeMulti_t* m = SNodeMultiOf(node);
    return m->childCount == 2 && m->restrictorCount == 0 && m->children[0].Next == TermOneNext &&
           m->children[1].Next == TermOneNext;
}

bool SNodeTakesRecordElements(const SNode_t* node) {
    return (node->Next == ExclusionNext || node->Next == PairAndNext) && TwoWords(node);
}

bool SNodeCountsRecords(const SNode_t* node) {
    return node->Next == ExclusionNext && TwoWords(node);
}

// An AND of two words hands out both words' postings: written as elements
// they keep no term id, so it writes them so only where the store keeps
// none and the two words' ids tell the evaluation the same (what it asks
// of a posting's term: whether it is one, and whether the word stands
// anywhere), so that either stands for every posting's.
static bool PairTermsAlike(const SNodeMulti_t* m) {
    const u16 ta = m->children[0].termId;
    const u16 tb = m->children[1].termId;
    return m->context && !m->context->keepTermIds && ta != SNODE_NO_TERM && tb != SNODE_NO_TERM &&
           (ta == tb || SNodeStandsAnywhere(ta) == SNodeStandsAnywhere(tb));
}

u32 SNodeTakeRecordElements(SNode_t* node, u64* elements, u32 capacity, SNodeRecordRun_t* records,
                            u32 maxRecords, u32* termId) {
    if (node->Next == PairAndNext) {
        if (SNodeAtEnd(node) || capacity < 5 || maxRecords == 0)
            return 0;
        SNodeMulti_t* m = SNodeMultiOf(node);
        SNode_t* const a = m->children;
        SNode_t* const b = a + 1;
        if (a->Next != TermOneNext || b->Next != TermOneNext || !TermReadsDirectly(a) ||
            !TermReadsDirectly(b) || !PairTermsAlike(m))
            return 0;
        *termId = a->termId;
        return PairAndRecords<u64>(m, node, elements, capacity, records, maxRecords);
    }
    if (SNodeAtEnd(node) || node->Next != ExclusionNext || capacity < 2 || maxRecords == 0)
        return 0;
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->restrictorCount != 0 || !ExclusionPairFits(m) || m->children[1].Next != TermOneNext)
        return 0;
    *termId = m->children[0].termId;
    return ExclusionRecords<ElementsOut>(m, node, elements, capacity, records, maxRecords);
}

// The same looks as SNodeTakeRecordElements.
u32 SNodeCountRecords(SNode_t* node, SNodeRunItem_t* room, u32 capacity, SNodeRecordRun_t* records,
                      u32 maxRecords) {
    if (SNodeAtEnd(node) || node->Next != ExclusionNext || capacity < 2 || maxRecords == 0)
        return 0;
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->restrictorCount != 0 || !ExclusionPairFits(m) || m->children[1].Next != TermOneNext)
        return 0;
    return ExclusionRecords<CountOut>(m, node, room, capacity, records, maxRecords);
}

bool SNodeInsideExtents(SNodeMulti_t* m, const SNodePosting_t& posting) {
    const u64 key = SNodeKey(posting);
    for (u32 i = 0; i < m->restrictorCount; ++i) {
        SNode_t* r = &m->restrictors[i];
        while (!SNodeAtEnd(r) && SNodeKey(r->saved) <= key)
            r->Next(r);
        if (SNodeAtEnd(r) || SNodeKey(r->current) > key)
            return false;
    }
    return true;
}

bool SNodeMultiBroadenedAt(const SNode_t* node, u32 record) {
    if (const SNode_t* filtered = SNodeRecordFilterChild(node))
        return SNodeMultiBroadenedAt(filtered, record);
    if (node->Destroy != MultiDestroy || !node->privateData)
        return false;
    const SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->lowered || m->broadenedRecord == record)
        return true;
    for (u32 i = 0; i < m->childCount; ++i) {
        if (SNodeMultiBroadenedAt(&m->children[i], record))
            return true;
    }
    return false;
}

void SNodeMultiEnd(SNode_t* node) {
    SNodeMultiOf(node)->closed = 1;
    SNodeSetEnd(node);
}

mmHandle SNodeMultiCreate(LocalSEState_t* context, PNode_t* pnode, const SNodeLimitInfo_t* limit,
                          u32 flag) {
    const u32 count = SEParseChildCount(pnode);
    context->nodeBytes += 72 * count + 132;
    SNode_t* node = nullptr;
    mmHandle h = NewMulti(context, pnode->kind, PNodeDistance(pnode), count, &node);
    SNodeMulti_t* m = SNodeMultiOf(node);
    for (u32 i = 0; i < count; ++i) {
        mmHandle child = SNodeCreate(context, PNodeChild(pnode, i), limit, flag);
        if (!child)
            continue;
        if (static_cast<SNode_t*>(child)->kind == SN_EXTENT) {
            const u32 bytes = (m->restrictorCount + 1) * static_cast<u32>(sizeof(SNode_t));
            m->restrictorsHandle = m->restrictorsHandle ? mmSetSize(m->restrictorsHandle, bytes)
                                                        : mmAlloc(bytes, MM_SINGLE, kCategory, 0);
            m->restrictors = static_cast<SNode_t*>(mmLock(m->restrictorsHandle));
            SNodeTake(child, &m->restrictors[m->restrictorCount++]);
            continue;
        }
        SNodeTake(child, &m->children[m->childCount]);
        if (context->exactOverResult)
            m->children[m->childCount].source = PNodeChild(pnode, i);
        ++m->childCount;
    }
    if (context->exactOverResult)
        KeepProbeSource(m, limit, flag);
    return h;
}

mmHandle SNodeMultiWordIDCreate(LocalSEState_t* context, const u32* termIds, u32 count,
                                const SearchResult_t* result) {
    if (context)
        context->nodeBytes += 72 * count + 132;
    SNode_t* node = nullptr;
    // One child more: the postings stored without a term, so that every
    // record of the result is read back.
    mmHandle h = NewMulti(context, SN_OR, 0, count + 1, &node);
    SNodeMulti_t* m = SNodeMultiOf(node);
    for (u32 i = 0; i < count; ++i) {
        if (termIds[i] >= SNODE_STOP_TERM)
            continue;
        SNodeTextPtrCreate(&m->children[m->childCount], context, static_cast<u16>(termIds[i]),
                           result);
        SNodeTextKeepRecords(&m->children[m->childCount++]);
    }
    SNodeTextPtrCreate(&m->children[m->childCount], context, SNODE_NO_TERM, result);
    SNodeTextKeepRecords(&m->children[m->childCount++]);
    return h;
}
