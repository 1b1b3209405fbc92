// The fake server's databases: index and searches derived from records.
#include "tools/fakeneb/fakedb.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "tools/fakeneb/wire.h"

namespace fakeneb {

namespace {

// An empty list, or one of commas alone, gives an empty vector, which the callers read as no
// restriction on fields. Blanks are kept as part of a name: "ti,,ab" gives TI and AB, but "ti, ab"
// gives TI and " AB".
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty())
            out.push_back(Upper(part));
    return out;
}

}  // namespace

// Gathers letters and digits in one pass and lets any other byte end the word. "Red fox. Big"
// gives RED at {1, 1}, FOX at {1, 2} and BIG at {2, 1}.
std::vector<std::pair<std::string, std::pair<int, int>>> SplitWords(const std::string& text) {
    std::vector<std::pair<std::string, std::pair<int, int>>> out;
    int sentence = 1, word = 0;
    std::string current;
    auto flush = [&]() {
        if (!current.empty())
            out.push_back({Upper(current), {sentence, ++word}});
        current.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // isalnum is undefined for negative values, which a plain char above 127 can have.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c)) {
            current.push_back(static_cast<char>(c));
            continue;
        }
        // Must come before the sentence test, so that the word ending at the period still gets the
        // old sentence number.
        flush();
        // A period without a blank after it only separates words: "3.5" is 3 and 5 in the same
        // sentence.
        if (c == '.' && i + 1 < text.size() && text[i + 1] == ' ') {
            ++sentence;
            word = 0;
        }
    }
    // Stores a word that runs to the very end of the text.
    flush();
    return out;
}

// Consumes the pattern from the left by recursion and must use up the whole text: "AB" does not
// match "ABC". Case counts, so callers pass both in upper case.
bool Matches(const std::string& pattern, const std::string& text) {
    if (pattern.empty())
        return text.empty();
    if (pattern[0] == '*') {
        // Skipping the whole text is tried too, which lets "AB*" match "AB".
        for (size_t skip = 0; skip <= text.size(); ++skip)
            if (Matches(pattern.substr(1), text.substr(skip)))
                return true;
        return false;
    }
    if (text.empty())
        return false;
    if (pattern[0] != '?' && pattern[0] != text[0])
        return false;
    return Matches(pattern.substr(1), text.substr(1));
}

bool FakeDatabase::IsStopword(const std::string& word) const {
    return std::find(stopwords.begin(), stopwords.end(), word) != stopwords.end();
}

// Numbering restarts with each field text. In "The red fox" with THE as a stopword, the first key
// is empty and RED still stands at word 2. Stopwords must be stored in upper case to be
// recognised.
std::vector<std::pair<std::string, WordAt>> FakeDatabase::Words(int record) const {
    std::vector<std::pair<std::string, WordAt>> out;
    if (record < 1 || record > static_cast<int>(records.size()))
        return out;
    for (const FieldText& f : records[static_cast<size_t>(record - 1)])
        for (const auto& w : SplitWords(f.text))
            out.push_back({IsStopword(w.first) ? "" : w.first,
                           WordAt{record, f.name, w.second.first, w.second.second}});
    return out;
}

// Results stay in cache_ and nothing here drops them, so records, stopwords and generatedTerms
// must be set before the first call. The returned reference survives later calls, since a std::map
// does not move its elements. Despite the const, a call may write to cache_.
const std::vector<IndexEntry>& FakeDatabase::Entries(const std::string& fieldList,
                                                     const std::string& pattern) const {
    std::string wanted = Upper(pattern.empty() ? "*" : pattern);
    // The line feed keeps list and pattern apart, so that "A" with "BC" and "AB" with "C" get
    // different keys.
    std::string key = Upper(fieldList) + "\n" + wanted;
    auto cached = cache_.find(key);
    if (cached != cache_.end())
        return cached->second;
    std::vector<std::string> fields = SplitList(fieldList);
    // Only a lone "*F" means the merged index; within a longer list it is compared like a field
    // name.
    if (fields.size() == 1 && fields[0] == "*F")
        fields.clear();
    const bool perField = fields.size() > 1;
    std::vector<IndexEntry> entries;
    if (generatedTerms > 0) {
        for (int i = 0; i < generatedTerms; ++i) {
            char term[16];
            std::snprintf(term, sizeof term, "W%05d", i);
            if (Matches(wanted, term))
                entries.push_back({term, "", term, 1, 1});
        }
    } else {
        // (term, field) -> hits and the records.
        std::map<std::pair<std::string, std::string>, std::pair<int, std::set<int>>> index;
        for (int r = 1; r <= static_cast<int>(records.size()); ++r) {
            for (const auto& w : Words(r)) {
                // Without the test for an empty key, stopwords would enter the index under "*".
                if (w.first.empty() || !Matches(wanted, w.first))
                    continue;
                if (!fields.empty() &&
                    std::find(fields.begin(), fields.end(), w.second.field) == fields.end())
                    continue;
                std::string field = perField || fields.size() == 1 ? w.second.field : "";
                // A new slot starts at zero hits. A term twice in record 1 and once in record 4
                // ends with 3 hits and 2 records, as the set holds each record once.
                auto& slot = index[{w.first, field}];
                ++slot.first;
                slot.second.insert(r);
            }
        }
        for (const auto& [k, v] : index)
            entries.push_back(
                {k.first, k.second, k.first, v.first, static_cast<int>(v.second.size())});
    }
    return cache_[key] = std::move(entries);
}

// The sets drop repeats, such as terms differing only in case, and put the rest in byte order for
// numbering. "Heart Valve" and "Heart" give HEART two rotations, HEART then HEART VALVE, and VALVE
// one.
std::vector<PermutedEntry> FakeDatabase::Permuted() const {
    std::map<std::string, std::set<std::string>> words;
    for (const std::string& term : thesaurusTerms)
        for (const auto& w : SplitWords(term))
            words[w.first].insert(Upper(term));
    std::vector<PermutedEntry> out;
    for (const auto& [word, terms] : words) {
        int rotation = 0;
        for (const std::string& term : terms)
            out.push_back({word, ++rotation, static_cast<int>(terms.size()), term});
    }
    return out;
}

// Compares whole words only, without wildcards, and scans the records afresh at each call instead
// of using cache_. The term is listed in the answer even when no record holds it.
SearchAnswer FakeDatabase::Search(const std::string& term, const std::string& fieldList) const {
    SearchAnswer answer;
    std::vector<std::string> fields = SplitList(fieldList);
    std::string wanted = Upper(term);
    answer.terms.push_back(wanted);
    for (int r = 1; r <= static_cast<int>(records.size()); ++r) {
        int hits = 0;
        for (const auto& w : Words(r))
            if (w.first == wanted && (fields.empty() || std::find(fields.begin(), fields.end(),
                                                                  w.second.field) != fields.end()))
                ++hits;
        if (hits > 0) {
            answer.records.push_back({r, hits});
            answer.hits += hits;
        }
    }
    return answer;
}

}  // namespace fakeneb
