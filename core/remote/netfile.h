// Files on a NEB server, as file objects (VXFILE_T, type 1).
//
// Two kinds: files of a remote database, named by their configuration tag
// (sent as "coretag:" + tag, unless the name given already holds a ":"),
// read through the shared remote block cache in blocks of 960 bytes so that
// a file read again does not travel again; and files of no database (the
// server's "cfile:nebclnt.cfg", its notice "cfile:motd"), read directly.
//
// Requests: 258 file information (FS size, FD days since 1 January 1980, FT
// two-second units of the day), 259 open (FH handle, FS size), 260 close,
// 261 read (FH, SK position, NB count of at most 960; the reply's DA bytes;
// header flag 0x10 while more follow). Open and Close are counted: only the
// first Open and the last Close talk to the server, and an Open finds a
// database file whose blocks are cached without asking.
//
// Failures: an Open the server refuses sets 0xFB35 with the file name (or
// 0xFFFE when the server answered error code 12, "no such file") and answers
// 0 without raising the open count. A read cut short by a failure answers
// the bytes read so far with the error left set (LastErrorCode), never as a
// quiet end of file. A read reply is copied only up to what was asked.
//
// Life: Create -> (Open -> Read / Size / UpdateTime ... -> Close)* ->
// Destroy (frees the private data) -> mmFree of the record's handle.
#pragma once

#include "core/remote/srvaccess.h"
#include "core/runtime/blockcache.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/vxfile.h"

constexpr i32 VXFILE_REMOTE = 1;  // the type word of a server file

constexpr u32 NET_FILE_BLOCK = 960;  // bytes of a read and of a cached block
constexpr u32 NET_FILE_NAME_SIZE = 128;

// Error codes it raises (core/runtime/errcodes.h):
//   NET_ERR_FILE_NOT_OPENED: "The server cannot open the file %s"
//   NET_ERR_FILE_REFUSED: "The server refused the file %s"

// What a database file needs of its remote database.
struct NetFileSource {
    ServerAccess_t* access = nullptr;
    i32 session = 0;
    i32 databaseNumber = 0;  // DH, from the open-database reply
    u32 databaseId = 0;      // the owner id of its blocks in the cache
    FCache_t* cache = nullptr;
};

// A file of a remote database (cached reading, mode 2): a new handle
// (category 5) holding the record. Nothing is sent.
mmHandle NetVXFileCreate(const NetFileSource* database, const char* tagOrName);

// A file of no database (DH 0, no block cache, mode 0), the name as given.
mmHandle NetVXFileNoDBCreate(ServerAccess_t* access, i32 session, const char* name);

// The name a file object sends (its TG).
const char* NetVXFileName(VXFILE_T* file);

// Reads a whole file of no database (at most limit bytes) into a new handle
// (category 5, a NUL after the data; the caller frees it), its length in
// *length. Null when the file does not open (*opened false, when given) or
// a read fails (error set).
mmHandle NetVXFileLoad(ServerAccess_t* access, i32 session, const char* name, u32 limit,
                       u32* length, bool* opened = nullptr);

// ---- one file behind a reader pipe ----------------------------------------------------

struct NetReaderState;

// The file a reader pipe delivers, one at a time (a help topic's text, a
// subheading's description): opened by the pipe's first read, closed when
// another becomes current. A file that does not open is not asked for again
// until another becomes current.
struct NetPipedFile {
    mmHandle file = nullptr;  // while open
    bool failed = false;      // the current file did not open
};

// Reads up to `wanted` bytes of the file `tag` of `source` at the reader
// state's position, opening it first when it is not open, and advances the
// position. Answers the bytes read: 0 at its end, with no tag (null or
// empty), or when it does not open (the error set, and no second try).
u32 NetPipedFileRead(NetPipedFile* piped, const NetFileSource* source, const char* tag,
                     NetReaderState* state, void* buffer, u32 wanted);

// Closes the open file (every open of it) and frees it; nothing when none.
void NetPipedFileClose(NetPipedFile* piped);

// Another file becomes current: the open one is closed and the next read
// opens the new one from its start.
void NetPipedFileRestart(NetPipedFile* piped, NetReaderState* state);
