// Pictures in records in the real program: Lorvanex.exe opens MINI with
// pictures, the test searches "figure" through the find pane. With
// EMBEDDED_GRAPHICS=0 the records show their graphic hotlinks as text, and
// a click on the first record's hotlink opens the graphic viewer with the
// fax page drawn; with EMBEDDED_GRAPHICS=1 the records show the pictures
// inside their text (a record whose graphic is missing shows its text
// alone), so the records display holds far more black than without them.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace recordgraphics_test {

constexpr int kEntry = 10003;
constexpr int kRecordsDisplay = 10005;
constexpr int kViewerPicture = 10002;

// A click sent to the window at (x, y) of its client area, as the mouse
// gives it; each message is handled before the next goes.
void SendClick(HWND window, int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    DWORD_PTR answer = 0;
    for (auto [message, keys] : {std::pair<UINT, WPARAM>{WM_MOUSEMOVE, 0},
                                 {WM_LBUTTONDOWN, MK_LBUTTON},
                                 {WM_LBUTTONUP, 0}})
        ::SendMessageTimeoutA(window, message, keys, at, SMTO_NORMAL, 5000, &answer);
}

HWND Viewer() {
    return ::FindWindowA("gsGraphicWindow", nullptr);
}

class RecordGraphicsTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        ASSERT_TRUE(std::filesystem::exists(TiffFixtureDir() + "MANIFEST"))
            << "the TIFF fixtures are missing from " << TiffFixtureDir();
        dir_ = TempDir("recordgraphics");
        exe_ = InstallProgram(dir_);
        volbuild::VolumeSpec volume;
        volume.label = "MINI1";
        volume.databases.push_back(MiniWithPictures());
        volbuild::BuildVolume(dir_ + "VOLS\\MINI1", volume);
    }
    void TearDown() override {
        if (HWND viewer = Viewer())
            ::PostMessageA(viewer, WM_CLOSE, 0, 0);
        AppTest::TearDown();
    }

    // Runs the program with pictures inside records on or off: "figure" is
    // searched, then the steps after it run once its records show.
    ChildResult Run(int embedded, std::vector<Step> after) {
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[SHOW]\r\nEMBEDDED_GRAPHICS=" +
                          std::to_string(embedded) + "\r\n[CORE]\r\nDRIVES = " + dir_ +
                          "VOLS\\*\r\n");
        std::vector<Step> steps = {
            {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
             [](HWND frame) { TypeAndRun(frame, "figure"); }},
            {Settled([](HWND frame) { return HistoryListRows(frame) == 1; }), [](HWND) {}},
        };
        steps.insert(steps.end(), after.begin(), after.end());
        ChildOptions options;
        options.exe = exe_;
        options.give_up_ms = 150000;
        options.answer = [&](const ChildDialog& d) {
            if (!d.number.empty())
                messages_.push_back(d.number + " " + d.text);
            PressButton(d.window, IDOK);
        };
        steps_done_ = 0;
        return RunSteps(options, steps, steps_done_, kEntry);
    }

    std::string dir_, exe_;
    // The program's messages shown (number and text).
    std::vector<std::string> messages_;
    std::size_t steps_done_ = 0;
};

// The records show their hotlinks as text: a click on the first record's
// "facsimile" opens the viewer, whose picture control shows black where
// the fax page is black. Then, with pictures inside the records, the
// records display shows many more black pixels (the page's lines), and the
// picture control stays the viewer's alone.
TEST_F(RecordGraphicsTest, AClickedGraphicHotlinkOpensTheViewerAndRecordsShowTheirPictures) {
    int textBlack = -1, viewerBlack = -1;
    std::string viewerCaption;
    std::vector<Step> click = {
        {[](HWND frame) { return Control(frame, kRecordsDisplay) != nullptr; },
         [&](HWND frame) {
             HWND display = Control(frame, kRecordsDisplay);
             textBlack = CountPixels(display, 0, 0, 0);
             // The hotlink is the first word of the first record's title:
             // clicks go over the display's top lines until one opens the viewer.
             for (int y = 2; y < 110 && !Viewer(); y += 5)
                 for (int x = 4; x < 220 && !Viewer(); x += 7)
                     SendClick(display, x, y);
         }},
        {Settled([](HWND) { return Viewer() != nullptr && ::IsWindowVisible(Viewer()); }),
         [&](HWND) {
             HWND viewer = Viewer();
             char caption[256] = "";
             ::GetWindowTextA(viewer, caption, sizeof caption);
             viewerCaption = caption;
             viewerBlack = CountPixels(Control(viewer, kViewerPicture), 0, 0, 0);
             const char* shot = std::getenv("GRAPHIC_HOTLINK_SHOT");
             SaveWindowPicture(viewer,
                               shot && *shot ? shot : ExeDir() + "graphic_hotlink_viewer.bmp");
             ::PostMessageA(viewer, WM_CLOSE, 0, 0);
         }},
        {[](HWND) { return Viewer() == nullptr; }, [](HWND) {}},
    };
    ChildResult run = Run(0, click);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(5u, steps_done_) << "the viewer did not open";
    ASSERT_GE(textBlack, 0) << "the records display could not be read";
    EXPECT_GT(viewerBlack, 200) << "the fax page is drawn in the viewer (" << viewerCaption << ")";

    int pictureBlack = -1;
    std::vector<Step> look = {
        {Settled([](HWND frame) { return Control(frame, kRecordsDisplay) != nullptr; }),
         [&](HWND frame) {
             HWND display = Control(frame, kRecordsDisplay);
             pictureBlack = CountPixels(display, 0, 0, 0);
             const char* shot = std::getenv("RECORD_GRAPHICS_SHOT");
             SaveWindowPicture(frame, shot && *shot ? shot : ExeDir() + "record_graphics.bmp");
         }},
    };
    run = Run(1, look);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(3u, steps_done_);
    EXPECT_GT(pictureBlack, textBlack + 200)
        << "the fax page shows inside the first record (" << textBlack << " black pixels as text)";
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

}  // namespace recordgraphics_test
