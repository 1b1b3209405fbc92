/*
 * Settles what a server login request is answered with. DecideLogin first acts on the reason: it
 * fills the record from a connection file or the settings, shows a message, or asks for a new
 * password. The login dialog follows only if the user name is still empty or the reason is still
 * not 0. The last dialog's result then becomes the answer.
 */
#include "app/logic/login.h"

#include <cstring>

#include "app/logic/profile.h"

namespace {

// Fills the record's field, or tells the user that the value does not fit.
bool FillField(char* field, std::size_t size, const std::string& value, const char* server,
               uiMessageSink& messages) {
    if (CopyCredential(field, size, value))
        return true;
    // The message carries the server and the length limit, not the refused value.
    ShowMessageF(messages, kMsgError, 0, nullptr, kMsgCredentialTooLong, server ? server : "",
                 static_cast<int>(size - 1));
    return false;
}

}  // namespace

std::string StoredCredential(uiLoginHost& host, const char* name, const char* server) {
    // An empty value counts as absent, so the general key is then tried. A null server makes the
    // first key "USERNAME." with nothing after the dot.
    std::string value = host.StoredValue(std::string(name) + "." + (server ? server : ""));
    if (value.empty())
        value = host.StoredValue(name);
    return value;
}

bool CopyCredential(char* field, std::size_t size, const std::string& value) {
    // The terminating null needs a byte too: a field of 16 takes 15 characters and refuses 16. The
    // size must be at least 1, since a refusal still writes field[0].
    if (value.size() >= size) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, value.c_str(), value.size() + 1);
    return true;
}

bool NewPasswordsAgree(const char* first, const char* second) {
    return std::strcmp(first, second) == 0;
}

i32 DecideLogin(EventHandler_t* record, const char* text, i32 reason, const char* server,
                uiLoginHost& host) {
    uiMessageSink& messages = host.Messages();
    const char* user = record->userName;
    int result = -1;  // no dialog yet
    switch (reason) {
        case 0: {
            std::string name, secret;
            if (host.ConnectionCredentials(name, secret)) {
                if (!name.empty())
                    FillField(record->userName, sizeof record->userName, name, server, messages);
                if (!secret.empty())
                    FillField(record->password, sizeof record->password, secret, server, messages);
            } else {
                name = StoredCredential(host, "USERNAME", server);
                if (!name.empty() &&
                    FillField(record->userName, sizeof record->userName, name, server, messages)) {
                    secret = StoredCredential(host, "PASSWORD", server);
                    FillField(record->password, sizeof record->password, secret, server, messages);
                } else {
                    // An empty user name is what brings up the login dialog below.
                    record->userName[0] = '\0';
                }
            }
            WipeSecret(secret.data(), secret.size());
            break;
        }
        case 1:
            ShowMessageF(messages, kMsgError, 0, nullptr, kMsgLoginRefused, user, text);
            break;
        case 2:
            ShowMessageF(messages, kMsgError, 0, nullptr, kMsgLoginFailed);
            break;
        case 3:
            ShowMessageF(messages, kMsgWarning, 0, nullptr, kMsgLoginWarning, user, text);
            break;
        case 4:
            ShowMessageF(messages, kMsgWarning, 0, nullptr, kMsgPasswordChange, user, text);
            result = host.NewPasswordDialog(record, text);
            // Clearing the reason keeps the login dialog from following the password dialog,
            // unless the record has no user name.
            reason = 0;
            break;
        default:
            break;
    }
    if (record->userName[0] == '\0' || reason != 0)
        result = host.LoginDialog(record, text);
    if (result == 2)
        return 1;
    if (result == kLoginAnonymous)
        return 3;
    // A result of -1, when no dialog was needed, also ends here as a login with the record.
    return 0;
}
