/*
 * Turns Windows messages into calls on a tdList and lets the list draw itself on the control's
 * window device. The control holds just the device and a pointer to the list; rows, selection and
 * scroll position are asked of the list each time. Create makes the device, and ChangeList then
 * attaches a list, which may be missing at any time, so the handlers test for it. Dispatch answers
 * the queries and commands listed in it and leaves the other messages to the base class.
 */
#include <cstring>
#include <string>

#include "outside/text/tdwinlist.h"
#include "outside/text/tdwinpaint.h"

int tdWinListControl::Initialise() {
    return tdRegisterControlClass(cCLASS_NAME);
}

tdWinListControl::tdWinListControl(vxApp* app, vxWindow* parent, int id, prPoint position,
                                   prDimension size)
    : vxControl(app, parent, id, position, size) {
    // Only a control made as a child window gets these styles here; one bound to a dialog item has
    // none added.
    attributes_.style |= WS_TABSTOP | WS_BORDER | WS_VSCROLL;
}

tdWinListControl::tdWinListControl(vxApp* app, vxDialogWindow* dialog, int id)
    : vxControl(app, dialog, id) {}

tdWinListControl::~tdWinListControl() = default;

int tdWinListControl::Create() {
    if (!vxControl::Create())
        return 0;
    // The device wraps hwnd_, which exists only after the base class has made the window.
    device_ = std::make_unique<tdWinDevice>(hwnd_);
    return 1;
}

// A list hears nothing of focus and size while it is detached, so it is told both on being
// attached. Before the window exists only the pointer changes. The caller must detach a list
// before deleting it, or the next message would reach a dead object.
tdList* tdWinListControl::ChangeList(tdList* list) {
    tdList* old = list_;
    list_ = list;
    if (hwnd_) {
        if (list_) {
            list_->FocusChange(::GetFocus() == hwnd_);
            list_->Resize();
        }
        ::InvalidateRect(hwnd_, nullptr, FALSE);
    }
    return old;
}

vxResult tdWinListControl::Dispatch(vxEvent& e) {
    switch (e.message) {
        case WM_GETDLGCODE: {
            // Enter activates the row rather than the dialog's default button.
            auto* msg = reinterpret_cast<MSG*>(e.lParam);
            LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
            // The pointer is null when the query is not about a particular message.
            if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
                code |= DLGC_WANTMESSAGE;
            return vxResult{1, code};
        }
        // Other programs (screen readers, tests) read the list as they read
        // a list box: the row count, the selected row, and as the window's
        // text the selected row's text.
        case LB_GETCOUNT:
            return vxResult{1, list_ ? (LRESULT)list_->CountRows() : 0};
        case LB_GETCURSEL:
            return vxResult{1, list_ && list_->HasSelection() ? (LRESULT)list_->GetSelectedRow()
                                                              : (LRESULT)LB_ERR};
        case WM_GETTEXTLENGTH:
            return vxResult{1, list_ ? (LRESULT)list_->GetSelectedText().size() : 0};
        case WM_GETTEXT: {
            const std::string text = list_ ? list_->GetSelectedText() : std::string();
            auto* out = reinterpret_cast<char*>(e.lParam);
            const std::size_t room = static_cast<std::size_t>(e.wParam);
            // Without room for even the terminator nothing is written. The test also keeps room -
            // 1 below from wrapping round.
            if (!out || room == 0)
                return vxResult{1, 0};
            // Cut to leave space for the terminator, which the answer does not count: ten
            // characters into a room of 6 give 5.
            const std::size_t n = text.size() < room - 1 ? text.size() : room - 1;
            std::memcpy(out, text.data(), n);
            out[n] = '\0';
            return vxResult{1, (LRESULT)n};
        }
        case WM_COPY:
            // The selected row's text (the program's Copy command).
            if (list_ && device_ && list_->HasSelection())
                device_->CopyToClipboard(list_->GetSelectedText());
            return vxResult{1, 0};
        case WM_MOUSEWHEEL:
            if (list_) {
                // Turning the wheel forward gives a positive delta, which must scroll up, hence
                // the minus sign below: a delta of 240 is two notches, or six rows up.
                const int notches = GET_WHEEL_DELTA_WPARAM(e.wParam) / WHEEL_DELTA;
                list_->ScrollBy(-3 * notches);
            }
            return vxResult{1, 0};
        // Answering TRUE keeps Windows from setting a cursor of its own. Outside the client area,
        // as over the scroll bar, the default handling chooses.
        case WM_SETCURSOR:
            // The list chose the cursor on the last mouse move.
            if (LOWORD(e.lParam) == HTCLIENT && list_ && list_->GetCursor(0))
                return vxResult{1, TRUE};
            break;
        default:
            break;
    }
    return vxControl::Dispatch(e);
}

int tdWinListControl::Expose(vxExposeEvent&) {
    // Answering false has tdPaintControl fill the area, so a control without a list still shows a
    // clean background.
    tdPaintControl(hwnd_, device_.get(), [this](const prRectangle& area) {
        if (!list_)
            return false;
        list_->Redraw(&area);
        return true;
    });
    return 1;
}

int tdWinListControl::Resize(vxResizeEvent&) {
    if (list_)
        list_->Resize();
    return 1;
}

// The list's own answer is passed back; a key without a case answers 0, as does a control without
// a list.
int tdWinListControl::KeyDown(vxKeyEvent& e) {
    if (!list_)
        return 0;
    switch (e.Keycode()) {
        case VK_UP:
            return list_->KeyDown(tdList::cKEY_UP);
        case VK_DOWN:
            return list_->KeyDown(tdList::cKEY_DOWN);
        case VK_HOME:
            return list_->KeyDown(tdList::cKEY_HOME);
        case VK_END:
            return list_->KeyDown(tdList::cKEY_END);
        case VK_PRIOR:
            return list_->KeyDown(tdList::cKEY_PAGEUP);
        case VK_NEXT:
            return list_->KeyDown(tdList::cKEY_PAGEDOWN);
        case VK_LEFT:
            return list_->KeyDown(tdList::cKEY_LEFT);
        case VK_RIGHT:
            return list_->KeyDown(tdList::cKEY_RIGHT);
        case VK_RETURN:
            return list_->KeyDown(tdList::cKEY_ENTER);
        default:
            return 0;
    }
}

int tdWinListControl::FocusChange(vxFocusEvent& e) {
    if (list_)
        list_->FocusChange(e.GotFocus());
    return 0;
}

int tdWinListControl::MouseButtonDn(vxMouseEvent& e) {
    // Any button takes the focus, even without a list. SetFocus sends its messages before it
    // returns, so the focus has changed by the time the list handles the click.
    if (::GetFocus() != hwnd_)
        ::SetFocus(hwnd_);
    if (!list_ || !e.IsLButton())
        return 0;
    list_->MouseButtonDn(e.Where());
    return 1;
}

// Arrives only because the window class has CS_DBLCLKS; the second press of a double click then
// comes here instead of to MouseButtonDn.
int tdWinListControl::MouseButtonDblClk(vxMouseEvent& e) {
    if (!list_ || !e.IsLButton())
        return 0;
    list_->MouseButtonDblClk(e.Where());
    return 1;
}

int tdWinListControl::MouseMove(vxMouseEvent& e) {
    if (!list_)
        return 0;
    list_->MouseMove(e.Where());
    return 1;
}

int tdWinListControl::VertScroll(vxScrollEvent& e) {
    if (!list_)
        return 0;
    const int page = (int)list_->VisibleRows();
    switch (e.GetScrollType()) {
        case SB_LINEUP:
            list_->ScrollBy(-1);
            break;
        case SB_LINEDOWN:
            list_->ScrollBy(1);
            break;
        case SB_PAGEUP:
            list_->ScrollBy(-page);
            break;
        case SB_PAGEDOWN:
            list_->ScrollBy(page);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            // The scroll message carries only 16 bits of the position, so the full thumb position
            // is read from the scroll bar.
            SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            ::GetScrollInfo(hwnd_, SB_VERT, &si);
            list_->GotoVertScrollBarPos(si.nTrackPos);
            break;
        }
        default:
            return 0;
    }
    return 1;
}
