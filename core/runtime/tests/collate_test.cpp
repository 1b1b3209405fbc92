// Tests of character classes, collation, key packing and term keys.
#include "core/runtime/collate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "tools/testsupport/fixtures.h"

namespace {

// The collation table is shared by the whole process. This fixture adds no reset of its own, so a
// test that replaces the table must put it back.
class CollateTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override { ProcessTest::SetUp(); }
    void TearDown() override { ProcessTest::TearDown(); }
};

// Reduces a comparison result to -1, 0 or 1, so that the tables check its direction and not its
// size.
int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// ---- character classes -------------------------------------------------------

TEST_F(CollateTest, ClassesAndFoldingOfCodePage437) {
    EXPECT_TRUE(CharIsAlpha('a'));
    EXPECT_TRUE(CharIsAlpha(0x82));                     // é
    EXPECT_TRUE(CharIsAlpha(static_cast<char>(0x82)));  // a signed char works too
    EXPECT_FALSE(CharIsAlpha(0x9C));                    // £
    EXPECT_FALSE(CharIsAlpha(0xE1));  // ß is not a letter of the key alphabet's rules
    EXPECT_TRUE(CharIsDigit('7'));
    EXPECT_FALSE(CharIsDigit(0xFD));
    EXPECT_TRUE(CharIsAlnum('Z'));
    EXPECT_TRUE(CharIsSpace('\r'));
    EXPECT_FALSE(CharIsSpace(0xFF));
    EXPECT_TRUE(CharIsXDigit('f'));
    EXPECT_FALSE(CharIsXDigit('g'));

    struct Pair {
        int lower, upper;
    };
    const Pair pairs[] = {{'a', 'A'},   {'z', 'Z'},   {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90},
                          {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(CharToUpper(p.lower), p.upper) << p.lower;
        EXPECT_EQ(CharToLower(p.upper), p.lower) << p.upper;
        EXPECT_TRUE(CharIsLower(p.lower));
        EXPECT_TRUE(CharIsUpper(p.upper));
    }
    EXPECT_EQ(CharToUpper(0x85), 0x85);  // à has no upper case in code page 437
    EXPECT_EQ(CharToUpper('1'), '1');
    // Key classes ignore case and put blank and comma together, while the full stop stands apart.
    // é gives -1 here, although CharIsAlpha accepts it and collation folds it to E.
    EXPECT_EQ(CharKeyClass('a'), CharKeyClass('A'));
    EXPECT_EQ(CharKeyClass(' '), CharKeyClass(','));
    EXPECT_NE(CharKeyClass('.'), CharKeyClass(' '));
    EXPECT_EQ(CharKeyClass(0x82), -1);
}

// ---- collation ---------------------------------------------------------------

TEST_F(CollateTest, CompareTable) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Symbols rank as blank 0, full stop 1, hyphen 2, letters from 3, then the digits, with @ at
    // 39. A text that ends first is the smaller, so "ab" sorts before "abc".
    const Case cases[] = {
        {"abc", "ABD", -1}, {"ab", "AB", 0},         {"ab", "abc", -1},
        {"abc", "ab", 1},   {"\x82t\x82", "ETE", 0},  // é folds to E
        {"a b", "a,b", 0},                            // both value 0
        {"9", "A", 1},                                // digits sort after letters
        {"-", ".", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(CmpOrderCompare(c.a, c.b)), c.sign) << c.a << "/" << c.b;
    EXPECT_EQ(CmpOrderCompare("ab", "abc"), -1);
    EXPECT_EQ(CmpOrderNCompare("abcx", "ABCY", 3), 0);
    EXPECT_LT(CmpOrderNCompare("abcx", "ABCY", 4), 0);

    const char* s1 = "beta";
    const char* s2 = "ALPHA";
    // Qcompare takes two pointers to string pointers, as qsort passes array elements; Bcompare
    // takes the key string itself and then a pointer to an element, as bsearch can.
    EXPECT_GT(CmpOrderQcompare(&s1, &s2), 0);
    EXPECT_EQ(CmpOrderBcompare("BETA", &s1), 0);
}

TEST_F(CollateTest, TableGetSetAndConvert) {
    const u8* live = CmpOrderGetPtr();
    EXPECT_EQ(live['a'], 3);
    EXPECT_EQ(live['@'], 39);
    EXPECT_EQ(live[0x80], 5);  // Ç → C
    EXPECT_EQ(live[0x9B], 0);
    EXPECT_EQ(live[0xA7], 17);
    EXPECT_EQ(live[0xA8], 0);

    u8 copy[256];
    EXPECT_EQ(CmpOrderGet(copy), 0);
    EXPECT_EQ(copy['a'], 0);  // lower-case letters cleared in the copy
    EXPECT_EQ(copy['A'], 3);

    u8 table[256];
    std::memcpy(table, live, 256);
    table['X'] = table['x'] = 1;  // X collates like "."
    CmpOrderSet(table);
    EXPECT_EQ(CmpOrderCompare("x", "."), 0);
    // Put the standard order back before the test ends, since later comparisons in the process use
    // the same table.
    CmpOrderResetForTests();
    EXPECT_NE(CmpOrderCompare("x", "."), 0);

    u8 out[4];
    // Each output byte is the collation value plus one: A 3 gives 4, the blank 0 gives 1 and b 4
    // gives 5.
    EXPECT_EQ(CmpConvertWord(out, "A b"), 0);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 5);
    char word[8];
    EXPECT_EQ(CmpCopyWord(word, "abc"), 4);
    EXPECT_STREQ(word, "abc");
}

// ---- key packing -------------------------------------------------------------

TEST_F(CollateTest, PackAndUnpack) {
    u8 out[16];
    // Three symbols make one 16-bit number in base 40, high byte first: A, B, C are 3, 4, 5, so
    // 3*1600 + 4*40 + 5 = 4965 = 0x1365. A short group is filled with blanks of value 0, so "ab"
    // gives 4960 = 0x1360.
    EXPECT_EQ(compress3to2(out, "ABC", 3), 2u);
    EXPECT_EQ(out[0], 0x13);
    EXPECT_EQ(out[1], 0x65);
    EXPECT_EQ(compress3to2(out, "ab", 2), 2u);
    EXPECT_EQ(out[0], 0x13);
    EXPECT_EQ(out[1], 0x60);
    EXPECT_EQ(compress3to2(out, "ABCD", 4), 4u);
    EXPECT_EQ(compress3to2(out, "x", 0), 0u);

    char text[16];
    const u8 ab[] = {0x13, 0x60};
    // The blank that filled the group is dropped again, so the length is 2. Blanks at the end of a
    // key are lost in the same way: "end   " comes back as "END".
    EXPECT_EQ(decompress2to3(text, ab, 2), 2u);
    EXPECT_STREQ(text, "AB");

    // Characters outside the alphabet pack as blanks; accented letters as their
    // base letters; the round trip gives the key form.
    struct Case {
        const char* in;
        const char* key;
    };
    const Case cases[] = {
        {"a#b", "A B"}, {"caf\x82", "CAFE"}, {"x-y.z@1", "X-Y.Z@1"}, {"end   ", "END"}, {"~~~", ""},
    };
    for (const Case& c : cases) {
        u32 n = compress3to2(out, c.in, static_cast<u32>(std::strlen(c.in)));
        u32 k = decompress2to3(text, out, n);
        EXPECT_STREQ(text, c.key) << c.in;
        EXPECT_EQ(k, std::strlen(c.key));
    }
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(CollateTest, PackedKeysOrderAsTheirSymbols) {
    // Listed in ascending symbol order. Vectors compare byte by byte, so the high byte has to come
    // first: "A.B" is 0x12EC and "A-B" is 0x1314, which low bytes first would turn round.
    const char* words[] = {"", "A", "A.B", "A-B", "AB", "ABC", "B", "Z9", "0", "9@", "@"};
    std::vector<std::vector<u8>> packed;
    for (const char* w : words) {
        u8 out[16];
        u32 n = compress3to2(out, w, static_cast<u32>(std::strlen(w)));
        packed.emplace_back(out, out + n);
    }
    for (size_t i = 0; i + 1 < packed.size(); ++i)
        EXPECT_LT(packed[i], packed[i + 1]) << words[i] << " / " << words[i + 1];
}

TEST_F(CollateTest, OddKeyLengthFailsWithoutEndingTheProcess) {
    char text[16] = "junk";
    const u8 data[] = {0x13, 0x65, 0x01};
    // Packed keys consist of two-byte groups, so three bytes cannot be a key. The call returns 0,
    // empties the buffer and records the error, and the caller goes on.
    EXPECT_EQ(decompress2to3(text, data, 3), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(LastErrorCode(), COLLATE_ERR_BAD_KEY);
}

TEST_F(CollateTest, UncodedPair) {
    char out[8];
    EXPECT_EQ(UCD_compress3to2(out, "abc", 3), 3u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(UCD_decompress2to3(out, "xy", 2), 2u);
    EXPECT_STREQ(out, "xy");
    // All four functions share one type, so coded and uncoded versions can be exchanged through a
    // table.
    KeyCodecFn codecs[] = {compress3to2, decompress2to3, UCD_compress3to2, UCD_decompress2to3};
    EXPECT_EQ(codecs[2](out, "q", 1), 1u);
}

// ---- term keys ---------------------------------------------------------------

TEST_F(CollateTest, Cmp3To2NormalizeTable) {
    struct Case {
        const char* in;
        const char* out;
        bool pointsAtNul;
    };
    // A term without a hyphen between words gets one at the end, and the returned pointer is on
    // it; otherwise, as for "SMITH-J.", the pointer is on the NUL. é becomes É (0x90) here and is
    // not folded to E as in packing.
    const Case cases[] = {
        {"  smith, j.", "SMITH-J.", true},
        {"smith", "SMITH-", false},
        {"", "-", false},
        {"--", "-", false},
        {"new york ", "NEW-YORK", true},
        {"caf\x82 au", "CAF\x90-AU", true},
        {"a.b", "A.B-", false},
    };
    for (const Case& c : cases) {
        char out[32];
        char* p = Cmp3To2Normalize(out, c.in);
        EXPECT_STREQ(out, c.out) << c.in;
        if (c.pointsAtNul)
            EXPECT_EQ(*p, '\0') << c.in;
        else
            EXPECT_EQ(p, out + std::strlen(out) - 1) << c.in;
    }
}

// Blank and hyphen count as the same and a comma is skipped, whereas CmpOrderCompare gives the
// comma the value of a blank.
TEST_F(CollateTest, TermCompareTable) {
    EXPECT_EQ(TermCompare("NEW YORK", "new-york"), 0);
    EXPECT_EQ(TermCompare("A,B", "AB"), 0);
    EXPECT_LT(TermCompare("ABC", "ABD"), 0);
    EXPECT_GT(TermCompare("ABC", "AB"), 0);
    EXPECT_NE(TermCompare("A B", "A.B"), 0);
}

TEST_F(CollateTest, TermNormalizeTable) {
    struct Case {
        const char* in;
        int commaMode;
        const char* out;
    };
    // Case is kept. Brackets go but their words stay, except that "(+12)" disappears whole. With
    // commaMode 1 a comma between digits turns into a blank and one between letters is dropped.
    const Case cases[] = {
        {"Heart (+12)", 0, "Heart"},
        {"a  b", 0, "a-b"},
        {"a - b", 0, "a-b"},
        {"Smith, John", 0, "Smith-John"},
        {"1,000", 1, "1 000"},
        {"x,y", 1, "xy"},
        {"[Heart] disease", 0, "Heart-disease"},
        {"abc-", 0, "abc-"},
        {"abc-)", 0, "abc-"},
        {"-abc", 0, "-abc"},
        {"Cancer (lung)", 0, "Cancer-lung"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        u32 n = TermNormalize(out, c.in, c.commaMode);
        EXPECT_STREQ(out, c.out) << "'" << c.in << "'";
        EXPECT_EQ(n, std::strlen(c.out)) << c.in;
    }
}

}  // namespace
