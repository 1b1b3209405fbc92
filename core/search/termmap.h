// The term mapper: turns a free-text statement into a ranked list of index
// terms of the database, each offered as a ready search statement.
//
// MapParse parses the statement (it must be a phrase or quoted text unless
// the mapper takes anything), runs it on the database's search engine and
// reads sample records of the result: spread evenly over the hits, in groups
// of five, or (relevance ranking) the records with the most hits. The
// phrases of the term fields of those records ("L26", or the list given)
// are counted, stopwords and the database's exclusion list ("L35") left
// out; a thesaurus-mode database ("!01") may add the permuted index's terms
// that match the statement's words. What remains are the phrases found in
// more than the minimum share of the records read, most frequent first.
//
// The first six operations have the shape of the find parser's
// (findparse.h), so that the object layer drives a mapper as a parser:
// MapParse, MapCount, MapGetTerm (a term and its search statement).
//
// Share of a term: records it was found in * 100 / records read, rounded to
// the nearest percent; terms of the permuted index always stay. Progress
// goes to the callback (CallBackMapperCreate) as a CallBackReport_t whose
// first word is the percentage: the search is the first 5 percent.
//
// Life: uiMapCreate -> Activate -> option setters / MapParse / MapCount /
// MapGetTerm ... -> DeActivate -> Destroy -> mmFree of the handle by its
// owner. One mapping runs at a time. Single-threaded.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/search/findparse.h"

struct VirtualDatabase_t;

// The error code of a statement that is not a phrase or quoted text.
constexpr i32 MAP_ERR_NOT_A_PHRASE = 28;
// The count of a term taken from the permuted index.
constexpr u32 MAP_PERMUTED_COUNT = 0x7FFFFFFF;
// The texts MapGetTerm gives when there are no terms.
constexpr const char* MAP_NO_TERM_TEXT = "**ERROR**";

struct MapperObject_t {
    u32 (*Activate)(MapperObject_t* mapper);
    u32 (*DeActivate)(MapperObject_t* mapper);
    void (*Destroy)(MapperObject_t* mapper);
    // 1 mapped, 0 not (error filled: the parser's, or MAP_ERR_NOT_A_PHRASE).
    int (*MapParse)(MapperObject_t* mapper, const char* statement, UIParserError_t* error);
    u32 (*MapCount)(MapperObject_t* mapper);
    // Term i (the last one for a larger i): statement = the term, engine form
    // = its search statement; both handles are the caller's to free.
    UIParserResult_t* (*MapGetTerm)(MapperObject_t* mapper, u32 i, UIParserResult_t* out);

    mmHandle privateHandle;
    void* privateData;  // while active
    u32 activations;
};

// A new mapper over the database: the fields searched in thesaurus mode
// (null: "L27"), the fields read for terms (null: "L26"), the most records
// read, the minimum share in percent (0-99; anything else is 0), the term
// count that stops reading early (0: never), a progress callback handle or
// null. Answers the mapper's handle.
mmHandle uiMapCreate(VirtualDatabase_t* database, const char* searchFields, const char* termFields,
                     u32 budget, u32 minimumShare, u32 earlyStop, mmHandle callback);
MapperObject_t* uiMapPtrCreate(MapperObject_t* mapper, VirtualDatabase_t* database,
                               const char* searchFields, const char* termFields, u32 budget,
                               u32 minimumShare, u32 earlyStop, mmHandle callback);

// Options.
void NLMapTakeAnything(MapperObject_t* mapper);
void NLMapDoRelevanceRanking(MapperObject_t* mapper);
void NLMapAddInPermutedTerms(MapperObject_t* mapper, u32 value);
void NLMapDedupeList(MapperObject_t* mapper);
void NLMapSetMaxTime(MapperObject_t* mapper, u32 seconds);

// The term's count after the last mapping (its share in percent after the
// cut; MAP_PERMUTED_COUNT for a term of the permuted index), and the
// number of records read. For the object layer and tests.
u32 MapTermShare(MapperObject_t* mapper, u32 i);
u32 MapRecordsRead(MapperObject_t* mapper);

// The mapper's parser is made over the database's parser view, which the
// database layer fills (LocalDatabaseFillParserSeam); it installs this hook.
using MapParserSeamFn = void (*)(VirtualDatabase_t* database, FindParserDatabase* out);
void MapSetParserSeam(MapParserSeamFn fill);
MapParserSeamFn MapGetParserSeam();
// Forgets the hook (a registered test reset).
void MapResetForTests();
