// Field definitions and database settings in their two stored forms.
//
// Old feature file (".F", item ":10"; numbers little-endian):
//   0 10 "D05" text   10 12 "D06" text   22 12 "D10" text   34 4 "D09"
//   38 u16 W: stopword offsets that follow the header   40 u8 E field records
//   41 flags (0x01 "!05"/"D11", 0x02 "!06", 0x04 "!07", 0x08 read ":44",
//      0x10 keys uncoded, 0x20 "!09", 0x40 "!13")   42 0xFF: reversed numbering
//   43 u8 G citation records   44 2 zero   46 4 citation set's short name
//   50 W u16 stopword offsets into the texts area; 12E field records
//   {4 name, u16 first, u16 last (0x7FFF full text), u16 long-name offset
//   counted from this offset field, index flags, display flags}; 6G citation
//   records {u16 first, u16 last, 2 zero}; then the texts area (stopwords,
//   packed unless keys are uncoded, then the long names).
// Table-of-contents information file (":44"): u16 0, u16 N, N {u16 kind,
//   u16 offset}, each entry 80 bytes: kind 16/17 {u16 number, flag, 0, three
//   NUL-terminated texts}, kind 18 a text ("L13").
// New feature file (".DFF", item ":51"): a "ZIVU" feature file whose items
//   join the database's configuration: :60.F field descriptions, :61.F field
//   sets, :59.ALL / :59.F stopwords, word definitions (D60.F, D62, C00.*,
//   N03.*, N09-N14.F.L..., F01L..F12G.F.L), StructureDefinition.NAME items,
//   D50 / D51.I table-of-contents information, "FL" (tags whose values are
//   file names).
#pragma once

#include <string>
#include <vector>

#include "tools/volbuild/bytes.h"
#include "tools/volbuild/tagfile.h"

namespace volbuild {

struct FieldDef {
    std::string name;     // short name (old format: at most 4 characters)
    uint16_t number = 0;  // the field's number in record text and postings
    std::string longName;
    std::string displayName;  // new format; empty: the short name
    bool searchable = true;
    bool showable = true;
    bool hidden = false;
    bool ownIndex = true;     // indexed in the field index (index type 2); else term index only
    bool numeric = false;     // numbers posted rather than words
    std::string thesaurusId;  // new format part 5
    bool expansions = false;  // listed in "D62": field-index keys may carry ".@" expansions
};

struct FieldSetDef {
    std::string name, longName;
    std::vector<std::string> members;
};

// Old format -------------------------------------------------------------

struct TocInfoEntry {
    unsigned kind = 16;  // 16, 17 or 18
    uint16_t number = 0;
    uint8_t flag = 0;
    std::string text1, text2, text3;  // kind 18: text1 is the text
};

struct OldFeatureSpec {
    std::string d05, d06, d10, d09;
    uint8_t flags = 0;                     // byte 41 (0x10 is set from 'coded')
    bool coded = true;                     // ":56"
    bool reversed = false;                 // ":55"
    std::string citationName;              // with citation fields
    std::vector<uint16_t> citationFields;  // numbers of single-number fields in citation order
    std::vector<FieldDef> fields;
    std::vector<std::string> stopwords;  // all fields, ascending
};

Bytes OldFeatureImage(const OldFeatureSpec& spec);
Bytes TocInfoImage(const std::vector<TocInfoEntry>& entries);

// New format -------------------------------------------------------------

// The 38 NUL-separated parts of a :60 item.
Bytes FieldDescriptionValue(const FieldDef& f, unsigned position);
// The 12 parts of a :61 item.
Bytes FieldSetValue(const FieldSetDef& s, unsigned position);

struct StructureDef {
    std::string name, longName, description, helpTag, elements;
    bool universal = false;
};

struct NewFeatureSpec {
    std::vector<FieldDef> fields;
    std::vector<FieldSetDef> fieldSets;
    std::vector<std::string> stopwordsAll;  // written in ascending byte order
    std::vector<std::pair<std::string, std::vector<std::string>>> fieldStopwords;  // field, words
    std::vector<StructureDef> structures;
    std::vector<TocInfoEntry> toc;  // D50 / D51.I
    bool wordDefinitions = true;    // per-field word definitions like the built-in default
    std::vector<std::pair<std::string, Bytes>> extraItems;
    std::vector<std::pair<std::string, std::string>> fileItems;  // tag, file name; listed in "FL"
};

FeatureFile NewFeatureFile(const NewFeatureSpec& spec);

}  // namespace volbuild
