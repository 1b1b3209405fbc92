// Screens and panes.
//
// A screen window (pmScreenWindow) fills its frame's client area and stacks
// its panes from top to bottom in the order they were made: each keeps its
// height (its template's, or SetHeight's), except the last visible one,
// which takes what is left. A pane (pmPane) is a modeless child dialog from
// a template of the language library, painted in its colour.
//
// The active pane of a screen is the pane holding the keyboard focus, else
// the pane of the screen that last held it; a hidden pane is never active,
// and a pane is active only while its screen is the active one (Activate).
// Screens watch the focus of their thread (a CBT hook) to know which pane
// last held it. Key messages for a pane's controls go through the dialog
// manager of the pane (tabbing between controls) by the screen's ProcessMsg.
#pragma once

#include <windows.h>

#include <vector>

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXTOP.h"

class pmPane;
class vxBitmap;

class pmScreenWindow : public vxChildWindow {
  public:
    pmScreenWindow(vxApp* app, vxWindow* parent);
    ~pmScreenWindow() override;
    int Create() override;
    const char* GetClassNameA() override { return "pmScreenWindow"; }

    // Added slot: the screen becomes the active one (1) or stops being it
    // (0); on activation the initial focus control gets the focus.
    virtual void Activate(int on);
    int IsActive() const { return active_; }
    // The control that gets the focus when the screen is activated.
    void SetInitialFocus(vxWindow* control) { initial_focus_ = control; }

    // The active pane (null when none).
    pmPane* ActivePane();
    // The screen's panes, in stacking order.
    const std::vector<pmPane*>& Panes() const { return panes_; }
    // Stacks the panes again in the client area.
    void Layout();
    // The smallest client size that holds the visible panes; 0 when none.
    int MinimumSize(prDimension& minimum) { return GetMinSize(minimum); }

    // Panes come and go with their constructors and destructors.
    void AddPane(pmPane* pane);
    void RemovePane(pmPane* pane);
    // The focus went to a window of the pane.
    void NoteFocus(pmPane* pane) { last_focus_ = pane; }

  protected:
    int Resize(vxResizeEvent& e) override;
    int GetMinSize(prDimension& minimum) override;
    int ProcessMsg(MSG* msg) override;
    void GetWindowClass(WNDCLASSA& wc) override;

  private:
    std::vector<pmPane*> panes_;
    pmPane* last_focus_ = nullptr;
    vxWindow* initial_focus_ = nullptr;
    int active_ = 0;
    int intercepting_ = 0;
};

class pmPane : public vxModelessDialog {
  public:
    // A pane of the screen from the template, painted in the colour.
    pmPane(vxApp* app, pmScreenWindow* screen, int templateId, unsigned helpId, COLORREF colour);
    ~pmPane() override;
    int Create() override;

    pmScreenWindow* GetScreen() const { return screen_; }
    // The pane's height in the stack (0: the template's).
    virtual void SetHeight(int height);
    int GetHeight() const { return height_; }
    // Added slot: the pane's screen became the active one.
    virtual void ScreenActivated() {}
    // Whether the pane is its screen's active pane (see above).
    int IsActive();
    COLORREF GetColour() const { return colour_; }
    // The width of the template and the pane's height.
    prDimension GetMinimum() const { return prDimension(template_width_, height_); }

    // The screen is going away before the pane.
    void ForgetScreen() { screen_ = nullptr; }
    // The pane of a window: the pane that is the window or holds it.
    static pmPane* PaneOf(HWND window);

  protected:
    int EraseBkGnd(vxEraseBkGndEvent& e) override;
    HBRUSH SetControlColour(vxControlColourEvent& e) override;
    int GetMinSize(prDimension& minimum) override;
    // A pane never ends: Escape and Enter do nothing.
    int ButtonClick(vxControlEvent& e) override;

  private:
    pmScreenWindow* screen_;
    COLORREF colour_;
    HBRUSH brush_ = nullptr;
    int height_ = 0;
    int template_height_ = 0;
    int template_width_ = 0;
};

// A small button of a pane showing one bitmap when up and another when
// pressed; a click goes to the window given as a command with the button's
// id. The number names the button's icon in the application's resources,
// drawn on the bitmap when there is one (and the message the owner shows
// as the button's hint). When the pane's template keeps an item of the
// button's id, the button takes that item's place and size.
class pmIconButton : public vxODButton {
  public:
    pmIconButton(vxApp* app, pmPane* pane, int id, int number, int upBitmap, int downBitmap,
                 vxWindow* target, int flags);
    ~pmIconButton() override;
    int Create() override;
    int GetNumber() const { return number_; }

  protected:
    void ODADrawEntire(DRAWITEMSTRUCT* d) override;
    void ODASelect(DRAWITEMSTRUCT* d) override { ODADrawEntire(d); }
    int MouseButtonUp(vxMouseEvent& e) override;

  private:
    int number_;
    vxBitmap* up_;
    vxBitmap* down_;
    HICON icon_ = nullptr;
    vxWindow* target_;
};
