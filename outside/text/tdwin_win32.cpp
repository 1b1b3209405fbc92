// GDI fonts, bitmaps and the window and printer devices.
#include <cstring>

#include "outside/text/tdcharset.h"
#include "outside/text/tdwin.h"

namespace {

// Read by MakeLogFont for the character set and by Converted for the target code page, so that a
// font's glyphs and the bytes drawn with it stay in one set.
int g_oem_fonts = 0;

// A null context or an answer of 0 counts as 96, so a font height is never scaled by zero.
int DpiOf(HDC dc) {
    int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : 96;
}

}  // namespace

// ---- fonts -------------------------------------------------------------------

tdWinFont::tdWinFont(const char* text) {
    desc_.ParseText(text);
}

// Each step needs the one before, so a missing resource ends with data null and desc_ as the base
// class left it. Nothing is freed: resource memory belongs to the loaded module.
tdWinFont::tdWinFont(HINSTANCE module, int id, int type) {
    HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (data)
        desc_.ParseResource(static_cast<const unsigned char*>(data),
                            ::SizeofResource(module, found));
}

tdWinFont& tdWinFont::operator=(const tdWinFont& o) {
    if (this != &o) {
        // The handle was made for the old description. The new one is not copied from o, since
        // each object deletes its own; the next GetHandle makes it.
        Drop();
        desc_ = o.desc_;
    }
    return *this;
}

tdWinFont::~tdWinFont() {
    Drop();
}

// Const because GetHandle calls it on a const font; only the mutable cache changes.
void tdWinFont::Drop() const {
    if (handle_)
        ::DeleteObject(handle_);
    handle_ = nullptr;
}

LOGFONTA tdWinFont::MakeLogFont(const tdFontDesc& d, int dpi) {
    LOGFONTA lf{};
    // A negative lfHeight asks for the character height without internal leading, as point sizes
    // are meant. 12 points give -16 at 96 dpi and -100 at 600 dpi; height 0 counts as 10 points.
    lf.lfHeight = -::MulDiv(d.height ? d.height : 10, dpi, 72);
    lf.lfWidth = d.width;
    lf.lfEscapement = d.escapement;
    lf.lfOrientation = d.orientation;
    lf.lfWeight = d.weight;
    lf.lfItalic = d.italic;
    lf.lfUnderline = d.underline;
    lf.lfStrikeOut = d.strikeOut;
    lf.lfCharSet = d.charSet;
    // Only the plain Windows set is exchanged; a symbol font or another explicit set keeps its
    // own.
    if (g_oem_fonts && d.charSet == ANSI_CHARSET)
        lf.lfCharSet = OEM_CHARSET;
    lf.lfOutPrecision = d.outPrecision;
    lf.lfClipPrecision = d.clipPrecision;
    lf.lfQuality = d.quality;
    lf.lfPitchAndFamily = d.pitchAndFamily;
    // Copies 31 of the 32 bytes; the last stays 0 from lf{}, so a name that fills the field is
    // still terminated.
    std::memcpy(lf.lfFaceName, d.face, sizeof lf.lfFaceName - 1);
    return lf;
}

HFONT tdWinFont::GetHandle(HDC dc) const {
    int dpi = DpiOf(dc);
    // The cache holds one resolution: a call for a 600 dpi printer after a 96 dpi window remakes
    // the font, and the handle returned earlier is then no longer valid.
    if (handle_ && dpi == dpi_)
        return handle_;
    Drop();
    LOGFONTA lf = MakeLogFont(desc_, dpi);
    handle_ = ::CreateFontIndirectA(&lf);
    dpi_ = dpi;
    // The stock font is not kept in handle_, so Drop never deletes it and the next call tries to
    // create the font again.
    return handle_ ? handle_ : static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
}

void tdWinFont::SetOEMFonts(int on) {
    g_oem_fonts = on;
}
int tdWinFont::GetOEMFonts() {
    return g_oem_fonts;
}

// ---- bitmaps -----------------------------------------------------------------

tdWinBitmap::tdWinBitmap(HBITMAP bitmap) : bitmap_(bitmap) {
    Measure();
}

tdWinBitmap::tdWinBitmap(HINSTANCE module, int id)
    : bitmap_(::LoadBitmapA(module, MAKEINTRESOURCEA(id))) {
    Measure();
}

// Copies the part through two memory contexts. The source stays the caller's and must not be
// selected elsewhere meanwhile, since GDI allows a bitmap in one context at a time.
tdWinBitmap::tdWinBitmap(HBITMAP from, int x, int y, int w, int h) {
    HDC screen = ::GetDC(nullptr);
    HDC src = ::CreateCompatibleDC(screen);
    HDC dst = ::CreateCompatibleDC(screen);
    // Compatible with the screen, not with dst: a new memory context holds a monochrome bitmap,
    // and one compatible with that would lose the colours.
    bitmap_ = ::CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ a = ::SelectObject(src, from);
    HGDIOBJ b = ::SelectObject(dst, bitmap_);
    ::BitBlt(dst, 0, 0, w, h, src, x, y, SRCCOPY);
    ::SelectObject(src, a);
    ::SelectObject(dst, b);
    ::DeleteDC(src);
    ::DeleteDC(dst);
    ::ReleaseDC(nullptr, screen);
    Measure();
}

tdWinBitmap::~tdWinBitmap() {
    if (bitmap_)
        ::DeleteObject(bitmap_);
}

// Without a bitmap, or when GDI cannot describe it, size_ keeps its default.
void tdWinBitmap::Measure() {
    BITMAP bm{};
    if (bitmap_ && ::GetObjectA(bitmap_, sizeof bm, &bm))
        size_ = prDimension(bm.bmWidth, bm.bmHeight);
}

// ---- GDI device ----------------------------------------------------------------

tdGDIDevice::~tdGDIDevice() {
    DropFonts();
}

void tdGDIDevice::DropFonts() {
    for (auto& [key, font] : fonts_)
        ::DeleteObject(font);
    fonts_.clear();
}

// Fonts are cached by the text form of their description, so equal descriptions share one HFONT
// whichever tdFont carries them. The cache serves one resolution and is emptied when that changes.
void tdGDIDevice::UseFont(const tdFont& font) {
    if (!dc_)
        return;
    int dpi = DpiOf(dc_);
    if (dpi != dpi_) {
        DropFonts();
        dpi_ = dpi;
    }
    char key[96];
    font.GetDesc().FormatText(key, sizeof key);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        LOGFONTA lf = tdWinFont::MakeLogFont(font.GetDesc(), dpi);
        HFONT made = ::CreateFontIndirectA(&lf);
        it = fonts_.emplace(key, made ? made : static_cast<HFONT>(::GetStockObject(SYSTEM_FONT)))
                 .first;
    }
    ::SelectObject(dc_, it->second);
}

// GetTextWidth and DrawText both convert here, so the text measured is the text drawn. A tab or
// \x01 becomes one space and does not reach GDI as a control character.
std::string tdGDIDevice::Converted(const char* text, unsigned length, int charSet) const {
    int target = tdWinFont::GetOEMFonts() ? cTD_CHARSET_PC437 : cTD_CHARSET_ISO8859_1;
    std::string s = tdTranslator(charSet, target).Convert(text, length);
    for (char& c : s)
        if (c == '\t' || c == '\x01')
            c = ' ';
    return s;
}

tdMetrics tdGDIDevice::GetMetrics(const tdFont& font) {
    TEXTMETRICA tm{};
    UseFont(font);
    // Fixed figures (line height 16, ascent 12, average width 8) keep layout away from zero sizes
    // when there is no context.
    if (!dc_ || !::GetTextMetricsA(dc_, &tm))
        return {16, 12, 8};
    return {(int)tm.tmHeight + (int)tm.tmExternalLeading, (int)tm.tmAscent, (int)tm.tmAveCharWidth};
}

int tdGDIDevice::GetTextWidth(const tdFont& font, const char* text, unsigned length, int charSet) {
    if (!dc_ || length == 0)
        return 0;
    UseFont(font);
    std::string s = Converted(text, length, charSet);
    SIZE size{};
    ::GetTextExtentPoint32A(dc_, s.data(), (int)s.size(), &size);
    return size.cx;
}

void tdGDIDevice::DrawText(const tdFont& font, tdColour fg, tdColour bg, int x, int y,
                           const char* text, unsigned length, int charSet) {
    if (!dc_ || length == 0)
        return;
    UseFont(font);
    std::string s = Converted(text, length, charSet);
    ::SetTextColor(dc_, fg.rgb & 0xFFFFFFu);
    // Without a background the glyphs go onto what is there: a printed page
    // keeps its paper; an opaque cell would be a filled block behind them.
    if (bg.IsNone()) {
        ::SetBkMode(dc_, TRANSPARENT);
    } else {
        ::SetBkColor(dc_, bg.rgb);
        ::SetBkMode(dc_, OPAQUE);
    }
    ::TextOutA(dc_, x, y, s.data(), (int)s.size());
}

void tdGDIDevice::FillRect(const prRectangle& r, tdColour colour) {
    if (!dc_ || r.IsEmpty() || colour.IsNone())
        return;
    // GDI leaves out the right and bottom edges: left 0 and right 10 fill columns 0 to 9.
    RECT rc{r.left, r.top, r.right, r.bottom};
    HBRUSH brush = ::CreateSolidBrush(colour.rgb);
    ::FillRect(dc_, &rc, brush);
    ::DeleteObject(brush);
}

// Inverting the same rectangle again restores it.
void tdGDIDevice::InvertRect(const prRectangle& r) {
    if (!dc_ || r.IsEmpty())
        return;
    RECT rc{r.left, r.top, r.right, r.bottom};
    ::InvertRect(dc_, &rc);
}

// LineTo leaves out its end point, so x1 = 0 and x2 = 10 cover columns 0 to 9. The pen is 1 wide
// because PS_DOT works only at that width.
void tdGDIDevice::DrawHLine(int x1, int x2, int y, tdColour colour, int dotted) {
    if (!dc_ || colour.IsNone())
        return;
    HPEN pen = ::CreatePen(dotted ? PS_DOT : PS_SOLID, 1, colour.rgb);
    HGDIOBJ old = ::SelectObject(dc_, pen);
    ::MoveToEx(dc_, x1, y, nullptr);
    ::LineTo(dc_, x2, y);
    ::SelectObject(dc_, old);
    ::DeleteObject(pen);
}

void tdGDIDevice::DrawBitmap(const tdBitmap& bitmap, int x, int y, tdColour bg) {
    // Only a tdWinBitmap carries an HBITMAP; another kind, or one that failed to load, draws
    // nothing.
    auto* win = dynamic_cast<const tdWinBitmap*>(&bitmap);
    if (!dc_ || !win || !win->Handle())
        return;
    HDC mem = ::CreateCompatibleDC(dc_);
    HGDIOBJ old = ::SelectObject(mem, win->Handle());
    prDimension s = bitmap.GetSize();
    ::BitBlt(dc_, x, y, s.width, s.height, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
}

// ---- window device ----------------------------------------------------------------

tdWinDevice::tdWinDevice(HWND window) : hwnd_(window) {}

tdWinDevice::~tdWinDevice() {
    if (own_dc_)
        ::ReleaseDC(hwnd_, own_dc_);
    // The caret is shared by the thread's windows, so without the focus it may already be another
    // window's.
    if (caret_made_ && ::GetFocus() == hwnd_)
        ::DestroyCaret();
}

void tdWinDevice::Open() {
    // A paint's context is borrowed: own_dc_ is not set on this path, so Close does not release
    // it.
    if (paint_dc_) {
        dc_ = paint_dc_;
        return;
    }
    own_dc_ = ::GetDC(hwnd_);
    dc_ = own_dc_;
}

void tdWinDevice::Close() {
    if (own_dc_)
        ::ReleaseDC(hwnd_, own_dc_);
    own_dc_ = nullptr;
    dc_ = nullptr;
}

prRectangle tdWinDevice::GetArea() {
    RECT rc{};
    ::GetClientRect(hwnd_, &rc);
    return prRectangle(rc.left, rc.top, rc.right, rc.bottom);
}

// FALSE leaves the background unerased, so the redraw has to cover the whole area itself.
void tdWinDevice::Invalidate(const prRectangle* area) {
    if (!area) {
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        return;
    }
    RECT rc{area->left, area->top, area->right, area->bottom};
    ::InvalidateRect(hwnd_, &rc, FALSE);
}

// UpdateWindow sends WM_PAINT directly if anything is invalid, so the paint handler runs before
// this returns.
void tdWinDevice::Update() {
    ::UpdateWindow(hwnd_);
}

// The area is both what moves and the clip, so pixels outside it stay put. With dy = -16 the text
// moves up and the bottom 16 rows are invalidated for the next paint.
void tdWinDevice::Scroll(int dy, const prRectangle& area) {
    RECT rc{area.left, area.top, area.right, area.bottom};
    ::ScrollWindowEx(hwnd_, 0, dy, &rc, &rc, nullptr, nullptr, SW_INVALIDATE);
}

// Windows stops the thumb at nMax - nPage + 1, so page - 1 is added to make max the last position:
// max 100 and page 20 give nMax 119, and 119 - 20 + 1 = 100.
void tdWinDevice::SetVertScrollBar(long pos, long min, long max, long page) {
    SCROLLINFO si{sizeof si,
                  SIF_ALL | SIF_DISABLENOSCROLL,
                  (int)min,
                  (int)(max + page - 1),
                  (UINT)(page > 0 ? page : 1),
                  (int)pos,
                  0};
    // Nothing to scroll: SIF_DISABLENOSCROLL then greys the bar instead of hiding it, and the
    // client area keeps its size.
    if (max <= min)
        si.nMax = min;
    ::SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
}

void tdWinDevice::SetHorzScrollBar(long pos, long min, long max, long page) {
    SCROLLINFO si{sizeof si,
                  SIF_ALL | SIF_DISABLENOSCROLL,
                  (int)min,
                  (int)(max + page - 1),
                  (UINT)(page > 0 ? page : 1),
                  (int)pos,
                  0};
    if (max <= min)
        si.nMax = min;
    ::SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
}

// Only a loss is acted on; after a gain the next ShowCaret makes the caret, once its place and
// height are known.
void tdWinDevice::FocusChanged(int gained) {
    if (!gained && caret_made_) {
        ::DestroyCaret();
        caret_made_ = 0;
        caret_shown_ = 0;
    }
}

void tdWinDevice::ShowCaret(int x, int y, int height) {
    if (::GetFocus() != hwnd_)
        return;
    // A caret's height is fixed at creation, so another height needs a new caret, which starts
    // hidden.
    if (!caret_made_ || caret_height_ != height) {
        if (caret_made_)
            ::DestroyCaret();
        ::CreateCaret(hwnd_, nullptr, 1, height);
        caret_made_ = 1;
        caret_height_ = height;
        caret_shown_ = 0;
    }
    ::SetCaretPos(x, y);
    // Windows counts hides and wants as many shows; caret_shown_ keeps the two calls paired.
    if (!caret_shown_)
        ::ShowCaret(hwnd_);
    caret_shown_ = 1;
}

void tdWinDevice::HideCaret() {
    if (caret_made_ && caret_shown_)
        ::HideCaret(hwnd_);
    caret_shown_ = 0;
}

void tdWinDevice::SetCursor(tdCursor* cursor) {
    auto* c = dynamic_cast<tdWinCursor*>(cursor);
    ::SetCursor(c ? c->Handle() : ::LoadCursorA(nullptr, IDC_IBEAM));
}

// Releases only this window's own capture, never one another window has taken since.
void tdWinDevice::CaptureMouse(int on) {
    if (on)
        ::SetCapture(hwnd_);
    else if (::GetCapture() == hwnd_)
        ::ReleaseCapture();
}

int tdWinDevice::HasFocus() {
    return ::GetFocus() == hwnd_;
}

void tdWinDevice::CopyToClipboard(const std::string& text) {
    std::string crlf;
    // CF_TEXT lines end in CR LF: "a\nb" becomes 4 characters, and 5 bytes with the closing NUL.
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    std::string ansi = tdTranslator(cTD_CHARSET_ISO8859_1, cTD_CHARSET_ISO8859_1).Convert(crlf);
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, ansi.size() + 1);
    if (!mem)
        return;
    char* p = static_cast<char*>(::GlobalLock(mem));
    std::memcpy(p, ansi.c_str(), ansi.size() + 1);
    ::GlobalUnlock(mem);
    if (!::OpenClipboard(hwnd_)) {
        ::GlobalFree(mem);
        return;
    }
    ::EmptyClipboard();
    // Once this succeeds the system owns the memory and it must not be freed; until then every
    // failure has to free it.
    if (!::SetClipboardData(CF_TEXT, mem))
        ::GlobalFree(mem);
    ::CloseClipboard();
}

// The message does not carry has; the parent can ask the control. It is sent, not posted, so the
// parent's handler finishes before this returns.
void tdWinDevice::SelectionChanged(int has) {
    HWND parent = ::GetParent(hwnd_);
    if (!parent)
        return;
    int id = ::GetDlgCtrlID(hwnd_);
    ::SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(cNOTIFY_SELECTION, id),
                   reinterpret_cast<LPARAM>(hwnd_));
    (void)has;
}

// ---- printer device -------------------------------------------------------------

tdPrintDevice::tdPrintDevice(HDC printer, const prRectangle* page) : printer_(printer) {
    if (page)
        area_ = *page;
    else if (printer)
        area_ =
            prRectangle(0, 0, ::GetDeviceCaps(printer, HORZRES), ::GetDeviceCaps(printer, VERTRES));
}

tdPrintDevice::~tdPrintDevice() {
    if (in_doc_)
        AbortDoc();
}

// Keeps the first failure: after -4 from a page, a later -1 leaves error_ at -4. An answer of 0 is
// recorded as -1.
int tdPrintDevice::Check(int answer) {
    if (answer <= 0 && !error_)
        error_ = answer < 0 ? answer : -1;
    return answer;
}

int tdPrintDevice::StartDocA(const char* name) {
    DOCINFOA di{sizeof di, name, nullptr, nullptr, 0};
    int r = printer_ ? ::StartDocA(printer_, &di) : -1;
    if (r > 0)
        in_doc_ = 1;
    // Success answers GDI's job number, failure the first error recorded, which may stem from an
    // earlier call.
    return Check(r) > 0 ? r : error_;
}

int tdPrintDevice::EndDoc() {
    if (!in_doc_)
        return error_ ? error_ : -1;
    // Cleared before the call, so the destructor does not abort a job whose EndDoc failed.
    in_doc_ = 0;
    int r = ::EndDoc(printer_);
    return Check(r) > 0 ? r : error_;
}

// Bypasses Check, so error_ keeps the cause of the abort.
int tdPrintDevice::AbortDoc() {
    if (!in_doc_)
        return 0;
    in_doc_ = 0;
    return ::AbortDoc(printer_);
}

int tdPrintDevice::SetAbortProc(ABORTPROC proc) {
    int r = printer_ ? ::SetAbortProc(printer_, proc) : -1;
    return Check(r) > 0 ? r : error_;
}

// Success is 0 here and in EndPage, unlike the positive answers of StartDocA and EndDoc.
int tdPrintDevice::StartPage() {
    int r = ::StartPage(printer_);
    return Check(r) > 0 ? 0 : error_;
}

int tdPrintDevice::EndPage() {
    int r = ::EndPage(printer_);
    return Check(r) > 0 ? 0 : error_;
}
