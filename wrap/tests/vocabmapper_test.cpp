// The vocabulary mapper on MINI: phrases mapped to the index phrases of the
// records they find, the statements that search them, refusals, and the
// progress callback that can stop a mapping.
#include "wrap/vocabmapper.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

class VocabularyMapperTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildVolumes();
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }
    virtual void BuildVolumes() { BuildMini(); }

    static std::pair<std::string, std::string> Term(core_VocabularyMapper& mapper, unsigned i) {
        prString text, statement;
        EXPECT_EQ(mapper.GetTerm(i, text, statement), 1);
        return {text.GetPtr(), statement.GetPtr()};
    }

    core_Database* db_ = nullptr;
};

using Pair = std::pair<std::string, std::string>;

TEST_F(VocabularyMapperTest, PhrasesMapToIndexPhrases) {
    core_VocabularyMapper mapper(db_, nullptr, nullptr, "TI", 20, 0, 0);
    ASSERT_EQ(mapper.IsValid(), 1);
    EXPECT_EQ(mapper.GetErrorStatus().GetErrorCode(), core_VocabularyMapper::kNothingMapped);
    EXPECT_EQ(mapper.Parse("lung cancer").GetErrorCode(), 0u);
    ASSERT_EQ(mapper.GetCount(), 2u);
    EXPECT_EQ(Term(mapper, 0), (Pair{"heart lung", "\"heart lung\" IN TI"}));
    EXPECT_EQ(Term(mapper, 9).first, "lung cancer");  // past the last: the last

    // A single word is no phrase, unless anything is taken.
    EXPECT_EQ(mapper.Parse("heart").GetErrorCode(), static_cast<unsigned>(MAP_ERR_NOT_A_PHRASE));
    mapper.TakeAnything();
    EXPECT_EQ(mapper.Parse("heart").GetErrorCode(), 0u);
    EXPECT_GT(mapper.GetCount(), 0u);

    // Nothing found: no terms, and the texts say so.
    EXPECT_EQ(mapper.Parse("\"kidney\"").GetErrorCode(), 0u);
    EXPECT_EQ(mapper.GetCount(), 0u);
    EXPECT_EQ(Term(mapper, 0), (Pair{"**ERROR**", "**ERROR**"}));
}

// Mapped terms come out as terms of the database that search the term
// fields; without terms the term reads "**ERROR**".
TEST_F(VocabularyMapperTest, TermsComeOutAsTermsThatSearchTheTermFields) {
    core_VocabularyMapper mapper(db_, nullptr, nullptr, "TI", 20, 0, 0);
    ASSERT_EQ(mapper.Parse("lung cancer").GetErrorCode(), 0u);
    core_Term& term = mapper[0];
    EXPECT_STREQ(term.GetTerm().GetPtr(), "heart lung");
    EXPECT_EQ(term.GetDatabase(), db_);
    EXPECT_EQ(term.IsThesaurusTerm(), 0);
    EXPECT_STREQ(term.GetSearchString(prString()).GetPtr(), "heart lung in TI");
    core_Search typed(db_, prString("\"heart lung\" in TI"), prString());
    EXPECT_EQ(term.CountRecords(), typed.CountRecords());
    EXPECT_EQ(&mapper[1], &term);  // one term, refilled
    EXPECT_STREQ(term.GetTerm().GetPtr(), "lung cancer");

    core_VocabularyMapper empty(db_, nullptr, nullptr, nullptr, 20, 0, 0);
    EXPECT_TRUE(empty[0].GetSearchField().IsEmpty());
    ASSERT_EQ(empty.Parse("\"kidney\"").GetErrorCode(), 0u);
    EXPECT_STREQ(empty[0].GetTerm().GetPtr(), "**ERROR**");
}

// No term fields given and no "L26": the records are read with the fields
// the extractor shows (here TI, left by a record read before), and the
// terms search an empty field list.
TEST_F(VocabularyMapperTest, WithoutTermFieldsTheListIsEmpty) {
    core_Search heart(db_, prString("heart"), prString());
    ASSERT_EQ(heart.CountRecords(), 4u);
    heart.SetFieldList(prString("TI"));
    ASSERT_STREQ(heart[0].Skipto(0u).GetAll().GetPtr(), "heart lung");
    core_VocabularyMapper mapper(db_, nullptr, nullptr, nullptr, 20, 0, 0);
    EXPECT_STREQ(mapper.GetTermFields().GetPtr(), "");
    EXPECT_EQ(mapper.Parse("lung cancer").GetErrorCode(), 0u);
    ASSERT_GT(mapper.GetCount(), 0u);
    EXPECT_EQ(Term(mapper, 0).second, "\"" + Term(mapper, 0).first + "\" IN ");

    core_VocabularyMapper none(nullptr, nullptr, nullptr, nullptr, 20, 0, 0);
    EXPECT_EQ(none.IsValid(), 0);
    EXPECT_EQ(none.Parse("lung cancer").GetErrorCode(), core_VocabularyMapper::kNothingMapped);
    EXPECT_EQ(none.GetCount(), 0u);
}

// Records the percentages; answers 0 once the records are being read.
class StopWhileReading : public core_Callback {
  public:
    int Report() override {
        percents.push_back(GetReport()->GetPercent());
        tasks.push_back(GetReport()->GetTaskId());
        return GetReport()->GetPercent() > 5 ? 0 : 1;
    }
    std::vector<unsigned> percents;
    std::vector<unsigned> tasks;
};

TEST_F(VocabularyMapperTest, AStopInTheCallbackKeepsTheTermsFoundSoFar) {
    StopWhileReading progress;
    core_VocabularyMapper mapper(db_, &progress, nullptr, "TI", 20, 0, 0);
    EXPECT_EQ(mapper.Parse("lung cancer").GetErrorCode(), 0u);
    EXPECT_EQ(LastErrorCode(), 1u);  // stopped
    ClearError();
    // Only R1 ("heart lung") was read before the stop; R2 counts as read.
    ASSERT_EQ(mapper.GetCount(), 1u);
    EXPECT_EQ(Term(mapper, 0).first, "heart lung");
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(progress.percents.back(), 100u);
    EXPECT_EQ(progress.tasks.back(), 0u);
    EXPECT_EQ(progress.GetCheckIns(), 1u);
}

}  // namespace

namespace vocabmapper_test {

// Free text over THES mapped to the subject headings (MH) of the records it
// finds: the headings that are thesaurus terms come out as thesaurus terms,
// searched with all their subheadings within MH.
class VocabularyMapperThesTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::BuildThes(Volume("THES1").string());
        StartList();
        db_ = list_->CreateDB("THES");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }
    // The index of the mapped term of that text, or -1.
    static int Find(core_VocabularyMapper& mapper, const std::string& text) {
        for (unsigned i = 0; i < mapper.GetCount(); ++i)
            if (mapper[i].GetTerm().GetPtr() == text)
                return static_cast<int>(i);
        return -1;
    }
    static std::vector<unsigned long> RecordsOf(core_RecordArray& records) {
        std::vector<unsigned long> numbers;
        const unsigned long n = records.CountRecords();
        for (unsigned long i = 0; n != core_RecordArray::kNone && i < n; ++i)
            numbers.push_back(records[i].GetRecordNumber());
        return numbers;
    }
    core_Database* db_ = nullptr;
};

using Numbers = std::vector<unsigned long>;

TEST_F(VocabularyMapperThesTest, FreeTextMapsToThesaurusTerms) {
    // "lung cancer" finds R1 and R2, whose headings name Lung Tumours (the
    // term whose entry term is Lung Cancer).
    core_VocabularyMapper mapper(db_, nullptr, nullptr, "MH", 20, 0, 0);
    ASSERT_EQ(mapper.Parse("lung cancer").GetErrorCode(), 0u);
    const int tumours = Find(mapper, "Lung Tumours");
    ASSERT_GE(tumours, 0);
    prString text, statement;
    ASSERT_EQ(mapper.GetTerm(static_cast<unsigned>(tumours), text, statement), 1);
    EXPECT_STREQ(statement.GetPtr(), "THESAURUSTERM \"Lung Tumours\"");
    core_Term& term = mapper[static_cast<unsigned>(tumours)];
    EXPECT_EQ(term.IsThesaurusTerm(), 1);
    EXPECT_STREQ(term.GetSearchField().GetPtr(), "MH");
    EXPECT_STREQ(term.GetSearchString(prString()).GetPtr(), "(\"Lung Tumours\"/ALL) in MH");
    EXPECT_EQ(term.CountTrees(), 2u);
    // Searched with all its subheadings: R1 unqualified, R2 drug therapy,
    // R4 pathology; a copy of the term keeps its statement.
    EXPECT_EQ(RecordsOf(term), (Numbers{1, 2, 4}));
    std::unique_ptr<core_Term> kept(static_cast<core_Term*>(term.NewCopy()));
    core_Search core(db_, statement, prString());
    EXPECT_EQ(RecordsOf(core), (Numbers{1, 2, 4}));

    // A quoted word: every heading of the records holding it; Lung Diseases
    // (R5) is a thesaurus term of its own.
    ASSERT_EQ(mapper.Parse("\"lung\"").GetErrorCode(), 0u);
    const int diseases = Find(mapper, "Lung Diseases");
    ASSERT_GE(diseases, 0);
    core_Term& lung = mapper[static_cast<unsigned>(diseases)];
    EXPECT_EQ(lung.IsThesaurusTerm(), 1);
    EXPECT_STREQ(lung.GetSearchString(prString()).GetPtr(), "(\"Lung Diseases\"/ALL) in MH");
    EXPECT_EQ(RecordsOf(lung), (Numbers{5}));
    EXPECT_GE(Find(mapper, "Lung Tumours"), 0);
    EXPECT_EQ(RecordsOf(*kept), (Numbers{1, 2, 4}));  // the copy outlives the refill
}

// With permuted terms the thesaurus adds the terms that hold the words
// typed: the entry term Lung Cancer, which searches as its preferred term.
TEST_F(VocabularyMapperThesTest, PermutedTermsJoinTheMappedOnes) {
    core_VocabularyMapper mapper(db_, nullptr, nullptr, "MH", 20, 0, 0);
    mapper.AddInPermutedTerms(1);
    ASSERT_EQ(mapper.Parse("lung cancer").GetErrorCode(), 0u);
    ASSERT_GT(mapper.GetCount(), 0u);
    core_Term& first = mapper[0];  // permuted terms always stay, first
    EXPECT_STREQ(first.GetTerm().GetPtr(), "Lung Cancer");
    EXPECT_EQ(first.IsThesaurusTerm(), 1);
    EXPECT_STREQ(first.GetXrefTerm().GetPtr(), "Lung Tumours");
    EXPECT_EQ(RecordsOf(first), (Numbers{1, 2, 4}));
    EXPECT_GE(Find(mapper, "Lung Tumours"), 0);

    // Words that no record holds in the text still reach the thesaurus.
    ASSERT_EQ(mapper.Parse("heart failure").GetErrorCode(), 0u);
    ASSERT_EQ(mapper.GetCount(), 1u);
    EXPECT_STREQ(mapper[0].GetSearchString(prString()).GetPtr(), "(\"Heart Failure\"/ALL) in MH");
    EXPECT_EQ(RecordsOf(mapper[0]), (Numbers{6}));
}

}  // namespace vocabmapper_test
