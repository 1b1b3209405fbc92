// String and memory utilities: case-insensitive comparisons, string editing,
// delimited lists, C escapes and volume-qualified paths. See util.h.
#include <cstring>

#include "core/runtime/collate.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"

namespace {

// Works on plain byte strings and counted memory blocks, and on text kept in mm handles. The
// case-insensitive comparisons all fold one byte at a time through CharToUpper, and ut_stricmp and
// GenericStrCompare both end in ut_strnicmp. The list and handle functions build and read
// comma-separated text. ProcessCEscapes turns backslash sequences into bytes, while
// ut_escape_query puts backslashes in. ut_split_volpath cuts a path into volume, directory and
// file, and can resolve a volume name only after ut_set_volume_resolver has supplied the one piece
// of state shared here.
inline int Up(u8 c) {
    return CharToUpper(c);
}

// Copies at most size - 1 bytes of src (length n) and a NUL into dst.
void CopyCut(char* dst, u32 size, const char* src, size_t n) {
    // A null or zero-sized destination is skipped, so a caller of ut_split_volpath can leave out a
    // part it does not want.
    if (dst == nullptr || size == 0)
        return;
    if (n > size - 1)
        n = size - 1;
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

// While this is null, ut_split_volpath fails for every path that names a volume.
UtVolumeResolver gVolumeResolver = nullptr;

}  // namespace

// ---- comparisons -------------------------------------------------------------------

int ut_isspace(int c) {
    return (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') ? 1 : 0;
}

// Gives the number of leading bytes that agree, which is n when the blocks are equal. NUL bytes
// are compared like any other.
u32 ut_memicmp_len(const void* a, const void* b, u32 n) {
    const u8* pa = static_cast<const u8*>(a);
    const u8* pb = static_cast<const u8*>(b);
    u32 i = 0;
    while (i < n && Up(pa[i]) == Up(pb[i]))
        ++i;
    return i;
}

int ut_memicmp(const void* a, const void* b, u32 n) {
    const u8* pa = static_cast<const u8*>(a);
    const u8* pb = static_cast<const u8*>(b);
    for (u32 i = 0; i < n; ++i) {
        int d = Up(pa[i]) - Up(pb[i]);
        if (d != 0)
            return d;
    }
    return 0;
}

int ut_strnicmp(const char* a, const char* b, u32 n) {
    if (n == 0)
        return 0;
    const u8* pa = reinterpret_cast<const u8*>(a);
    const u8* pb = reinterpret_cast<const u8*>(b);
    u32 i = 0;
    // Stopping at i + 1 < n leaves the last permitted character to the subtraction below, so index
    // n is never read. With n = 3, "ab" against "abc" stops at i = 2 and compares the NUL with the
    // "c".
    while (i + 1 < n && pa[i] && pb[i] && Up(pa[i]) == Up(pb[i]))
        ++i;
    return Up(pa[i]) - Up(pb[i]);
}

int ut_stricmp(const char* a, const char* b) {
    return ut_strnicmp(a, b, 0xFFFFFFFFu);
}

int GenericStrCompare(const char* a, const char* b) {
    return ut_stricmp(a, b);
}

// ---- string editing ----------------------------------------------------------------

char* ut_strrev(char* s) {
    size_t n = std::strlen(s);
    // With an odd length the middle character stays where it is: "abc" swaps only positions 0 and
    // 2.
    for (size_t i = 0; i < n / 2; ++i) {
        char t = s[i];
        s[i] = s[n - 1 - i];
        s[n - 1 - i] = t;
    }
    return s;
}

int ut_ucase_str(char* s) {
    for (; *s; ++s)
        *s = static_cast<char>(CharToUpper(*s));
    return 0;
}

// Changes only a to z and leaves other bytes alone, without consulting the CharToUpper mapping
// that ut_ucase_str uses.
char* ut_ucase_ascii(char* s) {
    for (char* p = s; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    return s;
}

char* ut_strcpycase(char* dst, const char* src, int mode) {
    // The mode is -1 for lower case, 0 for a plain copy and 1 for upper case; with other values
    // dst is not written at all.
    if (mode < -1 || mode > 1)
        return dst;
    auto conv = [mode](char c) -> char {
        if (mode < 0)
            return static_cast<char>(CharToLower(c));
        if (mode > 0)
            return static_cast<char>(CharToUpper(c));
        return c;
    };
    size_t n = std::strlen(src) + 1;  // with the NUL
    if (src < dst) {
        // The source lies before the destination: copy from the end so that
        // overlapping strings come through whole.
        for (size_t i = n; i-- > 0;)
            dst[i] = conv(src[i]);
    } else {
        for (size_t i = 0; i < n; ++i)
            dst[i] = conv(src[i]);
    }
    return dst;
}

// Trims spaces only, not tabs, and takes the length from the caller, so src needs no NUL. For "
// ab " with length 5, b ends at 2 and e at 4, which copies two bytes. All blanks give an empty
// string. The result is the number of bytes stored, after any cut.
u32 ut_strtrimcpy(char* dst, u32 dstSize, const char* src, u32 length) {
    if (dstSize == 0)
        return 0;
    u32 b = 0, e = length;
    while (b < e && src[b] == ' ')
        ++b;
    while (e > b && src[e - 1] == ' ')
        --e;
    u32 n = e - b;
    if (n > dstSize - 1)
        n = dstSize - 1;
    std::memmove(dst, src + b, n);
    dst[n] = '\0';
    return n;
}

const void* ut_memsearch(const void* data, const void* pattern, u32 dataLength, u32 patternLength) {
    if (patternLength > dataLength)
        return nullptr;
    const u8* d = static_cast<const u8*>(data);
    if (patternLength == 0)
        return d;
    // Comparing the first byte before calling memcmp avoids the call at most positions that cannot
    // match.
    for (u32 i = 0; i + patternLength <= dataLength; ++i)
        if (d[i] == *static_cast<const u8*>(pattern) &&
            std::memcmp(d + i, pattern, patternLength) == 0)
            return d + i;
    return nullptr;
}

// ---- delimited lists and text handles ---------------------------------------------

u32 GetFromDelimittedList(char* dst, const char* list, u32 maximum) {
    // Runs of spaces and commas count as one delimiter, so empty items do not appear. For ",
    // ab,cd" the item starts at 2 and the result is 4; calling again with list + 4 yields "cd". At
    // the end of the list dst is empty.
    u32 i = 0;
    while (list[i] == ' ' || list[i] == ',')
        ++i;
    u32 start = i;
    while (list[i] && list[i] != ' ' && list[i] != ',')
        ++i;
    u32 n = i - start;
    // The maximum does not count the NUL, so dst must hold maximum + 1 bytes.
    if (n > maximum)
        n = maximum;
    std::memcpy(dst, list + start, n);
    dst[n] = '\0';
    return i;
}

namespace {

// Appends the separator (when not NUL) and n bytes of add to the text held in
// the handle, or makes a new block holding them.
mmHandle AppendText(mmHandle text, char separator, const char* add, size_t n) {
    if (text == nullptr) {
        mmHandle h = mmAlloc(static_cast<u32>(n + 1), MM_SINGLE, 9, 0);
        std::memcpy(h, add, n);
        static_cast<char*>(h)[n] = '\0';
        return h;
    }
    // The handle may be larger than its text: the text ends at its NUL.
    u32 capacity = mmGetSize(text);
    const char* old = static_cast<const char*>(text);
    size_t used = strnlen(old, capacity);
    // Text of 3 bytes, a separator and 2 added bytes need 3 + 1 + 2 + 1 = 7 bytes. The block grows
    // only when that exceeds its size.
    size_t need = used + (separator ? 1 : 0) + n + 1;
    mmHandle h = text;
    if (need > capacity)
        h = mmSetSize(text, static_cast<u32>(need));
    // When the block cannot grow, the old handle comes back and nothing is appended. Otherwise the
    // handle may be a new one, so callers must go on with the returned value.
    if (h == nullptr)
        return text;
    char* p = static_cast<char*>(h) + used;
    if (separator)
        *p++ = separator;
    std::memcpy(p, add, n);
    p[n] = '\0';
    return h;
}

}  // namespace

mmHandle AppendField(mmHandle text, const char* add) {
    // The first field is stored whole and without a comma. Later ones are cut to 98 bytes, and an
    // existing but empty text still gets the comma.
    if (text == nullptr)
        return AppendText(nullptr, 0, add, std::strlen(add));
    return AppendText(text, ',', add, strnlen(add, 98));
}

mmHandle AppendHandle(mmHandle text, const char* add) {
    return AppendText(text, 0, add, std::strlen(add));
}

// ---- escapes -----------------------------------------------------------------------

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An escape takes at least two characters and writes one, so the output never outgrows the input
// and dst may be src. No NUL is added; the caller must use the returned length, since "\0" can put
// NUL bytes inside the result.
u32 ProcessCEscapes(char* dst, const char* src, u32 length) {
    u32 out = 0;
    u32 i = 0;
    while (i < length) {
        char c = src[i++];
        if (c != '\\') {
            dst[out++] = c;
            continue;
        }
        if (i >= length) {
            dst[out++] = '\\';  // a lone backslash at the end stays itself
            break;
        }
        char e = src[i++];
        unsigned value = 0;
        switch (e) {
            case 'a':
                value = 7;
                break;
            case 'b':
                value = 8;
                break;
            case 'f':
                value = 12;
                break;
            case 'n':
                value = 10;
                break;
            case 'r':
                value = 13;
                break;
            case 't':
                value = 9;
                break;
            case 'v':
                value = 11;
                break;
            case 'x':
                // At most two hex digits are taken, so "\x414" gives the byte 65 and then a plain
                // "4". Without digits the value stays 0.
                for (int k = 0; k < 2 && i < length && HexDigitValue(src[i]) >= 0; ++k)
                    value = value * 16 + static_cast<unsigned>(HexDigitValue(src[i++]));
                break;
            default:
                // Up to three octal digits: "\101" is 1 * 64 + 0 * 8 + 1 = 65. "\777" reaches 511
                // and is masked to 255 below.
                if (e >= '0' && e <= '7') {
                    value = static_cast<unsigned>(e - '0');
                    for (int k = 0; k < 2 && i < length && src[i] >= '0' && src[i] <= '7'; ++k)
                        value = value * 8 + static_cast<unsigned>(src[i++] - '0');
                } else {
                    value = static_cast<u8>(e);
                }
                break;
        }
        dst[out++] = static_cast<char>(value & 0xFF);
    }
    return out;
}

// Each character may become two, so dst must have room for 2 * n + 1 bytes.
u32 ut_escape_query(const char* src, char* dst, u32 n) {
    static const char kSpecial[] = "\\*-$@[],:^\"'#?";
    u32 out = 0;
    for (u32 i = 0; i < n && src[i]; ++i) {
        char c = src[i];
        // The pair \Q passes through as it is instead of having its backslash doubled.
        if (c == '\\' && src[i + 1] == 'Q' && i + 1 < n) {
            dst[out++] = '\\';
            dst[out++] = 'Q';
            ++i;
            continue;
        }
        if (std::strchr(kSpecial, c) != nullptr)
            dst[out++] = '\\';
        dst[out++] = c;
    }
    dst[out] = '\0';
    return out;
}

// ---- volume-qualified paths -------------------------------------------------------

void ut_set_volume_resolver(UtVolumeResolver resolver) {
    gVolumeResolver = resolver;
}

void UtilResetForTests() {
    gVolumeResolver = nullptr;
}
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, UtilResetForTests);

int ut_split_volpath(const char* path, char* volume, u32 volumeSize, char* directory,
                     u32 directorySize, char* file, u32 fileSize) {
    // A leading "0:" is dropped first, so that the colon search finds the one after a real volume
    // name.
    if (path[0] == '0' && path[1] == ':')
        path += 2;
    const char* colon = std::strchr(path, ':');
    const char* rest = path;
    if (colon != nullptr) {
        size_t nameLength = static_cast<size_t>(colon - path);
        rest = colon + 1;
        if (nameLength > 0) {
            char name[256];
            CopyCut(name, sizeof name, path, nameLength);
            char resolved[256];
            // Failure returns before the directory and file are written.
            if (gVolumeResolver == nullptr ||
                !gVolumeResolver(name, resolved, static_cast<u32>(sizeof resolved)))
                return 0;
            resolved[sizeof resolved - 1] = '\0';
            CopyCut(volume, volumeSize, resolved, std::strlen(resolved));
        }
    }
    const char* lastSep = nullptr;
    for (const char* p = rest; *p; ++p)
        if (*p == '\\' || *p == '/')
            lastSep = p;
    // The directory keeps its last separator: "\a\b.txt" has it at index 2, so three bytes "\a\"
    // go to the directory and "b.txt" to the file.
    size_t dirLength = lastSep ? static_cast<size_t>(lastSep - rest + 1) : 0;
    CopyCut(directory, directorySize, rest, dirLength);
    CopyCut(file, fileSize, rest + dirLength, std::strlen(rest + dirLength));
    return 1;
}
