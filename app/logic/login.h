// The login decisions of the server session, Win32-free: which credentials
// a server's login request gets (a connection file's, the stored ones, or
// the user's through the login dialog), the messages for refused logins and
// password changes, and the credential look-up in the settings. The
// dialogs themselves are the program's (reached through uiLoginHost).
//
// Passwords: copied only into the login record's field, never into a
// message, and copies made here are wiped.
#pragma once

#include <cstddef>
#include <string>

#include "app/logic/messages.h"
#include "core/remote/srvaccess.h"
#include "resources/server_res.h"

constexpr int kMsgLoginRefused = IDS_SERVER_LOGIN_REFUSED;      // user name, text
constexpr int kMsgLoginFailed = IDS_SERVER_LOGIN_FAILED;        //
constexpr int kMsgLoginWarning = IDS_SERVER_LOGIN_WARNING;      // user name, text
constexpr int kMsgPasswordChange = IDS_SERVER_PASSWORD_CHANGE;  // user name, text
constexpr int kMsgPasswordsDiffer = IDS_SERVER_PASSWORDS_DIFFER;
// A user name or password that does not fit the login record: the server
// and the longest length. (Values are refused, never cut.)
constexpr int kMsgCredentialTooLong = IDS_SERVER_CREDENTIAL_TOO_LONG;
// A password found in clear in the settings file (the file's path and the
// key): moved into the protected credential store and out of the file; or
// moved but left in the file; or refused by the store, so used for this
// session only and left in the file.
constexpr int kMsgClearPasswordMoved = IDS_SERVER_CLEAR_PASSWORD_MOVED;
constexpr int kMsgClearPasswordLeft = IDS_SERVER_CLEAR_PASSWORD_LEFT;
constexpr int kMsgClearPasswordNotStored = IDS_SERVER_CLEAR_PASSWORD_NOT_STORED;

// The login dialog's third button: a login without a user.
constexpr int kLoginAnonymous = IDC_SERVER_ANONYMOUS;

class uiLoginHost {
  public:
    virtual ~uiLoginHost() = default;
    virtual uiMessageSink& Messages() = 0;
    // The connection file's user name and password (either may be empty);
    // false when no connection file named a server.
    virtual bool ConnectionCredentials(std::string& user, std::string& password) = 0;
    // [NEB] key of the settings (the protected credential store first for
    // PASSWORD keys); "" when absent.
    virtual std::string StoredValue(const std::string& key) = 0;
    // The login dialog over the record (1 OK with the record's user name and
    // password filled, 2 Cancel, kLoginAnonymous).
    virtual int LoginDialog(EventHandler_t* record, const char* text) = 0;
    // The new-password dialog (1 with the record's password set).
    virtual int NewPasswordDialog(EventHandler_t* record, const char* text) = 0;
};

// The stored USERNAME or PASSWORD for the server: the key "NAME.server",
// else "NAME" alone. Answers the value ("" when none).
std::string StoredCredential(uiLoginHost& host, const char* name, const char* server);

// Copies the value into a field of size bytes when it fits (size - 1
// characters); answers false and leaves the field empty otherwise.
bool CopyCredential(char* field, std::size_t size, const std::string& value);

// The new-password dialog's check: the two entries must be the same,
// letter case included (the server compares exactly).
bool NewPasswordsAgree(const char* first, const char* second);

// The login request of the server: answers 0 (log in with the record's
// user name and password), 1 (cancelled) or 3 (log in without a user).
i32 DecideLogin(EventHandler_t* record, const char* text, i32 reason, const char* server,
                uiLoginHost& host);
