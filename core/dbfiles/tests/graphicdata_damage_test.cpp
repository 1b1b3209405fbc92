// Damaged graphics, one fault at a time: strips that pass the end of the
// file or hold fewer rows than they should, impossible LZW codes, a strip
// cut short, memory that cannot be had, and a small stream that claims a
// huge image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/dbfiles/graphicdata.h"
#include "core/dbfiles/tests/tiff_test_support.h"

namespace {

using tifftest::Collected;
using tifftest::Graphic;
using tifftest::TiffBytes;

// A heap that lets a number of allocations through and then refuses.
int gAllowed = -1;  // -1: no limit
void* LimitedAlloc(size_t n) {
    if (gAllowed == 0)
        return nullptr;
    if (gAllowed > 0)
        --gAllowed;
    return std::malloc(n);
}
void* LimitedAllocZero(size_t count, size_t n) {
    if (gAllowed == 0)
        return nullptr;
    if (gAllowed > 0)
        --gAllowed;
    return std::calloc(count, n);
}
void* LimitedResize(void* block, size_t n) {
    return std::realloc(block, n);
}
const mmHeap kLimitedHeap{LimitedAlloc, LimitedAllocZero, LimitedResize, std::free};

class GraphicDamageTest : public tifftest::TiffTest {
  protected:
    void TearDown() override {
        mmSetHeapForTests(nullptr);
        gAllowed = -1;
        TiffTest::TearDown();
    }

    // Decodes the whole image of the bytes; answers DecodeRows's result and
    // the error it left.
    int DecodeAll(const std::string& bytes, u32* error, u16 scale = 10, u32 batch = 16) {
        Graphic graphic;
        GraphicDataObject_t* g = graphic.OpenBytes(bytes);
        EXPECT_NE(g, nullptr) << "error " << LastErrorCode();
        if (!g)
            return -1;
        auto* info = static_cast<GraphicImageInfo_t*>(g->ImageInfo(g));
        Collected c;
        const int r = tifftest::Decode(
            g, {0, 0, static_cast<i32>(info->width), static_cast<i32>(info->height)}, scale, scale,
            batch, &c);
        *error = LastErrorCode();
        ClearError();
        return r;
    }
};

// A strip that passes the end of the file, and one shorter than its rows,
// fail the decoding: no row is made of bytes that were never read.
TEST_F(GraphicDamageTest, StripsOutsideTheFileOrShort) {
    const std::string fax = FixtureBytes("fax_g4.tif");
    TiffBytes cut(fax);
    cut.SetValues(279, 0, cut.Values(279, 0) + 5000);  // the strip now passes the end
    u32 error = 0;
    EXPECT_EQ(DecodeAll(cut.bytes(), &error), 0);
    EXPECT_EQ(error, GRAPHIC_ERR_DECODE);

    TiffBytes grey(FixtureBytes("grey_none.tif"));
    grey.SetValues(279, 0, grey.Values(279, 0) - 1000);  // 40000 bytes for 160 rows of 250
    EXPECT_EQ(DecodeAll(grey.bytes(), &error), 0);
    EXPECT_EQ(error, GRAPHIC_ERR_DECODE);

    TiffBytes strips(FixtureBytes("fax_g4_strips.tif"));  // strip 5 far outside
    strips.SetValues(273, 5, 0x7FFFFF00u);
    EXPECT_EQ(DecodeAll(strips.bytes(), &error), 0);
    EXPECT_EQ(error, GRAPHIC_ERR_DECODE);
}

// A second strip-offsets entry that cannot be read (its values lie outside
// the file) leaves no table, not the one-strip table of the first entry
// under the second one's count of strips: the image is refused rather than
// decoded past the end of a table.
TEST_F(GraphicDamageTest, AnUnreadableSecondStripTableLeavesNone) {
    TiffBytes b(FixtureBytes("fax_g4_strips.tif"));
    const u32 strips = b.Count(273);
    ASSERT_GT(strips, 1u);
    const u32 firstOffset = b.Values(273, 0);
    b.SetCount(273, 1);
    b.Put(b.Entry(273) + 2, 2, 4);  // one LONG, in the entry
    b.SetValueField(273, firstOffset);
    // An entry the image does without becomes the second strip table.
    u32 spare = 0;
    for (u32 i = 0; i < b.EntryCount() && !spare; ++i) {
        const u32 at = b.Ifd() + 2 + 12 * i;
        const u32 tag = b.Get(at, 2);
        if (tag == 269 || tag == 270 || tag == 277 || tag == 282 || tag == 283)
            spare = at;
    }
    ASSERT_NE(spare, 0u);
    b.Put(spare, 2, 273);
    b.Put(spare + 2, 2, 4);
    b.Put(spare + 4, 4, strips);
    b.Put(spare + 8, 4, 0x7FFFFF00u);
    Graphic graphic;
    EXPECT_EQ(graphic.OpenBytes(b.bytes()), nullptr);
    EXPECT_EQ(LastErrorCode(), GRAPHIC_ERR_NOT_TIFF);
    ClearError();
}

// LZW strips with a code above the next free code, and strips cut short
// (the strip's end is the end of the data): the decoding fails.
TEST_F(GraphicDamageTest, LzwStrips) {
    TiffBytes bad(FixtureBytes("grey_lzw.tif"));
    const u32 strip = bad.Values(273, 2);
    // The second 9-bit code of strip 2 becomes 511 (the next free code is 259).
    bad.bytes()[strip + 1] = static_cast<char>(bad.bytes()[strip + 1] | 0x7F);
    bad.bytes()[strip + 2] = static_cast<char>(0xFF);
    u32 error = 0;
    EXPECT_EQ(DecodeAll(bad.bytes(), &error), 0);
    EXPECT_EQ(error, GRAPHIC_ERR_DECODE);

    TiffBytes shortStrip(FixtureBytes("grey_lzw.tif"));
    shortStrip.SetValues(279, 3, shortStrip.Values(279, 3) / 2);
    EXPECT_EQ(DecodeAll(shortStrip.bytes(), &error), 0);
    EXPECT_EQ(error, GRAPHIC_ERR_DECODE);
}

// A Group 4 strip cut in the middle of a row ends the decoding with error
// 313 and the report names the strip; with several strips at a reduced
// scale the decoding goes on with the next strip.
TEST_F(GraphicDamageTest, Group4StripCutShort) {
    TiffBytes one(FixtureBytes("fax_g4.tif"));
    one.SetValues(279, 0, one.Values(279, 0) / 2);
    std::FILE* out = std::tmpfile();
    GraphicDataLogging(out, 1);
    u32 error = 0;
    EXPECT_EQ(DecodeAll(one.bytes(), &error), 0);
    EXPECT_EQ(error, GRAPHIC_ERR_DECODE);
    std::rewind(out);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_STREQ(
        line, "Error: Problem detected in strip 0 by decompression software, error code 65535\n");
    std::fclose(out);
    GraphicDataLogging(nullptr, 0);

    TiffBytes strips(FixtureBytes("fax_g4_strips.tif"));
    strips.SetValues(279, 10, strips.Values(279, 10) / 3);
    EXPECT_EQ(DecodeAll(strips.bytes(), &error), 0);
    EXPECT_EQ(DecodeAll(strips.bytes(), &error, 20), 1);  // moves on at a reduced scale
}

// No batch buffer, and no strip buffer however small the chunks: error 4,
// DecodeRows answers 0 and the program goes on.
TEST_F(GraphicDamageTest, NoMemoryForTheBuffers) {
    for (const char* fixture : {"grey_none.tif", "fax_g4.tif", "grey_lzw.tif"}) {
        for (int allowed : {0, 1}) {
            Graphic graphic;
            GraphicDataObject_t* g = graphic.OpenBytes(FixtureBytes(fixture));
            ASSERT_NE(g, nullptr);
            g->Activate(g);
            g->SetVerticalScale(g, 10);
            g->SetHorizontalScale(g, 10);
            GraphicRect_t r{0, 0, 16, 4};
            g->SetRegion(g, &r);
            Collected c;
            c.rowWidth = 4;
            mmSetHeapForTests(&kLimitedHeap);
            gAllowed = allowed;  // the batch buffer only, or nothing
            EXPECT_EQ(g->DecodeRows(g, 2, &c, Collected::Fn), 0) << fixture << " " << allowed;
            mmSetHeapForTests(nullptr);
            gAllowed = -1;
            EXPECT_EQ(LastErrorCode(), GRAPHIC_ERR_MEMORY) << fixture;
            ClearError();
            g->DeActivate(g);
        }
    }
}

// A small stream that claims an image of 65535 x 65535 pixels costs only
// what its few rows take: the decoding fails when the data runs out.
TEST_F(GraphicDamageTest, SmallStreamClaimingAHugeImage) {
    for (const char* fixture : {"bw_white.tif", "grey4_lzw.tif", "bw_none.tif"}) {
        TiffBytes b(FixtureBytes(fixture));
        b.SetValues(256, 0, 65535);
        b.SetValues(257, 0, 65535);
        if (b.Type(278) == 3 || b.Values(278, 0) < 65535)
            b.SetValues(278, 0, 65535);
        u32 error = 0;
        EXPECT_EQ(DecodeAll(b.bytes(), &error), 0) << fixture;
        EXPECT_EQ(error, GRAPHIC_ERR_DECODE) << fixture;
    }
}

}  // namespace
