// The thesaurus end to end over the THES volume: statements parsed over the
// database, their term sets searched through the thesaurus dictionary, the
// records of the words it delivers; the configuration items the thesaurus
// stores; sharing between databases; the null thesaurus of a database
// without thesaurus files.
#include "core/dbfiles/thesaurus.h"

#include <gtest/gtest.h>

#include "core/dbfiles/tests/thes_test_support.h"
#include "core/runtime/cfgitems.h"
#include "core/search/findparse.h"
#include "core/search/seobject.h"
#include "core/search/srchhist.h"

namespace thesaurus_test {

using thestest::Records;

class ThesaurusTest : public thestest::ThesTest {
  protected:
    void TearDown() override {
        for (UIParserObject_t* p : parsers_) {
            while (p->activations > 0)
                FindParserDeActivate(p);
            FindParserDestroy(p);
            mmFree(p);
        }
        parsers_.clear();
        ThesTest::TearDown();
    }

    UIParserObject_t* Parser(VirtualDatabase_t* db) {
        FindParserDatabase seam;
        LocalDatabaseFillParserSeam(db, &seam);
        UIParserObject_t* p = UIFindParserCreate(&seam, 0, 1);
        FindParserActivate(p);
        parsers_.push_back(p);
        return p;
    }

    // The parse of one statement: its engine form and statement text, or
    // the error code.
    struct Parsed {
        std::string engine, statement;
        i32 error = 0;
    };
    static Parsed Parse(UIParserObject_t* p, const std::string& text) {
        Parsed out;
        UIParserError_t e{};
        if (!FindParserParse(p, text.c_str(), &e)) {
            out.error = e.code;
            return out;
        }
        UIParserResult_t r{};
        FindParserSkiptoElement(p, 0, &r);
        out.engine = static_cast<const char*>(r.engineForm);
        out.statement = static_cast<const char*>(r.statement);
        mmFree(r.statement);
        mmFree(r.engineForm);
        return out;
    }

    // The term set inside THESAURUS("...").
    static std::string TermSet(const std::string& engine) {
        const std::string open = "THESAURUS(\"";
        if (engine.compare(0, open.size(), open) != 0 || engine.size() < open.size() + 2)
            return "";
        return engine.substr(open.size(), engine.size() - open.size() - 2);
    }

    // The records the database's search engine finds for an engine form:
    // the count, then each hit positioned and its record read.
    static Records EngineRecords(VirtualDatabase_t* db, const std::string& engine) {
        Records out;
        db->Activate(db);
        SearchEngineObject_t* se = db->searchEngine;
        se->Activate(se);
        se->SetSearch(se, engine.c_str());
        HitCount_t count{};
        EXPECT_EQ(se->CountHits(se, &count, 1, 0), 1) << engine << ": " << LastErrorMsg();
        // The extractor forgets its record when its last holder lets go:
        // held here, as the object layer does.
        RecordExtractorObject_t* re = db->extractor;
        re->Activate(re);
        for (u32 i = 0; i < count.records && i < 100; ++i) {
            EXPECT_EQ(se->PositionRE(se, nullptr, i), 1) << i;
            RERecord_t current;
            RERecordInit(&current);
            re->GetRERecord(re, &current, nullptr);
            out.push_back(current.recordNumber);
            RERecordRelease(&current);
        }
        re->DeActivate(re);
        se->DeActivate(se);
        db->DeActivate(db);
        return out;
    }

    std::vector<UIParserObject_t*> parsers_;
};

struct Case {
    const char* statement;
    Records records;
    i32 error;
};

const Case kCases[] = {
    {"THESAURUSTERM heart diseases", {1}, 0},
    {"EXP heart diseases", {1, 6}, 0},
    {"EXP lung diseases", {1, 2, 4, 5}, 0},
    {"THESAURUSTERM lung cancer", {1, 2, 4}, 0},
    {"EXP tumours TREE: 1", {1, 2, 4}, 0},
    {"lung tumours/dt", {2}, 0},
    {"lung tumours/dt,pa", {2, 4}, 0},
    {"EXP heart diseases/none", {6}, 0},
    {"EXP lung tumours TREE: 3", {}, FP_ERR_TREE_NUMBER},
    {"heart diseases/xx", {}, FP_ERR_SUBHEAD},
    {"THESAURUSTERM hepatitis", {}, FP_ERR_THES_NOT_FOUND},
};

// Every statement of the table, with and without the "@" entries of
// exploded terms (IsTerm then switches itself off): the same records.
TEST_F(ThesaurusTest, StatementsFindTheirRecords) {
    for (bool exploded : {true, false}) {
        SCOPED_TRACE(exploded ? "with @ entries" : "without @ entries");
        volbuild::ThesOptions opt;
        opt.explodedEntries = exploded;
        BuildThes(opt);
        VirtualDatabase_t* db = Open("THES");
        ASSERT_NE(db, nullptr) << LastErrorMsg();
        SrchHistInitialize();
        UIParserObject_t* p = Parser(db);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.statement);
            const Parsed parsed = Parse(p, c.statement);
            EXPECT_EQ(parsed.error, c.error);
            if (c.error)
                continue;
            const auto found = SearchTermSet(db, TermSet(parsed.engine));
            EXPECT_EQ(found.records, c.records) << parsed.engine;
            EXPECT_EQ(found.status, DC_STATUS_AFTER);
            // The same statement run by the database's search engine.
            EXPECT_EQ(EngineRecords(db, parsed.engine), c.records) << parsed.engine;
        }
        const Parsed cancer = Parse(p, "THESAURUSTERM lung cancer");
        EXPECT_NE(cancer.statement.find(" [searched Lung Tumours]"), std::string::npos)
            << cancer.statement << " / " << cancer.engine;
        EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
        for (UIParserObject_t* parser : parsers_)
            FindParserDeActivate(parser);
        CloseAll();
        list_->Destroy(list_);
        mmFree(list_);
        list_ = nullptr;
        // The next volume is another THES1: no results of this one reused.
        SearchCacheResetForTests();
        std::filesystem::remove_all(Volume("THES1"));
    }
}

// A term set's records do not depend on the statements searched before it,
// and an exploded term's precomputed "@" entry finds what the plain
// explosion finds. A statement naming no subheading asks for the items
// without one, whatever subheading an earlier statement named; every item
// of a statement naming one is exploded for that subheading, not only its
// last. Each set is searched in a freshly opened database, then after a
// statement naming a subheading, with and without the "@" entries.
TEST_F(ThesaurusTest, TermSetRecordsDoNotDependOnEarlierStatements) {
    struct Set {
        const char* statement;
        Records records;
    } sets[] = {
        {"TERMSET(*organ diseases)", {1, 3, 5, 6}},
        {"TERMSET(#C10)", {1, 3, 5, 6}},
        {"TERMSET(*heart diseases)", {6}},
        {"TERMSET(*tumours)", {1}},
        {"TERMSET(*organ diseases,*tumours),SUBHEAD(DI)", {1}},
        {"TERMSET(*heart diseases,lung tumours),SUBHEAD(PA)", {4}},
    };
    const char* const earlier = "TERMSET(heart diseases),SUBHEAD(DI)";
    for (bool exploded : {true, false}) {
        SCOPED_TRACE(exploded ? "with @ entries" : "without @ entries");
        volbuild::ThesOptions opt;
        opt.explodedEntries = exploded;
        BuildThes(opt);
        for (const Set& s : sets) {
            SCOPED_TRACE(s.statement);
            VirtualDatabase_t* db = Open("THES");
            ASSERT_NE(db, nullptr) << LastErrorMsg();
            EXPECT_EQ(SearchTermSet(db, s.statement).records, s.records) << "fresh";
            EXPECT_EQ(SearchTermSet(db, earlier).records, Records{1});
            EXPECT_EQ(SearchTermSet(db, s.statement).records, s.records) << "after " << earlier;
            CloseAll();
        }
        EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
        DestroyList();
        SearchCacheResetForTests();
        std::filesystem::remove_all(Volume("THES1"));
    }
}

}  // namespace thesaurus_test

namespace thesaurus_test {

std::string Item(VirtualDatabase_t* db, const char* tag) {
    char text[128] = "";
    db->Activate(db);
    ConfigGetItemText(db->config, tag, text, sizeof text);
    db->DeActivate(db);
    return text;
}

// The items a thesaurus database carries, and none on MINI, whose thesaurus
// has null components (nothing leaked).
TEST_F(ThesaurusTest, ConfigurationItemsAndNullComponents) {
    BuildThes();
    volbuild::BuildMini(Volume("MINI1").string(), volbuild::MiniOptions{});
    VirtualDatabase_t* db = Open("THES");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    const std::pair<const char*, const char*> items[] = {
        {CFG_BANG01_THESAURUS, "1"},         {CFG_BANG03_TREES, "1"},
        {CFG_BANG04_TERM_DETAIL, "1"},       {CFG_D18_THESAURUS_ID, "TH"},
        {CFG_D19_THESAURUS_VERSION, "2024"}, {CFG_D20_THESAURUS_FIELDS, "MH"},
        {CFG_D34_THESAURUS_KNOWN, "1"},      {CFG_D35_THESAURUS_SHARED, "1"},
        {CFG_D08_SUBHEADING_GROUPS, "1"},    {CFG_D47_SUBHEADING_GROUPS, "Topical"},
    };
    for (const auto& [tag, value] : items)
        EXPECT_EQ(Item(db, tag), value) << tag;
    EXPECT_EQ(ThesaurusRegistryCountForTests(), 1u);

    VirtualDatabase_t* mini = Open("MINI");
    ASSERT_NE(mini, nullptr) << LastErrorMsg();
    for (const char* tag : {CFG_BANG01_THESAURUS, CFG_BANG03_TREES, CFG_BANG04_TERM_DETAIL,
                            CFG_D18_THESAURUS_ID, CFG_D34_THESAURUS_KNOWN})
        EXPECT_EQ(Item(mini, tag), "") << tag;
    EXPECT_EQ(Item(mini, CFG_D08_SUBHEADING_GROUPS), "0");
    EXPECT_EQ(ThesaurusRegistryCountForTests(), 1u);  // never registered
    mini->Activate(mini);
    ThesaurusObject_t* th = mini->thesaurus;
    ASSERT_NE(th, nullptr);
    th->Activate(th);
    ASSERT_NE(th->termDetail, nullptr);
    char heading[TD_TEXT_SIZE] = "x";
    EXPECT_EQ(th->termDetail->Lookup(th->termDetail, nullptr, "heart", heading), 0);
    EXPECT_EQ(th->termDetail->textPipe, nullptr);
    TreeEntry_t e{};
    EXPECT_EQ(th->tree->Lookup(th->tree, nullptr, "C10", &e), 0);
    EXPECT_EQ(th->tree->Curr(th->tree, &e), 0u);
    EXPECT_EQ(th->permuted->GetWord(th->permuted, nullptr), nullptr);
    EXPECT_EQ(th->permuted->CountKeys(th->permuted, 1, 2), -1);
    SubheadResult_t r{};
    EXPECT_EQ(th->subheadings->Lookup(th->subheadings, nullptr, nullptr, &r), 0);
    EXPECT_EQ(th->subheadings->notePipe, nullptr);
    EXPECT_EQ(th->IsTerm(th, "heart"), 0);
    th->DeActivate(th);
    mini->DeActivate(mini);
    Close(mini);
    Close(db);
    EXPECT_EQ(ThesaurusRegistryCountForTests(), 0u);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

// Two databases over one thesaurus share its readers; each keeps its own
// configuration and dictionary, so the second works on after the first
// closed (the sanitizers watch the freed memory).
TEST_F(ThesaurusTest, DatabasesShareTheReadersOnly) {
    volbuild::VolumeSpec v = volbuild::ThesVolume();
    volbuild::DatabaseSpec second = volbuild::ThesSpec();
    second.code = "THS2";
    v.databases.push_back(second);
    Build(v);
    VirtualDatabase_t* first = Open("THES");
    VirtualDatabase_t* other = Open("THS2");
    ASSERT_NE(first, nullptr) << LastErrorMsg();
    ASSERT_NE(other, nullptr) << LastErrorMsg();
    EXPECT_EQ(ThesaurusRegistryCountForTests(), 1u);
    EXPECT_EQ(Item(other, CFG_D08_SUBHEADING_GROUPS), "1");
    first->Activate(first);
    other->Activate(other);
    EXPECT_NE(first->thesaurus, other->thesaurus);
    first->thesaurus->Activate(first->thesaurus);
    other->thesaurus->Activate(other->thesaurus);
    EXPECT_EQ(first->thesaurus->termDetail, other->thesaurus->termDetail);
    other->thesaurus->DeActivate(other->thesaurus);
    first->thesaurus->DeActivate(first->thesaurus);
    other->DeActivate(other);
    first->DeActivate(first);
    Close(first);
    EXPECT_EQ(ThesaurusRegistryCountForTests(), 1u);

    const auto found = SearchTermSet(other, "TERMSET(*heart diseases),SUBHEAD(*AT)");
    EXPECT_EQ(found.records, (Records{1, 6}));
    EXPECT_EQ(found.words, (std::vector<std::string>{"@HEART-DISEASES-ALL"}));
    SrchHistInitialize();
    UIParserObject_t* p = Parser(other);
    EXPECT_EQ(Parse(p, "lung tumours/dt").engine,
              "THESAURUS(\"TERMSET(lung tumours),SUBHEAD(DT)\")");
    FindParserDeActivate(p);
    Close(other);
    EXPECT_EQ(ThesaurusRegistryCountForTests(), 0u);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

// Term sets as the dictionary takes them: several items, exclusions, plain
// terms, subheading lists; statements of another form fail the search.
TEST_F(ThesaurusTest, TermSetStatements) {
    BuildThes();
    VirtualDatabase_t* db = Open("THES");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    struct Set {
        const char* statement;
        Records records;
        std::vector<std::string> words;
    } sets[] = {
        // A plain term and no list: the heading without subheadings only.
        {"TERMSET(lung tumours)", {1}, {"LUNG-TUMOURS"}},
        {"TERMSET(lung tumours),SUBHEAD(PA)", {4}, {"LUNG-TUMOURS-PATHOLOGY"}},
        {"TERMSET(lung tumours),SUBHEAD(*NT)", {1}, {"LUNG-TUMOURS"}},
        // The second term excluded; the first's explosion without it.
        {"TERMSET(*lung diseases,!lung tumours),SUBHEAD(*AT)", {5}, {"LUNG-DISEASES"}},
        {"TERMSET(heart failure,liver diseases)", {3, 6}, {"HEART-FAILURE", "LIVER-DISEASES"}},
        // An exploded term with a precomputed entry after another term.
        {"TERMSET(liver diseases,*heart diseases),SUBHEAD(*AT)",
         {1, 3, 6},
         {"LIVER-DISEASES", "@HEART-DISEASES-ALL"}},
        {"TERMSET(hepatitis)", {}, {}},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.statement);
        const auto found = SearchTermSet(db, s.statement);
        EXPECT_EQ(found.records, s.records);
        EXPECT_EQ(found.words, s.words);
        EXPECT_EQ(found.status, DC_STATUS_AFTER);
    }
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
    for (const char* bad :
         {"HEART", "TERMSET(heart", "TERMSET(heart),SUBHEAD(DT", "TERMSET(heart),XX(DT)",
          "TERMSET()", "TERMSET(a),SUBHEAD(DT),SUBHEAD(x),SUBHEAD(y)"}) {
        SCOPED_TRACE(bad);
        const auto found = SearchTermSet(db, bad);
        EXPECT_EQ(found.status, DC_STATUS_ERROR);
        EXPECT_TRUE(found.words.empty());
        EXPECT_EQ(LastErrorCode(), THES_ERR_FORM);
        ClearError();
    }
}

}  // namespace thesaurus_test
