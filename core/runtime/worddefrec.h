// The records of a field's word definition as the word breaker reads them:
// per character set, per language, the end and break marks, sentence ends,
// word separators and the two blocks of numbers. Field tables build and
// parse them (core/dbfiles/worddef.h); the environment's phrase decomposition
// reads them (core/runtime/ctenv.h).
#pragma once

#include "core/runtime/kvtypes.h"

// Most end or break marks a language record holds.
constexpr u32 WORDDEF_MAX_MARKS = 3;
// Sizes of the name fields (with their NUL): longer names are refused.
constexpr u32 WORDDEF_CHARSET_NAME_SIZE = 33;
constexpr u32 WORDDEF_LANGUAGE_NAME_SIZE = 4;
// The numbers of a block are stored in the order F01, F05, F09, F02, F06,
// F10, F03, F07, F11, F04, F08, F12: number k (1-12) sits at this index.
constexpr u32 WordDefNumberIndex(u32 k) {
    return 3 * ((k - 1) % 4) + (k - 1) / 4;
}

// Pointers to values point at the value's bytes, which are not
// NUL-terminated by the blob; each comes with the number of bytes held for
// it (0 with a null pointer). A value's own count text comes from a
// database's files and may claim more: readers stay within the length.
struct WordDefLanguage_t {
    char name[WORDDEF_LANGUAGE_NAME_SIZE];
    u32 endMarkCount;  // E
    const char* endMarks[WORDDEF_MAX_MARKS];
    u32 breakMarkCount;  // B
    const char* breakMarks[WORDDEF_MAX_MARKS];
    const char* sentenceEnds;    // N10
    const char* wordSeparators;  // N11
    u32 lNumbers[12];            // fields of index type 2
    u32 gNumbers[12];            // fields of index types 1 and 3
    u32 endMarkLengths[WORDDEF_MAX_MARKS];
    u32 breakMarkLengths[WORDDEF_MAX_MARKS];
    u32 sentenceEndsLength;
    u32 wordSeparatorsLength;
};

struct WordDefCharset_t {
    char name[WORDDEF_CHARSET_NAME_SIZE];
    u32 languageCount;
    WordDefLanguage_t* languages;  // languageCount records, one after another
};

struct WordDefHeader_t {
    u32 d60Length;
    const char* d60;      // null when the length is 0
    u32 expansionFlag;    // the field is listed in "D62" or "D67"
    u32 ownStopwordFlag;  // an item ":59.F" exists
    u32 charsetCount;
    WordDefCharset_t* charsets;  // charsetCount records, one after another
};
