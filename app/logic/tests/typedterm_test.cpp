// Typed texts that position THES's permuted list: the word found and the
// entry under it, for ordinary texts and for what users type by mistake
// (long texts, quotes, slashes, "@", control characters, nothing at all).
// None of them may fail the look-up or read past the text.
#include <memory>
#include <string>

#include "app/logic/thesaurus.h"
#include "wrap/tests/wrap_db_support.h"
#include "wrap/thesauruspart.h"

namespace typedterm_test {

class TypedTermTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::BuildThes(Volume("THES1").string());
        StartList();
        db_ = list_->CreateDB("THES");
        ASSERT_NE(db_, nullptr);
        thes_ = std::make_unique<uiThesaurus>(core_ThesaurusOf(db_), "THES", "MH");
        thes_->Activate();
    }
    void TearDown() override {
        thes_->DeActivate();
        thes_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }
    // "WORD start" for the typed text.
    std::string Positioned(const std::string& typed) {
        int start = -1;
        const std::string word = thes_->PositionTyped(typed, start);
        return word + " " + std::to_string(start);
    }

    core_Database* db_ = nullptr;
    std::unique_ptr<uiThesaurus> thes_;
};

TEST_F(TypedTermTest, TypedTextsPositionTheList) {
    struct Case {
        std::string typed;
        std::string expected;  // "WORD start"; "" only checks that a word is found
    } cases[] = {
        {"lung", "LUNG 0"},
        {"lung tum", "LUNG 2"},  // Lung Cancer, Lung Diseases, then Lung Tumours
        {"\"lung tum\"", "LUNG 2"},
        {"lung/tum", "LUNG 2"},
        {"lung-tum", "LUNG 2"},
        {"heart dis", "HEART 0"},
        // Past the last word: the last word.
        {"zzz", ""},
        {"@lung", ""},
        {std::string("lu\x01ng"), ""},
        {std::string("\x7f\x1b"), ""},
        {"", ""},
        {"////", ""},
        // A long text is looked for by its first 95 characters; past the
        // word's last entry it stays on that entry.
        {"lung " + std::string(200, 'x'), "LUNG 2"},
        {std::string(100, 'a'), ""},
    };
    for (const Case& c : cases) {
        const std::string got = Positioned(c.typed);
        if (c.expected.empty())
            EXPECT_NE(got.substr(0, 1), " ") << "typed " << c.typed << ": " << got;
        else
            EXPECT_EQ(got, c.expected) << "typed " << c.typed;
    }
}

}  // namespace typedterm_test
