// Remote databases opened through the remote list over the fake server:
// the open sequence by server family and level, the information the open
// stores, headings, close, and failures that leave the next open working.
#include "core/localdb/netdb.h"

#include <gtest/gtest.h>

#include <string>

#include "core/remote/netdbblock.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handlereg.h"

namespace {

using remotetest::MiniServer;

class RemoteDatabaseTest : public remotetest::NetDBTest {
  protected:
    std::string Item(VirtualDatabase_t* db, const char* tag) {
        const char* v = ConfigGetStringValue(db->config, tag, nullptr);
        return v != nullptr ? v : "<none>";
    }
};

TEST_F(RemoteDatabaseTest, OpensByServerFamilyAndLevel) {
    struct Case {
        const char* prefix;
        int level;
        bool old;
        bool shortNames;  // SHORTNAME and FAKENEAR asked
        bool pcCharset;
        const char* toc;  // "!10" after the open
    };
    // The rows differ only in prefix and level; the rest of the script is the same. It offers
    // TOC=1 each time, yet the open must store 0 for VX$ at levels 2 and 6.
    const Case cases[] = {
        {"VX$", 2, true, false, true, "0"},   {"VX$", 6, true, true, true, "0"},
        {"VX$", 8, true, true, true, "1"},    {"VX$", 9, true, true, false, "1"},
        {"NEB", 10, false, true, false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + std::to_string(c.level));
        // A failed ASSERT inside Start returns only from Start. The wrapper ends this test as
        // well, before Open can use a list that was never created.
        ASSERT_NO_FATAL_FAILURE(Start(MiniServer(c.prefix, c.level)));
        VirtualDatabase_t* db = Open("MINI");
        ASSERT_NE(db, nullptr) << LastErrorMsg();
        EXPECT_EQ(db->type, VDB_TYPE_REMOTE);
        EXPECT_EQ(server_->Requests(KRS_OPENDB).back(), "DBID=MINI;>DBHANDLE");
        auto info = server_->Requests(KRS_DBINFO);
        // The old family is asked a second time, for its VX$ keywords. The size is asserted, not
        // just expected, because info[0] and info[1] are indexed below.
        ASSERT_EQ(info.size(), c.old ? 2u : 1u);
        const std::string& first = info[0];
        EXPECT_EQ(first.rfind("DBHANDLE=1;>DBID;DBNAME;IPNAME;PUBLISHER;", 0), 0u) << first;
        // Counting semicolons checks the number of keywords without spelling out the whole
        // request. SHORTNAME and FAKENEAR make the difference between 47 and 49.
        size_t keywords = std::count(first.begin(), first.end(), ';');
        EXPECT_EQ(keywords, c.shortNames ? 49u : 47u) << first;
        EXPECT_EQ(first.find("SHORTNAME") != std::string::npos, c.shortNames);
        if (c.old) {
            EXPECT_EQ(info[1],
                      "DBHANDLE=1;>VX$DBSETID;VX$BITMAP;VX$BUFFER;VX$ABSTRACT;VX$VMAPFROM;"
                      "VX$VMAPTO;VX$THSELPERM;VX$CROSSREF;VX$FOOTNOTES;VX$TABLES;VX$GRAPHICS;"
                      "VX$PRINTLIM;VX$DNLOADLIM");
        }
        EXPECT_EQ(Sent(KRS_DBTAGS), c.old ? 1u : 0u);

        db->Activate(db);
        EXPECT_EQ(Item(db, CFG_L01_CODE), "MINI");
        EXPECT_EQ(Item(db, CFG_L03_TITLE), "Mini database");
        EXPECT_EQ(Item(db, CFG_BANG05_PRINTABLE), "1");
        // The script gives only NRECS=6; from it come first record 1, record count 6 and last
        // record 6.
        EXPECT_EQ(Item(db, CFG_D54_FIRST_RECORD), "1");
        EXPECT_EQ(Item(db, CFG_D01_RECORD_COUNT), "6");
        EXPECT_EQ(Item(db, CFG_D53_LAST_RECORD), "6");
        EXPECT_EQ(Item(db, CFG_L17_DATE_RANGE), "1990");
        EXPECT_EQ(Item(db, CFG_BANG10_TOC), c.toc);
        EXPECT_EQ(Item(db, CFG_C00_ALL), c.pcCharset ? "pc-437" : "<none>");
        // This text comes from the script's dbtag line, so it can be present only where KRS_DBTAGS
        // was sent.
        EXPECT_EQ(Item(db, "X01"), c.old ? "first tag" : "<none>");
        EXPECT_EQ(Item(db, CFG_BANG01_THESAURUS), c.old ? "1" : "<none>");
        // The session as four bytes; the server access only in the side
        // registry.
        i32 session = 0;
        ASSERT_NE(ConfigGetItem(db->config, CFG_SERVER_CONNECTION, &session, sizeof session),
                  nullptr);
        EXPECT_NE(session, 0);
        EXPECT_EQ(HandleRegGet(db->config, CFG_SERVER_ACCESS), reinterpret_cast<uptr>(access_));
        EXPECT_EQ(ConfigGetItem(db->config, CFG_SERVER_ACCESS, nullptr, 0), nullptr);
        // Codes compare with case: MINI matches, mini does not.
        EXPECT_EQ(db->CompareCode(db, "MINI"), 0);
        EXPECT_EQ(db->CompareCode(db, "mini"), -1);
        EXPECT_EQ(db->VolumesPresent(db), 1);
        EXPECT_NE(db->dictionary, nullptr);
        db->DeActivate(db);

        Close(db);
        EXPECT_EQ(server_->Requests(KRS_CLOSEDB).back(), "DBHANDLE=1;");
        // Each row needs its own server, and Start overwrites the list and access pointers without
        // freeing them, so the fixture is torn down first. SetUp then leaves it ready for the next
        // row, or for the framework's own final TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(RemoteDatabaseTest, HeadingsAndUnknownCodesOpenNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(MiniServer("VX$", 8)));
    // The transcript must not grow: a heading or an unknown code is turned down from the list
    // already read, without asking the server.
    const size_t before = server_->Transcript().size();
    EXPECT_EQ(Open("HEAD"), nullptr);
    EXPECT_EQ(list_->Locate(list_, "mini"), -1);
    EXPECT_EQ(list_->Locate(list_, "NONE"), -1);
    EXPECT_EQ(server_->Transcript().size(), before);
    // The heading counts as an entry next to MINI, so index 2 is the first one past the end.
    EXPECT_EQ(list_->Count(list_), 2u);
    EXPECT_EQ(list_->GetInfo(list_, 2), nullptr);
    // Starts at 7 so that the zero checked below can only have been written by the failed call.
    u32 count = 7;
    EXPECT_EQ(list_->LocateVolume(list_, "X:", &count), -1);
    EXPECT_EQ(count, 0u);
}

TEST_F(RemoteDatabaseTest, RefreshSwitchedOffReadsNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(MiniServer("VX$", 8)));
    const size_t lists = Sent(KRS_DBLIST);
    // The call returns the previous setting, hence 1 here and 0 when it is switched back on. It
    // takes no list, so leaving it off would reach beyond this test's list.
    EXPECT_EQ(NetDBListSetRefresh(0), 1);
    EXPECT_EQ(list_->Refresh(list_), 0);
    EXPECT_EQ(NetDBListSetRefresh(1), 0);
    EXPECT_EQ(Sent(KRS_DBLIST), lists);
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(Sent(KRS_DBLIST), lists + 1);
}

// A second list over the same server access refreshing must leave the
// first list's entries (and what was read from them) alone.
TEST_F(RemoteDatabaseTest, TwoListsOverOneAccessKeepTheirOwnEntries) {
    ASSERT_NO_FATAL_FAILURE(Start(MiniServer("NEB", 10)));
    ConfigObject_t* entry = list_->GetInfo(list_, 0);
    ASSERT_NE(entry, nullptr);
    DBList_t* second = NetDBListCreate(nullptr);
    ASSERT_NE(second, nullptr);
    second->Activate(second);
    // Creating and activating a list reads nothing; its entries appear only after Refresh.
    EXPECT_EQ(second->Count(second), 0u);
    EXPECT_EQ(second->Refresh(second), 1);
    EXPECT_EQ(second->Count(second), 2u);
    ConfigActivate(entry);
    EXPECT_STREQ(ConfigGetStringValue(entry, CFG_L01_CODE, ""), "MINI");
    ConfigDeActivate(entry);
    // The same pointer must come back: a refresh of the second list may not rebuild the entries of
    // the first.
    EXPECT_EQ(list_->GetInfo(list_, 0), entry);
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    second->DeActivate(second);
    // The second list goes while the database opened through the first is still open. That
    // database must stay usable, and closing it must still send its one KRS_CLOSEDB.
    second->Destroy(second);
    mmFree(second);
    EXPECT_EQ(list_->Count(list_), 2u);
    Close(db);
    EXPECT_EQ(Sent(KRS_CLOSEDB), 1u);
}

TEST_F(RemoteDatabaseTest, FailedOpensLeaveTheNextOpenWorking) {
    struct Case {
        const char* fault;
        u32 code;
    };
    const Case cases[] = {
        {"fault 263 1 = error 12", SA_ERR_SERVER},    {"fault 265 1 = error 5", SA_ERR_SERVER},
        {"fault 265 2 = error 5", SA_ERR_SERVER},     {"fault 10100 1 = error 5", SA_ERR_SERVER},
        {"fault 263 1 = close", ERR_CONNECTION_LOST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // VX$ servers get the longest open sequence, with two KRS_DBINFO requests and KRS_DBTAGS,
        // so there are later steps to fail as well. The script is read by lines, so the appended
        // fault needs its newline.
        ASSERT_NO_FATAL_FAILURE(Start(MiniServer("VX$", 8, std::string(c.fault) + "\n")));
        EXPECT_EQ(Open("MINI"), nullptr);
        EXPECT_EQ(LastErrorCode(), c.code);
        // Without this, the message shown if the second open fails could be left over from the
        // first.
        ClearError();
        // Goes to the same server and access as the failed open, so a half-finished open or a lost
        // connection must not block it. TearDown releases this database, since Open has recorded
        // it.
        VirtualDatabase_t* db = Open("MINI");
        ASSERT_NE(db, nullptr) << LastErrorMsg();
        TearDown();
        SetUp();
    }
}

}  // namespace
