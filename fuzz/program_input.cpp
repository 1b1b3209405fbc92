// The program's own readers of outside text (the target by the program's
// name):
//   connection_file  the bytes as a connection file, every key it may carry
//                    looked up;
//   command_line     the bytes as the program's command line, split into
//                    its words.
#include <cstdlib>
#include <string>

#include "app/logic/cmdline.h"
#include "fuzz/fuzz.h"

namespace {

const char* const kConnectionKeys[] = {"name",     "version",  "server", "username",
                                       "password", "database", "search", "drives"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = kvfuzz::TargetName();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (target == "connection_file") {
        uiConnectionFile file(text);
        for (const char* key : kConnectionKeys)
            file.Value(key);
    } else if (target == "command_line") {
        CommandLineTokens(text.c_str());
    } else {
        std::abort();
    }
    return 0;
}
