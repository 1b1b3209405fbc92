/*
 * Turns field definitions, field sets, stopwords and table-of-contents data into the stored bytes
 * of both feature file forms. OldFeatureImage checks its input, fills a 50-byte header, gathers
 * stopwords and long names in a separate buffer, then appends offsets, records and texts, so that
 * an offset is known before its target is written. NewFeatureFile collects tagged items in a
 * FeatureFile instead, and the description builders supply values made of NUL-ended parts. A
 * failed check throws BuildError, and nothing is returned.
 */
#include "tools/volbuild/features.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/cfgitems.h"
#include "tools/volbuild/keypack.h"

namespace volbuild {
namespace {

// A text as long as its field is refused, because at least one zero of the cleared header must
// stay behind it as its end: with room 10, nine characters fit and ten throw.
void PutFixedText(Bytes& b, size_t at, const std::string& s, size_t room, const char* what) {
    if (s.size() >= room)
        throw BuildError(std::string("old feature file: ") + what + " too long");
    std::memcpy(b.data() + at, s.data(), s.size());
}

// "D09" as the reader takes it back: see the layout in the header.
void PutD09(Bytes& b, const std::string& d09) {
    // A NUL inside the value would end the text at 35 early, and the reader, which counts that
    // text, would return too few characters.
    if (d09.find('\0') != std::string::npos)
        throw BuildError("old feature file: D09 holds a NUL");
    const size_t k = d09.size();
    if (k == 0)
        return;  // byte 35 stays 0: an empty value
    // Byte 38 must already hold W's low byte here. Three characters put their NUL on it, which
    // changes nothing only when it is 0, as for W = 0 or W = 256.
    if (k > 3 || (k == 3 && b[38] != 0))
        throw BuildError(
            "old feature file: D09 has room for two characters (three when W's low byte is 0)");
    // For "AB", bytes 34 to 37 become 'A', 'B', blank and NUL. The text at 35 is then "B ", two
    // characters long, so the reader takes two bytes from 34 on and gets "AB".
    std::memcpy(b.data() + 34, d09.data(), k);
    b[34 + k] = ' ';  // the filler that makes the text at 35 one character longer
    b[35 + k] = 0;
}

// The stopwords' bytes in the texts area, in the order stored.
std::vector<Bytes> StopwordTexts(const OldFeatureSpec& spec) {
    std::vector<Bytes> out;
    if (spec.stopwordsAsGiven) {
        if (spec.coded)
            throw BuildError("old feature file: stopwords as given need uncoded keys");
        for (const auto& s : spec.stopwords)
            out.push_back(ToBytes(s));
        return out;
    }
    // The order is that of the words as spelled in the spec, before IndexTerm and PackKey change
    // them.
    std::vector<std::string> stops = spec.stopwords;
    std::sort(stops.begin(), stops.end());
    for (const auto& s : stops)
        out.push_back(spec.coded ? PackKey(IndexTerm(s)) : ToBytes(IndexTerm(s)));
    return out;
}

// Refuses what a field record can't hold: the name slot has four bytes, and a full-text field
// stores 0x7FFF as its last number, so its first must lie below that.
void CheckOldField(const FieldDef& f) {
    if (f.name.empty() || f.name.size() > 4)
        throw BuildError("old feature file: short names have 1-4 characters");
    if (f.fullText && f.number >= 0x7FFF)
        throw BuildError("old feature file: full-text field's first number too high");
    if (f.IsRange() && f.lastNumber < f.number)
        throw BuildError("old feature file: range " + f.name + " ends before it begins");
}

}  // namespace

Bytes OldFeatureImage(const OldFeatureSpec& spec) {
    const std::vector<FieldDef>& fields = spec.fields;
    for (const auto& f : fields)
        CheckOldField(f);
    const size_t E = fields.size(), G = spec.citationFields.size();
    const std::vector<Bytes> stops = StopwordTexts(spec);
    // The extra entry is a closing offset, so that the last word's length can be found like the
    // others: three stopwords give W = 4.
    const size_t W = stops.empty() ? 0 : stops.size() + 1;
    if (E > 255 || G > 255 || W > 0xFFFF)
        throw BuildError("old feature file: too many fields or stopwords");

    Bytes b(50, 0);
    PutFixedText(b, 0, spec.d05, 10, CFG_D05_OLD_HEADER_TEXT1);
    PutFixedText(b, 10, spec.d06, 12, CFG_D06_OLD_HEADER_TEXT2);
    PutFixedText(b, 22, spec.d10, 12, CFG_D10_OLD_HEADER_TEXT3);
    // W goes in before D09, because PutD09 looks at byte 38.
    SetLE16(b, 38, static_cast<unsigned>(W));
    PutD09(b, spec.d09);
    b[40] = static_cast<uint8_t>(E);
    // Bit 0x10 follows 'coded' alone, and the caller's own setting of it is masked out: flags 0x18
    // with coded keys give 0x08.
    b[41] = static_cast<uint8_t>((spec.flags & ~0x10) | (spec.coded ? 0 : 0x10));
    b[42] = spec.reversed ? 0xFF : 0;
    b[43] = static_cast<uint8_t>(G);
    std::string cit = spec.citationName;
    // Pads with blanks or cuts to four bytes, so the copy below has exactly four to read.
    cit.resize(4, ' ');
    std::memcpy(b.data() + 46, cit.data(), 4);

    // Texts area: stopwords, then long names.
    Bytes texts;
    std::vector<unsigned> stopOffsets;
    for (const auto& s : stops) {
        // Offsets count from the start of the texts area. Words of 3, 2 and 3 bytes give 0, 3, 5
        // and, after the loop, 8.
        stopOffsets.push_back(static_cast<unsigned>(texts.size()));
        PutBytes(texts, s);
    }
    if (W)
        stopOffsets.push_back(static_cast<unsigned>(texts.size()));
    // Checked before the long names join the area, since only stopword offsets count from its
    // start; the names have a check of their own below.
    if (texts.size() > 0xFFFF)
        throw BuildError("old feature file: stopwords beyond 65535 bytes");
    std::vector<size_t> nameAt;
    for (const auto& f : fields) {
        nameAt.push_back(texts.size());
        PutText(texts, f.longName);
        PutU8(texts, 0);
    }
    for (unsigned o : stopOffsets)
        PutLE16(b, o);
    const size_t recordsAt = b.size();
    // The records have fixed sizes, so the place of the texts is known before a record is written.
    // A change to a record's length must be made here too.
    const size_t textsAt = recordsAt + 12 * E + 6 * G;
    for (size_t i = 0; i < E; ++i) {
        const FieldDef& f = fields[i];
        std::string nm = f.name;
        nm.resize(4, ' ');
        PutText(b, nm);
        PutLE16(b, f.number);
        PutLE16(b, f.StoredLastNumber());
        // The offset field lies 8 bytes into its record, after the name and two numbers. With two
        // fields, no citations and no stopwords, the texts begin 24 bytes after recordsAt: the
        // first name is 24 - 8 = 16 away, and if it takes 6 bytes with its NUL, the second is 30 -
        // 20 = 10 away.
        size_t offsetField = recordsAt + 12 * i + 8;
        size_t rel = textsAt + nameAt[i] - offsetField;
        if (rel > 0xFFFF)
            throw BuildError("old feature file: long names too far from their records");
        PutLE16(b, static_cast<unsigned>(rel));
        uint8_t index = f.ownIndex ? (f.numeric ? 0x01 : 0x02) : 0;
        if (f.ownIndex && f.numberRanges)
            index |= 0x04;
        // The bits differ in sense: 0x01 means searchable but 0x02 means not showable, so a plain
        // field gets 0x01.
        uint8_t display =
            (f.searchable ? 0x01 : 0) | (f.showable ? 0 : 0x02) | (f.hidden ? 0x04 : 0);
        PutU8(b, index);
        PutU8(b, display);
    }
    for (uint16_t n : spec.citationFields) {
        // The field's first and last number must both be n. Ranges fail this, and so do full-text
        // fields, whose stored last number is 0x7FFF.
        if (std::none_of(fields.begin(), fields.end(), [&](const FieldDef& f) {
                return f.number == n && f.StoredLastNumber() == n;
            }))
            throw BuildError("old feature file: citation names a field that does not exist");
        PutLE16(b, n);
        PutLE16(b, n);
        PutLE16(b, 0);
    }
    PutBytes(b, texts);
    return b;
}

std::string OldFeatureD09(const Bytes& image) {
    if (image.size() < 36)
        throw BuildError("old feature file: image too short");
    size_t n = 0;
    while (35 + n < image.size() && image[35 + n] != 0)
        ++n;
    return std::string(image.begin() + 34, image.begin() + 34 + std::min(n, image.size() - 34));
}

// Writes a directory of kind and offset pairs, then slots of 80 bytes. With two entries the
// directory ends at 4 + 4 * 2 = 12, so the offsets are 12 and 92.
Bytes TocInfoImage(const std::vector<TocInfoEntry>& entries) {
    Bytes b;
    PutLE16(b, 0);
    PutLE16(b, static_cast<unsigned>(entries.size()));
    size_t dataAt = 4 + 4 * entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        PutLE16(b, entries[i].kind);
        PutLE16(b, static_cast<unsigned>(dataAt + 80 * i));
    }
    for (const auto& e : entries) {
        Bytes rec;
        if (e.kind == 18) {
            PutText(rec, e.text1);
            PutU8(rec, 0);
        } else {
            PutLE16(rec, e.number);
            PutU8(rec, e.flag);
            PutU8(rec, 0);
            for (const auto* t : {&e.text1, &e.text2, &e.text3}) {
                PutText(rec, *t);
                PutU8(rec, 0);
            }
        }
        // The directory assumes 80 bytes an entry. NULs count, which leaves 79 characters for a
        // kind-18 text and 73 for the three texts of another kind together.
        if (rec.size() > 80)
            throw BuildError("table-of-contents information entry longer than 80 bytes");
        rec.resize(80, 0);
        PutBytes(b, rec);
    }
    return b;
}

namespace {

std::string Flag(bool b) {
    return b ? "1" : "0";
}

// The full-text field as an old feature file's 0x7FFF record becomes in the
// field table: numbers first to 0xFFFE, data type 0, index type 1, bits 9,
// 19 and 20, searchable (and showable unless told otherwise).
Bytes FullTextDescriptionValue(const FieldDef& f, unsigned position);

// The last part gets its NUL too, and an empty part is a lone NUL, so the parts after it keep
// their places.
Bytes Parts(const std::vector<std::string>& parts) {
    Bytes v;
    for (const auto& p : parts) {
        PutText(v, p);
        PutU8(v, 0);
    }
    return v;
}

}  // namespace

// A part is known only by its place, so one push too many or too few shifts all that follow; the
// numbers at the right keep count.
Bytes FieldDescriptionValue(const FieldDef& f, unsigned position) {
    if (f.fullText)
        return FullTextDescriptionValue(f, position);
    const bool show = f.showable;
    std::vector<std::string> p;
    p.push_back(f.longName);                                      // 1
    p.push_back(f.displayName.empty() ? f.name : f.displayName);  // 2
    p.push_back("");                                              // 3
    p.push_back(f.picture);                                       // 4 picture
    p.push_back(f.thesaurusId);                                   // 5
    for (bool bit : {show, show, show, show, f.ownIndex, f.searchable, f.ownIndex})
        p.push_back(Flag(bit));          // 6-12: bits 0-6
    p.push_back(f.numeric ? "1" : "0");  // 13 data type
    p.push_back(Flag(f.numberRanges));   // 14: bit 7
    for (int i = 0; i < 4; ++i)
        p.push_back("0");               // 15-18: bits 8-11
    p.push_back(f.hidden ? "0" : "1");  // 19: "0" hides
    for (bool bit : {false, false, false, true, true})
        p.push_back(Flag(bit));  // 20-24: bits 13-17
    for (bool bit : {true, !f.numeric, false})
        p.push_back(Flag(bit));           // 25-27: bits 19 (numbers), 20 (words), 21
    p.push_back(f.ownIndex ? "2" : "1");  // 28 index type
    for (int i = 0; i < 4; ++i)
        p.push_back("0");                                                // 29-32
    p.push_back("0");                                                    // 33
    p.push_back("0");                                                    // 34
    p.push_back(Flag(f.removeArticles));                                 // 35: bit 24
    p.push_back(std::to_string(position));                               // 36
    p.push_back(std::to_string(f.number));                               // 37
    p.push_back(std::to_string(f.IsRange() ? f.lastNumber : f.number));  // 38
    return Parts(p);
}

namespace {

// Fills the same 38 places but doesn't read ownIndex, numeric, picture or numberRanges: although
// ownIndex is true by default, the index type stays 1.
Bytes FullTextDescriptionValue(const FieldDef& f, unsigned position) {
    const bool show = f.showable;
    std::vector<std::string> p = {f.longName, f.displayName.empty() ? f.name : f.displayName, "",
                                  "", ""};
    for (bool bit : {show, show, show, show, false, f.searchable, false})
        p.push_back(Flag(bit));  // 6-12: bits 0-6
    p.push_back("0");            // 13 data type
    for (bool bit : {false, false, true, false, false})
        p.push_back(Flag(bit));         // 14-18: bits 7-11
    p.push_back(f.hidden ? "0" : "1");  // 19
    for (int i = 0; i < 5; ++i)
        p.push_back("0");  // 20-24: bits 13-17
    for (bool bit : {true, true, false})
        p.push_back(Flag(bit));  // 25-27: bits 19-21
    p.push_back("1");            // 28 index type
    for (int i = 0; i < 7; ++i)
        p.push_back("0");                   // 29-35
    p.push_back(std::to_string(position));  // 36
    p.push_back(std::to_string(f.number));  // 37
    p.push_back("65534");                   // 38
    return Parts(p);
}

}  // namespace

Bytes FieldSetValue(const FieldSetDef& s, unsigned position) {
    std::string members;
    for (const auto& m : s.members)
        members += (members.empty() ? "" : ",") + m;
    return Parts({s.longName, "0", "1", "1", "1", "1", "1", "0", s.hidden ? "0" : "1", "1", members,
                  std::to_string(position)});
}

namespace {

Bytes MarkValue(std::initializer_list<const char*> parts) {
    Bytes v;
    for (const char* p : parts) {
        PutText(v, p);
        PutU8(v, 0);
    }
    PutU8(v, 0);  // the item's own final NUL
    return v;
}

// Three values begin with the byte count of their marks, NULs included, as text. "2" is "-" and
// its NUL, "13" is three marks of 3 bytes and one of 4, "11" is four of 2 bytes and one of 3. A
// changed mark needs a new count.
void PutWordDefinition(FeatureFile& f, const FieldDef& field) {
    const std::string k = field.name + ".eng";
    f.SetText(CfgTag(CFG_N14_END_MARKS, k), "1");
    f.SetText(CfgTag(CFG_N13_BREAK_MARKS, k), "1");
    f.Set(CfgTag(CFG_N09_MARK, k, 0), MarkValue({"2", "-"}));
    f.Set(CfgTag(CFG_N10_SENTENCE_ENDS, k), MarkValue({"13", ". ", "; ", "? ", ".) "}));
    if (field.extraSeparator.empty()) {
        f.Set(CfgTag(CFG_N11_WORD_SEPARATORS, k), MarkValue({"11", " ", "(", ")", "/", ", "}));
        return;
    }
    // The count text: the bytes of the values with their NULs.
    const std::string& x = field.extraSeparator;
    // The separator and its NUL add to the 11 of the built-in marks: ":" gives 13.
    const std::string count = std::to_string(11 + x.size() + 1);
    f.Set(CfgTag(CFG_N11_WORD_SEPARATORS, k),
          MarkValue({count.c_str(), " ", "(", ")", "/", ", ", x.c_str()}));
}

}  // namespace

FeatureFile NewFeatureFile(const NewFeatureSpec& spec) {
    FeatureFile f;
    // Runs on from the fields into the field sets: after fields 0 and 1 the first set gets 2.
    unsigned pos = 0;
    std::string d62;
    for (const auto& fd : spec.fields) {
        f.Set(CfgTag(CFG_60_FIELD, fd.name), FieldDescriptionValue(fd, pos++));
        if (fd.expansions)
            d62 += (d62.empty() ? "" : ",") + fd.name;
        if (spec.wordDefinitions)
            PutWordDefinition(f, fd);
    }
    for (const auto& s : spec.fieldSets)
        f.Set(CfgTag(CFG_61_FIELD_SET, s.name), FieldSetValue(s, pos++));
    if (!d62.empty())
        f.SetText(CFG_D62_EXPANSION_FIELDS, d62);
    if (spec.wordDefinitions) {
        f.SetText(CFG_C00_ALL, "pc-437");
        f.SetText(CFG_N03_ALL, "eng");
    }
    if (!spec.stopwordsAll.empty()) {
        std::vector<std::string> w;
        // Upper-cased before sorting, as this can change the order: "b" sorts after "Z", but "B"
        // before it.
        for (const auto& s : spec.stopwordsAll)
            w.push_back(AsciiUpper(s));
        std::sort(w.begin(), w.end());
        f.SetList(CFG_59_STOPWORDS ".ALL", w);
    }
    for (const auto& [field, words] : spec.fieldStopwords) {
        std::vector<std::string> w;
        for (const auto& s : words)
            w.push_back(AsciiUpper(s));
        f.SetList(CfgTag(CFG_59_STOPWORDS, field), w);
    }
    for (const auto& s : spec.structures) {
        std::string v = "ShortName=" + s.name;
        if (!s.longName.empty())
            v += ",LongName=" + s.longName;
        if (!s.description.empty())
            v += ",Description=" + s.description;
        if (!s.helpTag.empty())
            v += ",HelpTagName=" + s.helpTag;
        // Commas separate the Name=Value pairs, so a list such as TI,AB is put in quotes to stay
        // one value.
        if (!s.elements.empty())
            v +=
                ",Elements=" +
                (s.elements.find(',') != std::string::npos ? "\"" + s.elements + "\"" : s.elements);
        if (s.universal)
            v += ",Universal=1";
        f.SetText("StructureDefinition." + s.name, v);
    }
    // Table-of-contents information: kinds 16 and 17 are the records D51.I
    // that "D50" counts; a kind-18 entry is the text "L13" (the last one wins).
    unsigned tocRecords = 0;
    for (const auto& e : spec.toc) {
        // Handled before the counter moves, so the D51 items are numbered from 0 without a gap
        // wherever this entry stands.
        if (e.kind == 18) {
            f.SetText(CFG_L13_TOC_TITLE, e.text1);
            continue;
        }
        if (e.kind != 16 && e.kind != 17)
            throw BuildError("table-of-contents information: kind must be 16, 17 or 18");
        f.Set(CfgTag(CFG_D51_TOC_INFO, tocRecords++),
              Parts({std::to_string(e.number), std::to_string(e.kind == 17 ? 2 : 1),
                     std::to_string(e.flag), e.text2, e.text3}));
    }
    if (tocRecords)
        f.SetText(CFG_D50_TOC_INFO_COUNT, std::to_string(tocRecords));
    std::vector<std::string> fl;
    for (const auto& [tag, file] : spec.fileItems) {
        f.SetText(tag, file);
        fl.push_back(AsciiUpper(tag));
    }
    if (!fl.empty()) {
        // An empty entry closes the list; without file items no "FL" is written.
        fl.push_back("");
        f.SetList("FL", fl);
    }
    for (const auto& [tag, value] : spec.extraItems)
        f.Set(tag, value);
    return f;
}

}  // namespace volbuild
