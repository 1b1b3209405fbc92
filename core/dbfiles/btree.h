// B-tree index files: the reader handle, its cursor and the page cache that
// every open B-tree shares.
//
// Most index files of a database (the term and field indexes .D and .V, the
// heading index .MTD, the tree-number index .TND, the permuted word index
// .PTD, the hotlink target index, the inverted-file directory) are B-tree
// files that map sorted keys to an 11-byte value each. They are only read.
//
// File format (numbers big-endian):
//
//   The file is a sequence of 2048-byte pages; page n lies at n * 2048.
//
//   page offset  size  meaning
//   0            3     link: the next page of the top level (0: none);
//                      only top-level pages use it
//   3            ...   entries back to back; they end at a 0 byte where an
//                      entry would begin, or when fewer than 11 bytes are
//                      left after byte 2037
//
//   entry offset  meaning
//   0             bits 0-5 stored key bytes s (0-63); bit 7 in old-limit
//                 trees: the entry has a child; bit 6 belongs to the value
//   1-6           value
//   7             bits 0-3 leading key bytes p taken from the key decoded
//                 before this entry (0-15); bits 4-7 belong to the value
//   8-10          value
//   11-13         child page number (only entries with a child)
//   after that    the s stored key bytes
//
//   Three levels: level 0 (top) is the chain of pages from page 0; each of
//   its entries points to a level-1 page and carries a separator key (at
//   least every key below it, not itself a key). Level-1 entries point to a
//   leaf (level 2) and are keys themselves, ordered after their child's
//   keys. The last level-1 page ends with the end entry, whose key begins
//   with the packed word of "@@@" (F9 FF) and whose child is the last leaf.
//   An entry with an empty key or the end word is not a key. Entries of
//   levels 0 and 1 have a 14-byte head, leaves an 11-byte head; in old-limit
//   trees bit 7 of byte 0 decides on every level.
//
//   A key is p bytes of the key decoded before the entry followed by its s
//   stored bytes: at most 15 + 63 = 78 bytes. The key decoded before the
//   first entry of a page is its parent entry's key (for a top-level page:
//   the last key of the previous top-level page). Keys are stored packed
//   3-to-2 (core/runtime/collate.h) unless the tree is uncoded, and compare
//   as unsigned byte strings, a prefix before the longer key.
//
// Key kinds:
//   0  the packed term.
//   1  a field number as two bytes (high byte first), then the packed term.
//      Key texts in and out begin with the field number as five decimal
//      digits ("%5.5u"); the key length given out counts only the term.
//   3  old-limit field index: the packed text "@", four characters of the
//      field's short name padded with blanks, then the value (a value of
//      digits only loses its first three characters; at most 14 characters
//      in all). Key texts in and out begin with five digits as in kind 1; a
//      key of another field than the last lookup's reads "99999".
//
// Corruption: an entry that runs past the page, a shared-prefix length
// longer than the key it shares with, a key longer than 96 bytes, an odd
// packed key length, a child page beyond the end of the file, a top-level
// chain that comes back to an earlier page, a page without entries (but the
// one leaf of a tree without keys, unless its owner said the tree holds
// keys: StndBtreeExpectKeys) and a page that cannot be read
// whole all record ERR_INDEX_PAGE, whose message names the page and the
// file (the debug log also names the check; see corrupt.h); positioning
// operations then answer 0.
// While an error above a warning is pending no key is decoded.
//
// Single-threaded.
#pragma once

#include "core/runtime/array.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Error codes.
//   ERR_OPEN_FILE: the file cannot be opened
//   ERR_INDEX_PAGE: a page is damaged or short

constexpr u32 BTREE_PAGE_SIZE = 2048;
constexpr u32 BTREE_VALUE_SIZE = 11;
// The longest key the reader keeps (packed bytes) and the longest key text
// handed out (five digits and 144 characters, without the NUL).
constexpr u32 BTREE_MAX_KEY = 96;
constexpr u32 BTREE_TEXT_SIZE = 150;
// The size of an element of StndBtreeCollectKeys' array: the key text in the
// first half, the comparison form in the second, each NUL-terminated.
constexpr u32 BTREE_SAMPLE_SIZE = 192;
constexpr u32 BTREE_SAMPLE_FIELD = 96;

// Key kinds.
constexpr i32 BTREE_KIND_TERM = 0;
constexpr i32 BTREE_KIND_FIELD = 1;
constexpr i32 BTREE_KIND_OLD_LIMIT = 3;

// The entry view that the positioning operations fill. The pointers point
// into the handle's buffers and pages and stay valid until the next
// operation on the handle.
struct BtreeEntry_t {
    const char* key;      // key text, NUL-terminated
    u32 keyLength;        // characters (kinds 1 and 3: of the term only)
    const u8* value;      // the entry's 11 bytes in the page
    u32 valueLength;      // 11 (the string-array view: its value's length)
    const char* compare;  // comparison form, NUL-terminated: each character
                          // of the term as its collation value plus 1
                          // (uncoded trees: the text itself)
};

// The B-tree handle. Slots in order; every operation takes the record.
struct StndBtreeObject_t {
    void (*Activate)(StndBtreeObject_t* bt);
    void (*DeActivate)(StndBtreeObject_t* bt);
    void (*Destroy)(StndBtreeObject_t* bt);
    // Positions at the first key not less than the given text (length
    // characters of it). The prefix serves the string-array view; files
    // ignore it. 1 with the entry filled, 0 when every key is less.
    int (*Lookup)(StndBtreeObject_t* bt, const char* key, u32 length, const char* prefix,
                  BtreeEntry_t* entry);
    int (*First)(StndBtreeObject_t* bt, BtreeEntry_t* entry);
    int (*Last)(StndBtreeObject_t* bt, BtreeEntry_t* entry);
    int (*Next)(StndBtreeObject_t* bt, BtreeEntry_t* entry);
    int (*Prev)(StndBtreeObject_t* bt, BtreeEntry_t* entry);
    // Fills the entry for the current key; 1 when there is one.
    int (*Curr)(StndBtreeObject_t* bt, BtreeEntry_t* entry);
    // The number of keys where the implementation knows it, else
    // 0xFFFFFFFF (B-tree files).
    u32 (*Count)(StndBtreeObject_t* bt);
    i32 (*CountKeys)(StndBtreeObject_t* bt, i32 level);
    i32 (*CollectKeys)(StndBtreeObject_t* bt, Array_t* array, u32 n, i32 level);

    mmHandle privateHandle;
    void* privatePtr;
    u32 activations;
};

// Answers the short name (NUL-terminated, at most 15 characters) of the
// field with the given number in the field table; 1 when the field is known.
// Old-limit trees take the field's name from it.
using BtreeFieldNameFn = int (*)(void* fieldTable, u32 number, char* name);

// ---- creation ----------------------------------------------------------------

// Fills the caller's record as a reader of the B-tree file at path with the
// key kind (0, 1 or 3): two file objects over the file, a cache owner and
// three page slots. Answers 0. When the file cannot be opened error 0x0123
// is recorded; whenever an error is pending at the end the record is taken
// down again and holds the empty operations (every positioning answers 0),
// with a null private handle.
int StndBtreePtrCreate(StndBtreeObject_t* bt, const char* path, i32 kind);

// The same in a new record (memory category 2); answers its handle, which
// the caller frees with mmFree after Destroy.
mmHandle StndBtreeCreate(const char* path, i32 kind);

// A tree whose keys are stored as plain text.
int StndBtreeUncompressedPtrCreate(StndBtreeObject_t* bt, const char* path, i32 kind);

// An old-limit tree (kind 3) over the field table (a FieldTableObject_t,
// kept, not owned), whose names come from GenericGetFieldinfo; a fieldName
// function given instead answers them from fieldTable as it likes.
int StndBtreeOldLimitPtrCreate(StndBtreeObject_t* bt, const char* path, void* fieldTable,
                               BtreeFieldNameFn fieldName = nullptr);

// The empty B-tree: every positioning answers 0, slots 9-11 answer -1.
void StndBtreeEmptyPtrCreate(StndBtreeObject_t* bt);

// Tells a B-tree file's reader that the tree holds keys, as its owner knows
// from another file. A tree without keys is three pages whose leaf holds no
// entry, exactly what a tree of one leaf is after that leaf was zeroed; once
// told, the reader takes the empty leaf for a damaged page (ERR_INDEX_PAGE)
// when it first reads it. Does nothing to the empty B-tree.
void StndBtreeExpectKeys(StndBtreeObject_t* bt);

// Whether the reader's file is a tree of one leaf (three pages): the only
// tree whose leaf may hold no entry, so the only one whose owner has
// anything to tell it with StndBtreeExpectKeys. False for the empty B-tree.
bool StndBtreeIsOneLeaf(const StndBtreeObject_t* bt);

// A second, independent cursor over the source's file in the caller's
// target record (the source need not be active). Answers 0; on failure the
// target holds the empty operations and an error is pending.
int StndBtreeTempCopyCreate(StndBtreeObject_t* source, StndBtreeObject_t* target);

// ---- the operations of a standard B-tree (normally reached through the
// record's slots) ----------------------------------------------------------------

void StndBtreeActivate(StndBtreeObject_t* bt);
void StndBtreeDeActivate(StndBtreeObject_t* bt);
void StndBtreeDestroy(StndBtreeObject_t* bt);
int StndBtreeLookup(StndBtreeObject_t* bt, const char* key, u32 length, const char* prefix,
                    BtreeEntry_t* entry);
int StndBtreeFirst(StndBtreeObject_t* bt, BtreeEntry_t* entry);
int StndBtreeLast(StndBtreeObject_t* bt, BtreeEntry_t* entry);
int StndBtreeNext(StndBtreeObject_t* bt, BtreeEntry_t* entry);
int StndBtreePrev(StndBtreeObject_t* bt, BtreeEntry_t* entry);
int StndBtreeCurr(StndBtreeObject_t* bt, BtreeEntry_t* entry);

// The number of keys from the first key onward: level 2 every key, level 1
// the level-1 keys, level 0 the top-level entries. Kind 1 counts only keys
// of the last lookup's field; packed trees stop at the first key whose term
// begins with "@". The cursor is put back. -1 when nothing can be read.
i32 StndBtreeCountKeys(StndBtreeObject_t* bt, i32 level);

// Fills array (elements of BTREE_SAMPLE_SIZE bytes) with at most n samples
// of the keys counted by StndBtreeCountKeys(level): the first key, a key at
// every total / (n - 1) steps, and the last key when its comparison form
// differs from the last sample taken. n = 1 gives the first key alone.
// Answers the number of elements; the cursor is put back.
i32 StndBtreeCollectKeys(StndBtreeObject_t* bt, Array_t* array, u32 n, i32 level);

// The dictionary's key probe: 1 when a stored key equals the given text
// exactly. Otherwise, for a text of 80 characters or more, a stored key text
// that begins with the whole text, or else the key before it when it has 80
// characters or more and the text begins with it, is copied over the text
// (which must hold BTREE_TEXT_SIZE bytes); the answer is 0.
int StndBtreeProbe(StndBtreeObject_t* bt, char* key, u32 length, const char* prefix);

// ---- tests -------------------------------------------------------------------

// The page cache: owners registered and slots allocated (0 and 0 once the
// last B-tree handle is destroyed).
u32 StndBtreeCacheOwnersForTests();
u32 StndBtreeCacheSlotsForTests();
// Pages read from files into the cache since the last reset.
u32 StndBtreePageReadsForTests();
// Forgets the page cache's tables (to be called with no B-tree handle alive)
// and the read counter.
void StndBtreeCacheResetForTests();
