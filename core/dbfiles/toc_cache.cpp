// The node cache of the table of contents: every visited node with the
// link to its parent, so that moving back up reads nothing.
#include <cstring>

#include "core/dbfiles/toc_internal.h"

namespace {

// Keeps the visited nodes of the tree as an unordered array of links, each pairing a node with its
// parent and the index of the parent's entry that leads to it. A move down adds a link. A move up
// follows it, and the walker then frees the node it left. Lookups scan the array by node address.
constexpr u32 kCategory = 13;

TOCLink* LinkAt(TOCCache* cache, u32 i) {
    return static_cast<TOCLink*>(ArrayOf(&cache->links, i, nullptr));
}

// The index of the node's link, or the link count.
u32 Find(TOCCache* cache, TOCNode* node) {
    // Links change slots when others are freed, so an index is good only until the next removal.
    for (u32 i = 0; i < cache->linkCount; ++i)
        if (LinkAt(cache, i)->node == node)
            return i;
    return cache->linkCount;
}

void FreeNodeData(TOCNode* node) {
    // The entries go first, since their handle is read from the node.
    mmFree(node->entries);
    mmFree(node);
}

}  // namespace

mmHandle CreateTOCmmObject() {
    mmHandle h = mmAlloc(sizeof(TOCCache), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* cache = static_cast<TOCCache*>(h);
    std::memset(cache, 0, sizeof *cache);
    ArrayPtrCreate(&cache->links, sizeof(TOCLink), nullptr, 0);
    return h;
}

namespace toc {

void CacheActivate(TOCCache* cache) {
    if (cache->activations++ == 0)
        ArrayActivate(&cache->links);
}

void CacheDeActivate(TOCCache* cache) {
    if (cache->activations == 0)
        return;
    if (--cache->activations == 0)
        ArrayDeActivate(&cache->links);
}

void CacheClear(TOCCache* cache) {
    // Held active here so that clearing also works on a cache nobody has activated, as when
    // CacheDestroy runs after the last deactivation.
    ArrayActivate(&cache->links);
    for (u32 i = 0; i < cache->linkCount; ++i)
        FreeNodeData(LinkAt(cache, i)->node);
    cache->linkCount = 0;
    ArrayDeActivate(&cache->links);
}

void CacheDestroy(TOCCache* cache) {
    CacheClear(cache);
    while (cache->activations)
        CacheDeActivate(cache);
    ArrayDestroy(&cache->links, 0);
}

TOCNode* CacheNewNode(TOCCache* cache, TOCNode* parent, u32 index) {
    mmHandle h = mmAlloc(sizeof(TOCNode), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* node = static_cast<TOCNode*>(h);
    std::memset(node, 0, sizeof *node);
    // -1 marks the record as not known yet; RecordOf then climbs to the parents.
    node->record = -1;
    TOCLink* link = LinkAt(cache, cache->linkCount++);
    link->node = node;
    link->parent = parent;
    link->index = index;
    return node;
}

void CacheFreeNode(TOCCache* cache, TOCNode* node) {
    const u32 i = Find(cache, node);
    if (i < cache->linkCount) {
        --cache->linkCount;
        // The last link fills the gap: with 4 links, freeing slot 1 copies slot 3 there and leaves
        // 3. Links naming the freed node as parent are not touched.
        if (i < cache->linkCount)
            *LinkAt(cache, i) = *LinkAt(cache, cache->linkCount);
    }
    FreeNodeData(node);
}

TOCNode* CacheGetParent(TOCCache* cache, TOCNode* node, u32* index) {
    const u32 i = Find(cache, node);
    // Null means either an unknown node or one whose parent is not linked yet; ParentOf then reads
    // the parent from the file.
    if (i >= cache->linkCount)
        return nullptr;
    TOCLink* link = LinkAt(cache, i);
    if (index)
        *index = link->index;
    return link->parent;
}

u32 CacheSetParent(TOCCache* cache, TOCNode* node, TOCNode* parent) {
    const u32 i = Find(cache, node);
    if (i < cache->linkCount) {
        TOCLink* link = LinkAt(cache, i);
        // A null parent unlinks the node, which ParentOf does before freeing a parent it failed to
        // read.
        link->parent = parent;
        link->index = node->parentIndex;
    }
    return node->parentIndex;
}

}  // namespace toc
