// The operator node's private block and the helpers its modules share
// (snode_multi.cpp: construction, life, the lowering of proximity operators
// and the run entry points; snode_or.cpp, snode_and.cpp, snode_not.cpp: the
// Boolean operators, AND with the alignment; snode_prox.cpp: the operators
// that need positions).
#pragma once

#include "core/dbfiles/invert.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"

// A posting a proximity operator holds while it evaluates one record.
struct SNodeHit_t {
    u32 record;
    u32 position;
    u16 termId;
    u16 child;
};

// An entry of OR's heap of its children: the child's index and the key of
// its current posting (SNodeKey).
struct SNodeOrderItem_t {
    u64 key;
    u32 child;
    u32 reserved;
};

struct SNodeMulti_t {
    u32 childCount;
    u32 childCapacity;
    mmHandle childrenHandle;  // SNode_t records by value
    SNode_t* children;
    u32 restrictorCount;
    mmHandle restrictorsHandle;  // field extents (kind 17)
    SNode_t* restrictors;
    u32 closed;
    u32 distance;   // WNEAR(n), WSEQ(n)
    u32 delivered;  // postings delivered since First
    u32 opKind;     // the operator (0-6): the node's kind may read 11
    LocalSEState_t* context;
    // The postings of the record a proximity operator evaluates (of the
    // next few records, where it walks its children's chunks).
    mmHandle hitsHandle;
    SNodeHit_t* hits;
    u32 hitCount;
    u32 hitCapacity;
    u32 hitNext;
    // OR: the children not at their end as a heap of their indices and
    // keys, the smallest posting on top (the lower index first among equal
    // ones), and whether it still holds: anything that moves the children
    // other than OR's own steps (First, SkipTo, a lowering) drops it, and the
    // next step builds it again.
    mmHandle orderHandle;
    SNodeOrderItem_t* order;
    u32 orderCount;
    u32 orderValid;
    // OR: the nodes its merge steps (the heap's indices are theirs). A
    // child that is itself an OR without extents gives its own leaves in
    // its place, so that a posting of OR(OR(a,b),c) is taken once, not once
    // a level; the order is the one in which the nested merges take equal
    // postings. The absorbed ORs stay children (estimates, closing) but are
    // never stepped. Built at Open (at First for a node never opened).
    mmHandle leavesHandle;
    SNode_t** leaves;
    u32 leafCount;
    // The last record whose match rested on postings lacking the detail
    // the operator needs (SNODE_END: none), and whether First lowered the
    // operator for a child lacking it (so that every match may have).
    u32 broadenedRecord;
    u32 lowered;
    // Built for an exact evaluation over a stored result: the limit and
    // flag the children were built under, so that First can build one
    // again and read its first posting over the whole database
    // (snode_probe.h).
    u32 probes;
    u32 probeHasLimit;
    u32 probeFlag;
    SNodeLimitInfo_t probeLimit;
};

inline SNodeMulti_t* SNodeMultiOf(SNode_t* node) {
    return static_cast<SNodeMulti_t*>(node->privateData);
}
inline const SNodeMulti_t* SNodeMultiOf(const SNode_t* node) {
    return static_cast<const SNodeMulti_t*>(node->privateData);
}

// Whether the posting repeats the node's current one (a posting two
// children share comes once). With term ids kept, a posting without a word
// (a record or a field known from a bitmap) belongs to its term: each term
// that knows the record only so delivers its own, so that the stored result
// holds it for every such term and each can be read back on its own (its
// words found in the record text).
inline bool SNodeMultiRepeats(const SNodeMulti_t* m, const SNode_t* node,
                              const SNodePosting_t& posting, u16 termId) {
    if (SNodeKey(posting) != SNodeKey(node->current))
        return false;
    return termId == node->termId || SNodeWord(posting.position) != 0xFF || !m->context ||
           !m->context->keepTermIds;
}

// Skips every child forward until all stand in the record of the one
// furthest ahead (the zig-zag alignment). Answers the index of the child
// with the smallest posting, or -1 when a child reached the end. A pending
// error is left to the caller to look for (once a record): it ends the
// children's streams anyway.
int SNodeAlign(SNodeMulti_t* m);

// Whether the posting lies inside an extent of every restrictor (moving the
// restrictors forward to it; postings asked about must not decrease).
bool SNodeInsideExtents(SNodeMulti_t* m, const SNodePosting_t& posting);

// Whether the node's match in the record it stands on may rest on postings
// lacking the detail a proximity operator needed (its own or a
// descendant's): the match is broadened there, not certain.
bool SNodeMultiBroadenedAt(const SNode_t* node, u32 record);

// Ends the node: closed, on the end posting.
void SNodeMultiEnd(SNode_t* node);

// Whether the node is an operator node (its private block an SNodeMulti_t).
bool SNodeIsMulti(const SNode_t* node);

// Next of OR (snode_or.cpp): the merge of its leaves' postings.
void SNodeOrNext(SNode_t* node);
// SNodeTakeRun of SNodeOrNext (without extents).
u32 SNodeOrRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity);
// Builds an OR's leaves from its children (see SNodeMulti_t).
void SNodeOrBuildLeaves(SNodeMulti_t* m);

// Next of AND (snode_and.cpp): the aligned minimum, for an AND with extents
// or one child (the row's default); the record rule over two or more
// children; the same for exactly two, held in registers, which Prime puts
// in place of the record rule where it applies.
void SNodeAlignedNext(SNode_t* node);
void SNodeRecordAndNext(SNode_t* node);
void SNodePairAndNext(SNode_t* node);
// SNodeTakeRun of SNodePairAndNext.
u32 SNodePairAndRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity);

// Next of NOT (snode_not.cpp).
void SNodeExclusionNext(SNode_t* node);
// SNodeTakeRun of SNodeExclusionNext (without extents).
u32 SNodeExclusionRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity);
// Whether a NOT's steps may be taken two words at a time, inline within
// their decoded chunks (looked at on every step: a term's streams may be
// dropped after a call).
bool SNodeExclusionPairFits(SNodeMulti_t* m);

// Next of FNEAR, SNEAR, WNEAR(n) and WSEQ(n) (snode_prox.cpp).
void SNodeProximityNext(SNode_t* node);
// SNodeTakeRun of a proximity operator: the held postings of the record in
// one loop.
u32 SNodeProximityRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity);
// Whether the proximity operator gains by runs (SNodeTakesRuns).
bool SNodeProximityTakesRuns(const SNodeMulti_t* m);
// Drops the postings held for the current record.
void SNodeProximityReset(SNodeMulti_t* m);

// A record of a run of several (SNodeTakeRecords): its postings end at the
// run's item end (the first begins at 0, each other where the one before
// ends).
struct SNodeRecordRun_t {
    u32 record;
    u32 end;
};

// SNodeTakeRun over as many records as one loop takes at once (an AND or
// NOT of two words standing inside their decoded chunks: the records the
// chunks show, up to maxRecords of them and capacity postings; the last
// may be the part of a record that goes on past a chunk, the rest coming
// with the next answer), else the one run SNodeTakeRun takes. Answers the
// records (0 at the end); the node then stands on the posting after them.
// Nothing is called between the records of one answer that could set an
// error.
u32 SNodeTakeRecords(SNode_t* node, SNodeRunItem_t* out, u32 capacity, SNodeRecordRun_t* records,
                     u32 maxRecords);
// The room with which SNodeTakeRecords takes two words' records as far as
// their chunks show them without counting each record's postings first:
// both chunks' postings and the node's.
constexpr u32 SNODE_RECORDS_CAPACITY = 2 * INVERT_CHUNK + 1;
// SNodeTakeRecords writing each posting as a store's 8-byte element
// (record, position) in place of a run item, where the node takes its
// records so: a NOT of two words inside their decoded chunks, whose
// postings are all the first word's (its term id goes to *termId); an AND
// of two words read straight from their chunks where the store keeps no
// term ids and the two words' ids tell an evaluation the same (whether the
// word stands anywhere): the first word's goes to *termId, standing for
// both. 0 with nothing taken otherwise (SNodeTakeRecords takes them then).
u32 SNodeTakeRecordElements(SNode_t* node, u64* elements, u32 capacity, SNodeRecordRun_t* records,
                            u32 maxRecords, u32* termId);
// SNodeTakeRecordElements for a caller that only counts: the records taken
// and where their postings end, none written (room: capacity run items the
// call may use), where every posting taken is placed (sub-unit and field
// known, an occurrence each). 0 with nothing taken otherwise.
u32 SNodeCountRecords(SNode_t* node, SNodeRunItem_t* room, u32 capacity, SNodeRecordRun_t* records,
                      u32 maxRecords);
// Whether SNodeTakeRecordElements may take the node's records: a NOT or
// an AND of two words (else it never does, and a caller need not ask; a
// word that drops its streams later makes it answer 0).
bool SNodeTakesRecordElements(const SNode_t* node);
// The same for SNodeCountRecords: a NOT of two words.
bool SNodeCountsRecords(const SNode_t* node);
// Whether SNodeTakeRecords may take the node's records several at once
// (else it takes SNodeTakeRun's runs, and a caller gains nothing by it).
bool SNodeTakesRecords(const SNode_t* node);
// SNodeTakeRecords of SNodePairAndNext where both children are terms that
// read one list directly, the postings written as run items or as a
// store's elements (snode_and.cpp). 0 with nothing moved when not even the
// node's record is shown whole.
u32 SNodePairAndRecords(SNodeMulti_t* m, SNode_t* node, SNodeRunItem_t* out, u32 capacity,
                        SNodeRecordRun_t* records, u32 maxRecords);
u32 SNodePairAndRecords(SNodeMulti_t* m, SNode_t* node, u64* out, u32 capacity,
                        SNodeRecordRun_t* records, u32 maxRecords);
// SNodeTakeRecords of SNodeExclusionNext where SNodeExclusionPairFits and
// the second word reads one list too, the postings written as run items or
// as a store's elements, or only counted where all are placed
// (snode_not.cpp). 0 with nothing moved otherwise.
u32 SNodeExclusionRecords(SNodeMulti_t* m, SNode_t* node, SNodeRunItem_t* out, u32 capacity,
                          SNodeRecordRun_t* records, u32 maxRecords);
u32 SNodeExclusionRecords(SNodeMulti_t* m, SNode_t* node, u64* out, u32 capacity,
                          SNodeRecordRun_t* records, u32 maxRecords);
u32 SNodeExclusionCount(SNodeMulti_t* m, SNode_t* node, SNodeRunItem_t* room, u32 capacity,
                        SNodeRecordRun_t* records, u32 maxRecords);
// SNodeTakeRecords of a proximity operator taking runs: the records whose
// matching postings it holds (capacity at least 2).
u32 SNodeProximityRecords(SNode_t* node, SNodeRunItem_t* out, u32 capacity,
                          SNodeRecordRun_t* records, u32 maxRecords);
