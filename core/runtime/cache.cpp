// Keyed handle cache (see cache.h).
//
// The entry table is one sorted block; lookups are binary searches and
// insertion or removal moves the entries behind the position. The memory
// manager never moves a handle, so the table is reached through its handle
// whether or not the cache is active; activation only decides whether the
// table may be reclaimed.
#include "core/runtime/cache.h"

#include <cstring>

#include "core/runtime/error.h"

namespace {

constexpr u32 kBlockBytes = 2048;
constexpr u32 kTableCategory = 5;
constexpr u32 kCopyCategory = 20;

CacheEntry* EntryAt(Cache_t* c, u32 i) {
    return reinterpret_cast<CacheEntry*>(static_cast<u8*>(c->table) +
                                         static_cast<size_t>(i) * c->entrySize);
}

u8* KeyOf(CacheEntry* e) {
    return reinterpret_cast<u8*>(e) + sizeof(CacheEntry);
}

int Compare(Cache_t* c, u32 client, const void* key, CacheEntry* e) {
    if (client != e->client) {
        return client < e->client ? -1 : 1;
    }
    return std::memcmp(key, KeyOf(e), c->compareLength);
}

// Binary search: the index of (client, key), or the insertion point.
u32 Find(Cache_t* c, u32 client, const void* key, bool* found) {
    u32 lo = 0;
    u32 hi = c->entries;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        int r = Compare(c, client, key, EntryAt(c, mid));
        if (r == 0) {
            *found = true;
            return mid;
        }
        if (r < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    *found = false;
    return lo;
}

void RemoveAt(Cache_t* c, u32 i) {
    u32 behind = c->entries - i - 1;
    if (behind) {
        std::memmove(EntryAt(c, i), EntryAt(c, i + 1), static_cast<size_t>(behind) * c->entrySize);
    }
    --c->entries;
    c->usedBytes = c->entries * c->entrySize;
}

void Stamp(Cache_t* c, CacheEntry* e) {
    e->stamp = c->clock;
    if (c->clock == 0xFFFFFFFEu) {
        // Age every stamp, keeping their order, and go on above them all.
        for (u32 i = 0; i < c->entries; ++i) {
            EntryAt(c, i)->stamp /= 8;
        }
        c->clock = 0x20000000u;
    } else {
        ++c->clock;
    }
}

u32 EvictionValue(Cache_t* c, CacheEntry* e) {
    if (e->weight == 1) {
        u32 bonus = 2 * c->entries;
        u32 sum = e->stamp + bonus;
        return sum < e->stamp ? e->stamp : sum;
    }
    return e->stamp;
}

// Drops the least used entry and frees its handle.
void EvictLeastUsed(Cache_t* c) {
    if (c->entries == 0) {
        return;
    }
    u32 victim = 0;
    u32 best = EvictionValue(c, EntryAt(c, 0));
    for (u32 i = 1; i < c->entries; ++i) {
        u32 v = EvictionValue(c, EntryAt(c, i));
        if (v < best) {
            best = v;
            victim = i;
        }
    }
    mmHandle h = EntryAt(c, victim)->handle;
    RemoveAt(c, victim);
    mmFree(h);
}

i32 FindHandle(Cache_t* c, mmHandle h) {
    for (u32 i = 0; i < c->entries; ++i) {
        if (EntryAt(c, i)->handle == h) {
            return static_cast<i32>(i);
        }
    }
    return -1;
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
    u64 limit = 0x7FFFFFFFull / c->entrySize;
    c->capacity = static_cast<u32>(capacity > limit ? limit : capacity);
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
        for (u32 i = 0; i < c->entries; ++i) {
            mmFree(EntryAt(c, i)->handle);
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
            c->table =
                mmAlloc(c->capacity * c->entrySize, MM_SINGLE | MM_ZEROFILL, kTableCategory, 0);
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
    // One pass: the entries kept close up behind each other (a client with
    // many blocks would otherwise move the table once per block).
    u32 kept = 0;
    for (u32 i = 0; i < c->entries; ++i) {
        CacheEntry* e = EntryAt(c, i);
        if (e->client == client) {
            mmFree(e->handle);
            continue;
        }
        if (kept != i) {
            std::memcpy(EntryAt(c, kept), e, c->entrySize);
        }
        ++kept;
    }
    c->entries = kept;
    c->usedBytes = c->entries * c->entrySize;
}

int CachePutHandle(Cache_t* c, u32 client, const void* key, mmHandle handle, u32 weight) {
    if (Disabled(c)) {
        return 0;
    }
    ActiveScope active(c);
    c->panic = 0;
    bool found = false;
    u32 at = Find(c, client, key, &found);
    if (found) {
        CacheEntry* e = EntryAt(c, at);
        mmHandle old = e->handle;
        e->handle = handle;
        e->weight = weight;
        Stamp(c, e);
        if (old && old != handle) {
            mmFree(old);
        }
    } else {
        if (c->entries >= c->capacity) {
            EvictLeastUsed(c);
            at = Find(c, client, key, &found);
        }
        u32 behind = c->entries - at;
        if (behind) {
            std::memmove(EntryAt(c, at + 1), EntryAt(c, at),
                         static_cast<size_t>(behind) * c->entrySize);
        }
        CacheEntry* e = EntryAt(c, at);
        std::memset(e, 0, c->entrySize);
        e->client = client;
        e->handle = handle;
        e->weight = weight;
        std::memcpy(KeyOf(e), key, c->keySize);
        ++c->entries;
        c->usedBytes = c->entries * c->entrySize;
        Stamp(c, e);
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
    mmHandle copy = mmTAlloc(length, MM_SINGLE, kCopyCategory, 0);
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
    CacheEntry* e = nullptr;
    do {
        c->panic = 0;
        bool found = false;
        u32 at = Find(c, client, key, &found);
        if (!found) {
            return nullptr;
        }
        e = EntryAt(c, at);
        if (dst && length) {
            u32 have = e->handle ? mmGetSize(e->handle) : 0;
            u32 n = have < length ? have : length;
            if (n) {
                mmGet(dst, e->handle, 0, n);
            }
            std::memset(static_cast<u8*>(dst) + n, 0, length - n);
        }
    } while (c->panic);
    Stamp(c, e);
    if (c->keySize > c->compareLength) {
        std::memcpy(key, KeyOf(e), c->keySize);
    }
    mmHandle h = e->handle;
    if (h) {
        mmNotifyMe(h, c->entryNotifier);  // most recently used for the manager too
    }
    static u8 nonNull;
    return dst ? dst : &nonNull;
}

mmHandle CacheGetHandle(Cache_t* c, u32 client, void* key) {
    if (Disabled(c)) {
        return nullptr;
    }
    ActiveScope active(c);
    c->panic = 0;
    bool found = false;
    u32 at = Find(c, client, key, &found);
    if (!found) {
        return nullptr;
    }
    CacheEntry* e = EntryAt(c, at);
    if (c->keySize > c->compareLength) {
        std::memcpy(key, KeyOf(e), c->keySize);
    }
    mmHandle h = e->handle;
    RemoveAt(c, at);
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
    i32 at = FindHandle(c, handle);
    if (at < 0) {
        BadEnd(CACHE_ERR_NO_ENTRY);
    }
    RemoveAt(c, static_cast<u32>(at));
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
        i32 at = FindHandle(c, handle);
        if (at < 0) {
            BadEnd(CACHE_ERR_NO_ENTRY);
        }
        RemoveAt(c, static_cast<u32>(at));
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
