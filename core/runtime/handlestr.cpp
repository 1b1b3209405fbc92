// Texts in memory handles.
#include "core/runtime/handlestr.h"

#include <cstring>

#include "core/runtime/collate.h"

namespace {

// Hashes, measures, copies and compares texts stored in memory handles, whether in one block or in
// pages. ForEachTextByte is the shared reader: it locks the data, feeds bytes to a callback and
// stops at the first NUL, at the handle's end or when the callback answers false. The callbacks
// carry the running state, so a text that crosses pages gives the same result as one in a single
// block. They never see the NUL, so each caller deals with the end of the text itself.
constexpr u32 kTextCategory = 5;

u32 FoldAscii(u32 c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// The running state of a text hash, fed a character at a time (so that a
// paged handle can be hashed page by page).
struct HashSum {
    u32 sum = 0;  // unsigned: wraps without undefined behaviour
    u32 weight = 3;
    // The growing weight makes the hash depend on order: "ab" and "AB" both give 65 * 3 + 66 * 8 =
    // 723.
    void Add(unsigned char c) {
        sum += FoldAscii(c) * weight;
        weight += 5;
    }
    i32 Value() const { return sum == 0 ? 1 : static_cast<i32>(sum); }
};

// Calls visit(byte) over the handle's bytes from offset up to (not
// including) the first NUL or the handle's end; visit answers false to stop.
// Paged handles are read page by page.
template <class Visit>
void ForEachTextByte(mmHandle handle, u32 offset, Visit&& visit) {
    u32 size = mmGetSize(handle);
    if (mmGetHType(handle) == MM_SINGLE) {
        const unsigned char* p = static_cast<const unsigned char*>(mmLock(handle));
        // The size is tested before the byte is read, so a text without a NUL ends at the handle's
        // size.
        for (u32 i = offset; i < size && p[i] != '\0'; ++i)
            if (!visit(p[i]))
                return;
        return;
    }
    for (u32 at = offset; at < size;) {
        u32 left = 0;
        const unsigned char* p = static_cast<const unsigned char*>(mmLockPage(handle, at, &left));
        // An empty page would never advance the offset, so it ends the walk.
        if (p == nullptr || left == 0)
            return;
        for (u32 i = 0; i < left; ++i)
            if (p[i] == '\0' || !visit(p[i]))
                return;
        at += left;
    }
}

}  // namespace

i32 StrHashNoCase(const char* text) {
    if (text == nullptr || text[0] == '\0')
        return 0;
    HashSum h;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p)
        h.Add(*p);
    return h.Value();
}

mmHandle HandleStrDup(const char* text, i32* hash) {
    if (text == nullptr)
        text = "";
    size_t length = std::strlen(text);
    mmHandle handle = mmAlloc(static_cast<u32>(length + 1), MM_SINGLE, kTextCategory, 0);
    if (handle != nullptr)
        std::memcpy(handle, text, length + 1);
    // The hash is stored even when the allocation failed.
    if (hash != nullptr)
        *hash = StrHashNoCase(text);
    return handle;
}

i32 HandleTextHash(mmHandle handle) {
    if (handle == nullptr)
        return 0;
    HashSum h;
    ForEachTextByte(handle, 0, [&](unsigned char c) {
        h.Add(c);
        return true;
    });
    // An empty text in a handle gives 1 here, while StrHashNoCase answers 0 for an empty string.
    return h.Value();
}

u32 HandleTextLength(mmHandle handle) {
    if (handle == nullptr)
        return 0;
    u32 n = 0;
    ForEachTextByte(handle, 0, [&](unsigned char) {
        ++n;
        return true;
    });
    return n;
}

char* HandleTextCopy(char* destination, mmHandle handle, u32 offset, u32 size) {
    if (destination == nullptr || size == 0)
        return destination;
    u32 n = 0;
    if (handle != nullptr)
        ForEachTextByte(handle, offset, [&](unsigned char c) {
            // Reserves a byte for the NUL: with size 4, "abcdef" stops at n = 3 and leaves "abc".
            if (n + 1 >= size)
                return false;
            destination[n++] = static_cast<char>(c);
            return true;
        });
    destination[n] = '\0';
    return destination;
}

int HandleTextCompare(const char* text, u32 limit, mmHandle handle, u32 offset) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    int result = 0;
    u32 compared = 0;
    bool decided = false;
    if (handle != nullptr)
        ForEachTextByte(handle, offset, [&](unsigned char c) {
            // Tested before counting, so with limit 3 "abcX" and "abcY" stop at the fourth byte
            // with result 0.
            if (limit != 0 && compared == limit) {
                decided = true;
                return false;
            }
            ++compared;
            // The handle's byte is never NUL here, so a shorter text differs at its own NUL and
            // gives -1; t cannot run past its end.
            if (*t != c) {
                result = *t < c ? -1 : 1;
                decided = true;
                return false;
            }
            ++t;
            return true;
        });
    // With limit 3, "abcd" against a handle holding "abc" ends here with 0; without a limit it
    // goes on to the NUL test and gives 1.
    if (decided || (limit != 0 && compared == limit))
        return result;
    // The handle's text ended (its NUL): compare that NUL too.
    return *t == '\0' ? 0 : 1;
}

int HandleTextCompareHandles(mmHandle a, mmHandle b) {
    if (a == nullptr)
        return HandleTextCompare("", 0, b, 0);
    // The first text whole, as a NUL-terminated copy of its bytes.
    u32 length = HandleTextLength(a);
    // The reader walks one handle at a time, so the first text is flattened into a temporary block
    // that must be freed after the comparison.
    mmHandle copy = mmAlloc(length + 1, MM_SINGLE, kTextCategory, 0);
    char* text = static_cast<char*>(mmLock(copy));
    HandleTextCopy(text, a, 0, length + 1);
    int result = HandleTextCompare(text, 0, b, 0);
    mmFree(copy);
    return result;
}

int HandleTextEqual(const char* text, mmHandle handle, int exact) {
    // Null equals only null; a null text and a handle with an empty text are unequal.
    if (text == nullptr || handle == nullptr)
        return text == nullptr && handle == nullptr ? 1 : 0;
    if (exact != 0)
        return HandleTextCompare(text, 0, handle, 0) == 0 ? 1 : 0;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    bool equal = true;
    ForEachTextByte(handle, 0, [&](unsigned char c) {
        if (*t == '\0' || CharToUpper(*t) != CharToUpper(c)) {
            equal = false;
            return false;
        }
        ++t;
        return true;
    });
    // Catches a text longer than the handle's: "abc" against "ab" matches both bytes but leaves t
    // on 'c'.
    return equal && *t == '\0' ? 1 : 0;
}

void StrCopyBounded(char* destination, const char* text, u32 size) {
    if (destination == nullptr || size == 0)
        return;
    if (text == nullptr)
        text = "";
    size_t n = std::strlen(text);
    // size is at least 1 here, so size - 1 cannot wrap; six characters into size 4 copy three and
    // the NUL.
    if (n > size - 1)
        n = size - 1;
    std::memcpy(destination, text, n);
    destination[n] = '\0';
}
