// The volume table's system side on Windows: the drives and searches of
// KERNEL32.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/runtime/native.h"
#include "core/runtime/volumes_os.h"

namespace {

// Answers the volume table's calls with the matching KERNEL32 functions, using the system's own
// drive letters. A search starts in WinFindFirst, continues in WinFindNext and ends in
// WinFindClose, with a heap object carrying the handle between them. The drive map functions at
// the end do nothing or answer 0, and host paths are copied unchanged.
u32 WinLogicalDrives() {
    return static_cast<u32>(GetLogicalDrives());
}

int WinCurrentDrive() {
    char dir[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    // A result of sizeof dir or more is the size needed, with no usable path in dir. A network
    // path such as "\\server\share" has no ':' in second place and gives -1.
    if (n == 0 || n >= sizeof dir || dir[1] != ':') {
        return -1;
    }
    char c = dir[0];
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

int WinDriveType(const char* root) {
    return static_cast<int>(GetDriveTypeA(root));
}

int WinVolumeInfo(const char* root, char* label, u32 size) {
    char name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationA(root, name, sizeof name, nullptr, nullptr, nullptr, nullptr, 0)) {
        return 0;
    }
    // A size of 0 skips the copy, so label is not touched.
    if (size) {
        std::snprintf(label, size, "%s", name);
    }
    return 1;
}

// The product is widened to 64 bits before multiplying: 8 sectors of 512 bytes times 2,000,000
// free clusters is 8,192,000,000, more than 32 bits hold.
int WinFreeSpace(const char* root, u64* bytes) {
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &totalClusters)) {
        return 0;
    }
    *bytes = static_cast<u64>(sectorsPerCluster) * bytesPerSector * freeClusters;
    return 1;
}

// Wrapping the handle lets null mean "no search", since INVALID_HANDLE_VALUE is not null.
struct Search {
    HANDLE handle;
};

bool Skip(const WIN32_FIND_DATAA& data) {
    return std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0;
}

void Take(const WIN32_FIND_DATAA& data, VolumeOsFound* found) {
    std::snprintf(found->name, sizeof found->name, "%s", data.cFileName);
    found->isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int WinFindNext(void* search, VolumeOsFound* found) {
    if (!search) {
        return 0;
    }
    WIN32_FIND_DATAA data;
    // Steps over the dot entries. A 0 leaves the search open, and the caller still has to close
    // it.
    while (FindNextFileA(static_cast<Search*>(search)->handle, &data)) {
        if (!Skip(data)) {
            Take(data, found);
            return 1;
        }
    }
    return 0;
}

void WinFindClose(void* search) {
    if (search) {
        FindClose(static_cast<Search*>(search)->handle);
        delete static_cast<Search*>(search);
    }
}

void* WinFindFirst(const char* dir, const char* pattern, VolumeOsFound* found) {
    char path[MAX_PATH];
    // No separator is put between the two, so dir must bring its own: "C:\" and "*.txt" give
    // "C:\*.txt". A path that does not fit is refused, not searched in shortened form.
    int n = std::snprintf(path, sizeof path, "%s%s", dir ? dir : "", pattern ? pattern : "*");
    if (n < 0 || n >= static_cast<int>(sizeof path)) {
        return nullptr;
    }
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(path, &data);
    if (h == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    auto* s = new Search{h};
    // FindFirstFileA already delivers an entry along with the handle, so it must be used here or
    // it would be lost.
    if (!Skip(data)) {
        Take(data, found);
        return s;
    }
    if (WinFindNext(s, found)) {
        return s;
    }
    // Only dot entries were found. The handle is closed here because the caller gets null and has
    // nothing to close.
    WinFindClose(s);
    return nullptr;
}

u32 WinClock() {
    return NativeClock();
}

// Positional, in the field order of VolumeOs.
const VolumeOs kPlatform = {WinLogicalDrives, WinCurrentDrive, WinDriveType,
                            WinVolumeInfo,    WinFreeSpace,    WinFindFirst,
                            WinFindNext,      WinFindClose,    WinClock};
VolumeOs gLive = kPlatform;

}  // namespace

VolumeOs& VolumeOsCalls() {
    return gLive;
}
const VolumeOs& VolumeOsPlatform() {
    return kPlatform;
}
void VolumeOsResetForTests() {
    gLive = kPlatform;
}
void VolumeOsDriveMapResetForTests() {}

// The 0 tells the caller that no mapping was made.
int VolumeOsMapDrive(char, const char*, int, const char*) {
    return 0;
}
int VolumeOsLoadDriveMap(const char*) {
    return 0;
}
int VolumeOsSetCurrentDrive(char) {
    return 0;
}

int VolumeOsHostPath(const char* nativePath, char* out, u32 size) {
    size_t n = nativePath ? std::strlen(nativePath) : 0;
    // Counts the terminator, and a null path is copied as an empty string, so even that needs a
    // size of 1.
    if (n + 1 > size) {
        return 0;
    }
    std::memcpy(out, nativePath ? nativePath : "", n + 1);
    return 1;
}

void VolumeOsInstallPathMapping() {}
