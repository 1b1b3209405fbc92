// Native services, the Win32 side of the OS table: the run-time library's
// descriptor files, LoadLibraryA and friends, LoadStringA on the text
// module, the tick count, SetErrorMode and the registry; and the library's
// load notification.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/runtime/native.h"

namespace {

// The core's modes are the run-time library's own numbers; only the known
// bits pass.
constexpr int kModeBits = NATIVE_O_WRONLY | NATIVE_O_RDWR | NATIVE_O_APPEND | NATIVE_O_CREAT |
                          NATIVE_O_TRUNC | NATIVE_O_EXCL;

// The run-time library reports a missing directory in the path as ENOENT too, so one code is
// enough.
int KindOf(int error) {
    return error == ENOENT ? NATIVE_OS_NOT_FOUND : NATIVE_OS_FAILED;
}

int WinOpen(const char* path, int mode, int* error) {
    // Cleared first so that a code left by an earlier call cannot be taken for this one's.
    errno = 0;
    // Binary mode stops the CR LF translation, which would make byte counts and offsets differ
    // from the file's. _O_NOINHERIT keeps the descriptor out of child processes. The permission
    // bits matter only when a file is created.
    int fd = _open(path, (mode & kModeBits) | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        *error = KindOf(errno);
    return fd;
}

i32 WinRead(int fd, void* buffer, u32 size, int* error) {
    int n = _read(fd, buffer, size);
    if (n < 0)
        *error = NATIVE_OS_FAILED;
    return n;
}

i32 WinWrite(int fd, const void* data, u32 size, int* error) {
    int n = _write(fd, data, size);
    if (n < 0)
        *error = NATIVE_OS_FAILED;
    return n;
}

// The 64-bit calls are needed here and in WinTell: long has 32 bits on Windows, so plain _lseek
// ends at 2 GB.
i64 WinSeek(int fd, i64 offset) {
    return _lseeki64(fd, offset, SEEK_SET);
}
i64 WinTell(int fd) {
    return _telli64(fd);
}
int WinClose(int fd) {
    return _close(fd);
}

int WinFdSize(int fd, i64* size) {
    struct _stati64 st;
    if (_fstati64(fd, &st) != 0)
        return -1;
    *size = st.st_size;
    return 0;
}

// The outputs are written only on success and the error kind only on failure.
int WinPathStat(const char* path, i64* size, i64* mtime, int* error) {
    struct _stati64 st;
    errno = 0;
    if (_stati64(path, &st) != 0) {
        *error = KindOf(errno);
        return -1;
    }
    *size = st.st_size;
    *mtime = st.st_mtime;
    return 0;
}

int WinRemove(const char* path) {
    return std::remove(path);
}
// MoveFileEx replaces an existing target, which plain rename does not do here.
int WinRename(const char* from, const char* to) {
    // MoveFileExA answers nonzero on success, turned here into rename's 0 and -1. Without the copy
    // flag, a file cannot be moved to another volume.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

// On failure the system keeps the reason for the calling thread; WinGetLastError must read it
// before another system call replaces it.
void* WinLoadLibrary(const char* name) {
    return reinterpret_cast<void*>(LoadLibraryA(name));
}

void* WinGetProc(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

int WinFreeLibrary(void* module) {
    return FreeLibrary(static_cast<HMODULE>(module)) ? 1 : 0;
}
u32 WinGetLastError() {
    return GetLastError();
}
void WinSetLastError(u32 error) {
    SetLastError(error);
}

int WinSystemMessage(u32 error, char* buffer, u32 size) {
    // Some system texts hold inserts such as %1. No arguments are passed, so the flag leaves the
    // inserts as they stand.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, LANG_USER_DEFAULT, buffer, size, nullptr);
    // System texts end in CR LF. "Access is denied." arrives as 19 characters and leaves as 17.
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
        --length;
    // Ends the text at its trimmed length. A failed lookup has length 0 and so gives an empty
    // string.
    if (size > 0)
        buffer[length < size ? length : size - 1] = '\0';
    return static_cast<int>(length);
}

int WinLoadString(void* module, u32 id, char* buffer, u32 size) {
    // String resource ids have 16 bits. A null module would make the system search the program's
    // own executable instead of a text module.
    if (module == nullptr || id > 0xFFFF)
        return 0;
    return LoadStringA(static_cast<HINSTANCE>(module), id, buffer, static_cast<int>(size));
}

u64 WinMonotonicCs() {
    // Milliseconds since the system started, so 12345 becomes 1234. The 64-bit counter does not
    // wrap after 49.7 days as the 32-bit one does.
    return GetTickCount64() / 10;
}

// 100-nanosecond intervals from 1601 to 1970.
constexpr u64 kEpochShift = 116444736000000000ULL;

i64 WinWallClock(int* milliseconds) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The time comes as two 32-bit halves, joined here into one count of 100-nanosecond steps.
    u64 ticks = (static_cast<u64>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 10,000 steps make a millisecond: 15,000,000 steps past the shift are 1500 ms, answered as 1
    // second and 500 milliseconds.
    u64 ms = (ticks - kEpochShift) / 10000;
    if (milliseconds != nullptr)
        *milliseconds = static_cast<int>(ms % 1000);
    return static_cast<i64>(ms / 1000);
}

int WinLocalTime(i64 seconds, struct tm* out) {
    // The inverse of WinWallClock's conversion. Unsigned wrap-around keeps times before 1970
    // right: -1 second gives the shift less 10,000,000.
    u64 ticks = static_cast<u64>(seconds) * 10000000ULL + kEpochShift;
    FILETIME utc = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    FILETIME local;
    SYSTEMTIME parts;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts))
        return -1;
    *out = tm{};
    // struct tm counts years from 1900 and months from 0, so January 2024 is stored as 124 and 0.
    // tm_yday and tm_isdst are not filled and keep the 0 from the clearing.
    out->tm_year = parts.wYear - 1900;
    out->tm_mon = parts.wMonth - 1;
    out->tm_mday = parts.wDay;
    out->tm_hour = parts.wHour;
    out->tm_min = parts.wMinute;
    out->tm_sec = parts.wSecond;
    out->tm_wday = parts.wDayOfWeek;
    return 0;
}

void WinSleepMs(u32 milliseconds) {
    Sleep(milliseconds);
}

// The mode holds for the whole process; the old one is answered so that the caller can restore it.
u32 WinSetErrorMode(u32 mode) {
    return SetErrorMode(mode);
}

int WinServerRoot(char* buffer, u32 size) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "SYSTEM\\CurrentControlSet\\Services\\RUZuvev\\Parameters", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    // On entry the bytes offered, on return the bytes stored. One byte is held back because a
    // registry string may be stored without its NUL. A value that does not fit makes the query
    // fail, and the answer is 0.
    DWORD length = size > 0 ? size - 1 : 0;
    LONG result =
        RegQueryValueExA(key, "vxroot", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length);
    // Closed before the result is judged, so that both ways out release the key.
    RegCloseKey(key);
    // Only text is accepted. Variables inside a REG_EXPAND_SZ value are not expanded; the caller
    // gets them as stored.
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || length == 0)
        return 0;
    buffer[length < size ? length : size - 1] = '\0';
    return 1;
}

}  // namespace

const NativeOs& NativeOsPlatform() {
    // Filled by position, in the same order as the POSIX table.
    static const NativeOs os = {
        WinOpen,          WinRead,         WinWrite,       WinSeek,         WinTell,
        WinClose,         WinFdSize,       WinPathStat,    WinRemove,       WinRename,
        WinLoadLibrary,   WinGetProc,      WinFreeLibrary, WinGetLastError, WinSetLastError,
        WinSystemMessage, WinLoadString,   WinMonotonicCs, WinWallClock,    WinLocalTime,
        WinSleepMs,       WinSetErrorMode, WinServerRoot,
    };
    return os;
}

// The library's load and unload notifications need no work.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    // FALSE at process attach would make the load fail.
    return TRUE;
}
