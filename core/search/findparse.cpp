// The find parser object: its operator table, its operator languages, the
// splitting of typed text into statements and the list of parsed elements.
// The grammar of one statement is in findparse_grammar.cpp.
#include <cstring>
#include <new>
#include <string>

#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"
#include "core/search/findparse_internal.h"

// Turns typed search text into stored elements, with the parser's state kept in a private block
// behind a public record of function pointers. Creation copies the operator rows into that block
// and switches some off by configuration; the first activation then publishes the block as
// privateData, which parsing, translating and changing the language use without a null test.
// Parsing splits the text, hands each statement to FPParseSearch and keeps the answers until the
// next parse or the last de-activation. FPParseSearch works on the same block, so its callers
// first set the error target, the sub-search setting, the depth and the referrer there.
const char* const FP_DEFAULT_OPERATOR_TEXT =
    "AND OR NOT WITH NEAR NEAR ADJ IN THESAURUSTERM EXPLODE EXP TREE: / = <= < >= > # ( ) , { } "
    "\" ALL NONE";

namespace {

constexpr u32 kObjectCategory = 5;
constexpr const char* kOperatorItem = "ILSOPERATOR";

// The built-in rows, in order: word, role, code, class, kind.
const FindOperatorRow kBuiltInRows[FP_OPERATOR_ROWS] = {
    {"AND", 'T', 'A', 1, 1, ' '},
    {"OR", 'T', 'O', 1, 1, ' '},
    {"NOT", 'T', '!', 1, 1, ' '},
    {"WITH", 'T', 'W', 2, 1, ' '},
    {"NEAR", 'T', 'N', 2, 1, ' '},
    {"NEAR", 'T', 'n', 2, 1, '#'},
    {"ADJ", 'T', 'x', 2, 1, '#'},
    {"IN", 'T', 'I', 3, 1, ' '},
    {"THESAURUSTERM", 'P', 't', 6, 1, ' '},
    {"EXPLODE", 'P', 'E', 6, 1, ' '},
    {"EXP", 'P', 'E', 6, 1, ' '},
    {"TREE:", 'T', 'T', 6, 1, '*'},
    {"/", 'T', '/', 4, 1, '*'},
    {"=", 'T', '=', 4, 1, '*'},
    {"<=", 'T', '=', 4, 1, '*'},
    {"<", 'T', '=', 4, 1, '*'},
    {">=", 'T', '=', 4, 1, '*'},
    {">", 'T', '=', 4, 1, '*'},
    {"#", 'P', '#', 6, 1, '*'},
    {"(", 'x', '(', 7, 1, '*'},
    {")", 'x', ')', 7, 1, '*'},
    {",", 'x', ',', 8, 1, '*'},
    {"{", 'x', '{', 9, 1, '*'},
    {"}", 'x', '}', 9, 1, '*'},
    {"\"", 'x', '"', 8, 1, '*'},
    {"ALL", 'W', '1', 0, 1, ' '},
    {"NONE", 'W', '2', 0, 1, ' '},
    {"EXACT", 'P', 'X', 0, 1, '*'},
    {"", 0, 0, 0, 1, '*'},
};

// One hook for the whole process: unlike the operator table, it is shared by all parsers.
FindParserRewriteFn gRewriter = nullptr;

// Takes the handle itself as the block's address, without a lock. It works from creation until
// Destroy, active or not, whereas privateData is set only during activation.
FindParserPrivate* Private(UIParserObject_t* parser) {
    return parser != nullptr ? static_cast<FindParserPrivate*>(parser->privateHandle) : nullptr;
}

// Disables the rows whose code occurs in codes; one letter can hit several rows, as 'E' does for
// EXPLODE and EXP. The test for code 0 is needed because strchr also finds the terminating NUL, so
// the empty last row would otherwise match any list.
void SwitchOff(FindParserPrivate* p, const char* codes) {
    for (FindOperatorRow& r : p->table)
        if (r.code != 0 && std::strchr(codes, r.code) != nullptr)
            r.enabled = 0;
}

// The configuration item of an operator language.
std::string OperatorItem(const char* name) {
    // "abc" gives "ILSOPERATOR.abc"; null and "" both give plain "ILSOPERATOR".
    std::string item = kOperatorItem;
    if (name != nullptr && name[0] != 0)
        item += std::string(".") + name;
    return item;
}

bool ValidLanguageName(const char* name) {
    return name == nullptr || std::strlen(name) <= FP_LANGUAGE_NAME_MAX;
}

// The list owns both handles of its elements, so they must be freed before the records are
// dropped.
void FreeElements(FindParserPrivate* p) {
    for (UIParserResult_t& e : p->elements) {
        mmFree(e.statement);
        mmFree(e.engineForm);
    }
    p->elements.clear();
}

// The configuration goes up first and, in DatabaseDown, comes down last, so both database
// callbacks run while it is active.
void DatabaseUp(FindParserPrivate* p) {
    ConfigActivate(p->db.config);
    if (p->db.activate != nullptr)
        p->db.activate(p->db.context);
}

void DatabaseDown(FindParserPrivate* p) {
    if (p->db.deactivate != nullptr)
        p->db.deactivate(p->db.context);
    ConfigDeActivate(p->db.config);
}

u32 OpActivate(UIParserObject_t* o) {
    return FindParserActivate(o);
}
u32 OpDeActivate(UIParserObject_t* o) {
    return FindParserDeActivate(o);
}
void OpDestroy(UIParserObject_t* o) {
    FindParserDestroy(o);
}
int OpParse(UIParserObject_t* o, const char* t, UIParserError_t* e) {
    return FindParserParse(o, t, e);
}
u32 OpCount(UIParserObject_t* o) {
    return FindParserCountSearchElements(o);
}
UIParserResult_t* OpSkipto(UIParserObject_t* o, u32 i, UIParserResult_t* r) {
    return FindParserSkiptoElement(o, i, r);
}
int OpSetLanguage(UIParserObject_t* o, const char* n) {
    return FindParserSetOperatorLanguage(o, n);
}
const char* OpGetLanguage(UIParserObject_t* o) {
    return FindParserGetOperatorLanguage(o);
}
const char* OpTranslate(UIParserObject_t* o, const char* s, const char* a, const char* b) {
    return FindParserTranslate(o, s, a, b);
}

// The initialisers follow the member order of UIParserObject_t; a member added or moved there must
// be matched here. The last three leave a new record without private block, privateData or
// activations.
constexpr UIParserObject_t kParserTemplate = {
    OpActivate,    OpDeActivate,  OpDestroy,   OpParse, OpCount, OpSkipto,
    OpSetLanguage, OpGetLanguage, OpTranslate, nullptr, nullptr, 0,
};

}  // namespace

FindParserRewriteFn FindParserOldServerRewriter() {
    return gRewriter;
}

// Answers the function just installed, not the one it replaces. A caller that wants to put the old
// hook back must first read it with FindParserOldServerRewriter.
FindParserRewriteFn FindParserSetOldServerRewriter(FindParserRewriteFn rewrite) {
    gRewriter = rewrite;
    return rewrite;
}

void FindParserResetForTests() {
    gRewriter = nullptr;
}
KV_REGISTER_TEST_RESET(TEST_RESET_SEARCH, FindParserResetForTests);

UIParserObject_t* UIFindParserCreate(const FindParserDatabase* database, int subSearches,
                                     int splitStatements) {
    // This record is freed by the caller; FindParserDestroy releases just the private block
    // hanging from it.
    auto* parser = static_cast<UIParserObject_t*>(
        mmAlloc(sizeof(UIParserObject_t), MM_SINGLE | MM_ZEROFILL, kObjectCategory, 0));
    return UIFindParserPtrCreate(parser, database, subSearches, splitStatements);
}

// Overwrites the whole record before anything is read from it, so a record that still holds a
// private block must go through FindParserDestroy first or that block is lost.
UIParserObject_t* UIFindParserPtrCreate(UIParserObject_t* parser,
                                        const FindParserDatabase* database, int subSearches,
                                        int splitStatements) {
    *parser = kParserTemplate;

    mmHandle block =
        mmAlloc(sizeof(FindParserPrivate), MM_SINGLE | MM_ZEROFILL, kObjectCategory, 0);
    // Constructed in place because the block holds C++ containers, which zeroed memory alone does
    // not set up. FindParserDestroy calls the destructor by hand for the same reason.
    auto* p = new (mmLock(block)) FindParserPrivate();
    parser->privateHandle = block;
    p->db = *database;
    ConfigObject_t* config = p->db.config;
    // Creation needs just the settings, so the database's own activate callback is not run here.
    ConfigActivate(config);

    // A private copy: rows switched off below and words replaced by a language change stay within
    // this parser.
    std::memcpy(p->table, kBuiltInRows, sizeof p->table);
    p->language[0] = 0;
    // Gives the language "" an item to read when a parser later switches back to it from another
    // language. The stored length counts the terminating NUL.
    if (ConfigGetItemLength(config, kOperatorItem) == CONFIG_NO_ITEM)
        ConfigStoreItem(config, kOperatorItem, FP_DEFAULT_OPERATOR_TEXT,
                        static_cast<u32>(std::strlen(FP_DEFAULT_OPERATOR_TEXT) + 1));
    if (ConfigGetItemLength(config, CFG_BANG01_THESAURUS) != CONFIG_NO_ITEM) {
        // Zero and negative values both end as 0, which turns off "/", ALL and NONE; a value of 3
        // is kept as 3 and leaves them on.
        i32 d08 = ConfigGetNumericValue(config, CFG_D08_SUBHEADING_GROUPS, 0);
        p->thesaurusQualifiers = d08 > 0 ? static_cast<u32>(d08) : 0;
        if (p->thesaurusQualifiers == 0)
            SwitchOff(p, "/12");
    } else {
        // These letters are row codes, not roles: 'T' stands for the TREE: row here, while AND and
        // OR, whose role is 'T', stay on. A language change rewrites words but not the enabled
        // marks, so the rows stay off in all languages.
        SwitchOff(p, "tE/12T");
    }
    if (CoreDebug == 0)
        SwitchOff(p, "{");
    p->subSearchSetting = subSearches;
    p->splitStatements = splitStatements;
    p->phraseNewStyle = ConfigGetNumericValue(config, "CORE.PhraseSearchNewStyle", 0);
    p->convertOldServers = ConfigGetNumericValue(config, "CORE.ConvertToPreI3KRT", 0);
    ConfigDeActivate(config);
    return parser;
}

u32 FindParserActivate(UIParserObject_t* parser) {
    // Needs a record whose private block exists, that is, one created and not yet destroyed.
    if (++parser->activations == 1) {
        FindParserPrivate* p = Private(parser);
        parser->privateData = p;
        DatabaseUp(p);
        p->databaseActive = true;
        p->elements.reserve(512);
    }
    return parser->activations;
}

u32 FindParserDeActivate(UIParserObject_t* parser) {
    // A surplus call answers 0 instead of letting the unsigned count wrap round.
    if (parser->activations == 0)
        return 0;
    if (--parser->activations == 0) {
        FindParserPrivate* p = parser->privateData;
        if (p->databaseActive)
            DatabaseDown(p);
        p->databaseActive = false;
        // The text answered by FindParserTranslate and the stored elements end here. Copies taken
        // with FindParserSkiptoElement have their own handles and live on.
        mmFree(p->translationResult);
        p->translationResult = nullptr;
        p->subSearches.clear();
        FreeElements(p);
        parser->privateData = nullptr;
    }
    return parser->activations;
}

void FindParserDestroy(UIParserObject_t* parser) {
    FindParserPrivate* p = Private(parser);
    // A second Destroy ends here, since the first one clears privateHandle.
    if (p == nullptr)
        return;
    // Unwinds nested activations, so the database is taken down and the elements are freed while
    // the private block still exists.
    while (parser->activations > 0)
        FindParserDeActivate(parser);
    p->~FindParserPrivate();
    mmFree(parser->privateHandle);
    parser->privateHandle = nullptr;
}

int FindParserParse(UIParserObject_t* parser, const char* text, UIParserError_t* error) {
    FindParserPrivate* p = parser->privateData;
    UIParserError_t scratch{};
    // Gives the grammar a record to write to even when the caller wants no details.
    if (error == nullptr)
        error = &scratch;
    *error = UIParserError_t{};
    p->currentError = error;
    FreeElements(p);
    std::string all = text != nullptr ? text : "";

    size_t begin = 0;
    // The body runs at least once, so null or empty text still reaches the grammar as an empty
    // statement and gets its verdict there.
    do {
        // The next statement: up to a ";" outside double quotes when splitting.
        size_t end = all.size();
        if (p->splitStatements == 1) {
            // For heart; "a;b" the first statement ends at 5 and the next begins at 6. The ";" at
            // 9 lies inside quotes and is passed over, so the second statement runs to the end at
            // 12. An unclosed quote likewise takes in the rest of the text.
            bool quoted = false;
            for (size_t i = begin; i < all.size(); ++i) {
                if (all[i] == '"')
                    quoted = !quoted;
                if (all[i] == ';' && !quoted) {
                    end = i;
                    break;
                }
            }
        }
        std::string statement = all.substr(begin, end - begin);
        // Renewed for each statement, because the handling of sub-searches below changes the
        // working value.
        p->subSearchWorking = p->subSearchSetting;
        p->subSearches.clear();
        p->depth = 0;
        p->referrer = 0;
        UIParserResult_t result{};
        if (!FPParseSearch(statement.c_str(), p, &result)) {
            // The grammar counts from the start of its statement. An error at offset 1 in a
            // statement that begins at 6 is reported as 7; without an error code the offset stays
            // as it is.
            if (error->code != 0)
                error->offset += static_cast<i32>(begin);
            p->subSearches.clear();
            return 0;
        }
        if (!p->subSearches.empty()) {
            // Moved into a local list so that the loop does not walk the member list while the
            // grammar, which works on the same block, is running.
            std::vector<std::string> subs;
            subs.swap(p->subSearches);
            // A sub-search that fails to parse is left out without failing the statement; its
            // error goes to this throwaway record and not to the caller's.
            UIParserError_t ignored{};
            p->currentError = &ignored;
            p->subSearchWorking = 0;
            for (const std::string& sub : subs) {
                UIParserResult_t part{};
                if (FPParseSearch(sub.c_str(), p, &part)) {
                    part.partial = 1;
                    p->elements.push_back(part);
                }
            }
            p->currentError = error;
            p->subSearchWorking = 1;
        }
        result.partial = 0;
        // The whole statement follows its parts: with two sub-searches that parse, elements 0 and
        // 1 have partial 1 and element 2 has partial 0.
        p->elements.push_back(result);
        begin = end + 1;
        // A ";" with nothing but blanks after it ends the text.
        size_t rest = begin;
        // In "a;  " begin is 2 and rest reaches 4, the size, so the loop ends instead of parsing
        // the blanks as another statement. In "a; ;b" the blank middle statement does go to the
        // grammar.
        while (rest < all.size() && ut_isspace(static_cast<unsigned char>(all[rest])) != 0)
            ++rest;
        if (rest == all.size())
            begin = rest;
    } while (begin < all.size() && p->splitStatements == 1);
    return 1;
}

u32 FindParserCountSearchElements(UIParserObject_t* parser) {
    FindParserPrivate* p = parser->privateData;
    return p != nullptr ? static_cast<u32>(p->elements.size()) : 0;
}

UIParserResult_t* FindParserSkiptoElement(UIParserObject_t* parser, u32 i, UIParserResult_t* out) {
    FindParserPrivate* p = parser->privateData;
    // An inactive parser is treated like an index out of range.
    if (p == nullptr || i >= p->elements.size()) {
        *out = UIParserResult_t{};
        return nullptr;
    }
    *out = p->elements[i];
    out->statement = out->statement != nullptr ? mmDuplicate(out->statement) : nullptr;
    out->engineForm = out->engineForm != nullptr ? mmDuplicate(out->engineForm) : nullptr;
    return out;
}

int FindParserSetOperatorLanguage(UIParserObject_t* parser, const char* name) {
    FindParserPrivate* p = parser->privateData;
    if (name == nullptr)
        name = "";
    if (!ValidLanguageName(name))
        return 0;
    // The configuration is not read for the current name, so naming it again does not reload its
    // words.
    if (std::strcmp(name, p->language) == 0)
        return 1;
    std::string item = OperatorItem(name);
    ConfigObject_t* config = p->db.config;
    ConfigActivate(config);
    // Every row the default text names must have a word; later rows keep
    // their built-in words unless the language names them too.
    std::string words[FP_OPERATOR_ROWS];
    bool ok = true;
    for (u32 r = 0; r < FP_OPERATOR_ROWS && ok; ++r) {
        words[r] = ConfigGetSubValue(config, item.c_str(), r, ' ');
        bool usable = !words[r].empty() && words[r].size() <= FP_OPERATOR_WORD_MAX;
        if (!usable) {
            // Rows 0 to 26 must be named. Row 27 (EXACT) and the empty row 28 fall back to the
            // built-in word when theirs is missing or longer than 32 characters.
            if (r < FP_OPERATOR_LANGUAGE_ROWS)
                ok = false;
            words[r] = kBuiltInRows[r].word;
        }
    }
    // Comes before the test of ok so that a refusal also balances the activation.
    ConfigDeActivate(config);
    if (!ok)
        return 0;
    for (u32 r = 0; r < FP_OPERATOR_ROWS; ++r) {
        // The table holds its words in upper case, whatever case the configuration uses; role,
        // code, class and enabled mark are left alone.
        std::string upper = words[r];
        for (char& c : upper)
            c = static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
        std::snprintf(p->table[r].word, sizeof p->table[r].word, "%s", upper.c_str());
    }
    std::snprintf(p->language, sizeof p->language, "%s", name);
    return 1;
}

const char* FindParserGetOperatorLanguage(UIParserObject_t* parser) {
    // Goes through the handle, so the name can be read before the first activation too.
    FindParserPrivate* p = Private(parser);
    return p != nullptr ? p->language : "";
}

const char* FindParserTranslate(UIParserObject_t* parser, const char* statement, const char* source,
                                const char* target) {
    FindParserPrivate* p = parser->privateData;
    // The previous answer is released before the arguments are checked, so even a call that
    // answers "" ends the earlier text.
    mmFree(p->translationResult);
    p->translationResult = nullptr;
    if (!ValidLanguageName(source) || !ValidLanguageName(target))
        return "";

    // The target words must be collected before the source language is switched in below, because
    // that overwrites the table read here. Words from another language's item keep their
    // configured case; an unusable one is replaced by the current table word.
    if (target != nullptr && std::strcmp(target, p->language) != 0) {
        std::string item = OperatorItem(target);
        ConfigActivate(p->db.config);
        for (u32 r = 0; r < FP_OPERATOR_ROWS; ++r) {
            std::string w = ConfigGetSubValue(p->db.config, item.c_str(), r, ' ');
            if (w.empty() || w.size() > FP_OPERATOR_WORD_MAX)
                w = p->table[r].word;
            p->translation[r] = w;
        }
        ConfigDeActivate(p->db.config);
    } else {
        for (u32 r = 0; r < FP_OPERATOR_ROWS; ++r) {
            std::string w = p->table[r].word;
            for (char& c : w)
                c = static_cast<char>(CharToLower(static_cast<unsigned char>(c)));
            p->translation[r] = w;
        }
    }
    // A copy is needed because switching to the source language overwrites p->language, and with
    // it the name to return to.
    char remembered[FP_LANGUAGE_NAME_MAX + 1];
    std::memcpy(remembered, p->language, sizeof remembered);
    // The answer is not checked: if the source language is refused, the statement is read with the
    // current words.
    if (source != nullptr)
        FindParserSetOperatorLanguage(parser, source);

    // Parse errors of the translation are dropped, and the error target and sub-search setting are
    // put back afterwards, so a later call finds them unchanged.
    UIParserError_t ignored{};
    UIParserError_t* saved = p->currentError;
    p->currentError = &ignored;
    int savedWorking = p->subSearchWorking;
    p->subSearchWorking = 0;
    p->depth = 0;
    p->referrer = 0;
    p->translating = true;
    UIParserResult_t result{};
    if (FPParseSearch(statement != nullptr ? statement : "", p, &result)) {
        // Ownership of the statement handle passes to the parser, which frees it on the next call
        // or the last de-activation; the engine form is not needed and goes at once.
        p->translationResult = result.statement;
        mmFree(result.engineForm);
    } else {
        NativeDebug("\nAttempt to translate invalid search:\"%s\"", statement ? statement : "");
    }
    p->translating = false;
    p->currentError = saved;
    p->subSearchWorking = savedWorking;
    // When the source was refused or already current, the names match and this returns without
    // reading the configuration.
    if (source != nullptr)
        FindParserSetOperatorLanguage(parser, remembered);
    return p->translationResult != nullptr ? static_cast<const char*>(mmLock(p->translationResult))
                                           : "";
}

const FindOperatorRow* FindParserOperatorTable(UIParserObject_t* parser) {
    FindParserPrivate* p = Private(parser);
    return p != nullptr ? p->table : nullptr;
}

u32 FindParserThesaurusQualifiers(UIParserObject_t* parser) {
    // This value and the two below were read once at creation; later changes to the configuration
    // do not reach an existing parser.
    FindParserPrivate* p = Private(parser);
    return p != nullptr ? p->thesaurusQualifiers : 0;
}

i32 FindParserPhraseSearchNewStyle(UIParserObject_t* parser) {
    FindParserPrivate* p = Private(parser);
    return p != nullptr ? p->phraseNewStyle : 0;
}

i32 FindParserConvertForOldServers(UIParserObject_t* parser) {
    FindParserPrivate* p = Private(parser);
    return p != nullptr ? p->convertOldServers : 0;
}
