// A hostile or broken server against the client, over the fake server with
// short limits from the settings: every request ends by its deadline
// whatever the server sends, and one record read by one deadline; a reply
// that never ends is refused at its bound and leaves nothing behind; the
// password travels only in the ways the settings allow, and not at all
// without a usable challenge; every failure leaves its error code, the
// client's own connection limit is told as that, and no password outlives
// the sessions of its server.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/remote/login.h"
#include "core/remote/netre.h"
#include "core/remote/srvaccess_internal.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/cfgitems.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fakeneb.h"

namespace hostile_test {

using remotetest::Recorder;

std::string Script(int mode, const std::string& extra = "") {
    std::ostringstream s;
    s << "info SERVERID = SRV\ninfo SERVERNAME = Hostile\ninfo PREFIX = VX$\ninfo VERSION = 8\n"
      << "info LOGINREQ = " << mode << "\n"
      << "salt = xY\nuser alice = pw1\ndate = 20240611 1230\n"
      << "db DBID=MED1;DBNAME=Medline;VX$DBSETID=SET1\n"
      << "db DBID=CAT;DBNAME=Cats;VX$DBSETID=SET2\n"
      << extra;
    return s.str();
}

class HostileServerTest : public remotetest::RemoteTest {
  protected:
    void SetUp() override {
        RemoteTest::SetUp();
        configHandle_ = ConfigCreate();
        config_ = static_cast<ConfigObject_t*>(configHandle_);
        ConfigActivate(config_);
        // Every request waits a second at most: the faults below last
        // several seconds, so a request that outlived its deadline would
        // see its reply come.
        Set(CFG_REQUEST_TIME_LIMIT, "1");
    }
    void TearDown() override {
        RegisterEventHandler(nullptr);
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(configHandle_);
        RemoteTest::TearDown();
    }

    void Set(const std::string& tag, const std::string& value) {
        ConfigStoreItem(config_, tag.c_str(), value.c_str(), static_cast<u32>(value.size() + 1));
    }

    ServerAccess_t* AccessTo(const std::vector<std::string>& addresses) {
        return Access(addresses, config_);
    }

    static std::string Password(ServerAccess_t* a, i32 server) {
        SAServerEntry* e = SAServer(a, server);
        return e != nullptr ? std::string(e->password) : std::string("<none>");
    }

    mmHandle configHandle_ = nullptr;
    ConfigObject_t* config_ = nullptr;
};

// Server messages in a flood, the reply resent under another id, and a reply
// trickled a byte at a time each last longer than the deadline and end with
// the right reply: the request fails at its deadline all the same. The
// flood's messages still reach the handler, and the user's answer to the
// stall question ("go on waiting") gives one deadline more, no longer. A
// connection whose request was given up (by the user, or with nobody to
// ask) goes, its reply stream being stuck: no logout is sent over it, and
// nothing more waits on it.
TEST_F(HostileServerTest, EveryRequestEndsByItsDeadlineWhateverTheServerSends) {
    struct Case {
        const char* fault;
        std::vector<i32> answers;  // to the stall question
        std::vector<i32> asked;    // the questions (retry allowed or not)
        bool handler = true;
    } cases[] = {
        {"flood 60 100", {1}, {1}},
        {"flood 60 100", {0, 1}, {1, 1}},
        {"flood 60 100", {}, {}, false},
        {"resend 60 100", {1}, {1}},
        // Inside a message: the stream cannot be read further, the
        // connection goes (no question of waiting: the session broke).
        {"trickle 150", {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.handler ? "" : " no handler"));
        Recorder r;
        if (c.handler)
            UseRecorder(r);
        r.diedAnswers.assign(c.answers.begin(), c.answers.end());
        kvtest::FakeNeb server(Script(1, std::string("fault 10099 1 = ") + c.fault + "\n"));
        ServerAccess_t* a = AccessTo({server.Address()});
        i32 s = a->Connect(a, 0);
        ASSERT_NE(s, 0);
        if (c.handler) {
            ASSERT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_OK);
        }
        i32 date = 0, time = 0;
        EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 0);
        EXPECT_EQ(date, 0);
        EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
        ClearError();
        EXPECT_EQ(SAPendingCount(), 0u);
        EXPECT_EQ(a->IsConnected(a, s), 0);
        EXPECT_EQ(SAServer(a, 0)->connection, 0u);
        if (c.handler && std::strncmp(c.fault, "flood", 5) == 0) {
            EXPECT_FALSE(r.messages.empty());
        }
        ServerAccessDestroy(a);
        EXPECT_EQ(r.diedRetries, c.asked);
        EXPECT_TRUE(server.Requests(KRS_LOGOUT).empty());
        RegisterEventHandler(nullptr);
    }
}

// A reply whose "more" flag goes on and on is refused once it passes its
// bound of messages or of bytes: the error is the reply's, the handler
// hears of it, the connection goes, and nothing of the refused reply is
// kept (the entries read before the bound are dropped with it, and so is
// the server's own entry that heads them in a structured list).
TEST_F(HostileServerTest, AReplyThatNeverEndsIsRefusedAtItsBound) {
    struct Case {
        const char* tag;
        const char* value;
        bool structured;
    } cases[] = {{CFG_REPLY_PARTS_LIMIT, "20", false},
                 {CFG_REPLY_BYTES_LIMIT, "2000", false},
                 {CFG_REPLY_PARTS_LIMIT, "20", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.structured ? " structured" : ""));
        Set(c.tag, c.value);
        Set(CFG_STRUCTURED_DBLIST, c.structured ? "1" : "0");
        Recorder r;
        RegisterEventHandler(&r.handler);
        kvtest::FakeNeb server(Script(0, "fault 262 1 = endless 100\n"));
        ServerAccess_t* a = AccessTo({server.Address()});
        i32 s = a->Connect(a, 0);
        mmHandle list = nullptr;
        i32 count = 0;
        EXPECT_EQ(SAGetDatabaseList(a, s, &list, &count, "", 0), 0);
        EXPECT_EQ(count, 0);  // of the 202 the whole reply would list
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(LastErrorCode(), KRS_ERR_REPLY_LONG);
        ClearError();
        EXPECT_EQ(r.protocolErrors, std::vector<u32>{KRS_ERR_REPLY_LONG});
        EXPECT_EQ(a->IsConnected(a, s), 0);
        SAFreeDatabaseList(list, count);
        ServerAccessDestroy(a);

        // Listed with a second server (the same one under another name,
        // which answers in full): the list is the second server's alone.
        kvtest::FakeNeb again(Script(0, "fault 262 1 = endless 100\n"));
        const std::string port = std::to_string(again.Port());
        a = AccessTo({"S1/2/127.0.0.1/" + port, "S2/2/127.0.0.1/" + port});
        EXPECT_EQ(a->GetDatabaseList(a, 0, &count), 0);
        EXPECT_EQ(count, c.structured ? 3 : 2);
        EXPECT_EQ(LastErrorCode(), KRS_ERR_REPLY_LONG);
        ClearError();
        ServerAccessDestroy(a);
        ConfigDeleteItem(config_, c.tag);
        RegisterEventHandler(nullptr);
    }
}

// A database list asks for at most 32767 entries: a server answering one
// more is refused (0xFB0D, as a reply too long to take) with nothing kept,
// the handler is told and the connection goes.
TEST_F(HostileServerTest, ADatabaseListLongerThanAskedIsRefusedWhole) {
    Set(CFG_REQUEST_TIME_LIMIT, "60");  // the reply is long, not slow
    Recorder r;
    RegisterEventHandler(&r.handler);
    std::string many;
    for (int n = 2; n < 32768; ++n)  // the script's two and 32766 more
        many += "db DBID=D" + std::to_string(n) + "\n";
    kvtest::FakeNeb server(Script(0, many));
    ServerAccess_t* a = AccessTo({server.Address()});
    i32 s = a->Connect(a, 0);
    mmHandle list = nullptr;
    i32 count = 0;
    EXPECT_EQ(SAGetDatabaseList(a, s, &list, &count, "", 0), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(LastErrorCode(), KRS_ERR_REPLY_LONG);
    ClearError();
    EXPECT_EQ(r.protocolErrors, std::vector<u32>{KRS_ERR_REPLY_LONG});
    EXPECT_EQ(a->IsConnected(a, s), 0);
    const std::vector<std::string> asked = server.Requests(KRS_DBLIST);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("MAXRECS=32767;"), std::string::npos) << asked[0];
    SAFreeDatabaseList(list, count);
    ServerAccessDestroy(a);
}

// The password travels only in the modes the settings allow: every mode but
// the clear one by default; the clear one when ClearTextLogin says so for
// the server (or for all; also when the program learns it after the server
// access was made, from a connection file); never one weaker than
// WeakestLogin. A refused
// mode sends no login at all, asks the user nothing, leaves its code and
// tells the handler; a mode the client does not know likewise.
TEST_F(HostileServerTest, LoginModesFollowTheSettings) {
    constexpr bool kOwn = true, kAll = false;
    struct Case {
        int mode;
        const char* tag;  // null: no setting
        bool ownServer;   // the setting names this server (else another, or all)
        const char* value;
        u32 code;                 // 0: logged in
        bool afterwards = false;  // set on the server access once made
    } cases[] = {
        {1, nullptr, kAll, "", 0},
        {2, nullptr, kAll, "", 0},
        {3, nullptr, kAll, "", 0},
        {4, nullptr, kAll, "", SA_ERR_CLEAR_LOGIN},
        {4, CFG_CLEAR_TEXT_LOGIN, kAll, "1", 0},
        {4, CFG_CLEAR_TEXT_LOGIN, kAll, "0", SA_ERR_CLEAR_LOGIN},
        {4, CFG_CLEAR_TEXT_LOGIN, kOwn, "1", 0},
        {4, CFG_CLEAR_TEXT_LOGIN, kOwn, "1", 0, true},
        {1, CFG_WEAKEST_LOGIN, kAll, "3", SA_ERR_WEAK_LOGIN},
        {3, CFG_WEAKEST_LOGIN, kAll, "3", 0},
        {3, CFG_WEAKEST_LOGIN, kOwn, "2", SA_ERR_WEAK_LOGIN},
        {2, CFG_WEAKEST_LOGIN, kOwn, "2", 0},
        {7, nullptr, kAll, "", SA_ERR_LOGIN_MODE},
        {-1, CFG_CLEAR_TEXT_LOGIN, kAll, "1", SA_ERR_LOGIN_MODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + (c.tag ? c.tag : "-") + " " + c.value);
        Recorder r;
        UseRecorder(r);
        kvtest::FakeNeb server(Script(c.mode));
        std::string tag;
        if (c.tag != nullptr) {
            tag = c.ownServer ? CfgTag(c.tag, server.Address()) : std::string(c.tag);
            if (!c.afterwards)
                Set(tag, c.value);
        }
        ServerAccess_t* a = AccessTo({server.Address()});
        if (c.afterwards)
            SASetConfigItem(a, tag.c_str(), c.value);
        i32 count = -1;
        // The list of the servers' databases, as a refresh reads it.
        EXPECT_EQ(a->GetDatabaseList(a, 0, &count), c.code == 0 ? 0 : SA_LOGIN_REFUSED);
        EXPECT_EQ(LastErrorCode(), c.code);
        ClearError();
        EXPECT_EQ(count, c.code == 0 ? 2 : 0);
        const std::vector<std::string> logins = server.Requests(KRS_LOGIN);
        if (c.code == 0) {
            EXPECT_EQ(r.loginReasons, std::vector<i32>{0});
            EXPECT_TRUE(r.protocolErrors.empty());
            ASSERT_FALSE(logins.empty());
            EXPECT_NE(logins.back().find("PASSWORD="), std::string::npos);
        } else {
            EXPECT_TRUE(r.loginReasons.empty());
            EXPECT_TRUE(logins.empty());
            EXPECT_EQ(r.protocolErrors, std::vector<u32>{c.code});
        }
        ServerAccessDestroy(a);
        if (!tag.empty())
            ConfigDeleteItem(config_, tag.c_str());
        RegisterEventHandler(nullptr);
    }
}

// A salt exchange (modes 2 and 3) that answers an empty salt or challenge,
// or a salt the hash cannot take, sends no password: the login fails with
// its own code, the handler is told, and the server is not marked as
// having refused the user, so the next list asks it again. So also with
// another error pending, which keeps its place as the first error.
TEST_F(HostileServerTest, ALoginWithoutAUsableChallengeIsToldNotTakenAsRefused) {
    struct Case {
        int mode;
        const char* salt;
        u32 pending;  // an error left before the list (0: none)
    } cases[] = {{2, "", 0}, {3, "", 0}, {2, "!!", 0}, {3, "", SA_ERR_SERVER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " '" + c.salt + "' " + std::to_string(c.pending));
        Recorder r;
        UseRecorder(r);
        kvtest::FakeNeb server(Script(c.mode, std::string("salt = ") + c.salt + "\n"));
        ServerAccess_t* a = AccessTo({server.Address()});
        for (size_t attempt = 1; attempt <= 2; ++attempt) {
            if (c.pending != 0)
                SetError(c.pending, 1);
            i32 count = -1;
            EXPECT_EQ(a->GetDatabaseList(a, 0, &count), SA_LOGIN_REFUSED);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(LastErrorCode(), c.pending != 0 ? c.pending : SA_ERR_NO_CHALLENGE);
            ClearError();
            EXPECT_EQ(r.protocolErrors, std::vector<u32>(attempt, SA_ERR_NO_CHALLENGE));
            EXPECT_FALSE(SAServer(a, 0)->status & SA_STATUS_REFUSED);
            // The salt exchanges only: no password went out.
            const std::vector<std::string> logins = server.Requests(KRS_LOGIN);
            EXPECT_EQ(logins.size(), attempt);
            for (const std::string& login : logins)
                EXPECT_EQ(login.find("PASSWORD="), std::string::npos) << login;
        }
        ServerAccessDestroy(a);
        RegisterEventHandler(nullptr);
    }
}

// A server that asked for a strong mode and later (after a new server list,
// a new server access) answers with a weaker one is refused: the answer may
// come from anyone on the way, and the strong mode is what the server
// itself said first.
TEST_F(HostileServerTest, AServerAskingForAWeakerModeThanBeforeGetsNoPassword) {
    Recorder r;
    UseRecorder(r);
    // The second client id answer says mode 1 (the seventh item asked).
    kvtest::FakeNeb server(Script(2, "fault 256 2 = item 6 1\n"));
    ServerAccess_t* a = AccessTo({server.Address()});
    i32 s = a->Connect(a, 0);
    ASSERT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_OK);
    ServerAccessDestroy(a);
    const size_t logins = server.Requests(KRS_LOGIN).size();  // the salt exchange and the login

    a = AccessTo({server.Address()});
    s = a->Connect(a, 0);
    EXPECT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_REFUSED);
    EXPECT_EQ(LastErrorCode(), SA_ERR_WEAK_LOGIN);
    ClearError();
    EXPECT_EQ(server.Requests(KRS_SRVRINFO).size(), 2u);
    EXPECT_EQ(server.Requests(KRS_LOGIN).size(), logins);
    EXPECT_EQ(r.protocolErrors, std::vector<u32>{SA_ERR_WEAK_LOGIN});
    ServerAccessDestroy(a);
}

// Twenty servers (one fake server under twenty addresses) are listed whole:
// a connection no session uses gives way (logged out first) when the
// client's sixteen are taken. With sixteen sessions held, the seventeenth
// server is refused with the limit's own code, told to the handler as that:
// no "connection died" question, and the server is not marked unreachable.
TEST_F(HostileServerTest, TheClientsConnectionLimitIsToldAsTheLimit) {
    Recorder r;
    UseRecorder(r);
    kvtest::FakeNeb server(Script(1));
    std::vector<std::string> addresses;
    for (int n = 1; n <= 20; ++n)
        addresses.push_back("S" + std::to_string(n) + "/2/127.0.0.1/" +
                            std::to_string(server.Port()));
    ServerAccess_t* a = AccessTo(addresses);
    i32 count = 0;
    EXPECT_EQ(a->GetDatabaseList(a, 0, &count), 0);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_TRUE(r.diedRetries.empty());
    EXPECT_TRUE(r.protocolErrors.empty());
    EXPECT_EQ(server.Requests(KRS_LOGOUT).size(), 4u);  // the four that gave way

    std::vector<i32> sessions;
    for (i32 i = 0; i < 16; ++i) {
        sessions.push_back(a->Connect(a, i));
        ASSERT_NE(sessions.back(), 0) << i;
    }
    EXPECT_EQ(a->Connect(a, 16), 0);
    EXPECT_EQ(LastErrorCode(), NW_ERR_SLOTS);
    ClearError();
    EXPECT_EQ(r.protocolErrors, std::vector<u32>{NW_ERR_SLOTS});
    EXPECT_TRUE(r.diedRetries.empty());
    a->Disconnect(a, sessions.back());
    a->Disconnect(a, 0);
    EXPECT_NE(a->Connect(a, 16), 0);
    ServerAccessDestroy(a);
}

// The password is kept while a session of its server lasts and zeroed when
// the last one ends, though the connection stays logged in; a connection
// hung up is logged out first, whether its sessions went one by one or the
// server access went whole.
TEST_F(HostileServerTest, NoPasswordOutlivesTheSessionsOfItsServer) {
    Recorder r;
    UseRecorder(r);
    kvtest::FakeNeb server(Script(1));
    ServerAccess_t* a = AccessTo({server.Address()});
    const i32 first = a->Connect(a, 0);
    const i32 second = a->Connect(a, 0);
    ASSERT_EQ(UserLogin(a, first, nullptr, nullptr, nullptr), SA_LOGIN_OK);
    EXPECT_EQ(Password(a, 0), "pw1");
    a->Disconnect(a, first);
    EXPECT_EQ(Password(a, 0), "pw1");
    a->Disconnect(a, second);
    EXPECT_EQ(Password(a, 0), "");
    EXPECT_TRUE(SAServer(a, 0)->status & SA_STATUS_LOGGED_IN);
    EXPECT_TRUE(server.Requests(KRS_LOGOUT).empty());
    a->Disconnect(a, 0);
    EXPECT_EQ(server.Requests(KRS_LOGOUT).size(), 1u);
    EXPECT_EQ(SAServer(a, 0)->connection, 0u);

    // A refresh keeps its connections; the access going logs them out.
    i32 count = 0;
    ASSERT_EQ(a->GetDatabaseList(a, 0, &count), 0);
    EXPECT_EQ(Password(a, 0), "");
    ServerAccessDestroy(a);
    EXPECT_EQ(server.Requests(KRS_LOGOUT).size(), 2u);
}

// A database of a server that keeps its answers back, its requests given a
// second at most.
class HostileDatabaseTest : public remotetest::NetDBTest {
  protected:
    void OpenMini(const std::string& fault) {
        ASSERT_NO_FATAL_FAILURE(Start(remotetest::MiniServer("VX$", 8, fault + "\n")));
        SASetConfigItem(access_, CFG_REQUEST_TIME_LIMIT, "1");
        ASSERT_NO_FATAL_FAILURE(ReopenMini());
    }
    void ReopenMini() {
        db_ = Open("MINI");
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
        se_ = db_->searchEngine;
        re_ = db_->extractor;
        se_->Activate(se_);
        re_->Activate(re_);
    }
    void CloseMini() {
        LetGo();
        Close(db_);
        db_ = nullptr;
    }
    void TearDown() override {
        LetGo();
        NetDBTest::TearDown();
    }
    void LetGo() {
        if (re_ != nullptr)
            re_->DeActivate(re_);
        if (se_ != nullptr)
            se_->DeActivate(se_);
        re_ = nullptr;
        se_ = nullptr;
    }

    // From the server's transcript: the connections it saw opened, and the
    // connection each request of a type came over, in order.
    std::vector<std::string> Opened() const { return TranscriptFirstFields("OPEN"); }
    std::vector<std::string> ConnectionsOf(int type) const {
        return TranscriptFirstFields(std::to_string(type));
    }
    std::vector<std::string> TranscriptFirstFields(const std::string& second) const {
        std::vector<std::string> out;
        for (const std::string& line : server_->Transcript()) {
            std::istringstream in(line);
            std::string first, next;
            if (in >> first >> next && next == second)
                out.push_back(first);
        }
        return out;
    }

    VirtualDatabase_t* db_ = nullptr;
    SearchEngineObject_t* se_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
};

// One record read (the hit, its field count, its fields) over a server that
// keeps its answer back for seconds, floods the connection with messages or
// never ends its reply waits out one deadline, the user gives the server up
// once, and the steps after it ask nothing more: a search that could not be
// counted positions on no hit and asks for no page; a page kept back behind
// a search reply that goes on in parts is asked for once. The connection
// goes with the answer, its reply stream being stuck: a read positioned
// again fails at once, the database's close sends nothing more over it, and
// the list's refresh and the database opened again connect anew, where the
// same search is answered in full. The one stall question is the only one:
// nothing after it waits out a deadline.
TEST_F(HostileDatabaseTest, AStalledReadWaitsOutOneDeadlineAndTheNextOpenConnectsAnew) {
    struct Case {
        const char* fault;
        int positioned;
        size_t pages;  // page requests sent by the read
    } cases[] = {
        {"fault 272 1 = delay 6000", 0, 0},
        {"fault 272 1 = flood 60 100", 0, 0},
        {"fault 272 1 = endless 60 100", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Recorder r;
        RegisterEventHandler(&r.handler);
        ASSERT_NO_FATAL_FAILURE(OpenMini(c.fault));
        se_->SetSearch(se_, "\"heart\"");
        EXPECT_EQ(se_->PositionRE(se_, nullptr, 0), c.positioned);
        EXPECT_EQ(re_->CountFields(re_), 0u);
        EXPECT_EQ(re_->Skipto(re_, 0), nullptr);
        EXPECT_EQ(re_->Skipto(re_, 1), nullptr);
        EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
        ClearError();
        EXPECT_EQ(r.diedRetries, std::vector<i32>{1});
        EXPECT_EQ(Sent(KRS_READDATA), c.pages);
        NetRESetPosition(re_, 0, 1);
        re_->CountFields(re_);
        EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
        EXPECT_EQ(Sent(KRS_READDATA), c.pages);
        ClearError();

        CloseMini();
        EXPECT_EQ(LastErrorCode(), 0u);
        ASSERT_EQ(list_->Refresh(list_), 1);
        EXPECT_EQ(list_->Count(list_), 2u);
        ASSERT_NO_FATAL_FAILURE(ReopenMini());
        se_->SetSearch(se_, "\"heart\"");
        HitCount_t counts{};
        EXPECT_EQ(se_->CountHits(se_, &counts, 1, 0), 1) << LastErrorMsg();
        EXPECT_EQ(counts.records, 4u);
        EXPECT_EQ(counts.occurrences, 5u);

        EXPECT_EQ(r.diedRetries, std::vector<i32>{1});
        const std::vector<std::string> opened = Opened();
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(ConnectionsOf(KRS_DOSEARCH), opened);
        EXPECT_EQ(ConnectionsOf(KRS_OPENDB), opened);
        EXPECT_TRUE(ConnectionsOf(KRS_CLOSEDB).empty());
        RegisterEventHandler(nullptr);
        TearDown();
        SetUp();
    }
}

// A database that grows while it is open: a search finding more records
// than the count the open read has the database's count read again, once,
// and is taken when the new count holds it (the database's count is then
// the new one); a count that still does not hold it refuses the answer
// (0xFB0E) as one that cannot be right.
TEST_F(HostileDatabaseTest, ASearchPastTheCountReadAtTheOpenReadsTheCountAgain) {
    struct Case {
        const char* fault;  // NRECS is item 12 of the open's information reply
        i32 counted;
        u32 code;
        i32 heldAfter;
    } cases[] = {
        {"fault 265 1 = item 12 3", 1, 0, 6},
        // The count read again (the third information reply) says 3 again.
        {"fault 265 1 = item 12 3\nfault 265 3 = item 0 3", 0, KRS_ERR_COUNT, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Recorder r;
        RegisterEventHandler(&r.handler);
        ASSERT_NO_FATAL_FAILURE(OpenMini(c.fault));
        EXPECT_EQ(ConfigGetNumericValue(db_->config, CFG_D01_RECORD_COUNT, 0), 3);
        const size_t asked = Sent(KRS_DBINFO);
        se_->SetSearch(se_, "\"heart\"");
        HitCount_t counts{};
        EXPECT_EQ(se_->CountHits(se_, &counts, 1, 0), c.counted);
        EXPECT_EQ(LastErrorCode(), c.code);
        ClearError();
        EXPECT_EQ(counts.records, c.counted ? 4u : 0u);
        EXPECT_EQ(Sent(KRS_DBINFO), asked + 1);
        EXPECT_EQ(r.protocolErrors, c.code != 0 ? std::vector<u32>{c.code} : std::vector<u32>{});
        EXPECT_EQ(ConfigGetNumericValue(db_->config, CFG_D01_RECORD_COUNT, 0), c.heldAfter);
        EXPECT_EQ(ConfigGetNumericValue(db_->config, CFG_D53_LAST_RECORD, 0), c.heldAfter);
        EXPECT_TRUE(r.diedRetries.empty());
        RegisterEventHandler(nullptr);
        TearDown();
        SetUp();
    }
}

}  // namespace hostile_test
