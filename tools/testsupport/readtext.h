// Reading a file that a test checks. A file that is missing or empty fails
// the test: read as an empty text it would pass every check that something
// is not in it, and every loop over what it holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kvtest {

// The file's bytes; a failure of the test (and "") when it cannot be
// opened or holds nothing.
inline std::string ReadTextOrFail(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << path.string() << " could not be read";
        return "";
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().empty())
        ADD_FAILURE() << path.string() << " is empty";
    return text.str();
}

}  // namespace kvtest
