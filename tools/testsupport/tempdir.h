// Temporary directories for tests. CTest runs many test processes at once
// (the shards of every test program), so a directory name must be unique to
// the process as well as to the test: a fixed name lets one process delete a
// fixture another is reading.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>
#define KV_TEST_PID() _getpid()
#else
#include <unistd.h>
#define KV_TEST_PID() getpid()
#endif

namespace kvtest {

// A fresh, empty directory under the system's temporary directory, named
// from the prefix, this process and a counter.
inline std::filesystem::path UniqueTempDir(const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (prefix + "_" + std::to_string(KV_TEST_PID()) + "_" + std::to_string(++counter));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace kvtest
