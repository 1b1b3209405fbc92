// The search road of the real program: Lorvanex.exe opens MINI (the only
// database of its drives; no intermediate results) on the search screen with
// the find pane's entry focused; the test types statements into the entry and
// presses the run button as a user would (posted keys and clicks), then reads
// what another process can see: the history list's rows, the records
// display's pixels in the hit colour (a colour nothing else uses), the
// message boxes with their numbers and the entry's selection. A picture of the search screen is
// kept (SEARCH_SHOT names the file).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace searchroad_test {

// Hit_Hilite of the test's colour scheme.
constexpr BYTE kHitRed = 200, kHitGreen = 0, kHitBlue = 170;
constexpr int kEntry = 10003;
constexpr int kRecordsDisplay = 10005;
// The menu's Next hit: the current hit shows inverted.
constexpr int kMenuNextHit = IDM_NEXT_HIT;

class SearchRoadTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("searchroad");
        exe_ = InstallProgram(dir_);
        volbuild::BuildMini(dir_ + "VOLS\\MINI1", volbuild::MiniOptions{});
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n[SCHEME1]"
                      "\r\nHit_Hilite=" +
                          std::to_string(kHitRed) + "," + std::to_string(kHitGreen) + "," +
                          std::to_string(kHitBlue) + "\r\n[CORE]\r\nDRIVES = " + dir_ +
                          "VOLS\\*\r\n");
    }

    std::string dir_, exe_;
};

// heart and lung: one history row, record 1 of 2 with its hits lit, Next
// hit shows a hit inverted; liver a
// second row; xyzzy finds nothing (6031) and empties the records; an open
// bracket is a parse error whose part the entry selects; the program then
// ends with 0.
TEST_F(SearchRoadTest, HeartAndLungShowsItsRecordsWithTheHitsLit) {
    const std::string shot = PicturePath("SEARCH_SHOT", "search_screen.bmp");
    ::DeleteFileA(shot.c_str());

    enum Step { kStart, kFirst, kHit, kSecond, kNothing, kBadStatement, kDone };
    Step step = kStart;
    bool entryFocused = false;
    int focusId = 0;
    int firstRows = -1, hitPixels = -1, secondRows = -1, hitPixelsAfterNothing = -1;
    int invertedPixels = -1;
    ULONGLONG since = 0;
    std::string parseNumber;
    DWORD selection = 0;

    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 150000;
    options.answer = [&](const ChildDialog& d) {
        if (step == kBadStatement && parseNumber.empty() && !d.number.empty()) {
            parseNumber = d.number;
            if (HWND frame = ::FindWindowA("vxTopWindow", nullptr))
                selection =
                    static_cast<DWORD>(::SendMessageA(Control(frame, kEntry), EM_GETSEL, 0, 0));
        }
        PressButton(d.window, IDOK);
    };
    options.close_when = [&](const std::string&) {
        HWND frame = ::FindWindowA("vxTopWindow", nullptr);
        if (!frame || !Control(frame, kEntry))
            return false;
        const ULONGLONG now = ::GetTickCount64();
        switch (step) {
            case kStart: {
                // The screen shows before it takes the focus.
                GUITHREADINFO thread{};
                thread.cbSize = sizeof thread;
                ::GetGUIThreadInfo(::GetWindowThreadProcessId(frame, nullptr), &thread);
                if (since == 0)
                    since = now;
                focusId = thread.hwndFocus ? ::GetDlgCtrlID(thread.hwndFocus) : -1;
                entryFocused = thread.hwndFocus == Control(frame, kEntry);
                if (!entryFocused && now - since < 10000)
                    return false;
                TypeAndRun(frame, "heart and lung");
                step = kFirst;
                since = now;
                return false;
            }
            case kFirst:
                // The row and the records' paint may come a little apart.
                if (HistoryListRows(frame) != 1 && now - since < 30000)
                    return false;
                firstRows = HistoryListRows(frame);
                hitPixels =
                    CountPixels(Control(frame, kRecordsDisplay), kHitRed, kHitGreen, kHitBlue);
                if (hitPixels <= 0 && now - since < 30000)
                    return false;
                ::RedrawWindow(
                    frame, nullptr, nullptr,
                    RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_UPDATENOW);
                SaveWindowPicture(frame, shot);
                ::PostMessageA(frame, WM_COMMAND, kMenuNextHit, 0);
                step = kHit;
                since = now;
                return false;
            case kHit:
                invertedPixels = CountPixels(Control(frame, kRecordsDisplay), 255 - kHitRed,
                                             255 - kHitGreen, 255 - kHitBlue);
                if (invertedPixels <= 0 && now - since < 10000)
                    return false;
                TypeAndRun(frame, "liver");
                step = kSecond;
                since = now;
                return false;
            case kSecond:
                if (HistoryListRows(frame) != 2 && now - since < 30000)
                    return false;
                secondRows = HistoryListRows(frame);
                TypeAndRun(frame, "xyzzy");
                step = kNothing;
                since = now;
                return false;
            case kNothing:
                // Its box was answered: the records pane is empty.
                if (now - since < 2000)
                    return false;
                hitPixelsAfterNothing =
                    CountPixels(Control(frame, kRecordsDisplay), kHitRed, kHitGreen, kHitBlue);
                TypeAndRun(frame, "heart AND (");
                step = kBadStatement;
                since = now;
                return false;
            case kBadStatement:
                if (parseNumber.empty() && now - since < 30000)
                    return false;
                step = kDone;
                return true;
            case kDone:
                return true;
        }
        return false;
    };
    ChildResult run = RunChild(options);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_TRUE(entryFocused) << focusId;
    EXPECT_EQ(1, firstRows);
    EXPECT_GT(hitPixels, 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(invertedPixels, 0) << "no hit shown inverted after Next hit";
    EXPECT_EQ(2, secondRows);
    bool nothingFound = false;
    for (const ChildDialog& d : run.dialogs)
        nothingFound = nothingFound || d.number == "178f";  // 6031
    EXPECT_TRUE(nothingFound);
    EXPECT_EQ(0, hitPixelsAfterNothing);
    // 5976 + the parser's code, shown in hexadecimal.
    const long number = parseNumber.empty() ? 0 : std::strtol(parseNumber.c_str(), nullptr, 16);
    EXPECT_GT(number, 5976) << parseNumber;
    EXPECT_LT(number, 6008) << parseNumber;
    const unsigned start = LOWORD(selection), end = HIWORD(selection);
    EXPECT_LT(start, end);
    EXPECT_LE(end, 11u);
}

}  // namespace searchroad_test
