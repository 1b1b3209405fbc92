// What the search engine reaches of the local record extractor.
//
// The local record extractor (core/localdb/localre.h) sits above the search
// engine: the local database creates both and hands the engine its
// extractor. The engine needs two of the extractor's own calls, a private
// copy for reading a record beside the caller's and the places where a term
// occurs in the current record; the extractor installs them here when the
// first one is created, as the help module installs FieldHelpAccess. Until
// then the engine gets no copy and no instances.
#pragma once

#include "core/dbfiles/rehandle.h"
#include "core/runtime/array.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// A term occurrence found by LocalREGetInstances.
struct LocalREInstance_t {
    u32 field;
    u32 paragraph;
    u32 word;
};

struct LocalREAccess {
    // LocalRECopyCreate: a second extractor over the source's files.
    mmHandle (*copyCreate)(RecordExtractorObject_t* source);
    // LocalREGetInstances: appends LocalREInstance_t entries to out and
    // answers their number.
    u32 (*getInstances)(RecordExtractorObject_t* re, const char* term, const char* upperTerm,
                        const char* anchors, int field, Array_t* out);
};
void LocalREAccessSet(const LocalREAccess* access);  // copied; null removes it

// Through the installed access: 0 when there is none.
mmHandle LocalREAccessCopyCreate(RecordExtractorObject_t* source);
u32 LocalREAccessGetInstances(RecordExtractorObject_t* re, const char* term, const char* upperTerm,
                              const char* anchors, int field, Array_t* out);

// Removes the access (the next LocalRECreate installs it again).
void LocalREAccessResetForTests();
