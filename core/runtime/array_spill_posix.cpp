// Spill files of arrays, POSIX side: where temporary files go.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/array_internal.h"

// Supplies the spill code with a temporary directory that ends in a slash and with the number of
// this process.
u32 ArraySpillTempDir(char* buffer, u32 size) {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    size_t len = std::strlen(dir);
    const char* sep = (len > 0 && dir[len - 1] == '/') ? "" : "/";
    int n = std::snprintf(buffer, size, "%s%s", dir, sep);
    // snprintf answers the untruncated length, so n equal to size already means a cut path.
    if (n <= 0 || static_cast<u32>(n) >= size)
        return 0;
    return static_cast<u32>(n);
}

u32 ArraySpillProcessId() {
    return static_cast<u32>(getpid());
}
