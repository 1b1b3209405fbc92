// Window base: creation protocol, the dispatch table, help mode, cursors,
// deferred deletion, destruction and trap jumps at the window procedure.
#include "VXBASE/tests/vxtest.h"

using vxtest::AppTest;
using vxtest::ExpectAsserts;
using vxtest::Pump;
using vxtest::RecWindow;

namespace {

class Windows : public AppTest {
  protected:
    RecWindow* NewWindow(vxTopWindow* owner = nullptr) {
        auto* w = new RecWindow(app, owner);
        EXPECT_TRUE(w->Create());
        return w;
    }
    LRESULT Send(vxWindow* w, UINT m, WPARAM wp = 0, LPARAM lp = 0) {
        return SendMessageA(w->Handle(), m, wp, lp);
    }
    // Sets the keys that GetKeyState reports for this thread.
    static void SetKeys(std::initializer_list<int> down) {
        BYTE keys[256] = {};
        for (int k : down)
            keys[k] = 0x80;
        SetKeyboardState(keys);
    }
};

TEST_F(Windows, CreationProtocol) {
    auto* w = new RecWindow(app);
    w->on_message = [w](vxEvent& e) {
        if (e.message == WM_CREATE || e.message == WM_NCCREATE)
            w->log.push_back("created-message");
    };
    ASSERT_TRUE(w->Create());
    EXPECT_FALSE(w->Saw("created-message")) << "no message reaches the object during creation";
    EXPECT_EQ(1, w->Count("WinInit"));
    EXPECT_EQ(w, vxRunTime::GetAssociation(w->Handle()));
    char name[32];
    GetClassNameA(w->Handle(), name, sizeof name);
    EXPECT_STREQ("vxTopWindow", name);
    EXPECT_EQ(static_cast<LONG>(vxTopWindow::kFrameStyle),
              GetWindowLongA(w->Handle(), GWL_STYLE) & static_cast<LONG>(vxTopWindow::kFrameStyle));
    // Registered for the program and again for the language library.
    WNDCLASSA wc;
    EXPECT_TRUE(GetClassInfoA(app->Handle(), "vxTopWindow", &wc));
    EXPECT_TRUE(GetClassInfoA(app->ResHandle(), "vxTopWindow", &wc));
    delete w;

    auto* quiet = new RecWindow(app);
    quiet->SetWinInitOnCreate(0);
    ASSERT_TRUE(quiet->Create());
    EXPECT_FALSE(quiet->Saw("WinInit"));
    delete quiet;
}

TEST_F(Windows, EveryDispatchRowReachesItsHandler) {
    RecWindow* w = NewWindow();
    struct Row {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* entry;
    } rows[] = {
        {WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200), "Resize:300x200"},
        {WM_SETFOCUS, 0, 0, "FocusChange:1"},
        {WM_KILLFOCUS, 0, 0, "FocusChange:0"},
        {WM_CLOSE, 0, 0, "WinClose"},
        {WM_KEYDOWN, VK_F1, 0, "KeyDown:112"},  // F1 without Shift
        {WM_SYSKEYDOWN, 'A', 0, "KeyDown:65"},
        {WM_KEYUP, 'Q', 0, "KeyUp:81"},
        {WM_SYSKEYUP, 'Q', 0, "KeyUp:81"},
        {WM_CHAR, 'z', 0, "KeyChar:122"},
        {WM_SYSCHAR, 'z', 0, "KeyChar:0"},
        {WM_INITDIALOG, 0, 0, "WinInit"},
        {WM_COMMAND, IDM_VX_OPEN, 0, "MenuCommand:30101"},
        {WM_COMMAND, MAKEWPARAM(IDM_VX_REFRESH, 1), 0, "MenuCommand:30120"},  // accelerator
        {WM_SYSCOMMAND, 0x1230, 0, "MenuCommand:4656"},
        {WM_TIMER, 0, 0, "Timer"},
        {WM_HSCROLL, SB_LINEDOWN, 0, "HorzScroll:1"},
        {WM_VSCROLL, SB_PAGEUP, 0, "VertScroll:2"},
        {WM_MOUSEMOVE, 0, MAKELPARAM(3, 4), "MouseMove:3,4"},
        {WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(-3, 4), "MouseDrag:-3,4"},
        {WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6), "MouseButtonDn:5,6"},
        {WM_RBUTTONDOWN, 0, MAKELPARAM(5, 6), "MouseButtonDn:5,6"},
        {WM_LBUTTONUP, 0, MAKELPARAM(5, 6), "MouseButtonUp:5,6"},
        {WM_RBUTTONUP, 0, MAKELPARAM(5, 6), "MouseButtonUp:5,6"},
        {WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 6), "MouseButtonDblClk:5,6"},
        {WM_RBUTTONDBLCLK, 0, MAKELPARAM(5, 6), "MouseButtonDblClk:5,6"},
        {WM_PARENTNOTIFY, WM_LBUTTONDOWN, MAKELPARAM(1, 1), "ChildMsg:513"},
        {WM_SYSCOLORCHANGE, 0, 0, "SysColorChange"},
        {WM_ERASEBKGND, 0, 0, "EraseBkGnd"},
        {WM_INITMENU, 0, 0, "MenuInit:-1"},
    };
    for (const auto& r : rows) {
        w->log.clear();
        Send(w, r.message, r.wParam, r.lParam);
        EXPECT_EQ(std::vector<std::string>{r.entry}, w->log) << "message " << r.message;
    }
    // Middle buttons and unknown messages go to the default procedure only.
    w->log.clear();
    Send(w, WM_MBUTTONDOWN, 0, 0);
    Send(w, WM_USER + 77, 0, 0);
    EXPECT_TRUE(w->log.empty());
    delete w;
}

TEST_F(Windows, ResultsOfSpecialRows) {
    RecWindow* w = NewWindow();
    // WM_QUERYENDSESSION is always handled; the session may end only on 1.
    EXPECT_EQ(0, Send(w, WM_QUERYENDSESSION));
    w->handle = {"WinQueryClose"};
    EXPECT_EQ(1, Send(w, WM_QUERYENDSESSION));
    // WM_ERASEBKGND handled by the window answers 1 to Windows.
    HDC dc = GetDC(w->Handle());
    w->handle = {"EraseBkGnd"};
    w->answer = 7;
    EXPECT_EQ(1, Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)));
    ReleaseDC(w->Handle(), dc);
    // WM_GETMINMAXINFO: the default is filled first, the handler may change it.
    MINMAXINFO info{};
    w->handle = {"GetMinSize"};
    Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(123, info.ptMinTrackSize.x);
    EXPECT_EQ(45, info.ptMinTrackSize.y);
    delete w;
}

TEST_F(Windows, ControlNotificationsByClassName) {
    RecWindow* w = NewWindow();
    // A class whose name starts with the eight letters of "ComboBox" is cut to
    // them and taken for a combo box.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ComboBoxPlus";
    RegisterClassA(&wc);
    struct Row {
        const char* cls;
        WORD code;
        const char* entry;
    } rows[] = {
        {"Button", BN_CLICKED, "ButtonClick:7"},
        {"Button", BN_DOUBLECLICKED, "ButtonDblClk:7"},
        {"Edit", EN_CHANGE, "EditChange:7"},
        {"Edit", EN_VSCROLL, "EditScroll:7"},
        {"Edit", EN_KILLFOCUS, "EditFocusChg:0"},
        {"ListBox", LBN_DBLCLK, "ListBoxDblClk:7"},
        {"ListBox", LBN_SELCHANGE, "ListBoxSel:7"},
        {"ComboBox", CBN_DBLCLK, "ComboBoxDblClk:7"},
        {"ComboBox", CBN_SELCHANGE, "ComboBoxSel:7"},
        {"ComboBox", CBN_EDITCHANGE, "ComboBoxEditChange:7"},
        {"ComboBox", CBN_SETFOCUS, "ComboBoxFocusChg:1"},
        {"ComboBoxPlus", CBN_SELCHANGE, "ComboBoxSel:7"},
        {"Static", 0, nullptr},
        {"Button", 99, nullptr},
    };
    for (const auto& r : rows) {
        HWND c = CreateWindowExA(0, r.cls, "", WS_CHILD, 0, 0, 10, 10, w->Handle(),
                                 reinterpret_cast<HMENU>(7), GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, c) << r.cls;
        w->log.clear();
        Send(w, WM_COMMAND, MAKEWPARAM(7, r.code), reinterpret_cast<LPARAM>(c));
        if (r.entry)
            EXPECT_EQ(std::vector<std::string>{r.entry}, w->log) << r.cls << " " << r.code;
        else
            EXPECT_TRUE(w->log.empty()) << r.cls << " " << r.code;
        DestroyWindow(c);
    }
    delete w;
}

TEST_F(Windows, OwnerDrawnItemsGoToTheItemsObject) {
    RecWindow* w = NewWindow();
    auto* item = new vxChildWindow(app, w);
    ASSERT_TRUE(item->Create());  // control id 0
    // A menu's WM_MEASUREITEM (control id 0) goes to the default procedure even
    // though a child with id 0 exists.
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ODT_MENU;
    mi.itemHeight = 0;
    w->log.clear();
    Send(w, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
    EXPECT_TRUE(w->log.empty());
    // A WM_DRAWITEM for a window without object reaches the default procedure.
    DRAWITEMSTRUCT di{};
    di.CtlType = ODT_BUTTON;
    di.hwndItem = nullptr;
    EXPECT_EQ(0, Send(w, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di)));
    delete w;
}

TEST_F(Windows, CursorsOnlyOverTheClientArea) {
    RecWindow* w = NewWindow();
    vxCursor own(app, IDCUR_VX_HELP);
    vxCursor wait(reinterpret_cast<const char*>(IDC_WAIT));
    w->ChangeCursor(&own);
    Send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->Handle()),
         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(own.Handle(), GetCursor());
    // Over a border the system's sizing cursor stays.
    SetCursor(nullptr);
    Send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->Handle()), MAKELPARAM(HTLEFT, WM_MOUSEMOVE));
    EXPECT_NE(own.Handle(), GetCursor());
    // The global cursor shows everywhere.
    EXPECT_EQ(nullptr, vxWindow::ChangeGlobalCursor(&wait));
    Send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->Handle()), MAKELPARAM(HTLEFT, WM_MOUSEMOVE));
    EXPECT_EQ(wait.Handle(), GetCursor());
    EXPECT_EQ(&wait, vxWindow::ChangeGlobalCursor(nullptr));
    EXPECT_EQ(&own, w->ChangeCursor(nullptr));
    delete w;
}

TEST_F(Windows, HelpMode) {
    RecWindow* w = NewWindow();
    w->stub_default = {WM_NCLBUTTONDOWN, WM_SYSCOMMAND};
    // Without a help cursor Shift+F1 is an ordinary key.
    SetKeys({VK_SHIFT});
    Send(w, WM_KEYDOWN, VK_F1);
    EXPECT_TRUE(w->Saw("KeyDown:112"));
    EXPECT_FALSE(vxRunTime::IsHelpOn());

    vxCursor help(app, IDCUR_VX_HELP);
    vxRunTime::SetHelpCursor(&help);
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* entry;  // what the window records (null: nothing)
        int helpAfter;
    } steps[] = {
        // Menu bar and system menu open as usual; the caption asks for help.
        {WM_NCLBUTTONDOWN, HTMENU, 0, "DefMsgProc:161", 1},
        {WM_NCLBUTTONDOWN, HTSYSMENU, 0, "DefMsgProc:161", 1},
        {WM_CHAR, 'x', 0, nullptr, 1},
        {WM_KEYDOWN, 'X', 0, nullptr, 1},
        {WM_NCLBUTTONDOWN, HTCAPTION, 0, "NCHelp:2", 0},
    };
    Send(w, WM_KEYDOWN, VK_F1);
    ASSERT_TRUE(vxRunTime::IsHelpOn());
    for (const auto& s : steps) {
        w->log.clear();
        Send(w, s.message, s.wParam, s.lParam);
        if (s.entry)
            EXPECT_EQ(std::vector<std::string>{s.entry}, w->log) << s.message << "/" << s.wParam;
        else
            EXPECT_TRUE(w->log.empty()) << s.message;
        EXPECT_EQ(s.helpAfter, vxRunTime::IsHelpOn()) << s.message << "/" << s.wParam;
    }
    // Esc ends help mode without help; a click in the client area asks for it.
    Send(w, WM_KEYDOWN, VK_F1);
    w->log.clear();
    Send(w, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(vxRunTime::IsHelpOn());
    EXPECT_TRUE(w->log.empty());
    Send(w, WM_KEYDOWN, VK_F1);
    Send(w, WM_RBUTTONDOWN, 0, MAKELPARAM(12, 34));
    EXPECT_TRUE(w->Saw("ClientHelp:12,34"));
    EXPECT_FALSE(w->Saw("MouseButtonDn:12,34"));
    // A child window passes the click up to its parent.
    auto* child = new vxChildWindow(app, w);
    ASSERT_TRUE(child->Create());
    Send(w, WM_KEYDOWN, VK_F1);
    SendMessageA(child->Handle(), WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2));
    EXPECT_TRUE(w->Saw("ClientHelp:1,2"));
    // Menu commands in help mode show help instead of running; the
    // menu-opening system commands still open the menu.
    Send(w, WM_KEYDOWN, VK_F1);
    w->log.clear();
    Send(w, WM_SYSCOMMAND, SC_KEYMENU, 0);
    EXPECT_TRUE(vxRunTime::IsHelpOn());
    Send(w, WM_COMMAND, IDM_VX_OPEN, 0);
    EXPECT_FALSE(vxRunTime::IsHelpOn());
    Send(w, WM_KEYDOWN, VK_F1);
    Send(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(vxRunTime::IsHelpOn());
    EXPECT_EQ((std::vector<std::string>{"MenuCommand:61696", "DefMsgProc:274", "MenuHelp:30101,1",
                                        "SysMenuHelp:61536,1"}),
              w->log);
    SetKeys({});
    vxRunTime::SetHelpCursor(nullptr);
    delete w;
}

TEST_F(Windows, MenuHelpWhileMovingOverTheMenu) {
    RecWindow* w = NewWindow();
    vxMenu* menu = new vxMenu(app, IDM_VX_TEST);
    EXPECT_EQ(nullptr, w->ChangeMenuA(menu));
    HMENU bar = menu->Handle();
    HMENU file = GetSubMenu(bar, 0);
    struct Row {
        WPARAM wParam;
        HMENU menu;
        std::vector<std::string> log;
    } rows[] = {
        // A popup's help item is one below its first item.
        {MAKEWPARAM(0, MF_POPUP),
         bar,
         {"MenuHelp:" + std::to_string(IDM_VX_FILE_HELP) + ",0", "MenuSelect:0"}},
        {MAKEWPARAM(IDM_VX_OPEN, 0), file, {"MenuHelp:30101,0", "MenuSelect:30101"}},
        {MAKEWPARAM(IDM_VX_DISABLED, MF_GRAYED | MF_DISABLED), file, {"MenuHelp:0,0"}},
        {MAKEWPARAM(SC_CLOSE, MF_SYSMENU),
         GetSystemMenu(w->Handle(), FALSE),
         {"SysMenuHelp:61536,0", "MenuSelect:61536"}},
        {MAKEWPARAM(0, 0xFFFF), nullptr, {"MenuHelp:-1,0"}},
    };
    for (const auto& r : rows) {
        w->log.clear();
        Send(w, WM_MENUSELECT, r.wParam, reinterpret_cast<LPARAM>(r.menu));
        EXPECT_EQ(r.log, w->log) << std::hex << r.wParam;
    }
    delete w;
}

TEST_F(Windows, F1OnAnOpenMenuAsksHelpOncePerPress) {
    RecWindow* w = NewWindow();
    vxMenu* menu = new vxMenu(app, IDM_VX_TEST);
    w->ChangeMenuA(menu);
    Send(w, WM_MENUSELECT, MAKEWPARAM(IDM_VX_OPEN, 0),
         reinterpret_cast<LPARAM>(GetSubMenu(menu->Handle(), 0)));
    w->log.clear();
    SetKeys({VK_F1});
    for (int i = 0; i < 5; ++i)
        Send(w, WM_ENTERIDLE, MSGF_MENU, 0);
    EXPECT_EQ(1, w->Count("MenuHelp:30101,1"));
    SetKeys({});
    Send(w, WM_ENTERIDLE, MSGF_MENU, 0);
    SetKeys({VK_F1});
    Send(w, WM_ENTERIDLE, MSGF_MENU, 0);
    Send(w, WM_ENTERIDLE, MSGF_DIALOGBOX, 0);  // not a menu
    EXPECT_EQ(2, w->Count("MenuHelp:30101,1"));
    // The system menu's items go to SysMenuHelp; a closed menu asks nothing.
    SetKeys({});
    Send(w, WM_MENUSELECT, MAKEWPARAM(SC_MOVE, MF_SYSMENU),
         reinterpret_cast<LPARAM>(GetSystemMenu(w->Handle(), FALSE)));
    SetKeys({VK_F1});
    Send(w, WM_ENTERIDLE, MSGF_MENU, 0);
    EXPECT_TRUE(w->Saw("SysMenuHelp:61456,1"));
    SetKeys({});
    Send(w, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    w->log.clear();
    SetKeys({VK_F1});
    Send(w, WM_ENTERIDLE, MSGF_MENU, 0);
    EXPECT_TRUE(w->log.empty());
    SetKeys({});
    delete w;
}

TEST_F(Windows, DeferredDeletionOnlyOfPendingObjects) {
    RecWindow* owner = NewWindow();
    RecWindow* owned = NewWindow(owner);
    bool deleted = false;
    owned->on_delete = [&] { deleted = true; };
    EXPECT_NE(0, GetWindowLongA(owned->Handle(), GWL_STYLE) & WS_POPUP);
    EXPECT_EQ(owner->Handle(), GetWindow(owned->Handle(), GW_OWNER));
    // Closing asks the owner; the window stays until the message arrives; a
    // second close asks nothing more.
    Send(owned, WM_CLOSE);
    Send(owned, WM_CLOSE);
    EXPECT_TRUE(IsWindow(owned->Handle()));
    EXPECT_TRUE(vxRunTime::IsDeletePending(owned));
    HWND ownedHandle = owned->Handle();
    Pump();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(1, owner->Count("DestroyWindow:3"));
    EXPECT_FALSE(IsWindow(ownedHandle));
    EXPECT_EQ(0u, owner->GetChildCount());
    // A forged request (any process can post it) deletes nothing.
    RecWindow* victim = NewWindow(owner);
    PostMessageA(owner->Handle(), VX_WM_DEFERRED_DELETE, VX_DELETE_OWNED_TOP,
                 reinterpret_cast<LPARAM>(victim));
    PostMessageA(owner->Handle(), VX_WM_DEFERRED_DELETE, VX_DELETE_OWNED_TOP, 12345);
    Pump();
    EXPECT_EQ(1, owner->Count("DestroyWindow:3"));
    EXPECT_EQ(victim, vxRunTime::GetAssociation(victim->Handle()));
    // An object deleted before its message arrives is not deleted again.
    Send(victim, WM_CLOSE);
    delete victim;
    Pump();
    EXPECT_EQ(1, owner->Count("DestroyWindow:3"));
    delete owner;
}

TEST_F(Windows, SystemDestroyedWindowLeavesNoStaleAssociation) {
    RecWindow* w = NewWindow();
    auto* child = new vxChildWindow(app, w);
    ASSERT_TRUE(child->Create());
    HWND handle = child->Handle();
    DestroyWindow(handle);  // by the system, not by the object
    EXPECT_EQ(nullptr, child->Handle());
    EXPECT_EQ(nullptr, vxRunTime::GetAssociation(handle));
    delete child;  // no second destroy, no assertion
    delete w;
}

TEST_F(Windows, DeletingAParentDeletesChildrenFirst) {
    std::vector<std::string> order;
    struct Node : vxChildWindow {
        Node(vxApp* a, vxWindow* p, std::string n, std::vector<std::string>* o)
            : vxChildWindow(a, p), name(std::move(n)), order(o) {}
        ~Node() override { order->push_back(name); }
        std::string name;
        std::vector<std::string>* order;
    };
    RecWindow* top = NewWindow();
    top->on_delete = [&] { order.push_back("top"); };
    auto* a = new Node(app, top, "a", &order);
    auto* b = new Node(app, top, "b", &order);
    auto* a1 = new Node(app, a, "a1", &order);
    for (vxChildWindow* c : {static_cast<vxChildWindow*>(a), static_cast<vxChildWindow*>(b),
                             static_cast<vxChildWindow*>(a1)})
        ASSERT_TRUE(c->Create());
    HWND handles[] = {top->Handle(), a->Handle(), b->Handle(), a1->Handle()};
    // WM_SYSCOLORCHANGE reaches every child object as well.
    Send(top, WM_SYSCOLORCHANGE);
    EXPECT_EQ(1, top->Count("SysColorChange"));
    delete top;
    // Each object's own destructor body runs first, then its children go,
    // before its window is destroyed.
    EXPECT_EQ((std::vector<std::string>{"top", "a", "a1", "b"}), order);
    for (HWND h : handles)
        EXPECT_FALSE(IsWindow(h));
}

TEST_F(Windows, OperationsAndHelpers) {
    RecWindow* w = NewWindow();
    w->ChangeSize(prDimension(320, 240), 1);
    w->ChangePosition(prPoint(10, 20), 1);
    EXPECT_EQ(prDimension(320, 240), w->GetWindowArea().Size());
    EXPECT_EQ(prPoint(10, 20), w->GetWindowArea().Origin());
    w->Show();
    EXPECT_TRUE(w->IsVisible());
    auto* child = new vxChildWindow(app, w);
    child->MoveWindow(prRectangle(5, 6, 55, 46), 1);  // before creation: kept
    ASSERT_TRUE(child->Create());
    EXPECT_EQ(prRectangle(5, 6, 55, 46), w->GetChildArea(child));
    EXPECT_TRUE(w->CreateTimer(10000));
    {
        ExpectAsserts guard;
        EXPECT_FALSE(w->CreateTimer(10));
        EXPECT_TRUE(guard.Saw("! timerid && hwnd"));
    }
    w->DestroyTimer();
    // vxClickButton takes the first visible, enabled button of the list.
    HWND hidden = CreateWindowExA(0, "Button", "Cancel", WS_CHILD, 0, 0, 10, 10, w->Handle(),
                                  reinterpret_cast<HMENU>(IDCANCEL), nullptr, nullptr);
    HWND ok = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w->Handle(),
                              reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
    ASSERT_TRUE(hidden && ok);
    w->log.clear();
    EXPECT_EQ(1, vxClickButton(w->Handle(), 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"ButtonClick:1"}, w->log);
    const int none[] = {IDCANCEL, 99};
    EXPECT_EQ(0, vxClickButton(w->Handle(), 2, none));
    // The focus and the last active popup map back to objects.
    child->SetFocus();
    EXPECT_EQ(child, vxGetFocus());
    EXPECT_TRUE(w->HasFocus(1));
    EXPECT_FALSE(w->HasFocus(0));
    EXPECT_EQ(w, vxGetLastActivePopup(w));
    // Operations that need a window report its absence.
    auto* unborn = new vxChildWindow(app, nullptr);
    {
        ExpectAsserts guard;
        unborn->Show();
        unborn->UpdateWindow();
        EXPECT_EQ(2, guard.Count());
        EXPECT_TRUE(guard.Saw("hwnd"));
    }
    delete unborn;
    delete w;
}

// A trap jump raised inside a handler does not cross the window procedure:
// it is kept there and the loop raises it again in our own frames.
TEST_F(Windows, TrapJumpsAreKeptAtTheWindowProcedure) {
    RecWindow* w = NewWindow();
    w->on_message = [](vxEvent& e) {
        if (e.message == WM_USER + 1)
            FollowErrorTrap(0x1234);
    };
    PostMessageA(w->Handle(), WM_USER + 1, 0, 0);
    PostMessageA(w->Handle(), WM_CLOSE, 0, 0);  // would end the loop
    ClearError();
    int landed = ErrorTrapRun([&] { vxtest::Pump(); });
    EXPECT_EQ(1, landed);
    EXPECT_EQ(0x1234u, LastErrorCode());
    EXPECT_FALSE(w->Saw("WinClose")) << "the jump left the loop at once";
    ClearError();
    Pump();
    delete w;
}

}  // namespace
