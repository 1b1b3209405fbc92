// The group-database access (see groupaccess.h).
#include "core/runtime/groupaccess.h"

namespace {

// Keeps one process-wide copy of the installed function table, with a flag beside it so that a
// lookup answers null when none is installed.
DatabaseGroupAccess gGroupAccess;
bool gHaveGroupAccess = false;

}  // namespace

void DatabaseGroupAccessSet(const DatabaseGroupAccess* access) {
    gHaveGroupAccess = access != nullptr;
    gGroupAccess = access ? *access : DatabaseGroupAccess{};
}

const DatabaseGroupAccess* DatabaseGroupAccessGet() {
    return gHaveGroupAccess ? &gGroupAccess : nullptr;
}
