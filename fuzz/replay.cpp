// The driver of fuzz targets outside libFuzzer: one program per target
// source, told which of the source's targets to run.
//   fuzz_replay_<source> --target=<name> <file or corpus directory>...
// Feeds the target every file named on the command line, and every file of
// every directory named (a corpus). Paths that do not exist are passed over
// (a target may have no kept reproducers yet). Prints how many inputs ran.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string option = "--target=";
    if (argc < 2 || std::string(argv[1]).rfind(option, 0) != 0) {
        std::fprintf(stderr, "usage: %s --target=<name> <file or directory>...\n", argv[0]);
        return 2;
    }
    kvfuzz::ReplayTargetName() = std::string(argv[1]).substr(option.size());
    unsigned inputs = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                RunFile(file);
                ++inputs;
            }
        } else if (std::filesystem::is_regular_file(path, error)) {
            RunFile(path);
            ++inputs;
        }
    }
    std::printf("%u inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;  // a target without seeds tests nothing
}
