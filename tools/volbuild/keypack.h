// Index keys: three characters packed into a 16-bit big-endian word over an
// alphabet of 40 symbols (blank . - A-Z 0-9 @). The symbol numbers order the
// keys, so packed keys compare as plain unsigned byte strings.
#pragma once

#include <string>
#include <string_view>

#include "tools/volbuild/bytes.h"

namespace volbuild {

// The symbol number of a byte in the initial collation table: 0 blank and
// every unlisted byte, 1 ".", 2 "-", 3-28 letters (case folded, accented
// letters of code page 437 fold to their base letter), 29-38 digits, 39 "@".
unsigned KeySymbol(unsigned char c);

// Packs text three characters to a word; a last group of one or two
// characters is completed with blanks. Returns 2 * ceil(len / 3) bytes.
Bytes PackKey(std::string_view text);

// The reverse of PackKey with trailing blanks removed (for tests and dumps).
// Throws BuildError on an odd length or a word of 64000 and above.
std::string UnpackKey(const Bytes& packed);

// The bytes that begin the end entry's key: the word of three at signs.
inline constexpr uint8_t kEndKey0 = 0xF9, kEndKey1 = 0xFF;

// A word as the index stores it: every character with a non-zero symbol is
// kept, letters as their upper-case base letter; other characters dropped.
std::string IndexTerm(std::string_view word);

}  // namespace volbuild
