// Sorting, searching and de-duplication of arrays. When the elements of the
// range lie in one piece of memory (a single block, or a window holding all
// of them) the core utilities work on that memory; otherwise the work goes
// window by window.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/runtime/array.h"
#include "core/runtime/array_internal.h"
#include "core/runtime/util.h"

namespace {

// The address of element start when elements start .. start + count - 1 lie
// in one piece of memory, else null. The range must lie within the size.
u8* Contiguous(Array_t* a, u32 start, u32 count) {
    if (!ArrayIsPaged(a)) {
        if (!a->handle)
            return nullptr;
        return static_cast<u8*>(mmLock(a->handle)) + static_cast<size_t>(start) * a->elemSize;
    }
    if (a->window && start >= a->first && static_cast<u64>(start) + count <= a->end) {
        return a->window + static_cast<size_t>(start - a->first) * a->elemSize;
    }
    return nullptr;
}

// Cuts a range to the array's size.
u32 ClampCount(const Array_t* a, u32 start, u32 count) {
    u32 size = ArrayGetSize(a);
    if (start >= size)
        return 0;
    return std::min(count, size - start);
}

void SetMode(Array_t* a, u32 mode) {
    ArraySetAccessMode(a, mode);
}

void GetElement(void* context, u32 index, void* buffer) {
    ArrayGet(static_cast<Array_t*>(context), index, buffer);
}

void PutElement(void* context, u32 index, const void* buffer) {
    ArrayPut(static_cast<Array_t*>(context), index, buffer);
}

void SetFound(int* found, int value) {
    if (found)
        *found = value;
}

}  // namespace

void ArrayQsort(Array_t* a, u32 count, ArrayCompareFn compare) {
    count = ClampCount(a, 0, count);
    if (count < 2)
        return;
    if (u8* base = Contiguous(a, 0, count)) {
        ut_qsort(base, a->elemSize, count, compare);
        a->dirty = 1;
        return;
    }
    // Spread over pages: sort through element copies. Elements outside the
    // window are read and written straight in the data, so the window does
    // not move back and forth between the two ends of each exchange.
    UtSortAccess access{a, a->elemSize, GetElement, PutElement};
    ut_qsort_access(access, 0, count, compare);
}

u32 ArrayBsearch(Array_t* a, const void* key, u32 start, u32 count, ArrayCompareFn compare,
                 int* found) {
    SetFound(found, 0);
    if (count == 0)
        return 0;
    count = ClampCount(a, start, count);
    if (count == 0)
        return start;
    if (const u8* base = Contiguous(a, start, count)) {
        int hit = 0;
        u32 at = ut_bsearch(key, base, a->elemSize, 0, count, compare, &hit);
        SetFound(found, hit);
        return start + at;
    }
    // The first element that does not sort before the key; probes place
    // their windows centred so that the next probes fall into them.
    SetMode(a, ARRAY_ACCESS_CENTRED);
    u32 lo = start;
    u32 hi = start + count;
    int hit = 0;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        const void* element = ArrayOfConst(a, mid, nullptr);
        if (!element)
            break;
        int c = compare(key, element);
        if (c <= 0) {
            if (c == 0)
                hit = 1;
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    SetMode(a, ARRAY_ACCESS_FORWARD);
    if (hit && lo < start + count) {
        // lo is the first element not before the key; a hit was seen at or
        // after it, so lo itself is equal only when compare says so.
        const void* element = ArrayOfConst(a, lo, nullptr);
        hit = element && compare(key, element) == 0;
    }
    SetFound(found, hit);
    return lo;
}

// Walks elements start .. stop - 1 of a paged array window by window and
// answers the first index at which stopAt(compare(key, element)) holds, with
// *found set from whether that comparison was 0; stop when none does.
namespace {

template <typename StopAt>
u32 ScanPaged(Array_t* a, const void* key, u32 start, u32 stop, ArrayCompareFn compare,
              StopAt stopAt, int* found) {
    u32 index = start;
    while (index < stop) {
        u32 avail = 0;
        const u8* p = static_cast<const u8*>(ArrayOfConst(a, index, &avail));
        if (!p)
            break;
        avail = std::min(avail, stop - index);
        for (u32 k = 0; k < avail; ++k, ++index, p += a->elemSize) {
            int c = compare(key, p);
            if (stopAt(c)) {
                SetFound(found, c == 0);
                return index;
            }
        }
    }
    return stop;
}

}  // namespace

u32 ArrayLsearch(Array_t* a, const void* key, u32 start, u32 count, ArrayCompareFn compare,
                 int* found) {
    SetFound(found, 0);
    if (count == 0)
        return 0;
    count = ClampCount(a, start, count);
    if (const u8* base = count ? Contiguous(a, start, count) : nullptr) {
        int hit = 0;
        u32 at = ut_lsearch(key, base, a->elemSize, 0, count, compare, &hit);
        SetFound(found, hit);
        return start + at;
    }
    // A sorted range: stop at the first element not before the key.
    return ScanPaged(
        a, key, start, start + count, compare, [](int c) { return c <= 0; }, found);
}

u32 ArraySearch(Array_t* a, const void* key, u32 start, u32 count, ArrayCompareFn match,
                int* found) {
    SetFound(found, 0);
    if (count == 0)
        return 0;
    count = ClampCount(a, start, count);
    if (const u8* base = count ? Contiguous(a, start, count) : nullptr) {
        int hit = 0;
        u32 at = ut_search(key, base, a->elemSize, 0, count, match, &hit);
        SetFound(found, hit);
        return start + at;
    }
    // An unsorted range: stop only at an equal element.
    return ScanPaged(
        a, key, start, start + count, match, [](int c) { return c == 0; }, found);
}

u32 ArrayDeDupe(Array_t* a, u32 count, ArrayCompareFn compare) {
    if (count < 2)
        return count;
    count = ClampCount(a, 0, count);
    if (count < 2)
        return count;
    if (u8* base = Contiguous(a, 0, count)) {
        u32 kept = ut_dedupe(base, a->elemSize, count, compare);
        a->dirty = 1;
        return kept;
    }
    // Window by window: copy each window out, keep an element when it
    // differs from the last one kept (held as a copy), and store kept
    // elements at the write index, which never passes the read index. The
    // copy keeps the read side valid while stores move the window (as they
    // do in a spill array).
    u32 es = a->elemSize;
    std::vector<u8> last(es);
    std::vector<u8> chunk;
    if (!ArrayGet(a, 0, last.data()))
        return count;
    u32 write = 1;
    u32 read = 1;
    while (read < count) {
        u32 avail = 0;
        const u8* window = static_cast<const u8*>(ArrayOfConst(a, read, &avail));
        if (!window)
            break;
        avail = std::min(avail, count - read);
        chunk.assign(window, window + static_cast<size_t>(avail) * es);
        const u8* p = chunk.data();
        for (u32 k = 0; k < avail; ++k, ++read, p += es) {
            if (compare(last.data(), p) == 0)
                continue;
            std::memcpy(last.data(), p, es);
            if (write != read)
                ArrayPut(a, write, last.data());
            ++write;
        }
    }
    return write;
}
