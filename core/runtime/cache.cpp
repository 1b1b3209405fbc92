// Keyed handle cache (see cache.h).
//
// The entry table is one block, zero-filled when it is made (which is an
// empty table): a head, capacity entries, a link record per entry and two
// arrays of hash buckets (by client and key, by handle). Slots are numbered
// from 1 in links and buckets so that 0 means none. Used entries sit in one
// of two recency lists, least recently stamped first: plain entries and
// weight-1 entries, whose eviction value is their stamp plus a bonus common
// to all of them, so the least used entry is one of the two heads. The
// memory manager never moves a handle, so the table is reached through its
// handle whether or not the cache is active; activation only decides whether
// the table may be reclaimed.
#include "core/runtime/cache.h"

#include <cstring>

#include "core/runtime/error.h"

namespace {

constexpr u32 kBlockBytes = 2048;
constexpr u32 kTableCategory = 5;
constexpr u32 kCopyCategory = 20;
// What the memory manager charges a copy beyond its bytes (its header, with
// room to spare).
constexpr u32 kCopyOverhead = 64;
constexpr u32 kPlain = 0;
constexpr u32 kWeighted = 1;

struct TableHead {
    u32 highWater;  // slots ever used
    u32 freeSlot;   // first slot of the free list
    u32 lruHead[2];
    u32 lruTail[2];
};

struct SlotLinks {
    u32 used;
    u32 prev;  // recency list
    u32 next;
    u32 keyNext;  // hash chains
    u32 handleNext;
};

u64 TableBytes(u64 capacity, u32 entrySize, u32 buckets) {
    return sizeof(TableHead) + capacity * (entrySize + sizeof(SlotLinks)) + u64{buckets} * 2 * 4;
}

TableHead* Head(Cache_t* c) {
    return static_cast<TableHead*>(c->table);
}

CacheEntry* EntryAt(Cache_t* c, u32 slot) {
    return reinterpret_cast<CacheEntry*>(static_cast<u8*>(c->table) + sizeof(TableHead) +
                                         static_cast<size_t>(slot - 1) * c->entrySize);
}

SlotLinks* LinksAt(Cache_t* c, u32 slot) {
    auto* first = reinterpret_cast<SlotLinks*>(static_cast<u8*>(c->table) + sizeof(TableHead) +
                                               static_cast<size_t>(c->capacity) * c->entrySize);
    return first + (slot - 1);
}

u32* KeyBuckets(Cache_t* c) {
    return reinterpret_cast<u32*>(LinksAt(c, c->capacity + 1));
}

u32* HandleBuckets(Cache_t* c) {
    return KeyBuckets(c) + c->buckets;
}

u8* KeyOf(CacheEntry* e) {
    return reinterpret_cast<u8*>(e) + sizeof(CacheEntry);
}

u32 KeyHash(Cache_t* c, u32 client, const void* key) {
    u32 h = 2166136261u ^ client;
    h *= 16777619u;
    const u8* k = static_cast<const u8*>(key);
    for (u32 i = 0; i < c->compareLength; ++i) {
        h = (h ^ k[i]) * 16777619u;
    }
    return (h ^ (h >> 15)) & (c->buckets - 1);
}

u32 HandleHash(Cache_t* c, mmHandle h) {
    u64 v = reinterpret_cast<uptr>(h) >> 4;
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<u32>(v >> 32) & (c->buckets - 1);
}

bool Matches(Cache_t* c, u32 client, const void* key, CacheEntry* e) {
    return e->client == client && std::memcmp(key, KeyOf(e), c->compareLength) == 0;
}

// The slot of (client, key), or 0.
u32 Find(Cache_t* c, u32 client, const void* key) {
    for (u32 s = KeyBuckets(c)[KeyHash(c, client, key)]; s; s = LinksAt(c, s)->keyNext) {
        if (Matches(c, client, key, EntryAt(c, s))) {
            return s;
        }
    }
    return 0;
}

u32 FindHandle(Cache_t* c, mmHandle h) {
    for (u32 s = HandleBuckets(c)[HandleHash(c, h)]; s; s = LinksAt(c, s)->handleNext) {
        if (EntryAt(c, s)->handle == h) {
            return s;
        }
    }
    return 0;
}

u32 ListOf(CacheEntry* e) {
    return e->weight == 1 ? kWeighted : kPlain;
}

void ListAppend(Cache_t* c, u32 slot) {
    TableHead* t = Head(c);
    u32 list = ListOf(EntryAt(c, slot));
    SlotLinks* l = LinksAt(c, slot);
    l->prev = t->lruTail[list];
    l->next = 0;
    if (l->prev) {
        LinksAt(c, l->prev)->next = slot;
    } else {
        t->lruHead[list] = slot;
    }
    t->lruTail[list] = slot;
}

void ListRemove(Cache_t* c, u32 slot) {
    TableHead* t = Head(c);
    u32 list = ListOf(EntryAt(c, slot));
    SlotLinks* l = LinksAt(c, slot);
    if (l->prev) {
        LinksAt(c, l->prev)->next = l->next;
    } else {
        t->lruHead[list] = l->next;
    }
    if (l->next) {
        LinksAt(c, l->next)->prev = l->prev;
    } else {
        t->lruTail[list] = l->prev;
    }
    l->prev = l->next = 0;
}

void HandleChainAdd(Cache_t* c, u32 slot) {
    u32& bucket = HandleBuckets(c)[HandleHash(c, EntryAt(c, slot)->handle)];
    LinksAt(c, slot)->handleNext = bucket;
    bucket = slot;
}

void HandleChainRemove(Cache_t* c, u32 slot) {
    u32* at = &HandleBuckets(c)[HandleHash(c, EntryAt(c, slot)->handle)];
    while (*at && *at != slot) {
        at = &LinksAt(c, *at)->handleNext;
    }
    if (*at) {
        *at = LinksAt(c, slot)->handleNext;
    }
}

void KeyChainRemove(Cache_t* c, u32 slot) {
    CacheEntry* e = EntryAt(c, slot);
    u32* at = &KeyBuckets(c)[KeyHash(c, e->client, KeyOf(e))];
    while (*at && *at != slot) {
        at = &LinksAt(c, *at)->keyNext;
    }
    if (*at) {
        *at = LinksAt(c, slot)->keyNext;
    }
}

void Stamp(Cache_t* c, u32 slot) {
    CacheEntry* e = EntryAt(c, slot);
    ListRemove(c, slot);
    e->stamp = c->clock;
    ListAppend(c, slot);
    if (c->clock == 0xFFFFFFFEu) {
        // Age every stamp, keeping their order, and go on above them all.
        for (u32 s = 1; s <= Head(c)->highWater; ++s) {
            if (LinksAt(c, s)->used) {
                EntryAt(c, s)->stamp /= 8;
            }
        }
        c->clock = 0x20000000u;
    } else {
        ++c->clock;
    }
}

// A new entry in a free slot (the caller made sure there is one).
u32 Insert(Cache_t* c, u32 client, const void* key, mmHandle handle, u32 weight) {
    TableHead* t = Head(c);
    u32 slot = t->freeSlot;
    if (slot) {
        t->freeSlot = LinksAt(c, slot)->next;
    } else {
        slot = ++t->highWater;
    }
    CacheEntry* e = EntryAt(c, slot);
    std::memset(e, 0, c->entrySize);
    e->client = client;
    e->handle = handle;
    e->weight = weight;
    std::memcpy(KeyOf(e), key, c->keySize);
    SlotLinks* l = LinksAt(c, slot);
    *l = SlotLinks{1, 0, 0, 0, 0};
    u32& bucket = KeyBuckets(c)[KeyHash(c, client, key)];
    l->keyNext = bucket;
    bucket = slot;
    HandleChainAdd(c, slot);
    ListAppend(c, slot);
    ++c->entries;
    c->usedBytes = c->entries * c->entrySize;
    return slot;
}

// Takes the entry out (its handle is left to the caller) and frees its slot.
void RemoveAt(Cache_t* c, u32 slot) {
    KeyChainRemove(c, slot);
    HandleChainRemove(c, slot);
    ListRemove(c, slot);
    SlotLinks* l = LinksAt(c, slot);
    l->used = 0;
    l->next = Head(c)->freeSlot;
    Head(c)->freeSlot = slot;
    --c->entries;
    c->usedBytes = c->entries * c->entrySize;
}

u32 EvictionValue(Cache_t* c, CacheEntry* e) {
    if (e->weight == 1) {
        u32 bonus = 2 * c->entries;
        u32 sum = e->stamp + bonus;
        return sum < e->stamp ? e->stamp : sum;
    }
    return e->stamp;
}

// Of two entries of equal value the one first in (client, key) order goes.
bool GoesFirst(Cache_t* c, u32 a, u32 b) {
    CacheEntry* x = EntryAt(c, a);
    CacheEntry* y = EntryAt(c, b);
    u32 vx = EvictionValue(c, x);
    u32 vy = EvictionValue(c, y);
    if (vx != vy) {
        return vx < vy;
    }
    if (x->client != y->client) {
        return x->client < y->client;
    }
    return std::memcmp(KeyOf(x), KeyOf(y), c->compareLength) < 0;
}

// The least used entry's slot (the cache holds entries).
u32 LeastUsed(Cache_t* c) {
    TableHead* t = Head(c);
    u32 plain = t->lruHead[kPlain];
    u32 weighted = t->lruHead[kWeighted];
    return !weighted || (plain && GoesFirst(c, plain, weighted)) ? plain : weighted;
}

// Drops the least used entry and frees its handle.
void EvictLeastUsed(Cache_t* c) {
    if (c->entries == 0) {
        return;
    }
    u32 victim = LeastUsed(c);
    mmHandle h = EntryAt(c, victim)->handle;
    RemoveAt(c, victim);
    mmFree(h);
}

// Takes the least used entry out and answers its handle when it holds
// exactly `length` bytes (null, and the entry stays, otherwise).
mmHandle TakeLeastUsedOfSize(Cache_t* c, u32 length) {
    if (c->entries == 0) {
        return nullptr;
    }
    u32 victim = LeastUsed(c);
    mmHandle h = EntryAt(c, victim)->handle;
    if (!h || mmGetSize(h) != length) {
        return nullptr;
    }
    RemoveAt(c, victim);
    return h;
}

bool Disabled(Cache_t* c) {
    return c == nullptr || c->capacity == 0;
}

// Operations work on an active cache; a caller that did not activate gets
// an activation for the length of the call.
struct ActiveScope {
    explicit ActiveScope(Cache_t* c) : cache(c) { CacheActivate(cache); }
    ~ActiveScope() { CacheDeActivate(cache); }
    Cache_t* cache;
};

// A get of the entry: stamps it and copies the stored key back.
void StampForGet(Cache_t* c, u32 slot, void* key) {
    Stamp(c, slot);
    if (c->keySize > c->compareLength) {
        std::memcpy(key, KeyOf(EntryAt(c, slot)), c->keySize);
    }
}

}  // namespace

mmHandle CacheCreate(u32 n, u32 compareLength, u32 keySize) {
    auto* c = static_cast<Cache_t*>(mmAlloc(sizeof(Cache_t), MM_SINGLE | MM_ZEROFILL, 5, 0));
    std::memset(c, 0, sizeof *c);
    if (n == 0) {
        return c;
    }
    if (keySize < compareLength) {
        keySize = compareLength;
    }
    c->compareLength = compareLength;
    c->keySize = keySize;
    c->entrySize = (static_cast<u32>(sizeof(CacheEntry)) + keySize + 7) & ~7u;
    u32 perBlock = kBlockBytes / c->entrySize;
    if (perBlock == 0) {
        perBlock = 1;
    }
    u64 capacity = (static_cast<u64>(n) + perBlock - 1) / perBlock * perBlock;
    // The table (with its links and buckets) must fit one allocation.
    u64 limit = 0x3FFFFFFFull / (c->entrySize + sizeof(SlotLinks) + 8);
    c->capacity = static_cast<u32>(capacity > limit ? limit : capacity);
    c->buckets = 1;
    while (c->buckets < c->capacity) {
        c->buckets *= 2;
    }
    c->tableNotifier = mmCheckInNotify(MM_NOTIFY_FIRST, c, CachePanicFree);
    c->entryNotifier = mmCheckInNotify(1, c, CachePanicFree);
    return c;
}

void CacheDestroy(Cache_t* c) {
    if (c == nullptr) {
        return;
    }
    if (c->tableNotifier) {
        mmCheckOutNotify(c->tableNotifier);
    }
    if (c->entryNotifier) {
        mmCheckOutNotify(c->entryNotifier);
    }
    c->tableNotifier = c->entryNotifier = 0;
    if (c->table) {
        for (u32 s = 1; s <= Head(c)->highWater; ++s) {
            if (LinksAt(c, s)->used) {
                mmFree(EntryAt(c, s)->handle);
            }
        }
        mmFree(c->table);
    }
    c->table = nullptr;
    c->tablePtr = nullptr;
    c->entries = c->usedBytes = 0;
}

int CacheActivate(Cache_t* c) {
    if (Disabled(c)) {
        return 0;
    }
    if (c->activations++ == 0) {
        if (c->table) {
            mmNotifyMe(c->table, 0);
        } else {
            u64 bytes = TableBytes(c->capacity, c->entrySize, c->buckets);
            c->table = mmAlloc(static_cast<u32>(bytes), MM_SINGLE | MM_ZEROFILL, kTableCategory, 0);
            c->entries = c->usedBytes = 0;
        }
        c->tablePtr = static_cast<u8*>(c->table);
    }
    return c->activations;
}

int CacheDeActivate(Cache_t* c) {
    if (Disabled(c)) {
        return 0;
    }
    if (--c->activations == 0) {
        c->panic = 0;
        c->tablePtr = nullptr;
        if (c->table) {
            mmNotifyMe(c->table, c->tableNotifier);
        }
    }
    return c->activations;
}

u32 CacheCheckIn(Cache_t* c) {
    if (Disabled(c)) {
        return 0;
    }
    if (c->clients == 0xFFFFFFFFu) {
        BadEnd(CACHE_ERR_CLIENTS);
    }
    return ++c->clients;
}

void CacheCheckOut(Cache_t* c, u32 client) {
    if (Disabled(c) || client == 0) {
        return;
    }
    ActiveScope active(c);
    c->panic = 0;
    for (u32 s = 1; s <= Head(c)->highWater; ++s) {
        if (LinksAt(c, s)->used && EntryAt(c, s)->client == client) {
            mmHandle h = EntryAt(c, s)->handle;
            RemoveAt(c, s);
            mmFree(h);
        }
    }
}

int CachePutHandle(Cache_t* c, u32 client, const void* key, mmHandle handle, u32 weight) {
    if (Disabled(c)) {
        return 0;
    }
    ActiveScope active(c);
    c->panic = 0;
    u32 slot = Find(c, client, key);
    if (slot) {
        CacheEntry* e = EntryAt(c, slot);
        mmHandle old = e->handle;
        HandleChainRemove(c, slot);
        ListRemove(c, slot);
        e->handle = handle;
        e->weight = weight;
        HandleChainAdd(c, slot);
        ListAppend(c, slot);
        Stamp(c, slot);
        if (old && old != handle) {
            mmFree(old);
        }
    } else {
        if (c->entries >= c->capacity) {
            EvictLeastUsed(c);
        }
        slot = Insert(c, client, key, handle, weight);
        Stamp(c, slot);
    }
    if (handle) {
        mmNotifyMe(handle, c->entryNotifier);
    }
    return 1;
}

u32 CachePutPtr(Cache_t* c, u32 client, const void* key, const void* data, u32 length, u32 weight) {
    if (Disabled(c)) {
        return 0;
    }
    if (c->entries == 0) {
        u32 free = mmNBytes(0x103);
        if (length >= free) {
            return free;
        }
    }
    // A full cache drops its least used entry for the new one; with the
    // budget spent the copy would make the manager reclaim. Either way the
    // least used entry gives way, and when its block is of the size the
    // bytes overwrite it in place (no free, no allocation, no reclaim walk).
    // A list read past what the cache holds thus replaces block after block,
    // and leaves the rest of the budget to its other holders.
    mmHandle copy = nullptr;
    if (c->entries > 0 &&
        (c->entries >= c->capacity || mmNBytes(MM_NB_FREE) < length + kCopyOverhead)) {
        ActiveScope active(c);
        // New bytes for a key it holds replace that entry's: nothing gives way.
        if (!Find(c, client, key)) {
            copy = TakeLeastUsedOfSize(c, length);
        }
    }
    if (!copy) {
        copy = mmTAlloc(length, MM_SINGLE, kCopyCategory, 0);
    }
    if (!copy) {
        return 0;
    }
    if (length) {
        std::memcpy(copy, data, length);
    }
    return static_cast<u32>(CachePutHandle(c, client, key, copy, weight));
}

void* CacheGetPtr(Cache_t* c, u32 client, void* key, void* dst, u32 length) {
    if (Disabled(c)) {
        return nullptr;
    }
    ActiveScope active(c);
    u32 slot = 0;
    do {
        c->panic = 0;
        slot = Find(c, client, key);
        if (!slot) {
            return nullptr;
        }
        CacheEntry* e = EntryAt(c, slot);
        if (dst && length) {
            u32 have = e->handle ? mmGetSize(e->handle) : 0;
            u32 n = have < length ? have : length;
            if (n) {
                mmGet(dst, e->handle, 0, n);
            }
            std::memset(static_cast<u8*>(dst) + n, 0, length - n);
        }
    } while (c->panic);
    StampForGet(c, slot, key);
    mmHandle h = EntryAt(c, slot)->handle;
    if (h) {
        mmNotifyMe(h, c->entryNotifier);  // most recently used for the manager too
    }
    static u8 nonNull;
    return dst ? dst : &nonNull;
}

const void* CacheGetInPlace(Cache_t* c, u32 client, void* key, u32* size) {
    if (Disabled(c)) {
        return nullptr;
    }
    ActiveScope active(c);
    c->panic = 0;
    u32 slot = Find(c, client, key);
    if (!slot) {
        return nullptr;
    }
    StampForGet(c, slot, key);
    mmHandle h = EntryAt(c, slot)->handle;
    if (h) {
        // Most recently used for the manager too. Registering may reclaim;
        // should that take this very entry, it is a miss.
        mmNotifyMe(h, c->entryNotifier);
        if (c->panic && FindHandle(c, h) != slot) {
            return nullptr;
        }
    }
    if (size) {
        *size = h ? mmGetSize(h) : 0;
    }
    static u8 nothing;
    return h ? h : &nothing;
}

mmHandle CacheGetHandle(Cache_t* c, u32 client, void* key) {
    if (Disabled(c)) {
        return nullptr;
    }
    ActiveScope active(c);
    c->panic = 0;
    u32 slot = Find(c, client, key);
    if (!slot) {
        return nullptr;
    }
    CacheEntry* e = EntryAt(c, slot);
    if (c->keySize > c->compareLength) {
        std::memcpy(key, KeyOf(e), c->keySize);
    }
    mmHandle h = e->handle;
    RemoveAt(c, slot);
    if (h) {
        mmNotifyMe(h, 0);
    }
    return h;
}

void CacheFree(Cache_t* c, mmHandle handle) {
    if (Disabled(c)) {
        return;
    }
    ActiveScope active(c);
    c->panic = 0;
    if (!handle) {
        EvictLeastUsed(c);
        return;
    }
    u32 slot = FindHandle(c, handle);
    if (!slot) {
        BadEnd(CACHE_ERR_NO_ENTRY);
    }
    RemoveAt(c, slot);
    mmFree(handle);
}

void CachePanicFree(void* cacheHandle, u32, mmHandle handle) {
    auto* c = static_cast<Cache_t*>(cacheHandle);
    if (Disabled(c)) {
        return;
    }
    if (c->entries == 0 && c->activations == 0) {
        if (c->table) {
            mmNotifyMe(c->table, 0);
            mmFree(c->table);
            c->table = nullptr;
        }
        c->panic = 1;
        return;
    }
    if (handle == nullptr || handle == c->table) {
        c->activations++;
        EvictLeastUsed(c);
        c->activations--;
    } else {
        u32 slot = FindHandle(c, handle);
        if (!slot) {
            BadEnd(CACHE_ERR_NO_ENTRY);
        }
        RemoveAt(c, slot);
        mmFree(handle);
    }
    if (c->table) {
        if (c->entries > 0 || c->activations > 0) {
            if (c->activations == 0) {
                mmNotifyMe(c->table, c->tableNotifier);
            }
        } else {
            mmNotifyMe(c->table, 0);
            mmFree(c->table);
            c->table = nullptr;
        }
    }
    c->panic = 1;
}

u32 CacheEntryCount(Cache_t* c) {
    return Disabled(c) ? 0 : c->entries;
}
