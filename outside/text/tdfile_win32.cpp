/*
 * Measures a file with 64-bit seeks, leaving its position at the end, and cuts it through its
 * descriptor.
 */
#include <io.h>

#include "outside/text/tdfile.h"

long long tdFileLength(std::FILE* file) {
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return -1;
    return _ftelli64(file);
}

int tdCutFile(std::FILE* file, long long length) {
    int fd = _fileno(file);
    return fd >= 0 && _chsize_s(fd, length) == 0 ? 1 : 0;
}
