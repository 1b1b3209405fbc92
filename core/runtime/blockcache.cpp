// Named block cache: least-recently-used replacement over a fixed table.
#include "core/runtime/blockcache.h"

#include <cstring>

#include "core/runtime/testreset.h"

namespace {

// Keeps copies of data blocks in a fixed table that store, fetch, drop and reclaim each scan from
// the first slot. A non-null data handle marks a used slot, and a stamp from one shared counter
// orders the slots by last use. Any allocation may call back into FCachePanicFree and empty slots,
// so a slot must be consistent whenever memory is requested.
constexpr u32 kRecordCategory = 13;
constexpr u32 kEntryCategory = 5;
// Blocks are stored at levels 1 and 2; the memory manager calls the
// notifier with its class as the level. Class 1 is offered in the manager's
// second pass (like class 3) and reaches blocks of both levels.
constexpr u32 kNotifyClass = 1;

// Shared by all caches: bumped on every store and every successful fetch.
u32 gStamp = 0;

FCacheEntry_t* Entries(FCache_t* cache) {
    return static_cast<FCacheEntry_t*>(cache->entriesHandle);
}

// The name as it is stored: cut to 127 characters.
void StoredName(const char* name, char out[FCACHE_NAME_SIZE]) {
    // The zeroed last byte is the NUL when name has 127 characters or more, as strncpy then adds
    // none. A null name becomes the empty one.
    std::memset(out, 0, FCACHE_NAME_SIZE);
    if (name)
        std::strncpy(out, name, FCACHE_NAME_SIZE - 1);
}

// Zeroing the whole entry also sets its stamp to 0, which makes FCacheStore choose it ahead of
// used entries.
void Clear(FCacheEntry_t* e) {
    mmFree(e->data);
    std::memset(e, 0, sizeof *e);
}

}  // namespace

mmHandle FCacheCreate(u32 entryCount) {
    auto* cache = static_cast<FCache_t*>(
        mmAlloc(sizeof(FCache_t), MM_SINGLE | MM_ZEROFILL, kRecordCategory, 0));
    cache->entryCount = entryCount;
    cache->entriesHandle = mmAlloc(entryCount * static_cast<u32>(sizeof(FCacheEntry_t)),
                                   MM_SINGLE | MM_ZEROFILL, kEntryCategory, 0);
    // Checked in last, so that neither allocation above can call back into a half-built cache.
    cache->notifier = mmCheckInNotify(kNotifyClass, cache, FCachePanicFree);
    return cache;
}

void FCacheDestroy(FCache_t* cache) {
    if (!cache)
        return;
    FCacheEntry_t* entries = Entries(cache);
    for (u32 i = 0; entries && i < cache->entryCount; ++i)
        if (entries[i].data)
            Clear(&entries[i]);
    mmCheckOutNotify(cache->notifier);
    cache->notifier = 0;
    mmFree(cache->entriesHandle);
    // With the handle null and the count 0, a later store returns at once and a fetch finds
    // nothing.
    cache->entriesHandle = nullptr;
    cache->entries = nullptr;
    cache->entryCount = 0;
}

// Locks nest, and only the first sets the entries pointer. The functions here take the table from
// entriesHandle, so they work without a lock too.
u32 FCacheLock(FCache_t* cache) {
    if (++cache->lockCount <= 1)
        cache->entries = Entries(cache);
    return cache->lockCount;
}

u32 FCacheUnlock(FCache_t* cache) {
    // The test for 0 keeps an unmatched unlock from wrapping the unsigned count.
    if (cache->lockCount > 0 && --cache->lockCount == 0)
        cache->entries = nullptr;
    return cache->lockCount;
}

void FCacheStore(FCache_t* cache, u32 owner, const char* name, u32 block, const void* data,
                 u32 size, u32 levelFlag) {
    FCacheEntry_t* entries = Entries(cache);
    if (!entries || cache->entryCount == 0)
        return;
    char key[FCACHE_NAME_SIZE];
    StoredName(name, key);
    FCacheEntry_t* taken = nullptr;
    FCacheEntry_t* oldest = &entries[0];
    for (u32 i = 0; i < cache->entryCount; ++i) {
        FCacheEntry_t& e = entries[i];
        if (e.data && e.owner == owner && e.block == block && std::strcmp(e.name, key) == 0) {
            taken = &e;
            break;
        }
        // Stored stamps start at 1, so a free slot (stamp 0) goes first; with stamps 7, 0, 0 the
        // second slot is taken.
        if (e.stamp < oldest->stamp)
            oldest = &e;
    }
    if (!taken)
        taken = oldest;
    // Emptied before the allocation below: a reclaim during it skips slots with null data and so
    // leaves this one alone.
    Clear(taken);
    // The copy: a paged handle whose one page is the block's size.
    mmHandle copy =
        mmTAlloc(size, MM_PAGED, kEntryCategory, size ? static_cast<i32>(size) : MM_PAGE_FIT);
    if (!copy)
        return;
    if (size)
        mmPut(data, copy, 0, size);
    taken->owner = owner;
    std::memcpy(taken->name, key, FCACHE_NAME_SIZE);
    taken->block = block;
    taken->stamp = ++gStamp;
    taken->data = copy;
    taken->size = size;
    taken->level = levelFlag == 1 ? 1 : 2;
    // Registered once the entry is complete, because FCachePanicFree finds a block by its handle
    // and level.
    mmNotifyMe(copy, cache->notifier);
}

u32 FCacheFetch(FCache_t* cache, u32 owner, const char* name, u32 block, void* destination,
                u32 length) {
    FCacheEntry_t* entries = Entries(cache);
    char key[FCACHE_NAME_SIZE];
    StoredName(name, key);
    for (u32 i = 0; entries && i < cache->entryCount; ++i) {
        FCacheEntry_t& e = entries[i];
        if (!e.data || e.owner != owner)
            continue;
        if (name && std::strcmp(e.name, key) != 0)
            continue;
        if (block != FCACHE_ANY_BLOCK && e.block != block)
            continue;
        // A fetch without a destination counts as a use too.
        e.stamp = ++gStamp;
        if (destination) {
            // The caller is not told the count: asking for 1000 bytes of a 968-byte block leaves
            // the last 32 of destination untouched.
            u32 n = length < e.size ? length : e.size;
            if (n)
                mmGet(destination, e.data, 0, n);
        }
        return e.block;
    }
    return FCACHE_NOT_FOUND;
}

void FCacheDropId(FCache_t* cache, u32 owner) {
    FCacheEntry_t* entries = Entries(cache);
    for (u32 i = 0; entries && i < cache->entryCount; ++i)
        if (entries[i].data && entries[i].owner == owner)
            Clear(&entries[i]);
}

void FCachePanicFree(void* record, u32 level, mmHandle data) {
    auto* cache = static_cast<FCache_t*>(record);
    if (!cache)
        return;
    // Nested inside a caller's lock, this leaves the entries pointer set after the unlock below.
    FCacheLock(cache);
    FCacheEntry_t* entries = Entries(cache);
    for (u32 i = 0; entries && i < cache->entryCount; ++i) {
        FCacheEntry_t& e = entries[i];
        if (!e.data || (data && e.data != data))
            continue;
        if (e.level >= level)
            Clear(&e);
        if (data)
            break;
    }
    FCacheUnlock(cache);
}

void FCacheResetForTests() {
    gStamp = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, FCacheResetForTests);
