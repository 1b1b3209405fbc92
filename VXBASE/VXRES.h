// Owning wrappers of Windows resources loaded by number from the language
// library (icons from the program itself), fonts with their height in
// points, and the shared brush cache. A resource missing from the language
// library is a fatal end of the core with the code of its kind:
#pragma once

#include <windows.h>

#include "VXBASE/VXARRAY.h"
#include "prim/pralloc.h"
#include "resources/vxbase_res.h"

class vxApp;

// The code of each kind is the number of its text in the language library,
// named once in resources/vxbase_res.h.
constexpr unsigned VX_ERR_NO_ICON = IDS_VX_NO_ICON;
constexpr unsigned VX_ERR_NO_MENU = IDS_VX_NO_MENU;
constexpr unsigned VX_ERR_NO_STRING = IDS_VX_NO_STRING;
constexpr unsigned VX_ERR_NO_ACCELERATORS = IDS_VX_NO_ACCELERATORS;
constexpr unsigned VX_ERR_NO_CURSOR = IDS_VX_NO_CURSOR;
constexpr unsigned VX_ERR_NO_BITMAP = IDS_VX_NO_BITMAP;

// The resource type of the language library's font descriptions.
constexpr int VX_RT_FONT = 257;

class vxIcon {
  public:
    PR_ALLOCATED
    vxIcon(vxApp* app, int id);             // from the program's own instance
    explicit vxIcon(const char* systemId);  // IDI_...
    HICON Handle() const { return handle_; }

  private:
    HICON handle_;
};

class vxMenu {
  public:
    PR_ALLOCATED
    vxMenu(vxApp* app, int id);
    ~vxMenu();
    vxMenu(const vxMenu&) = delete;
    vxMenu& operator=(const vxMenu&) = delete;
    HMENU Handle() const { return handle_; }
    // Each answers the item's state before the change (1 checked / enabled).
    int CheckItem(unsigned id);
    int UnCheckItem(unsigned id);
    int IsChecked(unsigned id);
    int EnableItem(unsigned id);
    int DisableItem(unsigned id);
    // 1 when the item exists and is neither grayed nor disabled.
    int IsEnabled(unsigned id);
    int GetMenuItemCount();
    int ChangeText(unsigned id, const char* text);

  private:
    HMENU handle_;
};

class vxResString {
  public:
    PR_ALLOCATED
    // At most max characters of string id; an empty or missing string ends the
    // program (4354).
    vxResString(vxApp* app, int id, int max = 255);
    ~vxResString();
    vxResString(const vxResString&) = delete;
    vxResString& operator=(const vxResString&) = delete;
    const char* Addr() const { return text_; }
    unsigned Len() const { return length_; }

  private:
    char* text_;
    unsigned length_;
};

class vxAccelerators {
  public:
    PR_ALLOCATED
    vxAccelerators(vxApp* app, int id);
    HACCEL Handle() const { return handle_; }

  private:
    HACCEL handle_;
};

class vxCursor {
  public:
    PR_ALLOCATED
    vxCursor(vxApp* app, int id);
    explicit vxCursor(const char* systemId);  // IDC_...
    HCURSOR Handle() const { return handle_; }

  private:
    HCURSOR handle_;
};

class vxBitmap {
  public:
    PR_ALLOCATED
    vxBitmap(vxApp* app, int id);
    explicit vxBitmap(const char* systemId);  // OBM_... as MAKEINTRESOURCE
    ~vxBitmap();
    vxBitmap(const vxBitmap&) = delete;
    vxBitmap& operator=(const vxBitmap&) = delete;
    HBITMAP Handle() const { return handle_; }

  private:
    HBITMAP handle_;
};

// A font whose LOGFONT height is held in points (its sign kept: a negative
// height is a character height). Text form, as settings files keep it:
// "Face,height,width,escapement,orientation,weight,italic,underline,
// strikeout,charset,outprecision,clipprecision,quality,pitchfamily".
class vxFont {
  public:
    PR_ALLOCATED
    // Length of the text form's buffer (with its NUL).
    static constexpr int kIniLength = 80;

    vxFont(vxApp* app, int id);  // font resource (type 257)
    vxFont(const LOGFONTA& font, int toPoints, HDC dc);
    explicit vxFont(const char* text);
    vxFont(HFONT font, HDC dc);  // null: the system font

    // A new font for the device (the system font when creation fails); the
    // caller deletes it.
    HFONT CreateHandle(HDC dc);
    // The description, its height in device units when toDevice is set.
    LOGFONTA Attributes(int toDevice, HDC dc) const;
    // Writes the text form into out (kIniLength bytes); a form that does not
    // fit is reported and cut.
    void GetIniString(char* out) const;
    const LOGFONTA& LogFont() const { return font_; }

  private:
    static int Dpi(HDC dc);
    LOGFONTA font_;
};

// Solid brushes shared by colour with reference counts. Ids 1..count name
// cache entries; an id with 0x8000 set a stock object; with 0x4000 set a
// system colour.
class vxBrushCache {
  public:
    PR_ALLOCATED
    static constexpr unsigned kStockBit = 0x8000;
    static constexpr unsigned kSysColourBit = 0x4000;

    vxBrushCache();
    ~vxBrushCache();
    vxBrushCache(const vxBrushCache&) = delete;
    vxBrushCache& operator=(const vxBrushCache&) = delete;

    unsigned GetSolidBrush(COLORREF colour, int shared);
    HBRUSH GetHBrush(unsigned id);
    // Drops one reference; the brush goes with the last. Answers the new count.
    int RemoveBrush(unsigned id);
    void UpdateSolidBrush(unsigned id, COLORREF colour);

    int GetEntryCount() const { return count_; }
    // The entry of a cache id, or null (tests and diagnostics).
    const vxBrushInfo* GetEntry(unsigned id);

  private:
    vxBrushInfo* Entry(unsigned id);
    static constexpr int kSysColours = 64;

    vxBrushList list_;
    int count_ = 0;
    // The cache's own reference to the brush of each system colour, taken once.
    struct SysBrush {
        unsigned id;
        COLORREF colour;
    } sys_[kSysColours] = {};
};
