// The thesaurus end to end over the THES volume: statements parsed over the
// database, their term sets searched through the thesaurus dictionary, the
// records of the words it delivers; the configuration items the thesaurus
// stores; sharing between databases; the null thesaurus of a database
// without thesaurus files.
#include "core/dbfiles/thesaurus.h"

#include <gtest/gtest.h>

#include "core/dbfiles/tests/thes_test_support.h"
#include "core/search/findparse.h"
#include "core/search/srchhist.h"

namespace {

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
        SrchHistResetForTests();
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
        std::filesystem::remove_all(Volume("THES1"));
    }
}

}  // namespace
