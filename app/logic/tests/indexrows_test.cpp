// The index list's rows, their statements and the combination of several
// rows' searches.
#include "app/logic/indexrows.h"

#include <gtest/gtest.h>

namespace indexrows_test {

TEST(IndexRowsTest, RowsSplitBackIntoTheirTermAndField) {
    struct Case {
        std::string term, field;
        bool fields;
        std::string row, termBack, fieldBack;
    };
    const Case cases[] = {
        {"HEART", "", false, "4\t5\tHEART", "HEART", "TI"},  // the list's one field
        {"HEART", "TI", true, "4\t5\tHEART (TI)", "HEART", "TI"},
        {"HEART", "", true, "4\t5\tHEART", "HEART", ""},
        // A term holding " (" splits at the last one.
        {"HEART (ACUTE)", "AB", true, "4\t5\tHEART (ACUTE) (AB)", "HEART (ACUTE)", "AB"},
        {"HEART (ACUTE)", "TI", false, "4\t5\tHEART (ACUTE)", "HEART (ACUTE)", "TI"},
    };
    for (const Case& c : cases) {
        const std::string row = IndexRowText(4, 5, c.term, c.field, c.fields);
        EXPECT_EQ(row, c.row);
        const uiIndexRowParts parts = SplitIndexRow(row, c.fields, "TI");
        EXPECT_EQ(parts.term, c.termBack) << row;
        EXPECT_EQ(parts.field, c.fieldBack) << row;
    }
}

TEST(IndexRowsTest, ARestrictionSpansFieldsWhenItNamesTwoDistinctOnes) {
    EXPECT_FALSE(RestrictionNamesSeveralFields(""));
    EXPECT_FALSE(RestrictionNamesSeveralFields("TI"));
    EXPECT_FALSE(RestrictionNamesSeveralFields("TI:MINI,TI:OTHER"));
    EXPECT_TRUE(RestrictionNamesSeveralFields("TI,AB"));
    EXPECT_TRUE(RestrictionNamesSeveralFields("TI:MINI,AB:MINI"));
}

TEST(IndexRowsTest, TermsThatAreNotOnePlainWordAreQuoted) {
    EXPECT_EQ(IndexTermOperand("HEART"), "HEART");
    EXPECT_EQ(IndexTermOperand("1990"), "1990");
    EXPECT_EQ(IndexTermOperand("OR"), "\"OR\"");
    EXPECT_EQ(IndexTermOperand("near5"), "\"near5\"");
    EXPECT_EQ(IndexTermOperand("HEART LUNG"), "\"HEART LUNG\"");
    EXPECT_EQ(IndexTermOperand("A\"B\\C"), "\"A\\\"B\\\\C\"");
    EXPECT_EQ(IndexTermOperand("#1"), "\"#1\"");
}

TEST(IndexRowsTest, ARowsStatementFollowsTheRestriction) {
    auto kindOne = [](const std::string& field, const std::string& member) {
        return field == "KW" && member != "PLAIN";
    };
    struct Case {
        std::string term, field, restriction;
        bool qualifyAll;
        std::string statement;
    };
    const Case cases[] = {
        {"HEART", "TI", "TI", false, "HEART IN TI"},
        {"HEART", "AB", "TI,AB", false, "HEART IN AB"},
        // Each member's form of the field; a plain one ends the list.
        {"HEART", "AB", "AB:MINI,TI:MINI,AB:OTHER", false, "HEART IN AB:MINI,AB:OTHER"},
        {"HEART", "AB", "AB:MINI,AB,AB:OTHER", false, "HEART IN AB:MINI,AB"},
        // No field on the row: the members naming a kind-1 set, all fields,
        // or the term alone.
        {"HEART", "", "KW:MINI,KW:OTHER,KW:MINI", false, "HEART IN *F:MINI,*F:OTHER"},
        {"HEART", "", "KW,KW:MINI", false, "HEART"},
        {"HEART", "", "KW:PLAIN", true, "HEART IN *F"},
        {"HEART", "", "", true, "HEART IN *F"},
        {"HEART", "", "", false, "HEART"},
        // A field the restriction does not name is not a statement's field.
        {"HEART", "XX", "TI", false, "HEART"},
        {"HEART LUNG", "TI", "TI", false, "\"HEART LUNG\" IN TI"},
    };
    for (const Case& c : cases) {
        uiIndexStatementRules rules{c.restriction, " IN ", c.qualifyAll, kindOne};
        EXPECT_EQ(IndexRowStatement(c.term, c.field, rules), c.statement) << c.restriction;
    }
}

TEST(IndexRowsTest, TheCombinationStopsBeforeReachingTheLimit) {
    auto item = [](unsigned i) { return "#" + std::to_string(i); };
    EXPECT_EQ(IndexCombination(7, 2, " OR ", item), "#7 OR #8");
    EXPECT_EQ(IndexCombination(7, 1, " OR ", item), "#7");
    EXPECT_EQ(IndexCombination(7, 0, " OR ", item), "");
    // "#10 OR #11" is 10 characters: a limit of 10 keeps the first item.
    EXPECT_EQ(IndexCombination(10, 2, " OR ", item, 11), "#10 OR #11");
    EXPECT_EQ(IndexCombination(10, 2, " OR ", item, 10), "#10");
    const std::string thirty = IndexCombination(100, 30, " OR ", item);
    EXPECT_LT(thirty.size(), 250u);
    EXPECT_EQ(thirty.substr(0, 11), "#100 OR #10");
    EXPECT_EQ(thirty.size(), 30u * 4 + 29u * 4);  // all thirty fit
}

}  // namespace indexrows_test
