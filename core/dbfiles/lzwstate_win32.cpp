// The LZW decoder's state block on Windows: moveable global memory, locked
// for the rest of the process.
#include <windows.h>

#include "core/dbfiles/lzwdecode.h"

void* LzwStateAlloc(u32 size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!memory)
        return nullptr;
    void* block = GlobalLock(memory);
    if (!block)
        GlobalFree(memory);
    return block;
}

void LzwStateFree(void* block) {
    HGLOBAL memory = GlobalHandle(block);
    if (!memory)
        return;
    GlobalUnlock(memory);
    GlobalFree(memory);
}
