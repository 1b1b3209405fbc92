// The search engine record and the least form of the local search engine.
//
// SearchEngineObject_t is the record every database's search engine fills
// (fifteen operations, then the private block). The local engine here is
// the least that the local database and its record extractor need until
// the full engine stands: it keeps the statement, counts a statement that
// is one index term (optionally in double quotes) through its own
// dictionary, and positions the database's record extractor on the n-th
// record of that term. Any other statement fails the count with error
// 0x010D. The full engine replaces this module whole.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct FieldTableObject_t;
struct RecordExtractorObject_t;
struct ThesaurusObject_t;
struct StndBtreeObject_t;

// The counts of a search (five words).
struct HitCount_t {
    u32 records;      // 0xFFFFFFFF while not counted
    u32 occurrences;  // 0xFFFFFFFF while not counted
    u32 broadened;
    u32 recordCopies;
    u32 estimate;
};

constexpr u32 SE_NOT_COUNTED = 0xFFFFFFFF;
constexpr u32 SE_ERR_NO_STATEMENT = 0x0111;  // there is no search to run
constexpr u32 SE_ERR_FORM = 0x010D;          // a statement this engine cannot run

struct SearchEngineObject_t {
    int (*Activate)(SearchEngineObject_t* se);
    int (*DeActivate)(SearchEngineObject_t* se);
    void (*Destroy)(SearchEngineObject_t* se);
    void (*SetPhraseLimit)(SearchEngineObject_t* se, i32 value);
    i32 (*GetPhraseLimit)(SearchEngineObject_t* se);
    void (*SetCallback)(SearchEngineObject_t* se, mmHandle callback);
    mmHandle (*GetCallback)(SearchEngineObject_t* se);
    void (*SetSearch)(SearchEngineObject_t* se, const char* statement);
    void (*GetSearch)(SearchEngineObject_t* se, char* buffer, u32 size);
    int (*CountHits)(SearchEngineObject_t* se, HitCount_t* out, int flag, int value);
    int (*PositionRE)(SearchEngineObject_t* se, const char* code, u32 n);
    i32 (*GetRelative)(SearchEngineObject_t* se, const char* code, u32 record, int* exact);
    void (*SetCacheAhead)(SearchEngineObject_t* se, u32 records);
    void (*CheckInProgress)(SearchEngineObject_t* se);
    void (*CheckOutProgress)(SearchEngineObject_t* se);

    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};

// The local engine (handle of category 1). Stores "!14" = 1 in the
// configuration. Null with an error pending when its dictionary cannot be
// made. The owner calls Destroy, then frees the handle.
mmHandle LocalSECreate(ConfigObject_t* config, FieldTableObject_t* fields,
                       RecordExtractorObject_t* extractor, ThesaurusObject_t* thesaurus,
                       StndBtreeObject_t* stopwords, mmHandle invertAccess);
