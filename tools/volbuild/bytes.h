// Byte buffers and fixed-width writers shared by the volume builder's format
// writers. Every on-disk number is written through one of these so that its
// byte order is stated where it is written.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace volbuild {

using Bytes = std::vector<uint8_t>;

// Every failure of the builder (bad description, value out of a format's
// range, a file that cannot be written) is reported with this exception.
class BuildError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline void PutU8(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
}
inline void PutBE16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
inline void PutLE16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutBE24(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 16));
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
inline void PutBE32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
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

inline void SetBE16(Bytes& b, size_t at, unsigned v) {
    b.at(at) = static_cast<uint8_t>(v >> 8);
    b.at(at + 1) = static_cast<uint8_t>(v);
}
inline void SetBE32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void SetLE16(Bytes& b, size_t at, unsigned v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void SetLE32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

inline Bytes ToBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
// A text value as configuration items hold it: the characters and their NUL.
inline Bytes TextValue(std::string_view s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// Writes bits most significant first, packed across byte boundaries.
class BitWriter {
  public:
    void Put(uint32_t value, unsigned width) {
        for (unsigned i = width; i-- > 0;)
            PutBit((value >> i) & 1u);
    }
    void PutBit(unsigned bit) {
        if (bits_ % 8 == 0)
            bytes_.push_back(0);
        if (bit)
            bytes_.back() |= static_cast<uint8_t>(0x80u >> (bits_ % 8));
        ++bits_;
    }
    uint64_t BitCount() const { return bits_; }
    const Bytes& Data() const { return bytes_; }

  private:
    Bytes bytes_;
    uint64_t bits_ = 0;
};

// ASCII-only character helpers: the builder never consults the C library's
// locale, so the files it writes do not depend on the machine it runs on.
inline bool IsAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
inline bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline std::string AsciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = AsciiUpper(c);
    return r;
}

// Writes a whole file, creating missing parent directories; throws BuildError.
void WriteFile(const std::string& path, const Bytes& data);
void WriteFile(const std::string& path, std::string_view text);

}  // namespace volbuild
