// The window that shows a text display: a control of its own window class
// ("tdWinDisplayControl"), made as a child window or bound to an item of a
// dialog template. It owns the window device the display draws on, turns
// keys, mouse, scroll bars and focus into the display's operations and
// copies the selection to the clipboard (Ctrl+C, Ctrl+Insert).
//
// The display's selection notice reaches the parent as WM_PARENTNOTIFY with
// tdWinDevice::cNOTIFY_SELECTION (0x300) in the low word of wParam, the
// control id in the high word and the control's window in lParam (the
// parent's ChildMsg handler).
#pragma once

#include <memory>

#include "VXBASE/VXCONTRL.h"
#include "outside/text/tddisplay.h"
#include "outside/text/tdwin.h"

class tdWinDisplayControl : public vxControl {
  public:
    static constexpr const char* cCLASS_NAME = "tdWinDisplayControl";

    // Registers the window class once for the process (a global class, so
    // dialog templates of any module can name it); 1 when it exists.
    static int Initialise();

    // A child window; scrollBars: 0 none, 1 vertical, 2 horizontal, 3 both.
    tdWinDisplayControl(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size,
                        int scrollBars = 1);
    // Item id of a dialog template.
    tdWinDisplayControl(vxApp* app, vxDialogWindow* dialog, int id);
    ~tdWinDisplayControl() override;

    const char* GetClassNameA() override { return cCLASS_NAME; }
    int Register() override { return Initialise(); }
    int Create() override;

    // The window device (null until the window exists).
    tdWinDevice* GetDevice() { return device_.get(); }
    // Shows a display (not owned; null shows nothing); answers the old one.
    tdTextDisplay* ChangeTextDisplay(tdTextDisplay* display);
    tdTextDisplay* GetTextDisplay() const { return display_; }
    // Whether the display shown has text selected (what Copy would take).
    int HasSelectedText() const { return display_ && display_->HasSelection() ? 1 : 0; }

  protected:
    vxResult Dispatch(vxEvent& e) override;
    int Expose(vxExposeEvent& e) override;
    int EraseBkGnd(vxEraseBkGndEvent& e) override { return 1; }
    int Resize(vxResizeEvent& e) override;
    int KeyDown(vxKeyEvent& e) override;
    int FocusChange(vxFocusEvent& e) override;
    int MouseButtonDn(vxMouseEvent& e) override;
    int MouseButtonUp(vxMouseEvent& e) override;
    int MouseButtonDblClk(vxMouseEvent& e) override;
    int MouseMove(vxMouseEvent& e) override;
    int MouseDrag(vxMouseEvent& e) override;
    int VertScroll(vxScrollEvent& e) override;
    int HorzScroll(vxScrollEvent& e) override;

  private:
    std::unique_ptr<tdWinDevice> device_;
    tdTextDisplay* display_ = nullptr;
};
