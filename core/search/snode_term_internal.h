// The term node's private block and the functions its two modules share
// (snode_term.cpp: creation, the gathering of index entries, estimates;
// snode_termstream.cpp: the posting streams and the merge).
#pragma once

#include "core/dbfiles/dict.h"
#include "core/dbfiles/invert.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"

// Modes of a term node.
enum TermMode : u32 {
    kTermNothing = 0,   // nothing held
    kTermGathered = 1,  // Open done: sources and inline pairs known
    kTermMerged = 2,    // several streams merged at Next
    kTermOne = 3,       // one stream read directly
    kTermText = 4,      // replaced by a text node over a stored result
};

// An index entry whose postings lie in the inverted file.
struct TermSource_t {
    u32 offset;
    u32 estimate;  // read-buffer bytes: postings * 6 + 40
    u32 records;
    u32 postings;
    u16 field;  // the entry's field word (0xFFFF: postings carry fields)
};

// A stream of a merged term and the key of its current posting.
struct TermHeapItem_t {
    u64 key;
    u32 stream;
    u32 reserved;
};

struct TermPrivate_t {
    LocalSEState_t* context;
    DCObject_t* dictionary;
    mmHandle text;  // the term, trimmed
    u32 closed;
    u32 mode;
    u32 selector;
    u32 flag;
    mmHandle sources;  // TermSource_t
    u32 sourceCount;
    u32 sourceCapacity;
    mmHandle pairs;  // InvertPosting_t: the entries' inline postings
    u32 pairCount;
    u32 pairCapacity;
    InvertObject_t one;  // kTermOne
    mmHandle streams;    // InvertObject_t, kTermMerged
    u32 streamCount;
    mmHandle heap;  // TermHeapItem_t: the streams not at their end, smallest key on top
    u32 heapCount;
    u32 totalPostings;
    u32 totalRecords;
    u32 ticket;  // memory-bank request
    u32 allExact;
    u32 range;  // the term looked up kept its ':' (a range over a field index)
    SNodeLimitInfo_t limit;
    // Field extents with a dotted path: the enclosing extents.
    u32 extent;
    u32 hasPrefix;
    SNode_t prefix;
    // Mode 4: the text node the term reads a stored result through.
    SNode_t textNode;
};

inline TermPrivate_t* TermOf(SNode_t* node) {
    return static_cast<TermPrivate_t*>(node->privateData);
}

const u32* TermRanges(const TermPrivate_t* t);

// Stream operations (snode_termstream.cpp).
void TermFirst(SNode_t* node);
void TermNext(SNode_t* node);
// Next of a node reading one stream directly (mode 3, no extent): what
// First sets as the node's Next then.
void TermOneNext(SNode_t* node);
void TermSkipTo(SNode_t* node, u32 record, u32 field);

// node->Next(node), with the step of a term node reading one stream
// directly taken inline while its decoded chunk lasts: the operators'
// inner loops step their term children so without a call a posting. The
// term's Next does the rest (the chunk's end, the end of the list, errors).
inline void TermStepOrNext(SNode_t* node) {
    if (node->Next == TermOneNext) {
        TermPrivate_t* t = TermOf(node);
        InvertObject_t& one = t->one;
        if (one.chunk.next < one.chunk.count && one.record != INVERT_END && t->mode == kTermOne &&
            !t->closed) {
            node->current = {one.record, SNodePosition(one.field, one.sub, one.word)};
            InvertSetPosting(&one, one.chunk.postings[one.chunk.next++]);
            return;
        }
    }
    node->Next(node);
}

// node->SkipTo(node, record, 0), with the skip of a term node reading one
// stream directly taken inline when its decoded chunk reaches the record:
// the alignment of AND's and NOT's operands skips so without a call a
// record. The term's SkipTo does the rest. Answers whether the skip was
// taken inline (nothing was called that could set an error).
inline bool TermSkipToRecord(SNode_t* node, u32 record) {
    if (node->SkipTo == TermSkipTo && node->current.record < record) {
        TermPrivate_t* t = TermOf(node);
        InvertObject_t& one = t->one;
        if (t->mode == kTermOne && !t->closed && !t->extent && one.record != INVERT_END &&
            (one.record >= record || InvertSkipInChunk(&one, record)) &&
            one.chunk.next < one.chunk.count) {
            node->current = {one.record, SNodePosition(one.field, one.sub, one.word)};
            InvertSetPosting(&one, one.chunk.postings[one.chunk.next++]);
            return true;
        }
    }
    node->SkipTo(node, record, 0);
    return false;
}

// Whether the node reads one stream directly, so that its steps may be
// taken inline (node->Next is TermOneNext).
inline bool TermReadsDirectly(SNode_t* node) {
    const TermPrivate_t* t = TermOf(node);
    return t->mode == kTermOne && !t->closed;
}

// One step of a node that reads one stream directly: the decoder's
// posting becomes the node's, inline while the decoded chunk lasts; the
// term's Next takes the steps between chunks (the chunk's end, the end of
// the list, errors).
inline void TermDirectStep(SNode_t* node, InvertObject_t& one) {
    if (one.chunk.next < one.chunk.count && one.record != INVERT_END) {
        node->current = {one.record, SNodePosition(one.field, one.sub, one.word)};
        InvertSetPosting(&one, one.chunk.postings[one.chunk.next++]);
    } else {
        TermOneNext(node);
    }
}

// Moves a node that reads one stream directly, standing in the record, past
// the record's postings its decoded chunk holds in one search of the chunk.
// Where the record goes on past the chunk, the node steps into the next
// one and may still stand in the record. Answers whether all was done
// inline (nothing was called that could set an error).
inline bool TermPassRecord(SNode_t* node, u32 record) {
    InvertObject_t& one = TermOf(node)->one;
    const bool inChunk = one.record != INVERT_END &&
                         (one.record > record || InvertSkipInChunk(&one, record + 1)) &&
                         one.chunk.next < one.chunk.count;
    TermDirectStep(node, one);
    return inChunk;
}

inline u32 TermChunkPosition(const InvertPosting_t& p) {
    return SNodePosition(p.field, p.sub, p.word);
}

// The positions of the node's postings in the record (the node standing in
// it or past it), read without moving the node as far as its decoded chunk
// shows them: the node's own posting, the decoder's, then the chunk's, up
// to capacity (>= 2) of them. Set is called with each index and position.
// Answers their number (0 when the node has left the record); *whole tells
// that a posting of a later record follows them in the chunk (none of the
// record's are left to read). The node reads one stream directly.
template <typename Set>
inline u32 TermVisibleRun(SNode_t* node, u32 record, u32 capacity, bool* whole, Set set) {
    *whole = true;
    if (node->current.record != record)
        return 0;
    const InvertObject_t& one = TermOf(node)->one;
    set(0, node->current.position);
    if (one.record != record)
        return 1;
    const InvertPosting_t* const p = one.chunk.postings;
    const u32 last = one.chunk.count;
    u32 i = one.chunk.next;
    const u32 bound = last - i > capacity - 2 ? i + capacity - 2 : last;
    set(1, SNodePosition(one.field, one.sub, one.word));
    u32 n = 2;
    while (i < bound && p[i].record == record)
        set(n++, TermChunkPosition(p[i++]));
    *whole = i < last && p[i].record != record;
    return n;
}

// Moves a node that reads one stream directly past the first n (>= 1) of
// the postings TermVisibleRun showed: the node takes the posting after
// them, as n steps would (through the term's Next where that posting lies
// past the chunk).
inline void TermPassVisible(SNode_t* node, u32 n) {
    InvertObject_t& one = TermOf(node)->one;
    if (n >= 2) {
        const u32 at = one.chunk.next + n - 2;  // the posting after them
        if (at < one.chunk.count) {
            InvertSetPosting(&one, one.chunk.postings[at]);
            one.chunk.next = at + 1;
        } else {
            // It comes with the next chunk: the node takes the chunk's
            // last posting, then steps on.
            if (n >= 3)
                InvertSetPosting(&one, one.chunk.postings[at - 1]);
            one.chunk.next = at;
            TermDirectStep(node, one);
        }
    }
    TermDirectStep(node, one);
}

// SNodeTakeRun of a term node reading one stream directly (node->Next is
// TermOneNext, the node not at its end): what its decoded chunk shows of
// the record is copied in one loop; the rest, past the chunk, comes by the
// steps of TermStepOrNext, with the mode looked at once a run.
inline u32 TermTakeRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
    const u32 record = node->current.record;
    const u32 termId = node->termId;
    const bool direct = TermReadsDirectly(node);
    InvertObject_t& one = TermOf(node)->one;
    u32 n = 0;
    if (direct && capacity >= 2) {
        bool whole = false;
        n = TermVisibleRun(node, record, capacity, &whole, [out, termId](u32 i, u32 position) {
            out[i] = {position, termId};
        });
        TermPassVisible(node, n);
        if (whole)
            return n;
    }
    while (n < capacity && node->current.record == record) {
        out[n++] = {node->current.position, termId};
        if (direct)
            TermDirectStep(node, one);
        else
            TermOneNext(node);
    }
    return n;
}

// Destroys the streams (modes 2 and 3).
void TermDropStreams(TermPrivate_t* t);
