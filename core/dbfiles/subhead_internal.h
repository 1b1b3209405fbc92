// The subheading table's private state, shared by its table (subhead.cpp)
// and its note pipe (subhead_note.cpp).
#pragma once

#include "core/dbfiles/thesobj.h"
#include "core/runtime/config.h"

// The walk over every item (a lookup of the whole table).
constexpr u32 kWalkEvery = 0xFFFFFFFF;
// Prefix texts: the tree information is at most 255 bytes.
constexpr u32 SUBHEAD_PREFIX_SIZE = 256;

struct SubheadItem_t {
    u32 flags;  // SUBHEAD_*
    char code[SUBHEAD_CODE_SIZE];
    u32 loadIndex;   // position in file order
    u32 noteOffset;  // header offset of the note record, 0 = none
    char name[SUBHEAD_NAME_SIZE];
    u32 hasTreeInfo;
    char allowed[SUBHEAD_PREFIX_SIZE];
    char excluded[SUBHEAD_PREFIX_SIZE];
};

// The name index: an item's name and its position in the items.
struct SubheadKey_t {
    char name[SUBHEAD_NAME_SIZE];
    u32 item;
};

struct SubheadingData_t {
    u32 cursor;
    mmHandle items;  // SubheadItem_t, sorted by code
    u32 count;
    u32 filter;  // 0 no walk, kWalkEvery every item, else a flags mask
    u32 hasTreeInfo;
    mmHandle keys;  // SubheadKey_t, sorted by name
    u32 groups;     // "D08"
    u32 nursing;
    // The note readers, made on first need over copies of the database's
    // file items.
    ConfigObject_t* noteConfig;
    mmHandle noteTermDetail;  // TermDetailObject_t of the record reader
    mmHandle noteHelp;        // the help object over the help files
    PipeObject_t notePipe;
    PipeObject_t* noteSource;  // where the current note is read from, or null
    char noteCode[SUBHEAD_CODE_SIZE];
    u32 noteOffset;
};

// Fills the note pipe over the table's state.
void SubheadNotePipeInit(PipeObject_t* pipe, SubheadingData_t* data);
// Releases the note readers (the table is being destroyed).
void SubheadNoteRelease(SubheadingData_t* data);
