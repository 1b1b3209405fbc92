// The graphic viewer in the program's process over MINI with graphics made
// by netpbm (a fax page in Group 4, an 8-bit grey LZW image, a 4-bit
// palette image) and a damaged one: a graphic hotlink loads, fits, zooms,
// scrolls by keys and copies to the clipboard; a hotlink without a graphic
// shows its text with both zoom buttons off; the same hotlink loaded again
// is followed again.
#include "app/viewers/graphicviewer.h"

#include <gtest/gtest.h>
#include <winspool.h>
// Its GetPrinter macro would rename the application's GetPrinter in the test
// files compiled after this one in the same unit.
#undef GetPrinter

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/dblist.h"
#include "app/frame/searchhost.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/tests/apptest.h"
#include "app/tests/mainwinfixture.h"
#include "core/runtime/volumes.h"
#include "outside/text/tdgraphicfit.h"
#include "tools/tifffix/pnm.h"
#include "tools/volbuild/volbuild.h"
#include "wrap/hotlink.h"

using namespace apptest;

namespace graphicviewer_test {

const std::string kEsc = "\x1B";
// A graphic hotlink into MINI: ESC G with the item BOS(n,#number).
std::string GraphicLink(int number) {
    const std::string target = "#" + std::to_string(number);
    const std::string item = "BOS(" + std::to_string(target.size()) + "," + target + ")";
    return kEsc + "\xF0" + kEsc + "L" + kEsc + "DMINI" + kEsc + "G" + std::to_string(item.size()) +
           "," + item + kEsc + "l" + kEsc + "\xFF";
}

enum Graphic { kFax = 0, kGrey = 1, kPalette = 2, kDamaged = 3 };

class GraphicViewerTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        fixtures_ = TiffFixtureDir();
        ASSERT_TRUE(std::filesystem::exists(fixtures_ + "MANIFEST"))
            << "the TIFF fixtures are missing from " << fixtures_;
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("graphicviewer");
        const std::string ini = dir_ + "LORVANEX.INI";
        std::filesystem::create_directories(dir_ + "OVERRIDE");
        volbuild::WriteFile(dir_ + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        std::string damaged = ReadFileText(fixtures_ + "grey_lzw.tif");
        damaged.resize(damaged.size() / 2);
        for (const std::string& bytes :
             {ReadFileText(fixtures_ + "fax_g4.tif"), ReadFileText(fixtures_ + "grey_lzw.tif"),
              ReadFileText(fixtures_ + "pal4_lzw.tif"), damaged})
            spec.graphics.push_back({volbuild::ToBytes(bytes), 1});
        volbuild::VolumeSpec volume;
        volume.label = "MINI1";
        volume.databases.push_back(spec);
        volbuild::BuildVolume(dir_ + "VOLS\\MINI1", volume);
        WriteFileText(ini,
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n[DOWNLOAD]\r\n"
                      "GRAPHICS_DRIVES=" +
                          dir_.substr(0, 1) + "\r\n[CORE]\r\nDRIVES = " + dir_ + "VOLS\\*\r\n");
        StartFrameApp(dir_, env_, app_, SW_SHOW);
        uiDatabaseSession* session = OpenDatabase(*app_, "MINI");
        ASSERT_NE(nullptr, session);
        ASSERT_NE(nullptr, session->GetGraphicCache());
        if (!app_->GetSearchHost()->SessionDatabase())
            app_->GetSearchHost()->SetSession(session->GetDatabase(), {});
        viewer_ = new gsGraphicWindow(app_.get());
        ASSERT_TRUE(viewer_->Create());
        ::ShowWindow(viewer_->Handle(), SW_SHOW);
        pane_ = viewer_->GetPane();
        ASSERT_NE(nullptr, pane_);
        control_ = pane_->GetControl();
        ASSERT_NE(nullptr, control_);
    }
    void TearDown() override {
        delete viewer_;
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }

    uiCommandBus& Bus() { return *app_->GetCommandBus(); }
    int Load(int graphic) {
        const std::string text = GraphicLink(graphic);
        uiCommand load(cmd::LoadGraphic);
        load.Arg(0).Text(text.c_str()).Arg(static_cast<uptr>(text.size()));
        const int answer = static_cast<int>(Bus().Dispatch(load));
        Paint();
        return answer;
    }
    void Paint() {
        ::UpdateWindow(viewer_->Handle());
        ::RedrawWindow(control_->Handle(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(pane_->Handle(), id)) != FALSE; }

    std::string fixtures_, dir_;
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<FrameApp> app_;
    gsGraphicWindow* viewer_ = nullptr;
    uiGraphicPane* pane_ = nullptr;
    gsGraphicControl* control_ = nullptr;
};

// The fax page fits the window; at 1:1 the window shows the page's pixels
// where they are in the raster, Enlarge is off, and Page Down scrolls; at
// 1:16 Reduce is off.
TEST_F(GraphicViewerTest, TheFaxPageFitsZoomsAndScrolls) {
    ASSERT_NE(nullptr, ::FindWindowA("gsGraphicWindow", nullptr));
    ASSERT_EQ(1, Load(kFax));
    EXPECT_TRUE(pane_->IsLoaded());
    EXPECT_TRUE(control_->IsFitting());
    EXPECT_EQ(1, Bus().QueryGraphicPainted(0));
    EXPECT_GT(control_->GetZoom(), 10) << "the page is larger than the window";
    RECT client{};
    ::GetClientRect(control_->Handle(), &client);
    EXPECT_EQ(GraphicFitZoom(1728, 2200, client.right + 8, client.bottom), control_->GetZoom());
    if (const char* shot = std::getenv("GRAPHIC_SHOT"); shot && *shot)
        SaveWindowPicture(viewer_->Handle(), shot);

    while (control_->GetZoom() > 10)
        Bus().EnlargeGraphic(0);
    Paint();
    EXPECT_FALSE(control_->IsFitting());
    EXPECT_FALSE(Enabled(uiGraphicPane::kEnlargeButton));
    EXPECT_TRUE(Enabled(uiGraphicPane::kReduceButton));
    tifffix::Raster fax;
    std::string why;
    ASSERT_TRUE(tifffix::ReadPnm(ReadFileText(fixtures_ + "fax.pbm"), &fax, &why)) << why;
    HDC dc = ::GetDC(control_->Handle());
    int black = 0, compared = 0, agree = 0;
    for (int y = 2; y < std::min<int>(client.bottom, 200); y += 7) {
        for (int x = 2; x < std::min<int>(client.right, 300); x += 5) {
            const bool rasterBlack = fax.At(static_cast<u32>(x), static_cast<u32>(y)) != 0;
            const bool shownBlack = ::GetPixel(dc, x, y) == RGB(0, 0, 0);
            black += shownBlack;
            agree += rasterBlack == shownBlack;
            ++compared;
        }
    }
    ::ReleaseDC(control_->Handle(), dc);
    EXPECT_GT(black, 0);
    EXPECT_EQ(compared, agree) << black << " black of " << compared;

    const int before = control_->GetVertPos();
    ::SendMessageA(control_->Handle(), WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(before + 3, control_->GetVertPos());
    ::SendMessageA(control_->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(1, control_->GetHorzPos());

    while (control_->GetZoom() < 160)
        Bus().ReduceGraphic(0);
    Paint();
    EXPECT_TRUE(Enabled(uiGraphicPane::kEnlargeButton));
    EXPECT_FALSE(Enabled(uiGraphicPane::kReduceButton));
    Bus().ReduceGraphic(0);
    EXPECT_EQ(160, control_->GetZoom()) << "91 at 1:16 does nothing";
    // The menu's Fit item (View, Fit in window).
    ::SendMessageA(viewer_->Handle(), WM_COMMAND, MAKEWPARAM(6536, 0), 0);
    Paint();
    EXPECT_TRUE(control_->IsFitting());
}

// Grey and palette images put a bitmap and a palette on the clipboard.
TEST_F(GraphicViewerTest, CopiesPutTheBitmapAndThePaletteOnTheClipboard) {
    for (int graphic : {kGrey, kPalette}) {
        ASSERT_EQ(1, Load(graphic));
        ASSERT_EQ(1, Bus().QueryGraphicPainted(0)) << graphic;
        Bus().CopyGraphic(0);
        ASSERT_TRUE(::OpenClipboard(nullptr));
        EXPECT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP)) << graphic;
        EXPECT_TRUE(::IsClipboardFormatAvailable(CF_PALETTE)) << graphic;
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    ASSERT_EQ(1, Load(kFax));
    // Through the viewer's menu (Edit, Copy).
    ::SendMessageA(viewer_->Handle(), WM_COMMAND, MAKEWPARAM(6506, 0), 0);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    EXPECT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_FALSE(::IsClipboardFormatAvailable(CF_PALETTE)) << "a bilevel image has none";
    ::EmptyClipboard();
    ::CloseClipboard();
}

// A hotlink without a graphic and a damaged graphic: the text shows, both
// zoom buttons are off, nothing stays loaded for a missing one.
TEST_F(GraphicViewerTest, MissingAndDamagedGraphicsShowTheirText) {
    ASSERT_EQ(1, Load(9));
    EXPECT_FALSE(pane_->IsLoaded());
    EXPECT_EQ(0, Bus().QueryGraphicPainted(0));
    EXPECT_FALSE(Enabled(uiGraphicPane::kEnlargeButton));
    EXPECT_FALSE(Enabled(uiGraphicPane::kReduceButton));
    Load(kDamaged);
    EXPECT_EQ(0, Bus().QueryGraphicPainted(0));
    EXPECT_FALSE(Enabled(uiGraphicPane::kEnlargeButton));
    EXPECT_FALSE(Enabled(uiGraphicPane::kReduceButton));
    // A good one after them shows.
    ASSERT_EQ(1, Load(kPalette));
    EXPECT_EQ(1, Bus().QueryGraphicPainted(0));
}

// Loading the shown hotlink again drops it and follows it again.
TEST_F(GraphicViewerTest, TheSameHotlinkLoadedAgainIsFollowedAgain) {
    uiGraphicCache* cache = app_->GetSession()->GetGraphicCache();
    ASSERT_EQ(1, Load(kGrey));
    const core_Hotlink* first = cache->GetHotlink();
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(1, Load(kGrey));
    EXPECT_NE(first, cache->GetHotlink());
    EXPECT_EQ(GraphicLink(kGrey), cache->GetKey());
    EXPECT_EQ(1, Bus().QueryGraphicPainted(0));
    // Closing the pane drops its graphic from the cache.
    delete viewer_;
    viewer_ = nullptr;
    EXPECT_TRUE(cache->IsEmpty());
}

// The numbered messages shown (the frame of these tests has no handler for
// some of the commands the main window answers in the program).
std::vector<int> MessageNumbers() {
    std::vector<int> numbers;
    for (const Box& b : Boxes())
        if (b.number != 0)
            numbers.push_back(b.number);
    return numbers;
}

// ---- saving ---------------------------------------------------------------------------------

// The save dialog as a user answers it: a name on a drive the settings do
// not permit first (refused with 5814, the dialog stays), then the one the
// test wants.
struct SaveAnswers {
    std::string refused, wanted;
    int step = 0;
};
SaveAnswers save_answers;

BOOL CALLBACK FindFileDialog(HWND window, LPARAM found) {
    char name[32] = "";
    ::GetClassNameA(window, name, sizeof name);
    if (std::string(name) == "#32770" && ::IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK AnswerSaveDialog(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindFileDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog)
        return;
    bool refusedShown = false;
    for (const Box& b : Boxes())
        refusedShown = refusedShown || b.number == 5814;
    const std::string* name = nullptr;
    if (save_answers.step == 0)
        name = &save_answers.refused;
    else if (save_answers.step == 1 && refusedShown)
        name = &save_answers.wanted;
    if (!name)
        return;
    ++save_answers.step;
    for (int id : {0x47c, 0x480})
        if (HWND edit = ::GetDlgItem(dialog, id))
            ::SetWindowTextA(edit, name->c_str());
    ::PostMessageA(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
}

TEST_F(GraphicViewerTest, SavesTheImageByteForByteOnAPermittedDrive) {
    // Nothing loaded: the name is taken, the save fails.
    save_answers = SaveAnswers{dir_ + "NONE.TIF", "", 0};
    UINT_PTR timer = ::SetTimer(nullptr, 0, 100, AnswerSaveDialog);
    Bus().SaveGraphic(0, 0);
    ::KillTimer(nullptr, timer);
    ASSERT_EQ(std::vector<int>{6778}, MessageNumbers());
    EXPECT_FALSE(std::filesystem::exists(dir_ + "NONE.TIF"));
    Boxes().clear();
    // Another drive that exists (the system's own dialog checks the path
    // before the program sees it) is refused and the dialog stays.
    const std::string other = dir_[0] == 'C' || dir_[0] == 'c' ? "Z:\\" : "C:\\";
    save_answers = SaveAnswers{other + "PAGE.TIF", dir_ + "PAGE.TIF", 0};
    ASSERT_EQ(1, Load(kFax));
    timer = ::SetTimer(nullptr, 0, 100, AnswerSaveDialog);
    Bus().SaveGraphic(0, 0);
    ::KillTimer(nullptr, timer);
    ASSERT_EQ(2, save_answers.step);
    EXPECT_EQ(std::vector<int>{5814}, MessageNumbers()) << other << " is not a permitted drive";
    EXPECT_EQ(ReadFileText(fixtures_ + "fax_g4.tif"), ReadFileText(dir_ + "PAGE.TIF"));
}

// ---- printing ---------------------------------------------------------------------------------
//
// In the Wine prefix that kvtestprinter makes (the test "app_print_tests"),
// whose default printer writes its jobs as PostScript to the file the
// spooler key names; elsewhere the test skips.

class GraphicPrintTest : public GraphicViewerTest {
  protected:
    void SetUp() override {
        spool_ = PrintSpoolTarget();
        char name[256] = "";
        DWORD size = sizeof name;
        if (spool_.empty() || !::GetDefaultPrinterA(name, &size))
            GTEST_SKIP() << "no test printer in this Wine prefix (see kvtestprinter)";
        GraphicViewerTest::SetUp();
        job_ = OnDriveZ(spool_);
        ::DeleteFileA(job_.c_str());
    }
    std::string spool_, job_;
};

// The fax page prints on one page with the title of the member's
// description, the picture's image data in the job; the window shows the
// picture again afterwards.
TEST_F(GraphicPrintTest, PrintsThePageWithItsTitle) {
    ASSERT_EQ(1, Load(kFax));
    Bus().PrintGraphic(0);
    Paint();
    EXPECT_EQ(1, Bus().QueryGraphicPainted(0));
    std::string postScript;
    for (int i = 0; i < 300 && postScript.find("%%EOF") == std::string::npos; ++i) {
        ::Sleep(100);
        postScript = ReadFileText(job_);
    }
    ASSERT_NE(std::string::npos, postScript.find("%%EOF")) << "no job came";
    int pages = 0;
    for (std::size_t at = postScript.find("%%Page:"); at != std::string::npos;
         at = postScript.find("%%Page:", at + 1))
        ++pages;
    EXPECT_EQ(1, pages);
    EXPECT_NE(std::string::npos, postScript.find("image")) << "the picture is in the job";
    const std::string text = PostScriptText(spool_, ".graphic.txt");
    const std::string description = app_->GetSession()->GetMembers()->GetDescription(0);
    EXPECT_NE(std::string::npos, text.find("Graphic:")) << text;
    EXPECT_NE(std::string::npos, text.find(description.substr(0, 12))) << description << "\n"
                                                                       << text;
    // The titles above the picture (the top tenth of the page) are dark
    // glyphs on the paper, not on a black block.
    EXPECT_TRUE(InkedLikeText(PostScriptPageInk(spool_, ".graphic.pgm", 0.1)));
    if (const char* keep = std::getenv("PRINTED_GRAPHIC"); keep && *keep)
        ::CopyFileA(job_.c_str(), keep, FALSE);
    EXPECT_TRUE(MessageNumbers().empty());
}

// ---- the main window's viewer ---------------------------------------------------------------

class GraphicViewerMainWindowTest : public MainWindowTest {
  protected:
    GraphicViewerMainWindowTest() : MainWindowTest("graphicmain") {}
};

// 108 makes the viewer once and raises it again; without a session it shows
// nothing. A posted 35 closes it once the messages run (1029), and a new
// 108 makes another.
TEST_F(GraphicViewerMainWindowTest, TheMainWindowMakesRaisesAndClosesTheViewer) {
    uiCommand open(cmd::OpenGraphicWindow);
    open.Text(GraphicLink(kFax).c_str());
    EXPECT_EQ(1, Bus().Dispatch(open));
    HWND viewer = ::FindWindowA("gsGraphicWindow", nullptr);
    ASSERT_NE(nullptr, viewer);
    EXPECT_TRUE(::IsWindowVisible(viewer));
    EXPECT_EQ(1, Bus().Dispatch(open));
    EXPECT_EQ(viewer, ::FindWindowA("gsGraphicWindow", nullptr)) << "one viewer at a time";
    Pump();
    EXPECT_EQ(0, Bus().QueryGraphicPainted(0));
    Bus().CloseGraphicWindow(1, 0);
    EXPECT_NE(nullptr, ::FindWindowA("gsGraphicWindow", nullptr)) << "closed once posted";
    Pump();
    EXPECT_EQ(nullptr, ::FindWindowA("gsGraphicWindow", nullptr));
    EXPECT_EQ(1, Bus().Dispatch(open));
    EXPECT_NE(nullptr, ::FindWindowA("gsGraphicWindow", nullptr));
}

}  // namespace graphicviewer_test
