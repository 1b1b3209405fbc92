// Search history files: the text form and the legacy binary records.
#include "tools/volbuild/history.h"

#include <gtest/gtest.h>

#include "tools/volbuild/keypack.h"
#include "tools/volbuild/tests/test_helpers.h"

namespace volbuild {
namespace {
using namespace volbuild::testing;

// Copies by length, so NUL bytes survive the conversion and take part in comparisons.
std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(SearchHistory, TextFormHeaderAndLines) {
    EXPECT_EQ(Str(SearchHistoryText({"heart and lung", "#1 or liver"}, "My searches")),
              "ThistlebourneASCII 3.0WINNMy searches\nheart and lung\n#1 or liver\n");
    // A tag raises the version in the header from 3.0 to 3.1 and stands before the description.
    EXPECT_EQ(Str(SearchHistoryText({"x"}, "Desc", "*ENG")),
              "ThistlebourneASCII 3.1WINN*ENGDesc\nx\n");
    // A line break inside a search or the description would read as an extra line, so both are
    // refused.
    EXPECT_THROW(SearchHistoryText({"a\nb"}), BuildError);
    EXPECT_THROW(SearchHistoryText({}, "two\nlines"), BuildError);
}

TEST(SearchHistory, BinaryRecordsFollowTheHeaderLine) {
    using namespace history;
    // Record 0: heart* and #1 (a reference to record index 0).
    HistoryNode rec = Operator(0, Term("heart"), Reference(0));
    BinaryHistoryOptions opt;
    opt.description = "Old";
    Bytes f = SearchHistoryBinary({rec, Plain("lung")}, opt);
    const std::string header = "ThistlebourneBINARY3.0WINNOld";
    ASSERT_EQ(Str(Bytes(f.begin(), f.begin() + header.size())), header);
    size_t t = header.size();
    EXPECT_EQ(f[t], '\r');
    // CR, LF and a NUL stand between the description and the first record.
    size_t r = t + 3;  // the first record
    Bytes heart = PackKey("HEART");
    // HEART packs into two words, so the term takes 13 + 4 = 17 bytes and the tree 4 + 17 + 6 =
    // 27. The record's length word does not count itself.
    const size_t termLen = 13 + heart.size(), treeLen = 4 + termLen + 6;
    EXPECT_EQ(LE16(f, r), treeLen);
    size_t n = r + 2;
    EXPECT_EQ(f[n], 0);  // operator node: and, distance 0
    EXPECT_EQ(f[n + 1], 4);
    EXPECT_EQ(f[n + 2], 0);
    EXPECT_EQ(f[n + 3], 0);
    n += 4;
    EXPECT_EQ(f[n], 12);  // term: no continuation, no child (truncated), packed term at 13
    EXPECT_EQ(f[n + 1], termLen);
    EXPECT_EQ(LE32(f, n + 2), 0u);
    EXPECT_EQ(LE32(f, n + 8), 0u);
    EXPECT_EQ(Bytes(f.begin() + n + 13, f.begin() + n + termLen), heart);
    n += termLen;
    // Type 6, length 6 and a four-byte record index: 0 stands for search #1.
    EXPECT_EQ(Bytes(f.begin() + n, f.begin() + n + 6), (Bytes{6, 6, 0, 0, 0, 0}));
    n += 6;
    EXPECT_EQ(LE16(f, n), 2u + PackKey("LUNG").size());  // record 1: one plain text node
    EXPECT_EQ(f[n + 2], 18);
    // The length word, the two-byte node head and the packed text end the file; no end mark
    // follows the last record.
    EXPECT_EQ(f.size(), n + 4 + PackKey("LUNG").size());
}

TEST(SearchHistory, BinaryNodeLayouts) {
    using namespace history;
    // Writes a file of one record and returns its nodes only, cutting off the header, the three
    // bytes after it and the record length. The fixed start works because the options leave
    // description and tag at their defaults.
    auto only = [](const HistoryNode& node, bool bigEndian = false) {
        BinaryHistoryOptions opt;
        opt.bigEndianNumbers = bigEndian;
        Bytes f = SearchHistoryBinary({node}, opt);
        size_t start = std::string("ThistlebourneBINARY3.0WINN").size() + 3 + 2;
        return Bytes(f.begin() + start, f.end());
    };
    EXPECT_EQ(only(Reference(0x01020304), true), (Bytes{6, 6, 1, 2, 3, 4}));
    EXPECT_EQ(only(Reference(0x01020304)), (Bytes{6, 6, 4, 3, 2, 1}));

    Bytes b = only(FieldValue("PY", "0042", true));
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[3], 1);
    // The field name is filled with NULs to four bytes, which is why TOOLONG is refused further
    // down.
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), (Bytes{'P', 'Y', 0, 0}));
    EXPECT_EQ(Bytes(b.begin() + 8, b.end()), PackKey("0042"));

    b = only(Compare(9, "PY", "1990", "1980"));  // PY=1980-1990
    EXPECT_EQ(b[2], 9);
    // Bytes 8 and 9 give the packed lengths of the two values. They follow in argument order, so
    // the upper year comes first.
    EXPECT_EQ(b[8], 4);
    EXPECT_EQ(b[9], 4);
    Bytes values = PackKey("1990");
    PutBytes(values, PackKey("1980"));
    EXPECT_EQ(Bytes(b.begin() + 10, b.end()), values);

    b = only(InFields(1, "TI,AB", Plain("x")));
    // 7 fixed bytes + 5 for "TI,AB" = 12. The child follows the node and is not counted in its
    // length.
    EXPECT_EQ(b[1], 12);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[6], 5);
    EXPECT_EQ(Str(Bytes(b.begin() + 7, b.begin() + 12)), "TI,AB");
    EXPECT_EQ(b[12], 18);  // the child

    b = only(Subheadings(true, Term("asthma", Plain("x")), Plain("y"), {}, {0}, {3, 1}));
    EXPECT_EQ(b[0], 13);
    // 27 fixed bytes plus the one and two entries of the non-empty lists. Bytes 25 and 26 hold
    // those counts, and the first child starts at 30.
    EXPECT_EQ(b[1], 27 + 3);
    EXPECT_EQ(LE32(b, 6), 1u);   // second child
    EXPECT_EQ(LE32(b, 21), 0u);  // no third
    EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 30), (Bytes{1, 2, 0, 3, 1}));
    EXPECT_EQ(b[30], 12);
    EXPECT_EQ(LE32(b, 30 + 8), 1u);  // the term has a child: not truncated

    EXPECT_EQ(only(Phrase("")), (Bytes{7, 8, 0, 0, 0, 0, 0, 0}));  // "..."
    EXPECT_EQ(only(Wildcards(2, "AB")), (Bytes{15, 6, 2, 2, 'A', 'B'}));
    HistoryNode bad = Raw(18, {});
    // The stated length is written as given, even though the node has only two bytes.
    bad.length = 3;
    EXPECT_EQ(only(bad), (Bytes{18, 3}));
    EXPECT_THROW(FieldValue("TOOLONG", "x"), BuildError);
    // 400 characters pack into 134 words, or 268 bytes, more than a one-byte node length can
    // state.
    EXPECT_THROW(SearchHistoryBinary({Plain(std::string(400, 'A'))}), BuildError);
}

TEST(SearchHistory, BinaryVersion31CarriesTheTag) {
    BinaryHistoryOptions opt;
    opt.description = "d";
    opt.tag = "ENG";
    Bytes f = SearchHistoryBinary({}, opt);
    // With no searches the file stops at the NUL. It is added as a character because a "\0"
    // literal would add nothing.
    EXPECT_EQ(Str(f), std::string("ThistlebourneBINARY3.1WINNENGd\r\n") + '\0');
}

}  // namespace
}  // namespace volbuild
