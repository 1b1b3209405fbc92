// Character classes, case folding, collation and key packing: see collate.h.
#include "core/runtime/collate.h"

#include <array>
#include <cstring>

#include "core/runtime/error.h"
#include "core/runtime/testreset.h"

namespace {

// ---- character tables --------------------------------------------------------

enum : u8 {
    // The classes are bits that combine: "A" carries kAlpha, kUpper and kXDigit together.
    kAlpha = 0x01,
    kDigit = 0x02,
    kSpace = 0x04,
    kUpper = 0x08,
    kLower = 0x10,
    kXDigit = 0x20,
    kPunct = 0x40,
};

// Code page 437 letters above 127 with their other case (0 = none). Only the
// letters that code page 437 has in both cases fold.
struct Cp437Letter {
    u8 byte;
    u8 other;  // the letter in the other case, 0 when there is none
    // Also false for letters without another case; MakeCharTables tells these apart by other being
    // 0.
    bool upper;
};
// Each pair is entered from both sides, as with 128 to 135 and 135 to 128, because an entry fills
// only its own direction of the folding tables.
constexpr Cp437Letter kCp437Letters[] = {
    {128, 135, true},  {129, 154, false}, {130, 144, false}, {131, 0, false},  {132, 142, false},
    {133, 0, false},   {134, 143, false}, {135, 128, false}, {136, 0, false},  {137, 0, false},
    {138, 0, false},   {139, 0, false},   {140, 0, false},   {141, 0, false},  {142, 132, true},
    {143, 134, true},  {144, 130, true},  {145, 146, false}, {146, 145, true}, {147, 0, false},
    {148, 153, false}, {149, 0, false},   {150, 0, false},   {151, 0, false},  {152, 0, false},
    {153, 148, true},  {154, 129, true},  {160, 0, false},   {161, 0, false},  {162, 0, false},
    {163, 0, false},   {164, 165, false}, {165, 164, true},
};

struct CharTables {
    std::array<u8, 256> classes{};
    std::array<u8, 256> upper{};
    std::array<u8, 256> lower{};
};

// Builds the tables at compile time. The order of the steps matters: every byte first folds to
// itself, letters and digits then assign their classes, the hexadecimal bit is added to existing
// classes, and punctuation takes what is left.
constexpr CharTables MakeCharTables() {
    CharTables t{};
    for (int c = 0; c < 256; ++c) {
        t.upper[c] = static_cast<u8>(c);
        t.lower[c] = static_cast<u8>(c);
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        t.classes[c] = kAlpha | kUpper;
        t.classes[c + 32] = kAlpha | kLower;
        t.lower[c] = static_cast<u8>(c + 32);
        t.upper[c + 32] = static_cast<u8>(c);
    }
    for (int c = '0'; c <= '9'; ++c)
        t.classes[c] = kDigit | kXDigit;
    // Adds the bit with |= because an assignment would wipe out the letter bits set above.
    for (int c = 'A'; c <= 'F'; ++c) {
        t.classes[c] |= kXDigit;
        t.classes[c + 32] |= kXDigit;
    }
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
        t.classes[c] = kSpace;
    // Must run after letters and digits are classed, since a class of 0 is what marks a byte as
    // punctuation. The range 33 to 126 leaves out the blank and the delete character.
    for (int c = 33; c < 127; ++c)
        if (t.classes[c] == 0)
            t.classes[c] = kPunct;
    for (const Cp437Letter& l : kCp437Letters) {
        bool hasOther = l.other != 0;
        // Byte 128 becomes an upper-case letter here, and byte 129 a lower-case one. Byte 131 has
        // no other case, so it gets only kAlpha here and kLower from the next test.
        t.classes[l.byte] = kAlpha | (l.upper ? kUpper : (hasOther ? kLower : 0));
        // A letter without an upper case still counts as lower case.
        if (!l.upper && !hasOther)
            t.classes[l.byte] |= kLower;
        if (hasOther) {
            if (l.upper)
                t.lower[l.byte] = l.other;
            else
                t.upper[l.byte] = l.other;
        }
    }
    return t;
}

constexpr CharTables kChars = MakeCharTables();

// Makes a signed char usable as an index: byte 130 passed as -126 becomes 130 again.
inline u8 Byte(int c) {
    return static_cast<u8>(c & 0xFF);
}

// ---- the collation table -------------------------------------------------------

// Symbols of the code page 437 bytes 128-167: the base letter of each accented
// letter (0 for the five currency and symbol bytes 155-159).
constexpr u8 kAccentSymbols[40] = {5, 23, 7, 3, 3, 3,  3,  5,  7,  7,  7,  11, 11, 11,
                                   3, 3,  7, 3, 3, 17, 17, 17, 23, 23, 27, 17, 23, 0,
                                   0, 0,  0, 0, 3, 11, 17, 23, 16, 16, 3,  17};

// The array starts zeroed, so every byte not assigned here sorts and packs as a blank. Both cases
// of a letter share one number: "A" and "a" are 3, "Z" and "z" are 28, and "9" is 38.
constexpr std::array<u8, 256> MakeInitialOrder() {
    std::array<u8, 256> t{};
    t['.'] = 1;
    t['-'] = 2;
    for (int c = 0; c < 26; ++c) {
        t['A' + c] = static_cast<u8>(3 + c);
        t['a' + c] = static_cast<u8>(3 + c);
    }
    for (int c = 0; c < 10; ++c)
        t['0' + c] = static_cast<u8>(29 + c);
    t['@'] = 39;
    // Byte 128, a C with cedilla, gets 5, the same symbol as "C".
    for (int i = 0; i < 40; ++i)
        t[128 + i] = kAccentSymbols[i];
    return t;
}

// Kept apart from the live table so that CmpOrderResetForTests can restore it.
constexpr std::array<u8, 256> kInitialOrder = MakeInitialOrder();

// The live table, process-wide.
std::array<u8, 256> gOrder = kInitialOrder;

// The cast keeps bytes from 128 up in the upper half of the table; a signed char would give a
// negative index.
inline u8 Value(char c) {
    return gOrder[static_cast<u8>(c)];
}

}  // namespace

// ---- character classes -----------------------------------------------------------

bool CharIsAlpha(int c) {
    return (kChars.classes[Byte(c)] & kAlpha) != 0;
}
bool CharIsDigit(int c) {
    return (kChars.classes[Byte(c)] & kDigit) != 0;
}
bool CharIsAlnum(int c) {
    return (kChars.classes[Byte(c)] & (kAlpha | kDigit)) != 0;
}
bool CharIsXDigit(int c) {
    return (kChars.classes[Byte(c)] & kXDigit) != 0;
}
bool CharIsSpace(int c) {
    return (kChars.classes[Byte(c)] & kSpace) != 0;
}
bool CharIsUpper(int c) {
    return (kChars.classes[Byte(c)] & kUpper) != 0;
}
bool CharIsLower(int c) {
    return (kChars.classes[Byte(c)] & kLower) != 0;
}
bool CharIsPunct(int c) {
    return (kChars.classes[Byte(c)] & kPunct) != 0;
}
int CharToUpper(int c) {
    return kChars.upper[Byte(c)];
}
int CharToLower(int c) {
    return kChars.lower[Byte(c)];
}

// Reads the fixed class tables, not the collation table, so CmpOrderSet has no effect on it. "q"
// and "Q" both answer 81, while "_" and a blank both answer 0.
int CharKeyClass(int c) {
    u8 b = Byte(c);
    if (b >= 128)
        return -1;
    if (kChars.classes[b] & (kAlpha | kDigit))
        return kChars.upper[b];
    if (b == '.' || b == '-' || b == '@')
        return b;
    return 0;
}

// ---- collation table ---------------------------------------------------------------

void CmpOrderSet(const u8* table) {
    // The bytes are copied into the same storage, so the caller may discard its table, and a
    // pointer obtained from CmpOrderGetPtr sees the new contents.
    std::memcpy(gOrder.data(), table, CMP_ORDER_SIZE);
}

int CmpOrderGet(u8* out) {
    std::memcpy(out, gOrder.data(), CMP_ORDER_SIZE);
    // Only the copy is changed. Handing that copy back to CmpOrderSet would therefore give "a" to
    // "z" the value 0, that of a blank.
    std::memset(out + 'a', 0, 26);
    return 0;
}

const u8* CmpOrderGetPtr() {
    return gOrder.data();
}

void CmpOrderResetForTests() {
    gOrder = kInitialOrder;
}
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, CmpOrderResetForTests);

// ---- comparisons -------------------------------------------------------------------

int CmpOrderNCompare(const char* a, const char* b, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        // The ends are tested before the values because in the initial table NUL has value 0, as a
        // blank does. "A" against "A " thus answers -1 instead of running past the shorter string.
        if (a[i] == '\0' || b[i] == '\0') {
            if (a[i] == '\0' && b[i] == '\0')
                return 0;
            return a[i] != '\0' ? 1 : -1;
        }
        // Widened to int so that the difference can be negative: "A" against "C" gives 3 - 5 = -2.
        int d = static_cast<int>(Value(a[i])) - static_cast<int>(Value(b[i]));
        if (d != 0)
            return d;
    }
    return 0;
}

int CmpOrderCompare(const char* a, const char* b) {
    // The largest u32 serves as no limit; the terminating NULs end the comparison.
    return CmpOrderNCompare(a, b, 0xFFFFFFFFu);
}

int CmpOrderQcompare(const void* slotA, const void* slotB) {
    return CmpOrderCompare(*static_cast<const char* const*>(slotA),
                           *static_cast<const char* const*>(slotB));
}

// The key is the string itself while the slot is a pointer to one, so only the second argument is
// dereferenced. The arguments must come in this order, as bsearch passes them.
int CmpOrderBcompare(const void* key, const void* slot) {
    return CmpOrderCompare(static_cast<const char*>(key), *static_cast<const char* const*>(slot));
}

// With the initial table "A" becomes 4 and an unlisted byte 1. The result stays nonzero for table
// values up to 254. The caller must keep the length, since nothing marks the end.
int CmpConvertWord(void* out, const char* text) {
    u8* o = static_cast<u8*>(out);
    for (; *text; ++text)
        *o++ = static_cast<u8>(Value(*text) + 1);
    return 0;
}

int CmpCopyWord(void* out, const char* text) {
    size_t n = std::strlen(text) + 1;
    std::memcpy(out, text, n);
    return static_cast<int>(n);
}

// ---- key packing -------------------------------------------------------------------

u32 compress3to2(void* out, const void* text, u32 length) {
    const u8* in = static_cast<const u8*>(text);
    u8* o = static_cast<u8*>(out);
    u32 written = 0;
    for (u32 i = 0; i < length; i += 3) {
        u32 s1 = gOrder[in[i]];
        // Positions past the end count as symbol 0, so "AB" packs like "AB" followed by a blank.
        u32 s2 = i + 1 < length ? gOrder[in[i + 1]] : 0;
        u32 s3 = i + 2 < length ? gOrder[in[i + 2]] : 0;
        // A replaced table may hold values past the alphabet: they pack as
        // blanks so that every word stays inside the key format.
        if (s1 >= KEY_SYMBOLS)
            s1 = 0;
        if (s2 >= KEY_SYMBOLS)
            s2 = 0;
        if (s3 >= KEY_SYMBOLS)
            s3 = 0;
        // "ABC" gives 3 * 1600 + 4 * 40 + 5 = 4965, stored as 0x13 0x65. The largest word, from
        // three symbols of 39, is 63999 and so fits in 16 bits.
        u32 word = s1 * 1600 + s2 * 40 + s3;
        o[written++] = static_cast<u8>(word >> 8);
        o[written++] = static_cast<u8>(word & 0xFF);
    }
    return written;
}

u32 decompress2to3(void* out, const void* data, u32 length) {
    char* o = static_cast<char*>(out);
    if (length % 2 != 0) {
        // A key of odd length is damaged data from a file, not a broken
        // program: fail this key and let the caller go on.
        SetError(COLLATE_ERR_BAD_KEY);
        o[0] = '\0';
        return 0;
    }
    const u8* in = static_cast<const u8*>(data);
    u32 k = 0;
    for (u32 i = 0; i < length; i += 2) {
        u32 word = (static_cast<u32>(in[i]) << 8) | in[i + 1];
        // Undoes the packing: 4965 gives 3, 4 and 5, which is "ABC". The remainders keep the last
        // two symbols below 40; only the first can leave the alphabet, reaching 40 for words from
        // 64000 up.
        u32 s[3] = {word / 1600, (word / 40) % 40, word % 40};
        for (u32 sym : s)
            o[k++] = sym < KEY_SYMBOLS ? KEY_ALPHABET[sym] : ' ';
    }
    // Removes the padding of a short last group. Blanks that really ended the text cannot be told
    // from padding and go too.
    while (k > 0 && o[k - 1] == ' ')
        --k;
    o[k] = '\0';
    return k;
}

namespace {
// The move allows the two buffers to overlap. The NUL goes after the copied bytes, so out needs
// length + 1 bytes.
u32 CopyUncoded(void* out, const void* in, u32 length) {
    std::memmove(out, in, length);
    static_cast<char*>(out)[length] = '\0';
    return length;
}
}  // namespace

u32 UCD_compress3to2(void* out, const void* in, u32 length) {
    return CopyUncoded(out, in, length);
}
u32 UCD_decompress2to3(void* out, const void* in, u32 length) {
    return CopyUncoded(out, in, length);
}

// ---- term keys ---------------------------------------------------------------------

char* Cmp3To2Normalize(char* out, const char* text) {
    size_t k = 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (CharIsAlnum(c)) {
            out[k++] = static_cast<char>(CharToUpper(c));
        } else if ((c == ' ' || c == '-' || c == '.') && k > 0 && CharIsAlnum(out[k - 1])) {
            // A separator is kept only directly after a letter or digit, so a run of them shrinks
            // to its first: "a - b" becomes "A B" here and "A-B" below.
            out[k++] = c;
        }
    }
    // Runs before blanks turn into hyphens, so a trailing blank leaves no hyphen behind. A hyphen
    // typed at the end stays: "a-" gives "A-".
    while (k > 0 && out[k - 1] == ' ')
        --k;
    out[k] = '\0';
    u32 hyphens = 0;
    for (size_t i = 0; i < k; ++i) {
        if (out[i] == ' ')
            out[i] = '-';
        if (out[i] == '-')
            ++hyphens;
    }
    // The answer tells the two cases apart: for "a b" it points at the NUL after "A-B", for "abc"
    // at the hyphen appended in "ABC-".
    if (hyphens > 0)
        return out + k;
    out[k] = '-';
    out[k + 1] = '\0';
    return out + k;
}

int TermCompare(const char* a, const char* b) {
    const u8* pa = reinterpret_cast<const u8*>(a);
    const u8* pb = reinterpret_cast<const u8*>(b);
    for (;;) {
        // Commas are skipped before the end is tested, so a trailing comma does not make a term
        // longer: "A,B," equals "ab".
        while (*pa == ',')
            ++pa;
        while (*pb == ',')
            ++pb;
        if (*pa == 0 || *pb == 0)
            break;
        if (CharToUpper(*pa) != CharToUpper(*pb)) {
            // A blank and a hyphen differ as bytes but match as separators, so the walk goes on
            // past them.
            bool sepA = *pa == ' ' || *pa == '-';
            bool sepB = *pb == ' ' || *pb == '-';
            if (!(sepA && sepB))
                break;
        }
        ++pa;
        ++pb;
    }
    // Both pointers stand where the terms part, or at the two NULs when they are equal. "a"
    // against "ab" gives 0 - 66 = -66.
    return CharToUpper(*pa) - CharToUpper(*pb);
}

namespace {

// True when the text from p to its end is only digits, blanks and ")": the
// rest of a trailing "(+n)".
bool IsTrailingCount(const char* p) {
    for (; *p; ++p)
        if (!CharIsDigit(*p) && *p != ' ' && *p != ')')
            return false;
    return true;
}

}  // namespace

// Builds the key in one pass over the term, with k as the length kept so far. Letters keep their
// case, unlike in Cmp3To2Normalize.
u32 TermNormalize(char* out, const char* term, int commaMode) {
    u32 k = 0;
    auto put = [&](char c) {
        // The byte is written first and k moves on only if it is not a second hyphen in a row; a
        // repeated hyphen is overwritten by whatever comes next.
        out[k] = c;
        bool doubled = c == '-' && k != 0 && out[k - 1] == '-';
        if (!doubled)
            ++k;
    };
    auto dropHyphen = [&] {
        if (k > 0 && out[k - 1] == '-')
            --k;
    };
    auto closeBracket = [&](const char*& p) {
        // Skip the blanks after it; when there were any, a hyphen separates.
        const char* q = p + 1;
        while (*q == ' ')
            ++q;
        // "[x] y" becomes "x-y", but "[x]y" becomes "xy".
        if (q != p + 1 && k > 0 && out[k - 1] != '-')
            put('-');
        // Steps back one place because the loop's own increment then lands on the first character
        // after the blanks.
        p = q - 1;
    };

    const char* p = term;
    // Stays null for an empty term, which the test for a final hyphen relies on.
    const char* last = nullptr;  // the last character examined
    bool cutAtCount = false;
    for (; *p; ++p) {
        last = p;
        char c = *p;
        if (CharIsAlnum(c)) {
            put(c);
        } else if (c == ' ' || c == '-') {
            put('-');
        } else if (c == '(') {
            // "Smith (+3)" ends here as "Smith": the hyphen written for the blank is dropped with
            // the count. In "a (+3) b" the rest holds a letter, so nothing is cut.
            if (p[1] == '+' && IsTrailingCount(p + 2)) {
                dropHyphen();
                cutAtCount = true;
                break;
            }
        } else if (c == ')') {
            dropHyphen();
        } else if (c == ',') {
            // In comma mode "1,2" becomes "1 2" and "a,b" becomes "ab". Otherwise a comma
            // separates only when blanks follow: "1, 2" gives "1-2" and "1,2" gives "12".
            if (commaMode != 0) {
                if (k > 0 && CharIsDigit(out[k - 1]))
                    put(' ');
            } else {
                closeBracket(p);
            }
        } else if (c == ']') {
            closeBracket(p);
        }
        // "[" and every other character are skipped.
    }

    if (!cutAtCount) {
        // Removes a final hyphen whatever produced it; the test below puts one back only where the
        // term itself ends in one. "ab " gives "ab", "ab-" stays "ab-", "abc-)" gives "abc-", and
        // "ab-)" gives "ab" because only two characters were kept.
        if (k > 0 && out[k - 1] == '-')
            --k;
        size_t len = std::strlen(term);
        bool endsHyphenParen = len >= 2 && term[len - 1] == ')' && term[len - 2] == '-';
        // A term ending in "-)" (with more than 2 characters kept) or in "-"
        // keeps one trailing hyphen.
        if ((k > 2 && endsHyphenParen) || (last != nullptr && *last == '-'))
            out[k++] = '-';
    }
    out[k] = '\0';
    return k;
}
