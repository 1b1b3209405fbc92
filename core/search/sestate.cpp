// The local search engine's state: filled from a database's components and
// settings.
#include "core/search/sestate.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/worddef.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/util.h"
#include "core/search/nodecache.h"
#include "core/search/searchcache.h"

namespace {

// Fills a search's context from the database's configuration, then keeps what changes while the
// search runs: locked cache ids, a sparse index from hits to records, and progress with its cancel
// flag. LocalSEStateInit clears the whole record, so it must come before the other calls.
// LocalSEStateCheckpoint appends to the index in order, and LocalSEStateCheckpointBefore reads it
// back. LocalSEStateRelease frees the blocks allocated here and leaves the database's components
// to the caller.
constexpr u32 kCategory = 4;
constexpr u32 kLookupPercentCap = 75;
constexpr u32 kStoredElementBytes = 24;
constexpr u32 kCheckpointEvery = SESTATE_CHECKPOINT_EVERY;

// Returns a copy, so the text outlives ConfigDeActivate; a missing item and an empty one both come
// back empty.
std::string Item(ConfigObject_t* config, const char* tag) {
    const char* v = ConfigGetStringValue(config, tag, nullptr);
    return v ? v : "";
}

mmHandle CopyText(const std::string& s) {
    mmHandle h = mmAlloc(static_cast<u32>(s.size() + 1), MM_SINGLE, kCategory, 0);
    std::memcpy(h, s.c_str(), s.size() + 1);
    return h;
}

// "D20": the thesaurus fields, separated by commas or blanks.
void ThesaurusLimit(LocalSEState_t* s, const std::string& d20) {
    std::vector<std::string> names;
    for (const char* at = d20.c_str(); *at;) {
        char name[64];
        const u32 used = GetFromDelimittedList(name, at, sizeof name - 1);
        // A used length of 0 would leave the cursor in place and loop forever, so it ends the
        // list; an empty name ends it too, and whatever follows is not read.
        if (used == 0 || !name[0])
            break;
        names.push_back(name);
        at += used;
    }
    // The pointers are gathered only once names is complete, because a growing vector moves its
    // strings and would leave earlier c_str() pointers dangling.
    std::vector<const char*> entries;
    for (const std::string& n : names)
        entries.push_back(n.c_str());
    SNodeLimitInfoCreate(s, &s->thesaurusLimit, s->fields, nullptr, entries.data(),
                         static_cast<u32>(entries.size()));
}

}  // namespace

void LocalSEStateInit(LocalSEState_t* s, ConfigObject_t* config, FieldTableObject_t* fields,
                      DCObject_t* dictionary, DCObject_t* thesaurusDictionary,
                      StndBtreeObject_t* stopwords, RecordExtractorObject_t* extractor,
                      mmHandle invertAccess) {
    // Null handles and zero counts are what LocalSEStateLocked and LocalSEStateCheckpoint read as
    // "nothing allocated yet".
    std::memset(s, 0, sizeof *s);
    s->config = config;
    s->fields = fields;
    s->dictionary = dictionary;
    s->thesaurusDictionary = thesaurusDictionary;
    s->stopwords = stopwords;
    s->extractor = extractor;
    s->invertAccess = invertAccess;
    // This value means no task: LocalSEStateReport stays silent and answers true until a task id
    // is set.
    s->taskId = 0xFFFFFFFF;
    s->windowEnd = 0xFFFFFFFF;
    ConfigActivate(config);
    ConfigGetItemText(config, CFG_L01_CODE, s->code, sizeof s->code);
    ConfigGetItemText(config, CFG_L07_FAMILY, s->memberCode, sizeof s->memberCode);
    s->firstRecord = static_cast<u32>(ConfigGetNumericValue(config, CFG_D54_FIRST_RECORD, 0));
    s->lastRecord = static_cast<u32>(ConfigGetNumericValue(config, CFG_D53_LAST_RECORD, 0));
    const std::string d62 = Item(config, CFG_D62_EXPANSION_FIELDS),
                      d67 = Item(config, CFG_D67_EXPANSION_FIELDS2),
                      d70 = Item(config, CFG_D70_ALIAS_FIELDS);
    if (!d62.empty() && !d67.empty() && !d70.empty()) {
        s->aliases[0] = CopyText(d62);
        s->aliases[1] = CopyText(d67);
        s->aliases[2] = CopyText(d70);
    }
    s->dataTypeSelector = DBIsPreI4Format(config) ? 1 : 0;
    // Results of one code on two volumes never mix: the location names the
    // inverted file the results come from.
    const std::string location =
        Item(config, CFG_54_VOLUME) + "|" + Item(config, CFG_19_INVERTED_FILE);
    const std::string d20 = Item(config, CFG_D20_THESAURUS_FIELDS);
    ConfigDeActivate(config);
    if (thesaurusDictionary && !d20.empty())
        ThesaurusLimit(s, d20);
    const u32 limit = SearchCacheGetLimit();
    // With a limit set, maxStored is that limit in 24-byte elements, so 2400 bytes allow 100; a
    // limit of 0 takes the memory manager's figure instead of allowing none.
    s->maxStored = (limit ? limit : mmNBytes(0x70F)) / kStoredElementBytes;
    s->databaseId = SearchEngineDatabaseId(s->code, location.c_str());
    s->registration = NodeCacheRegister();
}

// The list grows by one id per call and is not searched for duplicates, so an id locked twice is
// listed twice.
void LocalSEStateLocked(LocalSEState_t* s, u32 id) {
    const u32 bytes = (s->lockedCount + 1) * static_cast<u32>(sizeof(u32));
    s->lockedIds =
        s->lockedIds ? mmSetSize(s->lockedIds, bytes) : mmAlloc(bytes, MM_SINGLE, kCategory, 0);
    static_cast<u32*>(mmLock(s->lockedIds))[s->lockedCount++] = id;
}

void LocalSEStateCheckpoint(LocalSEState_t* s, u32 hit, u32 record) {
    if (hit % kCheckpointEvery != 0 || hit == 0)
        return;
    const u32 n = hit / kCheckpointEvery;  // checkpoint n holds hit n * 256
    // With one checkpoint held, hit 512 gives n = 2 and is stored at index 1, while a repeated hit
    // 256 gives n = 1 and is ignored.
    if (n != s->checkpointCount + 1)
        return;  // kept in order only (a count runs from its first hit)
    const u32 bytes = n * static_cast<u32>(sizeof(SEStateCheckpoint_t));
    mmHandle grown = s->checkpoints ? mmSetSize(s->checkpoints, bytes)
                                    : mmTAlloc(bytes, MM_SINGLE, kCategory, 0);
    // The old list and count stay valid when growing fails. Later hits then fail the order test
    // until this one comes again, so the list never has a gap.
    if (!grown)
        return;
    s->checkpoints = grown;
    static_cast<SEStateCheckpoint_t*>(mmLock(s->checkpoints))[n - 1] = {hit, record};
    s->checkpointCount = n;
}

SEStateCheckpoint_t LocalSEStateCheckpointBefore(const LocalSEState_t* s, u32 hit) {
    const u32 n = hit / kCheckpointEvery;
    if (n == 0 || s->checkpointCount == 0)
        return {0, 0};
    // Hit 700 gives n = 2: with five checkpoints held, index 1 (hit 512) is answered; with only
    // one, index 0 (hit 256).
    const u32 at = (n < s->checkpointCount ? n : s->checkpointCount) - 1;
    return static_cast<const SEStateCheckpoint_t*>(mmLock(s->checkpoints))[at];
}

// Resetting the count to 0 is what lets the next count store hit 256 again as checkpoint 1.
void LocalSEStateClearCheckpoints(LocalSEState_t* s) {
    mmFree(s->checkpoints);
    s->checkpoints = nullptr;
    s->checkpointCount = 0;
}

bool LocalSEStateRecordRange(LocalSEState_t* s) {
    if (s->firstRecord <= s->lastRecord && s->lastRecord < SNODE_END)
        return true;
    SetError(SE_ERR_RECORD_RANGE);
    return false;
}

void LocalSEStateRelease(LocalSEState_t* s) {
    LocalSEStateClearCheckpoints(s);
    SNodeLimitInfoDestroy(&s->thesaurusLimit);
    SNodeLimitInfoDestroy(&s->fieldLimit);
    for (mmHandle& a : s->aliases) {
        mmFree(a);
        a = nullptr;
    }
    // Only the list of ids goes; the search-cache entries themselves are not unlocked here.
    mmFree(s->lockedIds);
    s->lockedIds = nullptr;
    s->lockedCount = 0;
}

bool LocalSEStateReport(LocalSEState_t* s, u32 percent, u32 count) {
    if (!s->callback || s->taskId == 0xFFFFFFFF)
        return true;
    const CallBackReport_t report{percent, count};
    if (s->callback->Report(s->callback, s->taskId, &report) != 0)
        return true;
    // The object layer's callback sets the cancel itself; a plain one
    // leaves it to the engine.
    s->cancelled = 1;
    // An error already pending is kept, so the cancel does not hide an earlier cause.
    if (LastErrorCode() == ERR_NONE)
        SetError(ERR_WARNING);
    return false;
}

bool LocalSEStateLookupProgress(LocalSEState_t* s) {
    if (!s->callback || s->taskId == 0xFFFFFFFF)
        return true;
    // At the cap the percentage stands still, but the report below is still made, so the callback
    // can stop a long look-up.
    if (s->percent < kLookupPercentCap)
        ++s->percent;
    return LocalSEStateReport(s, s->percent, 0);
}
