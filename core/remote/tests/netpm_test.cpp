// The permuted index of a remote database over MINI's thesaurus terms on the
// fake server: word steps answered from whole replies, the rotations of a
// word, the rotation of a term, the scroller window, and the inert index of
// a database without a thesaurus.
#include <gtest/gtest.h>

#include <string>

#include "core/dbfiles/thesobj.h"
#include "core/remote/netdbblock.h"
#include "core/remote/tests/netdb_test_support.h"

namespace {

using remotetest::MiniServer;

// Ten words, sixteen entries: HEART has five rotations, DISEASES three.
const char kTerms[] =
    "thesterm MINI = HEART DISEASES\n"
    "thesterm MINI = HEART FAILURE\n"
    "thesterm MINI = HEART ARREST\n"
    "thesterm MINI = CONGENITAL HEART DEFECTS\n"
    "thesterm MINI = HEART VALVE DISEASES\n"
    "thesterm MINI = LUNG NEOPLASMS\n"
    "thesterm MINI = LIVER DISEASES\n"
    "db DBID=PLAIN;DBNAME=No thesaurus;NRECS=0\n";

class RemotePermutedTest : public remotetest::NetDBTest {
  protected:
    void OpenIndex(const char* code = "MINI", const char* prefix = "VX$", int level = 8) {
        ASSERT_NO_FATAL_FAILURE(Start(MiniServer(prefix, level, kTerms)));
        VirtualDatabase_t* db = Open(code);
        ASSERT_NE(db, nullptr) << LastErrorMsg();
        handle_ = NetPermutedCreate(static_cast<NetDBPrivate*>(mmLock(db->privateHandle)));
        ASSERT_NE(handle_, nullptr);
        pm_ = static_cast<PermutedObject_t*>(handle_);
        pm_->Activate(pm_);
    }
    void TearDown() override {
        if (pm_ != nullptr) {
            pm_->DeActivate(pm_);
            pm_->Destroy(pm_);
            mmFree(handle_);
            pm_ = nullptr;
        }
        NetDBTest::TearDown();
    }
    // The current word and its rotation count, "<none>" without one.
    std::string Word() {
        u32 count = 99;
        const char* w = pm_->GetWord(pm_, &count);
        return w == nullptr ? "<none>/" + std::to_string(count)
                            : std::string(w) + "/" + std::to_string(count);
    }

    mmHandle handle_ = nullptr;
    PermutedObject_t* pm_ = nullptr;
};

TEST_F(RemotePermutedTest, StepsPassOverAWordsRotationsAndReturnFromTheEnds) {
    ASSERT_NO_FATAL_FAILURE(OpenIndex());
    pm_->Lookup(pm_, "");  // stands at "A"
    EXPECT_EQ(Word(), "ARREST/1");
    const char* walk[] = {"CONGENITAL/1", "DEFECTS/1", "DISEASES/3",  "FAILURE/1", "HEART/5",
                          "LIVER/1",      "LUNG/1",    "NEOPLASMS/1", "VALVE/1"};
    for (const char* expected : walk) {
        pm_->Next(pm_);
        EXPECT_EQ(Word(), expected);
    }
    pm_->Next(pm_);
    EXPECT_EQ(Word(), "<none>/0");
    pm_->Prev(pm_);
    EXPECT_EQ(Word(), "VALVE/1");
    const size_t sent = Sent(KRS_PERMUTED);
    // Back over what was read: one request, for what lies before LIVER (the
    // first reply ended on HEART's first rotation); a Next right after a
    // Prev stays.
    for (const char* expected : {"NEOPLASMS/1", "LUNG/1", "LIVER/1", "HEART/5", "FAILURE/1"}) {
        pm_->Prev(pm_);
        EXPECT_EQ(Word(), expected);
    }
    pm_->Prev(pm_);
    pm_->Next(pm_);
    EXPECT_EQ(Word(), "FAILURE/1");
    EXPECT_EQ(Sent(KRS_PERMUTED), sent + 1);
    pm_->First(pm_);
    EXPECT_EQ(Word(), "ARREST/1");
    pm_->Prev(pm_);
    EXPECT_EQ(Word(), "<none>/0");
    pm_->Next(pm_);
    EXPECT_EQ(Word(), "ARREST/1");
    pm_->Last(pm_);
    EXPECT_EQ(Word(), "VALVE/1");
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
    EXPECT_NE(server_->Requests(KRS_PERMUTED).front().find("POSITION=G;WORD=A;RELTERM=1;>"),
              std::string::npos);
}

TEST_F(RemotePermutedTest, RotationsOfAWordComeFromItsReply) {
    ASSERT_NO_FATAL_FAILURE(OpenIndex());
    pm_->Lookup(pm_, "heart");
    EXPECT_EQ(Word(), "HEART/5");
    EXPECT_STREQ(pm_->GetCollatingWord(pm_), "HEART");
    // The reply names the word on its first record only.
    struct Case {
        i32 rotation;
        const char* term;
    };
    const Case cases[] = {{3, "HEART FAILURE"},
                          {0, "CONGENITAL HEART DEFECTS"},
                          {4, "HEART VALVE DISEASES"},
                          {1, "HEART ARREST"}};
    for (const Case& c : cases) {
        PermutedEntry_t entry{};
        EXPECT_EQ(pm_->GetEntry(pm_, c.rotation, &entry), c.rotation);
        EXPECT_STREQ(entry.term, c.term);
        EXPECT_STREQ(entry.crossReference, c.term);
        EXPECT_STREQ(entry.database, "MINI");
    }
    EXPECT_EQ(Sent(KRS_PERMUTED), 1u);
    // Not a rotation of the word: nothing, and the word stays.
    PermutedEntry_t entry{};
    EXPECT_EQ(pm_->GetEntry(pm_, 5, &entry), -1);
    EXPECT_STREQ(entry.term, "");
    EXPECT_EQ(Word(), "HEART/5");
    pm_->Next(pm_);
    EXPECT_EQ(Word(), "LIVER/1");
    // The server tells a term's rotation.
    pm_->Prev(pm_);
    EXPECT_EQ(Word(), "HEART/5");
    EXPECT_EQ(pm_->Locate(pm_, "heart arrest"), 1);
    const std::string asked = server_->Requests(KRS_PERMUTED).back();
    EXPECT_NE(asked.find("WORD=HEART;TERM='heart arrest';MAXWORDS=1;MAXTERMS=1;>RELTERM"),
              std::string::npos)
        << asked;
    EXPECT_EQ(pm_->Locate(pm_, "LUNG NEOPLASMS"), -1);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

TEST_F(RemotePermutedTest, TheWindowListsTheWordsAndPositionsOnThem) {
    ASSERT_NO_FATAL_FAILURE(OpenIndex("MINI", "VX$", 10));
    ScrollerObject_t* window = pm_->scroller;
    EXPECT_EQ(window->Count(window), 10u);
    EXPECT_EQ(window->Count(window), 10u);
    EXPECT_EQ(Sent(KRS_MAPTERMS), 1u);
    const std::string request = server_->Requests(KRS_MAPTERMS).back();
    EXPECT_NE(request.find("INDEX=*P;"), std::string::npos) << request;
    EXPECT_NE(request.find("RANGE="), std::string::npos) << request;
    window->Skipto(window, 5);
    EXPECT_EQ(Word(), "HEART/5");
    // Level 10 asks the collating texts of the steps.
    EXPECT_NE(server_->Requests(KRS_PERMUTED).back().find(";COLLATE"), std::string::npos);
}

TEST_F(RemotePermutedTest, WithoutAThesaurusTheIndexIsEmptyAndSilent) {
    ASSERT_NO_FATAL_FAILURE(OpenIndex("PLAIN"));
    pm_->Lookup(pm_, "HEART");
    u32 count = 7;
    EXPECT_EQ(pm_->GetWord(pm_, &count), nullptr);
    EXPECT_EQ(count, 0u);
    pm_->Next(pm_);
    EXPECT_EQ(pm_->GetEntry(pm_, 0, nullptr), -1);
    EXPECT_EQ(Sent(KRS_PERMUTED), 0u);
}

}  // namespace
