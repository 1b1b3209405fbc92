// Devices: where a display measures and draws. The display's buffer, layout
// and logic speak only to this interface; the window, printer and GDI
// devices live in the Win32 files, the character devices (file, memory
// text) and the fixed-metric memory device are portable.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "outside/text/tdbuffer.h"
#include "outside/text/tdfont.h"
#include "outside/text/tdtypes.h"
#include "prim/prgeom.h"

// windows.h makes DrawText a macro (DrawTextA): the devices' member keeps its
// own name whichever of the two headers a file includes first.
#undef DrawText

// A mouse cursor shape; devices that show cursors subclass it.
class tdCursor {
  public:
    virtual ~tdCursor() = default;
};

struct tdMetrics {
    int height = 0;  // line height
    int ascent = 0;
    int avgWidth = 0;
};

class tdDevice {
  public:
    tdDevice() = default;
    tdDevice(const tdDevice&) = delete;
    tdDevice& operator=(const tdDevice&) = delete;
    virtual ~tdDevice() = default;

    // Drawing and measuring happen between Activate and DeActivate (a window
    // device holds its device context meanwhile); the calls nest.
    void Activate() {
        if (active_++ == 0)
            Open();
    }
    void DeActivate() {
        if (active_ > 0 && --active_ == 0)
            Close();
    }
    int IsActive() const { return active_ > 0; }

    // The area the display draws in, in device units.
    virtual prRectangle GetArea() = 0;
    // Paged devices output page by page (NextPage/DrawPage); the others scroll.
    virtual int IsPaged() { return 0; }
    // Character devices measure in character cells and keep no pictures.
    virtual int IsCharacterDevice() { return 0; }
    // The last failure of the device: 0 none; the printer's are negative.
    virtual int GetErrorCode() { return 0; }

    virtual tdMetrics GetMetrics(const tdFont& font) = 0;
    virtual int GetTextWidth(const tdFont& font, const char* text, unsigned length,
                             int charSet) = 0;
    // Text with its top-left corner at (x, y), on the background colour.
    virtual void DrawText(const tdFont& font, tdColour fg, tdColour bg, int x, int y,
                          const char* text, unsigned length, int charSet) = 0;
    virtual void FillRect(const prRectangle& r, tdColour colour) = 0;
    virtual void InvertRect(const prRectangle& r) = 0;
    // A horizontal line; dotted when asked.
    virtual void DrawHLine(int x1, int x2, int y, tdColour colour, int dotted) = 0;
    virtual void DrawBitmap(const tdBitmap& bitmap, int x, int y, tdColour bg) = 0;

    // Pages of paged devices; a negative answer is a device error.
    virtual int StartPage() { return 0; }
    virtual int EndPage() { return 0; }

    // ---- window services (nothing on the others) ----------------------------
    virtual void Invalidate(const prRectangle* area) {}
    virtual void Update() {}
    // Moves the pixels of the area by dy (down when positive) and invalidates
    // what was uncovered.
    virtual void Scroll(int dy, const prRectangle& area) { Invalidate(&area); }
    virtual void SetVertScrollBar(long pos, long min, long max, long page) {}
    virtual void SetHorzScrollBar(long pos, long min, long max, long page) {}
    virtual void ShowCaret(int x, int y, int height) {}
    virtual void HideCaret() {}
    virtual void SetCursor(tdCursor* cursor) {}
    virtual void CaptureMouse(int on) {}
    virtual int HasFocus() { return 0; }
    virtual void CopyToClipboard(const std::string& text) {}
    // The selection appeared (1) or went away (0).
    virtual void SelectionChanged(int has) {}

  protected:
    virtual void Open() {}
    virtual void Close() {}

  private:
    int active_ = 0;
};

// Keeps a device active for a scope.
class tdActivateDevice {
  public:
    explicit tdActivateDevice(tdDevice& d) : device_(d) { device_.Activate(); }
    ~tdActivateDevice() { device_.DeActivate(); }
    tdActivateDevice(const tdActivateDevice&) = delete;
    tdActivateDevice& operator=(const tdActivateDevice&) = delete;

  private:
    tdDevice& device_;
};

// A device with fixed metrics for tests and measuring: every character is
// charWidth wide (bold ones too), lines are lineHeight high; a graphic's
// size is its own. It records what is drawn and keeps the window services'
// last values, so display logic can be checked without a window.
class tdMemoryDevice : public tdDevice {
  public:
    tdMemoryDevice(int width, int height, int charWidth = 8, int lineHeight = 16);

    prRectangle GetArea() override { return area_; }
    int IsPaged() override { return paged_; }
    void SetPaged(int on) { paged_ = on; }
    void SetSize(int width, int height) { area_ = prRectangle(0, 0, width, height); }

    tdMetrics GetMetrics(const tdFont& font) override;
    int GetTextWidth(const tdFont& font, const char* text, unsigned length, int charSet) override;
    void DrawText(const tdFont& font, tdColour fg, tdColour bg, int x, int y, const char* text,
                  unsigned length, int charSet) override;
    void FillRect(const prRectangle& r, tdColour colour) override;
    void InvertRect(const prRectangle& r) override;
    void DrawHLine(int x1, int x2, int y, tdColour colour, int dotted) override;
    void DrawBitmap(const tdBitmap& bitmap, int x, int y, tdColour bg) override;
    int StartPage() override;
    int EndPage() override;

    void Invalidate(const prRectangle* area) override;
    void SetVertScrollBar(long pos, long min, long max, long page) override;
    void SetHorzScrollBar(long pos, long min, long max, long page) override;
    void ShowCaret(int x, int y, int height) override;
    void HideCaret() override { caret_visible = 0; }
    void SetCursor(tdCursor* cursor) override { cursor_ = cursor; }
    void CaptureMouse(int on) override { captured = on; }
    int HasFocus() override { return focus; }
    void CopyToClipboard(const std::string& text) override { clipboard = text; }
    void SelectionChanged(int has) override { selection_notices.push_back(has); }

    // What was drawn, one line per operation: "T x y text", "F l t r b",
    // "I l t r b", "H x1 x2 y dotted", "B w h x y", "P+" / "P-" (pages).
    std::vector<std::string> log;
    // The text drawn, by its y position, for checking layout.
    std::vector<std::pair<int, std::string>> TextAt(int y) const;
    void ClearLog() { log.clear(); }

    long vpos = 0, vmin = 0, vmax = 0, vpage = 0;
    long hpos = 0, hmin = 0, hmax = 0, hpage = 0;
    int caret_x = 0, caret_y = 0, caret_h = 0, caret_visible = 0;
    tdCursor* cursor_ = nullptr;
    int captured = 0;
    int focus = 1;
    int invalidations = 0;
    int pages = 0;
    std::string clipboard;
    std::vector<int> selection_notices;

  private:
    prRectangle area_;
    int char_width_;
    int line_height_;
    int paged_ = 0;
};

// Character devices: one unit is one character cell and a line is one unit
// high. A page is a grid of lines written out when it ends.
class tdCharDevice : public tdDevice {
  public:
    // width: characters per line (0x7FFFFFFF: no limit).
    explicit tdCharDevice(long width, int pageLines = 64);

    prRectangle GetArea() override;
    int IsPaged() override { return 1; }
    int IsCharacterDevice() override { return 1; }
    tdMetrics GetMetrics(const tdFont& font) override { return {1, 1, 1}; }
    int GetTextWidth(const tdFont& font, const char* text, unsigned length, int charSet) override {
        return (int)length;
    }
    void DrawText(const tdFont& font, tdColour fg, tdColour bg, int x, int y, const char* text,
                  unsigned length, int charSet) override;
    void FillRect(const prRectangle& r, tdColour colour) override {}
    void InvertRect(const prRectangle& r) override {}
    void DrawHLine(int x1, int x2, int y, tdColour colour, int dotted) override {}
    void DrawBitmap(const tdBitmap& bitmap, int x, int y, tdColour bg) override {}
    int StartPage() override;
    int EndPage() override;

    // Text written straight to the output, not laid out (a search statement
    // built from a selection); the font plays no part.
    void Write(const char* text, unsigned length, const tdFont* font = nullptr,
               int charSet = cTD_CHARSET_ISO8859_1);
    // A form feed on its own line: the page break of a character device.
    void WriteFormFeed();

  protected:
    // Where finished text goes; answers 0 on failure.
    virtual int Emit(const std::string& text) = 0;
    // The character set text is written in.
    int target_set_ = cTD_CHARSET_ISO8859_1;
    const char* line_end_ = "\n";

  private:
    long width_;
    int page_lines_;
    std::vector<std::string> rows_;
};

// Text kept in memory.
class tdASCIIDevice : public tdCharDevice {
  public:
    explicit tdASCIIDevice(long width = 0x7FFFFFFF, int charSet = cTD_CHARSET_ISO8859_1);
    const std::string& GetText() const { return text_; }
    void Clear() { text_.clear(); }

  protected:
    int Emit(const std::string& text) override;

  private:
    std::string text_;
};

// Plain text written to a file: opened to append or replace, lines cut at a
// width (0x7FFFFFFF: none), written in the Windows character set (ISO 8859-1)
// when ansi is set, else in code page 437. A file that cannot be opened is
// core error 63744, a failed write 63745 (both with the file name), raised
// to the newest error trap when one is installed, else left pending while
// the device stops writing.
class tdFileDevice : public tdCharDevice {
  public:
    static constexpr unsigned cERROR_OPEN = 63744;
    static constexpr unsigned cERROR_WRITE = 63745;

    tdFileDevice(const char* fileName, int append, long width, int unused, int ansi);
    ~tdFileDevice() override;
    int IsOpen() const { return file_ != nullptr; }
    // Closes the file: 1 when everything written is in it; 0 after an
    // error, or when the close itself failed (then cERROR_WRITE is left
    // pending, never raised to a trap). Later writes fail as on a file that
    // did not open.
    int CloseFile();
    int GetErrorCode() override { return (int)error_; }
    int StartPage() override;
    int EndPage() override;

  protected:
    int Emit(const std::string& text) override;

  private:
    void Fail(unsigned code);
    std::string name_;
    std::FILE* file_ = nullptr;
    unsigned error_ = 0;
    // The end of the last page written whole (-1: unknown). A page that
    // fails is cut back to it, with the form feed written ahead of it, so
    // that the page can go whole to another file.
    long long boundary_ = -1;
    int in_page_ = 0;
};
