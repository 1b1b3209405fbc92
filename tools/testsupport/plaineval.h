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
//   a word          every posting of the term (stop words are not indexed)
//   AND, FNEAR,     the postings of the records (fields, sentences) every
//   SNEAR           operand has a posting in
//   WNEAR(n), WSEQ  within a sentence, the postings on a chain of operands
//                   each within n words of the one before (WSEQ: after it;
//                   two operands at a distance of 1 to n, more from 0 to n)
//   PHRASE          its words within one word of each other, either way
//                   round, one field at a time; three words or more as
//                   nested WNEARs (a b c: WNEAR(2,WNEAR(1,a,b),c))
//   IN              its operand with only the postings in the named fields
//   NOT(a,b,...)    a's postings in records none of the others has
//   RECORDS         its operand's postings in the record ranges
// `loose` gives the same with every proximity operator (and phrase) read as
// AND over whole records: what a search that broadens proximity (lists
// without positions) may find at most. Stop words are left to the caller:
// the engine reads them as every record, in ways this does not model.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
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
        for (const volbuild::TokenPosting& t : files.tokens) {
            if (t.term.empty())
                continue;
            const Posting p{t.record, t.posting.field, t.posting.sub, t.posting.word};
            if (t.stopword) {
                stopwords_.insert(t.term);
                continue;
            }
            terms_[t.term].push_back(p);
        }
        for (auto& [term, postings] : terms_)
            postings = postingsets::Unique(std::move(postings));
        for (const volbuild::FieldDef& f : spec.fields)
            fields_[f.name] = f.number;
        for (const std::string& s : spec.stopwords)
            stopwords_.insert(s);
    }

    // The postings of a statement; `loose` reads proximity as AND.
    Postings Eval(const PlainForm& f, bool loose = false) const { return Node(f, {}, loose); }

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
    bool IsStopword(const std::string& w) const { return stopwords_.count(w) != 0; }

  private:
    using Fields_t = std::set<uint32_t>;

    static std::string Upper(std::string s) {
        for (char& c : s)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return s;
    }

    Postings Word(const std::string& word, const Fields_t& fields) const {
        std::string prefix = Upper(word);
        const bool truncated = !prefix.empty() && prefix.back() == '*';
        if (truncated)
            prefix.pop_back();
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

    // A phrase: in each field searched, its words within one word of each
    // other (nested for three words or more); a stop word keeps its place.
    Postings Phrase(const std::string& text, const Fields_t& fields, bool loose) const {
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
        Fields_t searched = fields;
        if (searched.empty()) {
            for (const auto& [name, number] : fields_)
                searched.insert(number);
        }
        if (loose) {
            // Lists without positions lose the field as well: the words
            // anywhere in the fields searched.
            std::vector<Postings> operands;
            for (const std::string& word : words)
                operands.push_back(Word(word, searched));
            return postingsets::Together(operands, 2);
        }
        Postings out;
        for (uint32_t field : searched) {
            const Fields_t one = {field};
            std::vector<Postings> operands;
            for (const std::string& word : words)
                operands.push_back(Word(word, one));
            Postings found;
            if (operands.size() == 1) {
                found = operands[0];
            } else {
                size_t stops = 0;
                for (const std::string& word : words)
                    stops += IsStopword(word);
                const size_t k = words.size();
                const size_t nested = stops + 1 >= k ? 0 : k - stops - 1;
                if (nested <= 1 || stops > 0) {
                    found = postingsets::Chains(operands, false, 1);
                } else {
                    // WNEAR(m,WNEAR(m-1,...WNEAR(1,w1,w2),w3)...,wk)
                    found = postingsets::Chains<Posting>({operands[0], operands[1]}, false, 1);
                    for (size_t i = 2; i < k; ++i)
                        found = postingsets::Chains<Posting>({found, operands[i]}, false,
                                                             static_cast<uint32_t>(i));
                }
            }
            out.insert(out.end(), found.begin(), found.end());
        }
        return postingsets::Unique(out);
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

    Postings Node(const PlainForm& f, const Fields_t& fields, bool loose) const {
        switch (f.kind) {
            case PlainForm::kWord:
                return Word(f.text, fields);
            case PlainForm::kPhrase:
                return Phrase(f.text, fields, loose);
            case PlainForm::kIn: {
                Fields_t inner;
                for (const std::string& name : f.names) {
                    auto it = fields_.find(Upper(name));
                    if (it != fields_.end() && (fields.empty() || fields.count(it->second)))
                        inner.insert(it->second);
                }
                return inner.empty() ? Postings{} : Node(f.operands[0], inner, loose);
            }
            case PlainForm::kRecords: {
                Postings out;
                for (const Posting& p : Node(f.operands[0], fields, loose)) {
                    if (InRanges(p.record, f.names))
                        out.push_back(p);
                }
                return out;
            }
            default:
                break;
        }
        std::vector<Postings> operands;
        for (const PlainForm& o : f.operands)
            operands.push_back(Node(o, fields, loose));
        switch (f.kind) {
            case PlainForm::kOr:
                return postingsets::Union(operands);
            case PlainForm::kNot:
                return postingsets::Without(operands);
            case PlainForm::kAnd:
                return postingsets::Together(operands, 2);
            case PlainForm::kFNear:
                return postingsets::Together(operands, loose ? 2 : 3);
            case PlainForm::kSNear:
                return postingsets::Together(operands, loose ? 2 : 4);
            default:
                return loose
                           ? postingsets::Together(operands, 2)
                           : postingsets::Chains(operands, f.kind == PlainForm::kWSeq, f.distance);
        }
    }

    std::map<std::string, Postings> terms_;
    std::map<std::string, uint32_t> fields_;
    std::set<std::string> stopwords_;
};

}  // namespace kvtest
