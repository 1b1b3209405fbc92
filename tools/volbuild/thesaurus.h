// Thesaurus files: a controlled vocabulary shared by every database of a
// volume (they are disc files: DISC.VER, DISC.TXT ... in the directory).
//
// VER (":07"), text:
//   0  4  version, blank-padded (the reader takes it up to the first blank)
//   4  1  blank
//   5  4  the thesaurus field's short name, blank-padded
//   9     CR LF
// TXT (":34"): a plain record text file (rectext.h) with one record per term
//   and one per subheading note, each addressed by its header offset. Term
//   record fields (numbers as the F90 table lists them):
//     MH 1 heading   MN 2 tree numbers   FX 3, SA 4 related terms
//     BR1 5 broader, NR1 6 narrower terms (per tree: the parent, the children)
//     AQ 7 allowable, EQ 8 explodable subheadings (two-character codes run
//       together)   HN 9, MS 10, PI 11 notes (stored field text, fieldtext.h)
//   Every list value is stored as one sentence: 0x02, then the text. In BR1
//   and NR1 a line feed follows the last value of each tree's group, so that
//   a reader tells the trees apart; a group without values cannot stand
//   before a group with values (the reader would shift the later ones), so
//   such a term is refused. A subheading note record holds MH (the
//   subheading's name) and MS (the note).
// MTD (":37"): B-tree (packed keys); key = the heading key (HeadingKey) of
//   every heading and entry term; value byte 1 = bits 24-31 and bytes 2-4 =
//   bits 0-23 (least significant first) of the header offset of the term's
//   record in TXT (an entry term names its preferred term's record).
// F90 (":33"): an old feature file image (features.h) listing the fields
//   above; NR1's long name is the tree label template ("Tree %d of %d").
// TND (":38"): B-tree (packed keys); key = tree number; value bytes 2-4 =
//   the offset of the term's text in TNT (least significant first).
// TNT (":39"): the term texts, each ended by a NUL byte.
// PTD (":35"): B-tree (packed keys); key = a word of any heading or entry
//   term; value byte 1 = bits 24-31 and bytes 2-4 = bits 0-23 (least
//   significant first) of the offset of the word's first record in PTT,
//   bytes 5-6 the number of its records (least significant first), the rest 0.
// PTT (":36"): per word, the terms that hold it, in TermCompare order of
//   their normalized form, each record:
//     0 L1   1 L2   2-6 zero   7 term (L1 bytes)   7+L1 cross-reference (L2
//     bytes: the preferred term of an entry term, else none)
//     7+L1+L2 back link: (L1 + L2) & 0xFF
// SBH (":32"): the subheadings, one record after another:
//     0 L (name length)   1 E (tree information length)   2-3 code
//     4-7 note record offset (header offset in TXT, 0 = none; little-endian)
//     8 type (0 all, 1 none, 2 topical, 3 age)   9 name (L bytes)
//     9+L tree information: allowed prefixes run together, then (when there
//     are excluded ones) a NUL and the excluded prefixes
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild {

struct ThesaurusTerm {
    std::string heading;
    std::vector<std::string> trees;    // tree numbers ("C04.588")
    std::vector<std::string> entries;  // entry terms that lead to this term
    std::vector<std::string> fx, sa;   // related terms of the two kinds
    // Narrower terms of a term without trees (a term with trees takes its
    // broader and narrower terms from the trees).
    std::vector<std::string> narrowers;
    std::string allowable, explodable;   // "AQ", "EQ": codes run together
    std::string history, scope, former;  // "HN", "MS", "PI"
};

struct SubheadingDef {
    std::string code;   // two characters (types 2 and 3)
    unsigned type = 2;  // 0 all, 1 none, 2 topical, 3 age
    std::string name;
    std::string allowed, excluded;  // tree-number prefixes run together
    std::string note;               // written as a note record when not empty
};

struct ThesaurusSpec {
    std::string version = "2024";             // at most 4 characters
    std::string field = "MH";                 // the thesaurus field ("D20"), at most 4 characters
    std::string fileBase = "THES";            // the files are THES.VER, THES.TXT ...
    std::string treeLabel = "Tree %d of %d";  // NR1's long name
    std::vector<ThesaurusTerm> terms;
    std::vector<SubheadingDef> subheadings;
    // Write the "@" entries of exploded terms into the thesaurus field's
    // index (see ThesaurusFieldIndex).
    bool explodedEntries = true;
    // Only terms whose explosion (the term and the terms below it) holds at
    // least this many terms get them (0 or 1: every term).
    size_t explodedMinimum = 0;
};

// Every thesaurus file by its extension ("VER", "TXT", ...); a thesaurus
// without places in trees has no TND and TNT, one without subheadings no
// SBH (the readers take an empty file for a damaged one).
std::map<std::string, Bytes> BuildThesaurusFiles(const ThesaurusSpec& spec);

// The key of a heading in MTD: letters and digits upper-cased, each run of
// blanks and hyphens one "-" (none at either end), parentheses and other
// punctuation dropped, a trailing "(+n)" count cut; at most 96 characters.
std::string HeadingKey(const std::string& heading);

// The form in which the thesaurus field's index holds a heading: letters and
// digits upper-cased, a blank, "-" or "." kept only after a letter or digit,
// everything else dropped, trailing blanks removed, blanks as "-"; a form
// without any "-" gets one appended ("Tumours" -> "TUMOURS-").
std::string ThesaurusIndexForm(const std::string& heading);

// One index word of a thesaurus field value.
struct ThesaurusIndexItem {
    std::string key;       // the index word
    size_t firstWord = 0;  // the first word of the item it comes from, among the value's words
};

// The index words of the values of a thesaurus field: "Heading/subheading;
// Heading ..." (a subheading by its name or its code; unknown ones and
// unknown headings are refused).
//
// Which words the thesaurus field's index holds (the thesaurus dictionary
// compares the text after a term's index form with the normalized names of
// the subheadings asked for; no text stands for "no subheading"):
//   - a heading given without a subheading: its index form ("LUNG-TUMOURS");
//   - a heading with a subheading: its index form, "-" (unless it ends with
//     one) and the subheading's normalized name ("LUNG-TUMOURS-DRUG-THERAPY");
//   - with explodedEntries, for every term whose explosion (the term and its
//     descendants in all its trees, or its narrower terms) holds the item's
//     heading and holds at least explodedMinimum terms: "@" + index form +
//     "-" + the suffix for all subheadings ("ALL"; "ALL-ALL" when there are
//     age subheadings), which gathers every
//     item of the explosion, and "@" + index form, which gathers the items
//     without a subheading. A thesaurus without subheadings has only the
//     second, gathering every item. These are the entries the thesaurus's
//     IsTerm probes ("@HEART-DISEASES-ALL").
// The heading itself never stands for all its subheadings: a search for all
// of them asks for every subheading name and for none.
class ThesaurusIndexer {
  public:
    explicit ThesaurusIndexer(const ThesaurusSpec& spec);
    std::vector<ThesaurusIndexItem> Items(const std::string& value) const;

  private:
    const ThesaurusSpec& spec_;
    std::map<std::string, const ThesaurusTerm*> byKey_;           // heading key -> term
    std::map<std::string, std::vector<std::string>> explodedBy_;  // index form -> "@" forms
    std::string allSuffix_;
};

}  // namespace volbuild
