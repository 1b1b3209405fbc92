// A component module without the entry point "module_init".
#if defined(_WIN32)
#define KV_EXPORT extern "C" __declspec(dllexport)
#else
#define KV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KV_EXPORT int something_else() {
    return 1;
}
