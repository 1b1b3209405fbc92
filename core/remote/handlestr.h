// Text copies in memory handles, for the record extractor and the remote
// components.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// A new single-block memory handle (category 5) holding a copy of the text
// with its NUL (a null text is copied as ""). When hash is given it receives
// the case-insensitive hash of the text: the sum of the upper-cased
// characters weighted 3, 8, 13, ... (step 5); 0 for an empty text, and a sum
// of 0 becomes 1. The caller frees the handle with mmFree.
mmHandle HandleStrDup(const char* text, i32* hash);
