// Memory bank: begging, computing the grants, reserving them.
#include "core/runtime/membank.h"

#include <algorithm>

#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "core/runtime/vxfile.h"

namespace {

constexpr u32 kCategory = 4;
constexpr u32 kReservationCategory = 3;
constexpr u64 kMostCounted = 614400;  // the most a request counts for, and the largest share
constexpr u32 kLeastGrant = 512;
constexpr u64 kWorthReclaiming = 16384;
constexpr u64 kSlack = 10240;       // slack that ends the redistribution
constexpr u64 kLeastRoom = 131072;  // least room accepted for larger totals
constexpr u32 kDoubleBelow = 1024000;

u32 gStreamSizeForTests = 0;

MemoryBankItem_t* Items(MemoryBank_t* bank) {
    return static_cast<MemoryBankItem_t*>(bank->itemsHandle);
}

u64 StreamSize() {
    return gStreamSizeForTests ? gStreamSizeForTests : VXFileGetStreamSize();
}

// The grant evened out: the wanted size cut into equal pieces no larger
// than the grant. Never below the least grant, never a division by 0.
u32 Even(u32 wanted, u64 grant) {
    if (wanted == 0 || grant == 0)
        return kLeastGrant;
    u64 pieces = (static_cast<u64>(wanted) - 1) / grant + 1;
    u64 even = wanted / pieces;
    return even ? static_cast<u32>(even) : kLeastGrant;
}

// The memory that may be shared out now: a third of the budget, by the
// memory manager's figures.
u64 Available() {
    u64 avail = mmNBytes(0x307);
    if (avail < kDoubleBelow)
        avail *= 2;
    return std::min<u64>(avail, mmNBytes(0x70F) / 3);
}

void Reserve(MemoryBankItem_t* item) {
    if (item->reservation)
        mmFree(item->reservation);
    item->reservation = mmTAlloc(item->granted, 0, kReservationCategory, 0);
}

// Computes every request's grant and reserves it. False (error recorded,
// every grant 0) when room is short for a large total.
bool ComputeGrants(MemoryBank_t* bank) {
    MemoryBankItem_t* items = Items(bank);
    u32 n = bank->itemCount;
    u64 stream = StreamSize();
    u64 avail = Available();

    u32 largest = 0, smallest = 0;
    u64 sum = 0, total = 0;
    for (u32 i = 0; i < n; ++i) {
        u32 w = items[i].wanted;
        if (w > items[largest].wanted)
            largest = i;
        if (w < items[smallest].wanted)
            smallest = i;
        sum += w;
        total += std::min<u64>(w, kMostCounted);
    }
    u64 max = items[largest].wanted;
    // The largest request counts for what the stream can take of it.
    i64 t = static_cast<i64>(total);
    if (max > kMostCounted)
        t += static_cast<i64>(stream) - static_cast<i64>(kMostCounted);
    else if (max > stream)
        t += static_cast<i64>(stream) - static_cast<i64>(max);
    u64 totalWanted = t > 0 ? static_cast<u64>(t) : 0;

    u64 room = std::min(totalWanted, avail);
    if (room > kWorthReclaiming)
        mmReclaimMem(static_cast<u32>(std::min<u64>(room, 0xFFFFFFFFu)));
    if (totalWanted > kLeastRoom && room < kLeastRoom) {
        for (u32 i = 0; i < n; ++i)
            items[i].granted = 0;
        SetError(ERR_SEARCH_MEMORY);
        return false;
    }

    u64 given = std::min(max, stream);
    items[largest].granted = given ? static_cast<u32>(given) : kLeastGrant;
    u64 h = items[largest].granted;

    // The others in proportion to their wishes: each gets its share of the
    // room left after the largest, cut to at most 600 KB. With no room left,
    // or when the others want nothing, a share is the least grant.
    u64 others = sum - max;
    u64 left = room > h ? room - h : 0;
    for (u32 j = 0; j < n; ++j) {
        if (j == largest)
            continue;
        u64 share = kLeastGrant;
        if (others != 0 && left != 0) {
            u64 m = (others * 100) / left;
            share = m ? items[j].wanted * static_cast<u64>(100) / m : kMostCounted;
        }
        share = std::clamp<u64>(share, kLeastGrant, kMostCounted);
        items[j].granted = Even(items[j].wanted, share);
        h += items[j].granted;
    }

    // What is left goes to the smallest unsatisfied requests.
    for (i64 k = smallest; k >= 0 && h + kSlack < room;) {
        MemoryBankItem_t& it = items[k];
        if (it.granted < it.wanted) {
            u64 extra = std::min<u64>(room - h, it.wanted - it.granted);
            h += extra;
            it.granted = Even(it.wanted, it.granted + extra);
        }
        k = -1;
        for (u32 i = 0; i < n; ++i)
            if (items[i].granted < items[i].wanted && (k < 0 || items[i].wanted < items[k].wanted))
                k = i;
    }

    for (u32 i = 0; i < n; ++i)
        Reserve(&items[i]);
    return true;
}

}  // namespace

mmHandle MemoryBankCreate() {
    return mmAlloc(sizeof(MemoryBank_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
}

void MemoryBankDestroy(MemoryBank_t* bank) {
    if (!bank)
        return;
    MemoryBankItem_t* items = Items(bank);
    for (u32 i = 0; items && i < bank->itemCount; ++i)
        mmFree(items[i].reservation);
    mmFree(bank->itemsHandle);
    bank->itemsHandle = nullptr;
    bank->items = nullptr;
    bank->itemCount = 0;
}

u32 MemoryBankActivate(MemoryBank_t* bank) {
    if (++bank->activations <= 1)
        bank->items = Items(bank);
    return bank->activations;
}

u32 MemoryBankDeActivate(MemoryBank_t* bank) {
    if (bank->activations > 0 && --bank->activations == 0)
        bank->items = nullptr;
    return bank->activations;
}

u32 MemoryBankBeg(MemoryBank_t* bank, u32 wanted) {
    u32 bytes = (bank->itemCount + 1) * static_cast<u32>(sizeof(MemoryBankItem_t));
    mmHandle h;
    if (!bank->itemsHandle) {
        h = mmTAlloc(bytes, MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    } else {
        mmDontDie();
        h = mmSetSize(bank->itemsHandle, bytes);
    }
    if (!h)
        return 0;
    bank->itemsHandle = h;
    if (bank->activations > 0)
        bank->items = Items(bank);
    MemoryBankItem_t& item = Items(bank)[bank->itemCount++];
    item = MemoryBankItem_t{++bank->ticketCounter, wanted, 0, nullptr};
    return item.ticket;
}

u32 MemoryBankReceive(MemoryBank_t* bank, u32 ticket) {
    MemoryBankItem_t* items = Items(bank);
    MemoryBankItem_t* item = nullptr;
    for (u32 i = 0; items && i < bank->itemCount; ++i)
        if (items[i].ticket == ticket)
            item = &items[i];
    if (!item)
        return 0;
    if (item->granted == 0 && !ComputeGrants(bank))
        return 0;
    if (item->reservation) {
        mmFree(item->reservation);
        item->reservation = nullptr;
    }
    return item->granted;
}

void MemoryBankSetStreamSizeForTests(u32 size) {
    gStreamSizeForTests = size;
}

void MemoryBankResetForTests() {
    gStreamSizeForTests = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, MemoryBankResetForTests);
