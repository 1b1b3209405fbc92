// The term-list reply cache.
#include "core/remote/termcache.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "core/runtime/handlestr.h"
#include "core/runtime/unwind.h"

namespace {

constexpr u32 kCategory = 13;

}  // namespace

struct TLCSlot_t {
    i32 used;
    i32 owner;
    i32 context;     // handed back to the reader (the users keep the server's level here)
    mmHandle reply;  // a copy of the whole message; null when it held no entries
    u32 replyLength;
    u32 stamp;  // the smallest is the least recently used
    // The key handle: text 1 NUL, text 2 NUL, lowest key, highest key.
    mmHandle keys;
    u32 lowAt, lowSize, highAt, highSize;
    i32 hash1, hash2;
    u32 entryCount;
    i32 reachesStart;
    i32 reachesEnd;
};

namespace {

// One counter for every cache of the process: incremented before each use,
// never reset.
u32 gStamp = 0;

void EmptySlot(TermListCache_t* cache, u32 index) {
    TLCSlot_t& slot = cache->slots[index];
    mmFree(slot.reply);
    mmFree(slot.keys);
    slot = TLCSlot_t{};
    if (cache->lastHit == index + 1)
        cache->lastHit = 0;
}

const char* Text1(const TLCSlot_t& slot) {
    return static_cast<const char*>(slot.keys);
}

const char* Text2(const TLCSlot_t& slot) {
    const char* t1 = Text1(slot);
    return t1 + std::strlen(t1) + 1;
}

const u8* KeyAt(const TLCSlot_t& slot, u32 at) {
    return static_cast<const u8*>(slot.keys) + at;
}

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

// A record holding the stored key at `at` (over a copy of the position
// entry), for comparisons.
void LoadKey(void* record, const TLCSlot_t& slot, u32 at, u32 size) {
    std::memcpy(record, KeyAt(slot, at), size);
}

// Keeps a stored reply from the memory notifier while it is read (the
// reader may allocate, and an allocation may run the notifier), and makes it
// the most recently used afterwards.
class ReplyHold {
  public:
    ReplyHold(mmHandle reply, u32 notifier) : reply_(reply), notifier_(notifier) {
        mmNotifyMe(reply_, 0);
    }
    ~ReplyHold() { mmNotifyMe(reply_, notifier_); }
    ReplyHold(const ReplyHold&) = delete;
    ReplyHold& operator=(const ReplyHold&) = delete;

  private:
    mmHandle reply_;
    u32 notifier_;
};

class Locked {
  public:
    explicit Locked(TermListCache_t* cache) : cache_(cache) { NetTermListCacheLock(cache_->self); }
    ~Locked() { NetTermListCacheUnlock(cache_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    TermListCache_t* cache_;
};

u32 ChooseSlot(TermListCache_t* cache) {
    u32 oldest = 0;
    for (u32 i = 0; i < cache->slotCount; ++i) {
        if (cache->slots[i].used == 0)
            return i;
        if (cache->slots[i].stamp < cache->slots[oldest].stamp)
            oldest = i;
    }
    EmptySlot(cache, oldest);
    return oldest;
}

// Whether the slot may hold the answer for a lookup from position.
bool Qualifies(const TermListCache_t* cache, const TLCSlot_t& slot, i32 owner, i32 kind,
               const void* position, const char* text1, const char* text2, i32 hash1, i32 hash2) {
    if (slot.used == 0 || slot.owner != owner || slot.hash1 != hash1 || slot.hash2 != hash2)
        return false;
    if (std::strcmp(Text1(slot), text1) != 0 || std::strcmp(Text2(slot), text2) != 0)
        return false;
    if (kind == TLC_FIRST)
        return slot.reachesStart != 0;
    if (kind == TLC_LAST)
        return slot.reachesEnd != 0;
    Scratch key(cache, position);
    if (slot.reachesStart == 0) {
        LoadKey(key.Get(), slot, slot.lowAt, slot.lowSize);
        i32 c = cache->comparer(position, key.Get());
        if (c < 0 || (kind == TLC_PREV && c == 0))
            return false;
    }
    if (slot.reachesEnd == 0) {
        LoadKey(key.Get(), slot, slot.highAt, slot.highSize);
        i32 c = cache->comparer(position, key.Get());
        if (c > 0 || (kind == TLC_NEXT && c == 0))
            return false;
    }
    return true;
}

// Walks the stored reply of a qualifying slot from `start`. Answers a
// lookup answer (TLC_NOT_HELD: the slot does not answer) and the entry's
// index in *found.
i32 Walk(const TermListCache_t* cache, const TLCSlot_t& slot, i32 kind, const void* position,
         u32 start, void* entry, u32* found) {
    u32 count = slot.entryCount;
    auto read = [&](u32 index) { cache->reader(index, entry, slot.context); };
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
                return slot.reachesStart != 0 ? TLC_BEFORE_START : TLC_NOT_HELD;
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
                return slot.reachesEnd != 0 ? TLC_PAST_END : TLC_NOT_HELD;
            }
            return TLC_NOT_HELD;
        }
    }
}

// The answer of one slot, or TLC_NOT_HELD.
i32 TrySlot(TermListCache_t* cache, u32 index, i32 owner, i32 kind, void* position,
            const char* text1, const char* text2, i32 hash1, i32 hash2, u32 start) {
    TLCSlot_t& slot = cache->slots[index];
    if (!Qualifies(cache, slot, owner, kind, position, text1, text2, hash1, hash2))
        return TLC_NOT_HELD;
    if (slot.entryCount == 0 || slot.reply == nullptr) {
        if ((kind == TLC_NEXT || kind == TLC_LAST) && slot.reachesEnd != 0)
            return TLC_PAST_END;
        if ((kind == TLC_PREV || kind == TLC_FIRST) && slot.reachesStart != 0)
            return TLC_BEFORE_START;
        return TLC_NOT_HELD;
    }
    i32 answer;
    u32 found = 0;
    {
        ReplyHold hold(slot.reply, cache->notifier);
        SetResponse(slot.reply, slot.replyLength);
        Scratch entry(cache, position);
        answer = Walk(cache, slot, kind, position, start, entry.Get(), &found);
        if (answer == TLC_FOUND)
            cache->copier(position, entry.Get());
    }
    if (answer != TLC_NOT_HELD) {
        slot.stamp = ++gStamp;
        cache->lastHit = index + 1;
        cache->lastPosition = found;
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
    cache->slotCount = slotCount;
    cache->entrySize = entrySize;
    cache->slotTable = mmAlloc(sizeof(TLCSlot_t) * (slotCount == 0 ? 1 : slotCount),
                               MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    cache->notifier = mmCheckInNotify(1, cache, NetTermListCacheDiscard);
    return handle;
}

void NetTermListCacheDestroy(TermListCache_t* cache) {
    if (cache == nullptr)
        return;
    mmCheckOutNotify(cache->notifier);
    cache->slots = static_cast<TLCSlot_t*>(mmLock(cache->slotTable));
    for (u32 i = 0; i < cache->slotCount; ++i)
        if (cache->slots[i].used != 0)
            EmptySlot(cache, i);
    mmFree(cache->slotTable);
    mmFree(cache->self);
}

TermListCache_t* NetTermListCacheLock(mmHandle handle) {
    auto* cache = static_cast<TermListCache_t*>(mmLock(handle));
    if (cache->lockCount++ == 0)
        cache->slots = static_cast<TLCSlot_t*>(mmLock(cache->slotTable));
    return cache;
}

void NetTermListCacheUnlock(TermListCache_t* cache) {
    if (cache->lockCount > 0 && --cache->lockCount == 0)
        cache->slots = nullptr;
}

void NetTermListCacheStore(TermListCache_t* cache, i32 owner, i32 kind, void* position,
                           const char* text1, const char* text2, const PQRL_MSGHDR* reply,
                           i32 context) {
    if (reply == nullptr || (reply->flags & (KRS_FLAG_MORE | KRS_FLAG_SPLIT)) != 0)
        return;
    Locked locked(cache);
    text1 = text1 != nullptr ? text1 : "";
    text2 = text2 != nullptr ? text2 : "";
    u32 index = ChooseSlot(cache);

    // The provisional lowest and highest keys: the position's.
    Scratch low(cache, position);
    Scratch high(cache, position);
    mmHandle copy = nullptr;
    u32 count = reply->nrecs;
    u32 length = reply->length;
    if (count > 0) {
        // A damaged record jumps out of the reader: nothing is kept for it
        // yet, so the reply is copied only once both keys were read.
        cache->reader(0, low.Get(), context);
        if (!(kind == TLC_FIRST || kind == TLC_LAST || cache->comparer(low.Get(), position) < 0))
            std::memcpy(low.Get(), position, cache->entrySize);
        cache->reader(count - 1, high.Get(), context);
        if (!(kind == TLC_FIRST || kind == TLC_LAST || cache->comparer(high.Get(), position) > 0))
            std::memcpy(high.Get(), position, cache->entrySize);
        copy = mmAlloc(length, MM_SINGLE, kCategory, 0);
        std::memcpy(copy, reply->body - KRS_HEADER_SIZE, length);
    }
    OnUnwind freeCopy([&] { mmFree(copy); });

    u32 size1 = static_cast<u32>(std::strlen(text1)) + 1;
    u32 size2 = static_cast<u32>(std::strlen(text2)) + 1;
    u32 lowSize = static_cast<u32>(cache->copier(nullptr, low.Get()));
    u32 highSize = static_cast<u32>(cache->copier(nullptr, high.Get()));
    mmHandle keys = mmAlloc(size1 + size2 + lowSize + highSize, MM_SINGLE, kCategory, 0);
    u8* k = static_cast<u8*>(keys);
    std::memcpy(k, text1, size1);
    std::memcpy(k + size1, text2, size2);
    cache->copier(k + size1 + size2, low.Get());
    cache->copier(k + size1 + size2 + lowSize, high.Get());

    // Allocations above may have run the notifier, which empties slots: the
    // chosen slot is filled only now.
    TLCSlot_t& slot = cache->slots[index];
    if (slot.used != 0)
        EmptySlot(cache, index);
    slot.used = 1;
    slot.owner = owner;
    slot.context = context;
    slot.reply = copy;
    slot.replyLength = length;
    slot.entryCount = count;
    slot.keys = keys;
    slot.lowAt = size1 + size2;
    slot.lowSize = lowSize;
    slot.highAt = size1 + size2 + lowSize;
    slot.highSize = highSize;
    slot.hash1 = StrHashNoCase(text1);
    slot.hash2 = StrHashNoCase(text2);
    if (copy != nullptr) {
        slot.stamp = ++gStamp;
        mmNotifyMe(copy, cache->notifier);
    }
    if (kind == TLC_FIRST)
        slot.reachesStart = 1;
    if (kind == TLC_LAST)
        slot.reachesEnd = 1;
    if (count == 0 || (reply->flags & KRS_FLAG_MORE_ENTRIES) == 0) {
        if (kind == TLC_PREV || kind == TLC_LAST)
            slot.reachesStart = 1;
        else
            slot.reachesEnd = 1;
    }
}

i32 NetTermListCacheLookup(TermListCache_t* cache, i32 owner, i32 kind, void* position,
                           const char* text1, const char* text2) {
    Locked locked(cache);
    text1 = text1 != nullptr ? text1 : "";
    text2 = text2 != nullptr ? text2 : "";
    i32 hash1 = StrHashNoCase(text1);
    i32 hash2 = StrHashNoCase(text2);
    if (kind != TLC_FIRST && kind != TLC_LAST && cache->lastHit != 0) {
        i32 answer = TrySlot(cache, cache->lastHit - 1, owner, kind, position, text1, text2, hash1,
                             hash2, cache->lastPosition);
        if (answer != TLC_NOT_HELD)
            return answer;
    }
    for (u32 i = 0; i < cache->slotCount; ++i) {
        i32 answer = TrySlot(cache, i, owner, kind, position, text1, text2, hash1, hash2, 0);
        if (answer != TLC_NOT_HELD)
            return answer;
    }
    return TLC_NOT_HELD;
}

void NetTermListCacheDropEnds(TermListCache_t* cache) {
    Locked locked(cache);
    for (u32 i = 0; i < cache->slotCount; ++i)
        if (cache->slots[i].used != 0 &&
            (cache->slots[i].reachesStart != 0 || cache->slots[i].reachesEnd != 0))
            EmptySlot(cache, i);
}

void NetTermListCacheDiscard(void* userData, u32, mmHandle reply) {
    auto* cache = static_cast<TermListCache_t*>(userData);
    Locked locked(cache);
    for (u32 i = 0; i < cache->slotCount; ++i) {
        if (cache->slots[i].used == 0)
            continue;
        if (reply == nullptr) {
            EmptySlot(cache, i);
        } else if (cache->slots[i].reply == reply) {
            EmptySlot(cache, i);
            return;
        }
    }
}

u32 NetTermListCacheUsedSlots(TermListCache_t* cache) {
    Locked locked(cache);
    u32 n = 0;
    for (u32 i = 0; i < cache->slotCount; ++i)
        n += cache->slots[i].used != 0 ? 1 : 0;
    return n;
}
