// The local database: a database that lives in files on volumes, assembled
// from the configuration of a database-list entry.
#pragma once

#include "core/runtime/config.h"

struct VirtualDatabase_t;  // the database handle

// Builds a local database from an activated entry configuration (copied, not
// kept). Answers the new database, which the caller destroys and frees, or
// null with an error code pending.
VirtualDatabase_t* LocalDatabaseCreate(ConfigObject_t* config);
