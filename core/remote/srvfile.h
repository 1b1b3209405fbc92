// Reading a server file that belongs to no database ("cfile:nebclnt.cfg",
// the server's published client configuration) over the open, read and
// close requests (259, 261, 260). The server list expansion reads through
// it; the remote file object of the remote databases takes its place there.
#pragma once

#include "core/remote/srvaccess.h"

struct SAServerFile {
    ServerAccess_t* access = nullptr;
    i32 session = 0;
    i32 handle = 0;  // the server's file handle; 0 = not open
    i32 size = 0;
};

// Opens the named file on the session. False when the server refuses it
// (its error code 12 is the answer "no such file": no error is left set).
bool SAServerFileOpen(SAServerFile* file, ServerAccess_t* access, i32 session, const char* name);

// The size the server gave when it opened the file.
i32 SAServerFileSize(const SAServerFile* file);

// Reads the file from its start, at most limit bytes, into a new handle
// (the caller frees it); its length in *length. Null when a read failed.
mmHandle SAServerFileReadAll(SAServerFile* file, u32 limit, u32* length);

// Closes the file on the server.
void SAServerFileClose(SAServerFile* file);
