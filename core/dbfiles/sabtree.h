// The string-array B-tree view: a sorted string array in memory answering
// the first ten operations of the B-tree record (core/dbfiles/btree.h), so
// that its users step through it exactly as through a B-tree file. The
// stopword lists and a list of the search engine use it.
//
// Keys may be composite: a key stored as a prefix, ".@" and a term belongs
// to the group named by the prefix. A lookup with a prefix works within that
// group (First, Last, Next, Prev and Count stay inside it, and key texts are
// the terms after ".@") until the next lookup; a lookup without a prefix
// clears it. Unlike a B-tree file, a lookup that does not find its key does
// not position at the next one.
//
// Keys are sorted by unsigned byte comparison (SArrayBcompare), in pointer-
// mode string arrays (core/runtime/sarray.h). Failing
// operations answer 0 and clear the entry view; nothing is reported.
#pragma once

#include "core/dbfiles/btree.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/sarray.h"

// The longest prefix kept (characters).
constexpr u32 SABTREE_PREFIX_MAX = 100;

// Wraps the sorted keys, and values parallel to them (null: none), in a new
// handle (a StndBtreeObject_t record, memory category 1). Both records are
// taken over: the view destroys the string arrays with itself, and the
// caller must not use them any more. The caller frees the handle with mmFree
// after Destroy.
mmHandle SArrayBtreeCreate(SArray_t* keys, SArray_t* values);
