/*
 * Turns window messages into calls on the text display and gives that display a window to draw in.
 * Create makes the device once the window exists; until then device_ is null and a display can
 * only be remembered. Input handlers pass keys, mouse and scroll events on to display_, and
 * painting goes through tdPaintControl, which is handed the device and a callback that redraws.
 * Handlers answer 1 for what they dealt with and 0 for what they left alone, such as input
 * arriving while no display is set.
 */
#include "core/runtime/error.h"
#include "outside/text/tdwinctl.h"
#include "outside/text/tdwinpaint.h"

namespace {

// The wParam of a mouse message holds the MK_ flags for the buttons, Shift and Ctrl.
unsigned Keys(const vxMouseEvent& e) {
    return static_cast<unsigned>(e.wParam);
}

}  // namespace

int tdWinDisplayControl::Initialise() {
    return tdRegisterControlClass(cCLASS_NAME);
}

tdWinDisplayControl::tdWinDisplayControl(vxApp* app, vxWindow* parent, int id, prPoint position,
                                         prDimension size, int scrollBars)
    : vxControl(app, parent, id, position, size) {
    // The styles must be complete before Create makes the window. scrollBars is read as bits, so 3
    // sets both bars.
    attributes_.style |= WS_TABSTOP | WS_BORDER;
    if (scrollBars & 1)
        attributes_.style |= WS_VSCROLL;
    if (scrollBars & 2)
        attributes_.style |= WS_HSCROLL;
}

tdWinDisplayControl::tdWinDisplayControl(vxApp* app, vxDialogWindow* dialog, int id)
    : vxControl(app, dialog, id) {}

// The device is destroyed with the members, before the vxControl part; the display is not owned
// and stays.
tdWinDisplayControl::~tdWinDisplayControl() = default;

int tdWinDisplayControl::Create() {
    if (!vxControl::Create())
        return 0;
    // The device needs hwnd_, so it comes last; messages sent during creation still find device_
    // null.
    device_ = std::make_unique<tdWinDevice>(hwnd_);
    return 1;
}

tdTextDisplay* tdWinDisplayControl::ChangeTextDisplay(tdTextDisplay* display) {
    tdTextDisplay* old = display_;
    display_ = display;
    // Before the window exists only the pointer is stored. Afterwards the new display is fitted to
    // the window and all of it repainted, also for null, so the old text does not stay visible.
    if (hwnd_) {
        if (display_)
            display_->Resize();
        ::InvalidateRect(hwnd_, nullptr, FALSE);
    }
    return old;
}

vxResult tdWinDisplayControl::Dispatch(vxEvent& e) {
    switch (e.message) {
        case WM_GETDLGCODE:
            // Inside a dialog, arrows and characters would otherwise go to the dialog's own
            // navigation and not reach KeyDown.
            return vxResult{1, DLGC_WANTARROWS | DLGC_WANTCHARS};
        case WM_CAPTURECHANGED:
            // lParam is the window gaining the capture. The message also comes when
            // CaptureMouse(0) releases it, so MouseCancel can run after an ordinary release too.
            if (display_ && reinterpret_cast<HWND>(e.lParam) != hwnd_)
                display_->MouseCancel();
            return vxResult{1, 0};
        case WM_SETCURSOR:
            // The display chose the cursor on the last mouse move.
            if (LOWORD(e.lParam) == HTCLIENT && display_)
                return vxResult{1, TRUE};
            break;
        default:
            break;
    }
    return vxControl::Dispatch(e);
}

int tdWinDisplayControl::Expose(vxExposeEvent&) {
    tdPaintControl(hwnd_, device_.get(), [this](const prRectangle& area) {
        if (!display_)
            return false;
        display_->Redraw(&area);
        return true;
    });
    return 1;
}

int tdWinDisplayControl::Resize(vxResizeEvent&) {
    if (display_)
        display_->Resize();
    return 1;
}

int tdWinDisplayControl::KeyDown(vxKeyEvent& e) {
    if (!display_)
        return 0;
    // GetKeyState tells the state as of this message, not of the moment, so fast typing keeps its
    // modifiers.
    int shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    int control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    switch (e.Keycode()) {
        case VK_UP:
            // With Ctrl the vertical keys scroll the view and Shift is ignored; without it they
            // move the caret and Shift is passed on.
            control ? display_->LineUp() : display_->CaretLineUp(shift);
            break;
        case VK_DOWN:
            control ? display_->LineDown() : display_->CaretLineDown(shift);
            break;
        case VK_PRIOR:
            control ? display_->PageUp() : display_->CaretPageUp(shift);
            break;
        case VK_NEXT:
            control ? display_->PageDown() : display_->CaretPageDown(shift);
            break;
        case VK_LEFT:
            control ? display_->CaretWordLeft(shift) : display_->CaretLeft(shift);
            break;
        case VK_RIGHT:
            control ? display_->CaretWordRight(shift) : display_->CaretRight(shift);
            break;
        case VK_HOME:
            display_->CaretStartOfLine(shift);
            break;
        case VK_END:
            display_->CaretEndOfLine(shift);
            break;
        case 'C':
        case VK_INSERT:
            // A plain C or Insert is left unhandled.
            if (!control)
                return 0;
            display_->CopySelection();
            break;
        default:
            return 0;
    }
    return 1;
}

int tdWinDisplayControl::FocusChange(vxFocusEvent& e) {
    // The device goes first: on a loss the caret is already destroyed and its flags cleared, so a
    // HideCaret from the display does nothing.
    if (device_)
        device_->FocusChanged(e.GotFocus());
    if (display_)
        display_->FocusChange(e.GotFocus());
    return 0;
}

int tdWinDisplayControl::MouseButtonDn(vxMouseEvent& e) {
    // Any button takes the focus, even with no display. SetFocus sends its messages at once, so
    // FocusChange has run before the display sees the press.
    if (::GetFocus() != hwnd_)
        ::SetFocus(hwnd_);
    if (!display_ || !e.IsLButton())
        return 0;
    display_->MouseButtonDn(e.Where(), Keys(e));
    return 1;
}

int tdWinDisplayControl::MouseButtonUp(vxMouseEvent& e) {
    if (!display_)
        return 0;
    display_->MouseButtonUp(e.Where(), Keys(e));
    return 1;
}

int tdWinDisplayControl::MouseButtonDblClk(vxMouseEvent& e) {
    if (!display_ || !e.IsLButton())
        return 0;
    display_->MouseButtonDblClk(e.Where(), Keys(e));
    return 1;
}

int tdWinDisplayControl::MouseMove(vxMouseEvent& e) {
    if (!display_)
        return 0;
    display_->MouseMove(e.Where(), Keys(e));
    return 1;
}

int tdWinDisplayControl::MouseDrag(vxMouseEvent& e) {
    if (!display_)
        return 0;
    display_->MouseDrag(e.Where(), Keys(e));
    return 1;
}

int tdWinDisplayControl::VertScroll(vxScrollEvent& e) {
    if (!display_)
        return 0;
    switch (e.GetScrollType()) {
        case SB_LINEUP:
            display_->LineUp();
            break;
        case SB_LINEDOWN:
            display_->LineDown();
            break;
        case SB_PAGEUP:
            display_->PageUp();
            break;
        case SB_PAGEDOWN:
            display_->PageDown();
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            // The scroll message carries only 16 bits of position, so the full value is fetched
            // from the bar.
            SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            ::GetScrollInfo(hwnd_, SB_VERT, &si);
            // The text moves when the thumb is let go; tracking messages count as handled but
            // scroll nothing.
            if (e.GetScrollType() == SB_THUMBPOSITION)
                display_->GotoVertScrollBarPos(si.nTrackPos);
            break;
        }
        default:
            return 0;
    }
    return 1;
}

int tdWinDisplayControl::HorzScroll(vxScrollEvent& e) {
    if (!display_)
        return 0;
    switch (e.GetScrollType()) {
        case SB_LINELEFT:
            display_->ScrollLeft();
            break;
        case SB_LINERIGHT:
            display_->ScrollRight();
            break;
        case SB_PAGELEFT:
            display_->PageLeft();
            break;
        case SB_PAGERIGHT:
            display_->PageRight();
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            ::GetScrollInfo(hwnd_, SB_HORZ, &si);
            // Unlike the vertical bar, the view follows the thumb while it is dragged.
            display_->GotoHorzScrollBarPos(si.nTrackPos);
            break;
        }
        default:
            return 0;
    }
    return 1;
}
