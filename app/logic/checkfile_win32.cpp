/*
 * Probes whether path exists by creating it exclusively; the descriptor is closed before removal
 * because Windows does not delete open files.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "app/logic/screens.h"

int CheckFileAccess(const char* path, int mustExist) {
    if (!path)
        return 0;
    int fd = ::_open(path, _O_BINARY | _O_RDWR | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return errno == EEXIST ? (mustExist ? 1 : 0) : 0;
    ::_close(fd);
    std::remove(path);
    return mustExist ? 0 : 1;
}
