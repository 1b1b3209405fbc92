// The permuted index of a thesaurus: every word of every thesaurus term,
// and under each word every term that holds it, with the term it refers to
// when it is an entry term.
//
// Files (configuration items ":35" and ":36"):
//   .PTD  a B-tree (btree.h, keys packed 3-to-2), one entry per word; of its
//         11-byte value: byte 1 = bits 24-31 and bytes 2-4 = bits 0-23 (least
//         significant first) of the offset of the word's first record in
//         .PTT; bytes 5-6 = the number of its records (least significant
//         first); byte 0 and bytes 7-10 are not read.
//   .PTT  the term records, those of one word one after another:
//           offset  size  content
//           0       1     L1: length of the term
//           1       1     L2: length of the cross-reference
//           2       5     not read
//           7       L1    term
//           7+L1    L2    cross-reference (the preferred term)
//           7+L1+L2 1     back link: (L1 + L2) & 0xFF
//         The next record starts L1 + L2 + 8 bytes on; the previous one
//         (back link before this record) + 8 bytes back.
//
// The back link keeps only 8 bits: stepping back over a record whose L1 +
// L2 is 256 or more would land inside it, so every step back is checked
// against the record it reaches (that record's own length must lead back
// here), and when the check fails the word is walked forward from its first
// record. GetEntry of an index outside the word's records clears the entry
// and reads nothing. A record or a word's first record past the end of .PTT
// records THES_ERR_DAMAGED naming the file (the entry stays cleared); terms
// and cross-references are cut to 119 characters.
#pragma once

#include "core/dbfiles/thesobj.h"
#include "core/runtime/config.h"

// The permuted index of a database (handle of category 1), or null with the
// error pending (":36" missing: 0x0113 naming the tag; a file that does not
// open). A database without ":35" gets the null index: moves do nothing,
// GetWord answers none, GetEntry clears its entry, CountKeys and
// CollectKeys answer -1. The owner calls Destroy, then frees the handle.
mmHandle LocalPermutedCreate(ConfigObject_t* config);

// Fills a scroller record in place over a permuted index (local or group):
// a window of evenly spaced sample words of the whole index (all of them
// when the index is small), built on first use and after SetRange.
// Answers the index.
PermutedObject_t* PermutedScrollerPtrCreate(ScrollerObject_t* scroller, PermutedObject_t* pm);
