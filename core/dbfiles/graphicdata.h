// Graphic data objects: one TIFF image, held in a file object or delivered
// by a pipe (such as the virtual file the graphics provider opens, wrapped
// in a pipe), sized, described, decoded region by region in batches of rows
// for display or printing, and copied to a file.
//
//     GraphicDataObject_t* g = (GraphicDataObject_t*)PipeGraphicDataCreate(&pipe);
//     if (!g) ...                                   // error 310: not a TIFF image we decode
//     g->Activate(g);
//     g->SetVerticalScale(g, 10); g->SetHorizontalScale(g, 10);   // tenths: 20 is half size
//     GraphicRect_t all{0, 0, width, height};
//     g->SetRegion(g, &all);                        // left rounded down to a multiple of 8
//     g->DecodeRows(g, 40, user, fn);               // fn(user, rows, count, first) per batch
//     g->DeActivate(g);
//     g->Destroy(g);                                // the owner frees the handle
//     mmFree(g);
//
// Batches: uncompressed and LZW images give rows of ((right - left) * bits
// per sample + 31) / 32 * 4 bytes at full size (the scales are ignored),
// bottom-up (the batch's first row at the highest address, a device-
// independent bitmap of `count` rows from the buffer's start); Group 4 images
// give rows of ((Width + 15) / 16) * 2 bytes reduced by the scales, top-down,
// white as 1 bits, in a buffer filled with 0xFF first. Samples otherwise are
// as the file holds them (grey values, palette indexes).
//
// The header is read and checked at creation (tiff.h). Decoding memory is
// the batch buffer, one strip (a single strip larger than 16000 bytes is read
// in windows as the decoder uses it) and the bilevel decoder's work areas
// for the image's width and height; a strip that passes the source's end or
// holds fewer rows than it should fails the decoding with error 313.
//
// One decoding at a time in the process: a DecodeRows begun inside the
// callback of another fails with error 313.
#pragma once

#include <cstdio>

#include "core/dbfiles/tiff.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"

// Source kinds.
constexpr i32 GRAPHIC_SOURCE_TIFF = 1;

// Image kinds of the image information.
constexpr u32 GRAPHIC_KIND_PALETTE = 1;       // 4 or 8 bits with a color map
constexpr u32 GRAPHIC_KIND_UNCOMPRESSED = 2;  // bilevel uncompressed; grey without a map
constexpr u32 GRAPHIC_KIND_COMPRESSED = 3;    // bilevel compressed

// Report flags of GraphicDataLogging.
constexpr u32 GRAPHIC_REPORT_HEADER = 2;  // print the header block always

struct GraphicRect_t {
    i32 left, top, right, bottom;
};

// Receives row count rows, the first of them row first of the region (from
// 0). The buffer is the decoding's; it is reused for the next batch.
using GraphicRowFn = void (*)(void* user, u8* rows, u32 count, u32 first);

// What ImageInfo describes (made on the first request and kept).
struct GraphicImageInfo_t {
    u32 width;
    u32 height;
    u32 kind;  // GRAPHIC_KIND_*
    u32 bitsPerSample;
    // The color map (kind 1) or the gray response curve (kind 2 with 4 or 8
    // bits), u16 values; else none. The object's; freed with it.
    mmHandle palette;
    u32 grayResponseUnit;  // kind 2 with 4 or 8 bits, else 0
    u32 photometric;
    u32 xResolution;
};

struct GraphicDataObject_t {
    int (*Activate)(GraphicDataObject_t* g);
    int (*DeActivate)(GraphicDataObject_t* g);
    // Frees every block the object holds; the owner frees the handle.
    void (*Destroy)(GraphicDataObject_t* g);
    // Copies the image's bytes unchanged to a new file: 1, or 0 with error
    // 312 (the file cannot be created, a source of 50 bytes or less or one
    // that ends early) or 2 (a short write, a failed close or rename). The
    // copy is made beside the file and takes its place only whole: a save
    // that fails leaves the file as it was.
    int (*SaveAs)(GraphicDataObject_t* g, const char* path);
    // Scales in tenths (10 full size, 20 half, 15 two thirds); they change
    // only Group 4 decoding. Answer 1.
    int (*SetVerticalScale)(GraphicDataObject_t* g, u16 tenths);
    int (*SetHorizontalScale)(GraphicDataObject_t* g, u16 tenths);
    // Stores the region, left rounded down to a multiple of 8, the rest kept
    // inside the image; answers the stored left.
    i32 (*SetRegion)(GraphicDataObject_t* g, const GraphicRect_t* region);
    // bottom * 10 / vertical scale - top * 10 / vertical scale (16 bits).
    u32 (*Height)(GraphicDataObject_t* g);
    // 8 * ((right / 8) * 10 / horizontal scale - (left / 8) * 10 /
    // horizontal scale), the difference in 16 bits.
    u32 (*Width)(GraphicDataObject_t* g);
    // Decodes the region and hands it to fn in batches of batch rows: 1, or
    // 0 with error 313 (an empty region, damaged data, another decoding
    // running) or 4 (no memory for the buffers).
    int (*DecodeRows)(GraphicDataObject_t* g, u32 batchRows, void* user, GraphicRowFn fn);
    // The document name and image description texts (the object's), or 0.
    mmHandle (*Title)(GraphicDataObject_t* g);
    mmHandle (*Caption)(GraphicDataObject_t* g);
    // The GraphicImageInfo_t (the object's).
    mmHandle (*ImageInfo)(GraphicDataObject_t* g);

    mmHandle privateHandle;
    void* priv;  // while active
    u32 activations;
};

// A graphic over a file object (kind 1: TIFF; the file is set to read mode
// 3 and opened, and closed by Destroy). Answers the new object (category 1),
// or 0 with error 310 when the image is not a TIFF file or not decodable.
// Another kind gives an object that only stores regions and scales.
mmHandle FileGraphicDataCreate(i32 kind, mmHandle file);

// A graphic delivered by a pipe (the caller's, kept active by the caller or
// activated around each use; it must outlive the object). 0 for a null pipe,
// or 0 with error 310 as above.
mmHandle PipeGraphicDataCreate(PipeObject_t* pipe);

// Sets the header report's stream and flags (the report is on when both
// are non-zero; it covers file sources); answers the stream.
std::FILE* GraphicDataLogging(std::FILE* stream, u32 flags);

// The row sink of the Group 4 decoding: copies a decoded row into the batch
// and hands full batches to the callback. 1 after the region's last row.
int OutputCallback(const u8* row, u32 length);

// Clears the report settings, the decoding state and the decoders' state.
void GraphicDataResetForTests();
