/*
 * Loads Windows resources by number, converts font descriptions between resources, text and
 * LOGFONTA, and pools solid brushes. When a load by number fails, the constructor goes to BadEnd,
 * except for fonts, which assert and stay zeroed; constructors taking a system id check nothing.
 * Fonts taken from a LOGFONTA with toPoints set or from an HFONT are scaled to points, and
 * Attributes scales back for CreateHandle. Brush ids are one-based slots that are reused once
 * their last reference is dropped. GetHBrush turns an id into a handle and keeps system colours
 * current through GetSolidBrush and RemoveBrush.
 */
#include "VXBASE/VXRES.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "VXBASE/VXAPP.h"
#include "VXBASE/vxassert.h"

static const char kModule[] = "VXRES";

static LPCSTR ResName(int id) {
    // Only the low 16 bits count: 65537 names the same resource as 1.
    return MAKEINTRESOURCEA(id & 0xFFFF);
}

// ---- resources by number ---------------------------------------------------------

vxIcon::vxIcon(vxApp* app, int id) : handle_(::LoadIconA(app->Handle(), ResName(id))) {
    if (!handle_)
        BadEnd(VX_ERR_NO_ICON, id);
}

// LoadIconA returns shared icons that must not be destroyed, hence no destructor; the same goes
// for vxCursor.
vxIcon::vxIcon(const char* systemId) : handle_(::LoadIconA(nullptr, systemId)) {}

vxMenu::vxMenu(vxApp* app, int id) : handle_(::LoadMenuA(app->ResHandle(), ResName(id))) {
    if (!handle_)
        BadEnd(VX_ERR_NO_MENU, id);
}

vxMenu::~vxMenu() {
    if (handle_)
        ::DestroyMenu(handle_);
}

int vxMenu::CheckItem(unsigned id) {
    DWORD before = ::CheckMenuItem(handle_, id, MF_BYCOMMAND | MF_CHECKED);
    // CheckMenuItem answers -1 for a missing item, which this comparison turns into 0.
    return before == MF_CHECKED;
}

int vxMenu::UnCheckItem(unsigned id) {
    DWORD before = ::CheckMenuItem(handle_, id, MF_BYCOMMAND | MF_UNCHECKED);
    return before == MF_CHECKED;
}

int vxMenu::IsChecked(unsigned id) {
    UINT state = ::GetMenuState(handle_, id, MF_BYCOMMAND);
    // The missing-item value has all bits set and would pass for checked without the first test.
    return state != 0xFFFFFFFFu && (state & MF_CHECKED) != 0;
}

// Missing, grayed and disabled items all give 0, so a caller cannot tell them apart.
static int WasEnabled(UINT state) {
    return state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

int vxMenu::EnableItem(unsigned id) {
    return WasEnabled(::EnableMenuItem(handle_, id, MF_BYCOMMAND | MF_ENABLED));
}

int vxMenu::DisableItem(unsigned id) {
    return WasEnabled(::EnableMenuItem(handle_, id, MF_BYCOMMAND | MF_GRAYED));
}

int vxMenu::IsEnabled(unsigned id) {
    return WasEnabled(::GetMenuState(handle_, id, MF_BYCOMMAND));
}

int vxMenu::GetMenuItemCount() {
    return ::GetMenuItemCount(handle_);
}

int vxMenu::ChangeText(unsigned id, const char* text) {
    // The id is passed twice, to find the item and as its new id, so the command it sends stays
    // the same.
    return ::ModifyMenuA(handle_, id, MF_BYCOMMAND | MF_STRING, id, text) != 0;
}

vxResString::vxResString(vxApp* app, int id, int max) : length_(0) {
    if (max < 1)
        max = 1;
    text_ = static_cast<char*>(prAlloc(static_cast<std::size_t>(max) + 1));
    if (!text_)
        BadEnd(ERR_MEMORY);
    std::memset(text_, 0, static_cast<std::size_t>(max) + 1);
    int n = ::LoadStringA(app->ResHandle(), static_cast<UINT>(id & 0xFFFF), text_, max + 1);
    // LoadStringA answers 0 for an empty string as well as for a missing one, so both end here.
    if (n <= 0)
        BadEnd(VX_ERR_NO_STRING, id);
    // Excludes the terminator; a string longer than max has been cut to max.
    length_ = static_cast<unsigned>(n);
}

vxResString::~vxResString() {
    prFree(text_);
}

vxAccelerators::vxAccelerators(vxApp* app, int id)
    : handle_(::LoadAcceleratorsA(app->ResHandle(), ResName(id))) {
    if (!handle_)
        BadEnd(VX_ERR_NO_ACCELERATORS, id);
}

vxCursor::vxCursor(vxApp* app, int id) : handle_(::LoadCursorA(app->ResHandle(), ResName(id))) {
    if (!handle_)
        BadEnd(VX_ERR_NO_CURSOR, id);
}

vxCursor::vxCursor(const char* systemId) : handle_(::LoadCursorA(nullptr, systemId)) {}

vxBitmap::vxBitmap(vxApp* app, int id) : handle_(::LoadBitmapA(app->ResHandle(), ResName(id))) {
    if (!handle_)
        BadEnd(VX_ERR_NO_BITMAP, id);
}

vxBitmap::vxBitmap(const char* systemId) : handle_(::LoadBitmapA(nullptr, systemId)) {}

// LoadBitmapA gives the caller a bitmap of its own, unlike the shared icons and cursors, so it
// must be deleted.
vxBitmap::~vxBitmap() {
    if (handle_)
        ::DeleteObject(handle_);
}

// ---- fonts -------------------------------------------------------------------------

int vxFont::Dpi(HDC dc) {
    if (dc)
        return ::GetDeviceCaps(dc, LOGPIXELSY);
    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // The constructors divide by this value, so a useless answer is replaced by the usual 96.
    return dpi > 0 ? dpi : 96;
}

// The layout of a font resource: little-endian 16-bit numbers, then bytes,
// then the face name ended by a zero byte.
namespace {
// Five 16-bit numbers and eight single bytes: 10 + 8 = 18. The face name starts right after them.
constexpr std::size_t kFontFixedPart = 18;

int Get16(const unsigned char* p) {
    // The cast to short restores the sign: bytes F4 FF make 0xFFF4, which is -12.
    return static_cast<short>(p[0] | (p[1] << 8));
}
}  // namespace

vxFont::vxFont(vxApp* app, int id) : font_{} {
    HMODULE module = app->ResHandle();
    HRSRC hrsrc = ::FindResourceA(module, ResName(id), MAKEINTRESOURCEA(VX_RT_FONT));
    VX_ASSERT(hrsrc, "hrsrc", kModule);
    if (!hrsrc)
        return;
    HGLOBAL hres = ::LoadResource(module, hrsrc);
    VX_ASSERT(hres, "hres", kModule);
    if (!hres)
        return;
    auto* lf = static_cast<const unsigned char*>(::LockResource(hres));
    VX_ASSERT(lf, "lf", kModule);
    DWORD size = ::SizeofResource(module, hrsrc);
    if (!lf)
        return;
    if (size < kFontFixedPart) {
        NativeAssert("lf", kModule, __LINE__);
        return;
    }
    // Stored without scaling, so the resource has to give its height in points already.
    font_.lfHeight = Get16(lf + 0);
    font_.lfWidth = Get16(lf + 2);
    font_.lfEscapement = Get16(lf + 4);
    font_.lfOrientation = Get16(lf + 6);
    font_.lfWeight = Get16(lf + 8);
    font_.lfItalic = lf[10];
    font_.lfUnderline = lf[11];
    font_.lfStrikeOut = lf[12];
    font_.lfCharSet = lf[13];
    font_.lfOutPrecision = lf[14];
    font_.lfClipPrecision = lf[15];
    font_.lfQuality = lf[16];
    font_.lfPitchAndFamily = lf[17];
    // The face name stays inside the resource and within 31 characters.
    std::size_t i = 0;
    // font_ began zeroed and the last byte is never written, so the name is terminated even when
    // the resource ends without a zero.
    while (i < LF_FACESIZE - 1 && kFontFixedPart + i < size && lf[kFontFixedPart + i]) {
        font_.lfFaceName[i] = static_cast<char>(lf[kFontFixedPart + i]);
        ++i;
    }
}

vxFont::vxFont(const LOGFONTA& font, int toPoints, HDC dc) : font_(font) {
    // At 96 dpi a height of -16 becomes -16 * 72 / 96 = -12 points; the sign survives.
    if (toPoints)
        font_.lfHeight = ::MulDiv(font_.lfHeight, 72, Dpi(dc));
}

vxFont::vxFont(HFONT font, HDC dc) : font_{} {
    if (!font)
        font = static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
    ::GetObjectA(font, sizeof font_, &font_);
    font_.lfHeight = ::MulDiv(font_.lfHeight, 72, Dpi(dc));
}

namespace {
// A decimal integer as settings files write it: blanks, a sign, digits.
// Anything else ends the number; values beyond int are clamped.
long ParseDecimal(const char* s, const char* end) {
    while (s < end && (*s == ' ' || *s == '\t'))
        ++s;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+'))
        negative = *s++ == '-';
    long long value = 0;
    while (s < end && *s >= '0' && *s <= '9') {
        value = value * 10 + (*s++ - '0');
        // Holding the value at INT_MAX + 1 stops long digit runs from overflowing, yet still lets
        // a minus sign reach INT_MIN exactly.
        if (value > INT_MAX)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<long>(value);
}
}  // namespace

vxFont::vxFont(const char* text) : font_{} {
    if (!text)
        return;
    // Fields are separated by commas; parsing stops at the first missing one.
    const char* p = text;
    const char* comma = std::strchr(p, ',');
    const char* end = comma ? comma : p + std::strlen(p);
    std::size_t faceLength = static_cast<std::size_t>(end - p);
    if (faceLength > LF_FACESIZE - 1)
        faceLength = LF_FACESIZE - 1;
    std::memcpy(font_.lfFaceName, p, faceLength);
    // Both tables follow the field order of the text form, which GetIniString writes; the three
    // must change together.
    LONG* numbers[] = {&font_.lfHeight, &font_.lfWidth, &font_.lfEscapement, &font_.lfOrientation,
                       &font_.lfWeight};
    BYTE* bytes[] = {&font_.lfItalic,  &font_.lfUnderline,     &font_.lfStrikeOut,
                     &font_.lfCharSet, &font_.lfOutPrecision,  &font_.lfClipPrecision,
                     &font_.lfQuality, &font_.lfPitchAndFamily};
    // "Arial,-12" sets the face and height, then finds no further comma and leaves the other
    // twelve fields 0. An empty field also reads as 0.
    for (int field = 0; field < 13 && comma; ++field) {
        p = comma + 1;
        comma = std::strchr(p, ',');
        end = comma ? comma : p + std::strlen(p);
        long value = ParseDecimal(p, end);
        // The first five fields are LONGs. Later ones keep only their low eight bits, so 300 is
        // stored as 44.
        if (field < 5)
            *numbers[field] = value;
        else
            *bytes[field - 5] = static_cast<BYTE>(value);
    }
}

LOGFONTA vxFont::Attributes(int toDevice, HDC dc) const {
    LOGFONTA lf = font_;
    if (toDevice)
        lf.lfHeight = ::MulDiv(font_.lfHeight, Dpi(dc), 72);
    return lf;
}

HFONT vxFont::CreateHandle(HDC dc) {
    LOGFONTA lf = Attributes(1, dc);
    HFONT font = ::CreateFontIndirectA(&lf);
    // Deleting a stock font does no harm, so the caller can treat both results alike.
    return font ? font : static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
}

void vxFont::GetIniString(char* out) const {
    char face[LF_FACESIZE];
    // A LOGFONTA from a caller may fill all 32 bytes of the name; the copy is certain to end in a
    // zero.
    std::memcpy(face, font_.lfFaceName, LF_FACESIZE - 1);
    face[LF_FACESIZE - 1] = 0;
    int n =
        std::snprintf(out, kIniLength, "%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", face,
                      static_cast<int>(font_.lfHeight), static_cast<int>(font_.lfWidth),
                      static_cast<int>(font_.lfEscapement), static_cast<int>(font_.lfOrientation),
                      static_cast<int>(font_.lfWeight), font_.lfItalic, font_.lfUnderline,
                      font_.lfStrikeOut, font_.lfCharSet, font_.lfOutPrecision,
                      font_.lfClipPrecision, font_.lfQuality, font_.lfPitchAndFamily);
    // snprintf returns the length the whole text needs, so 79 just fits and 80 means that out was
    // cut.
    VX_ASSERT(n >= 0 && n < kIniLength, "p < ini_string + 80", kModule);
}

// ---- brush cache -------------------------------------------------------------------

vxBrushCache::vxBrushCache() : list_(10, 10) {}

vxBrushCache::~vxBrushCache() {
    // Deletes whatever is left regardless of reference counts, so handles obtained from the cache
    // die with it.
    for (int i = 0; i < count_; ++i) {
        vxBrushInfo* bi = list_[i];
        if (bi->brush)
            ::DeleteObject(bi->brush);
    }
}

vxBrushInfo* vxBrushCache::Entry(unsigned id) {
    // Id 1 is list_[0]. Id 0 is never a slot, which lets SysBrush use it for "none yet".
    if (id < 1 || id > static_cast<unsigned>(count_))
        return nullptr;
    return list_[static_cast<int>(id) - 1];
}

const vxBrushInfo* vxBrushCache::GetEntry(unsigned id) {
    return Entry(id);
}

unsigned vxBrushCache::GetSolidBrush(COLORREF colour, int shared) {
    int freeEntry = -1;
    for (int i = 0; i < count_; ++i) {
        vxBrushInfo* bi = list_[i];
        if (!bi->brush) {
            freeEntry = i;  // the last free entry seen wins
            continue;
        }
        // An entry made with shared 0 never matches here, so each such request gets a slot to
        // itself.
        if (shared && bi->shared && bi->colour == colour) {
            ++bi->ref_count;
            return static_cast<unsigned>(i + 1);
        }
    }
    // With three slots, the second free and no match, index is 1 and the id returned is 2. The
    // list grows only when no slot is free, and it never shrinks, so ids still held keep their
    // position.
    int index = freeEntry;
    if (index < 0) {
        list_.SetSize(count_ + 1);
        index = count_++;
    }
    vxBrushInfo* bi = list_[index];
    bi->colour = colour;
    bi->ref_count = 1;
    bi->shared = shared;
    bi->brush = ::CreateSolidBrush(colour);
    return static_cast<unsigned>(index + 1);
}

HBRUSH vxBrushCache::GetHBrush(unsigned id) {
    // The stock bit is tested first and wins if both are set; 0x8005 asks for stock object 5.
    if (id & kStockBit)
        return static_cast<HBRUSH>(::GetStockObject(static_cast<int>(id & ~kStockBit)));
    if (id & kSysColourBit) {
        int index = static_cast<int>(id & ~kSysColourBit);
        COLORREF colour = ::GetSysColor(index);
        // Indexes past the end of sys_ use the system's own brush, which needs no slot or
        // reference.
        if (index >= kSysColours)
            return ::GetSysColorBrush(index);
        // One reference per system colour, held by the cache; a changed system
        // colour moves it to a brush of the new colour.
        SysBrush& sb = sys_[index];
        if (sb.id && sb.colour != colour) {
            // Gives up only the cache's own reference; the old brush lives on while others hold
            // theirs.
            RemoveBrush(sb.id);
            sb.id = 0;
        }
        if (!sb.id) {
            sb.id = GetSolidBrush(colour, 1);
            sb.colour = colour;
        }
        return Entry(sb.id)->brush;
    }
    vxBrushInfo* bi = Entry(id);
    if (bi && bi->brush)
        return bi->brush;
    // An unknown id or a freed slot yields a brush that paints nothing instead of a null handle.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

int vxBrushCache::RemoveBrush(unsigned id) {
    vxBrushInfo* bi = Entry(id);
    VX_ASSERT(bi && bi->ref_count > 0, "bi->ref_count", kModule);
    // A freed slot has count 0, so removing it again deletes nothing.
    if (!bi || bi->ref_count <= 0)
        return 0;
    if (--bi->ref_count == 0) {
        ::DeleteObject(bi->brush);
        // A null brush is what marks the slot as free for GetSolidBrush.
        bi->brush = nullptr;
        bi->shared = 0;
    }
    return bi->ref_count;
}

// Recolours in place: the id and its count stay, so all holders of the id get the new colour.
// Handles fetched earlier are no longer valid and must be asked for again through GetHBrush.
void vxBrushCache::UpdateSolidBrush(unsigned id, COLORREF colour) {
    vxBrushInfo* bi = Entry(id);
    VX_ASSERT(bi && bi->brush, "bi->brush", kModule);
    if (!bi || !bi->brush)
        return;
    ::DeleteObject(bi->brush);
    bi->colour = colour;
    bi->brush = ::CreateSolidBrush(colour);
}
