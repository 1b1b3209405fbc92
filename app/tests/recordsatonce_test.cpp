// The show-records-at-once switch and the added-to-search notice in the
// real program: Lorvanex.exe on MINI. With the switch (Options menu) off, a
// search on the search screen, the history selection moved to another
// search and a term looked up on the index screen leave their records
// panes empty; switched on again, both screens show their records. A word
// of the index screen's records added to the search brings the notice,
// whose box, checked, keeps it from showing again; both words reach the
// find pane. A picture of the notice is kept (NOTICE_SHOT names the file).
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace recordsatonce_test {

constexpr int kEntry = 10003;
constexpr int kRunButton = 10004;
constexpr int kRecordsDisplay = 10005;
constexpr int kAddToSearch = 10008;
constexpr int kHistoryList = 107;
constexpr int kIndexList = 107;
constexpr int kSearchScreenButton = 6680;
constexpr int kIndexScreenButton = 6681;
constexpr int kMenuShowRecords = IDM_SHOW_RECORDS_AT_ONCE;
constexpr int kNoticeCheck = 6113;
const char* const kNoticeNumber = "1937";  // 6455, as the box shows it

int ListRows(HWND frame, int id) {
    HWND list = Control(frame, id);
    return list ? static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : -1;
}

int SelectedRow(HWND frame, int id) {
    HWND list = Control(frame, id);
    return list ? static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0)) : -2;
}

// Pixels in the hits' colour (Hit_Hilite, red by default).
int Hits(HWND frame) {
    return CountPixels(Control(frame, kRecordsDisplay), 255, 0, 0);
}

int Black(HWND frame) {
    return CountPixels(Control(frame, kRecordsDisplay), 0, 0, 0);
}

bool Enabled(HWND frame, int id) {
    HWND control = Control(frame, id);
    return control && ::IsWindowEnabled(control);
}

void ToggleShowRecords(HWND frame) {
    ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuShowRecords, 0), 0);
}

void Press(HWND frame, int id) {
    ::PostMessageA(Control(frame, id), BM_CLICK, 0, 0);
}

// Double-clicks along the display's top lines (right of the marker icons
// and the field labels) until a word is selected: the add-to-search button
// follows the selection.
bool SelectAWord(HWND frame) {
    HWND display = Control(frame, kRecordsDisplay);
    for (int y = 4; y < 60; y += 4)
        for (int x = 64; x < 200; x += 8) {
            const LPARAM at = MAKELPARAM(x, y);
            DWORD_PTR answer = 0;
            for (auto [message, keys] : {std::pair<UINT, WPARAM>{WM_LBUTTONDOWN, MK_LBUTTON},
                                         {WM_LBUTTONUP, 0},
                                         {WM_LBUTTONDBLCLK, MK_LBUTTON},
                                         {WM_LBUTTONUP, 0}})
                ::SendMessageTimeoutA(display, message, keys, at, SMTO_NORMAL, 5000, &answer);
            if (Enabled(frame, kAddToSearch))
                return true;
        }
    return false;
}

std::string EntryText(HWND frame) {
    char text[300] = "";
    ::SendMessageA(Control(frame, kEntry), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

class RecordsAtOnceTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("recordsatonce");
        exe_ = InstallProgram(dir_);
        volbuild::BuildMini(dir_ + "VOLS\\MINI1", volbuild::MiniOptions{});
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
    }

    std::string dir_, exe_;
};

TEST_F(RecordsAtOnceTest, TheSwitchRulesBothScreensAndAddedWordsAreNoticedOnce) {
    const std::string shot = PicturePath("NOTICE_SHOT", "added_to_search.bmp");
    ::DeleteFileA(shot.c_str());
    int searchOff = -1, searchOn = -1, hitsOn = -1, selectionOff = -1, indexOff = -1, indexOn = -1;
    bool selected = false, reselected = false;
    std::size_t noticesAtFirstAdd = 0;
    std::vector<std::string> notices;
    std::string entry;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) {
             ToggleShowRecords(frame);
             TypeAndRun(frame, "heart");
         }},
        {Settled([](HWND frame) { return ListRows(frame, kHistoryList) == 1; }),
         [&](HWND frame) {
             searchOff = Black(frame);
             ToggleShowRecords(frame);
             TypeAndRun(frame, "lung");
         }},
        // Off again, the selection moved up the history (heart) empties the
        // records pane rather than showing heart's records.
        {Settled([](HWND frame) { return ListRows(frame, kHistoryList) == 2; }),
         [&](HWND frame) {
             searchOn = Black(frame);
             hitsOn = Hits(frame);
             ToggleShowRecords(frame);
             ::SetForegroundWindow(frame);
             HWND list = Control(frame, kHistoryList);
             ::PostMessageA(list, WM_KEYDOWN, VK_UP, 1);
             ::PostMessageA(list, WM_KEYUP, VK_UP, 0xC0000001);
         }},
        {Settled([](HWND frame) { return SelectedRow(frame, kHistoryList) == 0; }),
         [&](HWND frame) {
             selectionOff = Hits(frame);
             Press(frame, kIndexScreenButton);
         }},
        {Settled([](HWND frame) { return ListRows(frame, kIndexList) >= 4; }),
         [](HWND frame) { TypeAndRun(frame, "heart"); }},
        {Settled([](HWND frame) { return !Enabled(frame, kRunButton); }),
         [&](HWND frame) {
             indexOff = Black(frame);
             ToggleShowRecords(frame);
             TypeAndRun(frame, "lung");
         }},
        {Settled([](HWND frame) { return Black(frame) > 0; }),
         [&](HWND frame) {
             indexOn = Black(frame);
             selected = SelectAWord(frame);
             Press(frame, kAddToSearch);
         }},
        // The notice is answered with its box checked (below); a second
        // word added brings none.
        {Settled([&](HWND) { return !notices.empty(); }),
         [&](HWND frame) {
             noticesAtFirstAdd = notices.size();
             reselected = SelectAWord(frame);
             Press(frame, kAddToSearch);
         }},
        {Settled([](HWND) { return true; }), [](HWND frame) { Press(frame, kSearchScreenButton); }},
        {Settled([](HWND frame) { return ListRows(frame, kHistoryList) == 2; }),
         [&](HWND frame) { entry = EntryText(frame); }},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 150000;
    options.answer = [&](const ChildDialog& d) {
        if (d.number == kNoticeNumber) {
            notices.push_back(d.text);
            SaveWindowPicture(d.window, shot);
            ::SendMessageA(::GetDlgItem(d.window, kNoticeCheck), BM_SETCHECK, BST_CHECKED, 0);
        }
        PressButton(d.window, IDOK);
    };
    std::size_t done = 0;
    ChildResult run = RunSteps(options, steps, done, kEntry);
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    EXPECT_EQ(steps.size(), done) << seen;
    // Off, the records panes stay empty (a caret at most); on, they show.
    EXPECT_GT(searchOn, 100);
    EXPECT_LT(searchOff, 30) << "the search showed its records with the switch off";
    // (Counted in the hits' colour: the display, focused, draws a frame.)
    EXPECT_GT(hitsOn, 0);
    EXPECT_EQ(0, selectionOff) << "the history selection showed records with the switch off";
    EXPECT_GT(indexOn, 100);
    EXPECT_LT(indexOff, 30) << "the index showed the term's records with the switch off";
    EXPECT_TRUE(selected && reselected);
    EXPECT_EQ(1u, noticesAtFirstAdd) << seen;
    EXPECT_EQ(1u, notices.size()) << seen;
    EXPECT_TRUE(std::filesystem::exists(shot));
    // Both words reached the find pane, joined by the connector.
    const std::size_t joint = entry.find(" AND ");
    ASSERT_NE(std::string::npos, joint) << entry;
    EXPECT_FALSE(entry.substr(0, joint).empty()) << entry;
    EXPECT_FALSE(entry.substr(joint + 5).empty()) << entry;
}

}  // namespace recordsatonce_test
