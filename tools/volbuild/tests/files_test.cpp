// Tag files, feature files and the directory files of a volume.
#include <gtest/gtest.h>

#include "core/runtime/cfgitems.h"
#include "tools/volbuild/dirfiles.h"
#include "tools/volbuild/tagfile.h"
#include "tools/volbuild/tests/test_helpers.h"

namespace volbuild {
namespace {
using namespace volbuild::testing;

// Quotes, backslashes, the slash and star of comment marks and control bytes each become a
// backslash and three octal digits. The fixed width keeps a digit that follows from being read as
// part of the escape.
TEST(TagFile, ValuesAreQuotedWithOctalEscapesForSpecialBytes) {
    struct Case {
        std::string value, written;
    } cases[] = {
        {"red", "\"red\""},
        {"a\"b\\", "\"a\\042b\\134\""},  // a trailing backslash must not escape the quote
        {"/* x */", "\"\\057\\052 x \\052\\057\""},  // no comment marks reach the reader
        {std::string("x\n\0y", 4), "\"x\\012\\000y\""},
        {"  lead", "\"  lead\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteTagValue(c.value), c.written);
}

TEST(TagFile, SectionsItemsAndBadTags) {
    TagFileWriter w;
    w.Section("Alpha");
    w.Item("colour", "red");
    w.Section("");
    w.ItemWithoutValue("FLAG");
    // Each line ends in CR LF, and an empty section name still gives its brackets.
    EXPECT_EQ(w.Text(), "[Alpha]\r\ncolour = \"red\"\r\n[]\r\nFLAG\r\n");
    // A tag must have at least one character, fewer than 80, and no equals sign, since that sign
    // divides tag from value.
    EXPECT_THROW(w.Item("", "x"), BuildError);
    EXPECT_THROW(w.Item(std::string(80, 'T'), "x"), BuildError);
    EXPECT_THROW(w.Item("A=B", "x"), BuildError);
}

// The 24-byte header holds the magic, the checksum at 8, a zero word at 12, the item count at 16
// and the byte length of the items at 20. Tag "b" comes back as "B", so tags are folded to upper
// case before sorting: a lower-case b would sort after C.
TEST(FeatureFile, HeaderItemsSortedAndChecksum) {
    FeatureFile f;
    f.SetText("b", "2");
    f.SetText("A", "1");
    f.Set("C", {});
    Bytes img = f.Image();
    ASSERT_GE(img.size(), 24u);
    EXPECT_EQ(std::string(img.begin(), img.begin() + 8), "ZIVU0100");
    EXPECT_EQ(BE32(img, 12), 0u);
    EXPECT_EQ(BE32(img, 16), 3u);
    EXPECT_EQ(BE32(img, 20), img.size() - 24);
    // Items: A, B, C in byte order; L counts tag, NUL and value.
    size_t at = 24;
    const char* tags[] = {"A", "B", "C"};
    // "1" is stored in two bytes, so item A counts 1 + 1 + 2 = 4; C has no value and counts 1 + 1
    // = 2.
    unsigned lens[] = {4, 4, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(BE16(img, at), lens[i]);
        EXPECT_EQ(img[at + 2], tags[i][0]);
        EXPECT_EQ(img[at + 3], 0);
        // The length leaves out its own two bytes, hence the + 2.
        at += BE16(img, at) + 2;
    }
    EXPECT_EQ(at, img.size());
    // The checksum is the sum of big-endian words after the header, the last
    // partial word padded with zeros.
    uint32_t sum = 0;
    Bytes padded(img.begin() + 24, img.end());
    while (padded.size() % 4)
        padded.push_back(0);
    for (size_t i = 0; i < padded.size(); i += 4)
        sum += BE32(padded, i);
    EXPECT_EQ(BE32(img, 8), sum);
}

TEST(FeatureFile, RejectsItemsBeyond65535Bytes) {
    FeatureFile f;
    f.Set("X", Bytes(65533, 'a'));  // 1 + 1 + 65533 = 65535: fits
    EXPECT_NO_THROW(f.Image());
    // One byte more makes 65536, too much for the 16-bit length. Set accepts the value; the
    // refusal comes from Image.
    f.Set("X", Bytes(65534, 'a'));
    EXPECT_THROW(f.Image(), BuildError);
}

TEST(DiscList, RecordLayout) {
    Bytes r = DiscRecord({"ABCD1234", "BOOK LIST", "Second"});
    // The title has bytes 22 to 59 and the second text bytes 60 to 95, with their lengths at 20
    // and 21.
    ASSERT_EQ(r.size(), 96u);
    EXPECT_EQ(std::string(r.begin(), r.begin() + 8), "ABCD1234");
    EXPECT_EQ(r[20], 9);
    EXPECT_EQ(r[21], 6);
    EXPECT_EQ(std::string(r.begin() + 22, r.begin() + 31), "BOOK LIST");
    EXPECT_EQ(std::string(r.begin() + 60, r.begin() + 66), "Second");
    // A four-character code leaves bytes 4-7 not all letters or digits.
    Bytes s = DiscRecord({"ABCD", "T", ""});
    EXPECT_EQ(std::string(s.begin() + 4, s.begin() + 8), "    ");
    Bytes list = DiscList({{"ABCD", "T", ""}, {"WXYZ", "U", ""}});
    // Two discs give three records: the last begins with 0xFF and ends the list.
    ASSERT_EQ(list.size(), 3 * 96u);
    EXPECT_EQ(list[2 * 96], 0xFF);
}

TEST(DiscList, RejectsWhatDoesNotFit) {
    EXPECT_THROW(DiscRecord({"ABC", "T", ""}), BuildError);
    EXPECT_THROW(DiscRecord({"AB-D", "T", ""}), BuildError);
    // 39 characters overrun the title's 38 bytes; below, 37 overrun the second text's 36.
    EXPECT_THROW(DiscRecord({"ABCD", std::string(39, 'x'), ""}), BuildError);
    EXPECT_THROW(DiscRecord({"ABCD", "T", std::string(37, 'x')}), BuildError);
}

TEST(Directory, TextNamesFilesAndSettings) {
    std::string t = DirectoryFileText({{"ABCD", {{"T0", "ABCD.T0"}}, {{CFG_L07_FAMILY, "XY"}}}},
                                      {{"HLP", "HELP.HLP"}});
    // DISC.DBL is written without being passed in. Files of the whole disc get the prefix DISC,
    // those of a database its code.
    EXPECT_NE(t.find("DISC.DBL = \"DISC.DBL\""), std::string::npos);
    EXPECT_NE(t.find("DISC.HLP = \"HELP.HLP\""), std::string::npos);
    EXPECT_NE(t.find("ABCD.T0 = \"ABCD.T0\""), std::string::npos);
    EXPECT_NE(t.find("ABCD.L07 = \"XY\""), std::string::npos);
    EXPECT_THROW(DirectoryFileText({{"ABCD", {}, {{CFG_L03_TITLE, "A title."}}}}, {}), BuildError);
}

TEST(Directory, DiscVffListsCodesAndTagCodeItems) {
    FeatureFile f = DiscVff({{"AAAA", {{CFG_L03_TITLE, TextValue("First")}}}, {"BBBB", {}}});
    // Each code ends in a NUL, and BBBB is listed although it has no settings.
    Bytes codes = {'A', 'A', 'A', 'A', 0, 'B', 'B', 'B', 'B', 0};
    EXPECT_EQ(f.Items().at(CFG_62_VFF_CODES), codes);
    EXPECT_EQ(f.Items().at("L03.AAAA"), TextValue("First"));
}

}  // namespace
}  // namespace volbuild
