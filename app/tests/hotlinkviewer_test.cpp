// The hotlink viewer made by the main window on a hotlink click (65): a
// hotlink that cannot be followed brings its message, and with nothing to
// go back to the viewer closes once the command is done (not from inside
// its own command); links followed on MINI pile up a chain that Back walks;
// printing and downloading take the records of the window the user works in.
#include "app/viewers/hotlinkviewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "VXBASE/VXTOP.h"
#include "app/frame/dblist.h"
#include "app/frame/msgbox.h"
#include "app/frame/panes.h"
#include "app/frame/recopts.h"
#include "app/frame/searchhost.h"
#include "app/frame/session.h"
#include "app/frame/uienv.h"
#include "app/logic/history.h"
#include "app/logic/runner.h"
#include "app/search/searchrecords.h"
#include "app/tests/mainwinfixture.h"
#include "core/runtime/volumes.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace hotlinkviewer_test {

std::vector<int> shown;
int Record(int, unsigned, int number, const char*, const char*) {
    shown.push_back(number);
    return IDOK;
}

class HotlinkViewerTest : public MainWindowTest {
  protected:
    HotlinkViewerTest() : MainWindowTest("hotlinkviewer") {}
    void SetUp() override {
        MainWindowTest::SetUp();
        shown.clear();
        uiMessageBoxUseForTests(Record);
    }
    void TearDown() override {
        uiMessageBoxUseForTests(nullptr);
        MainWindowTest::TearDown();
    }
};

TEST_F(HotlinkViewerTest, AFirstFollowThatFailsShowsItsMessageAndClosesTheViewerAfterwards) {
    EXPECT_EQ(0, Bus().HotlinkBack()) << "no viewer, nothing to go back to";
    Bus().OpenHotlinkWindow(
        "\x1B"
        "Rnowhere",
        0, nullptr);
    // The viewer is still there while the command runs; the close is posted.
    HWND viewer = ::FindWindowA("mwHotlinkWindow", nullptr);
    ASSERT_NE(nullptr, viewer);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(5488, shown[0]);
    EXPECT_EQ(0, Bus().HotlinkBack());
    Pump();
    EXPECT_EQ(nullptr, ::FindWindowA("mwHotlinkWindow", nullptr));
    // A second click makes a new viewer.
    Bus().OpenHotlinkWindow(
        "\x1B"
        "Rnowhere",
        1, nullptr);
    EXPECT_EQ(2u, shown.size());
    Pump();
    EXPECT_EQ(nullptr, ::FindWindowA("mwHotlinkWindow", nullptr));
}

// ---- following links on MINI in the program's process ----------------------------------------

const std::string kEsc = "\x1B";

// A hotlink that runs a search in MINI and stands on its first record.
std::string SearchLink(const std::string& statement) {
    const std::string item = "SEARCH(" + std::to_string(statement.size()) + "," + statement + ")";
    return kEsc + "\xF0" + kEsc + "L" + kEsc + "DMINI" + kEsc + "X" + std::to_string(item.size()) +
           "," + item + kEsc + "l" + kEsc + "\xFF";
}

class HotlinkChainTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("hotlinkchain");
        const std::string ini = dir_ + "LORVANEX.INI";
        std::filesystem::create_directories(dir_ + "OVERRIDE");
        volbuild::WriteFile(dir_ + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
        volbuild::BuildMini(dir_ + "VOLS\\MINI1", volbuild::MiniOptions{});
        WriteFileText(
            ini,
            "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n[DOWNLOAD]\r\nRECORDS_DRIVES=\r\n"
            "[CORE]\r\nDRIVES = " +
                dir_ + "VOLS\\*\r\n");
        StartFrameApp(dir_, env_, app_);
        uiDatabaseSession* session = OpenDatabase(*app_, "MINI");
        ASSERT_NE(nullptr, session);
        // The main window hands the session to the search host; here the
        // frame is a plain one.
        if (!app_->GetSearchHost()->SessionDatabase())
            app_->GetSearchHost()->SetSession(session->GetDatabase(), {});
        viewer_ = new mwHotlinkWindow(app_.get());
        ASSERT_TRUE(viewer_->Create());
    }
    void TearDown() override {
        delete viewer_;
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }
    int Follow(const std::string& text, int fresh) {
        uiCommand follow(cmd::FollowHotlink);
        follow.Arg(0).Arg(0).Text(text.c_str()).Arg(fresh);
        return static_cast<int>(app_->GetCommandBus()->Dispatch(follow));
    }

    std::string dir_;
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<FrameApp> app_;
    mwHotlinkWindow* viewer_ = nullptr;
};

// Three links followed, then Back twice returns to the first record; Back
// is then off and a third Back answers 0; a fresh start drops the chain.
TEST_F(HotlinkChainTest, BackReturnsAlongTheChainOfLinksFollowed) {
    uiHotlinkRecordsPane* pane = viewer_->GetPane();
    ASSERT_NE(nullptr, pane);
    uiCommandBus& bus = *app_->GetCommandBus();
    EXPECT_EQ(0, bus.HotlinkBack());
    ASSERT_EQ(1, Follow(SearchLink("LIVER"), 0)) << "boxes: " << Boxes().size();
    std::string shownBoxes;
    for (const Box& b : Boxes())
        shownBoxes += std::to_string(b.number) + " " + b.text + "; ";
    ASSERT_NE(nullptr, pane->GetRecordSet()) << shownBoxes;
    EXPECT_FALSE(pane->CanGoBack());
    ASSERT_EQ(1, Follow(SearchLink("HEART"), 0));
    ASSERT_EQ(1, Follow(SearchLink("LUNG"), 0));
    EXPECT_EQ(2u, pane->GetDisplay()->GetNumberSaved());
    EXPECT_EQ(1, bus.HotlinkBack());
    EXPECT_EQ(1, bus.HotlinkBack());
    EXPECT_FALSE(pane->CanGoBack());
    EXPECT_FALSE(
        ::IsWindowEnabled(::GetDlgItem(pane->Handle(), uiHotlinkRecordsPane::kBackButton)));
    EXPECT_EQ(0, bus.HotlinkBack());
    ASSERT_EQ(1, Follow(SearchLink("HEART"), 0));
    EXPECT_TRUE(pane->CanGoBack());
    ASSERT_EQ(1, Follow(SearchLink("LUNG"), 1));
    EXPECT_FALSE(pane->CanGoBack()) << "a fresh start drops the chain";
}

// The viewer's own menu: Back is offered while the chain can go back and
// goes back through the window's menu; the field help item is a submenu.
TEST_F(HotlinkChainTest, TheViewersMenuGoesBackAlongTheChain) {
    uiHotlinkRecordsPane* pane = viewer_->GetPane();
    ASSERT_NE(nullptr, pane);
    // Shown, as the main window shows it: its pane serves the menu's state.
    ::ShowWindow(viewer_->Handle(), SW_SHOW);
    HMENU menu = ::GetMenu(viewer_->Handle());
    ASSERT_NE(nullptr, menu);
    ASSERT_NE(nullptr, viewer_->GetAccelerators());
    auto backState = [&] {
        ::SendMessageA(viewer_->Handle(), WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
            ::SendMessageA(viewer_->Handle(), WM_INITMENUPOPUP,
                           reinterpret_cast<WPARAM>(::GetSubMenu(menu, i)), i);
        return ::GetMenuState(menu, 6466, MF_BYCOMMAND);
    };
    ASSERT_NE(static_cast<UINT>(-1), backState()) << "the menu has Back";
    EXPECT_TRUE(backState() & MF_GRAYED);
    ASSERT_EQ(1, Follow(SearchLink("LIVER"), 0));
    ASSERT_EQ(1, Follow(SearchLink("HEART"), 0));
    EXPECT_FALSE(backState() & MF_GRAYED);
    ::SendMessageA(viewer_->Handle(), WM_COMMAND, MAKEWPARAM(6466, 0), 0);
    EXPECT_FALSE(pane->CanGoBack());
    EXPECT_TRUE(backState() & MF_GRAYED);
}

namespace hotlinkoutput_test {

struct SaveAnswer {
    std::string file;
    bool seen = false;
    bool current_checked = false;
};
SaveAnswer save_answer;

BOOL CALLBACK FindCurrentChoice(HWND window, LPARAM) {
    if (::GetDlgCtrlID(window) == 6078)
        save_answer.current_checked = ::SendMessageA(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return TRUE;
}

BOOL CALLBACK FindThreadDialog(HWND window, LPARAM found) {
    char name[16] = "";
    ::GetClassNameA(window, name, sizeof name);
    if (::IsWindowVisible(window) && std::string(name) == "#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

struct NameSearch {
    HWND found = nullptr;
};
BOOL CALLBACK FindNameControl(HWND window, LPARAM param) {
    const int id = ::GetDlgCtrlID(window);
    if ((id == 0x47c || id == 0x480) && ::IsWindowVisible(window)) {
        reinterpret_cast<NameSearch*>(param)->found = window;
        return FALSE;
    }
    return TRUE;
}

// Answers the download's save-as dialog with the file name once it shows.
void CALLBACK AnswerSaveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindThreadDialog,
                        reinterpret_cast<LPARAM>(&dialog));
    NameSearch name;
    if (dialog)
        ::EnumChildWindows(dialog, FindNameControl, reinterpret_cast<LPARAM>(&name));
    if (!name.found)
        return;
    ::KillTimer(nullptr, timer);
    save_answer.seen = true;
    ::EnumChildWindows(dialog, FindCurrentChoice, 0);
    ::SetWindowTextA(name.found, save_answer.file.c_str());
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
}

}  // namespace hotlinkoutput_test

// The viewer downloads the record it shows: the range the command brings is
// not used, so the dialog asks, on the current record; printing without a
// printer says so.
TEST_F(HotlinkChainTest, TheViewerOutputsTheRecordItShows) {
    using namespace hotlinkoutput_test;
    ::ShowWindow(viewer_->Handle(), SW_SHOW);
    ASSERT_EQ(1, Follow(SearchLink("LIVER"), 0));
    save_answer = SaveAnswer();
    save_answer.file = dir_ + "hotlink.txt";
    uiRecordOptions options;
    options.SetUsage(rdOptions::Download);
    uiCommandBus& bus = *app_->GetCommandBus();
    ::SetTimer(nullptr, 0, 100, AnswerSaveDialog);
    uiCommand download(cmd::DownloadRecords);
    download.Text("1").Arg(&options).Text(save_answer.file.c_str()).Arg(0);
    EXPECT_EQ(1, bus.Dispatch(download));
    EXPECT_TRUE(save_answer.seen);
    EXPECT_TRUE(save_answer.current_checked);
    std::ifstream in(save_answer.file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("TI: liver")) << text;

    Boxes().clear();
    uiCommand print(cmd::PrintRecords);
    print.Text("1").Arg(&options);
    EXPECT_EQ(1, bus.Dispatch(print));
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(5892, Boxes()[0].number);
}

// The viewer open beside the main window's records: the window the user
// works in answers the download. The viewer writes the record it shows,
// through its own dialog (which always asks); the main window writes its
// search's records without one.
TEST_F(HotlinkChainTest, TheActiveWindowsRecordsAreDownloaded) {
    using namespace hotlinkoutput_test;
    vxTopWindow* frame = app_->GetMainWindow();
    ASSERT_NE(nullptr, frame);
    ::MoveWindow(frame->Handle(), 0, 0, 700, 500, TRUE);
    ::ShowWindow(frame->Handle(), SW_SHOWNA);
    auto* screen = new uiScreenWindow(app_.get(), frame);
    ASSERT_TRUE(screen->Create());
    auto* pane = new uiSearchRecordsPane(app_.get(), screen, app_->GetSearchHistory());
    ASSERT_TRUE(pane->Create());
    ::MoveWindow(screen->Handle(), 0, 0, 680, 300, TRUE);
    ::ShowWindow(screen->Handle(), SW_SHOWNA);
    screen->Activate(1);
    if (!app_->GetSearchHost()->Runner())
        app_->GetSearchHost()->SetRunner(app_->GetSession()->GetSearchRunner());
    if (!app_->GetCommandBus()->GetSession())
        app_->GetCommandBus()->SetSession(app_->GetSession());
    uiSearchHistory* history = app_->GetSearchHistory();
    history->SetDatabase(app_->GetSession());
    app_->GetSearchHost()->Runner()->Run("heart and lung", 0, 0);
    ASSERT_LT(0u, history->Count());
    uiCommandBus& bus = *app_->GetCommandBus();
    bus.ShowSearchRecords(nullptr, reinterpret_cast<void*>(static_cast<uptr>(
                                       history->GetItem(history->Count() - 1)->GetSerial())));
    ASSERT_NE(nullptr, pane->GetRecordSet());

    ::ShowWindow(viewer_->Handle(), SW_SHOW);
    ASSERT_EQ(1, Follow(SearchLink("LIVER"), 0));
    uiRecordOptions options;
    options.SetUsage(rdOptions::Download);
    auto download = [&](const std::string& file, const char* range, bool asks) {
        save_answer = SaveAnswer();
        save_answer.file = file;
        if (asks)
            ::SetTimer(nullptr, 0, 100, AnswerSaveDialog);
        uiCommand command(cmd::DownloadRecords);
        command.Text(range).Arg(&options).Text(file.c_str()).Arg(0);
        EXPECT_EQ(1, bus.Dispatch(command));
        return ReadFileText(file);
    };

    ::SetActiveWindow(viewer_->Handle());
    const std::string fromViewer = download(dir_ + "viewer.txt", "1-2", true);
    EXPECT_TRUE(save_answer.seen) << "the viewer's dialog asks for its record";
    EXPECT_NE(std::string::npos, fromViewer.find("TI: liver")) << fromViewer;
    EXPECT_EQ(std::string::npos, fromViewer.find("TI: heart lung")) << fromViewer;

    ::SetActiveWindow(frame->Handle());
    const std::string fromMain = download(dir_ + "main.txt", "1-2", false);
    EXPECT_FALSE(save_answer.seen) << "a range, options and a file need no dialog";
    EXPECT_NE(std::string::npos, fromMain.find("heart and lung")) << fromMain;
    EXPECT_EQ(std::string::npos, fromMain.find("liver")) << fromMain;
    // Records 1 and 2 of the set, as the user numbers them: R1 and R5, once
    // each.
    auto occurrences = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(1, occurrences(fromMain, "lung cancer risk. the heart")) << fromMain;
    EXPECT_EQ(1, occurrences(fromMain, "lung disease. heart")) << fromMain;
    delete screen;
}

}  // namespace hotlinkviewer_test
