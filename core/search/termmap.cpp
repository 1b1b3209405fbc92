/*
 * Suggests terms for a typed statement by searching for it and collecting terms from the records
 * found. A parse sends the text through the find parser, wraps the resulting engine form in the
 * search fields when thesaurus mode calls for it, counts the hits, and hands over to the sampling
 * or relevance reader before the list is sorted and cut. The state shared by these steps is one
 * heap object reached through the mapper's private block. The parser seam must be set before a
 * parse, and the terms must be fetched before the last deactivation, which clears them.
 */
#include "core/search/termmap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/thesobj.h"
#include "core/runtime/callback.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"
#include "core/search/cbmapper.h"
#include "core/search/seobject.h"
#include "core/search/termmap_internal.h"
#include "core/search/virtualdb.h"

using termmap::Mapper;

namespace {

constexpr u32 MAPPER_CATEGORY = 1;
constexpr u32 MAX_LIST = 1024;

// Fills in the parser's view of the mapper's database. While it is null, MapParseOp answers 0
// without searching.
MapParserSeamFn g_parserSeam = nullptr;

// The private block holds the address of the mapper's state.
struct MapperPrivate {
    // Created by uiMapPtrCreate and deleted by MapDestroy. The block holds only this pointer, so
    // freeing the block alone would leak the state.
    Mapper* state;
};

Mapper* State(MapperObject_t* mo) {
    return static_cast<MapperPrivate*>(mmLock(mo->privateHandle))->state;
}

// The size counts the terminator, so an empty text still gives a one-byte block. The new handle
// belongs to whoever receives it.
mmHandle CopyText(const std::string& text) {
    mmHandle h = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, MAPPER_CATEGORY, 0);
    std::memcpy(mmLock(h), text.c_str(), text.size() + 1);
    return h;
}

// An item that cannot be read gives an empty string, which SplitCommas turns into an empty list.
std::string Item(ConfigObject_t* config, const char* tag) {
    char buffer[MAX_LIST] = {};
    return ConfigGetItemText(config, tag, buffer, sizeof buffer) ? buffer : "";
}

// Changes only a to z, whatever the locale; other bytes stay as they are. Excluded names and the
// texts tested against them both pass through here, so they compare alike.
std::string UpperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Trims blanks and drops empty parts but keeps the order, which matters because SearchText may use
// the first field alone. " AB, ,CD " gives "AB" and "CD".
std::vector<std::string> SplitCommas(const std::string& list) {
    std::vector<std::string> out;
    size_t at = 0;
    // The equality lets a last pass run at the end of the list. That pass finds an empty part,
    // pushes nothing and moves past the end, which stops the loop.
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        std::string part = list.substr(at, comma - at);
        size_t a = part.find_first_not_of(' ');
        size_t b = part.find_last_not_of(' ');
        if (a != std::string::npos)
            out.push_back(part.substr(a, b - a + 1));
        at = comma + 1;
    }
    return out;
}

// ---- the operations -----------------------------------------------------------

u32 MapActivate(MapperObject_t* mo) {
    // Activations nest; only the first one sets privateData.
    if (mo->activations++ == 0)
        mo->privateData = mmLock(mo->privateHandle);
    return mo->activations;
}

u32 MapDeActivate(MapperObject_t* mo) {
    // A surplus call is ignored, so the unsigned count cannot wrap below zero.
    if (mo->activations == 0)
        return 0;
    if (--mo->activations == 0) {
        // The last deactivation drops the terms, so a caller must stay activated from the parse
        // until it has read them.
        State(mo)->terms.clear();
        mo->privateData = nullptr;
    }
    return mo->activations;
}

void MapDestroy(MapperObject_t* mo) {
    // The handle is nulled below, which makes a second call do nothing. The database, the callback
    // and the memory of the mapper object itself are left to their owners.
    if (!mo->privateHandle)
        return;
    delete State(mo);
    mmFree(mo->privateHandle);
    mo->privateHandle = nullptr;
    mo->privateData = nullptr;
    mo->activations = 0;
}

// The pattern of the statement's words for the permuted index's terms: each
// word without a plural or past ending ("s", "d", "es", "ed") or "ing", up
// to three further characters, then the blank that ended it. "lung tumours"
// gives "lung??? tumour???", which "Lung Tumours" and "Lung Tumour" match.
std::string PermutedPattern(const std::string& text) {
    std::string pattern;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of(" \"", at);
        if (end == std::string::npos)
            end = text.size();
        std::string stem = text.substr(at, end - at);
        // "ing" is tested first and excludes the other endings. The bare word "ing" leaves an
        // empty stem.
        if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "ing") == 0) {
            stem.resize(stem.size() - 3);
        } else if (!stem.empty() && (stem.back() == 's' || stem.back() == 'd')) {
            // One letter goes first, then an "e" left at the end: "diseases" becomes "disease" and
            // then "diseas", while "tumours" stops at "tumour".
            stem.pop_back();
            if (!stem.empty() && stem.back() == 'e')
                stem.pop_back();
        }
        // An empty stem, as between two blanks in a row, adds neither wildcards nor a blank, so
        // doubled blanks give the same pattern as single ones.
        if (!stem.empty()) {
            pattern += stem + "???";
            if (end < text.size() && text[end] == ' ')
                pattern += ' ';
        }
        at = end + 1;
    }
    // A blank typed at the end, or left before a dropped last word, would otherwise have to occur
    // in the term as well.
    while (!pattern.empty() && pattern.back() == ' ')
        pattern.pop_back();
    return pattern;
}

// The permuted index's terms whose words match the statement's words
// (thesaurus mode only): the words of the index that begin with the
// statement's first word are walked, and their terms that match the pattern
// are added (their display form when they have one).
void AddPermutedTerms(Mapper* m, const std::string& typed) {
    ThesaurusObject_t* th = m->database->thesaurus;
    if (!th)
        return;
    th->Activate(th);
    PermutedObject_t* pm = th->permuted;
    // Opening quotes are skipped so that the first word can be found behind them. A text of
    // nothing but quotes becomes empty and fails the length test below.
    size_t at = typed.find_first_not_of('"');
    std::string text = at == std::string::npos ? "" : typed.substr(at);
    std::string first = text.substr(0, text.find_first_of(" \""));
    // The index is walked only for a first word of at least three characters.
    if (pm && first.size() > 2) {
        pm->Activate(pm);
        const std::string pattern = PermutedPattern(text);
        // Sets the position in the index that GetWord, GetEntry and Next below work from.
        pm->Lookup(pm, first.c_str());
        // Remembering the previous word ends the walk when Next no longer moves on; otherwise the
        // same word would be read forever.
        for (std::string previous;;) {
            u32 count = 0;
            const char* word = pm->GetWord(pm, &count);
            if (!word || word == previous ||
                ut_strnicmp(word, first.c_str(), static_cast<u32>(first.size())) != 0)
                break;  // past the words that begin with it, or at the end
            previous = word;
            for (u32 i = 0; i < count; ++i) {
                PermutedEntry_t entry{};
                if (pm->GetEntry(pm, static_cast<i32>(i), &entry) >= 0 &&
                    PatternIMatch(pattern.c_str(), entry.term))
                    termmap::AddTerm(m, entry.term, true);
            }
            pm->Next(pm);
        }
        pm->DeActivate(pm);
    }
    th->DeActivate(th);
}

// True when the database's subheadings accept the text as a name.
bool SubheadingAccepts(VirtualDatabase_t* db, const std::string& text) {
    ThesaurusObject_t* th = db->thesaurus;
    if (!th)
        return false;
    th->Activate(th);
    bool found = false;
    if (SubheadingObject_t* sh = th->subheadings) {
        SubheadResult_t out{};
        found = sh->LookupNormalized(sh, nullptr, text.c_str(), &out) == 1;
    }
    th->DeActivate(th);
    return found;
}

// The statement the engine runs: in thesaurus mode the search is kept to the
// search fields (the first alone when the statement names a subheading).
std::string SearchText(Mapper* m, const std::string& form, const std::string& typed) {
    // Outside thesaurus mode, or when anything is accepted, the engine form runs unrestricted.
    if (m->takeAnything || m->thesaurusMode == 0)
        return form;
    std::vector<std::string> fields = SplitCommas(m->searchFields);
    if (fields.empty())
        return form;
    // The empty list has already returned above; otherwise this resize would add a blank field
    // name instead of cutting the list to one.
    if (SubheadingAccepts(m->database, typed))
        fields.resize(1);
    // With the form "LUNG" in quotes and the fields "mh, ti", the text becomes
    // IN("LUNG","MH","TI").
    std::string text = "IN(" + form;
    for (const std::string& f : fields)
        text += ",\"" + UpperAscii(f) + "\"";
    return text + ")";
}

// The engine's percentage becomes the first 5 percent of the mapping.
int SearchProgress(const void* report, void* user) {
    const auto* r = static_cast<const CallBackSEReport_t*>(report);
    if (r->percent == 0 && r->count == 0)
        return 1;
    // Multiplying before dividing keeps the small steps: 40 percent gives 200 / 100 = 2, and 100
    // percent gives 5. Dividing first would give 0 for everything below 100.
    termmap::Report(static_cast<Mapper*>(user), r->percent * 5 / 100);
    return 1;
}

// Runs the search; answers the number of records found (0 on an error).
u32 RunSearch(Mapper* m, const std::string& text) {
    SearchEngineObject_t* se = m->database->searchEngine;
    // The engine belongs to the database, so its own callback is kept here and put back after the
    // count.
    mmHandle remembered = se->GetCallback(se);
    mmHandle progress = m->callback ? CallBackSECreate(SearchProgress, m) : nullptr;
    se->SetCallback(se, progress);
    se->SetSearch(se, text.c_str());
    se->CheckInProgress(se);
    HitCount_t counts{};
    int counted = se->CountHits(se, &counts, 1, 0);
    se->CheckOutProgress(se);
    se->SetCallback(se, remembered);
    // Done only after the old callback is back in place, so the engine is not left holding a freed
    // handle.
    if (progress) {
        auto* cb = static_cast<CallBackObject_t*>(mmLock(progress));
        cb->Destroy(cb);
        mmFree(progress);
    }
    // A failed count and an uncounted result both read as no hits, which makes Map skip the record
    // reading.
    if (!counted || counts.records == SE_NOT_COUNTED)
        return 0;
    return counts.records;
}

// Does one complete mapping run. Terms from an earlier parse are discarded, and the database stays
// activated until the new list is finished.
void Map(Mapper* m, const std::string& form, const std::string& typed) {
    VirtualDatabase_t* db = m->database;
    db->Activate(db);
    m->terms.clear();
    m->recordsRead = 0;
    m->stop = false;
    // Taken before any work is done, so that a warning left over from earlier is known to predate
    // this run.
    m->warningBefore = LastErrorCode() == ERR_WARNING;
    // Happens before the search and does not depend on its hits, so index terms can be offered
    // even when no record is found.
    if (m->addPermuted && m->thesaurusMode != 0)
        AddPermutedTerms(m, typed);
    std::string text = SearchText(m, form, typed);
    m->subheadingMode =
        static_cast<u32>(ConfigGetNumericValue(db->config, CFG_D08_SUBHEADING_GROUPS, 0));
    SearchEngineObject_t* se = db->searchEngine;
    se->Activate(se);
    u32 hits = RunSearch(m, text);
    if (!termmap::ErrorPending(m) && hits > 0) {
        // Relevance reading needs both the caller's request and natural-language mode off; every
        // other case is sampled.
        if (!m->relevance || m->naturalLanguage != 0)
            termmap::ReadBySampling(m, hits);
        else
            termmap::ReadByRelevance(m, hits);
    }
    // Runs without hits too, since permuted terms may already be in the list.
    termmap::SortAndCut(m);
    termmap::Report(m, 100);
    se->DeActivate(se);
    db->DeActivate(db);
}

// Whether the servers that run the database's searches read natural-language
// text marked by a leading "@". Only remote servers do: the local statement
// grammar has no such form and would read the "@" as part of the first word,
// so a local database (or a group with a local member) gets the statement
// as typed.
bool ServersReadNaturalLanguage(VirtualDatabase_t* db) {
    if (!db)
        return false;
    if (db->type == VDB_TYPE_REMOTE)
        return true;
    if (db->type != VDB_TYPE_GROUP)
        return false;
    const u32 n = db->CountMembers(db);
    // A single member that does not qualify decides for the whole group. Members may be groups
    // themselves, hence the recursion; a group without members answers false.
    for (u32 i = 0; i < n; ++i) {
        if (!ServersReadNaturalLanguage(db->GetMember(db, i)))
            return false;
    }
    return n > 0;
}

// Accepted without "take anything": a phrase, or text typed in quotation
// marks (a single word's engine form is quoted too, so the quote is looked
// for in the statement as typed).
bool IsPhrase(const std::string& form, const std::string& typed) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (form.rfind("WNEAR", 0) == 0 || form.rfind("PHRASE", 0) == 0)
        return true;
    size_t at = typed.find_first_not_of(" \t");
    return at != std::string::npos && typed[at] == '"';
}

// Answers 1 once a mapping has run, even if it produced no terms or the search failed. It answers
// 0 when the seam or statement is missing, the parser rejects the text, or the text is not an
// accepted phrase.
int MapParseOp(MapperObject_t* mo, const char* statement, UIParserError_t* error) {
    Mapper* m = State(mo);
    // Stands in for a null error argument, so the code below can write the error without testing
    // for it.
    UIParserError_t ignored{};
    if (!error)
        error = &ignored;
    *error = {};
    if (!g_parserSeam || !statement)
        return 0;
    FindParserDatabase seam{};
    g_parserSeam(m->database, &seam);
    UIParserObject_t* parser = UIFindParserCreate(&seam, 0, 0);
    FindParserActivate(parser);
    std::string typed = statement;
    const bool marked = m->naturalLanguage != 0 && ServersReadNaturalLanguage(m->database);
    // Only the parser sees the "@". The typed text stays unmarked for the quotation mark test, the
    // subheading lookup and the permuted index.
    std::string text = marked ? "@" + typed : typed;
    int answer = 0;
    if (FindParserParse(parser, text.c_str(), error)) {
        std::string form;
        u32 n = FindParserCountSearchElements(parser);
        // Each element overwrites the form, so the last one that can be read is the one searched.
        // The text is copied out before its handle is freed.
        for (u32 i = 0; i < n; ++i) {
            UIParserResult_t r{};
            if (FindParserSkiptoElement(parser, i, &r))
                form = r.engineForm ? static_cast<const char*>(mmLock(r.engineForm)) : "";
            mmFree(r.statement);
            mmFree(r.engineForm);
        }
        if (!m->takeAnything && !IsPhrase(form, typed)) {
            *error = {0, 0, MAP_ERR_NOT_A_PHRASE};
        } else {
            CallBackObject_t* cb =
                m->callback ? static_cast<CallBackObject_t*>(mmLock(m->callback)) : nullptr;
            // No percentage equals -1, so the first report of a run gets through even when it is
            // 0.
            m->lastPercent = -1;
            if (cb) {
                cb->Activate(cb);
                cb->CheckIn(cb, nullptr);
            }
            Map(m, form, typed);
            if (cb) {
                cb->CheckOut(cb, 0);
                cb->DeActivate(cb);
            }
            answer = 1;
        }
    }
    FindParserDeActivate(parser);
    FindParserDestroy(parser);
    mmFree(parser);
    return answer;
}

u32 MapCountOp(MapperObject_t* mo) {
    return static_cast<u32>(State(mo)->terms.size());
}

// Fills the result with two new handles that the caller must free. The engine form lets the chosen
// term be run as a search of its own.
UIParserResult_t* MapGetTermOp(MapperObject_t* mo, u32 i, UIParserResult_t* out) {
    Mapper* m = State(mo);
    *out = {};
    // With no terms the caller still gets a result, the placeholder text in both handles, although
    // MapCountOp answers 0. Returning here also keeps size() - 1 below from wrapping.
    if (m->terms.empty()) {
        out->statement = CopyText(MAP_NO_TERM_TEXT);
        out->engineForm = CopyText(MAP_NO_TERM_TEXT);
        return out;
    }
    // An index past the end gives the last term: with 3 terms, i = 9 reads terms[2].
    const std::string& term = m->terms[std::min<size_t>(i, m->terms.size() - 1)].text;
    VirtualDatabase_t* db = m->database;
    db->Activate(db);
    i32 thesaurus = ConfigGetNumericValue(db->config, CFG_BANG01_THESAURUS, 0);
    db->DeActivate(db);
    std::string form;
    if (thesaurus != 0) {
        form = "THESAURUSTERM \"" + term + "\"";
    } else {
        std::string fields;
        // Blanks are removed and commas kept: the term "lung cancer" with the fields "ti, ab"
        // gives "lung cancer" IN TI,AB.
        for (char c : UpperAscii(m->termFields)) {
            if (c != ' ')
                fields += c;
        }
        form = "\"" + term + "\" IN " + fields;
    }
    out->statement = CopyText(term);
    out->engineForm = CopyText(form);
    return out;
}

// The initializers are positional, so they must follow the member order of MapperObject_t.
constexpr MapperObject_t kMapperTemplate = {
    MapActivate,  MapDeActivate, MapDestroy, MapParseOp, MapCountOp,
    MapGetTermOp, nullptr,       nullptr,    0,
};

}  // namespace

// ---- shared with termmap_read.cpp ---------------------------------------------

namespace termmap {

void Report(Mapper* m, u32 percent) {
    // Repeated percentages are swallowed, so the callback is called only when the figure changes.
    if (!m->callback || static_cast<i32>(percent) == m->lastPercent)
        return;
    m->lastPercent = static_cast<i32>(percent);
    auto* cb = static_cast<CallBackObject_t*>(mmLock(m->callback));
    CallBackReport_t report = {percent, 0};
    cb->Report(cb, 0, &report);
}

bool Excluded(const Mapper* m, const std::string& text) {
    // The binary search relies on the list being in upper case and sorted, as uiMapPtrCreate
    // leaves it.
    return std::binary_search(m->excluded.begin(), m->excluded.end(), UpperAscii(text));
}

}  // namespace termmap

// ---- creation ------------------------------------------------------------------

MapperObject_t* uiMapPtrCreate(MapperObject_t* mo, VirtualDatabase_t* database,
                               const char* searchFields, const char* termFields, u32 budget,
                               u32 minimumShare, u32 earlyStop, mmHandle callback) {
    *mo = kMapperTemplate;
    mo->privateHandle = mmAlloc(sizeof(MapperPrivate), MM_SINGLE | MM_ZEROFILL, MAPPER_CATEGORY, 0);
    auto* m = new Mapper;
    static_cast<MapperPrivate*>(mmLock(mo->privateHandle))->state = m;
    // The database and the callback are kept, not copied, and every parse uses them again, so both
    // must outlive the mapper.
    m->database = database;
    m->callback = callback;
    m->budget = budget;
    // A share above 99 counts as no minimum: 99 stays 99, while 100 becomes 0.
    m->minimumShare = minimumShare > 99 ? 0 : minimumShare;
    m->earlyStop = earlyStop;
    database->Activate(database);
    ConfigObject_t* config = database->config;
    m->thesaurusMode = ConfigGetNumericValue(config, CFG_BANG01_THESAURUS, 0);
    m->naturalLanguage = ConfigGetNumericValue(config, CFG_D72_NATURAL_LANGUAGE, 0);
    // Null selects the configured fields. An empty string is taken as given and leaves the search
    // without a field restriction.
    m->searchFields = searchFields ? searchFields : Item(config, CFG_L27_MAP_FROM_FIELDS);
    m->termFields = termFields ? termFields : Item(config, CFG_L26_MAP_TO_FIELDS);
    for (const std::string& name : SplitCommas(Item(config, CFG_L35_MAP_EXCLUDED)))
        m->excluded.push_back(UpperAscii(name));
    // Sorted after the change to upper case, because that change can alter the order Excluded
    // depends on.
    std::sort(m->excluded.begin(), m->excluded.end());
    database->DeActivate(database);
    return mo;
}

// The handle holds the mapper object itself. Its Destroy frees only the private state, so the
// caller must free this handle afterwards.
mmHandle uiMapCreate(VirtualDatabase_t* database, const char* searchFields, const char* termFields,
                     u32 budget, u32 minimumShare, u32 earlyStop, mmHandle callback) {
    mmHandle h = mmAlloc(sizeof(MapperObject_t), MM_SINGLE | MM_ZEROFILL, MAPPER_CATEGORY, 0);
    uiMapPtrCreate(static_cast<MapperObject_t*>(mmLock(h)), database, searchFields, termFields,
                   budget, minimumShare, earlyStop, callback);
    return h;
}

void NLMapTakeAnything(MapperObject_t* mo) {
    // Lifts the phrase test in MapParseOp and also the field restriction in SearchText.
    State(mo)->takeAnything = true;
}
void NLMapDoRelevanceRanking(MapperObject_t* mo) {
    // Has no effect while the database is in natural-language mode, where Map samples regardless.
    State(mo)->relevance = true;
}
void NLMapAddInPermutedTerms(MapperObject_t* mo, u32 value) {
    // Takes effect only in thesaurus mode, and only for parses that follow.
    State(mo)->addPermuted = value != 0;
}
void NLMapDedupeList(MapperObject_t* mo) {
    State(mo)->dedupe = true;
}
void NLMapSetMaxTime(MapperObject_t* mo, u32 seconds) {
    // Stored in hundredths of a second: 30 seconds become 3000.
    State(mo)->timeLimit = static_cast<i32>(seconds * 100);
}

u32 MapTermShare(MapperObject_t* mo, u32 i) {
    Mapper* m = State(mo);
    // An index past the end gives 0 here, unlike MapGetTermOp, which falls back to the last term.
    return i < m->terms.size() ? m->terms[i].count : 0;
}

u32 MapRecordsRead(MapperObject_t* mo) {
    return State(mo)->recordsRead;
}

void MapSetParserSeam(MapParserSeamFn fill) {
    // The seam is shared by all mappers in the process and read at each parse, so a change also
    // reaches mappers that already exist.
    g_parserSeam = fill;
}

MapParserSeamFn MapGetParserSeam() {
    return g_parserSeam;
}

void MapResetForTests() {
    g_parserSeam = nullptr;
}

KV_REGISTER_TEST_RESET(TEST_RESET_SEARCH, MapResetForTests);
