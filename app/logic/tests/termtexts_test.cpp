// Texts of the term screen: key forms, the first word of a typed text, and
// the combination of the selected terms' searches.
#include "app/logic/termtexts.h"

#include <gtest/gtest.h>

#include <string>

namespace termtexts_test {

TEST(TermTextsTest, KeyForms) {
    struct Case {
        const char* term;
        const char* key;
        bool spaced;
    } cases[] = {
        {"A (B), C", "A-B-C", true},
        {"Lung Tumours", "Lung-Tumours", true},
        {"Heart-Diseases", "Heart-Diseases", true},
        {"Smoking", "Smoking", false},
        {"", "", false},
        {"(,)", "", false},
    };
    for (const Case& c : cases) {
        std::string text = c.term;
        EXPECT_EQ(ToKeyForm(text), c.spaced) << c.term;
        EXPECT_EQ(text, c.key) << c.term;
    }
}

TEST(TermTextsTest, FirstWords) {
    struct Case {
        const char* typed;
        const char* trimmed;
        const char* word;  // null: none
    } cases[] = {
        {"lung tum", "lung tum", "lung"},
        {"  \"lung\"  ", "lung", nullptr},
        {"heart-diseases/dt", "heart diseases dt", "heart"},
        {"   ", "", nullptr},
        {"lung", "lung", nullptr},
    };
    for (const Case& c : cases) {
        std::string text = c.typed;
        std::string word = "unchanged";
        EXPECT_EQ(FirstWord(text, word), c.word != nullptr) << c.typed;
        EXPECT_EQ(text, c.trimmed) << c.typed;
        EXPECT_EQ(word, c.word ? c.word : "unchanged") << c.typed;
    }
}

TEST(TermTextsTest, CombinationsStopAtTheLastNumberThatFits) {
    auto item = [](unsigned n) { return "#" + std::to_string(n); };
    EXPECT_EQ(CombineEntries(4, 3, " OR ", item), "#4 OR #5 OR #6");
    EXPECT_EQ(CombineEntries(4, 0, " OR ", item), "");
    // Thirty terms numbered from 9990 would take 296 characters: the
    // statement ends with #10015 (246 characters), the next would reach 256.
    const std::string cut = CombineEntries(9990, 30, " OR ", item);
    EXPECT_EQ(cut.size(), 246u);
    EXPECT_EQ(cut.substr(cut.size() - 10), " OR #10015");  // whole items only
    EXPECT_EQ(cut.substr(0, 14), "#9990 OR #9991");
    // An item too long for the statement leaves it empty.
    EXPECT_EQ(CombineEntries(1, 2, " OR ", [](unsigned) { return std::string(260, 'x'); }), "");
}

}  // namespace termtexts_test
