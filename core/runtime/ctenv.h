// Translation environment: how a database normalises terms.
//
// A database that describes its normalisation in its configuration gets an
// environment: a numbered set of translation tables (each a trie, trie.h),
// with the current field's language tables, the current word type's table
// and the index table. The dictionary normalises every typed term through
// CTETranslate; the local database makes the environment when it opens and
// keeps it in its configuration's handle registry as "CT0" (never read from
// a file; store it with CTEHandleRelease as the release function).
//
// Tables (N01 is the configuration's number of numbered tables):
//   0 .. N01-1      numbered tables, rule text "N02.<k>", read on first use
//   N01 .. N01+5    named tables, rule text "I1.DEF.<name>", read at creation:
//                   N01 cteNonAlpha (when ":56" is 1), N01+1 cteNonNum,
//                   N01+2 cteLangTrans (when ":56" is 1), N01+3 cteIndex
// Items read: "N01", ":56" (0 or 1, default 1), "N06" (index table, default
// N01+3), "CTE.FTXT" (free-text language names), "N03.<name>" (comma list of
// languages), "N08.<name>.<language>" (table of a language; 32760 or absent:
// none), "N07.<TYPE>" (table of a word type, default N01).
//
// This module also holds the character-class helpers (class tables C01-C05
// of a character set, 256 bytes and a NUL) and the phrase decomposition that
// the search engine's phrase nodes call: a word definition (wordbreak.h) for
// a field's character set and language, and a phrase turned into word
// records by the word breaker.
//
// One thread. The current environment, the static output buffer of
// CTETranslate and the decomposition capacity are process-wide.
#pragma once

#include "core/runtime/array.h"
#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/wordbreak.h"

struct Trie;
struct WordDefHeader_t;

// Error recorded when the word breaker meets a character that no state
// accepts in a phrase.
//   ERR_WORD_RULES_DAMAGED

// A table number that names no table (an absent "N08" item).
constexpr u32 CTE_NO_TABLE = 32760;

// Length of a class table item: 256 bytes and a NUL.
constexpr u32 CTE_CLASS_ITEM_LENGTH = 257;

struct CTESlot {
    Trie* trie;
    u32 size;  // the trie's size word; 0 when there is none
};

struct CTEnvironment {
    u32 refCount;
    ConfigObject_t* config;
    mmHandle slotsHandle;        // slotCount CTESlot
    mmHandle fieldLanguages;     // u16 table numbers of the last "f=" with a field
    mmHandle freeTextLanguages;  // u16 table numbers from "CTE.FTXT"
    u16 languageCount;           // entries of the current language list
    u16 slotCount;               // N01 + 6
    u16 freeTextCount;
    CTESlot* slots;
    u16 languageIndex;  // entry of the current language list used by "l"
    u16 typeTable;      // table used by "f"
    u16* currentLanguages;
    u16 indexTable;  // table used by "i"
    u16 n01;
    char special[16];
};

// A decomposed word (element of the caller's Array_t).
constexpr u32 CTE_WORD_TEXT = 100;
struct CTEWord_t {
    char text[CTE_WORD_TEXT];  // at most 96 characters besides backslashes, 99 in all
    u32 cls;
    u32 kind;
};

// ---- the environment ------------------------------------------------------------------

// A new environment for the database configuration (kept, not copied), or
// null when "N01" is below 1.
CTEnvironment* CTECreate(ConfigObject_t* config);

// Appends the tables of the languages of "N03.<name>" to list (count
// entries, room for capacity); answers the new count.
u32 CTEAddLanguageTables(ConfigObject_t* config, u16* list, u32 count, u32 capacity,
                         const char* name);

// Makes the environment current (null keeps the current one) and applies the
// selection: items "f=<field>" and "t=<type>" separated by ",".
void CTESelect(CTEnvironment* env, const char* selection);

// Applies the tables named by the script's letters to the text, in order:
// "f" the type table, "l" the language table, "i" the index table, "n<k>"
// table k. Answers out (null out or size 0: a static 128-byte buffer).
char* CTETranslate(char* out, u32 size, const char* text, const char* script);

// The trie of a table (loading a numbered one on first use), or null.
Trie* CTEGetTable(CTEnvironment* env, u32 number);

// Stores up to 15 characters as the current environment's special characters.
void CTESetSpecialChars(const char* text);

// Drops one reference; the last frees the environment.
void CTEDestroy(CTEnvironment* env);

// Release function for the handle registry ("CT0").
void CTEHandleRelease(uptr env);

// The current environment (null when none).
CTEnvironment* CTECurrent();

// ---- character classes ----------------------------------------------------------------

// Derives the class table `classItem` from a table of the database's
// environment named by the item "<classItem>.T"; answers 1 when stored.
int CTEBuildCharTable(ConfigObject_t* config, const char* classItem);

// 0 letters only, 1 digits only, 2 both, 3 neither, for the characters of
// the word not among the ignored ones.
u32 CTEWordClass(ConfigObject_t* config, const char* word, u32 length, const char* field,
                 const char* ignored);

// Copies count bytes from source to destination, turning ESC ESC into ESC and
// ESC "8" into a NUL; answers the bytes written.
u32 CTEUnescapeText(Array_t* destination, Array_t* source, u32 count);

// ---- phrase decomposition --------------------------------------------------------------

// Fills the definition for the charset and language of the header, each
// mark value with the length its language record holds for it (the breaker
// reads nothing past it). Answers 1, or 0 (definition zeroed) when the
// header has no such charset or language.
int CTEWordDefinitionCreate(ConfigObject_t* config, void* unused, const WordDefHeader_t* header,
                            u32 charsetIndex, u32 languageIndex, WordDefinition* def);

// Frees the class tables and tries and zero-fills the definition.
void CTEWordDefinitionDestroy(WordDefinition* def);

// Breaks the text into the array of CTEWord_t (from element 0) with the
// definition, or with a temporary one for the header's charset and language;
// answers the number of words. A character that no state accepts records
// ERR_WORD_RULES_DAMAGED; the words before it are kept.
u32 CTEDecomposePhrase(ConfigObject_t* config, void* unused, const WordDefHeader_t* header,
                       u32 charsetIndex, u32 languageIndex, const char* text, u32 length,
                       Array_t* words, WordDefinition* def);

// The decomposition step over an active array.
u32 CTEDecomposeToArray(const char* text, u32 length, WordDefinition* def, Array_t* words);

// Forgets the current environment and puts the decomposition capacity back.
void CTEResetForTests();
u32 CTEDecomposeCapacityForTests();
