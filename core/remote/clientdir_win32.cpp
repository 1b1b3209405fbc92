// The core library's directory on Windows: the module holding one of its
// functions.
#include <windows.h>

#include <cstring>

#include "core/remote/clientdir.h"

// Takes the module's full path and cuts it after the last backslash; out is written only on
// success.
bool KRSLibraryDirectory(char* out, u32 size) {
    HMODULE module = nullptr;
    // The reference count stays unchanged, so no FreeLibrary is owed.
    if (!::GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&KRSLibraryDirectory), &module))
        return false;
    char path[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(module, path, sizeof path);
    // A return equal to the buffer size means the path was truncated.
    if (n == 0 || n >= sizeof path)
        return false;
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr)
        return false;
    // The +1 keeps the backslash: C:\kv\core.dll gives length 6, so size must be at least 7 for
    // the terminator.
    size_t length = static_cast<size_t>(slash - path) + 1;
    if (length >= size)
        return false;
    std::memcpy(out, path, length);
    out[length] = '\0';
    return true;
}
