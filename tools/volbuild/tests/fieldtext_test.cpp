/*
 * Checks how a field's text becomes two results at once: the stored bytes with their sentence and
 * word marks, and the list of words with the sentence and word number of each. Every test feeds a
 * value to BuildFieldText and compares one or both results, in the older markup (bytes 0x02 and
 * 0x01) and in I4 (an escape byte with S or W). The two results must agree, because the positions
 * describe the same words that the marks enclose. Further cases cover objects embedded in braces
 * and texts with more sentences or words than a position can number.
 */
#include "tools/volbuild/fieldtext.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/volbuild/tests/test_helpers.h"

namespace volbuild {
namespace {

std::string Positions(const FieldText& t) {
    std::string s;
    for (const auto& k : t.tokens)
        s += k.word + "@" + std::to_string(k.sentence) + "." + std::to_string(k.word_no) + " ";
    return s;
}

TEST(FieldText, PreI4MarksAndPositions) {
    // Some literals are split after "\x02" because a following letter such as 'e' or 'a' would be
    // read as another hex digit. The cases show that "3.5" splits into two words but not two
    // sentences, that a newline does start a sentence, and that a tab is stored as a space.
    struct Case {
        const char* value;
        std::string stored, positions;
    } cases[] = {
        {"heart lung", "\x02heart\x01 lung\x01", "heart@1.1 lung@1.2 "},
        {"lung cancer risk. the heart", "\x02lung\x01 cancer\x01 risk\x01.\x02 the\x01 heart\x01",
         "lung@1.1 cancer@1.2 risk@1.3 the@2.1 heart@2.2 "},
        {"end.",
         "\x02"
         "end\x01.",
         "end@1.1 "},  // no sentence mark at the end
        {"(lung) x-ray", "\x02(lung\x01) x\x01-ray\x01", "lung@1.1 x@1.2 ray@1.3 "},
        {"a 3.5 b",
         "\x02"
         "a\x01 3\x01.5\x01 b\x01",
         "a@1.1 3@1.2 5@1.3 b@1.4 "},
        {"one\ntwo", "\x02one\x01\n\x02two\x01", "one@1.1 two@2.1 "},
        {"tab\there", "\x02tab\x01 here\x01", "tab@1.1 here@1.2 "},
    };
    for (const auto& c : cases) {
        FieldText t = BuildFieldText(c.value, TextMarkup::kPreI4);
        EXPECT_EQ(std::string(t.stored.begin(), t.stored.end()), c.stored) << c.value;
        EXPECT_EQ(Positions(t), c.positions) << c.value;
    }
}

TEST(FieldText, I4MarkedText) {
    // I4 marks come before the sentence or word and nothing closes a word. The positions are the
    // same as in the older form.
    FieldText t = BuildFieldText("lung cancer. the heart", TextMarkup::kI4);
    EXPECT_EQ(std::string(t.stored.begin(), t.stored.end()),
              "\x1bS\x1bWlung \x1bW"
              "cancer.\x1bS \x1bWthe \x1bWheart");
    EXPECT_EQ(Positions(t), "lung@1.1 cancer@1.2 the@2.1 heart@2.2 ");
}

TEST(FieldText, FullTextStartsCountingAtOne) {
    FieldText t = BuildFieldText("body text", TextMarkup::kPreI4, true);
    // No 0x02 opens the text, yet its words still belong to sentence 1.
    EXPECT_EQ(std::string(t.stored.begin(), t.stored.end()), "body\x01 text\x01");
    EXPECT_EQ(Positions(t), "body@1.1 text@1.2 ");
}

TEST(FieldText, EmbeddedObjects) {
    FieldText g = BuildFieldText("see {G12:Figure} now", TextMarkup::kPreI4);
    // After 0x06 and the letter come a four-byte label length (6 for "Figure"), the number 12 in
    // two bytes and three zero bytes. The label is stored and counted as a word, so "now" becomes
    // word 3.
    Bytes expect = {0x02, 's', 'e', 'e', 0x01, ' ', 0x06, 'G', 0, 0, 0, 6, 0, 12, 0, 0, 0};
    PutText(expect, "Figure");
    PutU8(expect, 0x01);
    PutText(expect, " now");
    PutU8(expect, 0x01);
    EXPECT_EQ(g.stored, expect);
    EXPECT_EQ(Positions(g), "see@1.1 Figure@1.2 now@1.3 ");
    FieldText h = BuildFieldText("{H1,2,3,4,5}", TextMarkup::kPreI4);
    // The five numbers take 2, 4, 2, 2 and 1 bytes, high byte first. Without a label the length is
    // 0 and no token is made.
    EXPECT_EQ(h.stored, (Bytes{0x02, 0x06, 'H', 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 3, 0, 4, 5}));
    EXPECT_TRUE(h.tokens.empty());
    // A doubled brace stands for a plain one and opens no object, so the words are a and b.
    EXPECT_EQ(BuildFieldText("a {{b", TextMarkup::kPreI4).tokens.size(), 2u);
    // Refused are an unknown letter, a missing number, a missing closing brace, too few numbers
    // and a label of two words.
    for (const char* bad : {"{X1}", "{G}", "{G1", "{H1,2}", "{G1:two words}"})
        EXPECT_THROW(BuildFieldText(bad, TextMarkup::kPreI4), BuildError) << bad;
    EXPECT_THROW(BuildFieldText("{G1}", TextMarkup::kI4), BuildError);
}

// A position byte's 255 means "none": later sentences share sentence 254
// and count their words from the start, later words of a sentence share
// word 254; no word is left out and the stored text keeps every mark.
TEST(FieldText, PositionsPastTheLastNumberShareIt) {
    std::string sentences, words;
    for (int i = 1; i <= 1000; ++i)
        sentences += "s" + std::to_string(i) + " w" + std::to_string(i) + ". ";
    for (int i = 1; i <= 300; ++i)
        words += "w" + std::to_string(i) + " ";
    struct Case {
        // A reference, so the long texts are not copied per case; both strings must stay unchanged
        // while the table is in use.
        const std::string& value;
        TextMarkup markup;
        bool fullText;
        size_t tokens;
        const char* word;
        unsigned sentence, wordNo;
    } cases[] = {
        {sentences, TextMarkup::kPreI4, false, 2000, "s1", 1, 1},
        {sentences, TextMarkup::kPreI4, false, 2000, "w253", 253, 2},
        {sentences, TextMarkup::kPreI4, false, 2000, "s254", 254, 1},
        {sentences, TextMarkup::kPreI4, false, 2000, "s255", 254, 1},
        {sentences, TextMarkup::kPreI4, false, 2000, "s256", 254, 1},
        {sentences, TextMarkup::kPreI4, false, 2000, "w1000", 254, 2},
        {sentences, TextMarkup::kI4, false, 2000, "w1000", 254, 2},
        {sentences, TextMarkup::kPreI4, true, 2000, "w1000", 254, 2},
        {words, TextMarkup::kPreI4, false, 300, "w253", 1, 253},
        {words, TextMarkup::kPreI4, false, 300, "w254", 1, 254},
        {words, TextMarkup::kPreI4, false, 300, "w255", 1, 254},
        {words, TextMarkup::kI4, false, 300, "w300", 1, 254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.markup == TextMarkup::kI4 ? " I4" : " pre-I4") +
                     (c.fullText ? " full text" : ""));
        FieldText t = BuildFieldText(c.value, c.markup, c.fullText);
        ASSERT_EQ(t.tokens.size(), c.tokens);
        // Each word in the generated texts is unique, so the first match is the right one. The
        // assert below guards the iterator before it is read.
        auto it = std::find_if(t.tokens.begin(), t.tokens.end(),
                               [&](const FieldToken& k) { return k.word == c.word; });
        ASSERT_NE(it, t.tokens.end());
        EXPECT_EQ(it->sentence, c.sentence);
        EXPECT_EQ(it->word_no, c.wordNo);
    }
    FieldText t = BuildFieldText(sentences, TextMarkup::kPreI4);
    // One sentence mark for each of the 1000 sentences and one word mark for each of the 2000
    // words. The final ". " adds no mark, since no sentence follows it.
    EXPECT_EQ(std::count(t.stored.begin(), t.stored.end(), 0x02), 1000);
    EXPECT_EQ(std::count(t.stored.begin(), t.stored.end(), 0x01), 2000);
}

}  // namespace
}  // namespace volbuild
