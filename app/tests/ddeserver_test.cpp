// The program's DDE service, driven by a DDEML client instance of the
// test: the topic, one conversation at a time, the execute commands posted
// on the command bus, and what is not processed.
#include <windows.h>
// clang-format off
#include <ddeml.h>
// clang-format on

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/frame/ddeserver.h"
#include "app/frame/msgbox.h"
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
    Bus().Register(cmd::RunSearchText, &statement, [](void* r, uiCommand& e) -> intptr_t {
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

// The browser named by the settings is the tests' fake one, serving its DDE
// topic under a name of this test process's own.
std::string FakeBrowserService() {
    return "KVFAKEBROWSER" + std::to_string(::GetCurrentProcessId());
}

class BrowserHandOffTest : public MainWindowTest {
  protected:
    BrowserHandOffTest() : MainWindowTest("browserhandoff") {}
    std::string MoreSettings() const override {
        return BrowserSettings(ExeDir() + "fakebrowser.exe");
    }
    static std::string BrowserSettings(const std::string& program) {
        return "[BROWSER]\nUSE_DDE=1\nBROWSER_PATH=" + program +
               "\nBROWSER_DDE_SERVNAME=" + FakeBrowserService() + "\n";
    }
    void SetUp() override {
        MainWindowTest::SetUp();
        log_ = dir_ + "browser.log";
        ::SetEnvironmentVariableA("KV_FAKEBROWSER_LOG", log_.c_str());
        ::SetEnvironmentVariableA("KV_FAKEBROWSER_SERVICE", FakeBrowserService().c_str());
        shown_messages.clear();
        uiMessageBoxUseForTests(RecordMessage);
    }
    void TearDown() override {
        uiMessageBoxUseForTests(nullptr);
        ::SetEnvironmentVariableA("KV_FAKEBROWSER_LOG", nullptr);
        ::SetEnvironmentVariableA("KV_FAKEBROWSER_SERVICE", nullptr);
        MainWindowTest::TearDown();
    }
    std::string log_;
};

// No browser serves the topic at first: the browser is started by its own
// path alone (nothing of the address on its command line) and takes the
// address by DDE once it serves. A browser that cannot be started is told.
TEST_F(BrowserHandOffTest, TheBrowserIsStartedAndTakesTheAddressByDde) {
    EXPECT_EQ(1, OpenWebLink("http://example.org/a?b=1"));
    EXPECT_TRUE(shown_messages.empty()) << shown_messages.front();
    const std::string log = ReadFileText(log_);
    const std::size_t start = log.find("start ");
    ASSERT_NE(std::string::npos, start) << log;
    std::string startLine = log.substr(start, log.find('\n', start) - start);
    for (char& c : startLine)
        c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(std::string::npos, startLine.find("fakebrowser.exe\"")) << startLine;
    EXPECT_EQ(std::string::npos, startLine.find("example.org")) << startLine;
    EXPECT_NE(std::string::npos, log.find("open http://example.org/a?b=1\n")) << log;

    WriteFileText(dir_ + "LORVANEX.INI", "[GENERAL]\nVERSION=2\nSTART_BUTTON=0\n" +
                                             BrowserSettings(dir_ + "nobrowser.exe"));
    EXPECT_EQ(0, OpenWebLink("http://example.org/a?b=1"));
    ASSERT_FALSE(shown_messages.empty());
    EXPECT_EQ("5501", shown_messages.back().substr(0, 4));
}

// A default value of a key of HKEY_CLASSES_ROOT set for the test and put
// back (or removed again) at its end.
class ClassesValue {
  public:
    explicit ClassesValue(const char* key) : key_(key) {
        char text[1025] = "";
        LONG size = sizeof text - 1;
        had_ = ::RegQueryValueA(HKEY_CLASSES_ROOT, key, text, &size) == ERROR_SUCCESS;
        old_ = text;
    }
    ~ClassesValue() {
        if (had_)
            Set(old_);
        else
            Remove();
    }
    ClassesValue(const ClassesValue&) = delete;
    ClassesValue& operator=(const ClassesValue&) = delete;
    bool Set(const std::string& value) {
        return ::RegSetValueA(HKEY_CLASSES_ROOT, key_, REG_SZ, value.c_str(),
                              static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
    }
    void Remove() { ::RegDeleteKeyA(HKEY_CLASSES_ROOT, key_); }

  private:
    const char* key_;
    bool had_ = false;
    std::string old_;
};

class ShellBrowserTest : public BrowserHandOffTest {
  protected:
    std::string MoreSettings() const override { return ""; }
};

// Waits (running the messages) until the file holds the text; false after
// 20 seconds.
bool FileGetsText(const std::string& path, const std::string& text) {
    const ULONGLONG until = ::GetTickCount64() + 20000;
    while (ReadFileText(path).find(text) == std::string::npos) {
        if (::GetTickCount64() > until)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
    }
    return true;
}

// Without the DDE way the shell opens the address with the browser the
// system names for http; with the DDE way asked for, a browser named
// without its DDE service is no browser to use: the program says so.
TEST_F(ShellBrowserTest, TheShellHandsTheAddressToTheRegisteredBrowser) {
    ClassesValue command("http\\shell\\open\\command");
    ClassesValue application("http\\shell\\open\\ddeexec\\Application");
    ASSERT_TRUE(command.Set("\"" + ExeDir() + "fakebrowser.exe\" \"%1\""));
    application.Remove();
    EXPECT_EQ(1, OpenWebLink("http://example.org/a?b=1"));
    EXPECT_TRUE(FileGetsText(log_, "http://example.org/a?b=1")) << ReadFileText(log_);
    EXPECT_TRUE(shown_messages.empty()) << shown_messages.front();

    WriteFileText(dir_ + "LORVANEX.INI",
                  "[GENERAL]\nVERSION=2\nSTART_BUTTON=0\n[BROWSER]\nUSE_DDE=1\n");
    EXPECT_EQ(0, OpenWebLink("http://example.org/a?b=1"));
    ASSERT_FALSE(shown_messages.empty());
    EXPECT_EQ("5503", shown_messages.back().substr(0, 4));
}
}  // namespace ddeserver_test
