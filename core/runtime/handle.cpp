// Handle objects: creation helpers, activation tests and the shared default
// operation. See handle.h.
#include "core/runtime/handle.h"

#include <cstring>

// Allocates the blocks that objects live in and counts nested activations. The creation helpers
// use an MM_SINGLE handle directly as its data address, while CoreLockAlloc goes through mmLock
// because its caller chooses the flags. Both counting tests change the count, so each must run
// exactly once per activation or deactivation.
mmHandle CoreHandleCreate(void** record, const void* templ, u32 templateSize, u32 size,
                          u32 category) {
    // Keeps the copy inside the block: a 40-byte template for a 32-byte block copies 32 bytes.
    if (templateSize > size)
        templateSize = size;
    mmHandle h = mmAlloc(size, MM_SINGLE | MM_ZEROFILL, category, 0);
    if (h != nullptr && templateSize > 0)
        std::memcpy(h, templ, templateSize);
    if (record)
        *record = h;
    return h;
}

mmHandle CoreHandleCreate(void** record, const void* templ, u32 size, u32 category) {
    return CoreHandleCreate(record, templ, size, size, category);
}

void* CoreLockAlloc(mmHandle* handle, u32 size, u32 flags, u32 category, i32 pageSize) {
    mmHandle h = mmAlloc(size, flags, category, pageSize);
    if (handle)
        *handle = h;
    return mmLock(h);
}

void* CoreAllocCopy(mmHandle* handle, const void* data, u32 size, u32 category) {
    mmHandle h = mmAlloc(size, MM_SINGLE, category, 0);
    if (h != nullptr && size > 0)
        std::memcpy(h, data, size);
    if (handle)
        *handle = h;
    return h;
}

bool CoreFirstActivation(u32* count, CoreActivationTest test) {
    u32 before = (*count)++;
    if (test == CORE_ACTIVATE_EXACT)
        return before == 0;
    // The count is already incremented here: 0xFFFFFFFF has wrapped to 0 and passes, 1 has become
    // 2 and fails.
    return *count <= 1;
}

bool CoreLastDeactivation(u32* count) {
    return --(*count) == 0;
}

int CoreReturnZero(...) {
    return 0;
}
