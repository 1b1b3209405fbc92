// The local search engine beyond the main road: phrase texts, bitmaps and
// record filters, windows of hits and paging, progress, errors and the
// engine's own life.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "core/runtime/native.h"
#include "core/search/cbmapper.h"
#include "core/search/localse.h"
#include "core/search/tests/search_test_support.h"

namespace {

using volbuild::InvertedLayout;

class EngineTest : public setest::SearchDbTest {
  protected:
    void TearDown() override {
        for (VirtualDatabase_t* db : engines_) {
            db->searchEngine->DeActivate(db->searchEngine);
            db->extractor->DeActivate(db->extractor);
        }
        SearchDbTest::TearDown();
    }
    SearchEngineObject_t* Engine(VirtualDatabase_t* db) {
        db->searchEngine->Activate(db->searchEngine);
        db->extractor->Activate(db->extractor);
        engines_.push_back(db);
        return db->searchEngine;
    }
    SearchEngineObject_t* Build(const volbuild::DatabaseSpec& spec, const std::string& label) {
        BuildSpec(spec, label);
        VirtualDatabase_t* db = Open(spec.code);
        EXPECT_NE(db, nullptr);
        return db ? Engine(db) : nullptr;
    }
    // A database of `n` records whose titles repeat a cycle of three.
    static volbuild::DatabaseSpec NumberedSpec(u32 n, const std::string& code) {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = code;
        spec.records.clear();
        const char* cycle[] = {"alpha beta", "beta gamma", "alpha gamma delta"};
        for (u32 r = 0; r < n; ++r)
            spec.records.push_back({{{"TI", cycle[r % 3]}}, {}});
        return spec;
    }
    SearchEngineObject_t* Numbered(u32 n, const std::string& code = "NUMS") {
        return Build(NumberedSpec(n, code), code + "1");
    }
    static HitCount_t Count(SearchEngineObject_t* se, const std::string& form) {
        se->SetSearch(se, form.c_str());
        HitCount_t c{};
        se->CountHits(se, &c, 1, 0);
        return c;
    }
    static std::vector<u32> Records(SearchEngineObject_t* se, VirtualDatabase_t* db, u32 n,
                                    u32 from = 0) {
        std::vector<u32> out;
        for (u32 i = from; i < from + n; ++i) {
            if (!se->PositionRE(se, nullptr, i))
                break;
            RERecord_t r;
            RERecordInit(&r);
            db->extractor->GetRERecord(db->extractor, &r, nullptr);
            out.push_back(r.recordNumber);
        }
        return out;
    }
    VirtualDatabase_t* Db(SearchEngineObject_t* se) {
        for (VirtualDatabase_t* db : engines_)
            if (db->searchEngine == se)
                return db;
        return nullptr;
    }

    std::vector<VirtualDatabase_t*> engines_;
};

TEST_F(EngineTest, PhraseTexts) {
    OpenMini(InvertedLayout::kVxci);
    struct Case {
        const char* form;
        const char* text;
    } cases[] = {
        {R"(PHRASE("lung cancer risk"))", R"(WNEAR(2,WNEAR(1,"LUNG","CANCER"),"RISK"))"},
        {R"(PHRASE("lung cancer"))", R"(WNEAR(1,"LUNG","CANCER"))"},
        {R"(PHRASE("heart"))", R"("HEART")"},
        {R"(PHRASE("the of"))", R"(WNEAR(1,"THE","OF"))"},
        {R"(PHRASE("lung the cancer risk"))", R"(WNEAR(2,WNEAR(1,"LUNG","THE","CANCER"),"RISK"))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Eval(c.form);
        EXPECT_STREQ(SNodePhraseLastTextForTests(), c.text);
    }
    EXPECT_EQ(setest::Records(Eval(R"(PHRASE("lung cancer"))")), (std::vector<u32>{1, 2}));
    ConfigStoreNumericValue(state_.config, CFG_CORE_PHRASE_NEW_STYLE, 1);
    Eval(R"(PHRASE("lung cancer risk"))");
    EXPECT_STREQ(SNodePhraseLastTextForTests(), R"(WNEAR(1,"LUNG","CANCER","RISK"))");
}

TEST_F(EngineTest, PhraseUnderOneFreeTextField) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.fields[0].ownIndex = false;  // TI searched as free text
    OpenMini(InvertedLayout::kVxci, &spec);
    Eval(R"(IN(PHRASE("lung cancer"),"TI"))");
    EXPECT_STREQ(SNodePhraseLastTextForTests(), R"(IN(WNEAR(1,"LUNG","CANCER"),"TI"))");
}

// Fields with word definitions of their own break the phrase alike where
// the definitions agree (one text), and each its own way where they do not.
TEST_F(EngineTest, PhraseUnderFieldsWordDefinitions) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.markup = volbuild::TextMarkup::kI4;
    ASSERT_EQ(spec.fields[1].name, "AB");
    spec.fields[1].extraSeparator = "+";
    OpenMini(InvertedLayout::kVxci, &spec);
    EXPECT_EQ(setest::Records(Eval(R"(PHRASE("lung cancer"))")), (std::vector<u32>{1, 2}));
    EXPECT_STREQ(SNodePhraseLastTextForTests(), R"(WNEAR(1,"LUNG","CANCER"))");
    Eval(R"(PHRASE("lung+cancer"))");
    EXPECT_STREQ(SNodePhraseLastTextForTests(), R"(OR("LUNG+CANCER",WNEAR(1,"LUNG","CANCER")))");
}

// A phrase under IN finds only the records holding it in the fields named,
// whether the field has its own index or is searched as free text. MINI has
// "lung cancer" in R2's title and R1's abstract. Phrase words match within
// one word of each other either way round ("cancer lung"). A field inside
// an enclosing limit of neighbouring fields (TI and AB join into one range)
// stays in it.
TEST_F(EngineTest, PhraseUnderInKeepsToItsFields) {
    struct Case {
        const char* form;
        std::vector<u32> records;
    } cases[] = {
        {R"(PHRASE("lung cancer"))", {1, 2}},
        {R"(IN(PHRASE("lung cancer"),"TI"))", {2}},
        {R"(IN(PHRASE("lung cancer"),"AB"))", {1}},
        {R"(IN(PHRASE("lung cancer"),"TI","AB"))", {1, 2}},
        {R"(IN(PHRASE("heart lung"),"AB"))", {}},
        {R"(IN(PHRASE("cancer lung"),"TI"))", {2}},
        {R"(AND(IN(PHRASE("lung cancer"),"TI"),"risk"))", {}},
        {R"(IN(IN("risk","AB"),"TI","AB"))", {1}},
    };
    // MINI with its fields in the field index; MINF with them as free text.
    for (bool ownIndex : {true, false}) {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = ownIndex ? "MINI" : "MINF";
        for (volbuild::FieldDef& f : spec.fields)
            f.ownIndex = ownIndex;
        BuildSpec(spec, spec.code + "1");
    }
    for (const char* code : {"MINI", "MINF"}) {
        SCOPED_TRACE(code);
        VirtualDatabase_t* db = Open(code);
        ASSERT_NE(db, nullptr);
        MakeState(db);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.form);
            EXPECT_EQ(setest::Records(Eval(c.form)), c.records);
        }
    }
}

TEST_F(EngineTest, RepeatedWordsInPhrasesAreRewritten) {
    mmHandle h = LocalSERewriteTerms(R"(AND(PHRASE("duran duran band"),"x"))");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(static_cast<const char*>(h),
                 R"(AND(SNEAR("BAND",OR(WSEQ(1,"DURAN","DURAN"),"DURAN-DURAN*")),"x"))");
    mmFree(h);
    EXPECT_EQ(LocalSERewriteTerms(R"(PHRASE("lung cancer"))"), nullptr);
    h = LocalSERewriteTerms(R"(PHRASE("a b b b c"))");
    EXPECT_STREQ(static_cast<const char*>(h),
                 R"(SNEAR(SNEAR("C",OR(WSEQ(1,"B","B"),"B-B-B*")),"A"))");
    mmFree(h);
}

TEST_F(EngineTest, BitmapsAreCountedAndReadBackFromTheCache) {
    volbuild::MiniOptions opt;
    SearchEngineObject_t* se = Build(volbuild::MiniSpec(opt), "MINI1");
    VirtualDatabase_t* db = Db(se);
    EXPECT_EQ(Count(se, R"(VX$BITMAP(OR("heart","liver")))").records, 4u);
    EXPECT_EQ(Records(se, db, 4), (std::vector<u32>{1, 3, 5, 6}));
    const u32 id = LocalSEStateOf(se)->lastResultId;
    EXPECT_EQ(Count(se, R"(AND("risk",VX$BITMAP(OR("heart","liver"))))").records, 1u);
    EXPECT_NE(std::string(LocalSELastTreeForTests()).find("CACHE("), std::string::npos);
    // Under a field limit the bitmap is cached with the limit: a search
    // without it does not take it.
    EXPECT_EQ(Count(se, R"(IN(VX$BITMAP("heart"),"TI"))").records, 2u);
    EXPECT_EQ(Count(se, R"(VX$BITMAP("heart"))").records, 4u);
    (void)id;
}

TEST_F(EngineTest, RecordFilters) {
    SearchEngineObject_t* se = Numbered(40);
    VirtualDatabase_t* db = Db(se);
    EXPECT_EQ(Count(se, R"(RECORDS(ALL,"5","10:20",":3"))").records, 15u);
    std::vector<u32> want = {1, 2, 3, 5};
    for (u32 r = 10; r <= 20; ++r)
        want.push_back(r);
    EXPECT_EQ(Records(se, db, 15), want);
    EXPECT_EQ(Count(se, R"(RECORDS("alpha","37:"))").records, 3u);  // 37, 39, 40
}

TEST_F(EngineTest, WindowsOfHits) {
    SearchEngineObject_t* se = Numbered(3000);
    VirtualDatabase_t* db = Db(se);
    LocalSEState_t* s = LocalSEStateOf(se);
    // "beta" is counted from the dictionary: nothing stored, each position
    // evaluates a window of 500 hits around it.
    EXPECT_EQ(Count(se, R"("beta")").records, 2000u);
    ASSERT_EQ(se->PositionRE(se, nullptr, 5), 1);
    EXPECT_EQ(s->windowStart, 0u);
    EXPECT_EQ(s->windowEnd, 500u);
    ASSERT_EQ(se->PositionRE(se, nullptr, 600), 1);
    EXPECT_EQ(s->windowStart, 590u);
    EXPECT_EQ(s->windowEnd, 1090u);
    // Paging back through windows gives what a forward walk gives.
    const std::vector<u32> forward = Records(se, db, 2000);
    ASSERT_EQ(forward.size(), 2000u);
    for (u32 i = 2000; i-- > 0;) {
        ASSERT_EQ(Records(se, db, 1, i), std::vector<u32>{forward[i]}) << i;
    }
}

TEST_F(EngineTest, CountsBeyondStorageAreKeptAsAWindow) {
    SearchEngineObject_t* se = Numbered(3000);
    VirtualDatabase_t* db = Db(se);
    LocalSEStateOf(se)->maxStored = 1000;
    const HitCount_t c = Count(se, R"(OR("alpha","gamma"))");
    EXPECT_EQ(c.records, 3000u);
    // At most 512 postings were stored: the result is a window, never taken
    // for a complete one.
    SearchCacheEntry_t e{};
    ASSERT_TRUE(SearchCacheSetCurr(LocalSEStateOf(se)->lastResultId));
    SearchCacheCurr(&e);
    EXPECT_EQ(SearchCacheResultKind(e.orderingKey), SC_RESULT_WINDOW);
    EXPECT_EQ(Records(se, db, 1, 2500), std::vector<u32>{2501});
    EXPECT_EQ(Count(se, R"(AND("delta",OR("alpha","gamma")))").records, 1000u);
    EXPECT_EQ(std::string(LocalSELastTreeForTests()).find("CACHE("), std::string::npos);
    // Two words' records, taken several at once, are counted past the
    // stored window as they are stored before it.
    LocalSEStateOf(se)->maxStored = 300;
    for (const auto& [form, records, occurrences] :
         std::vector<std::tuple<const char*, u32, u32>>{{R"(AND("alpha","gamma"))", 1000, 2000},
                                                        {R"(NOT("alpha","delta"))", 1000, 1000},
                                                        {R"(OR("beta","delta"))", 3000, 3000}}) {
        const HitCount_t counted = Count(se, form);
        EXPECT_EQ(counted.records, records) << form;
        EXPECT_EQ(counted.occurrences, occurrences) << form;
    }
}

// A count whose storage fails at the first record keeps the count and an
// empty window: positioning evaluates a window of its own (a window that
// claimed the first hit held nothing to position on, every time).
TEST_F(EngineTest, StorageFailingAtTheFirstRecordLeavesAnEmptyWindow) {
    SearchEngineObject_t* se = Numbered(30);
    VirtualDatabase_t* db = Db(se);
    // The heap refuses the stored postings' table of first records (16
    // zeroed numbers after the manager's 32-byte header).
    static u32 refused;
    refused = 0;
    static const mmHeap refusing = {std::malloc,
                                    [](size_t count, size_t size) {
                                        if (count * size == 32 + 16 * sizeof(u32)) {
                                            ++refused;
                                            return static_cast<void*>(nullptr);
                                        }
                                        return std::calloc(count, size);
                                    },
                                    std::realloc, std::free};
    mmSetHeapForTests(&refusing);
    const HitCount_t c = Count(se, R"(AND("alpha","gamma"))");
    mmSetHeapForTests(nullptr);
    EXPECT_GT(refused, 0u);
    EXPECT_EQ(c.records, 10u);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
    EXPECT_EQ(Records(se, db, 3), (std::vector<u32>{3, 6, 9}));
}

// A VX$BUFFER inside a statement stores its operand whole: the hit window
// of a positioned run, the counts and the paging checkpoints are the
// statement's, never the inner operand's.
TEST_F(EngineTest, InnerBuffersStoreTheirOperandWhole) {
    SearchEngineObject_t* se = Numbered(3000);
    VirtualDatabase_t* db = Db(se);
    LocalSEState_t* s = LocalSEStateOf(se);
    // The inner operand (1000 postings) fits, the statement's 2000 do not:
    // the count keeps a window, so positions evaluate windows again.
    s->maxStored = 1500;
    const HitCount_t c = Count(se, R"(AND("alpha",VX$BUFFER("delta")))");
    EXPECT_EQ(c.records, 1000u);  // records 3, 6, 9, ...
    EXPECT_EQ(Records(se, db, 2, 900), (std::vector<u32>{2703, 2706}));
    EXPECT_EQ(Records(se, db, 1, 300), std::vector<u32>{903});
    EXPECT_EQ(Records(se, db, 1, 999), std::vector<u32>{3000});
    // An inner operand that cannot be stored whole fails the search.
    s->maxStored = 100;
    se->SetSearch(se, R"(AND("gamma",VX$BUFFER("beta")))");
    HitCount_t failed{};
    EXPECT_EQ(se->CountHits(se, &failed, 1, 0), 0);
    EXPECT_EQ(LastErrorCode(), SE_ERR_BUFFERING);
    ClearError();
}

int RecordReport(const void* report, void* user) {
    static_cast<std::vector<CallBackSEReport_t>*>(user)->push_back(
        *static_cast<const CallBackSEReport_t*>(report));
    return 1;
}

TEST_F(EngineTest, ProgressEndsWithAllRecords) {
    SearchEngineObject_t* se = Numbered(300);
    std::vector<CallBackSEReport_t> reports;
    mmHandle cb = CallBackSECreate(RecordReport, &reports);
    se->SetCallback(se, cb);
    EXPECT_EQ(se->GetCallback(se), cb);
    se->CheckInProgress(se);
    se->SetSearch(se, R"(AND("alpha","gamma"))");
    HitCount_t c{};
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 1);
    se->CheckOutProgress(se);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front().percent, 0u);
    EXPECT_EQ(reports.back().percent, 100u);
    EXPECT_EQ(reports.back().count, 100u);
    se->SetCallback(se, nullptr);
    auto* object = static_cast<CallBackObject_t*>(cb);
    object->Destroy(object);
    mmFree(cb);
}

// Answers 0 (stop) at one report: the first ({0, 0}), the last
// ({100, records}) or one in between; counts the reports.
struct StopAt {
    enum When { kStart, kMiddle, kEnd } when;
    u32 reports = 0;
};

int StopReport(const void* report, void* user) {
    auto* stop = static_cast<StopAt*>(user);
    const u32 percent = static_cast<const CallBackSEReport_t*>(report)->percent;
    ++stop->reports;
    switch (stop->when) {
        case StopAt::kStart:
            return percent == 0 ? 0 : 1;
        case StopAt::kMiddle:
            return percent > 0 && percent < 100 ? 0 : 1;
        case StopAt::kEnd:
            return percent == 100 ? 0 : 1;
    }
    return 1;
}

TEST_F(EngineTest, ACancelInAnyReportEndsTheCountCancelled) {
    SearchEngineObject_t* se = Numbered(300);
    // Every reading of the clock moves it on, so that the run reports as it goes.
    NativeOsCalls().monotonicCs = [] {
        static u64 now = 1000;
        return now += 100;
    };
    // A statement each (100 hits each), so that no case reads another's
    // stored result.
    const struct {
        StopAt::When when;
        const char* statement;
    } cases[] = {{StopAt::kStart, R"(AND("alpha","gamma"))"},
                 {StopAt::kMiddle, R"(AND("beta","gamma"))"},
                 {StopAt::kEnd, R"(AND("alpha","beta"))"}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.statement);
        StopAt stop{t.when};
        mmHandle cb = CallBackSECreate(StopReport, &stop);
        se->SetCallback(se, cb);
        se->CheckInProgress(se);
        se->SetSearch(se, t.statement);
        const u32 entries = SearchCacheEntryCount();
        HitCount_t c{};
        EXPECT_EQ(se->CountHits(se, &c, 1, 0), 0);
        EXPECT_EQ(LastErrorCode(), 1u);  // the cancel, for the caller to see
        EXPECT_EQ(c.records, 0u);
        EXPECT_EQ(LocalSEStateOf(se)->counts.records, SE_NOT_COUNTED);
        if (t.when == StopAt::kStart) {
            EXPECT_EQ(stop.reports, 1u);  // nothing ran
        } else if (t.when == StopAt::kMiddle) {
            EXPECT_GT(stop.reports, 2u);
            EXPECT_EQ(SearchCacheEntryCount(), entries);  // a partial result is never stored
        }
        se->CheckOutProgress(se);
        se->SetCallback(se, nullptr);
        auto* object = static_cast<CallBackObject_t*>(cb);
        object->Destroy(object);
        mmFree(cb);
        ClearError();
        // Counted again without a callback: the whole count.
        EXPECT_EQ(Count(se, t.statement).records, 100u);
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

TEST_F(EngineTest, StatementsAndCounts) {
    SearchEngineObject_t* se = Numbered(30);
    HitCount_t c{};
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 0);
    EXPECT_EQ(LastErrorCode(), SE_ERR_NO_STATEMENT);
    ClearError();
    se->SetSearch(se, R"("alpha")");
    EXPECT_EQ(se->CountHits(se, &c, 0, 0), 0);  // flag 0: nothing done
    const u32 entries = SearchCacheEntryCount();
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 1);
    EXPECT_EQ(c.records, 20u);
    EXPECT_EQ(SearchCacheEntryCount(), entries);  // exact from the dictionary: nothing stored
    se->SetSearch(se, R"("alpha")");              // the same text keeps its counts
    EXPECT_EQ(LocalSEStateOf(se)->counts.records, 20u);
    se->SetSearch(se, R"("beta")");
    EXPECT_EQ(LocalSEStateOf(se)->counts.records, SE_NOT_COUNTED);
    char buffer[8] = "keep";
    se->GetSearch(se, buffer, 0);
    EXPECT_STREQ(buffer, "keep");
    se->GetSearch(se, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "\"beta\"");
    se->GetSearch(se, buffer, 3);
    EXPECT_STREQ(buffer, "\"b");
    EXPECT_EQ(se->GetPhraseLimit(se), -1);
}

TEST_F(EngineTest, RecordRangeMustHold) {
    SearchEngineObject_t* se = Numbered(30);
    LocalSEState_t* s = LocalSEStateOf(se);
    s->firstRecord = 40;  // "D54" above "D53"
    HitCount_t c{};
    se->SetSearch(se, "ALL");
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 0);
    EXPECT_EQ(LastErrorCode(), SE_ERR_RECORD_RANGE);
    ClearError();
    s->firstRecord = 1;
    s->lastRecord = SNODE_END;
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 0);
    ClearError();
    s->lastRecord = 100;  // ALL estimates the range exactly
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 1);
    EXPECT_EQ(c.records, 100u);
    EXPECT_EQ(c.estimate, 0u);
}

TEST_F(EngineTest, MemoryErrors) {
    SearchEngineObject_t* se = Numbered(30);
    HitCount_t c{};
    // A budget below what is in use: the memory there is to build nodes in
    // is what is in use. Nodes costing more than that (376 bytes a term)
    // are too large.
    const u32 used = mmGetStateForTests().vmused;
    mmSetBudgetForTests(used / 2, used / 2);
    std::string form = "OR(";
    for (u32 i = 0; i < used / 376 + 20; ++i)
        form += std::string(i ? "," : "") + "\"w" + std::to_string(i) + "\"";
    form += ")";
    se->SetSearch(se, form.c_str());
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 0);
    EXPECT_EQ(LastErrorCode(), SE_ERR_NODES);
    ClearError();
    // A memory reserve that cannot be kept: the heap refuses the reserve's
    // page table (367 pages) and the budget has no room for it.
    mmSetBudgetForTests(8u << 20, 0);
    const u32 reserve = 366 * 8192 + 17;
    ASSERT_EQ(mmSetReserve(0, reserve, 0, reserve), 1);
    mmSetBudgetForTests(used / 2, used / 2);
    setest::RefuseBlocks(367 * sizeof(void*), 367 * sizeof(void*) + 64);
    se->SetSearch(se, R"(AND("alpha","gamma"))");
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 0);
    mmSetHeapForTests(nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_SEARCH_MEMORY);
    ClearError();
    mmSetBudgetForTests(8u << 20, 0);
    mmSetReserve(0, 0, 0, 0);
}

TEST_F(EngineTest, ActivatingAnotherEngineEndsTheSearch) {
    BuildSpec(NumberedSpec(30, "NUMA"), "NUMA1");
    BuildSpec(NumberedSpec(30, "NUMB"), "NUMB1");
    SearchEngineObject_t* a = Engine(Open("NUMA"));
    SearchEngineObject_t* b = Engine(Open("NUMB"));
    // The engines are held active by the test: a becomes the active one,
    // counts, is let go of; then b is activated.
    a->DeActivate(a);
    b->DeActivate(b);
    a->Activate(a);
    EXPECT_EQ(Count(a, R"(AND("alpha","gamma"))").records, 10u);
    ASSERT_NE(LocalSEStateOf(a)->root, nullptr);
    a->DeActivate(a);
    b->Activate(b);
    EXPECT_EQ(LocalSEStateOf(a)->root, nullptr);
    a->Activate(a);
    EXPECT_EQ(Count(a, R"(AND("alpha","gamma"))").records, 10u);
}

}  // namespace
