// Searching, sorting and de-duplication over arrays of fixed-size elements.
// See util.h.
#include <cstring>
#include <utility>
#include <vector>

#include "core/runtime/util.h"

namespace {

inline const u8* At(const void* base, u32 elemSize, i64 index) {
    return static_cast<const u8*>(base) + static_cast<size_t>(index) * elemSize;
}

// ---- the quicksort -----------------------------------------------------------------
//
// One algorithm over two kinds of element access: memory (elements in one
// piece) and an accessor (elements copied in and out). A range already in
// order is left as it is; otherwise the middle element is copied aside as the
// pivot and the range is partitioned (Hoare); the smaller part is sorted by
// recursion and the larger one by the loop, so the depth stays below
// log2(count) levels.

class MemoryElements {
  public:
    MemoryElements(void* base, u32 elemSize, UtCompareFn compare)
        : base_(static_cast<u8*>(base)),
          size_(elemSize),
          compare_(compare),
          scratch_(2 * elemSize) {}

    bool InOrder(i64 lo, i64 hi) {
        for (i64 k = lo; k < hi; ++k)
            if (compare_(Elem(k), Elem(k + 1)) > 0)
                return false;
        return true;
    }
    void TakePivot(i64 k) { std::memcpy(Pivot(), Elem(k), size_); }
    int CompareWithPivot(i64 k) { return compare_(Elem(k), Pivot()); }
    void Swap(i64 a, i64 b) {
        u8* tmp = scratch_.data();
        std::memcpy(tmp, Elem(a), size_);
        std::memcpy(Elem(a), Elem(b), size_);
        std::memcpy(Elem(b), tmp, size_);
    }

  private:
    u8* Elem(i64 k) { return base_ + static_cast<size_t>(k) * size_; }
    u8* Pivot() { return scratch_.data() + size_; }

    u8* base_;
    u32 size_;
    UtCompareFn compare_;
    std::vector<u8> scratch_;  // a swap buffer and the pivot
};

class AccessorElements {
  public:
    AccessorElements(const UtSortAccess& access, UtCompareFn compare)
        : a_(access), compare_(compare), scratch_(3 * static_cast<size_t>(access.elemSize)) {}

    bool InOrder(i64 lo, i64 hi) {
        u8* prev = A();
        u8* next = B();
        Get(lo, prev);
        for (i64 k = lo; k < hi; ++k) {
            Get(k + 1, next);
            if (compare_(prev, next) > 0)
                return false;
            std::swap(prev, next);
        }
        return true;
    }
    void TakePivot(i64 k) { Get(k, Pivot()); }
    int CompareWithPivot(i64 k) {
        Get(k, A());
        return compare_(A(), Pivot());
    }
    void Swap(i64 i, i64 j) {
        Get(i, A());
        Get(j, B());
        a_.put(a_.context, static_cast<u32>(i), B());
        a_.put(a_.context, static_cast<u32>(j), A());
    }

  private:
    void Get(i64 k, u8* buffer) { a_.get(a_.context, static_cast<u32>(k), buffer); }
    u8* A() { return scratch_.data(); }
    u8* B() { return scratch_.data() + a_.elemSize; }
    u8* Pivot() { return scratch_.data() + 2 * static_cast<size_t>(a_.elemSize); }

    const UtSortAccess& a_;
    UtCompareFn compare_;
    std::vector<u8> scratch_;  // two element buffers and the pivot
};

template <typename Elements>
void SortRange(Elements& e, i64 lo, i64 hi) {
    while (lo < hi) {
        if (e.InOrder(lo, hi))
            return;
        e.TakePivot(lo + (hi - lo) / 2);
        i64 i = lo - 1;
        i64 j = hi + 1;
        for (;;) {
            do
                ++i;
            while (i < hi && e.CompareWithPivot(i) < 0);
            do
                --j;
            while (j > lo && e.CompareWithPivot(j) > 0);
            if (i >= j)
                break;
            e.Swap(i, j);
        }
        // A consistent compare function always leaves both parts non-empty;
        // an inconsistent one must still not make the loop spin.
        if (j >= hi)
            j = hi - 1;
        if (j < lo)
            j = lo;
        if (j - lo < hi - j - 1) {
            SortRange(e, lo, j);
            lo = j + 1;
        } else {
            SortRange(e, j + 1, hi);
            hi = j;
        }
    }
}

// The index of the first element in [lo, hi] that the key does not sort
// after; hi when every earlier element sorts before the key.
i64 FirstNotBefore(const void* key, const void* base, u32 elemSize, i64 lo, i64 hi,
                   UtCompareFn compare) {
    while (lo < hi) {
        i64 m = lo + (hi - lo) / 2;
        if (compare(key, At(base, elemSize, m)) > 0)
            lo = m + 1;
        else
            hi = m;
    }
    return lo;
}

}  // namespace

u32 ut_bsearch(const void* key, const void* base, u32 elemSize, u32 first, u32 count,
               UtCompareFn compare, int* found) {
    if (found)
        *found = 0;
    if (count == 0)
        return first;
    i64 lo = first;
    i64 hi = static_cast<i64>(first) + count - 1;
    i64 mid = lo;
    int last = 0;
    while (lo <= hi) {
        mid = lo + (hi - lo) / 2;
        last = compare(key, At(base, elemSize, mid));
        if (last < 0) {
            hi = mid - 1;
        } else if (last > 0) {
            lo = mid + 1;
        } else {
            // The first of the equal elements lies between lo and mid: every
            // element before lo sorts before the key. It is never below first.
            if (found)
                *found = 1;
            return static_cast<u32>(FirstNotBefore(key, base, elemSize, lo, mid, compare));
        }
    }
    return static_cast<u32>(last > 0 ? mid + 1 : mid);
}

const void* ut_bsearch_ptr(const void* key, const void* base, u32 elemSize, u32 first, u32 count,
                           UtCompareFn compare) {
    int found = 0;
    u32 i = ut_bsearch(key, base, elemSize, first, count, compare, &found);
    return found ? At(base, elemSize, i) : nullptr;
}

u32 ut_lsearch(const void* key, const void* base, u32 elemSize, u32 first, u32 count,
               UtCompareFn compare, int* found) {
    i64 end = static_cast<i64>(first) + count;
    for (i64 i = first; i < end; ++i) {
        int c = compare(key, At(base, elemSize, i));
        if (c <= 0) {
            if (found)
                *found = c == 0 ? 1 : 0;
            return static_cast<u32>(i);
        }
    }
    if (found)
        *found = 0;
    return static_cast<u32>(end);
}

u32 ut_search(const void* key, const void* base, u32 elemSize, u32 first, u32 count,
              UtCompareFn compare, int* found) {
    i64 end = static_cast<i64>(first) + count;
    for (i64 i = first; i < end; ++i) {
        if (compare(key, At(base, elemSize, i)) == 0) {
            if (found)
                *found = 1;
            return static_cast<u32>(i);
        }
    }
    if (found)
        *found = 0;
    return static_cast<u32>(end);
}

void ut_qsort(void* base, u32 elemSize, u32 count, UtCompareFn compare) {
    if (count < 2 || elemSize == 0)
        return;
    MemoryElements e(base, elemSize, compare);
    SortRange(e, 0, static_cast<i64>(count) - 1);
}

void ut_qsort_access(const UtSortAccess& access, u32 lo, u32 count, UtCompareFn compare) {
    if (count < 2 || access.elemSize == 0)
        return;
    AccessorElements e(access, compare);
    SortRange(e, lo, static_cast<i64>(lo) + count - 1);
}

u32 ut_dedupe(void* base, u32 elemSize, u32 count, UtCompareFn compare) {
    if (count < 2)
        return count;
    u8* b = static_cast<u8*>(base);
    u32 kept = 1;
    for (u32 i = 1; i < count; ++i) {
        u8* elem = b + static_cast<size_t>(i) * elemSize;
        u8* last = b + static_cast<size_t>(kept - 1) * elemSize;
        if (compare(last, elem) == 0)
            continue;
        if (i != kept)
            std::memcpy(b + static_cast<size_t>(kept) * elemSize, elem, elemSize);
        ++kept;
    }
    return kept;
}
