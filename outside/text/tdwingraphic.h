// Database graphics on GDI devices. tdGraphicBands draws a graphic data
// object (a TIFF image the core decodes) band by band as the decoder hands
// the rows out: bilevel bands as monochrome bitmaps, grey and palette bands
// as device-independent bitmaps through the image's own palette. The
// graphic viewer, graphic printing and tdWinGraphic all draw through it.
//
// tdWinGraphic is a picture inside a text: the graphic of a followed
// hotlink, sized for the device it is shown on (its own resolution against
// the device's, reduced to fit the room) and drawn there.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "core/dbfiles/graphicdata.h"
#include "outside/text/tdbuffer.h"

class core_Hotlink;
class tdDevice;

class tdGraphicBands {
  public:
    // Where and how the bands go: the image's top-left corner on the DC;
    // zoom, the reduction in tenths the graphic's scales were set to (10 at
    // full size); enlargement, in tenths, for an image shown larger than its
    // pixels (0: none; the scales are then 10); dibWidth, the width in image
    // pixels of the region the grey and palette rows cover.
    struct Placement {
        int x = 0, y = 0;
        int zoom = 10;
        int enlargement = 0;
        long dibWidth = 0;
    };

    // The graphic must be active with its scales and region set.
    tdGraphicBands(HDC dc, GraphicDataObject_t* graphic, const Placement& placement);
    ~tdGraphicBands();
    tdGraphicBands(const tdGraphicBands&) = delete;
    tdGraphicBands& operator=(const tdGraphicBands&) = delete;

    // Called before each band with the device rows it takes; false skips
    // the band (a print that was cancelled).
    std::function<bool(long deviceRows)> before_band;

    // Decodes the region in bands of rows (at least 1) and draws them, the
    // palette selected meanwhile: false when the image's colours cannot be
    // had or the decoder failed. The core's pending error is cleared before
    // the decoding; what is pending after it (the decoder's failure, a
    // cancel a band hook left) is the caller's to clear.
    bool Draw(u32 rows);
    // The logical palette of the last drawing (null for bilevel images);
    // the caller takes it over, else the bands delete it.
    HPALETTE TakePalette();

  private:
    static void Band(void* user, u8* rows, u32 count, u32 first);
    void MonochromeBand(u8* rows, u32 count, u32 first);
    void DibBand(u8* rows, u32 count, u32 first);
    bool MakeColours();

    HDC dc_;
    GraphicDataObject_t* graphic_;
    Placement at_;
    GraphicImageInfo_t info_{};
    long width_ = 0;  // the graphic's scaled width
    std::vector<u8> header_;
    HPALETTE palette_ = nullptr;
    long offset_ = 0;  // where the next grey or palette band goes, from y
};

class tdWinGraphic : public tdGraphic {
  public:
    // The graphic of a followed hotlink, which it takes over. width and
    // height bound the picture on a device (device units); -1 takes the
    // device's area less a margin. The picture is empty (GetSize 0 x 0)
    // when the hotlink's data is no graphic the core decodes.
    tdWinGraphic(core_Hotlink* hotlink, long width, long height);
    ~tdWinGraphic() override;
    tdWinGraphic(const tdWinGraphic&) = delete;
    tdWinGraphic& operator=(const tdWinGraphic&) = delete;

    // Nothing on character devices and devices without a device context.
    prDimension GetSize(tdDevice& device) override;
    void Draw(tdDevice& device, const prRectangle& where) override;

    // The image's size in pixels (0 x 0 without one).
    u32 ImageWidth() const { return info_.width; }
    u32 ImageHeight() const { return info_.height; }

  private:
    // The device context of a GDI device (null for the others); the device
    // is active while the caller holds it so.
    static HDC DeviceContext(tdDevice& device);
    // The scale (in tenths, below 0 enlarging) on the device.
    int ScaleOn(tdDevice& device, HDC dc);

    core_Hotlink* hotlink_;
    long width_, height_;
    mmHandle handle_ = nullptr;
    GraphicDataObject_t* graphic_ = nullptr;
    GraphicImageInfo_t info_{};
};
