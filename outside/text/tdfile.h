// The one file operation of the file device the C library lacks: cutting an
// open file back to a length, so that a page whose write failed midway
// leaves no part of itself behind (the page is written again, whole, to the
// file the user chooses next).
#pragma once

#include <cstdio>

// The length of the open file (its end), or -1 when it cannot be told.
long long tdFileLength(std::FILE* file);
// Flushes nothing: the caller's stream must hold no buffered output (its
// failed flush dropped it or the caller purged it). Answers 1 when cut.
int tdCutFile(std::FILE* file, long long length);
