// Stopwords: the words a database did not index, for all fields or for
// single fields. A list is a string-array B-tree view (core/dbfiles/sabtree.h)
// over sorted keys: a stopword of all fields is the word itself, a stopword
// of one field is the field's short name, ".@" and the word (a lookup with
// the field's name as prefix finds that field's words).
//
// Old-format databases keep their stopwords in the old feature file (.F)
// image (numbers little-endian):
//   offset 38  u16  W: count of the 16-bit words stored from offset 50, the
//                   stopword offsets
//   offset 40  u8   E: field records (12 bytes each) after them
//   offset 43  u8   G: citation records (6 bytes each) after those
//   offset 50       W offsets, then the field and citation records, then the
//                   texts area at 50 + 2 * (W + 6E + 3G)
// Stopword i (0 <= i <= W - 2) is the byte range from offset(i) to
// offset(i + 1) of the texts area, packed 3-to-2 when ":56" is 1 (the
// default) and plain text otherwise.
//
// New-format databases list them in configuration items ":59.<field>"
// (":59.ALL" for every field) whose values are NUL-separated words.
#pragma once

#include "core/dbfiles/btree.h"
#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

using StopwordsObject_t = StndBtreeObject_t;

// Error recorded for a damaged stopword area (an offset outside the image,
// offsets going backwards, an odd packed length).
//   ERR_INDEX_PAGE

// The stopword list of an old-format database from its configuration (for
// ":56") and its old feature file image (a memory handle; null: no image).
// Answers the handle of the view. A damaged stopword area records
// ERR_INDEX_PAGE and gives an empty list.
mmHandle LocalStopwordsCreate(ConfigObject_t* config, mmHandle featureImage);

// The stopword list of a new-format database from its ":59" items, sorted
// by unsigned byte comparison.
mmHandle LocalNewStopwordsCreate(ConfigObject_t* config);
