// Server information, login in every mode, logout, the server date and the
// database list, end to end over the fake server; passwords kept out of the
// logs.
#include "core/remote/login.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/remote/pwcode.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/ipcconf.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/testsupport/readtext.h"

namespace {

using remotetest::Recorder;

// Builds the script of one fake server. The version and mode land in the VERSION and LOGINREQ
// lines, and alice's password is the one UseRecorder hands out by default. The extra lines come
// last, after the defaults, so a test can add a refusal or give another salt without touching the
// rest. The db lines keep their VX$ keywords whatever prefix is passed.
std::string ServerScript(int version, int mode, const std::string& prefix = "VX$",
                         const std::string& extra = "") {
    std::ostringstream s;
    // The version also shapes the names the tests compare with: 8 gives SRV8 and "Fake server 8".
    s << "info SERVERID = SRV" << version << "\n"
      << "info SERVERNAME = Fake server " << version << "\n"
      << "info SERVERTYPE = 7\n"
      << "info SERVERDESC = A fake\n"
      << "info PREFIX = " << prefix << "\n"
      << "info VERSION = " << version << "\n"
      << "info LOGINREQ = " << mode << "\n"
      << "info ORGID = ORG1\ninfo ORGNAME = The Library\n"
      << "info SITEID = S1\ninfo SITENAME = Main site\n"
      << "salt = xY\n"
      << "user alice = s3cret-Pass\n"
      << "date = 20240611 1230\n"
      << "db DBID=MED1;DBNAME=Medline;IPNAME=med;PUBLISHER=NLM;DETAILS=All of it;"
         "DATESCOVERED=1966-2024;VX$DBSETID=SET1;INDENT=2;VX$DATABASETYPE=5\n"
      << "db DBID=HEAD;DBNAME=Heading;VX$DBSETID=$GROUP;INDENT=0;VX$DATABASETYPE=9\n"
      << extra;
    return s.str();
}

// Gives each test one activated configuration that allows clear text logins. The handle from
// ConfigCreate and the object pointer are the same memory under two types, so both are kept: the
// pointer for the Config calls, the handle for mmFree.
class LoginTest : public remotetest::RemoteTest {
  protected:
    void SetUp() override {
        RemoteTest::SetUp();
        clearHandle_ = ConfigCreate();
        clear_ = static_cast<ConfigObject_t*>(clearHandle_);
        ConfigActivate(clear_);
        // The length 2 counts the digit and its closing NUL.
        ConfigStoreItem(clear_, CFG_CLEAR_TEXT_LOGIN, "1", 2);
    }
    void TearDown() override {
        // The handler goes first: the tests register recorders that live on their own stack, and
        // those are gone by the time this runs.
        RegisterEventHandler(nullptr);
        ConfigDeActivate(clear_);
        ConfigDestroy(clear_);
        // The memory is freed last, since clear_ points into it and ConfigDestroy still needs the
        // object.
        mmFree(clearHandle_);
        RemoteTest::TearDown();
    }

    // The server access of these tests lets mode 4 have the password in
    // clear (which the settings must say: hostile_test.cpp) unless a test
    // brings its own configuration.
    ServerAccess_t* Access(const std::vector<std::string>& addresses,
                           ConfigObject_t* config = nullptr, std::FILE* log = nullptr) {
        return RemoteTest::Access(addresses, config != nullptr ? config : clear_, log);
    }

    // Hides the helper of the same name and fixes the password to the one in ServerScript, so a
    // test that changes nothing logs in at the first try.
    static void UseRecorder(Recorder& r) { remotetest::UseRecorder(r, "s3cret-Pass"); }

    mmHandle clearHandle_ = nullptr;
    ConfigObject_t* clear_ = nullptr;
};

TEST_F(LoginTest, ServerInformationComesFromTheClientIdReply) {
    kvtest::FakeNeb server(ServerScript(8, 0));
    ServerAccess_t* a = Access({server.Address()});
    i32 s = a->Connect(a, 0);
    // Connect answers 0 when it fails, so the session is checked before any call uses it.
    ASSERT_NE(s, 0);
    ServerInfo_t info{};
    ASSERT_EQ(ReadServerInfo(a, s, &info), 1);
    EXPECT_STREQ(info.serverId, "SRV8");
    EXPECT_STREQ(info.serverName, "Fake server 8");
    EXPECT_EQ(info.serverType, 7);
    EXPECT_STREQ(info.serverDesc, "A fake");
    EXPECT_STREQ(info.prefix, "VX$");
    EXPECT_EQ(info.protocolLevel, 8);
    EXPECT_EQ(info.loginMode, 0);
    EXPECT_STREQ(info.orgName, "The Library");
    EXPECT_STREQ(info.siteId, "S1");
    char name[80];
    i32 level = 0;
    // Outputs the caller does not want are passed as null; only the name and the protocol level
    // are asked for here.
    a->GetSessionInfo(a, s, nullptr, name, nullptr, &level);
    EXPECT_STREQ(name, "Fake server 8");
    EXPECT_EQ(level, 8);
    std::vector<std::string> sent = server.Requests(KRS_SRVRINFO);
    ASSERT_EQ(sent.size(), 1u);
    // The whole body is compared, so the order of the keywords counts too. Items with values come
    // first, each ended by a semicolon, and the '>' opens the list of the values wanted back.
    EXPECT_EQ(sent[0],
              "PREFIX=VX$;MARKUPVERSION=4;>SERVERID;SERVERNAME;SERVERTYPE;SERVERDESC;PREFIX;"
              "VERSION;LOGINREQ;ORGID;ORGNAME;SITEID;SITENAME");
    i32 date = 0, time = 0;
    // The script's date line "20240611 1230" comes back as two numbers, date and time.
    ASSERT_EQ(ServerDate(a, s, 0, 0, &date, &time), 1);
    EXPECT_EQ(date, 20240611);
    EXPECT_EQ(time, 1230);
    // The two offsets travel as DAYINC and PERINC. The check is on the request sent, not on a
    // shifted date.
    ASSERT_EQ(ServerDate(a, s, 2, -1, &date, &time), 1);
    EXPECT_EQ(server.Requests(KRS_SERVERDATE).back(), "DAYINC=2;PERINC=-1;>DATE;TIME");
}

TEST_F(LoginTest, EveryLoginModeLogsIn) {
    Recorder r;
    UseRecorder(r);
    for (int mode = 0; mode <= 4; ++mode) {
        kvtest::FakeNeb server(ServerScript(8, mode));
        ServerAccess_t* a = Access({server.Address()});
        i32 s = a->Connect(a, 0);
        ASSERT_NE(s, 0);
        // Both buffers start empty, so the comparison below shows that UserLogin filled them with
        // what the handler supplied.
        char user[64] = "", password[1027] = "";
        EXPECT_EQ(UserLogin(a, s, user, password, nullptr), SA_LOGIN_OK) << mode;
        // A second call on the same session must succeed without another login; the request counts
        // below cover both calls.
        EXPECT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_OK) << mode;
        if (mode == 0) {
            // No login; the client id is asked at every call.
            EXPECT_TRUE(server.Requests(KRS_LOGIN).empty());
            EXPECT_EQ(server.Requests(KRS_SRVRINFO).size(), 2u);
        } else {
            EXPECT_STREQ(user, "alice");
            EXPECT_STREQ(password, "s3cret-Pass");
            u32 status = a->GetSessionInfo(a, s, nullptr, nullptr, nullptr, nullptr);
            EXPECT_TRUE(status & SA_STATUS_LOGGED_IN) << mode;
            // Modes 2 and 3 need two login requests, modes 1 and 4 only one. The repeated
            // UserLogin adds none, so mode 3 still ends with 2.
            size_t logins = mode == 2 || mode == 3 ? 2u : 1u;  // the salt exchange first
            EXPECT_EQ(server.Requests(KRS_LOGIN).size(), logins) << mode;
        }
        a->Disconnect(a, -1);
        // A logout is sent only where a login took place, so mode 0 expects none.
        EXPECT_EQ(server.Requests(KRS_LOGOUT).size(), mode != 0 ? 1u : 0u) << mode;
        ServerAccessDestroy(a);
        EXPECT_EQ(LastErrorCode(), 0u) << mode;
    }
    // The recorder lives through the whole loop. Modes 1 to 4 each ask the handler once with
    // reason 0, while mode 0 and the repeated calls do not ask, which leaves four zeros.
    EXPECT_EQ(r.loginReasons, std::vector<i32>(4, 0));
}

// The handler may hand over a password in a stored form: the output of pw_encode, or a '~'
// followed by the KRSCodePassword code. The server's script knows only the clear password, so
// SA_LOGIN_OK shows that the stored form led to the right answer for the mode.
TEST_F(LoginTest, StoredPasswordFormsAreRestoredOrSentAsCoded) {
    Recorder r;
    UseRecorder(r);
    char scrambled[200];
    pw_encode("s3cret-Pass", scrambled, sizeof scrambled);
    // Room for at most eight characters and the NUL; the code is used as a C string below.
    char code[9];
    KRSCodePassword("s3cret-Pass", code);
    // The pw_encode form is tried in all four login modes, the '~' form only in modes 1 and 3.
    struct Case {
        int mode;
        std::string stored;
    } cases[] = {{1, scrambled}, {1, std::string("~") + code}, {2, scrambled},
                 {3, scrambled}, {3, std::string("~") + code}, {4, scrambled}};
    for (const Case& c : cases) {
        kvtest::FakeNeb server(ServerScript(8, c.mode));
        ServerAccess_t* a = Access({server.Address()});
        i32 s = a->Connect(a, 0);
        // Set before UserLogin, because that call is what asks the handler for the password.
        r.password = c.stored;
        EXPECT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_OK) << c.mode << c.stored;
        ServerAccessDestroy(a);
    }
}

TEST_F(LoginTest, CheckAddressAndReloginDependOnTheProtocolLevel) {
    Recorder r;
    UseRecorder(r);
    // The handler asks for the same things in every case, so a difference between the bodies comes
    // from the server's level alone.
    r.check = "10.1.2.3";
    r.handler.relogin = 1;
    r.handler.secure = 1;
    // Level 8 gets neither field, level 9 gets CHECKIP, and level 10 gets RELOGIN as well. SECURE
    // is expected at all three.
    struct Case {
        int version;
        bool checkip, relogin;
    } cases[] = {{8, false, false}, {9, true, false}, {10, true, true}};
    for (const Case& c : cases) {
        kvtest::FakeNeb server(ServerScript(c.version, 4));
        ServerAccess_t* a = Access({server.Address()});
        i32 s = a->Connect(a, 0);
        ASSERT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_OK);
        // Mode 4 logs in with a single request, so the first body is the one with the fields. at()
        // throws if nothing was sent, where an index would read past the end.
        std::string body = server.Requests(KRS_LOGIN).at(0);
        EXPECT_EQ(body.find("CHECKIP='10.1.2.3';") != std::string::npos, c.checkip) << body;
        EXPECT_EQ(body.find("RELOGIN=1;") != std::string::npos, c.relogin) << body;
        EXPECT_NE(body.find("SECURE=1;"), std::string::npos);
        ServerAccessDestroy(a);
    }
}

TEST_F(LoginTest, RefusalsGoBackToTheHandlerWithTheirReasons) {
    // One recorder serves all the blocks below, so what a block leaves in it must be reset by the
    // next. Each block has its own server and access object, which keeps one refusal from reaching
    // the next login.
    Recorder r;
    UseRecorder(r);
    {
        // A wrong password: reason 1; the user gives up (2).
        kvtest::FakeNeb server(ServerScript(8, 1));
        ServerAccess_t* a = Access({server.Address()});
        i32 s = a->Connect(a, 0);
        r.password = "wrong";
        // The answers are used in order: 0 goes on with the wrong password, and 2, given when the
        // handler is asked again, becomes the result of UserLogin.
        r.loginAnswers = {0, 2};
        EXPECT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), 2);
        EXPECT_EQ(r.loginReasons, (std::vector<i32>{0, 1}));
        // A wrong password reaches the handler only as a login reason, not as an error code.
        EXPECT_TRUE(r.errorCodes.empty());
        // Refused is sticky.
        EXPECT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_REFUSED);
        ServerAccessDestroy(a);
    }
    {
        // Code 3: the password must change; the new one is accepted.
        kvtest::FakeNeb server(ServerScript(8, 1, "VX$", "refuse alice = 3 1\n"));
        ServerAccess_t* a = Access({server.Address()});
        i32 s = a->Connect(a, 0);
        // The block before left "wrong" here; this login must get as far as the refusal with code
        // 3.
        r.password = "s3cret-Pass";
        r.newPassword = "n3w-Pass";
        r.loginReasons.clear();
        EXPECT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_OK);
        // The server's code 3 reaches the handler as reason 4, so the two numberings must not be
        // mixed up.
        EXPECT_EQ(r.loginReasons, (std::vector<i32>{0, 4}));
        std::vector<std::string> changes = server.Requests(KRS_NEWPASSWORD);
        ASSERT_EQ(changes.size(), 1u);
        // The new password is coded twice, the second time from the first code, and the body must
        // hold that second result.
        char once[9], twice[9];
        KRSCodePassword("n3w-Pass", once);
        KRSCodePassword(once, twice);
        EXPECT_EQ(changes[0], std::string("PASSWORD=") + twice + ";");
        ServerAccessDestroy(a);
    }
    {
        // A code outside the list: Login(999), KRSError, result 1.
        kvtest::FakeNeb server(ServerScript(8, 1, "VX$", "refuse alice = 99\n"));
        ServerAccess_t* a = Access({server.Address()});
        i32 s = a->Connect(a, 0);
        // Without this the reasons of the previous login would stand in front of the expected 0
        // and 999.
        r.loginReasons.clear();
        EXPECT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_REFUSED);
        EXPECT_EQ(r.loginReasons, (std::vector<i32>{0, 999}));
        // The handler's error call gets the server's own number, 99, while the login reason for it
        // is 999.
        EXPECT_EQ(r.errorCodes, std::vector<i32>{99});
        EXPECT_EQ(LastErrorCode(), SA_ERR_SERVER);
        // The error stays set until it is cleared, and must not be taken for one of the next
        // block.
        ClearError();
        ServerAccessDestroy(a);
    }
    {
        // No handler: no login possible.
        RegisterEventHandler(nullptr);
        kvtest::FakeNeb server(ServerScript(8, 1));
        ServerAccess_t* a = Access({server.Address()});
        i32 s = a->Connect(a, 0);
        // With nobody to ask for a name and password the result is cancelled, not refused.
        EXPECT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_CANCELLED);
        ServerAccessDestroy(a);
    }
}

TEST_F(LoginTest, ASaltOutsideTheAlphabetFailsTheLogin) {
    Recorder r;
    UseRecorder(r);
    // The extra line follows the default "salt = xY", and the server then hands out "*0".
    kvtest::FakeNeb server(ServerScript(8, 2, "VX$", "salt = *0\n"));
    ServerAccess_t* a = Access({server.Address()});
    i32 s = a->Connect(a, 0);
    // The first answer is 0, so the login goes ahead and reaches the salt exchange.
    r.loginAnswers = {0, 5};
    EXPECT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_REFUSED);
    // Only the salt exchange went out: never a password made from "*0".
    std::vector<std::string> sent = server.Requests(KRS_LOGIN);
    // A good login in mode 2 takes two requests. A single one means that it stopped after the salt
    // came back; the assertion also guards the index below.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].find("PASSWORD"), std::string::npos);
    ServerAccessDestroy(a);
}

TEST_F(LoginTest, DatabaseListsFollowTheServersLevel) {
    Recorder r;
    UseRecorder(r);
    mmHandle cfgHandle = ConfigCreate();
    auto* cfg = static_cast<ConfigObject_t*>(cfgHandle);
    ConfigActivate(cfg);
    // This configuration takes the place of the fixture's, so clear text logins are not allowed by
    // it. The servers below use mode 1, which does not need that.
    ConfigStoreItem(cfg, CFG_STRUCTURED_DBLIST, "1", 2);
    // Level 6 is asked for a plain list, level 8 for a structured one with INDENT, and level 10
    // for the database type as well. The prefix NEW does not change the VX$DATABASETYPE keyword.
    struct Case {
        int version;
        const char* prefix;
        bool structured, indent, type;
    } cases[] = {{6, "VX$", false, false, false},
                 {8, "VX$", true, true, false},
                 {10, "NEW", true, true, true}};
    for (const Case& c : cases) {
        kvtest::FakeNeb server(ServerScript(c.version, 1, c.prefix));
        ServerAccess_t* a = Access({server.Address()}, cfg);
        i32 count = 0;
        // No Connect or UserLogin comes before this call: the list connects and logs in by itself,
        // with the recorder's password.
        ASSERT_EQ(a->GetDatabaseList(a, 0, &count), 0) << c.version;
        std::string body = server.Requests(KRS_DBLIST).at(0);
        EXPECT_EQ(body.find("STRUCTUREDLIST=1") != std::string::npos, c.structured) << body;
        EXPECT_EQ(body.find(";INDENT") != std::string::npos, c.indent) << body;
        EXPECT_EQ(body.find("VX$DATABASETYPE") != std::string::npos, c.type) << body;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(body.rfind("FIRST=1;MAXRECS=32767;", 0), 0u) << body;
        // Two db lines in the script and one entry for the server itself make three.
        ASSERT_EQ(count, 3);
        // The list is a block of handles, and each handle is in turn a configuration object.
        auto* entries = static_cast<mmHandle*>(mmLock(a->databases));
        // A missing item reads as "(none)", because a std::string must not be built from a null
        // pointer.
        auto item = [&](int i, const char* tag) {
            auto* e = static_cast<ConfigObject_t*>(entries[i]);
            const char* v = ConfigGetStringValue(e, tag, nullptr);
            return v != nullptr ? std::string(v) : std::string("(none)");
        };
        for (int i = 0; i < 3; ++i)
            ConfigActivate(static_cast<ConfigObject_t*>(entries[i]));
        // The server's own entry first.
        EXPECT_EQ(item(0, CFG_L07_FAMILY), "$SERVER");
        EXPECT_EQ(item(0, CFG_L01_CODE), "SRV" + std::to_string(c.version));
        // Put together from ORGNAME, ORGID, SITENAME and SITEID, each name followed by its id in
        // brackets.
        EXPECT_EQ(item(0, CFG_L18_DETAILS), "The Library (ORG1)\n\r\n\rMain site (S1)");
        EXPECT_EQ(item(0, CFG_L32_IS_DATABASE), "0");
        EXPECT_EQ(item(0, CFG_L31_FOUND_ON_VOLUME), "0");
        EXPECT_EQ(item(1, CFG_L01_CODE), "MED1");
        EXPECT_EQ(item(1, CFG_L03_TITLE), "Medline");
        EXPECT_EQ(item(1, CFG_L04_SECOND_TEXT), "med");
        EXPECT_EQ(item(1, CFG_D23_PUBLISHER), "NLM");
        EXPECT_EQ(item(1, CFG_L18_DETAILS), "All of it");
        // Of the range 1966-2024 only the first year is kept.
        EXPECT_EQ(item(1, CFG_L17_DATE_RANGE), "1966");
        EXPECT_EQ(item(1, CFG_L07_FAMILY), "SET1");
        // The script's INDENT=2 counts only where the request asked for it; at level 6 the value
        // is 1.
        EXPECT_EQ(item(1, CFG_L31_FOUND_ON_VOLUME), c.indent ? "2" : "1");
        EXPECT_EQ(item(1, CFG_L32_IS_DATABASE), "1");
        // The script gives type 5, but only level 10 is asked for it, so the other levels show 0.
        EXPECT_EQ(item(1, CFG_L23_KIND), c.type ? "5" : "0");
        EXPECT_EQ(item(1, CFG_REMOTE_N01_SERVER_ADDRESS), server.Address());
        EXPECT_EQ(item(1, CFG_REMOTE_N10_SERVER_ID), "SRV" + std::to_string(c.version));
        EXPECT_EQ(item(1, CFG_REMOTE_N12_SERVER_PREFIX), c.prefix);
        EXPECT_EQ(item(1, CFG_REMOTE_N13_SERVER_LEVEL), std::to_string(c.version));
        EXPECT_EQ(item(2, CFG_L32_IS_DATABASE), "0");  // a set heading
        // No kind is stored for the heading, even at level 10, where the script gives it type 9.
        EXPECT_EQ(item(2, CFG_L23_KIND), "(none)");
        for (int i = 0; i < 3; ++i)
            ConfigDeActivate(static_cast<ConfigObject_t*>(entries[i]));
        // A database of the list connects its server.
        i32 s = a->ConnectDatabase(a, 1);
        ASSERT_NE(s, 0);
        char id[16], desc[40];
        // Entry 1 is MED1, because the server's own entry takes index 0. The session, not the
        // index, now leads to its name.
        a->nsaGetDatabaseName(a, s, id, desc);
        EXPECT_STREQ(id, "MED1");
        EXPECT_STREQ(desc, "Medline");
        ServerAccessDestroy(a);
    }
    // Destroyed only after the loop, since the access object of every case was made with it.
    ConfigDeActivate(cfg);
    ConfigDestroy(cfg);
    mmFree(cfgHandle);
}

TEST_F(LoginTest, ACancelledLoginStopsListsUntilAHandlerIsRegistered) {
    Recorder r;
    UseRecorder(r);
    kvtest::FakeNeb server(ServerScript(8, 1));
    ServerAccess_t* a = Access({server.Address()});
    r.loginAnswers = {3};
    // Starts at -1 so that the 0 below shows the call wrote it.
    i32 count = -1;
    EXPECT_EQ(a->GetDatabaseList(a, 0, &count), SA_LOGIN_CANCELLED);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(SALoginCancelled());
    // The second call ends at once without asking the user again: the recorder still holds one
    // login reason afterwards.
    EXPECT_EQ(a->GetDatabaseList(a, 0, &count), SA_LOGIN_CANCELLED);
    EXPECT_EQ(r.loginReasons.size(), 1u);
    // Registering lifts the cancelled state, even though it is the same handler as before.
    RegisterEventHandler(&r.handler);
    EXPECT_FALSE(SALoginCancelled());
}

TEST_F(LoginTest, PasswordsReachNoLogNoDumpAndNoDebugOutput) {
    std::string cfgPath = Path("client.cfg");
    std::string logPath = Path("client.log");
    {
        // The inner block closes the file, so its text is on disk before IPC_Init reads it.
        std::ofstream cfg(cfgPath);
        cfg << "logfile = " << logPath << "\nshow_debugn = 31\n";
    }
    IPC_Init(cfgPath.c_str(), nullptr, nullptr);
    std::string dumpPath = Path("messages.log");
    std::FILE* dump = std::fopen(dumpPath.c_str(), "wb");
    PQRLLoggingOn();
    Recorder r;
    UseRecorder(r);
    // Capturing must begin before the first login, or output from it would escape the search.
    testing::internal::CaptureStdout();
    // Mode 0 is left out because it sends no password.
    for (int mode = 1; mode <= 4; ++mode) {
        // Mode 1 is also made to change its password, which brings n3w-Pass into play. Each round
        // starts a new server, so alice's old password is valid again in the next mode.
        std::string extra = mode == 1 ? "refuse alice = 3 1\n" : "";
        kvtest::FakeNeb server(ServerScript(8, mode, "VX$", extra));
        ServerAccess_t* a = Access({server.Address()}, nullptr, dump);
        i32 s = a->Connect(a, 0);
        r.newPassword = "n3w-Pass";
        ASSERT_EQ(UserLogin(a, s, nullptr, nullptr, nullptr), SA_LOGIN_OK);
        ServerAccessDestroy(a);
    }
    std::string out = testing::internal::GetCapturedStdout();
    // Closing flushes the dump, so that the reads below see all of it.
    std::fclose(dump);

    std::vector<std::string> secrets = {"s3cret-Pass", "n3w-Pass"};
    // Each password is searched for in five forms: clear, coded once, coded twice, hashed with the
    // salt, and the double code coded again with the salt appended. That makes ten strings in all.
    for (const char* pw : {"s3cret-Pass", "n3w-Pass"}) {
        char code[9], twice[9], hash[14];
        KRSCodePassword(pw, code);
        KRSCodePassword(code, twice);
        KRSCrypt(pw, "xY", hash);
        secrets.insert(secrets.end(), {code, twice, hash});
        char third[9];
        // The salt here and in the hash must be the one in ServerScript; with another one the
        // search would look for strings that no login produces.
        std::string stage = std::string(twice) + "xY";
        KRSCodePassword(stage.c_str(), third);
        secrets.push_back(third);
    }
    std::string inMemory;
    for (const char* line = PQRLLogGetFirst(); line != nullptr; line = PQRLLogGetNext())
        inMemory += line;
    // The logs were written (one that is missing or empty holds no
    // password, and proves nothing).
    EXPECT_FALSE(inMemory.empty()) << "nothing was logged in memory";
    for (const std::string& path : {logPath, dumpPath}) {
        const std::string text = kvtest::ReadTextOrFail(path);
        for (const std::string& secret : secrets) {
            EXPECT_EQ(text.find(secret), std::string::npos) << path << " holds " << secret;
            EXPECT_EQ(out.find(secret), std::string::npos) << "debug output holds " << secret;
            EXPECT_EQ(inMemory.find(secret), std::string::npos);
        }
    }
    // The dump did record the logins.
    EXPECT_NE(kvtest::ReadTextOrFail(dumpPath).find("PASSWORD="), std::string::npos);
}

}  // namespace
