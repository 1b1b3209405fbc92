// Text copies in memory handles.
#include "core/remote/handlestr.h"

#include <cstring>

namespace {

constexpr u32 kTextCategory = 5;

// Case-insensitive text hash (ASCII letters folded, independent of the C
// library's locale).
i32 TextHashNoCase(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    u32 sum = 0;  // unsigned: wraps without undefined behaviour
    u32 weight = 3;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
        u32 c = (*p >= 'a' && *p <= 'z') ? *p - ('a' - 'A') : *p;
        sum += c * weight;
        weight += 5;
    }
    return sum == 0 ? 1 : static_cast<i32>(sum);
}

}  // namespace

mmHandle HandleStrDup(const char* text, i32* hash) {
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    mmHandle handle = mmAlloc(static_cast<u32>(length + 1), MM_SINGLE, kTextCategory, 0);
    if (handle != nullptr) std::memcpy(handle, text, length + 1);
    if (hash != nullptr) *hash = TextHashNoCase(text);
    return handle;
}
