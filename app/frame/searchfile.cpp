#include "app/frame/searchfile.h"

#include <windows.h>

#include "core/runtime/error.h"
#include "core/runtime/native.h"

std::string WriteTemporarySearchFile(const std::string& text) {
    char directory[MAX_PATH] = "", name[MAX_PATH] = "";
    ::GetTempPathA(sizeof directory, directory);
    if (!::GetTempFileNameA(directory, "lvx", 0, name))
        return std::string();
    // Through the file layer, whole or not at all (it writes the rest of a
    // write the system takes in part, and replaces the file only once all
    // of it is on the disc).
    if (NativeReplaceFileWhole(name, text.data(), static_cast<u32>(text.size())))
        return std::string(name);
    ClearError();
    ::DeleteFileA(name);
    return std::string();
}
