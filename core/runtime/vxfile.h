// File objects: the core's read-only view of a database file.
//
// A VXFILE_T is created from a name, opened and closed any number of times
// (counted), read at any offset into a buffer or into a memory handle, and
// destroyed. Three kinds fill the same operations record: the physical file
// over one native file slot, the virtual file whose bytes are byte ranges of
// other file objects (a name "A.T0+B.T0", or parts added one by one), and the
// remote client's files on a server.
//
// Physical files read through one process-wide stream buffer of 2048-byte
// blocks with read-ahead for sequential reading. Files in a cached mode keep
// blocks that leave the stream buffer in a block cache (cache.h), so index
// pages read once are found again without touching the medium; a read of
// theirs into the caller's memory that the caches do not hold, two blocks or
// more from a block boundary, goes straight there and gives its blocks to
// the block cache (no copy through the stream buffer). A file whose
// medium moved to another drive is found again on any volume with the same
// label (volumes.h).
//
// Offsets are signed 32-bit (files are limited to 2 GB - 1); -1 means "at the
// position", the byte after the last read (0 before any read).
//
// Single-threaded. A pointer into the stream buffer is valid only until the
// next block read.
#pragma once

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"

struct VXFILE_T;

// File types.
constexpr i32 VXFILE_PHYSICAL = 0;
constexpr i32 VXFILE_VIRTUAL = 2;

// Modes of SetMode.
constexpr i32 VXFILE_MODE_DIRECT = 0;  // no stream buffer (loaders, writers)
constexpr i32 VXFILE_MODE_STREAMED = 1;
constexpr i32 VXFILE_MODE_CACHED = 2;       // streamed, evicted blocks cached
constexpr i32 VXFILE_MODE_PRIORITY = 3;     // cached with the cache's priority flag
constexpr i32 VXFILE_MODE_RANDOM = 0x8000;  // bit: no sequential read-ahead
constexpr i32 VXFILE_MODE_NEWKEY = 0x4000;  // forget the file's cached blocks

// Size of a block of the stream buffer and of the block cache.
constexpr u32 VXFILE_BLOCK = 2048;

// Code of the fatal end for reading a file that is not open.
//   ERR_OPEN_FILE

// The data of a physical file.
struct VXPhysicalFile {
    NativeFileHandle slot;  // -1 when none
    u32 size;               // 0 while unknown
    i32 cacheKey;           // client of the block cache
    i32 mode;
    i32 sequential;
    i32 position;   // -1 while nothing was read
    mmHandle name;  // the name (category 9), null for a copy
};

// The data of a virtual file.
struct VXVirtualFile {
    i32 partCount;
    mmHandle parts;  // VXFilePart entries (category 5)
    u32 totalSize;   // computed at each Open
    i32 position;
    i32 destroyParts;  // 1: the parts are the file's
};

struct VXFILE_T {
    int (*Open)(VXFILE_T* file);
    void (*Close)(VXFILE_T* file);
    void (*Destroy)(VXFILE_T* file);
    int (*AddPart)(VXFILE_T* file, mmHandle part, i32 start, i32 length);
    int (*OpenCount)(VXFILE_T* file);
    u32 (*Size)(VXFILE_T* file);
    u32 (*Position)(VXFILE_T* file);
    int (*UpdateTime)(VXFILE_T* file, i64* time);
    void (*SetMode)(VXFILE_T* file, i32 mode);
    u32 (*Read)(VXFILE_T* file, void* buffer, i32 offset, u32 length, u32 ahead);
    u32 (*ReadToHandle)(VXFILE_T* file, mmHandle handle, u32 handleOffset, i32 offset, u32 length,
                        u32 ahead);
    void (*Copy)(VXFILE_T* file, VXFILE_T* target);

    i32 type;
    i32 openCount;
    union {
        VXPhysicalFile physical;
        VXVirtualFile virt;
        uptr other[8];  // room for the remote client's files
    };
};

// One part of a virtual file.
struct VXFilePart {
    i32 start;      // offset in the part where the range begins
    i32 length;     // bytes contributed; 0: the recorded size
    u32 recorded;   // the part's Size when it was added
    VXFILE_T file;  // the part's own record
};

// ---- the stream buffer and block cache ------------------------------------------

// Sets the stream size, then makes and activates the block cache of
// cacheSize entries. Answers the activation's result; 0 when the cache
// cannot be made (or cacheSize is 0: no block cache).
int VXFileInitialize(u32 streamSize, u32 cacheSize);

// Frees the block cache, the stream buffer and the block table.
void VXFileTerminate();

// Replaces the stream buffer: the size is rounded up to 8192 (above 65535:
// 57344; above 21504: 21504); the stream size is that in 2048-byte blocks
// (0, 4, 8 or 10) and the buffer holds one block more. Answers 0.
int VXFileSetStreamSize(u32 size);

// The stream size in bytes (0 before initialisation).
u32 VXFileGetStreamSize();

// Native reads issued through file objects, and whether the last block
// request was served from memory.
u32 VXFileNativeReadCount();
int VXFileLastBlockHit();

// ---- creation --------------------------------------------------------------------

// A name holding "+" or "," makes a virtual file of its parts; any other a
// physical file. Nothing is opened. VXFileCreate answers a handle (category
// 5) holding the record.
void VXFilePtrCreate(VXFILE_T* file, const char* name);
mmHandle VXFileCreate(const char* name);

// A physical file over a shareable native slot for the name.
void PhysicalFilePtrCreate(VXFILE_T* file, const char* name);
mmHandle PhysicalFileCreate(const char* name);

// Reads a whole file, or length bytes of it from offset (-1: to the end), into
// a new memory handle: one block of the category when single is non-zero,
// else an array data handle. *size receives the bytes read. Null (and size
// 0) when the name is null, the file does not open, the offset is at or past
// its end, or fewer bytes could be read.
mmHandle VXLoadFile(const char* name, u32 category, int single, u32* size);
mmHandle VXLoadPartOfFile(const char* name, u32 category, int single, u32 offset, i32 length,
                          u32* size);

// ---- virtual files ---------------------------------------------------------------

// An empty virtual file that owns its parts (destroys them with itself), in
// a new handle (category 5) or in the caller's record (answers 0).
mmHandle VirtualFileCreate();
int VirtualFilePtrCreate(VXFILE_T* file);

// The same, leaving the parts to the caller.
mmHandle NonDestructiveVirtualFileCreate();
int NonDestructiveVirtualFilePtrCreate(VXFILE_T* file);

// ---- tests -----------------------------------------------------------------------

// Frees the stream buffer, the block cache and the key table and clears the
// counters (VXFileTerminate plus the flags).
void VXFileResetForTests();

// Entries of the key table in use.
u32 VXFileKeyCountForTests();
