// Graphics provider: a graphic's number -> a file object that reads exactly
// that graphic's bytes, and the graphic's type.
//
// The local provider reads the graphics index (":42", ".CGI") and serves the
// bytes out of the graphics data file (":41", ".CGF"). Index, little-endian:
//   offset        size
//   0             64    header, not read
//   64 + 18 * g   18    entry of graphic g (from 0): u32 offset in the data
//                       file, u32 length, i16 type, 8 bytes not read
// No file stays open between calls. What the bytes are (normally a TIFF
// image) is the graphic data objects' concern.
//
// Numbers and entries are checked: a number that is not below the index's
// entry count, an entry whose range passes the end of the data file, and an
// index or data file name too long for the provider are refused like a file
// that does not open (errors 304 and 307); nothing read from the files is
// trusted.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Error codes it raises (core/runtime/errcodes.h):
//   GRAPHICS_ERR_INDEX: the graphics index cannot be used
//   GRAPHICS_ERR_DATA: the graphics data cannot be used

constexpr u32 GRAPHICS_NAME_SIZE = 128;
constexpr u32 GRAPHICS_INDEX_HEADER = 64;
constexpr u32 GRAPHICS_ENTRY_SIZE = 18;

// What Open hands out.
struct GraphicOpenResult_t {
    i32 type;       // the entry's 16-bit type widened with its sign
    mmHandle file;  // a VXFILE_T handle (virtual file), the caller's
};

struct GraphicsProviderObject_t {
    int (*Activate)(GraphicsProviderObject_t* provider);
    int (*DeActivate)(GraphicsProviderObject_t* provider);
    // Frees the state; the owner frees the provider's handle.
    void (*Destroy)(GraphicsProviderObject_t* provider);
    // Graphic by number (decimal text; the name and length are not used):
    // fills out and answers 1, or answers 0 (with an error, except for a
    // provider without graphics).
    int (*Open)(GraphicsProviderObject_t* provider, const char* name, const char* number,
                u32 length, GraphicOpenResult_t* out);

    mmHandle stateHandle;  // 0 for a provider without graphics
    void* state;           // while active
    u32 activations;
};

// The local provider's state.
struct LocalGraphicsState_t {
    char indexName[GRAPHICS_NAME_SIZE];
    char dataName[GRAPHICS_NAME_SIZE];
    u32 indexNameTooLong;
    u32 dataNameTooLong;
};

// A new provider (category 1) from the database's configuration handle.
// With ":42" the provider reads graphics; without ":41" the item "!13" is
// set to 0 (every Open then fails with 307). Without ":42" it is a provider
// without graphics whose Open answers 0 with no error.
mmHandle LocalGraphicsProviderCreate(ConfigObject_t* config);

// The local provider's DeActivate and Destroy (shared with other providers
// whose state is one block).
int LocalGraphicsProviderDeActivate(GraphicsProviderObject_t* provider);
void LocalGraphicsProviderDestroy(GraphicsProviderObject_t* provider);
