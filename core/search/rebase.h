// Hit navigation over a record extractor: moving between the fields of the
// current record that hold hit marks. In cooked field text every hit is
// marked by ESC "H" ... ESC "h".
//
// The extractor's own MoveField (its SkiptoTagged slot) is used when the
// implementation fills it. An extractor that leaves it empty is navigated
// by reading each field's cooked text through its record pipe and looking
// for the marks; those reads are bounded by the text's length (a mark cut
// short by the end of the text is no mark).
//
// The handle layout and its base operations (RECreate) are rehandle.h.
#pragma once

#include "core/dbfiles/rehandle.h"
#include "core/runtime/kvtypes.h"

// The mark of a hit and the flag bit added to the markup level for moves.
constexpr const char* RE_HIT_MARK = "\033H";
constexpr u32 RE_MOVE_FLAG = 0x8;

// The last field: counts the fields, stores count - 1 (0 when none) in the
// index (when given) and selects it; null when the record has no fields.
FieldInfo_t* RecordExtractorLast(RecordExtractorObject_t* re, int* index);

// The first field that holds a hit: selects field 0, tests it, and moves
// forward when it has none. The index is updated by the move.
FieldInfo_t* RecordExtractorFirstHit(RecordExtractorObject_t* re, int* index);

// The last field that holds a hit: selects the last field, tests it, and
// moves backward when it has none.
FieldInfo_t* RecordExtractorLastHit(RecordExtractorObject_t* re, int* index);

// The next / previous field holding a hit after / before the field at the
// index.
FieldInfo_t* RecordExtractorNextHit(RecordExtractorObject_t* re, int* index);
FieldInfo_t* RecordExtractorPreviousHit(RecordExtractorObject_t* re, int* index);

// The number of hit marks (ESC "H") in length bytes of cooked text; an ESC
// in the last byte starts nothing.
u32 CookedTextCountHits(const char* text, u32 length);

// The most bytes of one field's cooked text that the pipe-reading
// navigation examines.
constexpr u32 RE_NAVIGATION_READ_LIMIT = 1u << 20;
