// Pipes over memory, strings, arrays, ranges of other pipes and files.
#include "core/runtime/pipe.h"

#include <cstring>
#include <string>

#include "core/runtime/array.h"
#include "core/runtime/tests/errors_test_support.h"

namespace {

// Drives pipe objects through the function pointers they carry, passing the pipe itself as first
// argument. A test creates a pipe over some source, activates it, reads or maps bytes, then
// deactivates and destroys it. Most sources come from the ten-byte block in data_, which the
// fixture owns and frees. Activation counts and the memory in use show who holds and who releases
// a source.
class PipeTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        data_ = mmAlloc(10, MM_SINGLE, 3, 0);
        std::memcpy(data_, "0123456789", 10);
    }
    void TearDown() override {
        if (data_) {
            mmFree(data_);
        }
        RuntimeTest::TearDown();
    }
    // Asks for count bytes and cuts the string to the number delivered, so a short read shows as a
    // shorter string and an exhausted pipe as "". Position -1 reads on from where the last read or
    // map ended.
    static std::string Read(PipeObject_t& p, i32 position, u32 count) {
        std::string out(count, '\0');
        u32 got = p.Read(&p, position, out.data(), count);
        out.resize(got);
        return out;
    }
    mmHandle data_ = nullptr;
};

TEST_F(PipeTest, MemoryPipeReadsOnFromThePosition) {
    PipeObject_t p;
    PipeHandlePtrCreate(&p, data_, 10);
    p.Activate(&p);
    EXPECT_EQ(Read(p, -1, 4), "0123");
    EXPECT_EQ(Read(p, -1, 4), "4567");
    EXPECT_EQ(Read(p, -1, 4), "89");
    EXPECT_EQ(Read(p, -1, 4), "");
    EXPECT_EQ(Read(p, 8, 100), "89");

    u32 length = 0;
    // Map may hand out fewer bytes than remain, so the length is checked as a range: from offset 3
    // at most 7 of the 10 bytes are left. The next read must start at 3 + length, which gives ""
    // if all 7 were mapped.
    const void* at = p.Map(&p, 3, &length);
    EXPECT_EQ(at, static_cast<const char*>(data_) + 3);
    EXPECT_GE(length, 1u);
    EXPECT_LE(length, 7u);
    EXPECT_EQ(Read(p, -1, 100), std::string("0123456789").substr(3 + length));
    EXPECT_EQ(p.Map(&p, 10, &length), nullptr);
    EXPECT_EQ(length, 0u);

    // The first activation after the last deactivation starts at 0 again.
    p.DeActivate(&p);
    p.Activate(&p);
    EXPECT_EQ(Read(p, -1, 2), "01");
    p.DeActivate(&p);
    p.Destroy(&p);
    EXPECT_EQ(std::memcmp(data_, "0123456789", 10), 0);  // still the caller's
}

TEST_F(PipeTest, SubRangePipe) {
    PipeObject_t source;
    PipeHandlePtrCreate(&source, data_, 10);
    PipeObject_t range;
    PipePipePtrCreate(&range, &source, 5, 5);
    range.Activate(&range);
    // Activating the range also activates its source, and the last deactivation lets it go again,
    // so the test activates only the range.
    EXPECT_EQ(source.activations, 1u);
    EXPECT_EQ(Read(range, 0, 100), "56789");
    EXPECT_EQ(Read(range, 5, 1), "");
    u32 length = 0;
    const void* at = range.Map(&range, 1, &length);
    // Offset 1 of the range is offset 5 + 1 = 6 of the block, which leaves 4 bytes.
    EXPECT_EQ(at, static_cast<const char*>(data_) + 6);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(range.Map(&range, 5, &length), nullptr);
    EXPECT_EQ(length, 0u);
    range.DeActivate(&range);
    EXPECT_EQ(source.activations, 0u);
    range.Destroy(&range);
    source.Destroy(&source);
}

TEST_F(PipeTest, StringAndEmptyPipes) {
    PipeObject_t p;
    PipeEmptyPtrCreate(&p);
    p.Activate(&p);
    EXPECT_EQ(Read(p, 0, 10), "");
    u32 length = 9;
    EXPECT_EQ(p.Map(&p, 0, &length), nullptr);
    PipeHandleStringReset(&p, "abc");
    // Re-pointing an active pipe keeps its activation, so it can be read at once.
    EXPECT_EQ(p.activations, 1u);
    EXPECT_EQ(Read(p, 0, 10), "abc");
    PipeHandleStringReset(&p, "");
    EXPECT_EQ(Read(p, 0, 10), "");
    p.DeActivate(&p);
    p.Destroy(&p);
}

TEST_F(PipeTest, GiftedDataIsFreedWithThePipe) {
    u32 before = mmGetStateForTests().vmused;
    mmHandle gift = mmAlloc(4000, MM_SINGLE, 3, 0);
    std::memset(gift, 'g', 4000);
    PipeObject_t p;
    PipeHandlePtrCreate(&p, data_, 10);
    p.Activate(&p);
    // The pipe now owns the gift, so the test must not free it. Reading at 3998 of 4000 yields the
    // last two bytes.
    PipeHandleResetGift(&p, gift, 4000);
    EXPECT_EQ(p.activations, 1u);
    EXPECT_EQ(Read(p, 3998, 10), "gg");
    // Re-pointing again frees the gift; the caller's first handle stays.
    PipeHandleReset(&p, data_, 10);
    EXPECT_EQ(Read(p, 0, 3), "012");
    p.DeActivate(&p);
    p.Destroy(&p);
    // The count was taken after SetUp allocated data_ and before the gift, so equality means that
    // the gift is gone and data_ is still held.
    EXPECT_EQ(mmGetStateForTests().vmused, before);
}

TEST_F(PipeTest, ArrayPipe) {
    Array_t array;
    ArrayPtrCreate(&array, 1, nullptr, 0);
    ArrayActivate(&array);
    ArrayMemcpyTo(&array, 0, "array text", 10);
    ArrayDeActivate(&array);
    PipeObject_t p;
    PipeEmptyPtrCreate(&p);
    // Five of the ten bytes are exposed, so a read of 100 stops after "array".
    PipeArrayReset(&p, &array, 5, 1);
    p.Activate(&p);
    EXPECT_EQ(Read(p, 0, 100), "array");
    p.DeActivate(&p);
    u32 before = mmGetStateForTests().vmused;
    p.Destroy(&p);
    EXPECT_LT(mmGetStateForTests().vmused, before);  // the gift went with it
}

TEST_F(PipeTest, FilePipe) {
    std::string path = WriteFile("pipe.txt", "file pipe text");
    VXFILE_T file;
    VXFilePtrCreate(&file, path.c_str());
    PipeObject_t p;
    PipeFilePtrCreate(&p, &file);
    p.Activate(&p);
    p.Activate(&p);
    EXPECT_EQ(Read(p, 5, 4), "pipe");
    EXPECT_EQ(Read(p, -1, 100), " text");
    u32 length = 1;
    // A file pipe has no memory to point into, so Map gives null and callers must use Read.
    EXPECT_EQ(p.Map(&p, 0, &length), nullptr);
    p.DeActivate(&p);
    EXPECT_EQ(file.OpenCount(&file), 1);  // still open for the outer activation
    p.DeActivate(&p);
    EXPECT_EQ(file.OpenCount(&file), 0);
    p.Destroy(&p);
    file.Destroy(&file);

    mmHandle missing = VXFileCreate(Path("missing.txt").c_str());
    PipeFileHandlePtrCreate(&p, missing);
    p.Activate(&p);
    EXPECT_EQ(Read(p, 0, 10), "");
    EXPECT_EQ(Read(p, -1, 10), "");
    p.DeActivate(&p);
    p.Destroy(&p);
    // Destroy ends the file object, while the block that holds it came from VXFileCreate and is
    // freed separately, in this order.
    static_cast<VXFILE_T*>(missing)->Destroy(static_cast<VXFILE_T*>(missing));
    mmFree(missing);
}

}  // namespace
