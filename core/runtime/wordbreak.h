// Word breaker: cuts a text into phrases, words, compounds, compound parts,
// separator runs and markers, the way the database indexed it.
//
// The breaker follows a word definition for one field, character set and
// language (CTEWordDefinitionCreate fills it, ctenv.h): which characters are
// letters, digits, separators and invalid (class tables C01-C05), which
// texts end a sentence (N10) or separate words (N11), which marks join the
// parts of a compound (end values), which opening, middle and closing texts
// bracket a unit (break values).
//
// Mark values are held as the configuration holds them: a decimal byte count,
// a NUL, then that many bytes of NUL-terminated texts ("2\0-\0"). Each value
// comes with its length (the bytes the word definition holds for it), and
// nothing past that length is ever read: the texts are read within the count
// (a value's final NUL may be missing), a count above 255 is taken as 255,
// and a count that claims more bytes than the value holds is cut to the
// value. A break value's three texts (opening, middle, closing) are the texts
// after its count; missing ones are empty.
//
// The result is a flat list of entries in the order they were opened, each
// with its kind, class, start and length; enclosing entries come before
// what they enclose (a phrase before its words).
//
// States of the machine (WordDefinition::state):
//   0 between phrases   1 in a phrase   2, 3 separator runs (between phrases,
//   in a phrase)   4 in a word   5 in a compound   6 in a compound part
//   7 in a marker   9 done   10 a character no state accepts (an error for
//   the caller)   11 the entry buffer was too small (break again with a
//   larger one)
#pragma once

#include "core/runtime/kvtypes.h"

struct Trie;

// Entry kinds.
constexpr u32 WB_PHRASE = 0;
constexpr u32 WB_WORD = 1;
constexpr u32 WB_COMPOUND = 2;  // or a bracketed unit
constexpr u32 WB_PART = 3;      // part of a compound
constexpr u32 WB_SEPARATORS = 4;
constexpr u32 WB_MARKER = 5;  // "<~!" up to and including the next ">"

// Entry classes (also the word class of the machine).
constexpr u32 WB_LETTERS = 0;
constexpr u32 WB_DIGITS = 1;
constexpr u32 WB_BOTH = 2;
constexpr u32 WB_NEITHER = 3;

// End states.
constexpr u32 WB_STATE_DONE = 9;
constexpr u32 WB_STATE_ERROR = 10;
constexpr u32 WB_STATE_FULL = 11;

constexpr u32 WB_MAX_MARKS = 3;     // break and end values
constexpr u32 WB_STACK_DEPTH = 50;  // entries open at once

struct WordEntry_t {
    u32 kind;
    u32 cls;
    const char* start;
    u32 offset;  // start minus the text's start
    u32 length;  // bytes
};

struct WordDefinition;
using WordBreakAction = void (*)(WordDefinition* def);

struct WordDefinition {
    u32 state;
    const u8* position;
    WordEntry_t* entries;  // caller's buffer, or null to count only
    u32 capacity;
    u32 count;  // entries made (also counted beyond the capacity)
    // Class tables C01-C05: 256 bytes each (malloc'd), non-zero for a
    // member; any may be null.
    u8* letters;
    u8* digits;
    u8* separatorsA;
    u8* separatorsB;
    u8* invalid;
    const char* sentenceEnds;               // N10 value
    const char* wordSeparators;             // N11 value
    const char* breakValues[WB_MAX_MARKS];  // null after the last
    const char* endValues[WB_MAX_MARKS];    // paired by index with the break values
    u32 savedState;                         // state to return to after a marker
    const u8* textStart;
    u32 textLength;
    const u8* textEnd;
    WordBreakAction action;         // run after every step (null: nothing)
    u32 wordClass;                  // class of the characters since the last close
    u32 openStack[WB_STACK_DEPTH];  // indexes of the open entries, innermost last
    u32 stackDepth;
    // The break table, in sorted order: the texts are not NUL-terminated
    // (their lengths say where they end).
    const char* breakOpen[WB_MAX_MARKS];
    const char* breakMiddle[WB_MAX_MARKS];
    const char* breakClose[WB_MAX_MARKS];
    u32 breakOpenLength[WB_MAX_MARKS];
    u32 breakMiddleLength[WB_MAX_MARKS];
    u32 breakCloseLength[WB_MAX_MARKS];
    u32 candidatesY[WB_MAX_MARKS];  // pair candidates
    u32 candidatesX[WB_MAX_MARKS];  // scratch list of the pair test
    u32 defaultEnds[WB_MAX_MARKS];  // break values without an opening text
    u32 activeEnds[WB_MAX_MARKS];   // end values that count as end marks now
    u32 breakCount;
    u32 candidatesYCount;
    u32 candidatesXCount;
    u32 defaultEndsCount;
    u32 activeEndsCount;
    u32 pairFlag, pairLength;    // cached answer of the pair test
    u32 closeFlag, closeLength;  // cached answer of the pair-close test
    u32 endFlag, endLength;      // cached answer of the end-mark test
    Trie* sentenceTrie;          // N10 marks rewritten to 0xFF
    Trie* separatorTrie;         // N11 marks rewritten to 0xFF
    Trie* endTries[WB_MAX_MARKS];
    u32 matchLength;  // length found by the last test
    const u8* lastOpen;
    u32 spare;
    // Where each cached answer was found: a cache answers only there.
    const u8* pairAt;
    const u8* closeAt;
    const u8* endAt;
    // Bytes held for each mark value above (0 for a null value); the
    // breaker reads no value past its length.
    u32 sentenceEndsLength;
    u32 wordSeparatorsLength;
    u32 breakValueLengths[WB_MAX_MARKS];
    u32 endValueLengths[WB_MAX_MARKS];
};

// Breaks the text (length bytes) into entries; answers the number of entries,
// those that did not fit included. With an entry buffer too small the state
// becomes WB_STATE_FULL; a character no state accepts leaves WB_STATE_ERROR
// with the entries made before it.
u32 WordBreakText(WordDefinition* def, const char* text, u32 length, WordEntry_t* entries,
                  u32 capacity);

// Sorts the break values (with their end values) and records the break
// table and the default ends; called once the values are in place.
void WordBreakPrepareMarks(WordDefinition* def);

// The texts of a mark value of valueLength bytes, read within its count and
// never past valueLength: up to `max` texts into texts/lengths (texts are not
// NUL-terminated). Answers the number of texts; 0 for a null or empty value,
// a count of 0, or a count text that is not a decimal number followed by a
// NUL inside the value.
u32 WordBreakMarkTexts(const char* value, u32 valueLength, const char* texts[], u32 lengths[],
                       u32 max);
