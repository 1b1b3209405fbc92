// An operand's first posting over the whole database (see snode_probe.h).
//
// The operand is built afresh and attached to a stored result that names
// a window of records (one element a record, of no term): its term nodes
// then read their words out of those records' text, as they do in the
// exact evaluation, and its stop words stand in every record of the
// database, as they always do. A posting it gives inside the window is
// exact; past the window its words are not read, so the next window is
// tried. Windows grow from a few records to a few thousand, so that the
// usual operand (one whose stop word puts it in the database's first
// record) costs one record's text.
#include "core/search/snode_probe.h"

#include <algorithm>

#include "core/runtime/unwind.h"
#include "core/search/searchcache.h"
#include "core/search/sestate.h"
#include "core/search/snode_store.h"

namespace {

constexpr u32 kCategory = 4;
constexpr u32 kFirstWindow = 16;
constexpr u32 kLargestWindow = 4096;
constexpr u32 kWindowBlockBytes = 0x3000;

// A stored result of the records [first, end): one element each, without a
// term or a position (every record is searched for every word).
mmHandle NewWindow(u32 first, u32 end) {
    mmHandle h = mmAlloc(sizeof(SearchResult_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    if (!h)
        return nullptr;
    SearchResult_t* r = static_cast<SearchResult_t*>(h);
    r->kind = SNODE_RESULT_POSTINGS;
    SNodeStoreInit(&r->store, 12, kWindowBlockBytes);
    for (u32 record = first; record < end; ++record) {
        if (!SNodeStoreAppend(&r->store, {record, SNODE_NO_POSITION, SNODE_NO_TERM})) {
            SNodeStoreFree(&r->store);
            mmFree(h);
            return nullptr;
        }
    }
    r->counts[0] = r->counts[1] = end - first;
    return h;
}

void FreeWindow(mmHandle h) {
    if (!h)
        return;
    SNodeStoreFree(&static_cast<SearchResult_t*>(h)->store);
    mmFree(h);
}

// The operand's first posting at or after record `from` over the window
// [from, end): kFound when it lies inside the window.
SNodeProbeAnswer FirstInWindow(LocalSEState_t* context, PNode_t* source,
                               const SNodeLimitInfo_t* limit, u32 flag, u32 from, u32 end,
                               SNodePosting_t* first, u16* termId) {
    mmHandle window = NewWindow(from, end);
    if (!window)
        return SNodeProbeAnswer::kUnknown;
    mmHandle made = SNodeCreate(context, source, limit, flag);
    if (!made) {
        FreeWindow(window);
        return SNodeProbeAnswer::kUnknown;
    }
    // A read refused for good jumps past this frame to the search's trap.
    OnUnwind release([&] {
        SNodeFree(made);
        FreeWindow(window);
    });
    SNode_t* node = static_cast<SNode_t*>(made);
    SNodeAttach_t descriptor{source, static_cast<RecordExtractorObject_t*>(context->recordCopy),
                             context, 1};
    descriptor.result = static_cast<const SearchResult_t*>(window);
    node->Attach(node, &descriptor);
    node->Open(node);
    node->First(node);
    if (from > context->firstRecord)
        node->SkipTo(node, from, 0);
    const SNodePosting_t at = node->current;
    const u16 id = node->termId;
    const bool none = SNodeAtEnd(node) || at.record >= end;
    node->Close(node);
    SNodeFree(made);
    FreeWindow(window);
    if (SNodeErrorPending())
        return SNodeProbeAnswer::kUnknown;
    if (none)
        return SNodeProbeAnswer::kNothing;
    *first = at;
    *termId = id;
    return SNodeProbeAnswer::kFound;
}

}  // namespace

SNodeProbeAnswer SNodeProbeFirst(LocalSEState_t* context, PNode_t* source,
                                 const SNodeLimitInfo_t* limit, u32 flag, SNodePosting_t* first,
                                 u16* termId) {
    if (!context || !source || !context->recordCopy || !context->recordCopyInUse)
        return SNodeProbeAnswer::kUnknown;
    const u32 nodeBytes = context->nodeBytes;
    const u32 nodeCount = context->nodeCount;
    SNodeProbeAnswer answer = SNodeProbeAnswer::kNothing;
    u32 span = kFirstWindow;
    for (u32 from = context->firstRecord; from <= context->lastRecord;) {
        const u32 end = from + std::min(span, context->lastRecord - from + 1);
        answer = FirstInWindow(context, source, limit, flag, from, end, first, termId);
        if (answer != SNodeProbeAnswer::kNothing)
            break;
        from = end;
        span = std::min(span * 4, kLargestWindow);
    }
    context->nodeBytes = nodeBytes;
    context->nodeCount = nodeCount;
    return answer;
}
