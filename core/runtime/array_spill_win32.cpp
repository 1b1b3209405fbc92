// Spill files of arrays, Windows side: where temporary files go.
#include <windows.h>

#include "core/runtime/array_internal.h"

u32 ArraySpillTempDir(char* buffer, u32 size) {
    DWORD n = GetTempPathA(size, buffer);  // ends with a backslash
    if (n == 0 || n >= size)
        return 0;
    return n;
}

u32 ArraySpillProcessId() {
    return static_cast<u32>(GetCurrentProcessId());
}
