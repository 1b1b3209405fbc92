// The term mapper: statements accepted, records read (positions observed
// through the engine and the extractor), phrases, shares and the cut.
#include "core/search/termmap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/search/cbmapper.h"
#include "core/search/seobject.h"
#include "core/search/termmap_internal.h"
#include "tools/testsupport/fixtures.h"

namespace {

// Records of a title and an abstract; every abstract holds "common".
volbuild::DatabaseSpec CommonSpec(const std::string& code,
                                  const std::vector<std::pair<std::string, std::string>>& rows) {
    volbuild::DatabaseSpec s = volbuild::MiniSpec();
    s.code = code;
    s.records.clear();
    for (const auto& [ti, ab] : rows)
        s.records.push_back({{{"TI", ti}, {"AB", ab}}, {}});
    return s;
}

// n records, titles "title i", abstracts "common".
std::vector<std::pair<std::string, std::string>> Numbered(u32 n) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (u32 i = 1; i <= n; ++i)
        rows.push_back({"title " + std::to_string(i), "common"});
    return rows;
}

// The hits the engine was asked to position, and the records the extractor
// was put on without hits.
std::vector<u32> g_positions;
std::vector<u32> g_collected;
int (*g_enginePosition)(SearchEngineObject_t*, const char*, u32) = nullptr;
int (*g_extractorPosition)(RecordExtractorObject_t*, const RERecord_t*) = nullptr;

int SpyEnginePosition(SearchEngineObject_t* se, const char* code, u32 n) {
    g_positions.push_back(n);
    return g_enginePosition(se, code, n);
}

int SpyExtractorPosition(RecordExtractorObject_t* re, const RERecord_t* record) {
    if (record->hitCount == 0)
        g_collected.push_back(record->recordNumber);
    return g_extractorPosition(re, record);
}

class TermMapTest : public kvtest::VolumeTest {
  protected:
    void TearDown() override {
        DropMapper();
        if (db_) {
            if (g_enginePosition)
                db_->searchEngine->PositionRE = g_enginePosition;
            if (g_extractorPosition)
                db_->extractor->PositionRE = g_extractorPosition;
            db_->DeActivate(db_);
        }
        g_enginePosition = nullptr;
        g_extractorPosition = nullptr;
        VolumeTest::TearDown();
    }

    void OpenDb(const volbuild::DatabaseSpec& spec, const std::string& label) {
        BuildSpec(spec, label);
        db_ = Open(spec.code);
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
    }

    // Watches the engine's and the extractor's positioning.
    void Spy() {
        g_positions.clear();
        g_collected.clear();
        g_enginePosition = db_->searchEngine->PositionRE;
        db_->searchEngine->PositionRE = SpyEnginePosition;
        g_extractorPosition = db_->extractor->PositionRE;
        db_->extractor->PositionRE = SpyExtractorPosition;
    }

    void Make(const char* termFields, u32 budget, u32 share, u32 earlyStop = 0) {
        DropMapper();
        handle_ = uiMapCreate(db_, nullptr, termFields, budget, share, earlyStop, nullptr);
        mapper_ = static_cast<MapperObject_t*>(mmLock(handle_));
        mapper_->Activate(mapper_);
    }
    void DropMapper() {
        if (!handle_)
            return;
        mapper_->DeActivate(mapper_);
        mapper_->Destroy(mapper_);
        mmFree(handle_);
        handle_ = nullptr;
    }

    int Parse(const char* statement, i32* code = nullptr) {
        UIParserError_t e{};
        int answer = mapper_->MapParse(mapper_, statement, &e);
        if (code)
            *code = e.code;
        return answer;
    }

    // The terms with their shares.
    std::vector<std::pair<std::string, u32>> Terms() {
        std::vector<std::pair<std::string, u32>> out;
        for (u32 i = 0; i < mapper_->MapCount(mapper_); ++i) {
            auto [term, form] = Get(i);
            out.push_back({term, MapTermShare(mapper_, i)});
        }
        return out;
    }

    std::pair<std::string, std::string> Get(u32 i) {
        UIParserResult_t r{};
        mapper_->MapGetTerm(mapper_, i, &r);
        std::pair<std::string, std::string> out = {static_cast<const char*>(r.statement),
                                                   static_cast<const char*>(r.engineForm)};
        EXPECT_EQ(r.partial, 0u);
        mmFree(r.statement);
        mmFree(r.engineForm);
        return out;
    }

    VirtualDatabase_t* db_ = nullptr;
    mmHandle handle_ = nullptr;
    MapperObject_t* mapper_ = nullptr;
};

using TermList = std::vector<std::pair<std::string, u32>>;
using Positions = std::vector<u32>;

TEST_F(TermMapTest, MiniPhraseMapsToTitles) {
    OpenDb(volbuild::MiniSpec(), "MINI1");
    Make("TI", 20, 0);
    ASSERT_EQ(Parse("lung cancer"), 1);
    EXPECT_EQ(Terms(), (TermList{{"heart lung", 50}, {"lung cancer", 50}}));
    EXPECT_EQ(MapRecordsRead(mapper_), 2u);
    EXPECT_EQ(Get(0), (std::pair<std::string, std::string>{"heart lung", "\"heart lung\" IN TI"}));
    EXPECT_EQ(Get(7).first, "lung cancer");  // past the last: the last
    // "!01" is read afresh for each term.
    ConfigStoreNumericValue(db_->config, CFG_BANG01_THESAURUS, 1);
    EXPECT_EQ(Get(0).second, "THESAURUSTERM \"heart lung\"");
    ConfigStoreNumericValue(db_->config, CFG_BANG01_THESAURUS, 0);

    // A single word is not a phrase; quoted it is accepted.
    i32 code = 0;
    EXPECT_EQ(Parse("heart", &code), 0);
    EXPECT_EQ(code, MAP_ERR_NOT_A_PHRASE);
    EXPECT_EQ(Parse("\"heart\"", &code), 1);
    EXPECT_EQ(code, 0);
    NLMapTakeAnything(mapper_);
    EXPECT_EQ(Parse("heart"), 1);
    EXPECT_EQ(MapRecordsRead(mapper_), 4u);
    EXPECT_FALSE(Terms().empty());

    // Nothing found: no terms, and the texts say so.
    EXPECT_EQ(Parse("\"kidney\""), 1);
    EXPECT_EQ(mapper_->MapCount(mapper_), 0u);
    EXPECT_EQ(Get(0), (std::pair<std::string, std::string>{"**ERROR**", "**ERROR**"}));
}

TEST_F(TermMapTest, ExcludedPhrasesAndTheTermFieldsOfTheDatabase) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.settings.push_back({CFG_L35_MAP_EXCLUDED, "Heart Lung, other"});
    spec.settings.push_back({CFG_L26_MAP_TO_FIELDS, "ti, ab"});
    OpenDb(spec, "MINI1");
    Make(nullptr, 20, 0);
    ASSERT_EQ(Parse("lung cancer"), 1);
    // R1: TI "heart lung" (excluded), AB "lung cancer risk. the heart";
    // R2: TI "lung cancer".
    EXPECT_EQ(Terms(),
              (TermList{{"lung cancer", 50}, {"lung cancer risk", 50}, {"the heart", 50}}));
    EXPECT_EQ(Get(0).second, "\"lung cancer\" IN TI,AB");
}

TEST_F(TermMapTest, SamplingReadsGroupsOfFiveSpreadOverTheHits) {
    OpenDb(CommonSpec("BIGD", Numbered(200)), "BIG1");
    Spy();
    Make("TI", 20, 0);
    ASSERT_EQ(Parse("\"common\""), 1);
    EXPECT_EQ(g_positions, (Positions{0,  1,  2,  3,  4,  15, 16, 17, 18, 19,
                                      30, 31, 32, 33, 34, 45, 46, 47, 48, 49}));
    EXPECT_EQ(MapRecordsRead(mapper_), 20u);
    EXPECT_EQ(mapper_->MapCount(mapper_), 20u);  // each title once: share 5

    // A budget of 0 reads nothing (and divides by nothing).
    g_positions.clear();
    Make("TI", 0, 0);
    ASSERT_EQ(Parse("\"common\""), 1);
    EXPECT_TRUE(g_positions.empty());
    EXPECT_EQ(mapper_->MapCount(mapper_), 0u);
}

// In natural-language mode a local database parses the statement as typed
// (its grammar has no natural-language form: a leading "@" would become part
// of the first word and find nothing), and the records are sampled.
TEST_F(TermMapTest, NaturalLanguageModeMapsOnALocalDatabase) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.settings.push_back({CFG_D72_NATURAL_LANGUAGE, "1"});
    OpenDb(spec, "MINI1");
    Make("TI", 20, 0);
    NLMapDoRelevanceRanking(mapper_);  // natural language samples all the same
    ASSERT_EQ(Parse("lung cancer"), 1);
    EXPECT_EQ(Terms(), (TermList{{"heart lung", 50}, {"lung cancer", 50}}));
    EXPECT_EQ(MapRecordsRead(mapper_), 2u);
    i32 code = 0;
    EXPECT_EQ(Parse("heart", &code), 0);
    EXPECT_EQ(code, MAP_ERR_NOT_A_PHRASE);
}

// In natural-language mode the groups of five follow each other one hit
// apart (the reading is driven here over a counted search).
TEST_F(TermMapTest, NaturalLanguageSamplingStepsByOne) {
    OpenDb(CommonSpec("NLDB", Numbered(100)), "NLDB1");
    SearchEngineObject_t* se = db_->searchEngine;
    se->Activate(se);
    se->SetSearch(se, "\"common\"");
    HitCount_t counts{};
    ASSERT_EQ(se->CountHits(se, &counts, 1, 0), 1);
    ASSERT_EQ(counts.records, 100u);
    Spy();
    termmap::Mapper m;
    m.database = db_;
    m.budget = 10;
    m.naturalLanguage = 1;
    m.termFields = "TI";
    termmap::ReadBySampling(&m, counts.records);
    se->DeActivate(se);
    EXPECT_EQ(g_positions, (Positions{0, 1, 2, 3, 4, 6, 7, 8, 9, 10}));
    EXPECT_EQ(m.recordsRead, 10u);
}

TEST_F(TermMapTest, RelevanceCollectsTheRecordsWithMostHits) {
    OpenDb(CommonSpec("RELV", {{"three", "common common common"},
                               {"seven", "common common common common common common common"},
                               {"five", "common common common common common"},
                               {"one", "common"}}),
           "REL1");
    Spy();
    Make("TI", 2, 0);
    NLMapDoRelevanceRanking(mapper_);
    ASSERT_EQ(Parse("\"common\""), 1);
    EXPECT_EQ(g_collected, (Positions{2, 3}));
    EXPECT_EQ(MapRecordsRead(mapper_), 2u);
    EXPECT_EQ(Terms(), (TermList{{"five", 50}, {"seven", 50}}));
}

TEST_F(TermMapTest, MinimumShareCutsAtOrBelowIt) {
    std::vector<std::pair<std::string, std::string>> rows = Numbered(20);
    for (u32 i : {0, 1, 2})
        rows[i].first = "three times";
    for (u32 i : {3, 4})
        rows[i].first = "two times";
    OpenDb(CommonSpec("CUTS", rows), "CUT1");
    Make("TI", 20, 10);
    ASSERT_EQ(Parse("\"common\""), 1);
    EXPECT_EQ(Terms(), (TermList{{"three times", 15}}));
}

TEST_F(TermMapTest, ShareRoundsHalfUp) {
    OpenDb(CommonSpec("RNDS", {{"pair", "common"}, {"pair", "common"}, {"single", "common"}}),
           "RND1");
    Make("TI", 20, 66);
    ASSERT_EQ(Parse("\"common\""), 1);
    EXPECT_EQ(Terms(), (TermList{{"pair", 67}}));
}

TEST_F(TermMapTest, EarlyStopSharesOverTheRecordsRead) {
    std::vector<std::pair<std::string, std::string>> rows = Numbered(10);
    rows[0].first = "alpha";
    rows[1].first = "beta";
    rows[2].first = "alpha";
    OpenDb(CommonSpec("STOP", rows), "STOP1");
    Spy();
    Make("TI", 20, 50, 2);
    ASSERT_EQ(Parse("\"common\""), 1);
    EXPECT_EQ(g_positions, (Positions{0, 1, 2}));
    EXPECT_EQ(MapRecordsRead(mapper_), 3u);
    EXPECT_EQ(Terms(), (TermList{{"alpha", 67}}));
}

// The progress callback stops the mapping by raising code 1 (past 5 percent:
// after the first record); the terms found so far stay.
int StopAfterTheSearch(const void* report, void* percents) {
    const u32 percent = static_cast<const CallBackReport_t*>(report)->percent;
    static_cast<std::vector<u32>*>(percents)->push_back(percent);
    if (percent > 5)
        SetError(ERR_WARNING);
    return 1;
}

TEST_F(TermMapTest, AStopInTheCallbackEndsTheMapping) {
    OpenDb(CommonSpec("BIGD", Numbered(200)), "BIG1");
    Spy();
    std::vector<u32> percents;
    mmHandle callback = CallBackMapperCreate(StopAfterTheSearch, &percents);
    DropMapper();
    handle_ = uiMapCreate(db_, nullptr, "TI", 20, 0, 0, callback);
    mapper_ = static_cast<MapperObject_t*>(mmLock(handle_));
    mapper_->Activate(mapper_);
    ASSERT_EQ(Parse("\"common\""), 1);
    EXPECT_EQ(LastErrorCode(), ERR_WARNING);
    ClearError();
    // The group of five ends; only the first record was read for terms.
    EXPECT_EQ(g_positions, (Positions{0, 1, 2, 3, 4}));
    EXPECT_EQ(MapRecordsRead(mapper_), 5u);
    EXPECT_EQ(Terms(), (TermList{{"title 1", 20}}));
    EXPECT_EQ(percents.back(), 100u);
    DropMapper();
    auto* object = static_cast<CallBackObject_t*>(mmLock(callback));
    object->Destroy(object);
    mmFree(callback);
}

// A thesaurus-mode database: the permuted index's terms that match the
// statement's words come first and always stay (whatever the search finds),
// and the statements name thesaurus terms.
TEST_F(TermMapTest, ThesaurusModeAddsPermutedTerms) {
    volbuild::VolumeSpec v = volbuild::ThesVolume();
    v.databases[0].settings.push_back({CFG_BANG01_THESAURUS, "1"});
    volbuild::BuildVolume(Volume(v.label).string(), v);
    db_ = Open("THES");
    ASSERT_NE(db_, nullptr) << LastErrorMsg();
    db_->Activate(db_);
    DropMapper();
    handle_ = uiMapCreate(db_, "MH", "MH", 20, 0, 0, nullptr);
    mapper_ = static_cast<MapperObject_t*>(mmLock(handle_));
    mapper_->Activate(mapper_);
    NLMapAddInPermutedTerms(mapper_, 1);
    ASSERT_EQ(Parse("lung tumours"), 1);
    TermList terms = Terms();
    ASSERT_FALSE(terms.empty());
    EXPECT_EQ(terms[0], (std::pair<std::string, u32>{"Lung Tumours", MAP_PERMUTED_COUNT}));
    EXPECT_EQ(Get(0).second, "THESAURUSTERM \"Lung Tumours\"");
}

TEST(TermMapPhrases, SplitAtPunctuationNotInsideNumbers) {
    struct Case {
        const char* text;
        std::vector<std::string> phrases;
    } cases[] = {
        {"lung cancer risk. the heart", {"lung cancer risk", "the heart"}},
        {"dose 3.5 mg; twice (daily)", {"dose 3.5 mg", "twice", "daily"}},
        {"end.", {"end"}},
        {"a.b  ;; c  \nd", {"a.b", "c", "d"}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(termmap::Phrases(c.text), c.phrases) << c.text;
}

TEST(TermMapTerms, DedupeExclusionAndPermutedTermsStay) {
    termmap::Mapper m;
    m.dedupe = true;
    m.excluded = {"NOISE"};
    for (const char* t : {"Heart-Lung", "heart lung", "*noise", "-heart-lung", "liver"})
        termmap::AddTerm(&m, t, false);
    ASSERT_EQ(m.terms.size(), 2u);
    EXPECT_EQ(m.terms[0].text, "Heart-Lung");
    EXPECT_EQ(m.terms[0].count, 1u);  // counted once in this record
    for (termmap::Term& t : m.terms)
        t.countedHere = false;
    termmap::AddTerm(&m, "HEART LUNG", false);
    EXPECT_EQ(m.terms[0].count, 2u);

    // A term of the permuted index has no share and always stays.
    termmap::AddTerm(&m, "Cardiology", true);
    m.recordsRead = 3;
    m.minimumShare = 50;
    termmap::SortAndCut(&m);
    ASSERT_EQ(m.terms.size(), 2u);
    EXPECT_EQ(m.terms[0].text, "Cardiology");
    EXPECT_EQ(m.terms[0].count, MAP_PERMUTED_COUNT);
    EXPECT_EQ(m.terms[1].text, "Heart-Lung");
    EXPECT_EQ(m.terms[1].count, 67u);
}

}  // namespace
