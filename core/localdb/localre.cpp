// The local record extractor: creation, activation, field lists, instances,
// selection, positioning and the record pipe. Hotlinks, provider values,
// GetInstances and the shared cache live in localre_follow.cpp.
#include "core/localdb/localre.h"

#include <cstring>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/worddef.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/util.h"
#include "core/search/boslink.h"

namespace localre {

// Goes through the handle and not through re->privateData, which is set only between the first
// activation and the last deactivation, so operations can reach the private block of an inactive
// extractor too.
LocalREPrivate_t* Priv(RecordExtractorObject_t* re) {
    return static_cast<LocalREPrivate_t*>(mmLock(re->privateHandle));
}

// ---- the record pipe ------------------------------------------------------------------

void ResetPipe(LocalREPrivate_t* p) {
    // Loading is lazy: the flag makes the next Read or Map call Refill for whatever instance is
    // selected by then, so a change of position or markup level only has to reset the pipe.
    p->refill = 1;
    if (p->filePipeInUse) {
        while (p->filePipe.activations > 0)
            p->filePipe.DeActivate(&p->filePipe);
        p->filePipe.Destroy(&p->filePipe);
        p->filePipeInUse = 0;
    }
    // The graphic file is an object in a block of its own: Destroy undoes the object, mmFree gives
    // back the block, and the null keeps a second reset from doing either again.
    if (p->graphicFile) {
        auto* file = static_cast<VXFILE_T*>(p->graphicFile);
        file->Destroy(file);
        mmFree(p->graphicFile);
        p->graphicFile = nullptr;
    }
    PipeHandleReset(&p->inner, nullptr, 0);
}

// With gift set the pipe takes over the text handle and the caller must not free it; otherwise the
// handle stays the caller's. Refill is cleared last, because resetting the pipe left it set and
// the next read would replace the text just loaded.
void LoadPipe(LocalREPrivate_t* p, mmHandle text, u32 length, bool gift) {
    if (gift)
        PipeHandleResetGift(&p->inner, text, length);
    else
        PipeHandleReset(&p->inner, text, length);
    p->refill = 0;
}

namespace {

LocalREPrivate_t* PipeOwner(PipeObject_t* pipe) {
    return static_cast<LocalREPrivate_t*>(pipe->state);
}

// The outer pipe keeps its own count and passes only the first activation on to the inner pipe,
// which holds the text. RecordPipeDeActivate mirrors this with the last one.
int RecordPipeActivate(PipeObject_t* pipe) {
    LocalREPrivate_t* p = PipeOwner(pipe);
    if (pipe->activations++ == 0)
        p->inner.Activate(&p->inner);
    return static_cast<int>(pipe->activations);
}

int RecordPipeDeActivate(PipeObject_t* pipe) {
    if (pipe->activations == 0)
        return 0;
    LocalREPrivate_t* p = PipeOwner(pipe);
    if (--pipe->activations == 0)
        p->inner.DeActivate(&p->inner);
    return static_cast<int>(pipe->activations);
}

// Drains the inner pipe by its own count, whatever the outer count says. The outer record is a
// member of the private block, so there is no memory of its own to free.
void RecordPipeDestroy(PipeObject_t* pipe) {
    LocalREPrivate_t* p = PipeOwner(pipe);
    while (p->inner.activations > 0)
        p->inner.DeActivate(&p->inner);
    p->inner.Destroy(&p->inner);
}

// A file pipe in use takes precedence over loaded text and needs no refill. Otherwise a pending
// refill runs first, so the caller sees the text of the current selection.
u32 RecordPipeRead(PipeObject_t* pipe, i32 position, void* buffer, u32 count) {
    LocalREPrivate_t* p = PipeOwner(pipe);
    if (p->filePipeInUse)
        return p->filePipe.Read(&p->filePipe, position, buffer, count);
    if (p->refill)
        Refill(p);
    return p->inner.Read(&p->inner, position, buffer, count);
}

const void* RecordPipeMap(PipeObject_t* pipe, i32 position, u32* length) {
    LocalREPrivate_t* p = PipeOwner(pipe);
    // While a file pipe is in use there is no mapping: the caller gets null and length 0 and has
    // to use Read instead.
    if (p->filePipeInUse) {
        if (length)
            *length = 0;
        return nullptr;
    }
    if (p->refill)
        Refill(p);
    return p->inner.Map(&p->inner, position, length);
}

// ---- entries ------------------------------------------------------------------------

LocalREEntry_t EntryAt(Array_t* a, u32 i) {
    // Hands out a copy, so a caller such as BuildInstances can narrow the numbers of an entry
    // without changing the field list.
    LocalREEntry_t e{};
    ArrayGet(a, i, &e);
    return e;
}

// The instance array exists only while the extractor is active, yet the field list or the record
// may be set outside that time; hence the check. The zero indexCount is what makes BuildInstances
// work again.
void ForgetInstances(LocalREPrivate_t* p) {
    if (p->instancesMade)
        ArraySetSize(&p->instances, 0);
    p->indexCount = 0;
    p->instanceCount = 0;
}

// The first hit entry of the field number, or -1.

u32 HitsOf(LocalREPrivate_t* p, u32 field) {
    // Counts the hit entries that carry the field number, by a scan over all hits of the record; 0
    // means the field has none.
    u32 n = 0;
    for (u32 i = 0; i < p->hitCount; ++i) {
        REHit_t h{};
        ArrayGet(&p->hits, i, &h);
        if (h.field == field)
            ++n;
    }
    return n;
}

// Activations are undone before the array is destroyed. The counts and the record's own hit
// members are cleared even when no array was held, so nothing refers to hits of an earlier record.
void ReleaseHits(LocalREPrivate_t* p) {
    if (p->hitsHeld) {
        while (p->hits.activations > 0)
            ArrayDeActivate(&p->hits);
        ArrayDestroy(&p->hits, 0);
        p->hitsHeld = 0;
    }
    p->hitCount = 0;
    p->record.hits = nullptr;
    p->record.hitCount = 0;
}

bool Present(LocalREPrivate_t* p, u32 first, u32 last) {
    // The counter is wider than the field numbers so that a range ending at 0xFFFFFFFF still ends
    // the loop. One field with a size is enough, and an empty range answers false.
    for (u64 n = first; n <= last; ++n) {
        int next = 0;
        if (p->text.GetSize(&p->text, static_cast<u32>(n), &next) != 0)
            return true;
    }
    return false;
}

// Turns the field list into the instances the current record really has, then numbers them. A
// nonzero indexCount means the result is still good; a record that yields nothing is examined
// again at each call.
void BuildInstances(LocalREPrivate_t* p) {
    if (p->indexCount != 0)
        return;
    ForgetInstances(p);
    if (p->record.recordNumber == RE_NO_RECORD)
        return;
    // The text file is put on the record once per positioning. An offset that came with the record
    // is used as it is, with extent 0; otherwise the text index supplies both. On failure
    // recordSet stays 0, so the next call tries again.
    if (!p->recordSet) {
        u32 offset = static_cast<u32>(p->record.headerOffset);
        u32 extent = 0;
        if (p->record.headerOffset == RE_NO_OFFSET) {
            offset = p->index.GetExtent(&p->index, p->record.recordNumber, &extent, nullptr);
            if (offset == TEXTINDEX_NO_RECORD)
                return;
        }
        if (!p->text.SetRecord(&p->text, offset, extent))
            return;
        p->recordSet = 1;
    }
    const int ftCount = p->text.CountFields(&p->text);
    u32 out = 0;
    bool havePrevious = false;
    u32 prevFirst = 0, prevLast = 0;
    for (u32 i = 0; i < p->fieldListCount; ++i) {
        LocalREEntry_t e = EntryAt(&p->fieldList, i);
        if (e.dataType == FIELD_DATA_HIT)
            continue;
        // An entry lying wholly inside the one before it would show the same fields twice, so it
        // is dropped: after 10 to 20, an entry 12 to 15 adds nothing. The comparison uses the
        // listed numbers, before any clamping to the record.
        const bool within = havePrevious && e.firstNumber >= prevFirst && e.lastNumber <= prevLast;
        havePrevious = true;
        prevFirst = e.firstNumber;
        prevLast = e.lastNumber;
        if (within)
            continue;
        bool add = false;
        if (e.fullText) {
            if (ftCount < 0)
                continue;
            if (e.firstNumber < TXT_FULLTEXT_FIRST)
                e.firstNumber = TXT_FULLTEXT_FIRST;
            // Full-text numbers run upward from TXT_FULLTEXT_FIRST, so with 3 such fields the last
            // valid number is TXT_FULLTEXT_FIRST + 2. The range is cut to that; one that starts
            // beyond it ends up empty and is not added.
            const u64 top = TXT_FULLTEXT_FIRST - 1 + static_cast<u64>(ftCount);
            if (e.lastNumber > top)
                e.lastNumber = static_cast<u32>(top);
            add = ftCount > 0 && e.firstNumber <= e.lastNumber;
        } else if (e.fieldType == FIELD_TYPE_PROVIDER) {
            // A provider field has no text of its own to measure in the record, so its presence is
            // decided by ProviderValueAvailable and not by field sizes.
            add = ProviderValueAvailable(p, e);
        } else {
            add = e.firstNumber <= e.lastNumber && Present(p, e.firstNumber, e.lastNumber);
        }
        if (add) {
            ArrayOf(&p->instances, out, nullptr);
            ArrayPut(&p->instances, out, &e);
            ++out;
        }
    }
    // When the field list includes a hit field, each field with hits that no instance shows yet
    // gets an unnamed instance of its own. Neighbouring hits in one field are skipped by
    // lastField; a later repeat is found covered by the instance added for it.
    if (p->hitField && p->hitCount > 0) {
        u32 lastField = 0xFFFFFFFF;
        for (u32 h = 0; h < p->hitCount; ++h) {
            REHit_t hit{};
            ArrayGet(&p->hits, h, &hit);
            if (hit.field == lastField)
                continue;
            lastField = hit.field;
            bool covered = false;
            for (u32 k = 0; k < out && !covered; ++k) {
                LocalREEntry_t e = EntryAt(&p->instances, k);
                covered = e.fieldType <= FIELD_TYPE_RANGE && hit.field >= e.firstNumber &&
                          hit.field <= e.lastNumber;
            }
            if (covered || !Present(p, hit.field, hit.field))
                continue;
            LocalREEntry_t e{};
            e.firstNumber = e.lastNumber = hit.field;
            ArrayOf(&p->instances, out, nullptr);
            ArrayPut(&p->instances, out, &e);
            ++out;
        }
    }
    // Each instance takes one index for each of its field numbers, without gaps. Instances for
    // fields 5 to 5 and 100 to 102 get the indexes 0 and 1 to 3, and indexCount becomes 4.
    u32 next = 0;
    for (u32 k = 0; k < out; ++k) {
        LocalREEntry_t* e = static_cast<LocalREEntry_t*>(ArrayOf(&p->instances, k, nullptr));
        e->firstIndex = next;
        e->lastIndex = next + (e->lastNumber - e->firstNumber);
        next = e->lastIndex + 1;
    }
    p->instanceCount = out;
    p->indexCount = next;
}

// Selects the instance index; null when there is none.
FieldInfo_t* Select(LocalREPrivate_t* p, u32 index) {
    // This check also catches a negative index turned unsigned, which is how a step below the
    // first index in ReSkiptoTagged comes to answer null.
    if (index >= p->indexCount)
        return nullptr;
    u32 lo = 0, hi = p->instanceCount;
    // Binary search for the last instance whose firstIndex does not exceed the index. With
    // firstIndex values 0 and 1, index 2 tries mid 1, moves lo there and stops; if that instance
    // starts at field 100, the current field is 2 - 1 + 100 = 101.
    while (lo + 1 < hi) {
        const u32 mid = (lo + hi) / 2;
        if (EntryAt(&p->instances, mid).firstIndex <= index)
            lo = mid;
        else
            hi = mid;
    }
    p->entry = EntryAt(&p->instances, lo);
    p->currentInstance = lo;
    p->currentIndex = static_cast<i32>(index);
    p->currentField = static_cast<i32>(index - p->entry.firstIndex + p->entry.firstNumber);
    // The answer is built in the one record p->field, so the pointer returned stays good only
    // until the next Select. Clearing it first keeps details of the previous field out when the
    // look-up by number fails.
    std::memset(&p->field, 0, sizeof p->field);
    if (!GenericGetFieldinfo(p->fields, static_cast<u32>(p->currentField), &p->field) &&
        p->entry.name[0] == '\0') {
        // An unnamed instance of a hit field: a record of its number alone.
        p->field.firstNumber = p->field.lastNumber = static_cast<u32>(p->currentField);
    }
    // The read makes the pipe load the new instance at once; the bytes themselves are dropped.
    // Refill is then set again, so the caller's first read loads the text anew. This needs the
    // pipe that ReActivate sets up.
    if (p->entry.fullText) {
        char prime[50];
        p->pipe.Read(&p->pipe, -1, prime, sizeof prime);
        p->refill = 1;
    }
    return &p->field;
}

// ---- operations ------------------------------------------------------------------------

int ReActivate(RecordExtractorObject_t* re);
int ReDeActivate(RecordExtractorObject_t* re);
void ReDestroy(RecordExtractorObject_t* re);

void ReSetFieldList(RecordExtractorObject_t* re, const char* names) {
    LocalREPrivate_t* p = Priv(re);
    if (!names)
        names = "";
    // The same list again, ignoring case, changes nothing: position, instances and pipe text all
    // stay. A null list counts as the empty one.
    if (re->fieldList && ut_stricmp(static_cast<const char*>(mmLock(re->fieldList)), names) == 0 &&
        std::strlen(static_cast<const char*>(mmLock(re->fieldList))) == std::strlen(names)) {
        return;
    }
    // The base operation works on its own record, so the list handle is lent to it and the
    // resulting handle taken back. Both records then name one handle with one owner, which
    // ReDestroy has to respect.
    p->base.fieldList = re->fieldList;
    p->base.SetFieldList(&p->base, names);
    re->fieldList = p->base.fieldList;
    ForgetInstances(p);
    p->currentField = -1;
    p->currentIndex = 0;
    ResetPipe(p);
    ArraySetSize(&p->fieldList, 0);
    p->fieldListCount = 0;
    p->hitField = 0;
    FieldTableObject_t* t = p->fields;
    t->Activate(t);
    const u32 n = t->Lookup(t, names, 1);
    for (u32 i = 0; i < n; ++i) {
        FieldInfo_t* f = t->Skipto(t, i);
        if (!f)
            continue;
        // A field that can be neither shown, printed nor downloaded is left out, except a provider
        // field, which goes on to the checks below.
        const bool shown =
            (f->flags & (FIELD_SHOWABLE | FIELD_PRINTABLE | FIELD_DOWNLOADABLE)) != 0;
        if (!shown && f->fieldType != FIELD_TYPE_PROVIDER)
            continue;
        // A hit field makes no entry of its own; it only tells BuildInstances to add the fields in
        // which the record has hits.
        if (f->dataType == FIELD_DATA_HIT) {
            p->hitField = 1;
            continue;
        }
        // Provider fields must be asked for by name: the empty list, which stands for every field,
        // does not bring them in.
        if (f->fieldType == FIELD_TYPE_PROVIDER && names[0] == '\0')
            continue;
        LocalREEntry_t e{};
        // The copy has a fixed size and may end without a terminator, so the last byte is forced
        // to zero.
        std::memcpy(e.name, f->shortName, sizeof e.name);
        e.name[sizeof e.name - 1] = '\0';
        e.fieldType = f->fieldType;
        e.dataType = f->dataType;
        e.fullText = (f->flags & FIELD_FULL_TEXT) ? 1 : 0;
        // In the field list both index members hold this place number; BuildInstances overwrites
        // them with real indexes in its own copies.
        const u32 where = f->position != FIELD_POSITION_LAST ? f->position : f->firstNumber;
        e.firstIndex = e.lastIndex = where;
        e.firstNumber = f->firstNumber;
        e.lastNumber = f->lastNumber;
        ArrayOf(&p->fieldList, p->fieldListCount, nullptr);
        ArrayPut(&p->fieldList, p->fieldListCount, &e);
        ++p->fieldListCount;
    }
    t->DeActivate(t);
}

u32 ReCountFields(RecordExtractorObject_t* re) {
    LocalREPrivate_t* p = Priv(re);
    // Counts indexes, not instances: a range instance counts once for each field number it spans.
    // Without a record the answer is 0.
    BuildInstances(p);
    return p->indexCount;
}

FieldInfo_t* ReSkipto(RecordExtractorObject_t* re, u32 index) {
    LocalREPrivate_t* p = Priv(re);
    // An explicit move restarts reading ahead: the budget of ReCacheAhead is renewed and it will
    // begin from the new position.
    p->aheadCounter = 0;
    p->aheadIndex = -1;
    ResetPipe(p);
    BuildInstances(p);
    if (p->instanceCount == 0)
        return nullptr;
    // The largest value asks for the last index. The empty case has returned already, so the
    // subtraction cannot wrap.
    if (index == 0xFFFFFFFFu)
        index = p->indexCount - 1;
    return Select(p, index);
}

FieldInfo_t* ReSkiptoField(RecordExtractorObject_t* re, const char* names, int* index) {
    LocalREPrivate_t* p = Priv(re);
    // Without names this is a pure query: it reports the current index and leaves selection and
    // pipe alone.
    if (!names) {
        if (index)
            *index = p->currentIndex;
        return nullptr;
    }
    ResetPipe(p);
    BuildInstances(p);
    // Reported before the search, so that a caller whose field is not found still gets the
    // unchanged current index; a hit replaces it further down.
    if (index)
        *index = p->currentIndex;
    FieldTableObject_t* t = p->fields;
    t->Activate(t);
    u32 number = 0;
    bool matched = false;
    if (t->Lookup(t, names, 0) > 0) {
        FieldInfo_t* f = t->Skipto(t, 0);
        if (f) {
            number = f->firstNumber;
            matched = true;
        }
    }
    t->DeActivate(t);
    if (!matched)
        return nullptr;
    // The match is by field number, not by name, so a field inside a range entry is found as well.
    // Field 101 in an instance of 100 to 102 that starts at index 1 gives index 2.
    for (u32 k = 0; k < p->instanceCount; ++k) {
        LocalREEntry_t e = EntryAt(&p->instances, k);
        if (number >= e.firstNumber && number <= e.lastNumber) {
            FieldInfo_t* f = Select(p, e.firstIndex + (number - e.firstNumber));
            if (f && index)
                *index = p->currentIndex;
            return f;
        }
    }
    return nullptr;
}

// Moves by one step or, with a tag, to the next field that has hits. The unnamed argument is
// ignored, and count is 0 unless a field with hits is found.
FieldInfo_t* ReSkiptoTagged(RecordExtractorObject_t* re, int direction, const char* tag, u32,
                            int* index, int* count) {
    LocalREPrivate_t* p = Priv(re);
    if (count)
        *count = 0;
    ResetPipe(p);
    BuildInstances(p);
    if (p->indexCount == 0)
        return nullptr;
    // The caller's index is the starting point if it lies within the record; otherwise the
    // extractor's current index is used.
    i64 current = index ? *index : p->currentIndex;
    if (current < 0 || current >= static_cast<i64>(p->indexCount))
        current = p->currentIndex;
    if ((direction == 1 && current >= static_cast<i64>(p->indexCount) - 1) ||
        (direction == -1 && current <= 0)) {
        return nullptr;
    }
    if (!tag) {
        i64 to = current + direction;
        FieldInfo_t* f = Select(p, static_cast<u32>(to));
        if (f && index)
            *index = p->currentIndex;
        return f;
    }
    // The hit tag is the one tag understood; another tag, or a record without hits, finds nothing
    // and leaves the selection as it was.
    if (std::strcmp(tag, "\033H") != 0 || p->hitCount == 0)
        return nullptr;
    // The direction is reduced to its sign, so a tagged search visits every index on its way. With
    // 0 only the starting index is tested, and the break at the end of the loop keeps it from
    // repeating forever.
    const int step = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    for (i64 at = step == 0 ? current : current + step; at >= 0 && at < p->indexCount; at += step) {
        // The field number of the index, found without selecting it.
        u32 lo = 0;
        for (u32 k = 0; k < p->instanceCount; ++k) {
            if (EntryAt(&p->instances, k).firstIndex <= at)
                lo = k;
        }
        LocalREEntry_t e = EntryAt(&p->instances, lo);
        const u32 number = static_cast<u32>(at - e.firstIndex + e.firstNumber);
        const u32 hits = HitsOf(p, number);
        if (hits > 0) {
            if (count)
                *count = static_cast<int>(hits);
            FieldInfo_t* f = nullptr;
            if (index) {
                f = Select(p, static_cast<u32>(at));
                *index = static_cast<int>(at);
            } else {
                // Without an index pointer the caller only looks at the field, so the earlier
                // position is remembered and put back. The selection cannot fail, because the loop
                // keeps at below indexCount.
                const i32 keep = p->currentIndex;
                f = Select(p, static_cast<u32>(at));
                if (keep >= 0 && static_cast<u32>(keep) < p->indexCount && keep != at) {
                    // The index is reported and kept only with an index pointer.
                    p->keptField = *f;
                    // This call overwrites p->field, which is why the found field was copied to
                    // keptField and that copy is returned.
                    Select(p, static_cast<u32>(keep));
                    return &p->keptField;
                }
            }
            return f;
        }
        if (step == 0)
            break;
    }
    return nullptr;
}

void ReSetMarkupLevel(RecordExtractorObject_t* re, u32 level) {
    LocalREPrivate_t* p = Priv(re);
    // The level is stored twice because the base operations read it from the base record.
    // Resetting the pipe drops text that was prepared for the old level.
    re->markupLevel = level;
    p->base.markupLevel = level;
    ResetPipe(p);
}

int RePositionRE(RecordExtractorObject_t* re, const RERecord_t* record) {
    LocalREPrivate_t* p = Priv(re);
    // Read before the record is replaced; it is needed below to tell whether the extractor really
    // moves.
    const u32 before = p->record.recordNumber;
    ReleaseHits(p);
    RERecord_t copy;
    RERecordInit(&copy);
    RERecordCopy(&copy, record);
    p->record = copy;
    p->currentField = -1;
    // The copied hit list becomes the storage of the hits array. The array stays active until
    // ReleaseHits, and hitsHeld records that it exists.
    if (copy.hits) {
        ArrayPtrCreate(&p->hits, sizeof(REHit_t), copy.hits, 0);
        ArrayActivate(&p->hits);
        p->hitsHeld = 1;
        p->hitCount = RERecordHitEntries(&copy);
    }
    p->record.hits = nullptr;  // the array owns the copy
    ForgetInstances(p);
    // For the same record, given without an offset, the text file position, the provider values
    // and the read-ahead state remain good and are kept. Hits and instances were renewed above in
    // either case, since a new hit list can change which fields are shown.
    if (record->headerOffset == RE_NO_OFFSET && record->recordNumber == before &&
        before != RE_NO_RECORD) {
        return 1;
    }
    p->aheadIndex = -1;
    p->recordSet = 0;
    ResetPipe(p);
    FreeProviderValues(p);
    return 1;
}

mmHandle ReGetRERecord(RecordExtractorObject_t* re, RERecord_t* out, const char* fields) {
    LocalREPrivate_t* p = Priv(re);
    *out = p->record;
    // The record's fields are copied, but never its internal hit handle. Without names the caller
    // learns the total count only; with "*A" or field names it gets a new handle, returned and
    // also stored in out->hits, so it must be freed only once.
    out->hits = nullptr;
    out->hitCount = p->hitCount;
    if (p->hitCount == 0 || !fields) {
        out->hits = nullptr;
        return nullptr;
    }
    if (std::strcmp(fields, "*A") == 0) {
        out->hits = mmAlloc(p->hitCount * sizeof(REHit_t), MM_SINGLE, ARRAY_CATEGORY, 0);
        for (u32 i = 0; i < p->hitCount; ++i) {
            REHit_t h{};
            ArrayGet(&p->hits, i, &h);
            mmPut(&h, out->hits, i * sizeof h, sizeof h);
        }
        return out->hits;
    }
    u32 lo = 0, hi = 0;
    bool range = false;
    // A number range asks for a count alone: "*#5:9" counts the hits in fields 5 to 9 and "*#5"
    // those in field 5. No handle is made for it.
    if (fields[0] == '*' && fields[1] == '#' && fields[2] >= '0' && fields[2] <= '9') {
        const char* c = fields + 2;
        u64 n = 0;
        // Reading stops once the value passes 32 bits, so the 64-bit sum cannot overflow; such a
        // value is then cut to 0xFFFFFFFF.
        while (*c >= '0' && *c <= '9' && n <= 0xFFFFFFFFull)
            n = n * 10 + static_cast<u64>(*c++ - '0');
        u64 m = n;
        if (*c == ':') {
            ++c;
            m = 0;
            while (*c >= '0' && *c <= '9' && m <= 0xFFFFFFFFull)
                m = m * 10 + static_cast<u64>(*c++ - '0');
        }
        lo = n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(n);
        hi = m > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(m);
        range = true;
    }
    if (range) {
        u32 counted = 0;
        for (u32 i = 0; i < p->hitCount; ++i) {
            REHit_t h{};
            ArrayGet(&p->hits, i, &h);
            if (h.field >= lo && h.field <= hi)
                ++counted;
        }
        out->hits = nullptr;
        out->hitCount = counted;
        return nullptr;
    }
    // The hits of the named fields.
    FieldTableObject_t* t = p->fields;
    t->Activate(t);
    const u32 n = t->Lookup(t, fields, 1);
    u32 kept = 0;
    mmHandle selected = nullptr;
    for (u32 i = 0; i < p->hitCount; ++i) {
        REHit_t h{};
        ArrayGet(&p->hits, i, &h);
        bool match = false;
        // The loop ends at the first field that covers the hit, so a hit is kept once even if
        // several of the named fields overlap.
        for (u32 k = 0; k < n && !match; ++k) {
            FieldInfo_t* f = t->Skipto(t, k);
            match = f && h.field >= f->firstNumber && h.field <= f->lastNumber;
        }
        if (!match)
            continue;
        // The block grows by one entry for each hit kept. If nothing matches it is never
        // allocated, and the caller gets null with count 0.
        selected = selected ? mmSetSize(selected, (kept + 1) * sizeof h)
                            : mmAlloc(sizeof h, MM_SINGLE, ARRAY_CATEGORY, 0);
        mmPut(&h, selected, kept * sizeof h, sizeof h);
        ++kept;
    }
    t->DeActivate(t);
    out->hits = selected;
    out->hitCount = kept;
    return selected;
}

int ReIsRecordCached(RecordExtractorObject_t* re, u32 recordNumber) {
    LocalREPrivate_t* p = Priv(re);
    if (recordNumber < p->index.firstRecord || recordNumber > p->index.lastRecord)
        return 0;
    // The answer is the hint the text index gives along with the extent; the extractor's shared
    // text cache is not asked. Numbers outside the index are turned away first.
    int hint = 0;
    u32 extent = 0;
    p->index.GetExtent(&p->index, recordNumber, &extent, &hint);
    return hint ? 1 : 0;
}

int ReSetPipeText(RecordExtractorObject_t* re, Array_t* text, int length) {
    LocalREPrivate_t* p = Priv(re);
    ResetPipe(p);
    // A zero or negative length, or a null text, gives an empty pipe. The extra byte holds a
    // terminator, which is not counted in the pipe's length.
    const u32 n = length > 0 ? static_cast<u32>(length) : 0;
    mmHandle copy = mmAlloc(n + 1, MM_SINGLE, kTextCategory, 0);
    auto* bytes = static_cast<char*>(mmLock(copy));
    const u32 got = n && text ? ArrayMemcpyFrom(bytes, text, 0, n) : 0;
    bytes[got] = '\0';
    // The pipe takes over the copy. As refill is now clear, reads serve this text and not the
    // selected field until something resets the pipe.
    LoadPipe(p, copy, got, true);
    return 1;
}

void ReSelectMember(RecordExtractorObject_t*, u32) {}

// Does one step of reading ahead per call. It answers 0 after a step, 1 when there is nothing
// further in that direction and 2 when the budget is used up; ReSkipto renews the budget.
int ReCacheAhead(RecordExtractorObject_t* re, int forward) {
    LocalREPrivate_t* p = Priv(re);
    if (p->aheadCounter >= RE_CACHE_AHEAD_LIMIT)
        return 2;
    BuildInstances(p);
    if (p->indexCount == 0) {
        p->currentIndex = 0;
        return 1;
    }
    // A negative aheadIndex means reading ahead has not begun for this position, so it starts from
    // the current index.
    if (p->aheadIndex < 0)
        p->aheadIndex = p->currentIndex < 0 ? 0 : p->currentIndex;
    if ((forward && p->aheadIndex >= static_cast<i32>(p->indexCount) - 1) ||
        (!forward && p->aheadIndex <= 1)) {
        return 1;
    }
    const i32 keep = p->currentIndex;
    const i32 keepField = p->currentField;
    Select(p, static_cast<u32>(p->aheadIndex));
    InstanceText text = ReadInstance(p, COOK_MODE_NORMAL);
    // Only freshly read text is put in the cache and charged to the budget, and the index then
    // stays where it is. Text that was not fresh costs nothing and moves the index on by one.
    if (text.fresh) {
        CachePut(p, text);
        ++p->aheadCounter;
    } else {
        p->aheadIndex += forward ? 1 : -1;
    }
    ReleaseInstanceText(text);
    if (keep >= 0 && static_cast<u32>(keep) < p->indexCount)
        Select(p, static_cast<u32>(keep));
    // Restored apart from the index, because Select derives a field number, while after
    // RePositionRE the current field is -1 and must remain so. The refill mark makes the next read
    // load the caller's own selection again.
    p->currentField = keepField;
    p->refill = 1;
    return 0;
}

// ---- life --------------------------------------------------------------------------------

int ReActivate(RecordExtractorObject_t* re) {
    // Only the first activation sets anything up; later ones just raise the count.
    if (!CoreFirstActivation(&re->activations))
        return static_cast<int>(re->activations);
    LocalREPrivate_t* p = Priv(re);
    re->privateData = p;
    // The pipe record is built anew for each active period, so its count starts at zero. Its state
    // points back to the private block, which is how the pipe functions find the inner pipe.
    std::memset(&p->pipe, 0, sizeof p->pipe);
    p->pipe.Activate = RecordPipeActivate;
    p->pipe.DeActivate = RecordPipeDeActivate;
    p->pipe.Destroy = RecordPipeDestroy;
    p->pipe.Read = RecordPipeRead;
    p->pipe.Map = RecordPipeMap;
    p->pipe.state = p;
    re->recordPipe = &p->pipe;
    PipeHandlePtrCreate(&p->inner, nullptr, 0);
    p->refill = 1;
    // Held until the last deactivation, so that reads made by the extractor itself, as in Select,
    // find the inner pipe active.
    p->pipe.Activate(&p->pipe);
    ArrayPtrCreate(&p->instances, sizeof(LocalREEntry_t), nullptr, 0);
    ArrayActivate(&p->instances);
    p->instancesMade = 1;
    ArrayActivate(&p->fieldList);
    p->record.recordNumber = RE_NO_RECORD;
    if (p->copy && !p->filesMade) {
        // A copy opens its own view of the same files at its first use.
        MakeFiles(p);
    }
    // If a copy could not open its files, filesMade stays 0 and neither file is touched, during
    // activation or afterwards.
    if (p->filesMade) {
        p->index.Activate(&p->index);
        p->text.Activate(&p->text);
    }
    p->base.Activate(&p->base);
    p->fields->Activate(p->fields);
    CacheUse(p, true);
    if (p->database) {
        p->database->Activate(p->database);
        p->dbConfig = p->database->config;
        // The database's configuration, where there is one, overrides the cooker choice that
        // Create made from the extractor's own configuration.
        if (p->dbConfig) {
            ConfigActivate(p->dbConfig);
            p->cookerChoice = DBIsPreI4Format(p->dbConfig) ? 1 : 0;
            p->ftSuppress = DBIsL23Five(p->dbConfig) ? 1 : 0;
        }
    }
    return static_cast<int>(re->activations);
}

int ReDeActivate(RecordExtractorObject_t* re) {
    if (re->activations == 0)
        return 0;
    if (!CoreLastDeactivation(&re->activations))
        return static_cast<int>(re->activations);
    LocalREPrivate_t* p = Priv(re);
    if (p->database) {
        if (p->dbConfig)
            ConfigDeActivate(p->dbConfig);
        p->database->DeActivate(p->database);
    }
    CacheUse(p, false);
    p->base.DeActivate(&p->base);
    // Must come before the pipe is destroyed, since it resets the inner pipe and closes a file
    // pipe or graphic file still open.
    ResetPipe(p);
    while (p->pipe.activations > 0)
        p->pipe.DeActivate(&p->pipe);
    p->pipe.Destroy(&p->pipe);
    re->recordPipe = nullptr;
    ArrayDestroy(&p->instances, 0);
    // From now on ForgetInstances leaves the destroyed array alone, so a field list can still be
    // set on the inactive extractor.
    p->instancesMade = 0;
    p->instanceCount = 0;
    p->indexCount = 0;
    ArrayDeActivate(&p->fieldList);
    p->currentField = -1;
    p->currentIndex = 0;
    p->recordSet = 0;
    ReleaseHits(p);
    // The record is forgotten together with its hits; after a new activation RePositionRE has to
    // name one before any field can be selected.
    RERecordInit(&p->record);
    p->record.recordNumber = RE_NO_RECORD;
    if (p->filesMade) {
        p->index.DeActivate(&p->index);
        p->text.DeActivate(&p->text);
    }
    p->fields->DeActivate(p->fields);
    re->privateData = nullptr;
    return 0;
}

void ReDestroy(RecordExtractorObject_t* re) {
    // The private handle is cleared at the end, so a second call returns at once.
    if (!re->privateHandle)
        return;
    LocalREPrivate_t* p = Priv(re);
    // Destroyed while still active: the database is going away with it, so
    // only the extractor's own state is undone.
    if (re->activations > 0) {
        p->database = nullptr;
        p->dbConfig = nullptr;
    }
    while (re->activations > 0)
        ReDeActivate(re);
    FreeProviderValues(p);
    if (p->providerTableMade)
        ArrayDestroy(&p->providerValues, 0);
    ArrayDestroy(&p->fieldList, 0);
    CacheLeave(p);
    // Lent back so that the base releases the list; the extractor's own pointer is then cleared,
    // because both named the same handle.
    p->base.fieldList = re->fieldList;
    p->base.Destroy(&p->base);
    re->fieldList = nullptr;
    if (p->filesMade) {
        p->index.Destroy(&p->index);
        p->text.Destroy(&p->text);
    }
    // Only a source extractor creates the graphics provider and the link index; in a copy both
    // members are null and are passed over.
    if (p->graphics) {
        auto* g = static_cast<GraphicsProviderObject_t*>(p->graphics);
        g->Destroy(g);
        mmFree(p->graphics);
    }
    if (p->bos) {
        auto* b = static_cast<DCObject_t*>(p->bos);
        b->Destroy(b);
        mmFree(p->bos);
    }
    if (p->hitElement)
        mmFree(p->hitElement);
    // Frees the private block only. The handle of the extractor record itself, which Create
    // returned, is left to its holder.
    mmFree(re->privateHandle);
    re->privateHandle = nullptr;
    re->privateData = nullptr;
}

// The field list's copy and the markup level are the base's (the private
// block keeps a base record for them); usage goes unrecorded; the record
// pipe is set while the extractor is active.
constexpr RecordExtractorObject_t kTemplate = {
    ReActivate,
    ReDeActivate,
    ReDestroy,
    ReSetFieldList,
    REBaseGetFieldList,
    ReCountFields,
    ReSkipto,
    ReSkiptoField,
    ReSkiptoTagged,
    ReSetMarkupLevel,
    REBaseGetMarkupLevel,
    CoreEmptyOp<decltype(RecordExtractorObject_t::RecordUsage)>(),
    RePositionRE,
    ReGetRERecord,
    FollowHotlink,
    ReIsRecordCached,
    nullptr,  // Unused16
    ReCacheAhead,
    nullptr,  // recordPipe
    ReSetPipeText,
    ReSelectMember,
    0,
    nullptr,
    0,
    nullptr,
    nullptr,
    0,
};

}  // namespace

// ---- creation -----------------------------------------------------------------------------

bool MakeFiles(LocalREPrivate_t* p) {
    ConfigObject_t* config = p->config;
    ConfigActivate(config);
    // Only the presence of the item counts, not its value.
    const int little = ConfigGetItem(config, CFG_08_COMPRESSION_MODEL, nullptr, 0) != nullptr;
    // A file counts as open only if its creation succeeded and left no error above a warning. If
    // the text file fails, the index opened before it is destroyed, so either both are usable or
    // neither is.
    bool ok = TextIndexPtrCreate(&p->index, config, little) != 0 && LastErrorCode() <= ERR_WARNING;
    if (ok) {
        ok = TxtFilePtrCreateFromConfig(&p->text, config) != 0 && LastErrorCode() <= ERR_WARNING;
        if (!ok)
            p->index.Destroy(&p->index);
    } else {
        p->index.Destroy(&p->index);
    }
    ConfigDeActivate(config);
    p->filesMade = ok ? 1 : 0;
    if (ok)
        p->fileId = TextFileIdentity(ConfigGetStringValue(config, CFG_21_RECORD_TEXT, ""));
    return ok;
}

// Builds both kinds of extractor. With a null source it opens the files at once; a copy shares the
// source's field table and configuration and leaves its files to the first activation. An error
// already pending makes it answer null.
mmHandle Create(FieldTableObject_t* fields, ConfigObject_t* config, LocalREPrivate_t* source) {
    if (LastErrorCode() > ERR_WARNING)
        return nullptr;
    ConfigActivate(config);
    ConfigStoreNumericValue(config, CFG_D65_PROVIDERS_READ, 1);
    const i32 capacity = ConfigGetNumericValue(config, "CORE.00", RE_CACHE_DEFAULT);
    RecordExtractorObject_t* re = nullptr;
    mmHandle handle = CoreHandleCreate(&re, kTemplate, RE_CATEGORY);
    re->privateHandle =
        mmAlloc(sizeof(LocalREPrivate_t), MM_SINGLE | MM_ZEROFILL, kPrivateCategory, 0);
    LocalREPrivate_t* p = Priv(re);
    std::memset(p, 0, sizeof *p);
    p->base = REBaseTemplate();
    p->self = handle;
    p->fields = fields;
    p->config = config;
    p->copy = source ? 1 : 0;
    RERecordInit(&p->record);
    p->record.recordNumber = RE_NO_RECORD;
    // Undone by hand, step by step: the private block goes first and its handle is cleared, then
    // the base part and the record's handle. Nothing else has been created at this point.
    if (!source && !MakeFiles(p)) {
        ConfigDeActivate(config);
        mmFree(re->privateHandle);
        re->privateHandle = nullptr;
        REBaseDestroy(re);
        mmFree(handle);
        return nullptr;
    }
    if (source)
        p->fileId = source->fileId;
    ArrayPtrCreate(&p->fieldList, sizeof(LocalREEntry_t), nullptr, 0);
    ConfigGetItemText(config, CFG_L01_CODE, p->code, sizeof p->code);
    p->hitElement = HandleStrDup(ConfigGetStringValue(config, CFG_SGML_HIT_ELEMENT, ""), nullptr);
    // A missing item counts as "PC". The flag is set for any value that begins with those two
    // letters in either case.
    const char* pc = ConfigGetStringValue(config, CFG_C00_ALL, "PC");
    p->pcFlag = ut_strnicmp(pc, "PC", 2) == 0 && std::strlen(pc) >= 2 ? 1 : 0;
    p->currentField = -1;
    p->cacheClient = -1;
    p->aheadIndex = -1;
    // A copy starts with 1 whatever the configuration says; attaching a database with a
    // configuration replaces the choice.
    p->cookerChoice = source ? 1 : (DBIsPreI4Format(config) ? 1 : 0);
    // The cache is joined only with a positive capacity and enough memory reported; otherwise
    // cacheClient keeps its -1.
    if (capacity > 0 && mmNBytes(0x707) > 200000)
        CacheJoin(p, static_cast<u32>(capacity));
    if (!source) {
        p->graphics = LocalGraphicsProviderCreate(config);
        p->bos = BOSLinkIndexCreate(config, re);
    }
    fields->Activate(fields);
    // Looking up no name at all yields the number of fields in the table, which sizes the provider
    // value table: one empty slot for each field.
    const u32 count = fields->Lookup(fields, nullptr, 0);
    fields->DeActivate(fields);
    ArrayPtrCreate(&p->providerValues, sizeof(LocalREProviderValue_t), nullptr, 0);
    if (count > 0) {
        ArrayActivate(&p->providerValues);
        LocalREProviderValue_t none{nullptr, 0};
        for (u32 i = 0; i < count; ++i) {
            ArrayOf(&p->providerValues, i, nullptr);
            ArrayPut(&p->providerValues, i, &none);
        }
        ArrayDeActivate(&p->providerValues);
    }
    p->providerTableMade = 1;
    p->providerHigh = count;
    ConfigDeActivate(config);
    return handle;
}

}  // namespace localre

using namespace localre;

mmHandle LocalRECreate(FieldTableObject_t* fields, ConfigObject_t* config) {
    // The search engine sits below: it reaches these two through the access.
    static constexpr LocalREAccess kSearchAccess = {LocalRECopyCreate, LocalREGetInstances};
    // Every creation stores the same constant, whose static storage keeps the pointer good after
    // this function returns.
    LocalREAccessSet(&kSearchAccess);
    return Create(fields, config, nullptr);
}

// The copy keeps the source's field table and configuration by pointer, so both must outlive it.
mmHandle LocalRECopyCreate(RecordExtractorObject_t* source) {
    LocalREPrivate_t* s = Priv(source);
    return Create(s->fields, s->config, s);
}

void LocalREAttachDatabase(RecordExtractorObject_t* re, VirtualDatabase_t* database) {
    LocalREPrivate_t* p = Priv(re);
    p->database = database;
    if (!database)
        return;
    // Activated before its configuration is read. With a null database the function has returned
    // by now, with the pointer merely cleared.
    database->Activate(database);
    p->dbConfig = database->config;
    if (p->dbConfig) {
        ConfigActivate(p->dbConfig);
        p->cookerChoice = DBIsPreI4Format(p->dbConfig) ? 1 : 0;
    }
}

// The pointer leads into the private block and is good until the extractor is destroyed. In a copy
// the file behind it is opened at the first activation. The same holds for LocalREGetTextIndex.
TxtFileObject_t* LocalREGetTextfile(RecordExtractorObject_t* re) {
    return &Priv(re)->text;
}

TextIndexObject_t* LocalREGetTextIndex(RecordExtractorObject_t* re) {
    return &Priv(re)->index;
}
