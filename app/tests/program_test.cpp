// The program itself, started as a child process the way a user starts it:
// the single-instance rules, a start without a language library, and a
// whole start and shut-down. The boxes the child shows are read and answered
// as a user would.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXTOP.h"
#include "app/tests/apptest.h"
#include "resources/app_res.h"
#include "resources/frame_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace {

struct ShownBox {
    std::string caption;
    std::string text;
    std::string number;  // the message number control of the program's own dialogs
};

struct ChildRun {
    bool started = false;
    bool finished = false;
    DWORD exit_code = 0;
    std::string output;
    std::vector<ShownBox> boxes;
    bool closed = false;  // the main window was asked to close
    std::string frame_caption;
    bool frame_shot = false;  // its picture was taken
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
    HWND frame = nullptr;  // the program's main window, when it shows
};

BOOL CALLBACK FindChildBoxes(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    char cls[32] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    if (process == search->process && ::IsWindowVisible(window) && std::string(cls) == "#32770")
        search->found.push_back(window);
    if (process == search->process && ::IsWindowVisible(window) &&
        std::string(cls) == "vxTopWindow")
        search->frame = window;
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
// answered with OK, one poll after it was seen (so that it has painted;
// the first is kept as a picture when shot names a file). Our own windows
// keep answering meanwhile (the child brings them forward).
// With quit set, the main window is closed (as by its close box) once the
// start-up dialog was answered and no box is up; the quit question is then
// answered as the rest.
// frameShot names a picture of the main window taken with the first box up.
ChildRun RunProgram(const std::string& exe, const std::string& shot = "", bool quit = false,
                    const std::string& frameShot = "") {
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
        if (search.frame)
            run.frame_caption = WindowText(search.frame);
        // Closed once the start-up dialog was seen and has gone.
        bool startupSeen = false;
        for (const ShownBox& b : run.boxes)
            startupSeen = startupSeen || b.caption.empty();
        if (quit && search.frame && search.found.empty() && startupSeen && !run.closed) {
            run.closed = true;
            ::PostMessageA(search.frame, WM_CLOSE, 0, 0);
        }
        for (HWND box : search.found) {
            if (!answered.count(box)) {
                answered[box] = false;
                ShownBox shown{WindowText(box), "", ""};
                HWND number = ::GetDlgItem(box, 5810);
                if (number)
                    shown.number = WindowText(number);
                else
                    ::EnumChildWindows(box, CollectStaticText,
                                       reinterpret_cast<LPARAM>(&shown.text));
                if (HWND text = ::GetDlgItem(box, 5777))
                    shown.text = WindowText(text);
                run.boxes.push_back(shown);
                continue;
            }
            if (!answered[box] && !shot.empty() && run.boxes.size() == 1)
                SaveWindowPicture(box, shot);
            if (!answered[box] && !frameShot.empty() && search.frame && !run.frame_shot) {
                run.frame_shot = true;
                ::RedrawWindow(search.frame, nullptr, nullptr,
                               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
                SaveWindowPicture(search.frame, frameShot);
            }
            answered[box] = true;
            ::PostMessageA(box, WM_COMMAND, IDOK,
                           reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
        }
        if (::GetTickCount64() > giveUp) {
            ::TerminateProcess(process.hProcess, 999);
            ::WaitForSingleObject(process.hProcess, 10000);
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

// The program and the libraries beside it copied into a directory of its
// own (the language library only when asked for); answers the program.
std::string CopyProgram(const std::string& dir, bool withLanguage) {
    for (const auto& entry : std::filesystem::directory_iterator(ExeDir())) {
        std::string name = entry.path().filename().string();
        bool language = name.rfind("KVR_", 0) == 0;
        if ((entry.path().extension() == ".dll" && (withLanguage || !language)) ||
            name == "Lorvanex.exe")
            ::CopyFileA(entry.path().string().c_str(), (dir + name).c_str(), FALSE);
    }
    return dir + "Lorvanex.exe";
}

// The MINI database for the program copied into dir: its volume under
// VOLS, the core's resource file in the override directory; answers the
// settings section that lists the volume.
std::string GiveMini(const std::string& dir) {
    std::filesystem::create_directories(dir + "OVERRIDE");
    volbuild::WriteFile(dir + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
    volbuild::BuildMini(dir + "VOLS\\MINI1", volbuild::MiniOptions{});
    return "[CORE]\r\nDRIVES=" + dir + "VOLS\\*\r\n";
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
    ChildRun run = RunProgram(CopyProgram(dir, false));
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

// The main window opens with the start-up dialog, which waits for its
// button (START_BUTTON is 1 by default) while the one database of the
// drives opens; closing the window asks the quit question, and Yes ends the
// program with 0. A picture of the main window with the start-up dialog is
// kept (MAIN_SHOT names the file).
TEST_F(ProgramTest, AWholeStartAndShutDown) {
    const char* target = std::getenv("MAIN_SHOT");
    std::string shot = target && *target ? target : ExeDir() + "main_window.bmp";
    ::DeleteFileA(shot.c_str());
    std::string dir = TempDir("whole");
    std::string exe = CopyProgram(dir, true);
    WriteFileText(dir + "LORVANEX.INI", "[GENERAL]\r\nVERSION=2\r\n" + GiveMini(dir));
    ChildRun run = RunProgram(exe, "", true, shot);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code) << run.output;
    ASSERT_EQ(2u, run.boxes.size());
    EXPECT_EQ("", run.boxes[0].caption);  // the start-up dialog
    EXPECT_EQ(LibraryString(IDS_FRAME_NAME) + " " + LibraryString(IDS_FRAME_VERSION) + " - MINI",
              run.frame_caption);
    EXPECT_EQ("Lorvanex", run.boxes[1].caption);  // the quit question
    EXPECT_NE(std::string::npos, run.boxes[1].text.find("leave Lorvanex")) << run.boxes[1].text;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// The settings file beside the program is read with its checks: each
// warning is the program's message dialog with its number, the program ends
// as before, the objects go in order, and no password reaches a box, the
// debug output or the file.
TEST_F(ProgramTest, SettingsWarningsOfTheRealProgram) {
    std::string dir = TempDir("settings");
    std::string exe = CopyProgram(dir, true);
    const std::string ini =
        "[GENERAL]\r\nPHRASE_LIMIT=0\r\nDEBUG=1\r\n[PRINT]\r\nMARGINS=10,10\r\n"
        "[NEB]\r\nPASSWORD.alpha=Secret-NEB-7\r\n[SERVER]\r\nPASSWORD=Secret-SRV-7\r\n" +
        GiveMini(dir);
    WriteFileText(dir + "LORVANEX.INI", ini);
    ChildRun run = RunProgram(exe, "", true);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code) << run.output;
    ASSERT_EQ(6u, run.boxes.size());
    EXPECT_EQ("1558", run.boxes[0].number);  // 5464: no VERSION
    EXPECT_EQ("1534", run.boxes[1].number);  // 5428: PHRASE_LIMIT
    EXPECT_EQ("155d", run.boxes[2].number);  // 5469: a password without user name
    EXPECT_EQ("1535", run.boxes[3].number);  // 5429: MARGINS
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, lstrcmpiA((dir + "LORVANEX.INI").c_str(), run.boxes[i].caption.c_str()))
            << run.boxes[i].caption;
    const std::string& range = run.boxes[1].text;
    for (const char* part : {"GENERAL", "PHRASE_LIMIT", "\"0\"", " 1 ", "9999"})
        EXPECT_NE(std::string::npos, range.find(part)) << part << " in " << range;
    EXPECT_NE(std::string::npos, run.boxes[3].text.find("10,10,10,10"));
    EXPECT_EQ("", run.boxes[4].caption);  // the start-up dialog, then the quit question

    std::string trace = ReadFileText(dir + "kvdbg$$$.out");
    const char* order[] = {"Lorvanex ends: memory reserve", "Lorvanex ends: main window",
                           "Lorvanex ends: search history", "Lorvanex ends: command bus",
                           "Lorvanex ends: settings",       "Lorvanex ends: database list",
                           "Lorvanex ends: DDE server"};
    std::size_t at = 0;
    for (const char* line : order) {
        std::size_t found = trace.find(line, at);
        ASSERT_NE(std::string::npos, found) << line << " in\n" << trace;
        at = found + 1;
    }
    for (const ShownBox& box : run.boxes)
        EXPECT_EQ(std::string::npos, box.text.find("Secret")) << box.text;
    EXPECT_EQ(std::string::npos, trace.find("Secret"));
    EXPECT_EQ(std::string::npos, run.output.find("Secret"));
    EXPECT_EQ(ini, ReadFileText(dir + "LORVANEX.INI"));
}

// Kept as a build artifact: SETTINGS_SHOT names the picture of the first
// settings warning (by default it lands beside the tests).
TEST_F(ProgramTest, ScreenshotOfASettingsWarning) {
    std::string dir = TempDir("shot");
    std::string exe = CopyProgram(dir, true);
    WriteFileText(dir + "LORVANEX.INI",
                  "[GENERAL]\r\nVERSION=2\r\nPHRASE_LIMIT=0\r\n" + GiveMini(dir));
    const char* target = std::getenv("SETTINGS_SHOT");
    std::string shot = target && *target ? target : ExeDir() + "settings_warning.bmp";
    ::DeleteFileA(shot.c_str());
    ChildRun run = RunProgram(exe, shot, true);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(3u, run.boxes.size());
    EXPECT_EQ("1534", run.boxes[0].number);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
