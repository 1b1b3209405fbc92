/*
 * Turns a font description into its one-line text and back, and reads it from a binary resource
 * block. Both parsers first reset the whole description, so a short or failed parse leaves
 * defaults rather than remains of earlier values. ParseText steps one pointer through the line,
 * with ReadNumber moving it past each number, while ParseResource reads from fixed offsets.
 */
#include "outside/text/tdfont.h"

#include <cstdio>
#include <cstring>

bool tdFontDesc::operator==(const tdFontDesc& o) const {
    return std::strcmp(face, o.face) == 0 && height == o.height && width == o.width &&
           escapement == o.escapement && orientation == o.orientation && weight == o.weight &&
           italic == o.italic && underline == o.underline && strikeOut == o.strikeOut &&
           charSet == o.charSet && outPrecision == o.outPrecision &&
           clipPrecision == o.clipPrecision && quality == o.quality &&
           pitchAndFamily == o.pitchAndFamily;
}

namespace {

// A decimal integer of the text form, with an optional sign; no locale.
bool ReadNumber(const char*& p, long& value) {
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits stop counting once the value has nine of them, which keeps it within a 32-bit
        // long; the rest are skipped, so 1234567890 reads as 123456789.
        if (v < 100000000)
            v = v * 10 + (*p - '0');
        ++p;
    }
    while (*p == ' ')
        ++p;
    value = negative ? -v : v;
    return true;
}

}  // namespace

int tdFontDesc::ParseText(const char* text) {
    *this = tdFontDesc();
    if (!text)
        return 0;
    const char* p = text;
    std::size_t n = 0;
    while (p[n] && p[n] != ',')
        ++n;
    // A longer name is cut to 31 characters, leaving a byte for the terminator; p still moves past
    // the whole name.
    std::size_t kept = n < sizeof face - 1 ? n : sizeof face - 1;
    std::memcpy(face, p, kept);
    face[kept] = 0;
    int fields = 1;
    p += n;
    int* ints[] = {&height, &width, &escapement, &orientation, &weight};
    unsigned char* bytes[] = {&italic,       &underline,     &strikeOut, &charSet,
                              &outPrecision, &clipPrecision, &quality,   &pitchAndFamily};
    // The text "Arial,10,,400" stops at the empty third field and answers 2, leaving width and
    // weight 0.
    for (int i = 0; i < 13; ++i) {
        if (*p != ',')
            break;
        ++p;
        long v;
        if (!ReadNumber(p, v))
            break;
        if (i < 5)
            *ints[i] = (int)v;
        else
            *bytes[i - 5] = (unsigned char)v;
        ++fields;
    }
    return fields;
}

int tdFontDesc::FormatText(char* out, std::size_t size) const {
    int n = std::snprintf(out, size, "%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", face, height,
                          width, escapement, orientation, weight, italic, underline, strikeOut,
                          charSet, outPrecision, clipPrecision, quality, pitchAndFamily);
    // snprintf answers the length the whole text needs without its terminator, so a result equal
    // to size is already too long.
    return n >= 0 && (std::size_t)n < size;
}

int tdFontDesc::ParseResource(const unsigned char* data, std::size_t size) {
    *this = tdFontDesc();
    if (!data || size < 18)
        return 0;
    // The cast to short restores the sign: bytes F4 FF become 0xFFF4, which is -12.
    auto i16 = [&](int at) { return (int)(short)(data[at] | (data[at + 1] << 8)); };
    height = i16(0);
    width = i16(2);
    escapement = i16(4);
    orientation = i16(6);
    weight = i16(8);
    italic = data[10];
    underline = data[11];
    strikeOut = data[12];
    charSet = data[13];
    outPrecision = data[14];
    clipPrecision = data[15];
    quality = data[16];
    pitchAndFamily = data[17];
    std::size_t n = 0;
    // The name needs no terminator in the block; its end or 31 characters also stop the count.
    while (18 + n < size && data[18 + n] && n < sizeof face - 1)
        ++n;
    std::memcpy(face, data + 18, n);
    face[n] = 0;
    return 1;
}
