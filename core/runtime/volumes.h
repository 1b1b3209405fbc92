// The volume table: drives and local directories known by name.
//
// A volume is a drive of the machine (removable, CD-ROM, fixed, network) or a
// local directory standing in for a disc. Drives are named by their medium's
// label and letter ("DISC1:E"; ":E" for a medium without a label), local
// directories by the directory's own name ("DB1"). Files on volumes are
// named by volume-qualified paths, "DISC1:E:\DATA\FILE.DIR": the native path
// is what follows the first colon when another colon stands two places after
// it. A database found on DISC1 in drive E is found again when the disc moves
// to drive F, because lookups go by label.
//
// Label checks are paced: fixed drives and local directories are read once,
// CD-ROM and unknown drives at most once a second; a drive whose read fails
// slowly (over half a second) is parked for 30 seconds ('E'), and a second
// failure gives it up ('N') until NativeFSResetVolumes.
//
// Everything here is process-wide state; one volume enumeration and one file
// enumeration at a time. Nothing here sets an error code.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Sizes of the text fields and buffers (with their NUL).
constexpr u32 VOLUME_TEXT_SIZE = 128;
constexpr u32 VOLUME_PATH_SIZE = 260;

// One entry of the volume table.
struct NativeFSVolume {
    u8 state;       // 'F' removable, 'C' CD-ROM, 'H' fixed/other/local
                    // directory, '?' back after errors, 'E' parked,
                    // 'N' given up, 0 unknown
    u8 changeMark;  // 2 never read, 1 changed, 0 unchanged
    i32 local;      // 1 for a local-directory volume
    i32 drive;      // 0 = A (0 for local directories)
    u32 errorTime;  // clock when the state became 'E'
    i32 labelLength;
    char root[VOLUME_TEXT_SIZE];   // "E:\" or the parent directory with "\"
    char label[VOLUME_TEXT_SIZE];  // the volume name ("DISC1:E", "DB1")
    char alias[VOLUME_TEXT_SIZE];  // "NO_ALIAS" until set
    u32 lastCheck;                 // clock of the last label check
};

// ---- life -------------------------------------------------------------------

// Builds the table from the system's drives (the current drive's label is
// read now and becomes the default volume name), then adds the local
// directories of list (may be null). Volumes may change afterwards.
void NativeFSInitialize(const char* list);

// Adds local directories as volumes. list: path patterns separated by
// commas ("C:\DATA\*, D:\DB1"); each directory found (not beginning with
// ".") becomes a volume named by its name; a pattern that finds none adds
// one volume named by its last component. Null does nothing.
void NativeFSLocalInitialize(const char* list);

// Brackets every enumeration of volumes or files; answer the new count.
int NativeFSActivate();
int NativeFSDeActivate();

// Forgets the override list and the table.
void NativeFSTerminate();

// Sets the native descriptor limit to 20 - n; answers it.
int NativeFSReserveHandles(int n);

// With 0, label checks are skipped (every volume is present with its known
// label) and NativeFSVolumesChanged answers 0. Answers the flag.
int NativeFSSetVolumesMayChange(int flag);

// Accepted without effect.
void NativeFSUseVolpathOnly();

// Gives every entry whose label equals label (ignoring case) the alias.
void NativeFSSetVolumeAlias(const char* label, const char* alias);

// ---- looking up and enumerating ---------------------------------------------

// Makes the volume that matches the spec current and answers its name (in a
// buffer that the next lookup or enumeration overwrites), or null. Specs:
// ":E" a drive by letter; "DISC1:E" a label with its letter; "DISC1" a label
// (or alias) on any drive; a single letter that matches no label is a drive.
// Removable drives are passed over unless flag is set (not for ":E"). A null
// spec answers the default volume name and changes nothing.
const char* NativeFSLookupVolume(const char* spec, int flag);

// Volumes in table order that pass the label check; removable drives only
// when flag is set. Each one found becomes current. Null at the end.
const char* NativeFSFirstVolume(int flag);
const char* NativeFSNextVolume();

// The current volume's name, its drive letter part (null when the name has
// no colon) and its state ('?' reported as 'C').
const char* NativeFSCurrentVolume();
const char* NativeFSGetDrive();
char NativeFSGetDriveType();

// Free bytes of the current volume, computed in 64 bits and saturated to
// 0xFFFFFFFF; 0 when the system cannot say. NativeFSFreeSpace64 unsaturated.
u32 NativeFSFreeSpace();
u64 NativeFSFreeSpace64();

// 1 when the volume name matches the spec (see NativeFSLookupVolume), else 0.
int NativeFSCompareVolumes(const char* spec, const char* name);

// 1 when the medium of any non-removable volume changed since the last call.
int NativeFSVolumesChanged();

// Lets given-up volumes ('N') be tried again.
void NativeFSResetVolumes();

// Files of the current volume matching the pattern (letters, digits, "*",
// "?" and "."), compared case-insensitively. The name lies in a buffer that
// the next call overwrites; null at the end.
const char* NativeFSLookupFilename(const char* pattern);
const char* NativeFSFirstFilename();
const char* NativeFSNextFilename();
const char* NativeFSCurrentFilename();

// ---- paths ------------------------------------------------------------------

// A new memory handle (single block, category 9) holding the path of the
// file (upper-cased) in the directory of the volume (null or empty: the
// default volume). With flag set an override file of that name wins. A local
// directory volume gives a native path ("D:\DB1\ABC\X.DIR"), any other a
// volume-qualified path ("DISC1:E:\DATA\X.DIR"). Names come from files, so a
// ".." component, or a file name with a colon or a leading separator, is
// refused: the answer is null. The caller frees the handle.
mmHandle NativeFSMakePath(const char* volume, const char* dir, const char* file, int flag);

// Splits a volume-qualified path into label (128 bytes), directory (128) and
// file (260), each cut to fit: "LABEL:E:\DIR\SUB\FILE" gives LABEL, DIR\SUB
// and FILE.
void NativeFSSplitPath(const char* path, char* label, char* dir, char* file);

// Lists the files of the directory (a volume-qualified path, a native path or
// a network path ending with a backslash, held in a memory handle that this
// call frees) as overrides: each override path is the given text followed by
// the file's name.
void NativeFSSetOverrideDirectory(mmHandle path);

// The override paths, for tests and diagnostics.
u32 NativeFSOverrideCount();
const char* NativeFSOverrideAt(u32 index);

// ---- the drive map (POSIX) ----------------------------------------------------
// On POSIX drives are a configured map (see volumes_os.h). These answer 0 on
// Windows, where drives are the system's.
int NativeFSMapDrive(char letter, const char* root, int type, const char* label);
int NativeFSLoadDriveMap(const char* spec);

// ---- tests ------------------------------------------------------------------

// Puts every piece of state back to its load state (no table, no overrides,
// no enumeration) and the OS table to the platform's.
void NativeFSResetForTests();

// The entry count and an entry (null past the end).
u32 NativeFSVolumeCountForTests();
NativeFSVolume* NativeFSVolumeAtForTests(u32 index);
