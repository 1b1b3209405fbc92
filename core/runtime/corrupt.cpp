// Reports of damaged files (see corrupt.h).
#include "core/runtime/corrupt.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/runtime/error.h"

namespace {

// Room for a place: a path of the native maximum and its position.
constexpr size_t kPlaceSize = 300;

// The last part of a source path, so the log line stays short.
const char* BaseName(const char* path) {
    if (path == nullptr) {
        return "?";
    }
    const char* base = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '/' || *c == '\\') {
            base = c + 1;
        }
    }
    return base;
}

}  // namespace

void CorruptPlace(char* out, size_t size, const char* file, const char* unit, u64 at) {
    if (size == 0) {
        return;
    }
    const char* name = file != nullptr && file[0] != '\0' ? file : "(unnamed file)";
    if (unit == nullptr) {
        std::snprintf(out, size, "%s", name);
    } else {
        std::snprintf(out, size, "%s %" PRIu64 " of %s", unit, static_cast<uint64_t>(at), name);
    }
}

bool CorruptionFound(u32 code, const char* check, const char* file, const char* unit, u64 at,
                     const char* source, int line) {
    char place[kPlaceSize];
    CorruptPlace(place, sizeof place, file, unit, at);
    NativeDebug("\nCorrupt: %s (%s:%d): error %4.4X at %s", check ? check : "?", BaseName(source),
                line, static_cast<unsigned>(code), place);
    if (LastErrorCode() <= ERR_WARNING) {
        ErrorForgetMessage();
    }
    SetError(code, place);
    return false;
}
