// Stand-in for the local database while its module is not in the build:
// opening a local entry fails with an error the caller can show, so the
// database list can be built and tested on its own. The local database
// module's LocalDatabaseCreate takes the place of this file.
#include "core/dbfiles/dblist.h"
#include "core/dbfiles/localdb.h"
#include "core/runtime/error.h"

VirtualDatabase_t* LocalDatabaseCreate(ConfigObject_t* config) {
    (void)config;
    SetError(DBLIST_ERR_UNAVAILABLE);
    return nullptr;
}
