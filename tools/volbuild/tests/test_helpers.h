// Small readers used only by the builder's own tests to look at what it
// wrote; they follow the file layouts directly and stop at the first doubt.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild::testing {

inline unsigned BE16(const Bytes& b, size_t at) {
    return (b.at(at) << 8) | b.at(at + 1);
}
inline unsigned BE24(const Bytes& b, size_t at) {
    return (b.at(at) << 16) | (b.at(at + 1) << 8) | b.at(at + 2);
}
inline uint32_t BE32(const Bytes& b, size_t at) {
    return (uint32_t{b.at(at)} << 24) | (b.at(at + 1) << 16) | (b.at(at + 2) << 8) | b.at(at + 3);
}
inline unsigned LE16(const Bytes& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8);
}
inline uint32_t LE32(const Bytes& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (uint32_t{b.at(at + 3)} << 24);
}

// Reads bits most significant first; bits past 'limit' read as 0.
class BitReader {
  public:
    BitReader(const Bytes& b, uint64_t start, uint64_t limit)
        : b_(b), pos_(start), end_(start + limit) {}
    unsigned Bit() {
        unsigned v = 0;
        if (pos_ < end_ && pos_ / 8 < b_.size())
            v = (b_[pos_ / 8] >> (7 - pos_ % 8)) & 1u;
        ++pos_;
        return v;
    }
    uint32_t Get(unsigned width) {
        uint32_t v = 0;
        for (unsigned i = 0; i < width; ++i)
            v = (v << 1) | Bit();
        return v;
    }

  private:
    const Bytes& b_;
    uint64_t pos_, end_;
};

Bytes ReadWholeFile(const std::string& path);
// A fresh directory unique to the name and this process, removed when the
// process ends.
std::string TempDir(const std::string& name);

}  // namespace volbuild::testing
