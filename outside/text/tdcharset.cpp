/*
 * Translates single bytes between code page 437 and ISO 8859-1, and supplies the sixteen standard
 * colours. One hand-written table serves both directions: it is read directly from 437, and turned
 * round once into a second table for the way back. Copy and Convert pass each byte through Char,
 * so a text keeps its length when converted.
 */
#include "outside/text/tdcharset.h"

#include <cstring>

namespace {

// Code page 437's upper half as ISO 8859-1 characters; 0 where the code page
// has a character that ISO 8859-1 lacks (the nearest plain form is then
// given by Fallback437).
const unsigned char k437ToLatin1[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0,    0,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0,    0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0xDF, 0,    0,    0,    0,    0xB5, 0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0xB1, 0,    0,    0,    0,    0xF7, 0,    0xB0, 0xB7, 0xB7, 0,    0,    0xB2, 0,    0xA0,
};

// The order of the tests matters: the line characters lie inside the wider range for corners and
// must be caught first. 0xC4 gives '-', where the later test would give '+'.
unsigned char Fallback437(unsigned char c) {
    if (c >= 0xB0 && c <= 0xB2)
        return '#';  // shades
    if (c == 0xB3 || c == 0xBA)
        return '|';  // vertical lines
    if (c == 0xC4 || c == 0xCD)
        return '-';  // horizontal lines
    if (c >= 0xB3 && c <= 0xDA)
        return '+';  // corners and joins
    if (c >= 0xDB && c <= 0xDF)
        return '#';  // blocks
    if (c == 0x9E)
        return 'P';
    if (c == 0x9F)
        return 'f';
    if (c == 0xA9)
        return '-';
    if (c == 0xFE)
        return '#';
    return '?';
}

struct Latin1To437Table {
    unsigned char map[256];
    Latin1To437Table() {
        for (unsigned i = 0; i < 256; ++i)
            map[i] = i < 128 ? (unsigned char)i : (unsigned char)'?';
        // Where two code page bytes give the same ISO character, the lower one wins, because a
        // slot is filled only while it still holds '?'.
        for (unsigned i = 0; i < 128; ++i)
            if (k437ToLatin1[i] && map[k437ToLatin1[i]] == '?')
                map[k437ToLatin1[i]] = (unsigned char)(128 + i);
        map[0xA0] = 0xFF;
    }
};

// The table is built on the first call and just read after that.
const Latin1To437Table& Latin1To437() {
    static const Latin1To437Table table;
    return table;
}

}  // namespace

tdColour tdColour::Standard(unsigned code) {
    static const tdColour colours[16] = {
        tdColour(0, 0, 0),      tdColour(0, 0, 128),     tdColour(0, 128, 0),
        tdColour(0, 128, 128),  tdColour(128, 0, 0),     tdColour(128, 0, 128),
        tdColour(128, 128, 0),  tdColour(192, 192, 192), tdColour(128, 128, 128),
        tdColour(0, 0, 255),    tdColour(0, 255, 0),     tdColour(0, 255, 255),
        tdColour(255, 0, 0),    tdColour(255, 0, 255),   tdColour(255, 255, 0),
        tdColour(255, 255, 255)};
    // The mask keeps the index in the table: code 17 gives the same colour as code 1.
    return colours[code & 15];
}

// Bytes below 128 are the same in both sets and pass unchanged. From 437, 0x82 reads entry 2 of
// the table and becomes 0xE9; from ISO 8859-1, 0xE9 becomes 0x82 again.
unsigned char tdTranslator::Char(unsigned char c, int from, int to) {
    if (c < 128 || from == to || from == cTD_CHARSET_SYMBOL || to == cTD_CHARSET_SYMBOL)
        return c;
    if (from == cTD_CHARSET_PC437) {
        unsigned char l = k437ToLatin1[c - 128];
        return l ? l : Fallback437(c);
    }
    return Latin1To437().map[c];
}

unsigned tdTranslator::Copy(char* dst, const char* src, unsigned size) const {
    if (!dst || size == 0)
        return 0;
    unsigned n = 0;
    // Stops one short of size to leave room for the terminator: size 4 takes three characters. A
    // null src gives an empty string.
    if (src)
        for (; src[n] && n + 1 < size; ++n)
            dst[n] = (char)Char((unsigned char)src[n], from_, to_);
    dst[n] = 0;
    return n;
}

std::string tdTranslator::Convert(const char* src, unsigned length) const {
    // The length rules here, not a terminator, so zero bytes are carried along; a null src gives
    // an empty result.
    std::string out(src ? length : 0, '\0');
    for (unsigned i = 0; i < out.size(); ++i)
        out[i] = (char)Char((unsigned char)src[i], from_, to_);
    return out;
}
