// The operators that need positions: FNEAR, SNEAR, WNEAR(n) and WSEQ(n).
//
// The children are aligned on a record they share; the operator takes every
// child's postings of that record, keeps those that take part in a match and
// delivers them in order (FNEAR of two term children walks the children's
// decoded chunks instead, holding the matches of several records at a
// time). FNEAR (SNEAR) matches in each field (sub-unit) every child has a
// posting in. WNEAR and WSEQ pick, in a sub-unit, one posting per child
// such that each pair of neighbouring children (in the order written) lies
// within the distance:
//   WNEAR(n)  |word(i) - word(i-1)| <= n
//   WSEQ(n)   0 <= word(i) - word(i-1) <= n; with two children and n > 0 the
//             second word must follow the first (1 <= d <= n); WSEQ(0)
//             matches only the same word.
// Word distances are computed in signed integers.
//
// A posting may lack the detail the operator needs: a record known from a
// bitmap has no field, a bitmap of one field no sub-unit. Such a posting
// stands for every unit it may lie in (a posting without a field for every
// field of its record, one without a word for every word of its sub-unit),
// so that the record matches at the level its postings have, as the
// operator lowered at First does for children lacking the detail
// throughout: the answer holds every exact match and the degraded-proximity
// flag says that it may hold more. A record whose postings all have the
// detail matches exactly. Taking records whole is what makes this work: a
// posting without a field comes after every field of its record, so a
// child aligned field by field would leave the record before its other
// children came to that posting.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/search/snode_multi_internal.h"
#include "core/search/snode_term_internal.h"

namespace {

constexpr u32 kCategory = 4;
constexpr u32 kNoField = 0xFFFF;
constexpr u32 kNoSub = 0xFF;
constexpr u32 kNoWord = 0xFF;

// Room for `need` held postings in all.
void Reserve(SNodeMulti_t* m, u32 need) {
    if (need <= m->hitCapacity)
        return;
    u32 capacity = m->hitCapacity ? m->hitCapacity : 64;
    while (capacity < need)
        capacity *= 2;
    const u32 bytes = capacity * static_cast<u32>(sizeof(SNodeHit_t));
    m->hitsHandle =
        m->hitsHandle ? mmSetSize(m->hitsHandle, bytes) : mmAlloc(bytes, MM_SINGLE, kCategory, 0);
    m->hits = static_cast<SNodeHit_t*>(mmLock(m->hitsHandle));
    m->hitCapacity = capacity;
}

void Push(SNodeMulti_t* m, const SNode_t& child, u16 index) {
    if (m->hitCount == m->hitCapacity)
        Reserve(m, m->hitCount + 1);
    m->hits[m->hitCount++] = {child.current.record, child.current.position, child.termId, index};
}

bool ByWords(const SNodeMulti_t* m) {
    return m->opKind == SN_WNEAR || m->opKind == SN_WSEQ;
}

// Whether the posting lacks the detail the operator needs.
bool Lacks(const SNodeMulti_t* m, u32 position) {
    if (SNodeField(position) == kNoField)
        return true;
    if (m->opKind == SN_FNEAR)
        return false;
    return SNodeSub(position) == kNoSub || (ByWords(m) && SNodeWord(position) == kNoWord);
}

// A word without a number lies anywhere in its sub-unit.
bool Near(const SNodeMulti_t* m, u32 before, u32 after) {
    if (before == kNoWord || after == kNoWord)
        return true;
    const int d = static_cast<int>(after) - static_cast<int>(before);
    const int n = static_cast<int>(m->distance);
    if (m->opKind == SN_WNEAR)
        return d >= -n && d <= n;
    if (m->childCount == 2 && n > 0)
        return d >= 1 && d <= n;
    return d >= 0 && d <= n;
}

// Scratch space for one record's work: on the stack for the few postings
// a record usually holds.
template <class T, u32 kSmall>
class Scratch {
  public:
    explicit Scratch(size_t n) {
        if (n > kSmall) {
            large_.resize(n);
            data_ = large_.data();
        }
    }
    T* data() { return data_; }

  private:
    T small_[kSmall];
    std::vector<T> large_;
    T* data_ = small_;
};

// Marks the postings (hits[idx[0..n)], grouped by child in child order)
// that lie on a chain through every child: reachable from the first child
// through every earlier neighbour, and from the last one through every
// later one.
void KeepChain(const SNodeMulti_t* m, const u32* idx, u32 n, u8* keep) {
    const u32 k = m->childCount;
    Scratch<u32, 17> firstOf(k + 1);
    Scratch<u8, 512> flags(2 * static_cast<size_t>(n));
    u32* first = firstOf.data();
    u8* forward = flags.data();
    u8* backward = forward + n;
    std::memset(forward, 0, 2 * static_cast<size_t>(n));
    const SNodeHit_t* hits = m->hits;
    // first[c]..first[c + 1]: the postings of child c.
    for (u32 c = 0, i = 0; c <= k; ++c) {
        while (i < n && hits[idx[i]].child < c)
            ++i;
        first[c] = i;
    }
    auto word = [&](u32 i) { return SNodeWord(hits[idx[i]].position); };
    for (u32 i = first[0]; i < first[1]; ++i)
        forward[i] = 1;
    for (u32 c = 1; c < k; ++c) {
        for (u32 b = first[c]; b < first[c + 1]; ++b) {
            for (u32 a = first[c - 1]; a < first[c]; ++a) {
                if (forward[a] && Near(m, word(a), word(b))) {
                    forward[b] = 1;
                    break;
                }
            }
        }
    }
    for (u32 i = first[k - 1]; i < first[k]; ++i)
        backward[i] = 1;
    for (u32 c = k - 1; c-- > 0;) {
        for (u32 a = first[c]; a < first[c + 1]; ++a) {
            for (u32 b = first[c + 1]; b < first[c + 2]; ++b) {
                if (backward[b] && Near(m, word(a), word(b))) {
                    backward[a] = 1;
                    break;
                }
            }
        }
    }
    for (u32 i = 0; i < n; ++i) {
        if (forward[i] && backward[i])
            keep[idx[i]] = 1;
    }
}

// Whether the postings hits[idx[0..n)] (in child order) come from every
// child.
bool EveryChild(const SNodeMulti_t* m, const u32* idx, u32 n) {
    u32 seen = 0;
    for (u32 i = 0; i < n; ++i) {
        if (i == 0 || m->hits[idx[i]].child != m->hits[idx[i - 1]].child)
            ++seen;
    }
    return seen == m->childCount;
}

// Marks the matching postings of a unit: all of them for FNEAR and SNEAR,
// those on a chain for the word operators (a unit with a sub-unit).
void KeepUnit(const SNodeMulti_t* m, const u32* idx, u32 n, bool words, u8* keep) {
    if (!EveryChild(m, idx, n))
        return;
    if (words) {
        KeepChain(m, idx, n, keep);
        return;
    }
    for (u32 i = 0; i < n; ++i)
        keep[idx[i]] = 1;
}

// The unit of a posting at the operator's level, as far as the posting
// knows it: field and sub-unit, 0xFFFF and 0xFF where unknown.
u32 UnitOf(const SNodeMulti_t* m, u32 position) {
    const u32 field = SNodeField(position);
    if (field == kNoField)
        return kNoField << 8 | kNoSub;
    const u32 sub = m->opKind == SN_FNEAR ? kNoSub : SNodeSub(position);
    return field << 8 | sub;
}

// Whether a posting whose unit is `known` may lie in `unit`.
bool Covers(u32 known, u32 unit) {
    const u32 field = known >> 8, sub = known & 0xFF;
    return (field == kNoField || field == unit >> 8) && (sub == kNoSub || sub == (unit & 0xFF));
}

// WNEAR and WSEQ over postings with full detail: each sub-unit the
// postings name is matched on its own. The postings are sorted by sub-unit,
// child order kept within.
void KeepExact(SNodeMulti_t* m, u8* keep) {
    const u32 n = m->hitCount;
    SNodeHit_t* h = m->hits;
    auto unit = [](const SNodeHit_t& x) { return x.position >> 8; };
    if (n <= 32) {
        for (u32 i = 1; i < n; ++i) {
            const SNodeHit_t x = h[i];
            u32 j = i;
            for (; j > 0 && unit(x) < unit(h[j - 1]); --j)
                h[j] = h[j - 1];
            h[j] = x;
        }
    } else {
        std::stable_sort(
            h, h + n, [&](const SNodeHit_t& a, const SNodeHit_t& b) { return unit(a) < unit(b); });
    }
    Scratch<u32, 256> idxOf(n);
    u32* idx = idxOf.data();
    for (u32 i = 0; i < n; ++i)
        idx[i] = i;
    for (u32 a = 0; a < n;) {
        u32 b = a + 1;
        while (b < n && unit(h[b]) == unit(h[a]))
            ++b;
        KeepUnit(m, idx + a, b - a, true, keep);
        a = b;
    }
}

// Some posting lacks detail: every unit a posting names (as far as it
// knows it) is matched with the postings that may lie in it.
void KeepCovered(SNodeMulti_t* m, u8* keep) {
    const u32 n = m->hitCount;
    std::vector<u32> units;
    for (u32 i = 0; i < n; ++i)
        units.push_back(UnitOf(m, m->hits[i].position));
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    std::vector<u32> idx;
    for (u32 unit : units) {
        idx.clear();
        for (u32 i = 0; i < n; ++i) {
            if (Covers(UnitOf(m, m->hits[i].position), unit))
                idx.push_back(i);
        }
        const bool words = ByWords(m) && (unit & 0xFF) != kNoSub;
        KeepUnit(m, idx.data(), static_cast<u32>(idx.size()), words, keep);
    }
}

// FNEAR and SNEAR over postings with full detail: the units every child
// has a posting in are found by walking the children's postings side by
// side, and the postings in them are merged into position order (equal
// positions in child order) without sorting the record. The walk needs each
// child's postings in position order, which a child reading the words out
// of the record text need not deliver: such a child's postings are sorted
// first (stable, so equal positions keep their order).
void KeepSharedUnits(SNodeMulti_t* m) {
    const u32 n = m->hitCount;
    const u32 k = m->childCount;
    SNodeHit_t* h = m->hits;
    const u32 shift = m->opKind == SN_FNEAR ? 16 : 8;
    auto unit = [&](u32 i) { return h[i].position >> shift; };
    // at[c]..end[c]: the postings of child c not yet passed (the record's
    // postings are held grouped by child, in child order).
    Scratch<u32, 17> atOf(k), endOf(k);
    u32* at = atOf.data();
    u32* end = endOf.data();
    for (u32 c = 0, i = 0; c < k; ++c) {
        at[c] = i;
        bool ordered = true;
        for (; i < n && h[i].child == c; ++i)
            ordered = ordered && (i == at[c] || h[i].position >= h[i - 1].position);
        end[c] = i;
        if (!ordered) {
            std::stable_sort(h + at[c], h + i, [](const SNodeHit_t& a, const SNodeHit_t& b) {
                return a.position < b.position;
            });
        }
    }
    // The shared units, ascending.
    Scratch<u32, 64> sharedOf(end[0] - at[0]);
    u32* shared = sharedOf.data();
    u32 sharedCount = 0;
    {
        Scratch<u32, 17> walkOf(k);
        u32* walk = walkOf.data();
        for (u32 c = 0; c < k; ++c)
            walk[c] = at[c];
        for (u32 i = at[0]; i < end[0]; ++i) {
            const u32 u = unit(i);
            if (sharedCount && shared[sharedCount - 1] == u)
                continue;
            bool everyChild = true;
            for (u32 c = 1; c < k && everyChild; ++c) {
                while (walk[c] < end[c] && unit(walk[c]) < u)
                    ++walk[c];
                everyChild = walk[c] < end[c] && unit(walk[c]) == u;
            }
            if (everyChild)
                shared[sharedCount++] = u;
        }
    }
    if (sharedCount == 0) {
        m->hitCount = 0;
        return;
    }
    // The kept postings merged by position: each child's next kept one.
    Scratch<SNodeHit_t, 256> outOf(n);
    SNodeHit_t* out = outOf.data();
    Scratch<u32, 17> sharedAtOf(k);
    u32* sharedAt = sharedAtOf.data();
    for (u32 c = 0; c < k; ++c)
        sharedAt[c] = 0;
    auto nextKept = [&](u32 c) {
        while (at[c] < end[c]) {
            const u32 u = unit(at[c]);
            while (sharedAt[c] < sharedCount && shared[sharedAt[c]] < u)
                ++sharedAt[c];
            if (sharedAt[c] == sharedCount) {
                at[c] = end[c];
                return;
            }
            if (shared[sharedAt[c]] == u)
                return;
            ++at[c];
        }
    };
    for (u32 c = 0; c < k; ++c)
        nextKept(c);
    u32 kept = 0;
    for (;;) {
        u32 best = k;
        for (u32 c = 0; c < k; ++c) {
            if (at[c] < end[c] && (best == k || h[at[c]].position < h[at[best]].position))
                best = c;
        }
        if (best == k)
            break;
        out[kept++] = h[at[best]++];
        nextKept(best);
    }
    std::memcpy(m->hits, out, kept * sizeof(SNodeHit_t));
    m->hitCount = kept;
}

// The positions a partner of a posting may take in a match of two
// children: the partner's position less the posting's within [lo, hi],
// inside the posting's unit (the positions sharing all bits but `mask`).
// FNEAR's unit is the field, SNEAR's and the word operators' the sub-unit;
// the word operators' distances are word distances there.
struct Window {
    i64 lo;
    i64 hi;
    u32 mask;
};

// The windows of the first child's postings (ahead) and of the second's
// (back: the same distances seen from the other side). False when the
// operator's distance does not fit in a sub-unit (the general matching
// takes it).
bool PairWindows(const SNodeMulti_t* m, Window* ahead, Window* back) {
    if (m->opKind == SN_FNEAR || m->opKind == SN_SNEAR) {
        const u32 mask = m->opKind == SN_FNEAR ? 0xFFFF : 0xFF;
        *ahead = {-static_cast<i64>(mask), mask, mask};
        *back = *ahead;
        return true;
    }
    // Words lie within a sub-unit's 255.
    if (m->distance > 0xFF)
        return false;
    const i64 d = m->distance;
    i64 lo = -d, hi = d;
    if (m->opKind == SN_WSEQ) {
        lo = d > 0 ? 1 : 0;
        hi = d;
    }
    *ahead = {lo, hi, 0xFF};
    *back = {-hi, -lo, 0xFF};
    return true;
}

// The first and last positions of the posting's window.
inline void Bounds(u32 position, const Window& w, u32* low, u32* high) {
    const i64 x = position;
    *low = static_cast<u32>(std::max(x + w.lo, static_cast<i64>(position & ~w.mask)));
    *high = static_cast<u32>(std::min(x + w.hi, static_cast<i64>(position | w.mask)));
}

// One child's postings of a record, ascending by position, and the
// window of each.
struct Side {
    const SNodeHit_t* hits;
    u32 count;
    Window window;
};

// Lists the postings of the small side whose window holds a posting of the
// large one (keptSmall) and the postings of the large side in some such
// window (keptLarge), both ascending: a posting of the large side lies in
// the window of one of the small side exactly when that one lies in its
// own (the windows mirror each other). The windows' ends only move forward
// from one posting to the next, so that one walk over the large side finds
// both: it steps over the large side's postings between windows with one
// comparison each, which is most of them when one word is much more
// frequent than the other. Answers how many large-side postings it listed.
u32 Partnered(const Side& small, const Side& large, u32* keptSmall, u32* keptSmallCount,
              u32* keptLarge) {
    const SNodeHit_t* const l = large.hits;
    const u32 nl = large.count;
    u32 from = 0, marked = 0, ks = 0, kl = 0;
    for (u32 i = 0; i < small.count && from < nl; ++i) {
        u32 low, high;
        Bounds(small.hits[i].position, small.window, &low, &high);
        while (from < nl && l[from].position < low)
            ++from;
        if (from == nl || l[from].position > high)
            continue;
        keptSmall[ks++] = i;
        marked = std::max(marked, from);
        while (marked < nl && l[marked].position <= high)
            keptLarge[kl++] = marked++;
    }
    *keptSmallCount = ks;
    return kl;
}

// FNEAR of two children over postings with full detail, each child's
// postings in position order (hits[0..split) the first child's): a field
// both children have a posting in keeps all their postings in it. Both
// children's postings are walked side by side field by field, each
// posting looked at once, and those of a shared field merged by position
// (equal positions in child order) after the held ones, as KeepTwo does.
void KeepTwoFields(SNodeMulti_t* m, u32 split) {
    const u32 n = m->hitCount;
    Reserve(m, 2 * n);
    const SNodeHit_t* const a = m->hits;
    const SNodeHit_t* const b = m->hits + split;
    const u32 na = split, nb = n - split;
    SNodeHit_t* const out = m->hits + n;
    auto field = [](const SNodeHit_t& x) { return x.position >> 16; };
    u32 i = 0, j = 0, kept = 0;
    while (i < na && j < nb) {
        const u32 fa = field(a[i]), fb = field(b[j]);
        if (fa != fb) {
            if (fa < fb)
                ++i;
            else
                ++j;
            continue;
        }
        u32 ie = i + 1, je = j + 1;
        while (ie < na && field(a[ie]) == fa)
            ++ie;
        while (je < nb && field(b[je]) == fa)
            ++je;
        while (i < ie && j < je)
            out[kept++] = a[i].position <= b[j].position ? a[i++] : b[j++];
        while (i < ie)
            out[kept++] = a[i++];
        while (j < je)
            out[kept++] = b[j++];
    }
    if (kept == 0) {
        m->hitCount = 0;
        return;
    }
    m->hitNext = n;
    m->hitCount = n + kept;
}

// FNEAR, SNEAR, WNEAR and WSEQ of two children over postings with full
// detail, each child's postings in position order (hits[0..split) the
// first child's, the rest the second's): a posting is kept when the other
// child has one in its window, which for FNEAR and SNEAR is the unit both
// share and for the word operators the chain through both children. The
// side with fewer postings is walked and the other searched; the kept
// postings of both are merged by position (equal positions in child order)
// and written after the held ones, which stay as they are.
[[gnu::always_inline]] inline void KeepTwo(SNodeMulti_t* m, u32 split, const Window& ahead,
                                           const Window& back) {
    const u32 n = m->hitCount;
    const SNodeHit_t* h = m->hits;
    if (n == 2 && split == 1) {
        // One posting each, as most records hold: the pair or nothing.
        u32 low, high;
        Bounds(h[0].position, ahead, &low, &high);
        if (h[1].position < low || h[1].position > high) {
            m->hitCount = 0;
        } else if (h[1].position < h[0].position) {
            Reserve(m, 4);
            m->hits[2] = m->hits[1];
            m->hits[3] = m->hits[0];
            m->hitNext = 2;
            m->hitCount = 4;
        }
        return;
    }
    if (m->opKind == SN_FNEAR) {
        KeepTwoFields(m, split);
        return;
    }
    Reserve(m, 2 * n);
    h = m->hits;
    const Side first = {h, split, ahead};
    const Side second = {h + split, n - split, back};
    const bool firstSmall = split <= n - split;
    const Side& small = firstSmall ? first : second;
    const Side& large = firstSmall ? second : first;
    Scratch<u32, 256> keptOf(n);
    u32* keptSmall = keptOf.data();
    u32 ks = 0;
    u32* keptLarge = keptSmall + small.count;
    const u32 kl = Partnered(small, large, keptSmall, &ks, keptLarge);
    if (ks == 0) {
        m->hitCount = 0;
        return;
    }
    SNodeHit_t* out = m->hits + n;
    u32 i = 0, j = 0, kept = 0;
    while (i < ks && j < kl) {
        const SNodeHit_t& x = small.hits[keptSmall[i]];
        const SNodeHit_t& y = large.hits[keptLarge[j]];
        if (x.position < y.position || (x.position == y.position && firstSmall)) {
            out[kept++] = x;
            ++i;
        } else {
            out[kept++] = y;
            ++j;
        }
    }
    for (; i < ks; ++i)
        out[kept++] = small.hits[keptSmall[i]];
    for (; j < kl; ++j)
        out[kept++] = large.hits[keptLarge[j]];
    m->hitNext = n;
    m->hitCount = n + kept;
}

// Keeps the held postings that take part in a match, in position order
// (equal positions in child order).
void KeepMatches(SNodeMulti_t* m, bool lacking) {
    if (!lacking && !ByWords(m)) {
        KeepSharedUnits(m);
        return;
    }
    const u32 n = m->hitCount;
    Scratch<u8, 256> keepOf(n);
    u8* keep = keepOf.data();
    std::memset(keep, 0, n);
    if (lacking)
        KeepCovered(m, keep);
    else
        KeepExact(m, keep);
    u32 kept = 0;
    for (u32 i = 0; i < n; ++i) {
        if (!keep[i])
            continue;
        const SNodeHit_t& x = m->hits[i];
        if (lacking && Lacks(m, x.position) && m->children[x.child].kind != SN_EMPTY &&
            !SNodeStandsAnywhere(x.termId)) {
            m->broadenedRecord = x.record;
            if (m->context)
                m->context->degraded = 1;
        }
        m->hits[kept++] = x;
    }
    m->hitCount = kept;
    SNodeHit_t* h = m->hits;
    if (kept <= 32) {
        for (u32 i = 1; i < kept; ++i) {
            const SNodeHit_t x = h[i];
            u32 j = i;
            for (; j > 0 && x.position < h[j - 1].position; --j)
                h[j] = h[j - 1];
            h[j] = x;
        }
        return;
    }
    std::stable_sort(h, h + kept, [](const SNodeHit_t& a, const SNodeHit_t& b) {
        return a.position < b.position;
    });
}

// The parts of a position a posting lacks when they hold all ones (field
// 0xFFFF, sub-unit 0xFF, word 0xFF), as lanes of the position word: each
// lane's lowest bit (ones) and highest (tops). A lane of all ones is a lane
// of zeros in the complement, which the usual test for a zero lane finds
// in a few operations a posting: (~p - ones) & p has a lane's top bit set
// for the lowest such lane (and maybe for lanes above it), never when none
// is.
struct Lanes {
    u32 ones;
    u32 tops;
};

// What FNEAR needs (the field), SNEAR (and the sub-unit), the word
// operators (and the word).
Lanes NeededLanes(const SNodeMulti_t* m) {
    if (m->opKind == SN_FNEAR)
        return {0x00010000, 0x80000000};
    if (m->opKind == SN_SNEAR)
        return {0x00010100, 0x80008000};
    return {0x00010101, 0x80008080};
}

inline u32 LackBits(u32 position, const Lanes& lanes) {
    return (~position - lanes.ones) & position;
}

// What the postings a record's children hold are like, as far as the
// matching cares.
struct Taken {
    Lanes lanes;
    u32 lack = 0;            // LackBits of every posting, or-ed (tops set: some lacks detail)
    bool unordered = false;  // some child's postings are out of position order
    bool Lacking() const { return (lack & lanes.tops) != 0; }
};

// A list posting's position word: its field, sub-unit and word, read as
// one little-endian word and turned into the position's order with two
// rotations.
inline u32 PositionOf(const InvertPosting_t& p) {
    static_assert(offsetof(InvertPosting_t, field) == 4 && offsetof(InvertPosting_t, sub) == 6 &&
                      offsetof(InvertPosting_t, word) == 7,
                  "field, sub-unit and word follow the record");
    u32 parts;  // field | sub << 16 | word << 24
    std::memcpy(&parts, reinterpret_cast<const unsigned char*>(&p) + 4, sizeof parts);
    const u32 turned = parts << 16 | parts >> 16;  // field << 16 | word << 8 | sub
    return (turned & 0xFFFF0000) | __builtin_bswap16(static_cast<u16>(turned));
}

// Most postings TakeFromChunk takes out of a chunk at a time.
constexpr u32 kTakeRun = INVERT_CHUNK;

// How far TakeFromChunk took a child.
enum class Took {
    kNothing,  // the child is no term reading one stream directly
    kPart,     // the child stands on the last posting held, to be stepped
    kAll,      // the child stands past the record
};

// Holds the postings of the record of a term child reading one stream
// directly, out of its decoded chunk: TermStepOrNext's steps with its checks
// made once. When the record goes on past the chunk (or past kTakeRun
// postings), or the list ends after it, the child is left on the last
// posting held, for its Next to take the step (into the next chunk, or to
// the end).
Took TakeFromChunk(SNodeMulti_t* m, SNode_t* c, u16 index, u32 record, Taken* taken) {
    if (c->Next != TermOneNext)
        return Took::kNothing;
    TermPrivate_t* t = TermOf(c);
    InvertObject_t& one = t->one;
    if (t->mode != kTermOne || t->closed || c->current.record != record)
        return Took::kNothing;
    const InvertChunk_t chunk = one.chunk;
    // The current posting, the list's and at most kTakeRun more (a buffer's
    // chunk may hold the whole list: a longer record goes on by steps).
    const u32 left = chunk.count > chunk.next ? chunk.count - chunk.next : 0;
    const u32 end = chunk.next + std::min(left, kTakeRun);
    Reserve(m, m->hitCount + kTakeRun + 2);
    SNodeHit_t* const first = m->hits + m->hitCount;
    SNodeHit_t* at = first;
    const u16 termId = c->termId;
    const Lanes lanes = taken->lanes;
    u32 position = c->current.position;
    InvertPosting_t ahead = {one.record, one.field, one.sub, one.word};
    u32 next = chunk.next;
    // The list's posting and the rest of the chunk are in position order
    // (the decoder checks that); the current posting may come from the
    // chunk before.
    bool unordered = ahead.record == record && PositionOf(ahead) < position;
    u32 lack = 0;
    for (;;) {
        *at++ = {record, position, termId, index};
        lack |= LackBits(position, lanes);
        if (ahead.record != record || next >= end)
            break;
        position = PositionOf(ahead);
        ahead = chunk.postings[next++];
    }
    m->hitCount += static_cast<u32>(at - first);
    taken->lack |= lack;
    taken->unordered |= unordered;
    Took took = Took::kPart;
    if (ahead.record != record && ahead.record != INVERT_END && next < chunk.count) {
        // The step past the record.
        position = PositionOf(ahead);
        record = ahead.record;
        ahead = chunk.postings[next++];
        took = Took::kAll;
    }
    c->current = {record, position};
    InvertSetPosting(&one, ahead);
    one.chunk.next = next;
    return took;
}

// Holds every posting of the record the child stands in.
void TakeRecord(SNodeMulti_t* m, SNode_t* c, u16 index, u32 record, Taken* taken) {
    u32 previous = 0;
    switch (TakeFromChunk(m, c, index, record, taken)) {
        case Took::kAll:
            return;
        case Took::kPart:
            previous = c->current.position;
            TermStepOrNext(c);
            break;
        case Took::kNothing:
            break;
    }
    while (c->current.record == record) {
        taken->lack |= LackBits(c->current.position, taken->lanes);
        taken->unordered = taken->unordered || c->current.position < previous;
        previous = c->current.position;
        Push(m, *c, index);
        TermStepOrNext(c);
    }
}

// SNodeAlign for two children: the one behind is skipped to the other's
// record until both stand in one, which *record receives. False when a
// child reached the end.
bool AlignTwo(SNodeMulti_t* m, u32* record) {
    SNode_t* a = &m->children[0];
    SNode_t* b = &m->children[1];
    for (;;) {
        const u32 ra = a->current.record, rb = b->current.record;
        if (ra == SNODE_END || rb == SNODE_END)
            return false;
        if (ra == rb) {
            *record = ra;
            return true;
        }
        if (ra < rb)
            TermSkipToRecord(a, rb);
        else
            TermSkipToRecord(b, ra);
    }
}

// The record all children share next (SNODE_END when they run out).
u32 AlignedRecord(SNodeMulti_t* m) {
    u32 record = SNODE_END;
    if (m->childCount == 2) {
        AlignTwo(m, &record);
        return record;
    }
    const int p = SNodeAlign(m);
    return p < 0 ? SNODE_END : m->children[p].current.record;
}

// A list posting's record and field as one word: record | field << 32.
inline u64 RecordFieldOf(const InvertPosting_t& p) {
    u64 word;
    std::memcpy(&word, &p, sizeof word);
    return word & 0x0000FFFFFFFFFFFF;
}

// Where a term child stands in its decoded chunk while the field walk
// reads on without moving it: the posting it stands on (at) and the
// chunk's last.
struct ChunkPlace {
    const InvertPosting_t* at;
    const InvertPosting_t* last;
};

// Where the child stands in its chunk, when it is a term reading one
// stream directly whose own posting and the decoder's are the two before
// the chunk's next (not so when the chunk is new: its own posting came
// from the chunk before). False otherwise.
[[gnu::always_inline]] inline bool PlaceInChunk(SNode_t* c, ChunkPlace* place) {
    if (c->Next != TermOneNext || !TermReadsDirectly(c))
        return false;
    const InvertObject_t& one = TermOf(c)->one;
    const InvertChunk_t& chunk = one.chunk;
    if (chunk.next < 2 || chunk.next > chunk.count)
        return false;
    const InvertPosting_t* const p = chunk.postings + chunk.next - 2;
    u64 own, decoder;
    std::memcpy(&own, &one.record, sizeof own);
    std::memcpy(&decoder, &p[1], sizeof decoder);
    if (own != decoder || p->record != c->current.record || PositionOf(*p) != c->current.position)
        return false;
    *place = {p, chunk.postings + chunk.count - 1};
    return true;
}

// Moves the child onto a posting of its chunk at or after the one it
// stands on, as the steps would (through the term's Next when it is the
// chunk's last).
void StandOn(SNode_t* c, const InvertPosting_t* p) {
    InvertObject_t& one = TermOf(c)->one;
    InvertSetPosting(&one, *p);
    one.chunk.next = static_cast<u32>(p - one.chunk.postings) + 1;
    TermDirectStep(c, one);
}

// A list posting's sub-unit and word: the low half of its position.
inline u32 SubAndWord(const InvertPosting_t& p) {
    u16 both;  // sub | word << 8
    std::memcpy(&both, reinterpret_cast<const unsigned char*>(&p) + offsetof(InvertPosting_t, sub),
                sizeof both);
    return __builtin_bswap16(both);
}

// Appends held postings of one record: its number, and a side's term id and
// child index put together once as they lie in a held posting.
class HitWriter {
  public:
    HitWriter(SNodeHit_t* out, u32 record) : at_(out), record_(record) {}
    static u32 Tag(u16 termId, u16 child) {
        static_assert(offsetof(SNodeHit_t, child) == offsetof(SNodeHit_t, termId) + 2,
                      "a held posting's term id and child lie side by side");
        return static_cast<u32>(termId) | static_cast<u32>(child) << 16;
    }
    void Put(u32 position, u32 tag) {
        at_->record = record_;
        at_->position = position;
        std::memcpy(reinterpret_cast<unsigned char*>(at_) + offsetof(SNodeHit_t, termId), &tag,
                    sizeof tag);
        ++at_;
    }
    const SNodeHit_t* At() const { return at_; }

  private:
    SNodeHit_t* at_;
    u32 record_;
};

// Merges the postings of the fields both sides have one in by position
// (equal positions in child order) into out; answers how many. Each side
// is the record's postings from pa (pb) on, a posting of a later record
// after them. *endA (*endB) receives where the side stopped: past the
// record's postings for a side the other did not outlast, else on its
// first posting of a field the other lacks. Within a field the postings
// order by sub-unit and word.
[[gnu::always_inline]] inline u32 MergeSharedFields(u32 record, const InvertPosting_t* pa,
                                                    const InvertPosting_t* pb, u16 ta, u16 tb,
                                                    SNodeHit_t* out, const InvertPosting_t** endA,
                                                    const InvertPosting_t** endB) {
    HitWriter w(out, record);
    const u32 tagA = HitWriter::Tag(ta, 0), tagB = HitWriter::Tag(tb, 1);
    while (pa->record == record && pb->record == record) {
        const u64 fa = RecordFieldOf(*pa), fb = RecordFieldOf(*pb);
        if (fa != fb) {
            pa += fa < fb;
            pb += fb < fa;
            continue;
        }
        const u32 field = static_cast<u32>(pa->field) << 16;
        u32 xa = SubAndWord(*pa), xb = SubAndWord(*pb);
        for (;;) {
            if (xa <= xb) {
                w.Put(field | xa, tagA);
                if (RecordFieldOf(*++pa) != fa)
                    break;
                xa = SubAndWord(*pa);
            } else {
                w.Put(field | xb, tagB);
                if (RecordFieldOf(*++pb) != fa)
                    break;
                xb = SubAndWord(*pb);
            }
        }
        for (; RecordFieldOf(*pa) == fa; ++pa)
            w.Put(field | SubAndWord(*pa), tagA);
        for (; RecordFieldOf(*pb) == fa; ++pb)
            w.Put(field | SubAndWord(*pb), tagB);
    }
    *endA = pa;
    *endB = pb;
    return static_cast<u32>(w.At() - out);
}

// The posting after the record's that p stands in, a posting of a later
// record being known to follow them.
inline const InvertPosting_t* PastRecord(const InvertPosting_t* p) {
    const u32 record = p->record;
    while (p->record == record)
        ++p;
    return p;
}

// Merges the record's shared fields out of both chunks, which hold a
// posting of a later record after it, into the held postings; moves the
// places past the record. False, holding nothing, when a side's record
// ends in a posting without a field (it stands for every field: the
// general matching takes the record). Without room made for the rest of
// both chunks (roomy) the record's postings are counted for room first.
[[gnu::always_inline]] inline bool MergeRecord(SNodeMulti_t* m, u32 record, ChunkPlace* pa,
                                               ChunkPlace* pb, u16 ta, u16 tb, bool roomy) {
    if (!roomy) {
        Reserve(m, m->hitCount + static_cast<u32>((PastRecord(pa->at) - pa->at) +
                                                  (PastRecord(pb->at) - pb->at)));
    }
    const InvertPosting_t *ea = nullptr, *eb = nullptr;
    const u32 kept =
        MergeSharedFields(record, pa->at, pb->at, ta, tb, m->hits + m->hitCount, &ea, &eb);
    // The side the other outlasted is passed to its record's end.
    if (ea->record == record)
        ea = PastRecord(ea);
    if (eb->record == record)
        eb = PastRecord(eb);
    // Ascending, the record's last posting has its largest field.
    if (ea[-1].field == kNoField || eb[-1].field == kNoField)
        return false;
    m->hitCount += kept;
    pa->at = ea;
    pb->at = eb;
    return true;
}

// MergeRecord of a record some side gives from a copy (out of line: the
// walk's loop keeps the merge of its own).
[[gnu::noinline]] bool MergeCopied(SNodeMulti_t* m, u32 record, ChunkPlace* pa, ChunkPlace* pb,
                                   u16 ta, u16 tb, bool roomy) {
    return MergeRecord(m, record, pa, pb, ta, tb, roomy);
}

// The first posting at or after p whose record is at least the record, p
// not passing last (answers last when none in the chunk is).
inline const InvertPosting_t* SkipInPlace(const InvertPosting_t* p, const InvertPosting_t* last,
                                          u32 record) {
    if (last->record < record)
        return last;
    // Four at a time (a frequent word passes several between shared
    // records): the records ascend, so those of the four before the record
    // are the first few, counted without a branch each; fewer than four
    // end the search. Then one at a time, up to last at the latest.
    while (last - p >= 3) {
        const u32 before =
            static_cast<u32>(p[0].record < record) + static_cast<u32>(p[1].record < record) +
            static_cast<u32>(p[2].record < record) + static_cast<u32>(p[3].record < record);
        p += before;
        if (before < 4)
            return p;
    }
    while (p->record < record)
        ++p;
    return p;
}

// Room for a record's postings copied out of a chunk, with the posting
// before them and the one after.
constexpr u32 kCopyRoom = INVERT_CHUNK + 2;

// A term child reading one stream directly whose own posting, the first
// of the record, came with the chunk before (the chunk is new: the
// decoder's posting is its first): its postings of the record, its own and
// those the chunk holds, are copied out with the chunk's next posting
// after them (*copy ends on that one), and the place is set on the latter,
// so that the walk takes the record from the copy and goes on in the
// chunk. Answers how many it copied, the one after them counted; 0 when
// the child is not so, or the record reaches the chunk's last posting.
u32 PlaceAfterCopy(SNode_t* c, u32 record, ChunkPlace* place, InvertPosting_t* copy,
                   ChunkPlace* copied) {
    if (c->Next != TermOneNext || !TermReadsDirectly(c) || c->current.record != record)
        return 0;
    const InvertObject_t& one = TermOf(c)->one;
    const InvertChunk_t& chunk = one.chunk;
    if (chunk.next != 1 || chunk.count == 0)
        return 0;
    const InvertPosting_t* const p = chunk.postings;
    const InvertPosting_t* const last = p + chunk.count - 1;
    u64 own, first;
    std::memcpy(&own, &one.record, sizeof own);
    std::memcpy(&first, p, sizeof first);
    if (own != first || last->record == record)
        return 0;
    u32 k = 0;
    while (p[k].record == record)
        ++k;
    if (k + 2 > kCopyRoom)
        return 0;
    const u32 position = c->current.position;
    copy[0] = {record, static_cast<u16>(position >> 16), static_cast<u8>(position >> 8),
               static_cast<u8>(position)};
    std::memcpy(copy + 1, p, (k + 1) * sizeof *p);
    *place = {p + k, last};
    *copied = {copy, copy + k + 1};
    return k + 2;
}

// A side's postings of one record copied out of its chunks, with the
// posting after them: on the stack while they fit a chunk's worth.
class PostingCopy {
  public:
    void Append(const InvertPosting_t* from, size_t n) {
        if (large_.empty() && count_ + n <= kCopyRoom) {
            std::memcpy(small_ + count_, from, n * sizeof *from);
            count_ += n;
            return;
        }
        AppendLarge(from, n);
    }
    const InvertPosting_t* Data() const { return large_.empty() ? small_ : large_.data(); }
    size_t Count() const { return count_; }

  private:
    [[gnu::noinline]] void AppendLarge(const InvertPosting_t* from, size_t n) {
        if (large_.empty())
            large_.assign(small_, small_ + count_);
        large_.insert(large_.end(), from, from + n);
        count_ += n;
    }

    InvertPosting_t small_[kCopyRoom];
    std::vector<InvertPosting_t> large_;
    size_t count_ = 0;
};

// A list posting from a node's posting (the inverse of PositionOf).
inline InvertPosting_t PostingOf(const SNodePosting_t& p) {
    return {p.record, static_cast<u16>(p.position >> 16), static_cast<u8>(p.position >> 8),
            static_cast<u8>(p.position)};
}

// Copies the child's postings of the record, from the place on, into the
// copy, and the end marker's after them, moving the child past the record:
// through its next chunks while the record goes on, onto the posting after
// it (or to its end).
void CopyRecord(SNode_t* c, ChunkPlace place, u32 record, PostingCopy* copy) {
    static const InvertPosting_t kEnd = {INVERT_END, 0xFFFF, 0xFF, 0xFF};
    for (;;) {
        const InvertPosting_t* q = place.at;
        while (q <= place.last && q->record == record)
            ++q;
        copy->Append(place.at, static_cast<size_t>(q - place.at));
        if (q <= place.last) {
            StandOn(c, q);
            break;
        }
        // The record goes on past the chunk: the child takes the chunk's
        // last posting, and its step decodes the next chunk.
        StandOn(c, place.last);
        const InvertObject_t& one = TermOf(c)->one;
        const InvertChunk_t& chunk = one.chunk;
        if (c->current.record != record || !TermReadsDirectly(c) || one.record != record ||
            chunk.next == 0 || chunk.next > chunk.count) {
            // Elsewhere (the list's end, an error, a list that hands its
            // postings out by steps) the child steps through the rest.
            for (c->Next(c); c->current.record == record; c->Next(c)) {
                const InvertPosting_t posting = PostingOf(c->current);
                copy->Append(&posting, 1);
            }
            break;
        }
        place = {chunk.postings + chunk.next - 1, chunk.postings + chunk.count - 1};
    }
    copy->Append(&kEnd, 1);
}

// A shared record that reaches a chunk's last posting, with nothing held:
// both children's postings of it are copied out (the children moving past
// it) and its shared fields merged; a record with a posting without a field
// goes through the general matching from the copies.
void MergeAcross(SNodeMulti_t* m, u32 record, const ChunkPlace& pa, const ChunkPlace& pb, u16 ta,
                 u16 tb) {
    PostingCopy ca, cb;
    CopyRecord(&m->children[0], pa, record, &ca);
    CopyRecord(&m->children[1], pb, record, &cb);
    Reserve(m, m->hitCount + static_cast<u32>(ca.Count() + cb.Count()));
    const InvertPosting_t *ea = nullptr, *eb = nullptr;
    const u32 kept =
        MergeSharedFields(record, ca.Data(), cb.Data(), ta, tb, m->hits + m->hitCount, &ea, &eb);
    if (ea->record == record)
        ea = PastRecord(ea);
    if (eb->record == record)
        eb = PastRecord(eb);
    if (ea[-1].field != kNoField && eb[-1].field != kNoField) {
        m->hitCount += kept;
        return;
    }
    // Nothing is held: the general matching runs over the record's postings.
    m->hitCount = 0;
    m->hitNext = 0;
    for (const InvertPosting_t* p = ca.Data(); p->record == record; ++p)
        m->hits[m->hitCount++] = {record, PositionOf(*p), ta, 0};
    for (const InvertPosting_t* p = cb.Data(); p->record == record; ++p)
        m->hits[m->hitCount++] = {record, PositionOf(*p), tb, 1};
    KeepMatches(m, true);
    const u32 matched = m->hitCount - m->hitNext;
    if (matched != 0 && m->hitNext != 0)
        std::memmove(m->hits, m->hits + m->hitNext, matched * sizeof(SNodeHit_t));
    m->hitCount = matched;
    m->hitNext = 0;
}

// How a walk over the chunks ended.
enum class Walked {
    kHeld,     // a record's matching postings are held
    kStopped,  // the children stand in a shared record the walk does not serve
    kEnded,    // a child reached its end
};

// The field walk hands its held postings out once it holds this many (it
// takes records whole: a record adds at most both chunks' postings).
constexpr u32 kWalkHeld = 512;

// FNEAR of two term children reading one stream directly: the children's
// decoded chunks are walked side by side, without moving the children,
// record by shared record, and the postings of the fields both have one in
// are merged into the held ones straight out of the chunks, the records
// one after the other (the steps deliver them in order, and a skip passes
// those before its target). The children are moved onto the postings the
// walk reached when it hands the held ones out (when it holds enough, or
// at a shared record it does not serve: one going on past a chunk, or
// lacking a field; the children stay there for the general matching), and
// where a child's chunk ends before the other's record (the child behind
// then skips on by itself, past whole blocks where its list can, and the
// walk goes on). A shared record whose first posting a child took from the
// chunk before is served from a copy of its postings (PlaceAfterCopy).
Walked WalkSharedFields(SNodeMulti_t* m) {
    SNode_t* const a = &m->children[0];
    SNode_t* const b = &m->children[1];
    const u16 ta = a->termId, tb = b->termId;
    for (;;) {
        const Walked stop = m->hitCount != 0 ? Walked::kHeld : Walked::kStopped;
        u32 record = 0;
        if (!AlignTwo(m, &record))
            return m->hitCount != 0 ? Walked::kHeld : Walked::kEnded;
        // A child whose first posting of the record came with the chunk
        // before gives its postings of the record from a copy.
        ChunkPlace pa, pb, ca, cb;
        InvertPosting_t copyA[kCopyRoom], copyB[kCopyRoom];
        u32 copiedA = 0, copiedB = 0;
        if (!PlaceInChunk(a, &pa) && (copiedA = PlaceAfterCopy(a, record, &pa, copyA, &ca)) == 0)
            return stop;
        if (!PlaceInChunk(b, &pb) && (copiedB = PlaceAfterCopy(b, record, &pb, copyB, &cb)) == 0)
            return stop;
        // Room for the postings held below kWalkHeld and every posting left
        // in both chunks and copies, which bound what the records merged
        // from them add: made once for the chunks (a buffer's longer chunk
        // is measured record by record).
        const u32 left =
            static_cast<u32>((pa.last - pa.at) + (pb.last - pb.at)) + 2 + copiedA + copiedB;
        const bool roomy = left <= 2 * INVERT_CHUNK + 2 * kCopyRoom;
        if (roomy)
            Reserve(m, kWalkHeld + left);
        if (copiedA != 0 || copiedB != 0) {
            // The record first, the copies standing for their children's
            // chunks; the children stay on it unless it is taken.
            if (copiedA == 0)
                ca = pa;
            if (copiedB == 0)
                cb = pb;
            if (ca.last->record == record || cb.last->record == record ||
                !MergeCopied(m, record, &ca, &cb, ta, tb, roomy))
                return stop;
            if (copiedA == 0)
                pa = ca;
            if (copiedB == 0)
                pb = cb;
        }
        bool skipOn = false, moved = false;
        while (m->hitCount < kWalkHeld) {
            u32 ra = pa.at->record, rb = pb.at->record;
            while (ra != rb) {
                const InvertPosting_t* at = nullptr;
                if (ra < rb) {
                    at = SkipInPlace(pa.at, pa.last, rb);
                    if (at->record < rb)
                        break;
                    pa.at = at;
                    ra = at->record;
                } else {
                    at = SkipInPlace(pb.at, pb.last, ra);
                    if (at->record < ra)
                        break;
                    pb.at = at;
                    rb = at->record;
                }
            }
            if (ra != rb) {
                skipOn = true;
                break;
            }
            // A record that reaches a chunk's last posting may go on past
            // it: with nothing held it is copied out across the chunks, the
            // children moving past it, and the walk places them again;
            // otherwise the held postings are handed out first.
            if (pa.last->record == ra || pb.last->record == ra) {
                if (m->hitCount == 0) {
                    MergeAcross(m, ra, pa, pb, ta, tb);
                    moved = true;
                }
                break;
            }
            if (!MergeRecord(m, ra, &pa, &pb, ta, tb, roomy))
                break;
        }
        if (!moved) {
            StandOn(a, pa.at);
            StandOn(b, pb.at);
        }
        if (!(skipOn || moved) || m->hitCount >= kWalkHeld)
            return m->hitCount != 0 ? Walked::kHeld : Walked::kStopped;
    }
}

// Holds the matching postings of the next record all children share.
// False when the children run out.
[[gnu::noinline]] bool FillRecord(SNodeMulti_t* m) {
    const Lanes lanes = NeededLanes(m);
    Window ahead{}, back{};
    const bool pairs = m->childCount == 2 && PairWindows(m, &ahead, &back);
    for (;;) {
        m->hitCount = 0;
        m->hitNext = 0;
        const u32 record = AlignedRecord(m);
        if (record == SNODE_END)
            return false;
        Taken taken;
        taken.lanes = lanes;
        u32 split = 0;
        for (u32 i = 0; i < m->childCount; ++i) {
            TakeRecord(m, &m->children[i], static_cast<u16>(i), record, &taken);
            if (i == 0)
                split = m->hitCount;
        }
        if (SNodeErrorPending())
            return false;
        if (pairs && !taken.Lacking() && !taken.unordered)
            KeepTwo(m, split, ahead, back);
        else
            KeepMatches(m, taken.Lacking());
        if (m->hitNext < m->hitCount)
            return true;
    }
}

// FillRecord of FNEAR of two children: the records the walk over the
// children's chunks holds, else the next through the general matching.
[[gnu::noinline]] bool FillSharedFields(SNodeMulti_t* m) {
    m->hitCount = 0;
    m->hitNext = 0;
    const Walked walked = WalkSharedFields(m);
    if (walked == Walked::kStopped)
        return FillRecord(m);
    return walked == Walked::kHeld && !SNodeErrorPending();
}

// Holds the matching postings of the next record all children share, or
// of the next few.
inline bool FillHeld(SNodeMulti_t* m) {
    if (m->opKind == SN_FNEAR && m->childCount == 2)
        return FillSharedFields(m);
    return FillRecord(m);
}

// The general step of SNodeProximityNext: held postings that repeat the
// current one or lie outside the extents are passed, and the next record
// is taken when the held ones run out.
[[gnu::noinline]] void ProximityStep(SNode_t* node, SNodeMulti_t* m) {
    if (m->closed)
        return;
    for (;;) {
        while (m->hitNext < m->hitCount) {
            const SNodeHit_t& hit = m->hits[m->hitNext++];
            const SNodePosting_t posting = {hit.record, hit.position};
            if (SNodeMultiRepeats(m, node, posting, hit.termId))
                continue;
            if (m->restrictorCount && !SNodeInsideExtents(m, posting))
                continue;
            node->current = posting;
            node->termId = hit.termId;
            return;
        }
        // FillRecord looks for a pending error once a record, after
        // taking it: the error ends the children's streams anyway.
        if (m->childCount == 0 || !FillHeld(m)) {
            SNodeMultiEnd(node);
            return;
        }
    }
}

}  // namespace

void SNodeProximityReset(SNodeMulti_t* m) {
    m->hitCount = 0;
    m->hitNext = 0;
}

void SNodeProximityNext(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    // Most steps deliver the next held posting: taken here without the
    // registers the rest needs saved and restored.
    if (m->hitNext < m->hitCount && m->restrictorCount == 0 && !m->closed) {
        const SNodeHit_t& hit = m->hits[m->hitNext];
        const SNodePosting_t posting = {hit.record, hit.position};
        if (!SNodeMultiRepeats(m, node, posting, hit.termId)) {
            ++m->hitNext;
            node->current = posting;
            node->termId = hit.termId;
            return;
        }
    }
    ProximityStep(node, m);
}

bool SNodeProximityTakesRuns(const SNodeMulti_t* m) {
    // The field walk holds several records, which runs hand out a record a
    // loop; elsewhere a record's few postings come as cheaply by steps.
    return m->restrictorCount == 0 && m->opKind == SN_FNEAR && m->childCount == 2;
}

namespace {

// A held posting's position and term id as a run item (the child left out).
constexpr u64 kRunItemBits = 0x0000FFFFFFFFFFFF;

// The end of a run that took the record's last held posting or filled the
// run: the node stands on the last one handed out, and the general step
// goes on from it.
[[gnu::noinline]] u32 EndRun(SNode_t* node, SNodeMulti_t* m, u32 n, u32 position, u32 termId) {
    node->current.position = position;
    node->termId = static_cast<u16>(termId);
    ProximityStep(node, m);
    return n;
}

// The end of a run of held postings at hit: the node stands on a later
// record's first held posting, which repeats none of this one's, or, past
// the held postings, on the last one handed out and steps on.
[[gnu::always_inline]] inline u32 FinishRun(SNode_t* node, SNodeMulti_t* m,
                                            const SNodeRunItem_t* out, const SNodeRunItem_t* to,
                                            const SNodeHit_t* hit, u32 record, u32 position) {
    const u32 n = static_cast<u32>(to - out);
    m->hitNext = static_cast<u32>(hit - m->hits);
    if (m->hitNext < m->hitCount && hit->record != record) {
        node->current = {hit->record, hit->position};
        node->termId = hit->termId;
        ++m->hitNext;
        return n;
    }
    return EndRun(node, m, n, position, to[-1].termId);
}

// SNodeProximityRun from a held posting that repeats the position of the
// last one handed out (to[-1], at position) on: the repeats passed as the
// steps would, by SNodeMultiRepeats, the node standing on that last one.
[[gnu::noinline]] u32 RunPastRepeats(SNode_t* node, SNodeMulti_t* m, SNodeRunItem_t* out,
                                     SNodeRunItem_t* to, const SNodeHit_t* hit,
                                     const SNodeHit_t* end, u32 record, u32 position) {
    for (; hit < end && hit->record == record; ++hit) {
        if (hit->position == position) {
            node->current.position = position;
            node->termId = static_cast<u16>(to[-1].termId);
            if (SNodeMultiRepeats(m, node, {hit->record, hit->position}, hit->termId))
                continue;
        }
        u64 item;
        std::memcpy(&item, &hit->position, sizeof item);
        item &= kRunItemBits;
        std::memcpy(to++, &item, sizeof item);
        position = hit->position;
    }
    return FinishRun(node, m, out, to, hit, record, position);
}

}  // namespace

u32 SNodeProximityRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity) {
    static_assert(offsetof(SNodeHit_t, termId) == offsetof(SNodeHit_t, position) + 4 &&
                      offsetof(SNodeRunItem_t, termId) == 4 && sizeof(SNodeRunItem_t) == 8,
                  "a held posting's position and term id read as a run item");
    static_assert(offsetof(SNode_t, termId) == offsetof(SNode_t, current) + 8,
                  "a node's position and term id read as a run item");
    SNodeMulti_t* m = SNodeMultiOf(node);
    const u32 record = node->current.record;
    u64 first;
    std::memcpy(&first, &node->current.position, sizeof first);
    first &= kRunItemBits;
    std::memcpy(out, &first, sizeof first);
    if (m->restrictorCount != 0 || m->closed) {
        SNodeProximityNext(node);
        return 1;
    }
    // The held postings of the record are handed out in one loop (a held
    // posting's position and term id read as one word, less the child),
    // which calls nothing: a repeat of the last position goes to
    // RunPastRepeats, the end of the record's held postings to EndRun.
    u32 position = static_cast<u32>(first);
    const SNodeHit_t* hit = m->hits + m->hitNext;
    const SNodeHit_t* const end = m->hits + std::min(m->hitCount, m->hitNext + capacity - 1);
    SNodeRunItem_t* to = out + 1;
    for (; hit < end && hit->record == record; ++hit) {
        if (hit->position == position)
            return RunPastRepeats(node, m, out, to, hit, end, record, position);
        u64 item;
        std::memcpy(&item, &hit->position, sizeof item);
        item &= kRunItemBits;
        std::memcpy(to++, &item, sizeof item);
        position = static_cast<u32>(item);
    }
    return FinishRun(node, m, out, to, hit, record, position);
}

namespace {

// The node stands on the held posting h, delivered as a step would deliver
// it.
void StandOnHeld(SNode_t* node, SNodeMulti_t* m, const SNodeHit_t* h) {
    node->current = {h->record, h->position};
    node->termId = h->termId;
    m->hitNext = static_cast<u32>(h - m->hits) + 1;
}

// A held posting's record and position as one word: record | position << 32.
inline u64 HitKey(const SNodeHit_t* h) {
    static_assert(offsetof(SNodeHit_t, position) == offsetof(SNodeHit_t, record) + 4,
                  "a held posting's record and position read as one word");
    u64 key;
    std::memcpy(&key, h, sizeof key);
    return key;
}

// The end of SNodeProximityRecords at the held posting hit, which the
// answer leaves out with its record (records[0..k) the ones before it): one
// beginning a record past the room for records or postings (fresh), else a
// repeat of a position or a posting past the room inside a record. The
// node stands on the left-out record's first posting; when that is the
// node's own, the record goes out by a run of its own, which passes the
// repeats as the steps would.
[[gnu::noinline]] u32 StopRecords(SNode_t* node, SNodeMulti_t* m, SNodeRunItem_t* out, u32 capacity,
                                  SNodeRecordRun_t* records, u32 k, const SNodeHit_t* hit,
                                  bool fresh) {
    if (fresh) {
        StandOnHeld(node, m, hit);
        return k;
    }
    if (k == 0) {
        const u32 record = node->current.record;
        records[0] = {record, SNodeProximityRun(node, out, capacity)};
        return 1;
    }
    // Each held posting passed is one item after the node's own.
    StandOnHeld(node, m, m->hits + m->hitNext + records[k - 1].end - 1);
    return k;
}

}  // namespace

u32 SNodeProximityRecords(SNode_t* node, SNodeRunItem_t* out, u32 capacity,
                          SNodeRecordRun_t* records, u32 maxRecords) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->restrictorCount != 0 || m->closed) {
        const u32 record = node->current.record;
        const u32 n = SNodeProximityRun(node, out, capacity);
        records[0] = {record, n};
        return n != 0 ? 1 : 0;
    }
    // The node's posting begins the first record, as a run's; each held
    // posting of a later record begins the next one. A record holds a few
    // postings, so that a branch on where one ends would be guessed wrong
    // about once a record: the loop has none, writing the record's end at
    // every posting and moving past it when the next one begins. It calls
    // nothing: a record that repeats a position or does not fit the room
    // left ends the answer before it (StopRecords).
    u64 last = node->current.record | u64{node->current.position} << 32;  // as a HitKey
    u64 item;
    std::memcpy(&item, &node->current.position, sizeof item);
    item &= kRunItemBits;
    std::memcpy(out, &item, sizeof item);
    u32 n = 1, k = 0;
    const SNodeHit_t* hit = m->hits + m->hitNext;
    const SNodeHit_t* const end = m->hits + m->hitCount;
    const SNodeHit_t* const full = hit + std::min<size_t>(end - hit, capacity - 1);
    for (; hit < full; ++hit) {
        const u64 key = HitKey(hit);
        const bool fresh = static_cast<u32>(key) != static_cast<u32>(last);
        records[k] = {static_cast<u32>(last), n};  // kept when hit begins the next record
        k += fresh;
        if (__builtin_expect((key == last) | (k == maxRecords), 0))
            return StopRecords(node, m, out, capacity, records, k, hit, fresh);
        last = key;
        std::memcpy(&item, &hit->position, sizeof item);
        item &= kRunItemBits;
        std::memcpy(out + n++, &item, sizeof item);
    }
    if (hit < end) {
        // The room is full.
        const bool fresh = hit->record != static_cast<u32>(last);
        if (fresh)
            records[k++] = {static_cast<u32>(last), n};
        return StopRecords(node, m, out, capacity, records, k, hit, fresh);
    }
    // The held postings end with the record: the step goes on from its last.
    records[k++] = {static_cast<u32>(last), n};
    m->hitNext = m->hitCount;
    node->current.record = static_cast<u32>(last);
    EndRun(node, m, n, static_cast<u32>(last >> 32), out[n - 1].termId);
    return k;
}
