// TIFF headers of the databases' graphics.
//
// Before a graphic is shown, the header and first image file directory of
// its TIFF file are read into a TiffInfo_t and checked against the subset the
// graphic data objects decode (graphicdata.h): one sample per pixel of 1, 4
// or 8 bits, uncompressed, CCITT Group 4 (bilevel) or LZW (4 and 8 bits), in
// strips.
//
// The file (TIFF revision 6.0; "MM" big-endian, anything else
// little-endian):
//   offset  size
//   0       2     byte order
//   2       2     42
//   4       4     offset of the first directory (the only one read)
//   IFD     2     entry count n
//   IFD+2   12*n  entries: u16 tag, u16 field type, u32 count, 4 bytes that
//                 hold the values when they fit (the first of them in the
//                 first bytes), else their offset
// Field types read: 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL (two LONGs).
// Tags read (others are skipped):
//   256 ImageWidth, 257 ImageLength, 258 BitsPerSample (of two values the
//   second), 259 Compression, 262 PhotometricInterpretation, 266 FillOrder,
//   269 DocumentName, 270 ImageDescription, 273 StripOffsets, 277
//   SamplesPerPixel, 278 RowsPerStrip, 279 StripByteCounts, 282 XResolution,
//   283 YResolution, 290 GrayResponseUnit, 291 GrayResponseCurve, 320
//   ColorMap.
//
// Single values are kept as their low 16 bits. Texts, strip tables, curves
// and color maps of more than 1600 bytes are not read (the field stays
// empty: at most 400 strips, 800 curve or map values).
//
// Bounded by the source: every entry is read where it lies, every value
// block is checked against the source's size before it is read, and nothing
// is allocated from a count in the file before that count is checked. An
// image wider or taller than 65535 pixels, or whose strip tables differ in
// length, is refused by ValidateTiff.
#pragma once

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"
#include "core/runtime/vxfile.h"

// Codes of the graphics.
//   GRAPHIC_ERR_MEMORY: no batch or strip buffer
//   GRAPHIC_ERR_NOT_TIFF: not a TIFF file, or not decodable
//   GRAPHIC_ERR_TOO_LARGE: (kept for the text table)
//   GRAPHIC_ERR_SAVE: the copy cannot be written
//   GRAPHIC_ERR_DECODE: damaged data, empty region

// The largest block a header field may take (texts, tables, curves).
constexpr u32 TIFF_FIELD_LIMIT = 1600;

// Bits of TiffInfo_t::refused.
constexpr u16 TIFF_REFUSED_TOO_LARGE = 0x0001;     // width or length above 65535
constexpr u16 TIFF_REFUSED_STRIP_TABLES = 0x0002;  // offsets and byte counts differ in count

struct TiffInfo_t {
    u16 rowsPerStrip;            // 278; 65535
    u16 xResolution;             // 282, numerator / denominator; 0
    u16 yResolution;             // 283; 0
    mmHandle title;              // 269, NUL-terminated; none
    mmHandle caption;            // 270, NUL-terminated; none
    mmHandle stripOffsets;       // 273, u32 per strip; none
    mmHandle stripByteCounts;    // 279, u32 per strip; none
    mmHandle grayResponseCurve;  // 291, u16 per value; none
    mmHandle colorMap;           // 320, u16 per value; none
    mmHandle stripBuffer;        // made by the decoding
    u8* stripBufferPtr;
    u16 grayResponseUnit;  // 290; 2
    u16 bitsPerSample;     // 258; 1
    u16 compression;       // 259; 1
    u16 photometric;       // 262; 1
    u16 samplesPerPixel;   // 277; 1
    u16 stripCount;        // the count of 273; 0
    u16 imageWidth;        // 256; 0
    u16 imageLength;       // 257; 0
    u16 stripChunkSize;    // set by the decoding (0: no buffer)
    u16 chunksPerStrip;    // set by the decoding
    u16 fillOrder;         // 266; 1
    // What the reader adds to the record: the value counts of 279, 291 and
    // 320, and the reasons to refuse the image (TIFF_REFUSED_*).
    u16 byteCountCount;
    u16 grayCurveCount;
    u16 colorMapCount;
    u16 refused;
};

// Sets every field to its default (handles to none).
void InitialiseTiffData(TiffInfo_t* info);

// 1 when the image can be decoded, else 0: width and length not 0, one
// sample per pixel of 1, 4 or 8 bits, photometric interpretation 0, 1 or 3,
// compression 1 or 4 for 1 bit and 1 or 5 for more, both strip tables
// present and (with several strips) as many strips as the rows need, and
// nothing refused by the reader.
int ValidateTiff(const TiffInfo_t* info);

// Frees the blocks the record holds (texts, tables, curves, color map, strip
// buffer) and sets their handles to none.
void TiffFreeData(TiffInfo_t* info);

// ---- sources -----------------------------------------------------------------------

// Where a graphic's bytes come from: a file object (open) or an active pipe.
struct TiffSource_t {
    VXFILE_T* file;
    PipeObject_t* pipe;
    u32 size;  // bytes in the source
};

// A source over a file (its size taken) or a pipe (its size found by
// probing reads).
TiffSource_t TiffFileSource(VXFILE_T* file);
TiffSource_t TiffPipeSource(PipeObject_t* pipe);

// Reads up to length bytes at offset, in reads of at most 32767 bytes;
// answers the bytes read (fewer at the source's end). The read-ahead is
// passed to the file's first read.
u32 TiffSourceRead(const TiffSource_t* source, u32 offset, void* buffer, u32 length, u32 ahead = 0);

// ---- header readers ------------------------------------------------------------------

// Read the header of a file object (read mode 3 is set; the file must be
// open) or of a pipe into info, which holds the defaults. Set error 310 when
// the source is not a TIFF file (the record then keeps its defaults).
void TiffReadFileHeader(VXFILE_T* file, TiffInfo_t* info);
void TiffReadPipeHeader(PipeObject_t* pipe, TiffInfo_t* info);
void TiffReadHeader(const TiffSource_t* source, TiffInfo_t* info, u32 firstAhead);
