// The subheading table of a thesaurus: two-character codes that qualify
// terms ("DT" drug therapy), grouped into topical and age subheadings, with
// entries standing for all subheadings of a group ("*AT", "*AA") and for
// none ("*NT", "*NA"). A subheading may be valid only in parts of the trees.
//
// File .SBH (configuration item ":32"), read whole; records follow one
// another to the end of the file:
//   offset  size  content
//   0       1     L: length of the name
//   1       1     E: length of the tree information
//   2       2     code (types 2 and 3)
//   4       4     note record offset, least significant byte first: the
//                 header offset of the subheading's note in the thesaurus
//                 record text file (":34"); 0 = none
//   8       1     type: 0 all subheadings, 1 none, 2 topical, 3 age
//   9       L     name (read upper-cased, "-" read as a blank, at most 49
//                 characters kept)
//   9+L     E     allowed tree-number prefixes up to a NUL (or the end of
//                 E), then the excluded prefixes; a prefix starts at every
//                 character that is neither a digit nor "."
// A record that passes the end of the file, or of an unknown type, records
// THES_ERR_DAMAGED naming the file; the records before it are kept.
//
// Configuration items written at creation: "D08" (0 without .SBH, 1 with
// topical subheadings only, 2 with age subheadings) and "D47" (the group
// names: 39-byte slots "Topical" and, with age subheadings, "Age").
//
// The walk: Lookup of "*AT" and Next deliver the topical subheadings (the
// age ones too: they carry the topical flag) and "*NT"; "*AA" the age
// subheadings and "*NA"; a real code has no walk; a lookup of the whole
// table walks every item.
#pragma once

#include "core/dbfiles/thesobj.h"
#include "core/runtime/config.h"
#include "core/runtime/sarray.h"

// The family of the nursing thesaurus: a database whose code ("L01") begins
// with it (any case) names its all-subheadings entry "ALL TOPICAL
// SUBHEADINGS", treats names beginning "IN " as age subheadings, keeps no
// note records for age subheadings and reads its notes from its own help
// files.
constexpr const char* SUBHEAD_NURSING_FAMILY = "NU";
// The help files (help file, document file) whose topics, titled by the
// subheading codes, hold the notes of subheadings without a note record.
constexpr const char* SUBHEAD_HELP_FILE = "mesh.hlp";
constexpr const char* SUBHEAD_HELP_DOCUMENT = "mesh.doc";
constexpr const char* SUBHEAD_NURSING_HELP_FILE = "nursing.hlp";
constexpr const char* SUBHEAD_NURSING_HELP_DOCUMENT = "nursing.doc";

// The subheading table of a database (handle of category 1): the null table
// (lookups answer 0, no note pipe) and "D08" = 0 without ":32"; otherwise
// the file's items ("D08" and "D47" stored). An empty or unreadable file
// sets error 2 (when none is pending) and gives an empty table; damage sets
// THES_ERR_DAMAGED. The table keeps nothing of the configuration (it may be
// shared by several databases). The owner calls Destroy, then frees it.
mmHandle LocalSubheadingCreate(ConfigObject_t* config);

// Stores the table's "D08" and "D47" in a configuration (of another
// database that shares the table).
void LocalSubheadingStoreGroups(SubheadingObject_t* sh, ConfigObject_t* config);

// The number of subheadings valid for the tree numbers (an age subheading
// always; another when it has allowed prefixes that one of the numbers
// begins with and no excluded prefix that same number begins with) and,
// when there are any, *codes receives a new handle (category 3) of their
// codes run together, two characters each, then a NUL (else null). The
// table must be active.
u32 LocalSubheadingGetValid(SubheadingObject_t* sh, SArray_t* trees, mmHandle* codes);

// Non-zero when a record carried tree information; 0 for the null table.
// The table must be active.
int LocalSubheadingHasTreeInfo(SubheadingObject_t* sh);
