// File objects and virtual files over files written by the tests: stream
// sizes, reads at the end, positions in every mode, the block cache behind
// the stream buffer, shared keys, loads, and virtual files of parts.
#include "core/runtime/vxfile.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"

namespace {

// Bytes that tell their own offset apart (no two neighbouring 251-byte runs
// line up with 2048-byte blocks).
std::string Pattern(size_t size, int seed = 0) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // Because 7 and the prime 251 share no factor, the values repeat only after 251 bytes.
        // Offset 2048 gives (14336 + seed) % 251, which is 29 for seed 0, while offset 0 gives 0,
        // so data taken from the wrong block does not compare equal. Another seed below 251
        // changes the byte at every offset, which tells the parts of a virtual file apart.
        s[i] = static_cast<char>((i * 7 + seed) % 251);
    }
    return s;
}

class VXFileTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // With this handler a fatal error reaches the test as a ReaperCalled exception, which
        // EXPECT_THROW can catch.
        NativeSetReaperHandler(errtest::ThrowingReaper);
    }
    void TearDown() override { RuntimeTest::TearDown(); }
    // Cuts the buffer to the count that Read returns, so a short read shows up as a shorter string
    // and an empty one means that nothing was read. An offset of -1 is passed on unchanged and
    // continues at the current position.
    std::string ReadAt(VXFILE_T& f, i32 offset, u32 length) {
        std::string out(length, '\0');
        u32 got = f.Read(&f, out.data(), offset, length, 0);
        out.resize(got);
        return out;
    }
};

TEST_F(VXFileTest, StreamSizes) {
    struct Case {
        u32 asked;
        // These pairs fit rounding up to a multiple of 8192 with a ceiling of 20480: 10000 becomes
        // 16384, while 16385 would become 24576 and is held at 20480. Zero stays zero.
        u32 stream;
    } cases[] = {{4096, 8192}, {10000, 16384}, {65536, 20480}, {0, 0}, {16385, 20480}};
    for (const Case& c : cases) {
        VXFileSetStreamSize(c.asked);
        EXPECT_EQ(VXFileGetStreamSize(), c.stream) << c.asked;
    }
}

TEST_F(VXFileTest, ReadsStopAtTheEndOfTheFile) {
    VXFileInitialize(4096, 64);
    std::string data = Pattern(5000);
    VXFILE_T f;
    VXFilePtrCreate(&f, WriteFile("end.dat", data).c_str());
    ASSERT_EQ(f.Open(&f), 1);
    EXPECT_EQ(f.Size(&f), 5000u);
    // An offset equal to the size is a valid request that yields no bytes; the next line starts 10
    // bytes earlier and gets just those 10 of the 100 asked for.
    EXPECT_EQ(ReadAt(f, 5000, 10), "");
    EXPECT_EQ(ReadAt(f, 4990, 100), data.substr(4990));
    f.Close(&f);
    f.Destroy(&f);
}

TEST_F(VXFileTest, OffsetMinusOneContinuesInEveryMode) {
    VXFileInitialize(4096, 64);
    std::string data = Pattern(30000);
    std::string path = WriteFile("cont.dat", data);
    for (i32 mode : {0, 1, 2, 3, 0x8001, 0x8002}) {
        SCOPED_TRACE(mode);
        VXFILE_T f;
        VXFilePtrCreate(&f, path.c_str());
        // The mode is chosen before Open, so the first read already runs under it.
        f.SetMode(&f, mode);
        ASSERT_EQ(f.Open(&f), 1);
        EXPECT_EQ(f.Position(&f), 0u);
        EXPECT_EQ(ReadAt(f, 0, 100), data.substr(0, 100));
        EXPECT_EQ(ReadAt(f, -1, 50), data.substr(100, 50));
        EXPECT_EQ(ReadAt(f, 20000, 5000), data.substr(20000, 5000));
        // The position follows the latest read, wherever that began: 20000 + 5000 gives 25000, and
        // these 10 bytes move it to 25010.
        EXPECT_EQ(ReadAt(f, -1, 10), data.substr(25000, 10));
        EXPECT_EQ(f.Position(&f), 25010u);
        f.Close(&f);
        f.Destroy(&f);
    }
}

TEST_F(VXFileTest, BlocksAreReadOnceAndFoundAgainInTheBlockCache) {
    VXFileInitialize(4096, 64);  // a stream buffer of 5 blocks
    std::string data = Pattern(100000);
    VXFILE_T f;
    VXFilePtrCreate(&f, WriteFile("cached.dat", data).c_str());
    f.SetMode(&f, 0x8002);  // cached, no read-ahead
    ASSERT_EQ(f.Open(&f), 1);

    ReadAt(f, 0, 100);
    // The counter is a running total, so the tests compare it with a value noted just before the
    // reads of interest. Here block 0 is already loaded, and bytes 500 to 599 lie in it.
    u32 reads = VXFileNativeReadCount();
    EXPECT_EQ(ReadAt(f, 500, 100), data.substr(500, 100));
    EXPECT_EQ(VXFileNativeReadCount(), reads);
    EXPECT_EQ(VXFileLastBlockHit(), 1);

    // Other blocks push block 0 out of the stream buffer into the cache.
    for (i32 at = 20480; at < 20480 + 8 * 2048; at += 2048) {
        // The offsets touch blocks 10 to 17, eight different blocks against the five that the
        // stream buffer holds.
        ReadAt(f, at, 10);
    }
    reads = VXFileNativeReadCount();
    EXPECT_EQ(ReadAt(f, 1000, 100), data.substr(1000, 100));
    EXPECT_EQ(VXFileNativeReadCount(), reads);
    EXPECT_EQ(VXFileLastBlockHit(), 1);

    // A fresh key forgets the cached blocks.
    f.SetMode(&f, VXFILE_MODE_NEWKEY);
    EXPECT_EQ(ReadAt(f, 1000, 100), data.substr(1000, 100));
    // The count noted before the previous read still serves, as that read added nothing. One more
    // system read shows that block 0 had to come from the file again.
    EXPECT_EQ(VXFileNativeReadCount(), reads + 1);
    f.Close(&f);
    f.Destroy(&f);
}

TEST_F(VXFileTest, LongReadOfACachedFileGoesStraightToTheCaller) {
    VXFileInitialize(16384, 64);  // a stream buffer of 9 blocks
    std::string data = Pattern(100000);
    VXFILE_T f;
    VXFilePtrCreate(&f, WriteFile("straight.dat", data).c_str());
    f.SetMode(&f, 0x8002);  // cached, no read-ahead
    ASSERT_EQ(f.Open(&f), 1);

    // Ten blocks, more than the stream buffer holds, in one system read;
    // every block is in the block cache afterwards.
    u32 reads = VXFileNativeReadCount();
    EXPECT_EQ(ReadAt(f, 0, 10 * 2048), data.substr(0, 10 * 2048));
    EXPECT_EQ(VXFileNativeReadCount(), reads + 1);
    reads = VXFileNativeReadCount();
    // The first, a middle and the last of the ten blocks: offset 8209 is 17 bytes into block 4,
    // and 18432 begins block 9.
    for (i32 at : {0, 2048 * 4 + 17, 2048 * 9}) {
        EXPECT_EQ(ReadAt(f, at, 100), data.substr(at, 100)) << at;
        EXPECT_EQ(VXFileLastBlockHit(), 1) << at;
    }
    EXPECT_EQ(ReadAt(f, 0, 10 * 2048), data.substr(0, 10 * 2048));
    // Covers the three short reads and the repeated long one together, so even a request larger
    // than the stream buffer is put together from cached blocks.
    EXPECT_EQ(VXFileNativeReadCount(), reads);

    // Reads that start within a block, reach past cached blocks or end
    // the file give the file's bytes.
    const std::pair<i32, u32> cases[] = {{30001, 9000}, {2048 * 8, 8192}, {100000 - 5000, 10000}};
    // The first case starts 1329 bytes into block 14. The second wants blocks 8 to 11, of which
    // only 8 and 9 have been read so far. The third asks for 10000 bytes with 5000 left; substr
    // shortens the expected text in the same way.
    for (const auto& [at, length] : cases) {
        EXPECT_EQ(ReadAt(f, at, length), data.substr(at, length)) << at;
    }
    f.Close(&f);
    f.Destroy(&f);
}

TEST_F(VXFileTest, StreamedModeReadsAhead) {
    VXFileInitialize(16384, 0);
    std::string data = Pattern(40000);
    VXFILE_T f;
    VXFilePtrCreate(&f, WriteFile("ahead.dat", data).c_str());
    f.SetMode(&f, 1);
    ASSERT_EQ(f.Open(&f), 1);
    EXPECT_EQ(ReadAt(f, 0, 100), data.substr(0, 100));
    u32 reads = VXFileNativeReadCount();
    // Reading on just behind the position fetched the stream size at once.
    std::string all;
    for (int i = 0; i < 100; ++i) {
        all += ReadAt(f, -1, 100);
    }
    EXPECT_EQ(all, data.substr(100, 10000));
    // The loop covers offsets 100 to 10099, which reach into block 4. Fetching blocks 1 to 4
    // singly would take four system reads. The bound is an upper one, because the first read may
    // already have brought in everything.
    EXPECT_LE(VXFileNativeReadCount(), reads + 1);
    f.Close(&f);
    f.Destroy(&f);
}

TEST_F(VXFileTest, FilesOfOneNameShareSlotAndKey) {
    VXFileInitialize(4096, 64);
    std::string path = WriteFile("shared.dat", Pattern(3000));
    VXFILE_T a;
    VXFILE_T b;
    VXFilePtrCreate(&a, path.c_str());
    VXFilePtrCreate(&b, path.c_str());
    EXPECT_EQ(a.physical.slot, b.physical.slot);
    EXPECT_EQ(a.physical.cacheKey, b.physical.cacheKey);
    EXPECT_EQ(VXFileKeyCountForTests(), 1u);
    b.SetMode(&b, VXFILE_MODE_NEWKEY);
    // A new key for one object ends the sharing of the key, although both were created from the
    // same name.
    EXPECT_NE(a.physical.cacheKey, b.physical.cacheKey);
    // A copy is an independent object on the same slot.
    VXFILE_T c;
    a.Copy(&a, &c);
    EXPECT_EQ(c.physical.slot, a.physical.slot);
    // The copy carries no name, yet it opens and reads below by way of the slot it shares.
    EXPECT_EQ(c.physical.name, nullptr);
    ASSERT_EQ(c.Open(&c), 1);
    EXPECT_EQ(ReadAt(c, 2990, 100).size(), 10u);
    c.Close(&c);
    for (VXFILE_T* f : {&a, &b, &c}) {
        f->Destroy(f);
    }
    // Both the key shared at first and the one made by NEWKEY are gone once the last of the three
    // objects is destroyed.
    EXPECT_EQ(VXFileKeyCountForTests(), 0u);
}

TEST_F(VXFileTest, ReadingAFileThatIsNotOpenIsFatal) {
    VXFILE_T f;
    VXFilePtrCreate(&f, WriteFile("closed.dat", "abc").c_str());
    char buffer[4];
    EXPECT_THROW(f.Read(&f, buffer, 0, 3, 0), errtest::ReaperCalled);
    EXPECT_EQ(LastErrorCode(), ERR_FREE_TEXT);
    // An object that was never opened needs no Close, only Destroy.
    f.Destroy(&f);
}

TEST_F(VXFileTest, MissingFileDoesNotOpen) {
    VXFILE_T f;
    VXFilePtrCreate(&f, Path("missing.dat").c_str());
    EXPECT_EQ(f.Open(&f), 0);
    // A missing file is reported by the return value of Open alone; the error state stays
    // untouched.
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_EQ(f.OpenCount(&f), 0);
    f.Destroy(&f);
}

TEST_F(VXFileTest, LoadFileAndPartOfFile) {
    std::string data = Pattern(20000);
    std::string path = WriteFile("load.dat", data);
    // Both values of the flag must give the same bytes and sizes. The caller owns each returned
    // handle and frees it with mmFree.
    for (int single : {1, 0}) {
        SCOPED_TRACE(single);
        u32 size = 0;
        mmHandle whole = VXLoadFile(path.c_str(), 3, single, &size);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(size, 20000u);
        std::string back(size, '\0');
        mmGet(back.data(), whole, 0, size);
        EXPECT_EQ(back, data);
        mmFree(whole);

        mmHandle part = VXLoadPartOfFile(path.c_str(), 3, single, 19990, 100, &size);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(size, 10u);
        std::string tail(10, '\0');
        mmGet(tail.data(), part, 0, 10);
        EXPECT_EQ(tail, data.substr(19990));
        mmFree(part);
    }
    // Starts at a value other than zero, so that the check below proves the failed load wrote 0
    // into it.
    u32 size = 7;
    EXPECT_EQ(VXLoadPartOfFile(path.c_str(), 3, 1, 20000, 10, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(VXLoadFile(Path("nothing.dat").c_str(), 3, 1, &size), nullptr);
    EXPECT_EQ(VXLoadFile(nullptr, 3, 1, &size), nullptr);
}

// ---- virtual files ------------------------------------------------------------

TEST_F(VXFileTest, NameWithPlusMakesAVirtualFileOfItsParts) {
    std::string a = Pattern(3000, 1);
    std::string b = Pattern(5000, 2);
    std::string pa = WriteFile("A.T0", a);
    std::string pb = WriteFile("B.T0", b);
    VXFILE_T f;
    VXFilePtrCreate(&f, (pa + "+" + pb).c_str());
    EXPECT_EQ(f.type, VXFILE_VIRTUAL);
    ASSERT_EQ(f.Open(&f), 1);
    EXPECT_EQ(f.Size(&f), 8000u);
    // The seam lies at 3000, so the read takes 10 bytes from the end of the first part and 10 from
    // the start of the second.
    EXPECT_EQ(ReadAt(f, 2990, 20), a.substr(2990) + b.substr(0, 10));
    EXPECT_EQ(ReadAt(f, 0, 9000), a + b);
    f.Close(&f);
    f.Destroy(&f);

    struct Case {
        std::string name;
        i32 parts;
    } cases[] = {{pa + "," + pb, 2}, {pa + "+," + pb, 2}, {"+" + pa, 1}, {pa + "+", 1}};
    // Comma and plus both separate names, and an empty name before, between or after separators
    // adds no part. Counting needs no Open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VXFILE_T v;
        VXFilePtrCreate(&v, c.name.c_str());
        EXPECT_EQ(v.virt.partCount, c.parts);
        v.Destroy(&v);
    }
}

TEST_F(VXFileTest, OnePartWindowOntoALargerFile) {
    std::string data = Pattern(10000);
    VXFILE_T v;
    VirtualFilePtrCreate(&v);
    // The part is a window of 500 bytes from offset 1000. Size and reads stop at its end even
    // though the file goes on. The test keeps no handle to the part, which is left to the virtual
    // file.
    EXPECT_EQ(v.AddPart(&v, PhysicalFileCreate(WriteFile("big.dat", data).c_str()), 1000, 500), 1);
    ASSERT_EQ(v.Open(&v), 1);
    EXPECT_EQ(v.Size(&v), 500u);
    EXPECT_EQ(ReadAt(v, 0, 600), data.substr(1000, 500));
    v.Close(&v);
    v.Destroy(&v);
}

TEST_F(VXFileTest, PositionContinuesAcrossParts) {
    std::string a = Pattern(500, 3);
    std::string b = Pattern(700, 4);
    mmHandle pa = PhysicalFileCreate(WriteFile("pa.dat", a).c_str());
    mmHandle pb = PhysicalFileCreate(WriteFile("pb.dat", b).c_str());
    VXFILE_T v;
    NonDestructiveVirtualFilePtrCreate(&v);
    // Offset 0 with length 0 takes in the whole file, as the read across the seam at 500 shows.
    v.AddPart(&v, pa, 0, 0);
    v.AddPart(&v, pb, 0, 0);
    ASSERT_EQ(v.Open(&v), 1);
    EXPECT_EQ(ReadAt(v, 450, 100), a.substr(450) + b.substr(0, 50));
    EXPECT_EQ(ReadAt(v, -1, 10), b.substr(50, 10));
    EXPECT_EQ(v.Position(&v), 560u);
    v.Close(&v);
    v.Destroy(&v);

    // The parts are still their owner's.
    auto* part = static_cast<VXFILE_T*>(pa);
    ASSERT_EQ(part->Open(part), 1);
    EXPECT_EQ(ReadAt(*part, 0, 10), a.substr(0, 10));
    part->Close(part);
    part->Destroy(part);
    // Two steps for each part: Destroy works on the object inside the handle, so mmFree has to
    // come after it.
    static_cast<VXFILE_T*>(pb)->Destroy(static_cast<VXFILE_T*>(pb));
    mmFree(pa);
    mmFree(pb);
}

TEST_F(VXFileTest, VirtualFileWithAMissingPartDoesNotOpen) {
    std::string pa = WriteFile("here.dat", Pattern(100));
    VXFILE_T v;
    VXFilePtrCreate(&v, (pa + "+" + Path("gone.dat")).c_str());
    EXPECT_EQ(v.Open(&v), 0);
    EXPECT_EQ(v.OpenCount(&v), 0);
    // The first part was closed again.
    EXPECT_EQ(static_cast<VXFilePart*>(v.virt.parts)[0].file.openCount, 0);
    // Comes after the look at the part's open count, since the parts belong to the virtual file.
    v.Destroy(&v);
}

TEST_F(VXFileTest, ShortReadOfAPartCountsItsBytes) {
    std::string a = Pattern(3000, 5);
    std::string pa = WriteFile("short.dat", a);
    std::string pb = WriteFile("after.dat", Pattern(1000, 6));
    VXFILE_T v;
    VXFilePtrCreate(&v, (pa + "+" + pb).c_str());
    ASSERT_EQ(v.Open(&v), 1);
    // Must follow Open. Shrunk earlier, the part would count as 2000 bytes and the read would run
    // on into the second file; now 3000 are expected, and the read ends at the gap instead of
    // filling it from the next part.
    std::filesystem::resize_file(pa, 2000);  // the part shrinks under the reader
    std::string out(4000, '\0');
    u32 got = v.Read(&v, out.data(), 0, 4000, 0);
    EXPECT_EQ(got, 2000u);
    EXPECT_EQ(out.substr(0, 2000), a.substr(0, 2000));
    EXPECT_EQ(v.Position(&v), 2000u);
    ClearError();
    v.Close(&v);
    v.Destroy(&v);
}

TEST_F(VXFileTest, CopyOfAVirtualFileHasItsOwnParts) {
    std::string a = Pattern(300, 7);
    VXFILE_T v;
    VXFilePtrCreate(&v, (WriteFile("c1.dat", a) + "+" + WriteFile("c2.dat", a)).c_str());
    VXFILE_T copy;
    v.Copy(&v, &copy);
    EXPECT_NE(copy.virt.parts, v.virt.parts);
    // The original goes first, so the copy can open and read only if its parts do not depend on
    // it.
    v.Destroy(&v);
    ASSERT_EQ(copy.Open(&copy), 1);
    EXPECT_EQ(ReadAt(copy, 290, 20), a.substr(290) + a.substr(0, 10));
    copy.Close(&copy);
    copy.Destroy(&copy);
}

}  // namespace
