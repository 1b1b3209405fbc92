#include "tools/volbuild/tests/test_helpers.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace volbuild::testing {

Bytes ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        ADD_FAILURE() << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string TempDir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path p = fs::temp_directory_path() / ("kvvolbuild_test_" + name);
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p);
    return p.string();
}

}  // namespace volbuild::testing
