// The field search dialog's statements, its remembered choice and the rows
// of its value list over MINI's real index.
#include "app/logic/fieldsearch.h"

#include "app/logic/dictcursor.h"
#include "app/logic/tests/fakes.h"
#include "core/dbfiles/tests/dict_test_support.h"

namespace fieldsearch_test {

TEST(FieldSearchStatementTest, FormatsNameTheirArgumentsByNumberOrInTurn) {
    struct Case {
        std::string format, expected;
    };
    const Case cases[] = {
        {"#%1$d AND (%3$s IN %2$s)", "#4 AND (HEART IN TI)"},
        {"#%d AND %s<%s", "#4 AND TI<HEART"},
        {"%3$s %3$s 100%%", "HEART HEART 100%"},
        {"%9$s|%q|%", "|%q|%"},  // no such argument; not a conversion
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFieldSearch(c.format, {"4", "TI", "HEART"}), c.expected) << c.format;
}

TEST(FieldSearchStatementTest, ValuesAreOperandsAndRangeNumbersAreCut) {
    EXPECT_EQ(FieldSearchValueStatement("#%1$d AND (%3$s IN %2$s)", 2, "TI", "HEART"),
              "#2 AND (HEART IN TI)");
    // A value that is no plain word cannot change the statement's meaning.
    EXPECT_EQ(FieldSearchValueStatement("#%1$d AND (%3$s IN %2$s)", 2, "TI:MINI,AB:OTHER",
                                        "A\" OR #1 \"B"),
              "#2 AND (\"A\\\" OR #1 \\\"B\" IN TI:MINI,AB:OTHER)");
    EXPECT_EQ(FieldSearchValueStatement("#%d AND %s>=%s", 2, "PY", "OR"), "#2 AND PY>=\"OR\"");
    EXPECT_EQ(FieldSearchRangeStatement("#%1$d AND %2$s=%3$s-%4$s", 7, "PY", "1990",
                                        "123456789012345678901234"),
              "#7 AND PY=1990-1234567890123456789");
    EXPECT_EQ(FieldSearchFormat(kRelationContains), kMsgStatementContains);
    EXPECT_EQ(FieldSearchFormat(kRelationAtMost), kMsgStatementAtMost);
    EXPECT_EQ(FieldSearchFormat(kRelationBelow), kMsgStatementBelow);
    EXPECT_EQ(FieldSearchFormat(kRelationAtLeast), kMsgStatementAtLeast);
    EXPECT_EQ(FieldSearchFormat(kRelationAbove), kMsgStatementAbove);
    EXPECT_EQ(FieldSearchFormat(kRelationRange), kMsgStatementRange);
    EXPECT_EQ(FieldSearchFormat(1), 0);
}

// Row texts may run to 511 characters: the choice keeps 127 of each and
// still knows the row again.
TEST(FieldSearchChoiceTest, LongTextsAreKeptBoundedAndStillRestore) {
    uiFieldSearchChoice choice;
    EXPECT_FALSE(choice.Restores(-1, ""));
    EXPECT_FALSE(choice.Restores(0, "Title"));
    const std::string longRow(511, 'F'), longValue(511, 'V');
    choice.Remember(3, longRow, &longValue, std::string(300, '1'), "2000", kRelationRange);
    EXPECT_EQ(choice.field_text.size(), 127u);
    EXPECT_EQ(choice.value_text.size(), 127u);
    EXPECT_EQ(choice.from_text.size(), 127u);
    EXPECT_EQ(choice.to_text, "2000");
    EXPECT_EQ(choice.relation, kRelationRange);
    EXPECT_TRUE(choice.Restores(3, longRow));
    EXPECT_FALSE(choice.Restores(2, longRow));
    EXPECT_FALSE(choice.Restores(3, "Title"));
    // Without a value row the last value stays.
    choice.Remember(1, "Title", nullptr, "", "", kRelationContains);
    EXPECT_EQ(choice.value_text, std::string(127, 'V'));
    EXPECT_TRUE(choice.Restores(1, "Title"));

    FieldSearchMemory().Remember(0, "Title", nullptr, "", "", kRelationBelow);
    FieldSearchMemoryResetForTests();
    EXPECT_EQ(FieldSearchMemory().field_row, -1);
    EXPECT_EQ(FieldSearchMemory().relation, kRelationContains);
}

class FieldValueRowsTest : public dicttest::DictTest {
  protected:
    DCObject_t* OpenMiniIndex() {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec(volbuild::MiniOptions{});
        spec.extraTerms = {{"@A", {{1, 1, 1, 1}}}};
        BuildMini(volbuild::InvertedLayout::kVxci, &spec);
        return Open(1);
    }
    // Every term from the cursor's place on, as the list asks for them.
    static std::vector<std::string> Forward(uiFieldValueRows& rows) {
        std::vector<std::string> terms;
        uiFieldValueRow row;
        while (terms.size() < 100 && rows.After(terms.empty() ? nullptr : &terms.back(), row))
            terms.push_back(row.term);
        return terms;
    }
    applogic::FakeMessages messages_;
};

TEST_F(FieldValueRowsTest, RowsRunBothWaysAndStopAtTheIndexEnds) {
    uiDictionaryCursor cursor(OpenMiniIndex(), messages_);
    uiFieldValueRows rows;
    uiFieldValueRow row;
    // Without a cursor there are no rows.
    EXPECT_FALSE(rows.After(nullptr, row));
    EXPECT_EQ(rows.RangeEnd(), 0);
    EXPECT_EQ(rows.Position(nullptr), 0);

    cursor.SetFields("TI");
    cursor.Position("", 1);
    rows.Fill(&cursor);
    ASSERT_GT(rows.Total(), 0u);
    EXPECT_EQ(rows.RangeEnd(), static_cast<long>(rows.Total() - 1));
    const std::vector<std::string> terms = Forward(rows);
    ASSERT_GE(terms.size(), 2u);
    EXPECT_EQ(terms.front(), "CANCER");
    EXPECT_NE(std::find(terms.begin(), terms.end(), "HEART"), terms.end());
    // The end holds: asked again, still nothing, and the cursor is back on
    // the last term.
    EXPECT_FALSE(rows.After(&terms.back(), row));
    DictWord_t word{};
    EXPECT_EQ(cursor.GetWord(&word), DC_STATUS_OK);
    EXPECT_EQ(std::string(word.term), terms.back());

    // Backwards from the last row to the first, then nothing before it.
    std::vector<std::string> back = {terms.back()};
    while (back.size() < 100 && rows.Before(back.back(), row))
        back.push_back(row.term);
    EXPECT_EQ(std::vector<std::string>(back.rbegin(), back.rend()), terms);
    EXPECT_EQ(cursor.GetWord(&word), DC_STATUS_OK);
    EXPECT_EQ(std::string(word.term), terms.front());

    // A value row's key gives its scroll position; the thumb past the end
    // goes to the last ordinary term.
    ASSERT_TRUE(rows.After(nullptr, row));
    EXPECT_EQ(rows.Position(&row.key), 0);
    rows.Thumb(1000000);
    ASSERT_TRUE(rows.After(nullptr, row));
    EXPECT_EQ(row.term, terms.back());
    rows.Thumb(-5);
    ASSERT_TRUE(rows.After(nullptr, row));
    EXPECT_EQ(row.term, "CANCER");

    rows.Clear();
    EXPECT_FALSE(rows.Before("CANCER", row));
    EXPECT_TRUE(messages_.boxes.empty());
}

}  // namespace fieldsearch_test
