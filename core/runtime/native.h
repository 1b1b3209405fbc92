// Native services: the thin layer between the core and the operating system.
//
//  - The native file table: 200 slots, each naming one file. A slot opens its
//    descriptor lazily and may lose it again: under a descriptor limit the
//    least recently used read-only descriptor is closed, and NativeSeek
//    reopens it transparently (so readers seek before every read). Writers'
//    descriptors are never closed behind their back.
//  - Reads that survive removed or unreadable media by asking the retry
//    handler (startup.h); a refusal unwinds to the outermost error trap.
//  - Error texts from the language library (LookupError).
//  - Library loading and the thread's "last system error".
//
// The clock, the error mode and the idle/retry hooks are declared in
// startup.h (included here).
//
// Files are limited to 2 GB - 1 (offsets are signed 32-bit): a larger file
// is refused at open with error 2.
//
// Every OS call goes through one table (NativeOsCalls) that tests replace
// entry by entry to inject faults: a read that fails, a disc that vanishes,
// a clock that jumps. native_posix.cpp and native_win32.cpp fill it.
//
// Single-threaded; the idle and retry handlers may re-enter the core but
// must not open or close native file slots while a read is in progress.
#pragma once

#include <ctime>

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/startup.h"

// ---- the native file table ------------------------------------------------------

// Index of a slot (0..199). Callers keep only the index.
using NativeFileHandle = i32;

constexpr i32 NATIVE_FILE_SLOTS = 200;

// Open modes, as the core passes them (the Windows run-time library's
// numbers; translated on other systems). The modes in use are
// NATIVE_MODE_READ (0), NATIVE_MODE_WRITE_CREATE (0x101) and
// NATIVE_MODE_UPDATE_CREATE_TRUNC (0x302); 0x301 (write, create, truncate)
// is also accepted.
constexpr int NATIVE_O_RDONLY = 0x0000;
constexpr int NATIVE_O_WRONLY = 0x0001;
constexpr int NATIVE_O_RDWR = 0x0002;
constexpr int NATIVE_O_APPEND = 0x0008;
constexpr int NATIVE_O_CREAT = 0x0100;
constexpr int NATIVE_O_TRUNC = 0x0200;
constexpr int NATIVE_O_EXCL = 0x0400;
constexpr int NATIVE_O_BINARY = 0x8000;  // always added; no effect off Windows
constexpr int NATIVE_MODE_READ = 0;
constexpr int NATIVE_MODE_WRITE_CREATE = 0x101;
constexpr int NATIVE_MODE_UPDATE_CREATE_TRUNC = 0x302;

// Codes set by this module.
//   NATIVE_ERR_IO: open, seek, read or write failed
//   NATIVE_ERR_SLOTS_FULL: a 201st slot (the trap is followed)

// The "last system error" a failed library look-up leaves.
constexpr u32 NATIVE_ERR_NOT_CONFIGURED = 0x20000101;

// Takes the lowest free slot for the path (copied; the name may be a
// volume-qualified path such as LABEL:E:\DIR\FILE). Opens nothing. With all
// 200 slots in use it follows the error trap with 0x0115 (the operation that
// wanted the file fails; the table is unchanged).
NativeFileHandle NativeFileHandleCreate(const char* path);

// As NativeFileHandleCreate, but a shareable slot: a shareable slot already
// holding exactly this path (case-sensitive) is returned with its holder
// count raised.
NativeFileHandle NativeFileHandleShareableCreate(const char* path);

// A second reference to the same file: a shareable slot gets another holder
// and is returned itself; a private slot is copied into a new private slot
// (same path and open mode, no descriptor).
NativeFileHandle NativeFileHandleCopyCreate(NativeFileHandle slot);

// Drops one holder of a shareable slot; the last holder (or the holder of a
// private slot) closes the descriptor and frees the slot.
void NativeFileHandleDestroy(NativeFileHandle slot);

// Opens the slot's file with the mode (binary, owner read-write permission
// for created files) unless a descriptor is already open; answers 1 when the
// slot has a descriptor, else 0. At the descriptor limit the least recently
// used read-only descriptor is closed first; when every open descriptor is a
// writer the open is simply tried. A missing file answers 0 with no error
// (callers probe for optional files); any other failure sets error 2. The
// mode is kept for transparent reopening by NativeSeek, which never creates
// or truncates.
int NativeOpen(NativeFileHandle slot, int mode);

// Closes an open descriptor; the slot stays in use (and may be reopened). A
// close that fails on a slot open for writing sets error 2: what was written
// may be lost.
void NativeClose(NativeFileHandle slot);

// Closes the least recently used read-only descriptor. Answers 0 after
// closing one; when there is none, the high-water count of the table.
int NativeCloseOne();

// Reopens a closed slot (read-only slots, after eviction) and seeks to the
// byte offset from the file's start. 1 on success; 0 with error 2 on
// failure (a slot that cannot be reopened because its file is gone answers 0
// with error 2 as well).
int NativeSeek(NativeFileHandle slot, i32 offset);

// Reads size bytes at the current position; answers the count read.
// 0 at once (no error) when the slot has no descriptor. A failed read, or
// one that reads nothing (end of file included), sets error 2 and asks the
// retry handler; on "retry" the error is cleared and the read is repeated
// from the same start offset (at most NATIVE_READ_RETRIES times). On refusal
// (or with no handler, or retries spent): with error traps installed, the
// inner traps are dropped and the outermost is followed with error 2
// pending; with none, the answer is 0 with error 2 pending. A short read
// answers the count read.
i32 NativeRead(NativeFileHandle slot, void* buffer, u32 size);

// Upper bound on retries of one NativeRead call, so that a handler that
// always answers "retry" cannot hold the program forever.
constexpr u32 NATIVE_READ_RETRIES = 64;

// Writes at the current position; answers the count written. A call the
// system answers with part of the bytes is followed by one for the rest, so a
// count short of size always comes with error 2: no open descriptor, a write
// past 2 GB - 1 (0 written), or a system call that failed or took nothing (a
// full disc; the count answers what went out before it).
i32 NativeWrite(NativeFileHandle slot, const void* data, u32 size);

// Calls NativeIdle, then answers the descriptor's position (0 when none).
i32 NativeTell(NativeFileHandle slot);

// The file's size: from the open descriptor, else from the path. A missing
// file answers 0 with no error; other failures set error 2 and answer 0.
i32 NativeGetSize(NativeFileHandle slot);

// Stores the modification time (seconds since 1970) and answers 0; -1 when
// the path's status cannot be read (no error code is set).
int NativeGetUpdateTime(NativeFileHandle slot, i64* time);

// Removes the file at the slot's native path (the slot and its descriptor
// stay); a refused remove is tried once more. 1 on success, 0 on failure.
int NativeDeleteFile(NativeFileHandle slot);

// Renames the file at one native path (E:\DIR\FILE, or LABEL:E:\DIR\FILE)
// to another, replacing a file already there, so that a finished temporary
// file takes the place of the old one in one step. Both paths go through the
// path mapper. 1 on success, 0 on failure (no error code is set).
int NativeRenameFile(const char* from, const char* to);

// Writes the bytes as the whole of a file, in one step as far as a reader
// can tell: they go to a temporary file beside it (its name and ".$$$"),
// which then takes the file's place. 1 on success; 0 with error 2 when the
// temporary file cannot be made, a write comes short (a full disc), the close
// or the rename fails: the file at path then stays as it was and the
// temporary file is removed.
int NativeReplaceFileWhole(const char* path, const void* data, u32 size);

// The same in steps, for a writer that streams its bytes: NativeReplaceBegin
// opens the temporary file beside path for writing and answers its slot, or
// -1 (no error code set) when it cannot be made. NativeReplaceEnd closes it
// and, when ok and the close lost nothing, puts it in path's place: 1. Else
// 0, the temporary file removed and the file at path as it was (error 2 when
// the close or the rename failed).
NativeFileHandle NativeReplaceBegin(const char* path);
int NativeReplaceEnd(NativeFileHandle slot, const char* path, int ok);

// The slot's name as given (null for a free or invalid slot), and the native
// path cut from it: the text after the first colon when the character two
// places after that colon is also a colon (LABEL:E:\DIR\FILE -> E:\DIR\FILE),
// else the whole name. The native path points into the name.
const char* NativeFileName(NativeFileHandle slot);
const char* NativeFilePath(NativeFileHandle slot);
const char* NativeCutPath(const char* name);

// Turns a native path as the core spells it (E:\DIR\FILE) into the host's
// own path. The volumes layer installs one on POSIX (drive letters to their
// configured root directories, names resolved case-insensitively); without
// one, paths go to the system as they are. Answers false when the path
// cannot be mapped (treated as a missing file). out holds size bytes.
using NativePathMapper = bool (*)(const char* path, char* out, u32 size);
NativePathMapper NativeSetPathMapper(NativePathMapper mapper);

// Marks every slot free and clears the counts, closing any open descriptor
// (called by NativeFSInitialize). The descriptor limit becomes "none".
void NativeFileTableReset();

// The descriptor limit (0xFFFFFFFF: none). NativeFSReserveHandles(n) sets
// 20 - n. Answers the limit set.
u32 NativeSetDescriptorLimit(u32 limit);
u32 NativeDescriptorLimit();

// Open descriptors and the high-water count of the table.
u32 NativeOpenDescriptorCount();
u32 NativeHighWaterCount();

// Process-wide count of physical reads (NativeRead calls that reached the
// system); term nodes watch it to pace their progress reports.
extern u32 NativeReadCount;

// ---- error texts ----------------------------------------------------------------

// Writes the message of the code into out and answers 0: the message of the
// last recorded code when it is that code, else "Error %4.4X: " followed by
// the code's string from the text module (at most 132 characters of it), or
// "Unknown error code". out must hold ERROR_LOOKUP_SIZE bytes. The pending
// code is not changed.
constexpr u32 ERROR_LOOKUP_SIZE = 13 + 133;
int LookupError(u32 code, char* out);

// The raw string of the text module with the id, copied into out (size
// bytes, always terminated); answers its length, 0 when there is none.
int NativeLoadString(u32 id, char* out, u32 size);

// The language library's strings compiled into the core, sorted by id;
// generated at build time from the same resource scripts as the language
// library. Only POSIX builds have it (Windows reads the library itself).
struct NativeStringEntry {
    u32 id;
    const char* text;
};
extern const NativeStringEntry NativeStringTable[];
extern const u32 NativeStringTableSize;

// ---- libraries ------------------------------------------------------------------

// Loads a library file by name; null on failure.
NativeModule NativeLoadLibraryFile(const char* name);

// The value of the client configuration item (IPC_GetConfItem), or null.
const char* NativeLibraryConfigured(const char* item);

// Loads the library the item names. On success the last system error is 0;
// when the item is missing or the load fails it is 0x20000101 and the answer
// is null.
NativeModule NativeLoadConfiguredLibrary(const char* item);

// The address of an exported function, or null.
void* NativeGetProcAddr(NativeModule module, const char* name);

// Unloads the library; non-zero on success.
int NativeFreeLibrary(NativeModule module);

// The thread's last system error (emulated off Windows).
u32 NativeGetLastError();
void NativeSetLastError(u32 error);

// The last system error as text: null when it is 0; for 0x20000101 the text
// buffer unchanged; otherwise the system's message (at most 511 characters).
const char* NativeProcError();

// ---- time text ------------------------------------------------------------------

// Formats a local time as the C library's time text,
// "Www Mmm dd hh:mm:ss yyyy\n" (25 characters and a NUL; out holds 26),
// locale-independent.
void NativeFormatAscTime(i64 seconds, char* out);

// Seconds since 1970 (the replaceable wall clock).
i64 NativeTimeNow();

// ---- OS calls (replaceable) ---------------------------------------------------

// Error kinds of the OS file calls.
constexpr int NATIVE_OS_OK = 0;
constexpr int NATIVE_OS_NOT_FOUND = 1;  // no such file or directory
constexpr int NATIVE_OS_FAILED = 2;     // anything else

// Every call the native layer makes to the system. Tests replace entries of
// the live table (NativeOsCalls()) to inject faults, and put the platform's
// table back with NativeOsResetForTests(). Descriptors are small integers.
struct NativeOs {
    // Files. open takes the core's mode numbers; failures answer -1 and set
    // *error to one of the kinds above (open, read, write, stat).
    int (*open)(const char* path, int mode, int* error);
    i32 (*read)(int fd, void* buffer, u32 size, int* error);
    i32 (*write)(int fd, const void* data, u32 size, int* error);
    i64 (*seek)(int fd, i64 offset);   // from the start; new position or -1
    i64 (*tell)(int fd);               // position or -1
    int (*close)(int fd);              // 0 on success
    int (*fdSize)(int fd, i64* size);  // 0 on success
    int (*pathStat)(const char* path, i64* size, i64* mtime, int* error);  // 0 ok
    int (*remove)(const char* path);                                       // 0 on success
    int (*rename)(const char* from, const char* to);  // replaces the target; 0 on success

    // Libraries and the last system error.
    void* (*loadLibrary)(const char* name);
    void* (*getProc)(void* module, const char* name);
    int (*freeLibrary)(void* module);  // non-zero on success
    u32 (*getLastError)();
    void (*setLastError)(u32 error);
    // The system's text for an error (at most size - 1 characters); length.
    int (*systemMessage)(u32 error, char* buffer, u32 size);
    // String id of the text module (null module: the core's own table where
    // there is one); length copied, 0 when absent.
    int (*loadString)(void* module, u32 id, char* buffer, u32 size);

    // Time.
    u64 (*monotonicCs)();                           // hundredths since some start
    i64 (*wallClock)(int* milliseconds);            // seconds since 1970
    int (*localTime)(i64 seconds, struct tm* out);  // 0 on success
    void (*sleepMs)(u32 milliseconds);

    // Process.
    u32 (*setErrorMode)(u32 mode);  // answers the previous mode
    // The remote server's root directory setting; 1 when present.
    int (*serverRoot)(char* buffer, u32 size);
};

// The live table (tests change its entries).
NativeOs& NativeOsCalls();

// The platform's own table.
const NativeOs& NativeOsPlatform();

// ---- tests ------------------------------------------------------------------------

// Restores the platform's OS table.
void NativeOsResetForTests();

// Closes every open descriptor, frees every slot and its name, clears the
// LRU clock, the counts, NativeReadCount, the last system error and the
// descriptor limit (none). Restores the OS table.
void NativeResetForTests();

// A slot's LRU stamp, open mode and holder count, and the LRU clock.
u32 NativeSlotStampForTests(NativeFileHandle slot);
int NativeSlotModeForTests(NativeFileHandle slot);
u32 NativeSlotShareCountForTests(NativeFileHandle slot);
bool NativeSlotHasDescriptorForTests(NativeFileHandle slot);
u32 NativeLruClockForTests();
void NativeSetLruClockForTests(u32 clock);
