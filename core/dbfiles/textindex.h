// Text index: record number -> header offset in the record text file.
//
// The index file (configuration item ":20", extension ".X") is an array of
// 4-byte words; word k (k >= 1) is the absolute offset of record k's header,
// word 0 is not read. Words are big-endian, little-endian in databases with a
// compression dictionary. With ":55" set the records are numbered downward
// from 0xFFFFFE: the record in word k is 0xFFFFFF - k.
//
// Creating the index publishes the numbering into the configuration: "D01"
// the record count, "D54" the first and "D53" the last record number.
//
// Failures set an error and fail the operation: a missing ":20" (0x113), an
// index that cannot be opened (0x123), an index shorter than one word
// (0x114); a record number outside first..last (0x122) reads nothing.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/vxfile.h"

// Error codes it raises (core/runtime/errcodes.h):
//   ERR_SETTING_MISSING
//   TEXTINDEX_ERR_EMPTY
//   ERR_RECORD_UNREADABLE
//   ERR_OPEN_FILE

// The header offset GetExtent answers for a record it cannot read.
constexpr u32 TEXTINDEX_NO_RECORD = 0xFFFFFFFF;

// Highest reversed record number plus one.
constexpr u32 TEXTINDEX_REVERSED_BASE = 0xFFFFFF;

struct TextIndexObject_t {
    int (*Activate)(TextIndexObject_t* index);
    int (*DeActivate)(TextIndexObject_t* index);
    void (*Destroy)(TextIndexObject_t* index);
    // The record's header offset; *extent (optional) the distance to the
    // neighbouring header; *hint (optional) 1 when the record's entry is
    // likely in memory. TEXTINDEX_NO_RECORD (error 0x122) for a number
    // outside first..last.
    u32 (*GetExtent)(TextIndexObject_t* index, u32 record, u32* extent, int* hint);

    u32 lookupCounter;  // consecutive lookups that needed a disk read
    u32 fileSize;
    VXFILE_T file;
    u32 readAhead;  // stream size - 4096, 0 below 6144; for readers of the record
    u32 cleared;    // set to 0 at the first activation
    u32 firstRecord;
    u32 lastRecord;
    i32 littleEndian;
    u32 (*lookup)(TextIndexObject_t* index, u32 record, u32* extent);  // normal or reversed
    u32 activations;
    char path[160];    // the file's name as opened, for reports of damage
    u32 checkedBlock;  // 1 + the last index block found in order (0: none yet)
};

// Fills the record, opens the index named by ":20" (mode 0x8004), publishes
// "D01", "D54", "D53". Answers 1, or 0 with an error set (the file object is
// then released; Destroy is still safe).
int TextIndexPtrCreate(TextIndexObject_t* index, ConfigObject_t* config, int littleEndian);

// The number of records (0 for an index of one word).
u32 TextIndexRecordCount(const TextIndexObject_t* index);
