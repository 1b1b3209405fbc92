// Feature files: field ranges and the full-text field, hidden field sets,
// "D09", stopwords stored as given, and table-of-contents information in
// both forms.
#include "tools/volbuild/features.h"

#include <gtest/gtest.h>

#include "core/runtime/cfgitems.h"
#include "tools/volbuild/keypack.h"
#include "tools/volbuild/tests/test_helpers.h"
#include "tools/volbuild/volbuild.h"

namespace volbuild {
namespace {
using namespace volbuild::testing;

// Splits a value into its NUL-terminated parts and keeps the empty ones, because the tests address
// parts by index.
std::vector<std::string> SplitParts(const Bytes& v) {
    std::vector<std::string> parts;
    std::string cur;
    for (uint8_t c : v) {
        if (c == 0) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(c);
        }
    }
    // Text after the last NUL would be dropped from the result, so it is reported here. The check
    // is not fatal, and the caller still gets the finished parts.
    EXPECT_TRUE(cur.empty()) << "value does not end with a NUL";
    return parts;
}

// Leaves lastNumber and the flags at their defaults; a test that needs a range or the full-text
// field sets them afterwards.
FieldDef Field(const char* name, uint16_t number, const char* longName) {
    FieldDef f;
    f.name = name;
    f.number = number;
    f.longName = longName;
    return f;
}

struct OldRecord {
    std::string name;
    unsigned first, last;
    std::string longName;
};

// The field records of an old feature file image, as the layout reads them.
std::vector<OldRecord> OldRecords(const Bytes& b) {
    // Byte 38 holds the number of two-byte stopword offsets. Without stopwords it is 0, and the
    // records start right at 50.
    size_t at = 50 + 2 * LE16(b, 38);
    std::vector<OldRecord> out;
    for (unsigned i = 0; i < b.at(40); ++i, at += 12) {
        // The offset is relative to the place where it is stored, so it has to be resolved for
        // each record separately.
        size_t name = at + 8 + LE16(b, at + 8);
        out.push_back({std::string(b.begin() + at, b.begin() + at + 4), LE16(b, at + 4),
                       LE16(b, at + 6), std::string(reinterpret_cast<const char*>(&b.at(name)))});
    }
    return out;
}

// LOC (10 to 12) overlaps CITY (10) and ST (11). Overlaps are allowed, and the records keep the
// order in which the fields were given.
TEST(OldFeatureFile, RangesAndTheFullTextField) {
    OldFeatureSpec s;
    FieldDef loc = Field("LOC", 10, "Location");
    loc.lastNumber = 12;
    FieldDef tx = Field("TX", 256, "TX Full text");
    tx.fullText = true;
    s.fields = {Field("TI", 1, "Title"), loc, Field("CITY", 10, "City"), Field("ST", 11, "State"),
                tx};
    auto recs = OldRecords(OldFeatureImage(s));
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(recs[0].name, "TI  ");
    EXPECT_EQ(recs[0].first, 1u);
    EXPECT_EQ(recs[0].last, 1u);
    EXPECT_EQ(recs[1].name, "LOC ");
    EXPECT_EQ(recs[1].first, 10u);
    EXPECT_EQ(recs[1].last, 12u);
    EXPECT_EQ(recs[1].longName, "Location");
    // A field without a last number is written as a range of one, here 10 to 10.
    EXPECT_EQ(recs[2].last, 10u);
    EXPECT_EQ(recs[4].first, 256u);
    EXPECT_EQ(recs[4].last, 0x7FFFu);
    EXPECT_EQ(recs[4].longName, "TX Full text");

    // A last number below the first, here 12 to 10, is refused.
    FieldDef backwards = Field("BAD", 12, "x");
    backwards.lastNumber = 10;
    s.fields = {backwards};
    EXPECT_THROW(OldFeatureImage(s), BuildError);
}

TEST(OldFeatureFile, D09ReadsBackAsWritten) {
    // The reader takes as many bytes from offset 34 as the text at 35 has.
    struct Case {
        std::string d09;
        size_t stopwords;
        bool fits;
    };
    // "9A" is stored as '9', 'A', ' ', 0: the text at 35 is "A " with length 2, and two bytes from
    // 34 give "9A" back. "9AB" fills bytes 34 to 37 with its space, so it needs byte 38 to be
    // zero. With two stopwords that byte is 3, the text at 35 grows to length 4 and one byte too
    // many would be read. "9ABC" leaves no room for the space.
    for (const Case& c : std::vector<Case>{{"", 0, true},
                                           {"9", 0, true},
                                           {"9A", 2, true},
                                           {"9AB", 0, true},   // W = 0: byte 38 ends the text
                                           {"9AB", 2, false},  // W = 3 would lengthen it
                                           {"9ABC", 0, false}}) {
        OldFeatureSpec s;
        s.d09 = c.d09;
        s.fields = {Field("TI", 1, "Title")};
        for (size_t i = 0; i < c.stopwords; ++i)
            s.stopwords.push_back(i ? "THE" : "AND");
        if (!c.fits) {
            EXPECT_THROW(OldFeatureImage(s), BuildError) << c.d09;
            // A refused text produces no image, so there is nothing to read back.
            continue;
        }
        Bytes b = OldFeatureImage(s);
        EXPECT_EQ(OldFeatureD09(b), c.d09) << c.d09;
        // W is 0 without stopwords rather than 1: the closing offset is written only when there is
        // a word to close.
        EXPECT_EQ(LE16(b, 38), c.stopwords ? c.stopwords + 1 : 0u);
    }
    OldFeatureSpec s;
    s.d09 = "9A";
    Bytes b = OldFeatureImage(s);
    EXPECT_EQ(Bytes(b.begin() + 34, b.begin() + 38), (Bytes{'9', 'A', ' ', 0}));
}

TEST(OldFeatureFile, UncodedStopwordsNormalisedOrAsGiven) {
    OldFeatureSpec s;
    s.coded = false;
    s.stopwords = {"the", "And"};
    auto stopwords = [](const Bytes& b) {
        unsigned W = LE16(b, 38);
        // Counted in two-byte units: W offsets, 6 units for each field record and 3 for each item
        // counted in byte 43. The stopword texts follow all of these.
        size_t texts = 50 + 2 * (W + 6 * b[40] + 3 * b[43]);
        std::vector<std::string> out;
        // The last offset is just an end mark, so W = 3 yields two words. Writing i + 1 < W
        // instead of i < W - 1 also avoids unsigned wrap-around when W is 0.
        for (unsigned i = 0; i + 1 < W; ++i)
            out.emplace_back(b.begin() + texts + LE16(b, 50 + 2 * i),
                             b.begin() + texts + LE16(b, 52 + 2 * i));
        return out;
    };
    Bytes b = OldFeatureImage(s);
    // Bit 0x10 of byte 41 is set for plain text and clear for coded keys.
    EXPECT_EQ(b[41] & 0x10, 0x10);
    EXPECT_EQ(stopwords(b),
              (std::vector<std::string>{"AND", "THE"}));  // the index's form, ascending
    // As given means that both the spelling and the order survive. Coded keys cannot be combined
    // with it, so the last check expects a BuildError.
    s.stopwordsAsGiven = true;
    EXPECT_EQ(stopwords(OldFeatureImage(s)), (std::vector<std::string>{"the", "And"}));
    s.coded = true;
    EXPECT_THROW(OldFeatureImage(s), BuildError);
}

TEST(NewFeatureFile, RangeFullTextAndHiddenFieldSets) {
    FieldDef loc = Field("LOC", 10, "Location");
    loc.lastNumber = 12;
    auto p = SplitParts(FieldDescriptionValue(loc, 3));
    ASSERT_EQ(p.size(), 38u);
    // The second argument comes back as part 35, ahead of the first and last field numbers.
    EXPECT_EQ(p[35], "3");
    EXPECT_EQ(p[36], "10");
    EXPECT_EQ(p[37], "12");

    FieldDef tx = Field("TX", 256, "Full text");
    tx.fullText = true;
    p = SplitParts(FieldDescriptionValue(tx, 4));
    ASSERT_EQ(p.size(), 38u);
    EXPECT_EQ(p[12], "0");  // data type
    EXPECT_EQ(p[15], "1");  // bit 9
    EXPECT_EQ(p[10], "1");  // searchable
    EXPECT_EQ(p[24], "1");  // bit 19
    EXPECT_EQ(p[25], "1");  // bit 20
    EXPECT_EQ(p[27], "1");  // index type
    EXPECT_EQ(p[36], "256");
    // The full-text range ends at 65534 in this format, whereas the old feature file writes
    // 0x7FFF.
    EXPECT_EQ(p[37], "65534");

    FieldSetDef set{"GRP", "Group", {"TI", "AB"}};
    p = SplitParts(FieldSetValue(set, 5));
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(p[8], "1");
    EXPECT_EQ(p[10], "TI,AB");
    EXPECT_EQ(p[11], "5");
    set.hidden = true;
    // Part 8 works as a visible flag: "1" for a normal set and "0" for a hidden one.
    EXPECT_EQ(SplitParts(FieldSetValue(set, 5))[8], "0");
}

TEST(TocInformation, NewFormatKind18IsL13AndNotCounted) {
    // Kind 18 is placed between the other two on purpose: the numbered items must still run .0, .1
    // without a gap.
    NewFeatureSpec s;
    s.toc = {{16, 7, 1, "", "Part one", "Chapters"},
             {18, 0, 0, "Sections", "", ""},
             {17, 9, 0, "", "Index", "x"}};
    FeatureFile f = NewFeatureFile(s);
    EXPECT_EQ(f.Items().at(CFG_D50_TOC_INFO_COUNT), TextValue("2"));
    // The parts are number, kind, flag and two texts. The kind is stored as its distance from 15,
    // so 16 becomes "1" and 17 becomes "2".
    EXPECT_EQ(SplitParts(f.Items().at(CFG_D51_TOC_INFO ".0")),
              (std::vector<std::string>{"7", "1", "1", "Part one", "Chapters"}));
    EXPECT_EQ(SplitParts(f.Items().at(CFG_D51_TOC_INFO ".1")),
              (std::vector<std::string>{"9", "2", "0", "Index", "x"}));
    EXPECT_FALSE(f.Has(CFG_D51_TOC_INFO ".2"));
    EXPECT_EQ(f.Items().at(CFG_L13_TOC_TITLE), TextValue("Sections"));

    s.toc = {{18, 0, 0, "Only", "", ""}};
    f = NewFeatureFile(s);
    // With kind 18 alone the count item is left out altogether instead of being written as "0".
    EXPECT_FALSE(f.Has(CFG_D50_TOC_INFO_COUNT));
    EXPECT_EQ(f.Items().at(CFG_L13_TOC_TITLE), TextValue("Only"));
    // Kind 19 is not known and must fail rather than be skipped.
    s.toc = {{19, 0, 0, "", "", ""}};
    EXPECT_THROW(NewFeatureFile(s), BuildError);
}

TEST(TocInformation, OldFormatFileLayoutWithKind18Last) {
    MiniOptions old;
    old.feature = FeatureForm::kOld;
    DatabaseSpec spec = MiniSpec(old);
    spec.toc = {{16, 7, 1, "", "Part one", "Chapters"},
                {18, 0, 0, "Sections", "", ""},
                {17, 9, 0, "", "Index", "x"}};
    DatabaseFiles files = BuildDatabaseFiles(spec);
    const Bytes& t = files.files.at("FTF");
    // Bit 0x08 of byte 41 in the feature file is set when the database has this table-of-contents
    // file.
    EXPECT_EQ(files.files.at("F")[41] & 0x08, 0x08);
    ASSERT_EQ(LE16(t, 2), 3u);
    // Directory {kind, offset}: kinds 16 and 17 keep slots 0 and 1, kind 18 last.
    const unsigned kinds[3] = {16, 17, 18};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(LE16(t, 4 + 4 * i), kinds[i]);
        // The three directory entries of 4 bytes end at 4 + 12 = 16. The blocks follow at 80 bytes
        // each, at 16, 96 and 176, which makes the file 256 bytes long.
        EXPECT_EQ(LE16(t, 6 + 4 * i), 16 + 80 * i);
    }
    ASSERT_EQ(t.size(), 16u + 3 * 80);
    EXPECT_EQ(LE16(t, 16), 7u);  // number
    EXPECT_EQ(t[18], 1);         // flag
    // Texts start 4 bytes into a block, one after another, each with its NUL. The empty first text
    // takes byte 20, "Part one" takes 21 to 29, and "Chapters" starts at 30.
    EXPECT_EQ(t[20], 0);         // first text empty
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t[21])), "Part one");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t[30])), "Chapters");
    // The kind 18 block holds its text from the first byte, with no number or flag in front.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t[16 + 160])), "Sections");
}

}  // namespace
}  // namespace volbuild
