// A fixed-seed sweep of byte flips and truncations over every kind of
// fixture (header, directory, strips): each damaged file is refused with
// error 310, fails its decoding with 313 or 4, or decodes; never a crash
// (the sanitizers watch), a hang, or memory beyond what the image's own
// buffers take. Native only: the decoders are the same code under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/dbfiles/graphicdata.h"
#include "core/dbfiles/tests/tiff_test_support.h"
#include "tools/volbuild/graphics.h"

namespace {

using tifftest::Collected;
using tifftest::Graphic;
using tifftest::TiffBytes;

// A heap that counts the bytes live and their peak.
std::unordered_map<void*, size_t>* gLive = nullptr;
size_t gLiveBytes = 0, gPeak = 0;

void Count(void* p, size_t n) {
    if (!p)
        return;
    (*gLive)[p] = n;
    gLiveBytes += n;
    if (gLiveBytes > gPeak)
        gPeak = gLiveBytes;
}
void Uncount(void* p) {
    auto it = gLive->find(p);
    if (it == gLive->end())
        return;
    gLiveBytes -= it->second;
    gLive->erase(it);
}
void* CountedAlloc(size_t n) {
    void* p = std::malloc(n);
    Count(p, n);
    return p;
}
void* CountedAllocZero(size_t count, size_t n) {
    void* p = std::calloc(count, n);
    Count(p, count * n);
    return p;
}
void* CountedResize(void* block, size_t n) {
    Uncount(block);
    void* p = std::realloc(block, n);
    Count(p, n);
    return p;
}
void CountedFree(void* block) {
    Uncount(block);
    std::free(block);
}
const mmHeap kCountedHeap{CountedAlloc, CountedAllocZero, CountedResize, CountedFree};

class Lcg {
  public:
    explicit Lcg(u32 seed) : s_(seed) {}
    u32 Next() {
        s_ = s_ * 1103515245u + 12345u;
        return (s_ >> 8) & 0xFFFFFF;
    }
    u32 Below(u32 n) { return n ? Next() % n : 0; }

  private:
    u32 s_;
};

class GraphicSweepTest : public tifftest::TiffTest {
  protected:
    void SetUp() override {
        TiffTest::SetUp();
        live_.clear();
        gLive = &live_;
    }
    void TearDown() override {
        mmSetHeapForTests(nullptr);
        gLive = nullptr;
        TiffTest::TearDown();
    }

    // The memory a decoding of this image may take besides the source: a
    // batch of 16 rows, one strip (at most the source), the bilevel work
    // areas, an LZW row and state, and the object's small blocks.
    static size_t Bound(const GraphicImageInfo_t* info, size_t source) {
        const size_t w = info->width, h = info->height;
        const size_t row = (w * info->bitsPerSample + 31) / 32 * 4 + 2;
        const size_t work = 2 * (w + 8) * 4 + w / 8 + 3 + h + 1;
        return 16 * row + source + work + row + 20000 + 64 * 1024;
    }

    // Creates and decodes one damaged file; checks the result, the error and
    // the memory it took.
    void Try(const std::string& bytes, const std::string& what) {
        Graphic graphic;
        mmSetHeapForTests(&kCountedHeap);
        const size_t before = gLiveBytes;
        gPeak = gLiveBytes;
        GraphicDataObject_t* g = graphic.OpenBytes(bytes);
        if (!g) {
            ++refused_;
            EXPECT_EQ(LastErrorCode(), GRAPHIC_ERR_NOT_TIFF) << what;
            ClearError();
            mmSetHeapForTests(nullptr);
            return;
        }
        auto* info = static_cast<GraphicImageInfo_t*>(g->ImageInfo(g));
        const GraphicRect_t all{0, 0, static_cast<i32>(info->width),
                                static_cast<i32>(info->height)};
        for (u16 scale : {10, 20}) {
            Collected c;
            const int r = tifftest::Decode(g, all, scale, scale, 16, &c);
            const u32 error = LastErrorCode();
            ClearError();
            ++(r == 1 ? decoded_ : failed_);
            if (r == 0)
                EXPECT_TRUE(error == GRAPHIC_ERR_DECODE || error == GRAPHIC_ERR_MEMORY)
                    << what << ": error " << error;
            else
                EXPECT_EQ(r, 1) << what;
        }
        EXPECT_LE(gPeak - before, Bound(info, bytes.size()) + bytes.size())
            << what << " (" << info->width << " x " << info->height << ")";
        graphic.Release();
        mmSetHeapForTests(nullptr);
    }

    // Flips and truncations of one file: bytes of the header, of the
    // directory and its values, and anywhere (the strips).
    void Sweep(const std::string& name, const std::string& good, u32 seed, int rounds) {
        TiffBytes layout(good);
        const u32 ifd = layout.Ifd();
        const u32 ifdBytes = 2 + 12 * layout.EntryCount() + 4;
        Lcg rng(seed);
        for (int i = 0; i < rounds; ++i) {
            std::string bytes = good;
            const u32 kind = rng.Below(5);
            u32 at;
            if (kind == 0)
                at = rng.Below(8);
            else if (kind == 1 || kind == 2)
                at = ifd + rng.Below(ifdBytes);
            else
                at = rng.Below(static_cast<u32>(good.size()));
            std::string what = name + " #" + std::to_string(i);
            if (kind == 4 && rng.Below(2) == 0) {
                bytes.resize(at);
                what += " cut at " + std::to_string(at);
            } else {
                const u32 n = 1 + rng.Below(3);
                for (u32 k = 0; k < n && at + k < bytes.size(); ++k)
                    bytes[at + k] = static_cast<char>(bytes[at + k] ^ (1 + rng.Below(255)));
                what += " flip at " + std::to_string(at);
            }
            Try(bytes, what);
        }
    }

    std::unordered_map<void*, size_t> live_;
    int refused_ = 0, decoded_ = 0, failed_ = 0;
};

TEST_F(GraphicSweepTest, FlipsAndTruncations) {
    const tifffix::Raster grey = tifftest::LoadRaster(Fixture("grey.pgm"));
    volbuild::TiffImageSpec spec;
    spec.width = grey.width;
    spec.height = grey.height;
    spec.compression = 5;
    spec.lzwOrder = volbuild::LzwOrder::kOldStyle;
    spec.rowsPerStrip = 50;
    spec.samples.assign(grey.samples.begin(), grey.samples.end());
    const volbuild::Bytes old = volbuild::TiffImage(spec);

    u32 seed = 20240;
    for (const char* fixture :
         {"bw_white.tif", "bw_black.tif", "fax_g4_strips.tif", "wide_g4.tif", "grey_lzw.tif",
          "pal4_lzw.tif", "grey4_lzw.tif", "grey_none.tif", "bw_none.tif"})
        Sweep(fixture, FixtureBytes(fixture), ++seed, 60);
    Sweep("old-style LZW", std::string(old.begin(), old.end()), ++seed, 60);
    // The sweep reaches every outcome.
    EXPECT_GT(refused_, 50);
    EXPECT_GT(decoded_, 100);
    EXPECT_GT(failed_, 50);
    std::printf("refused %d, decodings that worked %d, that failed %d\n", refused_, decoded_,
                failed_);
}

}  // namespace
