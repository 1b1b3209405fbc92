// A component module for the loader's tests: its entry point answers a
// record whose first member is the service look-up function.
#if defined(_WIN32)
#define KV_EXPORT extern "C" __declspec(dllexport)
#else
#define KV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

void* LookUpService(const char*) {
    return nullptr;
}

struct ComponentEntry {
    void* (*lookUp)(const char* name);
    unsigned magic;
};

ComponentEntry g_entry = {LookUpService, 0xC0FFEE42u};

}  // namespace

KV_EXPORT void* module_init() {
    return &g_entry;
}
