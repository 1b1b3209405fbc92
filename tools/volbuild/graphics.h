// Graphics of a database: the graphics index and data files, TIFF images for
// them, and the LZW coder those images use.
//
// Graphics index (".CGI", item ":42"), little-endian:
//   offset        size
//   0             64    header (written as zero bytes; readers skip it)
//   64 + 18 * g   18    entry of graphic g (from 0): u32 offset in the data
//                       file, u32 length, i16 type, 8 zero bytes
// Graphics data (".CGF", item ":41"): the graphics' bytes one after another,
// in the order given.
//
// TIFF images (revision 6.0 layout; "II" little-endian unless asked for "MM"):
//   0  "II" or "MM"   2  42   4  u32 offset of the directory (8: it follows)
//   8  u16 entry count, 12-byte entries in tag order (u16 tag, u16 type,
//      u32 count, 4-byte value or offset), u32 0 (no further directory);
//      then the values that do not fit their entry, then the strips.
// Tags written: 256 width, 257 length, 258 bits per sample, 259 compression,
// 262 photometric interpretation, 269 document name (when a title is
// given), 273 strip offsets, 277 samples per pixel (1), 278 rows per strip,
// 279 strip byte counts, 320 color map (when given). Samples are packed most
// significant bit first, each row starting on a byte.
//
// LZW (compression 5): clear code 256, end of information 257, first free
// code 258, code widths 9 to 12. Each strip starts with a clear code and
// ends with the end code. Two orders:
//   standard   codes packed most significant bit first; a reader, one table
//              entry behind the writer, widens when its next free code
//              passes 2^w - 2 (the writer when its own passes 2^w - 1);
//   old-style  the older variant: codes packed least significant bit first
//              and every widening one code later (a reader widens past
//              2^w - 1). No other encoder writes it.
// A strip therefore begins 0x80 0x00 (standard) or 0x00 0x01 (old-style).
// Table entries stop at code 4094; by default the coder then starts over
// with a clear code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild {

enum class LzwOrder {
    kStandard,
    kOldStyle,
};

struct LzwOptions {
    LzwOrder order = LzwOrder::kStandard;
    // Start over with a clear code once the table holds code 4094; false
    // keeps coding with the full table.
    bool clearWhenFull = true;
};

// The LZW codes of the data, framed by a clear and an end code.
Bytes LzwEncode(const Bytes& data, const LzwOptions& options = {});

struct TiffImageSpec {
    uint32_t width = 0, height = 0;
    unsigned bitsPerSample = 8;  // 1, 4 or 8
    unsigned photometric = 1;    // 0 white is zero, 1 black is zero, 3 palette
    unsigned compression = 1;    // 1 none, 5 LZW
    LzwOrder lzwOrder = LzwOrder::kStandard;
    uint32_t rowsPerStrip = 0;       // 0: the whole image in one strip
    std::vector<uint16_t> colorMap;  // 3 << bitsPerSample values (photometric 3)
    std::string title;               // the document name; empty: none
    bool bigEndian = false;
    // The rows, (width * bitsPerSample + 7) / 8 bytes each.
    Bytes samples;
};

// A TIFF file of the image; throws BuildError when the description does not
// hold together (sizes, bit depths, a color map of the wrong length).
Bytes TiffImage(const TiffImageSpec& spec);

struct GraphicSpec {
    Bytes bytes;
    int16_t type = 1;
};

struct GraphicsFiles {
    Bytes index;  // ".CGI"
    Bytes data;   // ".CGF"
};

// The index and data files of the graphics, numbered from 0 in order.
GraphicsFiles GraphicsImages(const std::vector<GraphicSpec>& graphics);

}  // namespace volbuild
