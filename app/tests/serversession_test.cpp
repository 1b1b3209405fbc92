// The server session on real windows: the object layer's connection it
// reaches the servers through and the event handler that registers, the
// login dialog (OK only with a user name, Cancel, the guest button, NEB-only
// use), the new-password dialog (entries compared exactly), and logins to
// the fake NEB server on 127.0.0.1 with a connection file's credentials, a
// wrong password answered through the dialog, the traffic on the status
// line and the message log. No password reaches a box or the log.
#include "app/server/serversession.h"

#include <wincred.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "VXBASE/VXAPP.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/msgbox.h"
#include "app/frame/uiapp.h"
#include "app/server/notices.h"
#include "app/tests/apptest.h"
#include "core/localdb/dblist.h"
#include "core/remote/srvaccess.h"
#include "core/runtime/config.h"
#include "core/runtime/mm.h"
#include "core/runtime/testreset.h"
#include "resources/server_res.h"
#include "tools/testsupport/fakeneb.h"
#include "wrap/nebconnection.h"

using namespace apptest;

namespace serversession_test {

constexpr const char* kPassword = "s3cret-Pass";

bool Enabled(HWND dialog, int id) {
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != 0;
}

std::string Caption(HWND window) {
    char text[256] = "";
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string Script(int loginMode) {
    return "info SERVERID = SRV1\ninfo SERVERNAME = Fake server\ninfo SERVERTYPE = 7\n"
           "info PREFIX = VX$\ninfo VERSION = 8\ninfo LOGINREQ = " +
           std::to_string(loginMode) + "\nuser alice = " + kPassword +
           "\ndb DBID=MED1;DBNAME=Medline;VX$DBSETID=SET1;INDENT=1;VX$DATABASETYPE=5\n";
}

class ServerSessionTest : public AppTest {
  protected:
    void SetUp() override {
        ResetProcessStateForTests();
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        program_ = std::make_unique<uiApp>(::GetModuleHandleA(nullptr), nullptr, none_, SW_HIDE);
        messages_ = std::make_unique<uiAppMessages>(program_.get());
        uiSetDialogHookForTests(RunWhileUp);
        while_up = nullptr;
        dir_ = TempDir("server");
        config_handle_ = ConfigCreate();
        config_ = static_cast<ConfigObject_t*>(config_handle_);
    }
    void TearDown() override {
        ForgetProtectedPasswords();
        session_.reset();
        messages_.reset();
        program_.reset();
        ConfigDestroy(config_);
        mmFree(config_handle_);
        uiSetDialogHookForTests(nullptr);
        while_up = nullptr;
        AppTest::TearDown();
        ResetProcessStateForTests();
    }

    // A server session over settings with the NEB client on.
    void Start(const std::string& neb = "") {
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[NEB]\r\nNEBCLIENT=1\r\nNEBPATH=" + dir_ + "\r\n" + neb);
        AppUseIniPathForTests(dir_ + "LORVANEX.INI");
        session_ = std::make_unique<uiServerSession>(
            program_.get(), config_, *messages_, [this](std::string& user, std::string& password) {
                if (!connection_)
                    return false;
                user = connection_user_;
                password = connection_password_;
                ++credentials_asked_;
                return true;
            });
    }

    // The login request the client makes: the registered table answers.
    i32 Login(i32 reason) {
        EventHandler_t* table = SAEventHandler();
        EXPECT_NE(nullptr, table);
        return table ? table->Login(table, "SRV", reason, nullptr) : -1;
    }

    // The session's remote database list made and read once, as a refresh
    // of the database list reads it; count (when asked) takes its length.
    void ReadRemoteList(u32* count = nullptr) {
        DBList_t* list = session_->GetRemoteList(config_);
        ASSERT_NE(nullptr, list);
        list->Activate(list);
        list->Refresh(list);
        if (count)
            *count = list->Count(list);
        list->DeActivate(list);
        list->Destroy(list);
        mmFree(list);
    }

    // The store outlives the test (it lives in the Wine prefix).
    static void ForgetProtectedPasswords() {
        for (const char* key : {"Lorvanex:PASSWORD", "Lorvanex:PASSWORD.SRV"})
            ::CredDeleteA(key, CRED_TYPE_GENERIC, 0);
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every box keeps the text it showed (an empty one would hide a
    // password as well as a missing message text).
    void ExpectNoPasswordShown(const char* password = kPassword) {
        for (const Box& box : Boxes()) {
            EXPECT_FALSE(box.text.empty()) << box.number;
            EXPECT_EQ(std::string::npos, box.text.find(password)) << box.text;
        }
    }

    char none_[1] = "";
    std::unique_ptr<uiApp> program_;
    std::unique_ptr<uiAppMessages> messages_;
    std::string dir_;
    mmHandle config_handle_ = nullptr;
    ConfigObject_t* config_ = nullptr;
    std::unique_ptr<uiServerSession> session_;
    bool connection_ = false;
    std::string connection_user_, connection_password_;
    int credentials_asked_ = 0;
};

TEST_F(ServerSessionTest, WithoutTheNebClientNothingIsRegistered) {
    WriteFileText(dir_ + "LORVANEX.INI", "[NEB]\r\nNEBCLIENT=0\r\n");
    AppUseIniPathForTests(dir_ + "LORVANEX.INI");
    uiServerSession session(program_.get(), config_, *messages_, nullptr);
    EXPECT_EQ(0, session.IsNebClient());
    EXPECT_EQ(nullptr, SAEventHandler());
    EXPECT_EQ(nullptr, core_NEBConnection::mySelf);
    EXPECT_EQ(nullptr, session.GetRemoteList(config_));
    EXPECT_EQ(0, session.FindServers());
}

TEST_F(ServerSessionTest, TheLoginDialogTakesAUserNameAndAnswersItsButtons) {
    Start();
    bool okAtFirst = true, okWithName = false, guest = false;
    std::string caption;
    while_up = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        EXPECT_EQ(IDD_SERVER_LOGIN, d->GetTemplateId());
        okAtFirst = Enabled(h, IDOK);
        guest = Enabled(h, IDC_SERVER_ANONYMOUS);
        caption = Caption(h);
        ::SetDlgItemTextA(h, IDC_SERVER_USER, "reader");
        okWithName = Enabled(h, IDOK);
        ::SetDlgItemTextA(h, IDC_SERVER_PASSWORD, kPassword);
        Click(h, IDOK);
    };
    EXPECT_EQ(0, Login(0));  // no stored user name: the dialog asks
    EXPECT_FALSE(okAtFirst);
    EXPECT_TRUE(okWithName);
    EXPECT_TRUE(guest);
    EXPECT_EQ("Login: SRV", caption);
    EventHandler_t* table = SAEventHandler();
    EXPECT_STREQ("reader", table->userName);
    EXPECT_STREQ(kPassword, table->password);

    // Cancel answers 1, the guest button 3; a refusal shows 6833 first.
    for (int button : {IDCANCEL, IDC_SERVER_ANONYMOUS}) {
        while_up = [button](vxDialogWindow* d) { Click(d->Handle(), button); };
        EXPECT_EQ(button == IDCANCEL ? 1 : 3, Login(1));
    }
    ASSERT_EQ(2u, Boxes().size());
    EXPECT_EQ(6833, Boxes()[0].number);
    ExpectNoPasswordShown();
}

TEST_F(ServerSessionTest, ANameTooLongForTheTableIsRefusedNeverCut) {
    Start();
    // Text set from outside passes the edit's limit: OK refuses it with
    // 6842 and the dialog stays until the name fits.
    bool stayed = false;
    while_up = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        ::SetDlgItemTextA(h, IDC_SERVER_USER, std::string(70, 'u').c_str());
        ClickNow(h, IDOK);
        stayed = ::IsWindow(h) != 0;
        ::SetDlgItemTextA(h, IDC_SERVER_USER, "reader");
        Click(h, IDOK);
    };
    EXPECT_EQ(0, Login(0));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(6842, Boxes()[0].number);
    EXPECT_STREQ("reader", SAEventHandler()->userName);
}

TEST_F(ServerSessionTest, AProtocolErrorIsShownAndTheProgramGoesOn) {
    Start();
    // Messages need an active window of the program.
    HWND window = ::CreateWindowA("STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                  100, nullptr, nullptr, nullptr, nullptr);
    ::SetActiveWindow(window);
    ASSERT_EQ(window, ::GetActiveWindow());
    EventHandler_t* table = SAEventHandler();
    table->ProtocolError(table, "SRV", 0xFB10, nullptr);
    ::DestroyWindow(window);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(6830, Boxes()[0].number);
    EXPECT_NE(std::string::npos, Boxes()[0].text.find("SRV")) << Boxes()[0].text;
    MSG msg;
    EXPECT_FALSE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(ServerSessionTest, NebOnlyLeavesNoGuestLogin) {
    Start("NEBONLY=1\r\n");
    bool guest = true;
    while_up = [&](vxDialogWindow* d) {
        guest = Enabled(d->Handle(), IDC_SERVER_ANONYMOUS);
        Click(d->Handle(), IDCANCEL);
    };
    EXPECT_EQ(1, Login(0));
    EXPECT_FALSE(guest);
}

// A password kept in clear in the settings file logs in once and moves to
// the protected credential store: the file no longer holds it, the user is
// told (without the password), and the next login takes it from the store.
TEST_F(ServerSessionTest, StoredCredentialsLogInWithoutADialog) {
    ForgetProtectedPasswords();
    Start("USERNAME.SRV=alice\r\nPASSWORD=" + std::string(kPassword) + "\r\n");
    int dialogs = 0;
    while_up = [&](vxDialogWindow* d) {
        ++dialogs;
        Click(d->Handle(), IDCANCEL);
    };
    EXPECT_EQ(0, Login(0));
    EXPECT_EQ(0, dialogs);
    EXPECT_STREQ("alice", SAEventHandler()->userName);
    EXPECT_STREQ(kPassword, SAEventHandler()->password);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(6843, Boxes()[0].number);
    ExpectNoPasswordShown();
    const std::string settings = ReadText(dir_ + "LORVANEX.INI");
    EXPECT_EQ(std::string::npos, settings.find(kPassword)) << settings;
    EXPECT_NE(std::string::npos, settings.find("USERNAME.SRV=alice")) << settings;

    // Again, from the store alone.
    session_.reset();
    Start("USERNAME.SRV=alice\r\n");
    EXPECT_EQ(0, Login(0));
    EXPECT_EQ(0, dialogs);
    EXPECT_STREQ(kPassword, SAEventHandler()->password);
    EXPECT_EQ(1u, Boxes().size());
    ForgetProtectedPasswords();
}

// A credential store that refuses the password found in the settings file
// leaves it the user's working password: the login to the server goes
// through with it, the user is told once that it could not be stored, and
// the file keeps it (the only place it is kept).
TEST_F(ServerSessionTest, APasswordTheStoreRefusesIsUsedForTheSession) {
    ForgetProtectedPasswords();
    uiServerSession::RefuseCredentialStoreForTests(true);
    kvtest::FakeNeb server(Script(1));
    Start("USERNAME=alice\r\nPASSWORD=" + std::string(kPassword) + "\r\n");
    int dialogs = 0;
    while_up = [&](vxDialogWindow* d) {
        ++dialogs;
        Click(d->Handle(), IDCANCEL);
    };
    session_->SetServer(server.Address().c_str());
    u32 count = 0;
    ASSERT_NO_FATAL_FAILURE(ReadRemoteList(&count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0, dialogs);
    EXPECT_EQ(1u, server.Requests(KRS_LOGIN).size());
    ASSERT_EQ(1u, Boxes().size()) << AllBoxes();
    EXPECT_EQ(6845, Boxes()[0].number);
    ExpectNoPasswordShown();
    EXPECT_NE(std::string::npos, ReadText(dir_ + "LORVANEX.INI").find(kPassword));
    // A later login in the session uses it again without a second message.
    EXPECT_EQ(0, Login(0));
    EXPECT_STREQ(kPassword, SAEventHandler()->password);
    EXPECT_EQ(1u, Boxes().size()) << AllBoxes();
    EXPECT_EQ(0, dialogs);
}

TEST_F(ServerSessionTest, TheNewPasswordMustBeTypedTwiceExactlyAlike) {
    Start();
    std::strcpy(SAEventHandler()->userName, "alice");
    bool okAtFirst = true, stayed = false;
    std::string caption;
    while_up = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        EXPECT_EQ(IDD_SERVER_NEW_PASSWORD, d->GetTemplateId());
        okAtFirst = Enabled(h, IDOK);
        caption = Caption(h);
        // The same letters in another case are another password.
        ::SetDlgItemTextA(h, IDC_SERVER_NEW_FIRST, "New-Secret");
        ::SetDlgItemTextA(h, IDC_SERVER_NEW_SECOND, "new-secret");
        ClickNow(h, IDOK);
        stayed = ::IsWindow(h) && Boxes().size() == 2;
        ::SetDlgItemTextA(h, IDC_SERVER_NEW_SECOND, "New-Secret");
        Click(h, IDOK);
    };
    // The server asks for a change: 6836, the dialog, then a login with
    // the new password (the user name is there: no login dialog).
    EXPECT_EQ(0, Login(4));
    EXPECT_FALSE(okAtFirst);
    EXPECT_EQ("New Password: SRV", caption);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(2u, Boxes().size());
    EXPECT_EQ(6836, Boxes()[0].number);
    EXPECT_EQ(6837, Boxes()[1].number);
    EXPECT_STREQ("New-Secret", SAEventHandler()->password);
}

TEST_F(ServerSessionTest, AConnectionFileLogsInToTheServer) {
    kvtest::FakeNeb server(Script(1));
    Start("MSGLOG=" + dir_ + "neb.log\r\n");
    // The servers are reached through the object layer's connection: its
    // event handler is the one registered, its server access the session's.
    core_NEBConnection* connection = core_NEBConnection::mySelf;
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(connection->GetEventHandler(), SAEventHandler());
    EXPECT_EQ(connection->GetServerAccessHandle(), session_->GetServerAccess());
    EXPECT_NE(nullptr, connection->GetLogFile());
    connection_ = true;
    connection_user_ = "alice";
    connection_password_ = kPassword;
    HWND status =
        ::CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 300, 20, nullptr, nullptr, nullptr, nullptr);
    uiServerSession::SetStatusControl(status);
    int dialogs = 0;
    while_up = [&](vxDialogWindow* d) {
        ++dialogs;
        Click(d->Handle(), IDCANCEL);
    };
    session_->SetServer(server.Address().c_str());
    EXPECT_EQ(1, session_->FindServers());
    u32 count = 0;
    ASSERT_NO_FATAL_FAILURE(ReadRemoteList(&count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(0, dialogs);
    EXPECT_EQ(1, credentials_asked_);
    EXPECT_EQ(1u, server.Requests(KRS_LOGIN).size());
    // The traffic stages wrote the status line.
    EXPECT_EQ("Reading the databases of Fake server...", Caption(status));
    uiServerSession::SetStatusControl(nullptr);
    EXPECT_EQ("", Caption(status));
    ::DestroyWindow(status);
    EXPECT_TRUE(Boxes().empty());
    // The message log holds the exchange, never the password; the session
    // takes its connection and handler with it.
    session_.reset();
    EXPECT_EQ(nullptr, core_NEBConnection::mySelf);
    EXPECT_EQ(nullptr, SAEventHandler());
    const std::string log = ReadText(dir_ + "neb.log");
    EXPECT_NE(std::string::npos, log.find("alice")) << log;
    EXPECT_EQ(std::string::npos, log.find(kPassword)) << log;
}

TEST_F(ServerSessionTest, AWrongPasswordBringsTheLoginDialog) {
    kvtest::FakeNeb server(Script(1));
    Start();
    connection_ = true;
    connection_user_ = "alice";
    connection_password_ = "wrong";
    int dialogs = 0;
    while_up = [&](vxDialogWindow* d) {
        ++dialogs;
        HWND h = d->Handle();
        ::SetDlgItemTextA(h, IDC_SERVER_USER, "alice");
        ::SetDlgItemTextA(h, IDC_SERVER_PASSWORD, kPassword);
        Click(h, IDOK);
    };
    session_->SetServer(server.Address().c_str());
    u32 count = 0;
    ASSERT_NO_FATAL_FAILURE(ReadRemoteList(&count));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(1, dialogs);
    EXPECT_EQ(2u, server.Requests(KRS_LOGIN).size());
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(6833, Boxes()[0].number);  // refused: reason 1
    EXPECT_NE(std::string::npos, Boxes()[0].text.find("alice")) << Boxes()[0].text;
    ExpectNoPasswordShown();
    ExpectNoPasswordShown("wrong");
}

// Two servers: the first asks a login and has a notice; the second asks
// none, so the user is not logged in there and its notice is not read.
TEST_F(ServerSessionTest, ServerNoticesShowForTheServersTheUserIsLoggedInTo) {
    kvtest::FakeNeb first(Script(1) + "file cfile:motd\nClosed on Friday.\nBack on Monday.\nend\n");
    kvtest::FakeNeb second(
        "info SERVERID = SRV2\ninfo SERVERNAME = Open server\ninfo PREFIX = VX$\n"
        "info VERSION = 8\ninfo LOGINREQ = 0\ndb DBID=OPEN;DBNAME=Open\n"
        "file cfile:motd\nNever read.\nend\n");
    Start();
    connection_ = true;
    connection_user_ = "alice";
    connection_password_ = kPassword;
    const std::string addresses[] = {first.Address(), second.Address()};
    const char* list[] = {addresses[0].c_str(), addresses[1].c_str()};
    ServerAccess_t* access = ServerAccessLock(session_->GetServerAccess());
    access->SetServerList(access, list, 2);
    ServerAccessUnlock(session_->GetServerAccess());
    // No server found yet: no list.
    int shown = 0;
    while_up = [&](vxDialogWindow*) { ++shown; };
    session_->ShowNoticeList(nullptr);
    EXPECT_EQ(0, shown);
    ASSERT_EQ(2, session_->FindServers());
    ASSERT_NO_FATAL_FAILURE(ReadRemoteList());

    int template_id = 0;
    unsigned notices = 0;
    std::string text, name, id;
    while_up = [&](vxDialogWindow* d) {
        template_id = d->GetTemplateId();
        uiNoticeDisplay* display = nullptr;
        if (auto* list = dynamic_cast<uiNoticeListDialog*>(d))
            display = list->GetDisplay();
        if (auto* one = dynamic_cast<uiNoticeDialog*>(d)) {
            display = one->GetDisplay();
            id = Caption(::GetDlgItem(d->Handle(), IDC_SERVER_NOTICE_ID));
        }
        notices = display ? display->CountNotices() : 0;
        if (notices > 0) {
            text = display->GetText(0);
            name = display->GetHeader(0).name;
        }
        Click(d->Handle(), IDOK);
    };
    session_->ShowNoticeList(nullptr);
    EXPECT_EQ(IDD_SERVER_NOTICES, template_id);
    ASSERT_EQ(1u, notices);
    EXPECT_EQ("Closed on Friday.\nBack on Monday.\n", text);
    EXPECT_EQ("Fake server", name);
    EXPECT_EQ(1u, first.Requests(KRS_OPENFILE).size());
    EXPECT_TRUE(second.Requests(KRS_OPENFILE).empty());

    // One server's notice, found by its name, beside its identification.
    template_id = 0;
    session_->ShowNotice("Fake server", nullptr);
    EXPECT_EQ(IDD_SERVER_NOTICE, template_id);
    EXPECT_EQ(1u, notices);
    EXPECT_EQ("SRV1", id);
    // A name no server reports shows nothing.
    template_id = 0;
    session_->ShowNotice("Nobody", nullptr);
    EXPECT_EQ(0, template_id);
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace serversession_test
