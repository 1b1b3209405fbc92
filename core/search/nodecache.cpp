// The node cache.
#include "core/search/nodecache.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/error.h"

namespace {

constexpr u32 kTextCategory = 17;
constexpr u32 kCategory = 16;
constexpr u32 kDecoySize = 2048;
// Offered in the second pass of a reclaim, after the block caches.
constexpr u32 kNotifyClass = 1;

struct Slot {
    u32 references;
    u8 inCollection;
    u8 value;
    u8 large;
    u8 stopword;  // the term turned out a stop word: its postings stand anywhere
    u32 registration;
    u32 keySum;
    u32 useId;
    mmHandle text;
    mmHandle second;
    mmHandle results;  // a NodeCacheDictResults_t, or null
};

struct State {
    mmHandle slots;  // Slot[slotCapacity], the first slotCount in use
    u32 slotCount;
    u32 slotCapacity;
    mmHandle collection;  // u32 slot indices
    u32 collectionCount;
    u32 collectionCapacity;
    bool collecting;
    u32 nextUseId;
    u32 registrations;
    u32 notifyId;
    mmHandle decoy;
};

State g;

Slot* Slots() {
    return g.slots ? static_cast<Slot*>(mmLock(g.slots)) : nullptr;
}

u32* Collection() {
    return g.collection ? static_cast<u32*>(mmLock(g.collection)) : nullptr;
}

mmHandle CopyText(const char* text) {
    if (!text)
        return nullptr;
    const u32 n = static_cast<u32>(std::strlen(text)) + 1;
    mmHandle h = mmAlloc(n, MM_SINGLE, kTextCategory, 0);
    std::memcpy(h, text, n);
    return h;
}

bool SameText(mmHandle held, const char* text) {
    if (!held || !text)
        return !held && !text;
    return std::strcmp(static_cast<const char*>(mmLock(held)), text) == 0;
}

void FreeResults(Slot* s) {
    if (!s->results)
        return;
    NodeCacheDictResults_t* r = static_cast<NodeCacheDictResults_t*>(mmLock(s->results));
    if (r->firstCount)
        mmFree(r->first);
    if (r->thirdCount)
        mmFree(r->third);
    mmFree(s->results);
    s->results = nullptr;
    s->large = 0;
}

void FreeTexts(Slot* s) {
    mmFree(s->text);
    mmFree(s->second);
    s->text = nullptr;
    s->second = nullptr;
    s->keySum = 0;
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

// The memory manager reclaims the decoy: give back what idle slots hold.
void MemoryCallback(void*, u32, mmHandle) {
    FreeDecoy();
    NodeCacheReleaseData();
}

void AddToCollection(u32 slot) {
    if (g.collectionCount == g.collectionCapacity) {
        const u32 capacity = g.collectionCapacity ? g.collectionCapacity * 2 : 32;
        const u32 bytes = capacity * static_cast<u32>(sizeof(u32));
        g.collection =
            g.collection ? mmSetSize(g.collection, bytes) : mmAlloc(bytes, MM_SINGLE, kCategory, 0);
        g.collectionCapacity = capacity;
    }
    Collection()[g.collectionCount++] = slot;
    Slots()[slot].inCollection = 1;
}

void EndCollection() {
    Slot* s = Slots();
    const u32* c = Collection();
    for (u32 i = 0; i < g.collectionCount; ++i) {
        if (c[i] < g.slotCount)
            s[c[i]].inCollection = 0;
    }
    mmFree(g.collection);
    g.collection = nullptr;
    g.collectionCount = 0;
    g.collectionCapacity = 0;
    g.collecting = false;
}

// A new zeroed slot at the end of the table. The table is taken whole at
// its first slot: every engine's terms take new slots until it holds
// NODECACHE_SLOTS, and a table grown slot by slot would keep taking memory
// after every new engine until then (as if the searches left it behind).
u32 AppendSlot() {
    if (g.slotCount == g.slotCapacity) {
        const u32 capacity = g.slotCapacity < NODECACHE_SLOTS ? NODECACHE_SLOTS : g.slotCount + 1;
        const u32 bytes = capacity * static_cast<u32>(sizeof(Slot));
        g.slots = g.slots ? mmSetSize(g.slots, bytes) : mmAlloc(bytes, MM_SINGLE, kCategory, 0);
        g.slotCapacity = capacity;
    }
    std::memset(Slots() + g.slotCount, 0, sizeof(Slot));
    return g.slotCount++;
}

void TakeUseId(Slot* slot) {
    slot->useId = g.nextUseId;
    if (g.nextUseId == 0xFFFFFFFE) {
        // Renormalise instead of wrapping: the order of use ids is kept.
        Slot* s = Slots();
        for (u32 i = 0; i < g.slotCount; ++i) {
            if (s[i].references || s[i].inCollection || &s[i] == slot)
                s[i].useId >>= 8;
        }
        g.nextUseId >>= 8;
    }
    ++g.nextUseId;
}

}  // namespace

u32 NodeCacheRegister() {
    // A 32-bit counter, never wrapping into an id in use: at 2^32 - 2
    // registrations a process has other problems; -1 stays "none".
    if (g.registrations < 0xFFFFFFFE)
        ++g.registrations;
    return g.registrations;
}

void NodeCacheStartCollecting() {
    if (g.collecting || g.collection)
        EndCollection();
    g.collecting = true;
}

u32 NodeCacheCheckin(u32 registration, const char* text, const char* second, u8 value) {
    if (registration == NODECACHE_NONE || !g.collecting || !text)
        return NODECACHE_NONE;
    u32 sum = 0;
    for (const char* p = text; *p; ++p)
        sum += static_cast<u8>(*p);
    Slot* s = Slots();
    u32 found = NODECACHE_NONE;
    u32 candidate = NODECACHE_NONE;
    for (u32 i = 0; i < g.slotCount; ++i) {
        if (s[i].registration == registration && s[i].keySum == sum && s[i].text &&
            SameText(s[i].text, text) && SameText(s[i].second, second)) {
            found = i;
            break;
        }
        if (s[i].references == 0 && !s[i].inCollection &&
            (candidate == NODECACHE_NONE || s[i].useId < s[candidate].useId))
            candidate = i;
    }
    if (found == NODECACHE_NONE) {
        if (g.slotCount < NODECACHE_SLOTS || candidate == NODECACHE_NONE) {
            found = AppendSlot();
        } else {
            found = candidate;
            FreeTexts(&Slots()[found]);
            FreeResults(&Slots()[found]);
        }
        // In the collection before the copies are made: an allocation may
        // give back the texts of idle slots.
        AddToCollection(found);
        mmHandle textCopy = CopyText(text);
        mmHandle secondCopy = CopyText(second);
        Slot* slot = &Slots()[found];
        slot->keySum = sum;
        slot->value = value;
        slot->stopword = 0;
        slot->registration = registration;
        slot->text = textCopy;
        slot->second = secondCopy;
    }
    if (!Slots()[found].inCollection)
        AddToCollection(found);
    TakeUseId(&Slots()[found]);
    return found;
}

u8 NodeCacheGetWord(u32 slot, mmHandle* text, mmHandle* second) {
    if (text)
        *text = nullptr;
    if (second)
        *second = nullptr;
    if (slot >= g.slotCount)
        return 0;
    const Slot& s = Slots()[slot];
    if (text)
        *text = s.text;
    if (second)
        *second = s.second;
    return s.value;
}

void NodeCacheMarkStopword(u32 slot) {
    if (slot < g.slotCount)
        Slots()[slot].stopword = 1;
}

bool NodeCacheIsStopword(u32 slot) {
    return slot < g.slotCount && Slots()[slot].stopword != 0;
}

int NodeCacheGetDictionaryResults(u32 slot, NodeCacheDictResults_t* out) {
    if (out)
        *out = NodeCacheDictResults_t{};
    if (slot >= g.slotCount || !Slots()[slot].results)
        return 0;
    NodeCacheDictResults_t r;
    std::memcpy(&r, mmLock(Slots()[slot].results), sizeof r);
    if (out)
        *out = r;
    return r.fifth != 0;
}

void NodeCachePutDictionaryResults(u32 slot, const NodeCacheDictResults_t* record) {
    if (slot >= g.slotCount || !record || LastErrorCode() > ERR_WARNING)
        return;
    if (record->thirdCount + record->firstCount >= 51)
        Slots()[slot].large = 1;
    if (Slots()[slot].results)
        return;
    mmHandle h = mmAlloc(sizeof *record, MM_SINGLE, kCategory, 0);
    std::memcpy(h, record, sizeof *record);
    Slots()[slot].results = h;
}

void NodeCacheAttachCachedIds(const u32* slots, u32 count) {
    if (!g.collecting)
        NodeCacheStartCollecting();
    for (u32 i = 0; i < count; ++i) {
        if (slots[i] < g.slotCount && !Slots()[slots[i]].inCollection)
            AddToCollection(slots[i]);
    }
}

void NodeCacheClearCollection() {
    EndCollection();
    ArmDecoy();
}

void NodeCacheCreate() {
    if (g.notifyId == 0)
        g.notifyId = mmCheckInNotify(kNotifyClass, nullptr, MemoryCallback);
}

void NodeCacheDestroy() {
    EndCollection();
    Slot* s = Slots();
    for (u32 i = 0; i < g.slotCount; ++i) {
        FreeTexts(&s[i]);
        FreeResults(&s[i]);
    }
    mmFree(g.slots);
    FreeDecoy();
    if (g.notifyId)
        mmCheckOutNotify(g.notifyId);
    const u32 registrations = g.registrations;
    g = State();
    g.registrations = registrations;  // ids stay unique for the process's life
}

mmHandle NodeCacheCollectInto(u32* count) {
    *count = 0;
    if (!g.collecting)
        return nullptr;
    mmHandle list = nullptr;
    if (g.collectionCount) {
        const u32 bytes = g.collectionCount * static_cast<u32>(sizeof(u32));
        list = mmAlloc(bytes, MM_SINGLE, kCategory, 0);
        u32* out = static_cast<u32*>(list);
        std::memcpy(out, Collection(), bytes);
        std::sort(out, out + g.collectionCount);
        Slot* s = Slots();
        for (u32 i = 0; i < g.collectionCount; ++i)
            ++s[out[i]].references;
        *count = g.collectionCount;
    }
    EndCollection();
    return list;
}

// A slot the running search checked in stays in its collection: a result
// dropped in the middle of a search (the cache trimmed to store another)
// may list the same term, and taking the slot out would let the next trim
// free its text, or a check-in hand the slot to another word, while the
// search's nodes still read the term by that slot.
void NodeCacheRelease(const u32* slots, u32 count) {
    Slot* s = Slots();
    for (u32 i = 0; i < count; ++i) {
        if (slots[i] < g.slotCount && s[slots[i]].references)
            --s[slots[i]].references;
    }
}

bool NodeCacheReleaseData() {
    bool freed = false;
    bool anyInCollection = false;
    Slot* s = Slots();
    for (u32 i = 0; i < g.slotCount; ++i) {
        if (s[i].inCollection) {
            anyInCollection = true;
            continue;
        }
        if (s[i].results) {
            FreeResults(&s[i]);
            freed = true;
        }
        if (s[i].references == 0 && s[i].text) {
            FreeTexts(&s[i]);
            freed = true;
        }
    }
    if (!anyInCollection && g.decoy) {
        FreeDecoy();
        freed = true;
    }
    return freed;
}

bool NodeCacheDecoyArmed() {
    return g.decoy != nullptr;
}

u32 NodeCacheSlotCountForTests() {
    return g.slotCount;
}

NodeCacheSlotView NodeCacheSlotForTests(u32 slot) {
    if (slot >= g.slotCount)
        return {};
    const Slot& s = Slots()[slot];
    return {s.references,   s.inCollection, s.value,           s.large,
            s.registration, s.useId,        s.text != nullptr, s.results != nullptr};
}

u32 NodeCacheCollectionCountForTests() {
    return g.collecting ? g.collectionCount : 0;
}

void NodeCacheSetNextUseIdForTests(u32 next) {
    g.nextUseId = next;
}

void NodeCacheResetForTests() {
    NodeCacheDestroy();
    g = State();
}
