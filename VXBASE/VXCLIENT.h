// The MDICLIENT window of a frame: a system window subclassed like any other,
// whose unhandled messages go back to the system's own procedure.
#pragma once

#include "VXBASE/VXTOP.h"

class vxClientWindow : public vxChildWindow {
  public:
    vxClientWindow(vxApp* app, vxTopWindow* frame);
    ~vxClientWindow() override;
    int Create() override;
    const char* GetClassNameA() override { return "MDICLIENT"; }

    virtual void ArrangeIcons();
    virtual void CascadeChildren();
    virtual void TileChildren();

    // Gives the client the frame's menu and, as window menu, the frame
    // menu's popup at the frame's GetChildMenuPos.
    void UpdateMenu();
    vxWindow* GetActiveChild();
    vxTopWindow* GetFrame() const { return frame_; }

  protected:
    LRESULT DefMsgProc(vxEvent& e) override;

  private:
    vxTopWindow* frame_;
    WNDPROC previous_proc_ = nullptr;
};
