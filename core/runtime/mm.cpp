// Core memory manager: handles, pages, resizing, freeing and access.
// The budget, notifiers, reserve and log live in mm_budget.cpp and
// mm_notify.cpp; the state they share is in mm_internal.h.
#include "core/runtime/mm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/error.h"
#include "core/runtime/mm_internal.h"

namespace mmi {

namespace {

void* libcAlloc(size_t n) {
    return std::malloc(n);
}
void* libcAllocZero(size_t c, size_t n) {
    return std::calloc(c, n);
}
void* libcResize(void* p, size_t n) {
    return std::realloc(p, n);
}
void libcRelease(void* p) {
    std::free(p);
}

}  // namespace

const mmHeap kLibcHeap = {libcAlloc, libcAllocZero, libcResize, libcRelease};

State g;

// The released-page marker: an address no page taken from the heap can have.
static unsigned char releasedPageMark;
void* const kReleasedPage = &releasedPageMark;

void assertFailed(int line, const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NativeAssert(text, __FILE__, line);
}

// Memory exhausted, or a size whose charge cannot be counted: the fatal end
// 0xFC02. Callers that may fail softly check the don't-die flag first.
void exhausted() {
    BadEnd(ERR_MEMORY);
}

bool isLive(mmHandle handle) {
#ifndef NDEBUG
    return handle != nullptr && header(handle)->magic == kLiveMagic;
#else
    return handle != nullptr;
#endif
}

// Checks that a handle is a live handle of this manager (in debug builds by
// its magic word); a failure is asserted and the caller fails the operation.
bool checkHandle(mmHandle handle, const char* operation, int line) {
    if (isLive(handle))
        return true;
    assertFailed(line, "%s: %p is not a live memory handle", operation, handle);
    return false;
}

u32 fixPageSize(u32 size, i32 pageSize) {
    if (pageSize == 0)
        return MM_PAGE_SIZE;
    if (pageSize == MM_PAGE_FIT)
        return (size >= 1 && size <= MM_PAGE_SIZE) ? size : MM_PAGE_SIZE;
    return static_cast<u32>(pageSize);
}

u64 pagedCharge(u32 pageSize, u64 pageCount) {
    return (static_cast<u64>(pageSize) + 4) * pageCount + kChargedHeader;
}

u64 handleCharge(const BlockHeader* h) {
    if (h->pageSize == 0)
        return static_cast<u64>(h->size) + kChargedHeader;
    return pagedCharge(h->pageSize, h->size);
}

// True when `charge` more bytes can still be counted in vmused (32 bits).
bool chargeFits(u64 charge) {
    return charge <= 0xFFFFFFFFull && static_cast<u64>(g.vmused) + charge <= 0xFFFFFFFFull;
}

// Takes a zero-filled page from the heap, running emergency reclaims while
// the heap refuses and they free something. Always fatal when it cannot.
void* takePage(u32 pageSize) {
    void* page = g.heap.allocZero(1, pageSize);
    while (page == nullptr && chop(true))
        page = g.heap.allocZero(1, pageSize);
    if (page == nullptr)
        exhausted();
    return page;
}

// The address of page `index` of a paged handle, taking it when untouched.
// A released page is asserted; it is taken again (zeroed) so the caller never
// writes through the marker.
unsigned char* pageAt(mmHandle handle, u32 index) {
    void** table = pageTable(handle);
    BlockHeader* h = header(handle);
    if (table[index] == kReleasedPage) {
        assertFailed(__LINE__, "mmLockPage: page %u of %p was released", index, handle);
        table[index] = nullptr;
        g.freeupto -= h->pageSize;
    }
    if (table[index] == nullptr) {
        void* page = takePage(h->pageSize);
        // A reclaim inside takePage cannot move this handle (it is never
        // registered while its pages are taken), so `table` is still valid.
        table[index] = page;
    }
    return static_cast<unsigned char*>(table[index]);
}

void releasePage(void*& slot, u32 pageSize) {
    if (slot == kReleasedPage) {
        g.freeupto -= pageSize;
    } else if (slot != nullptr) {
        g.heap.release(slot);
    }
    slot = nullptr;
}

// Copies `length` bytes between memory and a paged handle, page by page.
// `toHandle` chooses the direction.
void pagedTransfer(mmHandle handle, u32 offset, unsigned char* memory, u32 length, bool toHandle) {
    const u32 pageSize = header(handle)->pageSize;
    while (length > 0) {
        const u32 within = offset % pageSize;
        const u32 step = std::min(length, pageSize - within);
        unsigned char* page = pageAt(handle, offset / pageSize) + within;
        if (toHandle) {
            std::memmove(page, memory, step);
        } else {
            std::memmove(memory, page, step);
        }
        offset += step;
        memory += step;
        length -= step;
    }
}

// True when [offset, offset + length) lies inside the handle's capacity.
bool rangeInside(mmHandle handle, u32 offset, u32 length) {
    return static_cast<u64>(offset) + length <= capacity(header(handle));
}

// Rounds the size of a growing single block: below 16 to 16, 16 to 31 to 32,
// then up to a multiple of 512, so growing strings and arrays do not
// reallocate at every step.
u32 roundGrowth(u32 size) {
    if (size < 16)
        return 16;
    if (size < 32)
        return 32;
    if (size >= 0xFFFFFDFFu)
        return size;
    return (size + 511u) & ~511u;
}

}  // namespace mmi

using namespace mmi;

// ---- allocation ------------------------------------------------------------

mmHandle mmAlloc(u32 size, u32 flags, u32 /*category*/, i32 pageSizeArg) {
    // The don't-die flag serves this one call, however the budget check
    // below treats it.
    const bool dontDie = g.dontDie;
    g.dontDie = false;

    const bool single = (flags & MM_SINGLE) != 0;
    const u32 pageSize = single ? 0 : fixPageSize(size, pageSizeArg);
    const u64 pageCount = single ? 0 : static_cast<u64>(size) / pageSize + 1;
    const u64 charge =
        single ? static_cast<u64>(size) + kChargedHeader : pagedCharge(pageSize, pageCount);
    if (!chargeFits(charge)) {
        if (dontDie)
            return nullptr;
        exhausted();
        return nullptr;
    }

    if (netUse() + charge > g.total && !panic(charge, dontDie))
        return nullptr;

    const size_t bytes = single ? kHeaderBytes + static_cast<size_t>(size)
                                : kHeaderBytes + static_cast<size_t>(pageCount) * sizeof(void*);
    const bool zero = !single || (flags & MM_ZEROFILL) != 0;
    void* block = zero ? g.heap.allocZero(1, bytes) : g.heap.alloc(bytes);
    while (block == nullptr && chop(true)) {
        block = zero ? g.heap.allocZero(1, bytes) : g.heap.alloc(bytes);
    }
    if (block == nullptr) {
        if (dontDie)
            return nullptr;
        exhausted();
        return nullptr;
    }

    auto* h = static_cast<BlockHeader*>(block);
    std::memset(h, 0, sizeof *h);
    h->magic = kLiveMagic;
    h->pageSize = pageSize;
    h->size = single ? size : static_cast<u32>(pageCount);
    g.vmused += static_cast<u32>(charge);

    adaptAfterAlloc();
    g.dontDie = false;
    return dataOf(h);
}

mmHandle mmTAlloc(u32 size, u32 flags, u32 category, i32 pageSize) {
    g.dontDie = true;
    mmHandle handle = mmAlloc(size, flags, category, pageSize);
    g.dontDie = false;
    return handle;
}

mmHandle mmXAlloc(u32 size, u32 flags, u32 category, i32 pageSize) {
    mmHandle handle = mmTAlloc(size, flags, category, pageSize);
    if (handle == nullptr)
        FollowErrorTrap(ERR_MEMORY);
    return handle;
}

mmHandle mmAllocFriend(mmHandle like, u32 size) {
    if (!checkHandle(like, "mmAllocFriend", __LINE__))
        return nullptr;
    const BlockHeader* h = header(like);
    if (h->pageSize == 0)
        return mmAlloc(size, MM_SINGLE, 0, 0);
    return mmAlloc(size, MM_PAGED, 0, static_cast<i32>(h->pageSize));
}

mmHandle mmDuplicate(mmHandle source) {
    if (!checkHandle(source, "mmDuplicate", __LINE__))
        return nullptr;
    // Withdraw the source from reclaims while the copy is made, so the
    // allocation cannot free it under us.
    const u32 client = unregister(source);
    const BlockHeader* h = header(source);
    mmHandle copy;
    if (h->pageSize == 0) {
        copy = mmAlloc(h->size, MM_SINGLE, 0, 0);
        if (copy != nullptr)
            std::memcpy(copy, source, h->size);
    } else {
        // Same page size and count: size (count - 1) * page size gives count.
        const u32 size = (h->size - 1) * h->pageSize;
        copy = mmAlloc(size, MM_PAGED, 0, static_cast<i32>(h->pageSize));
        if (copy != nullptr) {
            void** from = pageTable(source);
            for (u32 i = 0; i < h->size; ++i) {
                // Untouched and released pages read as zeros: leave them out.
                if (from[i] == nullptr || from[i] == kReleasedPage)
                    continue;
                std::memcpy(pageAt(copy, i), from[i], h->pageSize);
            }
        }
    }
    reregister(source, client);
    g.dontDie = false;
    return copy;
}

void mmDontDie() {
    g.dontDie = true;
}

// ---- freeing ---------------------------------------------------------------

void mmFree(mmHandle handle) {
    if (handle == nullptr)
        return;
    if (!checkHandle(handle, "mmFree", __LINE__))
        return;
    unregister(handle);
    BlockHeader* h = header(handle);
    if (h->pageSize != 0) {
        void** table = pageTable(handle);
        for (u32 i = 0; i < h->size; ++i)
            releasePage(table[i], h->pageSize);
    }
    g.vmused -= static_cast<u32>(handleCharge(h));
    h->magic = kFreedMagic;
    g.heap.release(h);
}

void mmForceFree(mmHandle handle) {
    mmFree(handle);
}

void mmFreeUpto(mmHandle handle, u32 offset) {
    if (!checkHandle(handle, "mmFreeUpto", __LINE__))
        return;
    BlockHeader* h = header(handle);
    if (h->pageSize == 0) {
        assertFailed(__LINE__, "mmFreeUpto: %p is a single block", handle);
        return;
    }
    const u32 pages = std::min(offset / h->pageSize, h->size);
    void** table = pageTable(handle);
    for (u32 i = 0; i < pages; ++i) {
        if (table[i] == nullptr || table[i] == kReleasedPage)
            continue;
        g.heap.release(table[i]);
        table[i] = kReleasedPage;
        g.freeupto += h->pageSize;
    }
}

// ---- access ----------------------------------------------------------------

void* mmLock(mmHandle handle) {
    return handle;
}
void* mmGetPtr(mmHandle handle) {
    return handle;
}

void* mmLockPage(mmHandle handle, u32 offset, u32* left) {
    if (!checkHandle(handle, "mmLockPage", __LINE__))
        return nullptr;
    const BlockHeader* h = header(handle);
    if (h->pageSize == 0) {
        assertFailed(__LINE__, "mmLockPage: %p is a single block", handle);
        return nullptr;
    }
    const u32 index = offset / h->pageSize;
    if (index >= h->size) {
        assertFailed(__LINE__, "mmLockPage: offset %u is page %u of %p, which has %u pages", offset,
                     index, handle, h->size);
        return nullptr;
    }
    const u32 within = offset % h->pageSize;
    if (left != nullptr)
        *left = h->pageSize - within;
    // Using a page makes the handle the most recently used of its client.
    const u32 client = unregister(handle);
    unsigned char* page = pageAt(handle, index);
    reregister(handle, client);
    return page + within;
}

u32 mmGetSize(mmHandle handle) {
    if (!checkHandle(handle, "mmGetSize", __LINE__))
        return 0;
    const u64 size = capacity(header(handle));
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(size);
}

u32 mmGetHType(mmHandle handle) {
    if (!checkHandle(handle, "mmGetHType", __LINE__))
        return 0;
    return header(handle)->pageSize == 0 ? MM_SINGLE : MM_PAGED;
}

u32 mmGet(void* destination, mmHandle handle, u32 offset, u32 length) {
    if (!checkHandle(handle, "mmGet", __LINE__))
        return 0;
    if (!rangeInside(handle, offset, length)) {
        assertFailed(__LINE__, "mmGet: %u bytes at %u past the end of %p (%llu bytes)", length,
                     offset, handle, static_cast<unsigned long long>(capacity(header(handle))));
        return 0;
    }
    if (header(handle)->pageSize == 0) {
        std::memmove(destination, static_cast<unsigned char*>(handle) + offset, length);
        return length;
    }
    const u32 client = unregister(handle);
    pagedTransfer(handle, offset, static_cast<unsigned char*>(destination), length, false);
    reregister(handle, client);
    return length;
}

u32 mmPut(const void* source, mmHandle handle, u32 offset, u32 length) {
    if (!checkHandle(handle, "mmPut", __LINE__))
        return 0;
    if (!rangeInside(handle, offset, length)) {
        assertFailed(__LINE__, "mmPut: %u bytes at %u past the end of %p (%llu bytes)", length,
                     offset, handle, static_cast<unsigned long long>(capacity(header(handle))));
        return 0;
    }
    auto* from = const_cast<unsigned char*>(static_cast<const unsigned char*>(source));
    if (header(handle)->pageSize == 0) {
        std::memmove(static_cast<unsigned char*>(handle) + offset, from, length);
        return length;
    }
    const u32 client = unregister(handle);
    pagedTransfer(handle, offset, from, length, true);
    reregister(handle, client);
    return length;
}

void mmCopy(mmHandle destination, u32 destinationOffset, mmHandle source, u32 sourceOffset,
            u32 length) {
    if (!checkHandle(destination, "mmCopy", __LINE__) || !checkHandle(source, "mmCopy", __LINE__))
        return;
    if (!rangeInside(destination, destinationOffset, length) ||
        !rangeInside(source, sourceOffset, length)) {
        assertFailed(__LINE__, "mmCopy: %u bytes from %p+%u to %p+%u past an end", length, source,
                     sourceOffset, destination, destinationOffset);
        return;
    }
    const bool srcPaged = header(source)->pageSize != 0;
    const bool dstPaged = header(destination)->pageSize != 0;
    auto* srcData = static_cast<unsigned char*>(source);
    auto* dstData = static_cast<unsigned char*>(destination);
    if (!srcPaged && !dstPaged) {
        std::memmove(dstData + destinationOffset, srcData + sourceOffset, length);
        return;
    }
    // Neither side may be reclaimed while pages are taken for the other.
    const u32 srcClient = unregister(source);
    const u32 dstClient = unregister(destination);
    if (!dstPaged) {
        pagedTransfer(source, sourceOffset, dstData + destinationOffset, length, false);
    } else if (!srcPaged) {
        pagedTransfer(destination, destinationOffset, srcData + sourceOffset, length, true);
    } else {
        const u32 srcPage = header(source)->pageSize;
        const u32 dstPage = header(destination)->pageSize;
        while (length > 0) {
            const u32 srcWithin = sourceOffset % srcPage;
            const u32 dstWithin = destinationOffset % dstPage;
            const u32 step = std::min({length, srcPage - srcWithin, dstPage - dstWithin});
            unsigned char* from = pageAt(source, sourceOffset / srcPage) + srcWithin;
            unsigned char* to = pageAt(destination, destinationOffset / dstPage) + dstWithin;
            std::memmove(to, from, step);
            sourceOffset += step;
            destinationOffset += step;
            length -= step;
        }
    }
    reregister(source, srcClient);
    reregister(destination, dstClient);
}

// ---- resizing --------------------------------------------------------------

namespace {

// Resizes the heap block of a handle to `bytes`, running emergency reclaims
// while the heap refuses. Answers the new header or null.
BlockHeader* resizeBlock(BlockHeader* h, size_t bytes) {
    void* block = g.heap.resize(h, bytes);
    while (block == nullptr && chop(true))
        block = g.heap.resize(h, bytes);
    return static_cast<BlockHeader*>(block);
}

mmHandle resizeSingle(mmHandle handle, u32 size, bool dontDie) {
    BlockHeader* h = header(handle);
    const u32 current = h->size;
    u32 target;
    if (size <= current) {
        g.lastSize = size;
        if (current - size < 2048) {
            g.lastSize = current;
            return handle;
        }
        target = size;
    } else {
        target = roundGrowth(size);
    }
    const u64 oldCharge = static_cast<u64>(current) + kChargedHeader;
    const u64 newCharge = static_cast<u64>(target) + kChargedHeader;
    g.vmused -= static_cast<u32>(oldCharge);
    if (!chargeFits(newCharge)) {
        g.vmused += static_cast<u32>(oldCharge);
        if (dontDie)
            return handle;
        exhausted();
        return handle;
    }
    if (!panic(newCharge, dontDie)) {
        g.vmused += static_cast<u32>(oldCharge);
        return nullptr;
    }
    BlockHeader* moved = resizeBlock(h, kHeaderBytes + static_cast<size_t>(target));
    if (moved == nullptr) {
        g.vmused += static_cast<u32>(oldCharge);
        if (dontDie)
            return handle;
        exhausted();
        return handle;
    }
    moved->size = target;
    g.lastSize = target;
    g.vmused += static_cast<u32>(newCharge);
    return dataOf(moved);
}

mmHandle resizePaged(mmHandle handle, u32 size, bool dontDie) {
    BlockHeader* h = header(handle);
    const u32 pageSize = h->pageSize;
    const u64 newCount = static_cast<u64>(size) / pageSize + 1;
    const u64 lastSize = newCount * pageSize;
    g.lastSize = lastSize > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(lastSize);
    if (newCount == h->size)
        return handle;

    const u64 oldCharge = handleCharge(h);
    const u64 newCharge = pagedCharge(pageSize, newCount);
    g.vmused -= static_cast<u32>(oldCharge);
    if (!chargeFits(newCharge)) {
        g.vmused += static_cast<u32>(oldCharge);
        if (dontDie)
            return handle;
        exhausted();
        return handle;
    }
    const u32 oldCount = h->size;
    if (newCount < oldCount) {
        // The slots beyond the new count are emptied before the table
        // shrinks, so a refused resize leaves a consistent handle.
        void** table = pageTable(handle);
        for (u64 i = newCount; i < oldCount; ++i)
            releasePage(table[i], pageSize);
    }
    BlockHeader* moved =
        resizeBlock(h, kHeaderBytes + static_cast<size_t>(newCount) * sizeof(void*));
    if (moved == nullptr) {
        g.vmused += static_cast<u32>(oldCharge);
        if (dontDie)
            return handle;
        exhausted();
        return handle;
    }
    mmHandle data = dataOf(moved);
    void** table = pageTable(data);
    for (u64 i = oldCount; i < newCount; ++i)
        table[i] = nullptr;
    moved->size = static_cast<u32>(newCount);
    g.vmused += static_cast<u32>(newCharge);
    return data;
}

}  // namespace

mmHandle mmSetSize(mmHandle handle, u32 size) {
    if (!checkHandle(handle, "mmSetSize", __LINE__))
        return nullptr;
    const bool dontDie = g.dontDie;
    g.dontDie = false;
    // The handle is out of the notify table while it may move; it comes back
    // (at its new address, as the most recently used) at every exit.
    const u32 client = unregister(handle);
    mmHandle result = header(handle)->pageSize == 0 ? resizeSingle(handle, size, dontDie)
                                                    : resizePaged(handle, size, dontDie);
    reregister(result != nullptr ? result : handle, client);
    g.dontDie = false;
    return result;
}

u32 mmSizeSet() {
    return g.lastSize;
}

// ---- constants and empty bodies ---------------------------------------------

namespace {
u32 pageSizeAnswer() {
    return MM_PAGE_SIZE;
}
void nothing() {}
}  // namespace

u32 mmMaxLockSize() {
    return 0xFFFFFFFFu;
}
u32 mmDefaultPageSize(u32) {
    return pageSizeAnswer();
}
u32 mmMaxPageSize(u32) {
    return pageSizeAnswer();
}
u32 mmNMMPageSize(u32) {
    return pageSizeAnswer();
}
u32 mmArrayFootprint(u32) {
    return pageSizeAnswer();
}

void mmUnlock(mmHandle) {
    nothing();
}
void mmUnlockRO(mmHandle) {
    nothing();
}
void mmUnlockPage(mmHandle, u32) {
    nothing();
}
void mmUnlockPageRO(mmHandle, u32) {
    nothing();
}
void mmDiscard(mmHandle) {
    nothing();
}
void mmMRU(mmHandle) {
    nothing();
}
void mmLRU(mmHandle) {
    nothing();
}
void mmDebugHandle(mmHandle) {
    nothing();
}
void mmReleaseReserve() {
    nothing();
}
void mmEmptyOperation(...) {
    nothing();
}
