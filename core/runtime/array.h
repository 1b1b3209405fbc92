// Dynamic arrays of fixed-size elements.
//
// An Array_t is a plain record that the caller owns (not a handle object);
// its elements live in memory-manager handles. Nearly every core module keeps
// its data in one: byte buffers and strings (element size 1), tables of
// integers and records, result lists, the entry tables of caches and string
// arrays.
//
// Two forms, changed between by the array itself:
//   single-block  all elements in one memory block of the array's category;
//                 the window [first, end) is the whole block, and `end` is
//                 also the array's size.
//   paged         the elements lie in a data handle (normally a paged
//                 handle) described by a private state block; the array
//                 shows one window of them at a time, either a directly
//                 locked page or a private window buffer holding a copy of a
//                 run of elements (always a copy when a guarantee is set).
// A spill array (ARRAY_SPILL) is paged from the start and writes its windows
// to an exclusively created temporary file instead of memory; a read-only
// spill array reads them back from such a file.
//
// Contract of element pointers: an element i is addressable directly while
// the array is active, first <= i < end, and the bytes from element i to the
// window's end are at least `guarantee`. A pointer from ArrayOf stays valid
// until the next call that may move the window (any Array call on the same
// array other than ArrayGetSize). Element access is valid only while active.
//
// Sizes are 32-bit. A request whose element count or byte size does not fit
// in 32 bits fails with ERR_MEMORY set instead of wrapping.
//
// Single-threaded.
#pragma once

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// ---- creation flags --------------------------------------------------------

// No size limit for the single block: the array never becomes paged by
// growing, and ArrayLockHandle works in every form.
constexpr u32 ARRAY_UNLIMITED = 0x0001;
// Read-only: a window is never written back; reading past the size does not
// grow the array; a spill array does not extend.
constexpr u32 ARRAY_READONLY = 0x0002;
// With ARRAY_READONLY (low byte of the flags exactly 6): pages of the data
// that lie before the window are released as the window moves forward (data
// read once).
constexpr u32 ARRAY_RELEASE_READ = 0x0004;
// Spill array: windows are written to and read from a temporary file.
constexpr u32 ARRAY_SPILL = 0x0008;
// Activated at creation; ArrayDestroy deactivates it once before freeing.
constexpr u32 ARRAY_AUTOACTIVE = 0x0200;
// Window limit from the array footprint; a single block without a guarantee
// and without ARRAY_UNLIMITED becomes paged at its first growth; growth
// through an access asks for 2048 bytes more above the footprint, 1 below.
constexpr u32 ARRAY_FOOTPRINT = 0x1000;
// ArrayOf first makes sure of the memory reserve (ArrayCheckReserve) and
// answers null when that fails.
constexpr u32 ARRAY_CHECK_RESERVE = 0x2000;

// Memory category of array records and state (the default of ArrayPtrCreate).
constexpr u32 ARRAY_CATEGORY = 21;

// Access modes: where a new window is placed around the element asked for.
constexpr u32 ARRAY_ACCESS_FORWARD = 0;   // the window begins at it
constexpr u32 ARRAY_ACCESS_CENTRED = 1;   // it lies in the middle
constexpr u32 ARRAY_ACCESS_BACKWARD = 2;  // the window ends at it

// Error set when the temporary file of a spill array cannot be created or
// written: the window's data is lost, so searches over the array must fail.
// (Error 2, a failed read, is cleared by the next window fault; this one is
// not.)
//   ERR_OPEN_FILE

// ---- the record ------------------------------------------------------------

struct Array_t {
    u32 first;        // index of the first element of the window
    u32 end;          // one past the window's last element (single block:
                      // the capacity in elements, which is the size)
    u32 elemSize;     // element size in bytes, fixed at creation
    u8* window;       // element `first` of the window; null when none
    i32 dirty;        // 1 after the window was handed out or changed
    u32 flags;        // creation flags
    u32 guarantee;    // bytes addressable from any ArrayOf pointer (0: one
                      // element)
    u32 kind;         // 0 = paged form; else the single block's category
    mmHandle handle;  // paged: the state block; single: the data block
    void* mapped;     // locked pointer of handle while active
    i32 activations;  // activation count
};

// Compare functions answer negative, 0 or positive as the first argument
// sorts before, equal to or after the second. Sorting passes two element
// pointers; searching passes the key and an element pointer.
using ArrayCompareFn = int (*)(const void* a, const void* b);

// ---- creation and life -----------------------------------------------------

// Initialises a caller-held record (memory category 21). `data` may be an
// existing memory handle whose contents become the array (size = its byte
// size / elemSize); the array owns it from then on. A paged data handle
// makes a paged array; a single block stays a single block.
void ArrayPtrCreate(Array_t* array, u32 elemSize, mmHandle data, u32 flags);

// The same with an explicit memory category for the single block (0 = 21).
void ArrayPtrCategoryCreate(Array_t* array, u32 elemSize, mmHandle data, u32 flags, u32 category);

// Allocates a record (a single block of category 3), initialises it as
// ArrayPtrCreate does and answers its handle (the record is mmLock(handle)).
// The caller frees the handle after ArrayDestroy.
mmHandle ArrayCreate(u32 elemSize, mmHandle data, u32 flags);

// Counts an activation; the first one makes the elements addressable.
// Answers the locked pointer of `handle` (null for an empty single block).
void* ArrayActivate(Array_t* array);

// Drops an activation; the last one writes a dirty window back, frees the
// window buffer and clears the window.
void ArrayDeActivate(Array_t* array);

// The same, but nothing is written back.
void ArrayDeActivateRO(Array_t* array);

// Paged form: writes the window back and empties it. No effect otherwise.
void ArrayReset(Array_t* array);

// Frees the array (with ARRAY_AUTOACTIVE and a non-zero activation count it
// is deactivated once first). keep 0 frees the data and answers null;
// keep -1 answers the data handle unchanged; keep n > 0 answers it resized
// to n elements. The caller then owns the handle. A spill array closes its
// files; a temporary file whose name was never taken (ArrayDetachSpillFile)
// is deleted. The record is cleared.
mmHandle ArrayDestroy(Array_t* array, i64 keep);

// ---- element access --------------------------------------------------------

// Pointer to element index for reading and writing (sets dirty). *avail (when
// given) receives the number of elements addressable contiguously from it.
// An index at or past the size grows the array (not a read-only one). Null
// when ARRAY_CHECK_RESERVE is set and the reserve fails, when the size would
// not fit in 32 bits (ERR_MEMORY), for a read-only array read past its size,
// and from a spill array while an error is pending.
void* ArrayOf(Array_t* array, u32 index, u32* avail);

// Pointer for reading: does not set dirty and never grows the array; null
// for an index at or past the size.
const void* ArrayOfConst(Array_t* array, u32 index, u32* avail);

// Copies one element out / in. Neither grows the array; an index at or past
// the size copies nothing and answers 0. Answer: bytes copied.
u32 ArrayGet(Array_t* array, u32 index, void* dst);
u32 ArrayPut(Array_t* array, u32 index, const void* src);

// Number of elements (single block: its capacity in elements; paged: the
// count, which a resize sets to the capacity granted).
u32 ArrayGetSize(const Array_t* array);

// Sets the number of elements; 0 frees all data (a paged array returns to an
// empty single block). Answers the size afterwards.
u32 ArraySetSize(Array_t* array, u32 n);

// Sets the guarantee (bytes addressable from any ArrayOf pointer). Answers 0
// when it is unchanged, else the window limit.
u32 ArraySetGuarantee(Array_t* array, u32 bytes);

// Where the next windows are placed (ARRAY_ACCESS_*); paged form only.
void ArraySetAccessMode(Array_t* array, u32 mode);

// Moves count elements from index from to index to (overlap allowed),
// growing the array to cover both ranges.
void ArrayMove(Array_t* array, u32 to, u32 from, u32 count);

// The data block's pointer when the array is one block (or has
// ARRAY_UNLIMITED and its data is one block); else null.
void* ArrayLockHandle(Array_t* array);
void ArrayUnlockHandle(Array_t* array);

// Byte arrays (element size 1). MemcpyTo copies len bytes in from index,
// growing the array, and answers the bytes copied. MemcpyFrom copies len
// bytes out without growing (stops at the size) and answers the bytes copied.
// Memcpy does either: toBuffer non-zero copies out of the array.
u32 ArrayMemcpyTo(Array_t* array, u32 index, const void* src, u32 len);
u32 ArrayMemcpyFrom(void* dst, Array_t* array, u32 index, u32 len);
u32 ArrayMemcpy(Array_t* array, u32 index, void* buffer, u32 len, int toBuffer);

// Copies the characters of text (no NUL) into the array from index; answers
// their number.
u32 ArrayStrcpyTo(Array_t* array, u32 index, const char* text);

// Copies the characters from index up to, not including, the next NUL into
// buffer, at most bufferSize of them; no NUL is written. Answers the index of
// that NUL, or the array's size when none lies within it. The string's length
// is the answer minus index; it was cut when that exceeds bufferSize.
u32 ArrayStrcpyFrom(char* buffer, u32 bufferSize, Array_t* array, u32 index);

// ---- sorting and searching -------------------------------------------------

// Sorts the first count elements (clamped to the size).
void ArrayQsort(Array_t* array, u32 count, ArrayCompareFn compare);

// Binary search of the sorted elements start .. start + count - 1 with
// compare(key, element). Found: the first equal index (never below start),
// *found = 1. Else the insertion point (start + count when the key sorts
// after all), *found = 0. Count 0 answers 0 with *found = 0.
u32 ArrayBsearch(Array_t* array, const void* key, u32 start, u32 count, ArrayCompareFn compare,
                 int* found);

// Linear search of a sorted range: the first element for which
// compare(key, element) is not positive (*found 1 when equal, 0 when the key
// sorts before it); start + count with *found 0 when every element sorts
// before the key. Count 0 answers 0.
u32 ArrayLsearch(Array_t* array, const void* key, u32 start, u32 count, ArrayCompareFn compare,
                 int* found);

// Linear search of an unsorted range for the first element with
// match(key, element) == 0 (*found 1); else start + count (*found 0). Count 0
// answers 0.
u32 ArraySearch(Array_t* array, const void* key, u32 start, u32 count, ArrayCompareFn match,
                int* found);

// Removes from the first count elements every element equal to the one kept
// before it, keeping order; answers the new count. The size is not changed.
u32 ArrayDeDupe(Array_t* array, u32 count, ArrayCompareFn compare);

// ---- memory helpers --------------------------------------------------------

// A data handle for an array: paged (8192-byte pages) above the footprint,
// else one block.
mmHandle ArrayHandleAlloc(u32 bytes, u32 category);

// The array footprint (8192); 0 before the first array of the process.
u32 ArrayGetFootprint();

// 1 when the memory reserve lets an array grow, else 0.
int ArrayCheckReserve();

// Records a page-average hint and answers it (unused by the arrays).
u32 ArraySetPageAverage(u32 value);

// ---- spill arrays ----------------------------------------------------------

// Spill arrays only (null otherwise): writes the window back, takes the
// temporary file's name out of the array and answers it (a handle holding
// the NUL-terminated path; the caller now owns the name and the file and
// deletes both), and stores in *bytes the position after the last write.
mmHandle ArrayDetachSpillFile(Array_t* array, u32* bytes);

// Backs a read-only spill array (ARRAY_READONLY | ARRAY_SPILL) with an
// existing temporary file; the name stays the caller's (it is copied).
// Answers 1, or 0 when the array is no read-only spill array.
int ArrayAttachSpillFile(Array_t* array, const char* name);

// ---- tests -----------------------------------------------------------------

// Forgets the module settings (ArrayGetFootprint answers 0 again) and the
// spill-name counter.
void ArrayResetForTests();

// Directory of the temporary files of spill arrays (null restores the
// system's temporary directory). The text is copied.
void ArraySetSpillDirForTests(const char* directory);

// Paged form: the window buffer is in use (the window is a copy), the access
// mode, the window capacity in elements. Single block: false, 0, 0.
bool ArrayWindowIsBufferForTests(const Array_t* array);
u32 ArrayWindowCapacityForTests(const Array_t* array);
