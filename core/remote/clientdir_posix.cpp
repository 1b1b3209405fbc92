// The core library's directory on POSIX: the file dladdr names for one of
// its functions.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "core/remote/clientdir.h"

bool KRSLibraryDirectory(char* out, u32 size) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&KRSLibraryDirectory), &info) == 0 ||
        info.dli_fname == nullptr)
        return false;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr)
        return false;
    size_t n = static_cast<size_t>(slash - info.dli_fname) + 1;
    if (n >= size)
        return false;
    std::memcpy(out, info.dli_fname, n);
    out[n] = '\0';
    return true;
}
