/*
 * Stacks dialog panes in a screen window, works out which pane is active, and draws the bitmap
 * buttons placed on panes. A pane joins its screen in its constructor and leaves in its
 * destructor; creating it or changing its height runs the screen's Layout. One focus hook, shared
 * by the screens listed below, reports focus moves to NoteFocus, and ActivePane falls back on that
 * record when the focus is elsewhere. Key messages pass from ProcessMsg to the dialog manager of
 * the pane that holds the control.
 */
#include "outside/pane/pmpane.h"

#include <algorithm>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXWINASC.h"

namespace {

// The screens of the thread, which the focus hook tells about focus moves.
std::vector<pmScreenWindow*> screens;
// Installed by the first screen and removed with the last, so it lives as long as the list above
// has entries.
HHOOK focus_hook = nullptr;

LRESULT CALLBACK FocusHook(int code, WPARAM wParam, LPARAM lParam) {
    // wParam is the window about to get the focus. It is null when no window gets it; PaneOf then
    // answers null and the last pane stays on record.
    if (code == HCBT_SETFOCUS) {
        if (pmPane* pane = pmPane::PaneOf(reinterpret_cast<HWND>(wParam)))
            if (pane->GetScreen())
                pane->GetScreen()->NoteFocus(pane);
    }
    return ::CallNextHookEx(focus_hook, code, wParam, lParam);
}

}  // namespace

// ---- screens ----------------------------------------------------------------------------

pmScreenWindow::pmScreenWindow(vxApp* app, vxWindow* parent) : vxChildWindow(app, parent) {
    attributes_.style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    // Tested before this screen is added: an empty list means that no hook is in place yet.
    if (screens.empty())
        focus_hook = ::SetWindowsHookExA(WH_CBT, FocusHook, nullptr, ::GetCurrentThreadId());
    screens.push_back(this);
}

pmScreenWindow::~pmScreenWindow() {
    // Set only by a Create that succeeded, so a screen that never got its window cancels nothing.
    if (intercepting_)
        app_->CancelIntercept(this);
    screens.erase(std::remove(screens.begin(), screens.end(), this), screens.end());
    if (screens.empty() && focus_hook) {
        ::UnhookWindowsHookEx(focus_hook);
        focus_hook = nullptr;
    }
    // The panes go with the child objects, after this: they must not call
    // back into the screen.
    for (pmPane* pane : panes_)
        pane->ForgetScreen();
    panes_.clear();
}

void pmScreenWindow::GetWindowClass(WNDCLASSA& wc) {
    vxChildWindow::GetWindowClass(wc);
    // Windows takes a system colour plus one as a class brush, which keeps colour 0 apart from a
    // null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
}

int pmScreenWindow::Create() {
    if (parent_ && parent_->Handle()) {
        RECT r;
        ::GetClientRect(parent_->Handle(), &r);
        // Covers the parent's client area as it is at this moment; without a parent window the
        // attributes stay as they were.
        attributes_.position = prPoint(0, 0);
        attributes_.size = prDimension(r.right - r.left, r.bottom - r.top);
    }
    if (!vxChildWindow::Create())
        return 0;
    app_->InterceptMessages(this);
    intercepting_ = 1;
    return 1;
}

void pmScreenWindow::Activate(int on) {
    // Set before the focus moves and the panes are told, so that code run by either already gets
    // an answer from ActivePane.
    active_ = on ? 1 : 0;
    if (active_ && initial_focus_ && initial_focus_->Handle())
        initial_focus_->SetFocus();
    if (active_)
        for (pmPane* pane : panes_)
            pane->ScreenActivated();
}

void pmScreenWindow::AddPane(pmPane* pane) {
    panes_.push_back(pane);
}

void pmScreenWindow::RemovePane(pmPane* pane) {
    panes_.erase(std::remove(panes_.begin(), panes_.end(), pane), panes_.end());
    // ActivePane follows this pointer, so it must not outlive the pane.
    if (last_focus_ == pane)
        last_focus_ = nullptr;
}

pmPane* pmScreenWindow::ActivePane() {
    if (!active_)
        return nullptr;
    // The focus may be in another screen's pane or outside any pane; then the last pane on record
    // answers, if it still shows.
    if (pmPane* focused = pmPane::PaneOf(::GetFocus()))
        if (focused->GetScreen() == this && ::IsWindowVisible(focused->Handle()))
            return focused;
    if (last_focus_ && last_focus_->Handle() && ::IsWindowVisible(last_focus_->Handle()))
        return last_focus_;
    return nullptr;
}

// Top to bottom: every visible pane at its height, the last one down to
// the bottom.
void pmScreenWindow::Layout() {
    if (!hwnd_)
        return;
    RECT r;
    ::GetClientRect(hwnd_, &r);
    std::vector<pmPane*> visible;
    // Reads the pane's own style bit, not IsWindowVisible, so panes are also stacked while the
    // screen or its frame is hidden.
    for (pmPane* pane : panes_)
        if (pane->Handle() && (::GetWindowLongA(pane->Handle(), GWL_STYLE) & WS_VISIBLE))
            visible.push_back(pane);
    int y = 0;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        int height = visible[i]->GetHeight();
        // With a client height of 300 and panes of 40, 60 and 80, the tops are 0, 40 and 100 and
        // the last pane grows to 200. At a client height of 150 only 50 are left, so it keeps its
        // 80 and runs past the bottom.
        if (i + 1 == visible.size())
            height = std::max(height, static_cast<int>(r.bottom) - y);
        ::MoveWindow(visible[i]->Handle(), 0, y, r.right, height, TRUE);
        y += height;
    }
}

int pmScreenWindow::Resize(vxResizeEvent&) {
    Layout();
    return 1;
}

int pmScreenWindow::GetMinSize(prDimension& minimum) {
    int width = 0, height = 0;
    for (pmPane* pane : panes_) {
        // IsWindowVisible also needs visible parents, so a hidden screen answers 0.
        if (!pane->Handle() || !::IsWindowVisible(pane->Handle()))
            continue;
        width = std::max(width, pane->GetMinimum().width);
        height += pane->GetHeight();
    }
    minimum = prDimension(width, height);
    return width > 0 || height > 0;
}

// Keys for the controls of a pane of this screen go through the pane's
// dialog manager (tab, arrows, default button).
int pmScreenWindow::ProcessMsg(MSG* msg) {
    if (!active_ || !msg->hwnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return 0;
    // The message names the control, so the pane is found by walking up from it. Keys for another
    // screen's panes are left alone.
    pmPane* pane = pmPane::PaneOf(msg->hwnd);
    if (!pane || pane->GetScreen() != this || !pane->Handle())
        return 0;
    return ::IsDialogMessageA(pane->Handle(), msg) ? 1 : 0;
}

// ---- panes ----------------------------------------------------------------------------------

pmPane::pmPane(vxApp* app, pmScreenWindow* screen, int templateId, unsigned helpId, COLORREF colour)
    : vxModelessDialog(app, screen, templateId, helpId), screen_(screen), colour_(colour) {
    register_ = 0;  // the screen routes the pane's keys
    if (screen_)
        screen_->AddPane(this);
}

pmPane::~pmPane() {
    // Null when the screen was destroyed first, since its destructor calls ForgetScreen.
    if (screen_)
        screen_->RemovePane(this);
    if (brush_)
        ::DeleteObject(brush_);
}

int pmPane::Create() {
    if (!vxModelessDialog::Create())
        return 0;
    RECT r;
    ::GetWindowRect(hwnd_, &r);
    // Measured before Layout below, which stretches the pane to the screen's width and may change
    // its height.
    template_width_ = r.right - r.left;
    template_height_ = r.bottom - r.top;
    // A height given by SetHeight before Create is kept.
    if (!height_)
        height_ = template_height_;
    ::ShowWindow(hwnd_, SW_SHOWNA);
    // Must follow ShowWindow: Layout skips panes that are not visible.
    if (screen_)
        screen_->Layout();
    return 1;
}

void pmPane::SetHeight(int height) {
    // Before Create the template height is still 0, so a height of 0 leaves the choice to Create.
    height_ = height > 0 ? height : template_height_;
    if (screen_)
        screen_->Layout();
}

int pmPane::IsActive() {
    return screen_ && screen_->ActivePane() == this ? 1 : 0;
}

// Climbs from the window through its parents, so the edit field inside a combo box still leads to
// the pane.
pmPane* pmPane::PaneOf(HWND window) {
    for (HWND h = window; h; h = ::GetParent(h)) {
        if (auto* pane = dynamic_cast<pmPane*>(vxRunTime::GetAssociation(h)))
            return pane;
        // For a window that is not a child, GetParent may answer its owner; stopping here keeps a
        // popup from counting as part of the pane that owns it.
        if (!(::GetWindowLongA(h, GWL_STYLE) & WS_CHILD))
            break;
    }
    return nullptr;
}

int pmPane::EraseBkGnd(vxEraseBkGndEvent& e) {
    // Made on first use, here or in SetControlColour, then kept until the destructor deletes it.
    if (!brush_)
        brush_ = ::CreateSolidBrush(colour_);
    RECT r;
    ::GetClientRect(hwnd_, &r);
    ::FillRect(e.GetDC(), &r, brush_);
    return 1;
}

HBRUSH pmPane::SetControlColour(vxControlColourEvent& e) {
    // Statics and check boxes on the pane take its colour.
    if (e.GetControlType() == 6 || e.GetControlType() == 4) {
        if (!brush_)
            brush_ = ::CreateSolidBrush(colour_);
        ::SetBkColor(e.GetHDC(), colour_);
        // The background colour set above fills behind the text and this brush the rest of the
        // control. The pane still owns the brush.
        return brush_;
    }
    return nullptr;
}

int pmPane::GetMinSize(prDimension& minimum) {
    minimum = GetMinimum();
    return 1;
}

int pmPane::ButtonClick(vxControlEvent& e) {
    // The dialog manager turns Enter and Escape into these ids; answering 1 claims them here, and
    // other buttons get 0.
    return e.GetControlId() == IDOK || e.GetControlId() == IDCANCEL ? 1 : 0;
}

// ---- icon buttons -----------------------------------------------------------------------------

pmIconButton::pmIconButton(vxApp* app, pmPane* pane, int id, int number, int upBitmap,
                           int downBitmap, vxWindow* target, int)
    : vxODButton(app, pane, id, prPoint(0, 0), prDimension(16, 16)),
      number_(number),
      up_(new vxBitmap(app, upBitmap)),
      down_(new vxBitmap(app, downBitmap)),
      target_(target) {
    BITMAP bm{};
    ::GetObjectA(up_->Handle(), sizeof bm, &bm);
    // The up bitmap gives the size, unless Create finds a template item to replace.
    attributes_.size = prDimension(bm.bmWidth, bm.bmHeight);
}

pmIconButton::~pmIconButton() {
    delete up_;
    delete down_;
    if (icon_)
        ::DestroyIcon(icon_);
}

int pmIconButton::Create() {
    HWND pane = parent_ ? parent_->Handle() : nullptr;
    // The template's item only marks a place: its screen rectangle is converted to pane
    // coordinates, then it is destroyed so that the id belongs to this button alone.
    if (HWND place = pane ? ::GetDlgItem(pane, id_) : nullptr) {
        RECT r;
        ::GetWindowRect(place, &r);
        ::MapWindowPoints(nullptr, pane, reinterpret_cast<POINT*>(&r), 2);
        attributes_.position = prPoint(r.left, r.top);
        attributes_.size = prDimension(r.right - r.left, r.bottom - r.top);
        ::DestroyWindow(place);
    }
    // Loaded once, even if Create runs again, and owned by the button because it is not loaded as
    // shared.
    if (!icon_ && number_ > 0)
        icon_ = static_cast<HICON>(
            ::LoadImageA(app_->ResHandle(), MAKEINTRESOURCEA(number_), IMAGE_ICON, 16, 16, 0));
    return vxODButton::Create();
}

// The face bitmap fills the button; the icon sits in its middle, one pixel
// further down and right while pressed.
void pmIconButton::ODADrawEntire(DRAWITEMSTRUCT* d) {
    const bool pressed = (d->itemState & ODS_SELECTED) != 0;
    HBITMAP bitmap = pressed ? down_->Handle() : up_->Handle();
    const RECT& r = d->rcItem;
    const int w = r.right - r.left, h = r.bottom - r.top;
    BITMAP bm{};
    ::GetObjectA(bitmap, sizeof bm, &bm);
    HDC memory = ::CreateCompatibleDC(d->hDC);
    // The old object is selected back before the DC is deleted, which frees the bitmap for the
    // next drawing.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::StretchBlt(d->hDC, r.left, r.top, w, h, memory, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    if (icon_) {
        // On a button of 24 by 22 the icon is drawn at 4, 3, and at 5, 4 while pressed.
        const int shift = pressed ? 1 : 0;
        ::DrawIconEx(d->hDC, r.left + (w - 16) / 2 + shift, r.top + (h - 16) / 2 + shift, icon_, 16,
                     16, 0, nullptr, DI_NORMAL);
    }
}

int pmIconButton::MouseButtonUp(vxMouseEvent& e) {
    RECT r;
    ::GetClientRect(hwnd_, &r);
    // A release outside the button cancels the click. The parent is skipped as a target because a
    // button already notifies its parent of clicks. Posting lets this handler finish before the
    // target acts.
    POINT p{e.Where().x, e.Where().y};
    if (target_ && target_ != parent_ && target_->Handle() && ::PtInRect(&r, p))
        ::PostMessageA(target_->Handle(), WM_COMMAND, static_cast<WPARAM>(id_),
                       reinterpret_cast<LPARAM>(hwnd_));
    return 0;
}
