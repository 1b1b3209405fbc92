// How the lower layers reach the members of a group database: the field
// table, the structure indexes and the client character transformations ask
// through this access, which the local database installs (it is the layer
// that knows what a group database holds). Until it is installed a group
// database is treated as having no members.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"

struct VirtualDatabase_t;   // the database handle (local database)
struct FieldTableObject_t;  // a field table (core/dbfiles/fieldtable.h)

struct DatabaseGroupAccess {
    void (*activate)(VirtualDatabase_t* database);
    void (*deactivate)(VirtualDatabase_t* database);
    u32 (*memberCount)(VirtualDatabase_t* group);
    VirtualDatabase_t* (*member)(VirtualDatabase_t* group, u32 index);
    // The cached field table / information configuration of an active database.
    FieldTableObject_t* (*fieldTable)(VirtualDatabase_t* database);
    ConfigObject_t* (*configuration)(VirtualDatabase_t* database);
};

// Installs the access (copied; null removes it).
void DatabaseGroupAccessSet(const DatabaseGroupAccess* access);
const DatabaseGroupAccess* DatabaseGroupAccessGet();  // null when none
