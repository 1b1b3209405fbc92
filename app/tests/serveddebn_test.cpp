// The sample database DEBN on both roads of the real program: opened from
// its volume, and served by the fake NEB server (kvfakeneb --serve, which
// reads the same volume through the core) to a program whose connection
// file names the server. On each road the test searches, sees the records
// with their hits lit, downloads them and prints them, and shows an index
// term's records on the index screen; the served road must show and write
// what the local one does.
//
// The server that serves volumes is the native tree's kvfakeneb (the
// Windows tree's own build only plays scripts): KV_FAKENEB_SERVE names it
// (the build's test command sets it from KV_NATIVE_FAKENEB). Printing needs
// the print tests' prefix with its printer, so the test runs there
// (app_print_tests) and skips elsewhere.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/testsupport/smallsample.h"
#include "tools/testsupport/tempdir.h"
#include "tools/volbuild/sample.h"

using namespace apptest;

namespace serveddebn_test {

constexpr int kEntry = 10003;
constexpr int kRecordsDisplay = 10005;
constexpr int kRecordsStatus = 10015;
constexpr int kIndexButton = 6681;
constexpr int kIndexList = 107;
constexpr int kIndexRecordsButton = 108;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;
constexpr int kMenuPrint = IDM_PRINT_RECORDS;
// Hit_Hilite of the test's colour scheme: a colour nothing else uses.
constexpr BYTE kHitRed = 200, kHitGreen = 0, kHitBlue = 170;
// Three records (gcc, gdb, gcc-doc), their hits in the title and the
// thesaurus headings, with an operator the server has to take as the
// engine does.
const char kStatement[] = "gnu and (compiler or debugger)";
// The index term whose records the index screen shows.
const char kIndexTerm[] = "GNU";

// The index list's selected row ("" when none or several).
std::string SelectedIndexRow(HWND frame) {
    HWND list = Control(frame, kIndexList);
    if (list == nullptr || ::SendMessageA(list, LB_GETSELCOUNT, 0, 0) != 1)
        return "";
    int row = -1;
    ::SendMessageA(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&row));
    return row >= 0 ? ListBoxRowText(list, row) : "";
}

void PressControl(HWND frame, int id) {
    ::PostMessageA(Control(frame, id), BM_CLICK, 0, 0);
}

// What one road showed and wrote.
struct RoadResult {
    std::size_t steps = 0;
    bool finished = false;
    int rows = -1;            // the history's rows after the search
    int hitPixels = -1;       // the records display's pixels in the hit colour
    WindowPixels status;      // the records' status line as it shows
    std::string indexRow;     // the index row chosen
    int indexHitPixels = -1;  // the same, of its records on the index screen
    std::string download, printed;
    PageInk ink;                     // of the printed page
    std::vector<ChildDialog> boxes;  // the program's messages (numbered boxes)
};

class ServedDebnTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        const char* server = std::getenv("KV_FAKENEB_SERVE");
        if (server == nullptr || *server == '\0' || !std::filesystem::exists(OnDriveZ(server)))
            GTEST_SKIP() << "no fake NEB server that serves volumes: KV_FAKENEB_SERVE names the "
                            "native tree's kvfakeneb (configure with -DKV_NATIVE_FAKENEB=...)";
        spool_ = PrintSpoolTarget();
        if (spool_.empty() || !HasDefaultPrinter())
            GTEST_SKIP() << "no test printer in this Wine prefix (see kvtestprinter)";
        server_ = server;
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        // The volume where the native server reads it too: under /tmp, which
        // this program sees on drive Z:.
        // A new name: Windows process ids repeat in every Wine prefix, and a
        // name that is taken may be another test's volume.
        for (int attempt = 0; volumes_.empty() && attempt < 100; ++attempt) {
            std::string name = "/tmp/lvx_serveddebn_" + kvtest::UniqueNamePart();
            if (::CreateDirectoryA(OnDriveZ(name).c_str(), nullptr))
                volumes_ = name;
        }
        ASSERT_FALSE(volumes_.empty()) << "cannot make a volume directory under /tmp";
        volbuild::BuildSample(OnDriveZ(volumes_ + "/DEBIAN1"), kvtest::SmallSampleInputs(),
                              kvtest::SmallSampleOptions());
        dir_ = TempDir("serveddebn");
        exe_ = InstallProgram(dir_);
    }
    void TearDown() override {
        if (!volumes_.empty())
            RemoveVolumes();
        AppTest::TearDown();
    }
    // The volume's files, then its directory and the one above: a
    // recursive removal on drive Z: never ends under Wine (MinGW's library
    // takes every directory there for the same one).
    void RemoveVolumes() {
        const std::string volume = OnDriveZ(volumes_ + "/DEBIAN1");
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(volume, ignored))
            ::DeleteFileA(entry.path().string().c_str());
        ::RemoveDirectoryA(volume.c_str());
        ::RemoveDirectoryA(OnDriveZ(volumes_).c_str());
    }

    // The settings of a road: the colour scheme, download and print with
    // the search listing, and the databases (the local volume, or the
    // server's alone).
    void WriteSettings(const std::string& databases) {
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n[SCHEME1]"
                      "\r\nHit_Hilite=" +
                          std::to_string(kHitRed) + "," + std::to_string(kHitGreen) + "," +
                          std::to_string(kHitBlue) +
                          "\r\n[DOWNLOAD]\r\nRECORDS_DRIVES=\r\nSEARCHES=1\r\n[PRINT]\r\n"
                          "SEARCHES=1\r\n" +
                          databases);
    }

    // The program searches, shows the records, downloads them to a file of
    // the road's name and prints them; then, on the index screen, shows
    // the records of an index term. Arguments after the program's path;
    // pictures of the search and the index screens when named.
    RoadResult Road(const std::string& name, const std::string& arguments,
                    const std::string& picture, const std::string& indexPicture) {
        RoadResult result;
        const std::string file = dir_ + name + ".txt";
        const std::string job = OnDriveZ(spool_);
        ::DeleteFileA(job.c_str());
        std::vector<Step> steps = {
            {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
             [](HWND frame) { TypeAndRun(frame, kStatement); }},
            {Settled([](HWND frame) {
                 return HistoryListRows(frame) == 1 &&
                        CountPixels(Control(frame, kRecordsDisplay), kHitRed, kHitGreen, kHitBlue) >
                            0;
             }),
             [&](HWND frame) {
                 result.rows = HistoryListRows(frame);
                 result.hitPixels =
                     CountPixels(Control(frame, kRecordsDisplay), kHitRed, kHitGreen, kHitBlue);
                 if (HWND status = Control(frame, kRecordsStatus))
                     result.status = ReadWindowPixels(status);
                 if (!picture.empty())
                     SaveWindowPicture(frame, picture);
                 ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuDownload, 0), 0);
             }},
            {Settled([&](HWND) { return !ReadFileText(file).empty(); }),
             [](HWND frame) { ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuPrint, 0), 0); }},
            {[&](HWND) { return PrintJobDone(job); },
             [](HWND frame) { PressControl(frame, kIndexButton); }},
            {Settled(
                 [](HWND frame) { return ListBoxRows(Control(frame, kIndexList)).size() >= 4; }),
             [](HWND frame) {
                 for (const char* c = kIndexTerm; *c != '\0'; ++c)
                     ::PostMessageA(Control(frame, kEntry), WM_CHAR, static_cast<unsigned char>(*c),
                                    1);
             }},
            {Settled([](HWND frame) {
                 const std::string row = SelectedIndexRow(frame);
                 return row.size() > 4 && row.compare(row.size() - 4, 4, "\tGNU") == 0;
             }),
             [&](HWND frame) {
                 result.indexRow = SelectedIndexRow(frame);
                 PressControl(frame, kIndexRecordsButton);
             }},
            {Settled([](HWND frame) {
                 return CountPixels(Control(frame, kRecordsDisplay), kHitRed, kHitGreen, kHitBlue) >
                        0;
             }),
             [&](HWND frame) {
                 result.indexHitPixels =
                     CountPixels(Control(frame, kRecordsDisplay), kHitRed, kHitGreen, kHitBlue);
                 if (!indexPicture.empty())
                     SaveWindowPicture(frame, indexPicture);
             }},
        };
        ChildOptions options;
        options.exe = exe_;
        options.arguments = arguments;
        options.give_up_ms = 150000;
        options.answer = [&](const ChildDialog& d) {
            if (!d.number.empty())
                result.boxes.push_back(d);
            if (IsFileDialog(d.window))
                ChooseFile(d.window, file);
            else
                PressButton(d.window, IDOK);
        };
        const auto started = std::chrono::steady_clock::now();
        ChildResult run = RunSteps(options, steps, result.steps, kEntry);
        // The road's time in the log: when this test is slow, it shows
        // whether the program or the fixture took it.
        std::printf(
            "[ served   ] the %s road took %.1f s\n", name.c_str(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        result.finished = run.finished;
        result.download = ReadFileText(file);
        result.printed = PostScriptText(spool_, "." + name + ".txt");
        result.ink = PostScriptPageInk(spool_, "." + name + ".pgm");
        return result;
    }

    std::string server_, spool_, volumes_, dir_, exe_;
};

// gnu and (compiler or debugger) on the local DEBN and on the served one:
// one history row, the records shown with hits lit, and the download and
// the printed text the same on both roads; no message on either. Then the
// index screen shows the records of the term GNU, lit alike on both roads.
TEST_F(ServedDebnTest, ASearchShowsDownloadsAndPrintsAsTheLocalDatabase) {
    WriteSettings("[CORE]\r\nDRIVES = " + OnDriveZ(volumes_) + "\\*\r\n");
    const RoadResult local = Road("local", "", "", "");
    ASSERT_TRUE(local.finished) << DialogsSeen(local.boxes);
    ASSERT_EQ(7u, local.steps) << DialogsSeen(local.boxes);

    kvtest::FakeNeb served(
        kvtest::FakeNeb::Served{{volumes_ + "/DEBIAN1"}, {"reader:r3ader-Pass"}, 0}, "127.0.0.1",
        server_);
    WriteSettings("[NEB]\r\nNEBCLIENT=1\r\nNEBONLY=1\r\n");
    WriteFileText(dir_ + "server.lvc",
                  "name = Lorvanex connection\r\nversion = 1\r\nserver = " + served.Address() +
                      "\r\nusername = reader\r\npassword = r3ader-Pass\r\n");
    const std::string shot = PicturePath("SERVED_SEARCH_SHOT", "served_search_screen.bmp");
    const std::string indexShot = PicturePath("SERVED_INDEX_SHOT", "served_index_screen.bmp");
    ::DeleteFileA(shot.c_str());
    ::DeleteFileA(indexShot.c_str());
    const RoadResult remote = Road("served", "-W" + dir_ + "server.lvc", shot, indexShot);
    ASSERT_TRUE(remote.finished) << DialogsSeen(remote.boxes);
    EXPECT_EQ(7u, remote.steps) << DialogsSeen(remote.boxes);
    // The server ran the search (a statement reached it).
    EXPECT_FALSE(served.Transcript().empty());

    EXPECT_EQ(1, local.rows);
    EXPECT_EQ(1, remote.rows);
    EXPECT_GT(local.hitPixels, 0);
    EXPECT_EQ(local.hitPixels, remote.hitPixels);
    // The status line names the record alike on both roads (the label, no
    // place: DEBN's table of contents names no levels).
    EXPECT_FALSE(local.status.rgb.empty());
    EXPECT_TRUE(local.status.rgb == remote.status.rgb) << "the status lines differ";
    EXPECT_TRUE(local.boxes.empty()) << DialogsSeen(local.boxes);
    EXPECT_TRUE(remote.boxes.empty()) << DialogsSeen(remote.boxes);
    // The records with their fields, the same file on both roads.
    for (const char* part : {"Record 1 of 3 - DEBN", "Record 3 of 3 - DEBN",
                             "TI: gcc: GNU C compiler", "TI: gdb: GNU Debugger", "PN: gcc-doc"})
        EXPECT_NE(std::string::npos, local.download.find(part)) << part << "\n" << local.download;
    EXPECT_EQ(local.download, remote.download);
    EXPECT_NE(std::string::npos, local.printed.find("GNU C compiler")) << local.printed;
    EXPECT_EQ(local.printed, remote.printed);
    // Printed as text on the paper, on both roads.
    EXPECT_TRUE(InkedLikeText(local.ink));
    EXPECT_TRUE(InkedLikeText(remote.ink));
    EXPECT_TRUE(std::filesystem::exists(shot));
    // The index term's records on the index screen: the same row, and its
    // first record shown with the term lit as on the local road.
    EXPECT_EQ(local.indexRow, remote.indexRow);
    EXPECT_GT(local.indexHitPixels, 0);
    EXPECT_EQ(local.indexHitPixels, remote.indexHitPixels);
    EXPECT_TRUE(std::filesystem::exists(indexShot));
}

}  // namespace serveddebn_test
