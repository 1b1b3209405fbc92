// The set operations of the plain evaluators that tests check the search
// engine against (core/search/tests/refeval.h, plaineval.h): each operator
// applied by brute force over whole lists of postings held in memory. A
// posting is any type with `record`, `field`, `sub` and `word` members
// ordered by them; nothing here reads engine code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace kvtest::postingsets {

template <class P>
std::vector<P> Unique(std::vector<P> p) {
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    return p;
}

// The unit a posting lies in at a level: record (2), field (3), sub-unit (4).
using Unit = std::tuple<uint32_t, uint32_t, uint32_t>;
template <class P>
Unit UnitOf(const P& p, int level) {
    return {p.record, level >= 3 ? p.field : 0, level >= 4 ? p.sub : 0};
}

// OR: every operand's postings.
template <class P>
std::vector<P> Union(const std::vector<std::vector<P>>& operands) {
    std::vector<P> out;
    for (const std::vector<P>& o : operands)
        out.insert(out.end(), o.begin(), o.end());
    return Unique(std::move(out));
}

// NOT: the first operand's postings in records none of the others has.
template <class P>
std::vector<P> Without(const std::vector<std::vector<P>>& operands) {
    std::set<uint32_t> excluded;
    for (size_t c = 1; c < operands.size(); ++c)
        for (const P& p : operands[c])
            excluded.insert(p.record);
    std::vector<P> out;
    for (const P& p : operands[0])
        if (!excluded.count(p.record))
            out.push_back(p);
    return out;
}

// AND (level 2), FNEAR (3), SNEAR (4): the postings of the units every
// operand has.
template <class P>
std::vector<P> Together(const std::vector<std::vector<P>>& operands, int level) {
    std::map<Unit, size_t> seen;
    for (const std::vector<P>& o : operands) {
        std::set<Unit> units;
        for (const P& p : o)
            units.insert(UnitOf(p, level));
        for (const Unit& u : units)
            ++seen[u];
    }
    std::vector<P> out;
    for (const std::vector<P>& o : operands) {
        for (const P& p : o) {
            if (seen[UnitOf(p, level)] == operands.size())
                out.push_back(p);
        }
    }
    return Unique(std::move(out));
}

// Whether word b may follow word a on a chain of `count` operands within n
// words (ordered: after it; two operands at a distance of 1 to n, more from
// 0 to n). A posting without a word (255) is near nothing.
inline bool Near(bool ordered, uint32_t n, size_t count, uint32_t a, uint32_t b) {
    if (a == 0xFF || b == 0xFF)
        return false;
    const int d = static_cast<int>(b) - static_cast<int>(a);
    const int dn = static_cast<int>(n);
    if (!ordered)
        return d >= -dn && d <= dn;
    if (count == 2 && dn > 0)
        return d >= 1 && d <= dn;
    return d >= 0 && d <= dn;
}

// WNEAR, WSEQ (ordered): per sub-unit, the postings on a chain through
// every operand in order, each within n words of the one before.
template <class P>
std::vector<P> Chains(const std::vector<std::vector<P>>& operands, bool ordered, uint32_t n) {
    const size_t k = operands.size();
    std::map<Unit, std::vector<std::vector<P>>> units;
    for (size_t c = 0; c < k; ++c) {
        for (const P& p : operands[c]) {
            std::vector<std::vector<P>>& lists = units[UnitOf(p, 4)];
            lists.resize(k);
            lists[c].push_back(p);
        }
    }
    std::vector<P> out;
    for (auto& [unit, lists] : units) {
        std::vector<std::vector<bool>> fw(k), bw(k);
        for (size_t c = 0; c < k; ++c) {
            fw[c].assign(lists[c].size(), c == 0);
            bw[c].assign(lists[c].size(), c == k - 1);
        }
        for (size_t c = 1; c < k; ++c)
            for (size_t b = 0; b < lists[c].size(); ++b)
                for (size_t a = 0; a < lists[c - 1].size(); ++a)
                    if (fw[c - 1][a] && Near(ordered, n, k, lists[c - 1][a].word, lists[c][b].word))
                        fw[c][b] = true;
        for (size_t c = k - 1; c-- > 0;)
            for (size_t a = 0; a < lists[c].size(); ++a)
                for (size_t b = 0; b < lists[c + 1].size(); ++b)
                    if (bw[c + 1][b] && Near(ordered, n, k, lists[c][a].word, lists[c + 1][b].word))
                        bw[c][a] = true;
        for (size_t c = 0; c < k; ++c)
            for (size_t i = 0; i < lists[c].size(); ++i)
                if (fw[c][i] && bw[c][i])
                    out.push_back(lists[c][i]);
    }
    return Unique(std::move(out));
}

}  // namespace kvtest::postingsets
