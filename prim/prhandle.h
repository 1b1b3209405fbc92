// Handles: one block of memory that a class can own or borrow.
//
// A block comes either from the primitives allocator or from the core
// memory manager. This library does not link the core: the library that
// starts the core installs the core's memory functions (prSetCoreMemory),
// and prHandle::UseMM(1) then sends new blocks there. Blocks wrapped from a
// core handle are treated as core blocks whenever the core functions are
// installed (as prim heap blocks otherwise).
//
// Ownership is shared among copies: copying an owning handle makes a second
// owner of the same block, and the block is freed when the last owner goes.
// A borrowing handle (wrapped with owns 0) and its copies never free it.
// Should the small count record that sharing needs be refused by the
// allocator, the copy borrows instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "prim/pralloc.h"

// The core memory functions as prHandle uses them.
struct prCoreMemory {
    // A new zero-filled block of size bytes; null when refused (never ends
    // the process).
    void* (*alloc)(std::size_t size);
    void (*release)(void* handle);
    void* (*lock)(void* handle);
    void (*unlock)(void* handle);
};

// Installs the core memory functions (null removes them); answers the ones
// installed before. The record must outlive its use.
const prCoreMemory* prSetCoreMemory(const prCoreMemory* memory);
const prCoreMemory* prGetCoreMemory();

class prHandle {
  public:
    PR_ALLOCATED

    // No block.
    prHandle() = default;
    // A new zero-filled block of size bytes, owned. The int and the two
    // trailing numbers are accepted from callers and change nothing. When
    // the memory is refused the handle holds no block (null).
    prHandle(int kind, std::size_t size, int a = -1, int b = -1);
    // Wraps an existing block; it is freed with the last owner only when
    // owns is non-zero.
    prHandle(void* coreHandle, int owns);
    prHandle(const prHandle& other);
    prHandle& operator=(const prHandle& other);
    // Moving hands the block (and its ownership) over; the source is left
    // without a block.
    prHandle(prHandle&& other) noexcept;
    prHandle& operator=(prHandle&& other) noexcept;
    ~prHandle();

    // The block's address (null without a block); remembered for Locked.
    void* Lock();
    // Releases an address taken with Lock.
    void Unlock();
    // The address the last Lock gave (null before any).
    void* Locked() const { return locked_; }

    // The block's handle as the core knows it (0 without a block).
    explicit operator std::uintptr_t() const { return reinterpret_cast<std::uintptr_t>(handle_); }
    void* Handle() const { return handle_; }
    int Owns() const { return owns_; }
    // 1 when the block came from (or was wrapped as) core memory.
    int IsCoreBlock() const { return core_; }

    // Sends new blocks to the core memory manager (1) or the primitives
    // allocator (0); answers the previous setting. With no core functions
    // installed, blocks come from the primitives allocator either way.
    static int UseMM(int on);
    static int UsingMM();

  private:
    struct Share;
    void Release();
    void CopyFrom(const prHandle& other);

    void* handle_ = nullptr;
    void* locked_ = nullptr;
    Share* share_ = nullptr;  // owners' count once the block has been copied
    int owns_ = 0;
    int core_ = 0;
};
