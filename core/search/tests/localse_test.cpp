// The local search engine end to end: a volume scanned, the database opened
// through the list, statements parsed by the find parser over it, counted,
// and their hits handed to the record extractor.
#include "core/search/localse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/rehandle.h"
#include "core/localdb/localdb.h"
#include "core/search/findparse.h"
#include "core/search/sestate.h"
#include "core/search/tests/search_test_support.h"
#include "tools/testsupport/pipetext.h"

namespace {

using volbuild::InvertedLayout;

using kvtest::HitMarked;
using kvtest::PipeText;

// The hits of the extractor's current record ("*A") as "field,sentence,word";
// its record number goes to *record.
std::vector<std::string> CurrentHits(RecordExtractorObject_t* re, u32* record = nullptr) {
    RERecord_t current;
    RERecordInit(&current);
    re->GetRERecord(re, &current, "*A");
    if (record)
        *record = current.recordNumber;
    std::vector<std::string> hits;
    for (u32 i = 0; i < RERecordHitEntries(&current); ++i) {
        REHit_t h{};
        RERecordHitAt(&current, i, &h);
        hits.push_back(std::to_string(h.field) + "," + std::to_string(h.sentence) + "," +
                       std::to_string(h.word));
    }
    RERecordRelease(&current);
    return hits;
}

// Every field of the current record as "NAME=text", hit marks kept as [..].
std::vector<std::string> MarkedFields(RecordExtractorObject_t* re) {
    re->SetFieldList(re, "");
    re->SetMarkupLevel(re, COOK_HITS);
    std::vector<std::string> fields;
    for (u32 i = 0; i < re->CountFields(re); ++i) {
        if (FieldInfo_t* f = re->Skipto(re, i))
            fields.push_back(std::string(f->shortName) + "=" + HitMarked(PipeText(re->recordPipe)));
    }
    return fields;
}

class LocalSETest : public setest::SearchEngineTest {
  protected:
    void TearDown() override {
        for (UIParserObject_t* p : parsers_) {
            FindParserDestroy(p);
            mmFree(p);
        }
        SearchEngineTest::TearDown();
    }

    void OpenEngine(const volbuild::DatabaseSpec& spec, const std::string& label) {
        BuildSpec(spec, label);
        HoldEngine(spec.code);
    }
    void OpenMiniEngine(InvertedLayout layout) {
        volbuild::MiniOptions opt;
        opt.layout = layout;
        OpenEngine(volbuild::MiniSpec(opt), "MINI1");
    }

    // The engine form of the statement (its first element).
    std::string Form(const std::string& statement) {
        if (parsers_.empty()) {
            FindParserDatabase seam;
            LocalDatabaseFillParserSeam(db_, &seam);
            UIParserObject_t* p = UIFindParserCreate(&seam, 0, 1);
            FindParserActivate(p);
            parsers_.push_back(p);
        }
        UIParserError_t e{};
        EXPECT_EQ(FindParserParse(parsers_[0], statement.c_str(), &e), 1) << statement;
        UIParserResult_t r{};
        FindParserSkiptoElement(parsers_[0], 0, &r);
        std::string form = r.engineForm ? static_cast<const char*>(r.engineForm) : "";
        mmFree(r.statement);
        mmFree(r.engineForm);
        return form;
    }

    // The records of the hits, by PositionRE.
    std::vector<u32> Hits(u32 records) {
        std::vector<u32> out;
        RecordExtractorObject_t* re = db_->extractor;
        for (u32 i = 0; i < records; ++i) {
            EXPECT_EQ(se_->PositionRE(se_, nullptr, i), 1) << i;
            re->Activate(re);
            RERecord_t current;
            RERecordInit(&current);
            re->GetRERecord(re, &current, nullptr);
            out.push_back(current.recordNumber);
            RERecordRelease(&current);
            re->DeActivate(re);
        }
        return out;
    }

    std::vector<UIParserObject_t*> parsers_;
};

class LocalSEMiniTest : public LocalSETest, public testing::WithParamInterface<InvertedLayout> {};

TEST_P(LocalSEMiniTest, StatementsCountAndPosition) {
    OpenMiniEngine(GetParam());
    struct Case {
        const char* statement;
        u32 records, hits;
        std::vector<u32> recordNumbers;
    } cases[] = {
        {"heart", 4, 5, {1, 3, 5, 6}}, {"heart AND lung", 2, 6, {1, 5}},
        {"lung cancer", 2, 4, {1, 2}}, {"canc*", 3, 3, {1, 2, 4}},
        {"l*", 5, 7, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const std::string form = Form(c.statement);
        MergeResetForTests();
        const HitCount_t count = Count(form);
        EXPECT_EQ(count.records, c.records);
        EXPECT_EQ(count.occurrences, c.hits);
        EXPECT_EQ(count.estimate, 0u);
        if (std::string(c.statement) == "heart") {
            EXPECT_EQ(MergeStatsForTests().decoders, 0u);  // exact from the dictionary
        }
        EXPECT_EQ(Hits(c.records), c.recordNumbers);
    }
    // Typed ALL is a word; the engine form ALL is every record.
    EXPECT_EQ(Count("ALL").records, 6u);
}

TEST_P(LocalSEMiniTest, HitsReachTheRecordExtractor) {
    OpenMiniEngine(GetParam());
    Count(Form("heart AND lung"));
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
    RecordExtractorObject_t* re = db_->extractor;
    re->Activate(re);
    u32 record = 0;
    const std::vector<std::string> hits = CurrentHits(re, &record);
    EXPECT_EQ(record, 1u);
    EXPECT_EQ(hits, (std::vector<std::string>{"1,1,1", "1,1,2", "2,1,1", "2,2,2"}));
    const std::vector<std::string> fields = MarkedFields(re);
    re->DeActivate(re);
    EXPECT_EQ(fields, (std::vector<std::string>{"TI=[heart] [lung]",
                                                "AB=[lung] cancer risk. the [heart]"}));
    EXPECT_EQ(se_->PositionRE(se_, nullptr, 2), 0);
    // A record that is no hit is positioned without hits.
    EXPECT_EQ(se_->PositionRE(se_, "MINI", 2), 1);
    int exact = -1;
    EXPECT_EQ(se_->GetRelative(se_, "MINI", 5, &exact), 1);
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(se_->GetRelative(se_, "MINI", 3, &exact), 0);
    EXPECT_EQ(exact, 0);
    EXPECT_EQ(se_->GetRelative(se_, "MINI", 0, &exact), -1);
    EXPECT_EQ(exact, 0);
    EXPECT_EQ(se_->GetRelative(se_, "OTHER", 1, &exact), -1);
}

TEST_P(LocalSEMiniTest, CachedResultsAreReused) {
    OpenMiniEngine(GetParam());
    EXPECT_EQ(Count(R"(AND("heart","lung"))").records, 2u);
    const u32 id = LocalSEStateOf(se_)->lastResultId;
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Count(R"(AND("heart","lung","liver"))").records, 0u);
    EXPECT_EQ(std::string(LocalSELastTreeForTests()),
              "AND(\"liver\",CACHE(" + std::to_string(id) + "))");
}

// With a record copy (":48") a positioned search reads its hits back term
// by term through text nodes: HEART kept as a bitmap has no positions, so
// its hit words are found in the record text.
TEST_F(LocalSETest, RecordCopyFindsTheHitWordsOfBitmapTerms) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.index.inverted.ownExtractorFlag = true;
    spec.index.bitmapTerms = {"HEART"};
    OpenEngine(spec, "MINI1");
    const HitCount_t c = Count(Form("heart AND lung"));
    EXPECT_EQ(c.records, 2u);
    EXPECT_EQ(c.recordCopies, 1u);
    EXPECT_EQ(Hits(2), (std::vector<u32>{1, 5}));
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
    const LocalSEState_t* s = LocalSEStateOf(se_);
    EXPECT_EQ(s->recordCopyInUse, 1u);
    EXPECT_EQ(static_cast<SNode_t*>(s->root)->kind, SN_OR);  // the word-id node
    RecordExtractorObject_t* re = db_->extractor;
    re->Activate(re);
    std::vector<std::string> hits = CurrentHits(re);
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<std::string>{"1,1,1", "1,1,2", "2,1,1", "2,2,2"}));
    const std::vector<std::string> fields = MarkedFields(re);
    re->DeActivate(re);
    EXPECT_EQ(fields, (std::vector<std::string>{"TI=[heart] [lung]",
                                                "AB=[lung] cancer risk. the [heart]"}));
    // The second hit: "lung disease. heart".
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 1), 1);
    re->Activate(re);
    re->SetFieldList(re, "AB");
    re->SetMarkupLevel(re, COOK_HITS);
    ASSERT_NE(re->Skipto(re, 0), nullptr);
    EXPECT_EQ(HitMarked(PipeText(re->recordPipe)), "[lung] disease. [heart]");
    re->DeActivate(re);
    // Under a field limit the term's postings know the field, not the word:
    // the words are found in that field's text.
    EXPECT_EQ(Count(Form("heart IN TI AND lung")).records, 1u);
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
    re->Activate(re);
    const std::vector<std::string> limited = MarkedFields(re);
    re->DeActivate(re);
    EXPECT_EQ(limited,
              (std::vector<std::string>{"TI=[heart] [lung]", "AB=[lung] cancer risk. the heart"}));
    // A new statement ends the search and lets the record copy go.
    se_->SetSearch(se_, R"("lung")");
    EXPECT_EQ(LocalSEStateOf(se_)->recordCopyInUse, 0u);
}

// A phrase over a term kept as a bitmap is broadened to records (AND); with
// a phrase limit set and a record copy, the count is evaluated again with
// the words found in the record text and comes out exact: HEART LUNG are
// neighbours in R1's title only (R5 holds them in two sentences).
TEST_F(LocalSETest, BroadenedPhraseCountIsMadeExactWithAPhraseLimit) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.index.inverted.ownExtractorFlag = true;
    spec.index.bitmapTerms = {"HEART"};
    OpenEngine(spec, "MINI1");
    // Each statement is new to the search cache.
    struct Case {
        const char* statement;
        i32 phraseLimit;
        u32 records, broadened;
        std::vector<u32> hits;
    } cases[] = {{R"(WNEAR(1,"HEART","LUNG"))", 0, 2, 1, {1, 5}},
                 {R"(WNEAR(2,"HEART","LUNG"))", 20, 1, 0, {1}},
                 {R"(WNEAR(3,"HEART","LUNG"))", -1, 1, 0, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        se_->SetPhraseLimit(se_, c.phraseLimit);
        const HitCount_t count = Count(c.statement);
        EXPECT_EQ(count.records, c.records);
        EXPECT_EQ(count.broadened, c.broadened);
        EXPECT_EQ(count.estimate, 0u);
        EXPECT_EQ(LocalSEStateOf(se_)->recordCopyInUse, 0u);
        EXPECT_EQ(Hits(c.records), c.hits);
    }
    // The exact hit is lit word by word.
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
    RecordExtractorObject_t* re = db_->extractor;
    re->Activate(re);
    std::vector<std::string> hits = CurrentHits(re);
    re->DeActivate(re);
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, (std::vector<std::string>{"1,1,1", "1,1,2"}));
    EXPECT_EQ(LastErrorCode(), 0u);
}

// Cache-ahead: after positioning on a hit, the extractor reads ahead in the
// records of the following hits (up to the count, while it asks for more),
// and is left on the hit's own record with the nodes on the next hit.
std::vector<u32> gAheadRecords;
std::vector<u32> gAheadStopAt;
int RecordingCacheAhead(RecordExtractorObject_t* re, int forward) {
    EXPECT_EQ(forward, 1);
    RERecord_t current;
    RERecordInit(&current);
    re->GetRERecord(re, &current, nullptr);
    gAheadRecords.push_back(current.recordNumber);
    RERecordRelease(&current);
    return std::count(gAheadStopAt.begin(), gAheadStopAt.end(), gAheadRecords.back()) ? 1 : 0;
}

TEST_F(LocalSETest, CacheAheadWalksTheFollowingHits) {
    OpenMiniEngine(InvertedLayout::kVxci);
    RecordExtractorObject_t* re = db_->extractor;
    const auto original = re->CacheAhead;
    re->CacheAhead = RecordingCacheAhead;
    gAheadRecords.clear();
    gAheadStopAt.clear();
    Count(Form("l*"));  // R1-R5
    se_->SetCacheAhead(se_, 3);
    struct Step {
        u32 hit;
        std::vector<u32> stopAt;
        std::vector<u32> readAhead;
    } steps[] = {
        {0, {}, {1, 2, 3}},  // the hit's record, then hits 1 and 2
        {1, {3}, {2, 3}},    // the extractor asks for no more at R3
        {3, {4}, {4}},       // nothing more for R4 itself
        {4, {}, {5}},        // the last hit
        {2, {}, {3, 4, 5}},  // backwards, then ahead again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.hit);
        gAheadRecords.clear();
        gAheadStopAt = s.stopAt;
        ASSERT_EQ(se_->PositionRE(se_, nullptr, s.hit), 1);
        EXPECT_EQ(gAheadRecords, s.readAhead);
        re->Activate(re);
        u32 record = 0;
        CurrentHits(re, &record);
        re->DeActivate(re);
        EXPECT_EQ(record, s.hit + 1);  // hit i is record i + 1
        EXPECT_EQ(LocalSEStateOf(se_)->hitCursor, static_cast<i32>(s.hit + 1));
    }
    EXPECT_EQ(Hits(5), (std::vector<u32>{1, 2, 3, 4, 5}));
    // Count 0: no reading ahead.
    se_->SetCacheAhead(se_, 0);
    gAheadRecords.clear();
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
    EXPECT_TRUE(gAheadRecords.empty());
    re->CacheAhead = original;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LocalSEMiniTest,
                         testing::Values(InvertedLayout::kVxci, InvertedLayout::kOld));

}  // namespace
