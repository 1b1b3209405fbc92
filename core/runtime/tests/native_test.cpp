// The native file table: lazy descriptors, least-recently-used eviction,
// transparent reopening, shareable slots, reads with the retry handler, and
// the fault cases injected through the OS table.
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/tests/errors_test_support.h"

namespace {

using errtest::RuntimeTest;

class NativeTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Set after the base fixture's own set-up, so that this handler is the one left in place.
        NativeSetReaperHandler(errtest::ThrowingReaper);
    }

    // A slot over a new file holding the text.
    NativeFileHandle Slot(const std::string& name, const std::string& text) {
        // Creating a slot only records the name; the descriptor comes with the first open or seek.
        return NativeFileHandleCreate(WriteFile(name, text).c_str());
    }

    // Seeks, then reads, and cuts the result to the bytes delivered. A failed read gives an empty
    // string, since a negative count must not be turned into a size.
    std::string ReadAt(NativeFileHandle slot, i32 offset, u32 size) {
        std::string out(size, '\0');
        EXPECT_EQ(NativeSeek(slot, offset), 1);
        i32 got = NativeRead(slot, out.data(), size);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return out;
    }
};

TEST_F(NativeTest, SlotsAreTakenLowestFirstAndReused) {
    NativeFileHandle a = NativeFileHandleCreate("a");
    NativeFileHandle b = NativeFileHandleCreate("b");
    NativeFileHandle c = NativeFileHandleCreate("c");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 2);
    NativeFileHandleDestroy(b);
    // The freed place 1 is taken before a new place 3, so the high-water count stays at 3.
    EXPECT_EQ(NativeFileHandleCreate("d"), 1);
    EXPECT_EQ(NativeHighWaterCount(), 3u);
    EXPECT_STREQ(NativeFileName(1), "d");
    EXPECT_FALSE(NativeSlotHasDescriptorForTests(a));  // nothing opened yet
}

TEST_F(NativeTest, The201stSlotFailsTheOperationNotTheProgram) {
    std::vector<NativeFileHandle> slots;
    for (int i = 0; i < NATIVE_FILE_SLOTS; ++i)
        slots.push_back(NativeFileHandleCreate("x"));
    std::string path = WriteFile("s.dat", "shared");
    NativeFileHandle shared = slots.back();
    // Frees one place and fills it with a shareable slot, so the table is full again but has an
    // entry that can be shared.
    NativeFileHandleDestroy(shared);
    shared = NativeFileHandleShareableCreate(path.c_str());
    // Each way of taking a slot fails through the trap with the table intact.
    const std::vector<std::function<void()>> takers = {
        [] { NativeFileHandleCreate("y"); },
        [] { NativeFileHandleShareableCreate("other"); },
        [&] { NativeFileHandleCopyCreate(slots.front()); },
    };
    // The copy is made from an ordinary slot, which needs a place of its own; copying a shareable
    // one would only raise its share count. ClearError resets the code before the next attempt.
    for (const auto& take : takers) {
        EXPECT_EQ(ErrorTrapRun([&] { take(); }), 1);
        EXPECT_EQ(LastErrorCode(), NATIVE_ERR_SLOTS_FULL);
        ClearError();
        EXPECT_EQ(NErrorTraps(), 0u);
    }
    EXPECT_EQ(NativeFileHandleShareableCreate(path.c_str()), shared);  // still shares
    // The shareable slot was handed out twice, once before the table was full and once after, so
    // it takes two destroys to free it.
    NativeFileHandleDestroy(shared);
    NativeFileHandleDestroy(shared);
    NativeFileHandleDestroy(slots.front());
    EXPECT_EQ(NativeFileHandleCreate("y"), slots.front());  // a freed slot is taken again
    EXPECT_STREQ(NativeFileName(slots.front()), "y");
}

TEST_F(NativeTest, ShareableSlotsShareOneDescriptor) {
    std::string path = WriteFile("s.dat", "shared");
    NativeFileHandle first = NativeFileHandleShareableCreate(path.c_str());
    NativeFileHandle second = NativeFileHandleShareableCreate(path.c_str());
    EXPECT_EQ(first, second);
    EXPECT_NE(NativeFileHandleShareableCreate((path + "x").c_str()), first);
    // Copying a shareable slot gives the same slot back and brings the share count to 3.
    EXPECT_EQ(NativeFileHandleCopyCreate(first), first);
    EXPECT_EQ(NativeSlotShareCountForTests(first), 3u);
    ASSERT_EQ(NativeOpen(first, NATIVE_MODE_READ), 1);
    // Two of the three shares go and the descriptor stays open. The third destroy closes it and
    // clears the name.
    NativeFileHandleDestroy(first);
    NativeFileHandleDestroy(first);
    EXPECT_TRUE(NativeSlotHasDescriptorForTests(first));
    NativeFileHandleDestroy(first);
    EXPECT_EQ(NativeFileName(first), nullptr);
    EXPECT_EQ(NativeOpenDescriptorCount(), 0u);
}

TEST_F(NativeTest, NativePathIsCutFromVolumePaths) {
    // A label is cut only when a drive path follows it. In "LAB:X" the rest is no drive path, and
    // in "C:\DIR\FILE" the first colon belongs to the drive itself, so both stay whole.
    struct Case {
        const char* name;
        const char* native;
    } cases[] = {
        {"LABEL:E:\\DIR\\FILE", "E:\\DIR\\FILE"},
        {"C:\\DIR\\FILE", "C:\\DIR\\FILE"},
        {"/plain/file", "/plain/file"},
        {"LAB:X", "LAB:X"},
        {"A:", "A:"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(NativeCutPath(c.name), c.native) << c.name;
}

TEST_F(NativeTest, MissingFileIsNotAnError) {
    NativeFileHandle slot = NativeFileHandleCreate(Path("absent.dat").c_str());
    // 0 says that the file was not opened, while the error code stays 0: a caller may probe for a
    // file without having to clean up.
    EXPECT_EQ(NativeOpen(slot, NATIVE_MODE_READ), 0);
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_EQ(NativeGetSize(slot), 0);
    EXPECT_EQ(LastErrorCode(), 0u);
    i64 when = 0;
    EXPECT_EQ(NativeGetUpdateTime(slot, &when), -1);
    // Any other failure (a drive that is not ready) sets error 2.
    NativeOsCalls().open = [](const char*, int, int* error) {
        *error = NATIVE_OS_FAILED;
        return -1;
    };
    // The result is the same 0 as for a missing file; only the error code tells the two apart.
    EXPECT_EQ(NativeOpen(slot, NATIVE_MODE_READ), 0);
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO);
}

TEST_F(NativeTest, WriteReadSizeAndDelete) {
    NativeFileHandle slot = NativeFileHandleCreate(Path("w.dat").c_str());
    ASSERT_EQ(NativeOpen(slot, NATIVE_MODE_UPDATE_CREATE_TRUNC), 1);
    EXPECT_EQ(NativeWrite(slot, "hello world", 11), 11);
    EXPECT_EQ(NativeTell(slot), 11);
    EXPECT_EQ(NativeGetSize(slot), 11);
    // The file was opened for update, so the same descriptor can read back what it wrote.
    EXPECT_EQ(ReadAt(slot, 6, 5), "world");
    i64 when = 0;
    EXPECT_EQ(NativeGetUpdateTime(slot, &when), 0);
    EXPECT_GT(when, 0);
    NativeClose(slot);
    EXPECT_EQ(NativeDeleteFile(slot), 1);
    // Deleting a file that is already gone answers 0.
    EXPECT_EQ(NativeDeleteFile(slot), 0);
    // Writing without a descriptor is an error.
    EXPECT_EQ(NativeWrite(slot, "x", 1), 0);
    // A write does not bring the descriptor back after NativeClose, whereas a seek does.
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO);
}

TEST_F(NativeTest, LimitClosesTheLeastRecentlyUsedReader) {
    NativeSetDescriptorLimit(14);
    std::vector<NativeFileHandle> slots;
    for (int i = 0; i < 15; ++i) {
        slots.push_back(Slot("r" + std::to_string(i), "file " + std::to_string(i)));
    }
    for (int i = 0; i < 14; ++i)
        ASSERT_EQ(NativeOpen(slots[i], NATIVE_MODE_READ), 1);
    // Slot 0 was read last, so slot 1 is now the least recently used.
    EXPECT_EQ(ReadAt(slots[0], 0, 6), "file 0");
    // The fifteenth open goes over the limit of 14, so one reader has to be closed first. Without
    // the read of slot 0 just before, that would have been slot 0.
    ASSERT_EQ(NativeOpen(slots[14], NATIVE_MODE_READ), 1);
    EXPECT_EQ(NativeOpenDescriptorCount(), 14u);
    EXPECT_FALSE(NativeSlotHasDescriptorForTests(slots[1]));
    EXPECT_TRUE(NativeSlotHasDescriptorForTests(slots[0]));
    // A seek on the closed slot reopens it transparently.
    EXPECT_EQ(ReadAt(slots[1], 5, 1), "1");
    EXPECT_TRUE(NativeSlotHasDescriptorForTests(slots[1]));
    // Reopening slot 1 made another reader give way, so the count stays at the limit.
    EXPECT_EQ(NativeOpenDescriptorCount(), 14u);
    // NativeCloseOne frees the oldest reader; with none left it answers the
    // high-water count.
    EXPECT_EQ(NativeCloseOne(), 0);
    // Empties the table. The 0 that follows is then a high-water count of no slots, not the 0 of a
    // reader that was closed.
    NativeResetForTests();
    EXPECT_EQ(NativeCloseOne(), 0);
    // This slot has no descriptor to close, so the answer becomes the new high-water count, 1.
    NativeFileHandleCreate("x");
    EXPECT_EQ(NativeCloseOne(), 1);
}

TEST_F(NativeTest, WritersAreNeverEvictedAndDoNotBlockAnOpen) {
    NativeSetDescriptorLimit(2);
    NativeFileHandle w1 = NativeFileHandleCreate(Path("w1").c_str());
    NativeFileHandle w2 = NativeFileHandleCreate(Path("w2").c_str());
    NativeFileHandle r = Slot("r", "reader");
    ASSERT_EQ(NativeOpen(w1, NATIVE_MODE_WRITE_CREATE), 1);
    ASSERT_EQ(NativeOpen(w2, NATIVE_MODE_UPDATE_CREATE_TRUNC), 1);
    EXPECT_EQ(NativeOpen(r, NATIVE_MODE_READ), 1);  // nothing to evict: tried anyway
    // The limit is exceeded here: with only writers open there is nothing to close, and the open
    // is tried all the same.
    EXPECT_EQ(NativeOpenDescriptorCount(), 3u);
    EXPECT_TRUE(NativeSlotHasDescriptorForTests(w1));
    EXPECT_TRUE(NativeSlotHasDescriptorForTests(w2));
}

TEST_F(NativeTest, ReopenNeverTruncatesOrCreates) {
    std::string path = Path("own.dat");
    NativeFileHandle writer = NativeFileHandleCreate(path.c_str());
    // This mode empties the file on opening, so a reopen that simply used it again would lose the
    // data written below.
    ASSERT_EQ(NativeOpen(writer, NATIVE_MODE_UPDATE_CREATE_TRUNC), 1);
    ASSERT_EQ(NativeWrite(writer, "kept data", 9), 9);
    NativeClose(writer);
    // The writer's own file after NativeClose: the seek reopens it intact.
    EXPECT_EQ(ReadAt(writer, 0, 9), "kept data");
    // The reopen leaves the recorded mode alone, although it does not truncate.
    EXPECT_EQ(NativeSlotModeForTests(writer), NATIVE_MODE_UPDATE_CREATE_TRUNC);
    // A copy keeps the mode; a new slot in a reused place starts read-only.
    NativeFileHandle copy = NativeFileHandleCopyCreate(writer);
    // The copy is an ordinary slot with a place of its own, so it survives the destruction of the
    // writer.
    EXPECT_EQ(NativeSlotModeForTests(copy), NATIVE_MODE_UPDATE_CREATE_TRUNC);
    NativeFileHandleDestroy(writer);
    NativeFileHandle reused = NativeFileHandleCreate(path.c_str());
    EXPECT_EQ(reused, writer);
    // The mode of the place's former owner must not carry over, or a slot meant for reading would
    // start out with a truncating mode.
    EXPECT_EQ(NativeSlotModeForTests(reused), NATIVE_MODE_READ);
    EXPECT_EQ(ReadAt(reused, 0, 9), "kept data");
    // A file that vanished is not created again by a reopen.
    NativeClose(reused);
    // With both descriptors closed, the seek below has no choice but to reopen by name.
    NativeClose(copy);
    std::filesystem::remove(path);
    EXPECT_EQ(NativeSeek(copy, 0), 0);
    // A file missing at a reopen is an error, unlike one missing at the first NativeOpen.
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(NativeTest, StampsAgeWhenTheClockIsSpent) {
    NativeFileHandle a = Slot("a", "a");
    NativeFileHandle b = Slot("b", "b");
    ASSERT_EQ(NativeOpen(a, NATIVE_MODE_READ), 1);
    NativeSetLruClockForTests(0xFFFFFFF0);
    ASSERT_EQ(NativeOpen(b, NATIVE_MODE_READ), 1);
    // Read before the clock runs out, to be compared with its aged value.
    u32 stampA = NativeSlotStampForTests(a);
    // Puts the clock at its last value. Starting again from 0 would make the newest slot look like
    // the oldest, so the stamps are shifted right by 3 instead.
    NativeSetLruClockForTests(0xFFFFFFFF);
    EXPECT_EQ(ReadAt(b, 0, 1), "b");
    EXPECT_EQ(NativeSlotStampForTests(a), stampA >> 3);
    // 0xFFFFFFFF >> 3 is 0x1FFFFFFF, and the next value is 0x20000000. The slot just used thus
    // stands above any aged stamp, and the order of use is kept.
    EXPECT_EQ(NativeSlotStampForTests(b), 0x20000000u);
    EXPECT_EQ(NativeLruClockForTests(), 0x20000001u);
}

// ---- reads and the retry handler ----------------------------------------------------

int g_retries = 0;
// The path last handed to a retry handler, recorded by both handlers below.
std::string g_retryPath;
// Answering 1 asks for the read to be tried again.
i32 AlwaysRetry(const char* path) {
    ++g_retries;
    g_retryPath = path;
    return 1;
}
// Answering 0 refuses; the read then leaves through the error traps and does not return.
i32 NeverRetry(const char* path) {
    ++g_retries;
    g_retryPath = path;
    return 0;
}

TEST_F(NativeTest, EndOfFileGoesToTheRetryHandlerAndEnds) {
    NativeFileHandle slot = Slot("short", "abc");
    g_retries = 0;
    NativeSetRetryHandler(AlwaysRetry);
    char buffer[8];
    // Offset 3 is the end of the three-byte file, so each attempt delivers nothing.
    ASSERT_EQ(NativeSeek(slot, 3), 1);
    EXPECT_EQ(NativeRead(slot, buffer, 4), 0);
    // The handler agrees every time, so it is the fixed number of retries that ends the loop.
    EXPECT_EQ(g_retries, static_cast<int>(NATIVE_READ_RETRIES));  // bounded
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO);
    EXPECT_EQ(g_retryPath, Path("short"));
    // A short read answers what there is.
    ClearError();
    ASSERT_EQ(NativeSeek(slot, 1), 1);
    // Two bytes are left from offset 1. Getting fewer than asked for is no failure, so no error is
    // set.
    EXPECT_EQ(NativeRead(slot, buffer, 8), 2);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(NativeTest, RefusedRetryUnwindsToTheOutermostTrap) {
    // An empty file is enough: the first read is already at its end and goes to the handler.
    NativeFileHandle slot = Slot("gone", "");
    ASSERT_EQ(NativeOpen(slot, NATIVE_MODE_READ), 1);
    g_retries = 0;
    NativeSetRetryHandler(NeverRetry);
    // An entry would be added only if an inner trap returned normally. It stays empty because the
    // jump passes both inner traps and lands in the outermost one.
    std::vector<int> inner;
    int outer = ErrorTrapRun([&] {
        inner.push_back(ErrorTrapRun([&] {
            ErrorTrapRun([&] {
                char buffer[4];
                NativeRead(slot, buffer, 4);
            });
        }));
    });
    EXPECT_EQ(outer, 1);
    EXPECT_TRUE(inner.empty());
    // The traps that were jumped over must be taken off the count as well.
    EXPECT_EQ(NErrorTraps(), 0u);
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO);
    EXPECT_EQ(g_retries, 1);
}

// A read that delivers part of the data and then fails, once.
int g_failures = 0;
// Reads half of the data before it reports the failure, so the file position has moved when the
// retry comes.
i32 PartThenFail(int fd, void* buffer, u32 size, int* error) {
    // With g_failures at 1, the first call fails and later ones go through to the platform's read.
    if (g_failures-- > 0) {
        NativeOsPlatform().read(fd, buffer, size / 2, error);  // moves the position
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    return NativeOsPlatform().read(fd, buffer, size, error);
}

TEST_F(NativeTest, RetryReadsAgainFromTheStartOffset) {
    NativeFileHandle slot = Slot("media", "0123456789ABCDEF");
    g_failures = 1;
    NativeOsCalls().read = PartThenFail;
    NativeSetRetryHandler(AlwaysRetry);
    g_retries = 0;
    // The failed attempt moves the position from 4 to 8. Reading on from there would give
    // "89ABCDEF", so the retry has to seek back to 4 first.
    EXPECT_EQ(ReadAt(slot, 4, 8), "456789AB");
    EXPECT_EQ(g_retries, 1);
    EXPECT_EQ(LastErrorCode(), 0u);
    // Both attempts are counted, the failed one and the good one.
    EXPECT_EQ(NativeReadCount, 2u);
}

TEST_F(NativeTest, FilesPastTwoGigabytesAreRefused) {
    NativeFileHandle big = Slot("big", "x");
    // Reports 2^31 bytes, one more than a signed 32-bit offset can reach, without needing a file
    // of that size.
    NativeOsCalls().fdSize = [](int, i64* size) {
        *size = 0x80000000LL;
        return 0;
    };
    EXPECT_EQ(NativeOpen(big, NATIVE_MODE_READ), 0);
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO);
    ClearError();
    // Brings the real size call back; otherwise the open below would be refused as well.
    NativeOsResetForTests();
    NativeFileHandle slot = NativeFileHandleCreate(Path("grow").c_str());
    ASSERT_EQ(NativeOpen(slot, NATIVE_MODE_WRITE_CREATE), 1);
    // Pretends that the position is 0x7FFFFFF0. Adding 20 gives 0x80000004, past the largest
    // signed 32-bit offset, so the write is refused as a whole.
    NativeOsCalls().tell = [](int) -> i64 { return 0x7FFFFFF0; };
    EXPECT_EQ(NativeWrite(slot, "0123456789abcdef0123", 20), 0);
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO);
    ClearError();
    EXPECT_EQ(NativeSeek(slot, -1), 0);
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO);
}

TEST_F(NativeTest, PathMapperTurnsCorePathsIntoHostPaths) {
    WriteFile("mapped.dat", "via mapper");
    // Static, so that the mapper below can use it without a capture.
    static std::string root;
    root = dir_.string();
    NativeSetPathMapper([](const char* path, char* out, u32 size) {
        if (std::string(path).rfind("Q:\\", 0) != 0)
            return false;
        // Skips the three characters of the drive prefix and puts the host directory in their
        // place.
        std::snprintf(out, size, "%s/%s", root.c_str(), path + 3);
        return true;
    });
    // The mapper accepts only paths that begin with "Q:\", so the label must have been cut before
    // it is called.
    NativeFileHandle slot = NativeFileHandleCreate("DISC:Q:\\mapped.dat");
    EXPECT_EQ(ReadAt(slot, 4, 6), "mapper");
    NativeFileHandle unmapped = NativeFileHandleCreate("Z:\\nothing");
    // The mapper answers false for this drive, so there is no host path to open.
    EXPECT_EQ(NativeOpen(unmapped, NATIVE_MODE_READ), 0);
    EXPECT_EQ(LastErrorCode(), 0u);  // treated as missing
}

// ---- libraries, time ------------------------------------------------------------------

TEST_F(NativeTest, ConfiguredLibraryMissingLeavesTheLastError) {
    // A stale value, so that the code found below must have been set by the failed load.
    NativeSetLastError(5);
    EXPECT_EQ(NativeLoadConfiguredLibrary("component.none"), nullptr);
    EXPECT_EQ(NativeGetLastError(), NATIVE_ERR_NOT_CONFIGURED);
    EXPECT_NE(NativeProcError(), nullptr);
    NativeSetLastError(0);
    // With no last error there is no text either, and the answer is null.
    EXPECT_EQ(NativeProcError(), nullptr);
    EXPECT_EQ(NativeLoadLibraryFile(Path("no_such_library").c_str()), nullptr);
    EXPECT_NE(NativeGetLastError(), 0u);
    EXPECT_NE(NativeProcError(), nullptr);
}

TEST_F(NativeTest, TimeStampFormat) {
    NativeOsCalls().wallClock = [](int* ms) -> i64 {
        *ms = 7;
        return 741476948;
    };
    NativeOsCalls().localTime = [](i64, struct tm* out) {
        *out = tm{};
        // The fields follow struct tm: years count from 1900, months from 0 and weekdays from
        // Sunday, so 93, 5 and 3 stand for 1993, June and Wednesday.
        out->tm_year = 93;
        out->tm_mon = 5;
        out->tm_mday = 30;
        out->tm_hour = 21;
        out->tm_min = 49;
        out->tm_sec = 8;
        out->tm_wday = 3;
        return 0;
    };
    EXPECT_STREQ(NativeTimeStamp(), "Wed Jun 30 21:49:08.007 1993\n");
    // Exactly enough for the 25 characters, newline included, and the terminator.
    char text[26];
    NativeFormatAscTime(0, text);
    EXPECT_STREQ(text, "Wed Jun 30 21:49:08 1993\n");
}

TEST_F(NativeTest, SleepWaitsInSlicesAndStopsOnAnError) {
    // The clock and the sleep are both replaced, so that the wait moves the fake clock and the
    // test takes no real time.
    NativeOsCalls().monotonicCs = errtest::FakeClock;
    NativeOsCalls().sleepMs = errtest::FakeSleep;
    u64 start = errtest::g_fakeClock;
    EXPECT_EQ(NativeSleep(100), 0);
    EXPECT_EQ(errtest::g_fakeClock, start + 100);
    SetError(2);
    // An error is already pending, so nothing is waited for and the whole 100 comes back as a
    // negative number.
    EXPECT_EQ(NativeSleep(100), -100);
    // The clock is cut to 32 bits; the 64-bit source does not wrap.
    errtest::g_fakeClock = 0x1'0000'0005ULL;
    // Only the low 32 bits remain: 0x100000005 is cut to 5.
    EXPECT_EQ(NativeClock(), 5u);
    EXPECT_EQ(NativeClock64(), 0x1'0000'0005ULL);
}

}  // namespace

namespace {

// A finished temporary file replaces the old one whole, on both systems.
TEST_F(NativeTest, RenameReplacesAnExistingTarget) {
    std::string from = WriteFile("new.tmp", "new text");
    std::string to = WriteFile("old.dat", "old");
    // The target already exists with other contents, and the rename has to replace it.
    ASSERT_EQ(NativeRenameFile(from.c_str(), to.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(from));
    NativeFileHandle slot = NativeFileHandleCreate(to.c_str());
    EXPECT_EQ(ReadAt(slot, 0, 8), "new text");
    NativeFileHandleDestroy(slot);
    // With no source file the rename answers 0.
    EXPECT_EQ(NativeRenameFile(Path("missing").c_str(), to.c_str()), 0);
}

}  // namespace
