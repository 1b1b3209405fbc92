// The primitives allocator: every object of the object layer and of the
// window classes comes from here. A request that cannot be met answers null
// (never throws), so a `new` of such an object yields null and its
// constructor does not run.
#pragma once

#include <cstddef>

// Allocates size bytes (a request of 0 bytes gets a one-byte block); null
// when the heap refuses. The block is not cleared.
void* prAlloc(std::size_t size) noexcept;

// Frees a block of prAlloc; null is ignored.
void prFree(void* block) noexcept;

// Blocks handed out and not yet freed (for leak checks in tests).
long prAllocLiveBlocks() noexcept;

// Tests: after `successes` more allocations every further one fails, until
// prAllocResetForTests; a negative count never fails.
void prAllocFailAfterForTests(long successes) noexcept;
void prAllocResetForTests() noexcept;

// Gives a class the primitives allocator for its `new` and `delete` (the
// forms that take an address stay usable). A class with this in its root
// gets it for every subclass.
#define PR_ALLOCATED                                            \
    static void* operator new(std::size_t n) noexcept {         \
        return prAlloc(n);                                      \
    }                                                           \
    static void* operator new[](std::size_t n) noexcept {       \
        return prAlloc(n);                                      \
    }                                                           \
    static void* operator new(std::size_t, void* at) noexcept { \
        return at;                                              \
    }                                                           \
    static void operator delete(void* p) noexcept {             \
        prFree(p);                                              \
    }                                                           \
    static void operator delete[](void* p) noexcept {           \
        prFree(p);                                              \
    }                                                           \
    static void operator delete(void*, void*) noexcept {}
