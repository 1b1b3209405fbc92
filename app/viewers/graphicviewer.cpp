/*
 * Shows one database graphic in a window of its own and carries out the commands that act on it.
 * Commands arrive over the command bus; the pane takes those that bear its identity, gets the
 * graphic from the session's cache by its hotlink text and hands it to the drawing control, which
 * decodes and draws it afresh at each paint. The control reports back over the same bus whether
 * the zoom can still change, and the pane enables its buttons from that. The cache owns the
 * graphic and the control only borrows it, so the control must let go before the pane drops the
 * cache entry.
 */
#include "app/viewers/graphicviewer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXPRINTR.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/filedialogs.h"
#include "app/frame/msgbox.h"
#include "app/frame/screencontext.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/messages.h"
#include "app/logic/outputjobs.h"
#include "app/logic/settingsfile.h"
#include "core/runtime/error.h"
#include "outside/text/tdgraphicfit.h"
#include "outside/text/tdwinctl.h"
#include "outside/text/tdwingraphic.h"
#include "resources/frame_res.h"
#include "resources/graphics_res.h"
#include "resources/help_contexts.h"
#include "resources/output_res.h"
#include "resources/terms_res.h"
#include "wrap/hotlink.h"
#include "wrap/record.h"

namespace {

constexpr int kMsgNoGraphic = IDS_GRAPHICS_NO_GRAPHIC;
constexpr int kMsgNoTitle = IDS_GRAPHICS_NO_TITLE;
constexpr int kMsgNoCaption = IDS_GRAPHICS_NO_CAPTION;
constexpr int kMsgCaption = IDS_GRAPHICS_CAPTION;
constexpr int kMsgNoPrinter = IDS_OUTPUT_NO_PRINTER;
constexpr int kMsgSaveFailed = IDS_GRAPHICS_SAVE_FAILED;
constexpr int kMsgCannotCreate = IDS_GRAPHICS_CANNOT_CREATE;
constexpr int kMsgExtension = IDS_GRAPHICS_EXTENSION;
constexpr int kMsgFilter = IDS_GRAPHICS_FILTER;
constexpr int kViewerMenu = IDM_GRAPHICS_VIEWER;
constexpr int kViewerAccelerators = IDA_GRAPHICS_VIEWER;
constexpr int kViewerIcon = IDI_FRAME_GRAPHIC_VIEWER;
constexpr int kFontResource = IDF_TERMS_DIALOG;
constexpr int kFontType = VX_RT_FONT;
constexpr unsigned kSaveHelp = HELP_GRAPHIC_SAVE;
// The one result of the cache's Save that OnSave tells apart, with a "cannot create" message;
// other nonzero results give the general save failure.
constexpr int kSaveCannotCreate = 312;
// Upper limit of the rows decoded and drawn in one band; Draw uses fewer for a graphic that is
// less high.
constexpr int kBandRows = 100;
constexpr int kPageStep = 3;
// Scroll positions are steps from 0 to 10 over the graphic, not pixels, so a position keeps its
// meaning when the zoom changes.
constexpr int kMaxPosition = 10;

// Gives an empty string when there is no application or no text, so callers can use the result
// without a null test.
std::string Library(vxApp* app, int number) {
    const char* text = app ? FormatResourceMessage(app, number) : nullptr;
    return text ? text : "";
}

// The text of a graphic's title or caption handle ("" when none).
std::string HandleText(mmHandle handle) {
    if (!handle)
        return std::string();
    // The handle's size bounds the search for the terminator, so a text that fills its block
    // without a final zero is not read past its end.
    const u32 size = mmGetSize(handle);
    const auto* text = static_cast<const char*>(mmLock(handle));
    std::string out = text ? std::string(text, strnlen(text, size)) : std::string();
    mmUnlock(handle);
    return out;
}

// Shows the wait cursor for the length of a scope and then puts the former one back. Copying is
// barred because a second object would restore the cursor too early.
class WaitCursor {
  public:
    WaitCursor() : old_(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { ::SetCursor(old_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    HCURSOR old_;
};

}  // namespace

// ---- the drawing control ------------------------------------------------------------------------

int gsGraphicControl::RegisterWindowClass(vxApp*) {
    // An existing class counts as success, both here and when RegisterClassA reports it, so this
    // can be called again for each new control or window.
    WNDCLASSA wc{};
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    if (::GetClassInfoA(module, cCLASS_NAME, &wc))
        return 1;
    // CS_HREDRAW and CS_VREDRAW repaint the whole control when its size changes, which fitting
    // needs because Draw derives the zoom from the client size.
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS | CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = cCLASS_NAME;
    return ::RegisterClassA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

gsGraphicControl::gsGraphicControl(vxApp* app, vxDialogWindow* dialog, int id)
    : vxControl(app, dialog, id) {}

gsGraphicControl::~gsGraphicControl() {
    if (palette_)
        ::DeleteObject(palette_);
}

// Resets the view but does not invalidate the window; a caller that wants the change on screen
// must do so itself, as OnLoad does through Fit.
void gsGraphicControl::SetGraphic(GraphicDataObject_t* graphic, core_Record* record) {
    graphic_ = graphic;
    record_ = graphic ? record : nullptr;
    visible_ = 1;
    // Set before the scroll bars are hidden below: hiding them can resize the client area, and
    // Resize leaves the bars alone while fitting.
    fit_ = 1;
    vpos_ = 0;
    hpos_ = 0;
    // A placeholder below the valid range of 10 to 160. The first Draw replaces it because fit_ is
    // on; until then Enlarge returns at once.
    zoom_ = 1;
    width_ = 0;
    height_ = 0;
    if (hwnd_) {
        ::ShowScrollBar(hwnd_, SB_BOTH, FALSE);
        ::SetScrollPos(hwnd_, SB_HORZ, 0, FALSE);
        ::SetScrollPos(hwnd_, SB_VERT, 0, FALSE);
    }
    if (!graphic_)
        return;
    // The graphic is active only while its size is read. Draw activates it again for itself, so
    // the two calls must stay paired here.
    graphic_->Activate(graphic_);
    if (mmHandle handle = graphic_->ImageInfo(graphic_)) {
        const auto* info = static_cast<const GraphicImageInfo_t*>(mmLock(handle));
        width_ = info->width;
        height_ = info->height;
        mmUnlock(handle);
    }
    graphic_->DeActivate(graphic_);
}

void gsGraphicControl::Fit() {
    fit_ = 1;
    if (!hwnd_)
        return;
    // Hiding the bars can send a size message while ShowScrollBar is still running; the flag makes
    // UpdateScrollBars return at once in that case.
    updating_bars_ = 1;
    ::ShowScrollBar(hwnd_, SB_BOTH, FALSE);
    updating_bars_ = 0;
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

// A smaller zoom number means a larger picture, so enlarging halves it. Does nothing at 1:1, and
// leaving the 160 limit first allows reducing again.
void gsGraphicControl::Enlarge() {
    if (zoom_ <= kGraphicZoomFull)
        return;
    if (zoom_ >= kGraphicZoomLeast)
        Notify(8, 1);
    // Stops at 10 rather than passing it: a fitted zoom of 37 goes to 18, and then, as 18 is below
    // 20, to 10.
    zoom_ = zoom_ >= 2 * kGraphicZoomFull ? zoom_ / 2 : kGraphicZoomFull;
    if (zoom_ == kGraphicZoomFull)
        Notify(7, 0);
    // From here on the zoom is the user's; with fit_ left on, the next Draw would compute it anew
    // and undo the step.
    fit_ = 0;
    UpdateScrollBars();
    if (hwnd_)
        ::InvalidateRect(hwnd_, nullptr, FALSE);
}

// The mirror of Enlarge: doubles the zoom number up to 160 and allows enlarging again when it
// leaves 1:1.
void gsGraphicControl::Reduce() {
    if (zoom_ >= kGraphicZoomLeast)
        return;
    if (zoom_ <= kGraphicZoomFull)
        Notify(7, 1);
    // Tests against half the limit before doubling, so 37 goes to 74 and 148, and then to 160
    // instead of 296. The lower bound lifts the placeholder zoom of 1 to 10.
    zoom_ =
        zoom_ <= kGraphicZoomLeast / 2 ? std::max(zoom_ * 2, kGraphicZoomFull) : kGraphicZoomLeast;
    if (zoom_ == kGraphicZoomLeast)
        Notify(8, 0);
    fit_ = 0;
    UpdateScrollBars();
    if (hwnd_)
        ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void gsGraphicControl::SetVisible(int on) {
    visible_ = on ? 1 : 0;
}

// Command 7 reports whether enlarging is possible, any other number whether reducing is. The
// message carries the flag alone and no window identity. Without an application or a bus nothing
// is sent.
void gsGraphicControl::Notify(unsigned command, int flag) {
    uiApp* app = ProgramApp(app_);
    if (uiCommandBus* bus = app ? app->GetCommandBus() : nullptr) {
        if (command == 7)
            bus->NotifyCanEnlargeGraphic(flag);
        else
            bus->NotifyCanReduceGraphic(flag);
    }
}

// Copies the pixels of the control's window, not the graphic itself, so the result has the current
// zoom and scroll position.
void gsGraphicControl::CopyToClipboard() {
    if (!hwnd_)
        return;
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    // Integer division cuts the width to a multiple of 16: a client width of 645 gives 640.
    const int width = client.right / 16 * 16;
    const int height = client.bottom;
    HDC windowDc = ::GetDC(hwnd_);
    HDC memory = ::CreateCompatibleDC(windowDc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(windowDc, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(hwnd_, windowDc);
    // The bitmap stays ours until SetClipboardData hands it to the system, so it must be deleted
    // when the clipboard cannot be opened.
    if (!::OpenClipboard(hwnd_)) {
        ::DeleteObject(bitmap);
        return;
    }
    ::EmptyClipboard();
    ::SetClipboardData(CF_BITMAP, bitmap);
    // The clipboard gets a palette of its own, since it takes ownership of what it is given while
    // palette_ is deleted by the next Draw or the destructor.
    if (palette_) {
        WORD count = 0;
        ::GetObjectA(palette_, sizeof count, &count);
        // LOGPALETTE already holds one entry, so the buffer has room for one more than count.
        std::vector<u8> bytes(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY), 0);
        auto* copy = reinterpret_cast<LOGPALETTE*>(bytes.data());
        copy->palVersion = 0x300;
        copy->palNumEntries = count;
        ::GetPaletteEntries(palette_, 0, count, copy->palPalEntry);
        if (HPALETTE clipped = ::CreatePalette(copy))
            ::SetClipboardData(CF_PALETTE, clipped);
    }
    ::CloseClipboard();
}

// Decides which bars are needed at the current zoom and puts a position back to 0 when its bar
// goes away. The horizontal bar is settled first because it takes height from the client area.
void gsGraphicControl::UpdateScrollBars() {
    if (!hwnd_ || updating_bars_)
        return;
    // ShowScrollBar can change the client size and so lead back here through Resize; the flag
    // stops that recursion.
    updating_bars_ = 1;
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    // Guards the divisions below against a zoom of 0.
    const int zoom = std::max(zoom_, 1);
    const long shownWidth = static_cast<long>(width_) * 10 / zoom;
    const long shownHeight = static_cast<long>(height_) * 10 / zoom;
    // The width is cut to a multiple of 16 before it is compared. A graphic 2550 wide at zoom 20
    // shows 1275, cut to 1264, so a client width of 1270 needs no bar.
    const bool horz = !fit_ && graphic_ && shownWidth / 16 * 16 > client.right;
    ::ShowScrollBar(hwnd_, SB_HORZ, horz ? TRUE : FALSE);
    if (horz) {
        ::SetScrollRange(hwnd_, SB_HORZ, 0, kMaxPosition, FALSE);
        ::SetScrollPos(hwnd_, SB_HORZ, hpos_, TRUE);
    } else {
        hpos_ = 0;
    }
    ::GetClientRect(hwnd_, &client);
    // Uses the client area as read again after the horizontal bar was shown or hidden; the earlier
    // height could be off by that bar.
    const bool vert = !fit_ && graphic_ && shownHeight > client.bottom;
    ::ShowScrollBar(hwnd_, SB_VERT, vert ? TRUE : FALSE);
    if (vert) {
        ::SetScrollRange(hwnd_, SB_VERT, 0, kMaxPosition, FALSE);
        ::SetScrollPos(hwnd_, SB_VERT, vpos_, TRUE);
    } else {
        vpos_ = 0;
    }
    updating_bars_ = 0;
}

// Position must be vpos_ or hpos_ itself, not a copy, because the bar to move is told from the
// address of the reference.
void gsGraphicControl::SetPosition(int& position, int value) {
    // Lets callers add steps without checking the ends: 9 plus a page step of 3 becomes 10. A
    // value that changes nothing then causes no repaint.
    value = std::clamp(value, 0, kMaxPosition);
    if (value == position)
        return;
    position = value;
    if (hwnd_) {
        ::SetScrollPos(hwnd_, &position == &vpos_ ? SB_VERT : SB_HORZ, position, TRUE);
        ::InvalidateRect(hwnd_, nullptr, FALSE);
    }
}

void gsGraphicControl::Scroll(int& position, int delta) {
    SetPosition(position, position + delta);
}

vxResult gsGraphicControl::Dispatch(vxEvent& e) {
    // The control sits in a dialog, whose keyboard handling would otherwise use the arrow keys to
    // move between controls instead of passing them to KeyDown.
    if (e.message == WM_GETDLGCODE)
        return vxResult{1, DLGC_WANTARROWS};
    return vxControl::Dispatch(e);
}

int gsGraphicControl::Resize(vxResizeEvent&) {
    // While fitting there are no bars to adjust, and the repaint after the size change computes
    // the new zoom.
    if (visible_ && graphic_ && !fit_)
        UpdateScrollBars();
    return 0;
}

int gsGraphicControl::KeyDown(vxKeyEvent& e) {
    // Brings the bars up to date first, so that a position whose bar has gone starts from 0.
    UpdateScrollBars();
    // Shift turns a sideways step of 1 into a page step of 3, as there are no page keys for that
    // direction.
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (e.Keycode()) {
        case VK_PRIOR:
            Scroll(vpos_, -kPageStep);
            return 1;
        case VK_NEXT:
            Scroll(vpos_, kPageStep);
            return 1;
        case VK_UP:
            Scroll(vpos_, -1);
            return 1;
        case VK_DOWN:
            Scroll(vpos_, 1);
            return 1;
        case VK_LEFT:
            Scroll(hpos_, shift ? -kPageStep : -1);
            return 1;
        case VK_RIGHT:
            Scroll(hpos_, shift ? kPageStep : 1);
            return 1;
        default:
            return 0;
    }
}

namespace {

// The new position of a scroll bar request (-1: not a move).
int ScrollTarget(const vxScrollEvent& e, int position) {
    switch (e.GetScrollType()) {
        case SB_LINEUP:
            return position - 1;
        case SB_LINEDOWN:
            return position + 1;
        case SB_PAGEUP:
            return position - kPageStep;
        case SB_PAGEDOWN:
            return position + kPageStep;
        // The bar's range is 0 to 10, the same as the stored positions, so the thumb's position
        // needs no conversion. Taking the tracking request as well moves the picture during the
        // drag.
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            return static_cast<int>(e.GetPos());
        default:
            return -1;
    }
}

}  // namespace

int gsGraphicControl::VertScroll(vxScrollEvent& e) {
    const int target = ScrollTarget(e, vpos_);
    if (target >= -kPageStep)
        SetPosition(vpos_, target);
    return 1;
}

int gsGraphicControl::HorzScroll(vxScrollEvent& e) {
    const int target = ScrollTarget(e, hpos_);
    if (target >= -kPageStep)
        SetPosition(hpos_, target);
    return 1;
}

// Takes the focus so that the scrolling keys reach KeyDown; the other mouse handlers below do the
// same.
int gsGraphicControl::MouseButtonDn(vxMouseEvent&) {
    ::SetFocus(hwnd_);
    return 1;
}
int gsGraphicControl::MouseButtonUp(vxMouseEvent&) {
    ::SetFocus(hwnd_);
    return 1;
}
int gsGraphicControl::MouseButtonDblClk(vxMouseEvent&) {
    ::SetFocus(hwnd_);
    return 1;
}
int gsGraphicControl::MouseDrag(vxMouseEvent&) {
    ::SetFocus(hwnd_);
    return 1;
}

int gsGraphicControl::Expose(vxExposeEvent&) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when the picture is switched off, because they validate the
    // window; without them Windows would keep sending WM_PAINT.
    HDC dc = ::BeginPaint(hwnd_, &ps);
    if (visible_) {
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        bool drawn = false;
        if (graphic_) {
            // The graphic is read through this record, so it is synchronised before any band is
            // decoded.
            if (record_)
                record_->Synchronize();
            drawn = Draw(dc, client);
        }
        if (drawn) {
            painted_ = 1;
        } else {
            // Reached both with no graphic set and when drawing failed. The message takes the
            // picture's place, and both zoom buttons are disabled because there is nothing to
            // zoom.
            const std::string text = Library(app_, kMsgNoGraphic);
            const int mode = ::SetBkMode(dc, TRANSPARENT);
            ::TextOutA(dc, 10, 20, text.c_str(), static_cast<int>(text.size()));
            ::SetBkMode(dc, mode);
            painted_ = 0;
            Notify(7, 0);
            Notify(8, 0);
        }
    }
    ::EndPaint(hwnd_, &ps);
    return 1;
}

// Sets zoom, scale and region on the graphic, in that order, and then draws it in bands. The
// graphic stays active throughout, and its scale and region are set anew at each paint, so other
// users of the same graphic need not restore them.
bool gsGraphicControl::Draw(HDC dc, const RECT& client) {
    GraphicDataObject_t* g = graphic_;
    g->Activate(g);
    // The palette belongs to the previous drawing and is replaced below by the one the new bands
    // produce.
    if (palette_) {
        ::DeleteObject(palette_);
        palette_ = nullptr;
    }
    ::SetStretchBltMode(dc, COLORONCOLOR);
    const int c = client.right + 8;
    const int b = client.bottom;
    if (fit_) {
        // Fitting only ever shrinks: a graphic that fits in both directions is shown at 1:1, and
        // one that is too large in either gets a computed zoom.
        const bool larger = c < static_cast<long>(width_) || b < static_cast<long>(height_);
        zoom_ = larger ? GraphicFitZoom(width_, height_, c, b) : kGraphicZoomFull;
        vpos_ = 0;
        hpos_ = 0;
    }
    // The lowest zoom drawn is 160, so a very large graphic may not fit entirely even while
    // fitting.
    zoom_ = std::clamp(zoom_, kGraphicZoomFull, kGraphicZoomLeast);
    // Sent at each paint because a fitted zoom changes with the window size, and the buttons have
    // to follow it.
    Notify(8, zoom_ != kGraphicZoomLeast);
    Notify(7, zoom_ != kGraphicZoomFull);
    g->SetVerticalScale(g, static_cast<u16>(zoom_));
    g->SetHorizontalScale(g, static_cast<u16>(zoom_));
    const tdImageRegion shown = GraphicViewRegion(width_, height_, zoom_, hpos_, vpos_, c, b);
    const GraphicRect_t region{static_cast<i32>(shown.left), static_cast<i32>(shown.top),
                               static_cast<i32>(shown.right), static_cast<i32>(shown.bottom)};
    g->SetRegion(g, &region);
    // Keeps the band between 1 and 100 rows: a height of 2200 gives 100, 40 gives 40, and 0 gives
    // 1.
    const u32 rows = std::clamp<u32>(g->Height(g), 1, kBandRows);
    WaitCursor wait;
    tdGraphicBands::Placement at;
    at.zoom = zoom_;
    at.dibWidth = shown.right - shown.left;
    tdGraphicBands bands(dc, g, at);
    const bool drawn = bands.Draw(rows);
    ClearError();
    // Takes the palette over from the bands object, which ends with this function; CopyToClipboard
    // needs it later, and this control must delete it.
    palette_ = bands.TakePalette();
    if (record_)
        core_Record::ClearContext(record_->GetDatabase());
    g->DeActivate(g);
    return drawn;
}

// ---- the caption display ------------------------------------------------------------------------

uiCaptionDisplay::uiCaptionDisplay(tdDevice& device, const tdFont& font, std::string text)
    : tdTextDisplay(device, font),
      text_(std::move(text)),
      arrow_(std::make_unique<tdWinCursor>(IDC_ARROW)) {
    SetMargins(3, 3);
    SetMode(cMODE_VSCROLL);
    SetCursor(cCURSOR_TEXT, arrow_.get());
}

uiCaptionDisplay::~uiCaptionDisplay() = default;

void uiCaptionDisplay::GetTextAtEnd() {
    // MoreTextAtEnd returns this flag, so clearing it makes the display take the fixed text just
    // once.
    pending_ = 0;
    SetCharSet(cTD_CHARSET_ISO8859_1);
    InsertText(text_.c_str(), static_cast<unsigned>(text_.size()), 0);
    InsertText("\n", 1, 0);
}

// ---- the save dialog ----------------------------------------------------------------------------

uiGraphicSaveDialog::uiGraphicSaveDialog(vxApp* app, const char* initialName, const char* extension,
                                         const char* filter, std::string drives)
    : vxSaveAsDialog(app, nullptr, initialName, extension, filter, nullptr, 1, 0, kSaveHelp),
      drives_(std::move(drives)) {}

// Returns 1 to accept the name. A refused drive is answered with a message listing the permitted
// ones, and 0.
int uiGraphicSaveDialog::FileOK(char* name) {
    if (DrivePermitted(drives_, name))
        return 1;
    uiMessageBox(app_, this, kMsgWarning, 0, kMsgDriveRefused, DriveListText(drives_).c_str());
    return 0;
}

// ---- the pane -----------------------------------------------------------------------------------

uiGraphicPane::uiGraphicPane(vxApp* app, uiScreenWindow* screen, uptr identity)
    : uiPane(app, screen, kTemplate, kHelp, 0), identity_(identity) {
    // The handlers are registered with this as their owner, which lets the destructor remove them
    // in a single call.
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiGraphicPane::OnCanReduce>(cmd::NotifyCanReduceGraphic, this);
        bus->Register<&uiGraphicPane::OnCanEnlarge>(cmd::NotifyCanEnlargeGraphic, this);
        bus->Register<&uiGraphicPane::OnLoad>(cmd::LoadGraphic, this);
        bus->Register<&uiGraphicPane::OnCopy>(cmd::CopyGraphic, this);
        bus->Register<&uiGraphicPane::OnFit>(cmd::FitGraphic, this);
        bus->Register<&uiGraphicPane::OnEnlarge>(cmd::EnlargeGraphic, this);
        bus->Register<&uiGraphicPane::OnReduce>(cmd::ReduceGraphic, this);
        bus->Register<&uiGraphicPane::OnPrint>(cmd::PrintGraphic, this);
        bus->Register<&uiGraphicPane::OnSave>(cmd::SaveGraphic, this);
        bus->Register<&uiGraphicPane::OnPainted>(cmd::QueryGraphicPainted, this);
    }
}

// Handlers go first so that no command reaches a half-destroyed pane. The caption control and the
// picture are then detached from what they borrow, before the display is destroyed and the cache
// entry dropped.
uiGraphicPane::~uiGraphicPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
    if (caption_)
        caption_->ChangeTextDisplay(nullptr);
    if (control_)
        control_->SetGraphic(nullptr, nullptr);
    if (loaded_)
        if (uiGraphicCache* cache = Cache())
            cache->Drop(text_);
}

// Null when there is no application, no session or no cache, so callers must test the result. It
// is looked up at each use and not stored, since the session may change while the viewer is open.
uiGraphicCache* uiGraphicPane::Cache() const {
    uiApp* app = ProgramApp(app_);
    uiDatabaseSession* session = app ? app->GetSession() : nullptr;
    return session ? session->GetGraphicCache() : nullptr;
}

int uiGraphicPane::WinInit(vxEvent& e) {
    uiPane::WinInit(e);
    close_ = new vxPushButton(app_, this, kCloseButton);
    close_->Create();
    enlarge_ = new vxPushButton(app_, this, kEnlargeButton);
    enlarge_->Create();
    reduce_ = new vxPushButton(app_, this, kReduceButton);
    reduce_->Create();
    control_ = new gsGraphicControl(app_, this, kGraphicControl);
    control_->Create();
    caption_ = new tdWinDisplayControl(app_, this, kCaptionControl);
    caption_->Create();
    font_ = std::make_unique<tdWinFont>(app_->ResHandle(), kFontResource, kFontType);
    return 0;
}

int uiGraphicPane::Resize(vxResizeEvent& e) {
    uiPane::Resize(e);
    // A size message can come before WinInit has created the controls.
    if (!control_ || !control_->Handle() || !caption_ || !caption_->Handle())
        return 0;
    RECT client{}, picture{}, caption{};
    ::GetClientRect(hwnd_, &client);
    ::GetWindowRect(control_->Handle(), &picture);
    ::GetWindowRect(caption_->Handle(), &caption);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&picture), 2);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&caption), 2);
    // The picture's left edge serves as the margin on the right and at the bottom too. With a
    // client area of 600 by 400 and the picture at 10, 50, it becomes 580 by 340. The lower limit
    // of 1 keeps a tiny window from giving negative sizes.
    const int margin = picture.left;
    ::MoveWindow(caption_->Handle(), caption.left, caption.top,
                 std::max<int>(client.right - margin - caption.left, 1),
                 caption.bottom - caption.top, TRUE);
    ::MoveWindow(control_->Handle(), picture.left, picture.top,
                 std::max<int>(client.right - 2 * margin, 1),
                 std::max<int>(client.bottom - margin - picture.top, 1), TRUE);
    return 0;
}

// Remembers the text even when it cannot be displayed yet, so GetCaptionText still answers.
void uiGraphicPane::ShowCaption(const char* text) {
    caption_text_ = text ? text : "";
    if (!caption_ || !caption_->GetDevice() || !font_)
        return;
    auto display =
        std::make_unique<uiCaptionDisplay>(*caption_->GetDevice(), *font_, caption_text_);
    display->LoadText();
    // The control is switched to the new display before the assignment below destroys the old one;
    // in the other order it would point to a deleted display for a moment.
    caption_->ChangeTextDisplay(display.get());
    caption_display_ = std::move(display);
}

int uiGraphicPane::ButtonClick(vxControlEvent& e) {
    switch (e.GetControlId()) {
        case kEnlargeButton:
            // The focus moves to the picture before the command runs, since the command may
            // disable this very button, and a disabled button with the focus would leave the
            // keyboard dead.
            if (control_)
                ::SetFocus(control_->Handle());
            // Goes out over the bus with this pane's identity and comes back to OnEnlarge, so the
            // button and other senders share one path.
            if (Bus())
                Bus()->EnlargeGraphic(identity_);
            return 1;
        case kReduceButton:
            if (control_)
                ::SetFocus(control_->Handle());
            if (Bus())
                Bus()->ReduceGraphic(identity_);
            return 1;
        case kCloseButton:
            // Activates the main window before this one closes, so that Windows does not pick some
            // other window to come to the front.
            if (vxTopWindow* main = app_->GetMainWindow(); main && main->Handle())
                ::SetActiveWindow(main->Handle());
            if (Bus())
                Bus()->CloseGraphicWindow(1, identity_);
            return 1;
        default:
            return 1;
    }
}

// Replaces the shown graphic. The old one is released under its old text first, then the new text
// is stored, looked up and, if found, shown fitted to the window.
intptr_t uiGraphicPane::OnLoad(uiCommand& e) {
    if (!Mine(e))
        return uiCommandBus::kPass;
    if (close_ && close_->Handle())
        ::SetFocus(close_->Handle());
    uiGraphicCache* cache = Cache();
    if (!cache || !control_) {
        loaded_ = 0;
        if (control_)
            control_->SetGraphic(nullptr, nullptr);
        return 1;
    }
    WaitCursor wait;
    // The control lets go of the graphic before the cache releases it.
    control_->SetGraphic(nullptr, nullptr);
    if (loaded_) {
        // Must come before text_ is overwritten below, because the old text is the key of the
        // entry to drop.
        cache->Drop(text_);
        loaded_ = 0;
    }
    const char* text = e.TextAt(2);
    const std::size_t length = static_cast<std::size_t>(e.Word(3));
    // A length of 0 means that the text ends with a zero; otherwise exactly that many characters
    // are taken.
    text_ = text ? std::string(text, length ? length : std::strlen(text)) : std::string();
    GraphicDataObject_t* graphic = text_.empty() ? nullptr : cache->GetGraphic(text_);
    if (!graphic) {
        text_.clear();
        ::InvalidateRect(control_->Handle(), nullptr, TRUE);
        return 1;
    }
    // Records that a cache entry is held, so that the next load or the destructor drops it.
    loaded_ = 1;
    graphic->Activate(graphic);
    // Title and caption are copied into strings while the graphic is active, so they remain usable
    // after DeActivate.
    const std::string title = HandleText(graphic->Title(graphic));
    const std::string caption = HandleText(graphic->Caption(graphic));
    graphic->DeActivate(graphic);
    HWND top = ::GetAncestor(hwnd_, GA_ROOT);
    if (top)
        ::SetWindowTextA(top, title.empty() ? Library(app_, kMsgNoTitle).c_str() : title.c_str());
    ShowCaption(caption.empty() ? Library(app_, kMsgNoCaption).c_str() : caption.c_str());
    control_->SetGraphic(graphic, cache->GetHotlink());
    // SetGraphic has already turned fitting on; this call adds the repaint.
    control_->Fit();
    return 1;
}

intptr_t uiGraphicPane::OnCopy(uiCommand& e) {
    if (!Mine(e))
        return uiCommandBus::kPass;
    if (control_)
        control_->CopyToClipboard();
    return 1;
}

intptr_t uiGraphicPane::OnFit(uiCommand& e) {
    if (!Mine(e))
        return uiCommandBus::kPass;
    if (control_)
        control_->Fit();
    return 1;
}

intptr_t uiGraphicPane::OnEnlarge(uiCommand& e) {
    if (!Mine(e))
        return uiCommandBus::kPass;
    if (control_)
        control_->Enlarge();
    return 1;
}

intptr_t uiGraphicPane::OnReduce(uiCommand& e) {
    if (!Mine(e))
        return uiCommandBus::kPass;
    if (control_)
        control_->Reduce();
    return 1;
}

intptr_t uiGraphicPane::OnPrint(uiCommand& e) {
    if (!Mine(e))
        return uiCommandBus::kPass;
    vxPrinter printer = app_->GetPrinter();
    if (!printer.IsValid()) {
        uiMessageBox(app_, nullptr, kMsgWarning, 0, kMsgNoPrinter);
        return 1;
    }
    uiSettings* settings = TheSettings();
    uiGraphicCache* cache = Cache();
    if (!settings || !cache || !control_)
        return 1;
    const prRectangle margins = settings->GetPrintMargins(&printer);
    const long page[4] = {margins.left, margins.top, margins.right, margins.bottom};
    // A paint that arrives during printing then skips Draw and leaves the graphic's scale and
    // region alone. The repaint afterwards makes up for what was skipped.
    control_->SetVisible(0);
    cache->Print(app_, text_, 0, nullptr, 0, page, 0, 0);
    control_->SetVisible(1);
    ::InvalidateRect(control_->Handle(), nullptr, TRUE);
    return 1;
}

intptr_t uiGraphicPane::OnSave(uiCommand& e) {
    if (!Mine(e))
        return uiCommandBus::kPass;
    uiSettings* settings = TheSettings();
    const std::string name = settings ? settings->GetFileName(kPermitDownloadGraphics) : "";
    const std::string drives = settings ? settings->GetDrives(kPermitDownloadGraphics) : "";
    const std::string extension = Library(app_, kMsgExtension).substr(0, 256);
    const std::string filter = FileDialogFilter(Library(app_, kMsgFilter).substr(0, 256));
    uiGraphicSaveDialog dialog(app_, name.c_str(), extension.c_str(), filter.c_str(), drives);
    if (!dialog.Create())
        return 1;
    const std::string chosen = dialog.GetFileName();
    uiGraphicCache* cache = Cache();
    // Stays 1 when there is no cache, which leads to the general failure message below.
    int code = 1;
    {
        // The inner scope ends the wait cursor before a message box can appear.
        WaitCursor wait;
        code = cache ? cache->Save(text_, chosen.c_str()) : 1;
    }
    if (code != 0)
        uiMessageBox(app_, nullptr, kMsgError, 0,
                     code == kSaveCannotCreate ? kMsgCannotCreate : kMsgSaveFailed, chosen.c_str());
    return 1;
}

intptr_t uiGraphicPane::OnPainted(uiCommand& e) {
    if (!Mine(e))
        return uiCommandBus::kPass;
    // The answer to the query is the result of the last visible paint: 0 before the first one or
    // when only the "no graphic" text was drawn.
    return control_ ? control_->IsPainted() : 0;
}

// Word 1 is the flag here and not an identity, so Mine must not be used; the same holds for
// OnCanReduce.
intptr_t uiGraphicPane::OnCanEnlarge(uiCommand& e) {
    if (enlarge_ && enlarge_->Handle())
        ::EnableWindow(enlarge_->Handle(), e.Word(1) ? TRUE : FALSE);
    return 1;
}

intptr_t uiGraphicPane::OnCanReduce(uiCommand& e) {
    if (reduce_ && reduce_->Handle())
        ::EnableWindow(reduce_->Handle(), e.Word(1) ? TRUE : FALSE);
    return 1;
}

// ---- the window ---------------------------------------------------------------------------------

gsGraphicWindow::gsGraphicWindow(vxApp* app, uptr identity)
    : uiTopWindow(app, nullptr, 1), identity_(identity) {
    // Both control classes are set up before WinInit builds the pane, because a dialog template
    // can only create controls whose window classes exist.
    gsGraphicControl::RegisterWindowClass(app);
    tdWinDisplayControl::Initialise();
    icon_ = LoadViewerIcon(kViewerIcon);
    PlaceAsViewer();
}

// Pairs with the notice of 1 that WinInit sends once the window is complete.
gsGraphicWindow::~gsGraphicWindow() {
    if (Bus())
        Bus()->NotifyGraphicWindowOpen(0);
}

void gsGraphicWindow::GetWindowClass(WNDCLASSA& wc) {
    uiTopWindow::GetWindowClass(wc);
    // Without an icon of its own the window keeps the one set by the base class.
    if (icon_)
        wc.hIcon = icon_;
}

int gsGraphicWindow::WinInit(vxEvent& e) {
    uiTopWindow::WinInit(e);
    SetCaption(Library(app_, kMsgCaption).c_str());
    // ChangeMenuA hands back the menu it replaces, which is deleted here; the accelerators below
    // are handled alike.
    delete ChangeMenuA(new vxMenu(app_, kViewerMenu));
    RebuildFieldHelpMenu(0);
    delete ChangeAccelerators(new vxAccelerators(app_, kViewerAccelerators));
    screen_window_ = new uiScreenWindow(app_, this);
    screen_window_->Create();
    screen_ = screen_window_;
    // The pane is created inside the screen window, so that must exist first; the layout needs
    // both, and showing comes last so that the window appears already arranged.
    pane_ = new uiGraphicPane(app_, screen_window_, identity_);
    pane_->Create();
    screen_window_->Layout();
    screen_window_->Activate(1);
    ::ShowWindow(screen_window_->Handle(), SW_SHOW);
    if (Bus())
        Bus()->NotifyGraphicWindowOpen(1);
    return 0;
}

// Does not destroy the window itself but sends the same close command as the pane's Close button,
// so both ways of closing take one path.
int gsGraphicWindow::WinClose(vxEvent&) {
    if (vxTopWindow* main = app_->GetMainWindow(); main && main->Handle())
        ::SetActiveWindow(main->Handle());
    if (Bus())
        Bus()->CloseGraphicWindow(1, identity_);
    return 1;
}
