// Little-endian writers and readers, and the sizes the help file's parts
// share.
#pragma once

#include <cstdint>

#include "tools/helpwrite/hlpfile.h"
#include "tools/volbuild/bytes.h"

namespace helpwrite {

constexpr uint32_t kFileHeader = 9;    // reserved space, used space, flags
constexpr uint32_t kBlockSize = 4096;  // |TOPIC blocks (not compressed)
constexpr uint32_t kBlockHeader = 12;  // three positions at each block's start
constexpr uint32_t kBlockData = kBlockSize - kBlockHeader;
// The block units of a link's position and of a topic offset (hlpfile.h).
constexpr uint32_t kPositionBlock = 0x4000;
constexpr uint32_t kOffsetBlock = 0x8000;
constexpr uint16_t kDirectoryPage = 1024;
constexpr uint16_t kTreePage = 2048;

// The writers are the volume builder's (the same byte buffers).
using volbuild::AsciiUpper;
using volbuild::PutBytes;
using volbuild::PutLE16;
using volbuild::PutLE32;
using volbuild::PutU8;
using volbuild::SetLE16;
using volbuild::SetLE32;
using volbuild::TextValue;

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
