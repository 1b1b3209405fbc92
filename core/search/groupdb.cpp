// Group databases. The group implementation of the database record is not
// part of this build yet; creation fails with an error the caller shows.
#include "core/search/groupdb.h"

#include "core/runtime/error.h"

VirtualDatabase_t* GroupDatabaseCreate(const char* name) {
    (void)name;
    SetError(GROUPDB_ERR_UNAVAILABLE);
    return nullptr;
}

VirtualDatabase_t* GroupDatabaseNotAGiftCreate(const char* name) {
    (void)name;
    SetError(GROUPDB_ERR_UNAVAILABLE);
    return nullptr;
}
