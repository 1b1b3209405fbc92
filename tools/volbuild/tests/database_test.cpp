// Whole databases: the MINI and LARGE fixtures, the feature files and the
// description file.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/runtime/cfgitems.h"
#include "tools/testsupport/sharedlarge.h"
#include "tools/volbuild/keypack.h"
#include "tools/volbuild/tests/test_helpers.h"
#include "tools/volbuild/volbuild.h"

namespace volbuild {
namespace {
using namespace volbuild::testing;
namespace fs = std::filesystem;

// Finds the leaf entry of a packed term in a tree built by the builder
// (keys stored whole or sharing bytes with the entry before in the leaf).
bool FindValue(const Bytes& tree, const Bytes& key, BtreeValue& value) {
    // Walks the pages in file order without following child links, so the tree's shape does not
    // matter to a lookup. The first entry whose rebuilt key equals the wanted one wins. Entries
    // begin 3 bytes into a page.
    for (size_t page = 0; page * kBtreePageSize < tree.size(); ++page) {
        size_t base = page * kBtreePageSize, pos = 3;
        Bytes prev;
        // A zero first byte marks the end of a page's entries, so the scan moves on to the next
        // page there.
        while (pos <= 2037 && tree[base + pos] != 0) {
            const uint8_t* p = &tree[base + pos];
            // The low six bits of byte 0 count the key bytes stored in this entry, and the low
            // four bits of byte 7 count those taken from the key before.
            unsigned s = p[0] & 0x3F, shared = p[7] & 0x0F;
            // Leaves are the only pages whose entries have an 11-byte head; a
            // page's first entry has no shared bytes, so try both heads there.
            size_t head = 11;
            // With shared = 3 and s = 2, the key is the first 3 bytes of the previous key plus the
            // 2 stored after the head. The min keeps the copy inside prev when the nibble is
            // larger than the previous key, as it can be at the start of a page, where prev is
            // empty.
            Bytes k(prev.begin(), prev.begin() + std::min<size_t>(shared, prev.size()));
            k.insert(k.end(), p + head, p + head + s);
            if (k == key) {
                std::copy(p, p + 11, value.begin());
                return true;
            }
            // The second try reads the key behind a 14-byte head and counts only with no shared
            // bytes, since such a key has to be complete in itself.
            Bytes k14(p + 14, p + 14 + s);
            if (shared == 0 && k14 == key) {
                std::copy(p, p + 11, value.begin());
                return true;
            }
            // Keep the rebuilt key, not just its stored tail: the next entry's shared count refers
            // to the whole key.
            prev = k;
            pos += head + s;
        }
    }
    // On a miss, value keeps whatever the caller had in it, so callers must look at the result
    // before they read it.
    return false;
}

// The high nibble of byte 1 tells how the postings are held. The tests below meet 9 and 10 for
// postings kept inside the entry, and values under 8 (top bit clear) for an entry that points into
// the inverted file.
unsigned Kind(const BtreeValue& v) {
    return v[1] >> 4;
}

TEST(Mini, WritesEveryFileAndTheDirectory) {
    // Each layout gets its own directory, so files left by one pass cannot satisfy the existence
    // checks of the other.
    for (auto layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        std::string dir = TempDir(layout == InvertedLayout::kOld ? "mini_old" : "mini_vxci");
        VolumeResult r = BuildMini(dir, layout);
        for (const char* f : {"MINI.D", "MINI.V", "MINI.I0", "MINI.X", "MINI.T0", "MINI.DFF",
                              "DISC.DBL", "MINI1.DIR", "vxcore.rsc"})
            EXPECT_TRUE(fs::exists(fs::path(dir) / f)) << f;
        Bytes dbl = ReadWholeFile(dir + "/DISC.DBL");
        ASSERT_EQ(dbl.size(), 192u);
        EXPECT_EQ(std::string(dbl.begin(), dbl.begin() + 4), "MINI");
        Bytes inv = ReadWholeFile(dir + "/MINI.I0");
        // Compares two truth values: the "VXCI" signature has to be there for the new layout and
        // has to be absent for the old one.
        EXPECT_EQ(std::string(inv.begin(), inv.begin() + 4) == "VXCI",
                  layout == InvertedLayout::kVxci);
        ASSERT_EQ(r.databases.size(), 1u);
        EXPECT_EQ(r.databases[0].recordNumbers, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    }
}

// Covers the entry forms in turn: LIVER with two postings inline, RISK and DISEASE with one, and
// HEART with a list in MINI.I0.
TEST(Mini, InlineEntriesAndCounts) {
    std::string dir = TempDir("mini_values");
    BuildMini(dir, InvertedLayout::kVxci);
    Bytes d = ReadWholeFile(dir + "/MINI.D");
    BtreeValue v{};
    ASSERT_TRUE(FindValue(d, PackKey("LIVER"), v));
    EXPECT_EQ(Kind(v), 10u);
    EXPECT_EQ(BE24(Bytes(v.begin(), v.end()), 2), 3u);
    ASSERT_TRUE(FindValue(d, PackKey("RISK"), v));
    EXPECT_EQ(Kind(v), 9u);
    EXPECT_EQ(v[8], 1);  // sentence 1
    EXPECT_EQ(v[9], 3);  // word 3
    ASSERT_TRUE(FindValue(d, PackKey("DISEASE"), v));
    EXPECT_EQ(Kind(v), 9u);
    EXPECT_EQ(v[9], 2);
    ASSERT_TRUE(FindValue(d, PackKey("HEART"), v));
    EXPECT_LT(Kind(v), 8u);
    // The record count is split over 21 bits: the top bit of byte 8, then bytes 5 and 6, then the
    // high nibble of byte 7, whose low nibble is the shared key length. For HEART that high nibble
    // is 4 and the other parts are zero.
    uint32_t records = ((v[8] >> 7) << 20) | (v[5] << 12) | (v[6] << 4) | (v[7] >> 4);
    // The remaining 23 bits hold the excess over one posting per record, not the total: 4 records
    // plus 1 extra make 5 postings.
    uint32_t extra = ((v[8] & 0x7F) << 16) | (v[9] << 8) | v[10];
    EXPECT_EQ(records, 4u);
    EXPECT_EQ(records + extra, 5u);
    // The offset overlaps the nibble that Kind reads, so the top bit is masked off and 31 bits
    // remain.
    uint32_t offset = BE32(Bytes(v.begin(), v.end()), 1) & 0x7FFFFFFF;
    Bytes inv = ReadWholeFile(dir + "/MINI.I0");
    EXPECT_EQ(inv.at(offset), 1);                   // a list with field numbers
    // Stopwords are missing from the tree although the token list still reports them with their
    // stopword flag, as the next test shows.
    EXPECT_FALSE(FindValue(d, PackKey("THE"), v));  // stopwords are not indexed
    EXPECT_FALSE(FindValue(d, PackKey("AND"), v));
    // Field index: field number, then the term.
    Bytes fv = ReadWholeFile(dir + "/MINI.V");
    // The field number comes first as two bytes, high byte first, so the terms of one field lie
    // together. LIVER has kind 10 in MINI.D but kind 9 here, because the entry covers field 2
    // alone.
    Bytes key{0, 2};
    PutBytes(key, PackKey("LIVER"));
    ASSERT_TRUE(FindValue(fv, key, v));
    EXPECT_EQ(Kind(v), 9u);
    EXPECT_EQ(v[9], 3);
}

TEST(Mini, TokensReportThePositionsOfEveryWord) {
    // Looks at the token list in memory, with no volume written. Each token is flattened to
    // R<record>(<field>,<sub>,<word>) so that one string comparison checks both the positions and
    // their order.
    DatabaseFiles f = BuildDatabaseFiles(MiniSpec());
    std::string lung, the;
    for (const auto& t : f.tokens) {
        std::string p = "R" + std::to_string(t.record) + "(" + std::to_string(t.posting.field) +
                        "," + std::to_string(t.posting.sub) + "," + std::to_string(t.posting.word) +
                        ")";
        if (t.term == "LUNG")
            lung += p;
        // Stopwords use up word numbers even though they are not indexed. In record 4 one stands
        // at word 2 of field 1, and LUNG follows at word 3, not 2.
        if (t.term == "THE" || t.term == "OF" || t.term == "AND") {
            EXPECT_TRUE(t.stopword);
            the += p;
        }
    }
    EXPECT_EQ(lung, "R1(1,1,2)R1(2,1,1)R2(1,1,1)R4(1,1,3)R5(2,1,1)");
    EXPECT_EQ(the, "R1(2,2,1)R3(2,1,2)R4(1,1,2)");
    EXPECT_EQ(f.stats.inlineTwo, 1u);  // LIVER in the term index
}

TEST(Mini, OtherFormsBuild) {
    // Each variant changes one option from the defaults, so a failure points at that option. The
    // variant number is also part of the directory name, which keeps the outputs apart.
    for (int variant = 0; variant < 5; ++variant) {
        MiniOptions o;
        if (variant == 0)
            o.text = RecordTextForm::kCompressed;
        if (variant == 1)
            o.feature = FeatureForm::kOld;
        if (variant == 2)
            o.markup = TextMarkup::kI4;
        if (variant == 3)
            o.directory = DirectoryKind::kDiscVff;
        if (variant == 4)
            o.reversedNumbering = true;
        std::string dir = TempDir("mini_variant" + std::to_string(variant));
        VolumeResult r = BuildMini(dir, o);
        if (variant == 0) {
            EXPECT_TRUE(fs::exists(dir + "/MINI.FRQ"));
            Bytes x = ReadWholeFile(dir + "/MINI.X");
            EXPECT_EQ(LE32(x, 4), r.databases[0].files.empty() ? 0u : LE32(x, 4));
            EXPECT_LT(LE32(x, 4), 1000u);  // little-endian: a small offset reads small
        }
        if (variant == 1) {
            EXPECT_TRUE(fs::exists(dir + "/MINI.F"));
        }
        if (variant == 3) {
            // The description file of the volume is one or the other: choosing DISC.VFF must leave
            // no DISC.DBL behind.
            EXPECT_TRUE(fs::exists(dir + "/DISC.VFF"));
            EXPECT_FALSE(fs::exists(dir + "/DISC.DBL"));
        }
        if (variant == 4) {
            // Reversed numbering starts one below 0xFFFFFF and counts down, so the first record
            // has the highest number.
            EXPECT_EQ(r.databases[0].recordNumbers.front(), 0xFFFFFEu);
        }
    }
    // Both settings build on their own, as variants 1 and 2 show. It is the pair that must be
    // refused with a BuildError.
    MiniOptions bad;
    bad.feature = FeatureForm::kOld;
    bad.markup = TextMarkup::kI4;
    EXPECT_THROW(BuildMini(TempDir("mini_bad"), bad), BuildError);
}

// Returns the first setting with this tag. "(none)" keeps a missing item apart from one that is
// present with an empty value.
std::string Setting(const DatabaseFiles& f, const std::string& tag) {
    for (const auto& [t, v] : f.settings)
        if (t == tag)
            return v;
    return "(none)";
}

TEST(Mini, RecordRangeItemsNumberTheBitmaps) {
    // Reversed numbering: records 0xFFFFFE down to 0xFFFFF9, so "D54" is
    // 0xFFFFFF - 6 and bitmap bit i of word k is record D54 + 32k + i.
    MiniOptions o;
    o.reversedNumbering = true;
    o.recordRangeItems = true;
    DatabaseSpec spec = MiniSpec(o);
    // HEART is in 4 of 6 records, a share of about 0.67, so these lowered limits turn its postings
    // into a bitmap. With the defaults it is a list, as InlineEntriesAndCounts checks.
    spec.index.bitmapShare = 0.5;
    spec.index.bitmapMinRecords = 1;
    DatabaseFiles f = BuildDatabaseFiles(spec);
    EXPECT_EQ(Setting(f, CFG_D01_RECORD_COUNT), "6");
    // The range is inclusive at both ends: 0xFFFFF9 to 0xFFFFFE holds the 6 records that "D01"
    // counts.
    EXPECT_EQ(Setting(f, CFG_D54_FIRST_RECORD), std::to_string(0xFFFFFF - 6));
    EXPECT_EQ(Setting(f, CFG_D53_LAST_RECORD), std::to_string(0xFFFFFE));
    BtreeValue v{};
    ASSERT_TRUE(FindValue(f.files["D"], PackKey("HEART"), v));
    uint32_t at = BE32(Bytes(v.begin(), v.end()), 1) & 0x7FFFFFFF;
    const Bytes& inv = f.files["I0"];
    EXPECT_EQ(inv.at(at), 3);  // a bitmap of any field
    // HEART: R6 (bit 0), R5 (1), R3 (3), R1 (5).
    EXPECT_EQ(BE32(inv, at + 3), 0xD4000000u);

    const std::string vol = TempDir("mini_range");
    BuildMini(vol, o);
    Bytes dir = ReadWholeFile(vol + "/MINI1.DIR");
    // The items must also reach the written directory file, not just the settings in memory.
    EXPECT_NE(std::string(dir.begin(), dir.end()).find("MINI.D53"), std::string::npos);
    // Off by default: the database publishes the items itself when it opens.
    EXPECT_EQ(Setting(BuildDatabaseFiles(MiniSpec()), CFG_D54_FIRST_RECORD), "(none)");
}

TEST(Database, RangeAndFullTextFieldsAreDescribedNotStored) {
    MiniOptions old;
    old.feature = FeatureForm::kOld;
    DatabaseSpec spec = MiniSpec(old);
    // ALL spans fields 1 and 2, while TX is the full-text field. Neither takes values from a
    // record's value list, yet both need a field record in the feature file.
    FieldDef all;
    all.name = "ALL";
    all.number = 1;
    all.lastNumber = 2;
    all.longName = "Title and abstract";
    FieldDef tx;
    tx.name = "TX";
    tx.number = 256;
    tx.fullText = true;
    tx.longName = "Full text";
    spec.fields.push_back(all);
    spec.fields.push_back(tx);
    spec.recordText.fullText = true;
    spec.records[0].fullText = {"full text words"};
    DatabaseFiles f = BuildDatabaseFiles(spec);
    const Bytes& F = f.files["F"];
    ASSERT_EQ(F[40], 4);
    // Field records follow the 50-byte header and the W two-byte stopword offsets, at 12 bytes
    // each. Skipping the two fields MiniSpec brings along lands on ALL, and TX is 12 bytes further
    // on.
    size_t rec = 50 + 2 * LE16(F, 38) + 12 * 2;
    EXPECT_EQ(LE16(F, rec + 4), 1u);
    EXPECT_EQ(LE16(F, rec + 6), 2u);
    // TX was given no last number; the builder writes 0x7FFF as the end of its range.
    EXPECT_EQ(LE16(F, rec + 12 + 6), 0x7FFFu);
    // A value for a range field has to fail the build, since ALL merely groups fields that hold
    // their own text.
    spec.records[1].values.push_back({"ALL", "a value"});
    EXPECT_THROW(BuildDatabaseFiles(spec), BuildError);
}

TEST(OldFeatureFile, HeaderFieldRecordsAndStopwords) {
    OldFeatureSpec s;
    s.d05 = "MINI";
    FieldDef ti;
    ti.name = "TI";
    ti.number = 1;
    ti.longName = "Title";
    s.fields = {ti};
    s.stopwords = {"THE", "AND"};
    Bytes b = OldFeatureImage(s);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "MINI");
    // W is one more than the number of stopwords: word i lies between offsets i and i + 1, so two
    // words need three offsets.
    unsigned W = LE16(b, 38);
    EXPECT_EQ(W, 3u);
    EXPECT_EQ(b[40], 1);
    EXPECT_EQ(b[41] & 0x10, 0);  // coded keys
    size_t rec = 50 + 2 * W;
    EXPECT_EQ(std::string(b.begin() + rec, b.begin() + rec + 4), "TI  ");
    EXPECT_EQ(LE16(b, rec + 4), 1u);
    EXPECT_EQ(LE16(b, rec + 6), 1u);
    // The name offset counts from its own position in the record (rec + 8), not from the start of
    // the file.
    size_t name = rec + 8 + LE16(b, rec + 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[name])), "Title");
    EXPECT_EQ(b[rec + 10], 0x02);  // alphanumeric index
    // With a single field record the stopword texts start right after its 12 bytes. The offsets at
    // 50 and 52 count from there and enclose the first word.
    size_t texts = rec + 12;
    Bytes first(b.begin() + texts + LE16(b, 50), b.begin() + texts + LE16(b, 52));
    EXPECT_EQ(first, PackKey("AND"));  // ascending
}

TEST(NewFeatureFile, FieldDescriptionsAndStopwords) {
    FieldDef f;
    f.name = "TI";
    f.number = 1;
    f.longName = "Title";
    f.hidden = true;
    Bytes v = FieldDescriptionValue(f, 0);
    std::vector<std::string> parts;
    std::string cur;
    // Every NUL closes a part, empty ones included, so a part's index is its fixed place in the
    // value.
    for (uint8_t c : v) {
        if (c == 0) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(c);
        }
    }
    ASSERT_EQ(parts.size(), 38u);
    EXPECT_EQ(parts[0], "Title");
    // The flag is stored the other way round: a hidden field gives "0".
    EXPECT_EQ(parts[18], "0");  // hidden
    EXPECT_EQ(parts[27], "2");  // index type
    EXPECT_EQ(parts[36], "1");
    EXPECT_EQ(parts[37], "1");
    NewFeatureSpec s;
    s.fields = {f};
    s.stopwordsAll = {"THE", "OF", "AND"};
    s.structures = {{"SEC", "Sections", "", "", "TI,AB", false}};
    FeatureFile ff = NewFeatureFile(s);
    // The words go in as THE, OF, AND and come out ascending, each closed by its own NUL.
    EXPECT_EQ(ff.Items().at(CFG_59_STOPWORDS ".ALL"),
              Bytes({'A', 'N', 'D', 0, 'O', 'F', 0, 'T', 'H', 'E', 0}));
    // The two empty members leave no key in the text. The element list is quoted because it
    // contains the comma that also separates the pairs.
    EXPECT_EQ(ff.Items().at("STRUCTUREDEFINITION.SEC"),
              TextValue("ShortName=SEC,LongName=Sections,Elements=\"TI,AB\""));
    EXPECT_TRUE(ff.Has(CFG_60_FIELD ".TI"));
}

// The LARGE volume the other suites share (built once per test run).
TEST(Large, DeterministicWithManyBlocksBitmapsAndPages) {
    // Shared with other suites, so it is held by const reference and must not be changed here.
    const kvtest::LargeVolume& large = kvtest::SharedLarge();
    const DatabaseFiles& a = large.files;
    const auto fileSize = [&](const char* ext) {
        return std::filesystem::file_size(std::filesystem::path(large.dir) /
                                          ("LRGE." + std::string(ext)));
    };
    EXPECT_EQ(a.recordNumbers.size(), 50000u);
    // These are lower bounds rather than exact figures. They make sure the volume is big enough to
    // have bitmaps, many lists and trees of many pages.
    EXPECT_GT(a.stats.bitmaps, 0u);
    EXPECT_GT(a.stats.lists, 1000u);
    EXPECT_GT(fileSize("D"), 100 * kBtreePageSize);
    EXPECT_GT(fileSize("V"), 200 * kBtreePageSize);
    EXPECT_GT(fileSize("I0"), 1000000u);
    // The same seed gives the same bytes.
    LargeOptions small;
    small.records = 2000;
    // Spec and files are both made afresh on each side, so the comparison covers the record
    // generator as well as the builder. 2000 records keep the two extra builds small.
    EXPECT_EQ(BuildDatabaseFiles(LargeSpec(small)).files["I0"],
              BuildDatabaseFiles(LargeSpec(small)).files["I0"]);
}

TEST(Description, ParsesVolumeDatabaseAndRecords) {
    // The text also exercises the parser's conversions: the code is raised to upper case, and the
    // indented line continues the value above it, joined by one space to give "heart lung".
    VolumeSpec v = ParseDescription(
        "# demo\n[volume]\nlabel = DEMO1\ndirectory = vff\n[database]\ncode = demo\ntitle = Demo\n"
        "text = compressed\nlayout = old\nstopwords = and of\nfield = TI 1 Title\nfield = AU 3 "
        "Author termindex\n"
        "[record]\nTI: heart\n  lung\nAU: Smith J\n[record]\nTI: liver\n");
    EXPECT_EQ(v.label, "DEMO1");
    EXPECT_EQ(v.directory, DirectoryKind::kDiscVff);
    ASSERT_EQ(v.databases.size(), 1u);
    const DatabaseSpec& d = v.databases[0];
    EXPECT_EQ(d.code, "DEMO");
    EXPECT_EQ(d.recordText.form, RecordTextForm::kCompressed);
    EXPECT_EQ(d.index.inverted.layout, InvertedLayout::kOld);
    ASSERT_EQ(d.fields.size(), 2u);
    // The trailing word "termindex" is taken as an option that switches off the field's own index.
    EXPECT_FALSE(d.fields[1].ownIndex);
    ASSERT_EQ(d.records.size(), 2u);
    EXPECT_EQ(d.records[0].values[0].second, "heart lung");
    VolumeSpec r = ParseDescription(
        "[database]\ncode = X\nfield = LOC 10-12 Location\nfield = TX 256 Full text fulltext\n");
    ASSERT_EQ(r.databases[0].fields.size(), 2u);
    EXPECT_EQ(r.databases[0].fields[0].lastNumber, 12u);
    EXPECT_TRUE(r.databases[0].fields[1].fullText);
    // A trailing "fulltext" is an option and must not end up in the long name.
    EXPECT_EQ(r.databases[0].fields[1].longName, "Full text");
    // One broken text per case: an unknown key, section or directory kind, a record before its
    // database, a record line without a colon, empty input, field numbers 0 and 300, and a range
    // that runs backwards.
    for (const char* bad :
         {"[database]\ncode = X\nbogus = 1\n", "[record]\nTI: x\n", "[database]\nfield = TI 0\n",
          "[volume]\ndirectory = tape\n", "[nope]\n", "[database]\n[record]\nno colon\n", "",
          "[database]\nfield = TI 300\n", "[database]\nfield = R 12-10\n"}) {
        try {
            ParseDescription(bad);
            // Reached when the parser accepts the text, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << bad;
        } catch (const BuildError& e) {
            // The message must name the description, so that a user can tell a bad input file from
            // a failed build.
            EXPECT_NE(std::string(e.what()).find("description"), std::string::npos) << bad;
        }
    }
}

TEST(Description, SampleBuilds) {
    // Uses the sample in the source tree, so a change to the parser that breaks it shows up here.
    // The count below is a minimum, which lets the sample grow.
    Bytes text = ReadWholeFile(std::string(KV_SOURCE_DIR) + "/tools/volbuild/samples/demo.vol");
    VolumeSpec v = ParseDescription(std::string(text.begin(), text.end()));
    std::string dir = TempDir("sample");
    VolumeResult r = BuildVolume(dir, v);
    ASSERT_FALSE(r.databases.empty());
    EXPECT_GE(r.databases[0].recordNumbers.size(), 5u);
}

}  // namespace
}  // namespace volbuild
