// The word-distance operators WNEAR(n) and WSEQ(n).
//
// The children are aligned on a common sub-unit (record, field, sub-unit);
// the operator takes every child's postings of that sub-unit, keeps those
// that take part in a match and delivers them in order. A match picks one
// posting per child such that each pair of neighbouring children (in the
// order written) lies within the distance:
//   WNEAR(n)  |word(i) - word(i-1)| <= n
//   WSEQ(n)   0 <= word(i) - word(i-1) <= n; with two children and n > 0 the
//             second word must follow the first (1 <= d <= n); WSEQ(0)
//             matches only the same word.
// Word distances are computed in signed integers. A posting without a word
// (0xFF) takes part in no match.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/search/snode_multi_internal.h"

namespace {

constexpr u32 kCategory = 4;
constexpr u32 kNoWord = 0xFF;

void Push(SNodeMulti_t* m, const SNode_t& child, u16 index) {
    if (m->hitCount == m->hitCapacity) {
        const u32 capacity = m->hitCapacity ? m->hitCapacity * 2 : 64;
        const u32 bytes = capacity * static_cast<u32>(sizeof(SNodeHit_t));
        m->hitsHandle = m->hitsHandle ? mmSetSize(m->hitsHandle, bytes)
                                      : mmAlloc(bytes, MM_SINGLE, kCategory, 0);
        m->hits = static_cast<SNodeHit_t*>(mmLock(m->hitsHandle));
        m->hitCapacity = capacity;
    }
    m->hits[m->hitCount++] = {child.current.record, child.current.position, child.termId, index};
}

bool Near(const SNodeMulti_t* m, u32 before, u32 after) {
    if (before == kNoWord || after == kNoWord)
        return false;
    const int d = static_cast<int>(after) - static_cast<int>(before);
    const int n = static_cast<int>(m->distance);
    if (m->opKind == SN_WNEAR)
        return d >= -n && d <= n;
    if (m->childCount == 2 && n > 0)
        return d >= 1 && d <= n;
    return d >= 0 && d <= n;
}

// Keeps the held postings that take part in a match: reachable from the
// first child through every earlier neighbour, and from the last child
// through every later one. The postings are held child by child
// (FillSubUnit), so each child's lie together. Runs once per sub-unit the
// children share: small sub-units are worked in arrays on the stack.
void KeepMatches(SNodeMulti_t* m) {
    constexpr u32 kSmallChildren = 16;
    constexpr u32 kSmallHits = 256;
    const u32 k = m->childCount;
    const u32 n = m->hitCount;
    u32 firstSmall[kSmallChildren + 1];
    u8 flagsSmall[2 * kSmallHits];
    std::vector<u32> firstLarge;
    std::vector<u8> flagsLarge;
    u32* first = firstSmall;
    u8* forward = flagsSmall;
    if (k > kSmallChildren) {
        firstLarge.resize(k + 1);
        first = firstLarge.data();
    }
    if (n > kSmallHits) {
        flagsLarge.resize(2 * static_cast<size_t>(n));
        forward = flagsLarge.data();
    }
    u8* backward = forward + n;
    std::memset(forward, 0, 2 * static_cast<size_t>(n));
    // first[c]..first[c + 1]: the postings of child c.
    for (u32 c = 0, i = 0; c <= k; ++c) {
        while (i < n && m->hits[i].child < c)
            ++i;
        first[c] = i;
    }
    const SNodeHit_t* hits = m->hits;
    for (u32 i = first[0]; i < first[1]; ++i)
        forward[i] = 1;
    for (u32 c = 1; c < k; ++c) {
        for (u32 b = first[c]; b < first[c + 1]; ++b) {
            for (u32 a = first[c - 1]; a < first[c]; ++a) {
                if (forward[a] &&
                    Near(m, SNodeWord(hits[a].position), SNodeWord(hits[b].position))) {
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
                if (backward[b] &&
                    Near(m, SNodeWord(hits[a].position), SNodeWord(hits[b].position))) {
                    backward[a] = 1;
                    break;
                }
            }
        }
    }
    u32 kept = 0;
    for (u32 i = 0; i < n; ++i) {
        if (forward[i] && backward[i])
            m->hits[kept++] = m->hits[i];
    }
    m->hitCount = kept;
    // In position order, postings of equal positions in child order: an
    // insertion sort for the few a sub-unit usually holds.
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

// Holds the matching postings of the next sub-unit all children share.
// False when the children run out.
bool FillSubUnit(SNodeMulti_t* m) {
    m->hitCount = 0;
    m->hitNext = 0;
    while (m->hitCount == 0) {
        const int p = SNodeAlign(m, m->childCount == 1 ? kRuleAlways : kRuleSub, true, true);
        if (p < 0)
            return false;
        const SNodePosting_t unit = m->children[p].current;
        for (u32 i = 0; i < m->childCount; ++i) {
            SNode_t* c = &m->children[i];
            while (c->current.record == unit.record &&
                   (c->current.position >> 8) == (unit.position >> 8)) {
                Push(m, *c, static_cast<u16>(i));
                c->Next(c);
            }
        }
        if (SNodeErrorPending())
            return false;
        KeepMatches(m);
    }
    return true;
}

}  // namespace

void SNodeProximityReset(SNodeMulti_t* m) {
    m->hitCount = 0;
    m->hitNext = 0;
}

void SNodeProximityNext(SNode_t* node) {
    SNodeMulti_t* m = SNodeMultiOf(node);
    if (m->closed)
        return;
    for (;;) {
        if (SNodeErrorPending()) {
            SNodeMultiEnd(node);
            return;
        }
        while (m->hitNext < m->hitCount) {
            const SNodeHit_t& hit = m->hits[m->hitNext++];
            const SNodePosting_t posting = {hit.record, hit.position};
            if (SNodeKey(posting) == SNodeKey(node->current))
                continue;
            if (m->restrictorCount && !SNodeInsideExtents(m, posting))
                continue;
            node->current = posting;
            node->termId = hit.termId;
            return;
        }
        if (m->childCount == 0 || !FillSubUnit(m)) {
            SNodeMultiEnd(node);
            return;
        }
    }
}
