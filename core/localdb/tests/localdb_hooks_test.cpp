// What a local database lends to the modules that reach it through hooks:
// the group access (a single database is its own only member), the client
// transformations and handle items released with the database, the field
// help pipe, and the find parser's view of its fields and stopwords.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/localfields.h"
#include "core/dbfiles/structidx.h"
#include "core/dfapi/dfapi.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/remote/oldsearch.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/trie.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"
#include "core/search/findparse.h"
#include "core/search/searchcache.h"
#include "core/search/srchhist.h"
#include "tools/testsupport/fixtures.h"
#include "tools/volbuild/volbuild.h"

namespace {

namespace fs = std::filesystem;

class LocalDbHooksTest : public kvtest::VolumeTest {
  protected:
    void TearDown() override {
        for (UIParserObject_t* p : parsers_) {
            FindParserDestroy(p);
            mmFree(p);
        }
        parsers_.clear();
        VolumeTest::TearDown();
    }

    // MINI with a field set KW (the title and the abstract) and two
    // structure indexes: SEC (the abstract) and PAR (the title).
    void BuildKeywordMini() {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec({});
        spec.fieldSets = {{"KW", "Keywords", {"TI", "AB"}}};
        volbuild::StructureDef sec;
        sec.name = "SEC";
        sec.longName = "Sections";
        sec.elements = "AB";
        volbuild::StructureDef par;
        par.name = "PAR";
        par.elements = "TI";
        spec.structures = {sec, par};
        BuildSpec(spec, "MINI1");
    }

    UIParserObject_t* Parser(VirtualDatabase_t* db, int subSearches = 0) {
        FindParserDatabase seam;
        LocalDatabaseFillParserSeam(db, &seam);
        UIParserObject_t* p = UIFindParserCreate(&seam, subSearches, 1);
        FindParserActivate(p);
        parsers_.push_back(p);
        return p;
    }

    // The engine forms of every element, or "error N".
    static std::string Run(UIParserObject_t* p, const std::string& text) {
        UIParserError_t e{};
        if (!FindParserParse(p, text.c_str(), &e))
            return "error " + std::to_string(e.code);
        std::string out;
        for (u32 i = 0; i < FindParserCountSearchElements(p); ++i) {
            UIParserResult_t r{};
            FindParserSkiptoElement(p, i, &r);
            if (!out.empty())
                out += " ; ";
            out += static_cast<const char*>(r.engineForm);
            mmFree(r.statement);
            mmFree(r.engineForm);
        }
        return out;
    }

    std::vector<UIParserObject_t*> parsers_;
};

u32 gReleased = 0;
void CountRelease(uptr) {
    ++gReleased;
}

// A single database is its own only member for every module that walks
// members through the installed access; the access goes with the reset.
TEST_F(LocalDbHooksTest, GroupAccessAnswersTheDatabaseItself) {
    BuildKeywordMini();
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    const DatabaseGroupAccess* access = DatabaseGroupAccessGet();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->memberCount, LocalDatabaseGroupAccess()->memberCount);
    access->activate(db);
    EXPECT_EQ(access->memberCount(db), 1u);
    EXPECT_EQ(access->member(db, 0), db);
    EXPECT_EQ(access->member(db, 1), nullptr);
    EXPECT_EQ(access->fieldTable(db), db->fieldTable);
    EXPECT_EQ(access->configuration(db), db->config);
    EXPECT_NE(db->config, nullptr);
    access->deactivate(db);
    EXPECT_EQ(db->activations, 0u);

    // The client transformations reach the one member.
    EXPECT_EQ(VDBSetCurrentCharset(db, "WIN"), 1u);
    EXPECT_EQ(VDBSetClientTransformation(db, "WIN", "ISO", "'a'='b'"), 1u);
    db->Activate(db);
    ConfigStoreItem(db->config, CFG_C00_ALL, "ISO", 4);
    mmHandle text = ClientTransformString(db->config, "cat");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(text), "cbt");
    mmFree(text);
    db->DeActivate(db);

    // The field help pipe reads nothing: MINI has no guide.
    db->Activate(db);
    FieldTableObject_t* table = db->fieldTable;
    table->Activate(table);
    ASSERT_EQ(table->Lookup(table, "TI", 0), 1u);
    ASSERT_NE(table->Skipto(table, 0), nullptr);
    PipeObject_t* pipe = table->pipe;
    ASSERT_NE(pipe, nullptr);
    pipe->Activate(pipe);
    char buffer[16];
    EXPECT_EQ(pipe->Read(pipe, 0, buffer, sizeof buffer), 0u);
    pipe->DeActivate(pipe);
    table->DeActivate(table);
    db->DeActivate(db);

    // An access installed before the database stays; ours goes with the reset.
    Close(db);
    DatabaseGroupAccess other = *LocalDatabaseGroupAccess();
    other.memberCount = [](VirtualDatabase_t*) { return 0u; };
    DatabaseGroupAccessSet(&other);
    LocalDatabaseResetForTests();
    EXPECT_NE(DatabaseGroupAccessGet(), nullptr);
    DatabaseGroupAccessSet(LocalDatabaseGroupAccess());
    LocalDatabaseResetForTests();
    EXPECT_EQ(DatabaseGroupAccessGet(), nullptr);
}

// Everything the database's configuration holds by handle goes with it:
// structure-index records (also a derived path), every client
// transformation (also those the clearing keeps), and items other modules
// stored with a release function. Run with LeakSanitizer to see the
// structure-index records freed.
TEST_F(LocalDbHooksTest, ClosingReleasesEveryHandleItem) {
    BuildKeywordMini();
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    ConfigObject_t* config = db->config;
    EXPECT_EQ(HandleRegCount(config, ":SI."), 2u);
    int status = -1;
    StructureIndex_t* path = SILookupStructureIndex(config, "SEC.PAR", db, &status);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(SIGetElements(path), "@@AB:MI.@@TI:MI");
    EXPECT_EQ(HandleRegCount(config, ":SI."), 3u);

    EXPECT_EQ(VDBSetClientTransformation(db, "WIN", "ISO", "'a'='b'"), 1u);
    EXPECT_EQ(VDBSetClientTransformation(db, "d110", "ISO", "'c'='d'"), 1u);
    auto* cleared = reinterpret_cast<Trie*>(HandleRegGet(config, "ct.WIN.ISO"));
    auto* kept = reinterpret_cast<Trie*>(HandleRegGet(config, "ct.d110.ISO"));
    ASSERT_NE(cleared, nullptr);
    ASSERT_NE(kept, nullptr);
    TrieAddRef(cleared);  // the test's own holds, to watch the database's go
    TrieAddRef(kept);
    EXPECT_EQ(TrieRefCount(cleared), 2u);
    gReleased = 0;
    ASSERT_EQ(HandleRegStore(config, "XT.OTHER", 7, CountRelease), 1);

    // Destroyed while still active: no cached pointer survives.
    db->Destroy(db);
    EXPECT_EQ(db->config, nullptr);
    EXPECT_EQ(db->fieldTable, nullptr);
    EXPECT_EQ(db->activations, 0u);
    open_.clear();
    mmFree(db);

    EXPECT_EQ(TrieRefCount(cleared), 1u);
    EXPECT_EQ(TrieRefCount(kept), 1u);
    EXPECT_EQ(gReleased, 1u);
    TrieDestroy(cleared);
    TrieDestroy(kept);
}

// The find parser over MINI: its fields, its stopwords, its structure
// indexes, and a thesaurus that knows nothing.
TEST_F(LocalDbHooksTest, FindParserSeesFieldsAndStopwords) {
    BuildKeywordMini();
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    SrchHistInitialize();
    UIParserObject_t* p = Parser(db);
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"heart IN TI", "IN(\"heart\",\"TI\")"},
        {"lung IN ab", "IN(\"lung\",\"ab\")"},
        {"heart IN TI,AB", "IN(\"heart\",\"TI\",\"AB\")"},
        {"heart IN KW", "IN(\"heart\",\"TI\",\"AB\")"},
        {"heart IN XX", "error 9"},
        {"heart IN TI AB", "error 8"},
        {"heart IN SEC", "IN(\"heart\",\"@@AB:MI\")"},
        {"heart IN SEC.PAR", "IN(\"heart\",\"@@AB:MI.@@TI:MI\")"},
        {"TI = heart", "IN(\"heart\",\"TI\")"},
        {"TI > heart", "error 18"},
        {"heart AND lung", "AND(\"heart\",\"lung\")"},
        {"the AND heart", "error 24"},
        {"heart NEAR of", "error 24"},
        {"of the", "error 24"},
        {"the", "\"the\""},
        {"cancer of lung", "PHRASE(\"cancer of lung\")"},
        {"THESAURUSTERM heart", "PHRASE(\"THESAURUSTERM heart\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(p, c.text), c.expected) << c.text;

    // The seam itself: single names only; a field set answers its members.
    FindParserDatabase seam;
    LocalDatabaseFillParserSeam(db, &seam);
    FindParserField f{};
    EXPECT_EQ(seam.lookupField(seam.context, "", &f), 0);
    EXPECT_EQ(seam.lookupField(seam.context, "TI AB", &f), 0);
    EXPECT_EQ(seam.lookupField(seam.context, "TI,AB", &f), 0);
    ASSERT_EQ(seam.lookupField(seam.context, "kw", &f), 1);
    EXPECT_EQ(f.type, 2u);
    EXPECT_STREQ(f.members, "TI,AB");
    ASSERT_EQ(seam.lookupField(seam.context, "TI", &f), 1);
    EXPECT_EQ(f.type, 0u);
    EXPECT_NE(f.flags & FP_FIELD_IN, 0u);
    int status = -1;
    EXPECT_STREQ(seam.lookupStructureIndex(seam.context, "sec", &status), "@@AB:MI");
    EXPECT_EQ(seam.lookupStructureIndex(seam.context, "SEC:XX", &status), nullptr);
    EXPECT_EQ(status, FP_STRUCTURE_UNKNOWN);
    // A database without thesaurus files knows no term.
    char preferred[64] = "x";
    EXPECT_EQ(seam.thesaurusLookup(seam.context, "heart", preferred, sizeof preferred), 0);
    EXPECT_EQ(seam.thesaurusCountTrees(seam.context, "heart"), 0u);
    char name[32] = "", shortForm[32] = "";
    EXPECT_EQ(seam.lookupSubheading(seam.context, "ALL", FP_SUBHEAD_ALL, FP_SUBHEAD_AFTER_TERM,
                                    name, sizeof name, shortForm, sizeof shortForm),
              0);

    // A parser over a database that claims a thesaurus finds no term in it.
    db->Activate(db);
    ConfigStoreItem(db->config, CFG_BANG01_THESAURUS, "1", 2);
    db->DeActivate(db);
    UIParserObject_t* thesaurus = Parser(db);
    EXPECT_EQ(Run(thesaurus, "THESAURUSTERM heart"), "error 21");
    EXPECT_EQ(Run(thesaurus, "heart IN TI"), "IN(\"heart\",\"TI\")");
    FindParserDeActivate(thesaurus);
    FindParserDeActivate(p);
    EXPECT_EQ(db->activations, 0u);
}

// The rewriting for older servers counts stopwords out of a phrase's
// distances.
TEST_F(LocalDbHooksTest, OldServerRewriteTakesTheStopwords) {
    BuildKeywordMini();
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    KRTStopwords stopwords{};
    LocalDatabaseFillKRTStopwords(db, &stopwords);
    ASSERT_NE(stopwords.isStopword, nullptr);
    EXPECT_NE(stopwords.isStopword(stopwords.context, "OF"), 0);
    EXPECT_EQ(stopwords.isStopword(stopwords.context, "LUNG"), 0);
    EXPECT_EQ(stopwords.isStopword(stopwords.context, "O"), 0);
    const std::string form = "PHRASE(\"cancer of lung\")";
    mmHandle with = KRTNormalizeSearch(form.c_str(), static_cast<u32>(form.size()), &stopwords);
    ASSERT_NE(with, nullptr);
    EXPECT_STREQ(static_cast<const char*>(with), "WNEAR(1,\"CANCER\",\"OF\",\"LUNG\")");
    mmFree(with);
    EXPECT_EQ(db->activations, 0u);
}

}  // namespace
