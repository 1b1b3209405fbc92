// The guide viewer in the program's process over the builder's guides
// (GLNK: topics that link to each other, no keywords; GENH: three
// keywords): a database's guide asked for through its help, a topic link
// clicked and Back, links that name no topic, the keyword dialog (typing
// finds a keyword, a topic taken, Cancel remembers the keyword), the
// keyword kept for the database shown and reset for another, and the
// generic guide beside the program. The main window makes the viewer on
// 154 and closes it on 156.
#include "app/viewers/guideviewer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/appstart.h"
#include "app/frame/dbhelp.h"
#include "app/frame/dblist.h"
#include "app/frame/dialogs.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/logic/guide.h"
#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "app/tests/mainwinfixture.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "outside/text/tdwinctl.h"
#include "tools/volbuild/volbuild.h"
#include "wrap/database.h"
#include "wrap/dblist.h"
#include "wrap/help.h"

using namespace apptest;

namespace guideviewer_test {

std::string ShownText(ggGuideDisplay* display) {
    tdTextBuffer& b = display->GetBuffer();
    return b.GetText(0, b.GetLength());
}

// The main window's part of 154: the test's frame is a plain one, so the
// test hands the request to the viewer as the main window does.
struct GuideForwarder {
    intptr_t Forward(uiCommand& e) {
        ++asked;
        uiCommand show(cmd::ShowGuideTopic);
        show.Arg(e.Word(1)).Arg(e.Word(2)).Arg(e.Word(3));
        return bus->Dispatch(show);
    }
    uiCommandBus* bus = nullptr;
    int asked = 0;
};

class GuideViewerTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("guideviewer");
        std::filesystem::create_directories(dir_ + "OVERRIDE");
        volbuild::WriteFile(dir_ + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
        volbuild::BuildGuideVolume(dir_ + "VOLS\\GUIDE1");
        volbuild::BuildHelpVolume(dir_ + "VOLS\\HELP1");
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n[CORE]\r\nDRIVES = " + dir_ +
                          "VOLS\\*\r\n");
        StartFrameApp(dir_, env_, app_, SW_SHOW);
        session_ = OpenDatabase(*app_, "GLNK");
        ASSERT_NE(nullptr, session_);
        forwarder_.bus = &Bus();
        Bus().Register<&GuideForwarder::Forward>(cmd::OpenGuideWindow, &forwarder_);
        viewer_ = new ggGenericGuideWindow(app_.get());
        ASSERT_TRUE(viewer_->Create());
        ::ShowWindow(viewer_->Handle(), SW_SHOW);
        pane_ = viewer_->GetPane();
        ASSERT_NE(nullptr, pane_);
        display_ = pane_->GetDisplay();
        ASSERT_NE(nullptr, display_);
    }
    void TearDown() override {
        uiSetDialogHookForTests(nullptr);
        while_up = nullptr;
        if (app_)
            Bus().Unregister(cmd::OpenGuideWindow, &forwarder_);
        delete viewer_;
        genh_.reset();
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }

    uiCommandBus& Bus() { return *app_->GetCommandBus(); }
    void Pump() {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    bool Enabled(int id) {
        return ::IsWindowEnabled(::GetDlgItem(viewer_->GetButtons()->Handle(), id)) != FALSE;
    }
    std::string Caption() {
        char text[300] = "";
        ::GetWindowTextA(viewer_->Handle(), text, sizeof text);
        return text;
    }
    std::string Expected(const std::string& label) {
        return GuideCaption(LibraryString(6930), label);
    }
    static std::string ShortName(core_Database* database) {
        return ConfigGetStringValue(database->GetCoreObject()->config, CFG_L08_SHORT_NAME, "");
    }
    // GENH opened beside the session's database (its own list entry).
    core_Database* Genh() {
        if (!genh_)
            genh_.reset(app_->GetDatabaseList()->GetList()->CreateDB("GENH"));
        return genh_.get();
    }
    // Clicks the guide text at a point of its window.
    void ClickText(int x, int y) {
        HWND text = ::GetDlgItem(pane_->Handle(), uiGuidePane::kDisplayControl);
        ::SendMessageA(text, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::SendMessageA(text, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        Pump();
    }

    std::string dir_;
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<FrameApp> app_;
    uiDatabaseSession* session_ = nullptr;
    std::unique_ptr<core_Database> genh_;
    GuideForwarder forwarder_;
    ggGenericGuideWindow* viewer_ = nullptr;
    uiGuidePane* pane_ = nullptr;
    uiGuideDisplay* display_ = nullptr;
};

}  // namespace guideviewer_test

using namespace guideviewer_test;

// The database's help hands its guide to the viewer (154, then 155 with the
// contents); the first line links to topic 5, a click follows it and Back
// returns. GLNK has no keywords: the keyword button stays off.
TEST_F(GuideViewerTest, ADatabaseGuideFollowsATopicLinkAndGoesBack) {
    const std::string shot = PicturePath("GUIDE_SHOT", "guide_viewer.bmp");
    EXPECT_FALSE(Enabled(uiGuideButtonPane::kContents)) << "nothing shown yet";
    uiDatabaseHelp* help = session_->GetMembers()->Get(0)->GetHelp();
    ASSERT_EQ(uiDatabaseHelp::kGuide, help->GetKind());
    ASSERT_EQ(1, help->ShowHelp(nullptr, 3, 0));
    EXPECT_EQ(1, forwarder_.asked);
    EXPECT_EQ(pane_->GetDatabase(), session_->GetDatabase()->GetMember("GLNK"));
    EXPECT_EQ(Expected(ShortName(session_->GetDatabase())), Caption());
    EXPECT_EQ(0u, ShownText(display_).rfind("The fifth topic\n", 0)) << ShownText(display_);
    EXPECT_TRUE(Enabled(uiGuideButtonPane::kContents));
    EXPECT_FALSE(Enabled(uiGuideButtonPane::kKeywords));
    EXPECT_FALSE(Enabled(uiGuideButtonPane::kBack));
    ::UpdateWindow(viewer_->Handle());
    Pump();
    EXPECT_TRUE(SaveWindowPicture(viewer_->Handle(), shot));
    // The plain line carries no colours: it is drawn in the settings' text
    // colours, so only letters and edges are black (black on black drew the
    // line as a solid bar: some 6,700 black pixels in this window, 1,100 now).
    const int black = CountPixels(viewer_->Handle(), 0, 0, 0);
    EXPECT_GT(black, 0);
    EXPECT_LT(black, 3000) << "plain guide text drawn on a black ground";

    ClickText(12, 6);
    EXPECT_EQ(5, display_->GetTopicNumber());
    EXPECT_EQ("The fifth topic's text.\n", ShownText(display_));
    EXPECT_TRUE(Enabled(uiGuideButtonPane::kBack));

    ClickNow(viewer_->GetButtons()->Handle(), uiGuideButtonPane::kBack);
    EXPECT_EQ(0, display_->GetTopicNumber());
    EXPECT_FALSE(Enabled(uiGuideButtonPane::kBack));
}

// Links of value 1 (topic -1) and 300 (past the last topic) show nothing.
TEST_F(GuideViewerTest, LinksThatNameNoTopicChangeNothing) {
    Bus().ShowGuideTopic(session_->GetDatabase(), 3, 0);
    for (unsigned value : {0u, 1u, 300u, 65535u}) {
        display_->LinkSelected(ggGuideDisplay::cTOPIC_LINK, value);
        EXPECT_EQ(0, display_->GetTopicNumber()) << value;
        EXPECT_EQ(0u, display_->GetNumberSaved()) << value;
    }
    display_->LinkSelected(ggGuideDisplay::cTOPIC_LINK, 7);
    EXPECT_EQ(5, display_->GetTopicNumber());
}

// GENH's keywords: typing "sea" finds "Searching", its first topic is
// taken; Cancel remembers the keyword chosen; showing GENH again keeps it,
// another database resets it.
TEST_F(GuideViewerTest, TheKeywordDialogFindsTakesAndRemembersKeywords) {
    core_Database* genh = Genh();
    ASSERT_NE(nullptr, genh);
    Bus().ShowGuideTopic(genh, 3, 0);
    EXPECT_EQ(Expected(ShortName(genh)), Caption());
    ASSERT_TRUE(Enabled(uiGuideButtonPane::kKeywords));

    std::vector<std::string> rows;
    int typed = -1, first = -1;
    uiSetDialogHookForTests(RunWhileUp);
    while_up = [&](vxDialogWindow* dialog) {
        HWND d = dialog->Handle();
        HWND list = ::GetDlgItem(d, uiGuideKeywordDialog::kKeywordList);
        const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        rows.clear();
        for (int i = 0; i < count; ++i) {
            char text[64] = "";
            ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        first = static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0));
        ::SetDlgItemTextA(d, uiGuideKeywordDialog::kEntry, "sea");
        typed = static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0));
        ClickNow(d, uiGuideKeywordDialog::kShowTopics);
        Click(d, uiGuideKeywordDialog::kTakeTopic);
    };
    ClickNow(viewer_->GetButtons()->Handle(), uiGuideButtonPane::kKeywords);
    EXPECT_EQ((std::vector<std::string>{"zzfield-TI", "Searching", "Fields"}), rows);
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, typed);
    EXPECT_EQ(3, display_->GetTopicNumber());
    EXPECT_EQ(1u, pane_->GetLastKeyword());
    EXPECT_TRUE(Enabled(uiGuideButtonPane::kBack));

    // Cancel: the dialog opens on the last keyword and remembers the one
    // selected when it was cancelled.
    while_up = [&](vxDialogWindow* dialog) {
        HWND d = dialog->Handle();
        first = static_cast<int>(
            ::SendDlgItemMessageA(d, uiGuideKeywordDialog::kKeywordList, LB_GETCURSEL, 0, 0));
        ::SetDlgItemTextA(d, uiGuideKeywordDialog::kEntry, "Fi");
        ::SetDlgItemTextA(d, uiGuideKeywordDialog::kEntry, "xyz");  // not found: stays
        Click(d, IDCANCEL);
    };
    ClickNow(viewer_->GetButtons()->Handle(), uiGuideButtonPane::kKeywords);
    EXPECT_EQ(1, first);
    EXPECT_EQ(2u, pane_->GetLastKeyword());
    EXPECT_EQ(3, display_->GetTopicNumber());

    Bus().ShowGuideTopic(genh, 1, 2);
    EXPECT_EQ(2u, pane_->GetLastKeyword());
    Bus().ShowGuideTopic(session_->GetDatabase(), 3, 0);
    EXPECT_EQ(0u, pane_->GetLastKeyword());
    EXPECT_FALSE(Enabled(uiGuideButtonPane::kKeywords));
}

// The generic guide: the guide file beside the program (as the volume
// builder's --guide writes it), with the guide's own name in the caption.
TEST_F(GuideViewerTest, TheGenericGuideIsTheFileBesideTheProgram) {
    const std::string file = std::string(ModuleDirectory()) + LibraryString(6931);
    ChildOptions builder;
    builder.exe = ExeDir() + "kvvolbuild.exe";
    builder.arguments = "--guide \"" + file + "\"";
    builder.capture_output = true;
    const ChildResult built = RunChild(builder);
    ASSERT_TRUE(built.finished && built.exit_code == 0) << built.output;
    Bus().ShowGenericGuide();
    ::DeleteFileA(file.c_str());
    EXPECT_EQ(nullptr, pane_->GetDatabase());
    EXPECT_EQ(Expected(LibraryString(6932)), Caption());
    EXPECT_EQ(0, display_->GetTopicNumber());
    EXPECT_EQ(0u, ShownText(display_).rfind("Lorvanex guide\nOpening databases\n", 0))
        << ShownText(display_);
    EXPECT_TRUE(Enabled(uiGuideButtonPane::kKeywords));
    // Back to the database's guide, then back again to the file's.
    Bus().ShowGuideTopic(session_->GetDatabase(), 1, 5);
    ClickNow(viewer_->GetButtons()->Handle(), uiGuideButtonPane::kBack);
    EXPECT_EQ(nullptr, pane_->GetDatabase());
    EXPECT_EQ(Expected(LibraryString(6932)), Caption());
}

namespace guideviewer_test {

class GuideWindowTest : public MainWindowTest {
  protected:
    GuideWindowTest() : MainWindowTest("guidewindow") {}
};

}  // namespace guideviewer_test

// 154 makes the viewer once; 156 posted closes it after the command.
TEST_F(GuideWindowTest, TheMainWindowMakesTheViewerOnceAndClosesIt) {
    Bus().OpenGuideWindow(nullptr, 3, 0);
    HWND viewer = ::FindWindowA("ggGenericGuideWindow", nullptr);
    ASSERT_NE(nullptr, viewer);
    Bus().OpenGuideWindow(nullptr, 3, 0);
    EXPECT_EQ(viewer, ::FindWindowA("ggGenericGuideWindow", nullptr));
    Bus().CloseGuideWindow(1);
    EXPECT_NE(nullptr, ::FindWindowA("ggGenericGuideWindow", nullptr));
    Pump();
    EXPECT_EQ(nullptr, ::FindWindowA("ggGenericGuideWindow", nullptr));
}
