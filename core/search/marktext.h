// Marked texts: the records (and parts of records) a user has marked.
//
// A marked text is a set of marks; each names one record by its record
// descriptor and the part of it that is marked:
//
//   part text   kind                       counts as parts (MarkedTextCount 3)
//   "#3"        1 one field occurrence     1
//   "#3:7"      2 a range of occurrences   7 - 3 + 1 (a reversed "#7:3" too)
//   "TI"        3 a named part             1
//   ""          4 the whole record         0
//
// The marks stay sorted by database code (bytes compared unsigned, a prefix
// first) and then by record number, so that they read as a record sequence:
// the marked-record supplier (recsupply.h) walks the records of a marked
// text by their record runs.
//
// A mark owns the hits handle of its descriptor: MarkedTextAdd takes it from
// the caller, MarkedTextDelete and MarkedTextDestroy free it. MarkedTextGet
// hands out a copy of the descriptor that shows the mark's own handle (read
// it, never free it).
//
// Life: MarkedTextCreate (or MarkedTextPtrCreate on a record the caller
// holds) -> Activate -> Add / Find / Get / Count / Delete ... -> DeActivate
// -> MarkedTextDestroy -> mmFree of a created record by its owner. Every
// operation may also be called while the record is inactive.
#pragma once

#include "core/dbfiles/rehandle.h"
#include "core/runtime/array.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

constexpr u32 MARK_PART_SIZE = 40;  // the part text with its NUL

// Kinds of mark (MarkedTextItem_t::kind).
constexpr u32 MARK_OCCURRENCE = 1;
constexpr u32 MARK_RANGE = 2;
constexpr u32 MARK_NAMED = 3;
constexpr u32 MARK_WHOLE = 4;

// What MarkedTextCount counts.
constexpr u32 MARK_COUNT_MARKS = 2;
constexpr u32 MARK_COUNT_PARTS = 3;
constexpr u32 MARK_COUNT_RECORDS = 4;
constexpr u32 MARK_COUNT_DATABASES = 5;

// The query record number that narrows nothing.
constexpr u32 MARK_ANY_RECORD = 0xFFFFFFFF;

struct MarkedText_t {
    i32 activations;
    Array_t marks;  // elements: the mmHandle of each MarkedTextItem_t
    i32 count;
};

struct MarkedTextItem_t {
    u32 kind;                   // MARK_*
    RERecord_t record;          // its hits handle belongs to the mark
    char part[MARK_PART_SIZE];  // at most 39 characters and a NUL
};

// A new, empty marked text (a handle holding a MarkedText_t).
mmHandle MarkedTextCreate();
// Fills a record the caller holds: no marks, inactive.
MarkedText_t* MarkedTextPtrCreate(MarkedText_t* text);

// Counted activation; the first activates the mark array, the last
// deactivates it. Both answer the new count.
i32 MarkedTextActivate(MarkedText_t* text);
i32 MarkedTextDeActivate(MarkedText_t* text);

// Frees every mark with its hits and the array; the record stays with its
// owner.
void MarkedTextDestroy(MarkedText_t* text);

// Appends a mark for the record (its hits handle passes to the mark) and the
// part (null or "" the whole record; cut to 39 characters), then sorts the
// marks. Answers 1, or 0 with ERR_MEMORY pending when the mark's memory
// cannot be had (the caller keeps its hits handle then).
int MarkedTextAdd(MarkedText_t* text, const RERecord_t* record, const char* part);

// i = -1: deletes every mark (the activation count stays; an active record
// stays active). i in 0 .. count - 1: deletes mark i. Any other i changes
// nothing.
void MarkedTextDelete(MarkedText_t* text, i32 i);

// The index of the first mark of the same record (database code and record
// number; the part text is not compared), or -1.
i32 MarkedTextFind(MarkedText_t* text, const RERecord_t* record, const char* part);

// Copies mark i's descriptor (its hits handle stays the mark's) and, when
// part is given, its part text (40 bytes). Answers i, or -1 when there is no
// mark i.
i32 MarkedTextGet(MarkedText_t* text, i32 i, RERecord_t* record, char* part);

// Counts (MARK_COUNT_*) over the whole list or, with a query, over the marks
// of the query's database (a non-empty code) and, for marks and parts, of
// its record (a record number other than MARK_ANY_RECORD). A database with
// no marks counts 0. Any other kind answers 0.
u32 MarkedTextCount(MarkedText_t* text, u32 kind, const RERecord_t* query);

// A new marked text with a copy of every mark (hits copied), or 0 with an
// error pending when a copy cannot be made (nothing is left allocated).
mmHandle MarkedTextDuplicate(MarkedText_t* text);
