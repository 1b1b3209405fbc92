// Shared pieces of the graphics tests: the TIFF fixtures (tools/tifffix,
// made by netpbm and libtiff-tools), their reference rasters, graphic data
// objects over files and memory, the rows a decoding hands out, and what
// those rows must be by the decoders' rules.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/dbfiles/faxdecode.h"
#include "core/dbfiles/graphicdata.h"
#include "core/dbfiles/lzwdecode.h"
#include "core/dbfiles/tiff.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/vxfile.h"
#include "tools/tifffix/pnm.h"
#if !defined(_WIN32)
#include "tools/tifffix/tifffix.h"
#endif

namespace tifftest {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixture directory, made natively at test time; under Wine the one the
// Windows build made with the host's tools. "" with the reason in *why when
// the fixtures are not there (a tool missing above all).
inline std::string FixtureDir(std::string* why) {
    std::string dir = std::string(KV_BINARY_DIR) + "/tiff-fixtures";
#if defined(_WIN32)
    // The build tree's path is a POSIX one; Wine shows the root as Z:.
    if (!dir.empty() && dir[0] == '/')
        dir = "Z:" + dir;
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    const std::string failed = ReadBytes(dir + "\\FAILED");
    if (!failed.empty()) {
        *why = "the TIFF fixtures could not be made: " + failed;
        return "";
    }
    if (!std::filesystem::exists(dir + "\\MANIFEST")) {
        *why = "the TIFF fixtures are missing from " + dir + " (the build makes them)";
        return "";
    }
    return dir + "\\";
#else
    const std::string failure = tifffix::EnsureFixtures(dir);
    if (!failure.empty()) {
        *why = "the TIFF fixtures could not be made: " + failure;
        return "";
    }
    return dir + "/";
#endif
}

inline tifffix::Raster LoadRaster(const std::string& path) {
    tifffix::Raster r;
    std::string why;
    EXPECT_TRUE(tifffix::ReadPnm(ReadBytes(path), &r, &why)) << path << ": " << why;
    return r;
}

// ---- pokes into a fixture's directory ------------------------------------------------------

// The bytes of a TIFF file with its first directory located, to damage
// chosen fields of a good fixture (in the file's byte order).
class TiffBytes {
  public:
    explicit TiffBytes(std::string bytes) : b_(std::move(bytes)) {
        big_ = b_.size() >= 2 && b_[0] == 'M';
        ifd_ = Get(4, 4);
    }
    std::string& bytes() { return b_; }
    u32 Ifd() const { return ifd_; }
    u32 EntryCount() const { return Get(ifd_, 2); }
    // The offset of the entry of the tag (0 when it has none).
    u32 Entry(u16 tag) const {
        for (u32 i = 0; i < EntryCount(); ++i)
            if (Get(ifd_ + 2 + 12 * i, 2) == tag)
                return ifd_ + 2 + 12 * i;
        return 0;
    }
    u32 Count(u16 tag) const { return Get(Entry(tag) + 4, 4); }
    u32 Type(u16 tag) const { return Get(Entry(tag) + 2, 2); }
    // The value field: a value, or the offset of the values.
    u32 Value(u16 tag) const {
        return Type(tag) == 3 && Count(tag) <= 2 ? Get(Entry(tag) + 8, 2) : Get(Entry(tag) + 8, 4);
    }
    // Value i of a SHORT or LONG field (in the entry or at its offset).
    u32 Values(u16 tag, u32 i) const {
        const u32 size = Type(tag) == 3 ? 2 : 4;
        const u32 at = Count(tag) * size <= 4 ? Entry(tag) + 8 : Get(Entry(tag) + 8, 4);
        return Get(at + i * size, size);
    }
    void SetValues(u16 tag, u32 i, u32 v) {
        const u32 size = Type(tag) == 3 ? 2 : 4;
        const u32 at = Count(tag) * size <= 4 ? Entry(tag) + 8 : Get(Entry(tag) + 8, 4);
        Put(at + i * size, size, v);
    }
    void SetCount(u16 tag, u32 v) { Put(Entry(tag) + 4, 4, v); }
    void SetValueField(u16 tag, u32 v) { Put(Entry(tag) + 8, 4, v); }
    void SetIfd(u32 v) { Put(4, 4, v); }
    void SetEntryCount(u32 v) { Put(ifd_, 2, v); }

    u32 Get(u32 at, u32 size) const {
        u32 v = 0;
        for (u32 i = 0; i < size; ++i) {
            const u32 byte = static_cast<u8>(b_.at(at + i));
            v |= big_ ? byte << (8 * (size - 1 - i)) : byte << (8 * i);
        }
        return v;
    }
    void Put(u32 at, u32 size, u32 v) {
        for (u32 i = 0; i < size; ++i)
            b_.at(at + i) = static_cast<char>(big_ ? v >> (8 * (size - 1 - i)) : v >> (8 * i));
    }

  private:
    std::string b_;
    bool big_ = false;
    u32 ifd_ = 0;
};

// ---- rows a decoding hands out --------------------------------------------------------

struct Batch {
    u32 count, first;
};

// Collects the batches of a decoding into region rows (top-down), reading
// each batch in the order its decoder lays it out.
struct Collected {
    u32 rowWidth = 0;
    bool bottomUp = false;
    std::vector<std::vector<u8>> rows;
    std::vector<Batch> batches;
    static void Fn(void* user, u8* buffer, u32 count, u32 first) {
        auto* c = static_cast<Collected*>(user);
        c->batches.push_back({count, first});
        for (u32 j = 0; j < count; ++j) {
            const u32 slot = c->bottomUp ? count - 1 - j : j;
            const u8* row = buffer + static_cast<size_t>(slot) * c->rowWidth;
            if (c->rows.size() < first + j + 1)
                c->rows.resize(first + j + 1);
            c->rows[first + j].assign(row, row + c->rowWidth);
        }
    }
};

// ---- what the rows must be ------------------------------------------------------------

// The sample bits of a bilevel reference row (PBM: 1 black) as the file
// holds them: black is 1 when white is zero (photometric 0).
inline bool SampleBit(const tifffix::Raster& pbm, u32 x, u32 y, u32 photometric) {
    const bool black = pbm.At(x, y) != 0;
    return photometric == 0 ? black : !black;
}

// Packs bits (most significant first) into whole bytes.
inline std::vector<u8> Pack(const std::vector<bool>& bits) {
    std::vector<u8> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            out[i / 8] |= static_cast<u8>(0x80 >> (i % 8));
    return out;
}

// Uncompressed and LZW: the rows of samples as the file holds them (rows of
// (width * bits + 7) / 8 bytes), from the reference and the photometric
// interpretation (grey rasters: black is zero unless photometric is 0).
inline std::vector<std::vector<u8>> SampleRows(const tifffix::Raster& ref, u32 bits,
                                               u32 photometric) {
    std::vector<std::vector<u8>> rows;
    for (u32 y = 0; y < ref.height; ++y) {
        std::vector<u8> row((ref.width * bits + 7) / 8, 0);
        for (u32 x = 0; x < ref.width; ++x) {
            u32 v;
            if (ref.kind == '4')
                v = SampleBit(ref, x, y, photometric) ? 1 : 0;
            else
                v = photometric == 0 ? ref.maxval - ref.At(x, y) : ref.At(x, y);
            const u32 bit = x * bits;
            row[bit / 8] |= static_cast<u8>(v << (8 - bits - bit % 8));
        }
        rows.push_back(row);
    }
    return rows;
}

// The region bytes of sample rows, as the uncompressed and LZW decoders copy
// them: bytes left * bits / 8 on, ((right - left) * bits + 7) / 8 of them,
// in a row padded to 4 bytes.
inline std::vector<std::vector<u8>> RegionOfSamples(const std::vector<std::vector<u8>>& rows,
                                                    const GraphicRect_t& r, u32 bits) {
    std::vector<std::vector<u8>> out;
    const u32 columns = static_cast<u32>(r.right - r.left);
    const u32 bytes = (columns * bits + 7) / 8;
    const u32 width = (columns * bits + 31) / 32 * 4;
    for (i32 y = r.top; y < r.bottom; ++y) {
        std::vector<u8> row(width, 0);
        std::memcpy(row.data(), rows[static_cast<size_t>(y)].data() + r.left * bits / 8, bytes);
        out.push_back(row);
    }
    return out;
}

// Group 4: the rows the decoder must give for a region at the scales, from
// the reference by the decoder's own rules (row selection counted from the
// first decoded strip, runs of coded black reduced, white as 1 bits).
inline std::vector<std::vector<u8>> ReducedBilevel(const tifffix::Raster& pbm, u32 photometric,
                                                   const GraphicRect_t& region, u32 vScale,
                                                   u32 hScale, u32 rowsPerStrip) {
    const u32 d = vScale / 10 < 1 ? 1 : vScale / 10, t = vScale % 10;
    const u32 hd = hScale / 10 < 1 ? 1 : hScale / 10, ht = hScale % 10;
    const u32 s = 10 * hd + ht;
    const u32 m = 10 * d + t;
    const u32 firstStripRow = static_cast<u32>(region.top) / rowsPerStrip * rowsPerStrip;
    const u32 skip = static_cast<u32>(region.top) - firstStripRow;
    const u32 height = static_cast<u32>(region.bottom * 10 / static_cast<i32>(vScale) -
                                        region.top * 10 / static_cast<i32>(vScale));
    const u32 firstByte = static_cast<u32>(region.left / 8) * 10 / s;
    const u32 count = static_cast<u32>(region.right / 8) * 10 / s - firstByte;
    const u32 rowWidth = ((8 * (static_cast<u32>(region.right / 8) * 10 / hScale -
                                static_cast<u32>(region.left / 8) * 10 / hScale)) +
                          15) /
                         16 * 2;
    // Coded black is a sample of 1: black pixels when white is zero.
    const u8 codedBlack = photometric == 0 ? 1 : 0;
    std::vector<u8> line((pbm.width + 7) / 8 + 4);
    std::vector<std::vector<u8>> out;
    for (u32 y = firstStripRow; y < pbm.height && out.size() < height; ++y) {
        const u32 r = y - firstStripRow + 1;
        bool selected = r > skip;
        if (selected && t == 0)
            selected = r % d == 0;
        else if (selected)
            selected = (10 * r + m - 1) / m * m <= 10 * r + 9;
        if (!selected)
            continue;
        std::fill(line.begin(), line.end(), 0xFF);
        const u8* samples = pbm.samples.data() + static_cast<size_t>(y) * pbm.width;
        for (u32 x = 0; x < pbm.width;) {
            if (samples[x] != codedBlack) {
                ++x;
                continue;
            }
            u32 end = x;
            while (end < pbm.width && samples[end] == codedBlack)
                ++end;
            u32 from, length;
            if (s == 10) {
                from = x;
                length = end - x;
            } else if (ht == 0) {
                from = x / hd;
                length = (end - x) / hd;
            } else {
                from = x * 10 / s;
                length = (end - x) * 10 / s;
            }
            if (length == 0)
                length = 1;
            for (u32 k = from; k < from + length && k / 8 < line.size(); ++k)
                line[k / 8] &= static_cast<u8>(~(0x80u >> (k % 8)));
            x = end;
        }
        std::vector<u8> row(rowWidth, 0xFF);
        for (u32 i = 0; i < count && i < rowWidth; ++i)
            row[i] = photometric != 0 ? static_cast<u8>(~line[firstByte + i]) : line[firstByte + i];
        out.push_back(row);
    }
    return out;
}

// ---- objects over files and memory --------------------------------------------------------

// A graphic data object over a file, a memory pipe or a file pipe, freed at
// the end.
class Graphic {
  public:
    Graphic() = default;
    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;
    ~Graphic() { Release(); }

    // Over the file (a file source); null with the error pending on refusal.
    GraphicDataObject_t* OpenFile(const std::string& path) {
        Release();
        file_ = PhysicalFileCreate(path.c_str());
        g_ = static_cast<GraphicDataObject_t*>(FileGraphicDataCreate(GRAPHIC_SOURCE_TIFF, file_));
        return g_;
    }
    // Over bytes in memory (a pipe source).
    GraphicDataObject_t* OpenBytes(const std::string& bytes) {
        Release();
        data_ = mmAlloc(static_cast<u32>(bytes.size() ? bytes.size() : 1), MM_SINGLE, 3, 0);
        std::memcpy(data_, bytes.data(), bytes.size());
        PipeHandlePtrCreate(&pipe_, data_, static_cast<u32>(bytes.size()));
        pipeMade_ = true;
        g_ = static_cast<GraphicDataObject_t*>(PipeGraphicDataCreate(&pipe_));
        return g_;
    }
    GraphicDataObject_t* get() const { return g_; }

    void Release() {
        if (g_) {
            g_->Destroy(g_);
            mmFree(g_);
            g_ = nullptr;
        }
        if (file_) {
            auto* f = static_cast<VXFILE_T*>(file_);
            f->Destroy(f);
            mmFree(file_);
            file_ = nullptr;
        }
        if (pipeMade_) {
            pipe_.Destroy(&pipe_);
            pipeMade_ = false;
        }
        if (data_) {
            mmFree(data_);
            data_ = nullptr;
        }
    }

  private:
    GraphicDataObject_t* g_ = nullptr;
    mmHandle file_ = nullptr;
    mmHandle data_ = nullptr;
    PipeObject_t pipe_{};
    bool pipeMade_ = false;
};

// Decodes the region at the scales; answers DecodeRows's result and fills c.
inline int Decode(GraphicDataObject_t* g, const GraphicRect_t& region, u16 vScale, u16 hScale,
                  u32 batchRows, Collected* c) {
    g->Activate(g);
    g->SetVerticalScale(g, vScale);
    g->SetHorizontalScale(g, hScale);
    g->SetRegion(g, &region);
    auto* imageInfo = static_cast<GraphicImageInfo_t*>(g->ImageInfo(g));
    const u32 bits = imageInfo->bitsPerSample;
    const bool g4 = imageInfo->kind == GRAPHIC_KIND_COMPRESSED;
    c->bottomUp = !g4;
    if (g4) {
        c->rowWidth = (g->Width(g) + 15) / 16 * 2;
    } else {
        // The stored region (left rounded down, kept inside the image).
        GraphicRect_t stored = region;
        stored.left = g->SetRegion(g, &region);
        const u32 w = imageInfo->width;
        const i32 right = stored.right > static_cast<i32>(w) ? static_cast<i32>(w) : stored.right;
        c->rowWidth = (static_cast<u32>(right - stored.left) * bits + 31) / 32 * 4;
    }
    const int ok = g->DecodeRows(g, batchRows, c, Collected::Fn);
    g->DeActivate(g);
    return ok;
}

// A fixture with the runtime put back before and after, and the TIFF
// fixtures at hand.
class TiffTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        VXFileResetForTests();
        GraphicDataResetForTests();
        std::string why;
        dir_ = FixtureDir(&why);
        if (dir_.empty())
            GTEST_FAIL() << why;
    }
    void TearDown() override {
        GraphicDataResetForTests();
        VXFileResetForTests();
        RuntimeTest::TearDown();
    }

    std::string Fixture(const std::string& name) const { return dir_ + name; }
    std::string FixtureBytes(const std::string& name) const { return ReadBytes(Fixture(name)); }
    tifffix::Raster Reference(const std::string& fixture) const {
        return LoadRaster(Fixture(fixture + ".ref.pnm"));
    }

    std::string dir_;
};

}  // namespace tifftest
