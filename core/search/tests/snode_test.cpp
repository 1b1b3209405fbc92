// Search nodes over MINI, opened through the list, in both inverted
// layouts: Boolean, proximity, field and term nodes deliver the records
// and every posting that takes part, stop words act as all records.
#include <gtest/gtest.h>

#include <tuple>

#include "core/search/tests/search_test_support.h"

namespace {

using setest::Hit;
using setest::Records;
using volbuild::InvertedLayout;

class SNodeMiniTest : public setest::SearchDbTest,
                      public testing::WithParamInterface<InvertedLayout> {};

TEST_P(SNodeMiniTest, FormsGiveTheirRecords) {
    OpenMini(GetParam());
    struct Case {
        const char* form;
        std::vector<u32> records;
    } cases[] = {
        {R"(AND("HEART","LUNG"))", {1, 5}},
        {R"(OR("HEART","LIVER"))", {1, 3, 5, 6}},
        {R"(NOT("HEART","LUNG"))", {3, 6}},
        {R"(FNEAR("HEART","LUNG"))", {1, 5}},
        {R"(SNEAR("HEART","LUNG"))", {1}},
        {R"(WSEQ(1,"LUNG","CANCER"))", {1, 2}},
        {R"(WNEAR(2,"LUNG","CANCER"))", {1, 2, 4}},
        {R"(IN("HEART","TI"))", {1, 6}},
        {R"(IN(IN("HEART","TI","AB"),"AB"))", {1, 3, 5}},
        {R"("L*")", {1, 2, 3, 4, 5}},
        {R"("THE")", {1, 2, 3, 4, 5, 6}},
        {R"("XYZZY")", {}},
        {R"(IN("HEART","XX"))", {}},
        {R"(ALL)", {1, 2, 3, 4, 5, 6}},
        {R"(AND("THE","CANCER"))", {1, 2, 4}},
        {R"(OR("XYZZY","RISK"))", {1}},
        {R"(WSEQ(1,"CANCER","LUNG"))", {}},
        {R"(WSEQ(2,"CANCER","LUNG"))", {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(Records(Eval(c.form)), c.records);
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

TEST_P(SNodeMiniTest, OperatorsDeliverEveryPostingThatTakesPart) {
    OpenMini(GetParam());
    EXPECT_EQ(
        Eval(R"(AND("HEART","LUNG"))"),
        (std::vector<Hit>{
            {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 2, 1, 1}, {1, 2, 2, 2}, {5, 2, 1, 1}, {5, 2, 2, 1}}));
    // LUNG R1(2,1,1) is shared: once.
    EXPECT_EQ(Eval(R"(OR("LUNG","L*"))"), Eval(R"("L*")"));
    // NOT drops every posting of an excluded record.
    EXPECT_EQ(Eval(R"(NOT("LUNG","CANCER"))"), (std::vector<Hit>{{5, 2, 1, 1}}));
    EXPECT_EQ(Eval(R"(WSEQ(1,"LUNG","CANCER"))"),
              (std::vector<Hit>{{1, 2, 1, 1}, {1, 2, 1, 2}, {2, 1, 1, 1}, {2, 1, 1, 2}}));
    EXPECT_EQ(Eval(R"(SNEAR("HEART","LUNG"))"), (std::vector<Hit>{{1, 1, 1, 1}, {1, 1, 1, 2}}));
}

TEST_P(SNodeMiniTest, StopWordIsEmptyAllRecords) {
    OpenMini(GetParam());
    u32 kind = 0;
    std::vector<Hit> hits = Eval(R"("THE")", nullptr, &kind);
    EXPECT_EQ(kind, SN_EMPTY);
    ASSERT_EQ(hits.size(), 6u);
    EXPECT_EQ(hits[0].field, 0xFFFFu);
    Eval(R"("XYZZY")", nullptr, &kind);
    EXPECT_EQ(kind, SN_TERM);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SNodeMiniTest,
                         testing::Values(InvertedLayout::kVxci, InvertedLayout::kOld));

}  // namespace
