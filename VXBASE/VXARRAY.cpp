/*
 * Keeps the elements in one locked block of the memory manager, with data_ as its current address.
 * SetSize is the one place that resizes the block; Insert grows through it, while Delete only
 * moves elements down. Slots entering use are zeroed on each of these paths, which for the brush
 * list means an entry without a brush, that is, a free one.
 */
#include "VXBASE/VXARRAY.h"

#include <cstring>

#include "VXBASE/vxassert.h"

static const char kModule[] = "VXARRAY";

// Zero-filled single block, category 0.
static constexpr u32 kArrayFlags = MM_SINGLE | MM_ZEROFILL;

vxDynamicArray::vxDynamicArray(int elementSize, int initialCapacity, int growth)
    : element_size_(elementSize), capacity_(initialCapacity), growth_(growth > 0 ? growth : 1) {
    handle_ = mmAlloc(static_cast<u32>(elementSize) * static_cast<u32>(initialCapacity),
                      kArrayFlags, 0, 0);
    data_ = static_cast<char*>(mmLock(handle_));
}

vxDynamicArray::~vxDynamicArray() {
    mmUnlock(handle_);
    mmFree(handle_);
}

void* vxDynamicArray::operator[](int i) {
    VX_ASSERT(i >= 0 && i < size_, "(i >= 0) && (i < array_size)", kModule);
    // The address holds only until the capacity changes, because the block may then move.
    return data_ + static_cast<std::size_t>(i) * element_size_;
}

int vxDynamicArray::SetSize(int n) {
    if (n < 0)
        n = 0;
    int oldSize = size_;
    size_ = n;
    // Rounds up to whole steps: with a growth of 10, 11 elements need 20 slots, 20 still need 20,
    // and 0 need none.
    int needed = (n + growth_ - 1) / growth_ * growth_;
    int changed = 0;
    if (needed != capacity_) {
        // The block is unlocked for the resize and locked again, so data_ must be fetched anew.
        mmUnlock(handle_);
        handle_ = mmSetSize(handle_, static_cast<u32>(needed) * element_size_);
        data_ = static_cast<char*>(mmLock(handle_));
        if (needed > capacity_)
            std::memset(data_ + static_cast<std::size_t>(capacity_) * element_size_, 0,
                        static_cast<std::size_t>(needed - capacity_) * element_size_);
        capacity_ = needed;
        changed = 1;
    }
    // Elements that come back into use start zeroed, whatever an earlier
    // shrink left in the storage.
    if (n > oldSize && oldSize < capacity_)
        std::memset(data_ + static_cast<std::size_t>(oldSize) * element_size_, 0,
                    static_cast<std::size_t>(n - oldSize) * element_size_);
    return changed;
}

int vxDynamicArray::Insert(int index, int count) {
    bool ok = index >= 0 && index < size_ && count >= 1;
    VX_ASSERT(ok, "(index >= 0) && (index < array_size) && (number >= 1)", kModule);
    if (!ok)
        return 0;
    int oldSize = size_;
    SetSize(size_ + count);
    // Computed after SetSize, which may have moved the block. With 5 elements, index 2 and count
    // 3, elements 2 to 4 move to 5 to 7 and 2 to 4 are cleared.
    char* at = data_ + static_cast<std::size_t>(index) * element_size_;
    std::memmove(at + static_cast<std::size_t>(count) * element_size_, at,
                 static_cast<std::size_t>(oldSize - index) * element_size_);
    std::memset(at, 0, static_cast<std::size_t>(count) * element_size_);
    return 0;
}

int vxDynamicArray::Delete(int index, int count) {
    bool ok = index >= 0 && count >= 1 && index + count <= size_;
    VX_ASSERT(ok, "(index >= 0) && (index + number <= array_size) && (number >= 1)", kModule);
    if (!ok)
        return 0;
    char* at = data_ + static_cast<std::size_t>(index) * element_size_;
    // With 5 elements, index 1 and count 2, the tail is 2 elements: 3 and 4 move to 1 and 2, and
    // the freed slots 3 and 4 are cleared.
    std::size_t tail = static_cast<std::size_t>(size_ - index - count) * element_size_;
    std::memmove(at, at + static_cast<std::size_t>(count) * element_size_, tail);
    size_ -= count;
    std::memset(data_ + static_cast<std::size_t>(size_) * element_size_, 0,
                static_cast<std::size_t>(count) * element_size_);
    return 0;
}

vxBrushList::vxBrushList(int initialCapacity, int growth)
    : vxDynamicArray(sizeof(vxBrushInfo), initialCapacity, growth) {}
