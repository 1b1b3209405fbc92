/*
 * Measures an open file by seeking to its end, and cuts it through its descriptor, beneath the
 * stream's buffer.
 */
#include <sys/types.h>
#include <unistd.h>

#include "outside/text/tdfile.h"

long long tdFileLength(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    return static_cast<long long>(ftello(file));
}

int tdCutFile(std::FILE* file, long long length) {
    int fd = fileno(file);
    return fd >= 0 && ftruncate(fd, static_cast<off_t>(length)) == 0 ? 1 : 0;
}
