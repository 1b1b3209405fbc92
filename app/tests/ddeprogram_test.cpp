// The real program driven by DDE from other processes: Lorvanex.exe opens
// MINI, the tests' DDE client (ddeclient.exe, beside the test program)
// sends it execute commands; the test process itself holds a conversation
// to see a second client refused. What a search sent by DDE found is read
// back from a download.
#include <windows.h>
// clang-format off
#include <ddeml.h>
// clang-format on

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace ddeprogram_test {

// Serves twice: the first step waits for this control, and RunSteps gets it so that no step starts
// before it shows in the main window.
constexpr int kSearchEntry = 10003;
constexpr int kHistoryList = 107;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;
// Exit codes of ddeclient.exe as the test reads them: acknowledged, no conversation made, or a
// conversation whose command was not processed.
constexpr DWORD kClientAcknowledged = 0, kClientNoConversation = 1, kClientNotProcessed = 2;
// Differs from the three codes above, so as a starting value it shows that no client answer
// arrived.
constexpr DWORD kClientDidNotEnd = 99;

// DdeInitializeA needs a callback, but the holder only connects and disconnects, so there is
// nothing to answer here.
HDDEDATA CALLBACK HolderCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    return nullptr;
}

// Runs ddeclient.exe with the arguments and answers its exit code; the
// test's messages run meanwhile (DDE's broadcasts reach its windows too).
DWORD RunClient(const std::string& topic, const std::string& command) {
    // Each argument is put in quotes without escaping, so a topic or command must not contain a
    // double quote itself.
    std::string line =
        "\"" + ExeDir() + "ddeclient.exe\" LORVANEX \"" + topic + "\" \"" + command + "\"";
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable, zero-terminated command line, hence the copy into a buffer.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    if (!::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &start, &process))
        return kClientDidNotEnd;
    // The unsigned difference of tick counts stays right even when the counter wraps during the
    // wait.
    const DWORD began = ::GetTickCount();
    DWORD code = kClientDidNotEnd;
    while (::GetTickCount() - began < 30000) {
        // Wakes when the client ends, when a message arrives, or after 100 ms, so that the 30
        // second limit is checked even when nothing happens.
        const DWORD wait =
            ::MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0) {
            ::GetExitCodeProcess(process.hProcess, &code);
            break;
        }
        // The client's connect is broadcast with sent messages, and a window of this thread that
        // did not take them would hold the client up.
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
    }
    // Still 99 here means the time ran out; the client is ended so that it cannot send its command
    // into a later part of the test.
    if (code == kClientDidNotEnd)
        ::TerminateProcess(process.hProcess, kClientDidNotEnd);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
}

class DdeProgramTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // Another open frame could answer the clients in place of the child. A failed assertion
        // here skips the test body, but TearDown still runs.
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("ddeprogram");
        exe_ = InstallProgram(dir_);
        volbuild::BuildMini(dir_ + "VOLS\\MINI1", volbuild::MiniOptions{});
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\nSEARCHES=1\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
        ASSERT_EQ(DMLERR_NO_ERROR,
                  ::DdeInitializeA(&holder_, HolderCallback, APPCMD_CLIENTONLY, 0));
    }
    void TearDown() override {
        // Zero when SetUp stopped before DDE was initialized.
        if (holder_)
            ::DdeUninitialize(holder_);
        AppTest::TearDown();
    }
    // A conversation of the test process with the program's service.
    HCONV Hold() {
        // Answers null when the program refuses the conversation; otherwise the caller must
        // disconnect it.
        HSZ service = ::DdeCreateStringHandleA(holder_, "LORVANEX", CP_WINANSI);
        HSZ topic = ::DdeCreateStringHandleA(holder_, "LORVANEX", CP_WINANSI);
        HCONV conversation = ::DdeConnect(holder_, service, topic, nullptr);
        ::DdeFreeStringHandle(holder_, service);
        ::DdeFreeStringHandle(holder_, topic);
        return conversation;
    }

    std::string dir_, exe_;
    DWORD holder_ = 0;
    std::size_t steps_done_ = 0;
};

// Topics, malformed, overlong and binary commands, one conversation at a
// time between processes, OPENDB acknowledged, and SEARCH acknowledged at
// once with its entry (HEART and LUNG: two records) made afterwards.
TEST_F(DdeProgramTest, OtherProgramsSearchThroughTheService) {
    const std::string searchFile = dir_ + "search.txt";
    // One character over the longest argument taken: 250 are accepted, 251 refused.
    const std::string longArgument(251, 'a');
    std::vector<DWORD> answers;
    DWORD whileHeld = kClientDidNotEnd, afterRelease = kClientDidNotEnd;
    int historyBefore = -1;

    std::vector<Step> steps = {
        {Settled([](HWND frame) { return Control(frame, kSearchEntry) != nullptr; }),
         [&](HWND frame) {
             HWND history = Control(frame, kHistoryList);
             // Counted before any command is sent, so the next step can tell the search's new
             // entry from older ones.
             historyBefore =
                 history ? static_cast<int>(::SendMessageA(history, LB_GETCOUNT, 0, 0)) : -1;
             answers.push_back(RunClient("OTHER", "SEARCH[heart]"));
             answers.push_back(RunClient("lorvanex", "[SEARCH aids]"));
             answers.push_back(RunClient("lorvanex", "SEARCH[" + longArgument + "]"));
             // The escapes travel as text, since a real zero byte would end the command line.
             answers.push_back(RunClient("lorvanex", "\\x01\\xff[\\x80\\x00\\x1b]"));
             answers.push_back(RunClient("lorvanex", "OPENDB[MINI]"));
             // The conversation stays open while the next client runs, which makes that client the
             // second one.
             HCONV held = Hold();
             whileHeld = RunClient("lorvanex", "OPENDB[MINI]");
             if (held)
                 ::DdeDisconnect(held);
             // The acknowledgement comes before the search has run, so the result is awaited in
             // the next step.
             afterRelease = RunClient("lorvanex", "SEARCH[heart and lung]");
         }},
        {Settled([&](HWND frame) {
             // With 0 entries before, the step becomes ready at a count of 1.
             HWND history = Control(frame, kHistoryList);
             return history && ::SendMessageA(history, LB_GETCOUNT, 0, 0) > historyBefore;
         }),
         [](HWND frame) { ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuDownload, 0), 0); }},
        {[&](HWND) { return ReadFileText(searchFile).find(" of 2") != std::string::npos; },
         [](HWND) {}},
    };
    std::vector<std::string> boxes;
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 150000;
    options.answer = [&](const ChildDialog& d) {
        if (!d.number.empty()) {
            boxes.push_back(d.number);
            PressButton(d.window, IDOK);
            return;
        }
        // The download's file dialog needs a name typed in before OK, so it is told apart from the
        // plain dialogs below.
        if (IsFileDialog(d.window)) {
            ChooseFile(d.window, searchFile);
            return;
        }
        PressButton(d.window, IDOK);
    };
    ChildResult run = RunSteps(options, steps, steps_done_, kSearchEntry);
    EXPECT_TRUE(run.finished);
    // A step that timed out also counts as done, so this only shows that the run did not end
    // early; the checks below judge the results.
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_EQ(answers,
              (std::vector<DWORD>{kClientNoConversation, kClientNotProcessed, kClientNotProcessed,
                                  kClientNotProcessed, kClientAcknowledged}));
    EXPECT_EQ(kClientNoConversation, whileHeld) << "a second conversation was accepted";
    EXPECT_EQ(kClientAcknowledged, afterRelease);
    // The last step waited for " of 2" in this file, so the download had reached it before the
    // program was closed.
    const std::string found = ReadFileText(searchFile);
    EXPECT_NE(std::string::npos, found.find("Record 2 of 2")) << found;
}

}  // namespace ddeprogram_test
