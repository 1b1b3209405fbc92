// The bilevel image decoder: CCITT Group 4 coded rows (ITU-T T.6, two-
// dimensional coding against a reference line, with the white and black run
// codes of T.4 in horizontal mode) into bitmap rows of a chosen region,
// reduced horizontally and vertically by factors given in tenths.
//
// The Group 4 driver of the graphic data objects (graphicdata.cpp) sets the
// parameters, feeds the coded data of a strip in pieces and receives every
// output row through the row sink. One parameter block and one set of work
// areas serve the process: one decoding at a time.
//
//     FaxAllocateWorkAreas(width, height);      // before the first strip
//     FaxSetInput(buffer); FaxSetInputSize(size); FaxSetInputLength(n);
//     FaxSetLastInput(1); ... the other setters ...
//     FaxSetMode(FAX_MODE_NEW_IMAGE);
//     for (;;) {
//         u16 r = FaxDecode();
//         if (r == FAX_MORE_INPUT) {            // the unread bytes now start the buffer
//             u32 kept = FaxUnreadBytes();      // read more behind them
//             ... read up to size - kept bytes to buffer + kept ...
//             FaxSetInputLength(newBytes); FaxSetMode(FAX_MODE_CONTINUE);
//         } else break;                         // rows done, strip end or an error
//     }
//     FaxFreeWorkAreas();
//
// Coded bits are taken least significant bit first (the driver bit-reverses
// data stored most significant bit first). Output rows hold white as 1 bits
// and black as 0 bits, as the image is seen: the coded colours are flipped
// when the image's black is zero.
//
// Row selection: image row r (counted from 1 since the last new-image start)
// gives an output row when r > rows to skip and, with vertical reduction d
// and tenths t, r mod d = 0 (t = 0) or some multiple of 10d + t lies in
// 10r .. 10r + 9 (t != 0).
//
// Horizontal reduction: with s = 10 * reduction + tenths, a black run from
// start to end (end excluded) is drawn from start * 10 / s for
// (end - start) * 10 / s pixels (start / d and (end - start) / d when the
// tenths are 0), at least 1 pixel for a run that has any; the row handed
// out is bytes (left / 8) * 10 / s .. (right / 8) * 10 / s - 1 of the
// reduced line.
//
// Bounded: the work areas are sized from the image (a line of up to 65535
// pixels, every change of it; a selection byte per row), a line whose runs
// pass the line width or whose changes overflow the list is an invalid
// code, and the bit reader never reads past the bytes delivered.
#pragma once

#include "core/runtime/kvtypes.h"

// Results of FaxDecode.
constexpr u16 FAX_STRIP_END = 0;    // the strip's rows are decoded
constexpr u16 FAX_MORE_INPUT = 1;   // the input is used up: deliver more
constexpr u16 FAX_ROWS_DONE = 2;    // the rows to produce are done, or the sink said stop
constexpr u16 FAX_INVALID = 65535;  // an invalid code (or the input ended inside a row)
constexpr u16 FAX_UNKNOWN_COMPRESSION = 65526;

// Start modes.
constexpr u16 FAX_MODE_NEW_IMAGE = 0;
constexpr u16 FAX_MODE_CONTINUE = 1;
constexpr u16 FAX_MODE_NEW_STRIP = 9;

// Last-input values.
constexpr u16 FAX_MORE_FOLLOWS = 0;
constexpr u16 FAX_STRIP_ENDS = 1;
constexpr u16 FAX_LAST_STRIP_ENDS = 2;

// Receives each output row (its bytes in the decoder's line buffer); answers
// non-zero when no more rows are wanted.
using FaxRowSink = int (*)(const u8* row, u32 length);

// ---- parameters -------------------------------------------------------------------

void FaxSetInput(u8* buffer);
void FaxSetInputSize(u32 size);
// Bytes just delivered: at the start of the buffer for a start (modes 0 and
// 9), behind the unread bytes for mode 1.
void FaxSetInputLength(u32 length);
void FaxSetLastInput(u16 last);
// 4 is stored as the character '4'; any other value makes FaxDecode answer
// FAX_UNKNOWN_COMPRESSION.
void FaxSetCompression(u16 compression);
void FaxSetWhiteIsZero(u16 whiteIsZero);
void FaxSetLineWidth(u16 width);
void FaxSetMode(u16 mode);
// Integer parts (below 1: 1) and tenths (0-9; others: 0) of the scales.
void FaxSetVerticalScale(u16 reduction);
void FaxSetHorizontalScale(u16 reduction);
void FaxSetHorizontalTenths(u16 tenths);
void FaxSetVerticalTenths(u16 tenths);
void FaxSetRowSink(FaxRowSink sink);
void FaxSetRowsToProduce(u16 rows);
void FaxSetLeftColumn(u16 column);
// The column after the region; 0 means the line width.
void FaxSetRightColumn(u16 column);
void FaxSetRowsToSkip(u16 rows);
// Rows of the strip being decoded (0 becomes 6399) and the image's height
// (the rows of the selection table).
void FaxSetRowsPerStrip(u16 rowsPerStrip, u16 imageHeight);

// ---- decoding ---------------------------------------------------------------------

// Work areas for lines of up to width pixels and images of up to height
// rows: 1, or 0 when the memory cannot be had. Replaces earlier areas.
int FaxAllocateWorkAreas(u32 width, u32 height);
void FaxFreeWorkAreas();

// Runs the decoder from the current start mode over the input delivered so
// far (see the results above). After FAX_MORE_INPUT the unread bytes have
// been moved to the start of the buffer. A line width or image height
// beyond the work areas answers FAX_INVALID.
u16 FaxDecode();

// After FAX_MORE_INPUT: the unread bytes at the start of the buffer.
u32 FaxUnreadBytes();

// The first output byte and the bytes of an output row for the current
// parameters (what Start computes).
u32 FaxOutputFirstByte();
u32 FaxOutputByteCount();

// Clears the parameters and frees the work areas.
void FaxResetForTests();
