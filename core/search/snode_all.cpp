// The all-records node: every record of the database from "D54" to "D53",
// without positions. ALL builds it; a term that is a stop word turns into
// one (kind 11, empty: it takes part in operators without limiting them).
#include <cstring>

#include "core/search/sestate.h"
#include "core/search/snode.h"

namespace {

// The range is copied from the context once, by Fill; the walk itself keeps its place only in the
// node's current record.
struct AllPrivate {
    u32 first;
    u32 last;
    u32 valid;  // first <= last < SNODE_END
};

AllPrivate* P(SNode_t* node) {
    return static_cast<AllPrivate*>(node->privateData);
}

void Set(SNode_t* node, u32 record) {
    node->current = {record, SNODE_NO_POSITION};
}

void AllDestroy(SNode_t* node) {
    mmFree(node->privateHandle);
    node->privateHandle = nullptr;
    node->privateData = nullptr;
}

void AllNothing(SNode_t*) {}

void AllAttach(SNode_t*, void*) {}

// The private block stays, so First can start the closed node again.
void AllClose(SNode_t* node) {
    SNodeSetEnd(node);
}

void AllFirst(SNode_t* node) {
    const AllPrivate* p = P(node);
    if (!p->valid || SNodeErrorPending()) {
        SNodeSetEnd(node);
        return;
    }
    Set(node, p->first);
}

void AllNext(SNode_t* node) {
    const AllPrivate* p = P(node);
    if (SNodeAtEnd(node))
        return;
    // Testing against last before adding one keeps the record below SNODE_END, because a valid
    // range ends below it.
    if (SNodeErrorPending() || node->current.record >= p->last) {
        SNodeSetEnd(node);
        return;
    }
    Set(node, node->current.record + 1);
}

// Stepping back from the first record ends the stream, and a node on the end stays there rather
// than returning to the last record.
void AllPrevious(SNode_t* node) {
    const AllPrivate* p = P(node);
    if (!p->valid || node->current.record <= p->first || SNodeAtEnd(node)) {
        SNodeSetEnd(node);
        return;
    }
    Set(node, node->current.record - 1);
}

// Jumps straight to the record, since the range has no gaps; the field is ignored. With records 1
// to 10 and the node on 3, a skip to 7 lands on 7, one to 2 then moves nothing, and one to 11 ends
// the stream.
void AllSkipTo(SNode_t* node, u32 record, u32) {
    const AllPrivate* p = P(node);
    if (SNodeAtEnd(node) || node->current.record >= record)
        return;
    if (record > p->last || SNodeErrorPending()) {
        SNodeSetEnd(node);
        return;
    }
    Set(node, record);
}

int AllEstimate(SNode_t* node, u32* estimate) {
    const AllPrivate* p = P(node);
    // One posting a record, so both figures agree: records 5 to 9 give 5.
    const u32 n = p->valid ? p->last - p->first + 1 : 0;
    estimate[0] = n;
    estimate[1] = n;
    return 1;
}

constexpr SNode_t kAll = {
    AllDestroy,  AllNothing, AllAttach, AllClose, AllFirst, AllNext, AllPrevious, AllSkipTo,
    AllEstimate, SN_ALL,     {},        {},       0,        nullptr, nullptr,     0,
};

void Fill(SNode_t* node, LocalSEState_t* context, u16 termId) {
    AllPrivate* p = P(node);
    p->first = context->firstRecord;
    p->last = context->lastRecord;
    p->valid = p->first <= p->last && p->last < SNODE_END ? 1 : 0;
    node->termId = termId;
}

}  // namespace

mmHandle SNodeAllCreate(LocalSEState_t* context, u16 termId) {
    SNode_t* node = nullptr;
    mmHandle h = SNodeAllocate(kAll, sizeof(AllPrivate), &node);
    Fill(node, context, termId);
    return h;
}

// Overwrites the whole record, its private handle and source included, without freeing anything:
// the caller must have released what the node owned.
void SNodeAllFill(SNode_t* node, LocalSEState_t* context, u16 termId) {
    SNode_t fresh = kAll;
    // The template's zeroed posting would otherwise read as one in record 0.
    SNodeSetEnd(&fresh);
    fresh.privateHandle = mmAlloc(sizeof(AllPrivate), MM_SINGLE | MM_ZEROFILL, 4, 0);
    fresh.privateData = mmLock(fresh.privateHandle);
    fresh.kind = SN_EMPTY;
    *node = fresh;
    // Must follow the copy, as Fill writes through the node's new private block.
    Fill(node, context, termId);
}
