// Printing and downloading in the real program: Lorvanex.exe opens MINI,
// the test types a search into the find pane, chooses the menu item and
// answers the dialogs as a user would (posted keys and clicks, names typed
// into the system's file dialog); then the file written is compared with
// the text the records must give. The sort dialog's order is read from a
// download too.

#include <windows.h>
#include <winspool.h>
// Its GetPrinter macro would rename the application's GetPrinter in the test
// files compiled after this one in the same unit.
#undef GetPrinter

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "app/tests/helpviewer.h"
#include "resources/menus_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace output_test {

constexpr int kEntry = 10003;
constexpr int kHistoryList = 107;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;
constexpr int kMenuSort = IDM_SORT;
constexpr int kSortList = 5872;
constexpr int kSortDescending = 6093;
constexpr int kAppend = 6096;
constexpr int kReplace = 6097;

void Menu(HWND frame, int item) {
    ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(item, 0), 0);
}

class OutputTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("output");
        exe_ = InstallProgram(dir_);
        volbuild::BuildMini(dir_ + "VOLS\\MINI1", volbuild::MiniOptions{});
    }
    void WriteSettings(const std::string& more) {
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\nSEARCHES=1\r\n[PRINT]\r\nSEARCHES=1\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n" + more);
    }
    // Runs the program through the steps; dialogs go to the answer.
    ChildResult Run(std::vector<Step> steps, std::function<void(const ChildDialog&)> answer) {
        ChildOptions options;
        options.exe = exe_;
        options.give_up_ms = 150000;
        options.answer = [&](const ChildDialog& d) {
            dialogs_.push_back(d.caption);
            answer(d);
        };
        return RunSteps(options, steps, steps_done_, kEntry);
    }
    // Ready once the history shows n rows (settled).
    static std::function<bool(HWND)> HistoryRows(int n) {
        return Settled([n](HWND frame) { return HistoryListRows(frame) == n; });
    }
    std::function<bool(HWND)> FileHolds(const std::string& file, const std::string& part) {
        return [file, part](HWND) { return ReadFileText(file).find(part) != std::string::npos; };
    }

    std::string dir_, exe_;
    std::vector<std::string> dialogs_;
    std::size_t steps_done_ = 0;
};

// What a download of heart and lung writes: the title, the heading, the
// history listing and MINI's records 1 and 5.
const char kHeartAndLung[] =
    "Lorvanex 4.0\r\n"
    "\r\n"
    "Records from the databases searched\r\n"
    "\r\n"
    " No.    Records    Search statement\r\n"
    "   1          2    heart and lung\r\n"
    "\r\n"
    "Record 1 of 2 - MINI\r\n"
    "\r\n"
    "TI: heart lung\r\n"
    "AB: lung cancer risk. the heart\r\n"
    "\r\n"
    "Record 2 of 2 - MINI\r\n"
    "\r\n"
    "AB: lung disease. heart\r\n";

// heart and lung downloaded to a new file; liver to the same file, which
// asks whether to append (both kept) or replace (the second alone).
TEST_F(OutputTest, DownloadWritesTheListingAndTheRecordsThenAppendsOrReplaces) {
    WriteSettings("");
    const std::string shot = PicturePath("DOWNLOAD_SHOT", "download_dialog.bmp");
    ::DeleteFileA(shot.c_str());
    const std::string file = dir_ + "records.txt";
    int downloads = 0, questions = 0;
    std::string first, appended;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart and lung"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuDownload); }},
        {FileHolds(file, "lung disease"),
         [&](HWND frame) {
             first = ReadFileText(file);
             TypeAndRun(frame, "liver");
         }},
        {HistoryRows(2), [](HWND frame) { Menu(frame, kMenuDownload); }},
        {[&](HWND) { return ReadFileText(file).size() > first.size() + 10; },
         [&](HWND frame) {
             appended = ReadFileText(file);
             Menu(frame, kMenuDownload);
         }},
        {[&](HWND) { return ReadFileText(file).size() < appended.size(); }, [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (IsFileDialog(d.window)) {
            if (++downloads == 1)
                SaveWindowPicture(d.window, shot);
            ChooseFile(d.window, file);
        } else if (::GetDlgItem(d.window, kAppend)) {
            PressButton(d.window, ++questions == 1 ? kAppend : kReplace);
        } else {
            PressButton(d.window, IDOK);
        }
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_EQ(3, downloads);
    EXPECT_EQ(2, questions);
    EXPECT_EQ(kHeartAndLung, first);
    const std::string second = ReadFileText(file);
    EXPECT_NE(second.find("   2          "), std::string::npos) << second;
    EXPECT_NE(second.find("liver"), std::string::npos) << second;
    EXPECT_EQ(first + second, appended);
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// A file that exists is never replaced unasked, however long its path (a
// path past 128 characters is one the old "does it exist" call could not see).
TEST_F(OutputTest, AnExistingFileOnALongPathIsAskedAbout) {
    WriteSettings("");
    const std::string folder = dir_ + std::string(140, 'd');
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = folder + "\\earlier.txt";
    WriteFileText(file, "earlier work\r\n");
    int questions = 0;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart and lung"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuDownload); }},
        {FileHolds(file, "lung disease"), [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (IsFileDialog(d.window)) {
            ChooseFile(d.window, file);
        } else if (::GetDlgItem(d.window, kAppend)) {
            ++questions;
            PressButton(d.window, kAppend);
        } else {
            PressButton(d.window, IDOK);
        }
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(1, questions);
    EXPECT_EQ(std::string("earlier work\r\n") + kHeartAndLung, ReadFileText(file));
}

// A drive the settings do not permit is refused (5814) and the dialog
// stays; a file where every write fails (5891) brings the retry dialog,
// and the file chosen there holds the whole output: nothing lost, nothing
// doubled.
TEST_F(OutputTest, RefusedDrivesAndFailedWritesKeepTheRecords) {
    WriteSettings("");
    const std::string file = dir_ + "again.txt";
    std::vector<std::string> numbers;
    int fileDialogs = 0;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart and lung"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuDownload); }},
        {FileHolds(file, "lung disease"), [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (!d.number.empty())
            numbers.push_back(d.number);
        if (IsFileDialog(d.window)) {
            // The first dialog: a full device; the retry dialog: a file.
            ChooseFile(d.window, ++fileDialogs == 1 ? std::string("Z:\\dev\\full") : file);
        } else {
            PressButton(d.window, IDOK);
        }
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_EQ(2, fileDialogs);
    EXPECT_EQ(std::vector<std::string>{"1703"}, numbers);  // 5891
    EXPECT_EQ(kHeartAndLung, ReadFileText(file));
}

TEST_F(OutputTest, RecordsDrivesRefuseOtherDrives) {
    WriteSettings("");
    // The settings permit drives A and B only.
    WriteFileText(dir_ + "LORVANEX.INI",
                  "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                  "[DOWNLOAD]\r\nRECORDS_DRIVES=A,B\r\n[CORE]\r\nDRIVES = " +
                      dir_ + "VOLS\\*\r\n");
    // A file in this test's own folder (not on A or B, the drives the
    // settings permit), so that runs side by side do not see each other's.
    const std::string file = dir_ + "lvx_refused.txt";
    std::vector<std::string> numbers, texts;
    int fileDialogs = 0;
    bool stayed = false, cancelled = false;
    // The last step waits for the refusal to be answered and the dialog
    // cancelled: the program is closed only once no dialog shows and the
    // steps are done, and a file dialog slower to come than one look
    // would otherwise see the program closed under it.
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart and lung"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuDownload); }},
        {Settled([&](HWND) { return cancelled; }), [](HWND) {}},
    };
    HWND fileDialog = nullptr;
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (!d.number.empty()) {
            numbers.push_back(d.number);
            texts.push_back(d.text);
            PressButton(d.window, IDOK);
            // The refusal over the file dialog: it stays, and is cancelled.
            stayed = fileDialog && ::IsWindow(fileDialog);
            if (fileDialog)
                ::PostMessageA(fileDialog, WM_COMMAND, IDCANCEL, 0);
            cancelled = true;
        } else if (IsFileDialog(d.window)) {
            ++fileDialogs;
            fileDialog = d.window;
            ChooseFile(d.window, file);
        } else {
            PressButton(d.window, IDOK);
        }
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_EQ(1, fileDialogs) << DialogsSeen(run.dialogs);
    EXPECT_EQ(std::vector<std::string>{"16b6"}, numbers);  // 5814
    // The drives named apart, as the user reads them.
    ASSERT_EQ(1u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].find(": A, B")) << texts[0];
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// heart sorted by the title, descending, then unsorted again: downloads
// list the records in each order.
TEST_F(OutputTest, SortedRecordsDownloadInTheirOrder) {
    WriteSettings("");
    const std::string sorted = dir_ + "sorted.txt", unsorted = dir_ + "unsorted.txt";
    std::string target = sorted;
    int sortDialogs = 0;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuSort); }},
        {Settled([&](HWND) { return sortDialogs == 1; }),
         [](HWND frame) { Menu(frame, kMenuDownload); }},
        {FileHolds(sorted, "Record 4 of 4"),
         [&](HWND frame) {
             target = unsorted;
             Menu(frame, kMenuSort);
         }},
        {Settled([&](HWND) { return sortDialogs == 2; }),
         [](HWND frame) { Menu(frame, kMenuDownload); }},
        {FileHolds(unsorted, "Record 4 of 4"), [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (IsFileDialog(d.window)) {
            ChooseFile(d.window, target);
        } else if (HWND list = ::GetDlgItem(d.window, kSortList)) {
            if (++sortDialogs == 1) {
                // The title (the list's first row), descending.
                PressButton(d.window, kSortDescending);
                ::PostMessageA(list, LB_SETSEL, TRUE, 0);
            } else {
                PressButton(d.window, 6094);
            }
            PressButton(d.window, IDOK);
        } else {
            PressButton(d.window, IDOK);
        }
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    // The first line of each record, in the order written: R3, R1, R6, R5
    // by the title descending (R5 has none), R1, R3, R5, R6 unsorted.
    auto order = [](const std::string& text) {
        std::vector<std::string> firsts;
        std::istringstream in(text);
        std::string line;
        bool next = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind("Record ", 0) == 0)
                next = true;
            else if (next && !line.empty()) {
                firsts.push_back(line);
                next = false;
            }
        }
        return firsts;
    };
    EXPECT_EQ(order(ReadFileText(sorted)),
              (std::vector<std::string>{"TI: liver", "TI: heart lung", "TI: heart",
                                        "AB: lung disease. heart"}));
    EXPECT_EQ(order(ReadFileText(unsorted)),
              (std::vector<std::string>{"TI: heart lung", "TI: liver", "AB: lung disease. heart",
                                        "TI: heart"}));
}

// The find pane's field pick: "Title" chosen in the field selection
// dialog (its rows read from the list) appends "IN TI" to the statement.
TEST_F(OutputTest, TheFieldPickAppendsTheChosenFields) {
    WriteSettings("");
    std::string statement;
    std::vector<std::string> rows;
    std::vector<Step> steps = {
        {Settled([](HWND frame) { return Control(frame, kEntry) != nullptr; }),
         [](HWND frame) {
             HWND entry = Control(frame, kEntry);
             for (char c : std::string("lung"))
                 ::PostMessageA(entry, WM_CHAR, static_cast<unsigned char>(c), 1);
             Menu(frame, 6176);
         }},
        {Settled([&](HWND) { return !rows.empty(); }),
         [&](HWND frame) {
             // WM_GETTEXT: GetWindowText of another process's control
             // answers its caption, not what it holds.
             char text[256] = "";
             ::SendMessageA(Control(frame, kEntry), WM_GETTEXT, sizeof text,
                            reinterpret_cast<LPARAM>(text));
             statement = text;
         }},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        HWND list = ::GetDlgItem(d.window, 5872);
        if (!list) {
            PressButton(d.window, IDOK);
            return;
        }
        const std::vector<std::string> listed = ListBoxRows(list);
        rows.insert(rows.end(), listed.begin(), listed.end());
        const auto title = std::find(listed.begin(), listed.end(), "Title");
        if (title == listed.end()) {
            PressButton(d.window, IDCANCEL);
            return;
        }
        // As a click on the row would: selected, and the dialog told.
        ::SendMessageA(list, LB_SETSEL, TRUE, title - listed.begin());
        ::PostMessageA(d.window, WM_COMMAND, MAKEWPARAM(5872, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
        PressButton(d.window, IDOK);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    std::string shown;
    for (const std::string& row : rows)
        shown += "[" + row + "]";
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Title"), rows.end()) << shown;
    EXPECT_EQ("lung IN TI", statement);
}

// Selects the row as a click would (the dialog told at once).
void FieldSearchChooseRow(HWND dialog, int id, int row) {
    HWND list = ::GetDlgItem(dialog, id);
    ::SendMessageA(list, LB_SETCURSEL, row, 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
}

std::string FieldSearchStaticText(HWND dialog, int id) {
    char text[512] = "";
    ::SendMessageA(::GetDlgItem(dialog, id), WM_GETTEXT, sizeof text,
                   reinterpret_cast<LPARAM>(text));
    return text;
}

// The history pane's field search button.
void ClickFieldSearch(HWND frame) {
    HWND list = Control(frame, kHistoryList);
    HWND button = list ? ::GetDlgItem(::GetParent(list), 109) : nullptr;
    ::PostMessageA(button, BM_CLICK, 0, 0);
}

// lung, then the field search over it: Title and HEART from the dialog's
// lists make "#1 AND (HEART IN TI)", a new entry of one record; opened
// again, the dialog comes back on Title and HEART (for entry 2 now).
TEST_F(OutputTest, TheFieldSearchRefinesAnEntryByAFieldsValue) {
    WriteSettings("");
    const std::string file = dir_ + "fieldsearch.txt";
    int searches = 0;
    std::string first, second, fieldRows, valueRows;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "lung"); }},
        {HistoryRows(1), [](HWND frame) { ClickFieldSearch(frame); }},
        {Settled([&](HWND frame) { return searches == 1 && HistoryListRows(frame) == 2; }),
         [](HWND frame) { ClickFieldSearch(frame); }},
        {Settled([&](HWND) { return searches == 2; }),
         [](HWND frame) { Menu(frame, kMenuDownload); }},
        {FileHolds(file, "Record 1 of 1"), [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (IsFileDialog(d.window)) {
            ChooseFile(d.window, file);
            return;
        }
        if (!::GetDlgItem(d.window, 5873) || !::GetDlgItem(d.window, 5881)) {
            PressButton(d.window, IDOK);
            return;
        }
        if (++searches == 2) {
            second = FieldSearchStaticText(d.window, 5881);
            PressButton(d.window, IDCANCEL);
            return;
        }
        const std::vector<std::string> fields = ListBoxRows(::GetDlgItem(d.window, kSortList));
        for (const std::string& row : fields)
            fieldRows += "[" + row + "]";
        const auto title = std::find(fields.begin(), fields.end(), "Title");
        if (title == fields.end()) {
            PressButton(d.window, IDCANCEL);
            return;
        }
        FieldSearchChooseRow(d.window, kSortList, static_cast<int>(title - fields.begin()));
        const std::vector<std::string> values = ListBoxRows(::GetDlgItem(d.window, 5873));
        for (const std::string& row : values)
            valueRows += "[" + row + "]";
        const auto heart = std::find(values.begin(), values.end(), "HEART");
        if (heart == values.end()) {
            PressButton(d.window, IDCANCEL);
            return;
        }
        FieldSearchChooseRow(d.window, 5873, static_cast<int>(heart - values.begin()));
        first = FieldSearchStaticText(d.window, 5881);
        PressButton(d.window, IDOK);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_EQ("#1 AND (HEART IN TI)", first) << fieldRows << " " << valueRows;
    EXPECT_EQ("#2 AND (HEART IN TI)", second);
    const std::string text = ReadFileText(file);
    EXPECT_NE(std::string::npos, text.find("Record 1 of 1")) << text;
    EXPECT_NE(std::string::npos, text.find("TI: heart lung")) << text;
}

// ---- printing ----------------------------------------------------------------------------------
//
// The print tests that need a printer run in the Wine prefix of their own
// that kvtestprinter makes (the test "app_print_tests"): Wine's PostScript
// driver as the default printer "LorvanexPS" on LPT1:, whose jobs Wine's
// spooler writes to the Unix file named under the key below. ps2ascii
// (ghostscript) gives the text of a job. In any other prefix they skip,
// and the test without a printer runs instead.

constexpr int kMenuPrint = IDM_PRINT_RECORDS;
constexpr int kPrinterText = 5880;
constexpr int kPrintHelpButton = 8;
int PageCount(const std::string& postScript) {
    int pages = 0;
    for (std::size_t at = postScript.find("%%Page:"); at != std::string::npos;
         at = postScript.find("%%Page:", at + 1))
        ++pages;
    return pages;
}

class PrintTest : public OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        spool_ = PrintSpoolTarget();
        if (spool_.empty() || !HasDefaultPrinter())
            GTEST_SKIP() << "no test printer in this Wine prefix (see kvtestprinter)";
        job_ = OnDriveZ(spool_);
        ::DeleteFileA(job_.c_str());
    }
    void WritePrintSettings(const std::string& print) {
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[PRINT]\r\nSEARCHES=1\r\n" +
                          print + "[CORE]\r\nDRIVES = " + dir_ + "VOLS\\*\r\n");
    }
    // Keeps the job as a build artifact (PRINTED_RECORDS names the file).
    void KeepJob() {
        const char* target = std::getenv("PRINTED_RECORDS");
        if (target && *target) {
            std::filesystem::create_directories(std::filesystem::path(target).parent_path());
            ::CopyFileA(job_.c_str(), target, FALSE);
        }
    }
    std::string spool_, job_;
};

// heart and lung printed through the print dialog: the job holds the
// title, the listing and both records; the dialog names the printer.
TEST_F(PrintTest, PrintsTheTitleTheListingAndTheRecords) {
    WritePrintSettings("");
    const char* shotTarget = std::getenv("PRINT_SHOT");
    const std::string shot = shotTarget && *shotTarget ? shotTarget : ExeDir() + "print_dialog.bmp";
    std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
    std::string printer;
    int dialogs = 0;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart and lung"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuPrint); }},
        {[&](HWND) { return PrintJobDone(job_); }, [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (HWND text = ::GetDlgItem(d.window, kPrinterText)) {
            ++dialogs;
            char value[256] = "";
            ::SendMessageA(text, WM_GETTEXT, sizeof value, reinterpret_cast<LPARAM>(value));
            printer = value;
            SaveWindowPicture(d.window, shot);
        }
        PressButton(d.window, IDOK);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_EQ(1, dialogs);
    EXPECT_EQ("LorvanexPS on LPT1:", printer);
    const std::string postScript = ReadFileText(job_);
    EXPECT_EQ(1, PageCount(postScript));
    const std::string text = PostScriptText(spool_);
    for (const char* part :
         {"Lorvanex 4.0", "Records from the databases searched", "heart and lung", "Record 1 of 2",
          "heart lung", "lung cancer risk. the heart", "Record 2 of 2", "lung disease. heart"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Dark glyphs on the paper's white, not runs of text on black blocks.
    EXPECT_TRUE(InkedLikeText(PostScriptPageInk(spool_)));
    KeepJob();
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// Records of MINI with pictures printed with GRAPHICS on: the fax page of
// the first record is in the job as an image, and every record's text is
// there, the one whose graphic is missing too.
TEST_F(PrintTest, PrintedRecordsCarryTheirPictures) {
    std::filesystem::remove_all(dir_ + "VOLS\\MINI1");
    volbuild::VolumeSpec volume;
    volume.label = "MINI1";
    volume.databases.push_back(MiniWithPictures());
    volbuild::BuildVolume(dir_ + "VOLS\\MINI1", volume);
    WritePrintSettings("GRAPHICS=1\r\n");
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "figure"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuPrint); }},
        {[&](HWND) { return PrintJobDone(job_); }, [](HWND) {}},
    };
    std::vector<std::string> numbers;
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (!d.number.empty())
            numbers.push_back(d.number);
        PressButton(d.window, IDOK);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_TRUE(numbers.empty());
    const std::string postScript = ReadFileText(job_);
    EXPECT_NE(std::string::npos, postScript.find("image")) << "the picture is in the job";
    const std::string text = PostScriptText(spool_);
    for (const char* part : {"figure one", "after the page", "figure two", "figure four"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// One record a page under SOFT_LIMIT 2 and HARD_LIMIT 3: the six records
// of heart or lung print 2 pages (5830), then 1 (5831), then none (5832,
// without the dialog).
TEST_F(PrintTest, PageLimitsCutJobsAndTheSession) {
    WritePrintSettings("ONE_PER_PAGE=1\r\nSOFT_LIMIT=2\r\nHARD_LIMIT=3\r\n");
    std::vector<std::string> numbers;
    std::vector<int> pages;
    int printDialogs = 0;
    auto print = [&](HWND frame) {
        ::DeleteFileA(job_.c_str());
        Menu(frame, kMenuPrint);
    };
    // A job is over once its file is whole and its box was answered (the
    // next menu command would otherwise run inside the box).
    auto jobOver = [&](std::size_t boxes) {
        return Settled([&, boxes](HWND) { return numbers.size() == boxes && PrintJobDone(job_); });
    };
    auto countAndPrint = [&](HWND frame) {
        pages.push_back(PageCount(ReadFileText(job_)));
        print(frame);
    };
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart or lung"); }},
        {HistoryRows(1), print},
        {jobOver(1), countAndPrint},
        {jobOver(2), countAndPrint},
        {Settled([&](HWND) { return numbers.size() == 3; }), [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (!d.number.empty())
            numbers.push_back(d.number);
        if (::GetDlgItem(d.window, kPrinterText))
            ++printDialogs;
        PressButton(d.window, IDOK);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_EQ((std::vector<int>{2, 1}), pages);
    EXPECT_EQ((std::vector<std::string>{"16c6", "16c7", "16c8"}), numbers);  // 5830-5832
    EXPECT_EQ(2, printDialogs);
}

// The print dialog's help, read back from Wine's help viewer: F1 in the
// dialog, then (the viewer closed) its Help button, each opens the
// printing topic in front of the program.
TEST_F(PrintTest, TheDialogsHelpAndF1OpenThePrintingTopic) {
    WritePrintSettings("");
    ::CopyFileA((ExeDir() + "LORVANEX.HLP").c_str(), (dir_ + "LORVANEX.HLP").c_str(), FALSE);
    helpviewer::CloseViewers();
    const std::string title = "Printing records";
    bool byF1 = false, f1InFront = false, byButton = false, buttonInFront = false;
    std::string shownInstead;
    bool done = false;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuPrint); }},
        {Settled([&](HWND) { return done; }), [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (!::GetDlgItem(d.window, kPrinterText)) {
            PressButton(d.window, IDOK);
            return;
        }
        ::SetForegroundWindow(d.window);
        ::Sleep(300);
        helpviewer::PressKeys({VK_F1});
        byF1 = helpviewer::WaitForTopic(title);
        f1InFront = byF1 && helpviewer::InFront();
        shownInstead = helpviewer::TopicText().substr(0, 60);
        helpviewer::CloseViewers();
        PressButton(d.window, kPrintHelpButton);
        byButton = helpviewer::WaitForTopic(title);
        buttonInFront = byButton && helpviewer::InFront();
        helpviewer::CloseViewers();
        PressButton(d.window, IDCANCEL);
        done = true;
    });
    helpviewer::CloseViewers();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_TRUE(done) << "no print dialog among " << dialogs_.size() << " dialogs";
    EXPECT_TRUE(byF1) << "F1 showed [" << shownInstead << "]";
    EXPECT_TRUE(f1InFront) << "the viewer stayed behind after F1";
    EXPECT_TRUE(byButton);
    EXPECT_TRUE(buttonInFront) << "the viewer stayed behind after Help";
}

// A job the spooler cannot deliver (its file's directory is missing) is a
// printer error (5824) and counts no pages: under HARD_LIMIT 1 the next
// job, delivered, still prints.
TEST_F(PrintTest, AnUndeliveredJobIsAnErrorAndCountsNoPages) {
    WritePrintSettings("HARD_LIMIT=1\r\n");
    SetPrintSpoolTarget("/nonexistent-lorvanex-dir/job.ps");
    std::vector<std::string> numbers;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart and lung"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuPrint); }},
        {Settled([&](HWND) { return !numbers.empty(); }),
         [&](HWND frame) {
             SetPrintSpoolTarget(spool_);
             Menu(frame, kMenuPrint);
         }},
        {[&](HWND) { return PrintJobDone(job_); }, [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (!d.number.empty())
            numbers.push_back(d.number);
        PressButton(d.window, IDOK);
    });
    SetPrintSpoolTarget(spool_);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ("16c0", numbers.front());  // 5824
    EXPECT_EQ(1, PageCount(ReadFileText(job_)));
}

// Without a printer the print menu says so (5892).
TEST_F(OutputTest, PrintingWithoutAPrinterSaysSo) {
    if (HasDefaultPrinter())
        GTEST_SKIP() << "this Wine prefix has a printer";
    WriteSettings("");
    std::vector<std::string> numbers;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart and lung"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuPrint); }},
        {Settled([&](HWND) { return !numbers.empty(); }), [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (!d.number.empty())
            numbers.push_back(d.number);
        PressButton(d.window, IDOK);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(std::vector<std::string>{"1704"}, numbers);  // 5892
}

// ---- output options from the menus
// ----------------------------------------------------------------

constexpr int kMenuDownloadOptions = IDM_DOWNLOAD_OPTIONS;
constexpr int kAvailableFields = 5871;
constexpr int kChosenFields = 5873;
constexpr int kClearFields = 5979;
constexpr int kAddFields = 6089;
constexpr int kSaveAsDefault = 5983;

bool IsOptionsDialog(HWND dialog) {
    return ::GetDlgItem(dialog, kAvailableFields) && ::GetDlgItem(dialog, kChosenFields);
}

// In an options dialog of the program: the chosen fields become Title
// alone (as a user clears the list, clicks the row and Add).
void ChooseTitleAlone(HWND dialog) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kClearFields, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, kClearFields)));
    HWND list = ::GetDlgItem(dialog, kAvailableFields);
    const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t row[512] = L"";
        ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row));
        if (std::wstring(row) == L"Title") {
            ::SendMessageA(list, LB_SETSEL, TRUE, i);
            ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kAvailableFields, LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(list));
        }
    }
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kAddFields, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, kAddFields)));
}

// The download options from the menu with Title alone chosen: the next
// download (its dialog preset to the options' fields) holds the titles
// and nothing else.
TEST_F(OutputTest, DownloadOptionsFromTheMenuChooseTheFields) {
    WriteSettings("");
    const std::string file = dir_ + "titles.txt";
    int optionsDialogs = 0;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart and lung"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuDownloadOptions); }},
        {Settled([&](HWND) { return optionsDialogs == 1; }),
         [](HWND frame) { Menu(frame, kMenuDownload); }},
        {FileHolds(file, "heart lung"), [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (IsOptionsDialog(d.window)) {
            ++optionsDialogs;
            ChooseTitleAlone(d.window);
            PressButton(d.window, IDOK);
        } else if (IsFileDialog(d.window)) {
            ChooseFile(d.window, file);
        } else {
            PressButton(d.window, IDOK);
        }
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    const std::string text = ReadFileText(file);
    EXPECT_NE(text.find("TI: heart lung"), std::string::npos) << text;
    EXPECT_EQ(text.find("AB:"), std::string::npos) << text;
}

// With DEFAULT_FIELDS=1 the options dialog saves the chosen fields as the
// database's download fields ([Download] MI=TI, by MINI's family code), asks whether
// to start a new session, and Yes starts one.
TEST_F(OutputTest, SavedDefaultFieldsGoToTheSettingsAndRestart) {
    WriteFileText(
        dir_ + "LORVANEX.INI",
        "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\nDEFAULT_FIELDS=1\r\n"
        "[CORE]\r\nDRIVES = " +
            dir_ + "VOLS\\*\r\n");
    int optionsDialogs = 0, restartQuestions = 0;
    bool saveShown = false;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "heart and lung"); }},
        {HistoryRows(1), [](HWND frame) { Menu(frame, kMenuDownloadOptions); }},
        {Settled([&](HWND frame) { return restartQuestions == 1 && HistoryListRows(frame) == 0; }),
         [](HWND) {}},
    };
    ChildResult run = Run(steps, [&](const ChildDialog& d) {
        if (IsOptionsDialog(d.window)) {
            ++optionsDialogs;
            saveShown = ::IsWindowVisible(::GetDlgItem(d.window, kSaveAsDefault)) != 0;
            ChooseTitleAlone(d.window);
            PressButton(d.window, kSaveAsDefault);
        } else if (d.text.find("default fields") != std::string::npos) {
            ++restartQuestions;
            PressButton(d.window, IDOK);
        } else {
            PressButton(d.window, IDOK);
        }
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), steps_done_);
    EXPECT_TRUE(saveShown);
    EXPECT_EQ(1, optionsDialogs);
    char value[64] = "";
    // MINI's family code: the first two letters of its code.
    ::GetPrivateProfileStringA("Download", "MI", "", value, sizeof value,
                               (dir_ + "LORVANEX.INI").c_str());
    EXPECT_STREQ("TI", value) << ReadFileText(dir_ + "LORVANEX.INI");
}

}  // namespace output_test
