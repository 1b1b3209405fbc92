// The remote dictionary over MINI on the fake server: terms and counts as
// the server derives them from the builder's records, steps answered from
// the stored replies, the ends, the scroller window and broken replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/scroller.h"
#include "core/remote/tests/netdb_test_support.h"

namespace {

using remotetest::MiniServer;

class RemoteDictionaryTest : public remotetest::NetDBTest {
  protected:
    void OpenMini(const std::string& extra = "", const char* prefix = "VX$", int level = 8) {
        ASSERT_NO_FATAL_FAILURE(Start(MiniServer(prefix, level, extra)));
        db_ = Open("MINI");
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
        dc_ = db_->dictionary;
        dc_->Activate(dc_);
    }
    void TearDown() override {
        if (dc_ != nullptr)
            dc_->DeActivate(dc_);
        NetDBTest::TearDown();
    }
    // The current word after carrying out the movement: "TERM" or "-" with
    // the status.
    std::string Word(u32* status = nullptr) {
        DictWord_t w{};
        u32 s = dc_->GetWord(dc_, &w);
        if (status != nullptr)
            *status = s;
        return s == 0 ? std::string(w.term) : "-" + std::to_string(s);
    }
    std::vector<std::string> Walk(bool forward) {
        std::vector<std::string> terms;
        forward ? dc_->First(dc_) : dc_->Last(dc_);
        for (std::string t = Word(); t[0] != '-'; t = Word()) {
            terms.push_back(t);
            forward ? dc_->Next(dc_) : dc_->Prev(dc_);
        }
        return terms;
    }

    VirtualDatabase_t* db_ = nullptr;
    DCObject_t* dc_ = nullptr;
};

TEST_F(RemoteDictionaryTest, LocateGivesTheCountsTheServerDerived) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    dc_->Locate(dc_, "HEART");
    DictWord_t w{};
    ASSERT_EQ(dc_->GetWord(dc_, &w), 0u);
    EXPECT_STREQ(w.term, "HEART");
    EXPECT_EQ(w.records, 4u);  // R1, R3, R5, R6
    EXPECT_EQ(w.occurrences, 5u);
    EXPECT_EQ(server_->Requests(KRS_READIX).back(),
              "DBHANDLE=1;POSITION=G;TERM=HEART;PATTERN=*;>TERM;FLDABBREV;COLLATE;NHITS;NRECS");
    // A term not in the index: the next one.
    dc_->Locate(dc_, "HEARS");
    EXPECT_EQ(Word(), "HEART");
}

TEST_F(RemoteDictionaryTest, WalksBothWaysAndUnderAPattern) {
    ASSERT_NO_FATAL_FAILURE(OpenMini("pagesize = 3\n"));
    const std::vector<std::string> all = {"CANCER", "DISEASE", "HEART", "LIVER", "LUNG", "RISK"};
    EXPECT_EQ(Walk(true), all);
    EXPECT_EQ(Walk(false), std::vector<std::string>(all.rbegin(), all.rend()));
    dc_->SetPattern(dc_, "L*", "");
    EXPECT_EQ(Walk(true), (std::vector<std::string>{"LIVER", "LUNG"}));
    EXPECT_NE(server_->Requests(KRS_READIX).back().find("PATTERN=L*;"), std::string::npos);
}

TEST_F(RemoteDictionaryTest, StepsInsideAStoredReplyAskNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    dc_->Locate(dc_, "CANCER");
    EXPECT_EQ(Word(), "CANCER");
    const size_t asked = Sent(KRS_READIX);
    dc_->Next(dc_);
    EXPECT_EQ(Word(), "DISEASE");
    dc_->Next(dc_);
    EXPECT_EQ(Word(), "HEART");
    dc_->Prev(dc_);
    EXPECT_EQ(Word(), "DISEASE");
    dc_->Prev(dc_);
    EXPECT_EQ(Word(), "CANCER");
    EXPECT_EQ(Sent(KRS_READIX), asked);
    // Next right after Prev cancels out without a request.
    dc_->Prev(dc_);
    dc_->Next(dc_);
    EXPECT_EQ(Word(), "CANCER");
    EXPECT_EQ(Sent(KRS_READIX), asked);
}

TEST_F(RemoteDictionaryTest, LocatePastTheEndStandsOnTheLastTerm) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    dc_->Locate(dc_, "ZZZ");
    DictWord_t w{};
    EXPECT_EQ(dc_->GetWord(dc_, &w), 2u);
    EXPECT_STREQ(w.term, "");
    dc_->Prev(dc_);
    EXPECT_EQ(Word(), "RISK");
    dc_->Next(dc_);
    EXPECT_EQ(Word(), "-2");
    dc_->First(dc_);
    dc_->Prev(dc_);
    EXPECT_EQ(Word(), "-1");
}

TEST_F(RemoteDictionaryTest, FieldListsAndTheDefaultFieldPattern) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    AddMiniFields(db_);
    dc_->SetPattern(dc_, "*", "TI");
    EXPECT_EQ(Walk(true), (std::vector<std::string>{"CANCER", "HEART", "LIVER", "LUNG"}));
    EXPECT_NE(server_->Requests(KRS_READIX).back().find("FLDABBREV=TI;"), std::string::npos);
    dc_->Locate(dc_, "HEART");
    DictWord_t w{};
    ASSERT_EQ(dc_->GetWord(dc_, &w), 0u);
    EXPECT_EQ(w.records, 2u);
    EXPECT_STREQ(w.field, "TI");
    // A field the table does not know: nothing at all, nothing asked.
    const size_t asked = Sent(KRS_READIX);
    dc_->SetPattern(dc_, "*", "XX");
    dc_->First(dc_);
    EXPECT_EQ(Word(), "-2");
    EXPECT_EQ(dc_->scroller->Count(dc_->scroller), 0u);
    EXPECT_EQ(Sent(KRS_READIX), asked);
}

TEST_F(RemoteDictionaryTest, ScrollerWindowFillsOnceAndLocatesItsItems) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    ScrollerObject_t* sc = dc_->scroller;
    EXPECT_EQ(sc->Count(sc), 6u);  // level 8 sends no range: the server's 100
    EXPECT_EQ(sc->Count(sc), 6u);
    ASSERT_EQ(Sent(KRS_MAPTERMS), 1u);
    EXPECT_EQ(server_->Requests(KRS_MAPTERMS)[0],
              "DBHANDLE=1;MAP=S;PATTERNS=*;MAXRECS=32767;>TERM;COLLATE");
    sc->Skipto(sc, 1);
    EXPECT_EQ(Word(), "DISEASE");
    EXPECT_EQ(sc->GetIndexCollating(sc, "HEART"), 2);
}

TEST_F(RemoteDictionaryTest, LevelNineAsksSecondKeysAndSendsTheRange) {
    ASSERT_NO_FATAL_FAILURE(OpenMini("", "VX$", 9));
    dc_->First(dc_);
    EXPECT_EQ(Word(), "CANCER");
    EXPECT_NE(server_->Requests(KRS_READIX).back().find(";NRECS;KEYEXP"), std::string::npos);
    ScrollerObject_t* sc = dc_->scroller;
    sc->SetRange(sc, 4);
    EXPECT_EQ(sc->Count(sc), 4u);
    EXPECT_NE(server_->Requests(KRS_MAPTERMS)[0].find("RANGE=4;"), std::string::npos);
}

TEST_F(RemoteDictionaryTest, BrokenRepliesFailTheStepNotTheProcess) {
    remotetest::Recorder recorder;
    RegisterEventHandler(&recorder.handler);
    ASSERT_NO_FATAL_FAILURE(OpenMini("fault 270 1 = error 5\nfault 271 1 = count 300\n"));
    dc_->First(dc_);
    EXPECT_EQ(Word(), "-2");
    ClearError();
    dc_->First(dc_);
    EXPECT_EQ(Word(), "CANCER");
    EXPECT_EQ(dc_->scroller->Count(dc_->scroller), 0u);
    EXPECT_FALSE(recorder.protocolErrors.empty());
    ClearError();
    RegisterEventHandler(nullptr);
}

TEST_F(RemoteDictionaryTest, AConnectionDroppedMidWindowFailsTheWindowAndTheNextOpenWorks) {
    ASSERT_NO_FATAL_FAILURE(OpenMini("fault 271 1 = close\n"));
    dc_->First(dc_);
    EXPECT_EQ(Word(), "CANCER");
    EXPECT_EQ(dc_->scroller->Count(dc_->scroller), 0u);
    EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
    ClearError();
    EXPECT_NE(Open("MINI"), nullptr) << LastErrorMsg();
}

// Counts of an index step that cannot be right (negative, which takes in
// 0xFFFFFFFF, or more records than occurrences) refuse the reply as
// unreadable: the step fails with the code and the connection goes, the
// database opens again. (Items of an entry, in the order asked: TERM,
// FLDABBREV, COLLATE, NHITS, NRECS.)
TEST_F(RemoteDictionaryTest, CountsThatCannotBeRightFailTheStep) {
    constexpr int kOccurrences = 3, kRecords = 4;
    struct Case {
        int item;
        long long value;
    } cases[] = {{kRecords, -1}, {kOccurrences, -1}, {kRecords, 1000000}};
    for (const Case& c : cases) {
        const std::string fault =
            "fault 270 1 = item " + std::to_string(c.item) + " " + std::to_string(c.value) + "\n";
        SCOPED_TRACE(fault);
        remotetest::Recorder recorder;
        RegisterEventHandler(&recorder.handler);
        ASSERT_NO_FATAL_FAILURE(OpenMini(fault));
        dc_->First(dc_);
        EXPECT_EQ(Word()[0], '-');
        EXPECT_EQ(LastErrorCode(), KRS_ERR_COUNT);
        EXPECT_EQ(recorder.protocolErrors, std::vector<u32>{KRS_ERR_COUNT});
        ClearError();
        EXPECT_NE(Open("MINI"), nullptr) << LastErrorMsg();
        RegisterEventHandler(nullptr);
        TearDown();
        dc_ = nullptr;
        SetUp();
    }
}

}  // namespace
