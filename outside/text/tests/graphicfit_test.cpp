// The arithmetic of the graphic viewer and of graphic printing: the zoom
// that fits a window, the print scale that fits a page, the region a
// scrolled window shows, the colour entries and a print's progress.
#include <gtest/gtest.h>

#include "outside/text/tdgraphicfit.h"

namespace graphicfit_test {

TEST(GraphicFit, TheZoomThatFitsAWindow) {
    struct Case {
        u32 width, height;
        int client_width, client_height;
        int zoom;
    } cases[] = {
        {100, 100, 100, 100, 10},  // exactly the window: 1:1
        {50, 60, 100, 100, 10},    // smaller: never enlarged
        {199, 100, 100, 100, 20},  // 1.99 rounds up into the whole part
        {245, 100, 100, 100, 25},  // the hundredths digit 5 rounds the tenths up
        {244, 100, 100, 100, 24},   {10000, 10, 100, 100, 160},  // at most 1:16
        {1599, 10, 100, 100, 160},                               // 15.99 carries into 16
        {1728, 2200, 580, 420, 52},                              // the fax page: the height decides
        {100, 100, 0, -5, 160},                                  // a window without room
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.zoom, GraphicFitZoom(c.width, c.height, c.client_width, c.client_height))
            << c.width << "x" << c.height << " in " << c.client_width << "x" << c.client_height;
}

// A page of 2329 x 3100 device pixels at 300 dots per inch.
TEST(GraphicFit, ThePrintScaleThatFitsAPage) {
    struct Case {
        u32 width, height, dpi;
        int scale;
    } cases[] = {
        {1728, 2200, 300, 10},   // fits at its natural size
        {1728, 2200, 0, 10},     // no resolution counts as 300
        {1728, 2200, 600, 20},   // a finer image is reduced by its resolution
        {8000, 8000, 300, 34},   // too big: reduced further to fit
        {1000, 1000, 100, -23},  // enlarged three times would not fit: enlarged less
        {1000, 1000, 150, -20},  // enlarged twice fits
        {4000, 4000, 150, 17},   // even its natural size is too big: reduced
        {100000, 10, 300, 160},  // the further reduction stops at 16
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scale, GraphicFitPrintScale(c.width, c.height, c.dpi, 300, 2329, 3100))
            << c.width << "x" << c.height << " at " << c.dpi;
    EXPECT_EQ(-30, GraphicNaturalScale(100, 300));
    EXPECT_EQ(20, GraphicNaturalScale(600, 300));
    const tdPrintedSize enlarged = GraphicPrintedSize(1005, 1000, -30);
    EXPECT_EQ(3000, enlarged.width) << "the division by 10 comes first";
    const tdPrintedSize reduced = GraphicPrintedSize(1728, 2200, 20);
    EXPECT_EQ(864, reduced.width);
    EXPECT_EQ(1100, reduced.height);
}

// A picture inside a text on a screen of 96 dots per inch: its natural
// size there, reduced to fit the room.
TEST(GraphicFit, ThePictureScaleInAText) {
    struct Case {
        u32 width, height, dpi;
        long room_width, room_height;
        int scale;
        long shown_width, shown_height;
    } cases[] = {
        {50, 40, 96, 600, 400, 10, 50, 40},            // small: as it is
        {1728, 2200, 200, 600, 400, 56, 308, 392},     // the fax page: its height decides
        {1728, 2200, 200, 2000, 2000, 20, 864, 1100},  // room enough: its natural size
        {300, 300, 48, 1000, 1000, -20, 600, 600},     // a coarse image grows
        {1728, 2200, 200, 0, -8, 320, 54, 68},         // no room: a sixteenth of its size
    };
    for (const Case& c : cases) {
        const int scale =
            GraphicTextScale(c.width, c.height, c.dpi, 96, c.room_width, c.room_height);
        EXPECT_EQ(c.scale, scale) << c.width << "x" << c.height << " in " << c.room_width << "x"
                                  << c.room_height;
        const tdPrintedSize shown = GraphicPrintedSize(c.width, c.height, scale);
        EXPECT_EQ(c.shown_width, shown.width) << c.width << "x" << c.height;
        EXPECT_EQ(c.shown_height, shown.height) << c.width << "x" << c.height;
    }
}

TEST(GraphicFit, TheRegionAScrolledWindowShows) {
    // Fits: the whole image.
    tdImageRegion r = GraphicViewRegion(500, 400, 10, 5, 5, 600, 500);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(500, r.right);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(400, r.bottom);
    // 1728 x 2200 at 1:1 in 588 x 420: the top-left part, then the far end.
    r = GraphicViewRegion(1728, 2200, 10, 0, 0, 588, 420);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(588, r.right);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(420, r.bottom);
    r = GraphicViewRegion(1728, 2200, 10, 10, 10, 588, 420);
    EXPECT_EQ(1136, r.left) << "a multiple of 16";
    EXPECT_EQ(1728, r.right);
    EXPECT_EQ(1780, r.top);
    EXPECT_EQ(2200, r.bottom);
    // Halfway at 1:2: image pixels, twice the window's.
    r = GraphicViewRegion(1728, 2200, 20, 5, 5, 588, 420);
    EXPECT_EQ(0, r.left % 16);
    EXPECT_EQ(20 * (588 + 5 * (864 - 588) / 10) / 10, r.right);
    EXPECT_EQ(20 * 5 * (1100 - 420) / 100, r.top);
}

TEST(GraphicFit, GreyRampsAndPalettes) {
    const auto rising = GraphicColourEntries(2, 4, 1, nullptr, 0);
    ASSERT_EQ(16u, rising.size());
    EXPECT_EQ((tdColourEntry{0, 0, 0}), rising[0]);
    EXPECT_EQ((tdColourEntry{17, 17, 17}), rising[1]);
    EXPECT_EQ((tdColourEntry{255, 255, 255}), rising[15]);
    const auto falling = GraphicColourEntries(2, 8, 0, nullptr, 0);
    ASSERT_EQ(256u, falling.size());
    EXPECT_EQ((tdColourEntry{255, 255, 255}), falling[0]) << "white is zero";
    EXPECT_EQ((tdColourEntry{0, 0, 0}), falling[255]);
    // A 1-bit palette: reds, then greens, then blues; the high bytes.
    const u16 map[6] = {0xFF00, 0x1234, 0x00FF, 0x8000, 0x0000, 0xABCD};
    const auto palette = GraphicColourEntries(1, 1, 3, map, 6);
    ASSERT_EQ(2u, palette.size());
    EXPECT_EQ((tdColourEntry{0xFF, 0x00, 0x00}), palette[0]);
    EXPECT_EQ((tdColourEntry{0x12, 0x80, 0xAB}), palette[1]);
    // A short map gives black past its end; no entries for other kinds.
    EXPECT_EQ((tdColourEntry{0xFF, 0, 0}), GraphicColourEntries(1, 1, 3, map, 1)[0]);
    EXPECT_TRUE(GraphicColourEntries(3, 1, 0, nullptr, 0).empty());
    EXPECT_TRUE(GraphicColourEntries(2, 16, 1, nullptr, 0).empty());
}

TEST(GraphicFit, PrintProgress) {
    EXPECT_EQ(50, GraphicPrintPercent(1100, 2200, true, 3));
    EXPECT_EQ(25, GraphicPrintPercent(1100, 2200, false, 2));
    EXPECT_EQ(100, GraphicPrintPercent(2200, 2200, false, 0)) << "at least one pass";
    EXPECT_EQ(0, GraphicPrintPercent(10, 0, true, 1));
}

}  // namespace graphicfit_test
