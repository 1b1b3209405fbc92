// Buffered arrays and bit maps.
//
// Buffered arrays: a text held in a file or a memory handle is split into
// lines, and each line is stored as one string of a string array (the
// database help reader and the search history reader use them). A line ends
// at CR, LF or CR LF; the terminator byte (when not 0) is added after each
// stored line; empty lines are dropped unless asked for.
//
// Bit maps: arrays of 32-bit words in which bit i lies in word i / 32 at bit
// position i % 32 from the least significant bit; a free bit is 0, a used
// bit 1. The bit-map functions trust the caller's bounds.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/sarray.h"

// ---- buffered arrays ---------------------------------------------------------------

// Splits the first `length` bytes held in `handle` into lines and stores
// line k as string first + k of the string array (appended to what that slot
// holds). The handle stays the caller's and is not changed. Answers the
// number of lines stored; 0 when memory ran short while reading (the lines
// already stored stay stored).
u32 BufferedArrayHFileLoad(SArray_t* sarray, u32 first, mmHandle handle, u32 length,
                           char terminator, int keepEmpty);

// The same with keepEmpty 0.
u32 BufferedArrayHLoad(SArray_t* sarray, u32 first, mmHandle handle, u32 length, char terminator);

// Reads the whole file and splits it as above; 0 when it cannot be read.
u32 BufferedArrayFileLoad(SArray_t* sarray, u32 first, const char* fileName, char terminator,
                          int keepEmpty);

// The same with keepEmpty 0.
u32 BufferedArrayLoad(SArray_t* sarray, u32 first, const char* fileName, char terminator);

// ---- bit maps ------------------------------------------------------------------------

// The first bit of the first run of `count` free bits lying wholly within
// bits start .. start + length - 1; -1 when there is none or length < count.
i32 FindGap(const u32* bits, u32 start, u32 length, u32 count);

// Clamps `at` into low .. high, searches from at up to high first, then
// (when low < at) from low up to the smaller of high and at + count.
i32 FindGapAt(const u32* bits, u32 low, u32 high, u32 at, u32 count);

// Sets (value non-zero) or clears count bits from bit start.
void SetBits(u32* bits, u32 start, u32 count, int value);

// The number of consecutive used bits from bit start (0 when it is free).
u32 CountBits(const u32* bits, u32 start);

// The index of the first of words 0 .. n - 1 that differs from value, or -1.
i32 ScanWordNE(const u32* words, u32 n, u32 value);

// The index of the first of values 0 .. n - 1 that equals value, or -1.
i32 ScanShortEQ(const u16* values, u32 n, u16 value);

// Reverses the bit order of each of the `length` bytes. The length is a
// 16-bit signed count: 0 or less, and 32768 or more, leave the buffer as it
// is.
void ReverseBitOrder(void* buffer, i32 length);
