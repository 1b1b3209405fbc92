// The program itself, started as a child process the way a user starts it:
// the single-instance rules, a start without a language library, and a
// whole start and shut-down. The boxes the child shows are read and answered
// as a user would.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXTOP.h"
#include "app/tests/apptest.h"
#include "resources/app_res.h"

using namespace apptest;

namespace {

struct ShownBox {
    std::string caption;
    std::string text;
};

struct ChildRun {
    bool started = false;
    bool finished = false;
    DWORD exit_code = 0;
    std::string output;
    std::vector<ShownBox> boxes;
};

std::string WindowText(HWND window) {
    char text[1024] = "";
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
    char cls[32] = "";
    ::GetClassNameA(child, cls, sizeof cls);
    std::string text = WindowText(child);
    if (lstrcmpiA(cls, "Static") == 0 && !text.empty())
        *reinterpret_cast<std::string*>(param) += text;
    return TRUE;
}

struct BoxSearch {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK FindChildBoxes(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    char cls[32] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    if (process == search->process && ::IsWindowVisible(window) && std::string(cls) == "#32770")
        search->found.push_back(window);
    return TRUE;
}

void Drain(HANDLE pipe, std::string& output) {
    DWORD waiting = 0;
    while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
        char buffer[512];
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0)
            return;
        output.append(buffer, got);
    }
}

// Runs the program in its directory; every box it shows is read and
// answered with OK. Our own windows keep answering meanwhile (the child
// brings them forward).
ChildRun RunProgram(const std::string& exe) {
    ChildRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return run;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + exe + "\"";
    std::string directory = exe.substr(0, exe.find_last_of('\\') + 1);
    run.started = ::CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, directory.c_str(), &startup, &process) != 0;
    ::CloseHandle(writeEnd);
    if (!run.started) {
        ::CloseHandle(readEnd);
        return run;
    }
    std::map<HWND, bool> answered;
    // A generous bound for a hung child, so that the suite still ends.
    const ULONGLONG giveUp = ::GetTickCount64() + 180000;
    for (;;) {
        DWORD woke = ::MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            run.finished = true;
            break;
        }
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        Drain(readEnd, run.output);
        BoxSearch search{process.dwProcessId, {}};
        ::EnumWindows(FindChildBoxes, reinterpret_cast<LPARAM>(&search));
        for (HWND box : search.found) {
            if (!answered[box]) {
                answered[box] = true;
                ShownBox shown{WindowText(box), ""};
                ::EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&shown.text));
                run.boxes.push_back(shown);
            }
            ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        if (::GetTickCount64() > giveUp) {
            ::TerminateProcess(process.hProcess, 999);
            ::WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    for (;;) {
        char buffer[512];
        DWORD got = 0;
        if (!::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0)
            break;
        run.output.append(buffer, got);
    }
    ::GetExitCodeProcess(process.hProcess, &run.exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(readEnd);
    return run;
}

std::string ProgramPath() {
    return ExeDir() + "Lorvanex.exe";
}

// Text as a box shows it may have its line ends changed: compare words.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ')
            out += c;
    return out;
}

class ProgramTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(ProgramPath()));
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
    }
};

// An application object that only owns the test's frame.
class HostApp : public vxApp {
  public:
    HostApp() : vxApp(::GetModuleHandleA(nullptr), nullptr, nullptr, SW_HIDE) {
        SetResHandle(LanguageLibrary());
    }
    vxTopWindow* MakeMainWindow() override { return nullptr; }
};

TEST_F(ProgramTest, ASecondStartOnlyBringsTheRunningOneForward) {
    HostApp host;
    auto* frame = new vxTopWindow(&host, nullptr);
    ASSERT_TRUE(frame->Create());
    ChildRun run = RunProgram(ProgramPath());
    delete frame;
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0].text;
    EXPECT_EQ("", run.output);
}

TEST_F(ProgramTest, AnotherProgramsMainWindowStopsTheStart) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = ::DefWindowProcA;
    cls.hInstance = ::GetModuleHandleA(nullptr);
    cls.lpszClassName = "rcMainWindow";
    ::RegisterClassA(&cls);
    HWND other = ::CreateWindowA("rcMainWindow", "other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, cls.hInstance, nullptr);
    ASSERT_NE(nullptr, other);
    ChildRun run = RunProgram(ProgramPath());
    ::DestroyWindow(other);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code);
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ(LibraryString(IDS_APP_CAPTION), run.boxes[0].caption);
    EXPECT_EQ(Squeezed(LibraryString(IDS_APP_OTHER_PROGRAM)), Squeezed(run.boxes[0].text));
}

TEST_F(ProgramTest, AStartWithoutALanguageLibraryEndsWithItsReason) {
    // The program with its libraries but no KVR_*.DLL beside it.
    std::string dir = TempDir("nolibrary");
    ASSERT_TRUE(::CopyFileA(ProgramPath().c_str(), (dir + "Lorvanex.exe").c_str(), FALSE));
    for (const auto& entry : std::filesystem::directory_iterator(ExeDir())) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".dll" && name.rfind("KVR_", 0) != 0)
            ::CopyFileA(entry.path().string().c_str(), (dir + name).c_str(), FALSE);
    }
    ChildRun run = RunProgram(dir + "Lorvanex.exe");
    ASSERT_TRUE(run.finished);
    const std::string reason =
        "Failed to find Lorvanex language resource DLL.\nPlease re-install Lorvanex";
    EXPECT_NE(0u, run.exit_code);
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ("Lorvanex Fatal Error - Get Help!", run.boxes[0].caption);
    EXPECT_EQ(Squeezed(reason), Squeezed(run.boxes[0].text));
    EXPECT_NE(std::string::npos, run.output.find("Failed to find Lorvanex language resource DLL."))
        << run.output;
}

TEST_F(ProgramTest, AWholeStartAndShutDown) {
    ChildRun run = RunProgram(ProgramPath());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code) << run.output;
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ(LibraryString(IDS_APP_CAPTION), run.boxes[0].caption);
    EXPECT_EQ(Squeezed(LibraryString(IDS_APP_NO_MAIN_WINDOW)), Squeezed(run.boxes[0].text));
}

}  // namespace
