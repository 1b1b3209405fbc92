#include "wrap/handles.h"

#include "core/runtime/mm.h"

namespace {

// Memory category of object-layer blocks.
constexpr u32 kWrapCategory = 30;

// A zero-filled single block, or null: the object layer survives a refusal
// (the object that wanted the block stays empty) instead of ending.
void* CoreAlloc(std::size_t size) {
    if (size > 0x7FFFFFF0u)
        return nullptr;
    return mmTAlloc(static_cast<u32>(size), MM_SINGLE | MM_ZEROFILL, kWrapCategory, 0);
}

void CoreRelease(void* handle) {
    mmFree(handle);
}
void* CoreLock(void* handle) {
    return mmLock(handle);
}
void CoreUnlock(void* handle) {
    mmUnlock(handle);
}

const prCoreMemory kCoreMemory = {CoreAlloc, CoreRelease, CoreLock, CoreUnlock};

// Installed at load, before any object of the layer exists.
struct CoreMemoryInstaller {
    CoreMemoryInstaller() { core_InstallCoreMemory(); }
} installer;

}  // namespace

void core_InstallCoreMemory() {
    prSetCoreMemory(&kCoreMemory);
}
