// Arrays of objects over the core's dynamic arrays.
//
// core_Array keeps items in a core array (Array_t) and counts how many of
// its slots hold a live item: slots at or past the count hold none. Items
// are objects: each typed array says how one is made (CopyItem, from a
// source item or as a default item when the source is null) and destroyed
// (DeleteItem). Items must survive being moved as bytes (the core array
// moves them when it grows, inserts or deletes).
//
// Element addresses (Of, operator[]) stay valid until the array next grows
// or changes. With the default core flags (0x201: always active, one block
// without a size limit) items are addressed directly in the block.
#pragma once

#include "core/runtime/array.h"
#include "prim/pralloc.h"
#include "prim/prstring.h"

class core_Array {
  public:
    PR_ALLOCATED

    // Answer of the searches when the key is not found.
    static constexpr unsigned kNotFound = 0xFFFFFFFFu;
    // The core array flags typed arrays use unless told otherwise.
    static constexpr unsigned kDefaultFlags = 0x201;

    // Destroys the core array, not the items (typed arrays empty themselves
    // first).
    virtual ~core_Array();
    // Destroys this array's items, then copies every item of the source
    // into the same slot; the count becomes the source's.
    virtual void DeleteAndCopy(const core_Array& source);
    virtual void DeleteItem(void* item) = 0;
    // Constructs an item in the raw slot destination: a copy of the source
    // item, or a default item when source is null.
    virtual void CopyItem(void* destination, const void* source) = 0;

    void Activate() { ArrayActivate(&array_); }
    void DeActivate() { ArrayDeActivate(&array_); }

    unsigned GetCount() const { return count_; }
    unsigned GetItemSize() const { return array_.elemSize; }
    unsigned GetFlags() const { return array_.flags; }

    // More items: default items up to n - 1; fewer: items from n on are
    // destroyed.
    void SetCount(unsigned n);
    // Destroys every item, the last first.
    void DeleteAll();
    // Destroys items start .. start + n - 1 (cut at the count) and moves the
    // rest down.
    void Delete(unsigned start, unsigned n);
    // Opens n default items at start (moving later items up); at or past
    // the end, default items fill up to start + n - 1.
    void Insert(unsigned start, unsigned n);
    // Moves n items as bytes (no item is made or destroyed); the count
    // covers to + n.
    void Move(unsigned to, unsigned from, unsigned n);

    // Sorts the items with compare(item, item).
    void Sort(ArrayCompareFn compare);
    // Of each run of neighbours that compare equal, keeps the first.
    void DeDupe(ArrayCompareFn compare);
    // compare(key, item). n 0 means up to the end. position (when given)
    // receives where the key was found or where the search ended (the
    // binary search: where it would be inserted). Answers that index when
    // the key was found, else kNotFound.
    unsigned LSearch(const void* key, ArrayCompareFn compare, unsigned* position = nullptr,
                     unsigned start = 0, unsigned n = 0);
    unsigned BSearch(const void* key, ArrayCompareFn compare, unsigned* position = nullptr,
                     unsigned start = 0, unsigned n = 0);

  protected:
    core_Array(unsigned itemSize, unsigned flags);
    // An empty array with the source's item size and flags; the typed copy
    // constructor copies the items (DeleteAndCopy).
    core_Array(const core_Array& source);
    core_Array& operator=(const core_Array&) = delete;
    // Typed assignment: empties this array, makes its core array again with
    // the source's item size and flags, and copies the source's items.
    void AssignFrom(const core_Array& source);

    // The slot of item index; the non-const form first makes default items
    // up to index. Null when the core array cannot grow.
    void* Of(unsigned index);
    // The slot of a live item; null at or past the count.
    const void* Of(unsigned index) const;

    // Stores the item's bytes in slot index (-1: at the count), making
    // default items before it.
    void PutItem(unsigned index, const void* item);
    // Copies the bytes of slot index out.
    void GetItem(unsigned index, void* item) const;

  private:
    void* Slot(unsigned index);
    const void* Slot(unsigned index) const;
    void DestroyItems(unsigned from);

    mutable Array_t array_;
    unsigned count_ = 0;
};

// Strings, each sharing its text with the string it was copied from.
class prStringArray : public core_Array {
  public:
    explicit prStringArray(unsigned flags = kDefaultFlags);
    prStringArray(const prStringArray& source);
    prStringArray& operator=(const prStringArray& source);
    ~prStringArray() override;

    void DeleteItem(void* item) override;
    void CopyItem(void* destination, const void* source) override;

    // Item i; the empty string at or past the count.
    const prString& operator[](unsigned i) const;
    // Item i, making empty strings up to it; null when the array cannot
    // grow.
    prString* At(unsigned i);
    // Appends a copy; answers its index, or kNotFound.
    unsigned Add(const prString& text);

    // Byte order: over the common length, then the shorter first.
    static int Order(const void* a, const void* b);
    void Sort() { core_Array::Sort(Order); }
    void DeDupe() { core_Array::DeDupe(Order); }
    unsigned LSearch(const prString* key, unsigned* position = nullptr, unsigned start = 0,
                     unsigned n = 0) {
        return core_Array::LSearch(key, Order, position, start, n);
    }
    unsigned BSearch(const prString* key, unsigned* position = nullptr, unsigned start = 0,
                     unsigned n = 0) {
        return core_Array::BSearch(key, Order, position, start, n);
    }

  private:
    void PutItem(unsigned index, const prString* item) { core_Array::PutItem(index, item); }
    void GetItem(unsigned index, prString* item) const { core_Array::GetItem(index, item); }
};

// Arrays of string arrays.
class core_StringArrayArray : public core_Array {
  public:
    explicit core_StringArrayArray(unsigned flags = kDefaultFlags);
    core_StringArrayArray(const core_StringArrayArray& source);
    core_StringArrayArray& operator=(const core_StringArrayArray& source);
    ~core_StringArrayArray() override;

    void DeleteItem(void* item) override;
    void CopyItem(void* destination, const void* source) override;

    // Item i; null at or past the count.
    const prStringArray* operator[](unsigned i) const;
    // Item i, making empty arrays up to it; null when the array cannot grow.
    prStringArray* At(unsigned i);

  private:
    void PutItem(unsigned index, const prStringArray* item) { core_Array::PutItem(index, item); }
    void GetItem(unsigned index, prStringArray* item) const { core_Array::GetItem(index, item); }
};
