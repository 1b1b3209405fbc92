// Native services, the POSIX side of the OS table: descriptor files with the
// core's open modes translated, dlopen with an emulated "last system error",
// an emulated process error mode, a monotonic clock, and the language
// library's strings compiled in.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/native.h"

namespace {

// Emulated Windows codes for library failures (their texts come from dlerror).
constexpr u32 kModuleNotFound = 126;
// Both codes make PosixSystemMessage answer with the loader's own text instead of strerror's.
constexpr u32 kProcNotFound = 127;

// Set by loader failures and by PosixSetLastError; the file calls report through their error
// argument instead.
u32 gLastError = 0;
char gLoaderText[512] = {};
u32 gErrorMode = 0;

// The core's open modes are the Windows run-time library's numbers.
int TranslateMode(int mode) {
    // The flags are rebuilt bit by bit because POSIX systems number them differently. The low two
    // bits hold the access mode: 1 and 2 are matched by name, while 0 and the combination 3 fall
    // to read-only.
    int flags = 0;
    switch (mode & 3) {
        case NATIVE_O_WRONLY:
            flags = O_WRONLY;
            break;
        case NATIVE_O_RDWR:
            flags = O_RDWR;
            break;
        default:
            flags = O_RDONLY;
            break;
    }
    if (mode & NATIVE_O_APPEND)
        flags |= O_APPEND;
    if (mode & NATIVE_O_CREAT)
        flags |= O_CREAT;
    if (mode & NATIVE_O_TRUNC)
        flags |= O_TRUNC;
    if (mode & NATIVE_O_EXCL)
        flags |= O_EXCL;
    // Close-on-exec keeps the descriptor from leaking into a program started with exec.
    return flags | O_CLOEXEC;
}

int KindOf(int error) {
    return (error == ENOENT || error == ENOTDIR) ? NATIVE_OS_NOT_FOUND : NATIVE_OS_FAILED;
}

// A signal can interrupt open before it finishes, so EINTR means try again, not failure. The
// permission 0600 counts only when the call creates the file. The error argument is written on
// failure alone.
int PosixOpen(const char* path, int mode, int* error) {
    int fd;
    do
        fd = ::open(path, TranslateMode(mode), 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        *error = KindOf(errno);
    return fd;
}

// Answers a short count as it comes and 0 at the end of the file; only a signal that arrives
// before any byte was moved leads to another try.
i32 PosixRead(int fd, void* buffer, u32 size, int* error) {
    ssize_t n;
    do
        n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        *error = NATIVE_OS_FAILED;
    return static_cast<i32>(n);
}

// A short write is not continued here: the caller compares the answer with size.
i32 PosixWrite(int fd, const void* data, u32 size, int* error) {
    ssize_t n;
    do
        n = ::write(fd, data, size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        *error = NATIVE_OS_FAILED;
    return static_cast<i32>(n);
}

i64 PosixSeek(int fd, i64 offset) {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
}
// Moving by 0 from the current place changes nothing and answers the offset.
i64 PosixTell(int fd) {
    return ::lseek(fd, 0, SEEK_CUR);
}
int PosixClose(int fd) {
    return ::close(fd);
}

int PosixFdSize(int fd, i64* size) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    *size = st.st_size;
    return 0;
}

int PosixPathStat(const char* path, i64* size, i64* mtime, int* error) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        *error = KindOf(errno);
        return -1;
    }
    *size = st.st_size;
    *mtime = st.st_mtime;
    return 0;
}

int PosixRemove(const char* path) {
    return ::unlink(path);
}
// rename(2) replaces the target atomically.
int PosixRename(const char* from, const char* to) {
    return std::rename(from, to);
}

// dlerror hands its message out once and may reuse the buffer, so it is called a single time and
// the text copied. PosixSystemMessage finds it later through the code kept beside it.
void KeepLoaderText(u32 code) {
    const char* text = ::dlerror();
    std::snprintf(gLoaderText, sizeof gLoaderText, "%s", text != nullptr ? text : "");
    gLastError = code;
}

// RTLD_NOW resolves the functions at load time, so a missing one fails here and not at its first
// call. RTLD_LOCAL keeps the module's symbols from serving modules loaded later.
void* PosixLoadLibrary(const char* name) {
    void* module = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        KeepLoaderText(kModuleNotFound);
    return module;
}

// The first dlerror call discards any older message, so that the text kept after a failed lookup
// belongs to this one. A symbol whose address is null counts as not found.
void* PosixGetProc(void* module, const char* name) {
    ::dlerror();
    void* address = ::dlsym(module, name);
    if (address == nullptr)
        KeepLoaderText(kProcNotFound);
    return address;
}

// dlclose answers 0 on success; the table's convention is 1 for success, as with FreeLibrary.
int PosixFreeLibrary(void* module) {
    return ::dlclose(module) == 0 ? 1 : 0;
}
u32 PosixGetLastError() {
    return gLastError;
}
void PosixSetLastError(u32 error) {
    gLastError = error;
}

int PosixSystemMessage(u32 error, char* buffer, u32 size) {
    if ((error == kModuleNotFound || error == kProcNotFound) && gLoaderText[0] != '\0')
        return std::snprintf(buffer, size, "%s", gLoaderText);
    return std::snprintf(buffer, size, "%s", std::strerror(static_cast<int>(error)));
}

// The compiled-in strings, sorted by id: a binary search.
int PosixLoadString(void*, u32 id, char* buffer, u32 size) {
    // Finds the first entry whose id is not below the wanted one. With ids 10, 20, 30, 40 and 30
    // wanted, the bounds go 0..4, 0..2, 2..2, and entry 2 is then checked for equality.
    u32 low = 0, high = NativeStringTableSize;
    while (low < high) {
        u32 middle = low + (high - low) / 2;
        if (NativeStringTable[middle].id < id)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == NativeStringTableSize || NativeStringTable[low].id != id)
        return 0;
    int length = std::snprintf(buffer, size, "%s", NativeStringTable[low].text);
    if (length < 0)
        return 0;
    // snprintf answers the full length even when it cut the text. A 12-character string in an
    // 8-byte buffer therefore reports 7, the characters really stored.
    return static_cast<u32>(length) < size ? length : static_cast<int>(size - 1);
}

u64 PosixMonotonicCs() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds give 100 each and 10,000,000 ns make one: 12 s and 345,678,901 ns become 1234.
    return static_cast<u64>(now.tv_sec) * 100 + static_cast<u64>(now.tv_nsec) / 10000000;
}

i64 PosixWallClock(int* milliseconds) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (milliseconds != nullptr)
        *milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return now.tv_sec;
}

int PosixLocalTime(i64 seconds, struct tm* out) {
    time_t when = static_cast<time_t>(seconds);
    return ::localtime_r(&when, out) != nullptr ? 0 : -1;
}

void PosixSleepMs(u32 milliseconds) {
    // 2500 ms splits into 2 s and 500,000,000 ns; nanosleep refuses a nanosecond part of a full
    // second or more.
    struct timespec span = {static_cast<time_t>(milliseconds / 1000),
                            static_cast<long>(milliseconds % 1000) * 1000000L};
    // The remaining time is written back into span, so a sleep broken by a signal goes on with the
    // rest instead of starting over.
    while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

// The mode is only remembered, so that a caller can save the old value and put it back as it would
// on Windows.
u32 PosixSetErrorMode(u32 mode) {
    u32 previous = gErrorMode;
    gErrorMode = mode;
    return previous;
}

int PosixServerRoot(char* buffer, u32 size) {
    const char* root = std::getenv("LORVANEX_SERVER_ROOT");
    // An empty variable counts as unset; the buffer is then left untouched.
    if (root == nullptr || root[0] == '\0')
        return 0;
    std::snprintf(buffer, size, "%s", root);
    return 1;
}

}  // namespace

const NativeOs& NativeOsPlatform() {
    // The entries match the members of NativeOs by position, so a new service must take the same
    // place here as in the structure.
    static const NativeOs os = {
        PosixOpen,        PosixRead,         PosixWrite,        PosixSeek,
        PosixTell,        PosixClose,        PosixFdSize,       PosixPathStat,
        PosixRemove,      PosixRename,       PosixLoadLibrary,  PosixGetProc,
        PosixFreeLibrary, PosixGetLastError, PosixSetLastError, PosixSystemMessage,
        PosixLoadString,  PosixMonotonicCs,  PosixWallClock,    PosixLocalTime,
        PosixSleepMs,     PosixSetErrorMode, PosixServerRoot,
    };
    return os;
}
