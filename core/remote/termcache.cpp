// The term-list reply cache.
#include "core/remote/termcache.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr u32 kCategory = 13;

// What a kept reply answers besides its owner, texts and entries (the
// records of its one message, none when the reply held no entries).
struct TLCSlot_t {
    i32 context;            // handed back to the reader (the users keep the server's level here)
    std::string low, high;  // the key parts of the lowest and highest entry
    bool reachesStart;
    bool reachesEnd;
};

// The key of a slot: text 1 NUL text 2.
std::string TextsKey(const char* text1, const char* text2) {
    std::string key = text1 != nullptr ? text1 : "";
    key += '\0';
    key += text2 != nullptr ? text2 : "";
    return key;
}

}  // namespace

class TLCStore : public KeyedReplyCache<TLCSlot_t> {
  public:
    // One message of at most KRS_MSG_MAX bytes per slot.
    explicit TLCStore(u32 slots) : KeyedReplyCache(slots, slots * KRS_MSG_MAX) {}
    u32 lastHit = kNone;   // the slot of the last answer
    u32 lastPosition = 0;  // the entry that answered within it

  protected:
    void Dropped(u32 index) override {
        KeyedReplyCache::Dropped(index);
        if (lastHit == index)
            lastHit = kNone;
    }
};

namespace {

// A scratch entry record, a copy of the caller's position entry (so that it
// points where the caller wants the full entry). Taken from the C++ heap, not
// the memory manager: an allocation there may run the notifier, which could
// empty the very slot being read.
class Scratch {
  public:
    Scratch(const TermListCache_t* cache, const void* like)
        : data_(new std::max_align_t[(cache->entrySize + sizeof(std::max_align_t) - 1) /
                                         sizeof(std::max_align_t) +
                                     1]) {
        std::memcpy(data_.get(), like, cache->entrySize);
    }
    void* Get() const { return data_.get(); }

  private:
    std::unique_ptr<std::max_align_t[]> data_;
};

// A record holding a stored key (over a copy of the position entry), for
// comparisons.
void LoadKey(void* record, const std::string& key) {
    std::memcpy(record, key.data(), key.size());
}

std::string KeyOf(const TermListCache_t* cache, const void* entry) {
    std::string key(static_cast<size_t>(cache->copier(nullptr, entry)), '\0');
    cache->copier(key.data(), entry);
    return key;
}

// Whether the slot may hold the answer for a lookup from position.
bool Qualifies(const TermListCache_t* cache, u32 index, i32 owner, i32 kind, const void* position,
               const std::string& texts) {
    const TLCStore& store = *cache->store;
    if (!store.Matches(index, owner, texts))
        return false;
    const TLCSlot_t& slot = store[index];
    if (kind == TLC_FIRST)
        return slot.reachesStart;
    if (kind == TLC_LAST)
        return slot.reachesEnd;
    Scratch key(cache, position);
    if (!slot.reachesStart) {
        LoadKey(key.Get(), slot.low);
        i32 c = cache->comparer(position, key.Get());
        if (c < 0 || (kind == TLC_PREV && c == 0))
            return false;
    }
    if (!slot.reachesEnd) {
        LoadKey(key.Get(), slot.high);
        i32 c = cache->comparer(position, key.Get());
        if (c > 0 || (kind == TLC_NEXT && c == 0))
            return false;
    }
    return true;
}

// Walks the stored reply of a qualifying slot from `start`. Answers a
// lookup answer (TLC_NOT_HELD: the slot does not answer) and the entry's
// index in *found.
i32 Walk(const TermListCache_t* cache, u32 index, i32 kind, const void* position, u32 start,
         void* entry, u32* found) {
    const TLCSlot_t& slot = (*cache->store)[index];
    const u32 count = cache->store->Records(index);
    auto read = [&](u32 n) { cache->reader(n, entry, slot.context); };
    auto compare = [&]() { return cache->comparer(entry, position); };
    switch (kind) {
        case TLC_FIRST:
            read(*found = 0);
            return TLC_FOUND;
        case TLC_LAST:
            read(*found = count - 1);
            return TLC_FOUND;
        case TLC_PREV: {
            // A walk from a remembered entry that is already before the
            // position may have later entries before it too: start again
            // from the last entry then.
            u32 from = start == 0 || start >= count ? count - 1 : start;
            for (int pass = 0; pass < 2; ++pass) {
                for (u32 i = from + 1; i-- > 0;) {
                    read(i);
                    if (compare() < 0) {
                        if (i == from && from != count - 1 && pass == 0)
                            break;
                        *found = i;
                        return TLC_FOUND;
                    }
                }
                if (pass == 0 && from != count - 1) {
                    from = count - 1;
                    continue;
                }
                return slot.reachesStart ? TLC_BEFORE_START : TLC_NOT_HELD;
            }
            return TLC_NOT_HELD;
        }
        default: {
            // Locate and next: forward to the first entry at (locate) or
            // after (next) the position. A walk from a remembered entry that
            // is already past the position starts again from entry 0.
            u32 from = start < count ? start : 0;
            for (int pass = 0; pass < 2; ++pass) {
                for (u32 i = from; i < count; ++i) {
                    read(i);
                    i32 c = compare();
                    bool answer = kind == TLC_NEXT ? c > 0 : c >= 0;
                    if (!answer)
                        continue;
                    if (i == from && from != 0 && pass == 0 && !(kind != TLC_NEXT && c == 0))
                        break;
                    *found = i;
                    return TLC_FOUND;
                }
                if (pass == 0 && from != 0) {
                    from = 0;
                    continue;
                }
                return slot.reachesEnd ? TLC_PAST_END : TLC_NOT_HELD;
            }
            return TLC_NOT_HELD;
        }
    }
}

// The answer of one slot, or TLC_NOT_HELD.
i32 TrySlot(TermListCache_t* cache, u32 index, i32 owner, i32 kind, void* position,
            const std::string& texts, u32 start) {
    TLCStore& store = *cache->store;
    if (!Qualifies(cache, index, owner, kind, position, texts))
        return TLC_NOT_HELD;
    const TLCSlot_t& slot = store[index];
    if (store.Records(index) == 0) {
        if ((kind == TLC_NEXT || kind == TLC_LAST) && slot.reachesEnd)
            return TLC_PAST_END;
        if ((kind == TLC_PREV || kind == TLC_FIRST) && slot.reachesStart)
            return TLC_BEFORE_START;
        return TLC_NOT_HELD;
    }
    i32 answer;
    u32 found = 0;
    {
        ReplyCache::Reading hold(&store, index);
        store.Select(index, 0);
        Scratch entry(cache, position);
        answer = Walk(cache, index, kind, position, start, entry.Get(), &found);
        if (answer == TLC_FOUND)
            cache->copier(position, entry.Get());
    }
    if (answer != TLC_NOT_HELD) {
        store.Hit(index);
        store.lastHit = index;
        store.lastPosition = found;
    }
    return answer;
}

}  // namespace

mmHandle NetTermListCacheCreate(u32 slotCount, u32 entrySize, TLCEntryReader reader,
                                TLCEntryComparer comparer, TLCEntryCopier copier) {
    mmHandle handle = mmAlloc(sizeof(TermListCache_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* cache = static_cast<TermListCache_t*>(mmLock(handle));
    cache->reader = reader;
    cache->comparer = comparer;
    cache->copier = copier;
    cache->self = handle;
    cache->entrySize = entrySize;
    cache->store = new TLCStore(slotCount);
    return handle;
}

void NetTermListCacheDestroy(TermListCache_t* cache) {
    if (cache == nullptr)
        return;
    delete cache->store;
    mmFree(cache->self);
}

TermListCache_t* NetTermListCacheLock(mmHandle handle) {
    return static_cast<TermListCache_t*>(mmLock(handle));
}

void NetTermListCacheUnlock(TermListCache_t*) {}

void NetTermListCacheStore(TermListCache_t* cache, i32 owner, i32 kind, void* position,
                           const char* text1, const char* text2, const PQRL_MSGHDR* reply,
                           i32 context) {
    if (reply == nullptr || (reply->flags & (KRS_FLAG_MORE | KRS_FLAG_SPLIT)) != 0)
        return;
    // The provisional lowest and highest keys: the position's.
    Scratch low(cache, position);
    Scratch high(cache, position);
    const u32 count = reply->nrecs;
    if (count > 0) {
        // A damaged record jumps out of the reader: nothing is kept for it
        // yet, so the reply is copied only once both keys were read.
        cache->reader(0, low.Get(), context);
        if (!(kind == TLC_FIRST || kind == TLC_LAST || cache->comparer(low.Get(), position) < 0))
            std::memcpy(low.Get(), position, cache->entrySize);
        cache->reader(count - 1, high.Get(), context);
        if (!(kind == TLC_FIRST || kind == TLC_LAST || cache->comparer(high.Get(), position) > 0))
            std::memcpy(high.Get(), position, cache->entrySize);
    }
    TLCSlot_t slot{context, KeyOf(cache, low.Get()), KeyOf(cache, high.Get()), kind == TLC_FIRST,
                   kind == TLC_LAST};
    if (count == 0 || (reply->flags & KRS_FLAG_MORE_ENTRIES) == 0) {
        if (kind == TLC_PREV || kind == TLC_LAST)
            slot.reachesStart = true;
        else
            slot.reachesEnd = true;
    }
    cache->store->Keep(owner, TextsKey(text1, text2), count > 0 ? reply : nullptr, std::move(slot));
}

i32 NetTermListCacheLookup(TermListCache_t* cache, i32 owner, i32 kind, void* position,
                           const char* text1, const char* text2) {
    TLCStore& store = *cache->store;
    const std::string texts = TextsKey(text1, text2);
    if (kind != TLC_FIRST && kind != TLC_LAST && store.lastHit != ReplyCache::kNone) {
        i32 answer =
            TrySlot(cache, store.lastHit, owner, kind, position, texts, store.lastPosition);
        if (answer != TLC_NOT_HELD)
            return answer;
    }
    for (u32 i = 0; i < store.Capacity(); ++i) {
        i32 answer = TrySlot(cache, i, owner, kind, position, texts, 0);
        if (answer != TLC_NOT_HELD)
            return answer;
    }
    store.Miss();
    return TLC_NOT_HELD;
}

void NetTermListCacheDropEnds(TermListCache_t* cache) {
    TLCStore& store = *cache->store;
    for (u32 i = 0; i < store.Capacity(); ++i)
        if (store.Used(i) && (store[i].reachesStart || store[i].reachesEnd))
            store.Drop(i);
}

void NetTermListCacheDiscard(void* userData, u32, mmHandle reply) {
    static_cast<TermListCache_t*>(userData)->store->Reclaim(reply);
}

u32 NetTermListCacheUsedSlots(TermListCache_t* cache) {
    return NetTermListCacheStats(cache).entries;
}

ReplyCacheStats NetTermListCacheStats(TermListCache_t* cache) {
    return cache->store->Stats();
}
