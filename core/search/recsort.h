// Record sorters: the records a record supplier (recsupply.h) offers, in the
// order of the text of chosen fields.
//
// The sort order text names fields and directions: "TI d" sorts by TI
// descending, "AU a,PY d" by AU ascending and then PY descending; an item
// without a letter takes the letter of the item before it (the first one
// ascends). A name that stands for several fields (a field set) gives one
// sort item per field, all of one group: a record that lacks one of them
// sorts by the next one it has.
//
// Keys: the first 40 bytes of a field's text, without leading characters
// that are neither letters nor digits and without a leading article ("D48",
// default "a", "an", "the"; dropped when ":67" is 0 or the field has
// FIELD_REMOVE_ARTICLES); numeric fields right-aligned in 13 characters
// padded with "0". Keys compare with the core's case folding; a record
// without the field sorts after every record that has it, in both
// directions.
//
// Unsorted, CountRecords and MapRecord pass through to the supplier; after
// SortRange or SortRanges they show the sorted order. Progress goes to the
// callback (CallBackSRCreate) as a RecordSorterStatusReport_t; a report
// answered with 0 stops the reading, and the records read so far are sorted.
//
// Life: Create -> Activate -> SetSortFields / SetCallback / SortRange /
// CountRecords / MapRecord ... -> DeActivate -> Destroy -> mmFree of the
// handle by its owner. The sorter owns its supplier. Single-threaded.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct VirtualDatabase_t;

// Bytes of a sort key's text (and its NUL).
constexpr u32 RECSORT_KEY_SIZE = 40;

// What the sorter reports to its callback.
struct RecordSorterStatusReport_t {
    u32 done;  // records read
    u32 toDo;  // records to read
};

// One range of supplier record numbers, both ends included.
struct RecordSortRange_t {
    u32 low;
    u32 high;
};

struct RecordSorterObject_t {
    int (*Activate)(RecordSorterObject_t* sorter);
    int (*DeActivate)(RecordSorterObject_t* sorter);
    void (*Destroy)(RecordSorterObject_t* sorter);
    // Parses the sort order text (null: no sort fields). Takes effect at the
    // next sort.
    void (*SetSortFields)(RecordSorterObject_t* sorter, const char* sortOrder);
    // The progress callback (a CallBackObject_t handle, or null); the caller
    // keeps it.
    void (*SetCallback)(RecordSorterObject_t* sorter, mmHandle callback);
    // Sorts the records start .. start + count - 1 (count -1: to the end).
    // Answers the sorted count; a range that does not fit leaves the sorter
    // as it was.
    u32 (*SortRange)(RecordSorterObject_t* sorter, u32 start, i32 count);
    // Sorts the records of the ranges together.
    u32 (*SortRanges)(RecordSorterObject_t* sorter, const RecordSortRange_t* ranges, u32 n);
    // The sorted count, or the supplier's count while unsorted.
    u32 (*CountRecords)(RecordSorterObject_t* sorter);
    // Puts the record extractor on sorted record i (the supplier's record i
    // while unsorted). Answers what the supplier's PositionRE answers; 0 for
    // an i at or past the sorted count.
    int (*MapRecord)(RecordSorterObject_t* sorter, u32 i);

    void* privateData;  // while active
    mmHandle privateHandle;
    i32 activations;
};

// A sorter over the supplier (a RERecordSupplierObject_t handle, owned by
// the sorter from now on). Answers the sorter's handle.
mmHandle CreateRecordSorter(VirtualDatabase_t* database, mmHandle supplier);
// Fills a record the caller holds in the same way.
RecordSorterObject_t* RecordSorterPtrCreate(RecordSorterObject_t* sorter,
                                            VirtualDatabase_t* database, mmHandle supplier);
// A sorter over the hits of the database's current search.
mmHandle CreateSERecordSorter(VirtualDatabase_t* database);
// A sorter over the records of a marked text (marktext.h).
mmHandle CreateMarkedRecordSorter(VirtualDatabase_t* database, mmHandle markedText);
