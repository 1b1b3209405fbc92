// Posting decoders: the internals shared by the decoders of the two
// inverted-file layouts (invert.h holds the public interface).
//
// Each decoder reads its list through one buffer (the list reader): the
// first read takes bufferSize * 1.5 bytes (or whole 8192-byte pages for
// large requests) at the list offset, later refills take the next bytes of
// the file. A list that needs bytes the file does not have is damaged.
#pragma once

#include "core/search/invert.h"

// The buffer size a decoder reads with for a requested size.
u32 PostdecBufferSize(u32 requested);

// The filter mode of a list of (low, high) pairs: 0 none, 1 single fields,
// 2 ranges.
u32 PostdecFilterMode(const u32* pairs, u32 count);
