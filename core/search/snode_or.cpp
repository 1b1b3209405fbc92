// OR over its children: the merge of its leaves' postings, a step at a
// time or a record's in one run.
#include "core/search/snode_multi_internal.h"
#include "core/search/snode_term_internal.h"

namespace {

constexpr u32 kCategory = 4;

u64 Key(const SNode_t& n) {
    return SNodeKey(n.current);
}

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

bool Absorbed(const SNode_t& child) {
    if (!SNodeIsMulti(&child))
        return false;
    const SNodeMulti_t* m = SNodeMultiOf(&child);
    return m->opKind == SN_OR && m->restrictorCount == 0 && m->leafCount != 0;
}

}  // namespace

// The leaves of an OR (see SNodeMulti_t), built from its children; the
// leaves of a child OR were built when it was opened.
void SNodeOrBuildLeaves(SNodeMulti_t* m) {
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

namespace {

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

}  // namespace

// OR: the merge of its leaves' postings over their order (a step costs a
// short scan, or the logarithm of many leaves, not their number), each
// posting once. A pending error is looked for once a record: it ends the
// leaves' streams anyway.
void SNodeOrNext(SNode_t* node) {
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

namespace {

// Hands out a leaf's postings from its current one on while their keys
// are at most until (the first always is), at most room of them, a repeat
// of the posting handed out last dropped as SNodeOrNext drops it; answers the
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

// The rest of the record for SNodeOrRun over a scanned order: the leaf with the
// smallest posting hands out its postings up to the smallest of the
// others' (up to it too when the leaf comes first among equal ones), and so
// on until no leaf stands in the record, with one scan of the order a
// stretch, not a posting (mostly one leaf has the record and one stretch
// takes it). Then the node takes the next record's first posting, as
// SNodeOrNext would, from the leaf the last scan found (SNodeOrNext itself when the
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
    SNodeOrNext(node);
    return put.n;
}

}  // namespace

// SNodeTakeRun of SNodeOrNext (without extents): the node's posting, then the
// rest of the record from its leaves, merged. The node keeps the last
// posting handed out, so that SNodeOrNext goes on from it.
u32 SNodeOrRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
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
    SNodeOrNext(node);
    return n;
}
