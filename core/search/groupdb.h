// Group databases: several databases searched as one.
#pragma once

#include "core/runtime/kvtypes.h"

struct VirtualDatabase_t;  // the database handle

// The error a group database sets while this build cannot make one.
constexpr u32 GROUPDB_ERR_UNAVAILABLE = 0x010B;

// A new, inactive group database whose information configuration carries
// the name as "L03". Group databases are not built yet: answers null with
// GROUPDB_ERR_UNAVAILABLE pending.
VirtualDatabase_t* GroupDatabaseCreate(const char* name);

// The same group, except that its destruction leaves the member databases
// alive (they belong to someone else). Not built yet either: null with
// GROUPDB_ERR_UNAVAILABLE pending.
VirtualDatabase_t* GroupDatabaseNotAGiftCreate(const char* name);
