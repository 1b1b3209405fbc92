// WordNet's noun database read from its plain files (wndb(5)), for the
// thesaurus of the sample database (sample.h).
//
// data.noun: lines beginning with two blanks are the licence; every other
// line is one synset:
//   offset(8 digits) lex_filenum(2) ss_type w_cnt(2 hex) {word lex_id(1 hex)}
//   p_cnt(3 digits) {pointer_symbol offset pos source/target(4 hex)} "|" gloss
// Pointers used here: "@" and "@i" hypernyms; "#m" "#s" "#p" holonyms and
// "%m" "%s" "%p" meronyms (related terms); ";c" the topic domain.
// index.noun: lemma pos synset_cnt p_cnt {pointer_symbol} sense_cnt
//   tagsense_cnt {offset}, the offsets most frequent sense first.
// noun.exc: "inflected base" per line (irregular plurals).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace volbuild {

struct WordNetSynset {
    uint32_t offset = 0;
    std::vector<std::string> lemmas;  // as written, "_" as blanks
    std::vector<uint32_t> hypernyms;  // "@" and "@i"
    std::vector<uint32_t> related;    // holonyms and meronyms
    std::vector<uint32_t> domains;    // ";c"
    std::string gloss;
};

class WordNet {
  public:
    // Reads the three files' texts (exceptions may be empty); throws
    // BuildError naming the line of a synset that cannot be read.
    WordNet(std::string_view data, std::string_view index, std::string_view exceptions);

    const WordNetSynset* Synset(uint32_t offset) const;
    // The senses of a lemma (lower case, blanks or "_"), most frequent first;
    // an inflected form ("libraries", "mice") is taken back to its base.
    const std::vector<uint32_t>* Senses(std::string_view word) const;
    // The sense meant in a software catalogue: one whose topic is computer
    // science or whose hypernyms reach "software" or "computer", else the
    // most frequent one; 0 when the lemma is no noun.
    uint32_t ComputingSense(std::string_view word) const;
    size_t Size() const { return synsets_.size(); }

  private:
    const std::vector<uint32_t>* Lookup(const std::string& lemma) const;
    bool Computing(uint32_t offset) const;

    std::map<uint32_t, WordNetSynset> synsets_;
    std::map<std::string, std::vector<uint32_t>> index_;
    std::map<std::string, std::string> exceptions_;
    std::vector<uint32_t> computingTopics_, computingAncestors_;
};

}  // namespace volbuild
