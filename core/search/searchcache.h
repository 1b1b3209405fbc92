// The process-wide search cache: results of earlier searches and
// sub-searches, kept with their parse trees so that a later search can use
// them in place of evaluating the same sub-tree again (the local engine
// replaces a matching part of its tree by CACHE(id)).
//
// Entries are kept in descending order of their ordering key:
//   bits 0-7   the number of nodes of the parse tree (255 when more)
//   bits 8-15  the result kind (SC_RESULT_*)
// so that larger trees are tried first, and a later entry comes before an
// earlier one of the same key.
//
// Life of an entry: added (and current) -> locked by the searches that use
// it -> its result evicted (by the trim before each search run, or when the
// memory manager runs short; locked entries never) -> removed by the next
// compaction. Dropping a result frees its data handles, deletes its
// temporary file and releases the node-cache slots it depends on.
//
// Memory pressure: a 2048-byte decoy block is registered with the memory
// manager; reclaiming it evicts one entry (a windowed result first, else
// the oldest), or first gives back node-cache data when the node cache holds
// some.
//
// The database-id registry names whose results an entry holds: one id per
// database code and location (two volumes holding one code never share
// results).
//
// Single-threaded; the memory callback runs inside allocations of the same
// thread and then never rearranges the entries.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/search/ptree.h"
#include "core/search/snode_store.h"

// Result kinds (ordering key byte 1).
constexpr u32 SC_RESULT_WINDOW = 0;    // the record window of a positioned run
constexpr u32 SC_RESULT_COMPLETE = 1;  // complete; its bytes are not counted
constexpr u32 SC_RESULT_COUNTED = 2;   // complete; its bytes count in the cache total
constexpr u32 SC_RESULT_ERROR = 3;     // a run that ended with an error: never reused

// Kinds of a stored result (what its data hold).
constexpr u32 SNODE_RESULT_BITMAP = 0;    // a record bitmap in `data`
constexpr u32 SNODE_RESULT_POSTINGS = 1;  // postings in `store`

// A stored result: the cache's part first, then the part the search nodes
// write and read (buffer, bitmap and cache nodes).
struct SearchResult_t {
    mmHandle tempFileName;  // NUL-terminated native path; the file goes with the result
    u32 size;               // bytes counted in the cache total
    mmHandle data;          // freed with the result (a bitmap)
    mmHandle descriptor;    // freed with the result
    u32 windowFirst;        // the hits (by index) a windowed result holds
    u32 windowLast;
    mmHandle nodeSlots;  // sorted node-cache slots (u32) the result depends on: its term ids
    u32 nodeSlotCount;

    u32 kind;            // SNODE_RESULT_*
    SNodeStore_t store;  // freed with the result
    u32 counts[5];       // records, postings (the search's counts)
    u32 partialPositions;
    u32 windowed;  // the store holds only the hits windowFirst..windowLast
    u32 status;    // the cache kind it was added as (SC_RESULT_*)
    u32 errorCode;
    u32 firstRecord;  // a bitmap's bit 0 ("D54") and last record ("D53")
    u32 lastRecord;
    // How its proximity was evaluated where terms had no word positions:
    // SC_PROXIMITY_* (a search that would evaluate it the other way must
    // not take it).
    u32 proximity;
    // Some stored posting lacks a field or a sub-unit (a stop word's, a
    // record or field known from a bitmap, a record bitmap): the result may
    // stand for a whole subtree only, never for some operands of FNEAR or
    // SNEAR (PN_OPTIMIZE_NOT_NEAR_PARTS).
    u32 unplaced;
};

constexpr u32 SC_PROXIMITY_AS_STORED = 0;  // nothing was broadened
constexpr u32 SC_PROXIMITY_BROADENED = 1;  // matched by record, field or sentence
constexpr u32 SC_PROXIMITY_EXACT = 2;      // broadened, then evaluated again by word

struct SearchCacheEntry_t {
    u32 lockCount;  // > 0: never evicted
    u32 age;        // 0 when added or locked; +1 for every entry at every add and lock
    u32 id;         // 1, 2, 3 ... for the process
    u32 orderingKey;
    u32 databaseId;
    PNode_t* tree;    // the cached tree, active; the cache owns it
    mmHandle result;  // SearchResult_t; null once evicted
};

// The ordering key of a tree of `nodes` nodes and a result kind.
u32 SearchCacheOrderingKey(u32 nodes, u32 kind);
// The result kind of an ordering key.
inline u32 SearchCacheResultKind(u32 key) {
    return key >> 8 & 0xFF;
}

// Starts the cache (the first call in the process also starts the node
// cache) and registers its memory callback. Calls nest: every call is
// matched by a SearchCacheDestroy. Answers the notifier client number.
int SearchCacheCreate();
// Ends one creation; the last frees every entry (trees, results, temporary
// files), the node cache and the registry. An earlier one drops unlocked
// results only (a search of another list may hold locked ones).
void SearchCacheDestroy();

// The byte limit the trim keeps the counted results under (0: none kept).
void SearchCacheSetLimit(u32 limit);
u32 SearchCacheGetLimit();

void SearchCacheActivate();
void SearchCacheDeActivate();

// Adds the entry (the cache takes its tree and result) and makes it
// current; answers its id. An entry without a result is not added: its tree
// is destroyed and 0 answered. A running node-cache collection ends into
// the result's list of slots.
u32 SearchCacheAddItem(SearchCacheEntry_t* entry);

// Makes the first / next entry holding a result current: 1, or 0 when there
// is none (the current entry stays).
int SearchCacheFirst();
int SearchCacheNext();
// Makes the entry with the id current: 1, or 0 when there is none.
int SearchCacheSetCurr(u32 id);
// Copies the current entry: 1, or 0 when the cache is empty.
int SearchCacheCurr(SearchCacheEntry_t* out);
void SearchCacheLockCurr();
void SearchCacheUnlockCurr();

// Ends the node-cache collection and gives back node-cache data; entries
// stay.
void SearchCacheMinimize();

// Evicts unlocked complete results while the counted bytes exceed the
// limit, compacts, and gives back node-cache data. Run before every search.
void SearchCacheTrim();

// The registry id of a database: its code and location (any text telling
// two copies of one code apart). Appended when new.
u32 SearchEngineDatabaseId(const char* code, const char* location);

// ---- tests ------------------------------------------------------------------------

// Entries held, with or without a result.
u32 SearchCacheEntryCount();
// The entry at the position (0 = first), or a zeroed record.
SearchCacheEntry_t SearchCacheEntryAtForTests(u32 index);
u32 SearchCacheTotalForTests();
// Evicts every unlocked result, as memory running short would.
void SearchCacheEvictForTests();
// Forgets everything, the node cache included (ids start again at 1).
void SearchCacheResetForTests();
