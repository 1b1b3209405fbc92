// The application object: start-up steps, the message loop and its
// pre-processing, frames with menus and accelerators, MDI windows.
#include <string>

#include "VXBASE/tests/dlgtest.h"
#include "tools/testsupport/winpicture.h"

using vxtest::AppTest;
using vxtest::ExpectAsserts;
using vxtest::Pump;
using vxtest::RecWindow;

namespace {

class Application : public AppTest {
  protected:
    // A main frame with the test menu and accelerators.
    RecWindow* MakeMain() {
        auto* w = new RecWindow(app);
        w->ChangeMenuA(new vxMenu(app, IDM_VX_TEST));
        w->ChangeAccelerators(new vxAccelerators(app, IDA_VX_TEST));
        EXPECT_TRUE(w->Create());
        w->Show();
        main = w;
        return w;
    }
    RecWindow* main = nullptr;
};

TEST_F(Application, RunMakesTheMainWindowAndEndsWhenItCloses) {
    app->make_main = [&] { return MakeMain(); };
    app->help_cursor = new vxCursor(app, IDCUR_VX_HELP);
    int idlesSeen = -1;
    app->on_idle = [&] {
        // First idle: the queue is empty; close the main window.
        if (idlesSeen < 0) {
            idlesSeen = app->idle_calls;
            PostMessageA(main->Handle(), WM_CLOSE, 0, 0);
        }
    };
    app->Run();
    EXPECT_EQ((std::vector<std::string>{"InitApplication", "InitInstance", "MakeHelpCursor"}),
              app->steps);
    ASSERT_EQ(main, app->GetMainWindow());
    EXPECT_EQ(main, app->GetActiveWindow());
    EXPECT_EQ(app->help_cursor, vxRunTime::GetHelpCursor());
    EXPECT_EQ(GetMenu(main->Handle()), main->GetMenu()->Handle());
    EXPECT_TRUE(main->Saw("WinClose"));
    EXPECT_EQ(0, app->idle_calls % 2) << "idle runs before and after each wait";
    EXPECT_TRUE(IsWindow(main->Handle())) << "the main window lives until the application goes";
}

TEST_F(Application, AbortAndPreviousInstance) {
    app->abort_at = "InitInstance";
    app->make_main = [&] { return MakeMain(); };
    app->Run();
    EXPECT_EQ((std::vector<std::string>{"InitApplication", "InitInstance"}), app->steps);
    EXPECT_EQ(nullptr, app->GetMainWindow());

    vxtest::TestApp* second = nullptr;
    delete app;
    app = second = new vxtest::TestApp(GetModuleHandleA(nullptr));  // a previous instance
    second->abort_at = "InitInstance";
    second->Run();
    EXPECT_EQ(std::vector<std::string>{"InitInstance"}, second->steps);
}

TEST_F(Application, AcceleratorsOfTheActiveTopWindow) {
    RecWindow* w = MakeMain();
    app->make_main = nullptr;
    app->SetActiveWindow(w);
    PostMessageA(w->Handle(), WM_KEYDOWN, VK_F5, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, w->Handle(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(1, app->ProcessMsg(&msg));
    Pump();
    EXPECT_TRUE(w->Saw("MenuCommand:30120"));
    // Another top window active (without accelerators): F5 is an ordinary key.
    RecWindow* other = new RecWindow(app, w);
    ASSERT_TRUE(other->Create());
    EXPECT_EQ(w, app->SetActiveWindow(other));
    msg.hwnd = w->Handle();
    EXPECT_EQ(0, app->ProcessMsg(&msg));
    // Activation makes a frame the active one.
    SendMessageA(w->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(w, app->GetActiveWindow());
    delete w;
    EXPECT_EQ(nullptr, app->GetActiveWindow()) << "a deleted frame is not kept as active";
}

TEST_F(Application, InterceptsComeBeforeTheTargetAndTheDialog) {
    RecWindow* w = MakeMain();
    RecWindow* spy = new RecWindow(app);
    ASSERT_TRUE(spy->Create());
    spy->on_process_msg = [&](MSG* m) { return m->message == WM_CHAR ? 1 : 0; };
    app->InterceptMessages(spy);
    // A registered modeless dialog would take the key too; the intercept wins.
    auto* dialog = new vxtest::TestModeless(app, w, IDD_VX_PLAIN);
    ASSERT_TRUE(dialog->Create());
    EXPECT_EQ(dialog, app->GetModelessDialog());
    HWND edit = GetDlgItem(dialog->Handle(), IDC_VX_EDIT);
    MSG msg{edit, WM_CHAR, 'k', 0, 0, {0, 0}};
    EXPECT_EQ(1, app->ProcessMsg(&msg));
    msg.message = WM_KEYUP;
    EXPECT_EQ(0, app->CheckIntercept(&msg));
    // Focus changes pass the intercepts first.
    spy->on_process_msg = [&](MSG* m) { return m->message == WM_SETFOCUS ? 5 : 0; };
    w->log.clear();
    SendMessageA(w->Handle(), WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(w->log.empty());
    app->CancelIntercept(spy);
    SendMessageA(w->Handle(), WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(w->Saw("FocusChange:1"));
    // Without the intercept the registered modeless dialog takes the key; a
    // message of another window is not the dialog's.
    msg.message = WM_CHAR;
    EXPECT_EQ(1, app->ProcessMsg(&msg));
    msg.hwnd = spy->Handle();
    EXPECT_EQ(0, app->ProcessMsg(&msg));
    auto* other = new vxtest::TestModeless(app, w, IDD_VX_PLAIN);
    {
        ExpectAsserts guard;
        app->CancelIntercept(spy);
        app->RegisterModelessDialog(other);
        app->DeregisterModelessDialog(dialog);
        EXPECT_EQ(
            (std::vector<std::string>{"cFALSE", "! modelessdialog", "dialog == modelessdialog"}),
            guard.texts_);
    }
    EXPECT_EQ(nullptr, app->GetModelessDialog());
    delete other;
    delete dialog;
    delete spy;
    delete w;
}

TEST_F(Application, ProgramDirectoryAndLongSettingsName) {
    std::string dir = app->GetExeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ('\\', dir.back());
    EXPECT_EQ(vxtest::ExeDir(), dir);
    EXPECT_STREQ("", app->GetIniFile());
    std::string longName = "C:\\" + std::string(600, 'x') + "\\LORVANEX.INI";
    app->SetIniFile(longName.c_str());
    EXPECT_EQ(longName, app->GetIniFile());
}

TEST_F(Application, MdiChildrenOpenMaximizeAndCloseThroughTheFrame) {
    RecWindow* frame = MakeMain();
    vxClientWindow* client = frame->CreateClientWindow();
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(client, frame->CreateClientWindow());
    char name[16];
    GetClassNameA(client->Handle(), name, sizeof name);
    EXPECT_EQ(0, lstrcmpiA("MDICLIENT", name));
    // With a client the frame menu goes through WM_MDISETMENU.
    delete frame->ChangeMenuA(new vxMenu(app, IDM_VX_TEST));

    auto* first = new vxMDIChildWindow(app, frame);
    ASSERT_TRUE(first->Create());
    first->Show();
    EXPECT_EQ(first, frame->GetActiveChild());
    first->Maximize();
    EXPECT_TRUE(first->IsZoomed());
    // A child made while the active one is maximized comes maximized.
    auto* second = new vxMDIChildWindow(app, frame);
    ASSERT_TRUE(second->Create());
    EXPECT_TRUE(second->IsZoomed());
    EXPECT_TRUE(IsWindowVisible(client->Handle()));
    second->Restore();
    EXPECT_FALSE(second->IsZoomed());
    frame->CascadeChildren();
    frame->TileChildren();
    // WM_CLOSE leaves the window to the frame's deferred deletion.
    HWND handle = second->Handle();
    SendMessageA(handle, WM_CLOSE, 0, 0);
    SendMessageA(handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(handle));
    Pump();
    EXPECT_EQ(1, frame->Count("DestroyWindow:2"));
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(1u, client->GetChildCount());
    delete frame;  // takes the client and the first child along
}

TEST_F(Application, FrameOperationsWithoutClientAreReported) {
    RecWindow* frame = MakeMain();
    ExpectAsserts guard;
    frame->CascadeChildren();
    EXPECT_EQ(nullptr, frame->GetActiveChild());
    EXPECT_EQ(2, guard.Count());
    EXPECT_TRUE(guard.Saw("mdiclient"));
    char* old = frame->ChangeHelpFile("lorvanex.hlp");
    EXPECT_EQ(nullptr, old);
    old = frame->ChangeHelpFile(nullptr);
    EXPECT_STREQ("lorvanex.hlp", old);
    prFree(old);
    delete frame;
}

// A screenshot of a frame under Xvfb, kept as an artifact of the test run
// (VXBASE_SHOT names the file; by default it lands beside the tests).
TEST_F(Application, ScreenshotOfATopWindow) {
    RecWindow* w = MakeMain();
    w->SetCaption("Lorvanex window classes");
    w->MoveWindow(prRectangle(0, 0, 400, 300), 1);
    vxClientWindow* client = w->CreateClientWindow();
    ASSERT_NE(nullptr, client);
    auto* doc = new vxMDIChildWindow(app, w);
    ASSERT_TRUE(doc->Create());
    doc->SetCaption("Document");
    doc->Show();
    const char* target = getenv("VXBASE_SHOT");
    std::string path = target && *target ? target : vxtest::ExeDir() + "vxbase_topwindow.bmp";
    const kvtest::WindowPicture picture = kvtest::SaveWindowPicture(w->Handle(), path);
    EXPECT_TRUE(picture.written) << path;
    // The picture is not compared pixel by pixel; it must not be blank.
    EXPECT_TRUE(picture.varied);
    delete w;
}

}  // namespace
