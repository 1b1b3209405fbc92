// Record extractor base handle and record descriptors.
#include "core/dbfiles/rehandle.h"

#include <cstring>

#include "core/runtime/error.h"
#include "core/runtime/handle.h"

namespace {

// Keeps record descriptors with their hit lists, and supplies the base operations of the extractor
// handle. A descriptor's hits are read through RERecordHitEntries, which bounds the stated count
// by the size of the handle, so copying and comparing rest on the same number. New extractor
// handles start from one constant template, whose base operations share the field list and the
// markup level stored in the handle.
constexpr u32 kStringCategory = 5;

u32 HandleBytes(mmHandle handle) {
    return handle ? mmGetSize(handle) : 0;
}

}  // namespace

// ---- descriptors -----------------------------------------------------------

void RERecordInit(RERecord_t* record) {
    std::memset(record, 0, sizeof(*record));
    // Zero would count as a known offset and a real tag, so both need their own marker after the
    // clearing.
    record->headerOffset = RE_NO_OFFSET;
    record->hitSetTag = RE_NO_HIT_SET;
}

u32 RERecordHitEntries(const RERecord_t* record) {
    if (!record->hits)
        return 0;
    // A handle of 24 bytes with a hit count of 5 gives 3 entries; one of 64 bytes with a count of
    // 2 gives 2.
    u32 entries = HandleBytes(record->hits) / sizeof(REHit_t);
    return entries < record->hitCount ? entries : record->hitCount;
}

int RERecordHitAt(const RERecord_t* record, u32 i, REHit_t* out) {
    if (i >= RERecordHitEntries(record))
        return 0;
    return mmGet(out, record->hits, i * sizeof(REHit_t), sizeof(REHit_t)) == sizeof(REHit_t);
}

int RERecordCopy(RERecord_t* out, const RERecord_t* in) {
    if (out != in)
        std::memmove(out, in, sizeof(*out));
    // The block copy also brought over the caller's handle. Dropping it here keeps a later
    // RERecordRelease of out from freeing hits that belong to in. Hits that out held before the
    // call are overwritten and not freed, so a descriptor being reused has to be released first.
    out->hits = nullptr;
    u32 entries = RERecordHitEntries(in);
    if (entries == 0)
        return 1;
    // A copy of exactly the entries in use: the caller's handle may be larger.
    mmHandle copy = mmTAlloc(entries * sizeof(REHit_t), MM_SINGLE, ARRAY_CATEGORY, 0);
    if (!copy) {
        SetError(ERR_MEMORY);
        out->hitCount = 0;
        return 0;
    }
    mmCopy(copy, 0, in->hits, 0, entries * sizeof(REHit_t));
    out->hits = copy;
    // The count is lowered to what was really copied, in case in claimed more hits than its handle
    // holds.
    out->hitCount = entries;
    return 1;
}

void RERecordRelease(RERecord_t* record) {
    if (record->hits)
        mmFree(record->hits);
    // With the handle cleared, a second release frees nothing. The code, record number, offset and
    // tag keep their values.
    record->hits = nullptr;
    record->hitCount = 0;
}

int RERecordSameRecord(const RERecord_t* a, const RERecord_t* b) {
    if (a->recordNumber != b->recordNumber)
        return 0;
    // An unknown offset on either side matches any offset. The relation is therefore not
    // transitive: for one record number, -1 matches both 100 and 200, which do not match each
    // other. The database code is not compared.
    if (a->headerOffset != RE_NO_OFFSET && b->headerOffset != RE_NO_OFFSET &&
        a->headerOffset != b->headerOffset) {
        return 0;
    }
    return 1;
}

int RERecordEqual(const RERecord_t* a, const RERecord_t* b) {
    if (!RERecordSameRecord(a, b) || a->hitSetTag != b->hitSetTag)
        return 0;
    u32 n = RERecordHitEntries(a);
    if (n != RERecordHitEntries(b))
        return 0;
    // Hits are compared by position, so the same hits in another order are unequal. Going field by
    // field leaves the reserved bytes out of the result.
    for (u32 i = 0; i < n; ++i) {
        REHit_t x, y;
        RERecordHitAt(a, i, &x);
        RERecordHitAt(b, i, &y);
        if (x.field != y.field || x.sentence != y.sentence || x.word != y.word)
            return 0;
    }
    return 1;
}

// The caller must also set the descriptor's hit count, since RERecordHitEntries answers 0 while
// that is 0.
mmHandle RERecordMakeHits(const REHit_t* hits, u32 count) {
    if (count == 0)
        return nullptr;
    mmHandle h = mmAlloc(count * sizeof(REHit_t), MM_SINGLE, ARRAY_CATEGORY, 0);
    mmPut(hits, h, 0, count * sizeof(REHit_t));
    return h;
}

// ---- base operations ---------------------------------------------------------

void REBaseDestroy(RecordExtractorObject_t* re) {
    if (re->fieldList)
        mmFree(re->fieldList);
    // Clearing the handle lets a repeated Destroy do nothing and makes REBaseGetFieldList answer
    // that there is no list.
    re->fieldList = nullptr;
}

void REBaseSetFieldList(RecordExtractorObject_t* re, const char* names) {
    if (!names)
        names = "";
    u32 need = static_cast<u32>(std::strlen(names)) + 1;
    // A handle that is too small is given up and replaced; a larger one is kept. After "TITLE" (6
    // bytes with its terminator), "AU" needs 3 and reuses the same handle, leaving old bytes
    // behind the new terminator.
    if (re->fieldList && HandleBytes(re->fieldList) < need) {
        mmFree(re->fieldList);
        re->fieldList = nullptr;
    }
    if (!re->fieldList)
        re->fieldList = mmAlloc(need, MM_SINGLE, kStringCategory, 0);
    std::memcpy(mmLock(re->fieldList), names, need);
}

mmHandle REBaseGetFieldList(RecordExtractorObject_t* re) {
    if (!re->fieldList)
        return nullptr;
    const char* text = static_cast<const char*>(mmLock(re->fieldList));
    mmHandle copy = nullptr;
    // The length comes from the text and not from the handle, which may be larger than the current
    // list. The copy belongs to the caller.
    CoreAllocCopy(&copy, text, static_cast<u32>(std::strlen(text)) + 1, kStringCategory);
    return copy;
}

void REBaseSetMarkupLevel(RecordExtractorObject_t* re, u32 level) {
    re->markupLevel = level;
}

u32 REBaseGetMarkupLevel(RecordExtractorObject_t* re) {
    return re->markupLevel;
}

namespace {

int BaseCacheAhead(RecordExtractorObject_t*, int) {
    return 0;
}

using RE = RecordExtractorObject_t;

// The slots a kind must fill (reading fields and records) are null.
constexpr RecordExtractorObject_t kBaseTemplate = {
    CoreZeroOp<decltype(RE::Activate)>(),
    CoreZeroOp<decltype(RE::DeActivate)>(),
    REBaseDestroy,
    REBaseSetFieldList,
    REBaseGetFieldList,
    nullptr,  // CountFields
    nullptr,  // Skipto
    nullptr,  // SkiptoField
    nullptr,  // SkiptoTagged
    REBaseSetMarkupLevel,
    REBaseGetMarkupLevel,
    CoreEmptyOp<decltype(RE::RecordUsage)>(),
    nullptr,  // PositionRE
    nullptr,  // GetRERecord
    nullptr,  // FollowHotlink
    nullptr,  // IsRecordCached
    nullptr,  // Unused16
    BaseCacheAhead,
    nullptr,  // recordPipe
    nullptr,  // SetPipeText
    nullptr,  // SelectMember
    0,
    nullptr,
    0,
    nullptr,
    nullptr,
    0,
};

}  // namespace

// The handle receives its own copy of the template, so an implementation that fills or replaces
// slots changes that handle alone.
mmHandle RECreate() {
    RecordExtractorObject_t* re = nullptr;
    return CoreHandleCreate(&re, kBaseTemplate, RE_CATEGORY);
}

// The template has static lifetime, so the reference may be kept. Its null slots must not be
// called through it.
const RecordExtractorObject_t& REBaseTemplate() {
    return kBaseTemplate;
}
