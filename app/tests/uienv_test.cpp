// The program's environment and application object, in this process: the
// memory settings, the idle hook, the fatal end that lands in the outermost
// trap, the assertion end, the start-up steps and the message pump.
#include "app/frame/uienv.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/reserve.h"
#include "app/frame/uiapp.h"
#include "app/tests/apptest.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/startup.h"
#include "core/runtime/volumes.h"
#include "resources/app_res.h"

using namespace apptest;

namespace uienv_test {

// An environment whose protected operations the tests reach.
class OpenEnvironment : public uiEnvironment {
  public:
    using uiEnvironment::InitialStreamSize;
    using uiEnvironment::LoadParameters;
    using uiEnvironment::uiEnvironment;
};

struct ProcessEnded {
    int status;
};
[[noreturn]] void ThrowOnExit(int status) {
    throw ProcessEnded{status};
}

char kNoCommandLine[] = "";

class EnvTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("env");
        ini_ = dir_ + "LORVANEX.INI";
        WriteFileText(ini_, "[MM]\nVM_DESIRED=4096000\nPAGE_AVERAGE=4096\n");
    }
    void TearDown() override {
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }
    OpenEnvironment& StartEnvironment() {
        env_ = std::make_unique<OpenEnvironment>(ini_.c_str(), nullptr, nullptr, 0xFFFFFFFFu);
        env_->Start();
        env_->SetIdleRate(1);
        return *env_;
    }
    uiApp& MakeApp() {
        app_.reset(new uiApp(::GetModuleHandleA(nullptr), nullptr, kNoCommandLine, SW_SHOWNORMAL));
        return *app_;
    }

    std::string dir_, ini_;
    std::unique_ptr<OpenEnvironment> env_;
    std::unique_ptr<uiApp> app_;
};

TEST_F(EnvTest, MemorySettingsComeFromTheSectionMMOnly) {
    OpenEnvironment& e = StartEnvironment();
    EXPECT_EQ(0u, LastErrorCode());
    EXPECT_EQ(32768u, e.InitialStreamSize());
    EXPECT_EQ(32768u, e.GetStreamSize());  // not configured: the program's size
    EXPECT_EQ(&e, TheEnvironment());

    void* handle = ConfigCreate();
    auto* config = static_cast<ConfigObject_t*>(mmLock(handle));
    ConfigActivate(config);
    e.LoadParameters(config, ini_.c_str());
    EXPECT_EQ(4096000, ConfigGetNumericValue(config, "MM.VM_DESIRED", -1));
    EXPECT_EQ(2048, ConfigGetNumericValue(config, "MM.PAGE_AVERAGE", -1));
    EXPECT_EQ(1000000, ConfigGetNumericValue(config, "MM.FAR_LEAVE", -1));  // default
    EXPECT_EQ(-1, ConfigGetNumericValue(config, "CORE.DEBUG", -1));
    ConfigDeActivate(config);
    ConfigDestroy(config);
    mmUnlock(handle);
    mmFree(handle);
    EXPECT_TRUE(Boxes().empty());

    env_.reset();
    EXPECT_EQ(nullptr, TheEnvironment());
}

TEST_F(EnvTest, IdleHookPumpsOnlyOnceTheApplicationExists) {
    StartEnvironment();
    // A thread message the pump would take.
    MSG msg;
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_APP + 3, 0, 0);
    EXPECT_EQ(1, NativeIdle());
    EXPECT_TRUE(::PeekMessageA(&msg, nullptr, WM_APP + 3, WM_APP + 3, PM_NOREMOVE));

    MakeApp();
    EXPECT_EQ(1, NativeIdle());  // no main window yet: everything is pumped
    EXPECT_FALSE(::PeekMessageA(&msg, nullptr, WM_APP + 3, WM_APP + 3, PM_NOREMOVE));

    // A quit taken by the pump is left for the message loop.
    ::PostQuitMessage(3);
    EXPECT_EQ(1, NativeIdle());
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
    EXPECT_EQ(3u, msg.wParam);
}

TEST_F(EnvTest, AFatalEndShowsTheErrorAndLandsInTheOutermostTrap) {
    StartEnvironment();
    int innerLanded = 0;
    int landed = ErrorTrapRun([&] {
        innerLanded = ErrorTrapRun([&] {
            ErrorTrapRun([&] { BadEnd(0x0115); });
            ADD_FAILURE() << "landed in the innermost trap";
        });
        ADD_FAILURE() << "landed in an inner trap";
    });
    EXPECT_EQ(1, landed);
    EXPECT_EQ(0, innerLanded);
    EXPECT_EQ(0u, NErrorTraps());
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(LastErrorMsg(), Boxes()[0].text);
    EXPECT_EQ(std::string("Lorvanex Fatal Error - Get Help!"), Boxes()[0].caption);
    EXPECT_EQ(static_cast<unsigned>(MB_SYSTEMMODAL),
              Boxes()[0].type & static_cast<unsigned>(MB_SYSTEMMODAL));

    // It runs once: a second call comes back at once.
    env_->GrimReaper();
    EXPECT_EQ(1u, Boxes().size());
}

TEST_F(EnvTest, AFailedAssertionEndsOnceWithItsText) {
    StartEnvironment();
    ErrorSetProcessExitForTests(ThrowOnExit);
    try {
        NativeAssert("a == b", "SOURCE.CPP", 42);
        ADD_FAILURE() << "the assertion did not end the program";
    } catch (const ProcessEnded&) {
    }
    EXPECT_STREQ("Assert failed: file SOURCE.CPP line 42", LastErrorMsg());
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ("Assert failed: file SOURCE.CPP line 42", Boxes()[0].text);
    // Only the first assertion is reported.
    NativeAssert("c", "OTHER.CPP", 7);
    EXPECT_EQ(1u, Boxes().size());
}

TEST_F(EnvTest, ApplicationTakesTheLanguageLibraryAndTheReserve) {
    StartEnvironment();
    uiApp& app = MakeApp();
    EXPECT_EQ(&app, TheApp());
    EXPECT_EQ(LanguageLibrary(), app.ResHandle());
    EXPECT_EQ(0, app.GetPumpYield());
    EXPECT_EQ(0xFFFFFFFFu, app.GetPumpFirst());
    EXPECT_EQ(0xFFFFFFFFu, app.GetPumpLast());
    ASSERT_NE(nullptr, app.GetReserve());
    EXPECT_EQ(1, app.GetReserve()->obtained);

    // Idle time: set by the idle action, ended by any message but a timer.
    MSG msg{};
    app.IdleAction();
    EXPECT_EQ(1, app.IsIdle());
    msg.message = WM_TIMER;
    app.ProcessMsg(&msg);
    EXPECT_EQ(1, app.IsIdle());
    msg.message = WM_MOUSEMOVE;
    app.ProcessMsg(&msg);
    EXPECT_EQ(0, app.IsIdle());

    app_.reset();
    EXPECT_EQ(nullptr, TheApp());
}

TEST_F(EnvTest, OverrideDirectoryPaths) {
    StartEnvironment();
    struct Case {
        const char* path;
        const char* handleText;  // null: no handle
    } cases[] = {
        {"C:\\LORVANEX\\OVERRIDE", ":C:\\LORVANEX\\OVERRIDE\\"},
        {"\\\\server\\share\\OVERRIDE", "\\\\server\\share\\OVERRIDE\\"},
        {"\\\\server\\share\\OVERRIDE\\", "\\\\server\\share\\OVERRIDE\\"},
        {"OVERRIDE", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        void* handle = uiApp::OverrideDirectoryHandle(c.path);
        if (!c.handleText) {
            EXPECT_EQ(nullptr, handle) << c.path;
            continue;
        }
        ASSERT_NE(nullptr, handle) << c.path;
        EXPECT_STREQ(c.handleText, static_cast<const char*>(mmLock(handle)));
        mmUnlock(handle);
        mmFree(handle);
    }

    // The files of a real directory become overrides.
    std::string overrides = dir_ + "OVERRIDE";
    ::CreateDirectoryA(overrides.c_str(), nullptr);
    WriteFileText(overrides + "\\TITLE.BMP", "");
    NativeFSActivate();
    NativeFSSetOverrideDirectory(uiApp::OverrideDirectoryHandle(overrides.c_str()));
    NativeFSDeActivate();
    ASSERT_EQ(1u, NativeFSOverrideCount());
    std::string entry = NativeFSOverrideAt(0);
    EXPECT_EQ(0, lstrcmpiA(("OVERRIDE\\TITLE.BMP"), entry.substr(entry.size() - 18).c_str()))
        << entry;
}

TEST_F(EnvTest, InitInstanceKeepsSixFileHandlesFree) {
    StartEnvironment();
    uiApp& app = MakeApp();
    app.InitInstance();
    EXPECT_EQ(14u, NativeDescriptorLimit());  // six of the twenty kept free
    EXPECT_EQ(0u, LastErrorCode());
}

// ---- the pump while the core works ---------------------------------------------

// A frame that keeps the numbers of the messages it was handed.
class RecordingFrame : public vxTopWindow {
  public:
    explicit RecordingFrame(vxApp* app) : vxTopWindow(app, nullptr) {}
    std::vector<UINT> seen;
    bool Saw(UINT message) const {
        for (UINT m : seen)
            if (m == message)
                return true;
        return false;
    }

  protected:
    vxResult Dispatch(vxEvent& e) override {
        seen.push_back(e.message);
        return vxTopWindow::Dispatch(e);
    }
};

constexpr UINT kRunScenario = WM_APP + 20;
constexpr UINT kPrivate = WM_USER + 40;

// An application whose main window is a recording frame and which runs the
// test's scenario from inside its own message loop.
class PumpApp : public uiApp {
  public:
    PumpApp() : uiApp(::GetModuleHandleA(nullptr), nullptr, kNoCommandLine, SW_HIDE) {}
    void InitInstance() override {}
    vxTopWindow* MakeMainWindow() override {
        frame = new RecordingFrame(this);
        frame->Create();
        ::PostThreadMessageA(::GetCurrentThreadId(), kRunScenario, 0, 0);
        return frame;
    }
    int ProcessMsg(MSG* msg) override {
        if (msg->message == kRunScenario && !msg->hwnd) {
            scenario();
            ::PostQuitMessage(0);
            return 1;
        }
        return uiApp::ProcessMsg(msg);
    }
    RecordingFrame* frame = nullptr;
    std::function<void()> scenario;
};

TEST_F(EnvTest, PumpDropsInputToADisabledFrameAndServesOnlyDuringABusyOperation) {
    StartEnvironment();
    auto* app = new PumpApp;
    app_.reset(app);
    bool ran = false;
    app->scenario = [&] {
        ran = true;
        HWND frame = app->frame->Handle();
        ASSERT_NE(nullptr, frame);
        // Outside a busy operation nothing is served.
        ::PostMessageA(frame, kPrivate, 0, 0);
        IdlePump();
        EXPECT_FALSE(app->frame->Saw(kPrivate));

        // Busy, with the frame disabled: input is dropped, the rest served.
        app->SetPumpFilter(0, 0, 0xFFFFFFFFu);
        ::EnableWindow(frame, FALSE);
        ::PostMessageA(frame, WM_KEYDOWN, 'A', 0);
        IdlePump();
        EXPECT_TRUE(app->frame->Saw(kPrivate));
        EXPECT_FALSE(app->frame->Saw(WM_KEYDOWN));
        MSG left;
        EXPECT_FALSE(::PeekMessageA(&left, frame, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));

        // Alt+Escape always passes; enabled again, input is served.
        ::PostMessageA(frame, WM_SYSKEYDOWN, VK_ESCAPE, 0);
        IdlePump();
        EXPECT_TRUE(app->frame->Saw(WM_SYSKEYDOWN));
        ::EnableWindow(frame, TRUE);
        ::PostMessageA(frame, WM_KEYDOWN, 'B', 0);
        IdlePump();
        EXPECT_TRUE(app->frame->Saw(WM_KEYDOWN));
        app->SetPumpFilter(0, 0xFFFFFFFFu, 0xFFFFFFFFu);
        ::DestroyWindow(frame);
    };
    app->Run();
    EXPECT_TRUE(ran);
}

}  // namespace uienv_test
