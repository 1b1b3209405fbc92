// The node cache: the terms that search nodes looked up in a dictionary,
// kept across searches in a process-wide table of slots.
//
// A term node checks its term in (NodeCacheCheckin) while a collection runs
// (one per search run). The slot index becomes the node's term id: stored
// results carry it beside every posting, so that a later search over a
// cached result finds each hit's term again (NodeCacheGetWord). A slot is
// keyed by the registration id of the engine that checked it in (each
// engine registers once: the id is never reused in the process), the term
// text and the second text (the field names the term was limited to).
//
// Slot life:
//   in collection   the running search uses it (its texts are kept);
//   referenced      results in the search cache depend on it (reference
//                   count > 0: its texts are kept);
//   idle            its texts and dictionary results may be freed, and the
//                   slot reused by a later check-in (oldest use id first).
// The table holds 100 slots and grows only when every slot is in use or
// referenced.
//
// Memory: the dictionary results and the texts of idle slots are given back
// when the memory manager runs short (a decoy block armed when a collection
// ends) and at every trim of the search cache. Single-threaded.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

constexpr u32 NODECACHE_SLOTS = 100;
constexpr u32 NODECACHE_NONE = 0xFFFFFFFF;  // no registration, no slot

// A dictionary's results for a term (seven words). When `firstCount` or
// `thirdCount` is non-zero the first or third word is a memory handle of
// that many items, which goes with the record.
struct NodeCacheDictResults_t {
    mmHandle first;
    u32 firstCount;
    mmHandle third;
    u32 thirdCount;
    u32 fifth, sixth, seventh;
};

// A new registration id, never handed out before in this process.
u32 NodeCacheRegister();

// Starts a new, empty collection (ending the one that runs).
void NodeCacheStartCollecting();

// The slot of the term for the engine, made or reused when there is none;
// the slot joins the running collection. The texts are copied (second may be
// null). NODECACHE_NONE (-1) for the registration NODECACHE_NONE or when no
// collection runs.
u32 NodeCacheCheckin(u32 registration, const char* text, const char* second, u8 value);

// The slot's texts (the slot's own handles, never to be freed by the
// caller; null once given back) and its value byte. Slot NODECACHE_NONE or
// a slot beyond the table gives 0 and null handles.
u8 NodeCacheGetWord(u32 slot, mmHandle* text, mmHandle* second);

// Marks the slot's term as a stop word (its postings stand anywhere in
// their records: no proximity is broadened for them), and asks for the
// mark, which lasts as long as the slot holds the term. Slots beyond the
// table are never marked.
void NodeCacheMarkStopword(u32 slot);
bool NodeCacheIsStopword(u32 slot);

// Copies the slot's dictionary results into out (zeros when it holds none);
// answers whether the record's fifth word is non-zero.
int NodeCacheGetDictionaryResults(u32 slot, NodeCacheDictResults_t* out);

// Stores the record when the slot holds none yet (the slot then owns the
// handles the record owns; otherwise the caller keeps them). Ignored for
// slot NODECACHE_NONE or while an error is pending. Marks the slot's
// results large when the fourth and second words add up to 51 or more.
void NodeCachePutDictionaryResults(u32 slot, const NodeCacheDictResults_t* record);

// Marks the slots a cached result depends on as used by the running search,
// starting a collection when none runs.
void NodeCacheAttachCachedIds(const u32* slots, u32 count);

// Ends the collection: its slots leave it, the memory decoy is armed.
void NodeCacheClearCollection();

// ---- for the search cache ---------------------------------------------------------

// Makes the slot table and registers the node cache's memory callback
// (nothing when they exist).
void NodeCacheCreate();
// Frees every slot and the table and checks the callback out.
void NodeCacheDestroy();

// Ends the running collection into a sorted list of its slots, each
// referenced once more; answers the list's handle (null when no collection
// ran) and its count.
mmHandle NodeCacheCollectInto(u32* count);
// Lowers the reference count of each listed slot; a slot in the running
// collection stays in it.
void NodeCacheRelease(const u32* slots, u32 count);

// Gives memory back: for every slot outside the collection its dictionary
// results, and its texts too when nothing references it. With no slot in
// the collection the decoy is freed as well. Answers whether anything was
// freed.
bool NodeCacheReleaseData();
// Whether the decoy is armed.
bool NodeCacheDecoyArmed();

// ---- tests ------------------------------------------------------------------------

struct NodeCacheSlotView {
    u32 references;
    u8 inCollection;
    u8 value;
    u8 large;
    u32 registration;
    u32 useId;
    bool hasText;
    bool hasResults;
};
u32 NodeCacheSlotCountForTests();
NodeCacheSlotView NodeCacheSlotForTests(u32 slot);
u32 NodeCacheCollectionCountForTests();
void NodeCacheSetNextUseIdForTests(u32 next);
void NodeCacheResetForTests();
