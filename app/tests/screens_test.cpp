// A test screen in the main window: a button bar, two entry panes and a
// pane, stacked and resized; switching screens (3 for the old one, then 2);
// the active pane answering 116 and 62; the button bar's states by commands
// 12, 2, 10 and 17; the latching bitmap buttons; the pane's border.
#include "app/logic/screens.h"

#include <functional>
#include <memory>

#include "VXBASE/VXCONTRL.h"
#include "app/frame/appstart.h"
#include "app/frame/bitmapbutton.h"
#include "app/frame/dialogs.h"
#include "app/frame/mainwin.h"
#include "app/frame/panes.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/tests/mainwinfixture.h"
#include "resources/frame_res.h"

using namespace apptest;

namespace screens_test {

// The answers are fixed except for marked. HasTableOfContents is true and HasThesaurus false,
// which is what lets TheButtonBarFollowsItsCommands see the contents button enabled and the term
// button disabled; the null and zero returns carry no data.
class FakeSession : public uiBusSession {
  public:
    void* MarkedSet() override { return nullptr; }
    unsigned MarkedCount() override { return marked; }
    void* FieldSet() override { return nullptr; }
    void* DictionaryCursor() override { return nullptr; }
    void* CurrentThesaurus() override { return nullptr; }
    int PositionDictionary(const char*) override { return 0; }
    bool HasTableOfContents() override { return true; }
    bool HasThesaurus() override { return false; }
    // Public, so that a test can change the count between two bus notices.
    unsigned marked = 0;
};

struct TestScreen {
    uiScreenWindow* screen = nullptr;
    uiButtonBar* bar = nullptr;
    uiEditPane* first = nullptr;
    uiEditPane* second = nullptr;
    uiPane* pane = nullptr;
};

// MakeScreen only builds a screen. A test must still pass it to SwitchScreen to make it current,
// and so it can build several before the first is shown.
class ScreenTest : public MainWindowTest {
  protected:
    ScreenTest() : MainWindowTest("screens") {}
    // The panes are made in the order in which the stacking test expects them from top to bottom:
    // bar, first, second, pane. Making them in another order also changes which entry was made
    // last, which the focus test relies on. A failed Create is only recorded by EXPECT_TRUE, and
    // the function goes on to return the screen.
    TestScreen MakeScreen(int kind) {
        TestScreen s;
        s.screen = new uiScreenWindow(app_.get(), main_);
        EXPECT_TRUE(s.screen->Create());
        s.bar = new uiButtonBar(app_.get(), s.screen, kind, 400);
        s.first = new uiEditPane(app_.get(), s.screen, IDD_FRAME_TEST_EDIT, 0, 0);
        s.second = new uiEditPane(app_.get(), s.screen, IDD_FRAME_TEST_EDIT, 0, 1);
        s.pane = new uiPane(app_.get(), s.screen, IDD_FRAME_TEST_PANE, 0, 1);
        // The element type is spelled out because the four pointers have different types, and a
        // bare braced list would give the loop nothing to deduce a common type from.
        for (pmPane* p : std::initializer_list<pmPane*>{s.bar, s.first, s.second, s.pane})
            EXPECT_TRUE(p->Create());
        return s;
    }
    // GetWindowRect gives screen coordinates; mapping both corners into the parent's client area
    // makes siblings comparable with each other and with the screen's own client rectangle, whose
    // top left is 0,0.
    RECT Place(vxWindow* w) {
        RECT r;
        ::GetWindowRect(w->Handle(), &r);
        ::MapWindowPoints(nullptr, ::GetParent(w->Handle()), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

TEST_F(ScreenTest, PanesStackAndTheLastTakesTheRest) {
    TestScreen s = MakeScreen(kBarOfSearch);
    main_->SwitchScreen(s.screen, 5889);
    RECT bar = Place(s.bar), first = Place(s.first), second = Place(s.second), pane = Place(s.pane);
    RECT client;
    ::GetClientRect(s.screen->Handle(), &client);
    EXPECT_EQ(0, bar.top);
    EXPECT_EQ(bar.bottom, first.top);
    EXPECT_EQ(first.bottom, second.top);
    EXPECT_EQ(second.bottom, pane.top);
    EXPECT_EQ(client.bottom, pane.bottom);
    EXPECT_EQ(client.right, pane.right);
    // The height is kept before the resize. The gain of 100 expected below depends on the height
    // the fixture gave the main window, so a change to that height or to the 600 in MoveWindow
    // changes the expected number.
    int before = pane.bottom - pane.top;
    ::MoveWindow(main_->Handle(), 0, 0, 700, 600, TRUE);
    Pump();
    pane = Place(s.pane);
    EXPECT_EQ(before + 100, pane.bottom - pane.top);
    EXPECT_EQ(first.bottom - first.top, Place(s.first).bottom - Place(s.first).top);
    EXPECT_STREQ("uiScreenWindow", s.screen->GetClassNameA());
}

TEST_F(ScreenTest, SwitchingScreensSendsThreeForTheOldThenTwo) {
    TestScreen a = MakeScreen(kBarOfSearch);
    TestScreen b = MakeScreen(kBarOfIndex);
    // It must be registered before the first switch, since the log is expected to begin with that
    // switch's activation.
    Listener listener;
    Bus().Register<&Listener::Heard>(cmd::NotifyScreenActivated, &listener);
    Bus().Register<&Listener::Heard>(cmd::NotifyScreenDeactivated, &listener);
    main_->SwitchScreen(a.screen, 5889);
    main_->SwitchScreen(b.screen, 5891);
    main_->SwitchScreen(b.screen, 5891);  // already current: nothing
    const std::string sa = std::to_string(reinterpret_cast<uptr>(a.screen));
    const std::string sb = std::to_string(reinterpret_cast<uptr>(b.screen));
    // The first switch has no old screen to leave and logs only 2 for a; the second logs 3 for a
    // and then 2 for b; the third logs nothing. The comparison covers the order as well as the
    // content.
    EXPECT_EQ((std::vector<std::string>{"2:" + sa, "3:" + sa, "2:" + sb}), listener.log);
    EXPECT_FALSE(::IsWindowVisible(a.screen->Handle()));
    EXPECT_TRUE(b.screen->IsActive());
    EXPECT_FALSE(a.screen->IsActive());
    // The bus was given the address of a local, so the registration has to end before the listener
    // goes out of scope.
    Bus().UnregisterAll(&listener);
}

TEST_F(ScreenTest, OnlyTheActivePaneAnswersForTheEntry) {
    TestScreen s = MakeScreen(kBarOfSearch);
    main_->SwitchScreen(s.screen, 5889);
    // The screen's initial focus: the second pane's entry was made last.
    s.first->Entry()->SetText("heart");
    s.second->Entry()->SetText("lung");
    s.first->Entry()->SetFocus();
    EXPECT_EQ(s.first, s.screen->ActivePane());
    EXPECT_STREQ("heart", Bus().GetEntryText());
    // The focus leaves the panes: the one that held it last stays active.
    ::SetFocus(main_->Handle());
    EXPECT_STREQ("heart", Bus().GetEntryText());
    // The entry with the focus takes 62 with its active-only flag.
    s.second->Entry()->SetFocus();
    Bus().SetEntryText("kidney", 1);
    char text[32] = "";
    s.first->Entry()->GetText(text, sizeof text);
    EXPECT_STREQ("heart", text);
    s.second->Entry()->GetText(text, sizeof text);
    EXPECT_STREQ("kidney", text);
    // Blanks are no text.
    s.second->Entry()->SetText("   ");
    EXPECT_EQ(nullptr, Bus().GetEntryText());
    // A hidden pane is never active.
    s.second->Hide();
    // Only the hidden pane is ruled out; which pane becomes active instead is left open.
    EXPECT_NE(s.second, s.screen->ActivePane());
}

TEST_F(ScreenTest, TypingEnablesTheEntrysButton) {
    TestScreen s = MakeScreen(kBarOfSearch);
    main_->SwitchScreen(s.screen, 5889);
    HWND button = ::GetDlgItem(s.first->Handle(), uiEditPane::kButton);
    // The entry starts empty, so its button starts disabled. The characters below are sent, not
    // posted, so each is handled before the next check: one x makes the text non-empty, and one
    // backspace empties it again.
    EXPECT_FALSE(::IsWindowEnabled(button));
    ::SendMessageA(s.first->Entry()->Handle(), WM_CHAR, 'x', 1);
    EXPECT_TRUE(::IsWindowEnabled(button));
    ::SendMessageA(s.first->Entry()->Handle(), WM_CHAR, VK_BACK, 1);
    EXPECT_FALSE(::IsWindowEnabled(button));
}

TEST_F(ScreenTest, TheButtonBarFollowsItsCommands) {
    TestScreen s = MakeScreen(kBarOfSearch);
    main_->SwitchScreen(s.screen, 5889);
    // Asks Windows for the state of the button's window, so the checks see what a user would be
    // able to press.
    auto enabled = [&](int id) { return ::IsWindowEnabled(s.bar->Button(id)->Handle()) != 0; };
    FakeSession session;
    Bus().SetSession(&session);
    Bus().SetDatabase(&session, 0, 1);
    EXPECT_FALSE(enabled(kBarPrint));
    EXPECT_FALSE(enabled(kBarDownload));
    EXPECT_TRUE(enabled(kBarToc));
    EXPECT_FALSE(enabled(kBarTerm));  // no thesaurus
    EXPECT_TRUE(enabled(kBarIndex));
    // The switch above ran before a session was set; this gives the activation notice again with
    // the session and database in place.
    Bus().NotifyScreenActivated(s.screen);
    EXPECT_TRUE(enabled(kBarOpen));  // EXCHANGE 1
    EXPECT_TRUE(s.bar->Button(kBarSearch)->IsDown());
    EXPECT_FALSE(s.bar->Button(kBarIndex)->IsDown());
    // Records shown on the current screen: print and download by permission.
    Bus().NotifyRecordsShown(1);
    EXPECT_TRUE(enabled(kBarPrint));
    EXPECT_TRUE(enabled(kBarDownload));
    Bus().NotifyRecordsShown(0);
    EXPECT_FALSE(enabled(kBarPrint));
    // No records are shown at this point, so the two marked ones alone must enable the download
    // button once the notice is sent.
    session.marked = 2;
    Bus().NotifyMarksChanged(1);
    EXPECT_TRUE(enabled(kBarDownload));
    // The session is a local of this test, so the bus must let go of it before the test returns.
    Bus().SetSession(nullptr);
}

// The clicks the bar's buttons send to it.
HWND clicks_to = nullptr;
// A hook procedure gets no context pointer, so its target, count and handle live outside the test,
// which sets the target and zeroes the count before installing the hook.
int clicks = 0;
HHOOK click_hook = nullptr;
// This kind of hook sees messages sent to a window, not posted ones, before the window handles
// them. The lParam is read only after the code is found to be HC_ACTION, and every call is passed
// on whether it was counted or not.
LRESULT CALLBACK CountClicks(int code, WPARAM wParam, LPARAM lParam) {
    auto* m = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && m->hwnd == clicks_to && m->message == WM_COMMAND &&
        HIWORD(m->wParam) == BN_CLICKED && LOWORD(m->wParam) == kBarIndex)
        ++clicks;
    return ::CallNextHookEx(click_hook, code, wParam, lParam);
}

TEST_F(ScreenTest, ALatchButtonClickedTwiceStaysDownAndSendsTwice) {
    TestScreen s = MakeScreen(kBarOfSearch);
    main_->SwitchScreen(s.screen, 5889);
    clicks_to = s.bar->Handle();
    clicks = 0;
    click_hook = ::SetWindowsHookExA(WH_CALLWNDPROC, CountClicks, nullptr, ::GetCurrentThreadId());
    uiBitmapButton* index = s.bar->Button(kBarIndex);
    HWND h = index->Handle();
    // The press is always inside the button at 5,5; the arguments choose only where it is
    // released.
    auto click = [&](int x, int y) {
        ::SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ::SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    click(500, 500);  // released outside: up, nothing sent
    EXPECT_FALSE(index->IsDown());
    EXPECT_EQ(0, clicks);
    click(5, 5);
    click(5, 5);
    EXPECT_TRUE(index->IsDown());
    EXPECT_EQ(2, clicks);
    // Since a second click leaves the button down, the test raises it through SetDown.
    index->SetDown(0);
    EXPECT_FALSE(index->IsDown());
    ::UnhookWindowsHookEx(click_hook);
}

// The button drawn into a bitmap of its own: how many pixels of its caption
// (right of the 16-pixel bitmap, inside the frame) have the colour.
int CountColour(uiBitmapButton* button, COLORREF colour) {
    RECT r;
    ::GetClientRect(button->Handle(), &r);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // Made compatible with the screen's DC, not the memory DC: a new memory DC holds a one-pixel
    // monochrome bitmap, and a bitmap matched to that would lose the colours being counted.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    // itemState stays 0 for enabled and disabled buttons alike, so the difference the test looks
    // for has to come from the button's own state.
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.CtlID = static_cast<UINT>(button->GetControlId());
    d.itemAction = ODA_DRAWENTIRE;
    d.hwndItem = button->Handle();
    d.hDC = dc;
    d.rcItem = r;
    ::SendMessageA(::GetParent(button->Handle()), WM_DRAWITEM, d.CtlID,
                   reinterpret_cast<LPARAM>(&d));
    int n = 0;
    // The loops skip 2 pixels at each edge and start at x = 22. For a button 100 wide and 30 high
    // they read x 22 to 97 and y 2 to 27.
    for (int y = 2; y < r.bottom - 2; ++y)
        for (int x = 16 + 6; x < r.right - 2; ++x)
            n += ::GetPixel(dc, x, y) == colour ? 1 : 0;
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return n;
}

TEST_F(ScreenTest, ADisabledButtonDrawsItsCaptionEngraved) {
    TestScreen s = MakeScreen(kBarOfSearch);
    main_->SwitchScreen(s.screen, 5889);
    uiBitmapButton* open = s.bar->Button(kBarOpen);
    // Set explicitly, so the first count does not depend on the state the bar left the button in.
    open->Enable();
    const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    int textEnabled = CountColour(open, text);
    open->Disable();
    int textDisabled = CountColour(open, text);
    int shadowDisabled = CountColour(open, shadow);
    // Enabled: the caption in the text colour; disabled: only its highlight
    // and shadow copies.
    EXPECT_GT(textEnabled, 0);
    EXPECT_EQ(0, textDisabled);
    EXPECT_GT(shadowDisabled, 0);
}

// Whether the pane's top row shows the shadow colour.
bool TopEdgeDrawn(uiPane* pane) {
    ::RedrawWindow(pane->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // The redraw above paints before it returns, so the pixel read here shows the pane's current
    // border setting. The sample lies 5 pixels in from the left corner on the top row.
    HDC dc = ::GetDC(pane->Handle());
    COLORREF top = ::GetPixel(dc, 5, 0);
    ::ReleaseDC(pane->Handle(), dc);
    return top == ::GetSysColor(COLOR_BTNSHADOW);
}

TEST_F(ScreenTest, OnlyAPaneMadeWithABorderDrawsItsTopEdge) {
    TestScreen s = MakeScreen(kBarOfSearch);
    main_->SwitchScreen(s.screen, 5889);
    EXPECT_TRUE(TopEdgeDrawn(s.pane));    // made with a border
    EXPECT_FALSE(TopEdgeDrawn(s.first));  // an entry pane has none
    s.first->SetBorder(1);
    EXPECT_FALSE(TopEdgeDrawn(s.first));  // the edge colour stays 0
}

}  // namespace screens_test
