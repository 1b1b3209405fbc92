/*
 * Treats text as base-40 digits, three characters to a 16-bit word, and turns such words back into
 * text. KeySymbol gives each byte its symbol number, and both PackKey and IndexTerm go through it:
 * a character that IndexTerm drops is one that PackKey would store as a blank.
 */
#include "tools/volbuild/keypack.h"

namespace volbuild {
namespace {

// Bytes 128-167: the accented letters of code page 437 by base letter.
constexpr unsigned char kAccented[40] = {5, 23, 7, 3, 3, 3,  3,  5,  7,  7,  7,  11, 11, 11,
                                         3, 3,  7, 3, 3, 17, 17, 17, 23, 23, 27, 17, 23, 0,
                                         0, 0,  0, 0, 3, 11, 17, 23, 16, 16, 3,  17};
// A character's position here is its symbol number, so the order has to agree with KeySymbol.
constexpr char kAlphabet[] = " .-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@";

}  // namespace

unsigned KeySymbol(unsigned char c) {
    if (c == '.')
        return 1;
    if (c == '-')
        return 2;
    if (c >= 'A' && c <= 'Z')
        return 3u + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 3u + (c - 'a');
    if (c >= '0' && c <= '9')
        return 29u + (c - '0');
    if (c == '@')
        return 39;
    if (c >= 128 && c <= 167)
        return kAccented[c - 128];
    return 0;
}

Bytes PackKey(std::string_view text) {
    Bytes out;
    for (size_t i = 0; i < text.size(); i += 3) {
        unsigned s[3] = {0, 0, 0};
        for (size_t k = 0; k < 3 && i + k < text.size(); ++k)
            s[k] = KeySymbol(static_cast<unsigned char>(text[i + k]));
        // "AB" has the symbols 3, 4 and 0, which gives 3 * 1600 + 4 * 40 = 4960.
        PutBE16(out, s[0] * 1600 + s[1] * 40 + s[2]);
    }
    return out;
}

std::string UnpackKey(const Bytes& packed) {
    if (packed.size() % 2 != 0)
        throw BuildError("packed key of odd length");
    std::string out;
    for (size_t i = 0; i < packed.size(); i += 2) {
        unsigned w = (packed[i] << 8) | packed[i + 1];
        // Three symbols of at most 39 reach 63999, so a larger word would index beyond the
        // alphabet's 40 characters.
        if (w >= 64000)
            throw BuildError("packed key word out of range");
        out += kAlphabet[w / 1600];
        out += kAlphabet[(w / 40) % 40];
        out += kAlphabet[w % 40];
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string IndexTerm(std::string_view word) {
    std::string out;
    for (unsigned char c : word) {
        unsigned v = KeySymbol(c);
        if (v == 0)
            continue;
        // Byte 130 has symbol 7 and comes out as E; digits and the signs . - @ stay as they are.
        out += (v >= 3 && v <= 28) ? static_cast<char>('A' + (v - 3)) : static_cast<char>(c);
    }
    return out;
}

}  // namespace volbuild
