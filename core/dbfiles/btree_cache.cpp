// The B-tree page cache (see btree_cache.h).
#include "core/dbfiles/btree_cache.h"

#include <cstring>

#include "core/dbfiles/btree.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"

namespace {

// Lends page blocks to B-tree readers from two process-wide tables, one of owner flags and one of
// slots, both kept in g. An owner has to be registered first, because that call allocates the
// tables; its slots come next, and a page block is allocated only when the slot's page is first
// asked for. Freed owner ids and slots are taken again lowest first, and a full table grows.
// Removing the last owner frees both tables.
constexpr u32 kTableCategory = 5;
constexpr u32 kPageCategory = 2;
constexpr u32 kFirstOwners = 10;
constexpr u32 kFirstSlots = 30;
constexpr u32 kGrowth = 10;

struct Slot {
    u32 owner;      // 0: free
    mmHandle page;  // the page block, null until first used
    // Kept from the one mmLock call, so later requests for the page need no second lock.
    u8* mapped;     // its address
    u32 stamp;      // non-zero while the slot is allocated
    u32 inUse;
};

struct CacheState {
    mmHandle owners = nullptr;  // u8 in-use flag per owner
    u32 ownerCapacity = 0;
    mmHandle slots = nullptr;  // Slot records
    u32 slotCapacity = 0;
    u32 stamp = 0;
};

CacheState g;

u8* Owners() {
    return static_cast<u8*>(g.owners);
}
Slot* Slots() {
    return static_cast<Slot*>(g.slots);
}

void AllocateTables() {
    g.ownerCapacity = kFirstOwners;
    g.owners = mmAlloc(g.ownerCapacity, MM_SINGLE | MM_ZEROFILL, kTableCategory, 0);
    g.slotCapacity = kFirstSlots;
    g.slots = mmAlloc(g.slotCapacity * sizeof(Slot), MM_SINGLE | MM_ZEROFILL, kTableCategory, 0);
}

void FreeTables() {
    if (g.slots) {
        for (u32 i = 0; i < g.slotCapacity; ++i) {
            mmFree(Slots()[i].page);
        }
    }
    mmFree(g.owners);
    mmFree(g.slots);
    g = CacheState{};
}

// Grows a table by kGrowth records of the given size, zero-filling them.
void Grow(mmHandle* table, u32* capacity, u32 recordSize) {
    u32 old = *capacity;
    *capacity += kGrowth;
    *table = mmSetSize(*table, *capacity * recordSize);
    // Only the new tail is cleared: the 31st slot grows the table from 30 to 40 records, and
    // records 30 to 39 start with stamp 0, which marks them free. The table may have moved, so
    // addresses taken from it earlier must be fetched again.
    std::memset(static_cast<u8*>(*table) + old * recordSize, 0, kGrowth * recordSize);
}

}  // namespace

u32 BtreeCacheAddOwner() {
    if (!g.owners) {
        AllocateTables();
    }
    u32 i = 0;
    while (i < g.ownerCapacity && Owners()[i]) {
        ++i;
    }
    if (i == g.ownerCapacity) {
        Grow(&g.owners, &g.ownerCapacity, 1);
    }
    Owners()[i] = 1;
    return i + 1;
}

u32 BtreeCacheAddSlot(u32 owner) {
    u32 i = 0;
    while (i < g.slotCapacity && Slots()[i].stamp != 0) {
        ++i;
    }
    if (i == g.slotCapacity) {
        Grow(&g.slots, &g.slotCapacity, sizeof(Slot));
    }
    Slot& s = Slots()[i];
    s = Slot{};
    s.owner = owner;
    // Stamp 0 means a free slot, so the counter steps over 0 when it wraps.
    s.stamp = ++g.stamp == 0 ? ++g.stamp : g.stamp;
    return i;
}

u8* BtreeCachePage(u32 slot) {
    KV_ASSERT_LT(slot, g.slotCapacity);  // 0 while there is no table
    KV_ASSERT(Slots()[slot].stamp != 0);
    Slot& s = Slots()[slot];
    s.inUse = 1;
    if (!s.page) {
        mmHandle page = mmAlloc(BTREE_PAGE_SIZE, MM_SINGLE | MM_ZEROFILL, kPageCategory, 0);
        // The allocation may have let notifiers run, but the slot table only
        // moves when slots are added.
        Slot& again = Slots()[slot];
        again.page = page;
        again.mapped = static_cast<u8*>(mmLock(page));
        return again.mapped;
    }
    return s.mapped;
}

void BtreeCacheIdle(u32 owner) {
    for (u32 i = 0; g.slots && i < g.slotCapacity; ++i) {
        if (Slots()[i].stamp != 0 && Slots()[i].owner == owner) {
            Slots()[i].inUse = 0;
        }
    }
}

void BtreeCacheRemoveOwner(u32 owner) {
    // Besides id 0 and ids beyond the table, this catches a call made after the last owner has
    // gone, when there are no tables.
    if (!g.owners || owner == 0 || owner > g.ownerCapacity) {
        return;
    }
    for (u32 i = 0; i < g.slotCapacity; ++i) {
        Slot& s = Slots()[i];
        if (s.stamp != 0 && s.owner == owner) {
            // The page goes before the record is cleared, since the record holds its only handle.
            mmFree(s.page);
            s = Slot{};
        }
    }
    Owners()[owner - 1] = 0;
    for (u32 i = 0; i < g.ownerCapacity; ++i) {
        if (Owners()[i]) {
            return;
        }
    }
    // Reached only when no owner flag is left set.
    FreeTables();
}

u32 BtreeCacheOwnerCount() {
    u32 n = 0;
    for (u32 i = 0; g.owners && i < g.ownerCapacity; ++i) {
        n += Owners()[i] ? 1 : 0;
    }
    return n;
}

u32 BtreeCacheSlotCount() {
    u32 n = 0;
    for (u32 i = 0; g.slots && i < g.slotCapacity; ++i) {
        n += Slots()[i].stamp != 0 ? 1 : 0;
    }
    return n;
}

void BtreeCacheReset() {
    FreeTables();
}
