// Null components of a local database and its translation environment.
#include "core/localdb/localdb_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/ctenv.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlereg.h"

namespace {

// A record of slots that all answer 0, then the activation count.
struct NullComponent {
    int (*slots[LOCALDB_NULL_SLOTS])(...);
    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};

NullComponent Template() {
    NullComponent t{};
    // One function can fill the whole table because the slots are variadic pointers returning int;
    // the handle, the data pointer and the activation count keep the zeros of the initialiser.
    for (auto& slot : t.slots)
        slot = CoreReturnZero;
    return t;
}

}  // namespace

mmHandle LocalDBNullComponentCreate() {
    // Filled in once, at the first call, and reused as the pattern for later components.
    static const NullComponent kTemplate = Template();
    NullComponent* record = nullptr;
    return CoreHandleCreate(&record, kTemplate, 1);
}

void LocalDBNullComponentDestroy(mmHandle component) {
    if (component)
        mmFree(component);
}

uptr LocalDBTranslationCreate(ConfigObject_t* config) {
    CTEnvironment* env = CTECreate(config);
    if (env)
        HandleRegStore(config, CFG_TRANSLATION_ENV, reinterpret_cast<uptr>(env), nullptr);
    return reinterpret_cast<uptr>(env);
}

void LocalDBTranslationForget(ConfigObject_t* config) {
    HandleRegTake(config, CFG_TRANSLATION_ENV);
}

// The registry entry made by LocalDBTranslationCreate holds this same pointer, so
// LocalDBTranslationForget has to run first, or the entry would outlive the environment.
void LocalDBTranslationDestroy(uptr translation) {
    if (translation)
        CTEDestroy(reinterpret_cast<CTEnvironment*>(translation));
}
