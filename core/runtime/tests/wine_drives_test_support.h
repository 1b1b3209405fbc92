// The CD-ROM drives E: and F: of the Windows suite's Wine prefix (made by
// scripts/wine-run.sh): each drive's medium is a host directory, named in
// KV_WINE_DRIVE_E / KV_WINE_DRIVE_F. A test lays a disc out in the directory
// (files and a ".windows-label" giving the label) and inserts it.
//
// Wine's mount manager reads a drive's label when the drive is defined, not
// at each GetVolumeInformation: a changed label file alone goes unseen until
// the Wine server restarts. Inserting a disc therefore defines the drive
// again over the same directory, as a CD-ROM drive, through the mount
// manager's request for Unix drives (the one winecfg uses; Wine's own drive
// notifications go the same way). Elsewhere (no variables: real Windows, or a
// prefix made without the drives) the tests that need these drives skip;
// where the variables are set, a drive that is not as promised is a failure.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace winedrives {

// A request or answer of the mount manager about one Unix drive (the layout
// of Wine 5 and later); the strings follow the record, at their offsets.
struct UnixDrive {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};

constexpr DWORD kDefineUnixDrive =
    CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD kQueryUnixDrive = CTL_CODE('m', 33, METHOD_BUFFERED, FILE_READ_ACCESS);

// The host directory of the drive's medium ("/.../wine-drives/e"), or empty.
inline std::string HostMedium(char letter) {
    const char* value = std::getenv(letter == 'E' ? "KV_WINE_DRIVE_E" : "KV_WINE_DRIVE_F");
    return value ? value : "";
}

// Whether the prefix has the drives (both variables are set).
inline bool Present() {
    return !HostMedium('E').empty() && !HostMedium('F').empty();
}

// The same directory as Windows programs reach it: Wine's drive Z: is the
// host's root.
inline std::filesystem::path MediumPath(char letter) {
    std::string path = "Z:" + HostMedium(letter);
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

inline HANDLE OpenMountManager() {
    return CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// What the mount manager says of the drive: its type (DRIVE_*) and the host
// directory it is defined over. False when it does not answer.
inline bool QueryDrive(char letter, ULONG* type, std::string* mountPoint) {
    HANDLE manager = OpenMountManager();
    if (manager == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::vector<char> buffer(8192);
    UnixDrive request{};
    request.size = sizeof request;
    request.letter = static_cast<WCHAR>(letter | 0x20);
    std::memcpy(buffer.data(), &request, sizeof request);
    DWORD got = 0;
    BOOL ok = DeviceIoControl(manager, kQueryUnixDrive, buffer.data(), sizeof request,
                              buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
    CloseHandle(manager);
    if (!ok || got < sizeof(UnixDrive)) {
        return false;
    }
    UnixDrive answer;
    std::memcpy(&answer, buffer.data(), sizeof answer);
    *type = answer.type;
    mountPoint->clear();
    if (answer.mountPointOffset >= sizeof answer && answer.mountPointOffset < got) {
        *mountPoint = std::string(
            buffer.data() + answer.mountPointOffset,
            strnlen(buffer.data() + answer.mountPointOffset, got - answer.mountPointOffset));
    }
    return true;
}

// Why the drive cannot be used for these tests, or empty when it can: the
// variable is set and the mount manager knows the drive as a CD-ROM drive
// over that directory.
inline std::string Unusable(char letter) {
    std::string host = HostMedium(letter);
    if (host.empty()) {
        return std::string("KV_WINE_DRIVE_") + letter +
               " is not set (run under scripts/wine-run.sh)";
    }
    ULONG type = 0;
    std::string mountPoint;
    if (!QueryDrive(letter, &type, &mountPoint)) {
        return "Wine's mount manager does not answer for drive " + std::string(1, letter);
    }
    if (type != DRIVE_CDROM || mountPoint != host) {
        return "drive " + std::string(1, letter) + ": is not the CD-ROM drive over " + host;
    }
    return "";
}

// Inserts the medium now in the drive's directory: Wine reads its label.
inline bool Insert(char letter) {
    std::string host = HostMedium(letter);
    HANDLE manager = OpenMountManager();
    if (host.empty() || manager == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::vector<char> buffer(sizeof(UnixDrive) + host.size() + 1);
    UnixDrive request{};
    request.size = static_cast<ULONG>(buffer.size());
    request.type = DRIVE_CDROM;
    request.letter = static_cast<WCHAR>(letter | 0x20);
    request.mountPointOffset = sizeof request;
    std::memcpy(buffer.data(), &request, sizeof request);
    std::memcpy(buffer.data() + sizeof request, host.c_str(), host.size() + 1);
    DWORD got = 0;
    BOOL ok = DeviceIoControl(manager, kDefineUnixDrive, buffer.data(),
                              static_cast<DWORD>(buffer.size()), nullptr, 0, &got, nullptr);
    CloseHandle(manager);
    return ok != 0;
}

// Empties the drive's directory (the disc taken out; not inserted yet).
inline void Clear(char letter) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(MediumPath(letter), ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// Gives the medium in the drive's directory its label (not inserted yet).
inline void SetLabel(char letter, const std::string& label) {
    std::ofstream(MediumPath(letter) / ".windows-label", std::ios::binary) << label << "\n";
}

}  // namespace winedrives
