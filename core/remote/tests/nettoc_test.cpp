// The table of contents of a remote database, over the fake server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dbfiles/localfields.h"
#include "core/dbfiles/toc.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/runtime/cfgitems.h"

namespace nettoc_test {

using remotetest::MiniServer;

// One volume of four issues; issue 3 holds six articles (records 1-6),
// the last with two parts of its own.
const char kTocScript[] =
    "toclevel MINI = D|1|Volume|Volumes|0\n"
    "toclevel MINI = D|2|Issue|Issues|0\n"
    "toclevel MINI = R|3|Article|Articles|7\n"
    "tocentry MINI = 0|D|Volume 1||\n"
    "tocentry MINI = 0.0|D|Issue 1||\n"
    "tocentry MINI = 0.1|D|Issue 2||\n"
    "tocentry MINI = 0.2|D|Issue 3||\n"
    "tocentry MINI = 0.3|D|Issue 4||\n"
    "tocentry MINI = 0.2.0|R|Heart|1|*R\n"
    "tocentry MINI = 0.2.1|R|Lung|2|*R\n"
    "tocentry MINI = 0.2.2|R|Kidney|3|*R\n"
    "tocentry MINI = 0.2.3|R|Liver|4|*R\n"
    "tocentry MINI = 0.2.4|R|Brain|5|*R\n"
    "tocentry MINI = 0.2.5|R|Skin|6|*R\n"
    "tocentry MINI = 0.2.5.0|R|Skin: methods|6|#300\n"
    "tocentry MINI = 0.2.5.1|R|Skin: results|6|#301\n";

class RemoteTocTest : public remotetest::NetDBTest {
  protected:
    // This returns a pointer, so the ASSERT macros, which need a void function, cannot be used
    // here. Failures are recorded and reported to the test as null, which each test has to check.
    TOCObject_t* OpenToc(const std::string& script, const char* code = "MINI", int level = 8) {
        Start(MiniServer("VX$", level, script));
        // A fatal failure inside Start ends only Start, so it has to be looked for before going
        // on.
        if (HasFatalFailure())
            return nullptr;
        db_ = Open(code);
        EXPECT_NE(db_, nullptr) << LastErrorMsg();
        if (db_ == nullptr)
            return nullptr;
        // The database is activated before its table of contents, and the level names are read
        // from the server during the second step.
        db_->Activate(db_);
        db_->toc->Activate(db_->toc);
        return db_->toc;
    }
    void TearDown() override {
        // Activations are counted, so the table is released as often as it was activated, even
        // when a test stopped halfway. This has to come before the base class's own teardown.
        for (VirtualDatabase_t* db : open_)
            while (db->toc != nullptr && db->toc->activations > 0)
                db->toc->DeActivate(db->toc);
        NetDBTest::TearDown();
    }

    // At least one table of contents request must have been sent, since back() on an empty list is
    // undefined.
    std::string LastRequest() const { return server_->Requests(KRS_READTOC).back(); }

    VirtualDatabase_t* db_ = nullptr;
};

TEST_F(RemoteTocTest, WalksByPathAndASecondWalkAsksNothing) {
    TOCObject_t* toc = OpenToc(kTocScript);
    ASSERT_NE(toc, nullptr);
    // The level names, read at activation.
    EXPECT_EQ(Sent(KRS_TLNAME), 1u);
    // The level names are stored in the database's configuration as a count and an array of
    // fixed-size records, one for each toclevel line.
    EXPECT_EQ(ConfigGetNumericValue(db_->config, CFG_D50_TOC_INFO_COUNT, 0), 3);
    ASSERT_EQ(ConfigGetItemLength(db_->config, CFG_D51_TOC_INFO), 3 * sizeof(TocInfoRecord_t));
    TocInfoRecord_t names[3];
    ConfigGetItem(db_->config, CFG_D51_TOC_INFO, names, sizeof names);
    // The third line, "R|3|Article|Articles|7", becomes number 3, kind 2 for the R, flag 7 and the
    // two names.
    EXPECT_EQ(names[2].number, 3u);
    EXPECT_EQ(names[2].kind, 2u);
    EXPECT_EQ(names[2].flag, 7u);
    EXPECT_STREQ(names[2].text1, "Article");
    EXPECT_STREQ(names[2].text2, "Articles");

    // The first round sends two requests, one for the top and one for the page of issues. The
    // second round repeats the same steps, and the total must still be two.
    for (int walk = 0; walk < 2; ++walk) {
        TOCData_t e{};
        ASSERT_EQ(toc->Top(toc, &e), 1);
        EXPECT_STREQ(e.title, "Volume 1");
        EXPECT_EQ(e.type, TOC_TYPE_UPPER);
        EXPECT_STREQ(e.databaseId, "MINI");
        // Count gives the entries of the node that holds the current one: one volume here, four
        // issues after going down.
        EXPECT_EQ(toc->Count(toc), 1u);
        ASSERT_EQ(toc->Down(toc, &e), 1);
        EXPECT_STREQ(e.title, "Issue 1");
        EXPECT_EQ(e.level, 2);
        EXPECT_EQ(toc->Count(toc), 4u);
        // Select counts from 0 within the current node, so 3 is the fourth issue and 4 is refused.
        ASSERT_EQ(toc->Select(toc, &e, 3), 1);
        EXPECT_STREQ(e.title, "Issue 4");
        EXPECT_EQ(toc->Select(toc, &e, 4), 0);  // past the last entry of the node
        ASSERT_EQ(toc->Up(toc, &e), 1);
        EXPECT_STREQ(e.title, "Volume 1");
        // The volume is at the top level, so there is nothing above it and the answer is 0.
        EXPECT_EQ(toc->Up(toc, &e), 0);
        EXPECT_EQ(Sent(KRS_READTOC), 2u) << "walk " << walk;
    }
    EXPECT_NE(server_->Requests(KRS_READTOC)[0].find("POSITION=I;TOCINDEX=0;TOCRESPTYPE=L;"),
              std::string::npos)
        << server_->Requests(KRS_READTOC)[0];
    // Going down asks for the first child by its quoted path, 0.0 under 0, while the top is asked
    // for by position.
    EXPECT_NE(LastRequest().find("TOCINDEX='0.0';TOCRESPTYPE=L;MAXRECS=32767;"), std::string::npos)
        << LastRequest();
}

TEST_F(RemoteTocTest, LocatesRecordsAndGoesUpAskingForTheMissingParents) {
    TOCObject_t* toc = OpenToc(kTocScript);
    ASSERT_NE(toc, nullptr);
    TOCData_t e{};
    ASSERT_EQ(toc->Top(toc, &e), 1);
    ASSERT_EQ(toc->Down(toc, &e), 1);  // the page of 0.0 ... 0.3
    // Record 6 has three entries, and the field "#301" picks out 0.2.5.1. The pages held so far
    // cover the volume and the issues, so the server has to be asked.
    ASSERT_EQ(toc->LocateRecord(toc, nullptr, 6, "#301", &e), 1);
    EXPECT_STREQ(e.title, "Skin: results");
    EXPECT_EQ(e.record, 6);
    EXPECT_NE(LastRequest().find("POSITION=A;ABSREC=6;FLDABBREV=#301;TOCRESPTYPE=M;>"),
              std::string::npos)
        << LastRequest();
    i32 record = 0;
    char field[TOC_FIELD_SIZE] = "";
    EXPECT_EQ(toc->GetRecord(toc, nullptr, &record, field), 1);
    EXPECT_EQ(record, 6);
    EXPECT_STREQ(field, "#301");

    // Only the page of 0.2 is held: one parent level is missing.
    ASSERT_EQ(toc->Up(toc, &e), 1);
    EXPECT_STREQ(e.title, "Skin");
    EXPECT_NE(LastRequest().find("TOCINDEX='0.2.5';TOCRESPTYPE=P1;"), std::string::npos)
        << LastRequest();
    EXPECT_EQ(toc->GetRecord(toc, nullptr, &record, field), 1);
    EXPECT_STREQ(field, "*R");  // a field number below 256 is the whole record
    ASSERT_EQ(toc->Up(toc, &e), 1);
    EXPECT_STREQ(e.title, "Issue 3");
    // An issue is an upper entry without a record: the answer is 0 and the field is emptied, so
    // the earlier "*R" does not linger.
    EXPECT_EQ(toc->GetRecord(toc, nullptr, &record, field), 0);
    EXPECT_STREQ(field, "");

    // A "#n" below the last locate's reads backward; the page read answers
    // the nearest entry at or before a record and field.
    ASSERT_EQ(toc->LocateRecord(toc, nullptr, 5, "#5", &e), 1);
    EXPECT_STREQ(e.title, "Brain");
    EXPECT_NE(LastRequest().find("FLDABBREV=#5;TOCRESPTYPE=M;DIRECTION=P;"), std::string::npos)
        << LastRequest();
    const size_t sent = Sent(KRS_READTOC);
    // No entry has record 2 with field 3. Lung, which covers the whole of record 2, is the nearest
    // one before it, as Kidney already starts at record 3. The page just read settles this without
    // a request.
    ASSERT_EQ(toc->LocateRecord(toc, nullptr, 2, "#3", &e), 1);
    EXPECT_STREQ(e.title, "Lung");
    ASSERT_EQ(toc->LocateRecord(toc, nullptr, 3, nullptr, &e), 1);
    EXPECT_STREQ(e.title, "Kidney");
    EXPECT_EQ(Sent(KRS_READTOC), sent);
    // Record 99 lies behind the last entry. The answer is 0 and not the nearest earlier entry,
    // Skin, and no error is set.
    EXPECT_EQ(toc->LocateRecord(toc, nullptr, 99, nullptr, &e), 0);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
}

TEST_F(RemoteTocTest, PathsDeeperThanElevenLevelsAreRefused) {
    std::string script = "pagesize = 1\n";
    std::string path = "0";
    // Ten rounds added to the first "0" give a path of eleven levels, the deepest that is
    // accepted; the second entry adds a twelfth. With one entry to a page, finding the first does
    // not bring in the second.
    for (int i = 1; i < 11; ++i)
        path += ".0";
    script += "tocentry MINI = " + path + "|R|Eleven|9|*R\n";
    script += "tocentry MINI = " + path + ".0|R|Twelve|10|*R\n";
    // Thirteen level names are offered, and the count checked below shows that twelve are kept.
    for (int i = 0; i < 13; ++i)
        script +=
            "toclevel MINI = D|" + std::to_string(i + 1) + "|L" + std::to_string(i) + "|Ls|0\n";
    TOCObject_t* toc = OpenToc(script);
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(ConfigGetNumericValue(db_->config, CFG_D50_TOC_INFO_COUNT, 0), 12);
    TOCData_t e{};
    ASSERT_EQ(toc->LocateRecord(toc, nullptr, 9, nullptr, &e), 1);
    EXPECT_STREQ(e.title, "Eleven");
    const size_t sent = Sent(KRS_READTOC);
    // The child would be on level twelve, so Down fails with an error before anything is sent.
    EXPECT_EQ(toc->Down(toc, &e), 0);
    EXPECT_NE(LastErrorCode(), 0u);
    EXPECT_EQ(Sent(KRS_READTOC), sent);
    // Clearing the error makes sure that the code checked next comes from the locate and not from
    // Down.
    ClearError();
    EXPECT_EQ(toc->LocateRecord(toc, nullptr, 10, nullptr, &e), 0);
    EXPECT_EQ(LastErrorCode(), KRS_ERR_EARLIER);
    EXPECT_STREQ(e.title, "Eleven");  // untouched
    i32 record = 0;
    // The position survives both refusals as well: the current record is still 9, not 10.
    EXPECT_EQ(toc->GetRecord(toc, nullptr, &record, nullptr), 1);
    EXPECT_EQ(record, 9);
}

TEST_F(RemoteTocTest, WithoutATableOfContentsEveryOperationAnswersZero) {
    // Level 6 servers have none.
    TOCObject_t* toc = OpenToc(kTocScript, "MINI", 6);
    // The object exists even without a table of contents, so callers need no null check and can go
    // by its enabled field.
    ASSERT_NE(toc, nullptr);
    TOCData_t e{};
    i32 record = 0;
    EXPECT_EQ(toc->enabled, 0u);
    EXPECT_EQ(toc->Top(toc, &e), 0);
    EXPECT_EQ(toc->Down(toc, &e), 0);
    EXPECT_EQ(toc->Select(toc, &e, 0), 0);
    EXPECT_EQ(toc->Up(toc, &e), 0);
    EXPECT_EQ(toc->LocateRecord(toc, nullptr, 1, nullptr, &e), 0);
    EXPECT_EQ(toc->Count(toc), 0u);
    EXPECT_EQ(toc->GetRecord(toc, nullptr, &record, nullptr), 0);
    // The level names are not asked for either, although OpenToc did activate the table.
    EXPECT_EQ(Sent(KRS_READTOC) + Sent(KRS_TLNAME), 0u);
}

}  // namespace nettoc_test
