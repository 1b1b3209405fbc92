// The merge table of term nodes: the short posting lists of a term's index
// entries, each read whole and sorted, merged into a few sorted buffers.
//
// One term node uses the table at a time (it is process-wide): MergeStart,
// MergeAddHandle for each list, MergeFinish. A reduction merges the smallest
// entries in one pass (a k-way merge over a tournament of them, keeping one
// copy of equal postings): a full table gives up its nine smallest to make
// room, and MergeFinish merges all it must in one go, so that each posting is
// copied once there and a finish down to one buffer (a range's year lists, a
// truncation's short lists) leaves the term one stream to read, not a second
// merge at every step.
#include <algorithm>
#include <bit>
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

// The inputs of one merge as a tournament: inputs[i]'s postings not yet
// merged and the key of the first (kDone once spent); tree[1..k) holds the
// loser of each match, the winner (the smallest key) stands apart. Taking a
// posting replays the winner's path to the root: one comparison a level,
// with indices moved, not the inputs.
constexpr u64 kDone = ~0ull;

struct Tournament {
    const InvertPosting_t* at[kTableSize];
    const InvertPosting_t* end[kTableSize];
    u64 key[kTableSize];
    u32 tree[kTableSize];
    u32 k;
    u32 winner;

    void Start(u32 inputs) {
        k = inputs;
        u32 win[2 * kTableSize];
        for (u32 i = 0; i < k; ++i) {
            const auto* p = static_cast<const InvertPosting_t*>(g.entries[i].pairs);
            at[i] = p;
            end[i] = p + g.entries[i].count;
            key[i] = at[i] < end[i] ? KeyOf(*p) : kDone;
            win[k + i] = i;
        }
        for (u32 node = k - 1; node >= 1; --node) {
            const u32 a = win[2 * node], b = win[2 * node + 1];
            const bool aWins = key[a] <= key[b];
            win[node] = aWins ? a : b;
            tree[node] = aWins ? b : a;
        }
        winner = k > 1 ? win[1] : 0;
    }

    // The winner steps to its next posting and the matches on its path are
    // played again.
    void Advance() {
        u32 w = winner;
        key[w] = ++at[w] < end[w] ? KeyOf(*at[w]) : kDone;
        for (u32 node = (w + k) >> 1; node; node >>= 1) {
            const u32 l = tree[node];
            if (key[l] < key[w]) {
                tree[node] = w;
                w = l;
            }
        }
        winner = w;
    }
};

// Records the placing below may span a posting of the merge (a mark a
// record beside 8 bytes a posting).
constexpr u64 kSpanPerPosting = 32;

// Postings of each entry PlaceDisjoint looks at before it marks records.
constexpr u32 kLookFirst = 64;

// Whether the first postings of each of the first k entries are one a
// record: a common word's list mostly has two in its first records (no
// placing for it then, and no marks made in vain), a year's never.
bool LooksOnePerRecord(u32 k) {
    for (u32 i = k; i-- > 0;) {
        const auto* p = static_cast<const InvertPosting_t*>(g.entries[i].pairs);
        for (u32 j = 1, n = std::min(g.entries[i].count, kLookFirst); j < n; ++j) {
            if (p[j].record == p[j - 1].record)
                return false;
        }
    }
    return true;
}

// The merge of the first k entries when each has one posting a record and
// no record has postings in two of them (the years of a range: each record
// has one year), placed rather than compared: a mark a record names the
// entry that has it, and a walk of the marks in record order takes each
// record's posting from its entry, with no key compared. Answers false, o
// untouched, when that does not hold or the records span too far beside
// the postings (the tournament merges them then).
bool PlaceDisjoint(u32 k, u64 total, InvertPosting_t* o, u32* kept) {
    if (k < 2 || k > 0xFF)
        return false;
    const InvertPosting_t* at[kTableSize];
    u32 first = 0xFFFFFFFF;
    u32 last = 0;
    for (u32 i = 0; i < k; ++i) {
        at[i] = static_cast<const InvertPosting_t*>(g.entries[i].pairs);
        first = std::min(first, at[i]->record);
        last = std::max(last, at[i][g.entries[i].count - 1].record);
    }
    const u64 span = static_cast<u64>(last) - first + 1;
    if (last < first || span > kSpanPerPosting * total || !LooksOnePerRecord(k))
        return false;
    // Whole words of marks, so that the walk reads 8 at a time. A record
    // marked twice (by two entries or twice by one) ends the placing: the
    // largest entries are marked first, as a common word's list, which
    // shares records with the others, mostly is. Without memory for the
    // marks the tournament merges.
    const u64 words = (span + 7) / 8 * 8;
    mmHandle marks = words < 0x7FFFFFFF
                         ? mmTAlloc(static_cast<u32>(words), MM_SINGLE | MM_ZEROFILL, kCategory, 0)
                         : nullptr;
    if (!marks)
        return false;
    u8* const owner = static_cast<u8*>(marks);
    for (u32 i = k; i-- > 0;) {
        const u8 mark = static_cast<u8>(i + 1);
        for (u32 j = 0, n = g.entries[i].count; j < n; ++j) {
            u8& w = owner[at[i][j].record - first];
            if (w != 0) {
                mmFree(marks);
                return false;
            }
            w = mark;
        }
    }
    u32 n = 0;
    for (u64 base = 0; base < words; base += 8) {
        u64 word = 0;
        std::memcpy(&word, &owner[base], 8);
        // Each mark of the word, the lowest record first (the word is read
        // little-endian: the byte of a lower record is the lower byte).
        while (word != 0) {
            const u32 shift = static_cast<u32>(std::countr_zero(word)) & ~7u;
            o[n++] = *at[static_cast<u8>(word >> shift) - 1]++;
            word &= ~(0xFFull << shift);
        }
    }
    mmFree(marks);
    *kept = n;
    return true;
}

// Merges the first k entries (ascending by count) into one, which goes
// back in order of its count: a tournament of the entries by their next key,
// so that a posting costs the logarithm of k, whatever k is (up to the whole
// table); entries that share no record are placed instead (PlaceDisjoint).
// False on an error (every handle is freed).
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
    u32 placed = 0;
    const bool disjoint = PlaceDisjoint(k, total, o, &placed);
    u32 n = placed;
    if (!disjoint) {
        static Tournament t;  // process-wide, as the table is
        t.Start(k);
        // Equal postings are equal in all their bytes: one copy is kept.
        u64 last = 0;
        for (u64 left = total; left; --left) {
            const u32 w = t.winner;
            if (n == 0 || t.key[w] != last) {
                o[n++] = *t.at[w];
                last = t.key[w];
            }
            t.Advance();
        }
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

// Reduces the table to at most n entries in one merge of the smallest.
bool Reduce(u32 n) {
    if (g.count <= n)
        return true;
    SortByCount();
    return MergeSmallest(g.count - n + 1);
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
