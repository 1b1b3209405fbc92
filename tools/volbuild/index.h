// The dictionary of a database: the term index (".D", item ":17", key = the
// term), the field index (".V", item ":18", key = the field number as two
// big-endian bytes then the term; or, in old-limit trees, "@", four
// characters of the field's name and the value), and the inverted file
// (".I0", item ":19") that holds every list too long to sit in an entry.
//
// Each entry's value holds its postings inline when they fit (one posting:
// kind 9; two postings of one record: kind 10) and otherwise points at a list
// whose exact record and posting counts it carries. A list of a term found in
// a large share of the records may be written as a record bitmap, which holds
// records only: its entry then counts one occurrence per record.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/volbuild/btree.h"
#include "tools/volbuild/postings.h"

namespace volbuild {

struct IndexOptions {
    InvertedOptions inverted;
    BtreeOptions btree;
    bool inlinePostings = true;
    double bitmapShare =
        0;  // lists in at least this share of the records become bitmaps (0: never)
    uint32_t bitmapMinRecords = 32;        // ...and in at least this many records
    std::vector<std::string> bitmapTerms;  // VXCI: these terms (index form) always as bitmaps
    bool fieldListsCarryFields = false;    // VXCI: field-index lists as type 1 instead of 129
    bool coded = true;                     // ":56": keys packed 3-to-2; false stores them as text
    bool oldLimitFieldIndex = false;       // ":71" = 1: field index keyed "@" + name + value
};

struct IndexStats {
    size_t terms = 0, fieldTerms = 0, inlineOne = 0, inlineTwo = 0, lists = 0, bitmaps = 0;
};

struct IndexFiles {
    Bytes termIndex, fieldIndex, inverted;
    IndexStats stats;
};

// The key of an old-limit field index: "@", the first four characters of the
// field's short name padded with blanks, then the value; a value of digits
// only loses its first three characters; at most 14 characters in all.
std::string OldLimitKeyText(const std::string& fieldName, const std::string& value);

class IndexBuilder {
  public:
    // first..last: the database's record numbers (the bitmap range).
    IndexBuilder(const IndexOptions& opt, uint32_t firstRecord, uint32_t lastRecord);
    // Posts a term (in index form, see IndexTerm) at a position; the field
    // index gets 'fieldKeyText' (the term, or "TERM.@EXPANSION") under the
    // posting's field, nothing when it is empty. Postings may come in any order.
    void Add(const std::string& term, const Posting& p, const std::string& fieldKeyText);
    void Add(const std::string& term, const Posting& p) { Add(term, p, term); }
    // Names a field for old-limit keys.
    void SetFieldName(uint16_t field, const std::string& name) { fieldNames_[field] = name; }
    IndexFiles Build() const;
    // The postings gathered for a term (sorted, unique), for tests and dumps.
    std::vector<Posting> TermPostings(const std::string& term) const;

  private:
    Bytes TermKey(const std::string& term) const;
    Bytes FieldKey(uint16_t field, const std::string& text) const;
    BtreeValue Store(std::vector<Posting> list, bool termIndex, InvertedFileWriter& inv,
                     IndexStats& stats, bool bitmap = false) const;
    bool ForcedBitmap(const std::string& term) const;

    IndexOptions opt_;
    uint32_t first_, last_;
    // Hashed while postings come in; ordered by packed key when built.
    std::unordered_map<std::string, std::vector<Posting>> terms_;
    std::unordered_map<std::string, std::vector<Posting>> fieldTerms_;  // key: 2-byte field + text
    std::map<uint16_t, std::string> fieldNames_;
};

}  // namespace volbuild
