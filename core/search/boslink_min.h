// The BOS link index of a database: a dictionary-like index (DCObject_t
// layout) of link keys over the database's link files, whose entries hand
// their linked text to the record extractor given at creation (its
// SetPipeText).
//
// Least form: the index is empty (as for a database without link files):
// every lookup finds nothing (GetWord answers status 2) and reading an entry
// answers 0. The full index replaces this module whole.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/mm.h"

struct RecordExtractorObject_t;

// A new index (handle of category 1); the owner calls Destroy, then frees it.
mmHandle BOSLinkIndexCreate(ConfigObject_t* config, RecordExtractorObject_t* extractor);
