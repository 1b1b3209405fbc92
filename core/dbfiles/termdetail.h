// Term detail: the record of a thesaurus term (its heading, tree numbers,
// broader, narrower and related terms, subheadings and notes), looked up by
// heading and read field by field.
//
// Files:
//   .TXT (":34")  a record text file (rectext.h), one record per term,
//                 addressed by its header offset.
//   .MTD (":37")  a B-tree (btree.h, packed keys): key = the heading in
//                 normalized key form (TermNormalize, comma mode 0, at most
//                 96 characters); of the 11-byte value, byte 1 = bits 24-31
//                 and bytes 2-4 = bits 0-23 (least significant first) of the
//                 header offset of the term's record.
//   .F90/.FTR (":33")  the thesaurus field table (an old feature file image,
//                 localfields.h); an image that cannot be loaded gives an
//                 empty table.
// Fields used, by name: "MH" heading; "MN" tree numbers; "FX" and "SA"
// related terms (merged); "BR1" / "NR1" broader / narrower terms, one group
// per tree; "AQ" / "EQ" allowable / explodable subheadings (codes run
// together); "HN", "MS", "PI" descriptive notes. NR1's long name is the tree
// label template: its first two number conversions receive the tree's
// number (from 1) and the number of trees; everything else is copied as text.
//
// Field values: the field's text cooked with the sentence recipe and split
// at its escape-letter tags: each segment after the first tag is a value,
// trimmed of white space and ";"; in BR1 and NR1 a segment whose trailing
// white space holds a line end closes the group of one tree. Values are cut
// to 119 characters.
#pragma once

#include "core/dbfiles/thesobj.h"
#include "core/runtime/config.h"
#include "core/runtime/sarray.h"

// The term detail of a database (handle of category 1), or null with the
// error pending: ":37" or ":33" missing (0x0113 naming the tag) or a file
// that does not open. Without ":34" the null term detail (lookups and counts
// answer 0). Stores "!04" = 1 when made. The owner calls Destroy, then frees
// the handle.
mmHandle LocalTermDetailCreate(ConfigObject_t* config);

// The record reader of the subheading notes: the same object without the
// heading B-tree, whose Lookup takes one character and a decimal header
// offset ("#123") and makes that record current.
mmHandle SubheadTermDetailCreate(ConfigObject_t* config);

// Lets the term detail derive allowable subheadings from tree numbers
// through the subheading table (kept, not owned) when the table carries
// tree information. Called while the term detail is active.
void LocalTermDetailSetSubheadObject(TermDetailObject_t* td, SubheadingObject_t* sh);

// The operations (the slots of a local term detail).
void LTDActivate(TermDetailObject_t* td);
void LTDDeActivate(TermDetailObject_t* td);
void LTDDestroy(TermDetailObject_t* td);
int LTDLookup(TermDetailObject_t* td, const char* reserved, const char* term, char* heading);
void LTDGetTerm(TermDetailObject_t* td, char* heading);
u32 LTDCountRelateds(TermDetailObject_t* td, char* label);
u32 LTDGetRelateds(TermDetailObject_t* td, u32 i, char* out);
u32 LTDCountTree(TermDetailObject_t* td);
u32 LTDSetTree(TermDetailObject_t* td, u32 i, char* tree, char* label);
u32 LTDCountBroaders(TermDetailObject_t* td, char* label);
u32 LTDCountNarrowers(TermDetailObject_t* td, char* label);
u32 LTDCountTreeBroaders(TermDetailObject_t* td, char* label);
u32 LTDCountTreeNarrowers(TermDetailObject_t* td, char* label);
u32 LTDGetBroaders(TermDetailObject_t* td, u32 i, char* out);
u32 LTDGetNarrowers(TermDetailObject_t* td, u32 i, char* out);
u32 LTDGetTreeBroaders(TermDetailObject_t* td, u32 i, char* out);
u32 LTDGetTreeNarrowers(TermDetailObject_t* td, u32 i, char* out);
u32 LTDCountAllowableSubheading(TermDetailObject_t* td);
u32 LTDCountExplodableSubheading(TermDetailObject_t* td);
void LTDGetAllowableSubheading(TermDetailObject_t* td, u32 i, char* out);
void LTDGetExplodableSubheading(TermDetailObject_t* td, u32 i, char* out);
u32 LTDCountDescriptiveField(TermDetailObject_t* td);
void LTDSetDescriptiveField(TermDetailObject_t* td, u32 i, char* label);

// Fills a label buffer (TD_TEXT_SIZE bytes) from a template with two number
// placeholders: the first two integer conversions ("%d", "%u", "%i", with
// an optional "l") receive first and second, "%%" is one "%", and every
// other character, other conversions included, is copied as text. Answers
// the length written.
u32 TermDetailFillLabel(char* out, const char* templ, u32 first, u32 second);

// The headings a thesaurus search of the text covers, in Cmp3To2Normalize
// form and CmpOrderCompare order, into out (a pointer-mode string array):
//   "*term"  the term and everything below it in all its trees (or its
//            narrower terms when it has no tree); a term the thesaurus does
//            not know stands for itself;
//   "#C10.300"  the tree number's entry and everything below it;
//   "term"   the term's heading (or the text when unknown).
// When the database's index holds a precomputed entry for an exploded term
// (the thesaurus's IsTerm), out is that one marked heading ("@" first) and
// the answer is 1; otherwise 0. Uses the thesaurus's term detail and tree
// (which must be active with it).
int TermNarrowersStringCreate(const char* text, SArray_t* out, ThesaurusObject_t* th);

// The same; without precomputed the explosion never answers a marked
// heading (a term set that excludes terms cannot take them away from a
// precomputed entry).
int TermExplode(const char* text, SArray_t* out, ThesaurusObject_t* th, bool precomputed);
