// The index through the object layer: browsing MINI's words (CANCER,
// DISEASE, HEART, LIVER, LUNG, RISK), words as record arrays, stopwords,
// the shared dictionary context, and scroll positions on LARGE.
#include "wrap/dictionary.h"

#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "wrap/record.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

std::string Term(core_DictionaryWord& word) {
    return word.GetDictWord().term;
}

// Counts the core dictionary's SetPattern and Locate calls.
struct CallCounter {
    static inline int setPattern = 0;
    static inline int locate = 0;
    static inline void (*realSetPattern)(DCObject_t*, const char*, const char*) = nullptr;
    static inline void (*realLocate)(DCObject_t*, const char*) = nullptr;

    static void SetPattern(DCObject_t* dc, const char* pattern, const char* fields) {
        ++setPattern;
        realSetPattern(dc, pattern, fields);
    }
    static void Locate(DCObject_t* dc, const char* term) {
        ++locate;
        realLocate(dc, term);
    }
    static void Install(DCObject_t* dc) {
        setPattern = locate = 0;
        realSetPattern = dc->SetPattern;
        realLocate = dc->Locate;
        dc->SetPattern = SetPattern;
        dc->Locate = Locate;
    }
    static void Remove(DCObject_t* dc) {
        dc->SetPattern = realSetPattern;
        dc->Locate = realLocate;
    }
};

class DictionaryTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildVolumes();
        StartList();
        db_ = list_->CreateDB(Code());
        ASSERT_NE(db_, nullptr);
    }
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }
    virtual void BuildVolumes() { BuildMini(); }
    virtual const char* Code() { return "MINI"; }

    // The record numbers of the word's records.
    static std::vector<unsigned long> Numbers(core_DictionaryWord& word) {
        std::vector<unsigned long> numbers;
        for (unsigned long i = 0; i < word.CountRecords(); ++i)
            numbers.push_back(word[i].GetRecordNumber());
        return numbers;
    }
    DCObject_t* Core() { return db_->GetCoreObject()->dictionary; }

    core_Database* db_ = nullptr;
};

TEST_F(DictionaryTest, BrowsingTheIndex) {
    core_Dictionary dictionary(db_, prString(), prString(), prString("HEART"));
    core_DictionaryWord& heart = dictionary.Curr();
    EXPECT_EQ(Term(heart), "HEART");
    EXPECT_EQ(heart.GetStatus(), core_DictionaryWord::Found);
    EXPECT_EQ(heart.CountRecords(), 4u);
    EXPECT_EQ(heart.CountOccurances(), 5u);
    EXPECT_STREQ(heart.GetDbid().GetPtr(), "MINI");
    EXPECT_STREQ(dictionary.GetLookupPattern().GetPtr(), "*");  // an empty pattern: every word

    EXPECT_EQ(Term(dictionary.Next()), "LIVER");
    EXPECT_EQ(Term(dictionary.Prev()), "HEART");
    EXPECT_EQ(Term(dictionary.Prev()), "DISEASE");
    EXPECT_EQ(Term(dictionary.First()), "CANCER");
    EXPECT_EQ(Term(dictionary.Last()), "RISK");
    EXPECT_EQ(dictionary.Next().GetStatus(), core_DictionaryWord::After);
    EXPECT_EQ(Term(dictionary.Last()), "RISK");

    // Restricted to TI.
    core_Dictionary titles(db_, prString("TI"), prString(), prString());
    std::vector<std::string> words;
    for (core_DictionaryWord* w = &titles.First(); w->GetStatus() == core_DictionaryWord::Found;
         w = &titles.Next())
        words.push_back(Term(*w));
    EXPECT_EQ(words, (std::vector<std::string>{"CANCER", "HEART", "LIVER", "LUNG"}));
    core_DictionaryWord& inTitles = titles.Lookup(prString(), prString("heart"));
    EXPECT_EQ(inTitles.CountRecords(), 2u);
    EXPECT_STREQ(inTitles.GetField().GetPtr(), "TI");

    // Two browsers share the core dictionary: each stands on its own word.
    EXPECT_EQ(Term(dictionary.Curr()), "RISK");
    EXPECT_EQ(Term(dictionary.Prev()), "LUNG");
    EXPECT_EQ(Term(titles.Next()), "LIVER");
}

TEST_F(DictionaryTest, AWordIsARecordArray) {
    core_Dictionary dictionary(db_, prString(), prString(), prString("HEART"));
    core_DictionaryWord& heart = dictionary.Curr();
    heart.SetFieldList(prString("TI,AB"));
    heart.SetMarkupLevel(COOK_HITS);
    EXPECT_EQ(Numbers(heart), (std::vector<unsigned long>{1, 3, 5, 6}));
    core_Record& first = heart[0];
    EXPECT_EQ(Plain(first.Skipto("TI").GetAll()), "[heart] lung");
    EXPECT_EQ(Plain(first.Skipto("AB").GetAll()), "lung cancer risk. the [heart]");

    // A copy keeps reading its records after the browser moved on.
    core_RecordArray* copy = heart.NewCopy();
    dictionary.Last();
    EXPECT_EQ(copy->CountRecords(), 4u);
    EXPECT_EQ((*copy)[1].GetRecordNumber(), 3ul);
    EXPECT_EQ(Plain((*copy)[1].Skipto("AB").GetAll()), "[heart] and liver");
    delete copy;

    // The word in TI only.
    core_Dictionary titles(db_, prString("TI"), prString(), prString("HEART"));
    EXPECT_EQ(Numbers(titles.Curr()), (std::vector<unsigned long>{1, 6}));
    // Moving the other browser in between repositions the word's records.
    core_DictionaryWord kept(titles.Curr());
    dictionary.First();
    EXPECT_EQ(kept[1].GetRecordNumber(), 6ul);
}

TEST_F(DictionaryTest, WordsByNameSearchStringsAndStopwords) {
    core_DictionaryWord heart(db_, prString("heart"), prString("TI"));
    EXPECT_EQ(heart.GetStatus(), core_DictionaryWord::Found);
    EXPECT_EQ(heart.CountRecords(), 2u);
    EXPECT_STREQ(heart.GetSearchString(prString()).GetPtr(), "HEART in TI");
    EXPECT_STREQ(heart.GetSearchString(prString("AU")).GetPtr(), "HEART in AU");
    core_DictionaryWord any(db_, prString("heart"), prString());
    EXPECT_STREQ(any.GetSearchString(prString()).GetPtr(), "HEART");

    core_DictionaryWord the(db_, prString("the"), prString());
    EXPECT_EQ(the.GetStatus(), core_DictionaryWord::Stopword);
    EXPECT_EQ(the.CountRecords(), 0u);
    EXPECT_EQ(Term(the), "the");

    // A name or fields longer than the word record's fields are cut.
    const std::string longFields = "TI,AB,AU,DE,MESH,UD,CITN";
    core_DictionaryWord cut(db_, prString("of"), prString(longFields.c_str()));
    EXPECT_EQ(cut.GetStatus(), core_DictionaryWord::Stopword);
    EXPECT_EQ(std::string(cut.GetDictWord().field), longFields.substr(0, DC_FIELD_SIZE - 1));

    core_DictionaryWord none(db_, prString("kidney"), prString());
    EXPECT_EQ(none.GetStatus(), core_DictionaryWord::None);
    EXPECT_EQ(none.CountRecords(), 0u);

    // Words compare by collating sequence.
    core_DictionaryWord lung(db_, prString("LUNG"), prString());
    EXPECT_TRUE(any < lung);
    EXPECT_TRUE(lung >= any);
    EXPECT_TRUE(any == heart);  // the same word in another field
    EXPECT_FALSE(any != heart);
}

TEST_F(DictionaryTest, TheContextMovesTheCoreOnlyWhenNeeded) {
    core_Dictionary dictionary(db_, prString(), prString(), prString("HEART"));
    CallCounter::Install(Core());
    dictionary.Skipto(prString("HEART"));  // already there
    dictionary.Lookup(prString(), prString("HEART"));
    EXPECT_EQ(CallCounter::setPattern, 0);
    EXPECT_EQ(CallCounter::locate, 0);
    dictionary.Next();  // stands on HEART: one step, no lookup
    EXPECT_EQ(CallCounter::locate, 0);
    dictionary.Lookup(prString("L*"), prString());
    EXPECT_EQ(CallCounter::setPattern, 1);
    Term(dictionary.First());
    EXPECT_EQ(CallCounter::setPattern, 1);
    core_Dictionary::ClearContext(db_);
    dictionary.First();
    EXPECT_EQ(CallCounter::setPattern, 2);
    CallCounter::Remove(Core());
    EXPECT_EQ(Term(dictionary.Curr()), "LIVER");
}

// A core that answers a status it should not give.
struct OddStatus {
    static inline u32 (*real)(DCObject_t*, DictWord_t*) = nullptr;
    static inline u32 status = 0;
    static u32 GetWord(DCObject_t* dc, DictWord_t* word) {
        const u32 answer = real(dc, word);
        if (word)
            word->status = status;
        return answer;
    }
};

TEST_F(DictionaryTest, AStatusTheCoreShouldNotGiveIsNoWord) {
    core_Dictionary dictionary(db_, prString(), prString(), prString("HEART"));
    OddStatus::real = Core()->GetWord;
    Core()->GetWord = OddStatus::GetWord;
    OddStatus::status = 9;  // with a term: a word
    EXPECT_EQ(dictionary.Next().GetStatus(), core_DictionaryWord::Found);
    OddStatus::status = 5;  // in range, but no status of a word
    EXPECT_EQ(dictionary.Next().GetStatus(), core_DictionaryWord::None);
    Core()->GetWord = OddStatus::real;
    dictionary.Last();
    Core()->GetWord = OddStatus::GetWord;
    OddStatus::status = 7;
    core_DictionaryWord& end = dictionary.Next();  // past RISK: no term
    Core()->GetWord = OddStatus::real;
    EXPECT_EQ(end.GetStatus(), core_DictionaryWord::After);
}

TEST_F(DictionaryTest, FieldsOfTheWholeIndexAreNoRestriction) {
    auto* context =
        static_cast<core_DictionaryContext*>(db_->GetContext(core_Database::DictionaryContext));
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->FieldSelector(prString()).GetPtr(), "*F");
    EXPECT_STREQ(context->FieldSelector(prString("TI")).GetPtr(), "TI");
}

// A database whose fields ATI and TI are indexed in the term index only
// (index type 1), ATI first, beside AB with an index of its own.
class DictionaryTypeOneTest : public DictionaryTest {
  protected:
    void BuildVolumes() override {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = "ATIX";
        volbuild::FieldDef ati;
        ati.name = "ATI";
        ati.number = 3;
        ati.longName = "Alternative title";
        ati.ownIndex = false;
        spec.fields.insert(spec.fields.begin(), ati);
        spec.fields[1].ownIndex = false;  // TI
        BuildSpec(spec, "ATIX1");
    }
    const char* Code() override { return "ATIX"; }
};

TEST_F(DictionaryTypeOneTest, WholeFieldNamesDecide) {
    auto* context =
        static_cast<core_DictionaryContext*>(db_->GetContext(core_Database::DictionaryContext));
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->GetAllFieldsList().GetPtr(), "ATI,TI,");
    // TI stands inside "ATI," first: the whole element decides.
    EXPECT_STREQ(context->FieldSelector(prString("TI")).GetPtr(), "*F");
    EXPECT_STREQ(context->FieldSelector(prString("ATI")).GetPtr(), "*F");
    EXPECT_STREQ(context->FieldSelector(prString("AB")).GetPtr(), "AB");
    // TI restricts nothing: every word of the index.
    core_Dictionary dictionary(db_, prString("TI"), prString(), prString());
    EXPECT_EQ(Term(dictionary.First()), "CANCER");
    EXPECT_EQ(Term(dictionary.Lookup(prString(), prString("DISEASE"))), "DISEASE");
}

class DictionaryLargeTest : public DictionaryTest {
  protected:
    void BuildVolumes() override { BuildLarge(); }
    const char* Code() override { return "LRGE"; }
};

TEST_F(DictionaryLargeTest, ScrollPositions) {
    core_Dictionary dictionary(db_, prString(), prString(), prString());
    const unsigned long positions = dictionary.CountPositions();
    ASSERT_GT(positions, 10u);
    dictionary.SkiptoPosition(positions / 2);
    EXPECT_EQ(dictionary.Curr().GetStatus(), core_DictionaryWord::Found);
    const core_DictionaryWord middle(dictionary.Curr());
    const unsigned long at = dictionary.GetPosition(nullptr);
    EXPECT_EQ(at, positions / 2);
    int unused = 0;
    EXPECT_EQ(dictionary.GetPosition(&unused), at);
    EXPECT_TRUE(dictionary.First() < middle);
    EXPECT_TRUE(dictionary.Last() > middle);

    // Next after Skipto of a copied word starts from that word, in its
    // field.
    core_Dictionary titles(db_, prString("TI"), prString(), prString("HEART"));
    core_DictionaryWord copy(titles.Curr());
    core_DictionaryWord after(titles.Next());
    dictionary.First();  // the core moves elsewhere
    titles.First();
    titles.Skipto(copy);
    EXPECT_EQ(Term(titles.Next()), Term(after));
    EXPECT_STREQ(titles.Curr().GetField().GetPtr(), "TI");
}

// A group's index merges its members': HEART is one word of all their
// records, each naming its member.
class DictionaryGroupTest : public DictionaryTest {
  protected:
    void BuildVolumes() override { volbuild::BuildGroupVolume(Volume("MGRP1").string()); }
    const char* Code() override { return "MGRP"; }
};

TEST_F(DictionaryGroupTest, AWordOfEveryMember) {
    core_Dictionary dictionary(db_, prString(), prString(), prString("HEART"));
    core_DictionaryWord& heart = dictionary.Curr();
    EXPECT_EQ(Term(heart), "HEART");
    EXPECT_EQ(heart.GetStatus(), core_DictionaryWord::Found);
    ASSERT_EQ(heart.CountRecords(), 8u);
    EXPECT_EQ(Numbers(heart), (std::vector<unsigned long>{1, 3, 5, 6, 1, 3, 5, 6}));
    EXPECT_STREQ(heart[0].Skipto(0u).GetDbid().GetPtr(), "MINA");
    EXPECT_STREQ(heart[5].Skipto(0u).GetDbid().GetPtr(), "MINB");
    EXPECT_EQ(Term(dictionary.Next()), "LIVER");
}

}  // namespace
