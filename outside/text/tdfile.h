// The file operations of the file device. The C library lacks one of them:
// cutting an open file back to a length, so that a page whose write failed
// midway leaves no part of itself behind (the page is written again, whole,
// to the file the user chooses next).
//
// The device reaches the file only through tdFileCalls, which the C
// library's calls fill; tests put failing calls in their place (a full disc,
// a file that cannot be opened or closed) and give the table back.
#pragma once

#include <cstddef>
#include <cstdio>

// The length of the open file (its end), or -1 when it cannot be told.
long long tdFileLength(std::FILE* file);
// Flushes nothing: the caller's stream must hold no buffered output (its
// failed flush dropped it or the caller purged it). Answers 1 when cut.
int tdCutFile(std::FILE* file, long long length);

struct tdFileCalls {
    std::FILE* (*open)(const char* name, const char* mode);
    std::size_t (*write)(const void* data, std::size_t size, std::FILE* file);
    int (*flush)(std::FILE* file);
    long long (*length)(std::FILE* file);
    int (*cut)(std::FILE* file, long long length);
    int (*close)(std::FILE* file);
};

// The calls in use (the C library's unless a test set others).
const tdFileCalls& tdGetFileCalls();
// Puts calls in place; answers the ones they replace.
tdFileCalls tdSetFileCalls(const tdFileCalls& calls);
// The C library's calls.
tdFileCalls tdStandardFileCalls();
