// The components of the thesaurus over the THES volume: term detail, term
// trees with their scroller, the permuted index, the subheading table with
// its note pipe, the explosion of terms and IsTerm.
#include <gtest/gtest.h>

#include "core/dbfiles/permuted.h"
#include "core/dbfiles/subhead.h"
#include "core/dbfiles/termdetail.h"
#include "core/dbfiles/termtree.h"
#include "core/dbfiles/tests/thes_test_support.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/sarray.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class ThesCompTest : public thestest::ThesTest {
  protected:
    // Opens THES (built with the options) and activates its thesaurus.
    ThesaurusObject_t* OpenThes(const volbuild::ThesOptions& opt = {}) {
        BuildThes(opt);
        db_ = Open("THES");
        EXPECT_NE(db_, nullptr) << LastErrorMsg();
        if (!db_)
            return nullptr;
        db_->Activate(db_);
        th_ = db_->thesaurus;
        th_->Activate(th_);
        return th_;
    }
    void TearDown() override {
        if (th_)
            th_->DeActivate(th_);
        if (db_)
            db_->DeActivate(db_);
        th_ = nullptr;
        db_ = nullptr;
        ThesTest::TearDown();
    }

    // The walk of the tree from the entry given, by Next.
    static Strings WalkNext(TreeObject_t* tree) {
        Strings out;
        TreeEntry_t e{};
        for (int i = 0; i < 20 && tree->Next(tree, &e); ++i)
            out.push_back(e.treeNumber);
        return out;
    }

    // The explosion of a term set item, as the thesaurus dictionary gets it.
    Strings Explode(const char* text, int* marked = nullptr) {
        SArray_t out;
        SArrayPtrCreate(&out);
        const int m = TermNarrowersStringCreate(text, &out, th_);
        if (marked)
            *marked = m;
        Strings terms;
        SArrayActivate(&out);
        for (u32 i = 0; i < SArrayGetSize(&out); ++i)
            terms.push_back(SArrayOf(&out, i) ? SArrayOf(&out, i) : "(null)");
        SArrayDeActivate(&out);
        SArrayDestroy(&out);
        return terms;
    }

    VirtualDatabase_t* db_ = nullptr;
    ThesaurusObject_t* th_ = nullptr;
};

TEST_F(ThesCompTest, TermDetailOfLungTumours) {
    ASSERT_NE(OpenThes(), nullptr);
    TermDetailObject_t* td = th_->termDetail;
    ASSERT_NE(td, nullptr);
    char text[TD_TEXT_SIZE], label[TD_TEXT_SIZE];
    ASSERT_EQ(td->Lookup(td, nullptr, "lung tumours", text), 1);
    EXPECT_STREQ(text, "Lung Tumours");
    EXPECT_EQ(td->CountTree(td), 2u);
    EXPECT_EQ(td->SetTree(td, 1, text, label), std::strlen("Tree 2 of 2"));
    EXPECT_STREQ(text, "C10.300.540");
    EXPECT_STREQ(label, "Tree 2 of 2");
    ASSERT_EQ(td->CountBroaders(td, nullptr), 1u);
    EXPECT_EQ(td->GetBroaders(td, 0, text), 0u);
    EXPECT_STREQ(text, "Lung Diseases");
    EXPECT_EQ(td->GetBroaders(td, 1, text), 1u);  // out of range: the count
    EXPECT_EQ(td->CountNarrowers(td, nullptr), 0u);
    EXPECT_EQ(td->SetTree(td, 0, text, nullptr), 0u);
    ASSERT_EQ(td->CountBroaders(td, nullptr), 1u);
    td->GetBroaders(td, 0, text);
    EXPECT_STREQ(text, "Tumours by Organ");
    EXPECT_EQ(td->SetTree(td, 2, text, nullptr), 2u);

    // FX and SA merged and sorted; the label is FX's long name.
    ASSERT_EQ(td->CountRelateds(td, label), 2u);
    EXPECT_STREQ(label, "See Also");
    td->GetRelateds(td, 0, text);
    EXPECT_STREQ(text, "Lung Diseases");
    td->GetRelateds(td, 1, text);
    EXPECT_STREQ(text, "Smoking");

    // No "AQ": the subheadings valid for the trees (DT through C10.300.540).
    ASSERT_EQ(td->CountAllowableSubheading(td), 3u);
    Strings codes;
    for (u32 i = 0; i < 3; ++i) {
        char code[TD_CODE_SIZE] = "";
        td->GetAllowableSubheading(td, i, code);
        codes.push_back(code);
    }
    EXPECT_EQ(codes, (Strings{"DI", "DT", "PA"}));
    EXPECT_EQ(td->CountExplodableSubheading(td), 3u);

    // The scope note through the term text pipe.
    ASSERT_EQ(td->CountDescriptiveField(td), 1u);
    td->SetDescriptiveField(td, 0, label);
    EXPECT_STREQ(label, "Scope Note");
    EXPECT_EQ(thestest::Plain(thestest::PipeText(td->textPipe)),
              "Tumours of the lung. Also cancer of the lung.");

    // A term whose only tree is C04.588 has no DT.
    ASSERT_EQ(td->Lookup(td, nullptr, "Tumours by Organ", nullptr), 1);
    EXPECT_EQ(td->CountAllowableSubheading(td), 2u);

    // The entry term finds its preferred term; a key ending in "-" is found
    // without it; an unknown term twice.
    ASSERT_EQ(td->Lookup(td, nullptr, "LUNG CANCER", text), 1);
    EXPECT_STREQ(text, "Lung Tumours");
    EXPECT_EQ(td->Lookup(td, nullptr, "Heart Failure -", text), 1);
    EXPECT_STREQ(text, "Heart Failure");
    EXPECT_EQ(td->Lookup(td, nullptr, "hepatitis", text), 0);
    EXPECT_EQ(td->Lookup(td, nullptr, "hepatitis", text), 0);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(td->Lookup(td, nullptr, std::string(200, 'x').c_str(), text), 0);

    // A term without trees has all its narrower terms.
    ASSERT_EQ(td->Lookup(td, nullptr, "smoking", nullptr), 1);
    EXPECT_EQ(td->CountTree(td), 0u);
    ASSERT_EQ(td->CountNarrowers(td, label), 1u);
    td->GetNarrowers(td, 0, text);
    EXPECT_STREQ(text, "Pipe Smoking");
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

TEST_F(ThesCompTest, TreesWalkAndScroll) {
    ASSERT_NE(OpenThes(), nullptr);
    TreeObject_t* tree = th_->tree;
    ASSERT_NE(tree, nullptr);
    TreeEntry_t e{};
    ASSERT_EQ(tree->Lookup(tree, nullptr, "c10", &e), 1);
    EXPECT_STREQ(e.treeNumber, "C10");
    EXPECT_STREQ(e.term, "Organ Diseases");
    EXPECT_EQ(e.level, 0);
    EXPECT_EQ(WalkNext(tree),
              (Strings{"C10.228", "C10.228.140", "C10.300", "C10.300.540", "C10.400"}));
    EXPECT_EQ(tree->Next(tree, &e), 0);
    ASSERT_EQ(tree->Prev(tree, &e), 1);
    EXPECT_STREQ(e.treeNumber, "C10.400");
    EXPECT_EQ(e.level, 1);
    ASSERT_EQ(tree->Prev(tree, &e), 1);
    EXPECT_STREQ(e.treeNumber, "C10.300.540");
    EXPECT_STREQ(e.term, "Lung Tumours");
    EXPECT_EQ(tree->Curr(tree, &e), 3u);
    EXPECT_STREQ(e.treeNumber, "C10.300.540");
    ASSERT_NE(tree->scroller, nullptr);
    EXPECT_EQ(tree->scroller->Count(tree->scroller), 6u);
    EXPECT_EQ(tree->scroller->GetIndexCollating(tree->scroller, nullptr), 4);
    tree->scroller->Skipto(tree->scroller, 1);
    tree->Curr(tree, &e);
    EXPECT_STREQ(e.treeNumber, "C10.228");

    // First, Last; another tree rebuilds the window.
    ASSERT_EQ(tree->First(tree, &e), 1);
    EXPECT_STREQ(e.treeNumber, "C10");
    EXPECT_EQ(tree->Last(tree, &e), 1);
    EXPECT_STREQ(e.treeNumber, "C10.400");
    ASSERT_EQ(tree->Lookup(tree, nullptr, "C04.588", &e), 1);
    EXPECT_STREQ(e.term, "Tumours by Organ");
    EXPECT_EQ(tree->scroller->Count(tree->scroller), 3u);
    EXPECT_EQ(tree->Lookup(tree, nullptr, "C04.999", &e), 0);
    ASSERT_EQ(tree->Prev(tree, &e), 1);  // a failed lookup stands past the end
    EXPECT_STREQ(e.treeNumber, "C04.588.894");

    // Curr after DeActivate and Activate: nothing until the next Lookup.
    th_->DeActivate(th_);
    th_->Activate(th_);
    tree = th_->tree;
    EXPECT_EQ(tree->Curr(tree, &e), 0u);
    EXPECT_EQ(e.treeNumber[0], 0);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

TEST_F(ThesCompTest, PermutedWordsAndTheirTerms) {
    ASSERT_NE(OpenThes(), nullptr);
    PermutedObject_t* pm = th_->permuted;
    ASSERT_NE(pm, nullptr);
    u32 count = 0;
    PermutedEntry_t e{};
    EXPECT_EQ(pm->GetWord(pm, &count), nullptr);
    pm->Next(pm);  // never positioned: nothing happens
    EXPECT_EQ(pm->GetWord(pm, &count), nullptr);
    pm->Lookup(pm, "cancer");
    ASSERT_STREQ(pm->GetWord(pm, &count), "CANCER");
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(pm->GetEntry(pm, 0, &e), 0);
    EXPECT_STREQ(e.term, "Lung Cancer");
    EXPECT_STREQ(e.crossReference, "Lung Tumours");
    EXPECT_STREQ(e.database, "THES");

    pm->Lookup(pm, "TUMOURS");
    ASSERT_STREQ(pm->GetWord(pm, &count), "TUMOURS");
    ASSERT_EQ(count, 3u);
    Strings terms;
    for (i32 i = 2; i >= 0; --i) {  // backwards: the back links
        EXPECT_EQ(pm->GetEntry(pm, i, &e), i);
        terms.insert(terms.begin(), e.term);
        EXPECT_EQ(e.crossReference[0], 0);
    }
    EXPECT_EQ(terms, (Strings{"Lung Tumours", "Tumours", "Tumours by Organ"}));
    EXPECT_EQ(pm->Locate(pm, "tumours b"), 2);
    EXPECT_EQ(pm->Locate(pm, "a"), 0);
    EXPECT_EQ(pm->Locate(pm, "zzz"), 2);
    std::memset(&e, 'x', sizeof e);
    EXPECT_EQ(pm->GetEntry(pm, 3, &e), -1);  // outside the word: cleared
    EXPECT_EQ(e.term[0], 0);

    // After the last word: the last word; Next past it, Prev back onto it.
    pm->Lookup(pm, "ZZZZ");
    const std::string last = pm->GetWord(pm, nullptr);
    pm->Next(pm);
    EXPECT_EQ(pm->GetWord(pm, nullptr), nullptr);
    pm->Next(pm);
    pm->Prev(pm);
    EXPECT_EQ(pm->GetWord(pm, nullptr), last);
    pm->First(pm);
    EXPECT_STREQ(pm->GetWord(pm, nullptr), "BY");
    EXPECT_EQ(pm->CountKeys(pm, 2, 2), 0);

    // A small index is shown whole.
    ASSERT_NE(pm->scroller, nullptr);
    const u32 words = static_cast<u32>(pm->CountKeys(pm, 1, 2));
    EXPECT_EQ(pm->scroller->Count(pm->scroller), words);
    pm->scroller->Skipto(pm->scroller, 0);
    EXPECT_STREQ(pm->GetWord(pm, nullptr), "BY");
    EXPECT_EQ(pm->scroller->SetRange(pm->scroller, 3), 100);
    EXPECT_EQ(pm->scroller->Count(pm->scroller), 3u);  // samples, the last word among them
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

TEST_F(ThesCompTest, SubheadingsWalkAndNotes) {
    WriteHelpPair("mesh.hlp", "mesh.doc",
                  {{"di", "Not this one: DI has a note record."}, {"PA ", "Structural changes."}});
    ASSERT_NE(OpenThes(), nullptr);
    SubheadingObject_t* sh = th_->subheadings;
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(ConfigGetNumericValue(db_->config, CFG_D08_SUBHEADING_GROUPS, -1), 1);
    SubheadResult_t r{};
    ASSERT_EQ(sh->Lookup(sh, nullptr, "*AT", &r), 1);
    EXPECT_STREQ(r.code, "*AT");
    EXPECT_STREQ(r.name, "ALL SUBHEADINGS");
    Strings walk;
    while (sh->Next(sh, &r))
        walk.push_back(r.code);
    EXPECT_EQ(walk, (Strings{"*NT", "DI", "DT", "PA"}));
    ASSERT_EQ(sh->Lookup(sh, nullptr, "dT", &r), 1);
    EXPECT_STREQ(r.name, "DRUG THERAPY");
    EXPECT_STREQ(r.normalized, "DRUG-THERAPY");
    EXPECT_EQ(r.flags, SUBHEAD_REAL | SUBHEAD_TOPICAL);
    EXPECT_EQ(sh->Next(sh, &r), 0);
    EXPECT_EQ(sh->Lookup(sh, nullptr, "XX", &r), 0);
    ASSERT_EQ(sh->LookupNormalized(sh, nullptr, "drug-therapy", &r), 1);
    EXPECT_STREQ(r.code, "DT");
    EXPECT_EQ(sh->LookupNormalized(sh, nullptr, std::string(50, 'a').c_str(), &r), 0);
    ASSERT_EQ(sh->Lookup(sh, nullptr, "\\1", &r), 1);  // by load index: the second record
    EXPECT_STREQ(r.code, "*NT");
    // The whole table: the item the lookup hands out is not handed out again.
    walk.clear();
    for (int more = sh->Lookup(sh, nullptr, nullptr, &r); more; more = sh->Next(sh, &r))
        walk.push_back(r.code);
    EXPECT_EQ(walk, (Strings{"*AT", "*NT", "DI", "DT", "PA"}));

    // The note of a subheading with a note record; one without reads the
    // topic of the help files titled by its code; none there: nothing.
    ASSERT_EQ(sh->Lookup(sh, nullptr, "DT", &r), 1);
    EXPECT_EQ(thestest::Plain(thestest::PipeText(sh->notePipe)), "Treatment with drugs.");
    ASSERT_EQ(sh->Lookup(sh, nullptr, "DI", &r), 1);
    EXPECT_EQ(thestest::Plain(thestest::PipeText(sh->notePipe)), "How a disease is recognised.");
    ASSERT_EQ(sh->Lookup(sh, nullptr, "PA", &r), 1);
    EXPECT_EQ(thestest::Plain(thestest::PipeText(sh->notePipe)), "Structural changes.");
    ASSERT_EQ(sh->Lookup(sh, nullptr, "*NT", &r), 1);
    EXPECT_EQ(thestest::PipeText(sh->notePipe), "");

    // Valid for tree numbers: DT with the allowed prefix C and the excluded
    // prefix C04.
    SArray_t trees;
    SArrayPtrCreate(&trees);
    SArrayActivate(&trees);
    SArraySet(&trees, 0, "C10.228");
    mmHandle codes = nullptr;
    EXPECT_EQ(LocalSubheadingGetValid(sh, &trees, &codes), 3u);
    EXPECT_STREQ(static_cast<const char*>(codes), "DIDTPA");
    mmFree(codes);
    SArraySet(&trees, 0, "C04.588");
    EXPECT_EQ(LocalSubheadingGetValid(sh, &trees, &codes), 2u);
    EXPECT_STREQ(static_cast<const char*>(codes), "DIPA");
    mmFree(codes);
    SArraySet(&trees, 0, "D01");
    EXPECT_EQ(LocalSubheadingGetValid(sh, &trees, &codes), 0u);
    EXPECT_EQ(codes, nullptr);
    SArrayDeActivate(&trees);
    SArrayDestroy(&trees);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

TEST_F(ThesCompTest, AgeSubheadingsMakeTwoGroups) {
    volbuild::ThesOptions opt;
    opt.ageSubheading = true;
    ASSERT_NE(OpenThes(opt), nullptr);
    EXPECT_EQ(ConfigGetNumericValue(db_->config, CFG_D08_SUBHEADING_GROUPS, -1), 2);
    EXPECT_EQ(ConfigGetItemLength(db_->config, CFG_D47_SUBHEADING_GROUPS), 78u);
    SubheadingObject_t* sh = th_->subheadings;
    SubheadResult_t r{};
    Strings walk;
    ASSERT_EQ(sh->Lookup(sh, nullptr, "*AA", &r), 1);
    while (sh->Next(sh, &r))
        walk.push_back(r.code);
    EXPECT_EQ(walk, (Strings{"*NA", "AD"}));
    walk.clear();
    ASSERT_EQ(sh->Lookup(sh, nullptr, "*AT", &r), 1);
    while (sh->Next(sh, &r))
        walk.push_back(r.code);
    EXPECT_EQ(walk, (Strings{"*NT", "AD", "DI", "DT", "PA"}));
    ASSERT_EQ(sh->Lookup(sh, nullptr, "*NA", &r), 1);
    EXPECT_EQ(r.flags, SUBHEAD_NONE | SUBHEAD_AGE);
    EXPECT_STREQ(r.name, "WITHOUT SUBHEADINGS");
}

// Explosions by term and by tree number, and IsTerm with the "@" entries
// (suffix "ALL", "ALL-ALL" with age subheadings).
TEST_F(ThesCompTest, ExplosionsAndIsTerm) {
    volbuild::ThesOptions noEntries;
    noEntries.explodedEntries = false;
    ASSERT_NE(OpenThes(noEntries), nullptr);
    int marked = -1;
    EXPECT_EQ(Explode("*tumours", &marked),
              (Strings{"LUNG-TUMOURS", "TUMOURS-", "TUMOURS-BY-ORGAN"}));
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(Explode("*lung tumours"), (Strings{"LUNG-TUMOURS"}));
    EXPECT_EQ(Explode("#C10.300"), (Strings{"LUNG-DISEASES", "LUNG-TUMOURS"}));
    EXPECT_EQ(Explode("*smoking"), (Strings{"PIPE-SMOKING", "SMOKING-"}));
    EXPECT_EQ(Explode("lung cancer"), (Strings{"LUNG-TUMOURS"}));
    EXPECT_EQ(Explode("*hepatitis"), (Strings{"HEPATITIS-"}));
    EXPECT_EQ(Explode("#C99"), Strings{});
    EXPECT_EQ(th_->IsTerm(th_, "Heart Diseases"), 0);  // no "@" entry: off for good
    th_->DeActivate(th_);
    db_->DeActivate(db_);
    th_ = nullptr;
    db_ = nullptr;
    CloseAll();
    list_->Destroy(list_);
    mmFree(list_);
    list_ = nullptr;
    std::filesystem::remove_all(Volume("THES1"));

    for (bool age : {false, true}) {
        SCOPED_TRACE(age ? "D08 2" : "D08 1");
        volbuild::ThesOptions opt;
        opt.ageSubheading = age;
        ASSERT_NE(OpenThes(opt), nullptr);
        EXPECT_EQ(Explode("*heart diseases", &marked), (Strings{"@HEART-DISEASES"}));
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(th_->matched, 1u);
        EXPECT_STREQ(th_->matchedKey, age ? "@HEART-DISEASES-ALL-ALL" : "@HEART-DISEASES-ALL");
        EXPECT_EQ(Explode("#C04", &marked), (Strings{"@TUMOURS-"}));
        EXPECT_STREQ(th_->matchedKey, age ? "@TUMOURS-ALL-ALL" : "@TUMOURS-ALL");
        // A subheading asked for: no precomputed entry.
        std::strcpy(th_->subheadingText, "DRUG THERAPY");
        EXPECT_EQ(th_->IsTerm(th_, "Lung Tumours"), 0);
        // No subheading: the entry of the items without one.
        std::strcpy(th_->subheadingText, "WITHOUT SUBHEADINGS");
        th_->matched = 0;
        EXPECT_EQ(th_->IsTerm(th_, "Heart Diseases"), 1);
        EXPECT_STREQ(th_->matchedKey, "@HEART-DISEASES");
        th_->subheadingText[0] = 0;
        th_->DeActivate(th_);
        db_->DeActivate(db_);
        th_ = nullptr;
        db_ = nullptr;
        CloseAll();
        list_->Destroy(list_);
        mmFree(list_);
        list_ = nullptr;
        std::filesystem::remove_all(Volume("THES1"));
    }

    // Without subheadings ("D08" 0) the entry is the heading's own.
    volbuild::VolumeSpec v = volbuild::ThesVolume();
    v.thesaurus.subheadings.clear();
    for (auto& record : v.databases[0].records)
        for (auto& [field, value] : record.values)
            if (field == "MH")
                value = value.substr(0, value.find('/'));
    Build(v);
    db_ = Open("THES");
    ASSERT_NE(db_, nullptr) << LastErrorMsg();
    db_->Activate(db_);
    th_ = db_->thesaurus;
    th_->Activate(th_);
    EXPECT_EQ(ConfigGetNumericValue(db_->config, CFG_D08_SUBHEADING_GROUPS, -1), 0);
    EXPECT_EQ(Explode("*heart diseases", &marked), (Strings{"@HEART-DISEASES"}));
    EXPECT_STREQ(th_->matchedKey, "@HEART-DISEASES");
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

}  // namespace

namespace {

// A MINI database with its own code over a thesaurus of the test's own.
volbuild::VolumeSpec CustomVolume(const std::string& code, const volbuild::ThesaurusSpec& t) {
    volbuild::VolumeSpec v;
    v.label = code + "1";
    volbuild::DatabaseSpec db = volbuild::MiniSpec();
    db.code = code;
    v.databases.push_back(db);
    v.hasThesaurus = true;
    v.thesaurus = t;
    return v;
}

// A copy of the database's configuration without one item.
mmHandle ConfigWithout(ConfigObject_t* config, const char* tag) {
    auto* copy = static_cast<ConfigObject_t*>(ConfigCreate());
    ConfigActivate(copy);
    const void* value = nullptr;
    u32 length = 0;
    for (const char* t = ConfigFirstItem(config, &value, &length); t;
         t = ConfigNextItem(config, &value, &length))
        if (std::strcmp(t, tag) != 0)
            ConfigStoreItem(copy, t, value, length);
    ConfigDeActivate(copy);
    return copy;
}

void Free(mmHandle config) {
    ConfigDestroy(static_cast<ConfigObject_t*>(config));
    mmFree(config);
}

// A required file setting that is missing fails the component with an
// error naming the tag (the thesaurus then lacks that component).
TEST_F(ThesCompTest, MissingSettingsNameTheirTag) {
    ASSERT_NE(OpenThes(), nullptr);
    struct Case {
        const char* tag;
        mmHandle (*create)(ConfigObject_t*);
    } cases[] = {{CFG_37_THESAURUS_HEADINGS, LocalTermDetailCreate},
                 {CFG_33_THESAURUS_FIELD_TABLE, LocalTermDetailCreate},
                 {CFG_39_TREE_TEXTS, LocalTreeCreate},
                 {CFG_36_PERMUTED_TERMS, LocalPermutedCreate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        mmHandle config = ConfigWithout(db_->config, c.tag);
        ErrorResetForTests();  // a code met again keeps its first text
        EXPECT_EQ(c.create(static_cast<ConfigObject_t*>(config)), nullptr);
        EXPECT_EQ(LastErrorCode(), 0x0113u);
        EXPECT_NE(std::string(LastErrorMsg()).find(c.tag), std::string::npos) << LastErrorMsg();
        ClearError();
        Free(config);
    }
}

// The tree label template is filled in our own code: two numbers, every
// other conversion copied as text.
TEST(TermDetailLabel, FillsTwoNumbersOnly) {
    struct Case {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"Tree %d of %d", "Tree 2 of 3"},
        {"%s%n%x %d%% %lu %d", "%s%n%x 2% 3 %d"},
        {"%i/%ld", "2/3"},
        {"no numbers", "no numbers"},
        {"100%", "100%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[TD_TEXT_SIZE];
        EXPECT_EQ(TermDetailFillLabel(out, c.templ, 2, 3), std::strlen(c.expected)) << c.templ;
        EXPECT_STREQ(out, c.expected);
    }
    char out[TD_TEXT_SIZE];
    EXPECT_EQ(TermDetailFillLabel(out, std::string(300, 'x').c_str(), 1, 2), TD_TEXT_SIZE - 1);
}

// Files that claim more than they hold: records, offsets and lengths are
// checked against the files; a damaged file is an error naming it.
TEST_F(ThesCompTest, DamagedFilesNameThemselves) {
    volbuild::ThesaurusSpec t = volbuild::ThesThesaurus();
    t.treeLabel = "Level %s: %d of %d%n";
    // Tree numbers longer than an entry holds (a long key shares its first
    // bytes with the key before it).
    volbuild::ThesaurusTerm deeper;
    deeper.heading = "Deeper";
    deeper.trees = {"C10.400." + std::string(82, '1')};
    t.terms.push_back(deeper);
    volbuild::ThesaurusTerm deep;
    deep.heading = "Deep";
    deep.trees = {"C10.400." + std::string(100, '1')};
    t.terms.push_back(deep);
    Build(CustomVolume("CUST", t));
    VirtualDatabase_t* db = Open("CUST");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    TreeEntry_t e{};
    ASSERT_EQ(th->tree->Lookup(th->tree, nullptr, "C10.400", &e), 1);
    ASSERT_EQ(th->tree->Next(th->tree, &e), 1);
    EXPECT_EQ(std::strlen(e.treeNumber), TREE_NUMBER_SIZE - 1u);
    EXPECT_STREQ(e.term, "Deeper");
    ASSERT_EQ(th->tree->Next(th->tree, &e), 1);
    EXPECT_EQ(std::strlen(e.treeNumber), TREE_NUMBER_SIZE - 1u);
    EXPECT_STREQ(e.term, "Deep");
    EXPECT_EQ(e.level, 2);
    char tree[TD_TEXT_SIZE], label[TD_TEXT_SIZE];
    TermDetailObject_t* td = th->termDetail;
    ASSERT_EQ(td->Lookup(td, nullptr, "lung tumours", nullptr), 1);
    td->SetTree(td, 0, tree, label);
    EXPECT_STREQ(label, "Level %s: 1 of 2%n");
    th->DeActivate(th);
    db->DeActivate(db);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
    Close(db);

    // A tree text and a permuted record past the end of their files.
    const auto cut = [&](const char* name, size_t keep) {
        const fs::path path = Volume("CUST1") / name;
        fs::resize_file(path, keep);
    };
    cut("THES.TNT", 3);
    cut("THES.PTT", 40);
    ErrorResetForTests();
    db = Open("CUST");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    th = db->thesaurus;
    th->Activate(th);
    ASSERT_EQ(th->tree->Lookup(th->tree, nullptr, "C10.400", &e), 1);
    EXPECT_EQ(e.term[0], 0);
    EXPECT_EQ(LastErrorCode(), THES_ERR_DAMAGED);
    EXPECT_NE(std::string(LastErrorMsg()).find("THES.TNT"), std::string::npos) << LastErrorMsg();
    ErrorResetForTests();
    PermutedObject_t* pm = th->permuted;
    pm->Lookup(pm, "TUMOURS");
    PermutedEntry_t entry{};
    EXPECT_EQ(pm->GetEntry(pm, 0, &entry), -1);  // the word's first record is past the end
    EXPECT_EQ(LastErrorCode(), THES_ERR_DAMAGED);
    EXPECT_NE(std::string(LastErrorMsg()).find("THES.PTT"), std::string::npos) << LastErrorMsg();
    ErrorResetForTests();
    th->DeActivate(th);
    db->DeActivate(db);
    Close(db);

    // A subheading record past the end of .SBH: the database does not open.
    cut("THES.SBH", fs::file_size(Volume("CUST1") / "THES.SBH") - 2);
    EXPECT_EQ(Open("CUST"), nullptr);
    EXPECT_EQ(LastErrorCode(), THES_ERR_DAMAGED);
    EXPECT_NE(std::string(LastErrorMsg()).find("THES.SBH"), std::string::npos) << LastErrorMsg();
    ClearError();
}

// A version file shorter than its two words gives what it holds.
TEST_F(ThesCompTest, ShortVersionFile) {
    Build(CustomVolume("CUST", volbuild::ThesThesaurus()));
    volbuild::WriteFile((Volume("CUST1") / "THES.VER").string(), std::string("12"));
    VirtualDatabase_t* db = Open("CUST");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    EXPECT_STREQ(ConfigGetStringValue(db->config, CFG_D19_THESAURUS_VERSION, "-"), "12");
    EXPECT_STREQ(ConfigGetStringValue(db->config, CFG_D20_THESAURUS_FIELDS, "-"), "-");
    EXPECT_EQ(ConfigGetNumericValue(db->config, CFG_BANG01_THESAURUS, 0), 1);
    db->DeActivate(db);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

// Stepping back over a term record whose lengths add up to 256 or more,
// which the 8-bit back link cannot reach.
TEST_F(ThesCompTest, PermutedStepsBackOverLongRecords) {
    volbuild::ThesaurusSpec t;
    std::string longName = "Alpha";
    for (int i = 0; i < 64; ++i)
        longName += " bb";
    volbuild::ThesaurusTerm a;
    a.heading = longName;
    std::string entry = "Alpha z";
    for (int i = 0; i < 64; ++i)
        entry += " bb";
    a.entries = {entry};
    volbuild::ThesaurusTerm b;
    b.heading = "Alpha zeta";
    volbuild::ThesaurusTerm c;
    c.heading = "Alpha";  // a short first heading key (a long key never begins a page)
    t.terms = {c, a, b};
    Build(CustomVolume("LONG", t));
    VirtualDatabase_t* db = Open("LONG");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    PermutedObject_t* pm = th->permuted;
    pm->Lookup(pm, "ALPHA");
    u32 count = 0;
    ASSERT_STREQ(pm->GetWord(pm, &count), "ALPHA");
    ASSERT_EQ(count, 4u);
    PermutedEntry_t e{};
    const std::string expected[] = {"Alpha", longName.substr(0, 119), entry.substr(0, 119),
                                    "Alpha zeta"};
    for (i32 i : {3, 2, 1, 0, 3, 1, 2}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pm->GetEntry(pm, i, &e), i);
        EXPECT_EQ(e.term, expected[i]);
    }
    EXPECT_EQ(std::strlen(e.crossReference), 119u);  // the entry term's: cut
    EXPECT_EQ(pm->GetEntry(pm, -1, &e), -1);
    th->DeActivate(th);
    db->DeActivate(db);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

// A database of the nursing family: its all-subheadings entry, its "IN "
// subheadings of the age group, no note records for age subheadings.
TEST_F(ThesCompTest, NursingFamilySubheadings) {
    WriteHelpPair("mesh.hlp", "mesh.doc", {{"AG", "Not the nursing note."}});
    WriteHelpPair("nursing.hlp", "nursing.doc", {{"AG", "Aged 65 and over."}});
    volbuild::ThesaurusSpec t = volbuild::ThesThesaurus();
    t.subheadings.push_back({"IF", 2, "in infancy", "", "", ""});
    t.subheadings.push_back(
        {"AG", 3, "aged", "", "", "A note the nursing thesaurus keeps elsewhere."});
    Build(CustomVolume("NURS", t));
    VirtualDatabase_t* db = Open("NURS");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    EXPECT_EQ(ConfigGetNumericValue(db->config, CFG_D08_SUBHEADING_GROUPS, -1), 2);
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    SubheadingObject_t* sh = th->subheadings;
    SubheadResult_t r{};
    std::string allName;
    for (int more = sh->Lookup(sh, nullptr, nullptr, &r); more; more = sh->Next(sh, &r))
        if (std::strcmp(r.code, "*AT") == 0)
            allName = r.name;
    EXPECT_EQ(allName, "ALL TOPICAL SUBHEADINGS");
    ASSERT_EQ(sh->Lookup(sh, nullptr, "IF", &r), 1);
    EXPECT_EQ(r.flags, SUBHEAD_REAL | SUBHEAD_TOPICAL | SUBHEAD_AGE);
    ASSERT_EQ(sh->Lookup(sh, nullptr, "AG", &r), 1);  // no note record: its own help files
    EXPECT_EQ(thestest::Plain(thestest::PipeText(sh->notePipe)), "Aged 65 and over.");
    th->DeActivate(th);
    db->DeActivate(db);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

}  // namespace
