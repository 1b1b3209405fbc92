// The BOS link index of a database: a dictionary-like index (DCObject_t
// layout) of link keys over the database's link files ("FL.BOI" keys,
// "FL.BOS" data), whose entries hand their linked text to the record
// extractor given at creation (its SetPipeText). A database without link
// files gets an empty index: every lookup finds nothing.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/mm.h"

struct RecordExtractorObject_t;

// A new index (handle of category 1), or null with the error pending when
// the link data file is named but cannot be opened. The owner calls
// Destroy, then frees it.
mmHandle BOSLinkIndexCreate(ConfigObject_t* config, RecordExtractorObject_t* extractor);
