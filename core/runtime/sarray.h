// String arrays: lists of strings indexed from 0, built on an Array_t.
//
// Two modes, fixed at creation:
//   pointer mode (SARRAY_POINTER)  one memory handle per string (null = no
//       string); each string is a NUL-terminated block of its own; strings can
//       be set, appended to, removed, moved, sorted and merged.
//   flat mode (SARRAY_FLAT)  the strings lie back to back, each
//       NUL-terminated, in one byte array; strings are added at the end, and
//       a cursor makes reading in ascending order cheap.
//
// A string array is created empty, activated around use (accesses are valid
// only while active) and destroyed by its owner. In pointer mode one string at
// a time is current: the pointer answered by SArrayOf, SArraySet or
// SArrayStrcat stays valid until the next of these calls (or a call that
// frees that string) or the last deactivation; SArrayLock pointers stay valid
// until the string is freed.
//
// The pointer-mode-only functions (Strcat, Remove, Lock, Move, Pack, sorting
// and merging) do nothing on a flat-mode array (they answer null or 0).
//
// Single-threaded; a caller that holds a current pointer across another
// caller's calls on the same array sees it change.
#pragma once

#include "core/runtime/array.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

constexpr i32 SARRAY_POINTER = 0;
constexpr i32 SARRAY_FLAT = 1;

struct SArray_t {
    i32 activations;
    i32 mode;       // SARRAY_POINTER or SARRAY_FLAT
    Array_t items;  // pointer mode: mmHandle elements; flat: bytes
    u32 size;       // number of strings
    // Pointer mode.
    mmHandle current;  // the string most recently handed out as a pointer
    mmHandle* table;   // the handle table while the items are one block and
                       // not empty (and the array is active); else null
    // Flat mode: the cursor string.
    u32 cursorIndex;
    u32 cursorOffset;  // its byte offset
    u32 cursorLength;  // its length plus one (its NUL)
};

// Compare functions of the pointer-mode sort, search and merge receive
// pointers to slots (const mmHandle*) or, as the first argument of a
// search, the caller's key.
using SArrayCompareFn = ArrayCompareFn;

// ---- creation and life -----------------------------------------------------

// Clears a caller-held record: pointer mode / flat mode.
void SArrayPtrCreate(SArray_t* sarray);
void FlatSArrayPtrCreate(SArray_t* sarray);

// Allocates a record (memory category 3) in pointer mode and answers its
// handle (the record is mmLock(handle)); the caller frees the handle after
// SArrayDestroy.
mmHandle SArrayCreate();

// Counts an activation; the first one activates the items. Answers the handle
// table (pointer mode; null while the items are empty or paged), or (void*)1
// in flat mode.
void* SArrayActivate(SArray_t* sarray);

// Drops an activation; the last one forgets the current string and
// deactivates the items.
void SArrayDeActivate(SArray_t* sarray);

// Frees every string (pointer mode) and the items; the record is cleared (it
// stays the caller's).
void SArrayDestroy(SArray_t* sarray);

u32 SArrayGetSize(const SArray_t* sarray);

// Sets the number of strings. Flat mode: only the size changes (strings are
// not removed). Pointer mode: equal size answers 0; growing adds empty slots;
// shrinking frees the dropped strings. Otherwise answers n.
u32 SArraySetSize(SArray_t* sarray, u32 n);

// ---- strings ---------------------------------------------------------------

// Pointer to string i, or null when its slot is empty. Pointer mode: an index
// at or past the size first grows the array to i + 1; the string becomes
// current. Flat mode: null for an index at or past the size; the string
// becomes the cursor, and is addressable whole from the pointer.
char* SArrayOf(SArray_t* sarray, u32 i);

// Stores a copy of text as string i (null text leaves the slot empty and
// answers null). Pointer mode: an index at or past the size grows the array;
// the old string is freed; the copy becomes current and is answered. Flat
// mode: only i == size (append) or i == size - 1 (rewrite the last string)
// are allowed; answers text, or null for any other index.
char* SArraySet(SArray_t* sarray, u32 i, const char* text);

// Appends text to string i (an empty slot receives a copy); an index at or
// past the size grows the array first. The joined string becomes current and
// is answered (null when the memory manager refuses the resize).
char* SArrayStrcat(SArray_t* sarray, u32 i, const char* text);

// Takes the handle of string i out of its slot (the slot becomes empty) and
// answers it; the caller owns it. The size does not change.
mmHandle SArrayRemove(SArray_t* sarray, u32 i);

// Locked pointer of string i (null when empty) without changing the current
// string; SArrayUnlock releases it.
char* SArrayLock(SArray_t* sarray, u32 i);
void SArrayUnlock(SArray_t* sarray, u32 i);

// Moves the handles of count strings from index from to index to (overlap
// allowed), first growing the size to cover both ranges. Strings of the
// destination range that are not part of the source range are freed first;
// source slots that the destination does not cover become empty.
void SArrayMove(SArray_t* sarray, u32 to, u32 from, u32 count);

// Closes the gaps: non-empty slots move down in order and the size becomes
// their number.
void SArrayPack(SArray_t* sarray);

// ---- sorting, searching, merging (pointer mode) ----------------------------

// Sorts the first count slots with compare(slot a, slot b).
void SArrayQsort(SArray_t* sarray, u32 count, SArrayCompareFn compare);

// ArrayBsearch, ArraySearch and ArrayLsearch over the slots, with the same
// arguments and results.
u32 SArrayBsearch(SArray_t* sarray, const void* key, u32 start, u32 count, SArrayCompareFn compare,
                  int* found);
u32 SArraySearch(SArray_t* sarray, const void* key, u32 start, u32 count, SArrayCompareFn match,
                 int* found);
u32 SArrayLsearch(SArray_t* sarray, const void* key, u32 start, u32 count, SArrayCompareFn compare,
                  int* found);

// Byte-by-byte comparison of two slots' strings as unsigned characters (an
// empty slot counts as ""); -1, 0 or 1. For SArrayQsort.
int SArrayQcompare(const void* slotA, const void* slotB);

// The same between a plain string key and a slot's string. For
// SArrayBsearch.
int SArrayBcompare(const void* key, const void* slot);

// Merges the strings of source into target; both sorted by compare (called
// with a target slot and a source slot). Source strings equal to the target
// string they meet are dropped. Source is destroyed afterwards (its record
// stays the caller's, cleared).
void SArrayPtrMerge(SArray_t* target, SArray_t* source, SArrayCompareFn compare);

// SArrayPtrMerge with a source record held in a memory handle (from
// SArrayCreate), which is freed afterwards.
void SArrayMerge(SArray_t* target, mmHandle sourceHandle, SArrayCompareFn compare);
