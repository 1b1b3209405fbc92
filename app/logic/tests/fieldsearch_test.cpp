// The field search dialog's statements, its remembered choice and the rows
// of its value list over MINI's real index.
#include "app/logic/fieldsearch.h"

#include "app/logic/dictcursor.h"
#include "app/logic/fieldlist.h"
#include "app/logic/tests/fakes.h"
#include "app/logic/tests/search_support.h"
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

// ---- ranges of numbers over a database with a year field ------------------------------------

// MINI with the year field PY, searched by ranges of numbers; "heart" finds
// R1 (1990), R3 (1995), R5 (1993) and R6 (42).
class FieldSearchRangeTest : public applogic::SearchTest {
  protected:
    struct Source : uiFieldListSource {
        FieldTableObject_t* SessionTable() override { return table; }
        unsigned MemberCount() override { return 1; }
        FieldTableObject_t* MemberTable(unsigned) override { return table; }
        std::string MemberName(unsigned) override { return "YEAR"; }
        std::string MemberTitle(unsigned) override { return "Years"; }
        long SessionInfoNumber(const char*) override { return 0; }
        std::string Text(int number) override { return "T" + std::to_string(number); }
        FieldTableObject_t* table = nullptr;
    };

    void OpenYears(volbuild::FeatureForm form) {
        volbuild::MiniOptions opt;
        opt.feature = form;
        volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
        spec.code = "YEAR";
        volbuild::FieldDef py;
        py.name = "PY";
        py.number = 5;
        py.longName = "Year";
        py.numeric = true;
        py.numberRanges = true;
        py.picture = "0000";
        spec.fields.push_back(py);
        const char* years[] = {"1990", "1989", "1995", "2001", "1993", "42"};
        for (std::size_t i = 0; i < spec.records.size(); ++i)
            spec.records[i].values.push_back({"PY", years[i]});
        BuildSpec(spec, "YEAR1");
        StartList();
        db_ = list_->CreateDB("YEAR");
        ASSERT_NE(db_, nullptr);
        host_.database = db_;
        MakeModel();
    }
    // The row of the field search list whose short name is given.
    static int RowOf(uiFieldListModel& model, const std::string& name) {
        for (std::size_t i = 0; i < model.Rows().size(); ++i)
            if (model.Rows()[i].IsField() && model.Rows()[i].shortName == name)
                return static_cast<int>(i);
        return -1;
    }
};

// The dialog offers ranges for the year field alone, and its statements
// over entry 1 count the records whose years fall in them (numbers compare
// as numbers: 42 lies between 30 and 50, not after 1995), in both feature
// file forms.
TEST_F(FieldSearchRangeTest, RangeStatementsCountTheEntrysRecordsInTheRange) {
    for (auto form : {volbuild::FeatureForm::kNew, volbuild::FeatureForm::kOld}) {
        SCOPED_TRACE(form == volbuild::FeatureForm::kNew ? "new feature file" : "old feature file");
        OpenYears(form);
        Source source;
        source.table = db_->GetCoreObject()->fieldTable;
        uiFieldListModel model(source, uiFieldListKind::kFieldSearch);
        model.Build();
        const int py = RowOf(model, "PY"), ti = RowOf(model, "TI");
        ASSERT_GE(py, 0);
        ASSERT_GE(ti, 0);
        EXPECT_TRUE(model.SearchesRanges(static_cast<unsigned>(py)));
        EXPECT_FALSE(model.SearchesRanges(static_cast<unsigned>(ti)));
        const std::string fields = model.GetSelectionText({static_cast<unsigned>(py)}, 1);

        ASSERT_EQ(runner_->Run("heart", 0, 0), kRunDone);
        struct Case {
            std::string statement;
            unsigned long records;
        };
        const Case cases[] = {
            {FieldSearchRangeStatement("#%1$d AND %2$s=%3$s-%4$s", 1, fields, "1990", "1995"), 3},
            {FieldSearchRangeStatement("#%1$d AND %2$s=%3$s-%4$s", 1, fields, "30", "50"), 1},
            {FieldSearchRangeStatement("#%1$d AND %2$s=%3$s-%4$s", 1, fields, "1996", "1999"), 0},
            {FieldSearchValueStatement("#%1$d AND %2$s>=%3$s", 1, fields, "1993"), 2},
            {FieldSearchValueStatement("#%1$d AND %2$s<%3$s", 1, fields, "1990"), 1},
        };
        for (const Case& c : cases) {
            const unsigned before = history_->Count();
            ASSERT_EQ(runner_->Run(c.statement.c_str(), 0, 0), kRunDone) << c.statement;
            ASSERT_EQ(history_->Count(), before + 1) << c.statement;
            EXPECT_EQ(history_->GetItem(before)->GetCounts().records, c.records) << c.statement;
        }
        EXPECT_EQ(cases[0].statement, "#1 AND PY=1990-1995");
        EXPECT_TRUE(host_.messages.boxes.empty());
        runner_.reset();
        history_.reset();
        delete db_;
        db_ = nullptr;
        std::filesystem::remove_all(Volume("YEAR1"));
    }
}

}  // namespace fieldsearch_test
