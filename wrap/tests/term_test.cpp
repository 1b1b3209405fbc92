// Terms, trees and the permuted list over THES and MINI (no thesaurus).
//
// THES: Lung Tumours (entry term Lung Cancer) in trees C04.588.894 and
// C10.300.540, related Smoking and Lung Diseases, a scope note; C10 walks
// C10, C10.228, C10.228.140, C10.300, C10.300.540, C10.400. Records:
// R1 Heart Diseases/diagnosis; Lung Tumours, R2 Lung Tumours/drug therapy,
// R3 Liver Diseases, R4 Lung Tumours/pathology, R5 Lung Diseases, R6 Heart
// Failure.
#include "wrap/term.h"

#include <memory>
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "wrap/findparser.h"
#include "wrap/permuted.h"
#include "wrap/subheading.h"
#include "wrap/tests/wrap_db_support.h"
#include "wrap/tree.h"

namespace term_test {

constexpr unsigned kAll = core_Term::kAllTrees;

std::string Text(const prString& s) {
    return s.GetPtr();
}

class TermTest : public WrapDbTest {
  protected:
    void Open(const volbuild::ThesOptions& opt = {}) {
        volbuild::BuildThes(Volume("THES1").string(), opt);
        BuildMini();
        StartList();
        db_ = list_->CreateDB("THES");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        delete mini_;
        delete db_;
        WrapDbTest::TearDown();
    }
    core_Database* Mini() {
        if (!mini_)
            mini_ = list_->CreateDB("MINI");
        return mini_;
    }
    // The record numbers a search finds.
    static std::vector<unsigned long> Records(core_RecordArray& records) {
        std::vector<unsigned long> numbers;
        const unsigned long n = records.CountRecords();
        for (unsigned long i = 0; n != core_RecordArray::kNone && i < n; ++i)
            numbers.push_back(records[i].GetRecordNumber());
        return numbers;
    }
    // The error code of parsing the statement over the database, and the
    // number of searches it makes.
    static std::pair<unsigned, unsigned> Parse(core_Database* db, const prString& statement) {
        core_FindParser parser(db, 0, 0);
        const unsigned code = parser.Parse(statement.GetPtr()).GetErrorCode();
        return {code, parser.GetCount()};
    }

    core_Database* db_ = nullptr;
    core_Database* mini_ = nullptr;
};

TEST_F(TermTest, WithoutAThesaurusATermIsAPlainWordSearch) {
    Open();
    core_Term heart(Mini(), prString(), prString("heart"), prString());
    EXPECT_EQ(heart.GetTermDetail(), nullptr);
    EXPECT_EQ(heart.IsThesaurusTerm(), 0);
    EXPECT_EQ(heart.CountBroaders(kAll), 0u);
    EXPECT_EQ(heart.CountNarrowers(0), 0u);
    EXPECT_EQ(heart.CountRelateds(), 0u);
    EXPECT_EQ(heart.CountTrees(), 0u);
    EXPECT_TRUE(heart.SetTree(0).IsEmpty());
    EXPECT_TRUE(heart.GetBroader(0, kAll).GetTerm().IsEmpty());
    EXPECT_TRUE(heart.GetXrefTerm().IsEmpty());
    EXPECT_EQ(heart.GetTotalNarrowerCount(0), 0u);
    EXPECT_TRUE(heart.GetFullTree(0).GetTerm().GetTerm().IsEmpty());
    heart.SetExplode(1);
    EXPECT_EQ(Text(heart.GetSearchString(prString())), "heart");
    EXPECT_EQ(Records(heart), (std::vector<unsigned long>{1, 3, 5, 6}));

    core_PermutedList permuted(Mini());
    EXPECT_TRUE(permuted.LookupWord("heart").IsEmpty());
    EXPECT_TRUE(permuted.GetNextWord().IsEmpty());
    unsigned index = 0;
    EXPECT_TRUE(permuted.GetTerm("heart", &index).GetTerm().IsEmpty());
    EXPECT_EQ(index, 0xFFFFFFFFu);
    EXPECT_EQ(permuted.CountPositions(), 0u);
}

TEST_F(TermTest, StatementsFollowTheSearchOptionsAndParse) {
    Open();
    core_Term lung(db_, prString(), prString("Lung Diseases"), prString());
    ASSERT_EQ(lung.GetSubheadingLevels(), 1u);
    // The thesaurus fields ("D20") limit a term by default; a qualified or
    // exploded term goes in parentheses, as the find grammar wants it.
    EXPECT_EQ(Text(lung.GetSearchField()), "MH");
    struct Case {
        int explode, normalize;
        const char* field;
        const char* statement;
    };
    const Case cases[] = {
        {0, 0, "", "\"Lung Diseases\"/ALL"},
        {1, 0, "", "Explode  \"Lung Diseases\"  / ALL"},
        {1, 1, "", "Explode Lung-Diseases / ALL"},
        {0, 0, "MH", "(\"Lung Diseases\"/ALL) in MH"},
        {1, 0, "MH", "(Explode  \"Lung Diseases\"  / ALL) in MH"},
    };
    for (const Case& c : cases) {
        lung.SetTerm(prString("Lung Diseases"), prString(), core_Term::kUnknown);
        lung.SetExplode(c.explode)
            .SetSearchNormalize(c.normalize)
            .SetSearchField(prString(c.field));
        const prString statement = lung.GetSearchString(prString());
        EXPECT_EQ(Text(statement), c.statement);
        EXPECT_EQ(Parse(db_, statement), (std::pair<unsigned, unsigned>{0, 1})) << c.statement;
    }
    // The second level is not there: nothing changes.
    lung.SetSearchField(prString()).SetExplode(0).SetSearchNormalize(0);
    lung.SetSearchSubheadings(prString("DI"), 1);
    EXPECT_EQ(Text(lung.GetSearchString(prString())), "\"Lung Diseases\"/ALL");
    lung.SetSearchSubheadings(prString("DI"), 0).SetExplode(1).SetSearchTree(1);
    EXPECT_EQ(Text(lung.GetSearchString(prString())), "Explode  \"Lung Diseases\"  tree: 1 / DI");
    // No selection and no explode: the term text alone.
    lung.SetSearchSubheadings(prString(), 0).SetExplode(0);
    EXPECT_EQ(Text(lung.GetSearchString(prString("MH"))), "Lung Diseases in MH");

    // Not a thesaurus term: its text, even exploded, then the field.
    core_Term kidney(db_, prString(), prString("Kidney"), prString());
    kidney.SetExplode(1);
    EXPECT_EQ(Text(kidney.GetSearchString(prString("MH"))), "Kidney in MH");

    // Quotes and backslashes in a term are escaped: one phrase again.
    core_Term smith(db_, prString(), prString("Smith \"Jr\" \\"), prString());
    smith.SetTerm(smith.GetTerm(), prString(), 1);
    smith.SetSearchField(prString());
    EXPECT_EQ(Text(smith.GetSearchString(prString())), "\"Smith \\\"Jr\\\" \\\\\"/ALL");
    const prString quoted = core_Term::Quoted(smith.GetTerm());
    EXPECT_EQ(Parse(db_, quoted), (std::pair<unsigned, unsigned>{0, 1}));
    core_FindParser parser(db_, 0, 0);
    ASSERT_EQ(parser.Parse(quoted.GetPtr()).GetErrorCode(), 0u);
    ASSERT_EQ(parser.GetCount(), 1u);
    EXPECT_NE(std::string(parser[0].GetName().GetPtr()).find("Smith \\\"Jr\\\""), std::string::npos)
        << parser[0].GetName().GetPtr();
}

TEST_F(TermTest, TwoSubheadingLevelsNameBothSelections) {
    volbuild::ThesOptions opt;
    opt.ageSubheading = true;
    Open(opt);
    core_Term lung(db_, prString(), prString("Lung Tumours"), prString());
    ASSERT_EQ(lung.GetSubheadingLevels(), 2u);
    lung.SetSearchSubheadings(prString("AD"), 1);
    EXPECT_EQ(Text(lung.GetSearchString(prString())), "(\"Lung Tumours\"/ALL / AD) in MH");
    EXPECT_EQ(Parse(db_, lung.GetSearchString(prString())), (std::pair<unsigned, unsigned>{0, 1}));
}

TEST_F(TermTest, ExplodedTermsCountLikeTheStatementTyped) {
    Open();
    core_Term lung(db_, prString(), prString("Lung Diseases"), prString());
    lung.SetExplode(1);
    EXPECT_EQ(Records(lung), (std::vector<unsigned long>{1, 2, 4, 5}));
    core_Search typed(db_, prString("EXP lung diseases"), prString());
    EXPECT_EQ(Records(typed), Records(lung));
    EXPECT_EQ(lung.CountOccurances(), typed.CountOccurances());

    // An option set after a count: the next count searches again.
    lung.SetExplode(0);
    EXPECT_EQ(Records(lung), (std::vector<unsigned long>{5}));
    EXPECT_EQ(Text(lung.GetSearchString(prString())), "(\"Lung Diseases\"/ALL) in MH");

    std::unique_ptr<core_RecordArray> copy(lung.NewCopy());
    EXPECT_EQ(copy->CountRecords(), 1u);
}

TEST_F(TermTest, RelationsComeFromTheTermDetail) {
    Open();
    core_Term cancer(db_, prString(), prString("Lung Cancer"), prString());
    EXPECT_EQ(cancer.IsThesaurusTerm(), 1);
    EXPECT_EQ(Text(cancer.GetXrefTerm()), "Lung Tumours");
    EXPECT_EQ(Text(cancer.GetXrefTerm()), "Lung Tumours");

    core_Term lung(db_, prString(), prString("Lung Tumours"), prString());
    EXPECT_TRUE(lung.GetXrefTerm().IsEmpty());
    ASSERT_EQ(lung.CountTrees(), 2u);
    // Over all trees: the nearest broader of each, sorted, every time.
    ASSERT_EQ(lung.CountBroaders(kAll), 2u);
    EXPECT_EQ(lung.CountBroaders(kAll), 2u);
    EXPECT_EQ(Text(lung.GetBroader(0, kAll).GetTerm()), "Lung Diseases");
    EXPECT_EQ(Text(lung.GetBroader(1, kAll).GetTerm()), "Tumours by Organ");
    EXPECT_TRUE(lung.GetBroader(2, kAll).GetTerm().IsEmpty());
    EXPECT_TRUE(lung.GetBroaderTitle(kAll).IsEmpty());

    // One tree: its own broader.
    ASSERT_EQ(lung.CountBroaders(0), 1u);
    EXPECT_EQ(Text(lung.GetBroader(0, 0).GetTerm()), "Tumours by Organ");
    EXPECT_EQ(lung.CountBroaders(1), 1u);
    EXPECT_EQ(Text(lung.GetBroader(0, 1).GetTerm()), "Lung Diseases");

    // Another term moves the shared term detail between two calls.
    ASSERT_EQ(lung.CountBroaders(1), 1u);
    EXPECT_EQ(cancer.CountTrees(), 2u);
    core_Term organs(db_, prString(), prString("Organ Diseases"), prString());
    EXPECT_EQ(organs.CountNarrowers(0), 3u);
    EXPECT_EQ(Text(lung.GetBroader(0, 1).GetTerm()), "Lung Diseases");

    EXPECT_EQ(lung.CountRelateds(), 2u);
    std::vector<std::string> related;
    for (unsigned i = 0; i < 3; ++i)
        related.push_back(Text(lung.GetRelated(i).GetTerm()));
    EXPECT_EQ(related, (std::vector<std::string>{"Lung Diseases", "Smoking", ""}));

    // The relation term is one, overwritten by the next call.
    core_Term& first = lung.GetRelated(0);
    lung.GetRelated(1);
    EXPECT_EQ(Text(first.GetTerm()), "Smoking");
    core_Term kept(first);
    EXPECT_EQ(Text(kept.GetTerm()), "Smoking");
    EXPECT_EQ(kept.CountNarrowers(kAll), 1u);

    ASSERT_GE(lung.CountDescriptiveFields(), 1u);
    EXPECT_FALSE(lung.SetDescriptiveField(0).IsEmpty());
    organs.CountTrees();  // the term detail elsewhere
    EXPECT_EQ(Plain(lung.GetAll()), "Tumours of the lung. Also cancer of the lung.");

    // Narrowers over all trees and walked totals.
    core_Term heart(db_, prString(), prString("Heart Diseases"), prString());
    EXPECT_EQ(heart.GetTotalNarrowerCount(0), 1u);
    EXPECT_EQ(Text(heart.GetNarrower(0, kAll).GetTerm()), "Heart Failure");
    EXPECT_EQ(organs.GetTotalNarrowerCount(0), 5u);
    EXPECT_EQ(organs.GetTotalNarrowerCount(kAll), 5u);
    core_Term leaf(db_, prString(), prString("Liver Diseases"), prString());
    EXPECT_EQ(leaf.GetTotalNarrowerCount(0), 0u);  // the last entry of the tree

    // A term with no tree answers its narrowers all the same.
    core_Term smoking(db_, prString(), prString("Smoking"), prString());
    EXPECT_EQ(smoking.CountNarrowers(kAll), 1u);
    EXPECT_EQ(Text(smoking.GetNarrower(0, kAll).GetTerm()), "Pipe Smoking");
}

TEST_F(TermTest, NarrowerDecorationsAreCut) {
    struct Case {
        const char* text;
        const char* left;
        long count;
    };
    const Case cases[] = {
        {"Heart Valves (+12)", "Heart Valves", 12},
        {"Heart Valves (+ 12)  ", "Heart Valves", 12},
        {"Heart Valves (+ )", "Heart Valves", -1},
        {"Aorta(+3)", "Aorta", 3},
        {"A(+3)", "A(+3)", -1},
        {"Heart Valves (12)", "Heart Valves (12)", -1},
        {"Heart Valves", "Heart Valves", -1},
        {"Valves +12)", "Valves +12)", -1},
    };
    for (const Case& c : cases) {
        prString text(c.text);
        EXPECT_EQ(core_Term::StripNarrowerDecoration(text), c.count) << c.text;
        EXPECT_EQ(Text(text),
                  std::string(c.left).size() < std::string(c.text).size() ? c.left : c.text)
            << c.text;
    }
}

TEST_F(TermTest, TreesWalkFromWhereTheyStand) {
    Open();
    core_Tree organs(db_, prString("C10"), prString());
    EXPECT_EQ(Text(organs.GetTerm().GetTerm()), "Organ Diseases");
    std::vector<std::pair<std::string, unsigned>> walk;
    for (core_TreeTerm* t = &organs.FirstTerm(); organs.LastMoveSucceeded(); t = &organs.NextTerm())
        walk.push_back({Text(t->GetTreeNumber()), t->GetLevel()});
    const std::vector<std::pair<std::string, unsigned>> expected = {
        {"C10", 0},     {"C10.228", 1},     {"C10.228.140", 2},
        {"C10.300", 1}, {"C10.300.540", 2}, {"C10.400", 1}};
    EXPECT_EQ(walk, expected);

    // Opened with a term text: its level from the dots, the core not asked.
    core_Tree unknown(db_, prString("C14.280.647"), prString("Heart Valves"));
    EXPECT_EQ(unknown.GetTerm().GetLevel(), 2u);
    EXPECT_EQ(Text(unknown.GetTerm().GetTerm()), "Heart Valves");

    // Another tree moves the core between two moves of this one.
    core_Tree tumours(db_, prString("C04"), prString());
    EXPECT_EQ(Text(organs.FirstTerm().GetTreeNumber()), "C10");
    EXPECT_EQ(Text(tumours.LastTerm().GetTreeNumber()), "C04.588.894");
    EXPECT_EQ(Text(organs.NextTerm().GetTreeNumber()), "C10.228");

    // A copy of a tree on its start term stands on its own start term.
    core_Tree heart(db_, prString("C10.228"), prString());
    core_Tree copy(heart);
    EXPECT_EQ(&copy.CurrTerm(), &copy.GetTerm());
    EXPECT_EQ(Text(copy.NextTerm().GetTreeNumber()), "C10.228.140");
    EXPECT_EQ(Text(heart.CurrTerm().GetTreeNumber()), "C10.228");

    // The position depends on the key given (none: the current entry's).
    EXPECT_GT(organs.CountPositions(), 0u);
    EXPECT_NE(organs.GetPosition(nullptr), organs.GetPosition(""));

    // A tree term copies as a plain term.
    std::unique_ptr<core_RecordArray> term(organs.CurrTerm().NewCopy());
    EXPECT_EQ(dynamic_cast<core_TreeTerm*>(term.get()), nullptr);
    ASSERT_NE(dynamic_cast<core_Term*>(term.get()), nullptr);
    EXPECT_EQ(Text(static_cast<core_Term*>(term.get())->GetTerm()), "Heart Diseases");

    // A term's full tree stands on the term in the tree asked for.
    core_Term lung(db_, prString(), prString("Lung Tumours"), prString());
    core_Tree& full = lung.GetFullTree(1);
    EXPECT_EQ(Text(full.GetTerm().GetTreeNumber()), "C10.300.540");
    EXPECT_EQ(full.GetTerm().GetLevel(), 2u);
    EXPECT_EQ(Text(lung.GetFullTree(0).GetTerm().GetTreeNumber()), "C04.588.894");
}

TEST_F(TermTest, ThePermutedListLeadsFromWordsToTerms) {
    Open();
    core_PermutedList list(db_);
    EXPECT_EQ(Text(list.LookupWord("lung")), "LUNG");
    ASSERT_EQ(list.CountTerms(), 3u);
    std::vector<std::string> terms;
    for (unsigned i = 0; i < list.CountTerms(); ++i) {
        core_Term& term = list.GetTerm(i);
        terms.push_back(Text(term.GetTerm()) + "|" + Text(term.GetXrefTerm()));
    }
    EXPECT_EQ(terms, (std::vector<std::string>{"Lung Cancer|Lung Tumours", "Lung Diseases|",
                                               "Lung Tumours|"}));
    EXPECT_EQ(Text(list.GetThesDbId()), "THES");
    EXPECT_EQ(list.GetTerm(2).CountTrees(), 2u);

    // Another list moves the core; this one steps from its own word.
    core_PermutedList other(db_);
    other.LookupWord("heart");
    const std::string next = Text(list.GetNextWord());
    EXPECT_GT(next, std::string("LUNG"));
    EXPECT_EQ(Text(list.GetPrevWord()), "LUNG");

    unsigned index = 0;
    EXPECT_EQ(Text(list.GetTerm("lung t", &index).GetTerm()), "Lung Tumours");
    EXPECT_EQ(index, 2u);
    // Beyond the last term the core answers the last one.
    EXPECT_EQ(Text(list.GetTerm("zzz", &index).GetTerm()), "Lung Tumours");
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(LastErrorCode(), 0u);

    // A copy keeps the word but makes its own terms.
    core_PermutedList copy(list);
    EXPECT_EQ(Text(copy.GetCurrWord()), "LUNG");
    EXPECT_EQ(copy.GetPosition(nullptr), list.GetPosition("anything"));
    copy.SkiptoPosition(0);
    EXPECT_FALSE(copy.GetCurrWord().IsEmpty());
    EXPECT_EQ(Text(list.GetCurrWord()), "LUNG");
}

}  // namespace term_test

namespace term_test_permuted {

using namespace term_test;

// Counts the look-ups of the core permuted list it is put on.
struct LookupCounter {
    explicit LookupCounter(PermutedObject_t* permuted) : permuted_(permuted) {
        original = permuted->Lookup;
        count = 0;
        permuted->Lookup = [](PermutedObject_t* pm, const char* word) {
            ++count;
            original(pm, word);
        };
    }
    ~LookupCounter() { permuted_->Lookup = original; }
    static inline int count = 0;
    static inline void (*original)(PermutedObject_t*, const char*) = nullptr;
    PermutedObject_t* permuted_;
};

// A list asks the core to look its word up again only when the core stands
// elsewhere; the core's word in another letter case is the same word.
TEST_F(TermTest, ThePermutedListLooksUpOnlyWhenTheCoreMoved) {
    Open();
    core_PermutedList list(db_);
    ASSERT_EQ(Text(list.LookupWord("Heart")), "HEART");
    core_PermutedContext* context = core_ContextOf<core_PermutedContext>(db_);
    ASSERT_NE(context, nullptr);
    LookupCounter counter(context->GetPermuted());
    context->Synchronize(prString("heart"));
    EXPECT_EQ(LookupCounter::count, 0);
    EXPECT_FALSE(list.GetTerm(0).GetTerm().IsEmpty());
    EXPECT_EQ(LookupCounter::count, 0);
    core_PermutedList other(db_);
    other.LookupWord("lung");
    EXPECT_EQ(LookupCounter::count, 1);
    const std::string next = Text(list.GetNextWord());  // back to HEART first
    EXPECT_EQ(LookupCounter::count, 2);
    EXPECT_GT(next, std::string("HEART"));
}

}  // namespace term_test_permuted

namespace term_test {

// A group volume with THES as a member: THES and THEB (a copy of THES, the
// same family: one thesaurus id) share the volume's thesaurus under the
// group entry TGRP.
class TermGroupTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::VolumeSpec v = volbuild::ThesVolume();
        v.label = "TGRP1";
        volbuild::DatabaseSpec copy = volbuild::ThesSpec();
        copy.code = "THEB";
        copy.title = "Thesaurus test copy";
        v.databases.push_back(copy);
        volbuild::GroupSpec g;
        g.code = "TGRP";
        g.title = "Both thesaurus databases";
        g.members = {"THES", "THEB"};
        v.groups.push_back(g);
        volbuild::BuildVolume(Volume("TGRP1").string(), v);
        StartList();
        db_ = list_->CreateDB("TGRP");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }
    static std::vector<std::pair<std::string, unsigned long>> Hits(core_RecordArray& records) {
        std::vector<std::pair<std::string, unsigned long>> out;
        const unsigned long n = records.CountRecords();
        for (unsigned long i = 0; n != core_RecordArray::kNone && i < n; ++i) {
            core_Record& r = records[i];
            out.push_back({r.GetDbid().GetPtr(), r.GetRecordNumber()});
        }
        return out;
    }
    core_Database* db_ = nullptr;
};

// Terms, the permuted list and trees of a group come from the thesaurus its
// members share (taken once); a term's search runs over every member.
TEST_F(TermGroupTest, TheThesaurusMemberServesTheGroup) {
    ASSERT_EQ(db_->GetType(), core_Database::Group);
    ASSERT_EQ(db_->Count(), 2u);
    core_Term lung(db_, prString(), prString("Lung Tumours"), prString());
    EXPECT_EQ(lung.IsThesaurusTerm(), 1);
    EXPECT_TRUE(lung.GetXrefTerm().IsEmpty());
    EXPECT_EQ(lung.CountTrees(), 2u);
    ASSERT_EQ(lung.CountBroaders(kAll), 2u);
    EXPECT_EQ(Text(lung.GetBroader(0, kAll).GetTerm()), "Lung Diseases");
    EXPECT_EQ(Text(lung.GetBroader(1, kAll).GetTerm()), "Tumours by Organ");
    EXPECT_EQ(Text(lung.GetSearchString(prString())), "(\"Lung Tumours\"/ALL) in MH");
    using Hit = std::pair<std::string, unsigned long>;
    EXPECT_EQ(Hits(lung),
              (std::vector<Hit>{
                  {"THES", 1}, {"THES", 2}, {"THES", 4}, {"THEB", 1}, {"THEB", 2}, {"THEB", 4}}));
    EXPECT_EQ(LastErrorCode(), 0u);

    core_Term cancer(db_, prString(), prString("Lung Cancer"), prString());
    EXPECT_EQ(Text(cancer.GetXrefTerm()), "Lung Tumours");
    core_Term heart(db_, prString(), prString("Heart Diseases"), prString());
    EXPECT_EQ(heart.GetTotalNarrowerCount(0), 1u);

    // The permuted list names the member whose thesaurus holds the term,
    // and its terms stand on that member.
    core_PermutedList permuted(db_);
    EXPECT_EQ(Text(permuted.LookupWord("lung")), "LUNG");
    ASSERT_EQ(permuted.CountTerms(), 3u);
    core_Term& term = permuted.GetTerm(2);
    EXPECT_EQ(Text(term.GetTerm()), "Lung Tumours");
    EXPECT_EQ(Text(permuted.GetThesDbId()), "THES");
    EXPECT_EQ(term.GetDatabase(), db_->GetMember("THES"));
    EXPECT_EQ(term.CountTrees(), 2u);

    core_Tree organs(db_, prString("C10"), prString());
    std::vector<std::string> walk;
    for (core_TreeTerm* t = &organs.FirstTerm(); organs.LastMoveSucceeded(); t = &organs.NextTerm())
        walk.push_back(Text(t->GetTreeNumber()));
    EXPECT_EQ(walk, (std::vector<std::string>{"C10", "C10.228", "C10.228.140", "C10.300",
                                              "C10.300.540", "C10.400"}));
}

}  // namespace term_test
