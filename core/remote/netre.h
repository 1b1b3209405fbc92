// The remote record extractor: what the other remote components ask of it.
#pragma once

#include "core/dbfiles/rehandle.h"
#include "core/runtime/kvtypes.h"

// Aims the extractor at the records of a search text (a statement, or a
// dictionary term as ">TERM" or ">FIELD:TERM") and at its hit (0-based).
void NetREAim(RecordExtractorObject_t* re, const char* text, u32 hit);

// The records the next page request asks for besides the wanted one.
void NetRESetReadAhead(RecordExtractorObject_t* re, u32 records);
