// Keyed handle cache.
//
// A Cache_t keeps memory handles under (client, key) so that expensive data
// (blocks of files, record text) can be found again without rereading. Each
// client is an id handed out by the cache; keys have a fixed size, of which
// the first compare-length bytes identify an entry (the rest travel with
// it). The cache holds a bounded number of entries and, when full, drops the
// least used: the entry with the smallest stamp, where an entry of weight 1
// counts its stamp plus twice the number of entries.
//
// Every operation costs the same whatever the number of entries: entries are
// found through hash chains (by key and by handle) and the least used one is
// the head of one of two recency lists (plain and weight-1 entries), so a
// block cache of thousands of entries does not slow the reads it serves.
//
// The memory manager may reclaim any entry's handle, and the entry table
// while the cache is inactive, at any allocation; the cache then forgets the
// affected entries (CachePanicFree is the notifier). An operation that may
// have been interrupted that way searches again.
//
// A cache is a memory handle holding its record; the caller keeps the
// handle. Life: CacheCreate -> CacheActivate -> CacheCheckIn -> put / get ->
// CacheCheckOut -> CacheDeActivate -> CacheDestroy -> mmFree.
#pragma once

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct Cache_t {
    u32 clock;  // stamp given to the next entry used
    i32 activations;
    u32 clients;        // client ids handed out
    u32 capacity;       // maximum entries; 0 = disabled
    mmHandle table;     // entry table: its head, the entries, their links and hash buckets
    u8* tablePtr;       // its pointer while active
    u32 entries;        // entries in use
    u32 usedBytes;      // entries * entrySize
    u32 compareLength;  // key bytes that identify an entry
    u32 keySize;        // key bytes stored with an entry
    u32 entrySize;      // header + key size, rounded to 8
    u32 tableNotifier;  // memory-notifier client of the table
    u32 entryNotifier;  // memory-notifier client of the entries
    u32 panic;          // set when the memory manager made the cache drop something
    u32 buckets;        // hash buckets of each index (a power of two)
};

// The header of an entry, followed by keySize key bytes. An entry is
// identified by its client and its first compareLength key bytes.
struct CacheEntry {
    u32 client;
    u32 stamp;
    u32 weight;  // 1 gives a bonus against eviction
    u32 reserved;
    mmHandle handle;
};

// Error codes of fatal ends.
//   CACHE_ERR_CLIENTS: client ids exhausted
//   CACHE_ERR_NO_ENTRY: a handle no entry holds

// A new cache (record in memory category 5, zero-filled) for n entries,
// rounded up to whole 2048-byte blocks of entries. n = 0 gives a disabled
// cache on which every operation answers 0 or null.
mmHandle CacheCreate(u32 n, u32 compareLength, u32 keySize);

// Checks the notifiers out and frees every entry's handle and the table. The
// record's handle is freed by its owner.
void CacheDestroy(Cache_t* cache);

// First activation: the table becomes usable (allocated zero-filled the first
// time) and is withdrawn from reclamation. Answers the activation count.
int CacheActivate(Cache_t* cache);

// Last deactivation: the table is offered for reclamation.
int CacheDeActivate(Cache_t* cache);

// A new client id (1, 2, ...); BadEnd(CACHE_ERR_CLIENTS) when they run out.
u32 CacheCheckIn(Cache_t* cache);

// Removes every entry of the client, freeing their handles.
void CacheCheckOut(Cache_t* cache, u32 client);

// Stores the handle (now the cache's) under (client, key); an existing entry
// gets the new handle (the old one is freed); a full cache evicts its least
// used entry first. Answers 0 for a disabled cache, else non-zero.
int CachePutHandle(Cache_t* cache, u32 client, const void* key, mmHandle handle, u32 weight);

// Stores a copy of length bytes. Into an empty cache data at least as large
// as the free memory is not stored: that amount is answered. When the cache
// is full or the budget spent, the least used entry gives way, its memory
// taking the copy when it is of the length. A copy that cannot be allocated
// answers 0.
u32 CachePutPtr(Cache_t* cache, u32 client, const void* key, const void* data, u32 length,
                u32 weight);

// Copies length bytes of the entry's data to dst (zeros past its end) and
// stamps the entry; copies the stored key back over key when the key size
// exceeds the compare length. Answers dst (non-null even when dst is null),
// or null when there is no such entry.
void* CacheGetPtr(Cache_t* cache, u32 client, void* key, void* dst, u32 length);

// The entry's data where it lies, stamped as CacheGetPtr stamps it, and its
// size through *size (when given); copies the stored key back as
// CacheGetPtr does. Null when there is no such entry. The pointer is only
// good until the next allocation or cache operation: the memory manager may
// take the entry back at any allocation.
const void* CacheGetInPlace(Cache_t* cache, u32 client, void* key, u32* size);

// Removes the entry and answers its handle (now the caller's), or null.
mmHandle CacheGetHandle(Cache_t* cache, u32 client, void* key);

// With a handle: removes its entry and frees it (BadEnd(CACHE_ERR_NO_ENTRY) when no entry
// holds it). With null: evicts the least used entry.
void CacheFree(Cache_t* cache, mmHandle handle);

// The memory notifier (registered by CacheCreate).
void CachePanicFree(void* cacheHandle, u32 notifyClass, mmHandle handle);

// The entry count (for tests and statistics).
u32 CacheEntryCount(Cache_t* cache);
