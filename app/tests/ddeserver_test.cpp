// The program's DDE service, driven by a DDEML client instance of the
// test: the topic, one conversation at a time, the execute commands posted
// on the command bus, and what is not processed.
#include <windows.h>
// clang-format off
#include <ddeml.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ddeserver.h"
#include "app/msgbox.h"
#include "app/tests/mainwinfixture.h"

using namespace apptest;

namespace ddeserver_test {

HDDEDATA CALLBACK ClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    return nullptr;
}

class DdeServerTest : public MainWindowTest {
  protected:
    DdeServerTest() : MainWindowTest("ddeserver") {}

    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_EQ(DMLERR_NO_ERROR,
                  ::DdeInitializeA(&client_, ClientCallback, APPCMD_CLIENTONLY, 0));
    }
    void TearDown() override {
        if (client_)
            ::DdeUninitialize(client_);
        MainWindowTest::TearDown();
    }

    HCONV Connect(const char* topic) {
        HSZ service = ::DdeCreateStringHandleA(client_, "LORVANEX", CP_WINANSI);
        HSZ name = ::DdeCreateStringHandleA(client_, topic, CP_WINANSI);
        HCONV conversation = ::DdeConnect(client_, service, name, nullptr);
        ::DdeFreeStringHandle(client_, service);
        ::DdeFreeStringHandle(client_, name);
        return conversation;
    }
    // Whether the server acknowledged the command.
    bool Execute(HCONV conversation, const std::string& command) {
        DWORD result = 0;
        HDDEDATA answer =
            ::DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(command.c_str())),
                                   static_cast<DWORD>(command.size() + 1), conversation, nullptr,
                                   CF_TEXT, XTYP_EXECUTE, 5000, &result);
        return answer && (result & DDE_FACK);
    }

    DWORD client_ = 0;
};

TEST_F(DdeServerTest, TheProgramsTopicIsAcceptedOneConversationAtATime) {
    ASSERT_NE(nullptr, app_->GetDdeServer());
    EXPECT_EQ(nullptr, Connect("OTHER"));
    HCONV first = Connect("lorvanex");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, Connect("LORVANEX")) << "a second client while the first is connected";
    ::DdeDisconnect(first);
    Pump();
    HCONV again = Connect("LORVANEX");
    EXPECT_NE(nullptr, again);
    if (again)
        ::DdeDisconnect(again);
}

// SEARCH posts the search screen, the return to it and the run of its
// statement, to run after the answer; malformed, unknown and overlong
// commands are not processed and post nothing.
TEST_F(DdeServerTest, SearchCommandsArePostedAndOthersAreNotProcessed) {
    HCONV conversation = Connect("LORVANEX");
    ASSERT_NE(nullptr, conversation);
    EXPECT_TRUE(Execute(conversation, "SEARCH[heart and lung]"));
    ASSERT_EQ(3u, Bus().PostedCount());
    std::string statement;
    Bus().Register(75, &statement, [](void* r, uiCommand& e) -> intptr_t {
        *static_cast<std::string*>(r) = e.TextAt(1) ? e.TextAt(1) : "";
        return 1;
    });
    Bus().DrainPosted();
    EXPECT_EQ("heart and lung", statement);

    for (const std::string& refused :
         {std::string("[SEARCH aids]"), std::string("RUN[calc.exe]"),
          "SEARCH[" + std::string(251, 'a') + "]", std::string("SEARCH[\x01\x02\xff]")})
        EXPECT_FALSE(Execute(conversation, refused)) << refused.substr(0, 20);
    std::string bytes;
    for (int i = 1; i < 256; ++i)
        bytes += static_cast<char>(i);
    EXPECT_FALSE(Execute(conversation, bytes));
    EXPECT_EQ(0u, Bus().PostedCount());
    EXPECT_TRUE(Execute(conversation, "search [" + std::string(250, 'a') + "]"));
    EXPECT_EQ(3u, Bus().PostedCount());
    ::DdeDisconnect(conversation);
    Bus().UnregisterAll(&statement);
}

std::vector<std::string> shown_messages;
int RecordMessage(int, unsigned, int number, const char* text, const char*) {
    shown_messages.push_back(std::to_string(number) + ":" + (text ? text : ""));
    return IDOK;
}

// A web link's target from record text reaches the browser only as a web
// address: programs, files, shares and other protocols get the program's
// refusal and start nothing.
TEST_F(DdeServerTest, WebLinksThatAreNoWebAddressesAreRefused) {
    shown_messages.clear();
    uiMessageBoxUseForTests(RecordMessage);
    for (const char* target : {"C:\\windows\\system32\\notepad.exe", "file:///etc/passwd",
                               "\\\\host\\share\\x.exe", "javascript:alert(1)", "http://"}) {
        EXPECT_EQ(0, OpenWebLink(target)) << target;
        ASSERT_FALSE(shown_messages.empty()) << target;
        EXPECT_EQ("5504", shown_messages.back().substr(0, 4)) << target;
        EXPECT_NE(std::string::npos, shown_messages.back().find(target)) << shown_messages.back();
    }
    EXPECT_EQ(5u, shown_messages.size());
    uiMessageBoxUseForTests(nullptr);
}

}  // namespace ddeserver_test
