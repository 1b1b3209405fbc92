// The record filters (kind 7): the child's postings in records of the given
// number ranges (RECORDS), or in the records a stored result holds.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/search/searchcache.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"

namespace {

// The steps every record filter shares: the child's, each followed by the
// filter's Keep, which moves the child on to a posting the filter keeps and
// takes it (or ends the node). Private holds the child, Keep, Restart (the
// filter's state before the first posting) and Release (what it owns).
template <class Private>
struct FilterSteps {
    static Private* Of(SNode_t* node) { return static_cast<Private*>(node->privateData); }
    static SNode_t* Child(SNode_t* node) { return &Of(node)->child; }

    static void Destroy(SNode_t* node) {
        Private* p = Of(node);
        if (!p)
            return;
        p->child.Destroy(&p->child);
        p->Release();
        mmFree(node->privateHandle);
        node->privateHandle = nullptr;
        node->privateData = nullptr;
    }
    static void Open(SNode_t* node) { Child(node)->Open(Child(node)); }
    static void Attach(SNode_t* node, void* descriptor) {
        Child(node)->Attach(Child(node), descriptor);
    }
    static void Close(SNode_t* node) {
        Child(node)->Close(Child(node));
        SNodeSetEnd(node);
    }
    static void First(SNode_t* node) {
        Of(node)->Restart();
        Child(node)->First(Child(node));
        Private::Keep(node);
    }
    static void Next(SNode_t* node) {
        if (SNodeAtEnd(node))
            return;
        Child(node)->Next(Child(node));
        Private::Keep(node);
    }
    static void Previous(SNode_t*) {}
    static void SkipTo(SNode_t* node, u32 record, u32 field) {
        if (SNodeAtEnd(node))
            return;
        Child(node)->SkipTo(Child(node), record, field);
        Private::Keep(node);
    }
    static int Estimate(SNode_t* node, u32* estimate) {
        Child(node)->Estimate(Child(node), estimate);
        return 0;
    }

    static constexpr SNode_t kNode = {
        Destroy,  Open,      Attach, Close, First, Next,    Previous, SkipTo,
        Estimate, SN_RECORD, {},     {},    0,     nullptr, nullptr,  0,
    };
};

struct RecordPrivate {
    mmHandle ranges;  // u32 (low, high) pairs, sorted by low
    u32 rangeCount;
    SNode_t child;

    static void Keep(SNode_t* node);
    void Restart() {}
    void Release() { mmFree(ranges); }
};
using RecordSteps = FilterSteps<RecordPrivate>;

RecordPrivate* P(SNode_t* node) {
    return RecordSteps::Of(node);
}

const u32* Ranges(const RecordPrivate* p) {
    return static_cast<const u32*>(mmLock(p->ranges));
}

// Moves the child into a range; takes its posting.
void RecordPrivate::Keep(SNode_t* node) {
    RecordPrivate* p = P(node);
    SNode_t* child = &p->child;
    const u32* r = Ranges(p);
    while (!SNodeAtEnd(child) && !SNodeErrorPending()) {
        const u32 record = child->current.record;
        bool inside = false;
        u32 nextLow = SNODE_END;
        for (u32 i = 0; i < p->rangeCount; ++i) {
            if (record >= r[2 * i] && record <= r[2 * i + 1]) {
                inside = true;
                break;
            }
            if (r[2 * i] > record && r[2 * i] < nextLow)
                nextLow = r[2 * i];
        }
        if (inside) {
            node->current = child->current;
            node->termId = child->termId;
            return;
        }
        if (nextLow == SNODE_END) {
            child->Close(child);
            break;
        }
        child->SkipTo(child, nextLow, 0);
    }
    SNodeSetEnd(node);
}

// "n", "n:m", ":m" (0 to m), "n:" (n to the last): numbers read as atol.
std::pair<u32, u32> RangeOf(const char* entry) {
    const char* colon = std::strchr(entry, ':');
    auto number = [](const char* s) { return static_cast<u32>(std::strtoul(s, nullptr, 10)); };
    if (!colon) {
        const u32 n = number(entry);
        return {n, n};
    }
    const u32 low = colon == entry ? 0 : number(entry);
    const u32 high = colon[1] ? number(colon + 1) : 0xFFFFFFFF;
    return {low, high};
}

// ---- the records of a stored result -------------------------------------------------

struct WithinPrivate {
    const SearchResult_t* result;
    u32 kept;  // the last record found in the result (SNODE_END: none)
    SNode_t child;

    static void Keep(SNode_t* node);
    void Restart() { kept = SNODE_END; }
    void Release() {}
};
using WithinSteps = FilterSteps<WithinPrivate>;

WithinPrivate* W(SNode_t* node) {
    return WithinSteps::Of(node);
}

// Moves the child to a record the result holds; takes its posting.
void WithinPrivate::Keep(SNode_t* node) {
    WithinPrivate* p = W(node);
    SNode_t* child = &p->child;
    const SNodeStore_t* store = &p->result->store;
    while (!SNodeAtEnd(child) && !SNodeErrorPending()) {
        const u32 record = child->current.record;
        if (record != p->kept) {
            const u32 i = SNodeStoreFind(store, record);
            if (i >= store->count)
                break;
            const u32 held = SNodeStoreGet(store, i).record;
            if (held != record) {
                child->SkipTo(child, held, 0);
                continue;
            }
            p->kept = record;
        }
        node->current = child->current;
        node->termId = child->termId;
        return;
    }
    SNodeSetEnd(node);
}

}  // namespace

mmHandle SNodeWithinResultCreate(const SNode_t& child, const SearchResult_t* result) {
    SNode_t* node = nullptr;
    mmHandle h = SNodeAllocate(WithinSteps::kNode, sizeof(WithinPrivate), &node);
    WithinPrivate* p = W(node);
    p->result = result;
    p->kept = SNODE_END;
    p->child = child;
    return h;
}

const SNode_t* SNodeRecordFilterChild(const SNode_t* node) {
    if (node->kind != SN_RECORD || !node->privateData)
        return nullptr;
    if (node->Destroy == RecordSteps::Destroy)
        return &P(const_cast<SNode_t*>(node))->child;
    if (node->Destroy == WithinSteps::Destroy)
        return &W(const_cast<SNode_t*>(node))->child;
    return nullptr;
}

mmHandle SNodeRecordCreate(LocalSEState_t* context, PNode_t* pnode, const SNodeLimitInfo_t* limit,
                           u32 flag) {
    SNode_t* node = nullptr;
    mmHandle h = SNodeAllocate(RecordSteps::kNode, sizeof(RecordPrivate), &node);
    RecordPrivate* p = P(node);
    std::vector<std::pair<u32, u32>> ranges;
    for (u32 i = 0; i < PNodeEntryCount(pnode); ++i)
        ranges.push_back(RangeOf(PNodeEntry(pnode, i)));
    std::sort(ranges.begin(), ranges.end());
    p->rangeCount = static_cast<u32>(ranges.size());
    p->ranges = mmAlloc(std::max<u32>(p->rangeCount, 1) * 2 * sizeof(u32), MM_SINGLE, 4, 0);
    u32* r = static_cast<u32*>(p->ranges);
    for (u32 i = 0; i < p->rangeCount; ++i) {
        r[2 * i] = ranges[i].first;
        r[2 * i + 1] = ranges[i].second;
    }
    mmHandle child = SNodeCreate(context, PNodeChild(pnode, 0), limit, flag);
    if (child)
        SNodeTake(child, &p->child);
    else
        SNodeTake(SNodeMergeCreate(context, nullptr, nullptr, nullptr, flag, 1), &p->child);
    return h;
}
