// A plain evaluation of engine forms over the volume builder's token list,
// to check the search nodes against: every posting of every term kept in
// memory, operators applied by whole groups (record, field, sub-unit).
//
// It knows how the builder writes lists (a list in at least `bitmapShare`
// of the records and in at least `bitmapMinRecords` records is a record
// bitmap in the VXCI layout) and lowers operators over such lists the way
// the nodes do. Terms are exact words or a prefix followed by "*".
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/search/ptree.h"
#include "core/search/tests/search_test_support.h"
#include "tools/volbuild/volbuild.h"

namespace setest {

class RefEval {
  public:
    RefEval(const volbuild::DatabaseFiles& files, const volbuild::DatabaseSpec& spec, bool bitmaps)
        : total_(files.lastRecord - files.firstRecord + 1),
          share_(bitmaps ? spec.index.bitmapShare : 0),
          minRecords_(spec.index.bitmapMinRecords) {
        for (const volbuild::TokenPosting& t : files.tokens) {
            if (t.stopword || t.term.empty())
                continue;
            const Hit h{t.record, t.posting.field, t.posting.sub, t.posting.word};
            terms_[t.term].push_back(h);
        }
        for (auto& [term, hits] : terms_) {
            std::sort(hits.begin(), hits.end());
            hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        }
        for (const volbuild::FieldDef& f : spec.fields)
            fieldNumbers_[f.name] = f.number;
    }

    // The postings of an engine form.
    std::vector<Hit> Eval(const std::string& form) {
        PNode_t* tree = PNodeCreate(form.c_str(), 16);
        if (!tree)
            return {};
        SEParseActivate(tree);
        SEParseCollapse(tree);
        std::vector<Hit> out = Node(tree, {});
        SEParseDeActivate(tree);
        SEParseDestroy(tree);
        mmFree(tree);
        return out;
    }

    const std::map<std::string, std::vector<Hit>>& Terms() const { return terms_; }

    bool IsBitmap(const std::vector<Hit>& hits) const {
        return share_ > 0 && RecordCount(hits) >= minRecords_ &&
               RecordCount(hits) >= share_ * static_cast<double>(total_);
    }

    static u32 RecordCount(const std::vector<Hit>& hits) {
        u32 n = 0;
        for (size_t i = 0; i < hits.size(); ++i)
            n += i == 0 || hits[i].record != hits[i - 1].record;
        return n;
    }

  private:
    using Hits = std::vector<Hit>;

    static Hits Unique(Hits h) {
        std::sort(h.begin(), h.end());
        h.erase(std::unique(h.begin(), h.end()), h.end());
        return h;
    }

    // One index entry's postings as a list delivers them.
    Hits Entry(const Hits& hits, bool inField, u32 field) const {
        if (!IsBitmap(hits))
            return hits;
        Hits out;
        for (const Hit& h : hits) {
            if (out.empty() || out.back().record != h.record)
                out.push_back(inField ? Hit{h.record, field, 0xFF, 0xFF}
                                      : Hit{h.record, 0xFFFF, 0xFF, 0xFF});
        }
        return out;
    }

    Hits Term(const std::string& text, const std::set<u32>& fields) const {
        std::string prefix = text;
        const bool truncated = !prefix.empty() && prefix.back() == '*';
        if (truncated)
            prefix.pop_back();
        Hits out;
        for (auto it = terms_.lower_bound(prefix); it != terms_.end(); ++it) {
            if (it->first.compare(0, prefix.size(), prefix) != 0)
                break;
            if (!truncated && it->first != prefix)
                break;
            if (fields.empty()) {
                Hits e = Entry(it->second, false, 0);
                out.insert(out.end(), e.begin(), e.end());
                continue;
            }
            for (u32 f : fields) {
                Hits inField;
                for (const Hit& h : it->second) {
                    if (h.field == f)
                        inField.push_back(h);
                }
                Hits e = Entry(inField, true, f);
                out.insert(out.end(), e.begin(), e.end());
            }
        }
        return Unique(out);
    }

    static u32 Level(const Hits& h) {
        if (h.empty())
            return 7;
        if (h[0].field == 0xFFFF)
            return 2;
        if (h[0].sub == 0xFF)
            return 3;
        if (h[0].word == 0xFF)
            return 4;
        return 7;
    }

    static std::tuple<u32, u32, u32> Group(const Hit& h, u32 level) {
        return {h.record, level >= 3 ? h.field : 0, level >= 4 ? h.sub : 0};
    }

    // AND, FNEAR, SNEAR: the postings of the groups every child has.
    static Hits Together(const std::vector<Hits>& children, u32 level) {
        std::map<std::tuple<u32, u32, u32>, u32> seen;
        for (size_t c = 0; c < children.size(); ++c) {
            std::set<std::tuple<u32, u32, u32>> groups;
            for (const Hit& h : children[c])
                groups.insert(Group(h, level));
            for (const auto& g : groups)
                ++seen[g];
        }
        Hits out;
        for (const Hits& child : children) {
            for (const Hit& h : child) {
                if (seen[Group(h, level)] == children.size())
                    out.push_back(h);
            }
        }
        return Unique(out);
    }

    static bool Near(u32 kind, u32 n, u32 count, u32 a, u32 b) {
        if (a == 0xFF || b == 0xFF)
            return false;
        const int d = static_cast<int>(b) - static_cast<int>(a);
        const int dn = static_cast<int>(n);
        if (kind == PN_WNEAR)
            return d >= -dn && d <= dn;
        if (count == 2 && dn > 0)
            return d >= 1 && d <= dn;
        return d >= 0 && d <= dn;
    }

    // WNEAR, WSEQ: per sub-unit, the postings on some chain of neighbours.
    static Hits Chains(const std::vector<Hits>& children, u32 kind, u32 n) {
        const size_t k = children.size();
        std::map<std::tuple<u32, u32, u32>, std::vector<Hits>> units;
        for (size_t c = 0; c < k; ++c) {
            for (const Hit& h : children[c]) {
                auto& v = units[Group(h, 4)];
                v.resize(k);
                v[c].push_back(h);
            }
        }
        Hits out;
        for (auto& [unit, lists] : units) {
            std::vector<std::vector<bool>> fw(k), bw(k);
            for (size_t c = 0; c < k; ++c) {
                fw[c].assign(lists[c].size(), c == 0);
                bw[c].assign(lists[c].size(), c == k - 1);
            }
            for (size_t c = 1; c < k; ++c)
                for (size_t b = 0; b < lists[c].size(); ++b)
                    for (size_t a = 0; a < lists[c - 1].size(); ++a)
                        if (fw[c - 1][a] && Near(kind, n, static_cast<u32>(k), lists[c - 1][a].word,
                                                 lists[c][b].word))
                            fw[c][b] = true;
            for (size_t c = k - 1; c-- > 0;)
                for (size_t a = 0; a < lists[c].size(); ++a)
                    for (size_t b = 0; b < lists[c + 1].size(); ++b)
                        if (bw[c + 1][b] && Near(kind, n, static_cast<u32>(k), lists[c][a].word,
                                                 lists[c + 1][b].word))
                            bw[c][a] = true;
            for (size_t c = 0; c < k; ++c)
                for (size_t i = 0; i < lists[c].size(); ++i)
                    if (fw[c][i] && bw[c][i])
                        out.push_back(lists[c][i]);
        }
        return Unique(out);
    }

    Hits Operator(u32 kind, u32 n, std::vector<Hits> children) {
        if (kind == PN_OR) {
            Hits out;
            for (const Hits& c : children)
                out.insert(out.end(), c.begin(), c.end());
            return Unique(out);
        }
        if (kind == PN_NOT) {
            std::set<u32> excluded;
            for (size_t c = 1; c < children.size(); ++c)
                for (const Hit& h : children[c])
                    excluded.insert(h.record);
            Hits out;
            for (const Hit& h : children[0])
                if (!excluded.count(h.record))
                    out.push_back(h);
            return out;
        }
        // Lowering: children whose postings lack detail.
        u32 lowest = 7, lacking = 0;
        for (const Hits& c : children) {
            const u32 l = Level(c);
            if (!c.empty() && l < 7) {
                ++lacking;
                lowest = std::min(lowest, l);
            }
        }
        if (lacking && lowest < kind) {
            std::vector<Hits> full, rest;
            for (Hits& c : children)
                (c.empty() || Level(c) > lowest ? full : rest).push_back(std::move(c));
            if (lacking + 1 < children.size() && full.size() >= 2) {
                rest.push_back(Operator(kind, n, std::move(full)));
            } else {
                rest.insert(rest.end(), full.begin(), full.end());
            }
            return Operator(lowest, n, std::move(rest));
        }
        if (kind == PN_WNEAR || kind == PN_WSEQ)
            return Chains(children, kind, n);
        return Together(children, kind == PN_AND ? 2 : kind == PN_FNEAR ? 3 : 4);
    }

    Hits Node(PNode_t* node, const std::set<u32>& fields) {
        switch (node->kind) {
            case PN_TERM:
                return Term(PNodeText(node), fields);
            case PN_IN: {
                std::set<u32> inner;
                for (u32 i = 0; i < PNodeEntryCount(node); ++i) {
                    auto it = fieldNumbers_.find(PNodeEntry(node, i));
                    if (it != fieldNumbers_.end() && (fields.empty() || fields.count(it->second)))
                        inner.insert(it->second);
                }
                if (inner.empty())
                    return {};
                return Node(PNodeChild(node, 0), inner);
            }
            default: {
                std::vector<Hits> children;
                for (u32 i = 0; i < SEParseChildCount(node); ++i)
                    children.push_back(Node(PNodeChild(node, i), fields));
                return Operator(node->kind, PNodeDistance(node), std::move(children));
            }
        }
    }

    std::map<std::string, Hits> terms_;
    std::map<std::string, u32> fieldNumbers_;
    u32 total_;
    double share_;
    u32 minRecords_;
};

}  // namespace setest
