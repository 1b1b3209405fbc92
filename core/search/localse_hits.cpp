// Hits of a counted statement: moving the nodes to the i-th hit, finding
// the hit of a record, and positioning the record extractor on a hit with
// its hit positions.
#include <cstring>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/runtime/error.h"
#include "core/runtime/unwind.h"
#include "core/search/localse_internal.h"

namespace {

SNode_t* Root(LocalSEState_t* s) {
    return static_cast<SNode_t*>(s->root);
}

// One record forward: Next until the record changes (or the end).
void NextRecord(SNode_t* root) {
    const u32 record = root->current.record;
    while (!SNodeAtEnd(root) && root->current.record == record)
        root->Next(root);
}

// One record back: Previous until the record changes.
void PreviousRecord(SNode_t* root) {
    const u32 record = root->current.record;
    do {
        root->Previous(root);
    } while (!SNodeAtEnd(root) && root->current.record == record);
}

// The hit positions of the record the root stands on; the root moves to
// the next record's first posting.
std::vector<REHit_t> CollectHits(SNode_t* root) {
    const u32 record = root->current.record;
    std::vector<REHit_t> hits;
    while (!SNodeAtEnd(root) && root->current.record == record) {
        const u32 p = root->current.position;
        if (SNodeField(p) != 0xFFFF)
            hits.push_back({SNodeField(p),
                            static_cast<u8>(SNodeSub(p)),
                            static_cast<u8>(SNodeWord(p)),
                            {0, 0}});
        root->Next(root);
    }
    return hits;
}

// Positions the (active) record extractor on the record with its hits.
int PositionOn(LocalSEState_t* s, RecordExtractorObject_t* re, u32 record,
               const std::vector<REHit_t>& hits) {
    RERecord_t r;
    RERecordInit(&r);
    std::strncpy(r.databaseCode, s->code, sizeof r.databaseCode - 1);
    r.recordNumber = record;
    r.headerOffset = RE_NO_OFFSET;
    r.hitSetTag = s->rootCacheId == 0xFFFFFFFF ? static_cast<i32>(s->lastResultId)
                                               : static_cast<i32>(s->rootCacheId);
    r.hitCount = static_cast<u32>(hits.size());
    r.hits = hits.empty() ? nullptr : RERecordMakeHits(hits.data(), r.hitCount);
    OnUnwind releaseRecord([&] { RERecordRelease(&r); });
    const int positioned = re->PositionRE(re, &r);
    RERecordRelease(&r);
    return positioned;
}

// Reads ahead while the reader looks at hit n (the extractor stands on its
// record, the nodes on the next hit): the extractor cooks the record's
// texts ahead and, while it asks for more (answers 0), the records of the
// following hits in turn, up to the cache-ahead count and within the
// window. Answers whether the nodes and the extractor moved on.
bool CacheAhead(SearchEngineObject_t* se, RecordExtractorObject_t* re, u32 n) {
    LocalSEState_t* s = SEStateOf(se);
    if (re->CacheAhead(re, 1) != 0)
        return false;
    SNode_t* root = Root(s);
    const u32 last = s->hasWindow ? s->windowEnd : 0xFFFFFFFF;
    const u64 limit = static_cast<u64>(n) + s->cacheAhead;
    bool moved = false;
    for (u32 m = n + 1; m <= last && m < limit && m < s->counts.records; ++m) {
        if (SNodeAtEnd(root) || LastErrorCode() > ERR_WARNING)
            break;
        const u32 record = root->current.record;
        const std::vector<REHit_t> hits = CollectHits(root);
        ++s->hitCursor;
        moved = true;
        if (!PositionOn(s, re, record, hits))
            continue;  // a record the extractor cannot reach is passed over
        if (re->CacheAhead(re, 1) != 0)
            break;
    }
    return moved;
}

bool RealPrevious(const SNode_t* root) {
    return root->kind == SN_HANDLE || root->kind == SN_BITMAP || root->kind == SN_ALL;
}

}  // namespace

int LocalSESkipto(SearchEngineObject_t* se, u32 i) {
    LocalSEState_t* s = SEStateOf(se);
    if (s->counts.records == SE_NOT_COUNTED) {
        HitCount_t ignored{};
        if (!se->CountHits(se, &ignored, 1, static_cast<int>(s->countValue)))
            return 0;
    }
    if (!LocalSEExecute(s, false, i) || LastErrorCode() > ERR_WARNING || i >= s->counts.records)
        return 0;
    SNode_t* root = Root(s);
    s->relativeCursor = i;
    const u32 start = s->hasWindow ? s->windowStart : 0;
    if (s->hitCursor < 0 || i == 0 || static_cast<u32>(s->hitCursor) < start) {
        root->First(root);
        s->hitCursor = static_cast<i32>(start);
    }
    u32 cursor = static_cast<u32>(s->hitCursor);
    if (i == cursor)
        return !SNodeAtEnd(root);
    if (i < cursor) {
        if (cursor - i < i - start && RealPrevious(root)) {
            for (u32 k = 0; k < cursor - i + 1; ++k)
                PreviousRecord(root);
            root->Next(root);
            if (SNodeAtEnd(root))
                root->First(root);
            s->hitCursor = static_cast<i32>(i);
            return !SNodeAtEnd(root);
        }
        root->First(root);
        cursor = start;
    }
    // Records passed on the way need no hit words found in their text; the
    // last two (the one left and the one reached) do.
    for (u32 n = i - cursor; n > 0 && !SNodeAtEnd(root); --n) {
        s->wantInstances = n <= 2 ? 1 : 0;
        NextRecord(root);
    }
    s->wantInstances = 1;
    s->hitCursor = static_cast<i32>(i);
    return !SNodeAtEnd(root) && LastErrorCode() <= ERR_WARNING;
}

i32 LocalSEGetRelativeImpl(SearchEngineObject_t* se, const char* code, u32 record, int* exact) {
    LocalSEState_t* s = SEStateOf(se);
    if (exact)
        *exact = 0;
    if (code && std::strcmp(code, s->code) != 0)
        return -1;
    u32 i = 0;
    if (s->continueRelative && s->root) {
        i = s->relativeCursor;
        while (i > 0 && LocalSESkipto(se, i) && record < Root(s)->current.record)
            --i;
    }
    for (;; ++i) {
        if (i >= s->counts.records || !LocalSESkipto(se, i))
            return i > 0 ? static_cast<i32>(i) - 1 : -1;
        const u32 at = Root(s)->current.record;
        if (at == record) {
            if (exact)
                *exact = 1;
            return static_cast<i32>(i);
        }
        if (at > record)
            return static_cast<i32>(i) - 1;
    }
}

int LocalSEPositionREImpl(SearchEngineObject_t* se, const char* code, u32 n) {
    LocalSEState_t* s = SEStateOf(se);
    u32 record = 0;
    if (code) {
        if (std::strcmp(code, s->code) != 0)
            return 0;
        record = n;
        int exact = 0;
        const i32 hit = LocalSEGetRelativeImpl(se, code, record, &exact);
        if (!exact) {
            // Not a hit: the record itself, without hit marks.
            RERecord_t r;
            RERecordInit(&r);
            std::strncpy(r.databaseCode, s->code, sizeof r.databaseCode - 1);
            r.recordNumber = record;
            RecordExtractorObject_t* re = s->extractor;
            re->Activate(re);
            const int positioned = re->PositionRE(re, &r);
            re->DeActivate(re);
            return positioned ? 1 : 0;
        }
        n = static_cast<u32>(hit);
    }
    if (!LocalSESkipto(se, n))
        return 0;
    SNode_t* root = Root(s);
    if (code) {
        while (!SNodeAtEnd(root) && root->current.record < record)
            NextRecord(root);
    }
    if (SNodeAtEnd(root))
        return 0;
    const u32 current = root->current.record;
    const std::vector<REHit_t> hits = CollectHits(root);
    ++s->hitCursor;
    RecordExtractorObject_t* re = s->extractor;
    re->Activate(re);
    // Reading ahead may meet a read refused for good (or a retry handler
    // that fails), which jumps past this frame: the extractor is let go of
    // then too, or the database's files would stay open after it closes.
    OnUnwind release([&] { re->DeActivate(re); });
    int positioned = PositionOn(s, re, current, hits);
    if (positioned && s->cacheAhead && re->CacheAhead && CacheAhead(se, re, n)) {
        // The walk moved the nodes and the extractor on: back to the hit
        // after this one, and to this record.
        const u32 relative = s->relativeCursor;
        LocalSESkipto(se, n + 1);
        s->relativeCursor = relative;
        positioned = PositionOn(s, re, current, hits);
    }
    re->DeActivate(re);
    return positioned ? 1 : 0;
}
