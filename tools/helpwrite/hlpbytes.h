// Little-endian writers and the sizes the help file's parts share.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/helpwrite/hlpfile.h"

namespace helpwrite {

constexpr uint32_t kFileHeader = 9;    // reserved space, used space, flags
constexpr uint32_t kBlockSize = 4096;  // |TOPIC blocks (not compressed)
constexpr uint32_t kBlockHeader = 12;  // three positions at each block's start
constexpr uint32_t kBlockData = kBlockSize - kBlockHeader;
constexpr uint32_t kOffsetBlock = 0x8000;  // a topic offset's block unit
constexpr uint16_t kDirectoryPage = 1024;
constexpr uint16_t kTreePage = 2048;

inline void PutU8(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
}
inline void PutLE16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLE32(Bytes& b, uint32_t v) {
    for (int s = 0; s <= 24; s += 8)
        b.push_back(static_cast<uint8_t>(v >> s));
}
inline void PutText(Bytes& b, std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
}
inline void PutBytes(Bytes& b, const Bytes& s) {
    b.insert(b.end(), s.begin(), s.end());
}
inline void SetLE16(Bytes& b, std::size_t at, unsigned v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void SetLE32(Bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// The packed numbers of a text link's settings: an even first byte (word)
// holds the value times two; an odd one is the low part of a value that
// goes on in the next byte (word).
inline void PutCompressedUShort(Bytes& b, uint32_t v) {
    if (v < 0x80) {
        PutU8(b, v * 2);
    } else {
        PutU8(b, (v & 0x7F) * 2 + 1);
        PutU8(b, v >> 7);
    }
}
inline void PutCompressedShort(Bytes& b, int v) {
    if (v >= -64 && v < 64) {
        PutU8(b, static_cast<unsigned>(v + 64) * 2);
    } else {
        const unsigned w = static_cast<unsigned>(v + 16384);
        PutU8(b, (w & 0x7F) * 2 + 1);
        PutU8(b, w >> 7);
    }
}
inline void PutCompressedULong(Bytes& b, uint32_t v) {
    if (v < 0x8000) {
        PutLE16(b, v * 2);
    } else {
        PutLE16(b, (v & 0x7FFF) * 2 + 1);
        PutLE16(b, v >> 15);
    }
}

inline uint16_t GetLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace helpwrite
