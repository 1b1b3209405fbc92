// The thesaurus of a local database and the thesaurus dictionary.
//
// A database whose configuration names a thesaurus version file (":07")
// has a thesaurus: a controlled vocabulary whose files (.TXT, .MTD, .F90,
// .TND/.TNT, .PTD/.PTT, .SBH) are read by the four components of
// termdetail.h, termtree.h, permuted.h and subhead.h.
//
// File .VER (":07"), read whole as text:
//   0  4  the version word, up to the first blank (a blank at 0: none)
//   5  4  the thesaurus field's short name, in the same way
// A file shorter than these bytes gives what it holds; one that cannot be
// read changes nothing. The version always replaces "D19"; the field word
// sets "D20" only when "D20" is empty.
//
// Sharing: databases whose thesaurus has the same id ("D18", the family
// code "L07" when empty) and version ("D19") share the readers of the
// thesaurus files through a process-wide registry. What depends on the
// database stays with each database's own thesaurus object: its
// configuration, its dictionary (which IsTerm probes), its thesaurus field
// and subheading groups, the matched key and the current subheading text.
// A database without ":07" is never registered: it gets its own thesaurus
// with null components. Every database's thesaurus handle is its own, so
// LocalTHCanDestroy always allows destroying it; the shared readers go with
// the last database that uses them.
//
// The thesaurus dictionary (LocalTHDictionaryCreate) is what the search
// engine's thesaurus operators search: a dictionary (dict.h) that takes a
// term set statement
//     TERMSET(item {, item}) [,SUBHEAD(code {, code}) [,SUBHEAD(...)]]
// (an item is a term, "*" + a term to explode, "#" + a tree number, each
// optionally after "!" to exclude its terms; a backslash takes the next
// character literally), explodes every term through the thesaurus and
// delivers one by one the words of the database's dictionary that match the
// exploded terms and subheadings: a word matches a term when it is the
// term's index form followed by nothing (no subheading list) or, after one
// "-", by a subheading of the first list (or of both lists, split at a "-").
// A statement of another form is no fault of the program: its SetPattern
// sets THES_ERR_FORM and the status 4.
#pragma once

#include "core/dbfiles/dict.h"
#include "core/dbfiles/thesobj.h"
#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"

// A term set or subheading list statement that cannot be read.
//   THES_ERR_FORM

// The thesaurus of a database (handle of category 1): stores "!01" (with
// ":07"), "D18", "D19", "D20", "D34", "D35", "!03", "!04", "D08" and "D47" as
// the thesaurus files say, and shares the readers with the databases that
// use the same thesaurus. The dictionary (kept, not owned) is the one IsTerm
// probes. The subheading table is made at once; the other components at the
// first activation. The owner calls LocalTHCanDestroy, Destroy, then frees
// the handle.
mmHandle LocalThesaurusCreate(ConfigObject_t* config, DCObject_t* dictionary);

// The same without a permuted index, never shared.
mmHandle LocalSEThesaurusCreate(ConfigObject_t* config, DCObject_t* dictionary);

// Releases the thesaurus's share of the readers; answers 1 (the caller may
// destroy the handle).
int LocalTHCanDestroy(ThesaurusObject_t* th);

// A thesaurus dictionary over the search engine's dictionary and the
// thesaurus (both kept, not owned; the dictionary should be a searching
// one). Status 2 until SetPattern. The owner calls Destroy, then frees it.
mmHandle LocalTHDictionaryCreate(DCObject_t* dictionary, ThesaurusObject_t* th);

// Registry entries in use (tests).
u32 ThesaurusRegistryCountForTests();
// Forgets the registry (its entries' readers are left to their owners).
void ThesaurusResetForTests();
