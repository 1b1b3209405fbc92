// Private state of a find parser, shared by the parser object
// (findparse.cpp) and the statement grammar (findparse_grammar.cpp).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/search/findparse.h"

struct FindParserPrivate {
    FindParserDatabase db;
    FindOperatorRow table[FP_OPERATOR_ROWS];
    u32 thesaurusQualifiers;  // "D08" when the database has a thesaurus
    i32 phraseNewStyle;       // CORE.PhraseSearchNewStyle
    i32 convertOldServers;    // CORE.ConvertToPreI3KRT
    int splitStatements;
    int subSearchSetting;
    int subSearchWorking;  // for the statement being parsed
    char language[FP_LANGUAGE_NAME_MAX + 1];

    // During Translate: the word written for each operator row.
    bool translating = false;
    std::array<std::string, FP_OPERATOR_ROWS> translation;
    mmHandle translationResult = nullptr;

    u32 depth = 0;     // nesting of FPParseSearch (1 = the typed statement)
    u32 referrer = 0;  // history entry being resolved (0 = typed text)
    std::vector<std::string> subSearches;
    std::vector<UIParserResult_t> elements;
    UIParserError_t* currentError = nullptr;
    bool databaseActive = false;
};

// Parses one statement (no splitting). On success fills *result with new
// handles (statement text only at depth 1) and answers 1; otherwise answers
// 0 with the current error record filled (offsets relative to the
// statement) or a core error set.
int FPParseSearch(const char* statement, FindParserPrivate* parser, UIParserResult_t* result);

// The installed rewriter for older servers (null when none).
FindParserRewriteFn FindParserOldServerRewriter();
