// Graphic data objects over the fixtures: every image decoded pixel for pixel
// equal to netpbm's reading of it, whole and over regions, at the scales; the
// batches; the image information; copies; the header report; one decoding
// at a time; the old-style LZW images the volume builder writes.
#include "core/dbfiles/graphicdata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dbfiles/tests/tiff_test_support.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "tools/volbuild/graphics.h"

namespace {

using tifftest::Collected;
using tifftest::Graphic;

class GraphicDataTest : public tifftest::TiffTest {
  protected:
    // The whole image as the object describes it.
    static GraphicRect_t Whole(GraphicDataObject_t* g) {
        auto* info = static_cast<GraphicImageInfo_t*>(g->ImageInfo(g));
        return GraphicRect_t{0, 0, static_cast<i32>(info->width), static_cast<i32>(info->height)};
    }

    // The rows the uncompressed and LZW decoders must give for a region.
    std::vector<std::vector<u8>> SamplesOf(const std::string& fixture, const GraphicRect_t& r,
                                           u32 bits, u32 photometric) {
        const tifffix::Raster ref = Reference(fixture);
        return tifftest::RegionOfSamples(tifftest::SampleRows(ref, bits, photometric), r, bits);
    }

    // Decodes a region and compares it with the Group 4 rule applied to the
    // reference.
    void ExpectBilevel(GraphicDataObject_t* g, const std::string& fixture, GraphicRect_t region,
                       u16 v, u16 h, u32 rowsPerStrip, u32 batchRows = 40) {
        Collected c;
        ASSERT_EQ(tifftest::Decode(g, region, v, h, batchRows, &c), 1)
            << fixture << " error " << LastErrorCode();
        region.left -= region.left % 8;
        auto* info = static_cast<GraphicImageInfo_t*>(g->ImageInfo(g));
        region.right = std::min<i32>(region.right, static_cast<i32>(info->width));
        region.bottom = std::min<i32>(region.bottom, static_cast<i32>(info->height));
        const auto expected = tifftest::ReducedBilevel(Reference(fixture), info->photometric,
                                                       region, v, h, rowsPerStrip);
        ASSERT_EQ(c.rows.size(), expected.size()) << fixture << " at " << v << "/" << h;
        for (size_t y = 0; y < expected.size(); ++y)
            ASSERT_EQ(c.rows[y], expected[y]) << fixture << " row " << y << " at " << v << "/" << h;
    }
};

// The references are the rasters the encoders were given.
TEST_F(GraphicDataTest, ReferencesGiveBackTheRasters) {
    for (const auto& [fixture, raster] :
         std::vector<std::pair<std::string, std::string>>{{"fax_g4", "fax.pbm"},
                                                          {"fax_g4_strips", "fax.pbm"},
                                                          {"bw_black", "small.pbm"},
                                                          {"wide_g4", "wide.pbm"},
                                                          {"grey_lzw", "grey.pgm"},
                                                          {"grey_none", "greybig.pgm"},
                                                          {"grey4_lzw", "grey4.pgm"},
                                                          {"pal4_lzw", "pal.ppm"}})
        EXPECT_TRUE(Reference(fixture) == tifftest::LoadRaster(Fixture(raster))) << fixture;
}

// Group 4 images whole at full size: one strip or many, either fill order,
// either byte order, white or black as zero, lines of 9000 pixels.
TEST_F(GraphicDataTest, BilevelImagesWhole) {
    struct Case {
        const char* fixture;
        bool pipe;
        u32 rowsPerStrip;
    } cases[] = {
        {"fax_g4", false, 2200},   {"fax_g4_strips", true, 16}, {"fax_g4_9strips", false, 256},
        {"bw_white", true, 120},   {"bw_black", false, 120},    {"wide_g4", true, 7},
        {"bw_title2", false, 120}, {"tall_g4", true, 7000},     {"fax_g4_mm", true, 2200},
    };
    for (const Case& c : cases) {
        Graphic graphic;
        GraphicDataObject_t* g =
            c.pipe ? graphic.OpenBytes(FixtureBytes(std::string(c.fixture) + ".tif"))
                   : graphic.OpenFile(Fixture(std::string(c.fixture) + ".tif"));
        ASSERT_NE(g, nullptr) << c.fixture << " error " << LastErrorCode();
        ExpectBilevel(g, c.fixture, Whole(g), 10, 10, c.rowsPerStrip);
    }
}

// Regions and scales: the left edge rounded to a byte, a right edge past the
// image kept inside it, regions that begin in a later strip, and the
// reductions by the decoder's rules.
TEST_F(GraphicDataTest, BilevelRegionsAndScales) {
    struct Case {
        const char* fixture;
        GraphicRect_t region;
        u16 v, h;
        u32 rowsPerStrip;
    } cases[] = {
        {"fax_g4", {13, 100, 1736, 300}, 10, 10, 2200},
        {"fax_g4", {0, 0, 1728, 2200}, 20, 20, 2200},
        {"fax_g4", {96, 50, 1000, 700}, 15, 15, 2200},
        {"fax_g4", {0, 4, 1728, 1000}, 30, 25, 2200},
        {"fax_g4_strips", {8, 40, 800, 90}, 10, 10, 16},       // from the third strip on
        {"fax_g4_strips", {0, 5, 1728, 2200}, 20, 20, 16},     // reduced, in strips
        {"fax_g4_strips", {0, 2150, 1728, 2200}, 10, 20, 16},  // the last strips
        {"bw_black", {0, 0, 5000, 5000}, 10, 10, 120},         // kept inside the image
        {"wide_g4", {1000, 3, 8000, 20}, 20, 15, 7},
    };
    for (const Case& c : cases) {
        Graphic graphic;
        GraphicDataObject_t* g = graphic.OpenFile(Fixture(std::string(c.fixture) + ".tif"));
        ASSERT_NE(g, nullptr) << c.fixture;
        ExpectBilevel(g, c.fixture, c.region, c.v, c.h, c.rowsPerStrip, 33);
    }
}

// The examples of the object: SetRegion, Width, Height.
TEST_F(GraphicDataTest, RegionArithmetic) {
    Graphic graphic;
    GraphicDataObject_t* g = graphic.OpenFile(Fixture("fax_g4.tif"));
    ASSERT_NE(g, nullptr);
    g->Activate(g);
    GraphicRect_t r{13, 0, 100, 100};
    EXPECT_EQ(g->SetRegion(g, &r), 8);
    r = {8, 0, 1736, 2200};
    g->SetRegion(g, &r);
    g->SetHorizontalScale(g, 20);
    g->SetVerticalScale(g, 20);
    EXPECT_EQ(g->Width(g), 864u);    // 8 * (217 * 10 / 20 - 1 * 10 / 20)
    EXPECT_EQ(g->Height(g), 1100u);  // half the rows
    g->SetVerticalScale(g, 10);
    EXPECT_EQ(g->Height(g), 2200u);
    r = {100, 100, 100, 200};  // no columns
    g->SetRegion(g, &r);
    EXPECT_EQ(g->Width(g), 0u);
    Collected c;
    EXPECT_EQ(g->DecodeRows(g, 10, &c, Collected::Fn), 0);
    EXPECT_EQ(LastErrorCode(), GRAPHIC_ERR_DECODE);
    ClearError();
    g->DeActivate(g);
}

// A region of 100 rows in batches of 40 comes as (40, 0), (40, 40), (20, 80),
// top-down for Group 4 and bottom-up (the first row in the last slot) for
// LZW.
TEST_F(GraphicDataTest, Batches) {
    for (const char* fixture : {"fax_g4.tif", "grey_lzw.tif"}) {
        Graphic graphic;
        GraphicDataObject_t* g = graphic.OpenFile(Fixture(fixture));
        ASSERT_NE(g, nullptr);
        Collected c;
        ASSERT_EQ(tifftest::Decode(g, {0, 20, 64, 120}, 10, 10, 40, &c), 1);
        ASSERT_EQ(c.batches.size(), 3u) << fixture;
        EXPECT_EQ(c.batches[0].count, 40u);
        EXPECT_EQ(c.batches[0].first, 0u);
        EXPECT_EQ(c.batches[1].count, 40u);
        EXPECT_EQ(c.batches[1].first, 40u);
        EXPECT_EQ(c.batches[2].count, 20u);
        EXPECT_EQ(c.batches[2].first, 80u);
    }
    // The layout itself: the region's first row in the last slot of the batch.
    Graphic graphic;
    GraphicDataObject_t* g = graphic.OpenFile(Fixture("grey_lzw.tif"));
    struct First {
        std::vector<u8> lastSlot;
        static void Fn(void* user, u8* rows, u32 count, u32 first) {
            if (first == 0)
                static_cast<First*>(user)->lastSlot.assign(rows + (count - 1) * 64,
                                                           rows + count * 64);
        }
    } first;
    g->Activate(g);
    g->SetVerticalScale(g, 10);
    g->SetHorizontalScale(g, 10);
    GraphicRect_t r{0, 20, 64, 120};
    g->SetRegion(g, &r);
    ASSERT_EQ(g->DecodeRows(g, 40, &first, First::Fn), 1);
    g->DeActivate(g);
    EXPECT_EQ(first.lastSlot, SamplesOf("grey_lzw", r, 8, 1)[0]);
}

// Grey and palette images, LZW and uncompressed, whole and over regions,
// equal to the reference; the scales change nothing.
TEST_F(GraphicDataTest, SampleImages) {
    struct Case {
        const char* fixture;
        GraphicRect_t region;  // right 0: the whole image
        u16 scale;
        u32 bits;
    } cases[] = {
        {"grey_lzw", {0, 0, 0, 0}, 10, 8},       {"grey_lzw", {17, 30, 250, 150}, 20, 8},
        {"grey_lzw", {0, 199, 300, 200}, 10, 8}, {"grey_none", {0, 0, 0, 0}, 10, 8},
        {"grey_none", {40, 7, 201, 159}, 15, 8}, {"grey4_lzw", {0, 0, 0, 0}, 10, 4},
        {"grey4_lzw", {8, 3, 117, 49}, 10, 4},   {"bw_none", {0, 0, 0, 0}, 10, 1},
        {"bw_none", {100, 10, 299, 40}, 20, 1},
    };
    for (const Case& c : cases) {
        Graphic graphic;
        GraphicDataObject_t* g = graphic.OpenBytes(FixtureBytes(std::string(c.fixture) + ".tif"));
        ASSERT_NE(g, nullptr) << c.fixture;
        GraphicRect_t r = c.region.right ? c.region : Whole(g);
        Collected col;
        ASSERT_EQ(tifftest::Decode(g, r, c.scale, c.scale, 25, &col), 1) << c.fixture;
        r.left -= r.left % 8;
        const u32 photometric = static_cast<GraphicImageInfo_t*>(g->ImageInfo(g))->photometric;
        EXPECT_EQ(col.rows, SamplesOf(c.fixture, r, c.bits, photometric))
            << c.fixture << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

// Palette indexes: each decoded index names, through the color map, the
// reference's colour.
TEST_F(GraphicDataTest, PaletteIndexes) {
    Graphic graphic;
    GraphicDataObject_t* g = graphic.OpenFile(Fixture("pal4_lzw.tif"));
    ASSERT_NE(g, nullptr);
    auto* info = static_cast<GraphicImageInfo_t*>(g->ImageInfo(g));
    EXPECT_EQ(info->kind, GRAPHIC_KIND_PALETTE);
    EXPECT_EQ(info->bitsPerSample, 4u);
    ASSERT_NE(info->palette, nullptr);
    const u16* map = static_cast<const u16*>(info->palette);
    const tifffix::Raster ref = Reference("pal4_lzw");
    for (const GraphicRect_t r : {Whole(g), GraphicRect_t{24, 20, 150, 95}}) {
        Collected c;
        ASSERT_EQ(tifftest::Decode(g, r, 10, 10, 16, &c), 1);
        ASSERT_EQ(c.rows.size(), static_cast<size_t>(r.bottom - r.top));
        for (i32 y = r.top; y < r.bottom; ++y)
            for (i32 x = r.left; x < r.right; ++x) {
                const u8 byte =
                    c.rows[static_cast<size_t>(y - r.top)][static_cast<size_t>(x - r.left) / 2];
                const u32 index = (x - r.left) % 2 ? byte & 0x0F : byte >> 4;
                for (u32 k = 0; k < 3; ++k)
                    ASSERT_EQ(map[index + 16 * k] >> 8,
                              ref.At(static_cast<u32>(x), static_cast<u32>(y), k))
                        << "pixel " << x << "," << y;
            }
    }
}

TEST_F(GraphicDataTest, ImageInfoTitleAndCaption) {
    struct Case {
        const char* fixture;
        u32 kind, bits, photometric;
        bool palette;
    } cases[] = {
        {"fax_g4.tif", GRAPHIC_KIND_COMPRESSED, 1, 0, false},
        {"bw_none.tif", GRAPHIC_KIND_UNCOMPRESSED, 1, 1, false},
        {"bw_black.tif", GRAPHIC_KIND_COMPRESSED, 1, 1, false},
        {"grey_lzw.tif", GRAPHIC_KIND_UNCOMPRESSED, 8, 1, false},
        {"pal4_lzw.tif", GRAPHIC_KIND_PALETTE, 4, 3, true},
    };
    for (const Case& c : cases) {
        Graphic graphic;
        GraphicDataObject_t* g = graphic.OpenFile(Fixture(c.fixture));
        ASSERT_NE(g, nullptr) << c.fixture;
        g->Activate(g);
        mmHandle h = g->ImageInfo(g);
        EXPECT_EQ(g->ImageInfo(g), h);  // made once
        auto* info = static_cast<GraphicImageInfo_t*>(h);
        EXPECT_EQ(info->kind, c.kind) << c.fixture;
        EXPECT_EQ(info->bitsPerSample, c.bits) << c.fixture;
        EXPECT_EQ(info->photometric, c.photometric) << c.fixture;
        EXPECT_EQ(info->palette != nullptr, c.palette) << c.fixture;
        EXPECT_EQ(info->grayResponseUnit, c.bits > 1 && !c.palette ? 2u : 0u) << c.fixture;
        ASSERT_NE(g->Title(g), nullptr);
        ASSERT_NE(g->Caption(g), nullptr);
        EXPECT_STREQ(static_cast<const char*>(g->Caption(g)), "converted PNM file");
        g->DeActivate(g);
    }
}

TEST_F(GraphicDataTest, SaveAs) {
    Graphic graphic;
    GraphicDataObject_t* g = graphic.OpenBytes(FixtureBytes("pal4_lzw.tif"));
    ASSERT_NE(g, nullptr);
    g->Activate(g);
    EXPECT_EQ(g->SaveAs(g, Path("copy.tif").c_str()), 1);
    EXPECT_EQ(ReadFile(Path("copy.tif")), FixtureBytes("pal4_lzw.tif"));
    EXPECT_EQ(g->SaveAs(g, Path("no/such/dir/copy.tif").c_str()), 0);
    EXPECT_EQ(LastErrorCode(), GRAPHIC_ERR_SAVE);
    ClearError();
    g->DeActivate(g);
    graphic.Release();

    // A source of 30 bytes (an object of another kind reads nothing first).
    WriteFile("small.bin", std::string(30, 'x'));
    mmHandle file = PhysicalFileCreate(Path("small.bin").c_str());
    auto* other = static_cast<GraphicDataObject_t*>(FileGraphicDataCreate(2, file));
    ASSERT_NE(other, nullptr);
    other->Activate(other);
    EXPECT_EQ(other->Width(other), 0u);  // only regions and scales for other kinds
    EXPECT_EQ(other->SaveAs(other, Path("small.copy").c_str()), 0);
    EXPECT_EQ(LastErrorCode(), GRAPHIC_ERR_SAVE);
    ClearError();
    EXPECT_EQ(ReadFile(Path("small.copy")), "");
    other->DeActivate(other);
    other->Destroy(other);
    mmFree(other);
    auto* f = static_cast<VXFILE_T*>(file);
    f->Destroy(f);
    mmFree(file);
}

// A save over a file already there that meets a full disc (a write that
// comes short) fails with the error and leaves the old file whole, with no
// part of the copy beside it; once the disc has room the save succeeds.
TEST_F(GraphicDataTest, ASaveThatMeetsAFullDiscLeavesTheOldFileWhole) {
    Graphic graphic;
    GraphicDataObject_t* g = graphic.OpenBytes(FixtureBytes("pal4_lzw.tif"));
    ASSERT_NE(g, nullptr);
    g->Activate(g);
    const std::string target = WriteFile("kept.tif", "the picture saved before");
    NativeOs& os = NativeOsCalls();
    const auto realWrite = os.write;
    static i32 (*fullDiscWrite)(int, const void*, u32, int*);
    fullDiscWrite = realWrite;
    os.write = [](int fd, const void* data, u32 size, int* error) {
        return fullDiscWrite(fd, data, size / 2, error);
    };
    EXPECT_EQ(g->SaveAs(g, target.c_str()), 0);
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO);
    ClearError();
    EXPECT_EQ(ReadFile(target), "the picture saved before");
    EXPECT_FALSE(std::filesystem::exists(target + ".$$$")) << "a part of the copy left";
    os.write = realWrite;
    EXPECT_EQ(g->SaveAs(g, target.c_str()), 1) << LastErrorMsg();
    EXPECT_EQ(ReadFile(target), FixtureBytes("pal4_lzw.tif"));
    EXPECT_FALSE(std::filesystem::exists(target + ".$$$"));
    g->DeActivate(g);
}

// One decoding at a time: a DecodeRows begun in another's callback fails.
TEST_F(GraphicDataTest, OneDecodingAtATime) {
    Graphic outer, inner;
    GraphicDataObject_t* a = outer.OpenFile(Fixture("bw_white.tif"));
    GraphicDataObject_t* b = inner.OpenFile(Fixture("grey_lzw.tif"));
    ASSERT_TRUE(a && b);
    struct Nested {
        GraphicDataObject_t* other;
        int result = -1;
        u32 error = 0;
        static void Fn(void* user, u8*, u32, u32) {
            auto* n = static_cast<Nested*>(user);
            if (n->result != -1)
                return;
            Collected c;
            n->result = tifftest::Decode(n->other, {0, 0, 64, 10}, 10, 10, 5, &c);
            n->error = LastErrorCode();
            ClearError();
        }
    } nested{b};
    a->Activate(a);
    a->SetVerticalScale(a, 10);
    a->SetHorizontalScale(a, 10);
    GraphicRect_t r{0, 0, 300, 120};
    a->SetRegion(a, &r);
    EXPECT_EQ(a->DecodeRows(a, 10, &nested, Nested::Fn), 1);
    a->DeActivate(a);
    EXPECT_EQ(nested.result, 0);
    EXPECT_EQ(nested.error, GRAPHIC_ERR_DECODE);
    Collected c;  // and afterwards it decodes again
    EXPECT_EQ(tifftest::Decode(b, {0, 0, 64, 10}, 10, 10, 5, &c), 1);
}

// The header report of file sources.
TEST_F(GraphicDataTest, HeaderReport) {
    auto report = [&](const std::string& fixture, u32 flags, bool* created) {
        std::FILE* out = std::tmpfile();
        GraphicDataLogging(out, flags);
        Graphic graphic;
        *created = graphic.OpenFile(Fixture(fixture)) != nullptr;
        ClearError();
        std::fflush(out);
        std::rewind(out);
        std::string text;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
            text.append(buffer, n);
        std::fclose(out);
        GraphicDataLogging(nullptr, 0);
        return text;
    };
    bool created = false;
    // A fax page with resolutions, a title and a good compression.
    EXPECT_EQ(report("fax_g4_res.tif", 1, &created), "(Tiff file header OK)\n");
    EXPECT_TRUE(created);
    EXPECT_EQ(report("fax_g4_res.tif", GRAPHIC_REPORT_HEADER, &created),
              "\nTiff Header Information:\n"
              "Title            fax.pbm\n"
              "Caption          converted PNM file\n"
              "Compression      Group4\n"
              "Dimensions       1728, 2200\n"
              "Resolution       200, 200\n"
              "Number of strips 1\n"
              "Rows per strip   2200\n"
              "Bits per sample  1\n"
              "Sample per pixel 1\n"
              "Compression performance 475200 to " +
                  std::to_string(FixtureBytes("fax_g4_res.tif").size()) + " bytes (" +
                  std::to_string(FixtureBytes("fax_g4_res.tif").size() * 100 / 475200) + "%)\n" +
                  "(Tiff file header OK)\n");
    // An uncompressed bilevel image: two errors, and it still decodes.
    const std::string none = report("bw_none.tif", 1, &created);
    EXPECT_NE(none.find("Error: Unsupported compression\n"), std::string::npos) << none;
    EXPECT_NE(none.find("Error: Invalid compression for monochrome image\n"), std::string::npos);
    EXPECT_NE(none.find("\nTiff Header Information:\n"), std::string::npos);
    EXPECT_EQ(none.find("(Tiff file header OK)"), std::string::npos);
    EXPECT_TRUE(created);
    // Not a TIFF file.
    WriteFile("text.tif", "just text, not an image");
    std::FILE* out = std::tmpfile();
    GraphicDataLogging(out, 1);
    mmHandle file = PhysicalFileCreate(Path("text.tif").c_str());
    EXPECT_EQ(FileGraphicDataCreate(GRAPHIC_SOURCE_TIFF, file), nullptr);
    EXPECT_EQ(LastErrorCode(), GRAPHIC_ERR_NOT_TIFF);
    ClearError();
    std::rewind(out);
    char line[64] = {};
    EXPECT_NE(std::fgets(line, sizeof line, out), nullptr);
    EXPECT_STREQ(line, "Error: Not a TIFF file\n");
    EXPECT_EQ(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    GraphicDataLogging(nullptr, 0);
    auto* f = static_cast<VXFILE_T*>(file);
    f->Destroy(f);
    mmFree(file);
}

// Images refused at creation, by file and by pipe.
TEST_F(GraphicDataTest, RefusedImages) {
    for (const char* fixture : {"bw_g3.tif", "rgb.tif", "grey_c4.tif", "fax_g4_8strips.tif",
                                "fax_g4_440strips.tif", "bw_width70000.tif"}) {
        Graphic graphic;
        EXPECT_EQ(graphic.OpenFile(Fixture(fixture)), nullptr) << fixture;
        EXPECT_EQ(LastErrorCode(), GRAPHIC_ERR_NOT_TIFF) << fixture;
        ClearError();
        EXPECT_EQ(graphic.OpenBytes(FixtureBytes(fixture)), nullptr) << fixture;
        EXPECT_EQ(LastErrorCode(), GRAPHIC_ERR_NOT_TIFF) << fixture;
        ClearError();
    }
    EXPECT_EQ(PipeGraphicDataCreate(nullptr), nullptr);
}

// Old-style LZW (codes least significant bit first, widening one code
// later): the volume builder writes it, netpbm's decoder reads it back as
// the raster, and so does the object.
TEST_F(GraphicDataTest, OldStyleLzwFromTheBuilder) {
    const tifffix::Raster grey = tifftest::LoadRaster(Fixture("grey.pgm"));
    volbuild::TiffImageSpec spec;
    spec.width = grey.width;
    spec.height = grey.height;
    spec.bitsPerSample = 8;
    spec.photometric = 1;
    spec.compression = 5;
    spec.lzwOrder = volbuild::LzwOrder::kOldStyle;
    spec.rowsPerStrip = 90;
    spec.title = "old-style";
    spec.samples.assign(grey.samples.begin(), grey.samples.end());
    const volbuild::Bytes tif = volbuild::TiffImage(spec);
    tifftest::TiffBytes b(std::string(tif.begin(), tif.end()));
    const u32 strip = b.Values(273, 0);
    EXPECT_EQ(static_cast<u8>(b.bytes()[strip]), 0x00);
    EXPECT_EQ(static_cast<u8>(b.bytes()[strip + 1]) & 1, 1);
    volbuild::WriteFile(Path("old.tif"), tif);
#if !defined(_WIN32)
    tifffix::Raster decoded;
    EXPECT_EQ(tifffix::DecodeWithTools(Path("old.tif"), &decoded), "");
    EXPECT_TRUE(decoded == grey) << "netpbm reads the builder's old-style LZW back";
#endif
    Graphic graphic;
    GraphicDataObject_t* g = graphic.OpenFile(Path("old.tif"));
    ASSERT_NE(g, nullptr);
    for (const GraphicRect_t r : {Whole(g), GraphicRect_t{16, 95, 200, 180}}) {
        Collected c;
        ASSERT_EQ(tifftest::Decode(g, r, 10, 10, 32, &c), 1);
        EXPECT_EQ(c.rows, tifftest::RegionOfSamples(tifftest::SampleRows(grey, 8, 1), r, 8));
    }
}

}  // namespace
