// The program itself, started as a child process the way a user starts it:
// the single-instance rules, a start without a language library, and a
// whole start and shut-down. The boxes the child shows are read and answered
// as a user would.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXTOP.h"
#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/app_res.h"
#include "resources/frame_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace program_test {

// Runs the program in its directory; every box it shows is answered with
// OK, one poll after it was seen (so that it has painted; the first is kept
// as a picture when shot names a file). With quit set, the main window is
// closed (as by its close box) once the start-up dialog was answered and no
// box is up; the quit question is then answered as the rest. frameShot
// names a picture of the main window taken with the first box up.
ChildResult RunProgram(const std::string& exe, const std::string& shot = "", bool quit = false,
                       const std::string& frameShot = "") {
    ChildOptions options;
    options.exe = exe;
    options.capture_output = true;
    bool startupSeen = false, frameTaken = false;
    std::size_t seen = 0;
    options.answer = [&](const ChildDialog& d) {
        startupSeen = startupSeen || d.caption.empty();
        if (seen++ == 0 && !shot.empty())
            SaveWindowPicture(d.window, shot);
        if (!frameShot.empty() && d.frame && !frameTaken) {
            frameTaken = true;
            ::RedrawWindow(d.frame, nullptr, nullptr,
                           RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
            SaveWindowPicture(d.frame, frameShot);
        }
        PressButton(d.window, IDOK);
    };
    // Closed once the database is open: the caption names it then (a close
    // posted while the open still runs would race it).
    if (quit)
        options.close_when = [&startupSeen](const std::string& caption) {
            return startupSeen && caption.find(" - ") != std::string::npos;
        };
    return RunChild(options);
}

std::string ProgramPath() {
    return ExeDir() + "Lorvanex.exe";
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

TEST_F(ProgramTest, ASecondStartOnlyBringsTheRunningOneForward) {
    HostApp host;
    auto* frame = new vxTopWindow(&host, nullptr);
    ASSERT_TRUE(frame->Create());
    ChildResult run = RunProgram(ProgramPath());
    delete frame;
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_TRUE(run.dialogs.empty()) << run.dialogs[0].text;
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
    ChildResult run = RunProgram(ProgramPath());
    ::DestroyWindow(other);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code);
    ASSERT_EQ(1u, run.dialogs.size());
    EXPECT_EQ(LibraryString(IDS_APP_CAPTION), run.dialogs[0].caption);
    EXPECT_EQ(Squeezed(LibraryString(IDS_APP_OTHER_PROGRAM)), Squeezed(run.dialogs[0].text));
}

TEST_F(ProgramTest, AStartWithoutALanguageLibraryEndsWithItsReason) {
    // The program with its libraries but no KVR_*.DLL beside it.
    std::string dir = TempDir("nolibrary");
    ChildResult run = RunProgram(CopyProgramTo(dir, false));
    ASSERT_TRUE(run.finished);
    const std::string reason =
        "Failed to find Lorvanex language resource DLL.\nPlease re-install Lorvanex";
    EXPECT_NE(0u, run.exit_code);
    ASSERT_EQ(1u, run.dialogs.size());
    EXPECT_EQ("Lorvanex Fatal Error - Get Help!", run.dialogs[0].caption);
    EXPECT_EQ(Squeezed(reason), Squeezed(run.dialogs[0].text));
    EXPECT_NE(std::string::npos, run.output.find("Failed to find Lorvanex language resource DLL."))
        << run.output;
}

// The main window opens with the start-up dialog, which waits for its
// button (START_BUTTON is 1 by default) while the one database of the
// drives opens; closing the window asks the quit question, and Yes ends the
// program with 0. A picture of the main window with the start-up dialog is
// kept (MAIN_SHOT names the file).
TEST_F(ProgramTest, AWholeStartAndShutDown) {
    std::string shot = PicturePath("MAIN_SHOT", "main_window.bmp");
    ::DeleteFileA(shot.c_str());
    std::string dir = TempDir("whole");
    std::string exe = CopyProgramTo(dir);
    WriteFileText(dir + "LORVANEX.INI", "[GENERAL]\r\nVERSION=2\r\n" + GiveMini(dir));
    ChildResult run = RunProgram(exe, "", true, shot);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code) << run.output;
    ASSERT_EQ(2u, run.dialogs.size());
    EXPECT_EQ("", run.dialogs[0].caption);  // the start-up dialog
    EXPECT_EQ(LibraryString(IDS_FRAME_NAME) + " " + LibraryString(IDS_FRAME_VERSION) + " - MINI",
              run.caption);
    EXPECT_EQ("Lorvanex", run.dialogs[1].caption);  // the quit question
    EXPECT_NE(std::string::npos, run.dialogs[1].text.find("leave Lorvanex")) << run.dialogs[1].text;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// The settings file beside the program is read with its checks: each
// warning is the program's message dialog with its number, the program ends
// as before, the objects go in order, and no password reaches a box, the
// debug output or the file.
TEST_F(ProgramTest, SettingsWarningsOfTheRealProgram) {
    std::string dir = TempDir("settings");
    std::string exe = CopyProgramTo(dir);
    const std::string ini =
        "[GENERAL]\r\nPHRASE_LIMIT=0\r\nDEBUG=1\r\n[PRINT]\r\nMARGINS=10,10\r\n"
        "[NEB]\r\nPASSWORD.alpha=Secret-NEB-7\r\n[SERVER]\r\nPASSWORD=Secret-SRV-7\r\n" +
        GiveMini(dir);
    WriteFileText(dir + "LORVANEX.INI", ini);
    ChildResult run = RunProgram(exe, "", true);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code) << run.output;
    ASSERT_EQ(6u, run.dialogs.size());
    EXPECT_EQ("1558", run.dialogs[0].number);  // 5464: no VERSION
    EXPECT_EQ("1534", run.dialogs[1].number);  // 5428: PHRASE_LIMIT
    EXPECT_EQ("155d", run.dialogs[2].number);  // 5469: a password without user name
    EXPECT_EQ("1535", run.dialogs[3].number);  // 5429: MARGINS
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, lstrcmpiA((dir + "LORVANEX.INI").c_str(), run.dialogs[i].caption.c_str()))
            << run.dialogs[i].caption;
    const std::string& range = run.dialogs[1].text;
    for (const char* part : {"GENERAL", "PHRASE_LIMIT", "\"0\"", " 1 ", "9999"})
        EXPECT_NE(std::string::npos, range.find(part)) << part << " in " << range;
    EXPECT_NE(std::string::npos, run.dialogs[3].text.find("10,10,10,10"));
    EXPECT_EQ("", run.dialogs[4].caption);  // the start-up dialog, then the quit question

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
    for (const ChildDialog& box : run.dialogs)
        EXPECT_EQ(std::string::npos, box.text.find("Secret")) << box.text;
    EXPECT_EQ(std::string::npos, trace.find("Secret"));
    EXPECT_EQ(std::string::npos, run.output.find("Secret"));
    EXPECT_EQ(ini, ReadFileText(dir + "LORVANEX.INI"));
}

// Kept as a build artifact: SETTINGS_SHOT names the picture of the first
// settings warning (by default it lands beside the tests).
TEST_F(ProgramTest, ScreenshotOfASettingsWarning) {
    std::string dir = TempDir("shot");
    std::string exe = CopyProgramTo(dir);
    WriteFileText(dir + "LORVANEX.INI",
                  "[GENERAL]\r\nVERSION=2\r\nPHRASE_LIMIT=0\r\n" + GiveMini(dir));
    std::string shot = PicturePath("SETTINGS_SHOT", "settings_warning.bmp");
    ::DeleteFileA(shot.c_str());
    ChildResult run = RunProgram(exe, shot, true);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(3u, run.dialogs.size());
    EXPECT_EQ("1534", run.dialogs[0].number);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace program_test
