/*
 * Tells whether path exists by creating it exclusively; a file made that way is removed again, and
 * other errors answer 0.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/logic/screens.h"

int CheckFileAccess(const char* path, int mustExist) {
    if (!path)
        return 0;
    int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno == EEXIST ? (mustExist ? 1 : 0) : 0;
    ::close(fd);
    ::unlink(path);
    return mustExist ? 0 : 1;
}
