// Named block cache (FCache): a small fixed-size cache of data blocks, each
// filed under an owner id, a name and a block number.
//
// The remote server client keeps one cache of 64 entries for all open remote
// databases and stores in it the blocks of remote files it has read (968-byte
// blocks keyed by the database id, the remote file's name and the block's
// offset), so that re-reading a file does not go back to the server. When
// the cache is full the least recently used entry is replaced. Blocks live in
// memory handles registered with the memory manager's notifier, so that the
// manager can take them back when memory is short.
//
//     FCacheCreate -> (FCacheLock -> Store / Fetch / DropId -> FCacheUnlock)*
//     -> FCacheDestroy -> mmFree of the record's handle
//
// Names are significant to 127 characters: a longer name is stored cut, and
// a name looked up is cut the same way before it is compared. Single-threaded;
// the notifier callback may run during any allocation and locks the entries
// itself.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

constexpr u32 FCACHE_NAME_SIZE = 128;         // 127 characters and a NUL
constexpr u32 FCACHE_ANY_BLOCK = 0xFFFFFFFF;  // FCacheFetch: any block number
constexpr u32 FCACHE_NOT_FOUND = 0xFFFFFFFF;  // FCacheFetch: nothing matched

// One entry; a free entry is all zeros.
struct FCacheEntry_t {
    u32 owner;
    char name[FCACHE_NAME_SIZE];
    u32 block;
    u32 stamp;      // recency; the smallest is the least recently used
    mmHandle data;  // null when the entry is free
    u32 size;
    u32 level;  // 1 or 2; 0 for a free entry
};

struct FCache_t {
    u32 lockCount;
    u32 entryCount;
    mmHandle entriesHandle;  // entryCount entries, zero-filled at creation
    FCacheEntry_t* entries;  // while locked
    u32 notifier;            // the cache's notifier client number
};

// A new cache of `entryCount` free entries (record: a single block of
// category 13), registered with the memory manager. Answers the record's
// handle.
mmHandle FCacheCreate(u32 entryCount);

// Frees every block, removes the notifier client and frees the entries. The
// record's handle is freed by the caller.
void FCacheDestroy(FCache_t* cache);

u32 FCacheLock(FCache_t* cache);
u32 FCacheUnlock(FCache_t* cache);

// Stores a copy of size bytes of data under (owner, name, block): an entry
// with that key is replaced in place, else the least recently used entry.
// Level 1 when levelFlag is 1, else 2. A block whose memory cannot be had is
// not stored (the entry it would have taken is left free).
void FCacheStore(FCache_t* cache, u32 owner, const char* name, u32 block, const void* data,
                 u32 size, u32 levelFlag);

// The first entry of the owner with the name (any name when null) and the
// block number (any when FCACHE_ANY_BLOCK): refreshes it, copies up to length
// bytes of its data (never more than it holds) into destination when given,
// and answers its block number. FCACHE_NOT_FOUND when nothing matches.
u32 FCacheFetch(FCache_t* cache, u32 owner, const char* name, u32 block, void* destination,
                u32 length);

// Frees the blocks of every entry of the owner and clears those entries.
void FCacheDropId(FCache_t* cache, u32 owner);

// Frees entries whose level is at least `level`: the entry holding `data`
// (stopping there), or every used entry when data is null. `record` is the
// cache record's handle. It is the cache's notifier callback: the memory
// manager calls it with the notifier class as the level, and the cache
// registers with class 1, so a chop frees the block it is offered whatever
// its entry's level.
void FCachePanicFree(void* record, u32 level, mmHandle data);

// Puts the shared stamp counter back to 0.
void FCacheResetForTests();
