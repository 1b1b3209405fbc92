// Fault injection through the object layer over a remote database (the
// harness and its seams: tools/testsupport/faultplan.h): the server's
// databases listed, RMIN opened as core_Database, searched with core_Search
// and its records read through the record array, while the client's socket
// calls fail in turn, replies come in pieces and heap blocks are refused.
// The operation answers right, or reports the failure (an error pending or
// kept by the search, or the user told that the connection died), leaves
// no socket, file slot or memory behind, and answers right once the
// failures stop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/error.h"
#include "tools/testsupport/faultplan.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_remote_support.h"

namespace remote_mainroad_faults_test {

using namespace kvfault;

// What the operation answered, and whether it reported a failure on the way.
struct RemoteOutcome {
    bool reported = false;
    bool errorSet = false;  // an error pending, or kept by the search, when it reported
    std::vector<std::string> lines;
};

class ObjectLayerRemoteFaultsTest : public WrapRemoteTest {
  protected:
    void SetUp() override {
        WrapRemoteTest::SetUp();
        InstallFaultSeams();
        StartList();
        server_ = std::make_unique<kvtest::FakeNeb>(WrapRemoteMiniServer());
        ASSERT_GT(server_->Port(), 0);
    }
    void TearDown() override {
        g_plan = Plan();
        Disconnect();
        WrapRemoteTest::TearDown();
    }

    // A server access naming the server by its host name, so that the name
    // look-up takes part.
    void Connect() {
        recorder_.diedRetries.clear();
        remotetest::UseRecorder(recorder_);
        access_ = NetServerAccessCreate(nullptr, nullptr, dir_.string().c_str());
        std::string address = server_->Address();
        address.replace(address.find("127.0.0.1"), 9, kServerHost);
        const char* servers[1] = {address.c_str()};
        ServerAccess_t* access = ServerAccessLock(access_);
        access->SetServerList(access, servers, 1);
        ServerAccessUnlock(access_);
    }
    void Disconnect() {
        if (access_)
            ServerAccessDestroy(access_);
        access_ = nullptr;
        RegisterEventHandler(nullptr);
        ClearError();
    }

    static void Reported(RemoteOutcome& out, bool kept = false) {
        out.reported = true;
        out.errorSet = kept || LastErrorCode() > ERR_WARNING;
    }

    // Lists the server's databases, opens RMIN, counts "heart" and
    // reads each record's number and title cooked with hits.
    RemoteOutcome SearchAndRead() {
        RemoteOutcome out;
        std::unique_ptr<WrapRemoteList> list = RemoteList();
        std::unique_ptr<core_Database> db(list ? list->CreateDB("RMIN") : nullptr);
        if (!db) {
            Reported(out);
            return out;
        }
        core_Search search(db.get(), prString("heart"), prString());
        search.SetFieldList(prString("TI"));
        search.SetMarkupLevel(COOK_HITS);
        const unsigned long n = search.CountRecords();
        out.lines.push_back("count " + std::to_string(n));
        if (n == core_RecordArray::kNone || search.GetErrorCode() != 0 ||
            LastErrorCode() > ERR_WARNING) {
            Reported(out, search.GetErrorCode() != 0);
            return out;
        }
        for (unsigned long i = 0; i < n; ++i) {
            core_Record& record = search[i];
            out.lines.push_back("record " + std::to_string(record.GetRecordNumber()) + " " +
                                Plain(record.Skipto(0u).GetAll()));
            if (LastErrorCode() > ERR_WARNING || search.GetErrorCode() != 0) {
                Reported(out, search.GetErrorCode() != 0);
                return out;
            }
        }
        return out;
    }

    remotetest::Recorder recorder_;  // hears that a connection died
    RemoteOutcome got_, clean_;
};

// Every fourth step is replayed (each replay logs in afresh); the first and
// last always are, KV_FAULT_FULL=1 replays them all.
TEST_F(ObjectLayerRemoteFaultsTest, ARemoteSearchAndItsRecordArraySurviveEveryFailingStep) {
    Replay({"search a remote database and read its records", kSockets | kShortReads | kHeap,
            [this] { Connect(); },
            [this] {
                got_ = SearchAndRead();
                return !got_.reported;
            },
            [this](bool ok) {
                if (clean_.lines.empty()) {
                    ASSERT_TRUE(ok) << LastErrorMsg();
                    ASSERT_GT(got_.lines.size(), 1u);
                    EXPECT_NE(got_.lines[1].find("heart"), std::string::npos) << got_.lines[1];
                    clean_ = got_;
                    return;
                }
                if (ok) {
                    EXPECT_EQ(got_.lines, clean_.lines) << "a wrong answer with no error";
                    return;
                }
                // The error is set, or the user was told the connection
                // died (a server that cannot be reached drops out of the
                // list).
                EXPECT_TRUE(got_.errorSet || !recorder_.diedRetries.empty())
                    << "a failure reported without an error";
                // A server that could not be reached is passed over until
                // the list of servers is set again.
                Disconnect();
                Connect();
                const RemoteOutcome again = SearchAndRead();
                EXPECT_FALSE(again.reported) << "no second run: " << LastErrorMsg();
                EXPECT_EQ(again.lines, clean_.lines);
            },
            [this] { Disconnect(); }, false, 4});
}

}  // namespace remote_mainroad_faults_test
