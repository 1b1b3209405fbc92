// The busy indication over a given clock: the delayed dialog of a search
// with the last text and position given, the dialog at once for a download
// with its item counted from 1, a message box holding the delayed dialog
// back, Cancel setting core error 1, and the main window, pump, focus and
// capture put back at the end.
#include "app/frame/busy.h"

#include <memory>

#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/tests/apptest.h"
#include "core/runtime/error.h"
#include "resources/frame_res.h"

using namespace apptest;

namespace busy_test {

DWORD fake_now = 0;
DWORD FakeClock() {
    return fake_now;
}

class BusyTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        std::string dir = TempDir("busy");
        AppUseIniPathForTests(dir + "LORVANEX.INI");
        WriteFileText(dir + "LORVANEX.INI", "[GENERAL]\nVERSION=2\n");
        env_ = std::make_unique<uiEnvironment>((dir + "LORVANEX.INI").c_str(), nullptr, nullptr,
                                               0xFFFFFFFFu);
        env_->Start();
        app_ = std::make_unique<TestApp>();
        app_->InitInstance();
        main_ = new vxTopWindow(app_.get(), nullptr);
        ASSERT_TRUE(main_->Create());
        main_->Show();
        app_->SetMainWindow(main_);
        fake_now = 10000;
        uiBusyCallback::SetClockForTests(FakeClock);
    }
    void TearDown() override {
        uiBusyCallback::SetClockForTests(nullptr);
        ClearError();
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<TestApp> app_;
    vxTopWindow* main_ = nullptr;
};

TEST_F(BusyTest, ASearchShowsItsDialogOnlyAfterTwoSeconds) {
    HWND focus = main_->Handle();
    ::SetFocus(focus);
    {
        uiBusyCallback busy(1);
        EXPECT_FALSE(::IsWindowEnabled(main_->Handle()));
        EXPECT_EQ(0u, app_->GetPumpFirst());  // the pump serves every message
        EXPECT_EQ(0, app_->GetPumpYield());
        ASSERT_NE(nullptr, uiBusyCallback::Dialog());
        busy.SetText("Searching heart");
        busy.SetPosition(40);
        fake_now += 1500;
        uiBusyCallback::TickForTests();
        EXPECT_EQ(nullptr, uiBusyCallback::Dialog()->Handle());  // only the wait cursor
        busy.SetPosition(55);
        fake_now += 1000;
        uiBusyCallback::TickForTests();
        uiProgressDialog* dialog = uiBusyCallback::Dialog();
        ASSERT_NE(nullptr, dialog->Handle());
        EXPECT_TRUE(::IsWindowVisible(dialog->Handle()));
        EXPECT_EQ("Searching heart", dialog->GetText());
        EXPECT_EQ(55, dialog->GetPosition());
        EXPECT_EQ(1, app_->GetPumpYield());
        // Cancel sets core error 1; the dialog stays until the end.
        ::SendMessageA(dialog->Handle(), WM_COMMAND, MAKEWPARAM(2, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog->Handle(), 2)));
        EXPECT_EQ(1u, LastErrorCode());
        EXPECT_NE(nullptr, uiBusyCallback::Dialog());
    }
    EXPECT_EQ(nullptr, uiBusyCallback::Current());
    EXPECT_EQ(nullptr, uiBusyCallback::Dialog());
    EXPECT_TRUE(::IsWindowEnabled(main_->Handle()));
    EXPECT_EQ(0xFFFFFFFFu, app_->GetPumpFirst());
    EXPECT_EQ(focus, ::GetFocus());
}

TEST_F(BusyTest, ADownloadShowsItsDialogAtOnceCountingFromOne) {
    auto* report = new core_CallbackReport(0, 30, 0, 5);
    uiBusyCallback busy(0, report, 1);
    uiProgressDialog* dialog = uiBusyCallback::Dialog();
    ASSERT_NE(nullptr, dialog);
    ASSERT_NE(nullptr, dialog->Handle());
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog->Handle(), 2)));
    EXPECT_EQ(1, busy.Report());
    EXPECT_EQ("Writing record 1 of 5.", dialog->GetText());
    EXPECT_EQ(30, dialog->GetPosition());
    EXPECT_EQ(nullptr, busy.GetProgressFunction());
}

TEST_F(BusyTest, AMessageBoxOverTheMainWindowHoldsTheDialogBack) {
    // A popup owned by the main window stands for the message box.
    HWND box = ::CreateWindowExA(0, "STATIC", "box", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                 main_->Handle(), nullptr, nullptr, nullptr);
    ::SetActiveWindow(box);
    uiBusyCallback busy(4);
    fake_now += 3000;
    uiBusyCallback::TickForTests();
    EXPECT_EQ(nullptr, uiBusyCallback::Dialog()->Handle());
    ::DestroyWindow(box);
    uiBusyCallback::TickForTests();
    EXPECT_NE(nullptr, uiBusyCallback::Dialog()->Handle());
    // Types 1 and 4 set the gauge through a plain function.
    int percent = 70;
    ASSERT_NE(nullptr, busy.GetProgressFunction());
    busy.GetProgressFunction()(&percent);
    EXPECT_EQ(70, uiBusyCallback::Dialog()->GetPosition());
}

TEST_F(BusyTest, TheCaptureComesBackWithAButtonRelease) {
    ::SetCapture(main_->Handle());
    {
        uiBusyCallback busy(9);
        EXPECT_EQ(nullptr, ::GetCapture());
        HWND dialog = uiBusyCallback::Dialog()->Handle();
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, 2)));  // no Cancel
        busy.Report();
        EXPECT_EQ(LibraryString(IDS_FRAME_WAIT), uiBusyCallback::Dialog()->GetText());
    }
    EXPECT_EQ(main_->Handle(), ::GetCapture());
    MSG msg;
    EXPECT_TRUE(::PeekMessageA(&msg, main_->Handle(), WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
    ::ReleaseCapture();
}

}  // namespace busy_test
