/*
 * Reads a file back whole for a test and hands out scratch directories, each noted in a
 * process-wide list whose destructor deletes them from the disk.
 */
#include "tools/volbuild/tests/test_helpers.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/testsupport/tempdir.h"

namespace volbuild::testing {

Bytes ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // ADD_FAILURE marks the test failed without leaving the function, so an unreadable file gives
    // empty bytes.
    if (!f)
        ADD_FAILURE() << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

namespace {

// The directories this process made, removed when it ends.
struct MadeDirectories {
    std::vector<std::filesystem::path> paths;
    ~MadeDirectories() {
        // With an error_code, a failed removal does not throw from the destructor.
        std::error_code ignored;
        for (const std::filesystem::path& p : paths)
            std::filesystem::remove_all(p, ignored);
    }
};
MadeDirectories gMade;

}  // namespace

std::string TempDir(const std::string& name) {
    std::filesystem::path p = kvtest::UniqueTempDir("kvvolbuild_test_" + name);
    gMade.paths.push_back(p);
    return p.string();
}

}  // namespace volbuild::testing
