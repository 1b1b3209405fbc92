// Temporary directories for tests. CTest runs many test processes at once
// (the shards of every test program), so a directory name must be unique to
// the process as well as to the test: a fixed name lets one process delete a
// fixture another is reading.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <process.h>
#define KV_TEST_PID() _getpid()
#else
#include <unistd.h>
#define KV_TEST_PID() getpid()
#endif

namespace kvtest {

// A part of a name no other test process uses: the process id, a number
// drawn once per process and a counter. The process id alone is not enough:
// Wine hands the same Windows process ids out again in every prefix, so two
// test programs running at once in two prefixes would share names.
inline std::string UniqueNamePart() {
    static std::atomic<unsigned> counter{0};
    static const unsigned nonce = std::random_device{}();
    char drawn[9];
    std::snprintf(drawn, sizeof drawn, "%08x", nonce);
    return std::to_string(KV_TEST_PID()) + "_" + drawn + "_" + std::to_string(++counter);
}

// A fresh, empty directory under base, named from the prefix and a unique
// part. A name that is taken is never cleared (it may be another process's
// fixture): the next name is tried.
inline std::filesystem::path UniqueTempDirIn(const std::filesystem::path& base,
                                             const std::string& prefix) {
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path dir = base / (prefix + "_" + UniqueNamePart());
        if (std::filesystem::create_directory(dir, ec))
            return dir;
    }
    throw std::runtime_error("cannot make a temporary directory under " + base.string());
}

// A fresh, empty directory under the system's temporary directory.
inline std::filesystem::path UniqueTempDir(const std::string& prefix) {
    return UniqueTempDirIn(std::filesystem::temp_directory_path(), prefix);
}

}  // namespace kvtest
