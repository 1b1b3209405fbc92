// Pieces of the table of contents shared by its source files: nodes, the
// node cache and the reader of the two files.
#pragma once

#include "core/dbfiles/toc.h"
#include "core/runtime/array.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/vxfile.h"

// One entry of a node as read (lower entries after the old-format shift).
struct TOCEntryRaw {
    u32 title;   // upper: title offset in .SLC; lower: title index
    u32 child;   // upper: as stored; lower: M of the child node
    i32 record;  // upper: the first record under the entry
    u32 number;  // lower: the record part it stands for
};

// A node in memory, one per visited node (category 13).
struct TOCNode {
    i32 type;  // TOC_TYPE_*; 0 while not read
    u32 level;
    u32 count;  // entries (a lower top node: one more than stored)
    u32 currentEntry;
    i32 record;        // of the entry last read (upper) or inherited (lower); -1: none
    u32 offset;        // upper: the node's .SLC offset; lower: M
    u32 base;          // lower: the tree's base in the record text
    u32 parent;        // the header's parent field
    u32 parentIndex;   // the header's index of this node's entry in its parent
    u32 markers;       // lower top node: level markers
    mmHandle entries;  // TOCEntryRaw[count]
};

// ---- the node cache ----------------------------------------------------------------

struct TOCLink {
    TOCNode* node;
    TOCNode* parent;
    u32 index;  // of the node's entry in the parent
};

struct TOCCache {
    Array_t links;  // TOCLink
    u32 linkCount;
    u32 activations;
};

// An empty node cache (a handle holding a TOCCache).
mmHandle CreateTOCmmObject();

namespace toc {

void CacheDestroy(TOCCache* cache);
void CacheActivate(TOCCache* cache);
void CacheDeActivate(TOCCache* cache);
// A new zero-filled node linked under the parent (null: none) at the index.
TOCNode* CacheNewNode(TOCCache* cache, TOCNode* parent, u32 index);
// Frees the node's data and the node, and removes its link.
void CacheFreeNode(TOCCache* cache, TOCNode* node);
// The node's linked parent (null: none) and the parent's entry index.
TOCNode* CacheGetParent(TOCCache* cache, TOCNode* node, u32* index);
// Links the parent; answers the node's own parent-entry index from its
// header.
u32 CacheSetParent(TOCCache* cache, TOCNode* node, TOCNode* parent);
// Frees every node.
void CacheClear(TOCCache* cache);

}  // namespace toc

// ---- the reader ----------------------------------------------------------------------

struct TOCReader {
    VXFILE_T slc;
    VXFILE_T text;
    u32 slcSize;
    u32 textSize;
    u32 compressed;  // ":08": little-endian record headers
    u32 oldFormat;   // "L34" sorts before "I4"
    char rootTitle[80];
    char databaseId[TOC_ID_SIZE];
    char slcName[128];  // for error messages
    char textName[128];
    ConfigObject_t* config;
    u32 activations;
};

// A reader over the two files (opened now, kept open in random-access
// cached mode). Null with ERR_OPEN_FILE set when either does not open.
mmHandle CreateTOCioObject(const char* slcPath, const char* textPath, const char* rootTitle,
                           const char* databaseId, int compressed, ConfigObject_t* config);

namespace toc {

void ReaderDestroy(TOCReader* reader);
// Node reading answers false with TOC_ERR_DAMAGED set when the node lies
// outside its file.
bool ReaderTop(TOCReader* reader, TOCNode* node);
// Entry i of the node into out (may be null); false when i is out of range
// (no error) or its title lies outside the file (error set).
bool ReaderGetEntry(TOCReader* reader, TOCNode* node, u32 i, TOCData_t* out);
// The parent node of the node; false at the root (no error) or on damage.
bool ReaderUp(TOCReader* reader, TOCNode* node, TOCNode* parent);
// The child node of the node's current entry; false at a leaf (no error) or
// on damage.
bool ReaderDown(TOCReader* reader, TOCNode* node, TOCNode* child);
// Sets TOC_ERR_DAMAGED for the file at the offset and names the check in
// the debug log (see corrupt.h); answers false.
#define TOC_DAMAGED(file, offset, check) \
    KV_CORRUPT_AT(TOC_ERR_DAMAGED, check, file, CORRUPT_OFFSET, offset)
// The entries of a read node.
TOCEntryRaw* Entries(TOCNode* node);
// The most levels the reader's files can hold (a bound for walks).
u32 MaxLevels(TOCReader* reader);

}  // namespace toc
