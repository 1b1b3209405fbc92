/*
 * Turns the texts of WordNet's noun files into maps and answers which synsets a word can mean,
 * leaning towards computing senses. The constructor does all the parsing, in an order that
 * matters: synsets first, then the index, whose offsets are checked against them, then the
 * irregular plurals, and last the computing landmarks, which are looked up in the finished index.
 * The queries afterwards only read. ComputingSense takes its candidates from Senses and tests them
 * with Computing, which follows hypernym offsets from synset to synset.
 */
#include "tools/volbuild/wordnet.h"

#include <cstdlib>
#include <set>
#include <sstream>

#include "tools/volbuild/bytes.h"

namespace volbuild {
namespace {

// Gives a word the spelling that index_ is keyed by: "Operating System" becomes
// "operating_system". Only A to Z are lowered, so the locale has no influence.
std::string LemmaKey(std::string_view word) {
    std::string out;
    for (char c : word)
        out += c == ' ' ? '_' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

std::string Blanks(std::string s) {
    for (char& c : s)
        if (c == '_')
            c = ' ';
    return s;
}

uint32_t Offset(const std::string& text, size_t line) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    // strtoul stops quietly at the first character it cannot use, so the end is checked too:
    // "0001234x" has eight characters but is refused rather than read as 1234.
    if (text.size() != 8 || *end != '\0')
        throw BuildError("data.noun line " + std::to_string(line) + ": bad synset offset '" + text +
                         "'");
    return static_cast<uint32_t>(v);
}

// Lines of a text, each without its line end.
template <class F>
void ForEachLine(std::string_view text, F f) {
    size_t at = 0, number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Counted before any line is skipped, so the number in an error message is the line's real
        // place in the file, licence included.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ' ')
            continue;  // the licence
        f(line, number);
    }
}

WordNetSynset ParseSynset(std::string_view line, size_t number) {
    WordNetSynset s;
    // The gloss is split off first, so that its free text is never read as words or pointers.
    // Without a bar the whole line is fields and the gloss stays empty.
    const size_t bar = line.find(" | ");
    if (bar != std::string_view::npos) {
        std::string_view gloss = line.substr(bar + 3);
        while (!gloss.empty() && gloss.back() == ' ')
            gloss.remove_suffix(1);
        s.gloss = std::string(gloss);
    }
    std::istringstream in(std::string(line.substr(0, bar)));
    std::string offset, lexFile, type, count;
    in >> offset >> lexFile >> type >> count;
    s.offset = Offset(offset, number);
    // This count is hexadecimal, unlike the pointer count below: "0a" means ten words, where a
    // decimal reading would give none.
    const unsigned long words = std::strtoul(count.c_str(), nullptr, 16);
    for (unsigned long i = 0; i < words; ++i) {
        std::string word, lexId;
        if (!(in >> word >> lexId))
            throw BuildError("data.noun line " + std::to_string(number) + ": words cut short");
        s.lemmas.push_back(Blanks(word));
    }
    unsigned long pointers = 0;
    if (!(in >> pointers))
        throw BuildError("data.noun line " + std::to_string(number) + ": no pointer count");
    for (unsigned long i = 0; i < pointers; ++i) {
        std::string symbol, target, pos, sourceTarget;
        if (!(in >> symbol >> target >> pos >> sourceTarget))
            throw BuildError("data.noun line " + std::to_string(number) + ": pointers cut short");
        // Offsets are positions within one part of speech's data file, so a verb's offset could
        // hit an unrelated noun here.
        if (pos != "n")
            continue;
        const uint32_t to = Offset(target, number);
        if (symbol == "@" || symbol == "@i")
            s.hypernyms.push_back(to);
        else if (symbol.size() == 2 && (symbol[0] == '#' || symbol[0] == '%'))
            s.related.push_back(to);
        else if (symbol == ";c")
            s.domains.push_back(to);
    }
    if (s.lemmas.empty())
        throw BuildError("data.noun line " + std::to_string(number) + ": synset without words");
    return s;
}

}  // namespace

WordNet::WordNet(std::string_view data, std::string_view index, std::string_view exceptions) {
    ForEachLine(data, [&](std::string_view line, size_t number) {
        WordNetSynset s = ParseSynset(line, number);
        // A repeated offset replaces the earlier synset.
        synsets_[s.offset] = std::move(s);
    });
    ForEachLine(index, [&](std::string_view line, size_t) {
        std::istringstream in{std::string(line)};
        std::string lemma, pos;
        unsigned long synsets = 0, pointers = 0;
        in >> lemma >> pos >> synsets >> pointers;
        std::string skip;
        for (unsigned long i = 0; i < pointers; ++i)
            in >> skip;
        in >> skip >> skip;  // sense_cnt, tagsense_cnt
        // The entry is made even if no offset passes the check below; Lookup treats such an empty
        // list as a missing lemma, so callers may use front() freely.
        std::vector<uint32_t>& senses = index_[lemma];
        std::string offset;
        while (in >> offset)
            if (offset.size() == 8 && synsets_.count(std::strtoul(offset.c_str(), nullptr, 10)))
                senses.push_back(static_cast<uint32_t>(std::strtoul(offset.c_str(), nullptr, 10)));
    });
    ForEachLine(exceptions, [&](std::string_view line, size_t) {
        std::istringstream in{std::string(line)};
        std::string inflected, base;
        if (in >> inflected >> base)
            exceptions_.emplace(inflected, base);
    });
    // Only the first, most frequent sense of each landmark counts. A lemma missing from the index
    // is passed over, which leaves Computing with fewer landmarks to match.
    for (const char* topic : {"computer_science", "computing"})
        if (const auto* s = Lookup(topic))
            computingTopics_.push_back(s->front());
    for (const char* ancestor : {"software", "computer"})
        if (const auto* s = Lookup(ancestor))
            computingAncestors_.push_back(s->front());
}

const WordNetSynset* WordNet::Synset(uint32_t offset) const {
    auto it = synsets_.find(offset);
    return it == synsets_.end() ? nullptr : &it->second;
}

const std::vector<uint32_t>* WordNet::Lookup(const std::string& lemma) const {
    auto it = index_.find(lemma);
    return it == index_.end() || it->second.empty() ? nullptr : &it->second;
}

const std::vector<uint32_t>* WordNet::Senses(std::string_view word) const {
    const std::string lemma = LemmaKey(word);
    if (const auto* s = Lookup(lemma))
        return s;
    // Irregular plurals, then the regular endings (of the last word).
    if (auto e = exceptions_.find(lemma); e != exceptions_.end())
        if (const auto* s = Lookup(e->second))
            return s;
    // Tried in this order until a base is found in the index, so a wrong guess does no harm:
    // "databases" first gives "databas" through "ses", then "database" through "s".
    static const std::pair<const char*, const char*> kEndings[] = {
        {"ies", "y"}, {"ches", "ch"}, {"shes", "sh"}, {"ses", "s"},
        {"xes", "x"}, {"zes", "z"},   {"men", "man"}, {"s", ""}};
    for (const auto& [ending, base] : kEndings) {
        const std::string_view e(ending);
        // At least two characters must remain before the ending. "ties" is therefore too short for
        // "ies" and reaches "tie" through "s".
        if (lemma.size() > e.size() + 1 && lemma.compare(lemma.size() - e.size(), e.size(), e) == 0)
            if (const auto* s = Lookup(lemma.substr(0, lemma.size() - e.size()) + base))
                return s;
    }
    return nullptr;
}

bool WordNet::Computing(uint32_t offset) const {
    const WordNetSynset* s = Synset(offset);
    if (!s)
        return false;
    // Only the synset's own domains are compared; those of its hypernyms are not consulted.
    for (uint32_t d : s->domains)
        for (uint32_t t : computingTopics_)
            if (d == t)
                return true;
    // Up the hypernyms (guarded against cycles).
    std::set<uint32_t> seen;
    // The walk starts at the synset itself, so a landmark counts as computing too. A hypernym
    // without a synset simply ends its branch.
    std::vector<uint32_t> todo{offset};
    while (!todo.empty()) {
        const uint32_t at = todo.back();
        todo.pop_back();
        if (!seen.insert(at).second)
            continue;
        for (uint32_t a : computingAncestors_)
            if (at == a)
                return true;
        if (const WordNetSynset* up = Synset(at))
            todo.insert(todo.end(), up->hypernyms.begin(), up->hypernyms.end());
    }
    return false;
}

uint32_t WordNet::ComputingSense(std::string_view word) const {
    const auto* senses = Senses(word);
    if (!senses)
        return 0;
    // Senses come most frequent first, so this picks the commonest of the computing senses.
    for (uint32_t s : *senses)
        if (Computing(s))
            return s;
    return senses->front();
}

}  // namespace volbuild
