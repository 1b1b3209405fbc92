// The process-wide search cache and the database-id registry.
#include "core/search/searchcache.h"

#include <cstring>
#include <string>

#include "core/runtime/native.h"
#include "core/runtime/testreset.h"
#include "core/search/nodecache.h"

namespace {

constexpr u32 kCategory = 16;
constexpr u32 kDecoySize = 2048;
// Offered in the second pass of a reclaim, after the block caches.
constexpr u32 kNotifyClass = 1;
constexpr u32 kReserve = 64;

// An entry can outlive its result: eviction clears the result but leaves the slot, so indexes hold
// until Compact closes the gaps. Until then count includes the emptied slots.
struct State {
    u32 creations;
    u32 activations;
    mmHandle entries;  // SearchCacheEntry_t[capacity]
    u32 count;
    u32 capacity;
    u32 current;
    u32 evicted;  // since the last compaction
    u32 total;    // counted result bytes
    u32 limit;
    // Raised before use, so the first id is 1 and 0 can mean no entry.
    u32 nextId;
    u32 notifyId;
    // Never written to; it exists to be reclaimed, which brings the memory manager to
    // MemoryCallback.
    mmHandle decoy;
    bool evicting;
    // Set while an operation rearranges the entries: the memory callback
    // then only evicts.
    bool busy;
    mmHandle registry;  // mmHandle[registryCount], each "CODE\nLOCATION"
    u32 registryCount;
};

State g;

SearchCacheEntry_t* Entries() {
    return g.entries ? static_cast<SearchCacheEntry_t*>(mmLock(g.entries)) : nullptr;
}

// Restores the former value rather than false, so the end of an inner scope does not clear the
// flag of an outer one.
class Busy {
  public:
    Busy() : was_(g.busy) { g.busy = true; }
    ~Busy() { g.busy = was_; }

  private:
    bool was_;
};

void DeleteTempFile(mmHandle name) {
    if (!name)
        return;
    NativeFileHandle file = NativeFileHandleCreate(static_cast<const char*>(mmLock(name)));
    NativeDeleteFile(file);
    NativeFileHandleDestroy(file);
    mmFree(name);
}

// Frees the result and what it holds; its bytes leave the total.
void DropResult(SearchCacheEntry_t* e) {
    if (!e->result)
        return;
    SearchResult_t* r = static_cast<SearchResult_t*>(mmLock(e->result));
    SNodeStoreFree(&r->store);
    mmFree(r->data);
    mmFree(r->descriptor);
    DeleteTempFile(r->tempFileName);
    // Stops at 0 instead of wrapping: taking 150 bytes from a total of 100 would give a huge
    // unsigned number, and SearchCacheTrim would keep evicting.
    g.total = g.total >= r->size ? g.total - r->size : 0;
    // Hands back the node cache slots that SearchCacheAddItem collected for this result; the list
    // has to be read before it is freed.
    if (r->nodeSlots) {
        NodeCacheRelease(static_cast<const u32*>(mmLock(r->nodeSlots)), r->nodeSlotCount);
        mmFree(r->nodeSlots);
    }
    mmFree(e->result);
    e->result = nullptr;
}

void FreeTree(SearchCacheEntry_t* e) {
    if (!e->tree)
        return;
    SEParseDeActivate(e->tree);
    SEParseDestroy(e->tree);
    mmFree(e->tree);
    e->tree = nullptr;
}

// Removes the entries without a result; the others close up in order.
void Compact() {
    // Does nothing while another operation is busy, since that one holds indexes and pointers
    // which moving the entries would spoil.
    if (g.evicted == 0 || g.busy)
        return;
    Busy busy;
    SearchCacheEntry_t* e = Entries();
    u32 kept = 0;
    // The current entry is remembered by id because its index may change. With slots A, evicted, C
    // and current 2, C moves to slot 1 and current becomes 1. If the current entry itself goes,
    // current falls back to 0.
    u32 currentId = g.current < g.count ? e[g.current].id : 0;
    for (u32 i = 0; i < g.count; ++i) {
        if (!e[i].result) {
            FreeTree(&e[i]);
            continue;
        }
        e[kept++] = e[i];
    }
    g.count = kept;
    g.current = 0;
    for (u32 i = 0; i < kept; ++i) {
        if (e[i].id == currentId)
            g.current = i;
    }
    g.evicted = 0;
}

// Evicts one result: the first unlocked windowed result, else the oldest
// unlocked one (the earliest of equal ages). In complete-only mode only
// complete results are candidates. False when there is none.
bool EvictOne(bool completeOnly) {
    SearchCacheEntry_t* e = Entries();
    u32 chosen = g.count;
    for (u32 i = 0; i < g.count; ++i) {
        if (!e[i].result || e[i].lockCount > 0)
            continue;
        const u32 kind = SearchCacheResultKind(e[i].orderingKey);
        if (completeOnly && kind < SC_RESULT_COUNTED)
            continue;
        if (kind == SC_RESULT_WINDOW) {
            chosen = i;
            break;
        }
        if (chosen == g.count || e[i].age > e[chosen].age)
            chosen = i;
    }
    if (chosen == g.count)
        return false;
    const bool was = g.evicting;
    // Keeps a memory callback that arrives during the freeing from compacting, which would move
    // the entry being worked on.
    g.evicting = true;
    DropResult(&e[chosen]);
    g.evicting = was;
    ++g.evicted;
    return true;
}

bool AnyEvictable() {
    const SearchCacheEntry_t* e = Entries();
    for (u32 i = 0; i < g.count; ++i) {
        if (e[i].result && e[i].lockCount == 0)
            return true;
    }
    return false;
}

void FreeDecoy() {
    if (g.decoy) {
        mmFree(g.decoy);
        g.decoy = nullptr;
    }
}

void ArmDecoy() {
    if (g.decoy || !g.notifyId)
        return;
    g.decoy = mmAlloc(kDecoySize, MM_SINGLE, kCategory, 0);
    mmNotifyMe(g.decoy, g.notifyId);
}

// The memory manager reclaims a block of the cache (the decoy, or the data
// of a result a cache node reads).
void MemoryCallback(void*, u32, mmHandle handle) {
    // With the node cache's decoy armed, its data is released and this call evicts no result; if
    // the mmNBytes(0x10F) reading rose, the work ends there. Otherwise one result goes per call.
    if (NodeCacheDecoyArmed()) {
        const u32 before = mmNBytes(0x10F);
        NodeCacheReleaseData();
        if (mmNBytes(0x10F) > before)
            return;
    } else {
        EvictOne(false);
    }
    // With no unlocked result left, a further call could evict nothing, so the decoy goes; the
    // next SearchCacheAddItem arms a new one.
    if (!AnyEvictable()) {
        FreeDecoy();
    } else if (handle == g.decoy) {
        mmNotifyMe(g.decoy, g.notifyId);  // to the end of the line again
    }
    if (mmNBytes(0x303) > 0x3000 && !g.evicting && !g.busy) {
        Compact();
        NodeCacheReleaseData();
    }
}

void EnsureCapacity() {
    if (g.count < g.capacity)
        return;
    // Grows 64, 128, 256 and so on, which leaves room for the one entry about to be inserted. The
    // block may move, so callers fetch Entries() after this call.
    const u32 capacity = g.capacity ? g.capacity * 2 : kReserve;
    const u32 bytes = capacity * static_cast<u32>(sizeof(SearchCacheEntry_t));
    g.entries = g.entries ? mmSetSize(g.entries, bytes) : mmAlloc(bytes, MM_SINGLE, kCategory, 0);
    g.capacity = capacity;
}

// Age counts additions and locks, not time. An entry just set to 0 is aged along with the rest and
// ends at 1, while others at 1 and 2 become 2 and 3.
void AgeAll() {
    SearchCacheEntry_t* e = Entries();
    for (u32 i = 0; i < g.count; ++i)
        ++e[i].age;
}

// Ignores lock counts, so no entry may still be in use. nextId is left alone here, so old ids are
// not handed out again.
void FreeEverything() {
    Busy busy;
    SearchCacheEntry_t* e = Entries();
    for (u32 i = 0; i < g.count; ++i) {
        DropResult(&e[i]);
        FreeTree(&e[i]);
    }
    mmFree(g.entries);
    g.entries = nullptr;
    g.count = g.capacity = g.current = g.evicted = g.total = 0;
    FreeDecoy();
}

void FreeRegistry() {
    mmHandle* r = g.registry ? static_cast<mmHandle*>(mmLock(g.registry)) : nullptr;
    for (u32 i = 0; i < g.registryCount; ++i)
        mmFree(r[i]);
    mmFree(g.registry);
    g.registry = nullptr;
    g.registryCount = 0;
}

}  // namespace

// The kind outweighs the node count, which is capped to stay within the low byte: 300 nodes of
// kind 2 give 0x2FF, above 0x1FF for any count of kind 1.
u32 SearchCacheOrderingKey(u32 nodes, u32 kind) {
    return (nodes > 255 ? 255 : nodes) | (kind & 0xFF) << 8;
}

int SearchCacheCreate() {
    if (g.creations++ == 0) {
        g.limit = 0;
        NodeCacheCreate();
    }
    if (g.notifyId == 0)
        g.notifyId = mmCheckInNotify(kNotifyClass, nullptr, MemoryCallback);
    return static_cast<int>(g.notifyId);
}

void SearchCacheDestroy() {
    if (g.creations == 0)
        return;
    if (--g.creations > 0) {
        // Other creators remain: unlocked results still go, locked ones stay.
        while (EvictOne(false)) {
        }
        Compact();
        return;
    }
    // Results go before the node cache, because DropResult returns their slots to it.
    FreeEverything();
    NodeCacheDestroy();
    if (g.notifyId)
        mmCheckOutNotify(g.notifyId);
    g.notifyId = 0;
    FreeRegistry();
}

// Only stores the value; nothing is evicted until the next SearchCacheTrim.
void SearchCacheSetLimit(u32 limit) {
    g.limit = limit;
}

u32 SearchCacheGetLimit() {
    return g.limit;
}

void SearchCacheActivate() {
    ++g.activations;
}

void SearchCacheDeActivate() {
    if (g.activations)
        --g.activations;
}

// Takes over the entry's result and tree. Without a result the tree is freed and the answer is 0;
// otherwise the entry is copied in, becomes current and its new id is answered. The limit is not
// checked here.
u32 SearchCacheAddItem(SearchCacheEntry_t* entry) {
    ArmDecoy();
    Compact();
    if (!entry->result) {
        FreeTree(entry);
        return 0;
    }
    Busy busy;
    EnsureCapacity();
    SearchCacheEntry_t* e = Entries();
    u32 at = 0;
    // Entries stand in descending key order, a new one ahead of its equals: with keys 0x205 and
    // 0x103 present, another 0x103 goes to index 1.
    while (at < g.count && e[at].orderingKey > entry->orderingKey)
        ++at;
    std::memmove(e + at + 1, e + at, (g.count - at) * sizeof *e);
    e[at] = *entry;
    e[at].age = 0;
    // Locked while the node list is collected, so that a memory callback cannot evict the entry
    // being completed.
    e[at].lockCount = 1;
    e[at].id = ++g.nextId;
    ++g.count;
    g.current = at;
    SearchResult_t* r = static_cast<SearchResult_t*>(mmLock(e[at].result));
    g.total += r->size;
    // The result depends on the terms the running search checked in.
    u32 slots = 0;
    mmHandle list = NodeCacheCollectInto(&slots);
    // Fetched again, so nothing relies on the blocks having stayed in place during the collection.
    e = Entries();
    r = static_cast<SearchResult_t*>(mmLock(e[at].result));
    r->nodeSlots = list;
    r->nodeSlotCount = slots;
    e[at].lockCount = 0;
    AgeAll();
    return e[at].id;
}

int SearchCacheFirst() {
    Compact();
    const SearchCacheEntry_t* e = Entries();
    for (u32 i = 0; i < g.count; ++i) {
        if (e[i].result) {
            g.current = i;
            return 1;
        }
    }
    return 0;
}

// Steps over slots emptied since SearchCacheFirst. At the end it answers 0 and leaves current
// where it was.
int SearchCacheNext() {
    const SearchCacheEntry_t* e = Entries();
    for (u32 i = g.current + 1; i < g.count; ++i) {
        if (e[i].result) {
            g.current = i;
            return 1;
        }
    }
    return 0;
}

int SearchCacheSetCurr(u32 id) {
    const SearchCacheEntry_t* e = Entries();
    for (u32 i = 0; i < g.count; ++i) {
        if (e[i].id == id) {
            g.current = i;
            return 1;
        }
    }
    return 0;
}

// The copy carries the same result and tree handles as the cache, which still owns them; without a
// lock, an eviction can free the result behind the copy.
int SearchCacheCurr(SearchCacheEntry_t* out) {
    if (g.count == 0 || g.current >= g.count)
        return 0;
    *out = Entries()[g.current];
    return 1;
}

void SearchCacheLockCurr() {
    if (g.current >= g.count)
        return;
    SearchCacheEntry_t* e = Entries();
    ++e[g.current].lockCount;
    e[g.current].age = 0;
    AgeAll();
}

void SearchCacheUnlockCurr() {
    if (g.current >= g.count)
        return;
    SearchCacheEntry_t* e = Entries();
    if (e[g.current].lockCount)
        --e[g.current].lockCount;
}

void SearchCacheMinimize() {
    NodeCacheClearCollection();
    NodeCacheReleaseData();
}

void SearchCacheTrim() {
    // With a total of 900, a limit of 500 and 300 bytes freed by the first eviction, 600 is still
    // too much and another result goes. The loop also ends, possibly above the limit, when no
    // complete unlocked result is left.
    while (g.total > g.limit && EvictOne(true)) {
    }
    Compact();
    NodeCacheReleaseData();
}

// The id is the key's index in the registry, counted from 0, and holds until FreeRegistry. The
// newline keeps code "AB" with location "C" apart from "A" with "BC".
u32 SearchEngineDatabaseId(const char* code, const char* location) {
    std::string key = std::string(code ? code : "") + "\n" + (location ? location : "");
    mmHandle* r = g.registry ? static_cast<mmHandle*>(mmLock(g.registry)) : nullptr;
    for (u32 i = 0; i < g.registryCount; ++i) {
        if (std::strcmp(static_cast<const char*>(mmLock(r[i])), key.c_str()) == 0)
            return i;
    }
    const u32 bytes = (g.registryCount + 1) * static_cast<u32>(sizeof(mmHandle));
    g.registry =
        g.registry ? mmSetSize(g.registry, bytes) : mmAlloc(bytes, MM_SINGLE, kCategory, 0);
    mmHandle text = mmAlloc(static_cast<u32>(key.size() + 1), MM_SINGLE, kCategory, 0);
    std::memcpy(text, key.c_str(), key.size() + 1);
    // Locked anew, since r was taken before the registry grew.
    static_cast<mmHandle*>(mmLock(g.registry))[g.registryCount] = text;
    return g.registryCount++;
}

u32 SearchCacheEntryCount() {
    return g.count;
}

SearchCacheEntry_t SearchCacheEntryAtForTests(u32 index) {
    return index < g.count ? Entries()[index] : SearchCacheEntry_t{};
}

u32 SearchCacheTotalForTests() {
    return g.total;
}

void SearchCacheEvictForTests() {
    while (EvictOne(false)) {
    }
    Compact();
}

void SearchCacheResetForTests() {
    // Results go first, while the node cache still knows their slots. The assignment at the end
    // clears what FreeEverything leaves, such as creations, limit and nextId.
    FreeEverything();
    NodeCacheResetForTests();
    if (g.notifyId)
        mmCheckOutNotify(g.notifyId);
    FreeRegistry();
    g = State();
}
KV_REGISTER_TEST_RESET(TEST_RESET_SEARCH, SearchCacheResetForTests);
