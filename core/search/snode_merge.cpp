// The merge table of term nodes: the short posting lists of a term's index
// entries, each read whole and sorted, merged into a few sorted buffers.
//
// One term node uses the table at a time (it is process-wide): MergeStart,
// MergeAddHandle for each list, MergeFinish. Entries are merged smallest
// first, in groups of up to eight (a k-way merge keeping one copy of equal
// postings), so that a truncation matching hundreds of entries is reduced
// without ever copying a long list more than a few times.
#include <algorithm>
#include <cstring>

#include "core/dbfiles/invert.h"
#include "core/runtime/array.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "core/search/snode.h"

namespace {

constexpr u32 kCategory = 4;
constexpr u32 kTableSize = 100;
constexpr u32 kGroup = 8;

struct Entry {
    mmHandle pairs;
    u32 count;
};

struct Table {
    bool open = false;
    u32 count = 0;
    Entry entries[kTableSize];
};

Table g;
MergeStatsForTests_t gStats;

u64 KeyOf(const InvertPosting_t& p) {
    return static_cast<u64>(p.record) << 32 | static_cast<u32>(p.field) << 16 |
           static_cast<u32>(p.sub) << 8 | p.word;
}

void FreeAll() {
    for (u32 i = 0; i < g.count; ++i)
        mmFree(g.entries[i].pairs);
    g.count = 0;
}

// A block for n postings: claimed from the caches when the heap refuses;
// error 6 when that fails too.
mmHandle Claim(u32 n) {
    const u64 bytes = static_cast<u64>(n ? n : 1) * sizeof(InvertPosting_t);
    if (bytes > 0x7FFFFFFF) {
        SetError(ERR_SEARCH_TOO_LONG);
        return nullptr;
    }
    mmHandle h = mmTAlloc(static_cast<u32>(bytes), MM_SINGLE, kCategory, 0);
    if (!h) {
        mmReclaimMem(static_cast<u32>(bytes));
        h = mmTAlloc(static_cast<u32>(bytes), MM_SINGLE, kCategory, 0);
    }
    if (!h)
        SetError(ERR_SEARCH_TOO_LONG);
    return h;
}

// One entry's postings not yet merged, and the key of the first.
struct MergeCursor {
    u64 key;
    const InvertPosting_t* at;
    const InvertPosting_t* end;
};

void SiftDown(MergeCursor* h, u32 n, u32 i) {
    const MergeCursor item = h[i];
    for (;;) {
        u32 child = 2 * i + 1;
        if (child >= n)
            break;
        if (child + 1 < n && h[child + 1].key < h[child].key)
            ++child;
        if (h[child].key >= item.key)
            break;
        h[i] = h[child];
        i = child;
    }
    h[i] = item;
}

// Merges the first k entries (ascending by count) into one, which goes
// back in order of its count: a heap of the entries by their next key, so
// that a posting costs the logarithm of k. False on an error (every handle
// is freed).
bool MergeSmallest(u32 k) {
    ++gStats.groupMerges;
    u64 total = 0;
    for (u32 i = 0; i < k; ++i)
        total += g.entries[i].count;
    mmHandle out = total <= 0xFFFFFFF ? Claim(static_cast<u32>(total)) : nullptr;
    if (!out) {
        if (LastErrorCode() <= ERR_WARNING)
            SetError(ERR_SEARCH_TOO_LONG);
        FreeAll();
        return false;
    }
    InvertPosting_t* o = static_cast<InvertPosting_t*>(out);
    MergeCursor heap[kGroup];
    u32 live = 0;
    for (u32 i = 0; i < k; ++i) {
        const auto* p = static_cast<const InvertPosting_t*>(g.entries[i].pairs);
        if (g.entries[i].count)
            heap[live++] = {KeyOf(*p), p, p + g.entries[i].count};
    }
    for (u32 i = live / 2; i-- > 0;)
        SiftDown(heap, live, i);
    // Equal postings are equal in all their bytes: one copy is kept.
    u32 n = 0;
    u64 last = 0;
    while (live) {
        MergeCursor& top = heap[0];
        if (n == 0 || top.key != last) {
            o[n++] = *top.at;
            last = top.key;
        }
        if (++top.at == top.end)
            top = heap[--live];
        else
            top.key = KeyOf(*top.at);
        SiftDown(heap, live, 0);
    }
    for (u32 i = 0; i < k; ++i)
        mmFree(g.entries[i].pairs);
    std::memmove(g.entries, g.entries + k, (g.count - k) * sizeof(Entry));
    g.count -= k;
    // Back in order of its count.
    u32 pos = 0;
    while (pos < g.count && g.entries[pos].count <= n)
        ++pos;
    std::memmove(g.entries + pos + 1, g.entries + pos, (g.count - pos) * sizeof(Entry));
    g.entries[pos] = {out, n};
    ++g.count;
    return true;
}

void SortByCount() {
    std::stable_sort(g.entries, g.entries + g.count,
                     [](const Entry& a, const Entry& b) { return a.count < b.count; });
}

// Reduces the table to at most n entries.
bool Reduce(u32 n) {
    SortByCount();
    while (g.count > n) {
        const u32 k = std::min(kGroup, g.count - n + 1);
        if (!MergeSmallest(k))
            return false;
    }
    return true;
}

}  // namespace

int SEHaveMemory() {
    return ArrayCheckReserve();
}

int MergeStart() {
    if (g.open)
        MergeAbort();
    if (!SEHaveMemory()) {
        SetError(ERR_SEARCH_TOO_LONG);
        return 0;
    }
    g.open = true;
    g.count = 0;
    ++gStats.starts;
    return 1;
}

void MergeAddHandle(mmHandle pairs, u32 count) {
    if (!g.open || LastErrorCode() > ERR_WARNING) {
        mmFree(pairs);
        return;
    }
    if (!pairs || count == 0) {
        mmFree(pairs);
        return;
    }
    // A full table is reduced in place and stays open: no list is lost.
    if (g.count == kTableSize && !Reduce(kTableSize - kGroup)) {
        mmFree(pairs);
        return;
    }
    g.entries[g.count++] = {pairs, count};
}

void MergeFinish(MergeOutput_t* out, u32 n, u32* count) {
    *count = 0;
    if (!g.open) {
        return;
    }
    if (LastErrorCode() > ERR_WARNING || !Reduce(n ? n : 1)) {
        MergeAbort();
        return;
    }
    if (out) {
        for (u32 i = 0; i < g.count; ++i)
            out[i] = {g.entries[i].pairs, g.entries[i].count};
        *count = g.count;
        g.count = 0;
    }
    MergeAbort();
}

void MergeAbort() {
    FreeAll();
    g.open = false;
}

u32 MergeTableCountForTests() {
    return g.count;
}

bool MergeTableOpenForTests() {
    return g.open;
}

MergeStatsForTests_t& MergeStatsForTests() {
    return gStats;
}

void MergeResetForTests() {
    MergeAbort();
    gStats = MergeStatsForTests_t{};
}
KV_REGISTER_TEST_RESET(TEST_RESET_SEARCH, MergeResetForTests);
