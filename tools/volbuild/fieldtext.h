// Stored field text and the positions of its words.
//
// Pre-I4 stored text marks its structure with control bytes: 0x02 starts a
// sentence (the sentence count grows, the word count becomes 1), 0x01 ends a
// word (the word count grows), 0x06 starts an embedded object record:
//   0 0x06   1 kind "G" or "H"   2 3 bytes 0   5 u16 span (covered text bytes)
//   7 u32 number   "H" only: 11 u16, 13 u16, 15 u8, 16 u8 (11 or 17 bytes,
//   little-endian).
// I4 marked text marks them with escapes: ESC "S" starts a sentence (word
// count 0), ESC "W" starts a word (word count grows).
// Both give every word the position (sentence, word) that the text cooker
// counts when it lights hits, so postings built from these tokens light the
// words they came from (up to the last number a position byte holds).
//
// Input values are plain text. In pre-I4 text an embedded object is written
// {G12} or {G12:word} (a graphic over the following word) and
// {H1,2,3,4,5} or {H1,2,3,4,5:name} (a hotlink over a name without blanks,
// such as "base-files": its words are words of the text, the span covers
// them and the punctuation between them); "{{" is a literal brace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild {

enum class TextMarkup { kPreI4, kI4 };

struct FieldToken {
    std::string word;  // as written in the text
    uint8_t sentence = 0;
    uint8_t word_no = 0;
};

struct FieldText {
    Bytes stored;  // without a final line feed
    std::vector<FieldToken> tokens;
};

// Builds the stored form of a value. A word is a run of bytes that are not
// blanks, ASCII punctuation or control bytes; ".", ";", "?" or "!" after a
// word and before a blank (or a line end) ends a sentence, as does a line
// end. 'fullText' starts the counts at sentence 1, word 1 without a leading
// sentence mark (plain full-text fields). Positions are one byte and 255
// means none (a posting's sentence 255 is field-level, its word 255 is
// sentence-level): sentences past the 254th share number 254 (their words
// counted from the start as in any sentence) and words past a sentence's
// 254th share word 254, so every word is indexed and proximity among those
// sharing a number is approximate. Throws BuildError when an object is
// malformed.
FieldText BuildFieldText(std::string_view value, TextMarkup markup, bool fullText = false);

}  // namespace volbuild
