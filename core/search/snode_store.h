// Stored postings: the elements a buffer node keeps of its evaluation and a
// handle node reads back, in blocks.
//
// An element is (record, position) and, when the search keeps term ids, the
// term id: 8 or 12 bytes. Elements lie in blocks of a fixed byte size (the
// last one partly filled); the first record of every block is kept beside
// them (the record index), so that a reader skips to a record by a binary
// search over the blocks rather than by a scan. Blocks are taken from the
// memory manager one at a time: a store never needs one large block, and
// running out of memory stops the store without losing what it holds.
#pragma once

#include <cstring>

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct SNodeElement_t {
    u32 record;
    u32 position;
    u32 termId;  // 0xFFFF when the store keeps no term ids
};

struct SNodeStore_t {
    mmHandle blocks;        // mmHandle[blockCapacity]: the blocks
    mmHandle firstRecords;  // u32[blockCapacity]: the first record of each block
    u32 blockCount;
    u32 blockCapacity;
    u32 elementSize;  // 8 or 12
    u32 perBlock;     // elements per block
    u32 count;        // elements stored
    // The last block's first free element and the elements it has room
    // for: an append that fits is a copy (every posting of an evaluation
    // comes here).
    u8* fill;
    u32 room;
};

// An empty store of elements of the size (8 or 12) in blocks of about
// blockBytes bytes.
void SNodeStoreInit(SNodeStore_t* store, u32 elementSize, u32 blockBytes);
// Appends an element in a new block (the last one is full); false as
// SNodeStoreAppend.
bool SNodeStoreAppendBlock(SNodeStore_t* store, const SNodeElement_t& element);
// Appends an element; false when memory for a new block cannot be had (the
// store keeps what it holds; no error is set).
// Appends an element the last block has room for (room > 0): the append of
// every posting of an evaluation, written straight from its parts.
inline void SNodeStorePut(SNodeStore_t* store, u32 record, u32 position, u32 termId) {
    u8* p = store->fill;
    const u32 size = store->elementSize;
    std::memcpy(p, &record, 4);
    std::memcpy(p + 4, &position, 4);
    if (size == 12)
        std::memcpy(p + 8, &termId, 4);
    store->fill = p + size;
    --store->room;
    ++store->count;
}
inline bool SNodeStoreAppend(SNodeStore_t* store, const SNodeElement_t& element) {
    if (store->room == 0)
        return SNodeStoreAppendBlock(store, element);
    SNodeStorePut(store, element.record, element.position, element.termId);
    return true;
}
// Element i (i < count).
SNodeElement_t SNodeStoreGet(const SNodeStore_t* store, u32 i);
// The index of the first element whose record is at or after the record
// (count when none).
u32 SNodeStoreFind(const SNodeStore_t* store, u32 record);
// Keeps the first n elements.
void SNodeStoreCut(SNodeStore_t* store, u32 n);
// The bytes the store holds.
u32 SNodeStoreBytes(const SNodeStore_t* store);
// Frees every block; the store is empty afterwards.
void SNodeStoreFree(SNodeStore_t* store);
