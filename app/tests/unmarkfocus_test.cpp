// The keyboard after "Unmark the records that were output?": Lorvanex.exe
// on MINI, a record of a search marked and the marked records shown, then
// downloaded; the question answered Yes empties the marked list. The
// keys the user then types (through the keyboard, into whatever has the
// focus) must reach the search entry, and Return must run the search.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "app/tests/helpviewer.h"
#include "resources/menus_res.h"
#include "resources/output_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace unmarkfocus_test {

constexpr int kEntry = 10003;
constexpr int kMenuMarkRecord = IDM_MARK_RECORD;
constexpr int kMenuShowMarked = IDM_SHOW_MARKED;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;
constexpr int kUnmarkQuestion = IDS_OUTPUT_UNMARK_OUTPUT;

// A message number as the program's boxes show it (hexadecimal).
std::string BoxNumber(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(number));
    return text;
}

std::string WindowText(HWND window) {
    char text[512] = "";
    ::SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void Menu(HWND frame, int item) {
    ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(item, 0), 0);
}

class UnmarkFocusTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        dir_ = TempDir("unmarkfocus");
        exe_ = InstallProgram(dir_);
        volbuild::BuildMini(dir_ + "VOLS\\MINI1", volbuild::MiniOptions{});
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\nSEARCHES=0\r\n[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
    }
    std::string dir_, exe_;
};

TEST_F(UnmarkFocusTest, AfterUnmarkingTheOutputTheKeyboardReachesTheSearchEntry) {
    const std::string file = dir_ + "marked.txt";
    bool asked = false;
    std::string typed;
    HWND focusAfter = nullptr, entry = nullptr;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart"); }},
        {Settled([](HWND frame) { return HistoryListRows(frame) == 1; }),
         [](HWND frame) { Menu(frame, kMenuMarkRecord); }},
        {Settled([](HWND) { return true; }), [](HWND frame) { Menu(frame, kMenuShowMarked); }},
        {Settled([](HWND) { return true; }), [](HWND frame) { Menu(frame, kMenuDownload); }},
        // The question answered and the box gone: the user types a search
        // and presses Return.
        {Settled([&](HWND) { return asked; }),
         [&](HWND frame) {
             SaveWindowPicture(frame, PicturePath("UNMARK_SHOT", "after_unmark.bmp"));
             entry = Control(frame, kEntry);
             focusAfter = helpviewer::FocusOf(frame);
             ::SendMessageA(entry, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
             helpviewer::PressKeys({'L', 'I', 'V', 'E', 'R'});
             typed = WindowText(entry);
             helpviewer::PressKeys({VK_RETURN});
         }},
        {Settled([](HWND frame) { return HistoryListRows(frame) == 2; }), [](HWND) {}},
    };
    std::vector<std::string> boxes;
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 150000;
    options.answer = [&](const ChildDialog& d) {
        if (d.number == BoxNumber(kUnmarkQuestion)) {
            asked = true;
            PressButton(d.window, IDOK);  // the box's first button, Yes
        } else if (!AnswerBoxOrFile(d, boxes, file)) {
            PressButton(d.window, IDOK);
        }
    };
    std::size_t done = 0;
    ChildResult run = RunSteps(options, steps, done, kEntry);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), done) << DialogsSeen(run.dialogs);
    ASSERT_TRUE(asked) << DialogsSeen(run.dialogs);
    EXPECT_NE(ReadFileText(file).find("heart"), std::string::npos) << "nothing downloaded";
    EXPECT_EQ(entry, focusAfter) << "the focus after the answer is not in the search entry";
    EXPECT_EQ("liver", typed) << "the keys typed after the answer did not reach the entry";
}

}  // namespace unmarkfocus_test
