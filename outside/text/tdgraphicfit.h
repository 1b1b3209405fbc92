// The arithmetic of showing and printing a database graphic, Win32-free:
// the zoom that fits an image into a window, the scale a print takes on a
// page, the part of the image a scrolled window shows, the colour entries
// of grey and palette images, and a print's progress.
//
// Scales and zooms are in tenths: 10 is 1:1, larger values reduce (up to
// 160, 1:16). A print scale below 0 enlarges by its magnitude in tenths
// (-20 doubles); values between -9 and 9 do not occur.
#pragma once

#include <cstdint>
#include <vector>

#include "core/runtime/kvtypes.h"

// The smallest and largest reductions.
constexpr int kGraphicZoomFull = 10;
constexpr int kGraphicZoomLeast = 160;

// A ratio in hundredths (image size x 100 / room) rounded to tenths: the
// hundredths digit at 5 or more rounds up (carrying into the whole part),
// a whole part of 0 gives 1.0 and one of 16 or more gives 16.0. The answer
// is 10 to 160.
int GraphicRoundedReduction(long hundredths);

// The zoom that fits an image of width x height into a client area of
// clientWidth x clientHeight: the larger rounded reduction of the two
// sides. A client side of 0 or less counts as 1.
int GraphicFitZoom(u32 width, u32 height, int clientWidth, int clientHeight);

// The print scale of an image of resolution dpi (0 counts as 300) on a
// device of deviceDpi: a reduction of dpi x 10 / deviceDpi when the image's
// resolution is at least the device's, else an enlargement -(deviceDpi x
// 10 / dpi).
int GraphicNaturalScale(u32 dpi, u32 deviceDpi);

// The size an image takes on the device at scale S.
struct tdPrintedSize {
    long width;
    long height;
};
tdPrintedSize GraphicPrintedSize(u32 width, u32 height, int scale);

// The scale a print of fit mode 0 takes: the natural scale when the image
// fits pageWidth x availableHeight, else the natural scale combined with the
// further reduction that makes it fit (an enlargement gets smaller, or turns
// into 1.0 or a reduction when even the natural size does not fit).
int GraphicFitPrintScale(u32 width, u32 height, u32 dpi, u32 deviceDpi, long pageWidth,
                         long availableHeight);

// The scale of a picture inside a text on a device of deviceDpi: the
// image at its natural size there (as a print, its resolution 0 counting
// as 300), reduced further when it does not fit roomWidth x roomHeight (a
// side of 0 or less counts as 1), at most to a sixteenth of that.
int GraphicTextScale(u32 width, u32 height, u32 dpi, u32 deviceDpi, long roomWidth,
                     long roomHeight);

// Where a window scrolled to hpos and vpos (0 to 10, tenths of the part
// that does not fit) shows an image of width x height at zoom, in image
// pixels: left on a multiple of 16, right and bottom inside the image.
// clientWidth is the window's width plus 8 (as the fit uses it).
struct tdImageRegion {
    long left, top, right, bottom;
};
tdImageRegion GraphicViewRegion(u32 width, u32 height, int zoom, int hpos, int vpos,
                                int clientWidth, int clientHeight);

// Colour entries of an image's device-independent bitmap and palette.
struct tdColourEntry {
    u8 red, green, blue;
    bool operator==(const tdColourEntry&) const = default;
};
// 2^bits entries: a grey ramp (colour kind 2) ascending from black when the
// photometric value is not 0, descending from white when it is 0; or the
// high bytes of a 16-bit colour map (kind 1; all reds, then all greens, then
// all blues; entries the map does not hold are black). Empty for bits above
// 8 or another kind.
std::vector<tdColourEntry> GraphicColourEntries(u32 kind, u32 bits, u32 photometric,
                                                const u16* colourMap, std::size_t mapValues);

// The percent a print has done: rows drawn of the image's rows, once or
// passes times when the image does not span the device's width.
int GraphicPrintPercent(long rowsDrawn, long imageHeight, bool wholeWidth, long passes);
