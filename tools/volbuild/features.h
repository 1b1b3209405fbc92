// Field definitions and database settings in their two stored forms.
//
// Old feature file (".F", item ":10"; numbers little-endian):
//   0 10 "D05" text   10 12 "D06" text   22 12 "D10" text
//   34 4 "D09": the reader takes as many bytes from 34 on as the
//      NUL-terminated text at 35 has characters, so a value of k characters
//      is stored as its k bytes, one filler byte (a blank) and a NUL; three
//      characters reach into W's low byte, which must then be 0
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
//   NUL-terminated texts}, kind 18 a text ("L13"). Kinds 16 and 17 fill the
//   record of their own slot and only the first N minus (kind-18 count)
//   records are kept, so a database writes its kind-18 entry last.
// New feature file (".DFF", item ":51"): a "ZIVU" feature file whose items
//   join the database's configuration: :60.F field descriptions, :61.F field
//   sets, :59.ALL / :59.F stopwords, word definitions (D60.F, D62, C00.*,
//   N03.*, N09-N14.F.L..., F01L..F12G.F.L), StructureDefinition.NAME items,
//   D50 / D51.I table-of-contents information ("D50" counts the D51.I items,
//   kinds 16 and 17 only; a kind-18 text is the item "L13"), "FL" (tags whose
//   values are file names).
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
    // The volume's thesaurus field: its words are indexed too, besides the
    // headings (each heading one term), so that IN finds a heading's words.
    bool doublePosted = false;
    bool expansions = false;      // listed in "D62": field-index keys may carry ".@" expansions
    uint16_t lastNumber = 0;      // a range's last number ('number' its first); 0: a single number
    bool fullText = false;        // the full-text field: numbers from 'number' on (".F": 0x7FFF)
    bool removeArticles = false;  // new format part 35: sorting drops a leading article
    // Searched by ranges of numbers ("PY=1990-1995"; flag 0x80: new format
    // part 14, old format index flag 0x04). Needs the field's own index.
    bool numberRanges = false;
    // The numbers' picture (new format part 4): zeros, as many as the digits
    // the field index keeps of a number, which stands in it right-aligned and
    // zero-padded ("0000": "42" is "0042"), so that keys collate as numbers.
    // The old format has no picture: its numeric fields take twelve digits.
    std::string picture;
    // With word definitions: a word separator the field has besides the
    // built-in definition's.
    std::string extraSeparator;

    bool IsRange() const { return !fullText && lastNumber != 0 && lastNumber != number; }
    // The picture the field's numbers are keyed by in a feature file of the
    // form (old: true); empty for a field without one.
    std::string KeyPicture(bool oldForm) const {
        return oldForm ? (numeric && ownIndex ? std::string(12, '0') : std::string()) : picture;
    }
    // The last number as the old feature file stores it.
    uint16_t StoredLastNumber() const {
        return fullText ? 0x7FFF : IsRange() ? lastNumber : number;
    }
};

struct FieldSetDef {
    std::string name, longName;
    std::vector<std::string> members;
    bool hidden = false;  // part 9 "0": hidden from the user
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
    // Uncoded keys only: store the stopwords byte for byte in the order given
    // (no index normalisation, no sorting), as the reader copies them.
    bool stopwordsAsGiven = false;
};

Bytes OldFeatureImage(const OldFeatureSpec& spec);
// "D09" as a reader takes it from an old feature file image (for tests).
std::string OldFeatureD09(const Bytes& image);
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
    std::vector<TocInfoEntry> toc;  // D50 / D51.I; a kind-18 entry gives "L13"
    bool wordDefinitions = true;    // per-field word definitions like the built-in default
    std::vector<std::pair<std::string, Bytes>> extraItems;
    std::vector<std::pair<std::string, std::string>> fileItems;  // tag, file name; listed in "FL"
};

FeatureFile NewFeatureFile(const NewFeatureSpec& spec);

}  // namespace volbuild
