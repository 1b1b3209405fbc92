// The bilevel decoder driven directly over Group 4 strips of the fixtures:
// horizontal and vertical reduction by their examples, rows without black,
// the right column 0, input in pieces, and codes it must refuse.
#include "core/dbfiles/faxdecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbfiles/tests/tiff_test_support.h"
#include "core/runtime/bufarray.h"

namespace {

using tifftest::TiffBytes;

std::vector<std::vector<u8>> gRows;
int Sink(const u8* row, u32 length) {
    gRows.emplace_back(row, row + length);
    return 0;
}

struct Params {
    u16 vReduction = 1, vTenths = 0, hReduction = 1, hTenths = 0;
    u16 left = 0, right = 0, skip = 0;
    u16 whiteIsZero = 1;
};

class FaxTest : public tifftest::TiffTest {
  protected:
    void SetUp() override {
        TiffTest::SetUp();
        gRows.clear();
    }
    void TearDown() override {
        gRows.clear();
        TiffTest::TearDown();
    }

    // The first strip of a fixture, bit-reversed when stored most
    // significant bit first; its image's width and height.
    std::string Strip(const std::string& fixture, u16* width, u16* height) {
        TiffBytes b(FixtureBytes(fixture));
        *width = static_cast<u16>(b.Values(256, 0));
        *height = static_cast<u16>(b.Values(257, 0));
        std::string strip = b.bytes().substr(b.Values(273, 0), b.Values(279, 0));
        if (!b.Entry(266) || b.Values(266, 0) != 2)
            for (size_t at = 0; at < strip.size(); at += 32767)
                ReverseBitOrder(&strip[at],
                                static_cast<i32>(std::min<size_t>(32767, strip.size() - at)));
        return strip;
    }

    // Sets the parameters of a new image over the whole strip.
    void Start(u16 width, u16 height, u16 rows, const Params& p) {
        ASSERT_EQ(FaxAllocateWorkAreas(width, height), 1);
        FaxSetCompression(4);
        FaxSetWhiteIsZero(p.whiteIsZero);
        FaxSetLineWidth(width);
        FaxSetVerticalScale(p.vReduction);
        FaxSetVerticalTenths(p.vTenths);
        FaxSetHorizontalScale(p.hReduction);
        FaxSetHorizontalTenths(p.hTenths);
        FaxSetLeftColumn(p.left);
        FaxSetRightColumn(p.right);
        FaxSetRowsToSkip(p.skip);
        FaxSetRowsToProduce(rows);
        FaxSetRowsPerStrip(height, height);
        FaxSetRowSink(Sink);
        FaxSetMode(FAX_MODE_NEW_IMAGE);
    }

    // Decodes a whole strip held in one buffer; answers the last result.
    u16 DecodeWhole(std::string& strip, u16 width, u16 height, const Params& p, u16 rows = 0xFFFF) {
        Start(width, height, rows, p);
        buffer_.assign(strip.begin(), strip.end());
        FaxSetInput(buffer_.data());
        FaxSetInputSize(static_cast<u32>(buffer_.size()));
        FaxSetInputLength(static_cast<u32>(buffer_.size()));
        FaxSetLastInput(FAX_LAST_STRIP_ENDS);
        return FaxDecode();
    }

    // The reference row y of small.pbm, white as 1 bits, full size.
    std::vector<u8> ReferenceRow(const tifffix::Raster& pbm, u32 y, u32 bytes) {
        std::vector<bool> bits(bytes * 8, true);
        for (u32 x = 0; x < pbm.width && x < bits.size(); ++x)
            bits[x] = pbm.At(x, y) == 0;
        return tifftest::Pack(bits);
    }

    std::vector<u8> buffer_;
};

// A black run over columns 100-109 is drawn over 50-54 at reduction 2 and
// over 66-71 at 15 tenths.
TEST_F(FaxTest, HorizontalReduction) {
    u16 w, h;
    std::string strip = Strip("bw_white.tif", &w, &h);
    struct Case {
        u16 reduction, tenths;
        u32 from, to;  // columns drawn black (inclusive)
        u32 bytes;
    } cases[] = {{2, 0, 50, 54, 37 * 10 / 20}, {1, 5, 66, 71, 37 * 10 / 15}, {1, 0, 100, 109, 37}};
    for (const Case& c : cases) {
        gRows.clear();
        Params p;
        p.hReduction = c.reduction;
        p.hTenths = c.tenths;
        EXPECT_EQ(DecodeWhole(strip, w, h, p), FAX_STRIP_END);
        ASSERT_EQ(gRows.size(), h);
        const std::vector<u8>& row = gRows[10];  // rows 10-30 hold only that run
        ASSERT_EQ(row.size(), c.bytes);
        for (u32 x = 0; x < row.size() * 8; ++x) {
            const bool black = !((row[x / 8] >> (7 - x % 8)) & 1);
            EXPECT_EQ(black, x >= c.from && x <= c.to)
                << "column " << x << " at " << c.reduction << "." << c.tenths;
        }
    }
}

// Vertical reduction 3 gives rows 3, 6, 9, ...; with 4 rows skipped the first
// output comes from row 6.
TEST_F(FaxTest, VerticalSelection) {
    u16 w, h;
    std::string strip = Strip("bw_white.tif", &w, &h);
    const tifffix::Raster pbm = Reference("bw_white");
    for (u16 skip : {0, 4}) {
        gRows.clear();
        Params p;
        p.vReduction = 3;
        p.skip = skip;
        EXPECT_EQ(DecodeWhole(strip, w, h, p), FAX_STRIP_END);
        const u32 firstRow = skip == 0 ? 3 : 6;  // counted from 1
        ASSERT_EQ(gRows.size(), (h - (firstRow - 3)) / 3);
        for (u32 k = 0; k < gRows.size(); ++k)
            ASSERT_EQ(gRows[k], ReferenceRow(pbm, firstRow - 1 + 3 * k, 37)) << "output " << k;
    }
}

// A row without a coded black run is all 1 bits, or all 0 bits where black
// is zero; a right column of 0 is the line width.
TEST_F(FaxTest, RowsWithoutBlackAndTheRightColumn) {
    u16 w, h;
    std::string white = Strip("bw_white.tif", &w, &h);
    EXPECT_EQ(DecodeWhole(white, w, h, Params{}), FAX_STRIP_END);
    ASSERT_EQ(gRows.size(), h);
    EXPECT_EQ(gRows[0], std::vector<u8>(w / 8, 0xFF));  // the white first row
    std::string black = Strip("bw_black.tif", &w, &h);
    gRows.clear();
    Params p;
    p.whiteIsZero = 0;
    EXPECT_EQ(DecodeWhole(black, w, h, p), FAX_STRIP_END);
    ASSERT_EQ(gRows.size(), h);
    EXPECT_EQ(gRows[1], std::vector<u8>(w / 8, 0x00));  // the black row: no coded black run
    EXPECT_EQ(gRows[0], std::vector<u8>(w / 8, 0xFF));
    // Output stops after the rows to produce.
    gRows.clear();
    EXPECT_EQ(DecodeWhole(white, w, h, Params{}, 7), FAX_ROWS_DONE);
    EXPECT_EQ(gRows.size(), 7u);
}

// The fax page fed in pieces (the unread bytes kept at the buffer's start,
// the next piece read behind them) decodes as in one piece.
TEST_F(FaxTest, InputInPieces) {
    u16 w, h;
    std::string strip = Strip("fax_g4.tif", &w, &h);
    ASSERT_EQ(DecodeWhole(strip, w, h, Params{}), FAX_STRIP_END);
    const std::vector<std::vector<u8>> whole = gRows;
    ASSERT_EQ(whole.size(), 2200u);
    gRows.clear();
    Start(w, h, 0xFFFF, Params{});
    std::vector<u8> buffer(3000);
    u32 delivered = static_cast<u32>(std::min<size_t>(buffer.size(), strip.size()));
    std::memcpy(buffer.data(), strip.data(), delivered);
    FaxSetInput(buffer.data());
    FaxSetInputSize(static_cast<u32>(buffer.size()));
    FaxSetInputLength(delivered);
    FaxSetLastInput(FAX_MORE_FOLLOWS);
    u16 r;
    int pieces = 0;
    while ((r = FaxDecode()) == FAX_MORE_INPUT) {
        const u32 kept = FaxUnreadBytes();
        const u32 more = std::min<u32>(static_cast<u32>(buffer.size()) - kept,
                                       static_cast<u32>(strip.size()) - delivered);
        ASSERT_GT(more, 0u);
        std::memcpy(buffer.data() + kept, strip.data() + delivered, more);
        delivered += more;
        FaxSetInputLength(more);
        FaxSetLastInput(delivered == strip.size() ? FAX_STRIP_ENDS : FAX_MORE_FOLLOWS);
        FaxSetMode(FAX_MODE_CONTINUE);
        ++pieces;
    }
    EXPECT_EQ(r, FAX_STRIP_END);
    EXPECT_GT(pieces, 20);
    EXPECT_EQ(gRows, whole);
}

// Codes the decoder refuses: an end-of-line code where a row begins (T.4
// data), runs past the line width, a line longer than the whole buffer, a
// compression other than 4, an image larger than the work areas.
TEST_F(FaxTest, InvalidCodes) {
    u16 w, h;
    std::string g3 = Strip("bw_g3.tif", &w, &h);
    EXPECT_EQ(DecodeWhole(g3, w, h, Params{}), FAX_INVALID);

    // Row 0 of the wide image is pairs of one-pixel runs: at a line width of
    // 301 the pair at 300 passes it.
    std::string wide = Strip("wide_g4.tif", &w, &h);
    EXPECT_EQ(DecodeWhole(wide, 301, h, Params{}), FAX_INVALID);

    // Row 0 of the wide image (9000 changes) does not fit 400 bytes.
    Start(w, h, 0xFFFF, Params{});
    std::vector<u8> small(wide.begin(), wide.begin() + 400);
    FaxSetInput(small.data());
    FaxSetInputSize(400);
    FaxSetInputLength(400);
    FaxSetLastInput(FAX_MORE_FOLLOWS);
    EXPECT_EQ(FaxDecode(), FAX_INVALID);

    std::string strip = Strip("bw_white.tif", &w, &h);
    Start(w, h, 0xFFFF, Params{});
    FaxSetCompression(3);
    EXPECT_EQ(FaxDecode(), FAX_UNKNOWN_COMPRESSION);

    Start(w, h, 0xFFFF, Params{});
    FaxSetLineWidth(static_cast<u16>(w + 1));  // wider than the areas allocated
    buffer_.assign(strip.begin(), strip.end());
    FaxSetInput(buffer_.data());
    FaxSetInputSize(static_cast<u32>(buffer_.size()));
    FaxSetInputLength(static_cast<u32>(buffer_.size()));
    EXPECT_EQ(FaxDecode(), FAX_INVALID);
}

// Lines of 9000 changes, rows of more than 1000 bytes and runs longer than
// the longest make-up code decode whole.
TEST_F(FaxTest, WideLines) {
    u16 w, h;
    std::string strip = Strip("wide_g4.tif", &w, &h);
    TiffBytes b(FixtureBytes("wide_g4.tif"));
    const u16 rows = static_cast<u16>(b.Values(278, 0));
    const tifffix::Raster pbm = Reference("wide_g4");
    Params p;
    Start(w, h, 0xFFFF, p);
    FaxSetRowsPerStrip(rows, h);
    buffer_.assign(strip.begin(), strip.end());
    FaxSetInput(buffer_.data());
    FaxSetInputSize(static_cast<u32>(buffer_.size()));
    FaxSetInputLength(static_cast<u32>(buffer_.size()));
    FaxSetLastInput(FAX_STRIP_ENDS);
    EXPECT_EQ(FaxDecode(), FAX_STRIP_END);
    ASSERT_EQ(gRows.size(), rows);
    for (u32 y = 0; y < rows; ++y)
        ASSERT_EQ(gRows[y], ReferenceRow(pbm, y, w / 8)) << "row " << y;
}

}  // namespace
