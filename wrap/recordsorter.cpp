/*
 * Presents the records of one array in sorted order by placing the core sorter over a supplier
 * whose callbacks read that source array. MakeSupplier builds the reference-counted state,
 * DestroySupplier drops one use of it, and CopyOnWrite gives an array its own state before
 * SetSortFields or Sort changes it. During a sort, control goes from the core back into the
 * Supplier functions, which find the source through the supplier's privateData. Without a source
 * or a core database there is no state: counts and sorts answer 0 and setting fields does nothing.
 */
#include "wrap/recordsorter.h"

#include <cstring>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/runtime/callback.h"
#include "core/runtime/mm.h"
#include "core/search/cbmapper.h"
#include "core/search/recsupply.h"
#include "wrap/glue.h"

namespace {

constexpr u32 SORTER_CATEGORY = 1;

}  // namespace

// The supplier block is freed by the core sorter, so the handle borrows it.
struct core_RecordSorter::Shared : RecordSupplierHandle {
    explicit Shared(mmHandle block) : RecordSupplierHandle(block, 0) {}

    // Held by value, so the core functions are always given this member's address and the state
    // must not move while it is in use.
    RecordSorterObject_t sorter{};
    // Starts at 1 for the array that creates the state; each further array sharing it adds one.
    unsigned uses = 1;
    core_RecordArray* source = nullptr;
    core_Database* database = nullptr;  // the sorter's
    prString sortOrder;                 // kept for the copy made on write
    mmHandle progress = nullptr;        // CallBackSRCreate's object, or null
    // The callback that progress was made for, compared by address in BindCallback to tell whether
    // a new object is needed.
    core_Callback* progressFor = nullptr;
};

// ---- life ------------------------------------------------------------------------------------

core_RecordSorter::core_RecordSorter(core_Database* database, core_RecordArray* source,
                                     core_Callback* callback)
    : core_RecordArray(database, nullptr, callback), source_(source) {  // a simple glue
    MakeSupplier(source);
}

// A null source gives a null database, so MakeSupplier builds nothing and the array stays without
// state.
core_RecordSorter::core_RecordSorter(core_RecordArray* source, core_Callback* callback)
    : core_RecordSorter(source ? source->GetDatabase() : nullptr, source, callback) {}

core_RecordSorter::core_RecordSorter(const core_RecordSorter& source)
    : core_RecordArray(source), shared_(source.shared_), source_(source.source_) {
    if (shared_)
        ++shared_->uses;
}

// Self-assignment must return early: with a single use, DestroySupplier would delete the state
// that is about to be shared.
core_RecordSorter& core_RecordSorter::operator=(const core_RecordSorter& source) {
    if (this == &source)
        return *this;
    DestroySupplier();
    core_RecordArray::operator=(source);
    shared_ = source.shared_;
    source_ = source.source_;
    if (shared_)
        ++shared_->uses;
    return *this;
}

core_RecordSorter::~core_RecordSorter() {
    DestroySupplier();
}

core_RecordArray* core_RecordSorter::NewCopy() const {
    return new core_RecordSorter(*this);
}

// Replaces this array's state with a fresh, unshared one over the source. Only the sort fields
// carry over; any earlier sorted order does not.
void core_RecordSorter::MakeSupplier(core_RecordArray* source) {
    // Copied out first, because DestroySupplier may delete the state that holds it.
    prString sortOrder = shared_ ? shared_->sortOrder : prString();
    DestroySupplier();
    core_Database* database = GetDatabase();
    VirtualDatabase_t* core = database ? database->GetCoreObject() : nullptr;
    if (!source || !core)
        return;
    mmHandle block =
        mmAlloc(sizeof(RERecordSupplierObject_t), MM_SINGLE | MM_ZEROFILL, SORTER_CATEGORY, 0);
    if (!block)
        return;
    shared_ = new Shared(block);
    shared_->source = source;
    shared_->database = database;
    static constexpr RERecordSupplierObject_t kSupplier = {
        SupplierActivate,
        SupplierDeActivate,
        SupplierDestroy,
        SupplierPrepareRE,
        SupplierPositionRE,
        SupplierCountHits,
        nullptr,
        nullptr,
        0,
    };
    auto* supplier = static_cast<RERecordSupplierObject_t*>(mmLock(block));
    *supplier = kSupplier;
    // Set before the core sorter is created over the block, so that a supplier call finds the
    // shared state from the start.
    supplier->privateData = shared_;

    // The record goes into the shared state; the core's own block for it
    // is freed (the private state stays with the copy).
    mmHandle sorter = CreateRecordSorter(core, block);
    std::memcpy(&shared_->sorter, mmLock(sorter), sizeof(RecordSorterObject_t));
    mmFree(sorter);
    shared_->sorter.Activate(&shared_->sorter);
    // A new state has progressFor null, so this does nothing when the array has no callback.
    BindCallback();
    if (sortOrder.GetSize()) {
        shared_->sortOrder = sortOrder;
        shared_->sorter.SetSortFields(&shared_->sorter, sortOrder.GetPtr());
    }
}

// Gives up this array's use; the last user tears the state down. With two users the count goes
// from 2 to 1 and the other array keeps everything.
void core_RecordSorter::DestroySupplier() {
    Shared* shared = shared_;
    shared_ = nullptr;
    if (!shared || --shared->uses > 0)
        return;
    RecordSorterObject_t* sorter = &shared->sorter;
    // The sorter goes first, since it still refers to the progress object and, through the
    // supplier, to the shared state. The progress object follows, and the shared state is deleted
    // last.
    sorter->DeActivate(sorter);
    sorter->Destroy(sorter);  // destroys and frees the supplier block
    if (shared->progress) {
        auto* object = static_cast<CallBackObject_t*>(mmLock(shared->progress));
        object->Destroy(object);
        mmFree(shared->progress);
    }
    delete shared;
}

// A state with one use is changed in place. With two users, MakeSupplier lowers the old count to 1
// and gives this array a new state whose count is also 1. An array without state tries again to
// build one here.
void core_RecordSorter::CopyOnWrite() {
    if (!shared_ || shared_->uses > 1)
        MakeSupplier(source_);
}

void core_RecordSorter::BindCallback() {
    core_Callback* callback = GetCallback();
    if (!shared_ || shared_->progressFor == callback)
        return;
    // The sorter lets go of the old progress object before that object is destroyed, so it never
    // holds a freed handle.
    shared_->sorter.SetCallback(&shared_->sorter, nullptr);
    if (shared_->progress) {
        auto* object = static_cast<CallBackObject_t*>(mmLock(shared_->progress));
        object->Destroy(object);
        mmFree(shared_->progress);
        shared_->progress = nullptr;
    }
    shared_->progressFor = callback;
    if (callback) {
        shared_->progress = CallBackSRCreate(SupplierProgressReport, callback);
        shared_->sorter.SetCallback(&shared_->sorter, shared_->progress);
    }
}

// ---- sorting ---------------------------------------------------------------------------------

void core_RecordSorter::SetSortFields(const char* sortOrder) {
    CopyOnWrite();
    if (!shared_)
        return;
    // Remembered here as well as in the core, so that MakeSupplier can set the same fields on a
    // later copy.
    shared_->sortOrder = prString(sortOrder);
    shared_->sorter.SetSortFields(&shared_->sorter, sortOrder);
}

unsigned long core_RecordSorter::Sort(unsigned long start, unsigned long count) {
    CopyOnWrite();
    if (!shared_)
        return 0;
    // The array's callback may have been replaced since the state was made, so it is bound again
    // before each sort.
    BindCallback();
    core_Callback* callback = GetCallback();
    // The early return lies above this, so each CheckIn is matched by the CheckOut below, which
    // takes its task number.
    const unsigned task = callback ? callback->CheckIn() : 0;
    // 0xFFFFFFFF reads as -1: to the end.
    const u32 sorted = shared_->sorter.SortRange(&shared_->sorter, static_cast<u32>(start),
                                                 static_cast<i32>(static_cast<u32>(count)));
    if (callback)
        callback->CheckOut(task);
    return sorted;
}

// Copies the range's entries into low and high pairs for the core, which receives them in one call
// and so sorts them as one set.
unsigned long core_RecordSorter::Sort(prMultipleRange& range) {
    CopyOnWrite();
    if (!shared_)
        return 0;
    BindCallback();
    std::vector<RecordSortRange_t> pairs(range.Count());
    for (unsigned i = 0; i < range.Count(); ++i) {
        unsigned long low = 0;
        unsigned long high = 0;
        range.GetRange(i, low, high);
        pairs[i] = {static_cast<u32>(low), static_cast<u32>(high)};
    }
    core_Callback* callback = GetCallback();
    const unsigned task = callback ? callback->CheckIn() : 0;
    const u32 sorted =
        shared_->sorter.SortRanges(&shared_->sorter, pairs.data(), static_cast<u32>(pairs.size()));
    if (callback)
        callback->CheckOut(task);
    return sorted;
}

unsigned long core_RecordSorter::CountRecords() {
    return shared_ ? shared_->sorter.CountRecords(&shared_->sorter) : 0;
}

// The index passes through the array's range first, and one past the end yields NoRecord without
// touching the sorter. MapRecord must run before BuildRecord, with the glues' remembered context
// cleared in between.
core_Record& core_RecordSorter::operator[](unsigned long i) {
    const unsigned long j = TranslateRelative(i);
    if (IsPastRecords(j))
        return NoRecord();
    if (shared_)
        shared_->sorter.MapRecord(&shared_->sorter, static_cast<u32>(j));
    // The extractor was moved behind the glues' backs.
    core_Record::ClearContext(GetDatabase());
    return BuildRecord(j);
}

// ---- the supplier the source answers ---------------------------------------------------------

int core_RecordSorter::SupplierActivate(RERecordSupplierObject_t*) {
    return 1;
}

int core_RecordSorter::SupplierDeActivate(RERecordSupplierObject_t*) {
    return 0;
}

// Nothing to release: DestroySupplier deletes the shared state itself.
void core_RecordSorter::SupplierDestroy(RERecordSupplierObject_t*) {}

// Passes the number of records the sorter expects to read on to the source as its cache-ahead.
void core_RecordSorter::SupplierPrepareRE(RERecordSupplierObject_t* supplier, u32 count) {
    static_cast<Shared*>(supplier->privateData)->source->SetCacheAhead(count);
}

// The source's record i on the sorter's database's extractor: synchronising
// the record puts it there when the record is of that database; a record of
// another one (a group's member) is shown by its code and number.
int core_RecordSorter::SupplierPositionRE(RERecordSupplierObject_t* supplier, u32 index) {
    Shared* shared = static_cast<Shared*>(supplier->privateData);
    core_Record& record = (*shared->source)[index];
    record.Synchronize();
    core_Database* own = record.GetDatabase();
    // Synchronize has already placed such a record on the right extractor. A record without a
    // database is accepted as it stands.
    if (!own || own == shared->database)
        return 1;
    RecordExtractorObject_t* re = core_ComponentOf(shared->database, &VirtualDatabase_t::extractor);
    if (!re)
        return 0;
    RERecord_t descriptor;
    RERecordInit(&descriptor);
    const prString& id = record.GetDbid();
    // A longer code is cut to one byte less than the field, so the last byte stays as RERecordInit
    // left it.
    const size_t n = id.GetSize() < sizeof descriptor.databaseCode - 1
                         ? id.GetSize()
                         : sizeof descriptor.databaseCode - 1;
    if (n)
        std::memcpy(descriptor.databaseCode, id.GetPtr(), n);
    descriptor.recordNumber = static_cast<u32>(record.GetRecordNumber());
    descriptor.headerOffset = -1;
    return re->PositionRE(re, &descriptor);
}

// A source that could not count (kNone) offers no records.
u32 core_RecordSorter::SupplierCountHits(RERecordSupplierObject_t* supplier) {
    const unsigned long n = static_cast<Shared*>(supplier->privateData)->source->CountRecords();
    return n == kNone ? 0 : static_cast<u32>(n);
}

// Runs inside the sort, with userData being the callback given to CallBackSRCreate. Without a
// report object the figures are skipped, but the callback is still asked and its answer goes back
// to the sorter.
int core_RecordSorter::SupplierProgressReport(const void* report, void* userData) {
    auto* callback = static_cast<core_Callback*>(userData);
    const auto* status = static_cast<const RecordSorterStatusReport_t*>(report);
    if (core_CallbackReport* out = callback->GetReport()) {
        out->SetPercent(core_HeldRecords::Percent(status->done, status->toDo));
        out->SetNumberProcessed(status->done);
        out->SetTotal(status->toDo);
    }
    return callback->Report();
}
