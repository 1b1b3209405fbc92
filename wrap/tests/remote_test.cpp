// The object layer over remote databases on the fake NEB server.
#include <memory>
#include <string>
#include <vector>

#include "core/remote/message.h"
#include "core/runtime/error.h"
#include "core/search/srchhist.h"
#include "wrap/groupdblist.h"
#include "wrap/history.h"
#include "wrap/record.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_remote_support.h"

namespace remote_test {

class RemoteObjectsTest : public WrapRemoteTest {
  protected:
    void TearDown() override {
        delete db_;
        remote_.reset();
        WrapRemoteTest::TearDown();
    }
    // MINI's volume, the environment and the server.
    void Start(const std::string& extra) {
        BuildMini();
        StartList();
        ASSERT_NO_FATAL_FAILURE(StartServer(WrapRemoteMiniServer(extra)));
    }
    void OpenRemote(const std::string& extra = "") {
        ASSERT_NO_FATAL_FAILURE(Start(extra));
        remote_ = RemoteList();
        ASSERT_NE(remote_, nullptr);
        db_ = remote_->CreateDB("RMIN");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    std::unique_ptr<WrapRemoteList> remote_;
    core_Database* db_ = nullptr;
};

// RHLD names its holdings field AVAIL in its field table; RFTX has none
// but a full-text field FTXT.
const char* const kHoldingsScript =
    "db DBID=RHLD;DBNAME=Holdings;NRECS=3\n"
    "field RHLD = FLDABBREV=TI;FLDTYPE=W;FLDNAME=Title;SEARCH=1;DISPLAY=1;INDEX=1\n"
    "field RHLD = FLDABBREV=AVAIL;FLDTYPE=W;FLDNAME=Holdings;DISPLAY=1\n"
    "record RHLD = TI=item one|AVAIL=Main library\n"
    "record RHLD = TI=item two\n"
    "record RHLD = TI=item three|AVAIL=Annex\n"
    "db DBID=RFTX;DBNAME=Full texts;NRECS=2\n"
    "field RFTX = FLDABBREV=TI;FLDTYPE=W;FLDNAME=Title;SEARCH=1;DISPLAY=1;INDEX=1\n"
    "field RFTX = FLDABBREV=FTXT;FLDTYPE=W;FLDNAME=Full text;DISPLAY=1\n"
    "record RFTX = TI=item one\n"
    "record RFTX = TI=item two|FTXT=the whole article\n";

TEST_F(RemoteObjectsTest, ARemoteRecordIsHeldByItsHoldingsField) {
    ASSERT_NO_FATAL_FAILURE(OpenRemote(kHoldingsScript));
    EXPECT_EQ(db_->GetType(), core_Database::Remote);
    for (const char* code : {"RHLD", "RFTX"}) {
        SCOPED_TRACE(code);
        std::unique_ptr<core_Database> db(remote_->CreateDB(code));
        ASSERT_NE(db, nullptr) << LastErrorCode();
        ASSERT_EQ(db->GetType(), core_Database::Remote);
        core_Search items(db.get(), prString("item"), prString());
        const unsigned long n = items.CountRecords();
        ASSERT_EQ(n, std::string(code) == "RHLD" ? 3u : 2u);
        std::vector<int> held;
        for (unsigned long i = 0; i < n; ++i) {
            core_Record record(items[i]);
            record.SetFieldList(prString("TI"));
            held.push_back(record.IsHeld());
            EXPECT_STREQ(record.GetFieldList().GetPtr(), "TI");  // as it was
            EXPECT_STREQ(record.Skipto(0u).GetAll().GetPtr(), i == 0   ? "item one"
                                                              : i == 1 ? "item two"
                                                                       : "item three");
        }
        EXPECT_EQ(held, std::string(code) == "RHLD" ? (std::vector<int>{1, 0, 1})
                                                    : (std::vector<int>{0, 1}));
    }
}

// Databases opened through a group of lists keep the type of the list that
// holds them: a server's database is remote, and a group of a local and a
// remote database reads each member as its own kind.
TEST_F(RemoteObjectsTest, AGroupOfListsOpensServerDatabasesAsRemote) {
    // One remote list over the server access: a second one's refresh would
    // replace the server list the first one's entries stand on.
    ASSERT_NO_FATAL_FAILURE(Start(kHoldingsScript));
    core_GroupDBList lists;
    lists.AddMember(new core_LocalDBList(*env_->GetConfiguration(), 0));
    lists.AddMember(RemoteList().release());
    lists.Refresh();
    ASSERT_GE(lists.LocateDB("MINI"), 0);
    ASSERT_GE(lists.LocateDB("RHLD"), 0);

    std::unique_ptr<core_Database> held(lists.CreateDB("RHLD"));
    ASSERT_NE(held, nullptr) << LastErrorCode();
    EXPECT_EQ(held->GetType(), core_Database::Remote);
    std::unique_ptr<core_Database> mini(lists.CreateDB("MINI"));
    ASSERT_NE(mini, nullptr) << LastErrorCode();
    EXPECT_EQ(mini->GetType(), core_Database::Local);

    std::unique_ptr<core_Database> both(lists.CreateDB("MINI,RMIN"));
    ASSERT_NE(both, nullptr) << LastErrorCode();
    ASSERT_EQ(both->GetType(), core_Database::Group);
    ASSERT_EQ(both->Count(), 2u);
    EXPECT_EQ(both->GetMember(0u)->GetType(), core_Database::Local);
    EXPECT_EQ(both->GetMember(1u)->GetType(), core_Database::Remote);
    core_Search heart(both.get(), prString("heart"), prString());
    ASSERT_EQ(heart.CountRecords(), 8u);
    std::vector<std::string> hits;
    for (unsigned long i = 0; i < 8; ++i) {
        core_Record& r = heart[i];
        hits.push_back(std::string(r.GetDbid().GetPtr()) + ":" +
                       std::to_string(r.GetRecordNumber()));
    }
    EXPECT_EQ(hits, (std::vector<std::string>{"MINI:1", "MINI:3", "MINI:5", "MINI:6", "RMIN:1",
                                              "RMIN:3", "RMIN:5", "RMIN:6"}));

    // A record of the remote member is held by that member's field.
    std::unique_ptr<core_Database> group(lists.CreateDB("MINI,RHLD"));
    ASSERT_NE(group, nullptr) << LastErrorCode();
    core_Search items(group.get(), prString("item"), prString());
    ASSERT_EQ(items.CountRecords(), 3u);
    std::vector<int> held_by;
    for (unsigned long i = 0; i < 3; ++i)
        held_by.push_back(items[i].IsHeld());
    EXPECT_EQ(held_by, (std::vector<int>{1, 0, 1}));
}

class RemoteHistoryTest : public RemoteObjectsTest {
  protected:
    void TearDown() override {
        history_.reset();
        group_.reset();
        lists_.reset();
        RemoteObjectsTest::TearDown();
    }
    // The local and the remote list as one; the group MINI,RMIN over them.
    void OpenGroup(const std::string& extra = "") {
        ASSERT_NO_FATAL_FAILURE(Start(extra));
        lists_ = std::make_unique<core_GroupDBList>();
        lists_->AddMember(new core_LocalDBList(*env_->GetConfiguration(), 0));
        lists_->AddMember(RemoteList().release());
        lists_->Refresh();
        group_.reset(lists_->CreateDB("MINI,RMIN"));
        ASSERT_NE(group_, nullptr) << LastErrorCode();
    }
    // A history over the database of the statements, saved and loaded
    // again: not counted. One history at a time: the last one goes first.
    void History(core_Database* db, std::vector<const char*> statements) {
        history_.reset();
        history_ = std::make_unique<core_SearchHistory>(db);
        const std::string file = native_ + "RUN.HIS";
        for (const char* statement : statements) {
            core_Search search(db, prString(statement), prString());
            search.SetSearch(prString(statement), prString(), 0, 0, 0);
            (*history_)[history_->GetCount()] = search;
        }
        ASSERT_EQ(history_->Save(file.c_str(), "", nullptr), 1);
        history_->Restart();
        ASSERT_EQ(history_->Load(file.c_str()), 1u);
    }
    std::unique_ptr<core_GroupDBList> lists_;
    std::unique_ptr<core_Database> group_;
    std::unique_ptr<core_SearchHistory> history_;
};

// Answers every report with 1 and keeps what it was told.
class RemoteRunProgress : public core_Callback {
  public:
    RemoteRunProgress() : core_Callback(new core_CallbackReport, 1) {}
    int Report() override {
        const core_CallbackReport* r = GetReport();
        seen.push_back({r->GetNumberProcessed(), r->GetPercent()});
        return 1;
    }
    std::vector<std::pair<unsigned long, unsigned>> seen;  // entry number, percent
};

using Reports = std::vector<std::pair<unsigned long, unsigned>>;

// The remote member's counts join the local member's in each entry: the
// local member runs first, the remote one's searches are waited for after
// it, entry after entry, each reported.
TEST_F(RemoteHistoryTest, RunAddsTheRemoteMembersCounts) {
    ASSERT_NO_FATAL_FAILURE(OpenGroup());
    ASSERT_NO_FATAL_FAILURE(History(group_.get(), {"heart", "lung"}));
    RemoteRunProgress progress;
    history_->Run(&progress, nullptr, nullptr);
    EXPECT_EQ(SrchHistSkipto(1)->records, 8);
    EXPECT_EQ(SrchHistSkipto(2)->records, 8);
    EXPECT_EQ(SrchHistSkipto(2)->errorCode, 0);
    EXPECT_EQ(progress.seen, (Reports{{1, 25}, {2, 50}, {1, 75}, {2, 100}}));
    EXPECT_EQ(server_->Requests(KRS_DOSEARCH).size(), 2u);
    EXPECT_EQ((*history_)[0].CountRecords(), 8u);

    // A remote database on its own is its own remote member.
    ASSERT_NO_FATAL_FAILURE(History(group_->GetMember(1u), {"heart", "lung"}));
    history_->Run(nullptr, nullptr, nullptr);
    EXPECT_EQ(SrchHistSkipto(1)->records, 4);
    EXPECT_EQ(SrchHistSkipto(2)->records, 4);
}

// A connection lost during the run fails the remote searches left: each
// counts as done with its error in the entry, and the run ends.
TEST_F(RemoteHistoryTest, ALostConnectionEndsTheRemoteSearchesWithTheirError) {
    ASSERT_NO_FATAL_FAILURE(OpenGroup("fault 272 2 = close\n"));
    ASSERT_NO_FATAL_FAILURE(History(group_.get(), {"heart", "lung", "liver"}));
    RemoteRunProgress progress;
    history_->Run(&progress, nullptr, nullptr);
    EXPECT_EQ(SrchHistSkipto(1)->records, 8);
    EXPECT_EQ(SrchHistSkipto(1)->errorCode, 0);
    // Lung and liver: the local member's counts and the remote error.
    EXPECT_EQ(SrchHistSkipto(2)->records, 4);
    EXPECT_NE(SrchHistSkipto(2)->errorCode, 0);
    EXPECT_EQ(SrchHistSkipto(3)->records, 1);
    EXPECT_NE(SrchHistSkipto(3)->errorCode, 0);
    EXPECT_EQ(progress.seen.size(), 6u);
    EXPECT_EQ(progress.seen.back().second, 100u);
    ClearError();
}

}  // namespace remote_test
