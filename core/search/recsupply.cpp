/*
 * Gives the dictionary, the search engine and a marked text one set of operations, each kind
 * through its own constant table of function pointers. MakeSupplier starts a new handle from such
 * a table and attaches a private block with the database and, for marks, the marked text. Each
 * operation that needs a component fetches that block and forwards the call, so the supplier keeps
 * no record list or position of its own. The components are reached only through the borrowed
 * database, so suppliers over the same database work on the same ones.
 */
#include "core/search/recsupply.h"

#include <cstring>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/rehandle.h"
#include "core/runtime/handle.h"
#include "core/search/marktext.h"
#include "core/search/seobject.h"
#include "core/search/virtualdb.h"

namespace {

constexpr u32 SUPPLIER_CATEGORY = 1;

// The database and the marked text are borrowed: Destroy frees this block but neither of them.
// markedText is null for the dictionary and search kinds, whose operations do not read it.
struct SupplierPrivate {
    VirtualDatabase_t* database;
    mmHandle markedText;
    MarkedText_t* marks;  // while active
};

// Goes through privateHandle, not privateData: privateData is null until the first activation, and
// MakeSupplier needs the block before that.
SupplierPrivate* Private(RERecordSupplierObject_t* s) {
    return static_cast<SupplierPrivate*>(mmLock(s->privateHandle));
}

VirtualDatabase_t* Database(RERecordSupplierObject_t* s) {
    return Private(s)->database;
}

// A new supplier of the kind of the template.
mmHandle MakeSupplier(const RERecordSupplierObject_t& templ, VirtualDatabase_t* database,
                      mmHandle markedText) {
    RERecordSupplierObject_t* s = nullptr;
    mmHandle h = CoreHandleCreate(&s, templ, SUPPLIER_CATEGORY);
    // The zero fill keeps marks null until a marked-record supplier is activated.
    s->privateHandle =
        mmAlloc(sizeof(SupplierPrivate), MM_SINGLE | MM_ZEROFILL, SUPPLIER_CATEGORY, 0);
    SupplierPrivate* p = Private(s);
    p->database = database;
    p->markedText = markedText;
    return h;
}

// The index of the first mark of the i-th record run (a record marked
// several times is one record), or -1 when there are fewer runs.
i32 FirstMarkOfRecord(MarkedText_t* marks, u32 i) {
    // previous holds nothing on the first pass; the k == 0 test stands first in the condition
    // below so that it is not read then.
    RERecord_t previous, current;
    u32 run = 0;
    // Walks from the first mark on every call and ends when MarkedTextGet no longer answers the
    // index asked for. With marks on records 7, 7, 9, mark 0 opens run 0, mark 1 continues it and
    // mark 2 raises run to 1, so i = 1 answers 2. Only neighbours are compared: marks in the order
    // 7, 9, 7 make three runs.
    for (i32 k = 0; MarkedTextGet(marks, k, &current, nullptr) == k; ++k) {
        bool newRun =
            k == 0 || current.recordNumber != previous.recordNumber ||
            std::strncmp(current.databaseCode, previous.databaseCode, RE_DATABASE_CODE_SIZE) != 0;
        if (newRun && k > 0)
            ++run;
        if (newRun && run == i)
            return k;
        previous = current;
    }
    return -1;
}

}  // namespace

// ---- the dictionary supplier ---------------------------------------------------

int DCRecordSupplierActivate(RERecordSupplierObject_t* s) {
    // The count is raised before the return, so a nested call takes one off to answer the count it
    // found: a second activation goes from 1 to 2 and answers 1.
    if (s->activations++ > 0)
        return s->activations - 1;
    s->privateData = Private(s);
    VirtualDatabase_t* db = Database(s);
    int answer = db->Activate(db);
    db->dictionary->Activate(db->dictionary);
    return answer;
}

int DCRecordSupplierDeActivate(RERecordSupplierObject_t* s) {
    // A call without a matching activation changes nothing, so the components are not released a
    // second time.
    if (s->activations <= 0)
        return 0;
    if (--s->activations > 0)
        return s->activations;
    // Reverse of the activation order: the dictionary is let go while its database is still
    // active.
    VirtualDatabase_t* db = Database(s);
    db->dictionary->DeActivate(db->dictionary);
    db->DeActivate(db);
    s->privateData = nullptr;
    return 0;
}

// Shared by all three kinds, since the private block is all that a supplier owns. It deactivates
// nothing, so the last DeActivate must come first; afterwards the block that leads to the
// components is gone.
void DCRecordSupplierDestroy(RERecordSupplierObject_t* s) {
    mmFree(s->privateHandle);
    s->privateHandle = nullptr;
    s->privateData = nullptr;
}

void DCRecordSupplierPrepareRE(RERecordSupplierObject_t* s, u32 count) {
    DCObject_t* dc = Database(s)->dictionary;
    dc->SetReadAhead(dc, count);
}

int DCRecordSupplierPositionRE(RERecordSupplierObject_t* s, u32 index) {
    DCObject_t* dc = Database(s)->dictionary;
    return dc->PositionRE(dc, index);
}

u32 DCRecordSupplierCountHits(RERecordSupplierObject_t* s) {
    DCObject_t* dc = Database(s)->dictionary;
    DictWord_t word;
    // Cleared first, so the answer is 0 if GetWord leaves the word untouched.
    std::memset(&word, 0, sizeof(word));
    dc->GetWord(dc, &word);
    return word.records;
}

// The initializer is positional and must follow the field order of RERecordSupplierObject_t. The
// last three values are the inactive state; MakeSupplier then sets privateHandle.
constexpr RERecordSupplierObject_t kDCSupplier = {
    DCRecordSupplierActivate,
    DCRecordSupplierDeActivate,
    DCRecordSupplierDestroy,
    DCRecordSupplierPrepareRE,
    DCRecordSupplierPositionRE,
    DCRecordSupplierCountHits,
    nullptr,
    nullptr,
    0,
};

mmHandle CreateDCRecordSupplier(VirtualDatabase_t* database) {
    return MakeSupplier(kDCSupplier, database, nullptr);
}

// ---- the search supplier -------------------------------------------------------

int RERecordSupplierActivate(RERecordSupplierObject_t* s) {
    if (s->activations++ > 0)
        return s->activations - 1;
    s->privateData = Private(s);
    VirtualDatabase_t* db = Database(s);
    db->Activate(db);
    return db->searchEngine->Activate(db->searchEngine);
}

int RERecordSupplierDeActivate(RERecordSupplierObject_t* s) {
    if (s->activations <= 0)
        return 0;
    if (--s->activations > 0)
        return s->activations;
    VirtualDatabase_t* db = Database(s);
    db->searchEngine->DeActivate(db->searchEngine);
    db->DeActivate(db);
    s->privateData = nullptr;
    return 0;
}

void RERecordSupplierDestroy(RERecordSupplierObject_t* s) {
    DCRecordSupplierDestroy(s);
}

void RERecordSupplierPrepareRE(RERecordSupplierObject_t* s, u32 count) {
    SearchEngineObject_t* se = Database(s)->searchEngine;
    se->SetCacheAhead(se, count);
}

int RERecordSupplierPositionRE(RERecordSupplierObject_t* s, u32 index) {
    SearchEngineObject_t* se = Database(s)->searchEngine;
    return se->PositionRE(se, nullptr, index);
}

u32 RERecordSupplierCountHits(RERecordSupplierObject_t* s) {
    SearchEngineObject_t* se = Database(s)->searchEngine;
    HitCount_t counts;
    std::memset(&counts, 0, sizeof(counts));
    // A result that is not counted yet also answers 0, because the SE_NOT_COUNTED marker would
    // otherwise pass for a number of records. A caller cannot tell this 0 from an empty search.
    if (!se->CountHits(se, &counts, 1, 0) || counts.records == SE_NOT_COUNTED)
        return 0;
    return counts.records;
}

constexpr RERecordSupplierObject_t kRESupplier = {
    RERecordSupplierActivate,
    RERecordSupplierDeActivate,
    RERecordSupplierDestroy,
    RERecordSupplierPrepareRE,
    RERecordSupplierPositionRE,
    RERecordSupplierCountHits,
    nullptr,
    nullptr,
    0,
};

mmHandle CreateRERecordSupplier(VirtualDatabase_t* database) {
    return MakeSupplier(kRESupplier, database, nullptr);
}

// ---- the marked-record supplier ------------------------------------------------

int MRERecordSupplierActivate(RERecordSupplierObject_t* s) {
    if (s->activations++ > 0)
        return s->activations - 1;
    SupplierPrivate* p = Private(s);
    s->privateData = p;
    p->marks = static_cast<MarkedText_t*>(mmLock(p->markedText));
    MarkedTextActivate(p->marks);
    VirtualDatabase_t* db = p->database;
    db->Activate(db);
    db->searchEngine->Activate(db->searchEngine);
    return db->extractor->Activate(db->extractor);
}

int MRERecordSupplierDeActivate(RERecordSupplierObject_t* s) {
    if (s->activations <= 0)
        return 0;
    if (--s->activations > 0)
        return s->activations;
    SupplierPrivate* p = Private(s);
    MarkedTextDeActivate(p->marks);
    p->marks = nullptr;
    VirtualDatabase_t* db = p->database;
    db->extractor->DeActivate(db->extractor);
    db->searchEngine->DeActivate(db->searchEngine);
    db->DeActivate(db);
    s->privateData = nullptr;
    return 0;
}

void MRERecordSupplierDestroy(RERecordSupplierObject_t* s) {
    DCRecordSupplierDestroy(s);
}

// Nothing to ready, as PositionRE looks up each record by itself; the function exists so that
// callers can call through the table for any kind.
void MRERecordSupplierPrepareRE(RERecordSupplierObject_t*, u32) {}

// Record i is the i-th record run of the marks, so a record marked twice is
// read once and every marked record can be reached.
int MRERecordSupplierPositionRE(RERecordSupplierObject_t* s, u32 index) {
    SupplierPrivate* p = Private(s);
    MarkedText_t* marks = static_cast<MarkedText_t*>(mmLock(p->markedText));
    // Negative when index is at or past the number of runs; the extractor is then left where it
    // was.
    i32 first = FirstMarkOfRecord(marks, index);
    if (first < 0)
        return 0;
    RERecord_t record;
    MarkedTextGet(marks, first, &record, nullptr);
    RecordExtractorObject_t* re = p->database->extractor;
    return re->PositionRE(re, &record);
}

// Asks for records, not marks, and this number has to agree with the runs FirstMarkOfRecord finds,
// since indexes below it go to PositionRE. It locks the handle itself and so does not need marks
// to be set.
u32 MRERecordSupplierCountHits(RERecordSupplierObject_t* s) {
    MarkedText_t* marks = static_cast<MarkedText_t*>(mmLock(Private(s)->markedText));
    return MarkedTextCount(marks, MARK_COUNT_RECORDS, nullptr);
}

constexpr RERecordSupplierObject_t kMRESupplier = {
    MRERecordSupplierActivate,
    MRERecordSupplierDeActivate,
    MRERecordSupplierDestroy,
    MRERecordSupplierPrepareRE,
    MRERecordSupplierPositionRE,
    MRERecordSupplierCountHits,
    nullptr,
    nullptr,
    0,
};

mmHandle CreateMRERecordSupplier(VirtualDatabase_t* database, mmHandle markedText) {
    return MakeSupplier(kMRESupplier, database, markedText);
}
