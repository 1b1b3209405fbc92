// The display control under Wine: a display that makes numbered, styled
// paragraphs on demand, shown in a tdWinDisplayControl inside a frame;
// keyboard, scroll bar and mouse load text at both ends, the selection goes
// to the clipboard and its notice to the parent; GDI fonts, the printer
// device's failures and a screenshot kept as an artifact.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "VXBASE/include/vxwinlst.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "outside/text/tdwinctl.h"
#include "tools/testsupport/winpicture.h"

namespace {

// Handles what is already queued, due paints included, and returns once the queue is empty instead
// of waiting for more.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        TrapBoundary::RethrowPending();
    }
}

std::string ExeDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    // Keeps the trailing separator, so a file name can be appended directly. Without any separator
    // npos + 1 is 0 and the result is empty.
    return s.substr(0, s.find_last_of("\\/") + 1);
}

class App : public vxApp {
  public:
    App() : vxApp(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL) {
        SetResHandle(LoadLibraryA((ExeDir() + "KVR_ENU.dll").c_str()));
    }
    // The fixture makes its own frame, so the application supplies none.
    vxTopWindow* MakeMainWindow() override { return nullptr; }
};

// The frame records the notices its children send.
class Frame : public vxTopWindow {
  public:
    explicit Frame(vxApp* app) : vxTopWindow(app, nullptr) {}
    std::vector<std::pair<unsigned, unsigned>> notices;  // (code, id)

  protected:
    int ChildMsg(vxChildMsgEvent& e) override {
        // Other child messages are accepted but not recorded, so the tests can count selection
        // notices exactly.
        if (e.GetAction() == tdWinDevice::cNOTIFY_SELECTION)
            notices.emplace_back(e.GetAction(), (unsigned)HIWORD(e.wParam));
        return 1;
    }
};

struct NumberInfo : tdParagraphInfo {
    int n;
    explicit NumberInfo(int v) : n(v) {}
    tdParagraphInfo* Clone() const override { return new NumberInfo(*this); }
};

// Numbered paragraphs: a bold title run, a coloured hit run and plain text.
class NumberDisplay : public tdMarkedTextDisplay {
  public:
    // The paragraphs made so far are those from begin_ up to but not including end_. Both begin at
    // start, so with 50 the first one added at the end is 50 and the first one added at the start
    // is 49.
    NumberDisplay(tdDevice& d, const tdFont& f, int start)
        : tdMarkedTextDisplay(d, f), font_(f.Clone()), end_(start), begin_(start) {}
    int MoreTextAtEnd() override { return end_ < 1000; }
    int MoreTextAtStart() override { return begin_ > 0; }
    void GetTextAtEnd() override {
        // The info must be set before the text: the newline in Put ends this paragraph and opens
        // another, which would then be the last one.
        GetBuffer().SetInfo(GetBuffer().LastPara(), NumberInfo(end_));
        Put(end_++, true);
    }
    void GetTextAtStart() override {
        // Here the text comes first, because the paragraph that is to get the info does not exist
        // until Put has made it.
        Put(--begin_, false);
        GetBuffer().SetInfo(GetBuffer().FirstPara(), NumberInfo(begin_));
    }
    int TopNumber() {
        auto* i = dynamic_cast<NumberInfo*>(GetBuffer().GetInfo(GetTopPara()));
        return i ? i->n : -1;
    }

  private:
    void Put(int n, bool atEnd) {
        std::string title = "Paragraph " + std::to_string(n) + ": ";
        const char* body = "text of the record with a ";
        std::vector<std::pair<std::string, int>> parts = {
            {title, 1}, {body, 0}, {"hit", 2}, {" in it.\n", 0}};
        // At the start each insertion lands in front of the one before, so the parts go in from
        // last to first, beginning with the one that holds the newline.
        if (!atEnd)
            std::reverse(parts.begin(), parts.end());
        for (auto& [text, kind] : parts) {
            std::unique_ptr<tdFont> f(font_->Clone());
            f->SetBold(kind == 1);
            ChangeFont(*f);
            ChangeFgColour(kind == 2 ? tdColour(200, 0, 0) : tdColour(0, 0, 0));
            ChangeBgColour(kind == 2 ? tdColour(255, 255, 160) : tdColour(255, 255, 255));
            InsertText(text.data(), (unsigned)text.size(), kind == 2 ? cTD_PROMPT_HIT : 0);
        }
    }
    std::unique_ptr<tdFont> font_;
    int end_, begin_;
};

class ControlTest : public ::testing::Test {
  protected:
    // The order matters: the frame needs the application, and the control needs its window class
    // and the frame as its parent. The control's id, 10005, comes back in the selection notices.
    void SetUp() override {
        ResetProcessStateForTests();
        app = new App();
        frame = new Frame(app);
        ASSERT_TRUE(frame->Create());
        frame->SetCaption("Lorvanex text display");
        frame->MoveWindow(prRectangle(0, 0, 420, 300), 1);
        frame->Show();
        ASSERT_TRUE(tdWinDisplayControl::Initialise());
        control = new tdWinDisplayControl(app, frame, 10005, prPoint(8, 8), prDimension(380, 220));
        ASSERT_TRUE(control->Create());
        ASSERT_NE(control->GetDevice(), nullptr);
    }
    // The display is built on the control's device, so the control must have been created. It is
    // attached before its text is loaded, and pumping gets the first paint done before a test
    // sends anything.
    void Show(int start) {
        display = new NumberDisplay(*control->GetDevice(), font, start);
        control->ChangeTextDisplay(display);
        display->LoadText();
        control->SetFocus();
        Pump();
    }
    void TearDown() override {
        // The control lets go of the display before that is deleted. It may be null here, since
        // TearDown also runs when an assertion in SetUp has failed.
        if (control)
            control->ChangeTextDisplay(nullptr);
        delete display;
        delete frame;  // its children go with it
        delete app;
        Pump();
        ResetProcessStateForTests();
    }
    LRESULT Send(UINT m, WPARAM w, LPARAM l) { return SendMessageA(control->Handle(), m, w, l); }
    // A key message that is sent does not change the keyboard state, so a modifier such as Ctrl
    // has to be entered in the thread's key table by hand. The high bit, 0x80, means that the key
    // is down.
    void SetKey(int vk, bool down) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[vk] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }

    tdWinFont font{"Arial,10,0,0,0,400,0,0,0,0,0,0,0,0"};
    App* app = nullptr;
    Frame* frame = nullptr;
    tdWinDisplayControl* control = nullptr;
    NumberDisplay* display = nullptr;
};

TEST_F(ControlTest, KeysAndScrollBarLoadTextAtTheEnd) {
    Show(0);
    EXPECT_EQ(display->TopNumber(), 0);
    unsigned visible = display->VisibleLines();
    // Text must reach past the window, or the line scroll below would have nowhere to go.
    EXPECT_GT(display->CountLines(), visible);
    Send(WM_VSCROLL, SB_LINEDOWN, 0);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(control->Handle(), SB_VERT, &si);
    EXPECT_EQ(si.nPos, 1);
    for (int i = 0; i < 5; ++i)
        Send(WM_KEYDOWN, VK_NEXT, 0);
    Pump();
    EXPECT_GT(display->TopNumber(), 3);
    EXPECT_EQ(Send(WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
}

TEST_F(ControlTest, ScrollingUpPrependsAndKeepsTheTopLine) {
    Show(50);
    ASSERT_EQ(display->TopNumber(), 50);
    // The top offset is kept to compare with later. Once paragraph 49 has been put in front,
    // paragraph 50 must start at a greater offset than this.
    tdOffset before = display->GetTopOffset();
    Send(WM_VSCROLL, SB_LINEUP, 0);
    Pump();
    // One line up lands on the last line of paragraph 49.
    EXPECT_EQ(display->TopNumber(), 49);
    // Paragraph 50 did not move on the screen's lines: it follows 49's lines.
    EXPECT_GT(display->GetBuffer().ParaStart(display->GetBuffer().NextPara(display->GetTopPara())),
              before);
    SetKey(VK_CONTROL, true);
    Send(WM_KEYDOWN, VK_PRIOR, 0);
    // Released straight away, so that later keys are not taken as Ctrl combinations.
    SetKey(VK_CONTROL, false);
    EXPECT_LT(display->TopNumber(), 49);
}

TEST_F(ControlTest, MouseSelectionNotifiesAndCopiesToTheClipboard) {
    Show(0);
    EXPECT_FALSE(control->HasSelectedText());
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 4));
    // The control captures the mouse while a button is down, so that a drag can be followed beyond
    // its window; the release below must give it up.
    EXPECT_EQ(GetCapture(), control->Handle());
    EXPECT_EQ(display->GetCaretPosition(), 0u);
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, 4));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(120, 4));
    EXPECT_NE(GetCapture(), control->Handle());
    ASSERT_TRUE(display->HasSelection());
    EXPECT_TRUE(control->HasSelectedText());
    ASSERT_FALSE(frame->notices.empty());
    // Written as plain numbers, this holds the notice's code and the place of the id in the
    // message to fixed values, which a change to the constant would break.
    EXPECT_EQ(frame->notices[0], std::make_pair(0x300u, 10005u));
    SetKey(VK_CONTROL, true);
    Send(WM_KEYDOWN, 'C', 0);
    SetKey(VK_CONTROL, false);
    ASSERT_TRUE(OpenClipboard(control->Handle()));
    HANDLE data = GetClipboardData(CF_TEXT);
    // The clipboard keeps ownership of the handle, so the text is copied while it is locked and
    // the handle is not freed.
    std::string copied = data ? static_cast<const char*>(GlobalLock(data)) : "";
    if (data)
        GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(copied, display->GetSelectedPlainText());
    // Searching backwards from position 0 can match only there, which makes this a test of how the
    // text begins.
    EXPECT_EQ(copied.rfind("Paragraph 0", 0), 0u) << copied;
    // A click elsewhere ends the selection and says so.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 100));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(4, 100));
    EXPECT_FALSE(display->HasSelection());
    EXPECT_FALSE(control->HasSelectedText());
    // Two in all, so dragging does not send one notice for every mouse move.
    EXPECT_EQ(frame->notices.size(), 2u);
    // Without a display there is nothing to select.
    control->ChangeTextDisplay(nullptr);
    // The selection is made on the detached display itself, so the control must not report it as
    // its own.
    display->SetSelection(0, 5);
    EXPECT_FALSE(control->HasSelectedText());
    control->ChangeTextDisplay(display);
}

TEST_F(ControlTest, GdiFontsMeasureStyles) {
    Show(0);
    tdDevice& dev = *control->GetDevice();
    tdActivateDevice active(dev);
    tdWinFont bold(font);
    bold.SetBold(1);
    const char* w = "WWWWWWWWWW";
    // The - 1 lets the bold text be as wide as the plain text but not narrower.
    EXPECT_GT(dev.GetTextWidth(bold, w, 10, cTD_CHARSET_ISO8859_1),
              dev.GetTextWidth(font, w, 10, cTD_CHARSET_ISO8859_1) - 1);
    tdWinFont big(font);
    big.ChangeHeight(8);
    EXPECT_GT(dev.GetMetrics(big).height, dev.GetMetrics(font).height);
    HDC dc = GetDC(nullptr);
    EXPECT_NE(font.GetHandle(dc), nullptr);
    ReleaseDC(nullptr, dc);
    std::unique_ptr<tdFont> copy(bold.Clone());
    EXPECT_NE(dynamic_cast<tdWinFont*>(copy.get()), nullptr);
    EXPECT_TRUE(copy->IsBold());
}

TEST(PrintDevice, FailuresGiveSpoolerCodes) {
    HDC screen = GetDC(nullptr);
    // A memory context compatible with the screen takes the printer's place: it can be drawn on,
    // but starting a document on it fails.
    HDC mem = CreateCompatibleDC(screen);
    prRectangle page(0, 0, 600, 800);
    tdPrintDevice printer(mem, &page);
    EXPECT_EQ(printer.GetArea(), page);
    EXPECT_TRUE(printer.IsPaged());
    // A context that is no printer's cannot start a document.
    EXPECT_LT(printer.StartDocA("Lorvanex"), 0);
    EXPECT_LT(printer.GetErrorCode(), 0);
    // Aborting must succeed even though no document was started.
    EXPECT_EQ(printer.AbortDoc(), 0);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

// Answering TRUE to WM_INITDIALOG lets the dialog manager place the focus; FALSE leaves the other
// messages to its default handling.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// A dialog template may name the control's class: the dialog manager makes
// the item, and the display control can then be bound to it.
TEST(DisplayControlClass, UsableInDialogTemplates) {
    ASSERT_TRUE(tdWinDisplayControl::Initialise());
    ASSERT_TRUE(tdWinDisplayControl::Initialise());  // once is enough
    // A template must start on a 4-byte boundary, which an array of WORD alone would not ensure.
    alignas(4) WORD buffer[256] = {};
    WORD* p = buffer;
    auto* dt = reinterpret_cast<DLGTEMPLATE*>(p);
    // DS_SETFONT announces the font size and name after the title. Without it those words would
    // not be read as a font, and the item would be looked for in the wrong place.
    dt->style = WS_POPUP | WS_CAPTION | DS_SETFONT;
    dt->cdit = 1;
    dt->cx = 200;
    dt->cy = 120;
    p = reinterpret_cast<WORD*>(dt + 1);
    *p++ = 0;  // no menu
    *p++ = 0;  // the dialog class
    *p++ = 0;  // no title
    *p++ = 8;  // font size and name
    // Strings in a template are 16-bit characters, so each plain ASCII character is widened.
    for (const char* f = "MS Shell Dlg"; *f; ++f)
        *p++ = (WORD)*f;
    *p++ = 0;
    // Each item must start on a 4-byte boundary, so the pointer is rounded up: an address ending
    // in 2E becomes 30, and one ending in 30 stays.
    p = reinterpret_cast<WORD*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~ULONG_PTR(3));
    auto* it = reinterpret_cast<DLGITEMTEMPLATE*>(p);
    it->style = WS_CHILD | WS_VISIBLE | WS_VSCROLL;
    it->x = 4;
    it->y = 4;
    it->cx = 180;
    it->cy = 100;
    it->id = 10015;
    p = reinterpret_cast<WORD*>(it + 1);
    // The class is given by name, as a string with its terminator, in the place where a predefined
    // class would have a number.
    for (const char* c = tdWinDisplayControl::cCLASS_NAME; *c; ++c)
        *p++ = (WORD)*c;
    *p++ = 0;
    *p++ = 0;  // no text
    *p++ = 0;  // no creation data
    HWND dialog =
        CreateDialogIndirectParamA(GetModuleHandleA(nullptr), dt, nullptr, PlainDialog, 0);
    // Creating the dialog fails when an item's class is unknown, so a handle already shows that
    // the class was registered.
    ASSERT_NE(dialog, nullptr);
    HWND item = GetDlgItem(dialog, 10015);
    ASSERT_NE(item, nullptr);
    char name[64];
    GetClassNameA(item, name, sizeof name);
    EXPECT_STREQ(name, tdWinDisplayControl::cCLASS_NAME);
    DestroyWindow(dialog);
}

// Kept as a build artifact: TEXT_SHOT names the file.
TEST_F(ControlTest, Screenshot) {
    Show(0);
    // Gives the picture some highlighted text as well.
    display->SetSelection(12, 40);
    const char* target = getenv("TEXT_SHOT");
    // An unset or empty variable puts the file beside the test program.
    std::string path = target && *target ? target : ExeDir() + "text_control.bmp";
    const kvtest::WindowPicture picture = kvtest::SaveWindowPicture(frame->Handle(), path);
    EXPECT_TRUE(picture.written) << path;
    EXPECT_TRUE(picture.varied);  // not compared pixel by pixel; it must not be blank
}

}  // namespace
