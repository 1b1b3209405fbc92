/*
 * Draws a decoded picture with GDI, band by band, and works out how large it comes out on a
 * device. tdWinGraphic gets the picture through a hotlink, keeps a copy of its image info for
 * sizing, and for each drawing sets scale and region before it hands the picture to
 * tdGraphicBands. That class makes the colour table, prepares the device context and starts the
 * decoder, which calls back with each band of rows to be painted at once. Decoding has to happen
 * between Activate and DeActivate, with the hotlink synchronised first. The scale runs in tenths
 * throughout: positive reduces, negative enlarges.
 */
#include <algorithm>

#include "core/runtime/error.h"
#include "outside/text/tddevice.h"
#include "outside/text/tdgraphicfit.h"
#include "outside/text/tdwin.h"
#include "outside/text/tdwingraphic.h"
#include "wrap/hotlink.h"
#include "wrap/record.h"

namespace {

// Rows decoded at a time for a picture in a text.
constexpr u32 kTextBandRows = 100;
// What a picture leaves free of the device's area when it sizes itself.
constexpr long kRoomMargin = 16;
// The resolution assumed for a device that cannot say.
constexpr int kScreenDpi = 96;

// The colour table of a grey or palette image (empty for bilevel ones):
// the grey ramp or the colour map, and for an uncompressed bilevel image
// without either the two greys of its photometric value.
std::vector<tdColourEntry> ColourTable(const GraphicImageInfo_t& info) {
    std::vector<u16> map;
    if (info.kind == GRAPHIC_KIND_PALETTE && info.palette) {
        // The block's size is in bytes and the map is counted in 16-bit values, so a block of 1536
        // bytes gives 768 of them.
        const u32 size = mmGetSize(info.palette) / sizeof(u16);
        const auto* values = static_cast<const u16*>(mmLock(info.palette));
        // The values are copied so that the block can be unlocked before the entries are made. A
        // failed lock leaves the map empty.
        if (values)
            map.assign(values, values + size);
        mmUnlock(info.palette);
    }
    std::vector<tdColourEntry> entries = GraphicColourEntries(
        info.kind, info.bitsPerSample, info.photometric, map.data(), map.size());
    // Only one-bit images get this fallback. Any other image without entries keeps an empty table,
    // and MakeColours then makes the draw fail.
    if (entries.empty() && info.bitsPerSample == 1)
        entries = GraphicColourEntries(2, 1, info.photometric, nullptr, 0);
    return entries;
}

// Copies the info out of its locked block, so that the result stays valid after the unlock.
// Without a handle or a lock the info stays zeroed, and its zero width and height make GetSize
// answer an empty size.
GraphicImageInfo_t InfoOf(GraphicDataObject_t* g) {
    GraphicImageInfo_t info{};
    if (mmHandle handle = g->ImageInfo(g)) {
        if (const auto* locked = static_cast<const GraphicImageInfo_t*>(mmLock(handle)))
            info = *locked;
        mmUnlock(handle);
    }
    return info;
}

}  // namespace

// ---- bands --------------------------------------------------------------------------------------

tdGraphicBands::tdGraphicBands(HDC dc, GraphicDataObject_t* graphic, const Placement& placement)
    : dc_(dc), graphic_(graphic), at_(placement) {
    // DibBand divides by the zoom, so zero and negative values become 1.
    at_.zoom = std::max(at_.zoom, 1);
}

tdGraphicBands::~tdGraphicBands() {
    if (palette_)
        ::DeleteObject(palette_);
}

// Hands the palette over to the caller, who must delete it. Clearing the member keeps the
// destructor and a later MakeColours from deleting it too.
HPALETTE tdGraphicBands::TakePalette() {
    HPALETTE taken = palette_;
    palette_ = nullptr;
    return taken;
}

// Writes the same colours twice: as the table behind the bitmap header, which StretchDIBits reads,
// and as a logical palette for the device context. The header's height stays 0 here because
// DibBand sets it for each band. Answers false when there are no colours or the palette cannot be
// made.
bool tdGraphicBands::MakeColours() {
    const std::vector<tdColourEntry> entries = ColourTable(info_);
    if (entries.empty())
        return false;
    // The table has to follow the header directly: 256 colours take 40 + 256 * 4 = 1064 bytes.
    header_.assign(sizeof(BITMAPINFOHEADER) + entries.size() * sizeof(RGBQUAD), 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(header_.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = static_cast<LONG>(at_.dibWidth);
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(info_.bitsPerSample);
    h->biCompression = BI_RGB;
    h->biClrUsed = h->biClrImportant = static_cast<DWORD>(entries.size());
    auto* quads = reinterpret_cast<RGBQUAD*>(header_.data() + sizeof *h);
    std::vector<u8> logical(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY), 0);
    auto* lp = reinterpret_cast<LOGPALETTE*>(logical.data());
    // Windows expects this version number in a logical palette.
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The two structures order the channels differently: RGBQUAD starts with blue,
        // PALETTEENTRY with red.
        quads[i] = RGBQUAD{entries[i].blue, entries[i].green, entries[i].red, 0};
        lp->palPalEntry[i] = PALETTEENTRY{entries[i].red, entries[i].green, entries[i].blue, 0};
    }
    if (palette_)
        ::DeleteObject(palette_);
    palette_ = ::CreatePalette(lp);
    return palette_ != nullptr;
}

// Decodes the whole picture and paints it from within the decoder's callbacks. The answer is the
// decoder's alone: Band returns nothing, so a band that was refused or could not be painted does
// not show in it.
bool tdGraphicBands::Draw(u32 rows) {
    info_ = InfoOf(graphic_);
    width_ = static_cast<long>(graphic_->Width(graphic_));
    offset_ = 0;
    HPALETTE previous = nullptr;
    // Compressed pictures arrive as one-bit rows and need no table. For the others a failure here
    // returns before the context has been changed.
    if (info_.kind != GRAPHIC_KIND_COMPRESSED) {
        if (!MakeColours())
            return false;
        previous = ::SelectPalette(dc_, palette_, FALSE);
        ::RealizePalette(dc_);
    }
    // Monochrome bitmaps take the context's text and background colours.
    const int mode = ::SetBkMode(dc_, OPAQUE);
    const COLORREF background = ::SetBkColor(dc_, RGB(255, 255, 255));
    const COLORREF text = ::SetTextColor(dc_, RGB(0, 0, 0));
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them.
    const int stretch = ::SetStretchBltMode(dc_, COLORONCOLOR);
    ClearError();
    // The bands are painted during this call, so the palette and the modes must be set before it
    // and put back after it. The object itself travels as the user pointer that Band casts back.
    const int decoded = graphic_->DecodeRows(graphic_, std::max<u32>(rows, 1), this, &Band);
    ::SetStretchBltMode(dc_, stretch);
    ::SetBkMode(dc_, mode);
    ::SetBkColor(dc_, background);
    ::SetTextColor(dc_, text);
    if (previous)
        ::SelectPalette(dc_, previous, FALSE);
    return decoded != 0;
}

void tdGraphicBands::Band(void* user, u8* rows, u32 count, u32 first) {
    auto* self = static_cast<tdGraphicBands*>(user);
    // The same test as in Draw, so DibBand runs only when MakeColours has filled the header.
    if (self->info_.kind == GRAPHIC_KIND_COMPRESSED)
        self->MonochromeBand(rows, count, first);
    else
        self->DibBand(rows, count, first);
}

void tdGraphicBands::MonochromeBand(u8* rows, u32 count, u32 first) {
    // The enlargement is in tenths and 0 means none. With 25, a band of 100 rows starting at row
    // 200 becomes 250 device rows, 500 below the top.
    const long v = at_.enlargement;
    const long deviceRows = v ? static_cast<long>(count) * v / 10 : static_cast<long>(count);
    if (before_band && !before_band(deviceRows))
        return;
    HBITMAP band = ::CreateBitmap(static_cast<int>(width_), static_cast<int>(count), 1, 1, rows);
    if (!band)
        return;
    HDC memory = ::CreateCompatibleDC(dc_);
    // The former object is selected back before the cleanup, since a bitmap cannot be deleted
    // while a context still holds it.
    HGDIOBJ old = ::SelectObject(memory, band);
    if (v)
        ::StretchBlt(dc_, at_.x, at_.y + static_cast<int>(first * v / 10),
                     static_cast<int>(width_ * v / 10), static_cast<int>(deviceRows), memory, 0, 0,
                     static_cast<int>(width_), static_cast<int>(count), SRCCOPY);
    else
        ::BitBlt(dc_, at_.x, at_.y + static_cast<int>(first), static_cast<int>(width_),
                 static_cast<int>(count), memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(band);
}

// Stacks the bands by a running offset instead of computing each place from the row number.
// Heights are rounded down per band, and adding up the rounded heights leaves no gaps: at zoom 15
// a band of 100 rows is 66 high and the next one starts at 66.
void tdGraphicBands::DibBand(u8* rows, u32 count, u32 first) {
    if (first == 0)
        offset_ = 0;
    const long v = at_.enlargement;
    const long destWidth = v ? width_ * v / 10 : width_;
    const long destHeight =
        v ? static_cast<long>(count) * v / 10 : static_cast<long>(count) * 10 / at_.zoom;
    // A refused band does not move the offset, so the next band takes its place.
    if (before_band && !before_band(destHeight))
        return;
    auto* info = reinterpret_cast<BITMAPINFO*>(header_.data());
    // Each band is a bitmap of its own that differs in height only. A positive height tells GDI
    // that the bottom row comes first in memory.
    info->bmiHeader.biHeight = static_cast<LONG>(count);
    ::StretchDIBits(dc_, at_.x, at_.y + static_cast<int>(offset_), static_cast<int>(destWidth),
                    static_cast<int>(destHeight), 0, 0, info->bmiHeader.biWidth,
                    static_cast<int>(count), rows, info, DIB_RGB_COLORS, SRCCOPY);
    offset_ += destHeight;
}

// ---- a picture in a text ------------------------------------------------------------------------

tdWinGraphic::tdWinGraphic(core_Hotlink* hotlink, long width, long height)
    : hotlink_(hotlink), width_(width), height_(height) {
    if (!hotlink_)
        return;
    // The graphic reads the target's data through the hotlink's current
    // field, re-synchronised before each drawing.
    hotlink_->Synchronize();
    ClearError();
    handle_ = PipeGraphicDataCreate(hotlink_->GetCurrent().GetCoreObject());
    ClearError();
    if (!handle_)
        return;
    // The block stays locked for the life of this object, because graphic_ points into it.
    graphic_ = static_cast<GraphicDataObject_t*>(mmLock(handle_));
    graphic_->Activate(graphic_);
    info_ = InfoOf(graphic_);
    graphic_->DeActivate(graphic_);
    ClearError();
}

tdWinGraphic::~tdWinGraphic() {
    if (graphic_) {
        // Destroy needs the object in the locked block, so it comes before the unlock and the
        // free. The hotlink is owned and goes last.
        graphic_->Destroy(graphic_);
        mmUnlock(handle_);
        mmFree(handle_);
    }
    delete hotlink_;
}

HDC tdWinGraphic::DeviceContext(tdDevice& device) {
    if (device.IsCharacterDevice())
        return nullptr;
    auto* gdi = dynamic_cast<tdGDIDevice*>(&device);
    return gdi ? gdi->GetDC() : nullptr;
}

int tdWinGraphic::ScaleOn(tdDevice& device, HDC dc) {
    const int dpi = dc ? std::min(::GetDeviceCaps(dc, LOGPIXELSX), ::GetDeviceCaps(dc, LOGPIXELSY))
                       : kScreenDpi;
    const prRectangle area = device.GetArea();
    // A negative width or height means that none was given, and the device's area less the margin
    // is used: an area 640 wide leaves 624.
    const long roomWidth = width_ >= 0 ? width_ : area.right - area.left - kRoomMargin;
    const long roomHeight = height_ >= 0 ? height_ : area.bottom - area.top - kRoomMargin;
    return GraphicTextScale(info_.width, info_.height, info_.xResolution,
                            static_cast<u32>(std::max(dpi, 1)), roomWidth, roomHeight);
}

// Takes its scale from ScaleOn as Draw does, so that the room measured on a device suits what is
// drawn there.
prDimension tdWinGraphic::GetSize(tdDevice& device) {
    if (!graphic_ || info_.width == 0 || info_.height == 0)
        return prDimension(0, 0);
    tdActivateDevice active(device);
    HDC dc = DeviceContext(device);
    if (!dc)
        return prDimension(0, 0);
    const tdPrintedSize size = GraphicPrintedSize(info_.width, info_.height, ScaleOn(device, dc));
    return prDimension(static_cast<int>(size.width), static_cast<int>(size.height));
}

void tdWinGraphic::Draw(tdDevice& device, const prRectangle& where) {
    if (!graphic_)
        return;
    tdActivateDevice active(device);
    HDC dc = DeviceContext(device);
    if (!dc)
        return;
    const int scale = ScaleOn(device, dc);
    hotlink_->Synchronize();
    GraphicDataObject_t* g = graphic_;
    g->Activate(g);
    // A scale of 25 makes the picture 2.5 times smaller: reduction 25, enlargement 0. A scale of
    // -25 has it decoded at 10, which is full size, and the bands stretch it by 25 tenths. Larger
    // reductions are capped at what 16 bits hold.
    const u16 reduction = static_cast<u16>(scale > 0 ? std::min(scale, 0xFFFF) : 10);
    g->SetVerticalScale(g, reduction);
    g->SetHorizontalScale(g, reduction);
    const GraphicRect_t whole{0, 0, static_cast<i32>(info_.width), static_cast<i32>(info_.height)};
    g->SetRegion(g, &whole);
    tdGraphicBands::Placement at;
    at.x = where.left;
    at.y = where.top;
    at.zoom = reduction;
    at.enlargement = scale < 0 ? -scale : 0;
    at.dibWidth = static_cast<long>(info_.width);
    tdGraphicBands bands(dc, g, at);
    // Read after the scale is set. A height of 40 gives bands of 40 rows, a height of 1000 gives
    // bands of 100, and a height of 0 still asks for one row.
    const u32 rows = std::clamp<u32>(g->Height(g), 1, kTextBandRows);
    bands.Draw(rows);
    // The target's record context goes, so that whoever reads the
    // database next positions its reader afresh.
    core_Record::ClearContext(hotlink_->GetDatabase());
    g->DeActivate(g);
    ClearError();
}
