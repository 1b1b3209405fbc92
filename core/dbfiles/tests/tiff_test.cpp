// TIFF headers read from files made by netpbm and libtiff-tools: the record,
// both byte orders, the checks of ValidateTiff, and directories damaged at
// chosen places (fields outside the file, counts the file cannot hold,
// texts without their NUL, strip tables of different lengths).
#include "core/dbfiles/tiff.h"

#include <gtest/gtest.h>

#include <string>

#include "core/dbfiles/tests/tiff_test_support.h"

namespace tiff_test {

using tifftest::TiffBytes;

// A record read through a file object, with its blocks freed at the end.
struct Record {
    TiffInfo_t info{};
    u32 error = 0;
    // The destructor also runs when an ASSERT leaves the test early, so the blocks the read hung
    // on info are released on that path too.
    ~Record() { TiffFreeData(&info); }
    std::string Title() const {
        return info.title ? static_cast<const char*>(info.title) : "<none>";
    }
    std::string Caption() const {
        return info.caption ? static_cast<const char*>(info.caption) : "<none>";
    }
};

class TiffHeaderTest : public tifftest::TiffTest {
  protected:
    // A failed ASSERT in here returns from this helper only. The calling test goes on, with the
    // record at its defaults.
    void ReadFile(const std::string& name, Record* r) {
        mmHandle h = PhysicalFileCreate(Fixture(name).c_str());
        auto* file = static_cast<VXFILE_T*>(h);
        // The defaults have to be in place before the read, because a refused header leaves them
        // standing, as NotTiff checks.
        InitialiseTiffData(&r->info);
        ASSERT_EQ(file->Open(file), 1) << name;
        TiffReadFileHeader(file, &r->info);
        // The code is copied before ClearError, so the record keeps it while the next read starts
        // with none pending.
        r->error = LastErrorCode();
        ClearError();
        file->Close(file);
        file->Destroy(file);
        mmFree(h);
    }
    // The same through a memory pipe over the bytes.
    void ReadBytes(const std::string& bytes, Record* r) {
        // The extra byte keeps the allocation above zero for the empty input of NotTiff. The pipe
        // is given the true size, so that byte is not part of the input.
        mmHandle data = mmAlloc(static_cast<u32>(bytes.size() + 1), MM_SINGLE, 3, 0);
        std::memcpy(data, bytes.data(), bytes.size());
        PipeObject_t pipe{};
        PipeHandlePtrCreate(&pipe, data, static_cast<u32>(bytes.size()));
        pipe.Activate(&pipe);
        InitialiseTiffData(&r->info);
        TiffReadPipeHeader(&pipe, &r->info);
        r->error = LastErrorCode();
        ClearError();
        // The pipe is taken down before the block it was made over is freed.
        pipe.DeActivate(&pipe);
        pipe.Destroy(&pipe);
        mmFree(data);
    }
};

TEST_F(TiffHeaderTest, FaxPageRecord) {
    Record r;
    ReadFile("fax_g4.tif", &r);
    EXPECT_EQ(r.error, 0u);
    const TiffInfo_t& t = r.info;
    EXPECT_EQ(t.imageWidth, 1728);
    EXPECT_EQ(t.imageLength, 2200);
    EXPECT_EQ(t.bitsPerSample, 1);
    EXPECT_EQ(t.compression, 4);
    EXPECT_EQ(t.photometric, 0);
    EXPECT_EQ(t.samplesPerPixel, 1);
    EXPECT_EQ(t.fillOrder, 1);
    EXPECT_EQ(t.stripCount, 1);
    EXPECT_EQ(t.rowsPerStrip, 2200);
    EXPECT_EQ(t.grayResponseUnit, 2);
    EXPECT_EQ(r.Title(), "fax.pbm");
    EXPECT_EQ(r.Caption(), "converted PNM file");
    // These are ASSERTs because both tables are dereferenced below.
    ASSERT_NE(t.stripOffsets, nullptr);
    ASSERT_NE(t.stripByteCounts, nullptr);
    // The one strip lies inside the file, the directory after it (past the
    // first 1024 bytes).
    const std::string bytes = FixtureBytes("fax_g4.tif");
    const u32 offset = static_cast<const u32*>(t.stripOffsets)[0];
    const u32 count = static_cast<const u32*>(t.stripByteCounts)[0];
    // The sum is made in 64 bits: in 32 bits a large offset plus a count could wrap round to a
    // small number and pass.
    EXPECT_LE(static_cast<u64>(offset) + count, bytes.size());
    EXPECT_GT(TiffBytes(bytes).Ifd(), 1024u);
    EXPECT_EQ(ValidateTiff(&t), 1);
}

TEST_F(TiffHeaderTest, BothByteOrdersGiveTheSameRecord) {
    Record ii, mm;
    ReadFile("fax_g4.tif", &ii);
    ReadFile("fax_g4_mm.tif", &mm);
    // The marks are checked so that the comparison below is known to be between two byte orders,
    // not two files of the same one.
    EXPECT_EQ(FixtureBytes("fax_g4_mm.tif").substr(0, 2), "MM");
    EXPECT_EQ(FixtureBytes("fax_g4.tif").substr(0, 2), "II");
    const TiffInfo_t &a = ii.info, &b = mm.info;
    EXPECT_EQ(a.imageWidth, b.imageWidth);
    EXPECT_EQ(a.imageLength, b.imageLength);
    EXPECT_EQ(a.bitsPerSample, b.bitsPerSample);
    EXPECT_EQ(a.compression, b.compression);
    EXPECT_EQ(a.photometric, b.photometric);
    EXPECT_EQ(a.stripCount, b.stripCount);
    EXPECT_EQ(a.rowsPerStrip, b.rowsPerStrip);
    EXPECT_EQ(a.fillOrder, b.fillOrder);
    EXPECT_EQ(ii.Title(), mm.Title());
    EXPECT_EQ(ValidateTiff(&b), 1);
    // The same file read through a pipe gives the same record.
    Record piped;
    ReadBytes(FixtureBytes("fax_g4_mm.tif"), &piped);
    // One compare over two u16 fields relies on imageLength following imageWidth directly in the
    // record.
    EXPECT_EQ(0, std::memcmp(&piped.info.imageWidth, &mm.info.imageWidth,
                             sizeof(u16) * 2));  // width and length
    EXPECT_EQ(piped.Title(), mm.Title());
    EXPECT_EQ(static_cast<const u32*>(piped.info.stripOffsets)[0],
              static_cast<const u32*>(mm.info.stripOffsets)[0]);
}

// What ValidateTiff makes of each fixture.
TEST_F(TiffHeaderTest, WhatIsDecodable) {
    struct Case {
        const char* fixture;
        int valid;
        // The strip count the record must show, also for files that are refused. 2200 rows at 16
        // per strip are 137.5, so 138 strips; at 256 they need 9, since 8 strips hold only 2048
        // rows.
        u16 strips;
        const char* why;
    } cases[] = {
        {"fax_g4_strips.tif", 1, 138, "strips of 16 rows, fill order 2"},
        {"fax_g4_9strips.tif", 1, 9, "2200 rows at 256 per strip need 9 strips"},
        {"fax_g4_8strips.tif", 0, 8, "8 strips of 256 rows cannot hold 2200"},
        {"fax_g4_440strips.tif", 0, 440, "StripOffsets of 440 values is not read"},
        {"bw_g3.tif", 0, 1, "compression 3"},
        {"bw_none.tif", 1, 1, "uncompressed bilevel"},
        {"rgb.tif", 0, 8, "photometric 2, three samples"},
        {"grey_c4.tif", 0, 5, "8 bits marked compression 4"},
        {"grey_lzw.tif", 1, 8, "8-bit LZW in strips"},
        {"grey4_lzw.tif", 1, 1, "4-bit grey"},
        {"pal4_lzw.tif", 1, 2, "4-bit palette"},
        {"bw_black.tif", 1, 1, "photometric 1"},
        {"bw_width70000.tif", 0, 1, "width above 65535"},
    };
    for (const Case& c : cases) {
        Record r;
        ReadFile(c.fixture, &r);
        EXPECT_EQ(ValidateTiff(&r.info), c.valid) << c.fixture << ": " << c.why;
        EXPECT_EQ(r.info.stripCount, c.strips) << c.fixture;
    }
    // The count of 440 is kept in the record although neither table was read, so a nonzero
    // stripCount does not mean that the tables exist.
    Record many;
    ReadFile("fax_g4_440strips.tif", &many);
    EXPECT_EQ(many.info.stripOffsets, nullptr);
    EXPECT_EQ(many.info.stripByteCounts, nullptr);
    Record wide;
    ReadFile("bw_width70000.tif", &wide);
    // 70000 - 65536 leaves 4464, which looks like an ordinary width. The refused field is what
    // tells the two apart.
    EXPECT_EQ(wide.info.imageWidth, 70000 & 0xFFFF);  // the low 16 bits, as stored
    EXPECT_EQ(wide.info.refused, TIFF_REFUSED_TOO_LARGE);
    Record palette;
    ReadFile("pal4_lzw.tif", &palette);
    EXPECT_EQ(palette.info.photometric, 3);
    EXPECT_EQ(palette.info.bitsPerSample, 4);
    // A TIFF color map has three values for each possible sample, so 4 bits give 3 * 16 = 48.
    EXPECT_EQ(palette.info.colorMapCount, 48);
    ASSERT_NE(palette.info.colorMap, nullptr);
}

TEST_F(TiffHeaderTest, TitlesHeldInTheEntry) {
    Record two, empty;
    ReadFile("bw_title2.tif", &two);
    ReadFile("bw_title0.tif", &empty);
    // Three bytes fit in the four-byte value field, so the text stands in the entry itself and
    // there is no offset to follow.
    EXPECT_EQ(TiffBytes(FixtureBytes("bw_title2.tif")).Count(269), 3u);  // "ab" and its NUL
    EXPECT_EQ(two.Title(), "ab");
    EXPECT_EQ(empty.Title(), "<none>");  // the first byte is 0
    EXPECT_EQ(ValidateTiff(&two.info), 1);
}

TEST_F(TiffHeaderTest, NotTiff) {
    const std::string good = FixtureBytes("bw_white.tif");
    std::string wrongMagic = good;
    // Byte 2 belongs to the magic number 42 in either byte order, so changing it spoils the header
    // and leaves the order mark good.
    wrongMagic[2] = 43;
    // The inputs are another format, a wrong magic number, a header one byte short of its 8, and
    // nothing at all.
    for (const std::string& bytes :
         {std::string("P4\n300 120\n"), wrongMagic, good.substr(0, 7), std::string()}) {
        Record r;
        ReadBytes(bytes, &r);
        EXPECT_EQ(r.error, GRAPHIC_ERR_NOT_TIFF) << bytes.size();
        EXPECT_EQ(r.info.imageWidth, 0);
        EXPECT_EQ(r.info.rowsPerStrip, 65535);  // the defaults stay
    }
}

// Directories damaged where the reader once trusted them: each is read
// within the file, and nothing is allocated from a count it cannot hold.
TEST_F(TiffHeaderTest, DamagedDirectories) {
    const std::string good = FixtureBytes("fax_g4.tif");
    const u32 size = static_cast<u32>(good.size());
    struct Case {
        const char* what;
        // The size passed in is that of the good file, so a case can aim relative to its end. For
        // example, "fax.pbm" with its NUL needs 8 bytes, and an offset of size - 3 leaves 3.
        void (*poke)(TiffBytes&, u32 size);
        void (*check)(const Record&);
    } cases[] = {
        {"directory past the end", [](TiffBytes& b, u32 s) { b.SetIfd(s + 100); },
         [](const Record& r) { EXPECT_EQ(r.info.imageWidth, 0); }},
        {"directory at the last byte", [](TiffBytes& b, u32 s) { b.SetIfd(s - 1); },
         [](const Record& r) { EXPECT_EQ(r.info.imageWidth, 0); }},
        {"entry count past the end", [](TiffBytes& b, u32) { b.SetEntryCount(0xFFFF); },
         [](const Record& r) { EXPECT_EQ(r.info.imageWidth, 1728); }},
        {"text of 4 GB", [](TiffBytes& b, u32) { b.SetCount(269, 0xFFFFFFF0u); },
         [](const Record& r) { EXPECT_EQ(r.info.title, nullptr); }},
        {"text without its NUL", [](TiffBytes& b, u32) { b.SetCount(269, 5); },
         [](const Record& r) { EXPECT_STREQ(static_cast<const char*>(r.info.title), "fax.p"); }},
        {"text outside the file", [](TiffBytes& b, u32 s) { b.SetValueField(269, s - 3); },
         [](const Record& r) { EXPECT_EQ(r.info.title, nullptr); }},
        {"strip table outside the file",
         [](TiffBytes& b, u32) {
             // A single value would stand in the entry, making the next number the strip's own
             // offset. Two LONGs need 8 bytes, which turns the field into the offset of a table.
             b.SetCount(273, 2);
             b.SetValueField(273, 0x7FFFFFF0u);
         },
         [](const Record& r) {
             EXPECT_EQ(r.info.stripOffsets, nullptr);
             EXPECT_EQ(ValidateTiff(&r.info), 0);
         }},
        {"strip offsets of 4 G values", [](TiffBytes& b, u32) { b.SetCount(273, 0xFFFFFFFFu); },
         [](const Record& r) { EXPECT_EQ(r.info.stripOffsets, nullptr); }},
        {"color map past the end",
         [](TiffBytes& b, u32 s) {
             // The entry's place is taken while its tag is still 269, as a lookup by that tag
             // finds nothing once the tag is rewritten.
             const u32 entry = b.Entry(269);  // a SHORT table in the DocumentName's place
             b.SetCount(269, 700);
             b.Put(entry, 2, 320);
             b.Put(entry + 2, 2, 3);
             // The lookup must now use 320: Entry(269) would answer 0 and the write would land at
             // byte 8 of the file. 700 SHORTs take 1400 bytes, and only 10 are left from here.
             b.SetValueField(320, s - 10);
         },
         [](const Record& r) { EXPECT_EQ(r.info.colorMap, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case pokes its own copy of the good file, so damage does not add up from case to
        // case.
        TiffBytes b(good);
        c.poke(b, size);
        Record r;
        ReadBytes(b.bytes(), &r);
        c.check(r);
        // Damage behind a good header raises no error; it shows only in fields left at their
        // defaults or null.
        EXPECT_EQ(r.error, 0u);
    }
}

// Strip offsets and byte counts of different lengths are refused: the
// decoders index both by strip.
TEST_F(TiffHeaderTest, StripTablesOfDifferentLengths) {
    TiffBytes b(FixtureBytes("fax_g4_9strips.tif"));
    // This makes sure the poke below really turns equal lengths into unequal ones, 9 against 8.
    ASSERT_EQ(b.Count(279), 9u);
    b.SetCount(279, 8);
    Record r;
    ReadBytes(b.bytes(), &r);
    // Both lengths are kept as the directory states them, which is what lets ValidateTiff compare
    // them.
    EXPECT_EQ(r.info.stripCount, 9);
    EXPECT_EQ(r.info.byteCountCount, 8);
    EXPECT_EQ(ValidateTiff(&r.info), 0);
}

TEST_F(TiffHeaderTest, Defaults) {
    TiffInfo_t t;
    // The fill makes a field that InitialiseTiffData leaves alone show up: an untouched imageWidth
    // would read 0x5A5A, where zeroed memory would pass by chance.
    std::memset(&t, 0x5A, sizeof t);
    InitialiseTiffData(&t);
    EXPECT_EQ(t.rowsPerStrip, 65535);
    EXPECT_EQ(t.grayResponseUnit, 2);
    EXPECT_EQ(t.bitsPerSample, 1);
    EXPECT_EQ(t.compression, 1);
    EXPECT_EQ(t.photometric, 1);
    EXPECT_EQ(t.samplesPerPixel, 1);
    EXPECT_EQ(t.fillOrder, 1);
    EXPECT_EQ(t.imageWidth, 0);
    EXPECT_EQ(t.title, nullptr);
    EXPECT_EQ(t.stripBuffer, nullptr);
    // The defaults alone have no width and no strips, so a record that was never read is refused.
    EXPECT_EQ(ValidateTiff(&t), 0);
}

}  // namespace tiff_test
