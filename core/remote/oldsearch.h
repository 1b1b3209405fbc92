// Rewriting of engine forms for older servers.
//
// Servers of protocol level 8 and below know no PHRASE(, no hit buffers and
// no bitmaps, and expect upper-case words with accents folded. The rewrite
// passes operators through, re-quotes terms, and turns each phrase into a
// chain of WNEAR( operators over its normalised words (stopwords included,
// so that distances stay right):
//   AND("heart",PHRASE("lung cancer"))  ->  AND("HEART",WNEAR(1,"LUNG","CANCER"))
//   PHRASE("a b c")                     ->  WNEAR(2,WNEAR(1,"A","B"),"C")
// Engine forms come from history files and servers as well as from the find
// parser: text the older notation cannot express is refused, never trusted.
#pragma once

#include <string>

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/search/findparse.h"

// Answers non-zero when the upper-cased word is a stopword.
using KRTStopwordFn = int (*)(void* context, const char* word);

// The stopwords the rewrite consults (either member may be null: no
// stopwords).
struct KRTStopwords {
    KRTStopwordFn isStopword;
    void* context;
};

// The longest phrase word kept, in characters.
constexpr u32 KRT_WORD_MAX = 96;

// Rewrites length characters of engine form. Answers a new handle (category
// 5) holding the rewritten text, or null when the text holds VX$BITMAP(,
// VX$BUFFER( or is not engine form.
mmHandle KRTNormalizeSearch(const char* text, u32 length, const KRTStopwords* stopwords);

// Appends the rewrite of one phrase (text from its opening double quote to
// its closing one, both included) to out.
void KRTNormalizePhrase(const char* phrase, u32 length, std::string* out,
                        const KRTStopwords* stopwords);

// The find parser's rewriting hook over a parser database record (its
// stopword test). Install it with FindParserSetOldServerRewriter.
mmHandle KRTFindParserRewriter(const char* form, u32 length, const FindParserDatabase* database);
