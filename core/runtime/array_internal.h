// Private parts of the array module, shared by its source files.
#pragma once

#include "core/runtime/array.h"
#include "core/runtime/native.h"

// State block of a paged array (a zero-filled block of category 21). The
// data handle holds all elements (normally a paged handle; one block while
// the low flags are non-zero and the data is small). Spill arrays keep no
// elements in it: their windows go to a temporary file.
struct ArrayPagedState {
    mmHandle data;       // all elements; null while empty
    u32 lowFlags;        // the low byte of the array's flags
    u32 count;           // the array's size in elements
    u32 windowCapacity;  // elements per window
    u32 elemSize;
    u32 windowBytes;        // the window limit in bytes
    u32 savedGuarantee;     // guarantee set aside while a read-only array is
                            // read near or past its end
    u32 pageBytes;          // windowCapacity * elemSize: page size of data
                            // allocated without a guarantee
    mmHandle windowBuffer;  // private window buffer (category 3), or null
    u32 windowCount;        // elements in the current window
    u32 accessMode;         // ARRAY_ACCESS_*
    u32 releasedUpto;       // bytes of data given back (ARRAY_RELEASE_READ);
                            // nothing below may be read again

    // Spill arrays only.
    u32 spill;                // 1: a spill array
    mmHandle spillName;       // the temporary file's name while we own it
    NativeFileHandle writer;  // slot the windows are written through
    u32 writerOpen;           // 1 once the file was created
    NativeFileHandle reader;  // slot the windows are read back through
    u32 readerValid;          // 1 while reader names a slot
    u32 readerOpen;           // 1 once the reader was opened and sized
    u32 readerSize;           // the file's size in bytes when opened
    u32 position;             // byte position after the last write
};

// The module settings, fixed at the first array creation.
u32 ArrayFootprintSetting();
void ArrayInitSettings();

inline ArrayPagedState* ArrayState(const Array_t* array) {
    return static_cast<ArrayPagedState*>(mmLock(array->handle));
}

inline bool ArrayIsPaged(const Array_t* array) {
    return array->kind == 0 && array->handle != nullptr;
}

// Elements that cover the guarantee's bytes (at least 0).
inline u32 ArrayGuaranteeElems(const Array_t* array) {
    return (array->guarantee + array->elemSize - 1) / array->elemSize;
}

// True when element index is addressable directly in the current window.
inline bool ArrayInWindow(const Array_t* array, u32 index) {
    return array->window != nullptr && index >= array->first && index < array->end &&
           static_cast<u64>(array->end - index) * array->elemSize >= array->guarantee;
}

// The window limit in bytes of a single-block array (Data model): with
// ARRAY_UNLIMITED the largest lockable size, else the footprint; at least one
// element and at least the guarantee.
u32 ArrayWindowLimit(const Array_t* array);

// Turns a single-block array into a paged one holding its elements, then
// resizes it to n elements. False when memory is refused or sizes overflow.
bool ArrayBecomePaged(Array_t* array, u64 n);

// Makes a fresh paged array (spill, or over a given paged handle).
void ArrayInitPaged(Array_t* array, mmHandle data, bool spill);

// Paged resize to n elements (0 turns the array back into an empty single
// block). False when memory is refused or sizes overflow (ERR_MEMORY set).
bool ArrayPagedResize(Array_t* array, u64 n);

// Writes the window back (when dirty) and, for a direct page, unmaps it.
void ArrayFlushWindow(Array_t* array);

// Writes the window back and forgets it whatever its kind.
void ArrayDropWindow(Array_t* array);

// The window fault for element index (paged form). noGrow: an access that
// must not grow the array (reads). Answers the element's pointer or null.
void* ArrayMoveWindow(Array_t* array, u32 index, u32* avail, bool noGrow);

// Frees the paged state: spill files, window buffer, state block. The data
// handle is left to the caller (answered).
mmHandle ArrayReleasePagedState(Array_t* array);

// The window buffer is mapped as the window.
bool ArrayWindowIsBuffer(const Array_t* array);

// Platform side of spill files: the directory of temporary files (with its
// trailing separator) and a number telling this process from others.
u32 ArraySpillTempDir(char* buffer, u32 size);
u32 ArraySpillProcessId();

// Forgets the spill-name counter and the test directory of spill files.
void ArraySpillResetForTests();
