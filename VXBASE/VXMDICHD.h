// A document window inside a frame's MDI client. Closing it asks the frame to
// delete it later (the object may be running its own code at that moment).
#pragma once

#include "VXBASE/VXTOP.h"

class vxMDIChildWindow : public vxChildWindow {
  public:
    vxMDIChildWindow(vxApp* app, vxTopWindow* frame);
    ~vxMDIChildWindow() override;
    int Create() override;
    const char* GetClassNameA() override { return "vxMDIChildWindow"; }
    void Show() override;
    void Maximize() override;

    virtual void Restore();
    vxTopWindow* GetFrame() const { return frame_; }

  protected:
    vxResult Dispatch(vxEvent& e) override;
    LRESULT DefMsgProc(vxEvent& e) override;
    void GetWindowClass(WNDCLASSA& wc) override;
    virtual int MDIActivate(vxMDIActivateEvent& e);

  private:
    HWND ClientHandle() const;
    vxTopWindow* frame_;
};
