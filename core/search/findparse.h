// Find parser: turns search statements as users type them ("heart AND
// (lung OR liver)", "a NEAR3 b", "PY > 1990", "#2 NOT x") into the engine
// form that every search engine runs ("AND(\"heart\",OR(\"lung\",\"liver\"))").
//
// A parser is a handle object over one database. Its operator table (which
// words are operators, in which operator language) belongs to the parser:
// two parsers over databases with different settings never disturb each
// other. What the parser needs of its database (configuration, field names,
// stopwords, thesaurus) it asks through FindParserDatabase, a small record of
// callbacks that the database fills.
//
// Life: UIFindParserCreate (or UIFindParserPtrCreate on a record the caller
// holds) -> FindParserActivate -> Parse / CountSearchElements /
// SkiptoElement / SetOperatorLanguage / Translate ... -> FindParserDeActivate
// -> FindParserDestroy -> mmFree of the record by its creator.
//
// Single-threaded.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// ---- parse errors ------------------------------------------------------------

constexpr i32 FP_ERR_EMPTY = 1;              // empty statement or phrase, nothing to search
constexpr i32 FP_ERR_UNCLOSED = 2;           // quote, bracket or brace not closed
constexpr i32 FP_ERR_NO_HISTORY = 3;         // leading operator with an empty history
constexpr i32 FP_ERR_REF_NO_NUMBER = 4;      // "#" without a number
constexpr i32 FP_ERR_REF_NOT_NUMBER = 5;     // "#" followed by something else
constexpr i32 FP_ERR_REF_BEYOND = 6;         // "#n" beyond the history
constexpr i32 FP_ERR_REF_BAD = 7;            // referenced search empty, unparsable or cyclic
constexpr i32 FP_ERR_IN_NO_FIELD = 8;        // IN without field names
constexpr i32 FP_ERR_NO_FIELD = 9;           // unknown field or not searchable with IN
constexpr i32 FP_ERR_COMPARE_OPERANDS = 10;  // comparison without field or value
constexpr i32 FP_ERR_MISPLACED = 13;         // operator or punctuation out of place
constexpr i32 FP_ERR_TREE_AFTER = 14;        // TREE: after a non-thesaurus term
constexpr i32 FP_ERR_PARENS = 15;            // unbalanced parentheses
constexpr i32 FP_ERR_COMMA = 16;             // comma out of place
constexpr i32 FP_ERR_COMPARE_FIELD = 18;     // comparison the field does not allow
constexpr i32 FP_ERR_VALUE = 19;             // value not allowed for the field
constexpr i32 FP_ERR_THES_NO_TERM = 20;      // THESAURUSTERM / EXPLODE without a term
constexpr i32 FP_ERR_THES_NOT_FOUND = 21;    // thesaurus term not found
constexpr i32 FP_ERR_SUBHEAD = 22;           // subheading not found or not allowed
constexpr i32 FP_ERR_SUBHEAD_TERM = 23;      // "/" after a term the thesaurus lacks
constexpr i32 FP_ERR_STOPWORDS = 24;         // only stopwords
constexpr i32 FP_ERR_WILDCARD = 25;          // word begins with a wildcard
constexpr i32 FP_ERR_TREE_NUMBER = 26;       // TREE: without a valid tree number
constexpr i32 FP_ERR_TOO_MANY_TOKENS = 27;   // too many tokens for the memory
constexpr i32 FP_ERR_NO_RANGES = 29;         // <, <=, >, >= on a field without ranges
// A structure-index path through an index of alternatives ("SEC.PAR" where
// SEC stands for "TI,AU"): the structure index's own code.
constexpr i32 FP_ERR_STRUCTURE_PATH = 31;

// Core error set when an engine form is too long for one block.
//   ERR_SEARCH_TOO_LONG

// ---- result records ----------------------------------------------------------

// One parsed element. Both handles hold NUL-terminated text.
struct UIParserResult_t {
    mmHandle statement;   // the statement as re-rendered (operator words lower-cased)
    mmHandle engineForm;  // what the search engines run
    u32 partial;          // 1: a sub-search taken out of a larger statement
};

// A parse error: offset and length of the offending token, counted in the
// whole text given to Parse (across ";"-separated statements); code 0 = none.
struct UIParserError_t {
    i32 offset;
    i32 length;
    i32 code;
};

// ---- the database seam -------------------------------------------------------

// Field attribute flags the parser tests.
constexpr u32 FP_FIELD_IN = 0x20;        // searchable with IN
constexpr u32 FP_FIELD_EQUALITY = 0x40;  // allows "="
constexpr u32 FP_FIELD_ORDERED = 0x80;   // allows all comparisons
constexpr u32 FP_FIELD_STOPWORDS_SEARCHABLE = 0x2000;

// What the parser learns of a field name.
struct FindParserField {
    u32 type;          // 2: application-defined field with a member list
    u32 flags;         // FP_FIELD_*
    u32 numeric;       // 1: numeric values
    u32 fieldClass;    // 1, 3: free text; 2, 3: its IN searches are sub-searches
    u32 allowsRanges;  // ordered itself, or its first IN-searchable member is
    // For an application-defined field: the member fields it stands for,
    // comma-separated ("TI,AB"); empty otherwise.
    char members[256];
};

// Subheading look-up kinds.
constexpr u32 FP_SUBHEAD_NAMED = 0;  // look the word up by name
constexpr u32 FP_SUBHEAD_ALL = 1;    // the entry standing for all subheadings
constexpr u32 FP_SUBHEAD_NONE = 2;   // the entry standing for none
// Places where a subheading applies.
constexpr u32 FP_SUBHEAD_AFTER_TERM = 8;
constexpr u32 FP_SUBHEAD_AFTER_QUALIFIER = 16;

// The database as the parser sees it. The database fills this record; any
// callback may be null (null look-ups answer "not found", a null stopword
// test answers "not a stopword"). Text arguments are NUL-terminated; out
// buffers are always terminated by the callee.
struct FindParserDatabase {
    void* context;
    // Settings: ILSOPERATOR*, "!01" (has a thesaurus), "D08",
    // "CORE.PhraseSearchNewStyle", "CORE.ConvertToPreI3KRT". Required.
    ConfigObject_t* config;
    // Bracket the parser's active life (field table, thesaurus, stopwords).
    void (*activate)(void* context);
    void (*deactivate)(void* context);
    // 1 and *out filled when the name is a field of the database.
    int (*lookupField)(void* context, const char* name, FindParserField* out);
    // Non-zero when the word (upper-cased, at most 96 characters) is a
    // stopword of the database.
    int (*isStopword)(void* context, const char* word);
    // 1 when the thesaurus knows the term (a phrase: its words separated by
    // single blanks, punctuation as typed: "Wounds, Gunshot"); its preferred
    // form goes to preferred.
    int (*thesaurusLookup)(void* context, const char* term, char* preferred, u32 preferredSize);
    // The number of tree positions of a thesaurus term, and position i (from
    // 0) as text; 1 when it exists.
    u32 (*thesaurusCountTrees)(void* context, const char* term);
    int (*thesaurusGetTree)(void* context, const char* term, u32 i, char* tree, u32 treeSize);
    // A subheading of the given kind that applies at the place (its mask
    // holds the place): 1 with its name (as the engine reads it) and its
    // short form (for display). FP_SUBHEAD_ALL / _NONE: the first applicable
    // entry with that flag. FP_SUBHEAD_NAMED: the list's name lookup, then its
    // second (normalised) lookup, a hit there going on to the first
    // applicable entry with the all-subheadings flag. The statement text shows
    // a subheading by its short form lower-cased, blanks as "-"
    // ("drug-therapy"): the second lookup must find it again when the
    // statement is read back from the history.
    int (*lookupSubheading)(void* context, const char* word, u32 kind, u32 place, char* name,
                            u32 nameSize, char* shortForm, u32 shortSize);
    // Members are only ever added below, so that databases filling the record
    // member by member keep working.
    //
    // A structure index (a named part of the records' structure that IN
    // searches like a field), asked for a name the field table does not know:
    // its element text ("@@SE:AB"), valid while the database is active, or
    // null with *status set: FP_STRUCTURE_NONE (the database has no structure
    // indexes), FP_STRUCTURE_UNKNOWN or FP_STRUCTURE_NOT_NESTABLE.
    const char* (*lookupStructureIndex)(void* context, const char* name, int* status);
};

// Answers of lookupStructureIndex when it finds nothing.
constexpr int FP_STRUCTURE_NONE = 0;
constexpr int FP_STRUCTURE_UNKNOWN = 30;       // the name is unknown
constexpr int FP_STRUCTURE_NOT_NESTABLE = 31;  // a part of a dotted path has alternatives

// ---- the operator table ------------------------------------------------------

constexpr u32 FP_OPERATOR_ROWS = 29;
// Rows that an operator language must name (the default text's words).
constexpr u32 FP_OPERATOR_LANGUAGE_ROWS = 27;
constexpr u32 FP_OPERATOR_WORD_MAX = 32;
constexpr u32 FP_LANGUAGE_NAME_MAX = 3;

// Row roles.
constexpr char FP_ROLE_INFIX = 'T';
constexpr char FP_ROLE_PREFIX = 'P';
constexpr char FP_ROLE_PUNCT = 'x';
constexpr char FP_ROLE_WORD = 'W';

// Row kinds: ' ' a word that must end; '#' a word that may be followed by
// digits; '*' a symbol recognised anywhere.
struct FindOperatorRow {
    char word[FP_OPERATOR_WORD_MAX + 1];
    char role;
    char code;
    u8 opClass;
    u32 enabled;
    char kind;
};

// The 27 default operator words, blank-separated, in row order.
extern const char* const FP_DEFAULT_OPERATOR_TEXT;

// ---- the parser object -------------------------------------------------------

struct UIParserObject_t;
struct FindParserPrivate;

struct UIParserObject_t {
    u32 (*Activate)(UIParserObject_t* parser);
    u32 (*DeActivate)(UIParserObject_t* parser);
    void (*Destroy)(UIParserObject_t* parser);
    int (*Parse)(UIParserObject_t* parser, const char* text, UIParserError_t* error);
    u32 (*CountSearchElements)(UIParserObject_t* parser);
    UIParserResult_t* (*SkiptoElement)(UIParserObject_t* parser, u32 i, UIParserResult_t* out);
    int (*SetOperatorLanguage)(UIParserObject_t* parser, const char* name);
    const char* (*GetOperatorLanguage)(UIParserObject_t* parser);
    const char* (*Translate)(UIParserObject_t* parser, const char* statement, const char* source,
                             const char* target);
    mmHandle privateHandle;
    FindParserPrivate* privateData;  // while active
    u32 activations;
};

// A new parser object (single block) over the database, filled by
// UIFindParserPtrCreate. The record of the database is copied; its config
// and context must outlive the parser. Answers the object's handle.
UIParserObject_t* UIFindParserCreate(const FindParserDatabase* database, int subSearches,
                                     int splitStatements);

// Fills a record the caller holds: sets up the parser's own operator table
// from the database's settings (rows switched off without a thesaurus, or
// with "D08" 0, and the debug-only brace rows), stores the default operator
// words under ILSOPERATOR when the configuration has none. Answers parser.
UIParserObject_t* UIFindParserPtrCreate(UIParserObject_t* parser,
                                        const FindParserDatabase* database, int subSearches,
                                        int splitStatements);

// Counted activation; only the first and the last do work. Answer the new
// count.
u32 FindParserActivate(UIParserObject_t* parser);
u32 FindParserDeActivate(UIParserObject_t* parser);

// Frees the private block (de-activating fully first when still active).
void FindParserDestroy(UIParserObject_t* parser);

// Parses the text into elements (see the grammar in findparse_grammar.cpp).
// Answers 1, or 0 with *error filled (error may be null). Elements of
// statements before a failing one stay stored.
int FindParserParse(UIParserObject_t* parser, const char* text, UIParserError_t* error);

// The number of stored elements.
u32 FindParserCountSearchElements(UIParserObject_t* parser);

// Copies element i into *out with both handles duplicated (the caller frees
// them). An index at or beyond the count zero-fills *out and answers null.
UIParserResult_t* FindParserSkiptoElement(UIParserObject_t* parser, u32 i, UIParserResult_t* out);

// Switches the operator words to those of the configuration item
// "ILSOPERATOR.<name>" ("ILSOPERATOR" for ""; null means ""). Answers 1 when
// switched (or already current), 0 when refused: a name longer than three
// characters, or an item lacking a word of at most 32 characters for any of
// the first 27 rows. A refusal changes nothing.
int FindParserSetOperatorLanguage(UIParserObject_t* parser, const char* name);

// The current operator language name (valid while the parser lives).
const char* FindParserGetOperatorLanguage(UIParserObject_t* parser);

// The statement re-rendered with the operator words of the target language
// (lower-cased current words when the target is null or current), read in the
// source language (the current one when null). Answers text owned by the
// parser (valid until the next Translate or the last de-activation), "" when
// the statement does not parse or a language name is longer than three
// characters.
const char* FindParserTranslate(UIParserObject_t* parser, const char* statement, const char* source,
                                const char* target);

// ---- inspection and hooks ----------------------------------------------------

// The parser's operator table (29 rows); null when the parser has no private
// block.
const FindOperatorRow* FindParserOperatorTable(UIParserObject_t* parser);

// The thesaurus-qualifier count ("D08") and the two CORE settings read at
// creation.
u32 FindParserThesaurusQualifiers(UIParserObject_t* parser);
i32 FindParserPhraseSearchNewStyle(UIParserObject_t* parser);
i32 FindParserConvertForOldServers(UIParserObject_t* parser);

// The rewriting of engine forms for older servers, applied to every engine
// form when the setting "CORE.ConvertToPreI3KRT" is 1. The remote client
// installs it (the search layer cannot call upward). The function answers a
// new handle of the rewritten text, or null when it cannot rewrite (the parse
// then fails with error 13). Without a hook the form is kept.
using FindParserRewriteFn = mmHandle (*)(const char* form, u32 length,
                                         const FindParserDatabase* database);
FindParserRewriteFn FindParserSetOldServerRewriter(FindParserRewriteFn rewrite);
// Takes the installed hooks out (a registered test reset).
void FindParserResetForTests();

// Depth to which "#n" references are followed inside history entries.
constexpr u32 FP_MAX_REFERENCE_DEPTH = 32;
