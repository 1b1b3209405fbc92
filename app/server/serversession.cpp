#include "app/server/serversession.h"

#include <wincred.h>

#include <cstring>
#include <set>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/screencontext.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/profile.h"
#include "app/server/notices.h"
#include "core/localdb/netdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"
#include "resources/help_contexts.h"
#include "resources/server_res.h"
#include "wrap/config.h"
#include "wrap/nebconnection.h"

namespace {

constexpr int kHelpButton = 8;
constexpr unsigned kLoginHelp = HELP_LOGIN;
constexpr unsigned kNewPasswordHelp = HELP_NEW_PASSWORD;
constexpr int kUserChars = 63;
constexpr int kPasswordChars = 511;
constexpr std::size_t kLogNameChars = 79;
constexpr std::size_t kNebPathChars = 63;
constexpr std::size_t kStatusChars = 80;
// The protected credential store keeps a password under this prefix and
// the settings key ("Lorvanex:PASSWORD.<server>").
constexpr char kCredentialPrefix[] = "Lorvanex:";

// One message log per process; a second one in the same process appends.
bool log_opened_before = false;
// The servers' names by their addresses, and a loss the user was told of:
// they outlive a database list (the open flow makes a new one after a
// server was lost).
uiServerNames server_names;
HWND status_control = nullptr;
// Tests: the protected credential store refuses every password.
bool store_refuses_for_tests = false;

// Keeps a password in the protected credential store under the target.
bool StorePassword(const std::string& target, std::string& value) {
    if (store_refuses_for_tests)
        return false;
    CREDENTIALA credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<char*>(target.c_str());
    credential.CredentialBlobSize = static_cast<DWORD>(value.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(value.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return ::CredWriteA(&credential, 0) != FALSE;
}

std::string NebSetting(const char* key, std::size_t maxChars, const char* dflt = "") {
    uiWinProfile profile(IniPath());
    return ReadProfileText(profile, "NEB", key, maxChars, dflt);
}

bool NebSwitch(const char* key, const char* dflt = "0") {
    std::string value = NebSetting(key, 8, dflt);
    return !value.empty() && value[0] == '1';
}

// The message log's path as the connection takes it: "+" and the name to
// append (always after the first log of the process), the name alone to
// replace the file; empty for none.
std::string MessageLogPath() {
    std::string name = NebSetting("MSGLOG", kLogNameChars);
    const bool append = !name.empty() && name[0] == '+';
    if (append)
        name.erase(0, 1);
    if (name.empty())
        return name;
    return (append || log_opened_before ? "+" : "") + name;
}

// Zeroes a string's own bytes before it goes.
void WipeString(prString& text) {
    if (text.References() == 1)
        WipeSecret(const_cast<char*>(text.GetPtr()), text.GetSize());
    text.DestroyBuffer();
}

// Reads an edit's text into a buffer that is wiped when it goes.
class SecretText {
  public:
    SecretText(HWND dialog, int id) { ::GetDlgItemTextA(dialog, id, text_, sizeof text_); }
    ~SecretText() { WipeSecret(text_, sizeof text_); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    const char* c_str() const { return text_; }
    std::size_t size() const { return std::strlen(text_); }

  private:
    // Room for more than an edit takes, so that a text that does not fit a
    // field shows as too long rather than cut.
    char text_[sizeof(EventHandler_t::password) + 1] = "";
};

// Copies an entry into a field of the table; an entry that does not fit is
// refused with a message (never cut into another user's name or password).
bool CopyEntry(char* field, std::size_t size, const SecretText& entry, const char* server,
               uiMessageSink& messages) {
    if (entry.size() < size) {
        std::memcpy(field, entry.c_str(), entry.size() + 1);
        return true;
    }
    ShowMessageF(messages, kMsgError, 0, nullptr, kMsgCredentialTooLong, server,
                 static_cast<int>(size - 1));
    return false;
}

void EnableItem(HWND dialog, int id, bool on) {
    if (HWND item = ::GetDlgItem(dialog, id))
        ::EnableWindow(item, on ? TRUE : FALSE);
}

}  // namespace

// ---- what the connection's user operations reach ---------------------------------------

class uiServerSession::Events : public uiServerEventHost, public uiLoginHost {
  public:
    Events(vxApp* app, uiMessageSink& messages, uiConnectionCredentials credentials, int nebOnly)
        : app_(app),
          messages_(messages),
          credentials_(std::move(credentials)),
          neb_only_(nebOnly) {}

    // The program's application object, or null without one.
    uiApp* App() const { return ProgramApp(app_); }

    uiMessageSink& Messages() override { return messages_; }
    bool HasActiveWindow() override { return ::GetActiveWindow() != nullptr; }
    bool HasMainWindow() override {
        uiApp* app = App();
        return app && app->GetMainWindow();
    }
    bool DebugSwitch() override { return (AppDebugLevel() & 1) != 0; }
    bool ServerWarnings() override { return NebSwitch("KRT_WARNINGS", "1"); }
    void DebugLine(const std::string& text) override { NativeDebug("%s", text.c_str()); }
    void SetStatusText(const std::string& text) override {
        uiServerSession::SetStatusText(text.c_str());
    }
    bool HasStatusLine() override { return status_control && ::IsWindow(status_control); }
    // The servers' names as the user knows them, and a loss just told.
    uiServerNames& Names() { return server_names; }

    bool ConnectionCredentials(std::string& user, std::string& password) override {
        return credentials_ && credentials_(user, password);
    }
    // The protected credential store first for a password, then the
    // settings file (a password found there in clear moves to the store).
    std::string StoredValue(const std::string& key) override {
        std::string value;
        const bool password = key.compare(0, 8, "PASSWORD") == 0;
        if (password && ProtectedValue(key, value))
            return value;
        char text[sizeof(EventHandler_t::password)] = "";
        uiWinProfile profile(IniPath());
        profile.Read("NEB", key.c_str(), "", text, sizeof text);
        value = text;
        WipeSecret(text, sizeof text);
        if (password && !value.empty())
            MoveClearPassword(key, value, profile);
        return value;
    }
    // Without the program's application object no dialog can run: the
    // login is cancelled.
    int LoginDialog(EventHandler_t* record, const char* text) override {
        if (!App())
            return IDCANCEL;
        uiLoginDialog dialog(App(), nullptr, record, text, messages_, neb_only_);
        dialog.Create();
        return dialog.GetResult();
    }
    int NewPasswordDialog(EventHandler_t* record, const char* text) override {
        if (!App())
            return IDCANCEL;
        uiNewPasswordDialog dialog(App(), nullptr, record, text, messages_);
        dialog.Create();
        return dialog.GetResult();
    }

  private:
    static bool ProtectedValue(const std::string& key, std::string& value) {
        PCREDENTIALA credential = nullptr;
        std::string target = kCredentialPrefix + key;
        if (!::CredReadA(target.c_str(), CRED_TYPE_GENERIC, 0, &credential) || !credential)
            return false;
        value.assign(reinterpret_cast<const char*>(credential->CredentialBlob),
                     credential->CredentialBlobSize);
        WipeSecret(credential->CredentialBlob, credential->CredentialBlobSize);
        ::CredFree(credential);
        return !value.empty();
    }

    // A password in the settings file is readable by anyone who can read
    // the file: it goes into the protected store and out of the file, and
    // the user is told. When the store refuses it, the password still is
    // the user's working password: it is used for this session and stays
    // in the file, and the user is told so once in the session (a later
    // login reads the file again without a second message).
    void MoveClearPassword(const std::string& key, std::string& value, uiWinProfile& profile) {
        int message = kMsgClearPasswordMoved;
        if (!StorePassword(kCredentialPrefix + key, value))
            message = kMsgClearPasswordNotStored;
        else if (!profile.Write("NEB", key.c_str(), nullptr))
            message = kMsgClearPasswordLeft;
        if (message == kMsgClearPasswordNotStored && !told_not_stored_.insert(key).second)
            return;
        ShowMessageF(messages_, kMsgWarning, 0, nullptr, message, IniPath(), key.c_str());
    }

    vxApp* app_;
    uiMessageSink& messages_;
    uiConnectionCredentials credentials_;
    int neb_only_;
    std::set<std::string> told_not_stored_;  // keys the user was told the store refused
};

// The object layer's remote connection with the program's answers: the
// login decisions and dialogs, the server's messages and notices, protocol
// errors and lost connections go to the session's event host; the traffic
// stages reach the status line through the handler record's traffic slot.
class uiServerSession::Connection : public core_NEBConnection {
  public:
    Connection(core_Config& config, const char* directory, const char* logPath, Events& events)
        : core_NEBConnection(config, directory, DefaultText, logPath), events_(events) {
        if (EventHandler_t* record = GetEventHandler())
            record->Traffic = Traffic;
    }

    void ShowMessage(const char* server, const char* text) override {
        ShowServerMessage(events_, server, text);
    }
    int Login(const char* server, const ServerInfo_t*) override { return Decide(server, 0); }
    // The reason (1 or 2) is the connection's last event.
    int LoginRetry(const char* server, const ServerInfo_t*) override {
        return Decide(server, GetError());
    }
    int LoginNewPassword(const char* server, const ServerInfo_t*) override {
        return Decide(server, 4);
    }
    int LoginReason3(const char* server, const ServerInfo_t*) override { return Decide(server, 3); }
    void KRSError(const char* server, const char* dbId, const char* dbText, unsigned requestId,
                  int isError, int code, const char* um, const char* dm) override {
        ShowServerNotice(events_, server, dbId, dbText, requestId, isError, code, um, dm);
    }
    void ProtocolError(const char* server, unsigned code, const char* text) override {
        ShowProtocolError(events_, server, code, text);
    }
    int ConnectionDied(const char* server, const char* dbId, const char* dbText,
                       int retry) override {
        return ConnectionDiedAnswer(events_, events_.Names(), server, dbId, dbText, retry);
    }

  private:
    // The login decision over the handler record (which holds what the
    // server was last sent); the credentials it chose become the
    // connection's, which the connection copies back into the record when
    // the answer is to go ahead.
    int Decide(const char* server, i32 reason) {
        EventHandler_t* record = GetEventHandler();
        if (!record)
            return 1;
        HCURSOR cursor = ::GetCursor();
        const i32 answer = DecideLogin(record, server, reason, server, events_);
        ::SetCursor(cursor);
        if (uiApp* app = events_.App())
            if (vxTopWindow* main = app->GetMainWindow())
                if (main->Handle())
                    ::UpdateWindow(main->Handle());
        if (answer == 0) {
            prString user(record->userName), password(record->password),
                check(record->checkAddress);
            SetUserName(user).SetPassword(password).SetIpAddress(check);
            WipeString(password);
        }
        return answer;
    }

    static void Traffic(EventHandler_t*, i32 stage, const char* server, const char* dbId,
                        const char* dbText) {
        if (auto* self = dynamic_cast<Connection*>(core_NEBConnection::mySelf)) {
            self->events_.Names().Traffic(stage, server);
            ShowTraffic(self->events_, stage, server, dbId, dbText);
        }
    }

    Events& events_;
};

// ---- the session ------------------------------------------------------------------------

uiServerSession::uiServerSession(vxApp* app, ConfigObject_t* config, uiMessageSink& messages,
                                 uiConnectionCredentials credentials)
    : app_(app) {
    neb_client_ = NebSwitch("NEBCLIENT") ? 1 : 0;
    neb_only_ = NebSwitch("NEBONLY") ? 1 : 0;
    if (!neb_client_)
        return;
    const std::string path = NebSetting("NEBPATH", kNebPathChars);
    const std::string log = MessageLogPath();
    events_ = std::make_unique<Events>(app, messages, std::move(credentials), neb_only_);
    core_Config settings(config, 0);
    connection_ = std::make_unique<Connection>(settings, path.c_str(), log.c_str(), *events_);
    log_opened_before = log_opened_before || connection_->GetLogFile() != nullptr;
    access_ = connection_->GetServerAccessHandle();
}

uiServerSession::~uiServerSession() {
    // The connection unregisters its handler, destroys the server access,
    // closes the log and zeroes the credentials it kept.
    connection_.reset();
    access_ = nullptr;
    events_.reset();
}

void uiServerSession::ResetForTests() {
    log_opened_before = false;
    server_names = uiServerNames();
    status_control = nullptr;
    store_refuses_for_tests = false;
}

void uiServerSession::RefuseCredentialStoreForTests(bool refuse) {
    store_refuses_for_tests = refuse;
}

KV_REGISTER_TEST_RESET(TEST_RESET_PROGRAM, uiServerSession::ResetForTests);

DBList_t* uiServerSession::GetRemoteList(ConfigObject_t* config) {
    if (!access_)
        return nullptr;
    // The connection's own list first (made over the same settings), then
    // a new one for every further caller.
    if (DBList_t* list = static_cast<DBList_t*>(connection_->RemoveDbl().Handle()))
        return list;
    return NetDBListCreate(config);
}

int uiServerSession::FindServers() {
    if (!connection_ || !access_)
        return 0;
    server_count_ = connection_->FindServers();
    return server_count_;
}

void uiServerSession::SetServer(const char* name) {
    server_name_ = name ? name : "";
    if (!connection_ || !access_ || server_name_.empty())
        return;
    const char* list[1] = {server_name_.c_str()};
    connection_->PokeServerList(list, 1);
    NetDBListSetRefresh(1);
}

void uiServerSession::AllowClearTextLogin(const char* server) {
    if (access_ && server && *server)
        SASetConfigItem(access_, CfgTag(CFG_CLEAR_TEXT_LOGIN, server).c_str(), "1");
}

void uiServerSession::ShowNoticeList(vxWindow* parent) {
    // The servers the last search found: asking the access for its count
    // would search the network again when it knows none.
    uiApp* app = ProgramApp(app_);
    if (!access_ || !app || server_count_ <= 0)
        return;
    uiNoticeListDialog dialog(app, parent, access_, 0, static_cast<unsigned>(server_count_ - 1));
    dialog.Create();
    ClearError();
}

void uiServerSession::ShowNotice(const char* serverName, vxWindow* parent) {
    uiApp* app = ProgramApp(app_);
    if (!access_ || !app || !serverName)
        return;
    ServerAccess_t* access = ServerAccessLock(access_);
    i32 found = -1;
    for (i32 n = 0; n < server_count_ && found < 0; ++n) {
        const i32 session = access->Connect(access, n);
        if (session == 0)
            continue;
        ServerInfo_t info{};
        access->GetServerInfo(access, session, &info);
        access->Disconnect(access, session);
        if (std::string(info.serverName, strnlen(info.serverName, sizeof info.serverName)) ==
            serverName)
            found = n;
    }
    ServerAccessUnlock(access_);
    if (found >= 0) {
        uiNoticeDialog dialog(app, parent, access_, static_cast<unsigned>(found));
        dialog.Create();
    }
    ClearError();
}

void uiServerSession::SetStatusControl(HWND control) {
    if (!control && status_control && ::IsWindow(status_control))
        ::SetWindowTextA(status_control, "");
    status_control = control;
}

void uiServerSession::SetStatusText(const char* text) {
    if (!status_control || !::IsWindow(status_control))
        return;
    std::string shown = std::string(text ? text : "").substr(0, kStatusChars - 1);
    ::SetWindowTextA(status_control, shown.c_str());
}

// ---- the login dialog -------------------------------------------------------------------

uiLoginDialog::uiLoginDialog(vxApp* app, vxWindow* parent, EventHandler_t* table, const char* text,
                             uiMessageSink& messages, int nebOnly)
    : vxDialogWindow(app, parent, IDD_SERVER_LOGIN, kLoginHelp),
      table_(table),
      text_(text ? text : ""),
      messages_(messages),
      neb_only_(nebOnly) {}

int uiLoginDialog::WinInit(vxEvent&) {
    EnableItem(hwnd_, IDOK, false);
    EnableItem(hwnd_, IDC_SERVER_ANONYMOUS, !neb_only_);
    ::SendDlgItemMessageA(hwnd_, IDC_SERVER_USER, EM_LIMITTEXT, kUserChars, 0);
    ::SendDlgItemMessageA(hwnd_, IDC_SERVER_PASSWORD, EM_LIMITTEXT, kPasswordChars, 0);
    std::string format = messages_.MessageFormat(IDS_SERVER_LOGIN_CAPTION);
    char caption[kMessageSize];
    FormatBoundedF(caption, sizeof caption, format.c_str(), text_.c_str());
    ::SetWindowTextA(hwnd_, caption);
    uiRunDialogHook(this);
    return 1;
}

int uiLoginDialog::EditChange(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == IDC_SERVER_USER)
        EnableItem(hwnd_, IDOK, ::GetWindowTextLengthA(::GetDlgItem(hwnd_, IDC_SERVER_USER)) > 0);
    return 1;
}

int uiLoginDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    if (id == kHelpButton) {
        ControlHelp(nullptr);
        return 1;
    }
    if (id == IDOK) {
        SecretText user(hwnd_, IDC_SERVER_USER);
        SecretText password(hwnd_, IDC_SERVER_PASSWORD);
        if (!CopyEntry(table_->userName, sizeof table_->userName, user, text_.c_str(), messages_) ||
            !CopyEntry(table_->password, sizeof table_->password, password, text_.c_str(),
                       messages_))
            return 1;
        ::SetDlgItemTextA(hwnd_, IDC_SERVER_PASSWORD, "");
        EndDialog(1);
        return 1;
    }
    if (id == IDCANCEL || id == IDC_SERVER_ANONYMOUS) {
        ::SetDlgItemTextA(hwnd_, IDC_SERVER_PASSWORD, "");
        EndDialog(id);
    }
    return 1;
}

// ---- the new-password dialog --------------------------------------------------------------

uiNewPasswordDialog::uiNewPasswordDialog(vxApp* app, vxWindow* parent, EventHandler_t* table,
                                         const char* text, uiMessageSink& messages)
    : vxDialogWindow(app, parent, IDD_SERVER_NEW_PASSWORD, kNewPasswordHelp),
      table_(table),
      text_(text ? text : ""),
      messages_(messages) {}

int uiNewPasswordDialog::WinInit(vxEvent&) {
    EnableItem(hwnd_, IDOK, false);
    ::SendDlgItemMessageA(hwnd_, IDC_SERVER_NEW_FIRST, EM_LIMITTEXT, kPasswordChars, 0);
    ::SendDlgItemMessageA(hwnd_, IDC_SERVER_NEW_SECOND, EM_LIMITTEXT, kPasswordChars, 0);
    std::string format = messages_.MessageFormat(IDS_SERVER_NEW_PASSWORD_CAPTION);
    char caption[kMessageSize];
    FormatBoundedF(caption, sizeof caption, format.c_str(), text_.c_str());
    ::SetWindowTextA(hwnd_, caption);
    uiRunDialogHook(this);
    return 1;
}

int uiNewPasswordDialog::EditChange(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == IDC_SERVER_NEW_FIRST)
        EnableItem(hwnd_, IDOK,
                   ::GetWindowTextLengthA(::GetDlgItem(hwnd_, IDC_SERVER_NEW_FIRST)) > 0);
    return 1;
}

int uiNewPasswordDialog::ButtonClick(vxControlEvent& e) {
    const int id = static_cast<int>(e.GetControlId());
    if (id == kHelpButton) {
        ControlHelp(nullptr);
        return 1;
    }
    if (id == IDCANCEL) {
        EndDialog(id);
        return 1;
    }
    if (id != IDOK)
        return 1;
    SecretText first(hwnd_, IDC_SERVER_NEW_FIRST);
    SecretText second(hwnd_, IDC_SERVER_NEW_SECOND);
    if (!NewPasswordsAgree(first.c_str(), second.c_str())) {
        ShowMessageF(messages_, kMsgRetry, 0, nullptr, kMsgPasswordsDiffer);
        return 1;
    }
    if (!CopyEntry(table_->password, sizeof table_->password, first, text_.c_str(), messages_))
        return 1;
    ::SetDlgItemTextA(hwnd_, IDC_SERVER_NEW_FIRST, "");
    ::SetDlgItemTextA(hwnd_, IDC_SERVER_NEW_SECOND, "");
    EndDialog(1);
    return 1;
}
