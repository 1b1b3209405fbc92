// The sample database built from a small catalogue and a small WordNet,
// opened through the database list: fields, hotlinks to the right records,
// the thesaurus made from WordNet, the table of contents and the guide.
#include "tools/volbuild/sample.h"

#include <gtest/gtest.h>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/tests/thes_test_support.h"
#include "core/dbfiles/toc.h"
#include "core/search/findparse.h"
#include "core/search/seobject.h"
#include "core/search/srchhist.h"
#include "tools/testsupport/smallsample.h"

namespace sample_test {

using thestest::Records;
using Strings = std::vector<std::string>;

// The records of kvtest::SmallSampleInputs (tools/testsupport/smallsample.h)
// in order: see there.

class SampleTest : public thestest::ThesTest {
  protected:
    void SetUp() override {
        ThesTest::SetUp();
        volbuild::BuildSample(Volume("DEBIAN1").string(), kvtest::SmallSampleInputs(),
                              kvtest::SmallSampleOptions());
        db_ = Open("DEBN");
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
    }
    void TearDown() override {
        if (db_)
            db_->DeActivate(db_);
        for (UIParserObject_t* p : parsers_) {
            while (p->activations > 0)
                FindParserDeActivate(p);
            FindParserDestroy(p);
            mmFree(p);
        }
        SrchHistResetForTests();
        ThesTest::TearDown();
    }

    // The record's fields ("TI=..."), cooked with the recipe given.
    Strings Fields(u32 record, u32 recipe = 0) {
        RecordExtractorObject_t* re = db_->extractor;
        re->Activate(re);
        re->SetFieldList(re, "");
        re->SetMarkupLevel(re, recipe);
        RERecord_t rec;
        RERecordInit(&rec);
        rec.recordNumber = record;
        re->PositionRE(re, &rec);
        Strings out;
        for (u32 i = 0; i < re->CountFields(re); ++i)
            if (FieldInfo_t* f = re->Skipto(re, i))
                out.push_back(std::string(f->shortName) + "=" + kvtest::PipeText(re->recordPipe));
        re->DeActivate(re);
        return out;
    }
    std::string Field(u32 record, const std::string& name, u32 recipe = 0) {
        for (const auto& f : Fields(record, recipe))
            if (f.compare(0, name.size() + 1, name + "=") == 0)
                return f.substr(name.size() + 1);
        return "(none)";
    }

    // The engine form of a statement typed into the find pane.
    std::string EngineForm(const std::string& statement) {
        if (parsers_.empty()) {
            SrchHistInitialize();
            FindParserDatabase seam;
            LocalDatabaseFillParserSeam(db_, &seam);
            parsers_.push_back(UIFindParserCreate(&seam, 0, 1));
            FindParserActivate(parsers_.back());
        }
        UIParserError_t e{};
        const bool parsed = FindParserParse(parsers_.back(), statement.c_str(), &e);
        EXPECT_TRUE(parsed) << statement << ": error " << e.code;
        if (!parsed)
            return "";
        UIParserResult_t r{};
        FindParserSkiptoElement(parsers_.back(), 0, &r);
        std::string engine = r.engineForm ? static_cast<const char*>(r.engineForm) : "";
        mmFree(r.statement);
        mmFree(r.engineForm);
        return engine;
    }

    // The records a thesaurus statement finds through the thesaurus dictionary.
    Records Find(const std::string& statement) {
        const std::string engine = EngineForm(statement);
        const std::string open = "THESAURUS(\"";
        EXPECT_EQ(engine.compare(0, open.size(), open), 0) << engine;
        if (engine.size() < open.size() + 2)
            return {};
        return SearchTermSet(db_, engine.substr(open.size(), engine.size() - open.size() - 2), "DE")
            .records;
    }

    // The records a statement finds through the search engine, in order.
    Records Search(const std::string& statement) {
        const std::string engine = EngineForm(statement);
        if (engine.empty())
            return {};  // the parse failed (reported above)
        SearchEngineObject_t* se = db_->searchEngine;
        RecordExtractorObject_t* re = db_->extractor;
        se->Activate(se);
        re->Activate(re);
        se->SetSearch(se, engine.c_str());
        HitCount_t count{};
        Records records;
        EXPECT_EQ(se->CountHits(se, &count, 1, 0), 1) << statement << ": " << engine;
        for (u32 i = 0; i < count.records && se->PositionRE(se, nullptr, i) == 1; ++i) {
            RERecord_t current;
            RERecordInit(&current);
            re->GetRERecord(re, &current, nullptr);
            records.push_back(current.recordNumber);
            RERecordRelease(&current);
        }
        re->DeActivate(re);
        se->DeActivate(se);
        return records;
    }

    // The subject headings of a record the statement finds, cooked with its
    // hits lit (as [..]).
    std::string LitHeadings(const std::string& statement, u32 record) {
        const std::string engine = EngineForm(statement);
        SearchEngineObject_t* se = db_->searchEngine;
        RecordExtractorObject_t* re = db_->extractor;
        se->Activate(se);
        re->Activate(re);
        se->SetSearch(se, engine.c_str());
        HitCount_t count{};
        std::string lit = "(not found)";
        EXPECT_EQ(se->CountHits(se, &count, 1, 0), 1) << engine;
        if (se->PositionRE(se, "DEBN", record) == 1) {
            re->SetFieldList(re, "DE");
            re->SetMarkupLevel(re, COOK_HITS);
            if (re->CountFields(re) > 0 && re->Skipto(re, 0))
                lit = kvtest::HitMarked(kvtest::PipeText(re->recordPipe));
        }
        re->DeActivate(re);
        se->DeActivate(se);
        return lit;
    }

    VirtualDatabase_t* db_ = nullptr;
    std::vector<UIParserObject_t*> parsers_;
};

TEST_F(SampleTest, RecordsFieldsAndHotlinks) {
    EXPECT_EQ(thestest::Plain(Field(9, "TI")), "bash: GNU Bourne Again SHell");
    EXPECT_EQ(Field(9, "PN"), "bash");
    EXPECT_EQ(thestest::Plain(Field(9, "AB")),
              "Bash is an sh-compatible command language interpreter.\nBash also incorporates "
              "useful features from the Korn and C shells.");
    EXPECT_EQ(Field(9, "SU"), "shells");
    EXPECT_EQ(Field(9, "SO"), "bookworm main");
    EXPECT_EQ(Field(9, "PY"), "(none)");
    EXPECT_EQ(Field(8, "PY"), "2020");
    EXPECT_EQ(Field(8, "PT"), "library");
    EXPECT_EQ(Field(5, "PT"), "documentation");
    EXPECT_EQ(Field(6, "AU"), "J\x94rg M\x81ller");  // code page 437
    EXPECT_EQ(Field(6, "AB"), "(none)");             // no translation
    EXPECT_EQ(Field(4, "AU"), "Debian Go Team");
    EXPECT_EQ(Field(10, "AU"), "(none)");
    EXPECT_EQ(Field(10, "SU"), "unknown");

    // Depends: base-files (record 1) and debianutils (11) are hotlinks; the
    // absent libc6 and bash-completion stay text.
    const std::string dp = Field(9, "DP", COOK_HOTLINKS);
    EXPECT_NE(dp.find("\x1bX1,0,0,0,0"), std::string::npos) << dp;
    EXPECT_NE(dp.find("\x1bX11,0,0,0,0"), std::string::npos) << dp;
    EXPECT_EQ(thestest::Plain(Field(9, "DP")), "libc6; base-files; debianutils; bash-completion");
    // A package depending on itself and two depending on each other.
    const std::string foo = Field(8, "DP", COOK_HOTLINKS);
    EXPECT_NE(foo.find("\x1bX8,0,0,0,0"), std::string::npos) << foo;
    EXPECT_NE(foo.find("\x1bX7,0,0,0,0"), std::string::npos) << foo;
    EXPECT_NE(Field(7, "DP", COOK_HOTLINKS).find("\x1bX8,0,0,0,0"), std::string::npos);
    EXPECT_EQ(thestest::Plain(Field(12, "DP")), "python3");
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

// The year is a number field: compared and searched by ranges, not only by
// its value (the forms the sample's guide shows).
TEST_F(SampleTest, YearsCompareAndRange) {
    const std::pair<const char*, Records> cases[] = {
        {"PY = 2020", {8}},          {"PY > 2020", {12}},    {"PY >= 2020", {8, 12}},
        {"PY < 2020", {3}},          {"PY <= 2019", {3}},    {"PY = 2019-2021", {3, 8, 12}},
        {"PY = 2020-2030", {8, 12}}, {"PY > 2021", {}},      {"bash AND PY = 2000-2100", {}},
        {"2020 IN PY", {8}},         {"libs IN SU", {7, 8}},
    };
    for (const auto& [statement, records] : cases)
        EXPECT_EQ(Search(statement), records) << statement;
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

TEST_F(SampleTest, ThesaurusFromWordNet) {
    ThesaurusObject_t* th = db_->thesaurus;
    th->Activate(th);
    // A synset with two hypernyms has two places; a lemma naming two
    // synsets of the thesaurus is qualified by another of its lemmas.
    TermDetailObject_t* td = th->termDetail;
    char text[TD_TEXT_SIZE], label[TD_TEXT_SIZE];
    ASSERT_EQ(td->Lookup(td, nullptr, "command interpreter", text), 1);
    EXPECT_STREQ(text, "shell (command interpreter)");
    ASSERT_EQ(td->CountTree(td), 2u);
    td->SetTree(td, 0, text, label);
    EXPECT_STREQ(text, "W01.001.001");
    td->SetTree(td, 1, text, label);
    EXPECT_STREQ(text, "W01.003.001.003");
    ASSERT_EQ(td->CountRelateds(td, nullptr), 1u);
    td->GetRelateds(td, 0, text);
    EXPECT_STREQ(text, "interface");
    // The other lemma of a synset is an entry term in the permuted index.
    PermutedObject_t* pm = th->permuted;
    u32 count = 0;
    pm->Lookup(pm, "computer");
    ASSERT_STREQ(pm->GetWord(pm, &count), "COMPUTER");
    PermutedEntry_t e{};
    ASSERT_EQ(pm->GetEntry(pm, 0, &e), 0);
    EXPECT_STREQ(e.term, "computer program");
    EXPECT_STREQ(e.crossReference, "program");
    th->DeActivate(th);

    // Searches: the explosion of "computer program" reaches the compiler,
    // the debugger and the shell; a kind as subheading.
    EXPECT_EQ(Find("EXP computer program"), (Records{2, 3, 5, 9}));
    EXPECT_EQ(Find("compiler/documentation"), (Records{5}));
    EXPECT_EQ(Find("EXP shells section"), (Records{9}));
    EXPECT_EQ(Find("THESAURUSTERM shell hard shell"), (Records{10}));
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

// The subject headings are searched by their words with IN as well as by
// the thesaurus: "python IN DE" finds the packages whose DE shows "python
// (implemented-in)". The term screen's key form of a heading still finds
// the heading alone.
TEST_F(SampleTest, SubjectHeadingsAreSearchedByTheirWordsWithIn) {
    const std::pair<const char*, Records> cases[] = {
        {"shell IN DE", {9, 10}},    // shell (interface), shell (hard shell)
        {"compiler IN DE", {2, 5}},  // compiler/program, compiler/documentation
        {"hard shell IN DE", {10}},  // a phrase of a heading's words
        {"shells IN DE", {9}},       // the section's heading
        {"bash IN DE", {}},          // in the title, not among the headings
    };
    for (const auto& [statement, records] : cases)
        EXPECT_EQ(Search(statement), records) << statement;
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

// A thesaurus search lights every heading it found, whole: the index holds a
// heading with its subheading as one word, posted at the heading's first word.
TEST_F(SampleTest, ThesaurusHitLightsTheWholeHeading) {
    struct Case {
        const char* statement;
        u32 record;
        const char* lit;  // the subject headings, hits as [..]
    } cases[] = {
        {"THESAURUSTERM shell hard shell", 10,
         "unknown (section)/program; [shell (hard shell)/program]"},
        {"EXP computer program", 2,
         "devel (section)/program; compiler (devel)/program; program (role)/program; "
         "[compiler/program]"},
        {"compiler/documentation", 5, "doc (section)/documentation; [compiler/documentation]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(LitHeadings(c.statement, c.record), c.lit);
    }
}

TEST_F(SampleTest, TableOfContentsAndGuide) {
    TOCObject_t* toc = db_->toc;
    toc->Activate(toc);
    TOCData_t e{};
    ASSERT_EQ(toc->LocateRecord(toc, nullptr, 9, nullptr, &e), 1);
    EXPECT_STREQ(e.title, "bash");
    EXPECT_EQ(e.record, 9);
    ASSERT_EQ(toc->Up(toc, &e), 1);
    EXPECT_STREQ(e.title, "shells (1)");
    toc->DeActivate(toc);

    FieldTableObject_t* table = db_->fieldTable;
    table->Activate(table);
    PipeObject_t* pipe = table->pipe;
    pipe->Activate(pipe);
    ASSERT_EQ(table->Lookup(table, "PY", 0), 1u);
    table->Skipto(table, 0);
    EXPECT_NE(kvtest::PipeText(pipe).find("0.5+git20201231 gives 2020"), std::string::npos);
    pipe->DeActivate(pipe);
    table->DeActivate(table);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

}  // namespace sample_test
