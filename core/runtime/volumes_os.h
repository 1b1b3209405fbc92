// The operating-system side of the volume table.
//
// Everything the volume table asks of the system goes through one table of
// function pointers (VolumeOsCalls), filled by volumes_win32.cpp from the
// Win32 drive and find functions and by volumes_posix.cpp from a configured
// drive map. Tests replace entries to make a drive fail slowly, swap a disc
// or move the clock.
//
// The POSIX drive map. Drive letters are given root directories, a type and
// a label, by the setting LORVANEX_DRIVES (read once, at the first use of the
// map) or by VolumeOsMapDrive:
//
//     LORVANEX_DRIVES="C=/srv/lorvanex,fixed;E=/media/cd,cdrom,DISC1"
//
// Entries are separated by ";"; each is LETTER=ROOT[,TYPE[,LABEL]] with TYPE
// one of fixed, removable, cdrom, network (default fixed). Without a label
// the first line of the file ".windows-label" in the root is the label (the
// same file Wine reads), else the medium has none. A root that does not
// exist is a drive without a medium; re-pointing a root or changing a label
// is a disc swap. LORVANEX_CURRENT_DRIVE=C names the current drive (default:
// the first fixed drive of the map, else the first drive).
//
// Native paths of mapped drives ("E:\DATA\FILE.DIR") become host paths by
// VolumeOsHostPath: the drive's root, then the components with backslashes
// turned into slashes, each resolved against the directory case-insensitively
// (the core upper-cases file names; the files on disk may be in any case).
#pragma once

#include "core/runtime/kvtypes.h"

// Drive types, with the numbers of GetDriveTypeA.
constexpr int VOLUME_DRIVE_UNKNOWN = 0;
constexpr int VOLUME_DRIVE_NO_ROOT = 1;
constexpr int VOLUME_DRIVE_REMOVABLE = 2;
constexpr int VOLUME_DRIVE_FIXED = 3;
constexpr int VOLUME_DRIVE_REMOTE = 4;
constexpr int VOLUME_DRIVE_CDROM = 5;

// One entry found by a directory search.
struct VolumeOsFound {
    char name[260];
    int isDirectory;
};

struct VolumeOs {
    // Bit n set: drive n (0 = A) exists.
    u32 (*logicalDrives)();
    // The current drive (0 = A), or -1 when there is none.
    int (*currentDrive)();
    // The drive's type (VOLUME_DRIVE_*), from its root "E:\".
    int (*driveType)(const char* root);
    // Reads the label of the medium in the root (a drive root "E:\" or a
    // directory); 1 with the label (empty when it has none, cut to size - 1),
    // 0 when no medium can be read.
    int (*volumeInfo)(const char* root, char* label, u32 size);
    // Free bytes of the volume holding the root; 1 on success.
    int (*freeSpace)(const char* root, u64* bytes);
    // Directory search with the system's wildcards ("*", "?", "*.*" matching
    // every name): the first entry of dir (a native directory ending with a
    // separator) whose name matches pattern, or null when none does. The
    // answer is passed to findNext and findClose.
    void* (*findFirst)(const char* dir, const char* pattern, VolumeOsFound* found);
    int (*findNext)(void* search, VolumeOsFound* found);  // 1 found, 0 at end
    void (*findClose)(void* search);
    // The label check's clock, in hundredths of a second.
    u32 (*clock)();
};

// The live table (tests change its entries) and the platform's own.
VolumeOs& VolumeOsCalls();
const VolumeOs& VolumeOsPlatform();
void VolumeOsResetForTests();
// Forgets the drive map (POSIX): the next use reads LORVANEX_DRIVES again.
// Registered as a test reset; the volume table's reset keeps the map, as a
// machine keeps its drives.
void VolumeOsDriveMapResetForTests();

// Maps the drive letter (POSIX only) to a root directory with a type and a
// label (null: read from the root). A null root removes the drive. Answers 1,
// or 0 where drives are the system's (Windows) or the letter is not A-Z.
int VolumeOsMapDrive(char letter, const char* root, int type, const char* label);

// Replaces the whole map by a LORVANEX_DRIVES text (null: read the setting
// again). Answers the number of drives mapped; 0 on Windows.
int VolumeOsLoadDriveMap(const char* spec);

// Sets the current drive of the map (POSIX); answers 1, or 0 when unmapped.
int VolumeOsSetCurrentDrive(char letter);

// Turns a native path into the path the system opens (see above). A path
// without a mapped drive is copied with its separators unchanged. Answers 1,
// or 0 when the path names an unmapped drive or does not fit out.
int VolumeOsHostPath(const char* nativePath, char* out, u32 size);

// Makes the native file layer map every path through VolumeOsHostPath
// (POSIX; nothing on Windows). Called by NativeFSInitialize.
void VolumeOsInstallPathMapping();
