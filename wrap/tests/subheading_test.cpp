// The term context and subheadings over THES (subheadings *AT, *NT, DI,
// DT, PA; with the age variant also *AA, *NA and AD) and MINI (no
// thesaurus).
#include "wrap/subheading.h"

#include <memory>
#include <string>

#include "core/runtime/error.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

// Fixture whose tests open the database themselves, so that a test can set thesaurus options
// before the volume is built.
class SubheadingTest : public WrapDbTest {
  protected:
    void Open(const volbuild::ThesOptions& opt = {}) {
        volbuild::BuildThes(Volume("THES1").string(), opt);
        BuildMini();
        StartList();
        db_ = list_->CreateDB("THES");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    // The database goes before the base class tears down. A test that never calls Open leaves db_
    // null, and deleting null does nothing.
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }
    // A null text becomes "", because a std::string must not be built from a null pointer.
    static std::string Abbrev(core_Subheading& s) {
        return s.GetAbbrev().GetPtr() ? s.GetAbbrev().GetPtr() : "";
    }

    core_Database* db_ = nullptr;
};

TEST_F(SubheadingTest, TheTermContextFindsThesaurusTerms) {
    Open();
    auto* context = core_ContextOf<core_TermContext>(db_);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->GetTermDetail(), nullptr);
    EXPECT_NE(context->Synchronize(prString("Lung Tumours")), 0);
    EXPECT_NE(context->Synchronize(prString("lung cancer")), 0);  // an entry term
    EXPECT_EQ(context->Synchronize(prString("Kidney")), 0);
    // A term far longer than any buffer of the core is cut, never overrun.
    EXPECT_EQ(context->Synchronize(prString(std::string(5000, 'x').c_str())), 0);

    core_Database* mini = list_->CreateDB("MINI");
    ASSERT_NE(mini, nullptr);
    auto* none = core_ContextOf<core_TermContext>(mini);
    ASSERT_NE(none, nullptr);
    // The context object exists even without a thesaurus; it is the null term detail that tells
    // the two cases apart, and Synchronize then answers 0.
    EXPECT_EQ(none->GetTermDetail(), nullptr);
    EXPECT_EQ(none->Synchronize(prString("heart")), 0);
    core_Subheadings list(mini, prString(), prString("heart"), 1, 0);
    EXPECT_EQ(list.CountSubheadings(), 0u);
    // An index past the end, here 0 in an empty list, still yields a subheading, one with an empty
    // abbreviation.
    EXPECT_TRUE(list.GetSubheading(0).GetAbbrev().IsEmpty());
    // Open keeps only the THES database in db_, so this one is deleted here, after the last use of
    // the list built on it.
    delete mini;
}

TEST_F(SubheadingTest, FirstLevelOffersAllNoneAndTheTermsOwn) {
    Open();
    core_Subheadings list(db_, prString(), prString("Lung Tumours"), 1, 0);
    ASSERT_EQ(list.CountSubheadings(), 5u);  // all, none, DI, DT, PA
    EXPECT_EQ(Abbrev(list.GetSubheading(0)), "*AT");
    EXPECT_EQ(list.GetSubheading(0).GetKind(), core_Subheading::kAll);
    EXPECT_EQ(Abbrev(list.GetSubheading(1)), "*NT");
    EXPECT_EQ(list.GetSubheading(1).GetKind(), core_Subheading::kNoSubheading);
    core_Subheading& first = list.GetSubheading(2);
    EXPECT_EQ(Abbrev(first), "DI");
    EXPECT_STREQ(first.GetName().GetPtr(), "DIAGNOSIS");
    EXPECT_EQ(first.GetKind(), core_Subheading::kFirstLevel);
    EXPECT_EQ(Abbrev(list.GetSubheading(3)), "DT");

    // A copy reads its own description after the list moved on.
    core_Subheading drugs = list.GetSubheading(3);
    list.GetSubheading(2);
    EXPECT_EQ(Plain(drugs.GetAll()), "Treatment with drugs.");

    // A term whose only tree is C04.588 has no DT; allowable ones alike.
    list.SetTerm(prString("Tumours by Organ"));
    list.SetExplodable(0);
    // The four are *AT, *NT, DI and PA: with DT gone, PA moves up from index 4 to 3.
    EXPECT_EQ(list.CountSubheadings(), 4u);
    EXPECT_EQ(Abbrev(list.GetSubheading(3)), "PA");
}

TEST_F(SubheadingTest, SecondLevelCountsItsOwnEntries) {
    volbuild::ThesOptions opt;
    // Has to be set before Open, which builds the volume from these options.
    opt.ageSubheading = true;
    Open(opt);
    // The last two arguments are 0, 1 here, against 1, 0 for the first-level lists in the other
    // tests.
    core_Subheadings list(db_, prString(), prString("Lung Tumours"), 0, 1);
    EXPECT_EQ(list.CountSubheadings(), 3u);  // *AA, *NA, AD
    EXPECT_EQ(Abbrev(list.GetSubheading(0)), "*AA");
    EXPECT_EQ(Abbrev(list.GetSubheading(1)), "*NA");
    core_Subheading& adult = list.GetSubheading(2);
    EXPECT_EQ(Abbrev(adult), "AD");
    EXPECT_EQ(adult.GetKind(), core_Subheading::kSecondLevel);
}

TEST_F(SubheadingTest, KindsFromFlags) {
    SubheadResult_t entry{};
    std::strcpy(entry.code, "X");
    // A kind can be set by the constructor or by SetSubheadingResult, and the two treat combined
    // flags differently. A single 1, 2, 8 or 16 gives the same kind either way. For 1 + 16 the
    // constructor gives 0 but the setter 1; for 4 + 8 the setter gives 8, as 4 alone yields no
    // kind.
    const struct {
        u32 flags;
        int constructed, set;
    } cases[] = {
        {1, 1, 1},      {2, 2, 2},     {8, 8, 8},     {16, 16, 16},
        {1 + 16, 0, 1}, {2 + 8, 0, 2}, {4 + 8, 0, 8}, {4, 0, 0},
    };
    for (const auto& c : cases) {
        entry.flags = c.flags;
        core_Subheading s(nullptr, nullptr, nullptr, &entry);
        EXPECT_EQ(s.GetKind(), c.constructed) << c.flags;
        // Reuses the object just constructed, so the setter also has to replace the kind left by
        // the constructor.
        s.SetSubheadingResult(nullptr, entry, 0, 0, 0);
        EXPECT_EQ(s.GetKind(), c.set) << c.flags;
    }
}

TEST_F(SubheadingTest, ACopyKeepsTheListActive) {
    Open();
    auto* context = core_ContextOf<core_TermContext>(db_);
    SubheadingObject_t* table = context->GetThesaurus()->subheadings;
    ASSERT_NE(table, nullptr);
    // The later checks compare with this starting value, so they hold whatever the count was
    // before the lists were made.
    const u32 before = table->activations;
    // Held by pointer so that the test decides when each list dies. Each one holds its own
    // activation: two while both live, one after the original is reset, none after the copy is.
    auto list = std::make_unique<core_Subheadings>(db_, prString(), prString("Lung Tumours"), 1, 0);
    auto copy = std::make_unique<core_Subheadings>(*list);
    EXPECT_EQ(table->activations, before + 2);
    list.reset();
    EXPECT_EQ(table->activations, before + 1);
    // The indexes run *AT, *NT, DI, DT, PA, so 4 is the last entry and 5 lies just past the end.
    EXPECT_EQ(Abbrev(copy->GetSubheading(4)), "PA");  // without a count first
    EXPECT_TRUE(copy->GetSubheading(5).GetAbbrev().IsEmpty());
    copy.reset();
    EXPECT_EQ(table->activations, before);
}

}  // namespace
