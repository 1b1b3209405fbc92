// The selected terms: the list's rules, the question before leaving the
// term screen, searching the terms over THES through the search runner,
// the selected-terms dialog's rows and the term mapping's texts.
#include "app/logic/selectedterms.h"

#include <memory>
#include <string>
#include <vector>

#include "app/logic/tests/scriptstrings.h"
#include "app/logic/tests/search_support.h"
#include "app/logic/thesaurus.h"
#include "wrap/thesauruspart.h"

namespace selectedterms_test {

// The zeros are explode and levels: a plain term, not exploded and without subheadings.
uiSelectedTerm NamedTerm(const std::string& text) {
    return uiSelectedTerm{text, 0, 0, {}};
}

TEST(SelectedTermsRules, ThirtyTermsAtMostWithTheModeAndSortedChoices) {
    applogic::FakeMessages messages;
    uiSelectedTerms list;
    uiSelectionMode mode;
    // An empty optional means the subheading question was refused, and the term is not added. An
    // empty vector, as "plain" returns further down, means no subheadings were chosen, and the
    // term is added.
    auto none = [](int) { return std::optional<std::vector<uiSubheadingChoice>>(); };
    auto two = [](int) {
        // Given out of order on purpose: the code passed as "NONE" must come first although DT
        // sorts before it, and the others follow in ascending order.
        return std::optional<std::vector<uiSubheadingChoice>>(
            std::vector<uiSubheadingChoice>{{"pathology", "PA"}, {"none", "NONE"}, {"", "DT"}});
    };
    EXPECT_EQ(AddSelectedTerm(list, "Refused", mode, messages, "NONE", none), 0);
    EXPECT_TRUE(list.Empty());
    // One number sets both fields: 3 gives explode 1 with levels 3, -1 keeps levels at -1, and 0
    // turns explode off.
    mode.Set(3);
    ASSERT_EQ(AddSelectedTerm(list, "Lung Tumours", mode, messages, "NONE", two), 1);
    const uiSelectedTerm& first = list.Terms()[0];
    EXPECT_EQ(first.explode, 1);
    EXPECT_EQ(first.levels, 3);
    ASSERT_EQ(first.subheadings.size(), 3u);
    EXPECT_EQ(first.subheadings[0].code, "NONE");
    EXPECT_EQ(first.subheadings[1].code, "DT");
    EXPECT_EQ(first.subheadings[2].code, "PA");
    mode.Set(-1);
    EXPECT_EQ(mode.Levels(), -1);
    mode.Set(0);
    EXPECT_EQ(mode.Explode(), 0);
    EXPECT_EQ(mode.Levels(), 0);

    auto plain = [](int) {
        return std::optional<std::vector<uiSubheadingChoice>>(std::vector<uiSubheadingChoice>{});
    };
    // Lung Tumours is already in the list, so these 28 make 29 and the next addition is the
    // thirtieth. They are pushed directly, past the checks of AddSelectedTerm.
    for (int i = 1; i < 29; ++i)
        list.Terms().push_back(NamedTerm("T" + std::to_string(i)));
    EXPECT_EQ(AddSelectedTerm(list, "Thirtieth", mode, messages, "NONE", plain), 1);
    EXPECT_EQ(list.Terms().size(), 30u);
    EXPECT_EQ(AddSelectedTerm(list, "Thirty-first", mode, messages, "NONE", plain), 0);
    EXPECT_EQ(list.Terms().size(), 30u);
    // One box in all: the refused subheading question at the start showed none, only the full list
    // did.
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].number, kTermMsgTooMany);
}

TEST(SelectedTermsRules, SettingAsideAndTheQuestion) {
    uiSelectedTerms list;
    list.SetAside(true);  // nothing to set aside
    EXPECT_FALSE(list.HasSetAside());
    list.SetAside(false);  // nothing comes back
    EXPECT_TRUE(list.Empty());
    list.Terms().push_back(NamedTerm("Mine"));
    list.SetAside(true);
    EXPECT_TRUE(list.Empty());
    // A term added while the others are set aside is dropped when they come back; the lists are
    // not merged.
    list.Terms().push_back(NamedTerm("Mapped"));
    list.SetAside(false);
    ASSERT_EQ(list.Terms().size(), 1u);
    EXPECT_EQ(list.Terms()[0].text, "Mine");

    std::vector<int> answers;
    int asked = 0, edited = 0;
    // Answers are handed out in order with "asked" as the index, so it must go back to 0 whenever
    // a new list is assigned. While the list is still empty, a call would read past its end, so
    // the first two checks also depend on no question being asked.
    auto ask = [&] { return answers[asked++]; };
    auto edit = [&] { ++edited; };
    uiSelectedTerms empty;
    empty.SkipNextQuestion();
    EXPECT_EQ(AskSelectedTerms(empty, ask, edit), 0);  // nothing selected: no question
    list.SkipNextQuestion();
    EXPECT_EQ(AskSelectedTerms(list, ask, edit), 1);  // after the search button, once
    // The edit answer opens the editor and then asks again; the second answer, 1, ends the loop
    // and is the result. Hence two questions and one edit.
    answers = {kTermAnswerEdit, 1};
    EXPECT_EQ(AskSelectedTerms(list, ask, edit), 1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(edited, 1);
    answers = {2};
    asked = 0;
    EXPECT_EQ(AskSelectedTerms(list, ask, edit), 0);
    // Clearing returns 0 like the answer before it, but also empties the list.
    answers = {kTermAnswerClear};
    asked = 0;
    EXPECT_EQ(AskSelectedTerms(list, ask, edit), 0);
    EXPECT_TRUE(list.Empty());
}

// Runs term searches against a real THES volume with the program's own texts. The hooks write to
// sent_ and do not go through the command bus, so what would be sent on can be compared as a list.
class SelectedTermSearchTest : public applogic::SearchTest {
  protected:
    void OpenThes() {
        volbuild::BuildThes(Volume("THES1").string());
        StartList();
        db_ = list_->CreateDB("THES");
        ASSERT_NE(db_, nullptr);
        host_.database = db_;
        for (const char* script : {"index.rc", "terms.rc"})
            for (const auto& [id, text] : applogic::ResourceScriptStrings(script))
                host_.messages.Format(id, text);
        // Intermediate is set to 1 and not left at its default 0, so that a test can tell whether
        // the searches put it back.
        MakeModel(1);
        thes_ = std::make_unique<uiThesaurus>(core_ThesaurusOf(db_), "THES", "MH");
        // The hook logs the statement and does not run it, so no history entry comes from it.
        hooks_.runStatement = [this](const std::string& s) { sent_.push_back("75 " + s); };
        hooks_.entryText = [this](const std::string& s) { sent_.push_back("62 " + s); };
        hooks_.redraw = [] {};
    }
    void TearDown() override {
        // The thesaurus was made from db_, which the base TearDown deletes, so it has to go first.
        thes_.reset();
        applogic::SearchTest::TearDown();
    }
    // Each code also serves as its own text.
    uiSelectedTerm WithSubheadings(const char* text, std::vector<std::string> codes) {
        uiSelectedTerm t = NamedTerm(text);
        for (const std::string& c : codes)
            t.subheadings.push_back({c, c});
        return t;
    }
    // The index counts from 0 while statements count from 1, so "#1" is Records(0).
    unsigned long Records(unsigned index) { return history_->GetItem(index)->GetCounts().records; }

    std::unique_ptr<uiThesaurus> thes_;
    uiTermSearchHooks hooks_;
    std::vector<std::string> sent_;
};

TEST_F(SelectedTermSearchTest, EachTermIsSearchedThenAllTogether) {
    ASSERT_NO_FATAL_FAILURE(OpenThes());
    const std::vector<uiSelectedTerm> terms = {WithSubheadings("Lung Tumours", {"DT", "PA"}),
                                               WithSubheadings("Heart Diseases", {"DI"})};
    RunSelectedTermSearches(terms, *thes_, host_.messages, *history_, *runner_, hooks_);
    ASSERT_EQ(history_->Count(), 2u);
    EXPECT_EQ(Records(0), 2u);
    EXPECT_EQ(Records(1), 1u);
    // Each term puts its statement in the entry pane, runs and clears the pane again; the
    // combination comes last. Blanks inside a term become hyphens, and the subheading codes are
    // joined by commas.
    EXPECT_EQ(sent_, (std::vector<std::string>{"62 \"Lung-Tumours\"/DT,PA ", "62 ",
                                               "62 \"Heart-Diseases\"/DI ", "62 ", "75 #1 OR #2"}));
    EXPECT_EQ(history_->GetIntermediate(), 1);  // restored
    // The combination was only logged above, so it is run here. Its 3 records are the 2 and 1 of
    // the single terms, which therefore share none.
    runner_->Run("#1 OR #2", 1, 0);
    EXPECT_EQ(Records(2), 3u);

    // One term: its statement goes to the find pane as typed.
    sent_.clear();
    RunSelectedTermSearches({terms[1]}, *thes_, host_.messages, *history_, *runner_, hooks_);
    EXPECT_EQ(sent_, (std::vector<std::string>{"75 \"Heart-Diseases\"/DI "}));
}

TEST_F(SelectedTermSearchTest, AFailedSearchStopsTheRestAndTheCombination) {
    ASSERT_NO_FATAL_FAILURE(OpenThes());
    uiSelectedTerm badTree = NamedTerm("Lung Tumours");
    badTree.explode = 1;
    badTree.levels = 5;  // the term has two tree positions
    // The bad term stands in the middle, so the test sees both that the search before it is kept
    // and that the one after it never starts.
    const std::vector<uiSelectedTerm> terms = {WithSubheadings("Heart Diseases", {"DI"}), badTree,
                                               WithSubheadings("Lung Tumours", {"DT"})};
    RunSelectedTermSearches(terms, *thes_, host_.messages, *history_, *runner_, hooks_);
    EXPECT_EQ(history_->Count(), 1u);
    // The statement that could not be parsed stays in the entry pane.
    EXPECT_EQ(sent_, (std::vector<std::string>{"62 \"Heart-Diseases\"/DI ", "62 ",
                                               "62 EXP \"Lung-Tumours\" TREE: 5"}));
}

TEST(SelectedTermsDialogRows, DecorationsComeOffByTheirLengths) {
    const uiSelectedTermRowTexts texts{"Exploded: ", " (all trees)", " (tree %d)"};
    uiSelectedTerm term{"Lung Tumours", 1, 12, {}};
    // The row is 32 characters: a 10-character prefix, the 12 of the term and the 10 of " (tree
    // 12)". Cutting 10 from each end gives the term back.
    const std::string row = SelectedTermRowText(term, true, texts);
    EXPECT_EQ(row, "Exploded: Lung Tumours (tree 12)");
    EXPECT_EQ(SelectedTermFromRow(row, 1, 12, true, texts), "Lung Tumours");
    // A one-digit tree number makes the suffix 9 characters long, so the way back must be given
    // the same levels value the row was made with.
    term.levels = 2;
    EXPECT_EQ(SelectedTermFromRow(SelectedTermRowText(term, true, texts), 1, 2, true, texts),
              "Lung Tumours");
    term.levels = -1;
    EXPECT_EQ(SelectedTermRowText(term, true, texts), "Exploded: Lung Tumours (all trees)");
    // With the flag false the tree suffix is left out even for an exploded term. The way back
    // needs the same flag, or it would cut off part of the term.
    EXPECT_EQ(SelectedTermRowText(term, false, texts), "Exploded: Lung Tumours");
    EXPECT_EQ(SelectedTermFromRow("Exploded: Lung Tumours", 1, -1, false, texts), "Lung Tumours");
    // An unexploded term carries no decoration, so its row is returned whole.
    EXPECT_EQ(SelectedTermFromRow("Heart", 0, 0, true, texts), "Heart");
    EXPECT_EQ(SelectedTermFromRow("Ex", 1, -1, true, texts), "");  // a row shorter than its texts

    EXPECT_EQ(SubheadingChoiceRowText({"drug therapy", "DT"}, "none"), "DT - drug therapy");
    // For the code "*NA" the row is the given "none" text alone, without a code or dash.
    EXPECT_EQ(SubheadingChoiceRowText({"x", "*NA"}, "none"), "none");
    // The reverse of the "code - text" row: the part before the dash becomes the code and the rest
    // the text.
    const uiSubheadingChoice choice = NoneRowChoice("NONE - without subheadings");
    EXPECT_EQ(choice.code, "NONE");
    EXPECT_EQ(choice.text, "without subheadings");
}

TEST(TermMappingTexts, StatementCutsAndDefaults) {
    const std::string statement(130, 'a');
    // Longer statements are cut to 119 characters, shorter ones stay as they are.
    EXPECT_EQ(MappedStatement(statement).size(), 119u);
    EXPECT_EQ(MappedStatement("heart"), "heart");
    // 41 characters are one too many: the first 37 are kept and ".." is added. Exactly 40, as
    // below, still fit uncut.
    EXPECT_EQ(MappingDialogCaption("Terms for \"%s\":", std::string(41, 'b')),
              "Terms for \"" + std::string(37, 'b') + "..\":");
    EXPECT_EQ(MappingDialogCaption("%s", std::string(40, 'c')), std::string(40, 'c'));
    // Zero counts as not set, and each value gets its own default; a value that is set, such as 7
    // terms below, is kept.
    const uiMapSettings absent = uiMapSettings::From(0, 0, 0);
    EXPECT_EQ(absent.records, 30u);
    EXPECT_EQ(absent.minimum, 2u);
    EXPECT_EQ(absent.terms, 20u);
    EXPECT_EQ(uiMapSettings::From(5, 1, 7).terms, 7u);
}

}  // namespace selectedterms_test
