// The hotlink viewer in the real program: Lorvanex.exe on MINI with records
// whose first line is a link to the next record, shown without labels. A
// click on the first record's link opens the viewer on the record it leads
// to; two more links followed inside it, Back twice returns to the first
// record it showed, and Back is then off; the viewer's own menu downloads
// that record, not the main window's. A link to a record the database
// does not hold brings its message and closes the viewer.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace hotlinkprogram_test {

constexpr int kEntry = 10003;
constexpr int kRecordsDisplay = 10005;
constexpr int kRecordsStatus = 10015;
constexpr int kBackButton = 10010;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;
constexpr int kMenuUnmarkAll = IDM_UNMARK_ALL;

HWND Viewer() {
    return ::FindWindowA("mwHotlinkWindow", nullptr);
}

bool BackEnabled() {
    HWND back = Control(Viewer(), kBackButton);
    return back && ::IsWindowEnabled(back);
}

// A click at (x, y) of the window's client area as the mouse gives it, each
// message handled before the next goes.
void SendClick(HWND window, POINT at) {
    DWORD_PTR answer = 0;
    for (auto [message, keys] : {std::pair<UINT, WPARAM>{WM_MOUSEMOVE, 0},
                                 {WM_LBUTTONDOWN, MK_LBUTTON},
                                 {WM_LBUTTONUP, 0}})
        ::SendMessageTimeoutA(window, message, keys, MAKELPARAM(at.x, at.y), SMTO_NORMAL, 5000,
                              &answer);
}

// The same click posted: its handler may bring up a message box.
void PostClick(HWND window, POINT at) {
    for (auto [message, keys] : {std::pair<UINT, WPARAM>{WM_MOUSEMOVE, 0},
                                 {WM_LBUTTONDOWN, MK_LBUTTON},
                                 {WM_LBUTTONUP, 0}})
        ::PostMessageA(window, message, keys, MAKELPARAM(at.x, at.y));
}

// Clicks along the display's top lines (right of the marker icons, whose
// clicks mark) until one does what is awaited; the point that did it (x -1
// when none).
template <typename Done>
POINT FindLinkPoint(HWND display, Done done) {
    for (int y = 2; y < 60; y += 4)
        for (int x = 16; x < 160; x += 6) {
            SendClick(display, POINT{x, y});
            if (done())
                return POINT{x, y};
        }
    return POINT{-1, -1};
}

class HotlinkProgramTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, Viewer()) << "a viewer is left open";
        dir_ = TempDir("hotlinkprogram");
        exe_ = InstallProgram(dir_);
        // MINI's six records, then a chain 7 -> 8 -> 9 -> 10 and a record
        // whose link leads to a record that is not there.
        volbuild::DatabaseSpec mini = volbuild::MiniSpec();
        for (const char* title :
             {"{H8,0,0,0,0:onward} alpha chain", "{H9,0,0,0,0:onward} bravo chain of links",
              "{H10,0,0,0,0:onward} charlie", "{H7,0,0,0,0:onward} delta chain of many more links",
              "{H99,0,0,0,0:onward} echo chain"})
            mini.records.push_back({{{"TI", title}}, {}});
        volbuild::VolumeSpec volume;
        volume.label = "MINI1";
        volume.databases.push_back(mini);
        volbuild::BuildVolume(dir_ + "VOLS\\MINI1", volume);
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[SHOW]\r\nLABELS=2\r\n[DOWNLOAD]\r\nRECORDS_DRIVES=\r\n[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
    }
    void TearDown() override {
        if (HWND viewer = Viewer())
            ::PostMessageA(viewer, WM_CLOSE, 0, 0);
        AppTest::TearDown();
    }

    std::string dir_, exe_;
};

// The records the viewer shows are told apart by the black of their texts
// (each title has its own length), measured while a follow has left the
// focus on the close button (the display's caret blinks); the status line
// names the depth of the chain.
TEST_F(HotlinkProgramTest, LinksFollowedInTheViewerAndBackAlongThem) {
    POINT inMain{-1, -1}, inViewer{-1, -1};
    bool backOffAtFirst = false, backOffAtEnd = false;
    int first = -1, second = -1, third = -1, firstStatus = -1, backStatus = -1;
    std::vector<std::string> messages;
    const std::string viewerFile = dir_ + "viewer.txt";
    const auto viewerShows = [] { return Viewer() != nullptr && ::IsWindowVisible(Viewer()); };
    const auto viewerBlack = [](int control) {
        return CountPixels(Control(Viewer(), control), 0, 0, 0);
    };
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "alpha"); }},
        {Settled([](HWND frame) {
             return HistoryListRows(frame) == 1 && Control(frame, kRecordsDisplay) != nullptr;
         }),
         [&](HWND frame) { inMain = FindLinkPoint(Control(frame, kRecordsDisplay), viewerShows); }},
        // The viewer shows record 8; its link leads on to 9, then 10.
        {Settled([&](HWND) { return viewerShows(); }),
         [&](HWND) {
             backOffAtFirst = !BackEnabled();
             first = viewerBlack(kRecordsDisplay);
             firstStatus = viewerBlack(kRecordsStatus);
             inViewer = FindLinkPoint(Control(Viewer(), kRecordsDisplay), BackEnabled);
         }},
        {Settled([](HWND) { return BackEnabled(); }),
         [&](HWND) {
             second = viewerBlack(kRecordsDisplay);
             SendClick(Control(Viewer(), kRecordsDisplay), inViewer);
         }},
        {Settled([](HWND) { return true; }),
         [&](HWND) {
             third = viewerBlack(kRecordsDisplay);
             const char* shot = std::getenv("HOTLINK_SHOT");
             SaveWindowPicture(Viewer(), shot && *shot ? shot : ExeDir() + "hotlink_viewer.bmp");
             HWND backButton = Control(Viewer(), kBackButton);
             ::SendMessageA(backButton, BM_CLICK, 0, 0);
             ::SendMessageA(backButton, BM_CLICK, 0, 0);
         }},
        // The viewer's own menu downloads the record the viewer shows,
        // not the main window's.
        {Settled([](HWND) { return !BackEnabled(); }),
         [&](HWND) {
             backOffAtEnd = !BackEnabled();
             backStatus = viewerBlack(kRecordsStatus);
             // (The clicks that looked for the links may have marked records:
             // unmarked first, the download writes the current record.)
             ::SetForegroundWindow(Viewer());
             ::PostMessageA(Viewer(), WM_COMMAND, MAKEWPARAM(kMenuUnmarkAll, 0), 0);
             ::PostMessageA(Viewer(), WM_COMMAND, MAKEWPARAM(kMenuDownload, 0), 0);
         }},
        {Settled([&](HWND) { return !ReadFileText(viewerFile).empty(); }),
         [](HWND) { ::PostMessageA(Viewer(), WM_CLOSE, 0, 0); }},
        // A link to a record that is not there, from the main window.
        {Settled([](HWND) { return Viewer() == nullptr; }),
         [](HWND frame) { TypeAndRun(frame, "echo"); }},
        {Settled([](HWND frame) { return HistoryListRows(frame) == 2; }),
         [&](HWND frame) { PostClick(Control(frame, kRecordsDisplay), inMain); }},
        {Settled([&](HWND) { return !messages.empty() && Viewer() == nullptr; }), [](HWND) {}},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 150000;
    options.answer = [&](const ChildDialog& d) {
        if (!d.number.empty())
            messages.push_back(d.number);
        if (IsFileDialog(d.window))
            ChooseFile(d.window, viewerFile);
        else
            PressButton(d.window, IDOK);
    };
    std::size_t done = 0;
    ChildResult run = RunSteps(options, steps, done, kEntry);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), done);
    ASSERT_GE(inMain.x, 0) << "no click on the first record opened the viewer";
    ASSERT_GE(inViewer.x, 0) << "no click in the viewer followed its link";
    EXPECT_TRUE(backOffAtFirst) << "Back was on with nothing to go back to";
    // Records 8, 9 and 10 followed one after the other; Back twice is at
    // the chain's start again.
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);
    EXPECT_GT(firstStatus, 0);
    EXPECT_EQ(firstStatus, backStatus) << "Back twice did not return to the chain's start";
    EXPECT_TRUE(backOffAtEnd);
    const std::string downloaded = ReadFileText(viewerFile);
    EXPECT_NE(std::string::npos, downloaded.find("bravo chain")) << downloaded;
    EXPECT_EQ(std::string::npos, downloaded.find("alpha chain")) << downloaded;
    EXPECT_EQ(std::vector<std::string>{"1570"}, messages);
}

}  // namespace hotlinkprogram_test
