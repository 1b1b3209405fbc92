// Event views: every handler receives the message that caused it as a
// vxEvent, the four words as Windows delivered them. The views add no
// fields, only accessors that decode wParam and lParam for their kind of
// message; Dispatch hands each handler a view copied from the one event.
#pragma once

#include <windows.h>

#include "prim/prgeom.h"

class vxWindow;
class vxChildWindow;
class vxControl;

// The deferred-deletion message (wParam: the kind, lParam: the object).
constexpr UINT VX_WM_DEFERRED_DELETE = 0x464;
// Kinds of deferred deletion.
constexpr int VX_DELETE_MODELESS_DIALOG = 1;
constexpr int VX_DELETE_MDI_CHILD = 2;
constexpr int VX_DELETE_OWNED_TOP = 3;

// What a message came to: handled is the handler's answer (0 = not handled;
// pointer-sized, a dialog answers a brush through it), result the LRESULT
// for Windows.
struct vxResult {
    INT_PTR handled;
    LRESULT result;
};

class vxEvent {
  public:
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;

    vxEvent() = default;
    vxEvent(HWND h, UINT m, WPARAM w, LPARAM l) : hwnd(h), message(m), wParam(w), lParam(l) {}

    // The window object of a handle; null when it has none (or for null).
    static vxWindow* GetWindow(HWND handle);

  protected:
    static unsigned Low(UINT_PTR x) { return static_cast<unsigned>(x & 0xFFFF); }
    static unsigned High(UINT_PTR x) { return static_cast<unsigned>((x >> 16) & 0xFFFF); }
};

// Every view is built from the event it reads.
#define VX_EVENT_VIEW(name, base) \
    name() = default;             \
    explicit name(const vxEvent& e) : base(e) {}

class vxKeyEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxKeyEvent, vxEvent)
    unsigned Keycode() const { return static_cast<unsigned>(wParam); }
    // The character of a WM_CHAR; 0 for every other message.
    char ASCIIchar() const;
    int IsSystem() const { return (lParam & 0x20000000) != 0; }
    unsigned Repeat() const { return Low(lParam); }
};

class vxMouseEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxMouseEvent, vxEvent)
    // Client coordinates, signed: a captured pointer left of or above the
    // window gives negative values.
    prPoint Where() const;
    int IsLButton() const;
    int IsRButton() const;
    int IsShift() const { return (wParam & MK_SHIFT) != 0; }
    int IsControl() const { return (wParam & MK_CONTROL) != 0; }
};

class vxNCMouseEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxNCMouseEvent, vxEvent)
    prPoint Where() const;  // screen coordinates, signed
    int IsLButton() const { return message == WM_NCLBUTTONDOWN; }
    int IsRButton() const { return message == WM_NCRBUTTONDOWN; }
    int GetHitTestCode() const { return static_cast<int>(wParam); }
};

class vxResizeEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxResizeEvent, vxEvent)
    int IsIconic() const { return wParam == SIZE_MINIMIZED; }
    int IsMaximised() const { return wParam == SIZE_MAXIMIZED; }
    prDimension GetNewSize() const {
        return prDimension(static_cast<int>(Low(lParam)), static_cast<int>(High(lParam)));
    }
};

class vxIdleEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxIdleEvent, vxEvent)
    int IsMenuIdle() const { return wParam == MSGF_MENU; }
};

class vxExposeEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxExposeEvent, vxEvent)
    // The update rectangle of the window (not erased).
    prRectangle GetExposedArea() const;
};

class vxControlEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxControlEvent, vxEvent)
    unsigned GetControlId() const { return Low(wParam); }
    // The object of the control window (null when it has none or is no control).
    vxControl* GetControl() const;
};

// Focus changes: WM_SETFOCUS/WM_KILLFOCUS, and the focus notifications of
// edits and combo boxes (which also read as control events).
class vxFocusEvent : public vxControlEvent {
  public:
    VX_EVENT_VIEW(vxFocusEvent, vxControlEvent)
    int GotFocus() const;
};

class vxMenuInitEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxMenuInitEvent, vxEvent)
    HMENU GetMenu() const { return reinterpret_cast<HMENU>(wParam); }
    int IsPopup() const { return message == WM_INITMENUPOPUP; }
    int IsSystem() const { return message == WM_INITMENUPOPUP && High(lParam) != 0; }
    int GetIndex() const;
};

class vxMenuSelectEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxMenuSelectEvent, vxEvent)
    unsigned GetItem() const { return Low(wParam); }
    unsigned GetAttributes() const { return High(wParam); }
    HMENU GetMenu() const { return reinterpret_cast<HMENU>(lParam); }
};

class vxMenuCmdEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxMenuCmdEvent, vxEvent)
    unsigned GetItemId() const { return Low(wParam); }
    int IsSystem() const { return message == WM_SYSCOMMAND; }
};

class vxChildMsgEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxChildMsgEvent, vxEvent)
    unsigned GetAction() const { return Low(wParam); }
    vxChildWindow* GetChildWindow() const;
};

class vxScrollEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxScrollEvent, vxEvent)
    unsigned GetScrollType() const { return Low(wParam); }
    unsigned GetPos() const { return High(wParam); }
    HWND GetScrollBar() const { return reinterpret_cast<HWND>(lParam); }
};

class vxEraseBkGndEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxEraseBkGndEvent, vxEvent)
    HDC GetDC() const { return reinterpret_cast<HDC>(wParam); }
};

class vxControlColourEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxControlColourEvent, vxEvent)
    HDC GetHDC() const { return reinterpret_cast<HDC>(wParam); }
    HWND Handle() const { return reinterpret_cast<HWND>(lParam); }
    // 0 message box, 1 edit, 2 list box, 3 button, 4 dialog, 5 scroll bar, 6 static.
    int GetControlType() const { return static_cast<int>(message) - WM_CTLCOLORMSGBOX; }
};

class vxDrawItemEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxDrawItemEvent, vxEvent)
    DRAWITEMSTRUCT* GetDrawInfo() const { return reinterpret_cast<DRAWITEMSTRUCT*>(lParam); }
};

class vxMeasureItemEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxMeasureItemEvent, vxEvent)
    MEASUREITEMSTRUCT* GetMeasureInfo() const {
        return reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    }
};

class vxDeleteItemEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxDeleteItemEvent, vxEvent)
    DELETEITEMSTRUCT* GetDeleteInfo() const { return reinterpret_cast<DELETEITEMSTRUCT*>(lParam); }
};

class vxDestroyWindowEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxDestroyWindowEvent, vxEvent)
    vxWindow* GetDestroyWindow() const { return reinterpret_cast<vxWindow*>(lParam); }
    int GetWindowType() const { return static_cast<int>(wParam); }
};

class vxMDIActivateEvent : public vxEvent {
  public:
    VX_EVENT_VIEW(vxMDIActivateEvent, vxEvent)
    // True when the window given is the MDI child being activated.
    int IsActivate(HWND own) const { return reinterpret_cast<HWND>(lParam) == own; }
};
