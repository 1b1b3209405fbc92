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
#include <vector>

#include "core/search/ptree.h"
#include "core/search/tests/search_test_support.h"
#include "tools/testsupport/postingsets.h"
#include "tools/volbuild/volbuild.h"

namespace setest {

namespace postingsets = kvtest::postingsets;

// Evaluates an engine form directly over postings held in memory, giving a list of hits to compare
// with that of the search nodes. The constructor groups the builder's tokens by term; Eval parses
// a form and Node walks its tree, passing the field restriction down to Term and the children's
// hits up to Operator. Where a list would be a record bitmap, Entry replaces the lost detail with
// 0xFFFF and 0xFF, and Level reads those marks back so that Operator can fall to a coarser
// grouping. Evaluation changes none of the members.
class RefEval {
  public:
    // Without `bitmaps` the share is 0, which makes IsBitmap refuse every list. The total is the
    // width of the record range with both ends included.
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
        for (auto& [term, hits] : terms_)
            hits = postingsets::Unique(std::move(hits));
        for (const volbuild::FieldDef& f : spec.fields)
            fieldNumbers_[f.name] = f.number;
    }

    // The postings of an engine form.
    std::vector<Hit> Eval(const std::string& form) {
        PNode_t* tree = PNodeCreate(form.c_str(), 16);
        // A form that can't be parsed gives the same empty result as one without matches.
        if (!tree)
            return {};
        SEParseActivate(tree);
        SEParseCollapse(tree);
        // An empty field set means no restriction.
        std::vector<Hit> out = Node(tree, {});
        SEParseDeActivate(tree);
        SEParseDestroy(tree);
        mmFree(tree);
        return out;
    }

    const std::map<std::string, std::vector<Hit>>& Terms() const { return terms_; }

    bool IsBitmap(const std::vector<Hit>& hits) const {
        // Both thresholds must be met: with a share of 0.5, a minimum of 3 and 10 records in all,
        // a list in 5 records qualifies and one in 4 does not.
        return share_ > 0 && RecordCount(hits) >= minRecords_ &&
               RecordCount(hits) >= share_ * static_cast<double>(total_);
    }

    static u32 RecordCount(const std::vector<Hit>& hits) {
        u32 n = 0;
        // Only neighbours are compared, so a record's hits must stand together: records 1, 1, 3
        // count as 2.
        for (size_t i = 0; i < hits.size(); ++i)
            n += i == 0 || hits[i].record != hits[i - 1].record;
        return n;
    }

  private:
    using Hits = std::vector<Hit>;

    // One index entry's postings as a list delivers them.
    Hits Entry(const Hits& hits, bool inField, u32 field) const {
        // The thresholds apply to the hits passed in. For a single field these are that field's
        // hits alone, so a term can be a bitmap over all fields and still keep full postings in
        // one of them.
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
        // The map is ordered, so the terms sharing a prefix are adjacent and the first that
        // doesn't match ends the scan. A lone "*" leaves an empty prefix, which matches every
        // term.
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
            // Each field's list is a separate index entry, reduced to a bitmap or not by its own
            // size.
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
        return postingsets::Unique(out);
    }

    // The result is on the scale of the operator kinds, since Operator passes it on as one: 2 for
    // record, 3 for field, 4 for sub-unit, 7 for full detail. An empty list lacks nothing and
    // rates 7.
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

    Hits Operator(u32 kind, u32 n, std::vector<Hits> children) {
        if (kind == PN_OR)
            return postingsets::Union(children);
        if (kind == PN_NOT)
            return postingsets::Without(children);
        // Lowering: children whose postings lack detail.
        u32 lowest = 7, lacking = 0;
        for (const Hits& c : children) {
            const u32 l = Level(c);
            if (!c.empty() && l < 7) {
                ++lacking;
                lowest = std::min(lowest, l);
            }
        }
        // The operator asks for finer detail than some child has, so it drops to that child's
        // level.
        if (lacking && lowest < kind) {
            std::vector<Hits> full, rest;
            for (Hits& c : children)
                (c.empty() || Level(c) > lowest ? full : rest).push_back(std::move(c));
            // With two full lists and one of bare records, the full pair is first combined by the
            // original operator and its result then meets the records at level 2. With one full
            // list and one of records there is no pair to keep, and both go straight to the
            // coarser operator.
            if (lacking + 1 < children.size() && full.size() >= 2) {
                rest.push_back(Operator(kind, n, std::move(full)));
            } else {
                rest.insert(rest.end(), full.begin(), full.end());
            }
            return Operator(lowest, n, std::move(rest));
        }
        if (kind == PN_WNEAR || kind == PN_WSEQ)
            return postingsets::Chains(children, kind == PN_WSEQ, n);
        return postingsets::Together(children, kind == PN_AND ? 2 : kind == PN_FNEAR ? 3 : 4);
    }

    Hits Node(PNode_t* node, const std::set<u32>& fields) {
        switch (node->kind) {
            case PN_TERM:
                return Term(PNodeText(node), fields);
            case PN_IN: {
                std::set<u32> inner;
                for (u32 i = 0; i < PNodeEntryCount(node); ++i) {
                    auto it = fieldNumbers_.find(PNodeEntry(node, i));
                    // Nested restrictions intersect: an inner TI,AB under an outer TI leaves TI.
                    // Names the specification doesn't define are skipped.
                    if (it != fieldNumbers_.end() && (fields.empty() || fields.count(it->second)))
                        inner.insert(it->second);
                }
                // Must return here: passed on, the empty set would lift the restriction instead of
                // matching nothing.
                if (inner.empty())
                    return {};
                return Node(PNodeChild(node, 0), inner);
            }
            default: {
                std::vector<Hits> children;
                // Children stay in tree order, which PN_WSEQ depends on.
                for (u32 i = 0; i < SEParseChildCount(node); ++i)
                    children.push_back(Node(PNodeChild(node, i), fields));
                return Operator(node->kind, PNodeDistance(node), std::move(children));
            }
        }
    }

    // Has to be an ordered map, because Term finds prefixes with lower_bound.
    std::map<std::string, Hits> terms_;
    std::map<std::string, u32> fieldNumbers_;
    u32 total_;
    double share_;
    u32 minRecords_;
};

}  // namespace setest
