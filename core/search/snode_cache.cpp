// Cache nodes: a result held in the search cache, read back as a stream of
// postings (the handle node, kind 8) or of records (the bitmap reader,
// kind 12).
//
// The handle node walks the stored elements forward and backward, skips to
// a record through the store's record index, and filters by the field
// limit it is read under. The bitmap reader walks the bits of a record
// bitmap (bit 0x80 >> (i mod 8) of byte i / 8 stands for record D54 + i).
#include <cstring>

#include "core/search/nodecache.h"
#include "core/search/searchcache.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"

namespace {

constexpr u32 kCacheCost = 180;

// ---- the handle node ------------------------------------------------------------------

struct HandlePrivate {
    SearchResult_t* result;  // the cache entry's result (locked by the search)
    u32 next;                // index of the element Next takes
    SNodeLimitInfo_t limit;
};

HandlePrivate* H(SNode_t* node) {
    return static_cast<HandlePrivate*>(node->privateData);
}

bool Accepts(const HandlePrivate* h, u32 position) {
    return SNodeLimitAccepts(&h->limit, SNodeField(position));
}

void Take(SNode_t* node, const SNodeElement_t& e) {
    if (e.position == SNODE_TERM_RECORD || e.position == SNODE_STOP_RECORD) {
        node->current = {e.record, SNODE_NO_POSITION};
        node->termId = e.position == SNODE_STOP_RECORD ? SNODE_STOP_TERM : SNODE_SOME_TERM;
        return;
    }
    node->current = {e.record, e.position};
    node->termId = e.termId < SNODE_NO_TERM ? static_cast<u16>(e.termId) : SNODE_NO_TERM;
}

void HandleNext(SNode_t* node) {
    HandlePrivate* h = H(node);
    const SNodeStore_t* s = &h->result->store;
    while (h->next < s->count && !SNodeErrorPending()) {
        const SNodeElement_t e = SNodeStoreGet(s, h->next++);
        if (Accepts(h, e.position)) {
            Take(node, e);
            return;
        }
    }
    SNodeSetEnd(node);
}

// Backwards: the element before the current one (Next then takes the one
// after it again).
void HandlePrevious(SNode_t* node) {
    HandlePrivate* h = H(node);
    const SNodeStore_t* s = &h->result->store;
    // h->next is one past the current element.
    u32 i = h->next >= 1 ? h->next - 1 : 0;
    if (SNodeAtEnd(node))
        i = s->count;
    while (i > 0) {
        const SNodeElement_t e = SNodeStoreGet(s, --i);
        if (Accepts(h, e.position)) {
            h->next = i + 1;
            Take(node, e);
            return;
        }
    }
    h->next = 0;
    SNodeSetEnd(node);
}

void HandleFirst(SNode_t* node) {
    H(node)->next = 0;
    HandleNext(node);
}

void HandleSkipTo(SNode_t* node, u32 record, u32 field) {
    HandlePrivate* h = H(node);
    if (SNodeAtEnd(node))
        return;
    const u64 target = static_cast<u64>(record) << 32 | static_cast<u64>(field & 0xFFFF) << 16;
    if (SNodeKey(node->current) >= target)
        return;
    if (node->current.record < record) {
        const u32 at = SNodeStoreFind(&h->result->store, record);
        if (at > h->next)
            h->next = at;
    }
    do {
        HandleNext(node);
    } while (!SNodeAtEnd(node) && SNodeKey(node->current) < target);
}

int HandleEstimate(SNode_t* node, u32* estimate) {
    HandlePrivate* h = H(node);
    estimate[0] = h->result->counts[0];
    estimate[1] = h->result->counts[1];
    return h->limit.rangeCount == 0;
}

void HandleDestroy(SNode_t* node) {
    HandlePrivate* h = H(node);
    if (!h)
        return;
    SNodeLimitInfoDestroy(&h->limit);
    SNodeFreePrivate(node);
}

// A postings result read again term by term: the node becomes the word-id
// node over the result's term ids (nothing changes when it has none).
void PostingsAttach(SNode_t* node, void* descriptor) {
    const SearchResult_t* r = H(node)->result;
    const auto* d = static_cast<const SNodeAttach_t*>(descriptor);
    if (!d || r->nodeSlotCount == 0 || r->store.elementSize != 12)
        return;
    mmHandle h = SNodeMultiWordIDCreate(d->context, static_cast<const u32*>(mmLock(r->nodeSlots)),
                                        r->nodeSlotCount, r);
    SNode_t* made = static_cast<SNode_t*>(h);
    made->Open(made);
    HandleDestroy(node);
    SNodeTake(h, node);
}
constexpr SNode_t kHandle = {
    HandleDestroy,
    SNodeNoOp,
    PostingsAttach,
    SNodeEndOp,
    HandleFirst,
    HandleNext,
    HandlePrevious,
    HandleSkipTo,
    HandleEstimate,
    SN_HANDLE,
    {},
    {},
    0,
    nullptr,
    nullptr,
    0,
};

// ---- the bitmap reader ------------------------------------------------------------------

struct BitmapPrivate {
    SearchResult_t* result;
};

BitmapPrivate* B(SNode_t* node) {
    return static_cast<BitmapPrivate*>(node->privateData);
}

bool BitSet(const SearchResult_t* r, u32 record) {
    if (record < r->firstRecord || record > r->lastRecord || !r->data)
        return false;
    const u32 i = record - r->firstRecord;
    return (static_cast<const u8*>(r->data)[i / 8] & (0x80 >> (i % 8))) != 0;
}

// The first set bit at or after the record.
void ScanForward(SNode_t* node, u32 record) {
    const SearchResult_t* r = B(node)->result;
    const u8* bits = static_cast<const u8*>(r->data);
    while (record <= r->lastRecord && bits) {
        const u32 i = record - r->firstRecord;
        if (i % 8 == 0 && bits[i / 8] == 0) {
            // A zero byte skips eight records.
            if (r->lastRecord - record < 8)
                break;
            record += 8;
            continue;
        }
        if (bits[i / 8] & (0x80 >> (i % 8))) {
            node->current = {record, SNODE_NO_POSITION};
            return;
        }
        ++record;
    }
    SNodeSetEnd(node);
}

void BitmapFirst(SNode_t* node) {
    ScanForward(node, B(node)->result->firstRecord);
}

void BitmapNext(SNode_t* node) {
    if (SNodeAtEnd(node))
        return;
    if (node->current.record >= B(node)->result->lastRecord) {
        SNodeSetEnd(node);
        return;
    }
    ScanForward(node, node->current.record + 1);
}

void BitmapPrevious(SNode_t* node) {
    const SearchResult_t* r = B(node)->result;
    u32 record = SNodeAtEnd(node) ? r->lastRecord + 1 : node->current.record;
    while (record > r->firstRecord) {
        --record;
        if (BitSet(r, record)) {
            node->current = {record, SNODE_NO_POSITION};
            return;
        }
    }
    SNodeSetEnd(node);
}

void BitmapSkipTo(SNode_t* node, u32 record, u32) {
    const SearchResult_t* r = B(node)->result;
    if (SNodeAtEnd(node) || node->current.record >= record)
        return;
    // The bit of the record is tested only inside the bitmap.
    if (record > r->lastRecord) {
        SNodeSetEnd(node);
        return;
    }
    ScanForward(node, record < r->firstRecord ? r->firstRecord : record);
}

int BitmapEstimate(SNode_t* node, u32* estimate) {
    estimate[0] = B(node)->result->counts[0];
    estimate[1] = B(node)->result->counts[1];
    return 1;
}

constexpr SNode_t kBitmapReader = {
    SNodeFreePrivate,
    SNodeNoOp,
    SNodeNoAttach,
    SNodeEndOp,
    BitmapFirst,
    BitmapNext,
    BitmapPrevious,
    BitmapSkipTo,
    BitmapEstimate,
    SN_BITMAP,
    {},
    {},
    0,
    nullptr,
    nullptr,
    0,
};

}  // namespace

mmHandle SNodeHandleOver(SearchResult_t* result, const SNodeLimitInfo_t* limit) {
    SNode_t* node = nullptr;
    if (result->kind == SNODE_RESULT_BITMAP) {
        mmHandle h = SNodeAllocate(kBitmapReader, sizeof(BitmapPrivate), &node);
        B(node)->result = result;
        node->termId = SNODE_NO_TERM;  // records of a sub-search, no term's
        return h;
    }
    mmHandle h = SNodeAllocate(kHandle, sizeof(HandlePrivate), &node);
    H(node)->result = result;
    if (limit)
        SNodeLimitInfoCopy(&H(node)->limit, limit);
    return h;
}

mmHandle SNodeCacheCreate(LocalSEState_t* context, u32 id, const SNodeLimitInfo_t* limit) {
    context->nodeBytes += kCacheCost;
    ++context->nodeCount;
    SearchCacheEntry_t entry{};
    if (!SearchCacheSetCurr(id) || !SearchCacheCurr(&entry) || !entry.result)
        return SNodeNothingCreate(SN_HANDLE);  // the entry is gone
    SearchResult_t* result = static_cast<SearchResult_t*>(mmLock(entry.result));
    if (result->nodeSlotCount)
        NodeCacheAttachCachedIds(static_cast<const u32*>(mmLock(result->nodeSlots)),
                                 result->nodeSlotCount);
    return SNodeHandleOver(result, limit);
}
