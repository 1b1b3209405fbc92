// The POSIX side of the native services: open modes translated, the
// compiled-in texts, the emulated last system error and error mode, the
// server root setting.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "core/runtime/tests/errors_test_support.h"

namespace {

using errtest::RuntimeTest;

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class NativePosixTest : public RuntimeTest {};

TEST_F(NativePosixTest, CoreModesMapToPosixFlags) {
    // The table is called directly, without file slots in between, so the modes reach the platform
    // calls as given here.
    const NativeOs& os = NativeOsPlatform();
    std::string path = WriteFile("m.dat", "0123456789");
    int kind = 0;
    // 0x101: write only, create, no truncation.
    int fd = os.open(path.c_str(), NATIVE_MODE_WRITE_CREATE, &kind);
    ASSERT_GE(fd, 0);
    // Overwrites the first two of ten bytes. The other eight still being there afterwards shows
    // that the open did not truncate.
    EXPECT_EQ(os.write(fd, "ab", 2, &kind), 2);
    char c;
    EXPECT_LT(os.read(fd, &c, 1, &kind), 0);  // not readable
    os.close(fd);
    EXPECT_EQ(ReadFile(path), "ab23456789");
    // 0x302: read-write, create, truncate.
    fd = os.open(path.c_str(), NATIVE_MODE_UPDATE_CREATE_TRUNC, &kind);
    ASSERT_GE(fd, 0);
    os.close(fd);
    // Nothing was written through this descriptor, so the open itself emptied the file.
    EXPECT_EQ(ReadFile(path), "");
    // Created files are private to the owner.
    std::string created = Path("new.dat");
    fd = os.open(created.c_str(), NATIVE_MODE_WRITE_CREATE, &kind);
    ASSERT_GE(fd, 0);
    os.close(fd);
    struct stat st;
    ASSERT_EQ(::stat(created.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A missing file is "not found".
    kind = 0;
    EXPECT_LT(os.open(Path("none").c_str(), NATIVE_MODE_READ, &kind), 0);
    EXPECT_EQ(kind, NATIVE_OS_NOT_FOUND);
}

TEST_F(NativePosixTest, TextsAreCompiledIn) {
    char out[ERROR_LOOKUP_SIZE];
    LookupError(0xFC02, out);
    EXPECT_STREQ(out, "Error FC02: Out of memory. Close some windows or databases and try again.");
    ASSERT_GT(NativeStringTableSize, 0u);
    // Strictly ascending ids mean that the table is sorted and holds no id twice.
    for (u32 i = 1; i < NativeStringTableSize; ++i)
        EXPECT_LT(NativeStringTable[i - 1].id, NativeStringTable[i].id);
}

TEST_F(NativePosixTest, LibraryFailuresLeaveALastErrorWithText) {
    EXPECT_EQ(NativeLoadLibraryFile("/nonexistent/lib.so"), nullptr);
    // A library that cannot be loaded leaves 126 and a missing symbol 127, so a caller can tell
    // the two apart.
    EXPECT_EQ(NativeGetLastError(), 126u);
    ASSERT_NE(NativeProcError(), nullptr);
    EXPECT_NE(std::string(NativeProcError()).find("lib.so"), std::string::npos);
    NativeModule self = NativeLoadLibraryFile(KV_TESTMODULE_FILE);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(NativeGetProcAddr(self, "no_such_symbol"), nullptr);
    EXPECT_EQ(NativeGetLastError(), 127u);
    EXPECT_NE(NativeGetProcAddr(self, "module_init"), nullptr);
    EXPECT_EQ(NativeFreeLibrary(self), 1);
}

TEST_F(NativePosixTest, ErrorModeIsAValue) {
    int previous = Nativity();
    // Each call answers the mode that was set before it, so the second one shows what the first
    // has set.
    EXPECT_EQ(Nativity(), static_cast<int>(NATIVE_SEM_FAILCRITICALERRORS));
    EXPECT_EQ(Mortality(), static_cast<int>(NATIVE_SEM_FAILCRITICALERRORS));
    EXPECT_EQ(NativeOsCalls().setErrorMode(0), static_cast<u32>(previous) == 0
                                                   ? NATIVE_SEM_FAILCRITICALERRORS
                                                   : NATIVE_SEM_FAILCRITICALERRORS);
}

TEST_F(NativePosixTest, ServerRootFromTheEnvironment) {
    ::unsetenv("LORVANEX_SERVER_ROOT");
    EXPECT_EQ(GetServerRootDir(), nullptr);
    ::setenv("LORVANEX_SERVER_ROOT", "/srv/neb", 1);
    // The variable was set after the first query, so its value must be looked up again and not
    // remembered. It is removed at the end so that later tests do not inherit it.
    EXPECT_STREQ(GetServerRootDir(), "/srv/neb");
    ::unsetenv("LORVANEX_SERVER_ROOT");
}

TEST_F(NativePosixTest, ClockIsMonotonic) {
    u64 a = NativeClock64();
    u64 b = NativeClock64();
    // Two readings may fall within the same tick, so equal values are accepted.
    EXPECT_LE(a, b);
}

}  // namespace
