// A growable array of fixed-size elements kept in the core memory manager,
// so that it counts toward the memory budget; it grows and shrinks in whole
// growth steps. vxBrushList is its typed form for the brush cache.
#pragma once

#include <windows.h>

#include "core/runtime/mm.h"
#include "prim/pralloc.h"

class vxDynamicArray {
  public:
    PR_ALLOCATED
    vxDynamicArray(const vxDynamicArray&) = delete;  // would share the storage
    vxDynamicArray& operator=(const vxDynamicArray&) = delete;
    ~vxDynamicArray();

    int GetSize() const { return size_; }
    int GetAllocatedSize() const { return capacity_; }
    // Sets the element count; the capacity becomes the count rounded up to the
    // growth step. 1 when the storage changed (grown space is zeroed), else 0.
    int SetSize(int n);
    // Opens count zeroed elements before the existing element index (append
    // with SetSize). Answers 0.
    int Insert(int index, int count);
    // Closes count elements from index; the storage is kept. Answers 0.
    int Delete(int index, int count);

  protected:
    vxDynamicArray(int elementSize, int initialCapacity, int growth);
    // The address of element i (0 <= i < size).
    void* operator[](int i);
    void* Base() { return data_; }

  private:
    char* data_;
    mmHandle handle_;
    int element_size_;
    int size_ = 0;
    int capacity_;
    int growth_;
};

// One entry of the brush cache: a free entry has no brush.
struct vxBrushInfo {
    COLORREF colour;
    HBRUSH brush;
    int ref_count;
    int shared;
};

class vxBrushList : public vxDynamicArray {
  public:
    explicit vxBrushList(int initialCapacity = 10, int growth = 10);
    vxBrushInfo* GetBaseAddress() { return static_cast<vxBrushInfo*>(Base()); }
    vxBrushInfo* GetElementPtr(int i) {
        return static_cast<vxBrushInfo*>(vxDynamicArray::operator[](i));
    }
    vxBrushInfo* operator[](int i) { return GetElementPtr(i); }
};
