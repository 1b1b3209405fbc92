// Passwords: code, scrambler, portable DES crypt, zeroing.
#include "core/remote/pwcode.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/ipcconf.h"
#include "core/runtime/util.h"

// ---- the password code ------------------------------------------------------------

u32 pw_encrypt(const char* password) {
    u32 h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(password);
         p != nullptr && *p != 0; ++p) {
        h ^= *p;
        h *= 16777619u;
    }
    return h;
}

void KRSCodePassword(const char* text, char* out) {
    std::snprintf(out, 9, "%08lx", static_cast<unsigned long>(pw_encrypt(text)));
}

// One memset the compiler may not drop: the empty assembly statement tells it
// the zeroed bytes are read afterwards. (A volatile loop stores byte by byte,
// which the login's key schedules made a quarter of a reply fuzz target's
// time.)
void KRSZeroMemory(void* p, size_t n) {
#if defined(__GNUC__) || defined(__clang__)
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
#else
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n-- > 0)
        *v++ = 0;
#endif
}

// ---- the scrambler ----------------------------------------------------------------------

namespace {

// The key when the configuration names none. The scrambler hides stored
// passwords from a casual look only; the setting lets a site choose its own.
const char kDefaultScrambleKey[] = "Lorvanex";

// The key text: the setting's, copied (the configuration's buffer is shared).
void ScrambleKey(char* out, size_t size) {
    const char* item = IPC_GetConfItem("password_key");
    std::snprintf(out, size, "%s", item != nullptr && *item != '\0' ? item : kDefaultScrambleKey);
}

unsigned char KeyByte(const char* key, size_t keyLength, size_t i) {
    return static_cast<unsigned char>(key[i % keyLength] + 31 * i);
}

}  // namespace

u32 pw_encode(const char* password, char* out, u32 size) {
    size_t n = std::strlen(password);
    if (size < 2 * n + 3) {
        if (size > 0)
            out[0] = '\0';
        return 0;
    }
    SecretText<80> key;
    ScrambleKey(key.text, sizeof key.text);
    size_t keyLength = std::strlen(key.text);
    static const char kHex[] = "0123456789ABCDEF";
    out[0] = '~';
    out[1] = '~';
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(password[i]) ^ KeyByte(key.text, keyLength, i);
        out[2 + 2 * i] = kHex[b >> 4];
        out[3 + 2 * i] = kHex[b & 15];
    }
    out[2 + 2 * n] = '\0';
    return static_cast<u32>(2 + 2 * n);
}

char* pw_decode(char* text) {
    if (text == nullptr || text[0] != '~' || text[1] != '~')
        return text;
    size_t hexLength = std::strlen(text + 2);
    if (hexLength % 2 != 0)
        return text;
    for (size_t i = 0; i < hexLength; ++i)
        if (HexDigitValue(text[2 + i]) < 0)
            return text;
    SecretText<80> key;
    ScrambleKey(key.text, sizeof key.text);
    size_t keyLength = std::strlen(key.text);
    size_t n = hexLength / 2;
    for (size_t i = 0; i < n; ++i) {
        int b = HexDigitValue(text[2 + 2 * i]) << 4 | HexDigitValue(text[3 + 2 * i]);
        text[i] =
            static_cast<char>(static_cast<unsigned char>(b) ^ KeyByte(key.text, keyLength, i));
    }
    KRSZeroMemory(text + n, hexLength + 2 - n);
    return text;
}

// ---- DES crypt(3) ------------------------------------------------------------------------
//
// The traditional Unix password hash: the first 8 characters of the key,
// each shifted left by one, are a DES key; a zero block is encrypted 25
// times with an E expansion whose bits i and i + 24 (i < 12) are swapped
// where bit i of the salt is set; the result is written as the salt and 11
// characters of 6 bits each, most significant first. Bits are numbered as
// the DES tables do: 1 is the most significant.

namespace {

const unsigned char kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                               62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                               57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                               61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
const unsigned char kFP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                               38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                               36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                               34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
const unsigned char kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                              12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                              22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                              2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
const unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
const unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const unsigned char kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};
const char kItoa64[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Picks the table's bits (1 = most significant of an inBits-wide value).
u64 Permute(u64 in, int inBits, const unsigned char* table, int outBits) {
    u64 out = 0;
    for (int i = 0; i < outBits; ++i)
        out = out << 1 | ((in >> (inBits - table[i])) & 1);
    return out;
}

int SaltValue(char c) {
    if (c == '.')
        return 0;
    if (c == '/')
        return 1;
    if (c >= '0' && c <= '9')
        return c - '0' + 2;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 12;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 38;
    return -1;
}

// The 16 round keys of a 64-bit key.
void RoundKeys(u64 key, u64 keys[16]) {
    u64 cd = Permute(key, 64, kPC1, 56);
    u32 c = static_cast<u32>(cd >> 28) & 0x0FFFFFFF;
    u32 d = static_cast<u32>(cd) & 0x0FFFFFFF;
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        keys[round] = Permute(static_cast<u64>(c) << 28 | d, 56, kPC2, 48);
    }
}

u32 Feistel(u32 r, u64 roundKey, u32 saltBits) {
    u64 e = Permute(r, 32, kE, 48);
    // The salt swaps E bits i + 1 and i + 25 for each salt bit i.
    u64 left = e >> 24, right = e & 0xFFFFFF;
    u64 swap = (left ^ right) & saltBits;
    e = ((left ^ swap) << 24 | (right ^ swap)) ^ roundKey;
    u32 s = 0;
    for (int box = 0; box < 8; ++box) {
        unsigned six = static_cast<unsigned>(e >> (42 - 6 * box)) & 0x3F;
        unsigned row = (six & 0x20) >> 4 | (six & 1);
        unsigned column = (six >> 1) & 0xF;
        s = s << 4 | kS[box][row * 16 + column];
    }
    return static_cast<u32>(Permute(s, 32, kP, 32));
}

}  // namespace

int KRSDesSaltValid(const char* salt) {
    return salt != nullptr && SaltValue(salt[0]) >= 0 && SaltValue(salt[1]) >= 0;
}

int KRSDesCrypt(const char* key, const char* salt, char* out) {
    out[0] = '\0';
    if (!KRSDesSaltValid(salt))
        return 0;
    int s0 = SaltValue(salt[0]), s1 = SaltValue(salt[1]);
    // Salt bit i (0-11) maps to bit 23 - i of a 24-bit half of E.
    u32 salt12 = static_cast<u32>(s1) << 6 | static_cast<u32>(s0);
    u32 saltBits = 0;
    for (int i = 0; i < 12; ++i)
        if (salt12 & (1u << i))
            saltBits |= 0x800000u >> i;

    u64 keyBits = 0;
    const char* k = key != nullptr ? key : "";
    for (int i = 0; i < 8; ++i) {
        unsigned char c = *k != '\0' ? static_cast<unsigned char>(*k++) : 0;
        keyBits = keyBits << 8 | static_cast<u8>(c << 1);
    }
    u64 keys[16];
    RoundKeys(keyBits, keys);
    KRSZeroMemory(&keyBits, sizeof keyBits);

    u64 block = 0;
    for (int iteration = 0; iteration < 25; ++iteration) {
        u64 ip = Permute(block, 64, kIP, 64);
        u32 l = static_cast<u32>(ip >> 32), r = static_cast<u32>(ip);
        for (int round = 0; round < 16; ++round) {
            u32 next = l ^ Feistel(r, keys[round], saltBits);
            l = r;
            r = next;
        }
        block = Permute(static_cast<u64>(r) << 32 | l, 64, kFP, 64);
    }
    KRSZeroMemory(keys, sizeof keys);

    out[0] = salt[0];
    out[1] = salt[1];
    for (int i = 0; i < 11; ++i) {
        int shift = 58 - 6 * i;
        unsigned v = shift >= 0 ? static_cast<unsigned>(block >> shift) & 0x3F
                                : static_cast<unsigned>(block << 2) & 0x3F;
        out[2 + i] = kItoa64[v];
    }
    out[13] = '\0';
    return 1;
}
