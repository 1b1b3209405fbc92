// LocalDatabaseCreate: the local database's entry point for the database
// list (the list's Open of a local entry).
#include "core/localdb/localdb.h"

VirtualDatabase_t* LocalDatabaseCreate(ConfigObject_t* config) {
    return LocalDatabaseBuild(config);
}
