// Operator nodes: OR, NOT, AND, FNEAR, SNEAR, WNEAR(n), WSEQ(n) over their
// child nodes. This file holds what they share: construction, opening,
// skipping, estimates, the lowering of the proximity operators and the
// entry points that take postings a run at a time; each family's steps are
// in its own file (snode_or.cpp, snode_and.cpp, snode_not.cpp,
// snode_prox.cpp).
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
#include <vector>

#include "core/search/snode_multi_internal.h"
#include "core/search/snode_probe.h"
#include "core/search/snode_term_internal.h"

namespace {

constexpr u32 kCategory = 4;

using NextFn = void (*)(SNode_t*);
using EstimateFn = int (*)(SNode_t*, u32*);

int SumEstimate(SNode_t* node, u32* estimate);
int HalfEstimate(SNode_t* node, u32* estimate);
int MinimumEstimate(SNode_t* node, u32* estimate);

struct Row {
    NextFn next;
    EstimateFn estimate;
    u32 shift;
};

const Row kRows[7] = {
    {SNodeOrNext, SumEstimate, 0},             // OR
    {SNodeExclusionNext, HalfEstimate, 0},     // NOT
    {SNodeRecordAndNext, MinimumEstimate, 3},  // AND
    {SNodeProximityNext, MinimumEstimate, 4},  // FNEAR
    {SNodeProximityNext, MinimumEstimate, 5},  // SNEAR
    {SNodeProximityNext, MinimumEstimate, 6},  // WNEAR(n)
    {SNodeProximityNext, MinimumEstimate, 5},  // WSEQ(n)
};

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
        SNodeOrBuildLeaves(m);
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
    MultiDestroy,
    MultiOpen,
    MultiAttach,
    MultiClose,
    MultiFirst,
    SNodeAlignedNext,
    MultiPrevious,
    MultiSkipTo,
    SumEstimate,
    SN_OR,
    {},
    {},
    0,
    nullptr,
    nullptr,
    0,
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
    if (node->Next == SNodeRecordAndNext && m->childCount == 2 && m->restrictorCount == 0)
        node->Next = SNodePairAndNext;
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
            SNodeOrBuildLeaves(m);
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
bool SNodeTakesRuns(const SNode_t* node) {
    return node->Next == SNodePairAndNext ||
           (node->Next == SNodeProximityNext && SNodeProximityTakesRuns(SNodeMultiOf(node))) ||
           (node->Next == SNodeOrNext && SNodeMultiOf(node)->restrictorCount == 0) ||
           (node->Next == SNodeExclusionNext && SNodeMultiOf(node)->restrictorCount == 0);
}

u32 SNodeTakeRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
    if (SNodeAtEnd(node))
        return 0;
    if (node->Next == SNodePairAndNext)
        return SNodePairAndRun(node, out, capacity);
    if (node->Next == TermOneNext)
        return TermTakeRun(node, out, capacity);
    if (node->Next == SNodeOrNext && SNodeMultiOf(node)->restrictorCount == 0)
        return SNodeOrRun(node, out, capacity);
    if (node->Next == SNodeExclusionNext && SNodeMultiOf(node)->restrictorCount == 0)
        return SNodeExclusionRun(node, out, capacity);
    if (node->Next == SNodeProximityNext)
        return SNodeProximityRun(node, out, capacity);
    return SteppedRun(node, out, capacity);
}

bool SNodeTakesRecords(const SNode_t* node) {
    return node->Next == SNodePairAndNext ||
           (node->Next == SNodeProximityNext && SNodeProximityTakesRuns(SNodeMultiOf(node))) ||
           (node->Next == SNodeExclusionNext && SNodeMultiOf(node)->restrictorCount == 0);
}

u32 SNodeTakeRecords(SNode_t* node, SNodeRunItem_t* out, u32 capacity, SNodeRecordRun_t* records,
                     u32 maxRecords) {
    if (SNodeAtEnd(node))
        return 0;
    if (node->Next == SNodePairAndNext && capacity >= 5 && maxRecords != 0) {
        SNodeMulti_t* m = SNodeMultiOf(node);
        SNode_t* const a = m->children;
        SNode_t* const b = a + 1;
        if (a->Next == TermOneNext && b->Next == TermOneNext && TermReadsDirectly(a) &&
            TermReadsDirectly(b)) {
            const u32 k = SNodePairAndRecords(m, node, out, capacity, records, maxRecords);
            if (k != 0)
                return k;
        }
    }
    if (node->Next == SNodeExclusionNext && capacity >= 2 && maxRecords != 0) {
        SNodeMulti_t* m = SNodeMultiOf(node);
        if (SNodeExclusionPairFits(m) && m->children[1].Next == TermOneNext) {
            const u32 k = SNodeExclusionRecords(m, node, out, capacity, records, maxRecords);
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
    return (node->Next == SNodeExclusionNext || node->Next == SNodePairAndNext) && TwoWords(node);
}

bool SNodeCountsRecords(const SNode_t* node) {
    return node->Next == SNodeExclusionNext && TwoWords(node);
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
    if (node->Next == SNodePairAndNext) {
        if (SNodeAtEnd(node) || capacity < 5 || maxRecords == 0)
            return 0;
        SNodeMulti_t* m = SNodeMultiOf(node);
        SNode_t* const a = m->children;
        SNode_t* const b = a + 1;
        if (a->Next != TermOneNext || b->Next != TermOneNext || !TermReadsDirectly(a) ||
            !TermReadsDirectly(b) || !PairTermsAlike(m))
            return 0;
        *termId = a->termId;
        return SNodePairAndRecords(m, node, elements, capacity, records, maxRecords);
    }
    if (SNodeAtEnd(node) || node->Next != SNodeExclusionNext || capacity < 2 || maxRecords == 0)
        return 0;
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->restrictorCount != 0 || !SNodeExclusionPairFits(m) || m->children[1].Next != TermOneNext)
        return 0;
    *termId = m->children[0].termId;
    return SNodeExclusionRecords(m, node, elements, capacity, records, maxRecords);
}

// The same looks as SNodeTakeRecordElements.
u32 SNodeCountRecords(SNode_t* node, SNodeRunItem_t* room, u32 capacity, SNodeRecordRun_t* records,
                      u32 maxRecords) {
    if (SNodeAtEnd(node) || node->Next != SNodeExclusionNext || capacity < 2 || maxRecords == 0)
        return 0;
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->restrictorCount != 0 || !SNodeExclusionPairFits(m) || m->children[1].Next != TermOneNext)
        return 0;
    return SNodeExclusionCount(m, node, room, capacity, records, maxRecords);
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

bool SNodeIsMulti(const SNode_t* node) {
    return node->Destroy == MultiDestroy && node->privateData;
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
