// The window that shows a list (tdList, tdTreeList): a control of its own
// window class ("tdWinListControl"), made as a child window or bound to an
// item of a dialog template. It owns the window device the list draws on
// and passes keys (Up, Down, Home, End, PgUp, PgDn move; Right and Left open
// and close tree items; Enter activates), mouse clicks (a double click
// activates), the wheel, the scroll bar and the focus on to the list;
// WM_COPY copies the selected row's text. Other programs read it as a list
// box (LB_GETCOUNT, LB_GETCURSEL) whose window text is the selected row's.
#pragma once

#include <memory>

#include "VXBASE/VXCONTRL.h"
#include "outside/text/tdlist.h"
#include "outside/text/tdwin.h"

class tdWinListControl : public vxControl {
  public:
    static constexpr const char* cCLASS_NAME = "tdWinListControl";

    // Registers the window class once for the process (a global class, so
    // dialog templates of any module can name it); 1 when it exists.
    static int Initialise();

    tdWinListControl(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    // Item id of a dialog template.
    tdWinListControl(vxApp* app, vxDialogWindow* dialog, int id);
    ~tdWinListControl() override;

    const char* GetClassNameA() override { return cCLASS_NAME; }
    int Register() override { return Initialise(); }
    int Create() override;

    // The window device (null until the window exists).
    tdWinDevice* GetDevice() { return device_.get(); }
    // Shows a list (not owned; null shows nothing); answers the old one.
    tdList* ChangeList(tdList* list);
    tdList* GetList() const { return list_; }

  protected:
    vxResult Dispatch(vxEvent& e) override;
    int Expose(vxExposeEvent& e) override;
    int EraseBkGnd(vxEraseBkGndEvent& e) override { return 1; }
    int Resize(vxResizeEvent& e) override;
    int KeyDown(vxKeyEvent& e) override;
    int FocusChange(vxFocusEvent& e) override;
    int MouseButtonDn(vxMouseEvent& e) override;
    int MouseButtonDblClk(vxMouseEvent& e) override;
    int MouseMove(vxMouseEvent& e) override;
    int VertScroll(vxScrollEvent& e) override;

  private:
    std::unique_ptr<tdWinDevice> device_;
    tdList* list_ = nullptr;
};
