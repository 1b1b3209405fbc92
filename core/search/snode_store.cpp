// Stored postings in blocks.
#include "core/search/snode_store.h"

#include <cstring>

namespace {

// Keeps fixed-size elements in separately allocated blocks, with a growing table of block handles
// and a parallel table of each block's first record. Appends copy to the fill pointer until room
// reaches 0, then a new block is opened. Reads by index divide by perBlock, so SNodeStoreInit must
// run first. SNodeStoreFind searches by halves, so elements must be appended in ascending record
// order.
constexpr u32 kCategory = 16;

mmHandle* Blocks(const SNodeStore_t* s) {
    return static_cast<mmHandle*>(s->blocks);
}

u32* FirstRecords(const SNodeStore_t* s) {
    return static_cast<u32*>(s->firstRecords);
}

// With perBlock 100 and elementSize 8, element 250 is in block 2 at byte 400.
u8* At(const SNodeStore_t* s, u32 i) {
    return static_cast<u8*>(Blocks(s)[i / s->perBlock]) + (i % s->perBlock) * s->elementSize;
}

// Both new tables are obtained before the old ones are touched, so a failure leaves the store as
// it was.
bool GrowTable(SNodeStore_t* s) {
    const u32 capacity = s->blockCapacity ? s->blockCapacity * 2 : 16;
    mmHandle blocks = mmTAlloc(capacity * static_cast<u32>(sizeof(mmHandle)),
                               MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    mmHandle first = blocks ? mmTAlloc(capacity * static_cast<u32>(sizeof(u32)),
                                       MM_SINGLE | MM_ZEROFILL, kCategory, 0)
                            : nullptr;
    if (!first) {
        mmFree(blocks);
        return false;
    }
    if (s->blockCount) {
        std::memcpy(blocks, s->blocks, s->blockCount * sizeof(mmHandle));
        std::memcpy(first, s->firstRecords, s->blockCount * sizeof(u32));
    }
    mmFree(s->blocks);
    mmFree(s->firstRecords);
    s->blocks = blocks;
    s->firstRecords = first;
    s->blockCapacity = capacity;
    return true;
}

}  // namespace

void SNodeStoreInit(SNodeStore_t* s, u32 elementSize, u32 blockBytes) {
    std::memset(s, 0, sizeof *s);
    s->elementSize = elementSize == 12 ? 12 : 8;
    s->perBlock = blockBytes / s->elementSize;
    // At least one element per block keeps the divisions by perBlock valid.
    if (s->perBlock == 0)
        s->perBlock = 1;
}

bool SNodeStoreAppendBlock(SNodeStore_t* s, const SNodeElement_t& e) {
    if (s->blockCount == s->blockCapacity && !GrowTable(s))
        return false;
    mmHandle block = mmTAlloc(s->perBlock * s->elementSize, MM_SINGLE, kCategory, 0);
    if (!block)
        return false;
    // blockCount rises only once the block exists; if its allocation fails, just the larger tables
    // remain.
    Blocks(s)[s->blockCount] = block;
    FirstRecords(s)[s->blockCount] = e.record;
    ++s->blockCount;
    s->fill = static_cast<u8*>(block);
    s->room = s->perBlock;
    // room is now at least 1, so this copies the element and does not come back here.
    return SNodeStoreAppend(s, e);
}

SNodeElement_t SNodeStoreGet(const SNodeStore_t* s, u32 i) {
    SNodeElement_t e{0, 0, 0xFFFF};
    const u8* p = At(s, i);
    std::memcpy(&e.record, p, 4);
    std::memcpy(&e.position, p + 4, 4);
    if (s->elementSize == 12)
        std::memcpy(&e.termId, p + 8, 4);
    return e;
}

u32 SNodeStoreFind(const SNodeStore_t* s, u32 record) {
    if (s->count == 0)
        return 0;
    // The last block whose first record lies before the record.
    const u32* first = FirstRecords(s);
    // The strict comparison matters because a record can span blocks. With first records 5, 9, 9,
    // 14 and record 9, lo ends at 0, since block 0 may end in 9s.
    u32 lo = 0, hi = s->blockCount;
    while (hi - lo > 1) {
        const u32 mid = lo + (hi - lo) / 2;
        if (first[mid] < record)
            lo = mid;
        else
            hi = mid;
    }
    u32 i = lo * s->perBlock;
    u32 end = (lo + 1) * s->perBlock;
    if (end > s->count)
        end = s->count;
    // Within the block (and the next, when the record begins there).
    while (i < s->count) {
        u32 a = i, b = end;
        while (a < b) {
            const u32 mid = a + (b - a) / 2;
            u32 r;
            std::memcpy(&r, At(s, mid), 4);
            if (r < record)
                a = mid + 1;
            else
                b = mid;
        }
        // Reaching end means this block holds only earlier records, so the search moves to the
        // next block.
        if (a < end || end == s->count)
            return a;
        i = end;
        end = end + s->perBlock > s->count ? s->count : end + s->perBlock;
    }
    return s->count;
}

void SNodeStoreCut(SNodeStore_t* s, u32 n) {
    if (n >= s->count)
        return;
    s->count = n;
    // Rounds up: with perBlock 100, n = 250 keeps 3 blocks and leaves room for 50; n = 200 keeps 2
    // and leaves none, so the next append opens a block.
    const u32 keep = (n + s->perBlock - 1) / s->perBlock;
    for (u32 b = keep; b < s->blockCount; ++b)
        mmFree(Blocks(s)[b]);
    s->blockCount = keep;
    // The last block kept takes appends again after its n-th element.
    const u32 used = n - (keep ? (keep - 1) * s->perBlock : 0);
    s->room = keep ? s->perBlock - used : 0;
    s->fill = keep ? static_cast<u8*>(Blocks(s)[keep - 1]) + used * s->elementSize : nullptr;
}

// Counts whole blocks, unfilled space included, but not the two tables.
u32 SNodeStoreBytes(const SNodeStore_t* s) {
    return s->blockCount * s->perBlock * s->elementSize;
}

void SNodeStoreFree(SNodeStore_t* s) {
    for (u32 b = 0; b < s->blockCount; ++b)
        mmFree(Blocks(s)[b]);
    mmFree(s->blocks);
    mmFree(s->firstRecords);
    // The sizes outlive the reset, so the store can take appends again without SNodeStoreInit.
    const u32 size = s->elementSize, per = s->perBlock;
    std::memset(s, 0, sizeof *s);
    s->elementSize = size;
    s->perBlock = per;
}
