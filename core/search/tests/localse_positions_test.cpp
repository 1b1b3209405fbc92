// Every record a statement counts can be positioned on, and no count
// depends on what the engine searched before: records known only through
// record bitmaps (no positions), stored results reused for parts of later
// statements, and results evicted from the search cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/search/localse.h"
#include "core/search/searchcache.h"
#include "core/search/tests/refeval.h"
#include "core/search/tests/search_test_support.h"

namespace localse_positions_test {

using setest::Hit;
using setest::RefEval;
using volbuild::InvertedLayout;

// What positioning showed of one hit: its record and the hit words lit.
struct Shown {
    u32 record;
    u32 hitWords;
};

class PositionsTest : public setest::SearchEngineTest {
  protected:
    // Builds the database and opens its engine; the truth is the builder's
    // own token list.
    void OpenEngine(volbuild::DatabaseSpec spec, const std::string& label) {
        spec.keepTokens = true;
        volbuild::VolumeResult built = BuildSpec(spec, label);
        ref_ = std::make_unique<RefEval>(built.databases[0], spec,
                                         spec.index.inverted.layout == InvertedLayout::kVxci);
        HoldEngine(spec.code);
    }

    // Positions every hit below the count in turn (and one past it).
    std::vector<Shown> PositionAll(u32 records) {
        std::vector<Shown> out;
        RecordExtractorObject_t* re = db_->extractor;
        for (u32 i = 0; i < records; ++i) {
            if (!se_->PositionRE(se_, nullptr, i)) {
                ADD_FAILURE() << "hit " << i << " of " << records << " not positioned, error "
                              << LastErrorCode();
                break;
            }
            re->Activate(re);
            RERecord_t current;
            RERecordInit(&current);
            re->GetRERecord(re, &current, "*A");
            out.push_back({current.recordNumber, RERecordHitEntries(&current)});
            RERecordRelease(&current);
            re->DeActivate(re);
        }
        EXPECT_EQ(se_->PositionRE(se_, nullptr, records), 0);
        return out;
    }

    static std::vector<u32> RecordsOf(const std::vector<Shown>& shown) {
        std::vector<u32> out;
        for (const Shown& s : shown)
            out.push_back(s.record);
        return out;
    }

    // Counts the form, positions every hit (or, to save time, the hits
    // around the edges of the windows of 500) and finds each record's hit
    // again; all of it must agree with the plain evaluation.
    void Check(const std::string& form, bool everyHit = true) {
        SCOPED_TRACE(form);
        const std::vector<u32> want = setest::Records(ref_->Eval(form));
        const HitCount_t c = Count(form);
        EXPECT_EQ(c.records, want.size());
        EXPECT_EQ(LastErrorCode(), 0u);
        if (everyHit) {
            EXPECT_EQ(RecordsOf(PositionAll(c.records)), want);
        } else {
            for (size_t n : {0, 1, 499, 500, 501, 502, 999, 1000, 1001}) {
                if (n >= want.size())
                    continue;
                ASSERT_EQ(se_->PositionRE(se_, nullptr, static_cast<u32>(n)), 1) << n;
                RERecord_t current;
                RERecordInit(&current);
                db_->extractor->Activate(db_->extractor);
                db_->extractor->GetRERecord(db_->extractor, &current, nullptr);
                db_->extractor->DeActivate(db_->extractor);
                EXPECT_EQ(current.recordNumber, want[n]) << "hit " << n;
                RERecordRelease(&current);
            }
        }
        // (A record's hit is walked to from the first hit.)
        const size_t reach = everyHit ? want.size() : std::min<size_t>(want.size(), 600);
        for (size_t i = 0; i < reach; i += std::max<size_t>(1, reach / 7)) {
            int exact = 0;
            EXPECT_EQ(se_->GetRelative(se_, nullptr, want[i], &exact), static_cast<i32>(i))
                << "record " << want[i];
            EXPECT_EQ(exact, 1) << "record " << want[i];
        }
        EXPECT_EQ(LastErrorCode(), 0u);
    }

    std::unique_ptr<RefEval> ref_;
};

// MINI with HEART and LUNG (in four records of six) stored as record
// bitmaps: they know records, not words.
volbuild::DatabaseSpec MiniWithBitmaps(bool recordCopy, InvertedLayout layout) {
    volbuild::MiniOptions opt;
    opt.layout = layout;
    volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
    spec.index.inverted.layout = layout;
    spec.index.bitmapShare = 0.6;
    spec.index.bitmapMinRecords = 1;
    spec.index.inverted.ownExtractorFlag = recordCopy;
    return spec;
}

// Statements whose records come (partly) from bitmaps, in an order where
// parts of later statements were counted before.
const char* const kMiniForms[] = {
    R"("HEART")",
    R"(OR("HEART","LIVER"))",
    R"(AND(OR("HEART","LIVER"),"CANCER"))",
    R"(AND("HEART","LUNG"))",
    R"(OR(AND("HEART","LUNG"),"CANCER"))",
    R"(NOT(OR("HEART","LIVER"),"CANCER"))",
    R"(AND("LUNG",OR("HEART","LIVER")))",
    R"(FNEAR("HEART","CANCER"))",
    R"(OR("RISK","DISEASE","LUNG"))",
    R"(AND(OR("RISK","DISEASE","LUNG"),OR("HEART","LIVER")))",
};

struct Layout {
    const char* name;
    InvertedLayout layout;
    bool recordCopy;
};
const Layout kLayouts[] = {
    {"Vxci", InvertedLayout::kVxci, false},
    {"VxciRecordCopy", InvertedLayout::kVxci, true},
    {"Old", InvertedLayout::kOld, false},
};

class PositionsLayoutTest : public PositionsTest, public testing::WithParamInterface<Layout> {};

// Each statement counts what the plain evaluation finds, every counted
// record is positioned once in record order, and the second round (every
// statement and its parts now in the search cache) answers the same.
TEST_P(PositionsLayoutTest, EveryCountedRecordIsPositionedWhateverCameBefore) {
    OpenEngine(MiniWithBitmaps(GetParam().recordCopy, GetParam().layout), "MINI1");
    se_->SetPhraseLimit(se_, 0);  // counts as the nodes find them
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const char* form : kMiniForms)
            Check(form);
    }
    // HEART's records known only from its bitmap show no hit words; a
    // record copy finds its words in the record text.
    const bool lit = GetParam().recordCopy || GetParam().layout == InvertedLayout::kOld;
    for (const Shown& shown : PositionAll(Count(R"("HEART")").records))
        EXPECT_EQ(shown.hitWords > 0, lit) << "R" << shown.record;
}

INSTANTIATE_TEST_SUITE_P(Layouts, PositionsLayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& i) {
                             return std::string(i.param.name);
                         });

class PositionsLargeTest : public PositionsTest, public testing::WithParamInterface<bool> {};

// LARGE's shapes (long lists, dense terms written as bitmaps) in a few
// thousand records, with and without a record copy: statements over bitmap
// terms count and position the same records (hits past the first window of
// 500 included), before and after their parts were counted. With a record
// copy (hits read back term by term, their words found in the record
// text) the hits around the windows' edges are checked.
TEST_P(PositionsLargeTest, BitmapTermsArePositioned) {
    volbuild::LargeOptions opt;
    opt.records = 2000;
    volbuild::DatabaseSpec spec = volbuild::LargeSpec(opt);
    spec.index.inverted.ownExtractorFlag = GetParam();
    ASSERT_TRUE(spec.index.bitmapShare > 0);
    OpenEngine(spec, "LARGE1");
    ASSERT_TRUE(ref_->IsBitmap(ref_->Terms().at("HEART")));
    se_->SetPhraseLimit(se_, 0);
    const char* forms[] = {
        R"("HEART")",
        R"(OR(AND("HEART","LUNG"),"CA*"))",
        R"(AND(OR("HEART","LIVER"),"CANCER"))",
        R"(OR("HEART","LIVER"))",
        R"(AND(OR("HEART","LIVER"),"CANCER"))",
    };
    for (const char* form : forms)
        Check(form, !GetParam());
}

INSTANTIATE_TEST_SUITE_P(RecordCopy, PositionsLargeTest, testing::Bool());

// Evicts every result the search cache may give up.
void EvictEverything() {
    SearchCacheEvictForTests();
    for (u32 i = 0; i < SearchCacheEntryCount(); ++i) {
        const SearchCacheEntry_t e = SearchCacheEntryAtForTests(i);
        EXPECT_TRUE(e.lockCount > 0 || !e.result) << "entry " << e.id;
    }
}

// With a record copy, proximity over a term kept as a bitmap (HEART) is
// counted exactly (the words found in the record text), and the hits
// positioned are those counted: also once the exact result stored by the
// count was evicted and a positioned run evaluates the statement again.
// In the first two statements the broadened evaluation (records holding
// both words) finds R1 first, the exact one does not. LUNG is a bitmap too:
// two terms known only by their records are both read back.
TEST_F(PositionsTest, PositionsStayExactAfterTheStoredResultIsEvicted) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.index.inverted.ownExtractorFlag = true;
    spec.index.bitmapTerms = {"HEART", "LUNG"};
    OpenEngine(spec, "MINI1");
    struct Case {
        const char* form;
        std::vector<u32> records;
    } cases[] = {
        {R"(OR(WNEAR(1,"HEART","CANCER"),"LIVER"))", {3}},
        {R"(OR(WSEQ(1,"LUNG","HEART"),"DISEASE"))", {5}},
        {R"(WNEAR(1,"HEART","LUNG"))", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const HitCount_t count = Count(c.form);
        EXPECT_EQ(count.records, c.records.size());
        EXPECT_EQ(count.broadened, 0u);
        EXPECT_EQ(RecordsOf(PositionAll(count.records)), c.records);
        LocalSEEndSearch(LocalSEStateOf(se_));
        EvictEverything();
        EXPECT_EQ(RecordsOf(PositionAll(count.records)), c.records);
        // Counted again from nothing, and again from the window just stored.
        Count(R"("LUNG")");
        LocalSEEndSearch(LocalSEStateOf(se_));
        EvictEverything();
        EXPECT_EQ(Count(c.form).records, c.records.size());
        EXPECT_EQ(RecordsOf(PositionAll(count.records)), c.records);
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

// A phrase limit of 0 asks for proximity broadened over HEART's bitmap;
// any other limit, with a record copy, for the exact count. Each statement
// counts as it does in a fresh engine, whichever way it (or a part of it)
// was counted before.
TEST_F(PositionsTest, CountsFollowThePhraseLimitNotEarlierSearches) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.index.inverted.ownExtractorFlag = true;
    spec.index.bitmapTerms = {"HEART"};
    OpenEngine(spec, "MINI1");
    struct Case {
        const char* form;
        i32 phraseLimit;
        std::vector<u32> records;
        u32 broadened;
    } cases[] = {
        {R"(WNEAR(1,"HEART","LUNG"))", 0, {1, 5}, 1},
        {R"(WNEAR(1,"HEART","LUNG"))", -1, {1}, 0},
        {R"(AND(WNEAR(1,"HEART","LUNG"),"CANCER"))", 0, {1}, 1},
        {R"(AND(WNEAR(1,"HEART","LUNG"),"DISEASE"))", -1, {}, 0},
        {R"(WNEAR(1,"HEART","LUNG"))", 0, {1, 5}, 1},
        {R"(AND(WNEAR(1,"HEART","LUNG"),"DISEASE"))", 0, {5}, 1},
        {R"(WNEAR(1,"HEART","LUNG"))", 20, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " limit " + std::to_string(c.phraseLimit));
        se_->SetPhraseLimit(se_, c.phraseLimit);
        const HitCount_t count = Count(c.form);
        EXPECT_EQ(count.records, c.records.size());
        EXPECT_EQ(count.broadened, c.broadened);
        EXPECT_EQ(RecordsOf(PositionAll(count.records)), c.records);
        Count(R"("LIVER")");  // the next statement is counted anew
    }
}

}  // namespace localse_positions_test
