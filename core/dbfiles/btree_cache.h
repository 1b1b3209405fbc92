// The page cache that all B-tree handles of the process share.
//
// Each handle registers as an owner (its id is its index in the owner table
// plus 1) and takes three slots, one per level of the tree. A slot holds one
// 2048-byte page block, allocated the first time the slot is used and kept
// (never offered to the memory manager) until the owner is released. The
// tables are allocated with the first owner and freed with the last.
#pragma once

#include "core/runtime/kvtypes.h"

// Registers an owner; answers its id (1, 2, ...).
u32 BtreeCacheAddOwner();

// A new slot for the owner; answers its index.
u32 BtreeCacheAddSlot(u32 owner);

// The page block of the slot (allocated on first use), marked in use.
u8* BtreeCachePage(u32 slot);

// Marks every slot of the owner not in use (the pages are kept).
void BtreeCacheIdle(u32 owner);

// Frees the owner's page blocks and slots and releases the id; the tables go
// with the last owner.
void BtreeCacheRemoveOwner(u32 owner);

// Counts for tests, and a reset that forgets the tables.
u32 BtreeCacheOwnerCount();
u32 BtreeCacheSlotCount();
void BtreeCacheReset();
