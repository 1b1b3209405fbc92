// Texts in memory handles and small text helpers, shared by the server
// client's caches and the record extractor.
//
// Hashes are case-insensitive sums: the upper-cased characters (ASCII
// letters folded, never the C library's locale) weighted 3, 8, 13, ...
// (step 5); a null or empty text gives 0 and a sum of 0 becomes 1. They let a
// cache reject a slot before any text is compared.
#pragma once

#include <cstddef>

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// The case-insensitive hash of a text (0 for null or "").
i32 StrHashNoCase(const char* text);

// A new single-block memory handle (category 5) holding a copy of the text
// with its NUL (a null text is copied as ""). When hash is given it receives
// StrHashNoCase of the text. The caller frees the handle with mmFree.
mmHandle HandleStrDup(const char* text, i32* hash);

// The same hash over the text a handle holds (read page by page for a paged
// handle, up to the first NUL or the handle's end): 0 for a null handle, 1
// for an empty text.
i32 HandleTextHash(mmHandle handle);

// 1 when both are null, or when the text equals the handle's text
// (case-insensitive when exact is 0, byte for byte otherwise); else 0.
int HandleTextEqual(const char* text, mmHandle handle, int exact);

// Copies at most size - 1 bytes of the text and always terminates; nothing
// when the destination is null or size is 0. A null text copies as "".
void StrCopyBounded(char* destination, const char* text, u32 size);

// The same into a whole array.
template <size_t N>
void StrCopyBounded(char (&destination)[N], const char* text) {
    StrCopyBounded(destination, text, static_cast<u32>(N));
}

// The bytes of the handle's text before its first NUL (0 for null).
u32 HandleTextLength(mmHandle handle);

// Copies the handle's text from offset, at most size - 1 bytes, stopping at
// a NUL, and terminates. Answers destination.
char* HandleTextCopy(char* destination, mmHandle handle, u32 offset, u32 size);

// Compares the text with the handle's text from offset, byte by byte (as
// unsigned) and including the terminating NUL, over at most limit bytes (0:
// no limit). Answers -1 when the text sorts first, 0 or 1.
int HandleTextCompare(const char* text, u32 limit, mmHandle handle, u32 offset);

// The same comparison of two handles' texts (-1 when a's sorts first).
int HandleTextCompareHandles(mmHandle a, mmHandle b);
