// Dictionary patterns over built databases: ranges of numbers in fields with
// a numeric picture, dotted forms, ".@" expansions, keys through the
// database's translation environment and the client transformation, and
// sampling the LARGE index.
#include "core/dbfiles/tests/dict_test_support.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/ctenv.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/trie.h"

namespace {

using namespace dicttest;

class DictPatternTest : public DictTest {
  protected:
    void TearDown() override {
        Close();
        HandleRegRelease(config_, nullptr);
        DictTest::TearDown();
    }
    // MINI with the year field PY (5, picture "0000"), the price field PR (6,
    // picture "000000.00") and the given titles.
    void BuildNumbers(const std::vector<std::string>& titles) {
        volbuild::MiniOptions opt;
        volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
        volbuild::FieldDef py;
        py.name = "PY";
        py.number = 5;
        volbuild::FieldDef pr;
        pr.name = "PR";
        pr.number = 6;
        spec.fields.push_back(py);
        spec.fields.push_back(pr);
        const char* years[] = {"1989", "1990", "1993", "1995", "1996"};
        const char* prices[] = {"00001250", "00000000", "00120000", "", ""};
        for (u32 i = 0; i < 5; ++i) {
            volbuild::RecordSpec r;
            r.values.push_back({"PY", years[i]});
            if (*prices[i]) {
                r.values.push_back({"PR", prices[i]});
            }
            if (i < titles.size()) {
                r.values.push_back({"TI", titles[i]});
            }
            spec.records.push_back(r);
        }
        extraFields_ = {{"PY", 5, 2, "0000"}, {"PR", 6, 2, "000000.00"}};
        BuildMini(InvertedLayout::kVxci, &spec);
    }
    Terms Accepted(const char* pattern, const char* fields) {
        dc_->SetPattern(dc_, pattern, fields);
        return Walk();
    }
};

TEST_F(DictPatternTest, NumbersOfFieldsWithAPicture) {
    BuildNumbers({});
    Open(0);
    struct Case {
        const char* pattern;
        const char* fields;
        Terms accepted;
    } cases[] = {
        {"1990:1995", "PY", {"1990", "1993", "1995"}},
        {"1990^:1995", "PY", {"1993", "1995"}},
        {"1990:^1995", "PY", {"1990", "1993"}},
        {"1990:", "PY", {"1990", "1993", "1995", "1996"}},
        {"1993", "PY", {"1993"}},
        {"1994", "PY", {}},
        {"199*", "PY", {"1990", "1993", "1995", "1996"}},
        // Typed numbers are laid into the picture; stored ones shown typed.
        {"12.5", "PR", {"12.50"}},
        {"0:13", "PR", {"0", "12.50"}},
        {"1200", "PR", {"1200.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Accepted(c.pattern, c.fields), c.accepted);
    }
    // A browsing dictionary accepts the whole field from the number on.
    Open(1);
    dc_->SetPattern(dc_, "1993", "PY");
    EXPECT_EQ(Term(), "1993");
    dc_->Prev(dc_);
    EXPECT_EQ(Term(), "1990");
    EXPECT_EQ(Walk(), (Terms{"1989", "1990", "1993", "1995", "1996"}));
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(DictPatternTest, DottedForms) {
    // The builder breaks "u.s.a." into three words; "usa" is one.
    BuildNumbers({"usa policy", "u.s.a."});
    Open(0);
    // Dots go unless the index holds the dotted form or a wildcard follows.
    EXPECT_EQ(Accepted("U.S.A", nullptr), Terms{"USA"});
    EXPECT_EQ(Accepted("u.s.a.", nullptr), Terms{"USA"});
    EXPECT_EQ(Accepted("U.S.A", "TI"), Terms{"USA"});
    EXPECT_EQ(Accepted("U.S*", nullptr), Terms{});    // kept with a wildcard: no entry has dots
    EXPECT_EQ(Accepted("U.S*", "TI"), Terms{"USA"});  // in a field they go all the same
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(DictPatternTest, ExpansionsOfFieldKeys) {
    volbuild::MiniOptions opt;
    opt.markup = volbuild::TextMarkup::kI4;  // fields with word definitions of their own
    volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
    for (auto& f : spec.fields) {
        f.expansions = f.name == "TI";
    }
    spec.expansions["lung"] = "pulmonary";
    featureFields_ = true;
    BuildMini(InvertedLayout::kVxci, &spec);
    Open(1);
    dc_->SetPattern(dc_, "LUNG", "TI");
    DictWord_t w;
    ASSERT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_OK);
    EXPECT_STREQ(w.term, "LUNG");
    EXPECT_STREQ(w.expansion, "PULMONARY");
    EXPECT_EQ(w.records, 3u);
    EXPECT_EQ(Walk(), (Terms{"CANCER", "HEART", "LIVER", "LUNG"}));
    // The postings of the expanded key are the term's.
    g_positioned.clear();
    dc_->SetPattern(dc_, "LUNG", "TI");
    EXPECT_EQ(dc_->PositionRE(dc_, 2), 1);
    ASSERT_EQ(g_positioned.size(), 1u);
    EXPECT_EQ(g_positioned[0].record, 4u);
    // Fields without expansions and the term index keep plain keys.
    dc_->SetPattern(dc_, "LUNG", "AB");
    ASSERT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_OK);
    EXPECT_STREQ(w.expansion, "");
    dc_->SetPattern(dc_, "LUNG", nullptr);
    ASSERT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_OK);
    EXPECT_STREQ(w.term, "LUNG");
    EXPECT_STREQ(w.expansion, "");
    // A search dictionary finds the expanded key when it is typed whole.
    Open(0);
    EXPECT_EQ(Accepted("LUNG.@PULMONARY", "TI"), Terms{"LUNG"});
    EXPECT_EQ(Accepted("LUNG*", "TI"), Terms{"LUNG"});
    EXPECT_EQ(LastErrorCode(), 0u);
}

void ReleaseTrie(uptr value) {
    TrieDestroy(reinterpret_cast<Trie*>(value));
}

TEST_F(DictPatternTest, KeysThroughTheTranslationEnvironment) {
    BuildMini(InvertedLayout::kVxci);
    // Letters upper-cased and hyphens dropped by the index table; terms shown
    // in lower case through display table 0.
    ConfigStoreNumericValue(config_, CFG_N01_TABLE_COUNT, 1);
    Store(CFG_DEFAULTS_PREFIX "cteIndex", "61:7A=41, '-' -");
    Store(CFG_N02_TABLE ".0", "41:5A=61");
    Store(CFG_N06_DICTIONARY_TABLE, "0");
    CTEnvironment* env = CTECreate(config_);
    ASSERT_NE(env, nullptr);
    HandleRegStore(config_, CFG_TRANSLATION_ENV, reinterpret_cast<uptr>(env), CTEHandleRelease);
    Open(0);
    struct Case {
        const char* pattern;
        const char* fields;
        Terms accepted;
    } cases[] = {
        {"lu-ng", nullptr, {"lung"}},
        {"l*", nullptr, {"liver", "lung"}},
        {"li?er", nullptr, {"liver"}},
        {"he-art", "TI", {"heart"}},
        {"c*", "AB", {"cancer"}},
        // Outside fields with a numeric picture a range takes no entry.
        {"cancer:heart", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Accepted(c.pattern, c.fields), c.accepted);
    }
    // Samples are shown through the display table too.
    Open(1);
    dc_->SetPattern(dc_, "risk", nullptr);
    EXPECT_EQ(Term(), "risk");
    ASSERT_NE(dc_->scroller, nullptr);
    EXPECT_EQ(dc_->scroller->Count(dc_->scroller), 6u);
    Array_t keys;
    ArrayPtrCreate(&keys, SCROLL_ITEM_SIZE, nullptr, 0);
    EXPECT_EQ(dc_->scroller->GetKeys(dc_->scroller, &keys), 6u);
    ArrayActivate(&keys);
    EXPECT_STREQ(static_cast<const char*>(ArrayOf(&keys, 0, nullptr)), "cancer");
    ArrayDeActivate(&keys);
    ArrayDestroy(&keys, 0);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(DictPatternTest, BrowsingTakesTypedTextThroughTheClientTransformation) {
    BuildMini(InvertedLayout::kVxci);
    Store(CFG_C00_ALL, "DB");
    Store("CurrentCharset", "CL");
    Trie* trie = TrieCreate("'{'='L'");
    ASSERT_NE(trie, nullptr);
    HandleRegStore(config_, "ct.CL.DB", reinterpret_cast<uptr>(trie), ReleaseTrie);
    Open(1);
    dc_->SetPattern(dc_, "{ung", nullptr);
    EXPECT_EQ(Term(), "LUNG");
    dc_->Locate(dc_, "{iver");
    EXPECT_EQ(Term(), "LIVER");
    // A merged field list transforms the text once.
    dc_->SetPattern(dc_, "{ung", "TI,AB");
    EXPECT_EQ(Term(), "LUNG");
    // A search dictionary takes the text as it is.
    Open(0);
    dc_->SetPattern(dc_, "{ung", nullptr);
    EXPECT_EQ(Term(), "#2");
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace
