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

// A posting without a field (a stop word's: the word is not indexed, so
// where it stands is not known) stands for every place in its record: it
// lies in every field and sub-unit and is near every word there.
template <class P>
bool Anywhere(const P& p) {
    return p.field == 0xFFFF;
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

// Each operand's postings of one record, and the units (at a level) that
// any operand's placed postings lie in there.
template <class P>
struct RecordShare {
    std::vector<std::vector<P>> placed;  // per operand
    std::vector<P> anywhere;             // per operand: its posting standing anywhere, if any
    std::vector<bool> hasAnywhere;
    std::set<Unit> units;
};

template <class P>
std::map<uint32_t, RecordShare<P>> ByRecord(const std::vector<std::vector<P>>& operands,
                                            int level) {
    std::map<uint32_t, RecordShare<P>> records;
    const size_t k = operands.size();
    for (size_t c = 0; c < k; ++c) {
        for (const P& p : operands[c]) {
            RecordShare<P>& r = records[p.record];
            if (r.placed.empty()) {
                r.placed.resize(k);
                r.anywhere.resize(k);
                r.hasAnywhere.assign(k, false);
            }
            if (Anywhere(p)) {
                r.anywhere[c] = p;
                r.hasAnywhere[c] = true;
            } else {
                r.placed[c].push_back(p);
                r.units.insert(UnitOf(p, level));
            }
        }
    }
    return records;
}

// AND (level 2), FNEAR (3), SNEAR (4): the postings of the units every
// operand has; a posting standing anywhere has every unit of its record.
template <class P>
std::vector<P> Together(const std::vector<std::vector<P>>& operands, int level) {
    std::vector<P> out;
    for (auto& [record, r] : ByRecord(operands, level)) {
        bool matched = false;
        const size_t k = operands.size();
        auto everyOperand = [&](const Unit* u) {
            for (size_t c = 0; c < k; ++c) {
                bool has = r.hasAnywhere[c];
                for (size_t i = 0; !has && u && i < r.placed[c].size(); ++i)
                    has = UnitOf(r.placed[c][i], level) == *u;
                if (!has)
                    return false;
            }
            return true;
        };
        for (const Unit& u : r.units) {
            if (!everyOperand(&u))
                continue;
            matched = true;
            for (size_t c = 0; c < k; ++c)
                for (const P& p : r.placed[c])
                    if (UnitOf(p, level) == u)
                        out.push_back(p);
        }
        if (!matched && everyOperand(nullptr))
            matched = true;  // every operand only anywhere in the record
        if (matched)
            for (size_t c = 0; c < k; ++c)
                if (r.hasAnywhere[c])
                    out.push_back(r.anywhere[c]);
    }
    return Unique(std::move(out));
}

// Whether posting b may follow posting a on a chain of `count` operands
// within n words (ordered: after it; two operands at a distance of 1 to n,
// more from 0 to n). A posting without a word (255) is near nothing; one
// standing anywhere is near everything.
template <class P>
bool Near(bool ordered, uint32_t n, size_t count, const P& pa, const P& pb) {
    if (Anywhere(pa) || Anywhere(pb))
        return true;
    const uint32_t a = pa.word, b = pb.word;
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

// The postings of lists[c] (one sub-unit's, per operand) on a chain
// through every operand in order, each within n words of the one before.
template <class P>
std::vector<P> ChainsIn(const std::vector<std::vector<P>>& lists, bool ordered, uint32_t n) {
    const size_t k = lists.size();
    std::vector<std::vector<bool>> fw(k), bw(k);
    for (size_t c = 0; c < k; ++c) {
        fw[c].assign(lists[c].size(), c == 0);
        bw[c].assign(lists[c].size(), c == k - 1);
    }
    for (size_t c = 1; c < k; ++c)
        for (size_t b = 0; b < lists[c].size(); ++b)
            for (size_t a = 0; a < lists[c - 1].size(); ++a)
                if (fw[c - 1][a] && Near(ordered, n, k, lists[c - 1][a], lists[c][b]))
                    fw[c][b] = true;
    for (size_t c = k - 1; c-- > 0;)
        for (size_t a = 0; a < lists[c].size(); ++a)
            for (size_t b = 0; b < lists[c + 1].size(); ++b)
                if (bw[c + 1][b] && Near(ordered, n, k, lists[c][a], lists[c + 1][b]))
                    bw[c][a] = true;
    std::vector<P> out;
    for (size_t c = 0; c < k; ++c)
        for (size_t i = 0; i < lists[c].size(); ++i)
            if (fw[c][i] && bw[c][i])
                out.push_back(lists[c][i]);
    return out;
}

// WNEAR, WSEQ (ordered): per sub-unit, the postings on a chain through
// every operand in order, each within n words of the one before; a posting
// standing anywhere takes part in every sub-unit of its record.
template <class P>
std::vector<P> Chains(const std::vector<std::vector<P>>& operands, bool ordered, uint32_t n) {
    const size_t k = operands.size();
    std::vector<P> out;
    for (auto& [record, r] : ByRecord(operands, 4)) {
        std::vector<Unit> units(r.units.begin(), r.units.end());
        if (units.empty())
            units.push_back({record, 0xFFFF, 0xFF});  // only postings standing anywhere
        for (const Unit& u : units) {
            std::vector<std::vector<P>> lists(k);
            for (size_t c = 0; c < k; ++c) {
                for (const P& p : r.placed[c])
                    if (UnitOf(p, 4) == u)
                        lists[c].push_back(p);
                if (r.hasAnywhere[c])
                    lists[c].push_back(r.anywhere[c]);
            }
            const std::vector<P> found = ChainsIn(lists, ordered, n);
            out.insert(out.end(), found.begin(), found.end());
        }
    }
    return Unique(std::move(out));
}

}  // namespace kvtest::postingsets
