// Fields longer than a position byte counts: every word of a field of a
// thousand sentences (and of a sentence of three hundred words) is found,
// the sentences from the 254th on sharing sentence 254 and the words from a
// sentence's 254th on sharing word 254 (a position's 255 means "none" and
// would broaden proximity).
#include <gtest/gtest.h>

#include <string>

#include "core/search/localse.h"
#include "core/search/tests/search_test_support.h"

namespace longfield_test {

using volbuild::InvertedLayout;

// Record 1: AB of 1,000 sentences "sK wK." (K = 1 ... 1000); record 2: AB
// "s1 w1." only; record 3: TI one sentence of 300 words "tK".
volbuild::DatabaseSpec LongFieldSpec(InvertedLayout layout) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.index.inverted.layout = layout;
    spec.records.clear();
    std::string sentences, words;
    for (int k = 1; k <= 1000; ++k)
        sentences += "s" + std::to_string(k) + " w" + std::to_string(k) + ". ";
    for (int k = 1; k <= 300; ++k)
        words += "t" + std::to_string(k) + " ";
    spec.records.push_back({{{"AB", sentences}}, {}});
    spec.records.push_back({{{"AB", "s1 w1."}}, {}});
    spec.records.push_back({{{"TI", words}}, {}});
    return spec;
}

class LongFieldTest : public setest::SearchEngineTest,
                      public testing::WithParamInterface<InvertedLayout> {
  protected:
    void OpenLongField() {
        BuildSpec(LongFieldSpec(GetParam()), "MINI1");
        HoldEngine("MINI");
    }
};

TEST_P(LongFieldTest, EveryWordOfALongFieldIsFound) {
    OpenLongField();
    se_->SetPhraseLimit(se_, -1);  // proximity counted exactly
    struct Case {
        const char* form;
        u32 records;
    } cases[] = {
        {R"("S1")", 2},
        {R"("S254")", 1},
        {R"("S255")", 1},
        {R"("S256")", 1},
        {R"("W1000")", 1},
        {R"(AND("S1","S1000"))", 1},
        // Sentences 254 and on share sentence 254: a same-sentence operator
        // finds words of any two of them together, and no word of another.
        {R"(SNEAR("S256","W1000"))", 1},
        {R"(SNEAR("S254","S700"))", 1},
        {R"(SNEAR("S253","S700"))", 0},
        {R"(SNEAR("S1","W1"))", 2},
        // Each shared sentence still counts its words from the start.
        {R"(WSEQ(1,"S700","W700"))", 1},
        {R"(WSEQ(1,"W699","S700"))", 0},
        // Words from a sentence's 254th on share word 254.
        {R"("T1")", 1},
        {R"("T254")", 1},
        {R"("T255")", 1},
        {R"("T300")", 1},
        {R"(SNEAR("T1","T300"))", 1},
        {R"(WSEQ(1,"T252","T253"))", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const HitCount_t count = Count(c.form);
        EXPECT_EQ(count.records, c.records);
        EXPECT_EQ(count.broadened, 0u);  // every posting has its sentence and word
        EXPECT_EQ(LastErrorCode(), 0u);
        if (c.records > 0) {
            EXPECT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
            EXPECT_EQ(LastErrorCode(), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LongFieldTest,
                         testing::Values(InvertedLayout::kVxci, InvertedLayout::kOld),
                         [](const testing::TestParamInfo<InvertedLayout>& i) {
                             return std::string(i.param == InvertedLayout::kVxci ? "Vxci" : "Old");
                         });

}  // namespace longfield_test
