// The local search engine: the search engine of a database on disk.
//
// An engine holds one statement (engine form) at a time. Counting runs it:
// the statement is read into a parse tree and simplified, parts whose
// results the search cache holds are replaced by CACHE(id) nodes, search
// nodes are built over the rest (a buffer node at the root), evaluated and
// stored. PositionRE then walks the stored hits (a positioned run stores a
// window of 500 hits around the one asked for when the result was not kept
// whole) and hands the record extractor the current record with its hit
// positions.
//
// One local engine per process is the active one: activating another ends
// the first one's search. Single-threaded.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/search/seobject.h"

struct FieldTableObject_t;
struct RecordExtractorObject_t;
struct ThesaurusObject_t;
struct StndBtreeObject_t;
struct LocalSEState_t;

// The engine of a local database (handle of category 1) over its
// components (kept, not owned). Stores the engine's capabilities in the
// configuration. Null with an error pending when its dictionary cannot be
// made. The owner calls Destroy, then frees the handle.
mmHandle LocalSECreate(ConfigObject_t* config, FieldTableObject_t* fields,
                       RecordExtractorObject_t* extractor, ThesaurusObject_t* thesaurus,
                       StndBtreeObject_t* stopwords, mmHandle invertAccess);

// Positions the engine's nodes on hit i: 1, or 0 when there is no such hit.
int LocalSESkipto(SearchEngineObject_t* se, u32 i);
// Ends the engine's search: nodes closed and destroyed, cache entries
// unlocked.
void LocalSEEndSearch(LocalSEState_t* state);
// Rewrites the PHRASE( terms with a repeated word (see the source). Answers
// a new handle with the text, or null when nothing was rewritten.
mmHandle LocalSERewriteTerms(const char* statement);

// The engine's state (tests read the window, counts and node count).
LocalSEState_t* LocalSEStateOf(SearchEngineObject_t* se);
// Tests: the parse tree of the last run as engine form ("" when none).
const char* LocalSELastTreeForTests();
// Forgets the active engine and the last tree.
void LocalSEResetForTests();
