// The local search engine: creation, activation and the fifteen
// operations of the search engine record.
#include "core/search/localse.h"

#include <cstring>
#include <string>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/localreaccess.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/thesaurus.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/testreset.h"
#include "core/search/localse_internal.h"
#include "core/search/searchcache.h"

i32 LocalSEGetRelativeImpl(SearchEngineObject_t* se, const char* code, u32 record, int* exact);
int LocalSEPositionREImpl(SearchEngineObject_t* se, const char* code, u32 n);

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kTextCategory = 9;

SearchEngineObject_t* gActive = nullptr;

mmHandle CopyText(const char* text) {
    const u32 n = static_cast<u32>(std::strlen(text)) + 1;
    mmHandle h = mmAlloc(n, MM_SINGLE, kTextCategory, 0);
    std::memcpy(h, text, n);
    return h;
}

std::string Item(ConfigObject_t* config, const char* tag) {
    const char* v = ConfigGetStringValue(config, tag, nullptr);
    return v ? v : "";
}

// The comma list of every field (the field table's "*F" look-up).
std::string AllFields(FieldTableObject_t* fields) {
    std::string names;
    const u32 n = fields->Lookup(fields, "*F", 1);
    for (u32 i = 0; i < n; ++i) {
        if (const FieldInfo_t* f = fields->Skipto(fields, i))
            names += std::string(names.empty() ? "" : ",") + f->shortName;
    }
    return names;
}

// With "L23" set and "L24" naming fewer than all fields, searches are
// limited to the fields of "L24".
void DefaultFieldLimit(LocalSEState_t* s) {
    SNodeLimitInfoDestroy(&s->fieldLimit);
    s->fieldLimitInUse = 0;
    ConfigActivate(s->config);
    const i32 l23 = ConfigGetNumericValue(s->config, CFG_L23_KIND, 0);
    const std::string l24 = Item(s->config, CFG_L24_DEFAULT_FIELDS);
    ConfigDeActivate(s->config);
    if (l23 == 0 || l24.empty() || !s->fields)
        return;
    s->fields->Activate(s->fields);
    const std::string all = AllFields(s->fields);
    std::string named;
    const u32 n = s->fields->Lookup(s->fields, l24.c_str(), 1);
    for (u32 i = 0; i < n; ++i) {
        if (const FieldInfo_t* f = s->fields->Skipto(s->fields, i))
            named += std::string(named.empty() ? "" : ",") + f->shortName;
    }
    s->fields->DeActivate(s->fields);
    if (named == all)
        return;
    const char* entries[] = {l24.c_str()};
    SNodeLimitInfoCreate(s, &s->fieldLimit, s->fields, nullptr, entries, 1);
    s->fieldLimitInUse = s->fieldLimit.rangeCount ? 1 : 0;
}

// Another engine stops being the active one: its search ends.
void Deactivated(SearchEngineObject_t* other) {
    LocalSEState_t* o = SEStateOf(other);
    o->activeFlag = 0;
    LocalSEEndSearch(o);
    o->cacheAhead = 0;
    SNodeLimitInfoDestroy(&o->fieldLimit);
    o->fieldLimitInUse = 0;
}

int SEActivate(SearchEngineObject_t* se) {
    if (CoreFirstActivation(&se->activations)) {
        if (gActive && gActive != se && gActive->activations == 0 && SEStateOf(gActive)->activeFlag)
            Deactivated(gActive);
        gActive = se;
        se->privateData = SEStateOf(se);
        LocalSEState_t* s = SEStateOf(se);
        s->activeFlag = 1;
        DefaultFieldLimit(s);
    }
    return static_cast<int>(se->activations);
}

int SEDeActivate(SearchEngineObject_t* se) {
    if (se->activations > 0)
        --se->activations;
    return static_cast<int>(se->activations);
}

void SEDestroy(SearchEngineObject_t* se) {
    if (!se->privateHandle)
        return;
    LocalSEState_t* s = SEStateOf(se);
    LocalSEEndSearch(s);
    if (gActive == se)
        gActive = nullptr;
    LocalSEStateClearCheckpoints(s);
    mmFree(s->statement);
    // The thesaurus dictionary reads through the engine's own: it goes first.
    mmHandle thesaurusDictionary = s->thesaurusDictionary;
    CoreHandleDestroy<DCObject_t>(thesaurusDictionary);
    s->thesaurusDictionary = nullptr;
    CoreHandleDestroy<DCObject_t>(s->ownDictionary);
    CoreHandleDestroy<RecordExtractorObject_t>(s->recordCopy);
    LocalSEStateRelease(s);
    mmFree(se->privateHandle);
    se->privateHandle = nullptr;
    se->privateData = nullptr;
}

void SESetPhraseLimit(SearchEngineObject_t* se, i32 value) {
    SEStateOf(se)->phraseLimit = value;
}

i32 SEGetPhraseLimit(SearchEngineObject_t* se) {
    return SEStateOf(se)->phraseLimit;
}

void SESetCallback(SearchEngineObject_t* se, mmHandle callback) {
    LocalSEState_t* s = SEStateOf(se);
    s->callbackHandle = callback;
    if (callback) {
        std::memcpy(&s->callbackCopy, callback, sizeof s->callbackCopy);
        s->callback = &s->callbackCopy;
    } else {
        std::memset(&s->callbackCopy, 0, sizeof s->callbackCopy);
        s->callback = nullptr;
    }
}

mmHandle SEGetCallback(SearchEngineObject_t* se) {
    return SEStateOf(se)->callbackHandle;
}

void SESetSearch(SearchEngineObject_t* se, const char* statement) {
    LocalSEState_t* s = SEStateOf(se);
    std::string text = statement ? statement : "";
    if (mmHandle transformed = ClientTransformString(s->config, text.c_str())) {
        text = static_cast<const char*>(mmLock(transformed));
        mmFree(transformed);
    }
    if (text.find("PHRASE(\"") != std::string::npos) {
        if (mmHandle rewritten = LocalSERewriteTerms(text.c_str())) {
            text = static_cast<const char*>(mmLock(rewritten));
            mmFree(rewritten);
        }
    }
    if (s->statement &&
        std::strcmp(static_cast<const char*>(mmLock(s->statement)), text.c_str()) == 0)
        return;
    mmFree(s->statement);
    s->statement = nullptr;
    LocalSEEndSearch(s);
    LocalSEStateClearCheckpoints(s);
    s->statement = CopyText(text.c_str());
    s->counts = {SE_NOT_COUNTED, SE_NOT_COUNTED, 0, 0, 0};
    s->relativeCursor = 0;
    s->windowStart = 0;
    s->windowEnd = 0xFFFFFFFF;
    s->hasWindow = 0;
}

void SEGetSearch(SearchEngineObject_t* se, char* buffer, u32 size) {
    if (!buffer || size == 0)
        return;  // no room even for the terminator: nothing is copied
    LocalSEState_t* s = SEStateOf(se);
    const char* text = s->statement ? static_cast<const char*>(mmLock(s->statement)) : "";
    const size_t n = std::strlen(text);
    const size_t copy = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, text, copy);
    buffer[copy] = '\0';
}

// False when the callback asks to stop (the run is then cancelled).
bool Report(LocalSEState_t* s, u32 percent, u32 count) {
    if (!s->callback || s->taskId == 0xFFFFFFFF)
        return true;
    s->callback->Activate(s->callback);
    const bool goOn = LocalSEStateReport(s, percent, count);
    s->callback->DeActivate(s->callback);
    return goOn;
}

// A count that failed or was cancelled: nothing of it stands, the counts
// stay unset (the next count runs again) and the caller gets zeros.
int NotCounted(LocalSEState_t* s, HitCount_t* out) {
    if (s->cancelled && LastErrorCode() == ERR_NONE)
        SetError(ERR_WARNING);  // the cancel stays the caller's to see
    LocalSEEndSearch(s);
    s->counts.records = s->counts.occurrences = SE_NOT_COUNTED;
    if (out)
        *out = HitCount_t{};
    return 0;
}

int SECountHits(SearchEngineObject_t* se, HitCount_t* out, int flag, int value) {
    if (flag == 0)
        return 0;
    LocalSEState_t* s = SEStateOf(se);
    s->countValue = static_cast<u32>(value);
    if (s->counts.records != SE_NOT_COUNTED) {
        if (out)
            *out = s->counts;
        return 1;
    }
    s->percent = 0;
    s->cancelled = 0;
    // A cancel, in any report, ends the count with core error 1 pending for
    // the caller; results stored before it stay in the search cache (they
    // are complete), the cancelled run's own partial result is never stored.
    if (!Report(s, 0, 0))
        return NotCounted(s, out);
    LocalSEEndSearch(s);
    if (!LocalSEExecute(s, true, 0) || s->cancelled)
        return NotCounted(s, out);
    SNode_t* root = static_cast<SNode_t*>(s->root);
    u32 estimate[2] = {0, 0};
    root->Estimate(root, estimate);
    s->counts.records = estimate[0];
    s->counts.occurrences = estimate[1];
    // An answer of no records is exact: the exact answer lies within a
    // broadened one. Whether an operand broadened on the way (a stored
    // result read in its place may have lowered an operator at its first
    // record where the fresh run, an AND's other operand finding nothing,
    // never came to a record it would broaden) must not mark it.
    s->counts.broadened =
        s->counts.records != 0 && (s->degraded || s->cachedProximity == SC_PROXIMITY_BROADENED) ? 1
                                                                                                : 0;
    s->counts.recordCopies = s->recordCopyValue ? 1 : 0;
    if (out)
        *out = s->counts;
    if (!Report(s, 100, s->counts.records))
        return NotCounted(s, out);
    return LastErrorCode() > ERR_WARNING ? 0 : 1;
}

int SEPositionRE(SearchEngineObject_t* se, const char* code, u32 n) {
    return LocalSEPositionREImpl(se, code, n);
}

i32 SEGetRelative(SearchEngineObject_t* se, const char* code, u32 record, int* exact) {
    return LocalSEGetRelativeImpl(se, code, record, exact);
}

void SESetCacheAhead(SearchEngineObject_t* se, u32 records) {
    SEStateOf(se)->cacheAhead = records;
}

void SECheckIn(SearchEngineObject_t* se) {
    LocalSEState_t* s = SEStateOf(se);
    if (s->taskId != 0xFFFFFFFF || !s->callback)
        return;
    s->callback->Activate(s->callback);
    s->taskId = s->callback->CheckIn(s->callback, nullptr);
    s->callback->DeActivate(s->callback);
    s->percent = 0;
}

void SECheckOut(SearchEngineObject_t* se) {
    LocalSEState_t* s = SEStateOf(se);
    if (s->taskId == 0xFFFFFFFF)
        return;
    if (s->callback) {
        s->callback->Activate(s->callback);
        s->callback->CheckOut(s->callback, s->taskId);
        s->callback->DeActivate(s->callback);
    }
    s->taskId = 0xFFFFFFFF;
}

constexpr SearchEngineObject_t kTemplate = {
    SEActivate,      SEDeActivate, SEDestroy,   SESetPhraseLimit, SEGetPhraseLimit, SESetCallback,
    SEGetCallback,   SESetSearch,  SEGetSearch, SECountHits,      SEPositionRE,     SEGetRelative,
    SESetCacheAhead, SECheckIn,    SECheckOut,  nullptr,          nullptr,          0,
};

// The capabilities a local engine stores in its database's configuration.
void StoreCapabilities(ConfigObject_t* config) {
    for (const char* tag :
         {CFG_BANG14_ENGINE_EXTRACTOR, CFG_BANG15_ENGINE, CFG_BANG20_ENGINE, CFG_BANG21_ENGINE,
          CFG_BANG22_ENGINE, CFG_BANG23_ENGINE, CFG_D31_BITMAP_SEARCH, CFG_D64_ENGINE,
          CFG_D71_ENGINE, CFG_D71_ENGINE ".V"})
        ConfigStoreNumericValue(config, tag, 1);
    ConfigStoreNumericValue(config, CFG_D32_BUFFER_SEARCH, 0);
}

}  // namespace

LocalSEState_t* LocalSEStateOf(SearchEngineObject_t* se) {
    return SEStateOf(se);
}

mmHandle LocalSECreate(ConfigObject_t* config, FieldTableObject_t* fields,
                       RecordExtractorObject_t* extractor, ThesaurusObject_t* thesaurus,
                       StndBtreeObject_t* stopwords, mmHandle invertAccess) {
    if (LastErrorCode() > ERR_WARNING)
        return nullptr;
    mmHandle dictionary = LocalDCCreate(fields, config, invertAccess, nullptr, 0);
    if (!dictionary)
        return nullptr;
    // Thesaurus terms are exploded through the thesaurus and read from the
    // engine's own dictionary (null without a thesaurus).
    mmHandle thesaurusDictionary =
        LocalTHDictionaryCreate(static_cast<DCObject_t*>(dictionary), thesaurus);
    SearchEngineObject_t* se = nullptr;
    mmHandle handle = CoreHandleCreate(&se, kTemplate, kCategory);
    se->privateHandle = mmAlloc(sizeof(LocalSEState_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    LocalSEState_t* s = SEStateOf(se);
    LocalSEStateInit(s, config, fields, static_cast<DCObject_t*>(dictionary),
                     static_cast<DCObject_t*>(thesaurusDictionary), stopwords, extractor,
                     invertAccess);
    s->ownDictionary = dictionary;
    s->phraseLimit = -1;
    s->hitCursor = -1;
    s->rootCacheId = 0xFFFFFFFF;
    s->counts = {SE_NOT_COUNTED, SE_NOT_COUNTED, 0, 0, 0};
    ConfigActivate(config);
    StoreCapabilities(config);
    s->recordCopyValue =
        static_cast<u32>(ConfigGetNumericValue(config, CFG_48_OWN_EXTRACTOR_COPY, 0));
    s->continueRelative = ConfigGetNumericValue(config, CFG_55_REVERSED_NUMBERING, 0) != 0;
    s->preI4 = DBIsPreI4Format(config) ? 1 : 0;
    ConfigDeActivate(config);
    if (s->recordCopyValue && extractor)
        s->recordCopy = LocalREAccessCopyCreate(extractor);
    s->keepTermIds = s->recordCopyValue ? 1 : 0;
    return handle;
}

void LocalSEResetForTests() {
    gActive = nullptr;
}
KV_REGISTER_TEST_RESET(TEST_RESET_SEARCH, LocalSEResetForTests);
