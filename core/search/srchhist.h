// Search history: the process-wide numbered list of the statements run since
// the program started, and the search history files it is saved to and
// loaded from.
//
// A statement may refer to an earlier entry by a number sign and its number
// ("#2 AND x"). Deleting, inserting, saving and loading entries rewrite those
// references so that they keep pointing at the same searches. A reference
// only ever points at a lower-numbered entry; a loaded file that breaks this
// is kept as it is and reported by the find parser when the entry is used.
//
// Each entry may cache the engine form of its statement. The caches are
// registered with the memory manager as freeable: memory pressure may drop
// any cache that is not marked in use (SrchHistCacheInUse).
//
// History file (text):
//   offset  size  content
//   0       13    "Thistlebourne" (the maker field)
//   13      6     "ASCII " ("BINARY" marks the legacy binary form, read only)
//   19      3     "3.1" when an operator-language tag follows, else "3.0"
//   22      3     "WIN"
//   25      1     "N"
//   26      -     3.1 only: the tag as "*" and up to three characters, padded
//                 with blanks to 4 bytes; then the description; a line feed
//   then          one statement per line, each ended by a line feed
// A carriage return or line feed inside a statement or the description is
// written as a blank (to the parser both are white space), so that every
// line stays one entry.
//
// Single-threaded.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct UIParserObject_t;

// One entry (numbered from 1).
struct SearchEntry_t {
    u32 occurrences;
    i32 records;          // 0 with error 0: not run; -1: written back uncounted
    u32 errorCode;        // of the last run
    mmHandle statement;   // NUL-terminated statement, or null
    mmHandle engineForm;  // cached engine form, or null (may vanish when unmarked)
};

// The most entries the list holds; operations that would grow it further
// answer null (or 0) and change nothing.
constexpr u32 SRCHHIST_MAX_ENTRIES = 10000;

// The maker field, the header length and the longest description kept.
constexpr const char* SRCHHIST_MAKER = "Thistlebourne";
constexpr u32 SRCHHIST_HEADER_SIZE = 26;

// ---- life ----------------------------------------------------------------------

// Empties the list (freeing what it held) and registers the memory notifier
// of the engine-form caches.
void SrchHistInitialize();

// Unregisters the notifier and frees every entry.
void SrchHistTerminate();

// Bracket work on the list (counted; no other effect).
void SrchHistActivate();
void SrchHistDeActivate();

// ---- entries -------------------------------------------------------------------

u32 SrchHistGetCount();

// Entry n (from 1). For n beyond the count the list first grows with zeroed
// entries up to n. Answers null for n = 0 or n > SRCHHIST_MAX_ENTRIES. The
// pointer is valid until the list next changes.
SearchEntry_t* SrchHistSkipto(u32 n);

// Stores the handle as entry n's engine-form cache (replacing and freeing an
// older one; growing the list as SrchHistSkipto does; n = 0 stores nothing)
// and marks it freeable. The history owns the handle from then on; a handle
// it cannot store is freed.
void SrchHistCacheSearch(u32 n, mmHandle engineForm);

// Unmarks a cache handle so that it stays while the caller uses it; the
// caller gives it back with SrchHistCacheSearch.
void SrchHistCacheInUse(mmHandle engineForm);

// A new zeroed entry k + 1, the entries from k + 1 moving up and their
// references renumbered. Null when the list would pass its maximum.
SearchEntry_t* SrchHistInsert(u32 k);

// Deletes entries first..last; later entries that refer into the range get
// the referenced statements inlined in parentheses, other references move
// down. Out-of-range bounds are clipped; an empty range does nothing.
void SrchHistDeleteRange(u32 first, u32 last);

// Deletes bare references ("#3", "#") and repeated statements.
void SrchHistDeleteRedundant();

// 1 when an entry after last refers to a number in first..last.
int SrchHistCheckRange(u32 first, u32 last);

// ---- statements ----------------------------------------------------------------

// A new handle holding the statement with every reference whose number is
// at least `from` shifted by `shift` (references below `from` and number
// signs without digits stay). A reference of more than 11 digits stays.
mmHandle SrchHistRenumber(const char* statement, u32 from, i32 shift);

// A new handle holding the statement with every reference to n replaced by
// "(" + replacement + ")".
mmHandle SrchHistInline(const char* statement, u32 n, const char* replacement);

// ---- files ---------------------------------------------------------------------

// Writes the entries of the ranges ({first, last} pairs, in the order to be
// written) to the file with the description; references into unsaved
// entries are inlined, the others renumbered; with a parser each statement
// is translated into the tag's operator language (a tag of at most three
// characters; a non-empty tag writes version 3.1). The file is written under
// a temporary name and renamed over the old one only when everything was
// written, so a failed save leaves the old file as it was. Answers 1, or 0
// when nothing was saved.
int SrchHistSaveAs(UIParserObject_t* parser, const char* tag, const char* fileName, u32 rangeCount,
                   const u32* ranges, const char* description);
int SrchHistSave(const char* fileName, u32 rangeCount, const u32* ranges, const char* description);

// Appends the statements of a history file (text or legacy binary) as new
// entries; references are renumbered to point at the loaded entries; with a
// parser statements are translated from the file's operator language.
// Answers the number of the first loaded entry, or 0 when nothing was loaded.
u32 SrchHistLoadAs(UIParserObject_t* parser, const char* fileName);
u32 SrchHistLoad(const char* fileName);

// A new handle with the description of a history file, or null when the
// file is none (or shorter than the header).
mmHandle SrchHistGetDescription(const char* fileName);

// ---- tests -------------------------------------------------------------------

// Terminates the list if it is set up and clears the activation count.
void SrchHistResetForTests();
