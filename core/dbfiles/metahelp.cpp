// The null metadata helper.
#include "core/dbfiles/metahelp.h"

#include <cstring>
#include <new>

namespace {

// Builds a metadata helper that does nothing: a heap object whose ten operations answer fixed
// values, reached through a small memory block that holds its address. Creation fills the
// operation table, calls the init slot and hands out the block's handle. Destruction goes back
// through the object's own destroy slot before the block is freed.
constexpr u32 kHelperCategory = 2;

int AnswerZero(MetadataHelperObject_t*, void*, int*) {
    return 0;
}

int DoNothing(MetadataHelperObject_t*, void*, int*) {
    return 0;
}

int DestroyHelper(MetadataHelperObject_t* helper, void*, int*) {
    delete helper;
    return 0;
}

int StoreOneAnswerZero(MetadataHelperObject_t*, void*, int* out) {
    if (out)
        *out = 1;
    return 0;
}

int StoreOneAnswerMinusOne(MetadataHelperObject_t*, void*, int* out) {
    if (out)
        *out = 1;
    return -1;
}

constexpr MetadataHelperOp kNullOps[10] = {
    AnswerZero,         DoNothing,  DestroyHelper,
    AnswerZero,         AnswerZero, StoreOneAnswerZero,
    StoreOneAnswerZero, DoNothing,  StoreOneAnswerMinusOne,
    AnswerZero,
};

}  // namespace

mmHandle LocalMetadataHelperCreate(ConfigObject_t* config) {
    if (config)
        ConfigActivate(config);
    auto* helper = new MetadataHelperObject_t{};
    std::memcpy(helper->ops, kNullOps, sizeof kNullOps);
    // The pointers lead into the object's own storage, so a byte copy of the object would still
    // point into the first one.
    helper->pair = &helper->storage[0];
    for (u32 i = 0; i < 4; ++i)
        helper->pairs[i] = &helper->storage[i + 1];
    helper->userNumber = 0;
    // The block holds just the pointer, so freeing the handle alone would leak the object.
    mmHandle handle = mmAlloc(sizeof(MetadataHelperObject_t*), MM_SINGLE, kHelperCategory, 0);
    *static_cast<MetadataHelperObject_t**>(mmLock(handle)) = helper;
    helper->ops[METAHELP_SLOT_INIT](helper, nullptr, nullptr);
    if (config)
        ConfigDeActivate(config);
    return handle;
}

MetadataHelperObject_t* LocalMetadataHelperObject(mmHandle helper) {
    return helper ? *static_cast<MetadataHelperObject_t**>(mmLock(helper)) : nullptr;
}

void LocalMetadataHelperDestroy(mmHandle helper) {
    MetadataHelperObject_t* object = LocalMetadataHelperObject(helper);
    // The address lives in the block, so the object must go before the handle.
    if (object)
        object->ops[METAHELP_SLOT_DESTROY](object, nullptr, nullptr);
    if (helper)
        mmFree(helper);
}
