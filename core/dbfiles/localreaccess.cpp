// What the search engine reaches of the local record extractor: the access
// the extractor installs (localreaccess.h).
#include "core/dbfiles/localreaccess.h"

#include "core/runtime/testreset.h"

namespace {

LocalREAccess gAccess;

}  // namespace

void LocalREAccessSet(const LocalREAccess* access) {
    gAccess = access ? *access : LocalREAccess{};
}

mmHandle LocalREAccessCopyCreate(RecordExtractorObject_t* source) {
    return gAccess.copyCreate ? gAccess.copyCreate(source) : 0;
}

u32 LocalREAccessGetInstances(RecordExtractorObject_t* re, const char* term, const char* upperTerm,
                              const char* anchors, int field, Array_t* out) {
    return gAccess.getInstances ? gAccess.getInstances(re, term, upperTerm, anchors, field, out)
                                : 0;
}

void LocalREAccessResetForTests() {
    LocalREAccessSet(nullptr);
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, LocalREAccessResetForTests);
