// The open flow of the real program: Lorvanex.exe copied into a directory of
// its own with a test LORVANEX.INI whose [CORE] DRIVES names builder
// volumes, and the core resource file in its override directory. One
// database opens at the start without a dialog; none gives the retry
// question until Cancel ends the program; two bring the selection dialog.
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "core/runtime/tests/wine_drives_test_support.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace openflow_test {

constexpr const char* kSelectionCaption = "Choose databases";
constexpr const char* kNoticesCaption = "Server Notices";

std::string WindowCaption(HWND window) {
    char text[128] = "";
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

class OpenFlowTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("openflow");
        exe_ = InstallProgram(dir_);
        std::filesystem::create_directories(dir_ + "VOLS");
    }

    // The settings: no start button to wait for, the volumes of VOLS.
    void WriteSettings(const std::string& more = "") {
        WriteFileText(dir_ + "LORVANEX.INI", "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n" + more +
                                                 "[CORE]\r\nDRIVES = " + dir_ + "VOLS\\*\r\n");
    }
    void BuildMini() { volbuild::BuildMini(dir_ + "VOLS\\MINI1", volbuild::MiniOptions{}); }
    // A second database of another family.
    void BuildSecond() {
        volbuild::VolumeSpec volume;
        volume.label = "SECOND1";
        volume.databases.push_back(volbuild::MiniSpec());
        volume.databases.back().code = "SECD";
        volume.databases.back().title = "The second database";
        volume.databases.back().family = "SE";
        volbuild::BuildVolume(dir_ + "VOLS\\SECOND1", volume);
    }

    // Runs the program; it is closed once a database is open (the caption
    // names it).
    ChildResult Run(std::function<void(const ChildDialog&)> answer,
                    std::function<void(const std::vector<HWND>&)> poll = nullptr,
                    const std::string& arguments = "", bool closeWhenOpen = true) {
        ChildOptions options;
        options.exe = exe_;
        options.arguments = arguments;
        options.answer = [answer](const ChildDialog& d) {
            if (d.caption.empty())
                return;  // the start-up dialog closes itself
            answer(d);
        };
        if (closeWhenOpen)
            options.close_when = [](const std::string& caption) {
                return caption.find(" - ") != std::string::npos;
            };
        options.poll = std::move(poll);
        return RunChild(options);
    }

    static int Rows(HWND dialog, int id) {
        return static_cast<int>(::SendMessageA(::GetDlgItem(dialog, id), LB_GETCOUNT, 0, 0));
    }

    std::string dir_, exe_;
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One selectable database: the start opens it without the selection
// dialog, and command 12 gives the main window its caption.
TEST_F(OpenFlowTest, OneDatabaseOpensAtTheStartWithoutTheDialog) {
    BuildMini();
    WriteSettings();
    ChildResult run = Run([](const ChildDialog& d) { PressButton(d.window, IDOK); });
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_TRUE(EndsWith(run.caption, "- MINI")) << run.caption;
    for (const ChildDialog& d : run.dialogs)
        EXPECT_NE(kSelectionCaption, d.caption);
    ASSERT_FALSE(run.dialogs.empty());
    EXPECT_EQ("Lorvanex", run.dialogs.back().caption);  // the quit question
}

// No database: message 5431 asks to retry; Retry scans again, Cancel ends
// the program with 0.
TEST_F(OpenFlowTest, NoDatabaseAsksToRetryAndCancelEndsTheProgram) {
    WriteSettings();
    int asked = 0;
    ChildResult run = Run([&asked](const ChildDialog& d) {
        if (d.number == "1537")
            ++asked;
        PressButton(d.window, d.number == "1537" && asked == 1 ? IDOK : IDCANCEL);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.closed);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_EQ(2, asked);
    EXPECT_EQ(std::string::npos, run.caption.find(" - "));
}

// Two databases: the selection dialog lists both (a picture of it is kept);
// adding the second and OK opens it.
TEST_F(OpenFlowTest, TwoDatabasesBringTheSelectionDialog) {
    BuildMini();
    BuildSecond();
    WriteSettings();
    const std::string shot = PicturePath("DATABASE_DIALOG_SHOT", "database_dialog.bmp");
    ::DeleteFileA(shot.c_str());
    int rows = -1, chosen = -1;
    bool rerunHidden = false;
    ChildResult run = Run([&](const ChildDialog& d) {
        if (d.caption != kSelectionCaption) {
            PressButton(d.window, IDOK);
            return;
        }
        rows = Rows(d.window, 5871);
        rerunHidden = !::IsWindowVisible(::GetDlgItem(d.window, 6084));
        SaveWindowPicture(d.window, shot);
        ::SendMessageA(::GetDlgItem(d.window, 5871), LB_SETSEL, TRUE, 1);
        ::SendMessageA(d.window, WM_COMMAND, MAKEWPARAM(6089, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d.window, 6089)));
        chosen = Rows(d.window, 5873);
        PressButton(d.window, IDOK);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_EQ(2, rows);
    EXPECT_EQ(1, chosen);
    EXPECT_TRUE(rerunHidden);  // nothing open to run the history on again
    EXPECT_TRUE(EndsWith(run.caption, "- SECD")) << run.caption;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// With CROSS_FAMILY 0 two databases of different families give 5458 and the
// dialog stays; Cancel at the start ends the program.
TEST_F(OpenFlowTest, DifferentFamiliesAreRefusedAndCancelEndsTheProgram) {
    BuildMini();
    BuildSecond();
    WriteSettings("CROSS_FAMILY=0\r\n");
    HWND selection = nullptr;
    bool refused = false, cancelled = false;
    ChildResult run = Run(
        [&](const ChildDialog& d) {
            if (d.caption == kSelectionCaption) {
                selection = d.window;
                ::SendMessageA(::GetDlgItem(d.window, 5871), LB_SETSEL, TRUE, -1);
                ::SendMessageA(d.window, WM_COMMAND, MAKEWPARAM(6089, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(d.window, 6089)));
                PressButton(d.window, IDOK);
                return;
            }
            refused = refused || d.number == "1552";
            PressButton(d.window, IDOK);
        },
        [&](const std::vector<HWND>& dialogs) {
            // Once the box went, the dialog is still there: cancel it.
            if (refused && !cancelled && dialogs.size() == 1 && dialogs[0] == selection) {
                cancelled = true;
                PressButton(selection, IDCANCEL);
            }
        });
    std::string seen;
    for (const ChildDialog& d : run.dialogs)
        seen += "[" + d.caption + " " + d.number + "] ";
    ASSERT_TRUE(run.finished) << seen;
    EXPECT_TRUE(refused);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(run.closed);
    EXPECT_EQ(0u, run.exit_code);
}

// The command line: a drive letter outside C-Z (5460), a name of 17
// characters (5438) and an unknown name (5436) are told and left out; with
// nothing left the start scans and opens the one database.
TEST_F(OpenFlowTest, CommandLineRefusalsFallBackToTheScan) {
    BuildMini();
    WriteSettings();
    std::vector<std::string> numbers;
    ChildResult run = Run(
        [&numbers](const ChildDialog& d) {
            numbers.push_back(d.number);
            PressButton(d.window, IDOK);
        },
        nullptr, "NOSUCH a: ABCDEFGHIJKLMNOPQ");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_TRUE(EndsWith(run.caption, "- MINI")) << run.caption;
    ASSERT_GE(numbers.size(), 4u);
    EXPECT_EQ("1554", numbers[0]);  // 5460: a:
    EXPECT_EQ("153e", numbers[1]);  // 5438: the long name
    EXPECT_EQ("153c", numbers[2]);  // 5436: NOSUCH
}

// "E:" opens the databases of the disc in drive E without the dialog though
// another database is listed; once the disc is taken out, the main window's
// media check runs the open flow again: the selection dialog comes with the
// end-program button (5455), which ends the program.
TEST_F(OpenFlowTest, ADriveLetterOpensItsDiscAndTheMediaCheckNoticesItGone) {
    if (!winedrives::Present())
        GTEST_SKIP() << "no CD-ROM drives: KV_WINE_DRIVE_E is set by scripts/wine-run.sh";
    ASSERT_EQ("", winedrives::Unusable('E'));
    winedrives::Clear('E');
    volbuild::BuildMini(winedrives::MediumPath('E').string(), volbuild::MiniOptions{});
    winedrives::SetLabel('E', "MINI1");
    ASSERT_TRUE(winedrives::Insert('E'));
    BuildSecond();
    WriteSettings();
    bool opened = false, taken = false;
    std::string cancelText;
    HWND selection = nullptr;
    ChildResult run = Run(
        [&](const ChildDialog& d) {
            if (d.caption == kSelectionCaption) {
                selection = d.window;
                char text[64] = "";
                ::GetWindowTextA(::GetDlgItem(d.window, IDCANCEL), text, sizeof text);
                cancelText = text;
                PressButton(d.window, IDCANCEL);
                return;
            }
            PressButton(d.window, IDOK);
        },
        [&](const std::vector<HWND>&) {
            HWND frame = ::FindWindowA("vxTopWindow", nullptr);
            char caption[256] = "";
            if (frame)
                ::GetWindowTextA(frame, caption, sizeof caption);
            if (!taken && EndsWith(caption, "- MINI")) {
                opened = true;
                taken = true;
                winedrives::Clear('E');
                winedrives::Insert('E');
            }
        },
        "E:", false);
    winedrives::Clear('E');
    winedrives::Insert('E');
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(opened);
    EXPECT_NE(nullptr, selection);
    EXPECT_EQ(LibraryString(5455), cancelText);
    EXPECT_EQ(0u, run.exit_code);
}

// Both databases chosen together open as a group of two distinct members:
// the caption names neither, and the group opens at the first try (no
// refusal, no second dialog).
TEST_F(OpenFlowTest, TwoDatabasesChosenTogetherOpenAsAGroup) {
    BuildMini();
    BuildSecond();
    WriteSettings();
    int dialogs = 0;
    bool answered = false;
    std::vector<std::string> numbers;
    ChildOptions options;
    options.exe = exe_;
    options.answer = [&](const ChildDialog& d) {
        if (d.caption.empty())
            return;
        if (d.caption == kSelectionCaption) {
            ++dialogs;
            if (dialogs > 1) {
                PressButton(d.window, IDCANCEL);
                return;
            }
            ::SendMessageA(::GetDlgItem(d.window, 5871), LB_SETSEL, TRUE, -1);
            ::SendMessageA(d.window, WM_COMMAND, MAKEWPARAM(6089, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(d.window, 6089)));
            answered = Rows(d.window, 5873) == 2;
            PressButton(d.window, IDOK);
            return;
        }
        numbers.push_back(d.number);
        PressButton(d.window, IDOK);
    };
    // Once the dialog was answered and no box is up, the session is open
    // (the open runs before the program takes the close).
    options.close_when = [&](const std::string&) { return dialogs > 0; };
    ChildResult run = RunChild(options);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_TRUE(answered);
    EXPECT_EQ(1, dialogs);
    EXPECT_EQ(std::string::npos, run.caption.find(" - ")) << run.caption;
    EXPECT_NE(std::string::npos, run.caption.find("Lorvanex")) << run.caption;
    for (const std::string& n : numbers)
        EXPECT_NE("153c", n);  // 5436: a member or the group failed to open
}

// The builder's group entry named on the command line opens over its two
// members without the dialog, and the caption names the entry.
TEST_F(OpenFlowTest, TheGroupEntryOfAVolumeOpensByName) {
    volbuild::BuildGroupVolume(dir_ + "VOLS\\MGRP1");
    WriteSettings();
    std::vector<std::string> seen;
    ChildOptions options;
    options.exe = exe_;
    options.arguments = "MGRP";
    options.answer = [&](const ChildDialog& d) {
        if (d.caption.empty())
            return;
        if (!IsTitleDialog(d.window))
            seen.push_back(d.caption + " " + d.number);
        PressButton(d.window, d.caption == kSelectionCaption ? IDCANCEL : IDOK);
    };
    options.close_when = [](const std::string& caption) {
        return caption.find(" - ") != std::string::npos;
    };
    ChildResult run = RunChild(options);
    std::string all;
    for (const std::string& s : seen)
        all += "[" + s + "] ";
    ASSERT_TRUE(run.finished) << all;
    EXPECT_TRUE(run.closed) << all;
    EXPECT_EQ(0u, run.exit_code);
    // The entry is the session's one member, by its own code.
    EXPECT_TRUE(EndsWith(run.caption, "- MGRP")) << run.caption;
    EXPECT_EQ(1u, seen.size()) << all;  // the quit question only
}

// With the NEB client on, a connection file naming the fake server on
// 127.0.0.1 logs in as its user: the server's database joins MINI in the
// selection dialog, over which the server's notice shows once. A wrong
// password brings the refusal (6833) and the login dialog, where the right
// one logs in. No password reaches a box.
TEST_F(OpenFlowTest, AConnectionFileLogsInToTheServer) {
    const std::string password = "s3cret-Pass";
    kvtest::FakeNeb server(
        "info SERVERID = SRV1\ninfo SERVERNAME = Fake server\ninfo SERVERTYPE = 7\n"
        "info PREFIX = VX$\ninfo VERSION = 8\ninfo LOGINREQ = 1\nuser alice = " +
        password + "\ndb DBID=MED1;DBNAME=Medline;VX$DBSETID=SET1;INDENT=1\n" +
        "file cfile:motd\nThe library closes at six.\nend\n");
    BuildMini();
    WriteFileText(dir_ + "LORVANEX.INI",
                  "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n"
                  "[NEB]\r\nNEBCLIENT=1\r\n[CORE]\r\nDRIVES = " +
                      dir_ + "VOLS\\*\r\n");
    for (bool wrong : {false, true}) {
        SCOPED_TRACE(wrong ? "wrong password" : "right password");
        const std::size_t loginsBefore = server.Requests(257).size();
        const std::size_t filesBefore = server.Requests(259).size();
        WriteFileText(dir_ + "server.lvc",
                      "name = Lorvanex connection\r\nversion = 1\r\n"
                      "server = " +
                          server.Address() + "\r\nusername = alice\r\npassword = " +
                          (wrong ? "wrong" : password) + "\r\n");
        int rows = -1, loginDialogs = 0, notices = 0;
        std::vector<ChildDialog> seen;
        // The selection dialog is left once the notice over it has gone
        // (or, when none comes, after a while: the checks then fail).
        HWND selection = nullptr;
        ULONGLONG selectionSince = 0;
        auto leaveSelection = [&](const std::vector<HWND>& up) {
            if (!selection)
                return;
            const bool noticeUp = std::find_if(up.begin(), up.end(), [](HWND w) {
                                      return WindowCaption(w) == kNoticesCaption;
                                  }) != up.end();
            if ((notices > 0 && !noticeUp) || ::GetTickCount64() - selectionSince > 20000) {
                PressButton(selection, IDCANCEL);
                selection = nullptr;
            }
        };
        ChildResult run = Run(
            [&](const ChildDialog& d) {
                seen.push_back(d);
                if (d.caption == kSelectionCaption) {
                    rows = Rows(d.window, 5871);
                    selection = d.window;
                    selectionSince = ::GetTickCount64();
                } else if (d.caption == kNoticesCaption) {
                    ++notices;
                    PressButton(d.window, IDOK);
                } else if (d.caption.rfind("Login: ", 0) == 0) {
                    ++loginDialogs;
                    ::SetDlgItemTextA(d.window, 10577, "alice");
                    ::SetDlgItemTextA(d.window, 10578, password.c_str());
                    PressButton(d.window, IDOK);
                } else {
                    PressButton(d.window, IDOK);
                }
            },
            leaveSelection, "-W" + dir_ + "server.lvc", false);
        std::string all;
        for (const ChildDialog& d : seen)
            all += "[" + d.caption + " " + d.number + "] ";
        ASSERT_TRUE(run.finished) << all;
        EXPECT_EQ(0u, run.exit_code);
        EXPECT_GE(rows, 2) << all;  // MINI and the server's Medline
        EXPECT_EQ(wrong ? 1 : 0, loginDialogs) << all;
        // The notice was read from the server and shown once.
        EXPECT_EQ(1, notices) << all;
        std::vector<std::string> files = server.Requests(259);
        ASSERT_EQ(filesBefore + 1, files.size()) << all;
        EXPECT_NE(std::string::npos, files.back().find("cfile:motd")) << files.back();
        std::vector<std::string> logins = server.Requests(257);
        ASSERT_EQ(loginsBefore + (wrong ? 2 : 1), logins.size()) << all;
        EXPECT_NE(std::string::npos, logins.back().find("alice")) << logins.back();
        bool refused = false;
        for (const ChildDialog& d : seen) {
            refused = refused || d.number == "1ab1";  // 6833
            if (d.number == "1ab1") {
                EXPECT_NE(std::string::npos, d.text.find("alice")) << d.text;
            }
            EXPECT_EQ(std::string::npos, d.text.find(password)) << d.text;
            EXPECT_EQ(std::string::npos, d.text.find("wrong")) << d.text;
        }
        EXPECT_EQ(wrong, refused) << all;
    }
}

BOOL CALLBACK FindVisibleControl(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<std::pair<int, HWND>*>(param);
    if (::GetDlgCtrlID(window) == search->first && ::IsWindowVisible(window)) {
        search->second = window;
        return FALSE;
    }
    return TRUE;
}

// A shown control of the program's frame by its id.
HWND FrameControl(HWND frame, int id) {
    std::pair<int, HWND> search{id, nullptr};
    if (frame)
        ::EnumChildWindows(frame, FindVisibleControl, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// A server's database opened from the list is searched by the server: with
// the NEB client alone on and a connection file naming the fake server, its
// one database (MINI's records) opens at the start without the dialog, and
// a statement typed on the search screen goes to the server, which counts
// it; the history shows the search and the records pane reads the records
// the server found.
TEST_F(OpenFlowTest, AServersDatabaseOpensAndTheServerRunsItsSearches) {
    constexpr int kEntry = 10003, kRunButton = 10004, kHistoryList = 107;
    const std::string password = "s3cret-Pass";
    const std::string records = MiniServerRecords();
    kvtest::FakeNeb server(
        "info SERVERID = SRV1\ninfo SERVERNAME = Fake server\ninfo SERVERTYPE = 7\n"
        "info PREFIX = VX$\ninfo VERSION = 8\ninfo LOGINREQ = 1\nuser alice = " +
        password + "\ndb DBID=MINI;DBNAME=Mini database;NRECS=6;VX$DBSETID=MI;SHORTNAME=Mini\n" +
        records);
    WriteFileText(dir_ + "LORVANEX.INI",
                  "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                  "[NEB]\r\nNEBCLIENT=1\r\nNEBONLY=1\r\n");
    WriteFileText(dir_ + "server.lvc",
                  "name = Lorvanex connection\r\nversion = 1\r\nserver = " + server.Address() +
                      "\r\nusername = alice\r\npassword = " + password + "\r\n");
    enum Step { kOpen, kSearched, kDone };
    Step step = kOpen;
    std::string caption;
    int rows = -1;
    ULONGLONG since = 0;
    std::vector<ChildDialog> seen;
    ChildOptions options;
    options.exe = exe_;
    options.arguments = "-W" + dir_ + "server.lvc";
    options.give_up_ms = 120000;
    options.answer = [&](const ChildDialog& d) {
        if (d.caption.empty())
            return;
        seen.push_back(d);
        PressButton(d.window, d.caption == kSelectionCaption ? IDCANCEL : IDOK);
    };
    options.close_when = [&](const std::string& now) {
        HWND frame = ::FindWindowA("vxTopWindow", nullptr);
        HWND entry = FrameControl(frame, kEntry);
        if (!entry)
            return false;
        const ULONGLONG tick = ::GetTickCount64();
        if (step == kOpen) {
            caption = now;
            for (char c : std::string("heart"))
                ::PostMessageA(entry, WM_CHAR, static_cast<unsigned char>(c), 1);
            ::PostMessageA(FrameControl(frame, kRunButton), BM_CLICK, 0, 0);
            step = kSearched;
            since = tick;
            return false;
        }
        HWND list = FrameControl(frame, kHistoryList);
        rows = list ? static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : -1;
        if ((rows < 1 || server.Requests(276).empty()) && tick - since < 30000)
            return false;
        step = kDone;
        return true;
    };
    ChildResult run = RunChild(options);
    std::string all;
    for (const ChildDialog& d : seen)
        all += "[" + d.caption + " " + d.number + "] ";
    ASSERT_TRUE(run.finished) << all;
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_TRUE(EndsWith(caption, "- MINI")) << caption << " " << all;
    for (const ChildDialog& d : seen) {
        EXPECT_NE(kSelectionCaption, d.caption);
        EXPECT_EQ(std::string::npos, d.text.find(password)) << d.text;
    }
    EXPECT_EQ(1, rows) << all;
    EXPECT_EQ(1u, server.Requests(257).size());  // logged in once
    EXPECT_GE(server.Requests(263).size(), 1u);  // the database opened
    std::vector<std::string> searches = server.Requests(272);
    ASSERT_FALSE(searches.empty()) << all;
    EXPECT_NE(std::string::npos, searches.back().find("SEARCHREQ=\"HEART\"")) << searches.back();
    // The records pane reads the first records of the four found.
    EXPECT_FALSE(server.Requests(276).empty());
}

}  // namespace openflow_test
