// The owner-drawn push button of the button bar and of several panes: a
// bitmap at the left, an optional caption to its right, a frame in the
// system's button colours, an engraved look when disabled, and an optional
// latch mode in which a click leaves the button pressed until its owner
// releases it (SetDown(0)).
#pragma once

#include <windows.h>

#include "VXBASE/VXCONTRL.h"

class vxBitmap;

class uiBitmapButton : public vxODButton {
  public:
    // A button of the dialog or pane (the template's item).
    uiBitmapButton(vxApp* app, vxDialogWindow* dialog, int id, int bitmapId, int latch);
    ~uiBitmapButton() override;

    // In latch mode: the button drawn pressed (1) or up (0).
    void SetDown(int down);
    int IsDown() const { return down_; }
    int IsLatch() const { return latch_; }

  protected:
    int MouseButtonDn(vxMouseEvent& e) override;
    int MouseButtonUp(vxMouseEvent& e) override;
    int MouseDrag(vxMouseEvent& e) override;
    void ODADrawEntire(DRAWITEMSTRUCT* d) override;
    void ODAFocus(DRAWITEMSTRUCT* d) override;
    void ODASelect(DRAWITEMSTRUCT* d) override;

  private:
    void Repaint();
    bool Inside(const vxMouseEvent& e) const;
    // A monochrome mask of the bitmap at (x, y) on a w x h white field:
    // black where the bitmap shows neither the face colour nor the
    // transparent colour. The caller deletes it.
    HBITMAP MakeMask(HDC dc, int w, int h, int x, int y, COLORREF transparent);
    void DrawEngraved(HDC dc, int v);
    void DrawBitmap(HDC dc, int W, int H, int bitmapX, int v, int maskX, int maskY, bool latched);
    void DrawCaption(HDC dc, int H2, bool disabled);

    vxBitmap* bitmap_;
    int down_ = 0;
    int latch_;
};
