/*
 * Wraps malloc and free with a count of live blocks and a failure countdown for tests.
 */
#include "prim/pralloc.h"

#include <cstdlib>

namespace {
long live_blocks = 0;
long fail_after = -1;  // successes left before failing; negative: never
}  // namespace

void* prAlloc(std::size_t size) noexcept {
    if (fail_after == 0)
        return nullptr;
    // malloc(0) may answer null, which callers would take for a failed allocation.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return nullptr;
    if (fail_after > 0)
        --fail_after;
    ++live_blocks;
    return block;
}

void prFree(void* block) noexcept {
    if (!block)
        return;
    --live_blocks;
    std::free(block);
}

long prAllocLiveBlocks() noexcept {
    return live_blocks;
}

void prAllocFailAfterForTests(long successes) noexcept {
    fail_after = successes;
}

void prAllocResetForTests() noexcept {
    fail_after = -1;
}
