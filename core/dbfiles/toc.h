// The table of contents of a database: a tree of headings (volumes, issues,
// articles) whose leaves lead to records and, below the record level, to the
// parts of a record.
//
// The upper levels live in the table-of-contents file (".SLC", ":40"); the
// levels inside a record (lower trees) live in the record text file (":21")
// where the record's full-text part begins. A TOCObject_t walks both as one
// tree: Top, then Select an entry of the current node, Down into it, Up
// again; LocateRecord walks to a record (and a part of it); GetRecord says
// which record and which field the current entry stands for.
//
//     toc->Activate(toc);
//     TOCData_t entry;
//     if (toc->Top(toc, &entry)) {                    // the root's entry 0
//         for (u32 i = 0; i < toc->Count(toc); ++i)
//             toc->Select(toc, &entry, i);           // entry.title ...
//         toc->Down(toc, &entry);                     // into the entry last delivered
//     }
//     i32 record;
//     char field[TOC_FIELD_SIZE];
//     toc->GetRecord(toc, nullptr, &record, field);  // 1: a part of a record
//     toc->DeActivate(toc);
//     toc->Destroy(toc);                              // by its owner, once
//     mmFree(toc);
//
// A database without a table of contents ("!10" not 1, or no ":40") gets a
// disabled object: every operation answers 0.
//
// Damaged files never end the process: a node, title or lower tree that
// lies outside its file, a child that points back up the tree, or a walk
// deeper than the file can hold makes the move answer 0 with
// TOC_ERR_DAMAGED set (naming the file and the offset); the current node
// stays as it was.
//
// Single-threaded.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct FieldTableObject_t;

// A table-of-contents file is damaged ("... %s ... %u": file, offset).
//   TOC_ERR_DAMAGED
// A required item is missing (":21" while the table of contents is on).
//   ERR_SETTING_MISSING
// A file cannot be opened.
//   ERR_OPEN_FILE

// Entry types.
constexpr i32 TOC_TYPE_UPPER = 1;  // a heading of the ".SLC" tree
constexpr i32 TOC_TYPE_LOWER = 2;  // a part of a record

constexpr u32 TOC_TITLE_SIZE = 160;
constexpr u32 TOC_ID_SIZE = 20;
constexpr u32 TOC_FIELD_SIZE = 20;  // GetRecord's field text, with its NUL

// One entry as callers see it (copied whole; all zero means no entry).
struct TOCData_t {
    i32 type;   // TOC_TYPE_*
    i32 level;  // depth of the entry's node: 1 for the root, again from 1 in a lower tree
    char title[TOC_TITLE_SIZE];
    i32 hasChildren;
    i32 index;                     // the entry's position in its node
    char databaseId[TOC_ID_SIZE];  // "L01"
    // Upper entry: the first record under it (-1: none given); lower entry:
    // the record the lower tree belongs to.
    i32 record;
    i32 number;  // lower entry: the record part (field) it stands for; 0 upper
};
static_assert(sizeof(TOCData_t) == 204, "TOCData_t is 204 bytes");

struct TOCObject_t {
    // 0-2: activations nest; Destroy frees what the object holds, the
    // owner frees the handle.
    int (*Activate)(TOCObject_t* toc);
    int (*DeActivate)(TOCObject_t* toc);
    void (*Destroy)(TOCObject_t* toc);
    // 3: entry 0 of the root; 1, or 0.
    int (*Top)(TOCObject_t* toc, TOCData_t* out);
    // 4: entry i of the current node; 0 when i is out of range (out
    // unchanged).
    int (*Select)(TOCObject_t* toc, TOCData_t* out, i32 i);
    // 5: into the entry last delivered: entry 0 of its child node; 0 at a
    // leaf (the current node stays).
    int (*Down)(TOCObject_t* toc, TOCData_t* out);
    // 6: to the parent node's entry that leads to the current node; 0 at the
    // root.
    int (*Up)(TOCObject_t* toc, TOCData_t* out);
    // 7: walks down to the entry of the record (and of the record part named
    // by a text "#n"); answers 1 (0 when disabled or the file is damaged).
    int (*LocateRecord)(TOCObject_t* toc, const char* reserved, i32 record, const char* text,
                        TOCData_t* out);
    // 8: the number of entries of the current node.
    u32 (*Count)(TOCObject_t* toc);
    // 9: the record of the current entry and, for a part of a record, the
    // field it stands for ("*R" the whole record, "#n", or the field's short
    // name; TOC_FIELD_SIZE bytes): 1 for a part of a record, 0 for a heading
    // (field empty).
    int (*GetRecord)(TOCObject_t* toc, const char* reserved, i32* record, char* field);

    u32 enabled;  // 1 when the database has a table of contents
    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};

// The table of contents of a database (a handle, category 1; always made,
// disabled when there is none). ":21" missing while it is on sets
// ERR_SETTING_MISSING, an unopenable file ERR_OPEN_FILE: the object is then
// disabled and the database's creation fails on the pending error. When the
// item "!10" is 1 but ":40" is missing, "!10" becomes 0. The field table
// (may be null) names the virtual fields of lower entries.
mmHandle LocalTOCCreate(ConfigObject_t* config, FieldTableObject_t* fieldTable);
