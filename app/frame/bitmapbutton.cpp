/*
 * Draws and runs an owner-drawn button with a bitmap and an optional caption, in a plain and a
 * latch mode. All looks follow from down_, the window's enabled state and the mouse capture: the
 * mouse methods or ODASelect change down_, and ODADrawEntire rebuilds the frame, bitmap, caption
 * and focus rectangle from it. The bitmap's background is removed through a monochrome mask built
 * anew for each drawing. In plain mode the base class handles the mouse. In latch mode the button
 * captures the mouse, follows the pointer and sends WM_COMMAND to its parent itself.
 */
#include "app/frame/bitmapbutton.h"

#include <string>

#include "VXBASE/VXRES.h"
#include "resources/frame_res.h"

namespace {

constexpr COLORREF kLightGrey = RGB(192, 192, 192);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// The button whose light grey is transparent when disabled.
constexpr int kPrintButton = IDC_FRAME_BAR_PRINT;
// Where the mask is black the brush is painted; where it is white the destination stays.
constexpr DWORD kPSDPxax = 0xB8074A;
// The opposite choice: the brush goes where the mask is white, and the destination stays where it
// is black.
constexpr DWORD kDSPDxax = 0xE20746;
// The window style bit ODAFocus tests; a button without it gets no focus rectangle.
constexpr LONG kTabStop = 0x00010000;

// An opaque ExtTextOut of no characters fills the rectangle with the background colour, so no
// brush has to be made or deleted. It leaves that colour set in the DC, so later steps that depend
// on the background colour must set their own.
void Fill(HDC dc, int x, int y, int w, int h, COLORREF colour) {
    RECT r{x, y, x + w, y + h};
    ::SetBkColor(dc, colour);
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// The structure starts zeroed, so a handle GetObject cannot read gives 0 x 0.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP bm{};
    ::GetObjectA(bitmap, sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// Holds at most 127 characters of the window text; a longer caption is cut, for measuring as well
// as for drawing.
std::string Caption(HWND window) {
    char text[128] = "";
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

}  // namespace

// The button owns the vxBitmap made here until its destructor deletes it.
uiBitmapButton::uiBitmapButton(vxApp* app, vxDialogWindow* dialog, int id, int bitmapId, int latch)
    : vxODButton(app, dialog, id), bitmap_(new vxBitmap(app, bitmapId)), latch_(latch) {}

uiBitmapButton::~uiBitmapButton() {
    delete bitmap_;
}

// Does nothing without latch mode, or when the state is already the one asked for, which avoids a
// needless redraw. Any nonzero value counts as pressed and is stored as 1.
void uiBitmapButton::SetDown(int down) {
    if (!latch_ || (down != 0) == (down_ != 0))
        return;
    down_ = down ? 1 : 0;
    Repaint();
}

// The test for a window matters: InvalidateRect with a null handle would redraw every window on
// the screen. Before creation only down_ changes, and the first drawing picks it up.
void uiBitmapButton::Repaint() {
    if (hwnd_)
        ::InvalidateRect(hwnd_, nullptr, TRUE);
}

// PtInRect leaves out the right and bottom edges: in a client area 24 wide, x = 23 is inside and x
// = 24 is not.
bool uiBitmapButton::Inside(const vxMouseEvent& e) const {
    RECT r;
    ::GetClientRect(hwnd_, &r);
    POINT p{e.Where().x, e.Where().y};
    return ::PtInRect(&r, p) != 0;
}

// ---- latch mode's mouse -----------------------------------------------------------------

int uiBitmapButton::MouseButtonDn(vxMouseEvent& e) {
    // The capture brings moves and the release here even when the pointer leaves the button. down_
    // is not changed yet; MouseDrag or MouseButtonUp sets it from the pointer's place.
    if (latch_) {
        ::SetCapture(hwnd_);
        Repaint();
        SetFocus();
        // The system's button never sees the press: in latch mode the
        // button sends its command itself.
        return 1;
    }
    return vxODButton::MouseButtonDn(e);
}

int uiBitmapButton::MouseDrag(vxMouseEvent& e) {
    if (latch_ && ::GetCapture() == hwnd_) {
        int inside = Inside(e) ? 1 : 0;
        // Redraws only when the pointer crosses the button's edge, not on each move.
        if (inside != down_) {
            down_ = inside;
            Repaint();
        }
        return 1;
    }
    return vxODButton::MouseDrag(e);
}

int uiBitmapButton::MouseButtonUp(vxMouseEvent& e) {
    if (latch_) {
        // Without the capture the release ends nothing that began here, so it is swallowed and no
        // command is sent.
        if (::GetCapture() == hwnd_) {
            ::ReleaseCapture();
            // A release inside leaves the button pressed and sends one command; a release outside
            // leaves it up and sends none. The capture is already gone, so the next drawing can
            // show the latched look. The command goes last and synchronously: the parent's handler
            // runs before this method returns and may call SetDown(0).
            down_ = Inside(e) ? 1 : 0;
            Repaint();
            if (down_ && parent_ && parent_->Handle())
                ::SendMessageA(parent_->Handle(), WM_COMMAND,
                               MAKEWPARAM(static_cast<WORD>(id_), BN_CLICKED),
                               reinterpret_cast<LPARAM>(hwnd_));
        }
        return 1;
    }
    return vxODButton::MouseButtonUp(e);
}

// ---- drawing -------------------------------------------------------------------------------

HBITMAP uiBitmapButton::MakeMask(HDC dc, int w, int h, int x, int y, COLORREF transparent) {
    // One bit per pixel: blitting a colour bitmap into it turns pixels equal to the source DC's
    // background colour white and all others black. The field is whitened first, so the area
    // around the bitmap counts as background. The second blit must combine (SRCPAINT), since a
    // plain copy would lose the face-coloured pixels found by the first.
    HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr);
    HDC maskDC = ::CreateCompatibleDC(dc);
    HDC source = ::CreateCompatibleDC(dc);
    HGDIOBJ oldMask = ::SelectObject(maskDC, mask);
    HGDIOBJ oldSource = ::SelectObject(source, bitmap_->Handle());
    ::PatBlt(maskDC, 0, 0, w, h, WHITENESS);
    SIZE size = BitmapSize(bitmap_->Handle());
    // Face-coloured pixels become white, then the transparent colour's too.
    ::SetBkColor(source, ::GetSysColor(COLOR_BTNFACE));
    ::BitBlt(maskDC, x, y, size.cx, size.cy, source, 0, 0, SRCCOPY);
    ::SetBkColor(source, transparent);
    ::BitBlt(maskDC, x, y, size.cx, size.cy, source, 0, 0, SRCPAINT);
    ::SelectObject(source, oldSource);
    ::SelectObject(maskDC, oldMask);
    ::DeleteDC(source);
    ::DeleteDC(maskDC);
    // By now the mask is selected into no DC, which the callers need: a bitmap can be in only one
    // DC at a time.
    return mask;
}

void uiBitmapButton::DrawEngraved(HDC dc, int v) {
    SIZE size = BitmapSize(bitmap_->Handle());
    // The transparent colour must match exactly. With white transparent, white parts of a picture
    // vanish from the engraving; for the print button they stay and light grey vanishes instead.
    COLORREF transparent = id_ == kPrintButton ? kLightGrey : kWhite;
    HBITMAP mask = MakeMask(dc, size.cx, size.cy, 0, 0, transparent);
    HDC maskDC = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(maskDC, mask);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkColor(dc, RGB(255, 255, 255));
    // The highlight copy goes one pixel right and down, then the shadow copy over it, which leaves
    // a light rim at the lower right. The black text and white background colours set above expand
    // the mask to all-zero and all-one bits, as kPSDPxax needs.
    HBRUSH highlight = ::CreateSolidBrush(::GetSysColor(COLOR_BTNHIGHLIGHT));
    HBRUSH shadow = ::CreateSolidBrush(::GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldBrush = ::SelectObject(dc, highlight);
    ::BitBlt(dc, 5, v + 1, size.cx, size.cy, maskDC, 0, 0, kPSDPxax);
    ::SelectObject(dc, shadow);
    ::BitBlt(dc, 4, v, size.cx, size.cy, maskDC, 0, 0, kPSDPxax);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(highlight);
    ::DeleteObject(shadow);
    ::SelectObject(maskDC, old);
    ::DeleteDC(maskDC);
    ::DeleteObject(mask);
}

// The bitmap copied to (bitmapX, v), then its background (face and light
// grey pixels) painted over through a mask with the bitmap at (maskX, maskY)
// in a W - 2 x H - 2 field at (1, 1): checkered for a latched button.
void uiBitmapButton::DrawBitmap(HDC dc, int W, int H, int bitmapX, int v, int maskX, int maskY,
                                bool latched) {
    SIZE size = BitmapSize(bitmap_->Handle());
    HDC source = ::CreateCompatibleDC(dc);
    // The bitmap must leave this DC again before MakeMask selects it into its own.
    HGDIOBJ oldSource = ::SelectObject(source, bitmap_->Handle());
    ::BitBlt(dc, bitmapX, v, size.cx, size.cy, source, 0, 0, SRCCOPY);
    ::SelectObject(source, oldSource);
    ::DeleteDC(source);

    // The mask's field begins at (1, 1), so the mask position is one less than the bitmap's on
    // both axes: an unpressed button copies the bitmap to x = 4 and passes 3, and 1 + 3 = 4. If
    // only one of the two is changed, the background is cut out beside the picture.
    HBITMAP mask = MakeMask(dc, W - 2, H - 2, maskX, maskY, kLightGrey);
    HDC maskDC = ::CreateCompatibleDC(dc);
    HGDIOBJ oldMask = ::SelectObject(maskDC, mask);
    HBRUSH brush = nullptr;
    HBITMAP pattern = nullptr;
    if (latched) {
        // Scan lines of a monochrome bitmap are word aligned, hence one WORD for 8 pixels. 0xAA
        // and 0x55 are each other's inverse, so neighbouring rows are shifted by one pixel.
        const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        pattern = ::CreateBitmap(8, 8, 1, 1, rows);
        brush = ::CreatePatternBrush(pattern);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNFACE));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    } else {
        // Black and white here turn the mask into all-zero and all-one bits, so the face colour
        // replaces the background and the copied picture stays.
        brush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::SetBkColor(dc, RGB(255, 255, 255));
    }
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    ::BitBlt(dc, 1, 1, W - 2, H - 2, maskDC, 0, 0, kDSPDxax);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(brush);
    if (pattern)
        ::DeleteObject(pattern);
    ::SelectObject(maskDC, oldMask);
    ::DeleteDC(maskDC);
    ::DeleteObject(mask);
}

void uiBitmapButton::DrawCaption(HDC dc, int H2, bool disabled) {
    std::string text = Caption(hwnd_);
    if (text.empty())
        return;
    // A button without its own font uses the system's GUI font; ODAFocus chooses the same way, so
    // its rectangle fits this text.
    HGDIOBJ oldFont = ::SelectObject(
        dc, GetFont() ? static_cast<HGDIOBJ>(GetFont()) : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent{};
    ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    int bw = BitmapSize(bitmap_->Handle()).cx;
    int y = H2 / 2 - extent.cy / 2;
    ::SetBkMode(dc, TRANSPARENT);
    RECT none{0, 0, 0, 0};
    auto draw = [&](int x, int yy, COLORREF colour) {
        ::SetTextColor(dc, colour);
        RECT r{x, yy, x + extent.cx + 2, yy + extent.cy};
        ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_NOCLIP);
    };
    (void)none;
    // Disabled comes before pressed. The highlight text is drawn first and the shadow text over
    // it, one pixel up and left, to match DrawEngraved.
    if (disabled) {
        draw(bw + 8, y + 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        draw(bw + 7, y, ::GetSysColor(COLOR_BTNSHADOW));
    } else if (down_) {
        draw(bw + 8, y + 1, ::GetSysColor(COLOR_BTNTEXT));
    } else {
        draw(bw + 7, y, ::GetSysColor(COLOR_BTNTEXT));
    }
    ::SelectObject(dc, oldFont);
}

void uiBitmapButton::ODADrawEntire(DRAWITEMSTRUCT* d) {
    HDC dc = d->hDC;
    const int W = d->rcItem.right - d->rcItem.left;
    const int H = d->rcItem.bottom - d->rcItem.top;
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
    // This fill reaches the right and bottom edges, so it must come before the frame lines.
    Fill(dc, 2, 2, W - 2, H - 2, face);
    if (down_) {
        Fill(dc, 0, 0, 1, H - 1, shadow);
        Fill(dc, 0, 0, W - 1, 1, shadow);
        Fill(dc, 0, H - 1, W - 1, 1, highlight);
        Fill(dc, W - 1, 0, 1, H, highlight);
    } else {
        Fill(dc, 0, H - 1, W, 1, text);
        Fill(dc, W - 1, 0, 1, H, text);
        Fill(dc, 0, 1, 1, H - 2, highlight);
        Fill(dc, 0, 0, W - 1, 1, highlight);
        Fill(dc, W - 2, 1, 1, H - 3, shadow);
        Fill(dc, 1, H - 2, W - 2, 1, shadow);
    }
    // An unpressed button centres its content in one row less. With H = 23 and a bitmap 16 high,
    // up gives (22 - 16) / 2 = 3 and draws at 3; pressed gives (23 - 16) / 2 = 3 and draws at 4.
    const int H2 = down_ ? H : H - 1;
    const int v = (H2 - BitmapSize(bitmap_->Handle()).cy) / 2;
    const bool disabled = !::IsWindowEnabled(hwnd_);
    // The checkered ground appears only on a latched button that does not hold the capture, so not
    // while the user is still pressing it.
    if (disabled)
        DrawEngraved(dc, v);
    else if (down_)
        DrawBitmap(dc, W, H, 5, v + 1, 4, v, latch_ && ::GetCapture() != hwnd_);
    else
        DrawBitmap(dc, W, H, 4, v, 3, v - 1, false);
    DrawCaption(dc, H2, disabled);
    if (d->itemState & ODS_FOCUS)
        ODAFocus(d);
}

// DrawFocusRect inverts pixels: a second call with the same rectangle removes the first one.
void uiBitmapButton::ODAFocus(DRAWITEMSTRUCT* d) {
    if (!(::GetWindowLongA(hwnd_, GWL_STYLE) & kTabStop))
        return;
    std::string text = Caption(hwnd_);
    SIZE extent{};
    HGDIOBJ oldFont = ::SelectObject(
        d->hDC, GetFont() ? static_cast<HGDIOBJ>(GetFont()) : ::GetStockObject(DEFAULT_GUI_FONT));
    ::GetTextExtentPoint32A(d->hDC, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(d->hDC, oldFont);
    const int H = d->rcItem.bottom - d->rcItem.top;
    const int bw = BitmapSize(bitmap_->Handle()).cx;
    // One pixel around the caption. With a bitmap 16 wide, a text of 40 x 13 and H = 23 this gives
    // left 22, right 64, top 11 - 6 - 1 = 4 and bottom 19.
    RECT r{bw + 6, H / 2 - extent.cy / 2 - 1, bw + extent.cx + 8, 0};
    r.bottom = r.top + extent.cy + 2;
    if (down_)
        ::OffsetRect(&r, 1, 1);
    ::DrawFocusRect(d->hDC, &r);
}

// Flips down_ instead of reading itemState, so calls must come in pairs, press then release. A
// latched button that is down ignores them.
void uiBitmapButton::ODASelect(DRAWITEMSTRUCT* d) {
    if (latch_ && down_)
        return;
    down_ = down_ ? 0 : 1;
    ODADrawEntire(d);
}
