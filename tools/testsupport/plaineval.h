// A plain evaluation of search statements over the volume builder's token
// lists: what a database built from those records holds, to check every
// engine against. It shares no code with the engine: statements are read by
// a parser of its own, every word's position is kept in memory and each
// operator is applied by brute force (postingsets.h, which the search
// tests' RefEval shares).
//
// Statements are engine form: "WORD", "PREFIX*", PHRASE("w1 w2 ..."),
// AND/OR/NOT/FNEAR/SNEAR(a,b,...), WNEAR/WSEQ(n,a,b,...), IN(a,"F1",...),
// RECORDS(a,"from:to",...). The meaning, at full precision:
//   a word          every posting of the term
//   a stop word     every record, standing anywhere in it (it is not
//                   indexed, so where it stands is not known); nothing
//                   under an IN that names one field with an index of its
//                   own (the word is looked up in that index alone); a
//                   truncation never takes one in. A word is one where the
//                   index holds no entry of it and it is listed: among the
//                   stopwords of the first field an IN names (when that
//                   field has a list of its own), else among those of all
//                   fields. A listed word that the index holds (listed for
//                   one field and indexed in another, or listed after the
//                   index was built) is a word like any other: its
//                   postings, also where it has one posting, kept in
//                   its dictionary entry, and an IN names none of its
//                   fields.
//   AND, FNEAR,     the postings of the records (fields, sentences) every
//   SNEAR           operand has a posting in
//   WNEAR(n), WSEQ  within a sentence, the postings on a chain of operands
//                   each within n words of the one before (WSEQ: after it;
//                   two operands at a distance of 1 to n, more from 0 to n)
//   PHRASE          its words within one word of each other, either way
//                   round, one field at a time; three words or more as
//                   nested WNEARs (a b c: WNEAR(2,WNEAR(1,a,b),c)), a stop
//                   word inside the innermost (a the b: WNEAR(1,a,the,b))
//   IN              its operand with only the postings in the named fields
//   NOT(a,b,...)    a's postings in records none of the others has
//   RECORDS         its operand's postings in the record ranges
// A proximity operator whose operand starts standing anywhere (a stop word,
// or an operator over one) cannot place it: it keeps its operator over the
// others, when two or more are left, and takes that operand as AND does
// (WNEAR(1,a,the,b) is AND(the,WNEAR(1,a,b))). A statement made of stop
// words alone (every operand of every operator one) counts nothing. Nested
// operators are first read as the engine collapses them (Collapsed).
// Bounds give, beside these postings, what a search that broadens proximity
// (lists kept without word positions) may answer: each operator bounded
// from below and above by sets of records. A word is exact; a proximity
// operator (and a phrase) finds at least its exact matches over its
// operands' lower bounds and at most the records its operands' upper bounds
// share (read as AND); AND, OR and RECORDS combine lower bounds with lower,
// upper with upper; NOT(a,b) runs from a's lower bound without the records
// of b's upper to a's upper without those of b's lower.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tools/testsupport/postingsets.h"
#include "tools/volbuild/volbuild.h"

namespace kvtest {

struct PlainForm {
    enum Kind { kWord, kPhrase, kAnd, kOr, kNot, kFNear, kSNear, kWNear, kWSeq, kIn, kRecords };
    Kind kind = kWord;
    uint32_t distance = 0;            // WNEAR, WSEQ
    std::string text;                 // a word or a phrase
    std::vector<std::string> names;   // IN: fields; RECORDS: "from:to"
    std::vector<PlainForm> operands;  // operators
};

namespace plaineval {

inline const char* KindName(PlainForm::Kind k) {
    static const char* const names[] = {"",       "PHRASE(", "AND(",  "OR(", "NOT(",    "FNEAR(",
                                        "SNEAR(", "WNEAR(",  "WSEQ(", "IN(", "RECORDS("};
    return names[k];
}

// Reads engine form; false on anything it does not know.
class FormReader {
  public:
    explicit FormReader(const std::string& s) : s_(s) {}
    bool Read(PlainForm* out) { return Form(out) && at_ == s_.size(); }

  private:
    bool Quoted(std::string* out) {
        if (at_ >= s_.size() || s_[at_] != '"')
            return false;
        const size_t end = s_.find('"', at_ + 1);
        if (end == std::string::npos)
            return false;
        *out = s_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        return true;
    }
    bool Comma() { return at_ < s_.size() && s_[at_] == ',' && ++at_; }
    bool Form(PlainForm* out) {
        if (at_ < s_.size() && s_[at_] == '"') {
            out->kind = PlainForm::kWord;
            return Quoted(&out->text);
        }
        for (int k = PlainForm::kPhrase; k <= PlainForm::kRecords; ++k) {
            const std::string name = KindName(static_cast<PlainForm::Kind>(k));
            if (s_.compare(at_, name.size(), name) != 0)
                continue;
            at_ += name.size();
            out->kind = static_cast<PlainForm::Kind>(k);
            return Operands(out);
        }
        return false;
    }
    bool Operands(PlainForm* out) {
        if (out->kind == PlainForm::kPhrase)
            return Quoted(&out->text) && Close();
        if (out->kind == PlainForm::kWNear || out->kind == PlainForm::kWSeq) {
            size_t used = 0;
            out->distance = static_cast<uint32_t>(std::stoul(s_.substr(at_), &used));
            at_ += used;
            if (!Comma())
                return false;
        }
        do {
            if ((out->kind == PlainForm::kIn || out->kind == PlainForm::kRecords) &&
                !out->operands.empty()) {
                std::string name;
                if (!Quoted(&name))
                    return false;
                out->names.push_back(name);
                continue;
            }
            out->operands.emplace_back();
            if (!Form(&out->operands.back()))
                return false;
        } while (Comma());
        return Close() && !out->operands.empty();
    }
    bool Close() { return at_ < s_.size() && s_[at_] == ')' && ++at_; }

    const std::string& s_;
    size_t at_ = 0;
};

}  // namespace plaineval

// Engine form of a statement.
inline std::string EngineForm(const PlainForm& f) {
    if (f.kind == PlainForm::kWord)
        return "\"" + f.text + "\"";
    std::string out = plaineval::KindName(f.kind);
    if (f.kind == PlainForm::kPhrase)
        return out + "\"" + f.text + "\")";
    if (f.kind == PlainForm::kWNear || f.kind == PlainForm::kWSeq)
        out += std::to_string(f.distance) + ",";
    for (size_t i = 0; i < f.operands.size(); ++i)
        out += (i ? "," : "") + EngineForm(f.operands[i]);
    for (const std::string& n : f.names)
        out += ",\"" + n + "\"";
    return out + ")";
}

inline bool ReadEngineForm(const std::string& text, PlainForm* out) {
    *out = PlainForm{};
    return plaineval::FormReader(text).Read(out);
}

// One database's words, evaluated.
class PlainEvaluator {
  public:
    struct Posting {
        uint32_t record, field, sub, word;
        auto Tie() const { return std::tie(record, field, sub, word); }
        bool operator<(const Posting& o) const { return Tie() < o.Tie(); }
        bool operator==(const Posting& o) const { return Tie() == o.Tie(); }
    };
    using Postings = std::vector<Posting>;

    PlainEvaluator(const volbuild::DatabaseFiles& files, const volbuild::DatabaseSpec& spec) {
        if (!files.recordNumbers.empty()) {
            first_ = *std::min_element(files.recordNumbers.begin(), files.recordNumbers.end());
            last_ = *std::max_element(files.recordNumbers.begin(), files.recordNumbers.end());
        }
        for (const volbuild::TokenPosting& t : files.tokens) {
            if (t.term.empty())
                continue;
            const Posting p{t.record, t.posting.field, t.posting.sub, t.posting.word};
            if (!t.stopword)
                terms_[t.term].push_back(p);
        }
        for (auto& [term, postings] : terms_)
            postings = postingsets::Unique(std::move(postings));
        for (const volbuild::FieldDef& f : spec.fields) {
            fields_[f.name] = f.number;
            if (f.ownIndex && !f.fullText)
                ownIndex_.insert(f.number);
        }
        for (const std::string& s : spec.stopwords)
            stopwords_.insert(Upper(s));
        for (const std::string& s : spec.indexedStopwords)
            stopwords_.insert(Upper(s));
        for (const auto& [field, words] : spec.fieldStopwords)
            for (const std::string& w : words)
                fieldStopwords_[Upper(field)].insert(Upper(w));
    }

    using Records_t = std::vector<uint32_t>;  // record numbers, ascending

    // A statement's postings, and the records a search that may broaden
    // proximity finds at least (`low`) and at most (`high`).
    struct Bounds {
        Postings exact;
        Records_t low, high;
    };

    // The postings of a statement.
    Postings Eval(const PlainForm& f) const { return Bound(f).exact; }

    Bounds Bound(const PlainForm& f) const {
        const PlainForm g = Collapsed(f);
        if (Empty(g))
            return {};
        Value v = Node(g, Scope{});
        return {std::move(v.exact), Records(v.low), std::move(v.high)};
    }

    // The statement as the engine reads it: an operator's operand of the
    // same kind gives it its own operands (never under NOT or WSEQ; WNEAR
    // only at the same distance), repeated operands of OR, AND, FNEAR and
    // SNEAR go, and an operator left with one operand is that operand. With
    // a stop word this is part of the meaning: FNEAR(a,FNEAR("OF",b)) is
    // FNEAR(a,"OF",b), which places a beside b.
    static PlainForm Collapsed(const PlainForm& f) {
        PlainForm out = f;
        out.operands.clear();
        const bool operators = f.kind != PlainForm::kWord && f.kind != PlainForm::kPhrase &&
                               f.kind != PlainForm::kIn && f.kind != PlainForm::kRecords;
        for (const PlainForm& o : f.operands) {
            PlainForm c = Collapsed(o);
            const bool splice = operators && f.kind != PlainForm::kNot &&
                                f.kind != PlainForm::kWSeq && c.kind == f.kind &&
                                (f.kind != PlainForm::kWNear || c.distance == f.distance);
            if (!splice) {
                out.operands.push_back(std::move(c));
                continue;
            }
            for (PlainForm& g : c.operands)
                out.operands.push_back(std::move(g));
        }
        if (!operators)
            return out;
        if (f.kind == PlainForm::kOr || f.kind == PlainForm::kAnd || f.kind == PlainForm::kFNear ||
            f.kind == PlainForm::kSNear) {
            std::vector<PlainForm> kept;
            for (PlainForm& o : out.operands) {
                bool repeat = false;
                for (const PlainForm& k : kept)
                    repeat = repeat || Upper(EngineForm(k)) == Upper(EngineForm(o));
                if (!repeat)
                    kept.push_back(std::move(o));
            }
            out.operands = std::move(kept);
        }
        if (out.operands.size() == 1)
            return out.operands[0];
        return out;
    }

    // Whether the statement is made of stop words alone.
    bool Empty(const PlainForm& f) const { return Empty(f, Scope{}); }

    // Whether the word is a stop word where it stands (see the top).
    bool StopHere(const std::string& word, const std::string& firstField) const {
        const std::string w = Upper(word);
        if (terms_.count(w))
            return false;
        auto own = fieldStopwords_.find(Upper(firstField));
        return (own != fieldStopwords_.end() && own->second.count(w)) || IsStopword(w);
    }

    static std::vector<uint32_t> Records(const Postings& postings) {
        std::vector<uint32_t> out;
        for (const Posting& p : postings) {
            if (out.empty() || out.back() != p.record)
                out.push_back(p.record);
        }
        return out;
    }

    // Terms (index form) with their postings, for statement generators.
    const std::map<std::string, Postings>& Terms() const { return terms_; }
    const std::map<std::string, uint32_t>& Fields() const { return fields_; }
    // Listed among the stopwords of all fields (what a phrase is built by).
    bool IsStopword(const std::string& w) const { return stopwords_.count(w) != 0; }

  private:
    using Fields_t = std::set<uint32_t>;

    // A node's evaluation: its exact postings, those a broadening search
    // finds all the same (the exact ones but in records a NOT below may
    // exclude for a broadened match) and the records it may find at most.
    struct Value {
        Postings exact, low;
        Records_t high;
    };

    // A node that no broadening reaches: exact throughout.
    static Value Exact(Postings p) {
        Value v;
        v.high = Records(p);
        v.low = p;
        v.exact = std::move(p);
        return v;
    }

    static Records_t Shared(const std::vector<Value>& operands) {
        Records_t out = operands[0].high;
        for (size_t i = 1; i < operands.size(); ++i) {
            Records_t both;
            std::set_intersection(out.begin(), out.end(), operands[i].high.begin(),
                                  operands[i].high.end(), std::back_inserter(both));
            out = std::move(both);
        }
        return out;
    }

    // Where an operand is evaluated: the fields an IN limits it to (none:
    // every field), the first field that IN names, and whether a stop word
    // is one there (see FindsStopwords).
    struct Scope {
        Fields_t fields;
        std::string first;
        bool stops = true;
    };

    bool Empty(const PlainForm& f, const Scope& scope) const {
        switch (f.kind) {
            case PlainForm::kWord:
                return scope.stops && StopHere(f.text, scope.first);
            case PlainForm::kPhrase: {
                for (const std::string& w : PhraseWords(f.text))
                    if (!scope.stops || !StopHere(w, scope.first))
                        return false;
                return true;
            }
            case PlainForm::kRecords:
                return false;
            case PlainForm::kIn:
                return Empty(f.operands[0], InScope(f, scope));
            default:
                for (const PlainForm& o : f.operands)
                    if (!Empty(o, scope))
                        return false;
                return true;
        }
    }

    // The scope inside an IN.
    Scope InScope(const PlainForm& in, const Scope& outer) const {
        Scope inner;
        for (const std::string& name : in.names) {
            auto it = fields_.find(Upper(name));
            if (it != fields_.end() && (outer.fields.empty() || outer.fields.count(it->second)))
                inner.fields.insert(it->second);
        }
        inner.first = in.names.empty() ? std::string() : Upper(in.names[0]);
        inner.stops = FindsStopwords(in.names);
        return inner;
    }

    static std::string Upper(std::string s) {
        for (char& c : s)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return s;
    }

    // Whether a stop word under IN with these fields is one: not when they
    // name a single field with an index of its own (its words are looked
    // up there alone, and a word it does not hold finds nothing).
    bool FindsStopwords(const std::vector<std::string>& names) const {
        std::set<uint32_t> named;
        for (const std::string& name : names) {
            auto it = fields_.find(Upper(name));
            if (it != fields_.end())
                named.insert(it->second);
        }
        return named.size() != 1 || !ownIndex_.count(*named.begin());
    }

    Postings Word(const std::string& word, const Scope& scope) const {
        const Fields_t& fields = scope.fields;
        std::string prefix = Upper(word);
        const bool truncated = !prefix.empty() && prefix.back() == '*';
        if (truncated)
            prefix.pop_back();
        else if (StopHere(prefix, scope.first))
            return scope.stops ? EveryRecord() : Postings{};
        Postings out;
        for (auto it = terms_.lower_bound(prefix); it != terms_.end(); ++it) {
            if (it->first.compare(0, prefix.size(), prefix) != 0 ||
                (!truncated && it->first != prefix))
                break;
            for (const Posting& p : it->second) {
                if (fields.empty() || fields.count(p.field))
                    out.push_back(p);
            }
        }
        return postingsets::Unique(out);
    }

    // Every record, standing anywhere in it: a stop word.
    Postings EveryRecord() const {
        Postings out;
        for (uint64_t r = first_; r <= last_ && last_ != 0; ++r)
            out.push_back({static_cast<uint32_t>(r), 0xFFFF, 0xFF, 0xFF});
        return out;
    }

    static std::vector<std::string> PhraseWords(const std::string& text) {
        std::vector<std::string> words;
        std::string w;
        for (char c : text + " ") {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                w += c;
            } else if (!w.empty()) {
                words.push_back(Upper(w));
                w.clear();
            }
        }
        return words;
    }

    static PlainForm Near(uint32_t distance, std::vector<PlainForm> operands) {
        PlainForm f;
        f.kind = PlainForm::kWNear;
        f.distance = distance;
        f.operands = std::move(operands);
        return f;
    }

    // A phrase's operators: k words, s of them stop words, m = k - s - 1
    // nested WNEARs of distances m ... 1 (one WNEAR(1) when m is 0); each
    // word but the first and last that is not a stop word closes the
    // innermost while more than one is open, so stop words stay inside.
    PlainForm PhraseForm(const std::vector<std::string>& words) const {
        std::vector<PlainForm> terms;
        size_t stops = 0;
        for (const std::string& w : words) {
            terms.emplace_back();
            terms.back().text = w;
            stops += IsStopword(w);
        }
        const size_t k = words.size();
        size_t open = stops + 1 >= k ? 1 : k - stops - 1;
        std::vector<PlainForm> innermost = {terms[0]};
        for (size_t i = 1; i < k; ++i) {
            innermost.push_back(terms[i]);
            if (i + 1 < k && !IsStopword(words[i]) && open > 1) {
                PlainForm closed = Near(1, std::move(innermost));
                innermost = {std::move(closed)};
                --open;
            }
        }
        // Distances: the innermost is 1, each enclosing one more.
        PlainForm f = Near(1, std::move(innermost));
        std::vector<PlainForm*> chain;
        for (PlainForm* g = &f; g->kind == PlainForm::kWNear;) {
            chain.push_back(g);
            if (g->operands.empty() || g->operands[0].kind != PlainForm::kWNear)
                break;
            g = &g->operands[0];
        }
        for (size_t i = 0; i < chain.size(); ++i)
            chain[i]->distance = static_cast<uint32_t>(chain.size() - i);
        return f;
    }

    // A phrase: in each field searched, its operators over that field
    // (under an IN, each field's operators under an IN of that field).
    Value Phrase(const std::string& text, const Scope& scope) const {
        const std::vector<std::string> words = PhraseWords(text);
        Fields_t searched = scope.fields;
        if (searched.empty()) {
            for (const auto& [name, number] : fields_)
                searched.insert(number);
        }
        if (words.size() == 1)
            return Exact(Word(words[0], Scope{searched, scope.first, scope.stops}));
        const PlainForm form = PhraseForm(words);
        Postings out;
        for (uint32_t field : searched) {
            const std::string first = scope.fields.empty() ? std::string() : FieldName(field);
            const Postings found = Node(form, Scope{{field}, first, scope.stops}).exact;
            out.insert(out.end(), found.begin(), found.end());
        }
        Value v = Exact(postingsets::Unique(out));
        // Broadened, lists without positions lose the field as well: the
        // words anywhere in the fields searched.
        std::vector<Postings> each;
        for (const std::string& word : words)
            each.push_back(Word(word, Scope{searched, scope.first, scope.stops}));
        v.high = Records(postingsets::Together(each, 2));
        return v;
    }

    // A proximity operator over operands some of which start standing
    // anywhere: those are taken as AND takes them, the operator is kept
    // over the others when two or more are left.
    Postings Proximity(const PlainForm& f, const std::vector<Postings>& operands) const {
        auto exact = [&](const std::vector<Postings>& o) {
            switch (f.kind) {
                case PlainForm::kFNear:
                    return postingsets::Together(o, 3);
                case PlainForm::kSNear:
                    return postingsets::Together(o, 4);
                default:
                    return postingsets::Chains(o, f.kind == PlainForm::kWSeq, f.distance);
            }
        };
        std::vector<Postings> anywhere, placed;
        for (const Postings& o : operands) {
            if (!o.empty() && postingsets::Anywhere(o.front()))
                anywhere.push_back(o);
            else if (!o.empty())
                placed.push_back(o);
        }
        if (anywhere.empty() || placed.size() + anywhere.size() < operands.size())
            return exact(operands);  // nothing to lower, or an operand finds nothing
        if (placed.size() >= 2) {
            anywhere.push_back(exact(placed));
            return postingsets::Together(anywhere, 2);
        }
        return postingsets::Together(operands, 2);
    }

    static bool InRanges(uint32_t record, const std::vector<std::string>& ranges) {
        for (const std::string& r : ranges) {
            const size_t colon = r.find(':');
            const std::string from = colon == std::string::npos ? r : r.substr(0, colon);
            const std::string to = colon == std::string::npos ? r : r.substr(colon + 1);
            const uint32_t lo = from.empty() ? 0 : static_cast<uint32_t>(std::stoul(from));
            const uint32_t hi = to.empty() ? 0xFFFFFFFF : static_cast<uint32_t>(std::stoul(to));
            if (record >= lo && record <= hi)
                return true;
        }
        return false;
    }

    std::string FieldName(uint32_t number) const {
        for (const auto& [name, n] : fields_)
            if (n == number)
                return name;
        return {};
    }

    Value Node(const PlainForm& f, const Scope& scope) const {
        switch (f.kind) {
            case PlainForm::kWord:
                return Exact(Word(f.text, scope));
            case PlainForm::kPhrase:
                return Phrase(f.text, scope);
            case PlainForm::kIn: {
                const Scope inner = InScope(f, scope);
                return inner.fields.empty() ? Value{} : Node(f.operands[0], inner);
            }
            case PlainForm::kRecords: {
                Value v = Node(f.operands[0], scope);
                const auto outside = [&](uint32_t record) { return !InRanges(record, f.names); };
                const auto postingOutside = [&](const Posting& p) { return outside(p.record); };
                std::erase_if(v.exact, postingOutside);
                std::erase_if(v.low, postingOutside);
                std::erase_if(v.high, outside);
                return v;
            }
            default:
                break;
        }
        std::vector<Value> operands;
        for (const PlainForm& o : f.operands)
            operands.push_back(Node(o, scope));
        const auto part = [&](Postings Value::*which) {
            std::vector<Postings> out;
            for (Value& o : operands)
                out.push_back(std::move(o.*which));
            return out;
        };
        Value v;
        switch (f.kind) {
            case PlainForm::kOr: {
                for (const Value& o : operands)
                    v.high.insert(v.high.end(), o.high.begin(), o.high.end());
                v.high = postingsets::Unique(std::move(v.high));
                v.exact = postingsets::Union(part(&Value::exact));
                v.low = postingsets::Union(part(&Value::low));
                return v;
            }
            case PlainForm::kNot: {
                std::set<uint32_t> mayExclude, excludes;
                for (size_t i = 1; i < operands.size(); ++i) {
                    mayExclude.insert(operands[i].high.begin(), operands[i].high.end());
                    for (const Posting& p : operands[i].low)
                        excludes.insert(p.record);
                }
                for (uint32_t r : operands[0].high)
                    if (!excludes.count(r))
                        v.high.push_back(r);
                for (const Posting& p : operands[0].low)
                    if (!mayExclude.count(p.record))
                        v.low.push_back(p);
                v.exact = postingsets::Without(part(&Value::exact));
                return v;
            }
            case PlainForm::kAnd:
                v.high = Shared(operands);
                v.exact = postingsets::Together(part(&Value::exact), 2);
                v.low = postingsets::Together(part(&Value::low), 2);
                return v;
            default:
                // Broadened, proximity is read as AND over whole records.
                v.high = Shared(operands);
                v.exact = Proximity(f, part(&Value::exact));
                v.low = Proximity(f, part(&Value::low));
                return v;
        }
    }

    std::map<std::string, Postings> terms_;
    std::map<std::string, uint32_t> fields_;
    std::set<std::string> stopwords_;                              // listed for all fields
    std::map<std::string, std::set<std::string>> fieldStopwords_;  // field name -> words
    std::set<uint32_t> ownIndex_;    // fields with an index of their own
    uint32_t first_ = 0, last_ = 0;  // the record numbers every record runs over
};

}  // namespace kvtest
