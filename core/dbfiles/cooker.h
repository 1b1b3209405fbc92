// Text cooker: stored field text -> cooked text for display.
//
// Stored text (as the record text file returns it) marks its structure with
// control bytes: 0x02 starts a sentence, 0x01 ends a word, 0x06 starts an
// embedded object (graphic "G", 11 bytes; hotlink "H", 17 bytes), 0x0A/0x0D
// end lines, ESC 0xF0 ... ESC 0xFF is a control block carried through.
// Databases of the newer form store marked text instead (ESC "S", ESC "W",
// ESC "L" ...), which the marked-text cook reduces to the chosen recipe.
//
// Cooked text marks, with ESC (0x1B) and a code byte:
//   ESC "S"  sentence (paragraph) start       ESC "W"  word start
//   ESC "H" ... ESC "h"  a lit hit
//   ESC prefix ESC open ESC 0xFF ... ESC prefix ESC close ESC 0xFF
//            a highlight with a prefix code
//   ESC 0xF0 ESC "L" ESC "D" code ESC "G" n          graphic link header
//   ESC 0xF0 ESC "L" ESC "D" code ESC "X" n,a,b,c,d  hotlink header
//   ESC "P" ESC 0xFF  the header's link covers the text that follows, which
//            ends with ESC 0xF0 ESC "l" ESC 0xFF
//   ESC "l" ESC 0xFF  the header's link covers no text
//   ESC "E" ... ESC "e"  the field is a wide table
// The output is NUL-terminated; lengths do not count the NUL.
//
// Calling order: create, Activate, SetRecipe, Fill, Spice (any number), FT
// (full-text fields), Cook or CookMarked, DeActivate.
//
// Input that does not follow the format is cooked as far as it goes and
// never read past its end: an embedded object of an unknown kind, or one cut
// short by the end of the text, is cooked as ordinary text (its 0x06 byte
// dropped); a control block without its ESC 0xFF ends with the text.
#pragma once

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/array.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Recipe flags (the record extractor's markup level).
constexpr u32 COOK_WORDS = 0x01;         // ESC "W" at every word start
constexpr u32 COOK_SENTENCES = 0x02;     // ESC "S" at every sentence start
constexpr u32 COOK_HITS = 0x04;          // apply highlight records whose open code is "H"
constexpr u32 COOK_HOTLINKS = 0x20;      // expand hotlinks; marked text: keep links
constexpr u32 COOK_GRAPHICS = 0x40;      // expand graphics
constexpr u32 COOK_LIST_EQUALS = 0x400;  // marked text: " = " at a "?" mark (list flag)
constexpr u32 COOK_LIST_MARKS = 0x800;   // marked text: keep "?" marks (list flag)
constexpr u32 COOK_WORD_DEFS = 0x1000;   // marked text: word definition first, keep "M"

// Cooker modes.
constexpr u32 COOK_MODE_NORMAL = 0;
constexpr u32 COOK_MODE_LINES = 1;      // a line end also starts a sentence
constexpr u32 COOK_MODE_POSITIONS = 2;  // punctuation after a space starts a word

constexpr u8 COOK_ESC = 0x1B;
constexpr u32 COOK_CODE_SIZE = 20;  // database code with its NUL
constexpr u32 COOK_CATEGORY = 13;

// One highlight: codes and the (sentence, word) position of the word it lights.
struct CookHighlight_t {
    u8 prefix;  // 0 = none
    u8 open;
    u8 close;  // 0 = none
    u8 sentence;
    u8 word;
};

struct TextfileCooker_t {
    u32 activations;
    u32 recipe;
    u32 recipe2;          // only bit 1 (nesting of sentence levels) is used
    u32 leadingSentence;  // the next cook starts with ESC "S"
    u32 mode;
    Array_t* input;
    u32 inputLength;
    char databaseCode[COOK_CODE_SIZE];
    Array_t highlights;  // CookHighlight_t records (element size 5)
    u32 highlightCount;
    mmHandle element;  // NUL-terminated element name: hits as markup
    const char* elementText;
    u32 boxedTable;  // set by FT for a "TB" prefix
    // The field's words are headings (a thesaurus field): each heading is
    // indexed as one word posted at its first word, so a hit stays lit from
    // there to the heading's end (its sentence's end, or a line end).
    u32 headingHits;
};

// Clears the record, stores the mode and the code (empty when null; at most
// 19 characters). Answers 1.
u32 TextfileCookerPtrCreate(TextfileCooker_t* cooker, const char* code, u32 mode);
// A new cooker in a handle (category 13); the caller frees the handle after
// deactivating it.
mmHandle TextfileCookerCreate(const char* code, int mode);

void TextfileCookerActivate(TextfileCooker_t* cooker);
// Counts a deactivation; frees the highlight records and unlocks the element.
void TextfileCookerDeActivate(TextfileCooker_t* cooker);

void TextfileCookerSetRecipe(TextfileCooker_t* cooker, u32 flags, u32 word2);
// Gives the input (length bytes of the array); drops earlier highlights.
void TextfileCookerFill(TextfileCooker_t* cooker, Array_t* text, int length);
// Appends one highlight per hit entry (8-byte entries: field u32, sentence,
// word, 2 bytes) from index start, before end, while the entries carry the
// field number of the first. When highlights existed before, all are then
// sorted by position.
void TextfileCookerSpice(TextfileCooker_t* cooker, int prefix, int open, int close, u32 start,
                         u32 end, Array_t* hits);
// Hits light whole headings (non-zero) or single words (0, the default).
void TextfileCookerSetHeadingHits(TextfileCooker_t* cooker, u32 on);
// Reads and removes the type prefix of a full-text field: "S<n>" sets the
// field's wide-table word, "TB" marks a boxed table (cooker->boxedTable).
// A text too short to hold a prefix is left as it is.
void TextfileCookerFT(TextfileCooker_t* cooker, FieldInfo_t* field);
// Sets the element text (a handle of a NUL-terminated name, 0 = none); the
// handle stays the caller's.
void TextfileCookerSetElement(TextfileCooker_t* cooker, mmHandle element);

// Cooks the input into out, which this call initialises (the caller destroys
// it with ArrayDestroy). plainFullText starts the sentence and word counts at
// 1; wideTable frames the result with ESC "E" ... ESC "e"; boxCharacters
// keeps the bytes 0xB0-0xDF from starting words. *length receives the cooked
// length (without the NUL). Answers 1.
int TextfileCookerCook(TextfileCooker_t* cooker, Array_t* out, int* length, int plainFullText,
                       int wideTable, int boxCharacters);
// The marked-text cook for stored marked text; out as for Cook. The wide-table
// word is not used (no frame is written).
int TextfileCookerCookMarked(TextfileCooker_t* cooker, Array_t* out, int* length, int listFlag,
                             u32 wideTable, const char* wordDefinition, u32 definitionLength);

// The byte after the next ESC (its code byte), or null.
const char* CookedTextNextTag(const char* text);
// The text after the first ESC followed by code, or null (length 0). The
// length runs to the next ESC; for code 4 to the next ESC "h"; without a
// closing ESC to the end of the text.
const char* CookedTextNextItem(const char* text, char code, int* length);
// min(total - position - held, 0xE000 - held), unsigned.
u32 ReadAhead(u32 total, u32 position, u32 held);
