// The login decisions with a fake program: connection-file and stored
// credentials (with and without the server's suffix), reasons 0-4 and their
// messages and dialogs, credentials that do not fit the login record, the
// exact new-password check, and no password in any message.
#include "app/logic/login.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "app/logic/tests/fakes.h"

using applogic::FakeMessages;

namespace {

class FakeLogin : public uiLoginHost {
  public:
    FakeLogin() {
        messages.Format(kMsgLoginRefused, "6833|%s|%s");
        messages.Format(kMsgLoginWarning, "6835|%s|%s");
        messages.Format(kMsgPasswordChange, "6836|%s|%s");
        messages.Format(kMsgCredentialTooLong, "6842|%s|%d");
    }
    uiMessageSink& Messages() override { return messages; }
    bool ConnectionCredentials(std::string& user, std::string& password) override {
        if (!connection)
            return false;
        user = connection_user;
        password = connection_password;
        return true;
    }
    std::string StoredValue(const std::string& key) override {
        auto it = stored.find(key);
        return it == stored.end() ? "" : it->second;
    }
    int LoginDialog(EventHandler_t* record, const char*) override {
        dialogs.push_back("login");
        if (dialog_answer == 1)
            std::strcpy(record->userName, "typed");
        return dialog_answer;
    }
    int NewPasswordDialog(EventHandler_t* record, const char*) override {
        dialogs.push_back("new");
        std::strcpy(record->password, "New-Pw");
        return 1;
    }

    FakeMessages messages;
    bool connection = false;
    std::string connection_user, connection_password;
    std::map<std::string, std::string> stored;
    std::vector<std::string> dialogs;
    int dialog_answer = 1;
};

}  // namespace

TEST(Login, FirstLoginWithConnectionOrStoredCredentials) {
    EventHandler_t record{};
    FakeLogin host;
    host.connection = true;
    host.connection_user = "reader";
    host.connection_password = "Conn-Pw";
    EXPECT_EQ(0, DecideLogin(&record, "srv", 0, "srv", host));
    EXPECT_STREQ("reader", record.userName);
    EXPECT_STREQ("Conn-Pw", record.password);
    EXPECT_TRUE(host.dialogs.empty());

    // Stored: the server's own key first, then the plain key.
    FakeLogin stored;
    stored.stored = {{"USERNAME.srv", "alice"}, {"PASSWORD", "Plain-Pw"}};
    EventHandler_t second{};
    EXPECT_EQ(0, DecideLogin(&second, "srv", 0, "srv", stored));
    EXPECT_STREQ("alice", second.userName);
    EXPECT_STREQ("Plain-Pw", second.password);

    // No user name anywhere: the record's user name is emptied and the
    // login dialog asks; Cancel answers 1, the third button 3.
    FakeLogin none;
    EventHandler_t third{};
    std::strcpy(third.userName, "stale");
    none.dialog_answer = 2;
    EXPECT_EQ(1, DecideLogin(&third, "srv", 0, "srv", none));
    EXPECT_STREQ("", third.userName);
    none.dialog_answer = kLoginAnonymous;
    EXPECT_EQ(3, DecideLogin(&third, "srv", 0, "srv", none));
    EXPECT_EQ((std::vector<std::string>{"login", "login"}), none.dialogs);
}

TEST(Login, RefusedWarnedAndPasswordChange) {
    struct Case {
        i32 reason;
        const char* shown;
        std::vector<std::string> dialogs;
    } cases[] = {
        {1, "6833|bob|denied", {"login"}},
        {2, "6834", {"login"}},
        {3, "6835|bob|denied", {"login"}},
        {4, "6836|bob|denied", {"new"}},  // then counted as a first login
        {999, "", {"login"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EventHandler_t record{};
        std::strcpy(record.userName, "bob");
        std::strcpy(record.password, "Old-Pw");
        FakeLogin host;
        EXPECT_EQ(0, DecideLogin(&record, "denied", c.reason, "srv", host));
        EXPECT_EQ(c.dialogs, host.dialogs);
        std::vector<std::string> shown = host.messages.Shown();
        EXPECT_EQ(c.shown, shown.empty() ? "" : shown[0]);
        for (const std::string& text : shown)
            EXPECT_EQ(std::string::npos, text.find("Pw")) << text;
    }
}

TEST(Login, CredentialsThatDoNotFitAreRefusedNeverCut) {
    EventHandler_t record{};
    FakeLogin host;
    host.connection = true;
    host.connection_user = std::string(64, 'u');  // the field holds 63
    host.connection_password = "Conn-Pw";
    host.dialog_answer = 2;
    EXPECT_EQ(1, DecideLogin(&record, "srv", 0, "srv", host));
    EXPECT_STREQ("", record.userName);  // not a cut name: the dialog asks
    EXPECT_EQ((std::vector<std::string>{"6842|srv|63"}), host.messages.Shown());

    char field[8];
    EXPECT_TRUE(CopyCredential(field, sizeof field, "1234567"));
    EXPECT_STREQ("1234567", field);
    EXPECT_FALSE(CopyCredential(field, sizeof field, "12345678"));
    EXPECT_STREQ("", field);

    EXPECT_TRUE(NewPasswordsAgree("Secret", "Secret"));
    EXPECT_FALSE(NewPasswordsAgree("Secret", "secret"));
}
