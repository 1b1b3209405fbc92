// Shared pieces of the error, native-service and start-up tests: a fixture
// that puts every piece of process-wide state back to its load state, makes
// fatal ends observable (the reaper and the process exit throw), and offers
// a scratch directory and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/remote/ipcconf.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/startup.h"

namespace errtest {

// Thrown by the test reaper and by the test process exit.
struct ReaperCalled {};
struct ProcessExit {
    int status;
};

inline int g_reaperCalls = 0;
inline int ThrowingReaper() {
    ++g_reaperCalls;
    throw ReaperCalled{};
}
inline void ThrowingExit(int status) { throw ProcessExit{status}; }

// A clock the tests move by hand (hundredths of a second).
inline u64 g_fakeClock = 1000;
inline u64 FakeClock() { return g_fakeClock; }
// A sleep that moves the fake clock instead of waiting.
inline void FakeSleep(u32 milliseconds) { g_fakeClock += (milliseconds + 9) / 10; }

inline void ResetAll() {
    IPC_ResetForTests();
    NativeResetForTests();
    StartupResetForTests();
    ErrorResetForTests();
    mmResetForTests();
    g_reaperCalls = 0;
    g_fakeClock = 1000;
    ErrorSetProcessExitForTests(ThrowingExit);
}

// Loads the language library on Windows (the POSIX build has the texts
// compiled in).
inline void StartWithTexts() {
#if defined(_WIN32)
    InitCoreDLL(NativeLoadLibraryFile("KVR_ENU.DLL"));
#endif
}

class RuntimeTest : public testing::Test {
protected:
    void SetUp() override {
        ResetAll();
        StartWithTexts();
        dir_ = std::filesystem::temp_directory_path() /
               ("kv_errors_" + std::to_string(++counter_) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        ResetAll();
        ErrorSetProcessExitForTests(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A path in the scratch directory.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Writes a file of the given text.
    std::string WriteFile(const std::string& name, const std::string& text) const {
        std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
    static inline int counter_ = 0;
};

}  // namespace errtest
