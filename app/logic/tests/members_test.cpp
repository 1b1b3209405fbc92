// Member texts and lists: database dates and date ranges, distinct and
// thesaurus member choices, the "L21" kind, list building and the match of
// names against the open members.
#include "app/logic/members.h"

#include <gtest/gtest.h>

TEST(MemberTexts, DatesAndDateRanges) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"19950315", "1995/03/15"}, {"2001", "2001"},           {"200104", "2001/04"},
        {"20010431", "2001/04/30"}, {"20000229", "2000/02/28"}, {"19991131", "1999/11/30"},
        {"19951315", "199515"},     {"19950100", "1995/01"},    {"199", ""},
        {"19x50315", "03/15"},  // an unreadable year is left out
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, FormatDatabaseDate(c.text)) << c.text;

    const char range[] =
        "19950315\0"
        "2001";
    EXPECT_EQ(" 1995/03/15-2001", DateRangeSuffix(range, sizeof range));
    EXPECT_EQ(" 1995/03/15-", DateRangeSuffix("19950315", 9));  // no second text
    EXPECT_EQ("", DateRangeSuffix("", 1));
    EXPECT_EQ("", DateRangeSuffix(nullptr, 0));
    const char unterminated[4] = {'1', '9', '9', '5'};
    EXPECT_EQ(" 1995-", DateRangeSuffix(unterminated, sizeof unterminated));
}

TEST(MemberTexts, DistinctAndThesaurusMembers) {
    // A group of three, two of one family: two distinct members.
    EXPECT_EQ((std::vector<std::size_t>{0, 2}), DistinctMembers({"MED", "MED", "LAW"}, {}));
    // Thesaurus members: only those with a thesaurus, one per thesaurus.
    EXPECT_EQ((std::vector<std::size_t>{1, 3}),
              DistinctMembers({"T1", "T1", "T1", "T2"}, {false, true, true, true}));
    // One member alone is kept without the test.
    EXPECT_EQ((std::vector<std::size_t>{0}), DistinctMembers({"X"}, {false}));
    EXPECT_TRUE(DistinctMembers({}, {}).empty());
}

TEST(MemberTexts, L21Kinds) {
    EXPECT_EQ(0, L21Kind(nullptr));
    EXPECT_EQ(0, L21Kind(""));
    EXPECT_EQ(0, L21Kind(" ,\t"));
    EXPECT_EQ(1, L21Kind("ANNUAL"));
    EXPECT_EQ(2, L21Kind("ANNUAL,daily"));
    EXPECT_EQ(2, L21Kind(" ANNUAL\tDAILY "));
    EXPECT_EQ(1, L21Kind("ANNUAL WEEKLY"));
    EXPECT_EQ(1, L21Kind("A D E"));
}

TEST(MemberTexts, ListsOfNames) {
    std::string commas;
    AppendListItem(commas, "TI", ',');
    AppendListItem(commas, "AB", ',');
    EXPECT_EQ("TI,AB", commas);  // no leading separator

    std::string nul;
    AppendListItem(nul, "TI", 0);
    EXPECT_EQ(std::string("TI\0\0", 4), nul);
    AppendListItem(nul, "AB", 0);
    EXPECT_EQ(std::string("TI\0AB\0\0", 7), nul);
    EXPECT_EQ((std::vector<std::string>{"TI", "AB"}), SplitNulList(nul));
    EXPECT_TRUE(SplitNulList(std::string("\0", 1)).empty());
}

TEST(MemberTexts, NamesMatchingTheOpenMembers) {
    std::vector<std::string> members = {"MINI", "MAXI"};
    EXPECT_TRUE(NamesMatchMembers("mini maxi", members));
    EXPECT_TRUE(NamesMatchMembers("M*", members));
    EXPECT_FALSE(NamesMatchMembers("MINI", members));         // MAXI left over
    EXPECT_FALSE(NamesMatchMembers("MINI MAXI X", members));  // X matches nothing
    EXPECT_FALSE(NamesMatchMembers("", members));
    EXPECT_FALSE(NamesMatchMembers("MINI", {}));
}
