// The Windows side of the text display library: fonts as GDI fonts, the GDI
// devices (a window's client area, a printer), bitmaps, cursors.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "outside/text/tddevice.h"

// windows.h makes DrawText a macro (DrawTextA): the devices' member keeps its
// own name whichever of windows.h and tddevice.h a file includes first.
#undef DrawText

class tdWinFont : public tdFont {
  public:
    // From the one-line text form of settings files.
    explicit tdWinFont(const char* text);
    // From a font resource (type 257) of a module; a missing one leaves the
    // system's default description.
    tdWinFont(HINSTANCE module, int id, int type = 257);
    explicit tdWinFont(const tdFontDesc& desc) : tdFont(desc) {}
    tdWinFont(const tdWinFont& o) : tdFont(o) {}
    tdWinFont& operator=(const tdWinFont& o);
    ~tdWinFont() override;
    tdFont* Clone() const override { return new tdWinFont(*this); }

    // The font for a device context (its height from the context's
    // resolution); the font keeps and deletes it.
    HFONT GetHandle(HDC dc) const;
    // On: fonts made from now on use the OEM character set and draw code
    // page 437 text as it stands; off (the default): the Windows set.
    static void SetOEMFonts(int on);
    static int GetOEMFonts();
    // A LOGFONT of a description for a resolution.
    static LOGFONTA MakeLogFont(const tdFontDesc& desc, int dpi);

  private:
    void Drop() const;
    mutable HFONT handle_ = nullptr;
    mutable int dpi_ = 0;
};

class tdWinBitmap : public tdBitmap {
  public:
    // Takes over the bitmap.
    explicit tdWinBitmap(HBITMAP bitmap);
    // A bitmap resource of a module.
    tdWinBitmap(HINSTANCE module, int id);
    // A w x h part of a bitmap at (x, y) (marker icons cut from one strip).
    tdWinBitmap(HBITMAP from, int x, int y, int w, int h);
    ~tdWinBitmap() override;
    tdWinBitmap(const tdWinBitmap&) = delete;
    tdWinBitmap& operator=(const tdWinBitmap&) = delete;
    HBITMAP Handle() const { return bitmap_; }

  private:
    void Measure();
    HBITMAP bitmap_ = nullptr;
};

class tdWinCursor : public tdCursor {
  public:
    // A system cursor (IDC_...).
    explicit tdWinCursor(LPCSTR systemId) : cursor_(::LoadCursorA(nullptr, systemId)) {}
    tdWinCursor(HINSTANCE module, int id) : cursor_(::LoadCursorA(module, MAKEINTRESOURCEA(id))) {}
    HCURSOR Handle() const { return cursor_; }

  private:
    HCURSOR cursor_;
};

// Measuring and drawing on a device context.
class tdGDIDevice : public tdDevice {
  public:
    ~tdGDIDevice() override;
    tdMetrics GetMetrics(const tdFont& font) override;
    int GetTextWidth(const tdFont& font, const char* text, unsigned length, int charSet) override;
    void DrawText(const tdFont& font, tdColour fg, tdColour bg, int x, int y, const char* text,
                  unsigned length, int charSet) override;
    void FillRect(const prRectangle& r, tdColour colour) override;
    void InvertRect(const prRectangle& r) override;
    void DrawHLine(int x1, int x2, int y, tdColour colour, int dotted) override;
    void DrawBitmap(const tdBitmap& bitmap, int x, int y, tdColour bg) override;
    HDC GetDC() const { return dc_; }

  protected:
    // Selects the font into the context (made once per description).
    void UseFont(const tdFont& font);
    std::string Converted(const char* text, unsigned length, int charSet) const;
    void DropFonts();
    HDC dc_ = nullptr;

  private:
    std::map<std::string, HFONT> fonts_;
    int dpi_ = 0;
};

// The client area of a window. The display control makes one for its
// window; a paint gives it the paint's context (SetPaintDC).
class tdWinDevice : public tdGDIDevice {
  public:
    // The notification a window device sends its parent when the selection
    // appears or goes: WM_PARENTNOTIFY with this code in the low word of
    // wParam, the control id in the high word and the window in lParam.
    static constexpr unsigned cNOTIFY_SELECTION = 0x300;

    explicit tdWinDevice(HWND window);
    ~tdWinDevice() override;
    HWND Handle() const { return hwnd_; }
    // A paint's context, used instead of the window's own while set.
    void SetPaintDC(HDC dc) { paint_dc_ = dc; }

    prRectangle GetArea() override;
    void Invalidate(const prRectangle* area) override;
    void Update() override;
    void Scroll(int dy, const prRectangle& area) override;
    void SetVertScrollBar(long pos, long min, long max, long page) override;
    void SetHorzScrollBar(long pos, long min, long max, long page) override;
    void ShowCaret(int x, int y, int height) override;
    void HideCaret() override;
    void SetCursor(tdCursor* cursor) override;
    void CaptureMouse(int on) override;
    int HasFocus() override;
    void CopyToClipboard(const std::string& text) override;
    void SelectionChanged(int has) override;
    // The caret exists only while the window has the focus.
    void FocusChanged(int gained);

  protected:
    void Open() override;
    void Close() override;

  private:
    HWND hwnd_;
    HDC paint_dc_ = nullptr;
    HDC own_dc_ = nullptr;
    int caret_made_ = 0;
    int caret_height_ = 0;
    int caret_shown_ = 0;
};

// A printer's device context, page by page. Error codes are the spooler's:
// -1 general failure, -4 out of disk space, -5 out of memory (and -2 when
// the abort procedure stopped the job).
class tdPrintDevice : public tdGDIDevice {
  public:
    // The printer's context (not owned) and the page area in device units
    // (null: the printable area).
    explicit tdPrintDevice(HDC printer, const prRectangle* page = nullptr);
    ~tdPrintDevice() override;

    prRectangle GetArea() override { return area_; }
    int IsPaged() override { return 1; }
    int GetErrorCode() override { return error_; }
    int StartPage() override;
    int EndPage() override;

    int StartDocA(const char* name);
    int EndDoc();
    int AbortDoc();
    int SetAbortProc(ABORTPROC proc);

  protected:
    void Open() override { dc_ = printer_; }
    void Close() override {}

  private:
    int Check(int answer);
    HDC printer_;
    prRectangle area_;
    int error_ = 0;
    int in_doc_ = 0;
};
