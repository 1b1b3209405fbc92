// The local search engine in its least form: one-term statements counted
// and walked through the engine's own dictionary.
#include "core/search/localse_min.h"

#include <cstring>
#include <string>

#include "core/dbfiles/dict.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kTextCategory = 9;

// Lives behind se->privateHandle. Destroy frees the dictionary and the statement along with it,
// but not config or callback, which stay with whoever supplied them.
struct SEPrivate {
    ConfigObject_t* config;
    mmHandle dictionary;
    mmHandle statement;  // NUL-terminated, 0 = none
    // Holds the last count: while records is SE_NOT_COUNTED, CountHits asks the dictionary; any
    // other value, 0 included, is handed back as it stands.
    HitCount_t counts;
    i32 phraseLimit;
    mmHandle callback;
    u32 cacheAhead;
};

// Operations that need the private block reach it here and not through privateData, so they do not
// depend on the engine being activated.
SEPrivate* P(SearchEngineObject_t* se) {
    return static_cast<SEPrivate*>(mmLock(se->privateHandle));
}

DCObject_t* Dictionary(SEPrivate* p) {
    return static_cast<DCObject_t*>(p->dictionary);
}

int Activate(SearchEngineObject_t* se) {
    if (CoreFirstActivation(&se->activations))
        se->privateData = P(se);
    return static_cast<int>(se->activations);
}

int DeActivate(SearchEngineObject_t* se) {
    // The test for zero comes first, so an unmatched call changes nothing and returns 0.
    if (se->activations > 0 && CoreLastDeactivation(&se->activations))
        se->privateData = nullptr;
    return static_cast<int>(se->activations);
}

void Destroy(SearchEngineObject_t* se) {
    // A second call ends here, because the first one cleared the handle.
    if (!se->privateHandle)
        return;
    SEPrivate* p = P(se);
    if (p->dictionary) {
        DCObject_t* dc = Dictionary(p);
        dc->Destroy(dc);
        mmFree(p->dictionary);
    }
    if (p->statement)
        mmFree(p->statement);
    mmFree(se->privateHandle);
    se->privateHandle = nullptr;
    se->privateData = nullptr;
}

void SetPhraseLimit(SearchEngineObject_t* se, i32 value) {
    P(se)->phraseLimit = value;
}
i32 GetPhraseLimit(SearchEngineObject_t* se) {
    return P(se)->phraseLimit;
}
void SetCallback(SearchEngineObject_t* se, mmHandle callback) {
    P(se)->callback = callback;
}
mmHandle GetCallback(SearchEngineObject_t* se) {
    return P(se)->callback;
}

// Takes a null statement as "". Setting the text already held returns early, so the counts and the
// dictionary's position survive; a different text drops the counts, which also makes PositionRE
// refuse until CountHits has run again. Once "" is stored, a count fails with SE_ERR_FORM, not
// SE_ERR_NO_STATEMENT, since a statement then exists.
void SetSearch(SearchEngineObject_t* se, const char* statement) {
    SEPrivate* p = P(se);
    const char* text = statement ? statement : "";
    if (p->statement && std::strcmp(static_cast<const char*>(mmLock(p->statement)), text) == 0)
        return;
    if (p->statement)
        mmFree(p->statement);
    const u32 n = static_cast<u32>(std::strlen(text));
    p->statement = mmAlloc(n + 1, MM_SINGLE, kTextCategory, 0);
    std::memcpy(mmLock(p->statement), text, n + 1);
    p->counts = {SE_NOT_COUNTED, SE_NOT_COUNTED, 0, 0, 0};
}

void GetSearch(SearchEngineObject_t* se, char* buffer, u32 size) {
    if (!buffer || size == 0)
        return;
    SEPrivate* p = P(se);
    const char* text = p->statement ? static_cast<const char*>(mmLock(p->statement)) : "";
    const u32 n = static_cast<u32>(std::strlen(text));
    // One byte is kept for the terminator: "duran" with size 5 is cut to "dura".
    const u32 copy = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, text, copy);
    buffer[copy] = '\0';
}

// The term of a one-term statement (optionally in double quotes); false for
// any other statement.
bool TermOf(const char* statement, std::string* term) {
    std::string s = statement;
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    // Only the outer pair of quotes goes, and the check below then rejects any quote left inside:
    // "duran duran" yields the term duran duran, while "a","b" becomes a","b and fails.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    if (s.empty() || s.find_first_of("\"(),;") != std::string::npos)
        return false;
    *term = s;
    return true;
}

int CountHits(SearchEngineObject_t* se, HitCount_t* out, int flag, int) {
    if (flag == 0)
        return 0;
    SEPrivate* p = P(se);
    if (p->counts.records != SE_NOT_COUNTED) {
        if (out)
            *out = p->counts;
        return 1;
    }
    std::string term;
    if (!p->statement) {
        SetError(SE_ERR_NO_STATEMENT);
    } else if (!TermOf(static_cast<const char*>(mmLock(p->statement)), &term)) {
        SetError(SE_ERR_FORM);
    }
    // This also catches an error that was pending before the call. The counts stay uncounted, so a
    // later call tries again.
    if (LastErrorCode() > ERR_WARNING) {
        if (out)
            *out = {};
        return 0;
    }
    DCObject_t* dc = Dictionary(p);
    dc->Activate(dc);
    dc->SetPattern(dc, term.c_str(), "");
    dc->First(dc);
    DictWord_t word{};
    const u32 status = dc->GetWord(dc, &word);
    dc->DeActivate(dc);
    // From here the statement is counted: when the dictionary returns no word, the zeros stand as
    // its result and the lookup is not repeated.
    p->counts = {0, 0, 0, 0, 0};
    if (status == DC_STATUS_OK) {
        p->counts.records = word.records;
        p->counts.occurrences = word.occurrences;
    }
    if (out)
        *out = p->counts;
    return LastErrorCode() <= ERR_WARNING ? 1 : 0;
}

int PositionRE(SearchEngineObject_t* se, const char* code, u32 n) {
    SEPrivate* p = P(se);
    // Records are numbered from 0, so a count of 3 allows n from 0 to 2. The uncounted case needs
    // its own test because SE_NOT_COUNTED, as the largest u32, would let almost any n through.
    if (code || p->counts.records == SE_NOT_COUNTED || n >= p->counts.records)
        return 0;
    DCObject_t* dc = Dictionary(p);
    dc->Activate(dc);
    // No pattern is set here: n refers to the word on which CountHits left the dictionary.
    const int positioned = dc->PositionRE(dc, n);
    dc->DeActivate(dc);
    return positioned ? 1 : 0;
}

i32 GetRelative(SearchEngineObject_t*, const char*, u32, int* exact) {
    if (exact)
        *exact = 0;
    return -1;
}

void SetCacheAhead(SearchEngineObject_t* se, u32 records) {
    P(se)->cacheAhead = records;
}

// Fills both progress slots of the template, so callers can call them without testing for null.
void Progress(SearchEngineObject_t*) {}

// The entries are matched to SearchEngineObject_t by position. Neighbours of the same signature,
// such as Activate and DeActivate, could be swapped without a compile error.
constexpr SearchEngineObject_t kTemplate = {
    Activate,      DeActivate, Destroy,   SetPhraseLimit, GetPhraseLimit, SetCallback,
    GetCallback,   SetSearch,  GetSearch, CountHits,      PositionRE,     GetRelative,
    SetCacheAhead, Progress,   Progress,  nullptr,        nullptr,        0,
};

}  // namespace

mmHandle LocalSECreate(ConfigObject_t* config, FieldTableObject_t* fields,
                       RecordExtractorObject_t* extractor, ThesaurusObject_t*, StndBtreeObject_t*,
                       mmHandle invertAccess) {
    if (LastErrorCode() > ERR_WARNING)
        return nullptr;
    // The dictionary is made first, so that a failure returns before there is anything to undo.
    mmHandle dictionary = LocalDCCreate(fields, config, invertAccess, extractor, 0);
    if (!dictionary)
        return nullptr;
    SearchEngineObject_t* se = nullptr;
    mmHandle handle = CoreHandleCreate(&se, kTemplate, kCategory);
    se->privateHandle = mmAlloc(sizeof(SEPrivate), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    SEPrivate* p = P(se);
    std::memset(p, 0, sizeof *p);
    p->config = config;
    p->dictionary = dictionary;
    p->phraseLimit = -1;
    // The zeros of a cleared block would read as a finished count without hits.
    p->counts = {SE_NOT_COUNTED, SE_NOT_COUNTED, 0, 0, 0};
    ConfigActivate(config);
    ConfigStoreNumericValue(config, CFG_BANG14_ENGINE_EXTRACTOR, 1);
    ConfigDeActivate(config);
    return handle;
}
