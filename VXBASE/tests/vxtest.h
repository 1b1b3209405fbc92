// Shared pieces of the window class tests: the assertion guard, the test
// application over the language library, a window that records every
// handler it reaches, message pumping and child-process runs for fatal ends.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "VXBASE/include/vxwinlst.h"
#include "core/runtime/error.h"
#include "resources/vxbase_res.h"

namespace vxtest {

// Failed assertions of the library fail the running test, unless a guard
// expects them; the guard then counts them and keeps their texts.
class ExpectAsserts {
  public:
    ExpectAsserts();
    ~ExpectAsserts();
    int Count() const { return static_cast<int>(texts_.size()); }
    bool Saw(const std::string& text) const;
    std::vector<std::string> texts_;
};

// The language library KVR_ENU.DLL beside the test program.
HMODULE LanguageLibrary();
std::string ExeDir();

// Dispatches every queued message (no idle wait).
void Pump();

class TestApp : public vxApp {
  public:
    explicit TestApp(HINSTANCE previous = nullptr);
    vxTopWindow* MakeMainWindow() override { return make_main ? make_main() : nullptr; }
    void InitApplication() override {
        steps.push_back("InitApplication");
        if (abort_at == "InitApplication")
            abort_ = 1;
    }
    void InitInstance() override {
        steps.push_back("InitInstance");
        if (abort_at == "InitInstance")
            abort_ = 1;
    }
    vxCursor* MakeHelpCursor() override {
        steps.push_back("MakeHelpCursor");
        return help_cursor;
    }
    void IdleAction() override {
        ++idle_calls;
        if (on_idle)
            on_idle();
    }
    // The loop alone, as Run enters it.
    void Loop() { MessageLoop(); }
    void SetAbort(int a) { abort_ = a; }

    std::function<vxTopWindow*()> make_main;
    std::function<void()> on_idle;
    std::string abort_at;
    std::vector<std::string> steps;
    vxCursor* help_cursor = nullptr;
    int idle_calls = 0;
};

// A frame that records the handlers it reaches ("Name" or "Name:detail");
// handlers named in `handle` answer 1 (or `answer`), the others 0.
class RecWindow : public vxTopWindow {
  public:
    RecWindow(vxApp* app, vxTopWindow* owner = nullptr) : vxTopWindow(app, owner) {}
    ~RecWindow() override {
        if (on_delete)
            on_delete();
    }

    std::vector<std::string> log;
    std::set<std::string> handle;
    int answer = 1;
    std::function<void()> on_delete;
    std::function<int(MSG*)> on_process_msg;
    std::function<void(vxEvent&)> on_message;  // called for every Dispatch
    // DefMsgProc of these messages is recorded and answers 0 instead of
    // reaching the system (menus would start a modal loop).
    std::set<UINT> stub_default;

    bool Saw(const std::string& entry) const;
    int Count(const std::string& entry) const;
    using vxWindow::EndHelpMode;

  protected:
    int Rec(const std::string& name, const std::string& detail = "");
    vxResult Dispatch(vxEvent& e) override;
    LRESULT DefMsgProc(vxEvent& e) override;
    int WinInit(vxEvent&) override { return Rec("WinInit"); }
    int WinClose(vxEvent& e) override;
    int WinQueryClose(vxEvent&) override { return Rec("WinQueryClose"); }
    int KeyUp(vxKeyEvent& e) override { return Rec("KeyUp", std::to_string(e.Keycode())); }
    int KeyDown(vxKeyEvent& e) override { return Rec("KeyDown", std::to_string(e.Keycode())); }
    int KeyChar(vxKeyEvent& e) override { return Rec("KeyChar", std::to_string(e.ASCIIchar())); }
    int Expose(vxExposeEvent&) override { return Rec("Expose"); }
    int ChildMsg(vxChildMsgEvent& e) override {
        return Rec("ChildMsg", std::to_string(e.GetAction()));
    }
    int FocusChange(vxFocusEvent& e) override {
        return Rec("FocusChange", std::to_string(e.GotFocus()));
    }
    int Resize(vxResizeEvent& e) override;
    int MouseButtonDblClk(vxMouseEvent& e) override { return Rec("MouseButtonDblClk", Where(e)); }
    int MouseButtonDn(vxMouseEvent& e) override { return Rec("MouseButtonDn", Where(e)); }
    int MouseButtonUp(vxMouseEvent& e) override { return Rec("MouseButtonUp", Where(e)); }
    int MouseMove(vxMouseEvent& e) override { return Rec("MouseMove", Where(e)); }
    int MouseDrag(vxMouseEvent& e) override { return Rec("MouseDrag", Where(e)); }
    int VertScroll(vxScrollEvent& e) override {
        return Rec("VertScroll", std::to_string(e.GetScrollType()));
    }
    int HorzScroll(vxScrollEvent& e) override {
        return Rec("HorzScroll", std::to_string(e.GetScrollType()));
    }
    int MenuCommand(vxMenuCmdEvent& e) override {
        return Rec("MenuCommand", std::to_string(e.GetItemId()));
    }
    int ButtonClick(vxControlEvent& e) override {
        return Rec("ButtonClick", std::to_string(e.GetControlId()));
    }
    int ButtonDblClk(vxControlEvent& e) override {
        return Rec("ButtonDblClk", std::to_string(e.GetControlId()));
    }
    int EditChange(vxControlEvent& e) override {
        return Rec("EditChange", std::to_string(e.GetControlId()));
    }
    int EditScroll(vxControlEvent& e) override {
        return Rec("EditScroll", std::to_string(e.GetControlId()));
    }
    int EditFocusChg(vxFocusEvent& e) override {
        return Rec("EditFocusChg", std::to_string(e.GotFocus()));
    }
    int ListBoxDblClk(vxControlEvent& e) override {
        return Rec("ListBoxDblClk", std::to_string(e.GetControlId()));
    }
    int ListBoxSel(vxControlEvent& e) override {
        return Rec("ListBoxSel", std::to_string(e.GetControlId()));
    }
    int ComboBoxDblClk(vxControlEvent& e) override {
        return Rec("ComboBoxDblClk", std::to_string(e.GetControlId()));
    }
    int ComboBoxSel(vxControlEvent& e) override {
        return Rec("ComboBoxSel", std::to_string(e.GetControlId()));
    }
    int ComboBoxEditChange(vxControlEvent& e) override {
        return Rec("ComboBoxEditChange", std::to_string(e.GetControlId()));
    }
    int ComboBoxFocusChg(vxFocusEvent& e) override {
        return Rec("ComboBoxFocusChg", std::to_string(e.GotFocus()));
    }
    int SysColorChange(vxEvent&) override { return Rec("SysColorChange"); }
    int DestroyWindow(vxDestroyWindowEvent& e) override;
    int Timer(vxEvent&) override { return Rec("Timer"); }
    int GetMinSize(prDimension& d) override;
    int EraseBkGnd(vxEraseBkGndEvent&) override { return Rec("EraseBkGnd"); }
    int ClientHelp(prPoint p) override {
        return Rec("ClientHelp", std::to_string(p.x) + "," + std::to_string(p.y));
    }
    int NCHelp(int hit) override { return Rec("NCHelp", std::to_string(hit)); }
    int ProcessMsg(MSG* m) override { return on_process_msg ? on_process_msg(m) : 0; }
    int MenuSelect(vxMenuSelectEvent& e) override {
        return Rec("MenuSelect", std::to_string(e.GetItem()));
    }
    int MenuInit(vxMenuInitEvent& e) override {
        return Rec("MenuInit", std::to_string(e.GetIndex()));
    }
    int MenuHelp(int item, int f1) override {
        return Rec("MenuHelp", std::to_string(item) + "," + std::to_string(f1));
    }
    int SysMenuHelp(unsigned item, int f1) override {
        return Rec("SysMenuHelp", std::to_string(item) + "," + std::to_string(f1));
    }
    int GetIdFirstChild() override { return IDM_VX_FIRSTCHILD; }
    int GetChildMenuPos() override { return 1; }

  private:
    static std::string Where(vxMouseEvent& e) {
        return std::to_string(e.Where().x) + "," + std::to_string(e.Where().y);
    }
};

// Runs this test program again with the scenario name in the environment
// (the ChildScenario test runs it) and answers the exit code and the output.
struct ChildResult {
    DWORD exit_code = 0;
    std::string output;
};
ChildResult RunChild(const std::string& scenario);

// The scenarios a child may run; each ends the process.
void RegisterChildScenario(const std::string& name, std::function<void()> body);

// A test fixture with a fresh application object and window statics.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    TestApp* app = nullptr;
};

}  // namespace vxtest
