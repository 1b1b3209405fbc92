// The search engine record: what every database's search engine (local,
// group, remote) fills, and the counts of a search.
//
// The object layer drives an engine in this order for a count:
//     SetPhraseLimit, SetSearch, SetCallback, CheckInProgress, CountHits,
//     CheckOutProgress
// and then PositionRE for each record it shows.
#pragma once

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// The counts of a search (five words).
struct HitCount_t {
    u32 records;       // 0xFFFFFFFF while not counted
    u32 occurrences;   // hits; 0xFFFFFFFF while not counted
    u32 broadened;     // the search nodes broadened the search (a proximity operator
                       // over a list without positions acted at a coarser level)
    u32 recordCopies;  // set when the database keeps a record copy
    u32 estimate;      // the count is an estimate, not exact
};

constexpr u32 SE_NOT_COUNTED = 0xFFFFFFFF;
// Error codes it raises (core/runtime/errcodes.h):
//   SE_ERR_NO_STATEMENT: 273: there is no search to run
//   ERR_SEARCH_MEMORY: the memory reserve cannot be kept
//   SE_ERR_BUFFERING: a window's hits do not fit in storage
//   SE_ERR_NODES: not enough memory for the search nodes
//   SE_ERR_FORM: the statement is not engine form
//   SE_ERR_RECORD_RANGE: "D54"/"D53" do not describe a record range

struct SearchEngineObject_t {
    int (*Activate)(SearchEngineObject_t* se);
    int (*DeActivate)(SearchEngineObject_t* se);
    void (*Destroy)(SearchEngineObject_t* se);
    void (*SetPhraseLimit)(SearchEngineObject_t* se, i32 value);
    i32 (*GetPhraseLimit)(SearchEngineObject_t* se);
    void (*SetCallback)(SearchEngineObject_t* se, mmHandle callback);
    mmHandle (*GetCallback)(SearchEngineObject_t* se);
    void (*SetSearch)(SearchEngineObject_t* se, const char* statement);
    // Copies at most size - 1 characters and a NUL; nothing for size 0.
    void (*GetSearch)(SearchEngineObject_t* se, char* buffer, u32 size);
    // 1 counted, 0 not (flag 0 does nothing).
    int (*CountHits)(SearchEngineObject_t* se, HitCount_t* out, int flag, int value);
    // Positions the record extractor on hit n (or, with a code, on record n).
    int (*PositionRE)(SearchEngineObject_t* se, const char* code, u32 n);
    // The index of the record's hit (-1 before the first); *exact tells a hit.
    i32 (*GetRelative)(SearchEngineObject_t* se, const char* code, u32 record, int* exact);
    void (*SetCacheAhead)(SearchEngineObject_t* se, u32 records);
    void (*CheckInProgress)(SearchEngineObject_t* se);
    void (*CheckOutProgress)(SearchEngineObject_t* se);

    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};
