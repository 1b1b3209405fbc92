// Client character transformations: text typed in the client's character
// set turned into a database's character set before it is looked up.
//
// A transformation is a trie (trie.h) kept in the configuration of every
// member database of a database handle, in the handle registry (never in a
// file) under "ct.<client set>.<database set>"; the item "CurrentCharset"
// names the client set in use. A trie installed for several members is
// shared: each member's item is one holder, and the trie is freed when the
// last item holding it is released (replaced, cleared, or released with the
// database's handle items).
//
// Members are reached through the group access that the database modules
// install (DatabaseGroupAccessSet, groupaccess.h): its member count and
// member operations, and each member's configuration. Until a database
// module installs it, a database handle has no members and these calls
// change nothing.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct VirtualDatabase_t;

// Builds a trie from the rule text and installs it in every member's
// configuration as "ct.<clientSet>.<databaseSet>", replacing (and releasing)
// the trie held there before. Answers the member count.
u32 VDBSetClientTransformation(VirtualDatabase_t* database, const char* clientSet,
                               const char* databaseSet, const char* rules);

// Stores the client set as every member's "CurrentCharset"; an empty or null
// set removes the item. Answers the member count.
u32 VDBSetCurrentCharset(VirtualDatabase_t* database, const char* charset);

// Releases every "ct." transformation of every member (tags compared without
// regard to case), except those whose tag begins with "ct.d11". Answers the
// member count.
u32 VDBClearClientTransformations(VirtualDatabase_t* database);

// The text translated by the configuration's current transformation (the
// client set of "CurrentCharset" to the database set of "C00.ALL"; a
// database that names no set, or any "PC" set, is "pc-437"): a new
// memory handle of twice the text's length (at least one byte) that the
// caller frees, the translation cut to fit. 0 when no transformation is
// current: the caller uses the text unchanged.
mmHandle ClientTransformString(ConfigObject_t* config, const char* text);
