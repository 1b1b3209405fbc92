// The search node framework: building a node tree from a parse tree, and
// the helpers every node kind shares.
#include "core/search/snode.h"

#include <cstring>
#include <vector>

#include "core/runtime/error.h"
#include "core/search/nodecache.h"
#include "core/search/sestate.h"

namespace {

constexpr u32 kNodeCategory = 4;

// IN(operand, fields...): the operand under the limit of the fields, nested
// inside the limit in force; no field at all gives an empty term.
mmHandle CreateIn(LocalSEState_t* context, PNode_t* node, const SNodeLimitInfo_t* limit, u32 flag) {
    const u32 count = PNodeEntryCount(node);
    std::vector<const char*> entries;
    for (u32 i = 0; i < count; ++i)
        entries.push_back(PNodeEntry(node, i));
    SNodeLimitInfo_t inner{};
    SNodeLimitInfoCreate(context, &inner, context->fields, limit, entries.data(), count);
    if (inner.rangeCount == 0) {
        SNodeLimitInfoDestroy(&inner);
        return SNodeMergeCreate(context, nullptr, nullptr, nullptr, flag, 1);
    }
    // The inner limit is destroyed as soon as the operand is built, so a node that needs it while
    // stepping must hold its own copy.
    mmHandle made = SNodeCreate(context, PNodeChild(node, 0), &inner, flag);
    SNodeLimitInfoDestroy(&inner);
    return made;
}

}  // namespace

mmHandle SNodeCreate(LocalSEState_t* context, PNode_t* node, const SNodeLimitInfo_t* limit,
                     u32 flag) {
    if (!context || !node)
        return nullptr;
    switch (node->kind) {
        case PN_OR:
        case PN_NOT:
        case PN_AND:
        case PN_FNEAR:
        case PN_SNEAR:
        case PN_WNEAR:
        case PN_WSEQ:
            return SNodeMultiCreate(context, node, limit, flag);
        case PN_IN:
            return CreateIn(context, node, limit, flag);
        case PN_THESAURUS:
            // A limit in force replaces the thesaurus limit; the two are not combined here.
            return SNodeMergeCreate(context, context->thesaurusDictionary, PNodeText(node),
                                    limit ? limit : &context->thesaurusLimit, flag, 0);
        case PN_TERM:
            return SNodeMergeCreate(context, context->dictionary, PNodeText(node), limit, flag, 1);
        case PN_RECORDS:
            return SNodeRecordCreate(context, node, limit, flag);
        case PN_CACHE:
            return SNodeCacheCreate(context, PNodeCacheId(node), limit);
        case PN_ALL:
            return SNodeAllCreate(context, SNODE_NO_TERM);
        case PN_BITMAP:
            return SNodeBitMapCreate(context, node, limit);
        case PN_BUFFER:
            return SNodeBufferCreate(context, node, limit, 0);
        case PN_PHRASE:
            return SNodePhraseCreate(context, context->dictionary, PNodeText(node), limit, flag, 1);
        default:
            // An unlisted kind gives a null handle, like a null node, so callers must be ready for
            // null.
            return nullptr;
    }
}

mmHandle SNodeAllocate(const SNode_t& templ, u32 privateSize, SNode_t** node) {
    mmHandle h = mmAlloc(sizeof(SNode_t), MM_SINGLE, kNodeCategory, 0);
    // The handle itself serves as the record's address, as it does in SNodeTake and SNodeFree.
    SNode_t* n = static_cast<SNode_t*>(h);
    *n = templ;
    // The fields from here on override the copied template, so a new node starts at the end and
    // never shares the private block of the node it was copied from.
    SNodeSetEnd(n);
    n->termId = SNODE_NO_TERM;
    n->matched = 0;
    n->privateHandle = nullptr;
    n->privateData = nullptr;
    if (privateSize) {
        n->privateHandle = mmAlloc(privateSize, MM_SINGLE | MM_ZEROFILL, kNodeCategory, 0);
        n->privateData = mmLock(n->privateHandle);
    }
    *node = n;
    return h;
}

// Moves the record into out, which now holds the private block too; Destroy is not called, as it
// could free what out still uses. The handle is dead afterwards.
void SNodeTake(mmHandle handle, SNode_t* out) {
    std::memcpy(out, handle, sizeof *out);
    mmFree(handle);
}

void SNodeFree(mmHandle handle) {
    if (!handle)
        return;
    SNode_t* n = static_cast<SNode_t*>(handle);
    // Destroy works on the record, so it must run before the record's own memory is freed.
    if (n->Destroy)
        n->Destroy(n);
    mmFree(handle);
}

bool SNodeStandsAnywhere(u16 termId) {
    return termId == SNODE_STOP_TERM || NodeCacheIsStopword(termId);
}

void SNodeNoOp(SNode_t*) {}

void SNodeEndOp(SNode_t* node) {
    SNodeSetEnd(node);
}

void SNodeEndSkipTo(SNode_t* node, u32, u32) {
    SNodeSetEnd(node);
}

void SNodeNoAttach(SNode_t*, void*) {}

// Answers 1 with both figures 0: the estimate is known, and it is nothing.
int SNodeNoEstimate(SNode_t*, u32* estimate) {
    estimate[0] = estimate[1] = 0;
    return 1;
}

void SNodeFreePrivate(SNode_t* node) {
    mmFree(node->privateHandle);
    node->privateHandle = nullptr;
    node->privateData = nullptr;
}

SNode_t SNodeNothing(u32 kind) {
    // The initialisers are positional, so a change to the order of SNode_t's fields must be
    // repeated here.
    SNode_t n = {
        SNodeNoOp,     SNodeEndOp,     SNodeNoAttach,   SNodeEndOp, SNodeEndOp, SNodeEndOp,
        SNodeEndOp,    SNodeEndSkipTo, SNodeNoEstimate, kind,       {},         {},
        SNODE_NO_TERM, nullptr,        nullptr,         0,
    };
    // The empty braces leave the positions zeroed, which is not the end, so the end is set
    // explicitly.
    SNodeSetEnd(&n);
    return n;
}

mmHandle SNodeNothingCreate(u32 kind) {
    SNode_t* node = nullptr;
    return SNodeAllocate(SNodeNothing(kind), 0, &node);
}
