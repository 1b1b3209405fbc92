// The dictionary: the index of a database, the sorted list of its terms,
// each with its record and occurrence counts and its postings.
//
// Index browsing and the search engine reach an index through a DCObject_t.
// The local dictionary works over the two index B-trees of a database: the
// term index (":17", key = the term) and the field index (":18", key = the
// field number as five digits, then the term). Every entry carries an
// 11-byte value (big-endian numbers):
//   high nibble of byte 1 = 9: one posting held in the value: record =
//     bytes 2-4; position part 1 = low nibble b5, b6, high nibble b7; part 2
//     = b8; part 3 = b9.
//   10: two postings of one record: record = bytes 2-4; first: part 1 (5
//     bits) low nibble b5 and the top bit of b6, part 2 (6 bits) bits 6-1 of
//     b6, part 3 (5 bits) bit 0 of b6 and the high nibble of b7; second:
//     part 1 = b8 >> 3, part 2 = (b8 & 7) << 3 | b9 >> 5, part 3 = b9 & 0x1F.
//   otherwise: offset of the list in the inverted file = low 31 bits of
//     bytes 1-4; records (21 bits) = bit 7 of b8, b5, b6, high nibble b7;
//     occurrences = records + (low 7 bits of b8, b9, b10).
//
// Patterns (SetPattern): "*" any run, "?" up to one character each, "$"
// exactly one, "[a,b]" one of the alternatives, "\" takes the next character
// literally; "low:high" a range with both bounds, "^" before the ":"
// excludes the lower bound, after it the upper one; an empty upper bound is
// open. A plain term given to a browsing dictionary only chooses where
// browsing starts (every entry is accepted); a searching dictionary accepts
// exactly that term.
//
// Statuses: 0 the current entry is accepted; 1 the position lies before the
// first accepted entry; 2 after the last (or nothing can be accepted); 4 an
// error is pending.
//
// Single-threaded: the postings reader shares one static buffer and the
// PositionRE serial number among all dictionaries.
#pragma once

#include "core/dbfiles/scroller.h"
#include "core/runtime/array.h"
#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct FieldTableObject_t;
struct RecordExtractorObject_t;

constexpr u32 DC_STATUS_OK = 0;
constexpr u32 DC_STATUS_BEFORE = 1;
constexpr u32 DC_STATUS_AFTER = 2;
constexpr u32 DC_STATUS_REJECTED = 3;  // internal only
constexpr u32 DC_STATUS_ERROR = 4;

constexpr u32 DC_CODE_SIZE = 17;
constexpr u32 DC_TERM_SIZE = 96;
constexpr u32 DC_EXPANSION_SIZE = 99;
constexpr u32 DC_FIELD_SIZE = 16;
// An item of CollectWords: the term, then the collating sequence.
constexpr u32 DC_COLLECT_ITEM_SIZE = 192;
// The field number when postings are not limited to one field.
constexpr u16 DC_ALL_FIELDS = 0xFFFF;

// The word record GetWord fills.
struct DictWord_t {
    char database[DC_CODE_SIZE];
    char term[DC_TERM_SIZE];       // as shown
    char collating[DC_TERM_SIZE];  // each character's collation value plus 1
    char expansion[DC_EXPANSION_SIZE];
    u32 occurrences;
    u32 records;
    char field[DC_FIELD_SIZE];  // the field's short name when one field is browsed
    u32 status;
};

// One item of a term's postings: an inline posting (kind 1: record number
// and position word) or the list in the inverted file (kind 0: its offset).
struct DCPostingSource_t {
    u32 kind;
    u32 value;
    u32 position;  // part 1 in the low 16 bits, part 2, part 3 above
};

constexpr u32 DC_SOURCE_FILE = 0;
constexpr u32 DC_SOURCE_INLINE = 1;

// Two inline postings and the index of the next one to hand out.
struct DCInlinePostings_t {
    u32 next;
    u32 postings[4];  // record, position word; record, position word
};

struct DCPostings_t;
// Gives the next item; 1 while it gives one, 0 at the end.
using DCPostingSourceFn = int (*)(DCPostings_t* postings, DCPostingSource_t* item);

// The postings descriptor that GetPostings fills.
struct DCPostings_t {
    u16 field;  // DC_ALL_FIELDS when not limited to one field
    u32 occurrences;
    u32 records;
    u32 handedOut;  // the dictionary's flag before this call
    u32 atFlag;     // the term begins with "@"
    DCPostingSourceFn nextSource;
    DCInlinePostings_t* cursor;
    u32 status;
};

// The dictionary handle.
struct DCObject_t {
    void (*Activate)(DCObject_t* dc);
    void (*DeActivate)(DCObject_t* dc);
    void (*Destroy)(DCObject_t* dc);
    void (*SetPattern)(DCObject_t* dc, const char* pattern, const char* fields);
    void (*Locate)(DCObject_t* dc, const char* term);
    void (*First)(DCObject_t* dc);
    void (*Last)(DCObject_t* dc);
    void (*Next)(DCObject_t* dc);
    void (*Prev)(DCObject_t* dc);
    u32 (*GetWord)(DCObject_t* dc, DictWord_t* word);
    int (*PositionRE)(DCObject_t* dc, u32 index);
    void (*SetReadAhead)(DCObject_t* dc, u32 records);
    u32 (*GetPostings)(DCObject_t* dc, DCPostings_t* postings);
    i32 (*Extension)(DCObject_t* dc, i32 kind, i32 value);
    u32 (*CollectWords)(DCObject_t* dc, Array_t* array, u32 wanted);

    ScrollerObject_t* scroller;  // a browsing dictionary's scroller, or null
    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};

// A local dictionary over the database's index files. The field table,
// configuration, inverted-file access and record extractor are kept (not
// owned). When the inverted file holds lists the term index must hold keys:
// its reader then reports an empty leaf as a damaged page (ERR_INDEX_PAGE).
// The field index must hold keys when the term index's first term has its
// first posting in a field with an index of its own; a field index of one
// leaf is told so before a field pattern first reads it. Answers the
// handle (category 1), or null with an error pending (nothing left
// allocated). The owner deactivates, calls Destroy, then frees the handle.
mmHandle LocalDCCreate(FieldTableObject_t* fields, ConfigObject_t* config, mmHandle invertAccess,
                       RecordExtractorObject_t* extractor, u32 browse);

// The low 16 bits of the dictionary's mode in *mode, and a copy of its
// default field list ("L24"), or null.
mmHandle LocalDCGetDefaultFields(DCObject_t* dc, u16* mode);

// A copy (mmDuplicate) of the field table's handle, or null.
mmHandle LocalDCGetFieldTable(DCObject_t* dc);

// The inline postings' next-source function.
int DCInlinePostingNext(DCPostings_t* postings, DCPostingSource_t* item);

// The posting source of a term whose postings lie in the inverted file:
// one item of kind 0 with the offset held in the cursor; answers 1.
int IAFilePostingSource(DCPostings_t* postings, DCPostingSource_t* item);

// Numbers of fields with a numeric picture (for example "000000.00"):
// typed form to index form and back. 1 on success, 0 on failure.
int DCPictureToIndex(char* out, const char* typed, const char* picture);
int DCIndexToPicture(char* out, const char* stored, const char* picture);

// Forgets the process-wide PositionRE serial number.
void DCResetForTests();
