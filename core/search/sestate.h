// The state of a local search engine, which every search node reads.
//
// The local engine keeps this record as its private block; every node
// constructor receives it (the search context) and reads the database's
// components and settings from it, and adds its cost to it. Tests fill one
// from a database opened through the list (LocalSEStateInit) and build and
// step node trees over it before any engine exists.
#pragma once

#include "core/runtime/callback.h"
#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/membank.h"
#include "core/runtime/mm.h"
#include "core/search/seobject.h"
#include "core/search/snode.h"

struct DCObject_t;
struct FieldTableObject_t;
struct StndBtreeObject_t;
struct RecordExtractorObject_t;

constexpr u32 SESTATE_CODE_SIZE = 17;

struct LocalSEState_t {
    char code[SESTATE_CODE_SIZE];        // "L01"
    char memberCode[SESTATE_CODE_SIZE];  // "L07"
    ConfigObject_t* config;
    FieldTableObject_t* fields;
    DCObject_t* dictionary;           // the engine's own word dictionary
    DCObject_t* thesaurusDictionary;  // null without a thesaurus
    StndBtreeObject_t* stopwords;
    RecordExtractorObject_t* extractor;
    mmHandle invertAccess;  // the database's InvertAccessObject_t handle

    u32 registration;  // node-cache registration id
    u32 databaseId;    // search-cache database id
    u32 firstRecord;   // "D54"
    u32 lastRecord;    // "D53"

    SNodeLimitInfo_t thesaurusLimit;  // from "D20"
    SNodeLimitInfo_t fieldLimit;      // default field limit ("L23"/"L24")
    u32 fieldLimitInUse;
    mmHandle aliases[3];  // copies of "D62", "D67", "D70" when all three exist
    u32 dataTypeSelector;

    // The current build and run.
    u32 nodeBytes;       // cost of the nodes built
    u32 nodeCount;       // term and cache nodes
    mmHandle lockedIds;  // u32 search-cache ids locked by this search
    u32 lockedCount;
    u32 degraded;  // a proximity operator fell back to a coarser level
    // How the stored results that the run reads for parts of the statement
    // evaluated proximity (SC_PROXIMITY_*): what it stores inherits it.
    u32 cachedProximity;
    MemoryBank_t* bank;

    // Progress.
    CallBackObject_t* callback;  // null: no reports
    u32 taskId;
    u32 percent;  // reported so far
    u32 lastReportClock;
    u32 cancelled;  // the callback asked to stop this run (core error 1 set)

    // Hit window of a positioned run (record hits start..end), and storage.
    u32 windowStart;
    u32 windowEnd;
    u32 hasWindow;
    u32 maxStored;
    u32 countOnly;
    u32 wantInstances;
    // The statement is evaluated again over a stored result (its words
    // read from the record text): an operator decides its lowering by its
    // operands' first postings over the whole database (snode_probe.h).
    u32 exactOverResult;

    // The statement and its counts.
    mmHandle statement;  // engine form, NUL-terminated; null: none
    HitCount_t counts;
    u32 rerun;        // a stored search evaluated again for hit positions
    u32 keepTermIds;  // stored postings carry their term ids
    u32 lastResultId;
    // Hit index -> record of every 256th hit of the last count, so that a
    // window of hits is evaluated from the nearest one before it.
    mmHandle checkpoints;  // SEStateCheckpoint_t
    u32 checkpointCount;

    // The engine (local engine only).
    i32 phraseLimit;
    mmHandle callbackHandle;        // the callback given to SetCallback
    CallBackObject_t callbackCopy;  // a copy of its record (callback points here)
    mmHandle ownDictionary;         // the engine's own dictionary
    mmHandle root;                  // the built node tree (SNode_t), null: none
    i32 hitCursor;                  // the hit the root stands on; -1 none
    u32 relativeCursor;
    u32 rootCacheId;  // 0xFFFFFFFF none
    u32 cacheAhead;
    u32 recordCopyValue;  // ":48"
    mmHandle recordCopy;
    u32 recordCopyInUse;
    u32 continueRelative;  // ":55"
    u32 preI4;
    u32 countValue;
    u32 activeFlag;
};

struct SEStateCheckpoint_t {
    u32 hit;
    u32 record;
};

// Whether proximity broadened for terms stored without word positions is
// made exact: a record copy finds their words in the record text, and a
// phrase limit of 0 asks for the broadened (fast) count.
inline bool LocalSEStateMakesExact(const LocalSEState_t* s) {
    return s->recordCopy && s->recordCopyValue && s->phraseLimit != 0;
}

// Adds the cache id to the ids the search has locked.
void LocalSEStateLocked(LocalSEState_t* state, u32 id);
// Notes that hit `hit` lies in `record` (kept for every 256th hit).
void LocalSEStateCheckpoint(LocalSEState_t* state, u32 hit, u32 record);
constexpr u32 SESTATE_CHECKPOINT_EVERY = 256;
// Whether LocalSEStateCheckpoint keeps the hit: an evaluation calls it for
// these only (it numbers every hit).
inline bool LocalSEStateCheckpointDue(u32 hit) {
    return hit % SESTATE_CHECKPOINT_EVERY == 0 && hit != 0;
}
// The last checkpoint at or before the hit ({0, 0}: none).
SEStateCheckpoint_t LocalSEStateCheckpointBefore(const LocalSEState_t* state, u32 hit);
void LocalSEStateClearCheckpoints(LocalSEState_t* state);
// Whether "D54" <= "D53" < 0x7FFFFFFF; otherwise sets the error and
// answers false.
bool LocalSEStateRecordRange(LocalSEState_t* state);

// Fills the state from a database's components (kept, not owned: they must
// outlive the state) and its configuration: codes, record range, alias
// lists, the thesaurus limit of "D20"; registers with the node cache and
// takes the database's search-cache id. The dictionaries are the caller's.
void LocalSEStateInit(LocalSEState_t* state, ConfigObject_t* config, FieldTableObject_t* fields,
                      DCObject_t* dictionary, DCObject_t* thesaurusDictionary,
                      StndBtreeObject_t* stopwords, RecordExtractorObject_t* extractor,
                      mmHandle invertAccess);
// Frees what the state holds (limits, alias copies, the locked-id list).
void LocalSEStateRelease(LocalSEState_t* state);

// Reports {percent, count} through the callback (nothing without a callback
// or a task). When the callback asks to stop, the run is cancelled: the
// cancelled flag and core error 1 (unless an error is pending) are set, and
// the answer is false. Cancelled stays set until the next count clears it.
bool LocalSEStateReport(LocalSEState_t* state, u32 percent, u32 count);
// Adds one to the reported percentage (at most 75) and reports it through
// the callback: the progress of term look-ups. False when the callback
// asks to stop.
bool LocalSEStateLookupProgress(LocalSEState_t* state);
