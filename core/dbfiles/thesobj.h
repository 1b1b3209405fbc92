// The thesaurus family's records: the thesaurus and its four components
// (term detail, term tree, permuted index, subheading table) and the entries
// their operations hand out.
//
// Every database kind fills the same records: the local implementation over
// the thesaurus files of a volume (thesaurus.h, termdetail.h, termtree.h,
// permuted.h, subhead.h), the group implementation over its members' and the
// remote one over a server. Callers reach them through the operations:
//
//     th->Activate(th);                      // activates the components too
//     TermDetailObject_t* td = th->termDetail;   // null when the database has none
//     char heading[TD_TEXT_SIZE];
//     if (td && td->Lookup(td, nullptr, "lung cancer", heading)) ...
//     th->DeActivate(th);
//
// Text out-arguments are caller buffers of the sizes named below; the
// operations always terminate what they write there.
//
// Single-threaded.
#pragma once

#include "core/dbfiles/scroller.h"
#include "core/runtime/array.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"

struct PermutedObject_t;
struct TermDetailObject_t;
struct TreeObject_t;
struct SubheadingObject_t;

// ---- the thesaurus ----------------------------------------------------------------

constexpr u32 TH_KEY_SIZE = 106;        // the matched key
constexpr u32 TH_SUBHEADING_SIZE = 98;  // the current subheading text

struct ThesaurusObject_t {
    // Activations nest; the first makes the components (once in the
    // object's life) and publishes them below.
    void (*Activate)(ThesaurusObject_t* th);
    void (*DeActivate)(ThesaurusObject_t* th);
    // Frees what the object holds; the owner frees the handle.
    void (*Destroy)(ThesaurusObject_t* th);
    // 1 when the database's index holds a precomputed entry for the
    // exploded term (an "@" entry), else 0.
    int (*IsTerm)(ThesaurusObject_t* th, const char* text);
    // The components, valid while the thesaurus is active; null for a
    // component the thesaurus lacks.
    PermutedObject_t* permuted;
    TermDetailObject_t* termDetail;
    TreeObject_t* tree;
    SubheadingObject_t* subheadings;
    u32 activations;
    mmHandle privateHandle;
    void* privateData;
    // Set by IsTerm when it found its key exactly; read and cleared by the
    // thesaurus dictionary.
    u32 matched;
    char matchedKey[TH_KEY_SIZE];
    // Written by the thesaurus dictionary's subheading parse, read by IsTerm.
    char subheadingText[TH_SUBHEADING_SIZE];
};

// ---- term detail -------------------------------------------------------------------

// Term, tree number and label buffers of the term detail's operations.
constexpr u32 TD_TEXT_SIZE = 120;
// A subheading code written by the Get...Subheading operations: two
// characters and a NUL.
constexpr u32 TD_CODE_SIZE = 3;

struct TermDetailObject_t {
    void (*Activate)(TermDetailObject_t* td);    // 0
    void (*DeActivate)(TermDetailObject_t* td);  // 1
    void (*Destroy)(TermDetailObject_t* td);     // 2
    // Makes the term's record current; 1 when found, heading (or null)
    // then receives its heading. The reserved argument is ignored.
    int (*Lookup)(TermDetailObject_t* td, const char* reserved, const char* term,
                  char* heading);                            // 3
    void (*GetTerm)(TermDetailObject_t* td, char* heading);  // 4
    // Counts answer 0 for a field the thesaurus lacks; getters copy entry i
    // and answer 0, or answer the count when i is out of range.
    u32 (*CountRelateds)(TermDetailObject_t* td, char* label);                  // 5
    u32 (*GetRelateds)(TermDetailObject_t* td, u32 i, char* out);               // 6
    u32 (*CountAllowableSubheading)(TermDetailObject_t* td);                    // 7
    void (*GetAllowableSubheading)(TermDetailObject_t* td, u32 i, char* out);   // 8
    u32 (*CountExplodableSubheading)(TermDetailObject_t* td);                   // 9
    void (*GetExplodableSubheading)(TermDetailObject_t* td, u32 i, char* out);  // 10
    u32 (*CountDescriptiveField)(TermDetailObject_t* td);                       // 11
    // Chooses the i-th descriptive field of the record for textPipe.
    void (*SetDescriptiveField)(TermDetailObject_t* td, u32 i, char* label);  // 12
    // 13: the cooked text of the descriptive field last set (while active).
    PipeObject_t* textPipe;
    u32 (*CountTree)(TermDetailObject_t* td);  // 14
    // Chooses tree i: its number to tree, the tree label to label (or null);
    // answers the label's length, or the tree count when i is out of range.
    u32 (*SetTree)(TermDetailObject_t* td, u32 i, char* tree, char* label);  // 15
    // With tree numbers: the current tree's broader / narrower terms;
    // otherwise all of them.
    u32 (*CountBroaders)(TermDetailObject_t* td, char* label);      // 16
    u32 (*GetBroaders)(TermDetailObject_t* td, u32 i, char* out);   // 17
    u32 (*CountNarrowers)(TermDetailObject_t* td, char* label);     // 18
    u32 (*GetNarrowers)(TermDetailObject_t* td, u32 i, char* out);  // 19
    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};

// ---- term trees ----------------------------------------------------------------------

constexpr u32 TREE_NUMBER_SIZE = 80;
constexpr u32 TREE_TERM_SIZE = 120;

// The entry the positioning operations hand back (284 bytes).
struct TreeEntry_t {
    char treeNumber[TREE_NUMBER_SIZE];  // the key as stored
    char term[TREE_TERM_SIZE];
    i32 level;                         // the dots of the tree number
    char collating[TREE_NUMBER_SIZE];  // the key's comparison form
};
static_assert(sizeof(TreeEntry_t) == 284, "tree entries are 284 bytes");

struct TreeObject_t {
    void (*Activate)(TreeObject_t* tree);
    void (*DeActivate)(TreeObject_t* tree);
    void (*Destroy)(TreeObject_t* tree);
    // 1 when the key (any case) is a tree number; out (or null) receives it.
    int (*Lookup)(TreeObject_t* tree, const char* reserved, const char* key, TreeEntry_t* out);
    // Moves inside the tree of the last Lookup; 1 when an entry was reached.
    int (*First)(TreeObject_t* tree, TreeEntry_t* out);
    int (*Last)(TreeObject_t* tree, TreeEntry_t* out);
    int (*Next)(TreeObject_t* tree, TreeEntry_t* out);
    int (*Prev)(TreeObject_t* tree, TreeEntry_t* out);
    // The top component's length (non-zero) with the entry last delivered,
    // or 0 with out cleared.
    u32 (*Curr)(TreeObject_t* tree, TreeEntry_t* out);
    ScrollerObject_t* scroller;  // while active; null for the null tree
    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};

// ---- the permuted index --------------------------------------------------------------

constexpr u32 PERMUTED_CODE_SIZE = 17;
constexpr u32 PERMUTED_TEXT_SIZE = 120;

// One term of a word (377 bytes).
struct PermutedEntry_t {
    char database[PERMUTED_CODE_SIZE];  // "L01" of the owning database
    char term[PERMUTED_TEXT_SIZE];
    char crossReference[PERMUTED_TEXT_SIZE];  // the preferred term of an entry term
    char normalized[PERMUTED_TEXT_SIZE];      // the term in comma mode 1
};
static_assert(sizeof(PermutedEntry_t) == 377, "permuted entries are 377 bytes");

struct PermutedObject_t {
    void (*Activate)(PermutedObject_t* pm);                  // 0
    void (*DeActivate)(PermutedObject_t* pm);                // 1
    void (*Destroy)(PermutedObject_t* pm);                   // 2
    void (*Lookup)(PermutedObject_t* pm, const char* word);  // 3
    void (*Next)(PermutedObject_t* pm);                      // 4
    void (*Prev)(PermutedObject_t* pm);                      // 5
    void (*First)(PermutedObject_t* pm);                     // 6
    void (*Last)(PermutedObject_t* pm);                      // 7
    // The current word and (count, may be null) its number of terms; null
    // and 0 when no word is current.
    const char* (*GetWord)(PermutedObject_t* pm, u32* count);  // 8
    const char* (*GetCollatingWord)(PermutedObject_t* pm);     // 9
    // Reads term i of the current word into out; answers i, or -1 (out
    // cleared) when i is not one of the word's terms.
    i32 (*GetEntry)(PermutedObject_t* pm, i32 i, PermutedEntry_t* out);  // 10
    // The first term of the current word not below the text.
    i32 (*Locate)(PermutedObject_t* pm, const char* text);                       // 11
    i32 (*CountKeys)(PermutedObject_t* pm, i32 selector, i32 level);             // 12
    i32 (*CollectKeys)(PermutedObject_t* pm, Array_t* array, u32 n, i32 level);  // 13
    ScrollerObject_t* scroller;  // while active; null for the null index
    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};

// ---- subheadings ---------------------------------------------------------------------

constexpr u32 SUBHEAD_CODE_SIZE = 8;
constexpr u32 SUBHEAD_NAME_SIZE = 50;

// Flags of a subheading.
constexpr u32 SUBHEAD_ALL = 0x01;      // the entry standing for all subheadings
constexpr u32 SUBHEAD_NONE = 0x02;     // the entry standing for no subheading
constexpr u32 SUBHEAD_REAL = 0x04;     // a subheading with a code
constexpr u32 SUBHEAD_TOPICAL = 0x08;  // offered at the first qualifier level
constexpr u32 SUBHEAD_AGE = 0x10;      // offered at the second qualifier level

struct SubheadResult_t {
    char code[SUBHEAD_CODE_SIZE];  // "DT", or "*AT", "*NT", "*AA", "*NA"
    u32 flags;
    char name[SUBHEAD_NAME_SIZE];
    char normalized[SUBHEAD_NAME_SIZE];  // real subheadings only
};

struct SubheadingObject_t {
    void (*Activate)(SubheadingObject_t* sh);
    void (*DeActivate)(SubheadingObject_t* sh);
    void (*Destroy)(SubheadingObject_t* sh);
    // By code, by load index ("\\n") or (null text) the whole table; 1 when
    // found.
    int (*Lookup)(SubheadingObject_t* sh, const char* reserved, const char* text,
                  SubheadResult_t* out);
    // By name; 1 when found.
    int (*LookupNormalized)(SubheadingObject_t* sh, const char* reserved, const char* name,
                            SubheadResult_t* out);
    // The next item of the walk the last lookup chose; 1 or 0.
    int (*Next)(SubheadingObject_t* sh, SubheadResult_t* out);
    // The help note of the subheading last delivered (while active; null
    // for the null table).
    PipeObject_t* notePipe;
    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};
