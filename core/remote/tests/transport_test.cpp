// Transport: addresses, connections to the fake server, peers that close,
// waits on an injected clock, the 16-slot table, and socket calls replaced
// to fail.
#include "core/remote/transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/remote/message.h"
#include "core/remote/netsock.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/ipcconf.h"
#include "tools/testsupport/fakeneb.h"

namespace {

// Starts the client side of the transport afresh for each test and gives the tests two helpers:
// one builds a valid request as raw bytes for NW_Write, the other gathers a reply that NW_Read may
// hand over in pieces.
class TransportTest : public remotetest::RemoteTest {
  protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // Must come after the base SetUp. The tests compare LastErrorCode with exact values, so
        // starting the client may not leave an error behind.
        NW_ClientInit();
        ASSERT_EQ(LastErrorCode(), 0u);
    }

    // A client id request, as bytes.
    std::vector<u8> ClientIdRequest(u32 id) {
        // The Append calls name no buffer: they add to the request that InitRequest opened here,
        // so their order is the order in the message, and StartInfoList has to stand between the
        // values sent and the keywords asked for. EndRequest gives the full length. The bytes are
        // copied out because the buffer ends with this call.
        u8 buffer[KRS_MSG_MAX];
        InitRequest(buffer, KRS_PROTOCOL, KRS_SRVRINFO, id, 0);
        AppendReqKeyword(KW_PREFIX);
        AppendReqString("VX$");
        StartInfoList();
        AppendReqKeyword(KW_SERVERID);
        u32 n = EndRequest();
        return std::vector<u8>(buffer, buffer + n);
    }

    // Reads exactly n bytes from the connection (a reply may come in
    // pieces); false when the peer closed or nothing came.
    bool ReadExactly(u32 handle, u8* out, u32 n) {
        u32 got = 0;
        while (got < n) {
            i32 received = 0;
            // Two different failures end the loop: a wait that runs out answers 0 instead of the
            // handle, while a closed peer answers the handle with received at -1. The sign has to
            // be checked before the cast below, or -1 would become a huge count.
            if (NW_Read(handle, 50, out + got, n - got, &received) != handle || received < 0)
                return false;
            got += static_cast<u32>(received);
        }
        return true;
    }
};

TEST_F(TransportTest, AddressesSplitIntoTheirParts) {
    // Rows with ok 0 give only the address. Their null strings never reach EXPECT_STREQ, because
    // the loop goes on to the next row first.
    struct Case {
        const char* address;
        int ok;
        const char* label = nullptr;
        i32 transport = 0;
        const char* host = nullptr;
        const char* port = nullptr;
    };
    // 64 characters fill the host array below completely and leave no room for the closing null,
    // so the address must be refused. The string is named because the table keeps only its c_str
    // pointer.
    const std::string longHost = "TCP/2/" + std::string(64, 'h') + "/1";
    const Case cases[] = {
        {"TCP/2/10.0.0.5/2100", 1, "TCP", 2, "10.0.0.5", "2100"},
        {"/2/server.example/80", 1, "", 2, "server.example", "80"},
        {"TCP/2/host", 1, "TCP", 2, "host", ""},
        {"TCP/1/host/2100", 1, "TCP", 1, "host", "2100"},
        {"TOOLONGLABEL/2/h/1", 0},
        {"TCP/2", 0},
        {"nolabel", 0},
        {longHost.c_str(), 0},
    };
    for (const Case& c : cases) {
        // Filled with values no row expects, so an empty label or port in the result proves that
        // the call wrote it.
        char label[10] = "x", host[64] = "x", port[64] = "x";
        i32 transport = -1;
        ASSERT_EQ(NW_SplitAddress(c.address, label, &transport, host, port), c.ok) << c.address;
        if (!c.ok)
            continue;
        EXPECT_STREQ(label, c.label);
        EXPECT_EQ(transport, c.transport);
        EXPECT_STREQ(host, c.host);
        EXPECT_STREQ(port, c.port);
    }
}

TEST_F(TransportTest, BadAddressesFailTheCallWithAnError) {
    // This address splits well, as the table in the test above shows with transport 1. It is the
    // call that refuses the transport, hence a different error code from the malformed address
    // below.
    EXPECT_EQ(NW_Call("TCP/1/127.0.0.1/2100", 0), 0u);
    EXPECT_EQ(LastErrorCode(), NW_ERR_TRANSPORT);
    ClearError();
    EXPECT_EQ(NW_Call("TOOLONGLABEL/2/h/1", 0), 0u);
    EXPECT_EQ(LastErrorCode(), NW_ERR_ADDRESS);
    ClearError();
    // Nothing listens on the fake server's port once it has gone.
    int port;
    {
        kvtest::FakeNeb server("");
        port = server.Port();
    }
    // A refused connection is an ordinary outcome: the caller gets handle 0 but, unlike with a bad
    // address, no error is set.
    EXPECT_EQ(NW_Call(("TCP/2/127.0.0.1/" + std::to_string(port)).c_str(), 0), 0u);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(TransportTest, ARequestAndItsReplyCrossALoopbackConnection) {
    kvtest::FakeNeb server("info SERVERID = SRV1\nfault 256 2 = bytewise\n");
    u32 h = NW_Call(server.Address().c_str(), 0x1234);
    ASSERT_NE(h, 0u);
    NWStatus_t status{};
    ASSERT_EQ(NW_CStatus(h, &status), 1);
    EXPECT_EQ(status.status, 0x1234u);
    EXPECT_EQ(std::string(status.server), server.Address());
    EXPECT_EQ(std::string(status.local).rfind("/2/127.0.0.1/", 0), 0u) << status.local;

    for (u32 id = 1; id <= 2; ++id) {  // the second reply comes a byte at a time
        std::vector<u8> request = ClientIdRequest(id);
        ASSERT_EQ(NW_Write(h, request.data(), static_cast<u32>(request.size())), 1);
        u8 reply[KRS_MSG_MAX];
        ASSERT_TRUE(ReadExactly(h, reply, KRS_HEADER_SIZE));
        u32 missing = 0;
        // Given the header alone, SetResponse answers how many bytes of the message are still to
        // come. Exactly that many are read next, and the second call, with the whole message, must
        // answer 0.
        ASSERT_EQ(remotetest::Trapped([&] { missing = SetResponse(reply, KRS_HEADER_SIZE); }), 0u);
        ASSERT_TRUE(ReadExactly(h, reply + KRS_HEADER_SIZE, missing));
        ASSERT_EQ(remotetest::Trapped([&] {
                      EXPECT_EQ(SetResponse(reply, KRS_HEADER_SIZE + missing), 0u);
                      EXPECT_EQ(GetMsgHeader()->type, KRS_SRVRINFO | KRS_REPLY_BIT);
                      EXPECT_EQ(GetMsgHeader()->id, id);
                      char text[32];
                      // The 32 matches the size of text, and the empty descriptor closes the list.
                      RespRecDescriptor ds[] = {{text, RESP_CHARS + 32}, {}};
                      ASSERT_EQ(FindRespRec(0), 0);
                      UnpackRespRec(ds, nullptr);
                      EXPECT_STREQ(text, "SRV1");
                  }),
                  0u);
    }
    EXPECT_EQ(NW_Hangup(h), 1);
    EXPECT_EQ(NW_Hangup(h), 0);
    EXPECT_EQ(NW_CStatus(h, &status), 0);
}

TEST_F(TransportTest, APeerThatClosesReadsAsMinusOneAndRefusesWrites) {
    kvtest::FakeNeb server("fault 256 1 = close\n");
    u32 h = NW_Call(server.Address().c_str(), 0);
    ASSERT_NE(h, 0u);
    std::vector<u8> request = ClientIdRequest(1);
    ASSERT_EQ(NW_Write(h, request.data(), static_cast<u32>(request.size())), 1);
    u8 buffer[64];
    i32 received = 0;
    // The close is reported as an event on the connection, so the call answers the handle and not
    // the 0 of a time-out. From then on the connection counts as dead, even before the hang-up.
    EXPECT_EQ(NW_Read(h, 50, buffer, sizeof buffer, &received), h);
    EXPECT_EQ(received, -1);
    EXPECT_EQ(NW_CStatus(h, nullptr), 0);
    EXPECT_EQ(NW_Write(h, request.data(), static_cast<u32>(request.size())), 0);
    // Handle 0 waits on live connections only: there are none.
    EXPECT_EQ(NW_Read(0, -1, buffer, sizeof buffer, &received), 0u);
    NW_Hangup(h);
}

TEST_F(TransportTest, ReadsTimeOutOnTheCoreClockAndCallTheIdleFunction) {
    kvtest::FakeNeb server("fault 256 * = silence\n");
    u32 h = NW_Call(server.Address().c_str(), 0);
    ASSERT_NE(h, 0u);
    // Every reading of the clock moves it by a second: five seconds of
    // waiting pass in a few slices.
    static int reads = 0;
    // The counters are static because the hooks are lambdas without captures, and they are reset
    // because statics outlive a single run of the test.
    reads = 0;
    NativeOsCalls().monotonicCs = [] {
        ++reads;
        return errtest::g_fakeClock += 100;
    };
    static int idles = 0;
    // Starts at 99 so that the 0 checked below can only have come from the nested read.
    static u32 nestedResult = 99;
    static u32 nestedHandle = 0;
    idles = 0;
    nestedHandle = h;
    NativeSetIdleHandler([]() -> i32 {
        ++idles;
        u8 b[4];
        i32 r = 0;
        nestedResult = NW_Read(nestedHandle, 0, b, sizeof b, &r);  // refused while idling
        return 0;
    });
    u8 buffer[16];
    i32 received = 0;
    // 50 tenths are 500 hundredths on the core clock, which is five readings at 100 each. The
    // limit of 12 leaves room for extra readings but catches a wait that polls without end.
    EXPECT_EQ(NW_Read(h, 50, buffer, sizeof buffer, &received), 0u);
    EXPECT_GE(idles, 1);
    EXPECT_LE(reads, 12);
    EXPECT_EQ(nestedResult, 0u);
    // A poll (tenths 0) does not call the idle function.
    idles = 0;
    EXPECT_EQ(NW_Read(h, 0, buffer, sizeof buffer, &received), 0u);
    EXPECT_EQ(idles, 0);
    NativeSetIdleHandler(nullptr);
    NW_Hangup(h);
}

TEST_F(TransportTest, TheSeventeenthConnectionFailsWithAnError) {
    kvtest::FakeNeb server("");
    std::vector<u32> handles;
    for (int i = 0; i < 16; ++i) {
        u32 h = NW_Call(server.Address().c_str(), 0);
        ASSERT_NE(h, 0u);
        handles.push_back(h);
    }
    // A slot with handle 0 is a free one, so finding none shows that the table is full.
    EXPECT_EQ(NW_FindConnection(gConnections, 0), nullptr);
    EXPECT_EQ(NW_Call(server.Address().c_str(), 0), 0u);
    EXPECT_EQ(LastErrorCode(), NW_ERR_SLOTS);
    ClearError();
    NW_Hangup(handles.back());
    u32 again = NW_Call(server.Address().c_str(), 0);
    EXPECT_NE(again, 0u);
    // The old handle was hung up, so its place in the list goes to the new one and the loop below
    // checks live connections that NW_ClientTerm had to close.
    handles.back() = again;
    NW_ClientTerm();
    for (u32 h : handles)
        EXPECT_EQ(NW_CStatus(h, nullptr), 0);
}

TEST_F(TransportTest, ConfiguredServersAreReadUntilTheFirstGap) {
    std::string path = Path("nebclnt.cfg");
    {
        std::ofstream out(path);
        out << "server_addr1 = TCP/2/127.0.0.1/2100\n"
               "server_addr3 = TCP/2/127.0.0.3/2100\n";
    }
    IPC_Init(path.c_str(), nullptr, nullptr);
    char out[4 * NW_ADDRESS_SIZE];
    EXPECT_EQ(NW_FindServers(0, 0, 4, out), 1u);
    EXPECT_STREQ(out, "TCP/2/127.0.0.1/2100");

    {
        // Odd entries get label A and even ones B; every third has transport 5, the others 2.
        // Entry 32 is therefore B with transport 2. The inner block closes the stream, so the file
        // is complete before IPC_Init reads it.
        std::ofstream more(path);
        for (int i = 1; i <= 40; ++i)
            more << "server_addr" << i << " = " << (i % 2 ? "A" : "B") << "/" << (i % 3 ? 2 : 5)
                 << "/10.0.0." << i << "/1\n";
    }
    IPC_ResetForTests();
    IPC_Init(path.c_str(), nullptr, nullptr);
    std::vector<char> all(40 * NW_ADDRESS_SIZE);
    EXPECT_EQ(NW_FindServers(0, 0, 32, all.data()), 32u);
    EXPECT_STREQ(all.data() + 31 * NW_ADDRESS_SIZE, "B/2/10.0.0.32/1");
    // A transport number filters.
    EXPECT_EQ(NW_FindServers(5, 0, 40, all.data()), 13u);
    // The multiples of three up to 40 are 3 to 39, thirteen in all, so the filter also looks
    // beyond entry 32. The first match is entry 3, an odd one.
    EXPECT_STREQ(all.data(), "A/5/10.0.0.3/1");
}

// Socket calls that serve scripted bytes, so faults of the system can be
// played without a socket.
struct Scripted {
    // Static, since the replaced socket calls are lambdas without captures and can reach their
    // script only this way.
    static inline std::vector<u8> bytes;
    static inline size_t at = 0;
    static inline int waitResult = 0;
};

TEST_F(TransportTest, FailingSystemCallsSetErrorsInsteadOfEndingTheProcess) {
    NetSocketOps& os = NetSocketCalls();
    os.open = [](int* error) -> NetSocket {
        *error = 24;
        return -1;
    };
    EXPECT_EQ(NW_Call("TCP/2/127.0.0.1/1", 0), 0u);
    EXPECT_EQ(LastErrorCode(), NW_ERR_SOCKET);
    ClearError();

    static int binds = 0;
    binds = 0;
    // 40 is no real socket, so close is replaced as well and nothing reaches the system with that
    // number.
    os.open = [](int*) -> NetSocket { return 40; };
    os.close = [](NetSocket) {};
    os.bindAny = [](NetSocket, int* error) {
        ++binds;
        *error = 98;
        return NETSOCK_BIND_IN_USE;
    };
    EXPECT_EQ(NW_Call("TCP/2/127.0.0.1/1", 0), 0u);
    // An address in use is worth another try, but the number of tries is bounded: after six binds
    // the call gives up with an error.
    EXPECT_EQ(binds, 6);
    EXPECT_EQ(LastErrorCode(), NW_ERR_SOCKET);
    ClearError();

    // A connection whose reads come from the script: two pieces, then a
    // failing poll.
    os.bindAny = [](NetSocket, int*) { return NETSOCK_BIND_OK; };
    os.connect = [](NetSocket, u32, u16, int*) { return 0; };
    // Answering 0 here makes the local address unknown, which the status shows as the placeholder
    // checked below.
    os.localAddress = [](NetSocket, u32*, u16*) { return 0; };
    os.waitRead = [](const NetSocket*, u32, u32, int* error) {
        if (Scripted::waitResult == -2)
            *error = 9;
        return Scripted::waitResult;
    };
    os.recv = [](NetSocket, void* buffer, u32 length, int*) -> i32 {
        size_t n = std::min<size_t>(length, Scripted::bytes.size() - Scripted::at);
        if (n == 0)
            return 0;
        // At most three bytes a call, so the five scripted bytes arrive as 3 and then 2, although
        // the reader offers room for eight.
        n = std::min<size_t>(n, 3);
        std::memcpy(buffer, Scripted::bytes.data() + Scripted::at, n);
        Scripted::at += n;
        return static_cast<i32>(n);
    };
    Scripted::bytes = {1, 2, 3, 4, 5};
    Scripted::at = 0;
    Scripted::waitResult = 0;
    u32 h = NW_Call("TCP/2/127.0.0.1/1", 0);
    // The handle is the socket number plus one, 40 + 1 here.
    ASSERT_EQ(h, 41u);
    NWStatus_t status{};
    NW_CStatus(h, &status);
    EXPECT_STREQ(status.local, "/0/unknown/");
    u8 b[8];
    i32 received = 0;
    EXPECT_EQ(NW_Read(0, 10, b, sizeof b, &received), h);
    EXPECT_EQ(received, 3);
    EXPECT_EQ(NW_Read(h, 10, b, sizeof b, &received), h);
    EXPECT_EQ(received, 2);
    Scripted::waitResult = -2;
    // A failing poll answers 0 as a time-out does; the error set is what tells them apart.
    EXPECT_EQ(NW_Read(h, 10, b, sizeof b, &received), 0u);
    EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
    ClearError();
    Scripted::waitResult = 0;
    // The failed poll did not end the connection. The script is used up by now, so recv gives 0
    // bytes, and that is read as a closed peer.
    EXPECT_EQ(NW_Read(h, 10, b, sizeof b, &received), h);
    EXPECT_EQ(received, -1);
    NW_Hangup(h);
}

}  // namespace
