// The LZW decoder of TIFF strips (compression 5; revision 6.0, section 13):
// clear code 256, end-of-information code 257, first free code 258, code
// widths 9 to 12.
//
// Two code orders, told apart by a strip's first two bytes:
//   standard   codes most significant bit first (a strip begins 0x80 0x00,
//              the clear code); the width grows when the next free code
//              passes 510, 1022, 2046 (2^w - 2);
//   old-style  the older variant: codes least significant bit first (first
//              byte 0, bit 0 of the second set) and every widening one code
//              later (2^w - 1).
//
// The graphic data objects start the decoder at each strip and then ask it
// for one image row at a time; a string that does not fit the row asked for
// is kept and continues the next row. One decoding at a time: the state is
// one block per process, taken from the platform's global memory on the
// first start and kept.
//
// Bounded: the strip's end is the end of information (no code is read past
// it), a code above the next free code (or the next free code with no string
// before it) makes the decoding fail, and no string is deeper than the
// table.
#pragma once

#include "core/runtime/kvtypes.h"

// Codes.
constexpr u32 LZW_CLEAR = 256;
constexpr u32 LZW_END = 257;
constexpr u32 LZW_FIRST_FREE = 258;
constexpr u32 LZW_TABLE_END = 4095;  // entries up to 4094 are added

// Results of LzwDecode.
constexpr int LZW_DONE = 1;      // all bytes asked for were written
constexpr int LZW_AT_END = 0;    // the end-of-information code came first
constexpr int LZW_CORRUPT = -1;  // an impossible code

// The strip as the decoder reads it: a window of its bytes, which the owner
// can move on when the decoder needs bytes outside it.
struct LzwStrip_t {
    const u8* data;   // the window
    u32 base;         // the strip offset of data[0]
    u32 length;       // bytes in the window
    u32 stripLength;  // bytes in the whole strip
    // Makes the window start at (or before) the strip offset `from` and hold
    // what the buffer can; false when it cannot. Null: the window is the
    // whole strip.
    bool (*refill)(void* user, LzwStrip_t* strip, u32 from);
    void* user;
};

// Starts decoding the strip: 1, or 0 when the state block cannot be had.
int LzwDecoderInit(LzwStrip_t* strip);

// Writes the next n bytes of the decoded data to destination: LZW_DONE,
// LZW_AT_END (the end code, or the strip's end, came first), or
// LZW_CORRUPT.
int LzwDecode(LzwStrip_t* strip, u8* destination, u32 n);

// The next code at the current bit position in the strip's order (LZW_END at
// the strip's end); the position moves on by the width.
u32 LzwNextCode(LzwStrip_t* strip);

// What tests look at: the width, the next free code, the order.
struct LzwStateForTests {
    u32 width;
    u32 nextFree;
    bool oldStyle;
    u32 pending;  // bytes of a string kept for the next call
};
LzwStateForTests LzwGetStateForTests();

// Frees the state block.
void LzwResetForTests();

// ---- the platform's global memory (lzwstate_posix.cpp / lzwstate_win32.cpp) ----

// A zero-filled block that stays where it is (moveable global memory,
// locked, on Windows); null when it cannot be had.
void* LzwStateAlloc(u32 size);
void LzwStateFree(void* block);
