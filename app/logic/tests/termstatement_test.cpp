// The thesaurus wrappers and the statements of selected terms over THES
// (Lung Tumours in C04.588.894 and C10.300.540, entry term Lung Cancer;
// subheadings DI, DT, PA; records R1 Heart Diseases/diagnosis; Lung
// Tumours, R2 Lung Tumours/drug therapy, R4 Lung Tumours/pathology, R6
// Heart Failure under Heart Diseases). Each statement is built with the
// texts of the language library's scripts and run through the find parser.
#include "app/logic/termstatement.h"

#include <memory>
#include <string>
#include <vector>

#include "app/logic/tests/fakes.h"
#include "app/logic/tests/scriptstrings.h"
#include "app/logic/thesaurus.h"
#include "wrap/findparser.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"
#include "wrap/thesauruspart.h"

namespace termstatement_test {

class ThesaurusTermsTest : public WrapDbTest {
  protected:
    void Open(const volbuild::ThesOptions& opt = {}) {
        volbuild::BuildThes(Volume("THES1").string(), opt);
        StartList();
        db_ = list_->CreateDB("THES");
        ASSERT_NE(db_, nullptr);
        char label[16] = "";
        db_->GetDatabaseInfo().GetItem(CFG_D20_THESAURUS_FIELDS, label, sizeof label);
        thes_ = std::make_unique<uiThesaurus>(core_ThesaurusOf(db_), "THES", label);
        thes_->Activate();
        for (const char* script : {"index.rc", "terms.rc"})
            for (const auto& [id, text] : applogic::ResourceScriptStrings(script))
                messages_.Format(id, text);
        texts_ = uiTermStatementTexts::From(messages_);
    }
    void TearDown() override {
        if (thes_)
            thes_->DeActivate();
        thes_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }
    // The records the statement finds ("R2 R4"), or "error N".
    std::string Found(const std::string& statement) {
        core_FindParser parser(db_, 0, 0);
        const unsigned code = parser.Parse(statement.c_str()).GetErrorCode();
        if (code != 0)
            return "error " + std::to_string(code);
        core_Search search(db_, prString(statement.c_str()), prString());
        std::string out;
        const unsigned long n = search.CountRecords();
        for (unsigned long i = 0; n != core_RecordArray::kNone && i < n; ++i)
            out += (i ? " R" : "R") + std::to_string(search[i].GetRecordNumber());
        return out;
    }
    uiSelectedTerm Term(const char* text, int explode, int levels, std::vector<std::string> codes) {
        uiSelectedTerm t{text, explode, levels, {}};
        for (const std::string& c : codes)
            t.subheadings.push_back({"text of " + c, c});
        SortSubheadingChoices(t.subheadings, texts_.noneMarker);
        return t;
    }

    core_Database* db_ = nullptr;
    std::unique_ptr<uiThesaurus> thes_;
    applogic::FakeMessages messages_;
    uiTermStatementTexts texts_;
};

TEST_F(ThesaurusTermsTest, StatementsParseAsTypedAndFindTheTermsRecords) {
    Open();
    ASSERT_EQ(thes_->Label(), "MH");
    struct Case {
        uiSelectedTerm term;
        const char* statement;
        const char* typed;  // the form a user types, finding the same
        const char* found;
    };
    const Case cases[] = {
        {Term("Lung Tumours", 0, 0, {"PA", "DT"}), "\"Lung-Tumours\"/DT,PA ", "lung tumours/dt,pa",
         "R2 R4"},
        {Term("Heart Diseases", 0, 0, {"DI"}), "\"Heart-Diseases\"/DI ", "heart diseases/di", "R1"},
        {Term("Heart Diseases", 1, -1, {}), "EXP \"Heart-Diseases\"", "EXP heart diseases",
         "R1 R6"},
        {Term("Lung Tumours", 1, 2, {}), "EXP \"Lung-Tumours\" TREE: 2", nullptr, "R1 R2 R4"},
        {Term("Lung Tumours", 0, 0, {}), "\"Lung-Tumours\" IN MH", nullptr, "R1"},
        // A one-word term gets the trailing hyphen of its key form.
        {Term("Smoking", 0, 0, {}), "\"Smoking-\" IN MH", nullptr, ""},
        {Term("Lung Tumours", 0, 0, {"NONE", "DT"}), "\"Lung-Tumours\"/NONE,DT ", nullptr, "R1 R2"},
        // Every subheading of the term chosen: the part reads "all".
        {Term("Lung Tumours", 0, 0, {"NONE", "DI", "PA", "DT"}), "\"Lung-Tumours\"/ALL", nullptr,
         "R1 R2 R4"},
        {Term("Lung Cancer", 0, 0, {"DT"}), "\"Lung-Cancer\"/DT ", nullptr, "R2"},
    };
    for (const Case& c : cases) {
        std::string statement;
        ASSERT_TRUE(BuildTermStatement(c.term, *thes_, texts_, messages_, statement))
            << c.statement;
        EXPECT_EQ(statement, c.statement);
        EXPECT_EQ(Found(statement), c.found) << statement;
        if (c.typed) {
            EXPECT_EQ(Found(c.typed), c.found) << c.typed;
        }
    }
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(ThesaurusTermsTest, TooLongAndUnknownTermsAreRefusedWithTheirMessage) {
    Open();
    std::string statement = "old";
    const uiSelectedTerm longTerm = Term(std::string(247, 'x').c_str(), 0, 0, {});
    EXPECT_FALSE(BuildTermStatement(longTerm, *thes_, texts_, messages_, statement));
    EXPECT_EQ(statement, "");
    // Another thesaurus chosen since: the subheadings cannot be read.
    EXPECT_FALSE(BuildTermStatement(Term("Kidney Stones", 0, 0, {"DT"}), *thes_, texts_, messages_,
                                    statement));
    // Without subheadings the term is searched all the same.
    EXPECT_TRUE(
        BuildTermStatement(Term("Kidney Stones", 1, -1, {}), *thes_, texts_, messages_, statement));
    EXPECT_EQ(statement, "EXP \"Kidney-Stones\"");
    ASSERT_EQ(messages_.boxes.size(), 2u);
    EXPECT_EQ(messages_.boxes[0].number, kTermMsgTooLong);
    EXPECT_EQ(messages_.boxes[1].number, kTermMsgNotInThesaurus);
    EXPECT_NE(messages_.boxes[1].text.find("Kidney Stones"), std::string::npos);
}

TEST_F(ThesaurusTermsTest, AgeSubheadingsFormTheirOwnPart) {
    volbuild::ThesOptions opt;
    opt.ageSubheading = true;
    Open(opt);
    std::string statement;
    ASSERT_TRUE(BuildTermStatement(Term("Lung Tumours", 0, 0, {"DT", "AD"}), *thes_, texts_,
                                   messages_, statement));
    EXPECT_EQ(statement, "\"Lung-Tumours\"/DT /AD");
    EXPECT_NE(Found(statement).rfind("error", 0), 0u) << Found(statement);
    // "*NA" is written as the none marker; "*NA" with every age subheading
    // is the whole age part.
    ASSERT_TRUE(BuildTermStatement(Term("Lung Tumours", 0, 0, {"DT", "*NA"}), *thes_, texts_,
                                   messages_, statement));
    EXPECT_EQ(statement, "\"Lung-Tumours\"/DT /NONE");
    EXPECT_NE(Found(statement).rfind("error", 0), 0u) << Found(statement);
    ASSERT_TRUE(BuildTermStatement(Term("Lung Tumours", 0, 0, {"DT", "*NA", "AD"}), *thes_, texts_,
                                   messages_, statement));
    EXPECT_EQ(statement, "\"Lung-Tumours\"/DT /ALL");
    EXPECT_NE(Found(statement).rfind("error", 0), 0u) << Found(statement);
    std::unique_ptr<uiThesaurusTerm> lung = thes_->LookupTerm("Lung Tumours");
    ASSERT_NE(lung, nullptr);
    std::unique_ptr<uiSubheadingList> list = lung->MakeSubheadingList(0);
    EXPECT_EQ(list->CountFlagged(), 1u);
    EXPECT_EQ(list->GetEntry(kPseudoNoneFlagged).code, "*NA");
    EXPECT_EQ(list->NthFlagged(0).code, "AD");
}

TEST_F(ThesaurusTermsTest, WrappersReadTermsTreesAndThePermutedList) {
    Open();
    std::unique_ptr<uiThesaurusTerm> lung = thes_->LookupTerm("Lung Cancer");
    ASSERT_NE(lung, nullptr);
    std::string shown;
    EXPECT_EQ(lung->DisplayName(shown), 1);
    EXPECT_EQ(shown, "Lung Tumours");
    EXPECT_EQ(thes_->LookupTerm("No Such Term"), nullptr);

    ASSERT_EQ(lung->CountTrees(), 2u);
    EXPECT_NE(lung->TreeCaption(1), "");
    EXPECT_EQ(lung->TreeNumber(), "C10.300.540");
    EXPECT_EQ(lung->CountBroaders(nullptr, 1), 1u);
    EXPECT_EQ(lung->GetBroader(0), "Lung Diseases");
    uiTreeEntry* entry = lung->TreeEntryAt(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Count(), 6u);  // C10 and its five places below
    std::string term;
    int level = -1;
    ASSERT_TRUE(entry->At(0, term, level));
    EXPECT_EQ(term, "Organ Diseases");
    EXPECT_EQ(level, 0);
    EXPECT_EQ(entry->OwnIndex(), 4);
    ASSERT_TRUE(entry->At(4, term, level));
    EXPECT_EQ(term, "Lung Tumours");
    EXPECT_EQ(level, 2);

    // A term without tree positions has no tree entry.
    std::unique_ptr<uiThesaurusTerm> smoking = thes_->LookupTerm("Smoking");
    ASSERT_NE(smoking, nullptr);
    EXPECT_EQ(smoking->DisplayName(shown), 1);
    EXPECT_EQ(smoking->TreeEntryAt(0), nullptr);

    // Subheadings: the pseudo ones read from the table; THES has no
    // flagged (age) subheadings. Smoking moved the shared term detail.
    lung->ForgetLookUp();
    std::unique_ptr<uiSubheadingList> subs = lung->MakeSubheadingList(0);
    EXPECT_EQ(subs->Count(), 3u);
    EXPECT_EQ(subs->GetEntry(kPseudoNonePlain).code, "*NT");
    EXPECT_EQ(subs->GetEntry(kPseudoNoneFlagged).code, "*NA");
    EXPECT_EQ(subs->CountFlagged(), 0u);
    EXPECT_EQ(subs->CountPlain(), 3u);

    // The permuted list: a text past the last word positions on it.
    const std::string lungWord = thes_->PositionPermuted("lung");
    EXPECT_FALSE(lungWord.empty());
    EXPECT_EQ(thes_->WordEntryCount(), 3u);
    uiThesaurusTerm* first = thes_->MakeEntryTerm(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name(), "Lung Cancer");
    EXPECT_EQ(first->SecondName(), "Lung Tumours");
    EXPECT_EQ(thes_->MakeEntryTerm(3), nullptr);
    EXPECT_EQ(thes_->LocateInWord("lung tum"), 2);
    EXPECT_FALSE(thes_->PositionPermuted("zzzz").empty());
    EXPECT_EQ(thes_->NextWord(), "");
}

}  // namespace termstatement_test
