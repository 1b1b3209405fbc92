// The term-list reply cache: a small least-recently-used store of whole
// server replies that lets the remote dictionary, permuted index and term
// tree scroll back and forth without asking the server again.
//
// A slot holds a byte-for-byte copy of one reply (a single message of at
// most 1024 bytes), the two texts the reply depends on besides its owner
// (the users pass their pattern and field list), the keys of its lowest and
// highest entry, and whether no entry lies before (reaches start) or after
// (reaches end) the stored ones. Stored replies are re-read through the
// ordinary reply reader (SetResponse), so a store costs one copy.
//
// Entries are the users' own records, of a fixed size given at creation.
// Each record begins with its key part: the copier answers the size of that
// prefix (and copies it when given a destination), so a stored key is put
// back into a record by copying it over the record's first bytes. The reader
// fills a record from entry `index` of the current reply; it may also write
// the full entry wherever the record points (the lookup's records start as
// copies of the caller's position entry, so they point where the caller
// wants the full entry).
//
//   NetTermListCacheCreate -> (Lock -> Store / Lookup / DropEnds -> Unlock)*
//   -> NetTermListCacheDestroy
//
// Replies are kept in a reply cache (core/remote/replycache.h): when memory
// is short the memory manager takes a reply back with its slot, and the next
// lookup over its range answers 127 (ask the server). Single-threaded.
#pragma once

#include "core/remote/message.h"
#include "core/remote/replycache.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Movement and lookup kinds.
constexpr i32 TLC_LOCATE = 0;  // the first entry not before the position
constexpr i32 TLC_NEXT = 1;    // the first entry after the position
constexpr i32 TLC_PREV = 2;    // the last entry before the position
constexpr i32 TLC_FIRST = 3;
constexpr i32 TLC_LAST = 4;
constexpr i32 TLC_LOCATE2 = 5;  // as TLC_LOCATE

// Lookup answers.
constexpr i32 TLC_FOUND = 0;
constexpr i32 TLC_BEFORE_START = 1;
constexpr i32 TLC_PAST_END = 2;
constexpr i32 TLC_NOT_HELD = 127;

using TLCEntryReader = void (*)(u32 index, void* entry, i32 context);
using TLCEntryComparer = i32 (*)(const void* a, const void* b);
using TLCEntryCopier = i32 (*)(void* destination, const void* entry);

class TLCStore;

struct TermListCache_t {
    TLCEntryReader reader;
    TLCEntryComparer comparer;
    TLCEntryCopier copier;
    mmHandle self;    // the header's own handle
    u32 entrySize;    // bytes of one entry record
    TLCStore* store;  // the replies and what each answers
};

// A new cache of slotCount free slots for entry records of entrySize bytes
// (the header in a handle of category 13; the answer is that handle, which
// is also the header's address).
mmHandle NetTermListCacheCreate(u32 slotCount, u32 entrySize, TLCEntryReader reader,
                                TLCEntryComparer comparer, TLCEntryCopier copier);

// Frees every slot's reply and the header. Null is ignored.
void NetTermListCacheDestroy(TermListCache_t* cache);

// The header of the handle (the users lock around a store or a lookup;
// nothing is held in between, so unlocking has nothing to undo).
TermListCache_t* NetTermListCacheLock(mmHandle cache);
void NetTermListCacheUnlock(TermListCache_t* cache);

// Stores the current reply (the message SetResponse took last; its header
// is `reply`) for a lookup of `kind` from `position` under the owner and
// the two texts (null counts as ""); `context` goes back to the reader.
// Replies that continue in further messages (flags 1 and 2) are not stored.
void NetTermListCacheStore(TermListCache_t* cache, i32 owner, i32 kind, void* position,
                           const char* text1, const char* text2, const PQRL_MSGHDR* reply,
                           i32 context);

// Looks up the entry of `kind` from `position` among the owner's replies for
// the two texts. TLC_FOUND: the entry's key part has been copied over
// *position and the reader has written the full entry where position points
// it; TLC_BEFORE_START / TLC_PAST_END: no such entry exists; TLC_NOT_HELD:
// ask the server.
i32 NetTermListCacheLookup(TermListCache_t* cache, i32 owner, i32 kind, void* position,
                           const char* text1, const char* text2);

// Frees every slot that reaches the start or the end.
void NetTermListCacheDropEnds(TermListCache_t* cache);

// What the memory manager's notifier does: frees the slot whose reply is
// `reply` (only that one), or every slot when reply is null. userData is
// the header.
void NetTermListCacheDiscard(void* userData, u32 level, mmHandle reply);

// For tests: the number of used slots.
u32 NetTermListCacheUsedSlots(TermListCache_t* cache);

// The statistics of the cache's replies (benchmarks and tests).
ReplyCacheStats NetTermListCacheStats(TermListCache_t* cache);
