#include "outside/text/tdfile.h"

namespace {

std::FILE* StandardOpen(const char* name, const char* mode) {
    std::FILE* file = std::fopen(name, mode);
    // Unbuffered: each page goes out in one write, and a page that fails
    // leaves nothing buffered that a later flush could still put out.
    if (file)
        std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

std::size_t StandardWrite(const void* data, std::size_t size, std::FILE* file) {
    const std::size_t written = std::fwrite(data, 1, size, file);
    if (written != size)
        std::clearerr(file);
    return written;
}

tdFileCalls calls_in_use = tdStandardFileCalls();

}  // namespace

tdFileCalls tdStandardFileCalls() {
    return {StandardOpen, StandardWrite, std::fflush, tdFileLength, tdCutFile, std::fclose};
}

const tdFileCalls& tdGetFileCalls() {
    return calls_in_use;
}

tdFileCalls tdSetFileCalls(const tdFileCalls& calls) {
    const tdFileCalls before = calls_in_use;
    calls_in_use = calls;
    return before;
}
