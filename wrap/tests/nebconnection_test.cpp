// The remote connection over fake NEB servers: listing the servers'
// databases with logins, the refresh flag, the log file, the event
// handler's operations (also with no connection left), server information,
// the message of the day, disconnecting, and the object layer's use of the
// connection (a code not found refreshes it; its databases are remote).
#include "wrap/nebconnection.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/localdb/netdb.h"
#include "core/remote/message.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "wrap/database.h"
#include "wrap/groupdatabase.h"
#include "wrap/tests/wrap_remote_support.h"

namespace nebconnection_test {

// The eight user operations answer as the test says and count their calls.
class ScriptedConnection : public core_NEBConnection {
  public:
    using core_NEBConnection::core_NEBConnection;

    int Login(const char*, const ServerInfo_t*) override { return Answer("login"); }
    int LoginRetry(const char*, const ServerInfo_t*) override { return Answer("retry"); }
    int LoginNewPassword(const char*, const ServerInfo_t*) override { return Answer("new"); }
    int LoginReason3(const char*, const ServerInfo_t*) override { return Answer("reason3"); }
    void ShowMessage(const char*, const char* text) override { calls.push_back(text); }
    void KRSError(const char*, const char*, const char*, unsigned, int, int code, const char*,
                  const char*) override {
        calls.push_back("error " + std::to_string(code));
    }
    void ProtocolError(const char*, unsigned code, const char*) override {
        calls.push_back("protocol " + std::to_string(code));
    }
    int ConnectionDied(const char*, const char*, const char*, int) override {
        calls.push_back("died");
        return 1;
    }

    int answer = 0;
    std::vector<std::string> calls;

  private:
    int Answer(const char* name) {
        calls.push_back(name);
        return answer;
    }
};

// Server A asks a login (the password itself) and has AAA and a notice;
// the others ask none.
std::string NebServerA(const std::string& extra = "") {
    return "info SERVERID = SRVA\ninfo SERVERNAME = Server A\ninfo PREFIX = NEB\n"
           "info VERSION = 10\ninfo LOGINREQ = 4\nuser alice = s3cr3t-Pw\n"
           "db DBID=AAA;DBNAME=First;NRECS=6;VX$DBSETID=AA\n"
           "field AAA = FLDABBREV=TI;FLDTYPE=W;FLDNAME=Title;SEARCH=1;DISPLAY=1;INDEX=1\n" +
           WrapRemoteRecordLines(volbuild::MiniSpec(), "AAA") +
           "file cfile:motd\nWelcome to A\nend\n" + extra;
}

std::string NebServerOpen(const std::string& id, const std::string& db) {
    return "info SERVERID = " + id + "\ninfo SERVERNAME = " + id +
           "\ninfo PREFIX = NEB\ninfo VERSION = 10\ninfo LOGINREQ = 0\n"
           "db DBID=" +
           db + ";DBNAME=Other;NRECS=6;VX$DBSETID=BB\n" + "field " + db +
           " = FLDABBREV=TI;FLDTYPE=W;FLDNAME=Title;SEARCH=1;DISPLAY=1;INDEX=1\n" +
           WrapRemoteRecordLines(volbuild::MiniSpec(), db);
}

class NebConnectionTest : public WrapDbTest {
  protected:
    void TearDown() override {
        connection_.reset();
        servers_.clear();
        WrapDbTest::TearDown();
    }

    // The environment and one fake server per script.
    void StartServers(const std::vector<std::string>& scripts) {
        BuildMini();
        StartList();
        for (const std::string& script : scripts) {
            servers_.push_back(std::make_unique<kvtest::FakeNeb>(script));
            ASSERT_GT(servers_.back()->Port(), 0);
        }
    }

    // A connection over the servers started (the first n; all by default).
    ScriptedConnection& Connect(const std::string& logPath = "", size_t n = 0) {
        connection_.reset();
        // Server A has the password in clear, which the settings must allow.
        env_->GetConfiguration()->StoreItem(CFG_CLEAR_TEXT_LOGIN, "1");
        connection_ =
            std::make_unique<ScriptedConnection>(*env_->GetConfiguration(), dir_.string().c_str(),
                                                 core_NEBConnection::DefaultText, logPath.c_str());
        Poke(n == 0 ? servers_.size() : n);
        return *connection_;
    }

    void Poke(size_t n) {
        std::vector<std::string> addresses;
        std::vector<const char*> list;
        for (size_t i = 0; i < n; ++i)
            addresses.push_back(servers_[i]->Address());
        for (const std::string& a : addresses)
            list.push_back(a.c_str());
        connection_->PokeServerList(list.data(), static_cast<unsigned>(list.size()));
    }

    std::string Codes() {
        std::string codes;
        for (unsigned i = 0; i < connection_->Count(); ++i)
            codes += std::string(codes.empty() ? "" : " ") + connection_->GetDbInfo(i)->GetId();
        return codes;
    }

    std::vector<std::unique_ptr<kvtest::FakeNeb>> servers_;
    std::unique_ptr<ScriptedConnection> connection_;
};

TEST_F(NebConnectionTest, RefreshListsEveryServerLoggingInAndKeepsNoPassword) {
    ASSERT_NO_FATAL_FAILURE(
        StartServers({NebServerA(), NebServerOpen("SRVB", "BBB"), NebServerOpen("SRVC", "CCC")}));
    ScriptedConnection& c = Connect(Path("neb.log"));
    EXPECT_EQ(c.GetType(), core_DBList::RemoteList);
    EXPECT_NE(c.GetLogFile(), nullptr);
    EXPECT_EQ(c.Refresh(), 1);  // no user name: nothing done
    EXPECT_EQ(c.Count(), 0u);
    EXPECT_EQ(c.GetPercentComplete(), 25);  // 3 servers, no login yet

    c.SetUserName(prString("alice")).SetPassword(prString("s3cr3t-Pw"));
    ASSERT_EQ(c.Refresh(), 1);
    EXPECT_EQ(Codes(), "AAA BBB CCC");
    EXPECT_EQ(c.calls, std::vector<std::string>{"login"});
    EXPECT_EQ(c.GetLoginCount(), 1);
    EXPECT_EQ(c.GetPercentComplete(), 50);
    EXPECT_EQ(c.IsRefreshNeeded(), 0);
    EXPECT_EQ(c.Refresh(), 0);  // nothing changed: nothing asked
    // The handler record's copy of the password is gone once used.
    const EventHandler_t* record = c.GetEventHandler();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->password, sizeof record->password),
              std::string(sizeof record->password, '\0'));
    EXPECT_STREQ(record->userName, "alice");

    // The same user name leaves the flag; another sets it.
    c.SetUserName(prString("alice"));
    EXPECT_EQ(c.IsRefreshNeeded(), 0);
    c.SetPassword(prString("s3cr3t-Pw"));
    EXPECT_EQ(c.IsRefreshNeeded(), 0);
    c.SetUserName(prString("bob"));
    EXPECT_EQ(c.IsRefreshNeeded(), 1);
    c.SetUserName(prString("alice"));

    // Databases of the connection are remote and carry the text mode;
    // their information reaches the connection's server information.
    std::unique_ptr<core_Database> db(c.CreateDB("AAA"));
    ASSERT_NE(db, nullptr) << LastErrorCode() << " " << c.GetError() << " " << c.calls.size();
    EXPECT_EQ(db->GetType(), core_Database::Remote);
    EXPECT_STREQ(db->GetDatabaseInfo()[CFG_SERVER_RECORD_SYNTAX], "0");
    EXPECT_NE(db->GetDatabaseInfo().GetTransportName(), nullptr);
    core_DBListInfo::ServerInfo info;
    db->GetDatabaseInfo().GetServerInfo(info);
    EXPECT_STREQ(info.id.GetPtr(), "SRVA");
    EXPECT_STREQ(info.name.GetPtr(), "Server A");
    EXPECT_EQ(info.loginMode, 4u);
    db.reset();

    connection_.reset();  // closes the log
    const std::string log = ReadFile("neb.log");
    EXPECT_NE(log.find("alice"), std::string::npos);   // the login is logged...
    EXPECT_EQ(log.find("s3cr3t"), std::string::npos);  // ...but never its password
}

TEST_F(NebConnectionTest, TheLogPathAppendsReplacesOrOpensNone) {
    ASSERT_NO_FATAL_FAILURE(StartServers({}));
    for (const char* path : {"+app.log", "new.log", ""}) {
        SCOPED_TRACE(path);
        const std::string name = path[0] == '+' ? path + 1 : path;
        if (!name.empty())
            WriteFile(name, "before\n");
        ScriptedConnection& c = Connect(*path ? (path[0] == '+' ? "+" : "") + Path(name) : "");
        EXPECT_EQ(c.GetLogFile() != nullptr, *path != '\0');
        if (c.GetLogFile())
            std::fputs("during\n", c.GetLogFile());
        connection_.reset();
        if (!name.empty()) {
            std::string text = ReadFile(name);  // a text file: CR LF on Windows
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            EXPECT_EQ(text, path[0] == '+' ? "before\nduring\n" : "during\n");
        }
    }
    // The directory ends with its separator.
    ScriptedConnection& c = Connect();
    const std::string directory = c.GetDirectory().GetPtr();
    EXPECT_EQ(directory,
              dir_.string() + (dir_.string().find('\\') != std::string::npos ? "\\" : "/"));
}

TEST_F(NebConnectionTest, LoginReasonsReachTheirOperationsAndAGoneConnectionStopsAll) {
    ASSERT_NO_FATAL_FAILURE(StartServers({}));
    ScriptedConnection& c = Connect();
    c.SetUserName(prString("alice")).SetPassword(prString("pw")).SetIpAddress(prString("10.1.1.1"));
    EventHandler_t* record = c.GetEventHandler();
    ASSERT_EQ(SAEventHandler(), record);
    struct Case {
        i32 reason;
        int answer;
        const char* call;  // null: none
        i32 result;
        int logins;  // the count after the call
    };
    const Case cases[] = {
        {0, 0, "login", 0, 1},    {1, 0, "retry", 0, 1},  {2, 1, "retry", 1, 0},
        {3, 0, "reason3", 0, 0},  {4, 0, "new", 0, 0},    {5, 0, nullptr, 1, -1},
        {999, 0, nullptr, 1, -2}, {0, 1, "login", 1, -2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reason);
        c.calls.clear();
        c.answer = k.answer;
        std::memset(record->userName, 0, sizeof record->userName);
        EXPECT_EQ(record->Login(record, "S", k.reason, nullptr), k.result);
        EXPECT_EQ(c.calls, k.call ? std::vector<std::string>{k.call} : std::vector<std::string>{});
        EXPECT_EQ(c.GetLoginCount(), k.logins);
        EXPECT_EQ(c.GetError(), k.reason);
        EXPECT_STREQ(record->userName, k.result == 0 ? "alice" : "");
        if (k.result == 0) {
            EXPECT_STREQ(record->password, "pw");
            EXPECT_STREQ(record->checkAddress, "10.1.1.1");
        }
    }
    record->ConnectionDied(record, "S", "", "", 1);
    EXPECT_EQ(c.GetError(), 15);

    // A second connection takes over; the first going leaves it in place.
    EventHandler_t first = *record;
    auto second = std::make_unique<ScriptedConnection>(*env_->GetConfiguration(), "",
                                                       core_NEBConnection::DefaultText, "");
    connection_.reset();
    EXPECT_EQ(core_NEBConnection::mySelf, second.get());
    EXPECT_EQ(SAEventHandler(), second->GetEventHandler());
    second.reset();
    EXPECT_EQ(core_NEBConnection::mySelf, nullptr);
    EXPECT_EQ(SAEventHandler(), nullptr);
    // With none left the operations stop and touch nothing.
    EventHandler_t stale{};
    EXPECT_EQ(first.Login(&stale, "S", 0, nullptr), 1);
    EXPECT_EQ(first.ConnectionDied(&stale, "S", "", "", 1), 1);
    first.ShowMessage(&stale, "S", "text");
    first.KRSError(&stale, "S", "", "", 1, 1, 5, "", "");
    first.ProtocolError(&stale, "S", 0xFB19, nullptr);
    EXPECT_EQ(stale.userName[0], '\0');
}

TEST_F(NebConnectionTest, ServerInfoMessageOfTheDayAndDisconnect) {
    ASSERT_NO_FATAL_FAILURE(StartServers({NebServerA(), NebServerOpen("SRVB", "BBB")}));
    ScriptedConnection& c = Connect();
    c.SetUserName(prString("alice")).SetPassword(prString("s3cr3t-Pw"));
    ASSERT_EQ(c.Refresh(), 1);
    EXPECT_STREQ(c.GetServerAddress(1).GetPtr(), servers_[1]->Address().c_str());

    // A server that asks no login gives no information.
    core_DBListInfo::ServerInfo info;
    const int session = c.Connect(1);
    ASSERT_NE(session, 0);
    EXPECT_EQ(c.GetServerInfo(static_cast<unsigned>(session), info), 0);
    EXPECT_TRUE(info.id.IsEmpty());
    EXPECT_TRUE(info.name.IsEmpty());
    EXPECT_EQ(info.protocolLevel, 0u);
    c.Disconnect(static_cast<unsigned>(session));
    EXPECT_EQ(c.GetMessageOfTheDay(1, info).GetAll(), prString());

    // The notice of the logged-in server reads through the pipe; done
    // with it, its session goes without logging out.
    core_Pipe& motd = c.GetMessageOfTheDay(0, info);
    EXPECT_STREQ(info.id.GetPtr(), "SRVA");
    EXPECT_EQ(motd.GetLength(), 13u);
    EXPECT_STREQ(motd.GetAll().GetPtr(), "Welcome to A\n");
    c.DoneWithMessageOfTheDay();
    EXPECT_EQ(motd.GetLength(), 0u);
    EXPECT_EQ(motd.GetAll(), prString());
    EXPECT_TRUE(servers_[0]->Requests(KRS_LOGOUT).empty());

    // Disconnect logs out what is in use and asks for a refresh.
    c.GetMessageOfTheDay(0, info);
    c.Disconnect();
    EXPECT_EQ(servers_[0]->Requests(KRS_LOGOUT).size(), 1u);
    EXPECT_EQ(c.IsRefreshNeeded(), 1);
    c.DoneWithMessageOfTheDay();  // nothing left to release
    EXPECT_EQ(c.Refresh(), 1);
    EXPECT_EQ(Codes(), "AAA BBB");
}

TEST_F(NebConnectionTest, ADroppedConnectionIsRecordedAsFifteen) {
    ASSERT_NO_FATAL_FAILURE(StartServers({NebServerOpen("SRVB", "BBB") + "fault 263 1 = close\n"}));
    ScriptedConnection& c = Connect();
    c.SetUserName(prString("anyone"));
    ASSERT_EQ(c.Refresh(), 1);
    EXPECT_EQ(c.CreateDB("BBB"), nullptr);
    EXPECT_EQ(c.GetError(), 15);
    ClearError();
    std::unique_ptr<core_Database> db(c.CreateDB("BBB"));  // the next open works
    EXPECT_NE(db, nullptr);
}

// A code the list does not know refreshes the connection once and tries
// again; a second list over the same servers refreshing leaves the
// connection's entries (and its information view) alone.
TEST_F(NebConnectionTest, AMissingCodeRefreshesTheConnectionAndListsKeepTheirEntries) {
    ASSERT_NO_FATAL_FAILURE(
        StartServers({NebServerOpen("SRVB", "BBB"), NebServerOpen("SRVC", "CCC")}));
    ScriptedConnection& c = Connect("", 1);
    c.SetUserName(prString("anyone"));
    ASSERT_EQ(c.Refresh(), 1);
    EXPECT_EQ(Codes(), "BBB");
    core_DBListInfo* view = c.GetDbInfo(0);
    ASSERT_NE(view, nullptr);

    DBList_t* core = NetDBListCreate(nullptr);
    ASSERT_NE(core, nullptr);
    {
        WrapRemoteList other(core);
        EXPECT_EQ(other.Refresh(), 1);
        EXPECT_EQ(other.Count(), 1u);
        EXPECT_STREQ(view->GetName(), "Other");  // still the connection's entry
    }

    Poke(2);  // a new server: the list does not know CCC yet
    std::unique_ptr<core_GroupDatabase> group(c.BuildGroupDatabase("BBB,CCC"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetMemberCount(), 2u);
    EXPECT_EQ(group->GetDatabaseInfo()[CFG_GROUP_MISSING_CODES], nullptr);
    EXPECT_EQ(Codes(), "BBB CCC");
}

}  // namespace nebconnection_test
