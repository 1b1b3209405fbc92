/*
 * Turns a thesaurus specification into the named binary images of a thesaurus, and works out which
 * index words a field value naming its headings gives. BuildThesaurusFiles runs a Writer once: it
 * checks the specification and maps tree numbers to terms, then writes the term records, from
 * whose text the heading tree and the subheading table take their offsets. ThesaurusIndexer works
 * apart from those files: its constructor gathers which terms lie above each term, and Items looks
 * values up in the result. Both halves find headings by the normalized form HeadingKey makes.
 */
#include "tools/volbuild/thesaurus.h"

#include <algorithm>
#include <set>

#include "tools/volbuild/btree.h"
#include "tools/volbuild/features.h"
#include "tools/volbuild/fieldtext.h"
#include "tools/volbuild/keypack.h"
#include "tools/volbuild/rectext.h"

namespace volbuild {
namespace {

// HeadingKey cuts at this length, so two headings alike in their first 96 key characters get one
// key, and SortedTree then refuses them.
constexpr size_t kMaxHeadingKey = 96;
constexpr size_t kMaxTreeNumber = 117;  // packed into 78 key bytes

// Field numbers of a term record, in the order of the F90 table.
enum TermField : uint16_t {
    // The rest count up from here to 11. FieldTable numbers its names by position, so a field
    // added or moved here must be added or moved there too.
    kMH = 1,
    kMN,
    kFX,
    kSA,
    kBR1,
    kNR1,
    kAQ,
    kEQ,
    kHN,
    kMS,
    kPI,
};

bool IsAlnum(unsigned char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    // A string of blanks alone has no first character to cut from and gives an empty string, which
    // callers test for.
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// A list value: one sentence.
void PutValue(Bytes& text, const std::string& value) {
    PutU8(text, 0x02);
    PutText(text, value);
}

// A record field of list values; a line feed ends the field.
Bytes ListField(const std::vector<std::string>& values) {
    Bytes text;
    for (const auto& v : values)
        PutValue(text, v);
    text.push_back('\n');
    return text;
}

// A list field of one group per tree: each group's values, then a line feed.
Bytes GroupedField(const std::vector<std::vector<std::string>>& groups, const std::string& term,
                   const char* name) {
    // Two trees with the parents A and B give 02 A LF 02 B LF LF: one line feed closes each group
    // and a last one closes the field.
    Bytes text;
    bool emptyBefore = false;
    for (const auto& g : groups) {
        if (g.empty()) {
            emptyBefore = true;
            continue;
        }
        // Groups belong to trees by their position and an empty one leaves no mark in the text, so
        // a filled group after it would pass for the earlier tree's. Empty groups at the end shift
        // nothing and are let through.
        if (emptyBefore)
            throw BuildError("thesaurus term '" + term + "': " + name +
                             " has a tree without values before a tree with values");
        for (const auto& v : g)
            PutValue(text, v);
        text.push_back('\n');
    }
    text.push_back('\n');
    return text;
}

Bytes NoteField(const std::string& note) {
    Bytes text = BuildFieldText(note, TextMarkup::kPreI4).stored;
    text.push_back('\n');
    return text;
}

// The normalized name of a subheading as the reader makes it: upper case,
// "-" read as a blank, then the heading key form.
std::string SubheadingKey(const std::string& name) {
    std::string s = AsciiUpper(name);
    // "drug-therapy" becomes "DRUG THERAPY" and then "DRUG-THERAPY", the same key that "Drug
    // therapy" gives.
    std::replace(s.begin(), s.end(), '-', ' ');
    return HeadingKey(s);
}

// Lays an offset into an 11-byte tree value: the top byte at 1, then the low three bytes from the
// lowest up at 2 to 4. The offset 0x01020304 gives 01 04 03 02 there. The other bytes stay 0 for
// the caller to fill.
Bytes LE24At1(uint32_t offset) {
    Bytes b(11, 0);
    b[1] = static_cast<uint8_t>(offset >> 24);
    b[2] = static_cast<uint8_t>(offset);
    b[3] = static_cast<uint8_t>(offset >> 8);
    b[4] = static_cast<uint8_t>(offset >> 16);
    return b;
}

// Copies exactly 11 bytes, so the argument must hold at least that many.
BtreeValue ValueOf(const Bytes& b) {
    BtreeValue v{};
    std::copy(b.begin(), b.begin() + 11, v.begin());
    return v;
}

// Items sorted by packed key; two items of one key are refused.
Bytes SortedTree(std::vector<BtreeItem> items, const char* what) {
    std::sort(items.begin(), items.end(),
              [](const BtreeItem& a, const BtreeItem& b) { return a.key < b.key; });
    // After the sort equal keys are neighbours, so comparing each item with the one before it
    // finds every duplicate.
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i - 1].key == items[i].key)
            throw BuildError(std::string("thesaurus: two ") + what + " share the key " +
                             UnpackKey(items[i].key));
    return BuildBtree(items);
}

// Holds the state of one build. Check fills owner_ and WriteRecords fills noteOffsets_, and the
// later steps read them, so the calls in Build must keep their order.
class Writer {
  public:
    explicit Writer(const ThesaurusSpec& spec) : spec_(spec) {}

    std::map<std::string, Bytes> Build() {
        Check();
        std::map<std::string, Bytes> files;
        files["VER"] = Version();
        files["F90"] = FieldTable();
        WriteRecords(files);
        // Without a single tree number there is nothing to put in TND and TNT, and both are left
        // out.
        if (!owner_.empty())
            WriteTrees(files);
        WritePermuted(files);
        // Must follow WriteRecords, which sets the note offsets this table stores.
        if (!spec_.subheadings.empty())
            files["SBH"] = Subheadings();
        return files;
    }

  private:
    void Check() {
        // Version pads to four characters with blanks, so a blank inside the version could not be
        // told from the padding.
        if (spec_.version.empty() || spec_.version.size() > 4 ||
            spec_.version.find(' ') != std::string::npos)
            throw BuildError("thesaurus version: 1-4 characters without blanks");
        if (spec_.field.empty() || spec_.field.size() > 4)
            throw BuildError("thesaurus field: 1-4 characters");
        std::set<std::string> trees;
        for (const auto& t : spec_.terms) {
            if (Trim(t.heading).empty())
                throw BuildError("thesaurus term without a heading");
            for (const auto& n : t.trees) {
                if (n.empty() || n.size() > kMaxTreeNumber)
                    throw BuildError("tree number of 1-117 characters: " + t.heading);
                // Compared in upper case: "c04" and "C04" are one place and may not belong to two
                // terms, nor twice to one.
                if (!trees.insert(AsciiUpper(n)).second)
                    throw BuildError("two places share the tree number " + n);
                owner_[AsciiUpper(n)] = &t;
            }
        }
        for (const auto& s : spec_.subheadings) {
            if (s.type > 3)
                throw BuildError("subheading type 0-3: " + s.code);
            // Both lengths are stored in one byte each. The 1 counts the NUL that parts the
            // allowed trees from the excluded ones.
            if (s.name.size() > 255 || s.allowed.size() + s.excluded.size() + 1 > 255)
                throw BuildError("subheading name or tree information too long: " + s.code);
        }
    }

    Bytes Version() const {
        // Version "2024" and field "MH" give "2024 MH", two blanks and CRLF, 11 bytes in all.
        // Check has limited both to four characters, so resize pads and cuts nothing.
        std::string v = spec_.version, f = spec_.field;
        v.resize(4, ' ');
        f.resize(4, ' ');
        return ToBytes(v + " " + f + "\r\n");
    }

    Bytes FieldTable() const {
        OldFeatureSpec o;
        o.d05 = spec_.fileBase.substr(0, 9);
        // The two arrays run side by side in the order of TermField. The null entry is the
        // narrower terms' label, which the specification supplies as treeLabel.
        const char* names[] = {"MH", "MN", "FX", "SA", "BR1", "NR1", "AQ", "EQ", "HN", "MS", "PI"};
        const char* longNames[] = {"Heading",
                                   "Tree Number",
                                   "See Also",
                                   "Consider Also",
                                   "Broader Terms",
                                   nullptr,
                                   "Allowable Qualifiers",
                                   "Explodable Qualifiers",
                                   "History Note",
                                   "Scope Note",
                                   "Previous Indexing"};
        for (uint16_t i = 0; i < 11; ++i) {
            FieldDef f;
            f.name = names[i];
            f.number = static_cast<uint16_t>(i + 1);
            f.longName = longNames[i] ? longNames[i] : spec_.treeLabel;
            o.fields.push_back(f);
        }
        return OldFeatureImage(o);
    }

    // The parent's heading and the children's headings of a place.
    std::string Parent(const std::string& tree) const {
        // Cuts the last part off: the parent of "C04.588" is the owner of "C04". A top place and a
        // place whose parent nobody owns both give an empty string.
        size_t dot = tree.rfind('.');
        if (dot == std::string::npos)
            return "";
        auto it = owner_.find(AsciiUpper(tree.substr(0, dot)));
        return it == owner_.end() ? "" : it->second->heading;
    }
    std::vector<std::string> Children(const std::string& tree) const {
        std::vector<std::string> out;
        // The dot belongs to the prefix so that "C04" does not take in "C040". In the sorted map
        // the places below one tree number stand together, so the walk begins at the first and
        // stops at the first that differs.
        const std::string prefix = AsciiUpper(tree) + ".";
        // A further dot after the prefix marks a deeper place, which is passed over: below "C04",
        // "C04.588" counts and "C04.588.894" does not.
        for (auto it = owner_.lower_bound(prefix);
             it != owner_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
            if (it->first.find('.', prefix.size()) == std::string::npos)
                out.push_back(it->second->heading);
        return out;
    }

    // Builds the fields of one term in rising field number. The heading is written for every term,
    // the others when they have something to say.
    StoredRecord TermRecord(const ThesaurusTerm& t) const {
        StoredRecord r;
        auto add = [&](uint16_t number, Bytes text) {
            r.fields.push_back({number, std::move(text)});
        };
        add(kMH, ListField({t.heading}));
        if (!t.trees.empty())
            add(kMN, ListField(t.trees));
        if (!t.fx.empty())
            add(kFX, ListField(t.fx));
        if (!t.sa.empty())
            add(kSA, ListField(t.sa));
        // Each tree number adds one group to both lists, an empty one when it has no parent or no
        // children, so that groups and tree numbers stay in step.
        std::vector<std::vector<std::string>> broader, narrower;
        for (const auto& n : t.trees) {
            std::string parent = Parent(n);
            broader.push_back(parent.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{parent});
            narrower.push_back(Children(n));
        }
        // The specification's own narrower terms count just for a term without a place; otherwise
        // the tree numbers alone decide, and the list is not written.
        if (t.trees.empty() && !t.narrowers.empty())
            narrower.push_back(t.narrowers);
        auto nonEmpty = [](const std::vector<std::vector<std::string>>& g) {
            return std::any_of(g.begin(), g.end(), [](const auto& v) { return !v.empty(); });
        };
        if (nonEmpty(broader))
            add(kBR1, GroupedField(broader, t.heading, "BR1"));
        if (nonEmpty(narrower))
            add(kNR1, GroupedField(narrower, t.heading, "NR1"));
        if (!t.allowable.empty())
            add(kAQ, ListField({t.allowable}));
        if (!t.explodable.empty())
            add(kEQ, ListField({t.explodable}));
        if (!t.history.empty())
            add(kHN, NoteField(t.history));
        if (!t.scope.empty())
            add(kMS, NoteField(t.scope));
        if (!t.former.empty())
            add(kPI, NoteField(t.former));
        return r;
    }

    void WriteRecords(std::map<std::string, Bytes>& files) {
        // The terms' records come first, so record i is term i and the keys below can use the
        // term's index for its offset. The subheadings' notes follow.
        std::vector<StoredRecord> records;
        for (const auto& t : spec_.terms)
            records.push_back(TermRecord(t));
        std::vector<size_t> noteOf(spec_.subheadings.size(), SIZE_MAX);
        for (size_t i = 0; i < spec_.subheadings.size(); ++i) {
            const auto& s = spec_.subheadings[i];
            // Types 0 and 1 get no note record even if a note is given, and their offset stays 0.
            if (s.note.empty() || s.type < 2)
                continue;
            StoredRecord r;
            r.fields.push_back({kMH, ListField({s.name})});
            r.fields.push_back({kMS, NoteField(s.note)});
            noteOf[i] = records.size();
            records.push_back(std::move(r));
        }
        RecordTextOptions opt;
        RecordTextFiles text = BuildRecordText(records, opt);
        files["TXT"] = std::move(text.text);
        // A subheading without a note record keeps offset 0.
        noteOffsets_.assign(spec_.subheadings.size(), 0);
        for (size_t i = 0; i < noteOf.size(); ++i)
            if (noteOf[i] != SIZE_MAX)
                noteOffsets_[i] = text.headerOffsets[noteOf[i]];
        std::vector<BtreeItem> keys;
        for (size_t i = 0; i < spec_.terms.size(); ++i) {
            const ThesaurusTerm& t = spec_.terms[i];
            BtreeValue value = ValueOf(LE24At1(text.headerOffsets[i]));
            keys.push_back({PackKey(HeadingKey(t.heading)), value});
            // An entry term carries its heading's value, so a lookup by either reaches the same
            // record. An entry with the same key as its own heading, such as "Lung-Tumours" beside
            // "Lung Tumours", is refused as a duplicate.
            for (const auto& e : t.entries)
                keys.push_back({PackKey(HeadingKey(e)), value});
        }
        files["MTD"] = SortedTree(keys, "headings or entry terms");
    }

    void WriteTrees(std::map<std::string, Bytes>& files) {
        Bytes texts;
        std::vector<BtreeItem> items;
        for (const auto& [number, term] : owner_) {
            Bytes v(11, 0);
            const uint32_t at = static_cast<uint32_t>(texts.size());
            // The value has three bytes for the offset, so a text starting beyond 0xFFFFFF could
            // not be reached.
            if (at > 0xFFFFFF)
                throw BuildError("tree texts pass 16 MB");
            v[2] = static_cast<uint8_t>(at);
            v[3] = static_cast<uint8_t>(at >> 8);
            v[4] = static_cast<uint8_t>(at >> 16);
            // The heading is stored once for each of the term's places, ended by a NUL.
            PutText(texts, term->heading);
            PutU8(texts, 0);
            items.push_back({PackKey(number), ValueOf(v)});
        }
        files["TND"] = SortedTree(items, "tree numbers");
        files["TNT"] = std::move(texts);
    }

    void WritePermuted(std::map<std::string, Bytes>& files) {
        // word -> (term, cross-reference)
        std::map<Bytes, std::vector<std::pair<std::string, std::string>>> words;
        auto addTerm = [&](const std::string& term, const std::string& xref) {
            std::set<std::string> seen;
            std::string w;
            // Runs one step past the end, where a blank is read, so that a word at the very end is
            // stored too.
            for (size_t i = 0; i <= term.size(); ++i) {
                const unsigned char c = i < term.size() ? term[i] : ' ';
                if (IsAlnum(c)) {
                    w += AsciiUpper(static_cast<char>(c));
                    continue;
                }
                // A term that repeats a word is listed once under it.
                if (!w.empty() && seen.insert(w).second)
                    words[PackKey(w)].push_back({term, xref});
                w.clear();
            }
        };
        for (const auto& t : spec_.terms) {
            // A heading has no cross-reference; an entry term points to its heading, as in "Lung
            // Cancer" to "Lung Tumours".
            addTerm(t.heading, "");
            for (const auto& e : t.entries)
                addTerm(e, t.heading);
        }
        Bytes records;
        std::vector<BtreeItem> items;
        for (auto& [key, terms] : words) {
            // Terms under one word go by their heading key. Those with equal keys keep the
            // specification's order, so the same input gives the same bytes.
            std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) {
                return HeadingKey(a.first) < HeadingKey(b.first);
            });
            if (terms.size() > 0xFFFF)
                throw BuildError("a permuted word with more than 65535 terms");
            const uint32_t at = static_cast<uint32_t>(records.size());
            Bytes v = LE24At1(at);
            // The number of records follows the offset in two bytes, which is why more than 65535
            // terms are refused. The records of one word lie one after another from that offset.
            v[5] = static_cast<uint8_t>(terms.size());
            v[6] = static_cast<uint8_t>(terms.size() >> 8);
            for (const auto& [term, xref] : terms) {
                if (term.size() > 255 || xref.size() > 255)
                    throw BuildError("permuted term or cross-reference over 255 bytes: " + term);
                PutU8(records, static_cast<unsigned>(term.size()));
                PutU8(records, static_cast<unsigned>(xref.size()));
                // Five zero bytes fill the head up to seven, so a record takes the two lengths
                // plus 8 bytes with its closing byte.
                records.insert(records.end(), 5, 0);
                PutText(records, term);
                PutText(records, xref);
                // The back link repeats the length of both texts at the record's end, so the
                // record before a given place can be found. It keeps the low byte alone: 200 and
                // 100 give 300, stored as 44.
                PutU8(records, static_cast<unsigned>((term.size() + xref.size()) & 0xFF));
            }
            items.push_back({key, ValueOf(v)});
        }
        files["PTD"] = SortedTree(items, "permuted words");
        files["PTT"] = std::move(records);
    }

    Bytes Subheadings() const {
        Bytes out;
        for (size_t i = 0; i < spec_.subheadings.size(); ++i) {
            const SubheadingDef& s = spec_.subheadings[i];
            // Allowed "C" and excluded "C04" become "C", a NUL and "C04", 5 bytes. Without
            // excluded trees there is no NUL.
            Bytes tree(s.allowed.begin(), s.allowed.end());
            if (!s.excluded.empty()) {
                tree.push_back(0);
                PutText(tree, s.excluded);
            }
            std::string code = s.code;
            // The code takes exactly two bytes: an empty one becomes two blanks and a longer one
            // is cut.
            code.resize(2, ' ');
            PutU8(out, static_cast<unsigned>(s.name.size()));
            PutU8(out, static_cast<unsigned>(tree.size()));
            PutText(out, code);
            PutLE32(out, noteOffsets_[i]);
            PutU8(out, s.type);
            PutText(out, s.name);
            PutBytes(out, tree);
        }
        return out;
    }

    const ThesaurusSpec& spec_;
    // Children relies on the sorted order. The pointers lead into the specification's terms, which
    // must stay in place while the Writer is in use.
    std::map<std::string, const ThesaurusTerm*> owner_;  // upper-cased tree number -> term
    // One entry for each subheading, in the specification's order.
    std::vector<uint32_t> noteOffsets_;
};

}  // namespace

// Makes the form by which headings are looked up: "Lung  - tumours (+12)" gives "LUNG-TUMOURS".
// Blanks and hyphens in a row become one hyphen, and other signs vanish without parting the word,
// so "Crohn's" gives "CROHNS".
std::string HeadingKey(const std::string& heading) {
    std::string out;
    std::string text = heading;
    // A trailing "(+n)" count decoration ends the text.
    size_t paren = text.rfind("(+");
    // The tail goes only if nothing but digits, blanks and closing brackets follows "(+"; "(+x)"
    // stays and is treated like other text.
    if (paren != std::string::npos &&
        text.find_first_not_of("0123456789 )", paren + 2) == std::string::npos)
        text.resize(paren);
    for (unsigned char c : text) {
        if (IsAlnum(c))
            out += AsciiUpper(static_cast<char>(c));
        else if ((c == ' ' || c == '-') && !out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    if (out.size() > kMaxHeadingKey)
        out.resize(kMaxHeadingKey);
    return out;
}

// Makes the form that index words are built from. It differs from HeadingKey in keeping full stops
// and in having no length limit.
std::string ThesaurusIndexForm(const std::string& heading) {
    std::string out;
    // A separator is kept just after a letter or digit, so the first of a run wins: "A - B" gives
    // "A B" and later "A-B", while "St. Louis" gives "ST.LOUIS".
    for (unsigned char c : heading) {
        if (IsAlnum(c))
            out += AsciiUpper(static_cast<char>(c));
        else if ((c == ' ' || c == '-' || c == '.') && !out.empty() &&
                 IsAlnum(static_cast<unsigned char>(out.back())))
            out += static_cast<char>(c);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    std::replace(out.begin(), out.end(), ' ', '-');
    // A form without a hyphen gets one at its end, so "Tumours" becomes "TUMOURS-". Code that adds
    // a suffix must therefore look at the last character first.
    if (out.find('-') == std::string::npos)
        out += '-';
    return out;
}

std::map<std::string, Bytes> BuildThesaurusFiles(const ThesaurusSpec& spec) {
    return Writer(spec).Build();
}

// The maps made here point into the caller's terms, so the specification must outlive the indexer
// and its terms must not be moved meanwhile.
ThesaurusIndexer::ThesaurusIndexer(const ThesaurusSpec& spec) : spec_(spec) {
    bool age = false, any = false;
    for (const auto& s : spec.subheadings) {
        any = true;
        age |= s.type == 3;
    }
    // No subheadings give no suffix, a subheading of type 3 gives "ALL-ALL", and otherwise it is
    // "ALL".
    allSuffix_ = !any ? "" : age ? "ALL-ALL" : "ALL";
    std::map<std::string, const ThesaurusTerm*> ownerOf;  // upper-cased tree number -> term
    for (const auto& t : spec.terms) {
        byKey_.emplace(HeadingKey(t.heading), &t);
        for (const auto& n : t.trees)
            ownerOf.emplace(AsciiUpper(n), &t);
    }
    // Every term's explosion holds the term and the terms below it: those
    // placed below one of its places, or its narrower terms when it has no
    // place. Gathered from the other side: the terms each term lies below.
    std::map<const ThesaurusTerm*, std::set<const ThesaurusTerm*>> above;
    for (const auto& t : spec.terms) {
        for (const auto& n : t.trees) {
            const std::string upper = AsciiUpper(n);
            // Each dot ends the number of one higher place: "C04.588.894" looks up "C04" and then
            // "C04.588". Places nobody owns are skipped.
            for (size_t dot = upper.find('.'); dot != std::string::npos;
                 dot = upper.find('.', dot + 1)) {
                auto it = ownerOf.find(upper.substr(0, dot));
                // A term with one place below another of its own is not counted as above itself.
                // The set keeps a term reached through several places from counting twice.
                if (it != ownerOf.end() && it->second != &t)
                    above[&t].insert(it->second);
            }
        }
        // This goes one level down: the narrower terms of a narrower term are not followed. Names
        // that match no heading are passed over.
        if (t.trees.empty())
            for (const auto& n : t.narrowers) {
                auto it = byKey_.find(HeadingKey(n));
                if (it != byKey_.end() && it->second != &t)
                    above[it->second].insert(&t);
            }
    }
    std::map<const ThesaurusTerm*, size_t> size;  // of each explosion
    // Starts at 1 because an explosion includes the term itself.
    for (const auto& t : spec.terms)
        size[&t] = 1;
    for (const auto& [term, terms] : above)
        for (const ThesaurusTerm* a : terms)
            ++size[a];
    auto exploded = [&](const ThesaurusTerm* t) { return size[t] >= spec.explodedMinimum; };
    for (const auto& t : spec.terms) {
        const std::string form = ThesaurusIndexForm(t.heading);
        // The subscript makes an entry even for a term that ends up with no explosions. Its own
        // form comes first, then those of the terms above it.
        std::vector<std::string>& by = explodedBy_[form];
        if (exploded(&t))
            by.push_back(form);
        if (!spec.explodedEntries)
            continue;
        // The set sorts the forms and drops repeats among them.
        std::set<std::string> forms;
        for (const ThesaurusTerm* a : above[&t])
            if (exploded(a))
                forms.insert(ThesaurusIndexForm(a->heading));
        by.insert(by.end(), forms.begin(), forms.end());
    }
}

std::vector<ThesaurusIndexItem> ThesaurusIndexer::Items(const std::string& value) const {
    std::vector<ThesaurusIndexItem> out;
    size_t word = 0;
    size_t start = 0;
    // The item after the last semicolon ends at the end of the value; start then goes one past the
    // size, which ends the loop.
    while (start <= value.size()) {
        size_t semi = value.find(';', start);
        std::string item =
            value.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        start = semi == std::string::npos ? value.size() + 1 : semi + 1;
        const size_t firstWord = word;
        // Words are counted before an empty item is skipped, so later positions stay right. In
        // "Heart Diseases/diagnosis; Lung Tumours" the first item has three words and the second
        // begins at 3.
        word += BuildFieldText(item, TextMarkup::kPreI4).tokens.size();
        size_t slash = item.find('/');
        const std::string heading = Trim(item.substr(0, slash));
        if (heading.empty())
            continue;
        // byKey_ holds headings and not entry terms, so a field that names an entry term is
        // refused. Case and spacing may differ from the heading.
        auto found = byKey_.find(HeadingKey(heading));
        const ThesaurusTerm* term = found == byKey_.end() ? nullptr : found->second;
        if (!term)
            throw BuildError("thesaurus field names an unknown heading '" + heading + "'");
        const std::string form = ThesaurusIndexForm(term->heading);
        std::string key = form;
        const bool qualified = slash != std::string::npos;
        if (qualified) {
            const std::string sub = Trim(item.substr(slash + 1));
            const SubheadingDef* found = nullptr;
            // Matches by code or by name among types 2 and 3. The loop runs to the end, so the
            // last match counts.
            for (const auto& s : spec_.subheadings)
                if (s.type >= 2 && (AsciiUpper(s.code) == AsciiUpper(sub) ||
                                    SubheadingKey(s.name) == SubheadingKey(sub)))
                    found = &s;
            if (!found)
                throw BuildError("thesaurus field names an unknown subheading '" + sub + "'");
            // "TUMOURS-" already ends in the hyphen that "LUNG-TUMOURS" still needs before the
            // subheading.
            if (key.back() != '-')
                key += '-';
            key += SubheadingKey(found->name);
        }
        out.push_back({key, firstWord});
        auto it = explodedBy_.find(form);
        if (!spec_.explodedEntries || it == explodedBy_.end())
            continue;
        for (const std::string& x : it->second) {
            // Without subheadings one form is enough, as in "@HEART-FAILURE".
            if (allSuffix_.empty()) {
                out.push_back({"@" + x, firstWord});
                continue;
            }
            // Gives "@TUMOURS-ALL" and "@LUNG-TUMOURS-ALL", adding the hyphen where the form lacks
            // it. The form without the suffix follows only for a heading named without a
            // subheading.
            out.push_back({"@" + x + (x.back() == '-' ? "" : "-") + allSuffix_, firstWord});
            if (!qualified)
                out.push_back({"@" + x, firstWord});
        }
    }
    return out;
}

}  // namespace volbuild
