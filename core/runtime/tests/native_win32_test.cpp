// The Win32 side of the native services: texts from the language library,
// library loading, the tick count, the process error mode.
#include <windows.h>

#include <string>

#include "core/runtime/tests/errors_test_support.h"

namespace {

using errtest::RuntimeTest;

// Runs the native services against the real Windows API and compares their results with those of
// the system's own calls. Texts depend on the loaded language module, library errors on the
// last-error value, and the mode functions on state shared by the process, so that test puts back
// what it found.
class NativeWin32Test : public RuntimeTest {};

TEST_F(NativeWin32Test, TextsComeFromTheLanguageLibrary) {
    ASSERT_NE(CoreTextModule(), nullptr) << "KVR_ENU.DLL beside the tests";
    char out[ERROR_LOOKUP_SIZE];
    LookupError(0x0115, out);
    EXPECT_STREQ(out, "Error 0115: Too many files are open.");
    LookupError(0x7777, out);
    EXPECT_STREQ(out, "Error 7777: Unknown error code");
    // Without a text module there are no texts.
    StartupResetForTests();
    // The code that had a text above now falls back to the unknown text, keeping its four hex
    // digits.
    LookupError(0x0115, out);
    EXPECT_STREQ(out, "Error 0115: Unknown error code");
}

TEST_F(NativeWin32Test, LibrariesLoadAndReportErrors) {
    NativeModule kernel = NativeLoadLibraryFile("kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(NativeGetProcAddr(kernel, "GetTickCount"), nullptr);
    EXPECT_EQ(NativeGetProcAddr(kernel, "NoSuchFunction"), nullptr);
    EXPECT_EQ(NativeLoadLibraryFile("no_such_library_file.dll"), nullptr);
    EXPECT_EQ(NativeGetLastError(), static_cast<u32>(ERROR_MOD_NOT_FOUND));
    const char* text = NativeProcError();
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::string(text).size(), 0u);
    NativeSetLastError(NATIVE_ERR_NOT_CONFIGURED);
    EXPECT_NE(NativeProcError(), nullptr);
}

TEST_F(NativeWin32Test, ClockFollowsTheTickCount) {
    // Ticks are milliseconds and the clock counts hundredths of a second, so ticks 1234 and 1239
    // both give 123; equality must therefore pass.
    u64 before = GetTickCount64() / 10;
    u64 clock = NativeClock64();
    u64 after = GetTickCount64() / 10;
    EXPECT_LE(before, clock);
    EXPECT_LE(clock, after);
}

TEST_F(NativeWin32Test, ErrorModeIsTheProcessMode) {
    // Starting from mode 0 fixes what Nativity returns as the previous mode. The real mode is put
    // back at the end.
    UINT original = SetErrorMode(0);
    EXPECT_EQ(Nativity(), 0);
    EXPECT_NE(GetErrorMode() & SEM_FAILCRITICALERRORS, 0u);
    EXPECT_EQ(Mortality(), static_cast<int>(SEM_FAILCRITICALERRORS));
    EXPECT_EQ(GetErrorMode() & SEM_FAILCRITICALERRORS, 0u);
    SetErrorMode(original);
}

TEST_F(NativeWin32Test, ServerRootFromTheRegistryIsAbsent) {
    EXPECT_EQ(GetServerRootDir(), nullptr);
}

}  // namespace
