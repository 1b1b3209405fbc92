// Server access end to end over the fake server: pending slots, notices,
// time-outs on an injected clock, dropped and unreadable replies, nesting,
// list expansion, and load without leaks.
#include "core/remote/srvaccess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/remote/login.h"
#include "core/remote/netsock.h"
#include "core/remote/srvaccess_internal.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/cfgitems.h"
#include "tools/testsupport/fakeneb.h"

namespace srvaccess_test {

using remotetest::Recorder;

std::string Script(int mode, const std::string& extra = "") {
    std::ostringstream s;
    s << "info SERVERID = SRV\ninfo SERVERNAME = Fake\ninfo PREFIX = VX$\ninfo VERSION = 8\n"
      << "info LOGINREQ = " << mode << "\n"
      << "user alice = pw1\nuser bob = pw2\ndate = 20240611 1230\n"
      << "db DBID=MED1;DBNAME=Medline;VX$DBSETID=SET1\n"
      << "db DBID=CAT;DBNAME=Cats;VX$DBSETID=SET2\n"
      << extra;
    return s.str();
}

// The stall question came one time-out after from (on the fast clock): never
// sooner, and at most one header wait (500) and some slack (300) later.
void ExpectAskedAfter(u64 from, u64 at, u64 timeout) {
    EXPECT_GE(at - from, timeout);
    EXPECT_LE(at - from, timeout + 500u + 300u);
}

// A request of the test's own: the server date request with a callback that
// counts what it sees.
struct Probe {
    volatile i32 done = 0;
    int replies = 0;
    int nulls = 0;
    int notices = 0;
    i32 answerToNotice = 0;
    bool nest = false;               // calls DispatchResponse from the callback
    ServerAccess_t* wait = nullptr;  // calls ServerDate (which waits) from the callback
    i32 session = 0;
    u32 nestedCode = 0;

    static i32 Callback(void* user, const PQRL_MSGHDR* header) {
        auto* p = static_cast<Probe*>(user);
        if (header == nullptr) {
            ++p->nulls;
            if (p->done == 0)
                p->done = 2;
            return 1;
        }
        if (!(header->type & KRS_REPLY_BIT)) {
            ++p->notices;
            return p->answerToNotice;
        }
        ++p->replies;
        if (p->nest) {
            EXPECT_EQ(DispatchResponse(0), 0);
            p->nestedCode = LastErrorCode();
        }
        if (p->wait != nullptr) {
            i32 date = 0, time = 0;
            EXPECT_EQ(ServerDate(p->wait, p->session, 0, 0, &date, &time), 0);
            p->nestedCode = LastErrorCode();
        }
        p->done = 1;
        return 1;
    }

    // Sends a server date request; answers its id.
    u32 Send(ServerAccess_t* a, i32 s, u16 flags = 0) {
        u8 buffer[KRS_MSG_MAX];
        u32 id = SANextRequestId(3);
        InitRequest(buffer, KRS_PROTOCOL, KRS_SERVERDATE, id, 0);
        StartInfoList();
        AppendReqKeyword("DT\0DATE");
        AppendReqKeyword("TI\0TIME");
        SASendRequest(a, s, buffer, EndRequest(), flags, this, Callback);
        return id;
    }
};

class ServerAccessTest : public remotetest::RemoteTest {
  protected:
    void TearDown() override {
        RegisterEventHandler(nullptr);
        RemoteTest::TearDown();
    }

    // Every reading of the core clock moves it by a second.
    static void FastClock() {
        NativeOsCalls().monotonicCs = [] { return errtest::g_fakeClock += 100; };
    }

    // From now on the core clock stands still until bytes come in; from then
    // on every reading moves it by a second.
    static void ClockFromFirstBytes() {
        static bool moving;
        moving = false;
        NetSocketCalls().recv = [](NetSocket s, void* buffer, u32 length, int* error) -> i32 {
            i32 got = NetSocketPlatform().recv(s, buffer, length, error);
            if (got > 0)
                moving = true;
            return got;
        };
        NativeOsCalls().monotonicCs = [] {
            return moving ? errtest::g_fakeClock += 100 : errtest::g_fakeClock;
        };
    }

    static bool NoConnectionOpen() {
        for (const NWConnection_t& c : gConnections)
            if (c.handle != 0)
                return false;
        return true;
    }
};

TEST_F(ServerAccessTest, AFourthRequestWaitsForAFreeSlot) {
    kvtest::FakeNeb server(Script(0, "fault 10099 * = delay 20\n"));
    ServerAccess_t* a = Access({server.Address()});
    i32 s = a->Connect(a, 0);
    Probe probes[4];
    for (int i = 0; i < 3; ++i)
        probes[i].Send(a, s);
    EXPECT_EQ(SAPendingCount(), 3u);
    probes[3].Send(a, s);
    EXPECT_GE(probes[0].replies, 1);
    EXPECT_LE(SAPendingCount(), 3u);
    while (SAPendingCount() > 0)
        DispatchResponse(0);
    for (Probe& p : probes)
        EXPECT_EQ(p.done, 1);
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, NoticesGoToTheHandlerOrToTheCallbackFirst) {
    Recorder r;
    RegisterEventHandler(&r.handler);
    kvtest::FakeNeb server(Script(0,
                                  "fault 10099 1 = error 7\n"
                                  "fault 10099 2 = error 44\n"
                                  "fault 10099 3 = warning 5\n"
                                  "fault 10099 4 = warning 6\n"
                                  "fault 10099 5 = servermsg Hello there\n"));
    ServerAccess_t* a = Access({server.Address()});
    i32 s = a->Connect(a, 0);
    i32 date = 0, time = 0;
    // Code 7 fails its request silently.
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 0);
    EXPECT_TRUE(r.errorCodes.empty());
    EXPECT_EQ(LastErrorCode(), 0u);
    // Another code is reported and stays the last error.
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 0);
    EXPECT_EQ(r.errorCodes, std::vector<i32>{44});
    EXPECT_EQ(LastErrorCode(), SA_ERR_SERVER);
    ClearError();
    // A warning is reported and the request goes on.
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 1);
    EXPECT_EQ(r.errorCodes, (std::vector<i32>{44, 5}));
    EXPECT_EQ(LastErrorCode(), 0u);
    // With flag 0x8000 a callback that handles the warning keeps it from the
    // handler; the request stays pending for its reply.
    Probe p;
    p.answerToNotice = 1;
    u32 id = p.Send(a, s, SA_FLAG_WARNINGS_FIRST);
    SAWaitFor(id, &p.done);
    EXPECT_EQ(p.notices, 1);
    EXPECT_EQ(p.replies, 1);
    EXPECT_EQ(r.errorCodes.size(), 2u);
    // A server message.
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 1);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Hello there"});
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, RepliesWrittenAByteAtATimeOrTwoPerWriteAllArrive) {
    Recorder r;
    RegisterEventHandler(&r.handler);
    kvtest::FakeNeb server(Script(0, "fault 256 * = bytewise\nfault 10099 * = pair\n"));
    ServerAccess_t* a = Access({server.Address()});
    i32 s = a->Connect(a, 0);
    ServerInfo_t info{};
    i32 date = 0, time = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ReadServerInfo(a, s, &info), 1);
        EXPECT_STREQ(info.serverName, "Fake");
        ASSERT_EQ(ServerDate(a, s, 0, 0, &date, &time), 1);
        EXPECT_EQ(date, 20240611);
    }
    EXPECT_EQ(r.messages.size(), 3u);
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, RepliesMatchTheirConnectionAsWellAsTheirId) {
    kvtest::FakeNeb first(Script(0, "fault 10099 * = silence\n"));
    kvtest::FakeNeb second(Script(0, "fault 10099 1 = id 1\n"));
    ServerAccess_t* a = Access({first.Address(), second.Address()});
    i32 s1 = a->Connect(a, 0);
    i32 s2 = a->Connect(a, 1);
    FastClock();
    Probe p1, p2;
    u32 id1 = p1.Send(a, s1);
    ASSERT_EQ(id1, 1u);
    u32 id2 = p2.Send(a, s2);  // answered with the first request's id
    DispatchResponse(static_cast<i32>(id2));
    EXPECT_EQ(p1.replies, 0);
    EXPECT_EQ(p2.replies, 0);
    EXPECT_EQ(SAPendingCount(), 2u);
    SAFailRequests(nullptr, 0);
    EXPECT_EQ(p1.nulls + p2.nulls, 2);
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, AStallPastTheTimeOutAsksWhetherToGoOnWaiting) {
    Recorder r;
    RegisterEventHandler(&r.handler);
    kvtest::FakeNeb server(Script(0, "fault 10099 * = silence\n"));
    ServerAccess_t* a = Access({server.Address()});
    i32 s = a->Connect(a, 0);
    FastClock();
    r.diedAnswers = {0, 1};  // wait once more, then give up
    u64 start = NativeClock64();
    i32 date = 0, time = 0;
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 0);
    EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
    ClearError();
    ASSERT_EQ(r.diedRetries, (std::vector<i32>{1, 1}));
    // The first question comes after 30 s, at most one header wait (5 s)
    // late; the second one time-out later.
    ExpectAskedAfter(start, r.diedAt[0], 3000u);
    ExpectAskedAfter(r.diedAt[0], r.diedAt[1], 3000u);
    EXPECT_EQ(SAPendingCount(), 0u);

    // Without a handler the request fails at its time-out.
    RegisterEventHandler(nullptr);
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 0);
    EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
    ClearError();
    ServerAccessDestroy(a);

    // Over the transport "Dummy" the time-out is 5 s.
    SetTransportName("Dummy");
    RegisterEventHandler(&r.handler);
    a = Access({server.Address()});
    s = a->Connect(a, 0);
    r.diedAt.clear();
    start = NativeClock64();
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 0);
    ASSERT_EQ(r.diedAt.size(), 1u);
    ExpectAskedAfter(start, r.diedAt[0], 500u);
    ClearError();
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, ADropInsideAReplyBreaksTheSessionAndTheNextConnectReconnects) {
    Recorder r;
    RegisterEventHandler(&r.handler);
    kvtest::FakeNeb server(Script(0, "fault 262 1 = drop 30\n"));
    ServerAccess_t* a = Access({server.Address()});
    i32 s = a->Connect(a, 0);
    // The clock stands still: the session must break on the drop itself,
    // never on a stall question asked while the reply is on its way.
    NativeOsCalls().monotonicCs = errtest::FakeClock;
    mmHandle list = nullptr;
    i32 count = 0;
    EXPECT_EQ(SAGetDatabaseList(a, s, &list, &count, "", 0), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
    ClearError();
    EXPECT_EQ(a->IsConnected(a, s), 0);
    EXPECT_EQ(r.diedRetries, std::vector<i32>{0});
    EXPECT_EQ(SAPendingCount(), 0u);
    a->Disconnect(a, s);
    EXPECT_TRUE(NoConnectionOpen());
    s = a->Connect(a, 0);
    ASSERT_NE(s, 0);
    EXPECT_EQ(SAGetDatabaseList(a, s, &list, &count, "", 0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(LastErrorCode(), 0u);
    SAFreeDatabaseList(list, count);
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, UnreadableRepliesGiveAProtocolErrorAndAHangUp) {
    struct Case {
        const char* fault;
        u32 code;
    } cases[] = {
        {"length 2000", KRS_ERR_SHORT},    {"length 15", KRS_ERR_SHORT},
        {"badmagic", KRS_ERR_MAGIC},       {"reclen", KRS_ERR_TRAILER},
        {"badtag", KRS_ERR_ITEM_TAG},      {"count 5", KRS_ERR_FEW_RECORDS},
        {"extraitem", KRS_ERR_MANY_ITEMS}, {"dropitem", KRS_ERR_UNREADABLE},
        {"wrongtype", KRS_ERR_REPLY_TYPE}, {"flags 4", KRS_ERR_UNREADABLE},
    };
    Recorder r;
    RegisterEventHandler(&r.handler);
    // The clock stands still: every reply comes, however slowly, and no
    // wait or stall question may end before it does.
    NativeOsCalls().monotonicCs = errtest::FakeClock;
    // One server: each fault on an odd request, a good reply after it.
    std::string faults;
    int occurrence = 1;
    for (const Case& c : cases) {
        faults += "fault 10099 " + std::to_string(occurrence) + " = " + c.fault + "\n";
        occurrence += 2;
    }
    kvtest::FakeNeb server(Script(0, faults));
    ServerAccess_t* a = Access({server.Address()});
    for (const Case& c : cases) {
        i32 s = a->Connect(a, 0);
        r.protocolErrors.clear();
        i32 date = 0, time = 0;
        EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 0) << c.fault;
        EXPECT_EQ(r.protocolErrors, std::vector<u32>{c.code}) << c.fault;
        EXPECT_EQ(LastErrorCode(), c.code) << c.fault;  // the handler told, the error kept
        EXPECT_EQ(a->IsConnected(a, s), 0) << c.fault;
        EXPECT_TRUE(NoConnectionOpen()) << c.fault;
        ClearError();
        a->Disconnect(a, s);
        s = a->Connect(a, 0);
        EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 1) << c.fault;
        a->Disconnect(a, s);
    }
    ServerAccessDestroy(a);
    // A length that promises more than comes: the wait inside the message
    // ends, the connection goes. The clock moves only once the lying reply
    // has begun to come in, so that only the wait inside it can end.
    kvtest::FakeNeb longer(Script(0, "fault 10099 1 = length 100\n"));
    a = Access({longer.Address()});
    i32 s = a->Connect(a, 0);
    ClockFromFirstBytes();
    i32 date = 0, time = 0;
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 0);
    EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
    ClearError();
    EXPECT_TRUE(NoConnectionOpen());
    ServerAccessDestroy(a);
    // Without a handler the error stays for the caller.
    RegisterEventHandler(nullptr);
    NativeOsCalls().monotonicCs = errtest::FakeClock;
    kvtest::FakeNeb other(Script(0, "fault 10099 1 = badmagic\n"));
    a = Access({other.Address()});
    s = a->Connect(a, 0);
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 0);
    EXPECT_EQ(LastErrorCode(), KRS_ERR_MAGIC);
    ClearError();
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, ATooLongRequestFailsAlone) {
    kvtest::FakeNeb server(Script(0));
    mmHandle cfgHandle = ConfigCreate();
    auto* cfg = static_cast<ConfigObject_t*>(cfgHandle);
    ConfigActivate(cfg);
    std::string id(1100, 'z');
    ConfigStoreItem(cfg, CFG_NEB_CLIENT_ID, id.c_str(), static_cast<u32>(id.size() + 1));
    ServerAccess_t* a = Access({server.Address()}, cfg);
    i32 s = a->Connect(a, 0);
    EXPECT_EQ(ReadServerInfo(a, s, nullptr), 0);
    EXPECT_EQ(LastErrorCode(), KRS_ERR_TOO_LONG);
    ClearError();
    EXPECT_TRUE(server.Requests(KRS_SRVRINFO).empty());
    i32 date = 0, time = 0;
    EXPECT_EQ(ServerDate(a, s, 0, 0, &date, &time), 1);
    ServerAccessDestroy(a);
    ConfigDeActivate(cfg);
    ConfigDestroy(cfg);
    mmFree(cfgHandle);
}

TEST_F(ServerAccessTest, WaitsInsideAReplyCallbackFailInsteadOfSpinning) {
    kvtest::FakeNeb server(Script(0));
    ServerAccess_t* a = Access({server.Address()});
    i32 s = a->Connect(a, 0);
    Probe nest;
    nest.nest = true;
    SAWaitFor(nest.Send(a, s), &nest.done);
    EXPECT_EQ(nest.replies, 1);
    EXPECT_EQ(nest.nestedCode, SA_ERR_NESTED);
    ClearError();
    Probe wait;
    wait.wait = a;
    wait.session = s;
    SAWaitFor(wait.Send(a, s), &wait.done);
    EXPECT_EQ(wait.nestedCode, SA_ERR_NESTED);
    ClearError();
    // Nothing waits any more; the stray request's reply is taken and dropped.
    DispatchResponse(-1);
    EXPECT_EQ(SAPendingCount(), 0u);
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, ACancelGoesToTheServerAsType3) {
    kvtest::FakeNeb server(Script(0, "fault 10099 * = silence\n"));
    ServerAccess_t* a = Access({server.Address()});
    i32 s = a->Connect(a, 0);
    Probe p;
    u32 id = p.Send(a, s);
    SACancelRequests(id);
    EXPECT_EQ(p.nulls, 1);
    EXPECT_EQ(SAPendingCount(), 0u);
    // A later reply on the same connection: the server has read the cancel.
    ASSERT_EQ(ReadServerInfo(a, s, nullptr), 1);
    ServerAccessDestroy(a);
    bool seen = false;
    for (const std::string& line : server.Transcript())
        if (line.find(" 3 " + std::to_string(id) + " ") != std::string::npos)
            seen = true;
    EXPECT_TRUE(seen);
}

TEST_F(ServerAccessTest, ConfiguredListsAreCutAt32) {
    std::string cfg = Path("nebclnt.cfg");
    {
        std::ofstream out(cfg);
        for (int i = 1; i <= 40; ++i)
            out << "server_addr" << i << " = TCP/2/127.0.0.1/1\n";
    }
    ServerAccess_t* a = NetServerAccessCreate(nullptr, nullptr, Path("").c_str());
    EXPECT_EQ(a->GetServerCount(a), 32);
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, PublishedListsReplaceTheConfiguredOneAndCredentialsStayHome) {
    Recorder r;
    UseRecorder(r);
    kvtest::FakeNeb remote(Script(1), "127.0.0.2");
    kvtest::FakeNeb home(Script(1,
                                "file cfile:nebclnt.cfg\n"
                                "/* our servers */\n"
                                "server_addr1 = TCP/2/${ADDR}/${PORT}\n"
                                "server_addr2 = " +
                                    remote.Address() +
                                    "   /* the other one */\n"
                                    "server_addr3 = TOOLONGLABEL/2/h/1\n"
                                    "end\n"));
    {
        std::ofstream out(Path("nebclnt.cfg"));
        out << "server_addr1 = " << home.Address() << "\n";
    }
    ServerAccess_t* a = NetServerAccessCreate(nullptr, nullptr, Path("").c_str());
    ASSERT_EQ(a->GetServerCount(a), 2);
    char address[NW_ADDRESS_SIZE];
    a->GetServerAddress(a, 0, address);
    EXPECT_EQ(std::string(address), home.Address());
    a->GetServerAddress(a, 1, address);
    EXPECT_EQ(std::string(address), remote.Address());
    // Home was logged in through the handler, then with its own inherited
    // credentials; the other host through the handler.
    EXPECT_EQ(r.loginReasons, (std::vector<i32>{0, 0}));
    EXPECT_EQ(home.Requests(KRS_LOGIN).size(), 2u);
    EXPECT_EQ(remote.Requests(KRS_LOGIN).size(), 1u);
    EXPECT_EQ(home.Requests(KRS_OPENFILE).at(0), "TAG='cfile:nebclnt.cfg';>FILEHANDLE;FILESIZE");
    EXPECT_EQ(home.Requests(KRS_CLOSEFILE).size(), 1u);
    i32 count = 0;
    EXPECT_EQ(a->GetDatabaseList(a, 0, &count), 0);
    EXPECT_EQ(count, 4);
    ServerAccessDestroy(a);
}

TEST_F(ServerAccessTest, LoadLeavesNoLeakNoPendingRequestAndNoConnection) {
    Recorder r;
    UseRecorder(r);
    kvtest::FakeNeb server(Script(1));
    const u32 before = mmGetStateForTests().vmused;
    {
        ServerAccess_t* a = Access({server.Address()});
        i32 s = a->Connect(a, 0);
        for (int i = 0; i < 1000; ++i) {
            i32 date = 0, time = 0;
            ASSERT_EQ(ServerDate(a, s, 0, 0, &date, &time), 1) << i;
        }
        ServerAccessDestroy(a);
    }
    for (int cycle = 0; cycle < 50; ++cycle) {
        ServerAccess_t* a = Access({server.Address()});
        i32 s = a->Connect(a, 0);
        ASSERT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_OK);
        a->Disconnect(a, s);
        i32 count = 0;
        ASSERT_EQ(a->GetDatabaseList(a, 0, &count), 0);
        ASSERT_EQ(count, 2);
        a->Disconnect(a, -1);
        ServerAccessDestroy(a);
    }
    EXPECT_EQ(mmGetStateForTests().vmused, before);
    EXPECT_EQ(SAPendingCount(), 0u);
    EXPECT_TRUE(NoConnectionOpen());
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace srvaccess_test
