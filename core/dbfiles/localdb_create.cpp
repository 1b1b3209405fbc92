// LocalDatabaseCreate: the local database's entry point for the database
// list. While the list's stand-in (dblist_localdb_stub.cpp) is still in the
// tree it provides the symbol; this definition takes over as soon as that
// file is gone.
#include "core/dbfiles/localdb.h"

#if !__has_include("core/dbfiles/dblist_localdb_stub.cpp")
VirtualDatabase_t* LocalDatabaseCreate(ConfigObject_t* config) {
    return LocalDatabaseBuild(config);
}
#endif
