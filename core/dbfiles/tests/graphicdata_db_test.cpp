// Graphics end to end: the volume builder writes a database's graphics
// (".CGI" and ".CGF") around TIFF files from netpbm and from its own
// old-style LZW coder; the database's provider opens graphic n, and a
// graphic data object over a pipe on its virtual file decodes it equal to
// the reference and copies its bytes exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbfiles/graphicdata.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/tests/tiff_test_support.h"
#include "core/dbfiles/tests/volume_db_test_support.h"
#include "tools/volbuild/graphics.h"

namespace {

using tifftest::Collected;

// Fixture that adds the TIFF fixtures' directory to the volume database fixture; the base SetUp
// runs first, and a failure to find the fixtures is fatal there, so the test body does not run.
class GraphicsDatabaseTest : public dbtest::VolumeDbTest {
  protected:
    void SetUp() override {
        VolumeDbTest::SetUp();
        std::string why;
        fixtures_ = tifftest::FixtureDir(&why);
        if (fixtures_.empty())
            GTEST_FAIL() << why;
    }

    // The name is appended directly, so fixtures_ has to end with a path separator.
    std::string Bytes(const std::string& name) { return tifftest::ReadBytes(fixtures_ + name); }

    // An old-style LZW grey image of the fixtures' grey raster.
    volbuild::Bytes OldStyleGrey(const tifffix::Raster& grey) {
        volbuild::TiffImageSpec spec;
        spec.width = grey.width;
        spec.height = grey.height;
        spec.compression = 5;
        spec.lzwOrder = volbuild::LzwOrder::kOldStyle;
        // With strips of 64 rows and the test's batches of 50, the second batch (rows 50 to 99)
        // crosses from the first strip into the second.
        spec.rowsPerStrip = 64;
        spec.samples.assign(grey.samples.begin(), grey.samples.end());
        return volbuild::TiffImage(spec);
    }

    std::string fixtures_;
};

TEST_F(GraphicsDatabaseTest, ProviderToDecodedRows) {
    const tifffix::Raster grey = tifftest::LoadRaster(fixtures_ + "grey.pgm");
    // The empty middle entry keeps files[n] in step with graphic n; graphic 1 is built from the
    // raster instead.
    const std::vector<std::string> files = {Bytes("bw_black.tif"), "", Bytes("pal4_lzw.tif")};
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.graphics = {{volbuild::ToBytes(files[0]), 1},
                     {OldStyleGrey(grey), 2},
                     {volbuild::ToBytes(files[2]), -1}};
    volbuild::VolumeSpec v;
    v.label = "MINI1";
    // push_back copies spec, so spec.graphics still holds the original bytes for the comparison
    // with the saved copies.
    v.databases.push_back(spec);
    volbuild::BuildVolume(VolumeDir("MINI1"), v);
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr);
    db->Activate(db);
    GraphicsProviderObject_t* provider = db->graphics;
    ASSERT_NE(provider, nullptr);
    provider->Activate(provider);

    for (u32 n = 0; n < 3; ++n) {
        GraphicOpenResult_t out{};
        ASSERT_EQ(provider->Open(provider, "x", std::to_string(n).c_str(), 0, &out), 1) << n;
        // Types come back as 1, 2 and -1; the negative one shows that the stored type is widened
        // with its sign.
        EXPECT_EQ(out.type, n == 2 ? -1 : static_cast<i32>(n + 1));
        auto* file = static_cast<VXFILE_T*>(out.file);
        PipeObject_t pipe{};
        PipeFilePtrCreate(&pipe, file);
        pipe.Activate(&pipe);
        auto* g = static_cast<GraphicDataObject_t*>(PipeGraphicDataCreate(&pipe));
        ASSERT_NE(g, nullptr) << "graphic " << n << " error " << LastErrorCode();
        auto* info = static_cast<GraphicImageInfo_t*>(g->ImageInfo(g));
        const GraphicRect_t all{0, 0, static_cast<i32>(info->width),
                                static_cast<i32>(info->height)};
        Collected c;
        // Scale 10 by 10 is full size, so the decoded rows can be compared one to one with the
        // image's rows.
        ASSERT_EQ(tifftest::Decode(g, all, 10, 10, 50, &c), 1) << n;
        if (n == 0) {
            // The last argument is the rows per strip: this image is a single strip of 120 rows.
            EXPECT_EQ(c.rows,
                      tifftest::ReducedBilevel(tifftest::LoadRaster(fixtures_ + "bw_black.ref.pnm"),
                                               info->photometric, all, 10, 10, 120));
        } else if (n == 1) {
            EXPECT_EQ(c.rows, tifftest::RegionOfSamples(tifftest::SampleRows(grey, 8, 1), all, 8));
        } else {
            EXPECT_EQ(info->kind, GRAPHIC_KIND_PALETTE);
            // For the palette image only the kind and the number of rows are checked here, not the
            // pixels.
            EXPECT_EQ(c.rows.size(), 100u);
        }
        // The copy is the graphic's bytes exactly.
        g->Activate(g);
        const std::string copy = Path("copy" + std::to_string(n) + ".tif");
        EXPECT_EQ(g->SaveAs(g, copy.c_str()), 1);
        g->DeActivate(g);
        const volbuild::Bytes& stored = spec.graphics[n].bytes;
        EXPECT_EQ(ReadFile(copy), std::string(stored.begin(), stored.end())) << n;
        // Teardown runs from the user to the source: the graphic reads through the pipe and the
        // pipe through the file. Destroy does not release the handle itself, hence the mmFree
        // after it; the pipe is a local and needs none.
        g->Destroy(g);
        mmFree(g);
        pipe.DeActivate(&pipe);
        pipe.Destroy(&pipe);
        file->Destroy(file);
        mmFree(out.file);
    }
    // The provider was taken from db, so it is deactivated before db and not freed here.
    provider->DeActivate(provider);
    db->DeActivate(db);
}

}  // namespace
