// Parse trees of the engine form.
//
// The engine form is the one notation in which every search engine receives
// a search. Grammar (e is an expression; no blanks between the parts):
//
//   "text"                         term (a backslash escapes the next character
//                                  and stays in the text)
//   OR(e,e...)  NOT(e,e...)  AND(e,e...)  FNEAR(e,e...)  SNEAR(e,e...)
//   WNEAR(n,e,e...)  WSEQ(n,e,e...)        n: decimal distance
//   IN(e,"F","G"...)  RECORDS(e,"n","n:m",":m"...)   field / record restriction;
//                                  the field "@@" stands for free text
//   THESAURUS("text")  PHRASE("text")
//   CACHE(n)                       a result held in the search cache
//   ALL                            every record
//   VX$BITMAP(e)  VX$BUFFER(e)     e held as a bitmap / hit buffer
//
// A node (PNode_t) lives inline in its parent's payload, or for a root in a
// block of its own (PNodeCreate). Payloads:
//   term, phrase, thesaurus  PNodeText_t, then the text and its NUL
//   operators (kinds 0-6)    PNodeOperator_t, then the children
//   IN( and RECORDS(         PNodeFieldList_t, then the entries
//   cache                    the u32 cache id
//   bitmap and buffer        PNodeWrapped_t
//   ALL                      none
// Pointers inside payloads are valid while the node is active.
//
// Text from history files and servers reaches PNodeCreate: malformed text
// is refused (null), never trusted.
#pragma once

#include <string>

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Node kinds.
constexpr u32 PN_OR = 0;
constexpr u32 PN_NOT = 1;
constexpr u32 PN_AND = 2;
constexpr u32 PN_FNEAR = 3;
constexpr u32 PN_SNEAR = 4;
constexpr u32 PN_WNEAR = 5;
constexpr u32 PN_WSEQ = 6;
constexpr u32 PN_IN = 7;
constexpr u32 PN_RECORDS = 8;
constexpr u32 PN_THESAURUS = 9;
constexpr u32 PN_TERM = 10;
constexpr u32 PN_CACHE = 11;
constexpr u32 PN_ALL = 12;
constexpr u32 PN_BITMAP = 13;
constexpr u32 PN_BUFFER = 14;
constexpr u32 PN_PHRASE = 15;

// Node flags.
constexpr u32 PN_FLAG_FREE_TEXT_IN = 1;  // an IN( whose fields were all "@@"
constexpr u32 PN_FLAG_FREE_TEXT = 2;     // the term "@@", or the free-text branch of an IN(

// The deepest nesting PNodeCreate accepts.
constexpr u32 PN_MAX_DEPTH = 256;

struct PNode_t {
    u32 kind;
    mmHandle payload;
    void* data;       // the payload while active
    i32 activations;  // 0 when created
    u32 flags;
};

struct PNodeText_t {
    const char* text;
};

struct PNodeOperator_t {
    u32 distance;  // kinds 5 and 6
    u32 childCount;
    PNode_t* children;
};

struct PNodeEntry_t {
    mmHandle text;
    const char* ptr;
};

struct PNodeFieldList_t {
    PNodeEntry_t* entries;
    u32 entryCount;
    PNode_t child;
};

struct PNodeWrapped_t {
    PNode_t child;
    mmHandle form;  // the node's own engine form, keyword to closing parenthesis
};

// Reads engine-form text into a tree. Answers the handle of the root (a
// PNode_t, not yet active), or null when the text is not engine form: an
// unknown keyword, a missing comma or parenthesis, an unclosed term, a
// distance that is no number, nesting beyond PN_MAX_DEPTH, or text left over.
// Every payload is allocated in the given memory category. The caller
// activates the tree before use, de-activates and destroys it, then frees the
// root with mmFree.
PNode_t* PNodeCreate(const char* text, u32 category);

// ---- operations (every kind) -------------------------------------------------

i32 SEParseActivate(PNode_t* node);
i32 SEParseDeActivate(PNode_t* node);

// Frees the node's payload and, for operators, field lists and wrapped
// nodes, every child's. The node record stays (its owner frees a root).
void SEParseDestroy(PNode_t* node);

// Writes the node's engine form and its NUL into the buffer. Answers the
// length written (without the NUL); when the whole form does not fit, writes
// nothing but an empty string (size > 0) and answers 0.
u32 SEParseConvert(PNode_t* node, char* buffer, u32 size);

// The engine form of the node as a string (no size limit), and as a new
// handle sized to fit.
std::string SEParseConvertString(PNode_t* node);
mmHandle SEParseConvertToHandle(PNode_t* node, u32 category);

// Simplifies the subtree in place: same-kind children are spliced into their
// parent (WNEAR only at equal distances; never WSEQ, never a child flagged as
// a free-text IN), repeated operands of OR/AND/FNEAR/SNEAR dropped, single
// child operators replaced by their child.
void SEParseCollapse(PNode_t* node);

// 1 when both subtrees mean the same search (terms compared ignoring case,
// operands of OR/AND/FNEAR/SNEAR in any order), else 0. Cache nodes never
// match.
int SEParseExactMatch(PNode_t* node, PNode_t* other);

// Replaces parts of the tree that match the cached tree by CACHE(id) nodes.
// With topOnly (PN_OPTIMIZE_TOP), only the node itself is compared. Answers
// 1 when something was replaced.
int SEParseOptimize(PNode_t* node, PNode_t* cached, u32 id, int topOnly);

// How SEParseOptimize may use a cached tree (its last argument).
constexpr int PN_OPTIMIZE_ANYWHERE = 0;  // matching subtrees and operand subsets
constexpr int PN_OPTIMIZE_TOP = 1;       // the whole tree only
// Matching subtrees, and operand subsets of OR and AND only: a result
// holding postings that stand nowhere in particular (a stop word's, a
// record's known from a bitmap) gives FNEAR or SNEAR over it another
// meaning than the operator over its operands (FNEAR("THE","HEART","LUNG")
// is AND("THE",FNEAR("HEART","LUNG")); FNEAR("LUNG",CACHE) over the result
// of FNEAR("THE","HEART") would place THE beside LUNG everywhere).
constexpr int PN_OPTIMIZE_NOT_NEAR_PARTS = 2;

u32 SEParseChildCount(PNode_t* node);
u32 SEParseNodeCount(PNode_t* node);

// ---- accessors (active nodes) ------------------------------------------------

// Child i of an operator (null beyond the count), the child of a field list
// or a wrapped node (i = 0).
PNode_t* PNodeChild(PNode_t* node, u32 i);
// The distance of WNEAR/WSEQ (0 otherwise).
u32 PNodeDistance(PNode_t* node);
// The text of a term, phrase or thesaurus node (null otherwise).
const char* PNodeText(PNode_t* node);
// The entries of an IN( or RECORDS( node.
u32 PNodeEntryCount(PNode_t* node);
const char* PNodeEntry(PNode_t* node, u32 i);
// The id of a cache node (0 otherwise).
u32 PNodeCacheId(PNode_t* node);
