/*
 * Turns database and volume specs into file images and writes them to a directory. BuildVolume is
 * the outer step: for each database it calls BuildDatabaseFiles, which checks the spec, posts the
 * words of each record to one index builder while collecting the stored text, and returns the
 * images in memory, keyed by extension, with the settings a directory must carry. BuildVolume then
 * writes the images and gathers codes, titles and settings for the directory files, which come
 * after the databases because they list them. Bad input throws BuildError, and files written
 * before that point stay on disk.
 */
#include "tools/volbuild/database.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "core/runtime/cfgitems.h"
#include "tools/volbuild/keypack.h"

namespace volbuild {
namespace {

// FieldByName uses this test to refuse values for other kinds of field, and the index builder is
// given names for just the fields that pass it.
bool IsStoredField(const FieldDef& f) {
    return !f.fullText && !f.IsRange();
}

// The name is matched without regard to case. CheckSpec has already made names unique in upper
// case, so the first match is the sole one. The reference points into spec.fields and is good only
// as long as the spec is.
const FieldDef& FieldByName(const DatabaseSpec& spec, const std::string& name) {
    for (const auto& f : spec.fields) {
        if (AsciiUpper(f.name) != AsciiUpper(name))
            continue;
        if (!IsStoredField(f))
            throw BuildError("record gives a value to the range or full-text field '" + name + "'");
        return f;
    }
    throw BuildError("record names an unknown field '" + name + "'");
}

// Runs before anything is built, so that the later steps can rely on unique names, numbers in
// range and a non-empty record list without testing again.
void CheckSpec(const DatabaseSpec& spec) {
    if (spec.featureForm == FeatureForm::kOld && spec.markup != TextMarkup::kPreI4)
        throw BuildError("old-format databases hold pre-I4 text");
    std::set<uint16_t> numbers;
    std::set<std::string> names;
    for (const auto& f : spec.fields) {
        // Names are compared in upper case, so "ti" and "TI" count as the same field.
        if (f.name.empty() || !names.insert(AsciiUpper(f.name)).second)
            throw BuildError("field names must be unique and not empty");
        if (f.fullText) {
            if (f.number == 0 || f.number >= 0x7FFF)
                throw BuildError("full-text field's first number must be 1-32766: " + f.name);
        } else if (f.IsRange()) {
            if (f.number == 0 || f.lastNumber < f.number)
                throw BuildError("field range must ascend from 1: " + f.name);
        } else {
            // The upper limit keeps stored fields apart from the full-text parts, which
            // BuildDatabaseFiles numbers from 256.
            if (f.number == 0 || f.number > 255)
                throw BuildError("field numbers must be 1-255: " + f.name);
            // Only stored fields enter this set, so a range or a full-text field may cover a
            // number that a stored field has.
            if (!numbers.insert(f.number).second)
                throw BuildError("two fields share a number: " + f.name);
        }
        if (f.numberRanges && (f.fullText || !f.ownIndex))
            throw BuildError("a field searched by number ranges needs its own index: " + f.name);
        // An empty picture passes as well: it stands for no padding, and PictureKey then returns
        // the term unchanged.
        if (f.picture.size() > 20 || f.picture.find_first_not_of('0') != std::string::npos)
            throw BuildError("a picture is one to twenty zeros: " + f.name);
    }
    if (!spec.fieldStopwords.empty() && spec.featureForm == FeatureForm::kOld)
        throw BuildError("an old feature file holds no stopwords of single fields");
    for (const auto& [field, words] : spec.fieldStopwords)
        if (!names.count(AsciiUpper(field)))
            throw BuildError("stopwords of a field the database does not have: " + field);
    // BuildDatabaseFiles takes n - 1 as the index of the last record, which would wrap around for
    // an empty list.
    if (spec.records.empty())
        throw BuildError("a database needs at least one record");
    // At this limit reversed numbering still ends at 1: the last index is 0xFFFFFD, and 0xFFFFFF -
    // 0xFFFFFE = 1. One record more would get the number 0.
    if (spec.records.size() > 0xFFFFFE)
        throw BuildError("too many records");
}

// Takes the zero-based position in the spec. Ascending numbers start at 1; reversed ones start at
// 0xFFFFFE, so three records get 0xFFFFFE, 0xFFFFFD and 0xFFFFFC.
uint32_t RecordNumber(const DatabaseSpec& spec, size_t i) {
    return spec.reversedNumbering ? 0xFFFFFFu - static_cast<uint32_t>(i + 1)
                                  : static_cast<uint32_t>(i + 1);
}

std::string FormatVersion(const DatabaseSpec& spec) {
    return spec.markup == TextMarkup::kI4 ? "I4" : "I3";
}

// The guide and help files of a database.
void AddGuideFiles(const DatabaseSpec& spec, DatabaseFiles& out) {
    const GuideSpec& g = spec.guides;
    if (g.hasGeneral)
        out.files["GEN"] = GeneralGuideImage(g.general);
    if (!g.headeredTitle.empty())
        out.files["TTI"] = HeaderedTitleScreen(g.headeredTitle);
    if (!g.plainTitle.empty())
        out.files["E"] = g.plainTitle;
    for (const auto& [ext, text] : g.pcHelp) {
        // The extension is put in upper case before it becomes the key, because BuildVolume looks
        // images up by the upper-case names in kFileOrder.
        const std::string e = AsciiUpper(ext);
        if (e != "MI" && e != "MT" && e != "MS" && e != "ME" && e != "MF")
            throw BuildError("PC help files are MI, MT, MS, ME and MF: " + ext);
        out.files[e] = text;
    }
    if (!g.macTitle.empty())
        out.files["MTI"] = g.macTitle;
    if (!g.winHelp.empty())
        out.files["HLP"] = g.winHelp;
    // These files have names of their own rather than an extension after the database code, so
    // they are kept apart from out.files. BuildVolume adds a disc description line for the
    // database when the prefix is not empty.
    if (g.hasMac) {
        out.volumeFiles = MacGuideFiles(g.mac);
        out.macPrefix = AsciiUpper(g.mac.prefix);
        out.macTitle = g.mac.title;
    }
}

}  // namespace

namespace {

// Index terms longer than a key holds are cut. A B-tree entry stores at most
// 63 key bytes after the bytes it shares with the key before it, so a key
// that must stand alone holds 63: 90 characters pack into 60 bytes, 62 with a
// field index's two field bytes. The dictionary finds such a word from a
// longer typed one: a typed key of 80 characters or more is replaced by the
// stored key that begins it.
constexpr size_t kMaxIndexTerm = 90;

// A number's key in the field index of a field with a picture: right-aligned
// in it, zero-padded. Words that are not numbers are keyed as they are.
std::string PictureKey(const std::string& term, const std::string& picture,
                       const std::string& field) {
    if (picture.empty() || term.find_first_not_of("0123456789") != std::string::npos)
        return term;
    // Cutting the number would make different numbers share a key, so one that is too long stops
    // the build.
    if (term.size() > picture.size())
        throw BuildError("the number " + term + " has more digits than the picture of " + field);
    // With the picture "00000" the term "42" becomes "00042", so that keys sorted as text are also
    // in numeric order.
    return std::string(picture.size() - term.size(), '0') + term;
}

// Terms that agree in their first 90 characters end up under the same key.
std::string CutTerm(std::string term) {
    if (term.size() > kMaxIndexTerm)
        term.resize(kMaxIndexTerm);
    return term;
}

}  // namespace

// Works in three stages: the records are turned into postings and stored text, the builders are
// finished into file images, and the settings and feature file are made last because they depend
// on which images exist.
DatabaseFiles BuildDatabaseFiles(const DatabaseSpec& spec, bool fileItemsInFeatureFile,
                                 const ThesaurusSpec* thesaurus) {
    CheckSpec(spec);
    DatabaseFiles out;
    // The plain form ends each stored text with a line feed and has no FRQ file.
    const bool plain = spec.recordText.form == RecordTextForm::kPlain;
    const size_t n = spec.records.size();
    // The lowest and highest record numbers, whichever way the numbering runs. With three reversed
    // records, first comes from index 2 (0xFFFFFC) and last from index 0 (0xFFFFFE).
    const uint32_t first = RecordNumber(spec, spec.reversedNumbering ? n - 1 : 0);
    const uint32_t last = RecordNumber(spec, spec.reversedNumbering ? 0 : n - 1);

    std::set<std::string> stops;
    // Stopwords go through the same IndexTerm as the words of the text, so that the two can be
    // compared as plain strings.
    for (const auto& s : spec.stopwords)
        stops.insert(IndexTerm(s));
    std::map<std::string, std::set<std::string>> fieldStops;  // field short name -> words
    for (const auto& [field, words] : spec.fieldStopwords)
        for (const auto& w : words)
            fieldStops[AsciiUpper(field)].insert(IndexTerm(w));
    auto isStopword = [&](const std::string& term, const FieldDef* def) {
        if (stops.count(term))
            return true;
        // Full-text parts pass no field definition, so just the stopwords of all fields apply to
        // them.
        auto f = def ? fieldStops.find(AsciiUpper(def->name)) : fieldStops.end();
        return f != fieldStops.end() && f->second.count(term) != 0;
    };
    std::map<std::string, std::string> expansions;
    for (const auto& [w, e] : spec.expansions)
        expansions[IndexTerm(w)] = IndexTerm(e);

    IndexOptions iopt = spec.index;
    IndexBuilder index(iopt, first, last);
    for (const auto& f : spec.fields)
        if (IsStoredField(f))
            index.SetFieldName(f.number, AsciiUpper(f.name));

    // These terms go in exactly as given: not normalised, not cut, not tested against the
    // stopwords and not reported in out.tokens. The empty field key is the same one that words of
    // a field without its own index get.
    for (const auto& [term, postings] : spec.extraTerms)
        for (const Posting& p : postings)
            index.Add(term, p, "");
    std::optional<ThesaurusIndexer> thesaurusIndex;
    if (thesaurus)
        thesaurusIndex.emplace(*thesaurus);
    // The null test comes first, so thesaurus is not dereferenced when there is none. It also
    // ensures that thesaurusIndex holds a value whenever postThesaurus runs.
    auto isThesaurusField = [&](const FieldDef& f) {
        return thesaurus && AsciiUpper(f.name) == AsciiUpper(thesaurus->field);
    };

    std::vector<StoredRecord> stored;
    stored.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const RecordSpec& rs = spec.records[i];
        const uint32_t rec = RecordNumber(spec, i);
        out.recordNumbers.push_back(rec);
        StoredRecord sr;
        // Posts the words of one field text or full-text part, each to the index with its position
        // and, for a field with its own index, a second key.
        auto post = [&](const FieldText& ft, uint16_t field, const FieldDef* def) {
            for (const auto& tok : ft.tokens) {
                TokenPosting tp;
                tp.record = rec;
                // The term is cut before the stopword test and before the field key is made, so
                // both work on the same shortened form.
                tp.term = CutTerm(IndexTerm(tok.word));
                tp.posting = {rec, field, tok.sentence, tok.word_no};
                tp.stopword = isStopword(tp.term, def);
                // Tokens are recorded before the filter below, so the list also holds stopwords
                // and words with an empty term.
                if (spec.keepTokens)
                    out.tokens.push_back(tp);
                // Positions come from the token and are not counted here, so a skipped word leaves
                // a gap and the words after it keep their numbers.
                if (tp.term.empty() || tp.stopword)
                    continue;
                std::string fieldKey;
                if (def && def->ownIndex) {
                    fieldKey = PictureKey(
                        tp.term, def->KeyPicture(spec.featureForm == FeatureForm::kOld), def->name);
                    auto e = expansions.find(tp.term);
                    // The expansion is appended to the field key alone; the term itself is posted
                    // unchanged. A normalised word "DR" with the expansion "DOCTOR" gets the field
                    // key "DR.@DOCTOR".
                    if (def->expansions && e != expansions.end())
                        fieldKey += ".@" + e->second;
                }
                index.Add(tp.term, tp.posting, fieldKey);
            }
        };
        // A thesaurus field: each heading (with its subheading) at the
        // position of the heading's first word.
        auto postThesaurus = [&](const FieldText& ft, const std::string& value,
                                 const FieldDef& def) {
            for (const auto& item : thesaurusIndex->Items(value)) {
                // firstWord indexes the tokens made by BuildFieldText, so both ways of splitting
                // the value must agree on its words. This test stops an index past the end.
                if (item.firstWord >= ft.tokens.size())
                    throw BuildError("thesaurus field value without words: " + value);
                const FieldToken& tok = ft.tokens[item.firstWord];
                TokenPosting tp;
                tp.record = rec;
                // Headings are not tested against the stopwords, and tp.stopword keeps its default
                // of false.
                tp.term = CutTerm(item.key);
                tp.posting = {rec, def.number, tok.sentence, tok.word_no};
                if (spec.keepTokens)
                    out.tokens.push_back(tp);
                // The field key is the heading's own cut key, with neither picture nor expansion
                // applied.
                index.Add(tp.term, tp.posting, def.ownIndex ? tp.term : std::string());
            }
        };
        for (const auto& [name, value] : rs.values) {
            const FieldDef& def = FieldByName(spec, name);
            // Compared by number, after the name has been looked up, so two spellings of one name
            // that differ in case are caught too. The message counts records from 1.
            for (const auto& have : sr.fields)
                if (have.number == def.number)
                    throw BuildError("record " + std::to_string(i + 1) + " gives field " + name +
                                     " twice");
            FieldText ft = BuildFieldText(value, spec.markup);
            if (isThesaurusField(def))
                postThesaurus(ft, value, def);
            // A thesaurus field is posted word by word only if it is marked doublePosted; it then
            // has both its headings and its single words in the index.
            if (!isThesaurusField(def) || def.doublePosted)
                post(ft, def.number, &def);
            Bytes text = ft.stored;
            if (plain)
                text.push_back('\n');
            sr.fields.push_back({def.number, std::move(text)});
        }
        for (size_t k = 0; k < rs.fullText.size(); ++k) {
            if (!spec.recordText.fullText)
                throw BuildError("full text given but the database has no full-text part");
            FieldText ft = BuildFieldText(rs.fullText[k], spec.markup, true);
            // The position in the list gives the number: the first text is field 256, the third
            // 258. With no field definition there is no field key and there are no stopwords of a
            // single field.
            post(ft, static_cast<uint16_t>(256 + k), nullptr);
            Bytes text = ToBytes("TX");
            PutBytes(text, ft.stored);
            if (plain)
                text.push_back('\n');
            sr.fullText.push_back(std::move(text));
        }
        stored.push_back(std::move(sr));
    }

    const bool hasToc = !spec.tocTree.root.empty();
    TocBuilder toc(spec.tocTree);
    if (hasToc) {
        // The lower trees are part of the stored records and must be attached before
        // BuildRecordText runs. Records without one keep an empty entry.
        for (size_t i = 0; i < n; ++i) {
            auto it = toc.LowerTrees().find(out.recordNumbers[i]);
            if (it != toc.LowerTrees().end())
                stored[i].tocTree = it->second;
        }
    }
    RecordTextFiles rt = BuildRecordText(stored, spec.recordText);
    if (hasToc) {
        // The table of contents needs the offset of each record's header, which is known only once
        // the record text has been laid out. That is why Finish comes after BuildRecordText.
        std::map<uint32_t, uint32_t> headers;
        for (size_t i = 0; i < n; ++i)
            headers[out.recordNumbers[i]] = rt.headerOffsets[i];
        out.files["SLC"] = toc.Finish(headers);
    }
    AddGuideFiles(spec, out);
    if (!spec.graphics.empty()) {
        GraphicsFiles g = GraphicsImages(spec.graphics);
        out.files["CGI"] = std::move(g.index);
        out.files["CGF"] = std::move(g.data);
    }
    // All postings must have been added by now, since Build makes the three index files and the
    // statistics in one go.
    IndexFiles ix = index.Build();
    out.stats = ix.stats;
    out.firstRecord = first;
    out.lastRecord = last;
    out.files["T0"] = std::move(rt.text);
    out.files["X"] = std::move(rt.index);
    if (!plain)
        out.files["FRQ"] = std::move(rt.frq);
    out.files["D"] = std::move(ix.termIndex);
    out.files["V"] = std::move(ix.fieldIndex);
    out.files["I0"] = std::move(ix.inverted);

    // Settings the database's configuration must carry besides its files.
    auto& st = out.settings;
    // Without a family the first two characters of the code are taken as they stand, so "DEMO"
    // gives "DE".
    st.push_back({CFG_L07_FAMILY, spec.family.empty() ? spec.code.substr(0, 2) : spec.family});
    if (spec.recordText.fullText)
        st.push_back({CFG_BANG08_FULL_TEXT, "1"});
    if (hasToc)
        st.push_back({CFG_BANG10_TOC, "1"});
    if (!spec.graphics.empty())
        st.push_back({CFG_BANG13_GRAPHICS, "1"});
    if (spec.index.oldLimitFieldIndex)
        st.push_back({CFG_71_OLD_KEY_LIMIT, "1"});
    // RecordRangeItems reads the record numbers and the first and last number from out, so this
    // must come after those are set.
    if (spec.recordRangeItems)
        for (auto& kv : RecordRangeItems(out))
            st.push_back(std::move(kv));
    // Appended, not merged: a tag already set above then appears twice, with the spec's value
    // after the built one.
    for (const auto& kv : spec.settings)
        st.push_back(kv);

    if (spec.featureForm == FeatureForm::kOld) {
        OldFeatureSpec o;
        o.d05 = spec.code;
        o.coded = spec.index.coded;
        o.reversed = spec.reversedNumbering;
        o.fields = spec.fields;
        o.stopwords = spec.stopwords;
        // Indexed stopwords join the list in the feature file but were left out of the set that
        // filters postings. That is how a word comes to be both listed and indexed.
        o.stopwords.insert(o.stopwords.end(), spec.indexedStopwords.begin(),
                           spec.indexedStopwords.end());
        if (!spec.toc.empty()) {
            // Kinds 16 and 17 keep the records of their own slots and only the
            // first N minus (kind-18 count) are kept: kind-18 entries go last.
            std::vector<TocInfoEntry> toc = spec.toc;
            std::stable_partition(toc.begin(), toc.end(),
                                  [](const TocInfoEntry& e) { return e.kind != 18; });
            // The flag is set together with the file, so an old feature file carries it just when
            // an FTF image exists.
            o.flags |= 0x08;
            out.files["FTF"] = TocInfoImage(toc);
        }
        out.files["F"] = OldFeatureImage(o);
    } else {
        NewFeatureSpec nf;
        nf.fields = spec.fields;
        nf.fieldSets = spec.fieldSets;
        nf.stopwordsAll = spec.stopwords;
        nf.stopwordsAll.insert(nf.stopwordsAll.end(), spec.indexedStopwords.begin(),
                               spec.indexedStopwords.end());
        nf.fieldStopwords = spec.fieldStopwords;
        nf.structures = spec.structures;
        nf.toc = spec.toc;
        nf.wordDefinitions = spec.markup == TextMarkup::kI4;
        nf.extraItems.push_back({CFG_L34_FORMAT_VERSION, TextValue(FormatVersion(spec))});
        // These two items are written only where the spec departs from coded keys or from
        // ascending numbers.
        if (!spec.index.coded)
            nf.extraItems.push_back({CFG_56_CODED_KEYS, TextValue("0")});
        if (spec.reversedNumbering)
            nf.extraItems.push_back({CFG_55_REVERSED_NUMBERING, TextValue("1")});
        // Names the images that exist, so "DEMO" gets "DEMO.FRQ" only if its text is not plain. It
        // must run after the images above are in out.files; the settings are repeated here as
        // well.
        if (fileItemsInFeatureFile) {
            const std::string code = AsciiUpper(spec.code);
            for (const auto& [ext, tag] :
                 {std::pair<const char*, const char*>{"D", CFG_17_TERM_INDEX},
                  {"V", CFG_18_FIELD_INDEX},
                  {"I0", CFG_19_INVERTED_FILE},
                  {"X", CFG_20_TEXT_INDEX},
                  {"T0", CFG_21_RECORD_TEXT},
                  {"FRQ", CFG_08_COMPRESSION_MODEL},
                  {"CGI", CFG_42_GRAPHICS_INDEX},
                  {"CGF", CFG_41_GRAPHICS_DATA}})
                if (out.files.count(ext))
                    nf.fileItems.push_back({tag, code + "." + ext});
            for (const auto& kv : out.settings)
                nf.extraItems.push_back({kv.first, TextValue(kv.second)});
        }
        out.files["DFF"] = NewFeatureFile(nf).Image();
    }
    return out;
}

// Values are written in decimal. Three records in reversed numbering give the count 3, the first
// number 16777212 and the last 16777214.
std::vector<std::pair<std::string, std::string>> RecordRangeItems(const DatabaseFiles& files) {
    return {{CFG_D01_RECORD_COUNT, std::to_string(files.recordNumbers.size())},
            {CFG_D54_FIRST_RECORD, std::to_string(files.firstRecord)},
            {CFG_D53_LAST_RECORD, std::to_string(files.lastRecord)}};
}

Bytes CoreResourceImage() {
    FeatureFile f;
    f.SetText("CORE.RESOURCEVERSION", "1");
    f.SetText("CORE.RESOURCENAME", "vxcore.rsc");
    return f.Image();
}

namespace {

// With the label "DISC1" the label form gives "DISC1.DIR" and ignores directoryName. The named
// forms fall back to "VOLUME" when that name is empty.
std::string DirectoryFileName(const VolumeSpec& v) {
    std::string base = v.directoryName.empty() ? "VOLUME" : AsciiUpper(v.directoryName);
    switch (v.directory) {
        case DirectoryKind::kLabelDir:
            return AsciiUpper(v.label) + ".DIR";
        case DirectoryKind::kNamedDir:
            return base + ".DIR";
        case DirectoryKind::kDir21:
            return base + ".21";
        case DirectoryKind::kDiscVff:
            return "DISC.VFF";
    }
    return "DISC.VFF";
}

// The file-name extension of each file of a database, in directory order.
const char* const kFileOrder[] = {"D",   "V",   "I0",  "X",   "T0",  "FRQ", "F",  "FTF",
                                  "DFF", "SLC", "GEN", "TTI", "E",   "MI",  "MT", "MS",
                                  "ME",  "MF",  "MTI", "CGI", "CGF", "HLP"};

}  // namespace

VolumeResult BuildVolume(const std::string& dir, const VolumeSpec& spec) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error code is not looked at: an existing directory is fine, and the test below decides
    // whether there is one to write to.
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir))
        throw BuildError("cannot create volume directory " + dir);
    VolumeResult result;
    std::vector<DiscEntry> disc;
    std::vector<DirectoryDatabase> dirs;
    std::vector<VffDatabase> vffs;
    // Shared by databases and groups and held in upper case, so a group cannot take the code of a
    // database either.
    std::set<std::string> codes;
    std::map<uint32_t, std::pair<std::string, std::string>> discLines;
    for (const auto& db : spec.databases) {
        const std::string code = AsciiUpper(db.code);
        if (!codes.insert(code).second)
            throw BuildError("two databases share the code " + code);
        DatabaseFiles files = BuildDatabaseFiles(db, spec.directory == DirectoryKind::kDiscVff,
                                                 spec.hasThesaurus ? &spec.thesaurus : nullptr);
        // Tested before any file of this database is written, though those of earlier databases
        // are already on disk.
        if (spec.directory == DirectoryKind::kDiscVff && db.featureForm != FeatureForm::kNew)
            throw BuildError("a DISC.VFF volume lists new-format databases only");
        disc.push_back({code, db.title, db.secondText});
        DirectoryDatabase dd{code, {}, files.settings};
        VffDatabase vd{code, {}};
        for (const char* ext : kFileOrder) {
            auto it = files.files.find(ext);
            if (it == files.files.end())
                continue;
            std::string name = code + "." + ext;
            dd.files.push_back({ext, name});
            WriteFile((fs::path(dir) / name).string(), it->second);
        }
        if (spec.directory == DirectoryKind::kDiscVff) {
            // DISC.VFF names only the feature file; the feature file names the rest
            // (its "FL" item lists them) on the volume it lies on.
            vd.items.push_back({CFG_51_FEATURE_FILE, TextValue(code + ".DFF")});
            vd.items.push_back({CFG_L03_TITLE, TextValue(db.title)});
            if (!db.secondText.empty())
                vd.items.push_back({CFG_L04_SECOND_TEXT, TextValue(db.secondText)});
            // The title up to its first blank: "Demo database" gives "Demo". Without a blank, find
            // returns npos and the whole title is used.
            vd.items.push_back(
                {CFG_L08_SHORT_NAME, TextValue(db.title.substr(0, db.title.find(' ')))});
            for (const auto& [tag, value] : files.settings)
                vd.items.push_back({tag, TextValue(value)});
            vffs.push_back(std::move(vd));
        }
        for (const auto& [name, data] : files.volumeFiles)
            WriteFile((fs::path(dir) / name).string(), data);
        // Taken before this database is added to dirs, so the size is its zero-based position: 0
        // for the first database.
        if (!files.macPrefix.empty())
            discLines[static_cast<uint32_t>(dirs.size())] = {files.macPrefix, files.macTitle};
        dirs.push_back(std::move(dd));
        // The files are moved away last, since the lines above still read their settings, volume
        // files and Mac prefix.
        result.databases.push_back(std::move(files));
    }
    for (const auto& group : spec.groups) {
        const std::string code = AsciiUpper(group.code);
        if (!codes.insert(code).second)
            throw BuildError("two databases share the code " + code);
        if (spec.directory == DirectoryKind::kDiscVff)
            throw BuildError("a DISC.VFF volume lists no group entries");
        if (group.members.empty())
            throw BuildError("the group " + code + " names no members");
        std::string members;
        // The separator goes in front of each code but the first, so "aaaa" and "bbbb" give "AAAA
        // BBBB".
        for (const auto& m : group.members)
            members += (members.empty() ? "" : " ") + AsciiUpper(m);
        DirectoryDatabase dd{code, {}, group.settings};
        dd.settings.push_back({CFG_L02_MEMBER_CODES, members});
        disc.push_back({code, group.title, group.secondText});
        dirs.push_back(std::move(dd));
    }
    if (!discLines.empty()) {
        // Named by the first four characters of the directory file's name.
        const std::string cdd = DirectoryFileName(spec).substr(0, 4) + ".CDD";
        WriteFile((fs::path(dir) / cdd).string(),
                  DiscDescription(spec.label, static_cast<uint32_t>(spec.databases.size()),
                                  discLines, spec.discDescriptionCrOnly));
    }
    std::vector<std::pair<std::string, std::string>> discFiles;
    if (spec.hasThesaurus) {
        if (spec.directory == DirectoryKind::kDiscVff)
            throw BuildError("a DISC.VFF volume names no disc files: no thesaurus");
        for (const auto& [ext, data] : BuildThesaurusFiles(spec.thesaurus)) {
            const std::string name = AsciiUpper(spec.thesaurus.fileBase) + "." + ext;
            WriteFile((fs::path(dir) / name).string(), data);
            discFiles.push_back({ext, name});
        }
    }
    // The directory form decides which lists are written: DISC.VFF alone, or the disc list
    // together with a directory file that also names the thesaurus files.
    if (spec.directory == DirectoryKind::kDiscVff) {
        WriteFile((fs::path(dir) / "DISC.VFF").string(), DiscVff(vffs).Image());
    } else {
        WriteFile((fs::path(dir) / "DISC.DBL").string(), DiscList(disc));
        WriteFile((fs::path(dir) / DirectoryFileName(spec)).string(),
                  DirectoryFileText(dirs, discFiles));
    }
    if (spec.coreResource)
        WriteFile((fs::path(dir) / "vxcore.rsc").string(), CoreResourceImage());
    return result;
}

}  // namespace volbuild
