// The databases of the fake server: what a script says of a database (its
// information items, tags, records and stopwords, or a generated index of
// many terms), and what the server derives from it as a real one would: the
// index (terms, collating keys, occurrence and record counts per field), the
// answers of one-term searches and their hits.
//
// Words are runs of letters and digits, indexed in upper case; stopwords
// are left out of the index but counted in word positions; a sentence ends
// at ". ". A term's collating key is the term itself, so that the index is
// in byte order.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakeneb {

// One field text of a record.
struct FieldText {
    std::string name;  // "TI"
    std::string text;
};

// Where a word stands: record (1-based), field, sentence and word (1-based).
struct WordAt {
    int record = 0;
    std::string field;
    int sentence = 0;
    int word = 0;
};

// One entry of the index as a browse sees it.
struct IndexEntry {
    std::string term;
    std::string field;  // the field of a per-field entry; empty for the merged index
    std::string collate;
    int hits = 0;     // NH
    int records = 0;  // NR
};

// One entry of the permuted term list: a word of a thesaurus term and one
// of the terms it occurs in (its rotations, in term order).
struct PermutedEntry {
    std::string word;
    int rotation = 0;   // RT, 1-based
    int rotations = 0;  // NT
    std::string term;
};

// A search answer: the records in order, each with its hit count.
struct SearchAnswer {
    int hits = 0;
    std::vector<std::pair<int, int>> records;  // record, hits in it
    std::vector<std::string> terms;            // the terms to mark
};

class FakeDatabase {
  public:
    std::string id;
    std::vector<std::pair<std::string, std::string>> tags;  // 10100
    std::vector<std::vector<FieldText>> records;
    std::vector<std::string> stopwords;
    int generatedTerms = 0;                   // a generated index of that many terms "W00000" ...
    std::vector<std::string> thesaurusTerms;  // the terms of its thesaurus, as given
    // Hotlinks (276 positioned by "L"): the text the client sends, and the
    // record it leads to ("3") or a text of its own ("=text").
    std::vector<std::pair<std::string, std::string>> hotlinks;
    // Field definitions (266): per field its items by keyword, as the
    // client writes them ("FLDABBREV", "VX$SENTENCES").
    std::vector<std::vector<std::pair<std::string, std::string>>> fields;
    // Help topics (268: name, type, indent, help tag, file type), help
    // keywords (285: keyword, topic number) and graphics (286: reference,
    // file tag, type, extended type), each a row of values in reply order.
    // Subheadings (284: type letters, abbreviation, name, search name,
    // description file tag).
    // Term detail records (282: the term asked, item type, term, title,
    // start offset, more flag, data, and the term's nine counts NT NB NN NR
    // NS RE PX NH NX separated by blanks).
    // Term tree places (283: tree number, term), in any order.
    // Table-of-contents entries (279: path, kind letter, text, record,
    // field) and level names (269: kind letter, level, short name, plural
    // name, context).
    std::vector<std::vector<std::string>> helpTopics, helpKeywords, graphics, subheadings,
        termRecords, treeNodes, tocEntries, tocLevels;

    // The permuted term list: every word of every thesaurus term (upper
    // case, in byte order), each with the terms it occurs in.
    std::vector<PermutedEntry> Permuted() const;

    // The index entries under the pattern ("*", "?" as wildcards; empty
    // counts as "*") and the field list (comma list; empty or "*F": the
    // merged index over all fields; one field: that field's entries; more:
    // one entry per term and field).
    const std::vector<IndexEntry>& Entries(const std::string& fields,
                                           const std::string& pattern) const;

    // The records holding the term in the fields (empty: any).
    SearchAnswer Search(const std::string& term, const std::string& fields) const;

    // The words of a field text in order (upper case; stopwords included,
    // flagged by an empty key).
    std::vector<std::pair<std::string, WordAt>> Words(int record) const;

    bool IsStopword(const std::string& word) const;

  private:
    mutable std::map<std::string, std::vector<IndexEntry>> cache_;
};

// Splits a text into words (runs of letters and digits) with their
// sentence and word numbers; the words in upper case.
std::vector<std::pair<std::string, std::pair<int, int>>> SplitWords(const std::string& text);

// "*" and "?" matching, both texts in upper case.
bool Matches(const std::string& pattern, const std::string& text);

}  // namespace fakeneb
