/*
 * Works out zooms, print scales, visible regions, colour tables and print progress in integers,
 * with no shared state. The fits build on one another: GraphicRoundedReduction turns a ratio into
 * tenths, ReductionToFit takes the worse side, and GraphicFitPrintScale combines that with the
 * natural scale and the printed size. Divisions truncate, so the order of multiplying and dividing
 * affects the results.
 */
#include "outside/text/tdgraphicfit.h"

#include <algorithm>

namespace {

constexpr u32 kDefaultDpi = 300;

long AtLeastOne(long value) {
    return value > 0 ? value : 1;
}

// The larger rounded reduction of the two sides' ratios.
int ReductionToFit(long width, long height, long roomWidth, long roomHeight) {
    const long across = width * 100 / AtLeastOne(roomWidth);
    const long down = height * 100 / AtLeastOne(roomHeight);
    return std::max(GraphicRoundedReduction(across), GraphicRoundedReduction(down));
}

}  // namespace

int GraphicRoundedReduction(long hundredths) {
    if (hundredths < 0)
        hundredths = 0;
    long whole = hundredths / 100;
    long tenths = (hundredths % 100) / 10;
    // For 195 the tenths are 9 and the last digit 5, so the tenths reach 10 and carry: the answer
    // is 2.0, returned as 20.
    if (hundredths % 10 >= 5 && ++tenths == 10) {
        tenths = 0;
        ++whole;
    }
    if (whole >= 16)
        return kGraphicZoomLeast;
    if (whole == 0)
        return kGraphicZoomFull;
    return static_cast<int>(whole * 10 + tenths);
}

int GraphicFitZoom(u32 width, u32 height, int clientWidth, int clientHeight) {
    return ReductionToFit(width, height, clientWidth, clientHeight);
}

int GraphicNaturalScale(u32 dpi, u32 deviceDpi) {
    if (dpi == 0)
        dpi = kDefaultDpi;
    // A device resolution of 0 takes the image's own, which gives 10, or 1:1.
    if (deviceDpi == 0)
        deviceDpi = dpi;
    if (dpi < deviceDpi)
        return -static_cast<int>(deviceDpi * 10 / dpi);
    return static_cast<int>(dpi * 10 / deviceDpi);
}

tdPrintedSize GraphicPrintedSize(u32 width, u32 height, int scale) {
    if (scale <= 0) {
        const long v = -static_cast<long>(scale);
        // Dividing first drops the last digit of each side: at -20 a width of 105 becomes 20 * 10
        // = 200.
        return {v * (static_cast<long>(width) / 10), v * (static_cast<long>(height) / 10)};
    }
    return {static_cast<long>(width) * 10 / scale, static_cast<long>(height) * 10 / scale};
}

int GraphicFitPrintScale(u32 width, u32 height, u32 dpi, u32 deviceDpi, long pageWidth,
                         long availableHeight) {
    const int natural = GraphicNaturalScale(dpi, deviceDpi);
    const tdPrintedSize printed = GraphicPrintedSize(width, height, natural);
    if (pageWidth >= printed.width && availableHeight >= printed.height)
        return natural;
    const int further = ReductionToFit(printed.width, printed.height, pageWidth, availableHeight);
    // Both factors are in tenths, so the product is divided by 10: 20 with a further 15 gives 30.
    if (natural > 0)
        return natural * further / 10;
    const int enlargement = -natural;
    // An enlargement of 20 with a further 15 leaves -(200 / 15) = -13; with a further 40 it
    // becomes a reduction, 400 / 20 = 20.
    if (further < enlargement)
        return -(enlargement * 10 / further);
    return further * 10 / enlargement;
}

int GraphicTextScale(u32 width, u32 height, u32 dpi, u32 deviceDpi, long roomWidth,
                     long roomHeight) {
    return GraphicFitPrintScale(width, height, dpi, deviceDpi, AtLeastOne(roomWidth),
                                AtLeastOne(roomHeight));
}

tdImageRegion GraphicViewRegion(u32 width, u32 height, int zoom, int hpos, int vpos,
                                int clientWidth, int clientHeight) {
    // The clamp also keeps the divisions by zoom from meeting 0.
    zoom = std::clamp(zoom, kGraphicZoomFull, kGraphicZoomLeast);
    const long shownWidth = static_cast<long>(width) * 10 / zoom;
    const long shownHeight = static_cast<long>(height) * 10 / zoom;
    const long c = clientWidth;
    const long b = clientHeight;
    tdImageRegion r{0, 0, static_cast<long>(width), static_cast<long>(height)};
    if (c < shownWidth) {
        // Here m is ten times the scroll offset in shown pixels. Width 4000 at zoom 20 shows 2000;
        // with c 1000 and hpos 5, m is 5000, left is 62 * 16 = 992 and right is 3000.
        const long m = hpos * (shownWidth - c);
        r.left = (m * zoom / 1600) * 16;
        r.right = zoom * (c + m / 10) / 10;
    }
    if (b < shownHeight) {
        r.top = static_cast<long>(zoom) * vpos * (shownHeight - b) / 100;
        r.bottom = zoom * (b + (shownHeight - b) * vpos / 10) / 10;
    }
    r.right = std::min(r.right, static_cast<long>(width));
    r.bottom = std::min(r.bottom, static_cast<long>(height));
    return r;
}

std::vector<tdColourEntry> GraphicColourEntries(u32 kind, u32 bits, u32 photometric,
                                                const u16* colourMap, std::size_t mapValues) {
    std::vector<tdColourEntry> entries;
    if (bits == 0 || bits > 8 || (kind != 1 && kind != 2))
        return entries;
    const std::size_t n = std::size_t{1} << bits;
    entries.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (kind == 2) {
            // Two bits give the greys 0, 85, 170 and 255, in reverse order when photometric is 0.
            const std::size_t step = photometric != 0 ? i : n - 1 - i;
            const u8 grey = n > 1 ? static_cast<u8>(255 * step / (n - 1)) : 0;
            entries[i] = {grey, grey, grey};
            continue;
        }
        auto high = [&](std::size_t at) -> u8 {
            return colourMap && at < mapValues ? static_cast<u8>(colourMap[at] >> 8) : 0;
        };
        entries[i] = {high(i), high(n + i), high(2 * n + i)};
    }
    return entries;
}

int GraphicPrintPercent(long rowsDrawn, long imageHeight, bool wholeWidth, long passes) {
    // An image of 100 rows in 4 passes counts 400, so 100 rows drawn answer 25. The widening comes
    // before the product, which matters where long has 32 bits.
    const long long total =
        static_cast<long long>(imageHeight) * (wholeWidth ? 1 : std::max(passes, 1L));
    if (total <= 0)
        return 0;
    return static_cast<int>(static_cast<long long>(rowsDrawn) * 100 / total);
}
