// The run of a statement: parse tree, cached results, search nodes,
// evaluation.
#include <cstring>
#include <string>

#include "core/dbfiles/rehandle.h"
#include "core/runtime/array.h"
#include "core/runtime/error.h"
#include "core/runtime/unwind.h"
#include "core/search/localse_internal.h"
#include "core/search/nodecache.h"
#include "core/search/searchcache.h"

namespace {

constexpr u32 kTreeCategory = 16;
constexpr u32 kWindow = 500;
constexpr u32 kWindowBefore = 10;
constexpr u32 kLeastNodeRoom = 6144;

std::string gLastTree;

// Replaces parts of the tree by the cached results that hold them (see
// the top of localse.h).
void UseCachedResults(LocalSEState_t* s, PNode_t* tree, bool countMode, u32 h) {
    const u32 nodes = SEParseNodeCount(tree);
    const bool rootIsTerm = tree->kind == PN_TERM;
    if (!SearchCacheFirst())
        return;
    do {
        SearchCacheEntry_t e{};
        if (!SearchCacheCurr(&e) || !e.result || !e.tree)
            continue;
        const u32 kind = SearchCacheResultKind(e.orderingKey);
        if (e.databaseId != s->databaseId || kind == SC_RESULT_ERROR ||
            SEParseNodeCount(e.tree) > nodes)
            continue;
        const SearchResult_t* r = static_cast<const SearchResult_t*>(mmLock(e.result));
        // A result whose proximity was broadened serves only a search that
        // broadens too, one made exact only a search that makes it exact.
        const u32 proximity = r->proximity;
        if (proximity != SC_PROXIMITY_AS_STORED &&
            (proximity == SC_PROXIMITY_EXACT) != LocalSEStateMakesExact(s))
            continue;
        int mode = r->unplaced ? PN_OPTIMIZE_NOT_NEAR_PARTS : PN_OPTIMIZE_ANYWHERE;
        if (kind == SC_RESULT_WINDOW) {
            if (countMode || h < r->windowFirst || h > r->windowLast)
                continue;
            mode = PN_OPTIMIZE_TOP;
        }
        if (rootIsTerm && e.tree->kind != PN_TERM)
            continue;
        if (!SEParseOptimize(tree, e.tree, e.id, mode))
            continue;
        if (kind == SC_RESULT_WINDOW) {
            s->windowStart = r->windowFirst;
            s->windowEnd = r->windowLast;
            s->hasWindow = 1;
        }
        SearchCacheLockCurr();
        LocalSEStateLocked(s, e.id);
        if (proximity != SC_PROXIMITY_AS_STORED)
            s->cachedProximity = proximity;
        if (tree->kind == PN_CACHE) {
            s->rootCacheId = e.id;
            // A complete result holds every hit: hit i is its i-th record,
            // whatever window the run was asked for.
            if (kind != SC_RESULT_WINDOW) {
                s->windowStart = 0;
                s->windowEnd = 0xFFFFFFFF;
                s->hasWindow = 0;
            }
            break;
        }
    } while (SearchCacheNext());
}

bool KeepReserve(u32* reserve, u32* maximum) {
    u32 a = 0, c = 0;
    mmGetReserve(&a, reserve, &c, maximum);
    return mmSetReserve(0, *reserve, 0, *maximum) && ArrayCheckReserve();
}

void RestoreReserve(u32 reserve, u32 maximum) {
    if (!mmSetReserve(0, reserve, 0, maximum))
        mmSetReserve(0, reserve / 2, 0, maximum);
}

void FreeTree(PNode_t* tree) {
    SEParseDeActivate(tree);
    SEParseDestroy(tree);
    mmFree(tree);
}

// With a record copy, a positioned run reads its stored hits back term by
// term (text nodes), so that the hit words of terms stored without
// positions are found in the record text.
void ReadTermByTerm(LocalSEState_t* s, PNode_t* tree, bool countMode) {
    auto* copy = static_cast<RecordExtractorObject_t*>(s->recordCopy);
    if (!copy || !s->counts.recordCopies)
        return;
    copy->Activate(copy);
    copy->SetMarkupLevel(copy, 3);
    s->recordCopyInUse = 1;
    s->wantInstances = 1;
    SNodeAttach_t descriptor{tree, copy, s, countMode ? 1u : 0u};
    SNode_t* root = static_cast<SNode_t*>(s->root);
    root->Attach(root, &descriptor);
}

// The root evaluates the statement again, finding the words in the record
// text (see the buffer node): a count, or the window of a positioned run
// (whose hits must be those the exact count numbered, also when the exact
// result the count stored is no longer in the search cache).
void EvaluateExactly(LocalSEState_t* s, PNode_t* tree, bool countMode) {
    auto* copy = static_cast<RecordExtractorObject_t*>(s->recordCopy);
    SNode_t* root = static_cast<SNode_t*>(s->root);
    if (!LocalSEStateMakesExact(s) || root->kind != SN_BUFFER)
        return;
    copy->Activate(copy);
    copy->SetMarkupLevel(copy, 3);
    s->recordCopyInUse = 1;
    s->wantInstances = 1;
    SNodeAttach_t descriptor{tree, copy, s, countMode ? 1u : 0u};
    descriptor.exactWindow = countMode ? 0 : 1;
    root->Attach(root, &descriptor);
    copy->DeActivate(copy);
    s->recordCopyInUse = 0;
}

}  // namespace

int LocalSEExecute(LocalSEState_t* s, bool countMode, u32 h) {
    if (!s->statement) {
        SetError(SE_ERR_NO_STATEMENT);
        return 0;
    }
    if (!LocalSEStateRecordRange(s))
        return 0;
    if (countMode) {
        s->windowStart = 0;
        s->windowEnd = 0xFFFFFFFF;
        s->hasWindow = 0;
    } else if (h < s->windowStart || h > s->windowEnd ||
               (s->counts.recordCopies && !s->recordCopyInUse)) {
        LocalSEEndSearch(s);
        s->windowStart = h > kWindowBefore - 1 ? h - kWindowBefore : 0;
        s->windowEnd = s->windowStart + kWindow;
        s->hasWindow = 1;
    }
    if (s->root)
        return 1;  // the nodes of this statement stand
    s->cancelled = 0;
    SearchCacheTrim();
    u32 reserve = 0, maximum = 0;
    if (!KeepReserve(&reserve, &maximum)) {
        SetError(ERR_SEARCH_MEMORY);
        return 0;
    }
    PNode_t* tree = PNodeCreate(static_cast<const char*>(mmLock(s->statement)), kTreeCategory);
    if (!tree) {
        SetError(SE_ERR_FORM);
        RestoreReserve(reserve, maximum);
        return 0;
    }
    SEParseActivate(tree);
    mmHandle bank = nullptr;
    // A read refused for good jumps to an outer trap: the search is
    // abandoned whole, so that no half-run nodes stand for the statement.
    OnUnwind abandon([&] {
        LocalSEEndSearch(s);
        if (bank) {
            MemoryBankDeActivate(s->bank);
            MemoryBankDestroy(s->bank);
            mmFree(bank);
            s->bank = nullptr;
        }
        FreeTree(tree);
        RestoreReserve(reserve, maximum);
    });
    SEParseCollapse(tree);
    s->rootCacheId = 0xFFFFFFFF;
    s->cachedProximity = SC_PROXIMITY_AS_STORED;
    UseCachedResults(s, tree, countMode, h);
    gLastTree = SEParseConvertString(tree);
    if (CoreDebug)
        NativeDebug("\n%s", gLastTree.c_str());
    if (s->registration != 0xFFFFFFFF)
        NodeCacheStartCollecting();
    const u32 room = mmNBytes(0x301);
    s->nodeBytes = 0;
    s->nodeCount = 0;
    s->degraded = 0;
    s->root = SNodeBufferCreate(s, tree, nullptr, countMode ? 1 : 0);
    if (!s->root || room < s->nodeBytes || room - s->nodeBytes < kLeastNodeRoom) {
        SNodeFree(s->root);
        s->root = nullptr;
        FreeTree(tree);
        NodeCacheClearCollection();
        RestoreReserve(reserve, maximum);
        SetError(SE_ERR_NODES);
        return 0;
    }
    bank = MemoryBankCreate();
    s->bank = static_cast<MemoryBank_t*>(bank);
    MemoryBankActivate(s->bank);
    SNode_t* root = static_cast<SNode_t*>(s->root);
    root->Open(root);
    u32 estimate[2] = {0, 0};
    root->Estimate(root, estimate);
    s->recordCopyInUse = 0;
    const bool stopped = LastErrorCode() > ERR_WARNING || s->cancelled;
    // A positioned run follows the count: exact when the count was. A
    // statement that reads a part made exact earlier is made exact whole,
    // as it was when it ran first: the words of terms stored without
    // positions are then found in the record text, and counted, alike.
    const bool broadened = s->degraded || s->cachedProximity == SC_PROXIMITY_EXACT;
    if (broadened && !stopped && (countMode || s->counts.broadened == 0))
        EvaluateExactly(s, tree, countMode);
    root->Close(root);
    if (!countMode && !stopped)
        ReadTermByTerm(s, tree, countMode);
    MemoryBankDeActivate(s->bank);
    MemoryBankDestroy(s->bank);
    mmFree(bank);
    s->bank = nullptr;
    FreeTree(tree);
    RestoreReserve(reserve, maximum);
    if (LastErrorCode() > ERR_WARNING || s->cancelled) {
        // A run that failed part-way (a list that could not be read) leaves
        // nodes that answer "no more hits": they must not stand for the
        // statement, or the next positioning would take them for the run
        // and find nothing, with no error.
        LocalSEEndSearch(s);
        return 0;
    }
    s->hitCursor = -1;
    return 1;
}

void LocalSEEndSearch(LocalSEState_t* s) {
    NodeCacheClearCollection();
    if (s->root) {
        SNode_t* root = static_cast<SNode_t*>(s->root);
        root->Close(root);
        SNodeFree(s->root);
        s->root = nullptr;
    }
    if (s->recordCopyInUse) {
        auto* copy = static_cast<RecordExtractorObject_t*>(s->recordCopy);
        copy->DeActivate(copy);
        s->recordCopyInUse = 0;
    }
    const u32* ids = s->lockedIds ? static_cast<const u32*>(mmLock(s->lockedIds)) : nullptr;
    for (u32 i = 0; i < s->lockedCount; ++i) {
        if (!SearchCacheSetCurr(ids[i]))
            BadEnd(ERR_CACHED_RESULT_LOST);
        SearchCacheUnlockCurr();
    }
    mmFree(s->lockedIds);
    s->lockedIds = nullptr;
    s->lockedCount = 0;
    s->hitCursor = -1;
    s->rootCacheId = 0xFFFFFFFF;
}

const char* LocalSELastTreeForTests() {
    return gLastTree.c_str();
}
