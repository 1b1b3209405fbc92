// The local record extractor: reading and cooking instances, the shared
// record cache, provider values, hotlinks and term occurrences.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/worddef.h"
#include "core/dfapi/dfapi.h"
#include "core/localdb/hotlink.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre_internal.h"
#include "core/runtime/cache.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/ctenv.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"
#include "core/search/localse.h"

namespace localre {

namespace {

// ---- the shared record cache ------------------------------------------------------------

// Key: the first kCompared bytes identify a text.
struct CacheKey {
    // The six fields from here to mode are 4 bytes each and make up the 24 compared bytes. A field
    // added to tell texts apart must go before storedLength, and kCompared must grow with it.
    u32 record;
    u32 field;
    u32 markup;
    i32 hitSet;
    u32 fileId;  // two databases never share a text
    u32 mode;
    // Not compared, so KeyOf can leave it and wideTable at zero for a lookup; CacheGetPtr writes
    // the stored values into the key. Five characters are stored as 6, the ending NUL included.
    u32 storedLength;  // length + 1
    u32 wideTable;
    u32 reserved;
};
constexpr u32 kCompared = 24;

// Made by the first CacheJoin and destroyed by the CacheLeave that brings gCacheUsers to 0.
mmHandle gCache = nullptr;
u32 gCacheUsers = 0;
// Folded paths; an entry's index plus 1 is its identity. Entries must not be removed or reordered
// while the cache lives, or keys would point to another file's texts.
std::vector<std::string>* gFileIds = nullptr;

Cache_t* SharedCache() {
    return static_cast<Cache_t*>(gCache);
}

// The hit-set tag of the current field, or false when its text must not be
// cached (lit hits without a tag to tell them apart).
bool HitSetTag(LocalREPrivate_t* p, i32* tag) {
    *tag = RE_NO_HIT_SET;
    // Without hit markup, or without hits, the cooked text does not depend on the search, so it is
    // shared under the neutral tag.
    if (!(p->base.markupLevel & COOK_HITS) || p->hitCount == 0)
        return true;
    // What counts is a hit in the current field. A record with hits in field 3 alone still caches
    // its field 5 under the neutral tag, because Cook lights nothing there.
    for (u32 i = 0; i < p->hitCount; ++i) {
        REHit_t h{};
        ArrayGet(&p->hits, i, &h);
        if (h.field == static_cast<u32>(p->currentField)) {
            *tag = p->record.hitSetTag;
            return *tag != RE_NO_HIT_SET;
        }
    }
    return true;
}

// Reads the extractor's current record, field and markup level, so a key must be built before the
// selection moves on.
CacheKey KeyOf(LocalREPrivate_t* p, i32 tag, u32 mode) {
    CacheKey k{};
    k.record = p->record.recordNumber;
    k.field = static_cast<u32>(p->currentField);
    k.markup = p->base.markupLevel;
    k.hitSet = tag;
    k.fileId = p->fileId;
    k.mode = mode;
    return k;
}

bool CacheReady(LocalREPrivate_t* p) {
    return gCache && p->cacheClient > 0 && p->cacheActive;
}

// The lookup takes two steps: a call without a buffer fills storedLength in the local copy of the
// key, then a second call copies the text into a block of that size. The caller owns the new
// block; fresh stays false so that CachePut does not store the text again.
bool CacheFind(LocalREPrivate_t* p, CacheKey key, InstanceText* out) {
    if (!CacheReady(p))
        return false;
    Cache_t* cache = SharedCache();
    if (!CacheGetPtr(cache, static_cast<u32>(p->cacheClient), &key, nullptr, 0))
        return false;
    // Guards the subtraction below: a stored length of 0 would wrap to a huge text length.
    if (key.storedLength == 0)
        return false;
    mmHandle h = mmAlloc(key.storedLength, MM_SINGLE, kTextCategory, 0);
    if (!CacheGetPtr(cache, static_cast<u32>(p->cacheClient), &key, mmLock(h), key.storedLength)) {
        mmFree(h);
        return false;
    }
    static_cast<char*>(mmLock(h))[key.storedLength - 1] = '\0';
    out->handle = h;
    out->length = key.storedLength - 1;
    out->owned = true;
    out->fresh = false;
    out->wideTable = key.wideTable;
    return true;
}

}  // namespace

// Answers a small number for a path, the same for spellings that differ in ASCII case or slash
// direction: "c:/db/a.txt" and "C:\DB\A.TXT" get one identity. Numbers start at 1, and a null path
// counts as the empty one.
u32 TextFileIdentity(const char* path) {
    if (!gFileIds)
        gFileIds = new std::vector<std::string>;
    std::string key;
    for (const char* c = path ? path : ""; *c; ++c) {
        char ch = *c;
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        key += ch == '/' ? '\\' : ch;
    }
    for (size_t i = 0; i < gFileIds->size(); ++i) {
        if ((*gFileIds)[i] == key)
            return static_cast<u32>(i + 1);
    }
    gFileIds->push_back(key);
    return static_cast<u32>(gFileIds->size());
}

// The capacity takes effect when this call creates the cache; later extractors join the existing
// one whatever they pass.
void CacheJoin(LocalREPrivate_t* p, u32 capacity) {
    if (!gCache)
        gCache = CacheCreate(capacity, kCompared, sizeof(CacheKey));
    ++gCacheUsers;
    u32 client = CacheCheckIn(SharedCache());
    if (static_cast<i32>(client) == -1) {
        CacheCheckOut(SharedCache(), client);
        client = CacheCheckIn(SharedCache());
    }
    p->cacheClient = static_cast<i32>(client);
}

void CacheLeave(LocalREPrivate_t* p) {
    if (p->cacheClient < 0 || !gCache)
        return;
    CacheCheckOut(SharedCache(), static_cast<u32>(p->cacheClient));
    p->cacheClient = -1;
    if (gCacheUsers > 0 && --gCacheUsers == 0) {
        CacheDestroy(SharedCache());
        mmFree(gCache);
        gCache = nullptr;
    }
}

// The cacheActive flag makes repeated calls harmless: an extractor contributes at most one
// activation to the shared cache, and its release is matched to it.
void CacheUse(LocalREPrivate_t* p, bool on) {
    if (p->cacheClient < 0 || !gCache)
        return;
    if (on && !p->cacheActive) {
        CacheActivate(SharedCache());
        p->cacheActive = 1;
    } else if (!on && p->cacheActive) {
        CacheDeActivate(SharedCache());
        p->cacheActive = 0;
    }
}

// Stores a text just cooked by Cook; cached texts and provider values are not fresh and are passed
// over. Tag and mode come from the text, but record, field and markup come from the extractor, so
// call this before anything changes the selection.
void CachePut(LocalREPrivate_t* p, const InstanceText& text) {
    if (!text.fresh || !text.handle || !CacheReady(p) || !text.cacheable)
        return;
    CacheKey key = KeyOf(p, text.hitSetTag, text.mode);
    key.storedLength = text.length + 1;
    key.wideTable = text.wideTable;
    CachePutPtr(SharedCache(), static_cast<u32>(p->cacheClient), &key, mmLock(text.handle),
                text.length + 1, 0);
}

// ---- provider values ------------------------------------------------------------------

namespace {

ProviderValue* ValueAt(LocalREPrivate_t* p, u32 position) {
    return static_cast<ProviderValue*>(ArrayOf(&p->providerValues, position, nullptr));
}

// Grows the table to the position (new entries zeroed).
void GrowTo(LocalREPrivate_t* p, u32 position) {
    const ProviderValue none{nullptr, 0, 0};
    // providerHigh is the first position not yet set up. With providerHigh 2 and position 4,
    // entries 2, 3 and 4 are zeroed and providerHigh becomes 5.
    while (p->providerHigh <= position) {
        ArrayOf(&p->providerValues, p->providerHigh, nullptr);
        ArrayPut(&p->providerValues, p->providerHigh, &none);
        ++p->providerHigh;
    }
}

}  // namespace

// Asks the provider once per table position and remembers a missing value as well. The asked field
// goes from 0 (not asked) through 1 (being asked) to 2 (settled), and the value itself arrives
// through LocalREDFValue. Without a database nothing is asked.
bool ProviderValueAvailable(LocalREPrivate_t* p, const LocalREEntry_t& entry) {
    if (!p->database)
        return false;
    const u32 position = entry.firstIndex;
    ArrayActivate(&p->providerValues);
    GrowTo(p, position);
    ProviderValue* v = ValueAt(p, position);
    if (v->asked == 0) {
        FieldInfo_t f{};
        GenericGetFieldinfo(p->fields, entry.firstNumber, &f);
        // The entry is marked as being asked before the call goes out, so a nested request for the
        // same position finds asked at 1 and does not call the provider a second time.
        if (f.applicationWord) {
            *v = {nullptr, -1, 1};
            // The table is released during the call because LocalREDFValue may activate and grow
            // it. The entry pointer may be stale afterwards and is fetched again.
            ArrayDeActivate(&p->providerValues);
            RecordExtractorObject_t* re = p->database->extractor
                                              ? p->database->extractor
                                              : static_cast<RecordExtractorObject_t*>(p->self);
            DFGetFieldValue(f.applicationWord, entry.name, re);
            ArrayActivate(&p->providerValues);
            v = ValueAt(p, position);
        }
        // Reached also for a field without an application word, which thereby settles as having no
        // value.
        v->asked = 2;
        if (!v->value)
            v->length = -1;
    }
    const bool available = v->value && v->length >= 0;
    ArrayDeActivate(&p->providerValues);
    return available;
}

// Frees the held values but keeps the table and providerHigh. The zeroed entries count as not
// asked, so the next request goes to the provider again.
void FreeProviderValues(LocalREPrivate_t* p) {
    if (!p->providerTableMade || p->providerHigh == 0)
        return;
    ArrayActivate(&p->providerValues);
    for (u32 i = 0; i < p->providerHigh; ++i) {
        ProviderValue* v = ValueAt(p, i);
        if (v->value)
            mmFree(v->value);
        *v = {nullptr, 0, 0};
    }
    ArrayDeActivate(&p->providerValues);
}

// ---- reading an instance --------------------------------------------------------------

void ReleaseInstanceText(InstanceText& text) {
    // A provider value is lent by the table and has owned false; freeing it here would leave the
    // table with a dead handle.
    if (text.owned && text.handle)
        mmFree(text.handle);
    text.handle = nullptr;
}

namespace {

mmHandle CopyOut(Array_t* out, u32 length) {
    mmHandle h = mmAlloc(length + 1, MM_SINGLE, kTextCategory, 0);
    auto* bytes = static_cast<char*>(mmLock(h));
    const u32 got = length ? ArrayMemcpyFrom(bytes, out, 0, length) : 0;
    bytes[got] = '\0';
    return h;
}

// Whether the current field is one of the thesaurus fields ("D20", names
// separated by commas or blanks), whose index holds each heading as one word.
bool HoldsHeadings(LocalREPrivate_t* p) {
    if (!p->dbConfig || !p->field.shortName[0])
        return false;
    // Names are compared whole and without regard to case. The walk ends at an empty name or when
    // no characters were consumed, which keeps it from looping on the same spot.
    const char* list = ConfigGetStringValue(p->dbConfig, CFG_D20_THESAURUS_FIELDS, nullptr);
    for (const char* at = list; at && *at;) {
        char name[FIELD_SHORT_NAME_SIZE];
        const u32 used = GetFromDelimittedList(name, at, sizeof name - 1);
        if (used == 0 || !name[0])
            break;
        if (ut_stricmp(name, p->field.shortName) == 0)
            return true;
        at += used;
    }
    return false;
}

// Reads the stored field, sets the cooker up with markup, hits and full-text data, and copies the
// cooked bytes into a block of their own. An empty field, a suppressed one or an empty cooking
// result gives a text without a handle, which callers treat as nothing to read.
InstanceText Cook(LocalREPrivate_t* p, u32 mode) {
    InstanceText result{};
    const u32 number = static_cast<u32>(p->currentField);
    Array_t stored{};
    int storedLength = 0;
    p->text.ReadField(&p->text, number, &stored, &storedLength);
    if (storedLength <= 0) {
        ArrayDestroy(&stored, 0);
        return result;
    }
    TextfileCooker_t cooker;
    TextfileCookerPtrCreate(&cooker, p->code, mode);
    TextfileCookerActivate(&cooker);
    TextfileCookerSetRecipe(&cooker, p->base.markupLevel, 0);
    TextfileCookerFill(&cooker, &stored, storedLength);
    // The first hit in this field is enough to switch highlighting on: the cooker receives its
    // index together with the total count and the whole hit array, so the loop stops there.
    for (u32 i = 0; i < p->hitCount; ++i) {
        REHit_t h{};
        ArrayGet(&p->hits, i, &h);
        if (h.field == number) {
            TextfileCookerSpice(&cooker, 0, 'H', 'h', i, p->hitCount, &p->hits);
            TextfileCookerSetHeadingHits(&cooker, HoldsHeadings(p) ? 1 : 0);
            break;
        }
    }
    const bool fullTextField = number >= TXT_FULLTEXT_FIRST && p->text.state.fullText;
    if (fullTextField) {
        TextfileCookerFT(&cooker, &p->field);
        TextfileCookerSetElement(&cooker, p->hitElement);
    }
    Array_t out{};
    int outLength = 0;
    bool cooked = false;
    // With ftSuppress set, a full-text field that has a wide table is not cooked at all and yields
    // no text; other fields are unaffected.
    if (!(p->ftSuppress && fullTextField && p->field.wideTable)) {
        if (p->cookerChoice == 1) {
            const int plainFullText =
                number >= TXT_FULLTEXT_FIRST && p->text.state.modelCount == 0 ? 1 : 0;
            TextfileCookerCook(&cooker, &out, &outLength, plainFullText,
                               static_cast<int>(p->field.wideTable), static_cast<int>(p->pcFlag));
        } else {
            GenericGetFieldinfo(p->fields, number, nullptr);
            WordDefHeader_t* def = GenericGetFieldWordInfo(p->fields, 0);
            TextfileCookerCookMarked(&cooker, &out, &outLength, static_cast<int>(p->d70),
                                     p->field.wideTable, def ? def->d60 : nullptr,
                                     def ? def->d60Length : 0);
        }
        cooked = true;
    }
    // The cooker was filled from the stored array, so that array is destroyed after the cooking is
    // over. The output array is separate and is copied out further down.
    TextfileCookerDeActivate(&cooker);
    ArrayDestroy(&stored, 0);
    if (cooked) {
        const u32 length = outLength > 0 ? static_cast<u32>(outLength) : 0;
        if (length > 0) {
            result.handle = CopyOut(&out, length);
            result.length = length;
            result.owned = true;
            result.fresh = true;
            result.wideTable = p->field.wideTable;
        }
        ArrayDestroy(&out, 0);
    }
    return result;
}

}  // namespace

// Gives the text of the selected instance from one of three sources: the provider table, the
// shared cache, or Cook. The caller must pass the result to ReleaseInstanceText or hand its
// ownership on, as Refill does with LoadPipe.
InstanceText ReadInstance(LocalREPrivate_t* p, u32 mode) {
    InstanceText result{};
    if (p->currentField < 0)
        return result;
    if (p->entry.fieldType == FIELD_TYPE_PROVIDER) {
        if (!ProviderValueAvailable(p, p->entry))
            return result;
        ArrayActivate(&p->providerValues);
        ProviderValue* v = ValueAt(p, p->entry.firstIndex);
        // The handle is lent: owned stays false, and the table goes on holding the value.
        result.handle = v->value;
        result.length = static_cast<u32>(v->length);
        ArrayDeActivate(&p->providerValues);
        return result;
    }
    i32 tag = RE_NO_HIT_SET;
    const bool cacheable = HitSetTag(p, &tag);
    // The cache is tried before recordSet is checked, since a cached text needs no access to the
    // record text file.
    if (cacheable && CacheFind(p, KeyOf(p, tag, mode), &result))
        return result;
    if (!p->recordSet)
        return result;
    result = Cook(p, mode);
    // The tag and mode used for the lookup travel with the text, so CachePut stores it under the
    // key that the next lookup will form.
    result.cacheable = cacheable;
    result.hitSetTag = tag;
    result.mode = mode;
    return result;
}

void Refill(LocalREPrivate_t* p) {
    // Worked out before ReadInstance because Cook passes this flag to the marked cook.
    p->d70 = 0;
    if (p->dbConfig && p->currentField >= 0) {
        const char* d70 = ConfigGetStringValue(p->dbConfig, CFG_D70_ALIAS_FIELDS, nullptr);
        p->d70 = d70 && p->field.shortName[0] && std::strstr(d70, p->field.shortName) ? 1 : 0;
    }
    InstanceText text = ReadInstance(p, COOK_MODE_NORMAL);
    if (!text.handle)
        return;  // stays marked for refill; the pipe reads nothing
    // The text must go into the cache before LoadPipe, which is given the handle along with its
    // ownership. aheadCounter counts texts that had to be cooked, not cache hits.
    if (text.fresh) {
        CachePut(p, text);
        ++p->aheadCounter;
    }
    LoadPipe(p, text.handle, text.length, text.owned);
}

// ---- hotlinks --------------------------------------------------------------------------

namespace {

// Owns a handle for the length of a scope, so the early returns in FollowHotlink release what was
// extracted. It must not be copied: both copies would free the same handle.
struct Text {
    mmHandle handle = nullptr;
    int length = 0;
    ~Text() {
        if (handle)
            mmFree(handle);
    }
    const char* c() const { return handle ? static_cast<const char*>(mmLock(handle)) : ""; }
};

// Runs the link's search in the database's own engine and moves to a record of the result. Both
// activations are undone on the way out whatever the outcome.
int FollowSearch(LocalREPrivate_t* p, const char* search) {
    VirtualDatabase_t* db = p->database;
    if (!db)
        return RE_HOTLINK_FAILED;
    db->Activate(db);
    SearchEngineObject_t* se = db->searchEngine;
    int answer = RE_HOTLINK_FAILED;
    if (se) {
        se->Activate(se);
        if (CoreDebug > 7)
            NativeDebug("\n  RE Hotlink Cross-Ref (SEARCH): %s", search);
        se->SetSearch(se, search);
        HitCount_t counts{};
        se->CheckInProgress(se);
        se->CountHits(se, &counts, 1, 0);
        se->CheckOutProgress(se);
        const u32 pending = LastErrorCode();
        // Warnings and error 5 do not stop the link; other pending errors do. The counting above
        // has to come first, as it can raise such an error and supplies the record count tested
        // next.
        if (pending > ERR_WARNING && pending != 5) {
            answer = RE_HOTLINK_FAILED;
        } else if (counts.records == 0 || counts.records == SE_NOT_COUNTED) {
            SetError(RE_ERR_NOTHING_FOUND);
        } else if (!se->PositionRE(se, nullptr, 0)) {
            SetError(RE_ERR_NOT_POSITIONED);
        } else {
            answer = RE_HOTLINK_POSITIONED;
        }
        se->DeActivate(se);
    }
    db->DeActivate(db);
    return answer;
}

int FollowGraphic(LocalREPrivate_t* p, const char* key, u32 length) {
    if (!p->graphics)
        return RE_HOTLINK_FAILED;
    auto* g = static_cast<GraphicsProviderObject_t*>(p->graphics);
    g->Activate(g);
    GraphicOpenResult_t out{};
    // The key still carries its leading "#", which is skipped here: "#MAP1" of length 5 opens
    // "MAP1" with length 4. The length test keeps 0 from wrapping.
    const int opened = g->Open(g, nullptr, key + 1, length ? length - 1 : 0, &out);
    g->DeActivate(g);
    if (!opened)
        return RE_HOTLINK_FAILED;
    // The pipe is reset after the graphic has opened, so a failed link leaves the present pipe
    // contents alone.
    ResetPipe(p);
    p->graphicFile = out.file;
    PipeFilePtrCreate(&p->filePipe, static_cast<VXFILE_T*>(out.file));
    p->filePipe.Activate(&p->filePipe);
    p->filePipeInUse = 1;
    // Clears the refill mark, as the pipe is now served from the graphic's file and not from the
    // current field.
    p->refill = 0;
    return RE_HOTLINK_LOADED;
}

int FollowLink(LocalREPrivate_t* p, const char* key) {
    if (!p->bos)
        return RE_HOTLINK_FAILED;
    auto* index = static_cast<DCObject_t*>(p->bos);
    index->Activate(index);
    index->Locate(index, key);
    DictWord_t word{};
    index->GetWord(index, &word);
    int answer = RE_HOTLINK_FAILED;
    // A nonzero status means the located word is not the link's key, so the index is not asked to
    // position on a neighbouring entry.
    if (word.status != 0) {
        SetError(RE_ERR_LINK_NOT_FOUND);
    } else if (index->PositionRE(index, 0) != 1) {
        SetError(RE_ERR_BAD_HOTLINK);
    } else {
        answer = RE_HOTLINK_LOADED;
    }
    index->DeActivate(index);
    return answer;
}

}  // namespace

// Rewrites the link into its cross-reference form, then tries a search, a link key and a literal
// text in that order; the first action present decides the result, even when following it fails. A
// key starting with "#" names a graphic, another key goes to the link index.
int FollowHotlink(RecordExtractorObject_t* re, const char* hotlink, u32 length) {
    LocalREPrivate_t* p = Priv(re);
    Text form;
    form.handle = ut_HLRewriteCrossReference(hotlink, length, &form.length);
    const char* h = form.c();
    const u32 n = static_cast<u32>(form.length);
    const i32 type = ut_HLGetHotlinkType(h, n);
    if (type > HL_TYPE_G)
        return RE_HOTLINK_FAILED;
    Text search, bos, literal;
    search.handle = ut_HLGetActionText(h, n, HL_SEARCH, &search.length);
    if (search.handle)
        return FollowSearch(p, search.c());
    bos.handle = ut_HLGetActionText(h, n, HL_BOS, &bos.length);
    if (bos.handle) {
        if (bos.c()[0] == '#')
            return FollowGraphic(p, bos.c(), static_cast<u32>(bos.length));
        return FollowLink(p, bos.c());
    }
    literal.handle = ut_HLGetActionText(h, n, HL_LITERAL, &literal.length);
    if (literal.handle) {
        ResetPipe(p);
        u32 len = static_cast<u32>(literal.length);
        // The pipe gets a copy of its own because literal frees its handle on return. The copy of
        // len + 1 bytes brings the ending NUL along.
        mmHandle copy = mmAlloc(len + 1, MM_SINGLE, kTextCategory, 0);
        std::memcpy(mmLock(copy), literal.c(), len + 1);
        if (type == HL_TYPE_G && len > 0) {
            // Escaped bytes of a graphic hotlink's literal are restored.
            Array_t source{}, target{};
            ArrayPtrCreate(&source, 1, copy, 0);
            ArrayPtrCreate(&target, 1, nullptr, 0);
            ArrayActivate(&source);
            ArrayActivate(&target);
            // len becomes the unescaped length, which sizes the new block and is what the pipe is
            // told.
            len = CTEUnescapeText(&target, &source, len);
            mmHandle unescaped = mmAlloc(len + 1, MM_SINGLE, kTextCategory, 0);
            auto* bytes = static_cast<char*>(mmLock(unescaped));
            ArrayMemcpyFrom(bytes, &target, 0, len);
            bytes[len] = '\0';
            ArrayDeActivate(&source);
            ArrayDeActivate(&target);
            ArrayDestroy(&source, 0);
            ArrayDestroy(&target, 0);
            copy = unescaped;
        }
        LoadPipe(p, copy, len, true);
        return RE_HOTLINK_LOADED;
    }
    SetError(RE_ERR_BAD_HOTLINK);
    return RE_HOTLINK_FAILED;
}

}  // namespace localre

using namespace localre;

// Takes over the value: it is either kept in the table until FreeProviderValues or freed here. A
// null value settles the position as having none. The table is grown first, since the position may
// lie beyond what has been set up.
void LocalREDFValue(RecordExtractorObject_t* re, u32 position, mmHandle value, int length) {
    LocalREPrivate_t* p = Priv(re);
    ArrayActivate(&p->providerValues);
    GrowTo(p, position);
    ProviderValue* v = ValueAt(p, position);
    if (!v->value) {
        v->value = value;
        v->length = value ? length : -1;
        v->asked = 2;
    } else if (value) {
        mmFree(value);  // a value is already held: the late one is dropped
    }
    ArrayDeActivate(&p->providerValues);
}

// ---- term occurrences ----------------------------------------------------------------------

namespace {

bool IsSpace(u8 c) {
    return ut_isspace(c) != 0;
}

// Bytes from 0x80 up count as word characters, and control characters, ESC among them, are not
// punctuation; callers therefore test for ESC and white space separately.
bool IsPunct(u8 c) {
    return c < 0x80 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                         (c >= 'a' && c <= 'z') || c <= ' ');
}

struct Scan {
    const char* term;
    const char* upper;
    const char* anchors;
    bool pattern;
    bool termHasHyphen;
};

// The word at the text position (up to an ESC, the hyphen mark, white space
// or punctuation), at most 95 characters.
std::string WordAt(const u8* t, u32 n, u32 at, bool hyphenMarks) {
    std::string w;
    while (at < n && w.size() < 95) {
        const u8 c = t[at];
        // A hyphen ends the word unless the term itself has one: in "well-known" the word is
        // "well" for a plain term and "well-known" for a hyphenated one. The characters * and ?
        // stay in the word.
        if (c == 0x1B || IsSpace(c) || (hyphenMarks && c == '-') ||
            (c != '-' && IsPunct(c) && c != '*' && c != '?'))
            break;
        w += static_cast<char>(c);
        ++at;
    }
    return w;
}

// Tests the word at a position in one of three ways: against a range when an upper term is given,
// against a pattern, or character by character against a plain term.
bool Matches(const Scan& s, const u8* t, u32 n, u32 at) {
    if (s.upper) {
        const std::string word = WordAt(t, n, at, !s.termHasHyphen);
        const u32 lt = static_cast<u32>(std::strlen(s.term));
        const u32 lu = static_cast<u32>(std::strlen(s.upper));
        const bool excludeLow = s.anchors && s.anchors[0] == '^';
        const bool excludeHigh = s.anchors && s.anchors[0] && s.anchors[1] == '^';
        // Each bound is compared over its own length, so the upper bound takes in longer words:
        // for CAT to DOG, "dogma" equals DOG in three letters and is inside the range.
        if (ut_strnicmp(word.c_str(), s.term, lt) < 0 || ut_strnicmp(word.c_str(), s.upper, lu) > 0)
            return false;
        if (excludeLow && ut_stricmp(word.c_str(), s.term) == 0 && word.size() == lt)
            return false;
        // A "^" anchor excludes the bound itself, not longer words that begin with it: with DOG
        // excluded, "dog" fails and "dogma" still matches.
        if (excludeHigh && ut_stricmp(word.c_str(), s.upper) == 0 && word.size() == lu)
            return false;
        return true;
    }
    if (s.pattern)
        return PatternIMatch(s.term, WordAt(t, n, at, !s.termHasHyphen).c_str()) != 0;
    // Character by character; a backslash takes the next term character
    // literally; hyphens in the text are passed over.
    const char* q = s.term;
    u32 i = at;
    while (*q) {
        if (*q == '\\' && q[1])
            ++q;
        // Lets the term "wellknown" match "well-known" in the text. A hyphen that the term asks
        // for at this point is not skipped.
        while (i < n && t[i] == '-' && *q != '-')
            ++i;
        if (i >= n || ut_strnicmp(reinterpret_cast<const char*>(t + i), q, 1) != 0)
            return false;
        ++q;
        ++i;
    }
    if (i >= n)
        return true;
    // The term must end where the word ends, so "cat" matches "cat," but not "cats".
    const u8 c = t[i];
    return c == 0x1B || IsSpace(c) || IsPunct(c);
}

// Tests the term after each paragraph mark (ESC S), word mark (ESC W) and, for a term without a
// hyphen, each hyphen. In ESC S cat ESC W dog, "cat" is paragraph 1, word 0 and "dog" is paragraph
// 1, word 1. Text ahead of the first mark is not tested.
void ScanText(const Scan& s, const u8* t, u32 n, u32 field, Array_t* out, u32* found) {
    const u32 termLength = static_cast<u32>(std::strlen(s.term));
    if (!s.pattern && n < termLength)
        return;
    // A plain term cannot fit once fewer bytes than its length remain. A pattern such as "a*" may
    // be longer than the word it matches, so the whole text is scanned.
    const u32 stop = s.pattern ? n : n - termLength + 1;
    u32 paragraph = 0, word = 0;
    for (u32 i = 0; i < stop; ++i) {
        bool mark = false;
        if (t[i] == 0x1B && i + 1 < n) {
            const u8 code = t[i + 1];
            if (code == 'S') {
                ++paragraph;
                word = 0;
                mark = true;
            } else if (code == 'W') {
                ++word;
                mark = true;
            }
            // Steps over the code byte of any ESC pair, so that it is not taken for text.
            ++i;
        } else if (t[i] == '-' && !s.termHasHyphen) {
            // The part after a hyphen is tested too but keeps the word number: "known" in
            // "well-known" is reported at the place of "well".
            mark = true;
        }
        if (!mark)
            continue;
        u32 at = i + 1;
        while (at < n && IsSpace(t[at]))
            ++at;
        if (at < n && Matches(s, t, n, at)) {
            LocalREInstance_t e{field, paragraph, word};
            ArrayOf(out, *found, nullptr);
            ArrayPut(out, *found, &e);
            ++*found;
        }
    }
}

}  // namespace

u32 LocalREGetInstances(RecordExtractorObject_t* re, const char* term, const char* upperTerm,
                        const char* anchors, int field, Array_t* out) {
    LocalREPrivate_t* p = Priv(re);
    if (!term || !out)
        return 0;
    // Anchors alone also select pattern matching, even when the term has none of the listed
    // characters; an upper term takes precedence over both in Matches.
    Scan s{term, upperTerm, anchors, anchors != nullptr || std::strpbrk(term, "?$*:") != nullptr,
           std::strchr(term, '-') != nullptr};
    // Runs on across the fields and is also the index of the next entry, so storing begins at
    // entry 0 of out.
    u32 found = 0;
    char name[16] = "";
    // A negative field leaves the name empty; field 12 becomes "#12".
    if (field >= 0)
        std::snprintf(name, sizeof name, "#%u", static_cast<unsigned>(field));
    FieldTableObject_t* t = p->fields;
    t->Activate(t);
    const u32 n = t->Lookup(t, name, 0);
    const FieldInfo_t* only = n == 1 ? t->Skipto(t, 0) : nullptr;
    const bool noText = only && (only->flags & FIELD_NO_TEXT);
    t->DeActivate(t);
    // For a field flagged as having no text there is nothing to scan, so one entry with paragraph
    // 0 and word 0 stands for the field.
    if (noText) {
        LocalREInstance_t e{static_cast<u32>(field), 0, 0};
        ArrayOf(out, 0, nullptr);
        ArrayPut(out, 0, &e);
        return 1;
    }
    // Replaces the extractor's field list, and the loop moves its selection. Neither is put back,
    // so a caller that needs its own list must set it again.
    re->SetFieldList(re, name);
    const u32 count = re->CountFields(re);
    for (u32 i = 0; i < count; ++i) {
        if (!re->Skipto(re, i))
            continue;
        // Position texts are cached under their own mode, apart from the texts that Refill cooks
        // for the pipe.
        InstanceText text = ReadInstance(p, COOK_MODE_POSITIONS);
        if (text.fresh)
            CachePut(p, text);
        if (text.handle)
            ScanText(s, static_cast<const u8*>(mmLock(text.handle)), text.length,
                     static_cast<u32>(p->currentField), out, &found);
        ReleaseInstanceText(text);
    }
    return found;
}

u32 LocalRECacheEntryCountForTests() {
    return gCache ? CacheEntryCount(SharedCache()) : 0;
}

void LocalREResetForTests() {
    if (gCache) {
        CacheDestroy(SharedCache());
        mmFree(gCache);
        gCache = nullptr;
    }
    // The count must fall with the cache; a leftover count would keep the next cache alive after
    // its last user has left.
    gCacheUsers = 0;
    delete gFileIds;
    gFileIds = nullptr;
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, LocalREResetForTests);
