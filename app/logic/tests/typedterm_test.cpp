// Typed texts that position THES's permuted list: the word found and the
// entry under it, for ordinary texts and for what users type by mistake
// (long texts, quotes, slashes, "@", control characters, nothing at all).
// None of them may fail the look-up or read past the text.
#include <memory>
#include <string>

#include "app/logic/clientcharset.h"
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

// Text typed in Windows is looked for in the database's code page, folded as
// its words were: accented letters find the entries of their plain forms,
// as the program's client transformation turns them (without one, "lüng"
// typed in Windows looked for the bytes as they stood and found LIVER).
TEST_F(TypedTermTest, AccentedTextTypedInWindowsFindsThePlainEntry) {
    db_->SetClientTransformation("iso-8859-1", "pc-437", kWindowsToPcTransformation);
    db_->SetCurrentCharset("iso-8859-1");
    thes_->SetTypedTextConfig(db_->GetCoreObject()->config);
    struct Case {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"l\xFCng", "LUNG 0"},      // ü: Lung Cancer, not the word's last entry
        {"L\xDCNG DIS", "LUNG 1"},  // Ü
        {"lung t\xFCm", "LUNG 2"},
        {"h\xE9"
         "art f\xE0il",
         "HEART 1"},  // é, à: Heart Failure
        {"heart dis", "HEART 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Positioned(c.typed), c.expected) << "typed " << c.typed;
}

}  // namespace typedterm_test
