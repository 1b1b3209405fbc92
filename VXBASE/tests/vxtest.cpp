/*
 * Gives the window tests their common ground: a strict assertion handler, an application object, a
 * window that logs its handlers, and runs in a child process. A failed assertion goes to the
 * innermost live guard, or else fails the running test. The fixture resets the process state
 * before and after its application object lives, and puts the strict handler back after each
 * reset. For endings that would take the test program down, RunChild starts this same executable
 * with a scenario name in its environment, and the ChildScenario test there looks up the
 * registered body and runs it.
 */
#include "VXBASE/tests/vxtest.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "core/runtime/error.h"
#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"

namespace vxtest {

// ---- assertions -------------------------------------------------------------------

static std::vector<ExpectAsserts*> guards;

static int FailingAssertHandler(const char* expression, const char* file, int line) {
    std::string text = std::string(expression ? expression : "") + " (" + (file ? file : "?") +
                       ":" + std::to_string(line) + ")";
    if (!guards.empty()) {
        // Stores the bare expression without file and line, so Saw can compare it exactly, as with
        // "! timerid && hwnd".
        guards.back()->texts_.push_back(expression ? expression : "");
        return 0;
    }
    ADD_FAILURE() << "assertion failed where the program would end: " << text;
    return 0;
}

ExpectAsserts::ExpectAsserts() {
    // Guards nest: the latest one built takes the failures until it is destroyed, then the one
    // before it takes over.
    guards.push_back(this);
}
ExpectAsserts::~ExpectAsserts() {
    // Removes this guard by address, so the list holds no dangling pointer even if guards end out
    // of order.
    guards.erase(std::find(guards.begin(), guards.end(), this));
}

bool ExpectAsserts::Saw(const std::string& text) const {
    return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
}

namespace {
// Installs the failing handler for every test (the child scenarios put the
// core's own handler back).
class AssertEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { NativeSetAssertHandler(FailingAssertHandler); }
};
// The initializer runs before main, so the environment is registered before the tests start;
// googletest takes ownership of the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AssertEnvironment);
}  // namespace

// ---- the language library and messages ----------------------------------------------

std::string ExeDir() {
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    // Keeps the trailing backslash so a file name can be appended directly. Without a backslash,
    // npos + 1 wraps to 0 and the result is empty.
    return p.substr(0, p.find_last_of('\\') + 1);
}

HMODULE LanguageLibrary() {
    // Loaded once, on the first call; a failed load is remembered as null too, which
    // AppTest::SetUp checks for.
    static HMODULE module = LoadLibraryA((ExeDir() + "KVR_ENU.dll").c_str());
    return module;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A quit message is dropped, so the messages queued behind it are still dispatched.
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // Raises here a trap jump that was kept at the window procedure during the dispatch. The
        // jump leaves this loop, and later messages stay queued for the next Pump.
        TrapBoundary::RethrowPending();
    }
}

static char kCommandLine[] = "";

TestApp::TestApp(HINSTANCE previous)
    : vxApp(GetModuleHandleA(nullptr), previous, kCommandLine, SW_SHOWNORMAL) {
    SetResHandle(LanguageLibrary());
}

// ---- the recording window -----------------------------------------------------------

int RecWindow::Rec(const std::string& name, const std::string& detail) {
    log.push_back(detail.empty() ? name : name + ":" + detail);
    // The lookup uses the name without the detail: with "Resize" in handle, a call logged as
    // "Resize:300x200" returns answer.
    return handle.count(name) ? answer : 0;
}

bool RecWindow::Saw(const std::string& entry) const {
    return Count(entry) > 0;
}

int RecWindow::Count(const std::string& entry) const {
    // Compares whole entries, so "KeyDown" does not match "KeyDown:112".
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

vxResult RecWindow::Dispatch(vxEvent& e) {
    // The hook runs before the base class dispatches, so a jump raised in it keeps the handler
    // from being reached.
    if (on_message)
        on_message(e);
    return vxTopWindow::Dispatch(e);
}

LRESULT RecWindow::DefMsgProc(vxEvent& e) {
    // WM_SYSCOMMAND in stub_default, for example, logs "DefMsgProc:274" and goes no further.
    if (stub_default.count(e.message)) {
        log.push_back("DefMsgProc:" + std::to_string(e.message));
        return 0;
    }
    return vxTopWindow::DefMsgProc(e);
}

int RecWindow::WinClose(vxEvent& e) {
    if (Rec("WinClose"))
        return answer;
    return vxTopWindow::WinClose(e);
}

int RecWindow::Resize(vxResizeEvent& e) {
    return Rec("Resize",
               std::to_string(e.GetNewSize().width) + "x" + std::to_string(e.GetNewSize().height));
}

int RecWindow::DestroyWindow(vxDestroyWindowEvent& e) {
    // The result of Rec is ignored: the base class must still carry out the deletion, whatever
    // handle contains.
    Rec("DestroyWindow", std::to_string(e.GetWindowType()));
    return vxTopWindow::DestroyWindow(e);
}

int RecWindow::GetMinSize(prDimension& d) {
    if (!Rec("GetMinSize"))
        return 0;
    d = prDimension(123, 45);
    return 1;
}

// ---- child processes ------------------------------------------------------------------

static std::map<std::string, std::function<void()>>& Scenarios() {
    // Built on first use, so scenarios can be registered from static initializers in any source
    // file.
    static std::map<std::string, std::function<void()>> scenarios;
    return scenarios;
}

void RegisterChildScenario(const std::string& name, std::function<void()> body) {
    Scenarios()[name] = std::move(body);
}

ChildResult RunChild(const std::string& scenario) {
    ChildResult result;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
        return result;
    // The child should inherit the write end alone; the read end stays with the parent.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    char path[MAX_PATH * 4];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string command = std::string("\"") + path + "\" --gtest_filter=ChildScenario.Run";
    // The child gets a copy of this environment, so the name must be set before it starts. It is
    // cleared afterwards so that ChildScenario still skips in this process.
    SetEnvironmentVariableA("VXBASE_CHILD_SCENARIO", scenario.c_str());
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // CreateProcess takes a writable command line, hence the copy with its own terminating zero.
    std::vector<char> cmd(command.begin(), command.end());
    cmd.push_back(0);
    BOOL started =
        CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("VXBASE_CHILD_SCENARIO", nullptr);
    // The child has its own copy; with this one closed, the parent does not keep the pipe open for
    // writing.
    CloseHandle(writeEnd);
    if (started) {
        // Read while the child runs, but never wait on a hung child for ever: a
        // scenario gets two minutes, then the child is ended and the test fails
        // on its exit code.
        const ULONGLONG giveUp = GetTickCount64() + 120000;
        char buffer[4096];
        for (;;) {
            DWORD waiting = 0, n = 0;
            // Peeks first because ReadFile on an empty pipe would block and the deadline below
            // would not be reached.
            if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
                if (!ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) || n == 0)
                    break;
                result.output.append(buffer, n);
                continue;
            }
            // The 20 ms wait also paces the polling while the child is silent.
            if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) {
                // Gone: take what it left in the pipe.
                while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr) &&
                       waiting > 0 && ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) &&
                       n > 0)
                    result.output.append(buffer, n);
                break;
            }
            if (GetTickCount64() > giveUp) {
                TerminateProcess(pi.hProcess, 998);
                // Termination is asynchronous; without this wait the exit code read below could
                // still be STILL_ACTIVE instead of 998.
                WaitForSingleObject(pi.hProcess, 10000);
                result.output += "\n[the child scenario did not end within two minutes]\n";
                break;
            }
        }
        GetExitCodeProcess(pi.hProcess, &result.exit_code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(readEnd);
    return result;
}

// ---- fixture ----------------------------------------------------------------------------

namespace {
// The whole process back as loaded, with the tests' assertion handler again
// (the reset puts the core's own back).
void ResetForTest() {
    ResetProcessStateForTests();
    NativeSetAssertHandler(FailingAssertHandler);
}
}  // namespace

void AppTest::SetUp() {
    ASSERT_NE(nullptr, LanguageLibrary()) << "KVR_ENU.dll must lie beside the tests";
    ResetForTest();
    app = new TestApp();
    ASSERT_NE(nullptr, app);
}

void AppTest::TearDown() {
    delete app;
    app = nullptr;
    // Delivers what the test left in the thread's queue, so that the next test does not receive
    // it.
    Pump();
    ResetForTest();
}

}  // namespace vxtest

// The child side of RunChild: runs the named scenario with the core's own
// assertion handler and reaper, as the program would.
TEST(ChildScenario, Run) {
    const char* name = std::getenv("VXBASE_CHILD_SCENARIO");
    if (!name)
        GTEST_SKIP() << "runs only as a child process";
    auto& scenarios = vxtest::Scenarios();
    auto it = scenarios.find(name);
    ASSERT_NE(it, scenarios.end()) << name;
    ErrorResetForTests();
    InitCoreDLL(vxtest::LanguageLibrary());
    it->second();
    std::fputs("scenario returned\n", stdout);
    // _Exit skips destructors and exit handlers and need not flush streams, so the line is flushed
    // first. That line with exit code 0 shows that the scenario came back instead of ending the
    // process.
    std::fflush(stdout);
    std::_Exit(0);
}
