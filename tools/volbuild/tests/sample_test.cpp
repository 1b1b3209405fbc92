// The ingest of the sample database: the catalogue's stanzas and
// translations, WordNet's noun files, and the sample volume's description.
#include "tools/volbuild/sample.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tools/helpwrite/hlpfile.h"
#include "tools/helpwrite/hlpread.h"
#include "tools/volbuild/debcat.h"
#include "tools/volbuild/wordnet.h"

namespace volbuild {
namespace {

TEST(DebianCatalogue, StanzasWithContinuationLines) {
    // One input covers both folding and separation. Continuation lines lose their leading blank
    // and join by line feeds, a run of blank lines parts two stanzas without making an empty one,
    // and the second stanza's CRLF ends leave no CR in its values.
    const auto stanzas = ParseStanzas(
        "Package: a\nTag: role::program,\n implemented-in::c\nDescription: short\n"
        " line one\n .\n line two\n\n\nPackage: b\r\nSection: x\r\n");
    ASSERT_EQ(stanzas.size(), 2u);
    // The field is written "Tag" and asked for as "tag", so names match without regard to case.
    EXPECT_EQ(stanzas[0].Get("tag"), "role::program,\nimplemented-in::c");
    EXPECT_EQ(stanzas[0].Get("Description"), "short\nline one\n.\nline two");
    EXPECT_EQ(stanzas[1].Get("Section"), "x");
    // A field the stanza lacks reads as an empty string, not as an error.
    EXPECT_EQ(stanzas[1].Get("Maintainer"), "");
    // A lone "." closes a paragraph, while other line breaks become blanks.
    EXPECT_EQ(DescriptionParagraphs("line one\n.\nline two\nand more"),
              "line one.\nline two and more");
}

TEST(DebianCatalogue, RelationsMaintainersYearsAndCodePage) {
    // Version limits, architecture lists, build profiles and ":any" are cut off. Of the
    // alternatives "python3:any | python3-dev" the first is kept, and the second libc6 adds
    // nothing.
    EXPECT_EQ(RelationNames("libc6 (>= 2.34), python3:any | python3-dev, foo [amd64], "
                            "bar <!nocheck>, libc6"),
              (std::vector<std::string>{"libc6", "python3", "foo", "bar"}));
    // The quotes go but the comma inside them stays part of the name.
    EXPECT_EQ(MaintainerName("\"Adam C. Powell, IV\" <hazelsct@debian.org>"), "Adam C. Powell, IV");
    EXPECT_EQ(MaintainerName("Debian Go Team <team+go@tracker.debian.org>"), "Debian Go Team");
    // A year needs eight digits that make a date: 20201399 would be month 13, and the run of nine
    // digits gives 0 as well, as does a version with no such run.
    const std::pair<const char*, int> years[] = {{"0.5+git20201231-1", 2020},
                                                 {"1:2.3-4", 0},
                                                 {"20201399", 0},
                                                 {"1.0~20190101.123", 2019},
                                                 {"123456789", 0}};
    for (const auto& [version, year] : years)
        EXPECT_EQ(VersionYear(version), year) << version;
    // Letters that code page 437 has become its bytes (o with diaeresis 94, o with acute A2),
    // others fall back to a plain letter, curly quotes to straight ones, and the rest to "?". The
    // literals are split before "d" because it would otherwise be read as one more hex digit of
    // the escape.
    EXPECT_EQ(ToCodePage437("J\xC3\xB6rg \xE2\x80\x9Cq\xE2\x80\x9D \xC5\x81\xC3\xB3"
                            "d\xC5\xBA \xE4\xB8\xAD"),
              "J\x94rg \"q\" L\xA2"
              "dz ?");
}

TEST(DebianCatalogue, PackageKinds) {
    const std::pair<const char*, const char*> kinds[] = {{"gcc", "program"},
                                                         {"libfoo1", "library"},
                                                         {"libfoo-dev", "development files"},
                                                         {"gcc-doc", "documentation"},
                                                         {"gdb-dbg", "debug symbols"},
                                                         {"0ad-data", "data"}};
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(PackageKind(name, "misc", {}), kind) << name;
    // The name "tool" tells nothing here, so the section libdevel decides the kind.
    EXPECT_EQ(PackageKind("tool", "libdevel", {}), "development files");
}

// The leading numbers are labels and not the lines' real byte positions, so synsets must be found
// by the number written. The "@" pointers lead upwards: compiler 40 to program 30, software 20 and
// entity 10, but compiler 80 to person 90.
const char kData[] =
    "  1 licence line\n"
    "00000010 03 n 01 entity 0 000 | that which exists\n"
    "00000020 03 n 01 software 0 001 @ 00000010 n 0000 | written programs\n"
    "00000030 03 n 02 program 0 computer_program 0 001 @ 00000020 n 0000 | instructions\n"
    "00000040 03 n 01 compiler 0 001 @ 00000030 n 0000 | a program that translates\n"
    "00000080 03 n 01 compiler 0 001 @ 00000090 n 0000 | a person who compiles\n"
    "00000090 03 n 01 person 0 001 @ 00000010 n 0000 | a human being\n";
// The compiler line lists 80 before 40, so taking the first sense would give the person. Mouse
// shares synset 90 so that a lookup through an irregular plural has something to find.
const char kIndex[] =
    "  1 licence line\n"
    "compiler n 2 1 @ 2 0 00000080 00000040  \n"
    "program n 1 1 @ 1 0 00000030  \n"
    "computer_program n 1 1 @ 1 0 00000030  \n"
    "software n 1 1 @ 1 0 00000020  \n"
    "person n 1 1 @ 1 0 00000090  \n"
    "mouse n 1 1 @ 1 0 00000090  \n";

TEST(WordNetNouns, SensesPreferComputing) {
    // The third text pairs an irregular form with its base form, which is how "mice" reaches the
    // index line of mouse.
    WordNet wn(kData, kIndex, "mice mouse\n");
    EXPECT_EQ(wn.Size(), 6u);
    EXPECT_EQ(wn.ComputingSense("compiler"), 40u);  // not the person, the first sense
    EXPECT_EQ(wn.ComputingSense("Compilers"), 40u);
    EXPECT_EQ(wn.ComputingSense("computer program"), 30u);
    EXPECT_EQ(wn.ComputingSense("person"), 90u);  // no computing sense: the first
    EXPECT_EQ(wn.ComputingSense("mice"), 90u);
    // An unknown word gives 0, which no synset of the test data uses.
    EXPECT_EQ(wn.ComputingSense("nothing"), 0u);
    EXPECT_EQ(wn.Synset(30)->lemmas, (std::vector<std::string>{"program", "computer program"}));
    // The x inside the synset number makes the line malformed, and that is refused rather than
    // skipped.
    EXPECT_THROW(WordNet("0000001x 03 n 01 a 0 000 | g\n", "", ""), BuildError);
}

// The sample's Windows help answers the keys the field lists and the
// field-help menu ask for: "fields", and "zzfield-" with each field's name.
TEST(SampleVolume, HelpFileHasATopicForEachField) {
    SampleInputs in;
    in.packages =
        "Package: vim\nSection: editors\nVersion: 2:9.0\nMaintainer: A <a@b>\n"
        "Description: Vi IMproved\n an editor\n\n"
        "Package: bash\nSection: shells\nVersion: 5.2\nDescription: a shell\n";
    const VolumeSpec volume = SampleVolume(in);
    ASSERT_EQ(volume.databases.size(), 1u);
    const DatabaseSpec& db = volume.databases[0];
    const helpwrite::HelpReader help(db.guides.winHelp);
    const auto keywords = help.Keywords();
    const auto titles = help.Titles();
    std::map<std::string, std::string> shown;  // keyword -> the title of its topic
    // The fields' topics open by a context number too (a viewer that takes
    // no keywords is asked for them that way).
    std::set<uint32_t> numbered;
    for (const auto& [number, offset] : help.ContextNumbers())
        numbered.insert(offset);
    for (const auto& [keyword, offsets] : keywords) {
        // The next line reads offsets[0], so a keyword without a topic must stop the test here; a
        // keyword with two topics fails too.
        ASSERT_EQ(offsets.size(), 1u) << keyword;
        shown[keyword] = titles.at(offsets[0]);
        // A find backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        if (keyword == "fields" || keyword.rfind("zzfield-", 0) == 0)
            EXPECT_TRUE(numbered.count(offsets[0])) << keyword << " has no context number";
    }
    EXPECT_EQ(shown["fields"], "Fields");
    for (const FieldDef& f : db.fields) {
        // Asked with count first, because the subscript below would add an empty title for a
        // missing keyword.
        ASSERT_TRUE(shown.count("zzfield-" + f.name)) << f.name << " has no help";
        EXPECT_EQ(shown["zzfield-" + f.name], f.longName + " field (" + f.name + ")");
    }
    EXPECT_EQ(titles.at(help.ContentsOffset()), "Debian packages");
    // Written beside the database's other files, so that its directory
    // names it as the help file.
    const DatabaseFiles files = BuildDatabaseFiles(db);
    ASSERT_TRUE(files.files.count("HLP"));
    EXPECT_EQ(files.files.at("HLP"), db.guides.winHelp);
}

TEST(SampleVolume, EmptyCatalogueIsRefused) {
    SampleInputs in;
    // Blank lines alone make no stanza, so there is no package to build a volume from.
    in.packages = "\n\n";
    EXPECT_THROW(SampleVolume(in), BuildError);
}

}  // namespace
}  // namespace volbuild
