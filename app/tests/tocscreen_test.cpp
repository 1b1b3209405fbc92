// The table-of-contents screen in the real program: Lorvanex.exe opens the
// builder's journal (JRNL), the test presses the bar's contents button,
// walks the tree with the keys a user would press (reading the selected
// entry as other programs read a list: its window text), shows an article's
// record and downloads it, and moves the tree back to the current record
// with the pane's button and the bar's. A picture of the screen is kept
// (TOC_SHOT names the file).
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace tocscreen_test {

constexpr int kSearchEntry = 10003;
constexpr int kTocBarButton = 6682;
constexpr int kTree = 103;
constexpr int kCurrentButton = 109;
constexpr int kTocMenuDownload = IDM_DOWNLOAD_RECORDS;
constexpr int kRecordsDisplay = 10005;
constexpr int kHistoryList = 107;

// The tree control when it shows (its class: the list control's).
HWND TocTree(HWND frame) {
    HWND tree = Control(frame, kTree);
    char name[64] = "";
    if (tree)
        ::GetClassNameA(tree, name, sizeof name);
    return std::string(name) == "tdWinListControl" ? tree : nullptr;
}

std::string SelectedEntry(HWND frame) {
    HWND tree = TocTree(frame);
    wchar_t wide[256] = L"";
    if (!tree)
        return "";
    ::SendMessageW(tree, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(wide));
    char text[512] = "";
    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

int TreeRows(HWND frame) {
    HWND tree = TocTree(frame);
    return tree ? static_cast<int>(::SendMessageA(tree, LB_GETCOUNT, 0, 0)) : -1;
}

void PostKeys(HWND frame, std::vector<int> keys) {
    HWND tree = TocTree(frame);
    for (int key : keys)
        ::PostMessageA(tree, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
}

std::function<bool(HWND)> TocSelected(const std::string& text) {
    return Settled([text](HWND frame) { return SelectedEntry(frame) == text; });
}

class TocScreenTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("tocscreen");
        exe_ = InstallProgram(dir_);
        volbuild::BuildJrnl(dir_ + "VOLS\\JRNL1");
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\nSEARCHES=1\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
    }
    ChildResult Run(std::vector<Step> steps, std::function<void(const ChildDialog&)> answer) {
        ChildOptions options;
        options.exe = exe_;
        options.give_up_ms = 150000;
        options.answer = answer;
        return RunSteps(options, steps, steps_done_);
    }

    std::string dir_, exe_;
    std::size_t steps_done_ = 0;
};

// The contents button shows the tree on its top entry; Right opens, Down
// moves, Enter on an article shows its record (the download holds it).
// The pane's current-record button and the bar's button move the tree
// back to the article without reading it again.
TEST_F(TocScreenTest, KeysWalkTheTreeAndShowAnArticle) {
    const std::string shot = PicturePath("TOC_SHOT", "toc_screen.bmp");
    ::DeleteFileA(shot.c_str());
    const std::string articleFile = dir_ + "article.txt";
    const std::string article = "Article 1: heart valves";
    std::string first, walked, afterCurrent, afterBar;
    int rowsOpened = -1, rowsAfterBar = -1;
    std::vector<std::string> boxes;

    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kSearchEntry) != nullptr; },
         [](HWND frame) { ::PostMessageA(Control(frame, kTocBarButton), BM_CLICK, 0, 0); }},
        {Settled([](HWND frame) { return TreeRows(frame) == 1; }),
         [&](HWND frame) {
             first = SelectedEntry(frame);
             PostKeys(frame, {VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_DOWN});
         }},
        {TocSelected(article),
         [&](HWND frame) {
             walked = SelectedEntry(frame);
             rowsOpened = TreeRows(frame);
             PostKeys(frame, {VK_RETURN});
         }},
        {Settled([](HWND) { return true; }),
         [](HWND frame) { ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kTocMenuDownload, 0), 0); }},
        {[&](HWND) { return ReadFileText(articleFile).find("heart") != std::string::npos; },
         [](HWND frame) { PostKeys(frame, {VK_HOME}); }},
        {TocSelected("Journal of Tests"),
         [](HWND frame) { ::PostMessageA(Control(frame, kCurrentButton), BM_CLICK, 0, 0); }},
        {TocSelected(article),
         [&](HWND frame) {
             afterCurrent = SelectedEntry(frame);
             PostKeys(frame, {VK_HOME});
         }},
        {TocSelected("Journal of Tests"),
         [](HWND frame) { ::PostMessageA(Control(frame, kTocBarButton), BM_CLICK, 0, 0); }},
        {TocSelected(article),
         [&](HWND frame) {
             afterBar = SelectedEntry(frame);
             rowsAfterBar = TreeRows(frame);
             SaveWindowPicture(frame, shot);
         }},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (!d.number.empty()) {
            boxes.push_back(d.number);
            PressButton(d.window, IDOK);
            return;
        }
        if (IsFileDialog(d.window)) {
            ChooseFile(d.window, articleFile);
            return;
        }
        PressButton(d.window, IDOK);
    });
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    EXPECT_EQ(steps.size(), steps_done_) << seen;
    EXPECT_EQ(first, "Journal of Tests");
    EXPECT_EQ(walked, article);
    // Journal, two volumes, volume 1's two issues, issue 1's three articles.
    EXPECT_EQ(rowsOpened, 8);
    const std::string text = ReadFileText(articleFile);
    EXPECT_NE(text.find("heart valves"), std::string::npos) << text;
    EXPECT_EQ(text.find("lung function"), std::string::npos) << text;  // that record alone
    EXPECT_EQ(afterCurrent, article);
    EXPECT_EQ(afterBar, article);
    EXPECT_EQ(rowsAfterBar, rowsOpened);  // moved, not read again
    EXPECT_TRUE(boxes.empty()) << seen;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// A server's database with a table of contents (MINI's records on the fake
// server, which lets TI be downloaded and AB only shown). A search's records
// are downloaded from the search screen; then the contents button shows the
// tree read from the server at the search's current record, Down and Enter
// show the next article's record, read from the server alone, and the
// download writes it from the page the display read.
TEST_F(TocScreenTest, AServersDatabaseShowsAndDownloadsItsContents) {
    const std::string password = "s3cret-Pass";
    const std::string records = MiniServerRecords();
    kvtest::FakeNeb server(
        "info SERVERID = SRV1\ninfo SERVERNAME = Fake server\ninfo SERVERTYPE = 7\n"
        "info PREFIX = VX$\ninfo VERSION = 8\ninfo LOGINREQ = 1\nuser alice = " +
        password +
        "\ndb DBID=MINI;DBNAME=Mini database;NRECS=6;TOC=1;VX$DBSETID=MI;SHORTNAME=Mini\n"
        "field MINI = "
        "FLDABBREV=TI;FLDTYPE=W;FLDNAME=Title;SEARCH=1;DISPLAY=1;CANDOWNLOAD=1;INDEX=1\n"
        "field MINI = FLDABBREV=AB;FLDTYPE=W;FLDNAME=Abstract;SEARCH=1;DISPLAY=1;INDEX=2\n" +
        records +
        "toclevel MINI = D|1|Volume|Volumes|0\n"
        "toclevel MINI = R|2|Article|Articles|7\n"
        "tocentry MINI = 0|D|Volume 1||\n"
        "tocentry MINI = 0.0|R|Heart and lung|1|*R\n"
        "tocentry MINI = 0.1|R|Lung cancer|2|*R\n"
        "tocentry MINI = 0.2|R|Liver|3|*R\n");
    WriteFileText(dir_ + "LORVANEX.INI",
                  "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                  "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\n[NEB]\r\nNEBCLIENT=1\r\nNEBONLY=1\r\n");
    WriteFileText(dir_ + "server.lvc",
                  "name = Lorvanex connection\r\nversion = 1\r\nserver = " + server.Address() +
                      "\r\nusername = alice\r\npassword = " + password + "\r\n");
    const std::string searchFile = dir_ + "search.txt";
    const std::string articleFile = dir_ + "article.txt";
    std::string downloadTo = searchFile;
    std::string first, walked;
    int black = -1;
    std::size_t readsBefore = 0, readsShown = 0;
    std::vector<std::string> boxes;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kSearchEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart"); }},
        {Settled([](HWND frame) { return ListBoxRows(Control(frame, kHistoryList)).size() == 1; }),
         [](HWND frame) { ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kTocMenuDownload, 0), 0); }},
        {Settled([&](HWND) { return !ReadFileText(searchFile).empty(); }),
         [&](HWND frame) {
             downloadTo = articleFile;
             ::PostMessageA(Control(frame, kTocBarButton), BM_CLICK, 0, 0);
         }},
        {TocSelected("Heart and lung"),
         [&](HWND frame) {
             first = SelectedEntry(frame);
             PostKeys(frame, {VK_DOWN});
         }},
        {TocSelected("Lung cancer"),
         [&](HWND frame) {
             walked = SelectedEntry(frame);
             readsBefore = server.Requests(276).size();
             PostKeys(frame, {VK_RETURN});
         }},
        {Settled([&](HWND) { return server.Requests(276).size() > readsBefore; }),
         [&](HWND frame) {
             black = CountPixels(Control(frame, kRecordsDisplay), 0, 0, 0);
             readsShown = server.Requests(276).size();
             ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kTocMenuDownload, 0), 0);
         }},
        {Settled([&](HWND) { return !ReadFileText(articleFile).empty(); }), [](HWND) {}},
    };
    ChildOptions options;
    options.exe = exe_;
    options.arguments = "-W" + dir_ + "server.lvc";
    options.give_up_ms = 150000;
    options.answer = [&](const ChildDialog& d) {
        if (!d.number.empty()) {
            boxes.push_back(d.number);
            PressButton(d.window, IDOK);
            return;
        }
        if (IsFileDialog(d.window)) {
            ChooseFile(d.window, downloadTo);
            return;
        }
        PressButton(d.window, IDOK);
    };
    ChildResult run = RunSteps(options, steps, steps_done_);
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    EXPECT_EQ(steps.size(), steps_done_) << seen;
    // The search's records with the field the server lets go: titles, and
    // a record that holds an abstract alone by its heading only.
    const std::string searched = ReadFileText(searchFile);
    EXPECT_NE(searched.find("TI: heart lung"), std::string::npos) << searched;
    EXPECT_NE(searched.find("Record 4 of 4 - MINI"), std::string::npos) << searched;
    EXPECT_EQ(searched.find("AB:"), std::string::npos) << searched;
    // The contents open at the search's current record.
    EXPECT_EQ(first, "Heart and lung");
    EXPECT_EQ(walked, "Lung cancer");
    EXPECT_FALSE(server.Requests(279).empty()) << "the tree was not read from the server";
    // The article's record, and no other, read from the server and shown.
    std::vector<std::string> reads = server.Requests(276);
    ASSERT_LT(readsBefore, reads.size());
    reads.erase(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(readsBefore));
    for (const std::string& read : reads)
        EXPECT_NE(std::string::npos, read.find("ABSREC=2;")) << read;
    EXPECT_GT(black, 20) << "the record's text is not shown";
    // The download of the article holds its record, written from the page
    // the display read (nothing asked again).
    const std::string article = ReadFileText(articleFile);
    EXPECT_NE(article.find("Record 1 of 1 - MINI"), std::string::npos) << article;
    EXPECT_NE(article.find("TI: lung cancer"), std::string::npos) << article;
    EXPECT_EQ(article.find("TI: heart"), std::string::npos) << article;
    EXPECT_EQ(reads.size() + readsBefore, readsShown);
    EXPECT_TRUE(boxes.empty()) << seen;
}

}  // namespace tocscreen_test
