// What the real program's screens say, read as another program reads them:
// Lorvanex.exe opens MINI, the test types and clicks as a user would and
// looks at the boxes, the status line's and records display's pixels (in
// colours nothing else uses), the history list, the caption and the
// dialogs as they open. Text typed past the statement's 250 characters is
// refused with a message, and a longer statement put into the entry is not
// searched cut; a search that finds nothing leaves no status line naming
// the search before; the records follow the history selection moved with
// the arrow keys; marks of another search are offered, not chosen, in the
// download dialog; the caption names no screen it does not show; a dialog,
// the download's file dialog too, opens centred on the main window, not
// over the list it is about. Pictures of the search screen
// and of the index screen under its field dialog are kept (STALE_SEARCH_SHOT, FIELD_DIALOG_SHOT
// name the files).
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace screentruth_test {

// Hit_Hilite and Text_Colour of the test's colour scheme.
constexpr BYTE kHitRed = 200, kHitGreen = 0, kHitBlue = 170;
constexpr BYTE kTextRed = 0, kTextGreen = 90, kTextBlue = 160;
constexpr int kEntry = 10003;
constexpr int kRunButton = 10004;
constexpr int kHistoryList = 107;  // the index list has the same id on its screen
constexpr int kRecordsDisplay = 10005;
constexpr int kStatusLine = 10015;
constexpr int kIndexButton = 6681;
constexpr int kFieldsButton = 104;
constexpr int kRestrictionList = 5993;
constexpr int kMarkedChoice = 6105;
constexpr int kMenuMarkRecord = IDM_MARK_RECORD;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;
// Message numbers as the program's boxes show them (hexadecimal).
const std::string kTypedTooLong = "178a";      // 6026
const std::string kStatementTooLong = "178b";  // 6027
const std::string kNothingFound = "178f";      // 6031

int HitPixels(HWND frame) {
    return CountPixels(Control(frame, kRecordsDisplay), kHitRed, kHitGreen, kHitBlue);
}

int StatusPixels(HWND frame) {
    return CountPixels(Control(frame, kStatusLine), kTextRed, kTextGreen, kTextBlue);
}

int EntryLength(HWND frame) {
    return static_cast<int>(::SendMessageA(Control(frame, kEntry), WM_GETTEXTLENGTH, 0, 0));
}

std::string Caption(HWND frame) {
    char text[256] = "";
    ::GetWindowTextA(frame, text, sizeof text);
    return text;
}

void PostKey(HWND window, UINT key) {
    ::PostMessageA(window, WM_KEYDOWN, key, 1);
    ::PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

// How far the dialog's centre lies from the window's, in pixels.
int CentreDistance(HWND dialog, HWND window) {
    RECT a{}, b{};
    ::GetWindowRect(dialog, &a);
    ::GetWindowRect(window, &b);
    return std::abs((a.left + a.right) - (b.left + b.right)) / 2 +
           std::abs((a.top + a.bottom) - (b.top + b.bottom)) / 2;
}

std::string Shot(const char* variable, const char* name) {
    const std::string shot = PicturePath(variable, name);
    ::DeleteFileA(shot.c_str());
    return shot;
}

class ScreenTruthTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("screentruth");
        exe_ = InstallProgram(dir_);
        volbuild::BuildMini(dir_ + "VOLS\\MINI1", volbuild::MiniOptions{});
        auto colour = [](BYTE r, BYTE g, BYTE b) {
            return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
        };
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[SCHEME1]\r\nHit_Hilite=" +
                          colour(kHitRed, kHitGreen, kHitBlue) +
                          "\r\nText_Colour=" + colour(kTextRed, kTextGreen, kTextBlue) +
                          "\r\n[DOWNLOAD]\r\nRECORDS_DRIVES=\r\n[CORE]\r\nDRIVES = " + dir_ +
                          "VOLS\\*\r\n");
    }

    std::string dir_, exe_;
    std::size_t steps_done_ = 0;
};

// One run of the program through the faults a librarian met in a day.
TEST_F(ScreenTruthTest, TheSearchScreenSaysWhatItShows) {
    const std::string searchShot = Shot("STALE_SEARCH_SHOT", "stale_search_screen.bmp");
    const std::string fieldShot = Shot("FIELD_DIALOG_SHOT", "index_field_dialog.bmp");
    // 261 characters typed: the entry keeps 250 and says so.
    std::string typed;
    while (typed.size() < 261)
        typed += "heart or ";
    typed.resize(261);
    // A whole statement of 274 characters put into the entry at once.
    std::string statement = "heart";
    while (statement.size() < 270)
        statement += " or lung";
    statement += " or x";

    std::vector<std::string> boxes;
    int entryAfterTyping = -1, rowsAfterLong = -1;
    int statusWithRecords = -1, statusAfterNothing = -1, hitsAfterNothing = -1;
    int hitsAfterUp = -1, hitsAfterDown = -1;
    int downloadDialogs = 0, restrictionDialogs = 0;
    bool markedChosen = true, markedOffered = false;
    int dialogOffCentre = -1, downloadOffCentre = -1;
    bool listCovered = true;
    std::string captionOnSearch, captionOnIndex;
    auto sawBox = [&](const std::string& number) {
        for (const std::string& b : boxes)
            if (b == number)
                return true;
        return false;
    };

    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [&](HWND frame) {
             HWND entry = Control(frame, kEntry);
             for (char c : typed)
                 ::PostMessageA(entry, WM_CHAR, static_cast<unsigned char>(c), 1);
         }},
        {[&](HWND) { return sawBox(kTypedTooLong); },
         [&](HWND frame) {
             entryAfterTyping = EntryLength(frame);
             ::SendMessageA(Control(frame, kEntry), WM_SETTEXT, 0,
                            reinterpret_cast<LPARAM>(statement.c_str()));
             ::PostMessageA(Control(frame, kRunButton), BM_CLICK, 0, 0);
         }},
        {[&](HWND) { return sawBox(kStatementTooLong); },
         [&](HWND frame) {
             rowsAfterLong = HistoryListRows(frame);
             TypeAndRun(frame, "heart and lung");
         }},
        {Settled([](HWND frame) { return HistoryListRows(frame) == 1 && HitPixels(frame) > 0; }),
         [&](HWND frame) {
             statusWithRecords = StatusPixels(frame);
             // Record 1 (heart lung) marked, then a search that finds nothing.
             ::PostMessageA(frame, WM_COMMAND, kMenuMarkRecord, 0);
             TypeAndRun(frame, "xyzzy");
         }},
        {Settled([&](HWND frame) { return HistoryListRows(frame) == 2 && sawBox(kNothingFound); }),
         [&](HWND frame) {
             statusAfterNothing = StatusPixels(frame);
             hitsAfterNothing = HitPixels(frame);
             HWND list = Control(frame, kHistoryList);
             ::SetForegroundWindow(frame);
             PostKey(list, VK_UP);
         }},
        {Settled([](HWND frame) { return HitPixels(frame) > 0; }),
         [&](HWND frame) {
             hitsAfterUp = HitPixels(frame);
             ::RedrawWindow(
                 frame, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_UPDATENOW);
             SaveWindowPicture(frame, searchShot);
             PostKey(Control(frame, kHistoryList), VK_DOWN);
         }},
        {Settled([](HWND frame) { return HitPixels(frame) == 0; }),
         [&](HWND frame) {
             hitsAfterDown = HitPixels(frame);
             TypeAndRun(frame, "liver");
         }},
        {Settled([](HWND frame) { return HistoryListRows(frame) == 3 && HitPixels(frame) > 0; }),
         [&](HWND frame) {
             captionOnSearch = Caption(frame);
             ::PostMessageA(frame, WM_COMMAND, kMenuDownload, 0);
         }},
        {Settled([&](HWND) { return downloadDialogs > 0; }),
         [](HWND frame) { ::PostMessageA(Control(frame, kIndexButton), BM_CLICK, 0, 0); }},
        {Settled([](HWND frame) {
             const std::vector<std::string> rows = ListBoxRows(Control(frame, kHistoryList));
             return rows.size() >= 4 && rows[0].find('#') == std::string::npos;
         }),
         [&](HWND frame) {
             captionOnIndex = Caption(frame);
             ::PostMessageA(Control(frame, kFieldsButton), BM_CLICK, 0, 0);
         }},
        {Settled([&](HWND) { return restrictionDialogs > 0; }), [](HWND) {}},
    };

    ChildOptions options;
    options.exe = exe_;
    // A step that never becomes ready waits 30 seconds: room for several.
    options.give_up_ms = 400000;
    options.answer = [&](const ChildDialog& d) {
        HWND frame = ::FindWindowA("vxTopWindow", nullptr);
        if (!d.number.empty()) {
            boxes.push_back(d.number);
            PressButton(d.window, IDOK);
        } else if (IsFileDialog(d.window)) {
            ++downloadDialogs;
            downloadOffCentre = CentreDistance(d.window, frame);
            HWND marked = Control(d.window, kMarkedChoice);
            markedOffered = marked && ::IsWindowEnabled(marked);
            markedChosen = marked && ::SendMessageA(marked, BM_GETCHECK, 0, 0) == BST_CHECKED;
            PressButton(d.window, IDCANCEL);
        } else if (::GetDlgItem(d.window, kRestrictionList)) {
            ++restrictionDialogs;
            dialogOffCentre = CentreDistance(d.window, frame);
            RECT dialog{}, list{}, both{};
            ::GetWindowRect(d.window, &dialog);
            ::GetWindowRect(Control(frame, kHistoryList), &list);
            listCovered = ::IntersectRect(&both, &dialog, &list) != FALSE;
            SaveWindowPicture(frame, fieldShot);
            PressButton(d.window, IDCANCEL);
        } else {
            PressButton(d.window, IDOK);
        }
    };
    ChildResult run = RunSteps(options, steps, steps_done_, kEntry);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);

    // Typing past the limit: refused with the message naming it, the entry
    // keeps 250 characters; a longer statement is refused, not searched cut.
    EXPECT_TRUE(sawBox(kTypedTooLong));
    EXPECT_EQ(250, entryAfterTyping);
    EXPECT_TRUE(sawBox(kStatementTooLong));
    EXPECT_EQ(0, rowsAfterLong);
    // Nothing found: no records and no status line naming the search before.
    EXPECT_GT(statusWithRecords, 0);
    EXPECT_EQ(0, hitsAfterNothing);
    EXPECT_EQ(0, statusAfterNothing);
    // The records follow the selection: heart and lung's, then none for the
    // search that found nothing.
    EXPECT_GT(hitsAfterUp, 0);
    EXPECT_EQ(0, hitsAfterDown);
    EXPECT_TRUE(std::filesystem::exists(searchShot));
    // The mark (record 1) is not among liver's records: offered, not chosen.
    EXPECT_EQ(1, downloadDialogs);
    EXPECT_TRUE(markedOffered);
    EXPECT_FALSE(markedChosen);
    // The download's file dialog opens centred on the main window too.
    EXPECT_GE(downloadOffCentre, 0);
    EXPECT_LE(downloadOffCentre, 4);
    // The caption is the same on both screens and names neither.
    EXPECT_EQ(0u, captionOnSearch.rfind("Lorvanex ", 0)) << captionOnSearch;
    EXPECT_EQ(std::string::npos, captionOnSearch.find("Search results")) << captionOnSearch;
    EXPECT_EQ(captionOnSearch, captionOnIndex);
    // The field dialog opens centred on the main window, leaving the index
    // list's terms in sight (at the top left it covered them: the list
    // looked empty while the dialog was open).
    EXPECT_EQ(1, restrictionDialogs);
    EXPECT_GE(dialogOffCentre, 0);
    EXPECT_LE(dialogOffCentre, 4);
    EXPECT_FALSE(listCovered);
    EXPECT_TRUE(std::filesystem::exists(fieldShot));
}

// A server's database (MINI's records on the fake server "Fake server"),
// searched once; then the server goes away, and the next search finds it
// out, at once or after a wait past the program's own check of its open
// databases (which reads nothing from the connection: the search is the
// first to find it closed). Either way the user is told once, by the
// server's name, and not again when the lost database is closed.
TEST_F(ScreenTruthTest, ALostServerIsOneMessageNamingIt) {
    const std::string records = MiniServerRecords();
    const std::string script =
        "info SERVERID = SRV1\ninfo SERVERNAME = Fake server\ninfo SERVERTYPE = 7\n"
        "info PREFIX = VX$\ninfo VERSION = 8\ninfo LOGINREQ = 1\nuser alice = pw\n"
        "db DBID=MINI;DBNAME=Mini database;NRECS=6;VX$DBSETID=MI;SHORTNAME=Mini\n"
        "field MINI = "
        "FLDABBREV=TI;FLDTYPE=W;FLDNAME=Title;SEARCH=1;DISPLAY=1;CANDOWNLOAD=1;INDEX=1\n"
        "field MINI = FLDABBREV=AB;FLDTYPE=W;FLDNAME=Abstract;SEARCH=1;DISPLAY=1;INDEX=2\n" +
        records;
    WriteFileText(dir_ + "LORVANEX.INI",
                  "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                  "[NEB]\r\nNEBCLIENT=1\r\nNEBONLY=1\r\n");
    for (const bool waitFirst : {false, true}) {
        SCOPED_TRACE(waitFirst ? "searched after a while" : "searched at once");
        auto server = std::make_unique<kvtest::FakeNeb>(script);
        WriteFileText(dir_ + "server.lvc",
                      "name = Lorvanex connection\r\nversion = 1\r\nserver = " + server->Address() +
                          "\r\nusername = alice\r\npassword = pw\r\n");
        std::vector<ChildDialog> afterLoss;
        bool lost = false, choiceOffered = false;
        ULONGLONG stoppedAt = 0;
        steps_done_ = 0;
        std::vector<Step> steps = {
            {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
             [](HWND frame) { TypeAndRun(frame, "heart"); }},
            {Settled([](HWND frame) { return HistoryListRows(frame) == 1; }),
             [&](HWND) {
                 server.reset();
                 lost = true;
                 stoppedAt = ::GetTickCount64();
             }},
            // The next search at once, or after the program's own check of
            // the open databases (every ten seconds) has run.
            {[&](HWND) { return !waitFirst || ::GetTickCount64() - stoppedAt > 12000; },
             [](HWND frame) { TypeAndRun(frame, "lung"); }},
        };
        // After the steps the test waits for the program to end: its check
        // of the open databases closes the lost database and offers the
        // choice of databases, and with the choice cancelled (below) the
        // program ends by itself. Every message it gives on the way is
        // counted; a second one about the server would be among them.
        std::size_t next = 0;
        ChildOptions options;
        options.exe = exe_;
        options.arguments = "-W" + dir_ + "server.lvc";
        options.give_up_ms = 150000;
        options.answer = [&](const ChildDialog& d) {
            // What the program says of the server after the loss: the
            // database lost (6851), the server lost (6831) or the question
            // whether to wait for it (6832). The open flow that follows (the
            // database is gone) is cancelled, and the program ends.
            if (lost && (d.number == "1ac3" || d.number == "1aaf" || d.number == "1ab0"))
                afterLoss.push_back(d);
            if (lost && d.caption == "Choose databases")
                choiceOffered = true;
            const bool cancel =
                d.number == "1ab0" || d.number == "1537" || d.caption == "Choose databases";
            PressButton(d.window, cancel ? IDCANCEL : IDOK);
        };
        options.close_when = [&](const std::string&) {
            HWND frame = ::FindWindowA("vxTopWindow", nullptr);
            if (frame && next < steps.size() && steps[next].ready(frame))
                steps[next++].act(frame);
            return false;
        };
        ChildResult run = RunChild(options);
        steps_done_ = next;
        // What the run showed, all of it, for a failure's message.
        const std::string seen = "after the loss: " + DialogsSeen(afterLoss) +
                                 "; all: " + DialogsSeen(run.dialogs) +
                                 "; steps: " + std::to_string(steps_done_);
        ASSERT_TRUE(run.finished) << seen;
        EXPECT_FALSE(run.closed) << "the program was closed, it did not end by itself; " << seen;
        EXPECT_EQ(steps.size(), steps_done_) << seen;
        EXPECT_TRUE(choiceOffered) << seen;
        ASSERT_EQ(1u, afterLoss.size()) << seen;
        EXPECT_NE(std::string::npos, afterLoss[0].text.find("Fake server")) << seen;
        EXPECT_EQ(std::string::npos, afterLoss[0].text.find("127.0.0.1")) << seen;
    }
}

}  // namespace screentruth_test
