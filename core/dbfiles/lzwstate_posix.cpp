// The LZW decoder's state block on POSIX: an ordinary zero-filled heap block.
#include <cstdlib>

#include "core/dbfiles/lzwdecode.h"

void* LzwStateAlloc(u32 size) {
    return std::calloc(1, size);
}

void LzwStateFree(void* block) {
    std::free(block);
}
