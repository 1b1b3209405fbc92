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
// record. The term's SkipTo does the rest.
inline void TermSkipToRecord(SNode_t* node, u32 record) {
    if (node->SkipTo == TermSkipTo && node->current.record < record) {
        TermPrivate_t* t = TermOf(node);
        InvertObject_t& one = t->one;
        if (t->mode == kTermOne && !t->closed && !t->extent && one.record != INVERT_END &&
            (one.record >= record || InvertSkipInChunk(&one, record)) &&
            one.chunk.next < one.chunk.count) {
            node->current = {one.record, SNodePosition(one.field, one.sub, one.word)};
            InvertSetPosting(&one, one.chunk.postings[one.chunk.next++]);
            return;
        }
    }
    node->SkipTo(node, record, 0);
}

// Destroys the streams (modes 2 and 3).
void TermDropStreams(TermPrivate_t* t);
