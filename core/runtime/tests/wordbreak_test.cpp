// Word breaker: phrases, words, separators, sentence ends, wildcards,
// markers, compounds, bracketed units, a small entry buffer, and bytes the
// breaker refuses, and mark values whose counts claim more than they hold.
// Definitions are made the way the search engine makes them: from a field's
// word-definition items, through the field table's blob and
// CTEWordDefinitionCreate, with every mark value moved into a buffer of
// exactly the bytes the blob holds for it, so that a read past one is caught.
#include "core/runtime/wordbreak.h"

#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "core/dbfiles/worddef.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/ctenv.h"
#include "core/runtime/tests/errors_test_support.h"

namespace {

// A mark value as a database holds it: the count, then the texts, then the
// item's final NUL. A claimed count other than 0 stands for a damaged one.
std::string Mark(std::initializer_list<std::string> texts, u32 claimed = 0) {
    std::string body;
    for (const auto& t : texts)
        body += t + std::string(1, '\0');
    return std::to_string(claimed ? claimed : body.size()) + std::string(1, '\0') + body +
           std::string(1, '\0');
}

struct Expected {
    u32 kind;
    u32 cls;
    u32 offset;
    u32 length;
    bool operator==(const Expected&) const = default;
};

class WordBreakTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ConfigPtrCreate(&config_);
        ConfigActivate(&config_);
        Set(CFG_L34_FORMAT_VERSION, "I4");
        Set(CFG_C00_ALL, "pc-437");
        Set(CFG_N03_ALL, "eng");
        // The built-in marks of older databases.
        Set("N14.TI.eng", "1");
        Set("N13.TI.eng", "1");
        SetRaw("N09.TI.eng.0", Mark({"-"}));
        SetRaw("N10.TI.eng", Mark({". ", "; ", "? ", ".) "}));
        SetRaw("N11.TI.eng", Mark({" ", "(", ")", "/", ", "}));
    }
    void TearDown() override {
        CTEWordDefinitionDestroy(&def_);
        mmFree(blob_);
        ConfigDeActivate(&config_);
        ConfigDestroy(&config_);
        RuntimeTest::TearDown();
    }
    void Set(const std::string& tag, const std::string& text) {
        ConfigStoreItem(&config_, tag.c_str(), text.c_str(), static_cast<u32>(text.size()) + 1);
    }
    void SetRaw(const std::string& tag, const std::string& bytes) {
        ConfigStoreItem(&config_, tag.c_str(), bytes.data(), static_cast<u32>(bytes.size()));
    }
    // Builds the definition of field TI from the items, its mark values
    // held in buffers of exactly their lengths.
    void Define() {
        CTEWordDefinitionDestroy(&def_);
        mmFree(blob_);
        FieldInfo_t field{};
        std::strcpy(field.shortName, "TI");
        blob_ = FieldWordDefinitionBuild(&config_, &field);
        ASSERT_NE(blob_, nullptr);
        ASSERT_EQ(FieldWordDefinitionParse(blob_, &header_), 1u);
        language_ = header_.charsets[0].languages[0];
        charset_ = header_.charsets[0];
        charset_.languageCount = 1;
        charset_.languages = &language_;
        exactHeader_ = header_;
        exactHeader_.charsetCount = 1;
        exactHeader_.charsets = &charset_;
        values_.clear();
        for (u32 i = 0; i < language_.endMarkCount; ++i)
            Exact(&language_.endMarks[i], language_.endMarkLengths[i]);
        for (u32 i = 0; i < language_.breakMarkCount; ++i)
            Exact(&language_.breakMarks[i], language_.breakMarkLengths[i]);
        Exact(&language_.sentenceEnds, language_.sentenceEndsLength);
        Exact(&language_.wordSeparators, language_.wordSeparatorsLength);
        ASSERT_EQ(CTEWordDefinitionCreate(&config_, nullptr, &exactHeader_, 0, 0, &def_), 1);
    }
    void Exact(const char** value, u32 length) {
        if (!*value)
            return;
        values_.emplace_back(*value, *value + length);
        *value = values_.back().data();
    }
    // Breaks a copy of the text held in a buffer of exactly its length, so
    // that a read past its end is caught.
    std::vector<Expected> Break(const std::string& text, u32 capacity = 64) {
        std::vector<char> exact(text.begin(), text.end());
        std::vector<WordEntry_t> entries(capacity);
        count_ = WordBreakText(&def_, exact.data(), static_cast<u32>(exact.size()),
                               capacity ? entries.data() : nullptr, capacity);
        std::vector<Expected> out;
        for (u32 i = 0; i < count_ && i < capacity; ++i) {
            const WordEntry_t& e = entries[i];
            EXPECT_EQ(e.start, exact.data() + e.offset);
            out.push_back({e.kind, e.cls, e.offset, e.length});
        }
        return out;
    }
    ConfigObject_t config_;
    mmHandle blob_ = nullptr;
    WordDefHeader_t header_{};
    WordDefHeader_t exactHeader_{};
    WordDefCharset_t charset_{};
    WordDefLanguage_t language_{};
    std::deque<std::vector<char>> values_;
    WordDefinition def_{};
    u32 count_ = 0;
};

using E = Expected;
using List = std::vector<Expected>;

TEST_F(WordBreakTest, PhrasesWordsAndSeparators) {
    Define();
    EXPECT_EQ(Break("New York. Chicago"), (List{
                                              {WB_PHRASE, 0, 0, 8},
                                              {WB_WORD, 0, 0, 3},
                                              {WB_SEPARATORS, 3, 3, 1},
                                              {WB_WORD, 0, 4, 4},
                                              {WB_SEPARATORS, 3, 8, 2},
                                              {WB_PHRASE, 0, 10, 7},
                                              {WB_WORD, 0, 10, 7},
                                          }));
    EXPECT_EQ(def_.state, WB_STATE_DONE);
}

TEST_F(WordBreakTest, WordCasesTable) {
    Define();
    struct Case {
        std::string text;
        List entries;
    } cases[] = {
        {"abc*", {{WB_PHRASE, 0, 0, 4}, {WB_WORD, 0, 0, 4}}},
        {"1990* x",
         {{WB_PHRASE, 0, 0, 7}, {WB_WORD, 0, 0, 5}, {WB_SEPARATORS, 3, 5, 1}, {WB_WORD, 0, 6, 1}}},
        {"abc1", {{WB_PHRASE, 2, 0, 4}, {WB_WORD, 2, 0, 4}}},
        {"1990", {{WB_PHRASE, 1, 0, 4}, {WB_WORD, 1, 0, 4}}},
        {"a?b", {{WB_PHRASE, 0, 0, 3}, {WB_WORD, 0, 0, 3}}},  // "?" before a letter
        {"<~!x>", {{WB_MARKER, 3, 0, 5}}},
        {"<~!open", {{WB_MARKER, 3, 0, 7}}},  // no ">": to the end
        {"ab <~!m> cd",
         {{WB_PHRASE, 0, 0, 11},
          {WB_WORD, 0, 0, 2},
          {WB_SEPARATORS, 3, 2, 1},
          {WB_MARKER, 3, 3, 5},
          {WB_SEPARATORS, 3, 8, 1},
          {WB_WORD, 0, 9, 2}}},
        {"  ", {{WB_SEPARATORS, 3, 0, 2}}},
        {"", {}},
        // A mark cut by the end of the text is no mark.
        {"end.", {{WB_PHRASE, 0, 0, 4}, {WB_WORD, 0, 0, 4}}},
        {"end;", {{WB_PHRASE, 0, 0, 4}, {WB_WORD, 0, 0, 4}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Break(c.text), c.entries) << c.text;
        EXPECT_EQ(def_.state, WB_STATE_DONE) << c.text;
    }
}

TEST_F(WordBreakTest, ActiveEndMarkMakesACompound) {
    // A mark value with no opening text: its hyphen joins parts at once.
    SetRaw("N09.TI.eng.0", Mark({"", "-"}));
    Define();
    EXPECT_EQ(Break("New-York"), (List{
                                     {WB_PHRASE, 0, 0, 8},
                                     {WB_COMPOUND, 0, 0, 8},
                                     {WB_PART, 0, 0, 3},
                                     {WB_PART, 0, 4, 4},
                                 }));
    EXPECT_EQ(Break("x 1-a"), (List{
                                  {WB_PHRASE, 2, 0, 5},
                                  {WB_WORD, 0, 0, 1},
                                  {WB_SEPARATORS, 3, 1, 1},
                                  {WB_COMPOUND, 2, 2, 3},
                                  {WB_PART, 1, 2, 1},
                                  {WB_PART, 0, 4, 1},
                              }));
    // With the built-in marks the hyphen opens nothing: one word.
    SetRaw("N09.TI.eng.0", Mark({"-"}));
    Define();
    EXPECT_EQ(Break("New-York"), (List{{WB_PHRASE, 0, 0, 8}, {WB_WORD, 0, 0, 8}}));
}

TEST_F(WordBreakTest, BracketedUnit) {
    Set("N14.TI.eng", "0");
    SetRaw("N09.TI.eng.0", Mark({"(", "", ")"}));
    Define();
    EXPECT_EQ(Break("a (bc) d"), (List{
                                     {WB_PHRASE, 0, 0, 8},
                                     {WB_WORD, 0, 0, 1},
                                     {WB_SEPARATORS, 3, 1, 1},
                                     {WB_COMPOUND, 0, 2, 4},
                                     {WB_PART, 0, 3, 2},
                                     {WB_SEPARATORS, 3, 6, 1},
                                     {WB_WORD, 0, 7, 1},
                                 }));
    // No closing text before a word separator: no unit.
    EXPECT_EQ(Break("(ab cd"), (List{
                                   {WB_SEPARATORS, 3, 0, 1},
                                   {WB_PHRASE, 0, 1, 5},
                                   {WB_WORD, 0, 1, 2},
                                   {WB_SEPARATORS, 3, 3, 1},
                                   {WB_WORD, 0, 4, 2},
                               }));
}

TEST_F(WordBreakTest, SmallBufferCountsEverything) {
    Define();
    List firstTwo = Break("ab. cd", 2);
    EXPECT_EQ(count_, 5u);
    EXPECT_EQ(def_.state, WB_STATE_FULL);
    EXPECT_EQ(firstTwo, (List{{WB_PHRASE, 0, 0, 2}, {WB_WORD, 0, 0, 2}}));
    Break("ab. cd", 0);  // counting only
    EXPECT_EQ(count_, 5u);
    EXPECT_EQ(def_.state, WB_STATE_DONE);
}

TEST_F(WordBreakTest, RefusedCharactersStopTheBreaking) {
    Define();
    Break(std::string("\0ab", 3));  // a NUL is neither a letter nor a separator
    EXPECT_EQ(def_.state, WB_STATE_ERROR);
    EXPECT_EQ(count_, 0u);

    std::string invalid(257, '\0');
    invalid['#'] = 1;
    SetRaw(CFG_C05_INVALID ".pc-437", invalid);
    std::string letters(257, '\0'), digits(257, '\0'), separators(257, '\0');
    for (int c = 'a'; c <= 'z'; ++c)
        letters[c] = 1;
    for (int c = '0'; c <= '9'; ++c)
        digits[c] = 1;
    separators[' '] = 1;
    SetRaw(CFG_C01_LETTERS ".pc-437", letters);
    SetRaw(CFG_C02_DIGITS ".pc-437", digits);
    SetRaw(CFG_C03_SEPARATORS_A ".pc-437", separators);
    SetRaw(CFG_C04_SEPARATORS_B ".pc-437", separators);
    Define();
    ASSERT_NE(def_.invalid, nullptr);
    Break("ab#cd");
    EXPECT_EQ(def_.state, WB_STATE_ERROR);
    EXPECT_EQ(count_, 2u);  // the phrase and the word before the refused byte
}

// A damaged count (the item comes from a database's files) that claims more
// than its value holds is cut to the value: the definition breaks text as
// the same value with a true count does.
TEST_F(WordBreakTest, CountsClaimingMoreThanTheValueAreCutToIt) {
    // Raw item values; the last byte is the item's own final NUL, which the
    // blob drops, so a value's last text ends at the value's end.
    struct Case {
        const char* tag;
        std::string damaged;
        std::string good;  // empty: no item
        const char* endCount;
    } cases[] = {
        {"N11.TI.eng", Mark({" ", "(", ")", "/", ", "}, 200), Mark({" ", "(", ")", "/", ", "}),
         "1"},
        {"N10.TI.eng", Mark({". ", "; ", "? ", ".) "}, 255), Mark({". ", "; ", "? ", ".) "}), "1"},
        {"N09.TI.eng.0", Mark({"", "-"}, 90), Mark({"", "-"}), "1"},            // an end value
        {"N09.TI.eng.0", Mark({"(", "", ")"}, 99), Mark({"(", "", ")"}), "0"},  // a break value
        // A count and nothing else, not even its NUL.
        {"N11.TI.eng", std::string("1234\0", 5), "", "1"},
        {"N10.TI.eng", std::string("12\0", 3), "", "1"},
    };
    const std::string texts[] = {"New York. Chicago", "New-York", "a (bc) d", "x/y, z; w. v"};
    for (const Case& c : cases) {
        Set("N14.TI.eng", c.endCount);
        ConfigDeleteItem(&config_, c.tag);
        if (!c.good.empty())
            SetRaw(c.tag, c.good);
        Define();
        std::vector<List> expected;
        std::vector<u32> states;
        for (const auto& t : texts) {
            expected.push_back(Break(t));
            states.push_back(def_.state);
        }
        SetRaw(c.tag, c.damaged);
        Define();
        for (size_t i = 0; i < std::size(texts); ++i) {
            EXPECT_EQ(Break(texts[i]), expected[i]) << c.tag << " " << texts[i];
            EXPECT_EQ(def_.state, states[i]) << c.tag << " " << texts[i];
        }
        SetRaw("N09.TI.eng.0", Mark({"-"}));
        SetRaw("N10.TI.eng", Mark({". ", "; ", "? ", ".) "}));
        SetRaw("N11.TI.eng", Mark({" ", "(", ")", "/", ", "}));
    }
}

TEST(WordBreakMarksTest, TextsAreReadWithinTheCount) {
    struct Case {
        std::string value;
        std::vector<std::string> texts;
    } cases[] = {
        {std::string("2\0-", 3), {"-"}},  // the final NUL dropped
        {std::string("2\0-\0", 4), {"-"}},
        {std::string("4\0-\0\0", 5), {"-", "", ""}},
        {std::string("13\0. \0; \0? \0.) ", 15), {". ", "; ", "? ", ".) "}},
        {std::string("0\0", 2), {}},
        {std::string("x\0", 2), {}},
        {std::string("\0", 1), {}},
        {std::string("12345", 5), {}},  // no NUL after the count
        // Counts that claim more than the value holds: cut to the value.
        {std::string("9\0-\0a", 5), {"-", "a"}},
        {std::string("255\0ab", 6), {"ab"}},
        {std::string("3\0", 2), {""}},
        {std::string("12", 2), {}},  // the count runs to the end
        {std::string("1", 1), {}},
    };
    for (const Case& c : cases) {
        // Copied into a buffer of exactly its length.
        std::vector<char> exact(c.value.begin(), c.value.end());
        const char* texts[8];
        u32 lengths[8];
        u32 n = WordBreakMarkTexts(exact.data(), static_cast<u32>(exact.size()), texts, lengths, 8);
        std::vector<std::string> got;
        for (u32 i = 0; i < n; ++i)
            got.emplace_back(texts[i], lengths[i]);
        EXPECT_EQ(got, c.texts) << c.value.size();
    }
    EXPECT_EQ(WordBreakMarkTexts(nullptr, 0, nullptr, nullptr, 8), 0u);
    // A value is read no further than the length it is given.
    const char* texts[8];
    u32 lengths[8];
    ASSERT_EQ(WordBreakMarkTexts("4\0ab\0cd", 3, texts, lengths, 8), 1u);
    EXPECT_EQ(std::string(texts[0], lengths[0]), "a");
}

}  // namespace
