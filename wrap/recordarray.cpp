/*
 * Implements arrays of records that come in two kinds. A plain record array holds one current
 * record and one glue: an index is translated through the optional range, checked against the
 * record count, and the glue is then aimed there and handed to the current record. Because that
 * record is reused, an answer lasts until the next build. The cached kind owns separate record
 * objects in pointer slots, and the held kind fills those slots by walking a source array once, on
 * demand or at construction. A database must be bound before records can be built, and counts are
 * asked for again on each access because they may change.
 */
#include "wrap/recordarray.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/error.h"

namespace {

// Equal to kNone, so TranslateRelative can pass EntryBelow's answer on unchanged.
constexpr unsigned long kNoPosition = core_RecordArray::kNone;

// Range r's numbers below records, as low and width; width 0 when none is.
unsigned long WidthBelow(const prMultipleRange& range, unsigned r, unsigned long records,
                         unsigned long& low) {
    unsigned long high = 0;
    range.GetRange(r, low, high);
    // GetRange gives both ends inclusive, hence the + 1. With 5 records a range 3-7 is cut to 3-4
    // and has width 2. Testing low first also keeps records - 1 from wrapping round when there are
    // no records.
    return low < records ? std::min(high, records - 1) - low + 1 : 0;
}

// How many of the range's numbers lie below records.
unsigned long CountBelow(const prMultipleRange& range, unsigned long records) {
    // Sums the same cut widths that EntryBelow walks, so the positions EntryBelow can answer are
    // exactly 0 to this count less one.
    unsigned long count = 0;
    for (unsigned r = 0; r < range.Count(); ++r) {
        unsigned long low = 0;
        count += WidthBelow(range, r, records, low);
    }
    return count;
}

// The n-th (from 0) of the range's numbers below records, in range order;
// kNoPosition past the last.
unsigned long EntryBelow(const prMultipleRange& range, unsigned long n, unsigned long records) {
    for (unsigned r = 0; r < range.Count(); ++r) {
        unsigned long low = 0;
        const unsigned long width = WidthBelow(range, r, records, low);
        // n counts what is left to skip. For ranges 0-1 and 5-9 over 7 records the widths are 2
        // and 2: n = 3 becomes 1 after the first range and answers 5 + 1 = 6, while n = 4 runs out
        // and gives kNoPosition.
        if (n < width)
            return low + n;
        n -= width;
    }
    return kNoPosition;
}

}  // namespace

// ---- core_ArrayOfRecords -----------------------------------------------------------------

core_ArrayOfRecords::core_ArrayOfRecords(unsigned flags)
    : core_Array(sizeof(core_Record*), flags) {}

core_ArrayOfRecords::core_ArrayOfRecords(const core_ArrayOfRecords& source) : core_Array(source) {
    // Done in this body because a virtual call made while the core_Array base is being constructed
    // would not reach this class's CopyItem.
    DeleteAndCopy(source);
}

core_ArrayOfRecords& core_ArrayOfRecords::operator=(const core_ArrayOfRecords& source) {
    if (this != &source)
        AssignFrom(source);
    return *this;
}

core_ArrayOfRecords::~core_ArrayOfRecords() {
    // Has to happen here: once the core_Array destructor runs, a virtual call no longer reaches
    // this class's DeleteItem and the records would leak.
    DeleteAll();
}

void core_ArrayOfRecords::DeleteItem(void* item) {
    core_Record* record = nullptr;
    // The slot holds a pointer to the record, not the record itself, so the pointer is copied out
    // of the raw storage first. A null pointer is harmless to delete.
    std::memcpy(&record, item, sizeof record);
    delete record;
}

void core_ArrayOfRecords::CopyItem(void* destination, const void* source) {
    core_Record* from = nullptr;
    if (source)
        std::memcpy(&from, source, sizeof from);
    // NewCopy is virtual, so a derived record keeps its type. Without a source, or with a null
    // pointer in it, the slot still gets a real, empty record.
    core_Record* record = from ? from->NewCopy() : new core_Record();
    std::memcpy(destination, &record, sizeof record);
}

core_Record* core_ArrayOfRecords::operator[](unsigned i) const {
    const void* slot = Of(i);
    core_Record* record = nullptr;
    if (slot)
        std::memcpy(&record, slot, sizeof record);
    return record;
}

core_Record* core_ArrayOfRecords::At(unsigned i) {
    // The body mirrors operator[]; the difference lies in Of, whose non-const form is chosen here
    // and makes the slots that are lacking.
    void* slot = Of(i);
    core_Record* record = nullptr;
    if (slot)
        std::memcpy(&record, slot, sizeof record);
    return record;
}

void core_ArrayOfRecords::Append(core_Record* record) {
    // kNotFound as the index asks for a new slot at the end. The caller must not delete the record
    // afterwards.
    PutItem(kNotFound, &record);
}

// ---- core_RecordArray ----------------------------------------------------------------------

core_RecordArray::core_RecordArray(core_Database* database, core_RecordGlue* glue,
                                   core_Callback* callback)
    : callback_(callback) {
    // A glue passed without a database is ignored: it is neither stored nor attached, and stays
    // with the caller.
    if (database)
        SetDatabase(database, glue);
}

core_RecordArray::core_RecordArray(const core_RecordArray& source) {
    Copy(source);
}

core_RecordArray& core_RecordArray::operator=(const core_RecordArray& source) {
    if (this != &source)
        Copy(source);
    return *this;
}

core_RecordArray::~core_RecordArray() {
    Release();
    delete no_record_;
}

// Drops what depends on the database but leaves database_, re_ and context_ alone, so a caller
// that goes on using the array must rebind or clear them. no_record_ stays too, since it belongs
// to no database.
void core_RecordArray::Release() {
    if (glue_)
        glue_->Detach();
    glue_ = nullptr;
    delete record_;
    record_ = nullptr;
    delete range_;
    range_ = nullptr;
    range_count_ = kNone;
}

void core_RecordArray::Copy(const core_RecordArray& source) {
    // SetDatabase keeps the range when the database stays the same, so the old one must go here or
    // it would be lost when range_ is overwritten below.
    delete range_;
    range_ = nullptr;
    if (source.database_) {
        // The copy gets a glue of its own, so that positioning one array does not move the other.
        // The current record is not copied; BuildRecord makes one when needed.
        core_RecordGlue* glue = source.glue_ ? source.glue_->NewCopy() : nullptr;
        SetDatabase(source.database_, glue);
    } else {
        Release();
        database_ = nullptr;
        re_ = nullptr;
        context_ = nullptr;
    }
    callback_ = source.callback_;
    field_list_ = source.field_list_;
    markup_ = source.markup_;
    cache_ahead_ = source.cache_ahead_;
    never_position_ = source.never_position_;
    range_ = source.range_ ? new prMultipleRange(*source.range_) : nullptr;
    range_count_ = source.range_count_;
    range_records_ = source.range_records_;
}

void core_RecordArray::SetDatabase(core_Database* database, core_RecordGlue* glue) {
    // Rebinding to the same database replaces the glue alone and keeps the current record and the
    // range. With another database both are dropped, except on a first binding, where a range set
    // beforehand survives.
    if (database != database_) {
        if (database_) {
            Release();
        }
        database_ = database;
        context_ = core_ContextOf<core_RecordExtractorContext>(database);
        re_ = core_ComponentOf(database, &VirtualDatabase_t::extractor);
    }
    if (!glue && database)
        glue = new core_RecordGlueSimple(database);
    if (glue)
        glue->Attach();  // before the old one goes: they may be the same
    if (glue_)
        glue_->Detach();
    glue_ = glue;
}

// Takes ownership and deletes the range held before, so the range already held must not be passed
// in again. The cached count is dropped because a new range over the same number of records would
// otherwise go unnoticed.
void core_RecordArray::SetRange(prMultipleRange* range) {
    delete range_;
    range_ = range;
    range_count_ = kNone;
}

// A range may name positions past the records (a range typed for another
// search, a count that shrank): they are left out, or the last record
// would be read again for each of them.
unsigned long core_RecordArray::GetCount() {
    const unsigned long records = CountRecords();
    if (!range_)
        return records;
    if (records == kNone)
        return 0;  // a set that cannot be counted has no records to show
    // The cached count holds for one record total. When CountRecords() answers differently, as it
    // does once core_HeldRecords has visited its whole source, the range is cut again.
    if (range_count_ == kNone || range_records_ != records) {
        range_count_ = CountBelow(*range_, records);
        range_records_ = records;
    }
    return range_count_;
}

unsigned long core_RecordArray::TranslateRelative(unsigned long i) {
    // Without a range the index is not checked here; BuildRelative does that through
    // IsPastRecords.
    if (!range_)
        return i;
    const unsigned long records = CountRecords();
    return records == kNone ? kNone : EntryBelow(*range_, i, records);
}

int core_RecordArray::IsPastRecords(unsigned long i) {
    const unsigned long records = CountRecords();
    return i == kNone || records == kNone || i >= records;
}

void core_RecordArray::SetFieldList(const prString& list) {
    field_list_ = list;
    if (record_)
        record_->GetCurrent().SetFieldList(list);
}

void core_RecordArray::SetMarkupLevel(unsigned level) {
    markup_ = level;
    if (record_)
        record_->SetMarkupLevel(level);
}

// A bare pointer swap. The array will later detach the new glue as if it had attached it, so the
// caller must balance the attachments of both glues.
core_RecordGlue* core_RecordArray::SetGlue(core_RecordGlue* glue) {
    core_RecordGlue* previous = glue_;
    glue_ = glue;
    return previous;
}

core_Record& core_RecordArray::BuildRecord(unsigned long i) {
    static core_Record none;  // answered only when memory is short
    if (!record_)
        record_ = new core_Record(database_);
    if (!record_)
        return none;
    // Field list and markup level are set again on every build, so changes a caller made to the
    // shared current record do not carry over to the next position.
    record_->GetCurrent().SetFieldList(field_list_);
    record_->SetMarkupLevel(markup_);
    core_RecordGlue* glue = glue_;
    // The record takes whatever glue SetPosition answers, while glue_ itself stays as it was. With
    // never_position_ set, i is ignored and the glue is used as it stands.
    if (glue && !never_position_)
        glue = glue->SetPosition(i);
    record_->SetRecord(glue);
    return *record_;
}

core_Record& core_RecordArray::BuildRelative(unsigned long i) {
    const unsigned long position = TranslateRelative(i);
    return IsPastRecords(position) ? NoRecord() : BuildRecord(position);
}

// Not the current record emptied: a record over the database with no glue
// still counts and reads the fields the extractor shows.
core_Record& core_RecordArray::NoRecord() {
    static core_Record none;  // answered only when memory is short
    // One object serves every position past the end, so two such answers refer to the same record.
    if (!no_record_)
        no_record_ = new core_Record();
    else
        *no_record_ = core_Record();  // a caller may have assigned a record to it
    return no_record_ ? *no_record_ : none;
}

// ---- core_IndexedItem --------------------------------------------------------------------

core_IndexedItem::core_IndexedItem(core_Database* database, core_RecordGlue* glue,
                                   const prString& dbids, const prString& name,
                                   const prString& field)
    : core_RecordArray(database, glue, nullptr), dbids_(dbids), name_(name), field_(field) {}

core_IndexedItem::core_IndexedItem(const core_IndexedItem& source)
    : core_RecordArray(source), dbids_(source.dbids_), name_(source.name_), field_(source.field_) {}

core_IndexedItem& core_IndexedItem::operator=(const core_IndexedItem& source) {
    if (this != &source) {
        core_RecordArray::operator=(source);
        dbids_ = source.dbids_;
        field_ = source.field_;
        // Goes through the virtual SetName so that a derived class sees the change of name, and
        // comes last so that it finds the new ids and field in place.
        SetName(source.name_);
    }
    return *this;
}

// ---- core_CachedRecordArray ------------------------------------------------------------

core_CachedRecordArray::core_CachedRecordArray(const core_CachedRecordArray& source)
    : core_RecordArray(source), core_ArrayOfRecords(source) {}

core_CachedRecordArray& core_CachedRecordArray::operator=(const core_CachedRecordArray& source) {
    if (this != &source) {
        core_RecordArray::operator=(source);
        core_ArrayOfRecords::operator=(source);
    }
    return *this;
}

core_CachedRecordArray::~core_CachedRecordArray() {
    // The core_ArrayOfRecords destructor runs next and calls DeleteAll again, so DeleteAll has to
    // cope with an array already emptied.
    DeleteAll();
}

core_Record& core_CachedRecordArray::operator[](unsigned long i) {
    static core_Record none;  // answered only when memory is short
    const unsigned long position = TranslateRelative(i);
    if (position == kNone)
        return NoRecord();  // past the records the range leaves
    // With a range, the position is already known to lie below the kept count. Without one it is i
    // itself, and an index past the end grows the array with empty records.
    core_Record* record = At(static_cast<unsigned>(position));
    if (!record)
        return none;
    // A record made just to fill a slot may have no glue, hence the test.
    if (core_RecordGlue* glue = record->GetCurrent().GetGlue())
        glue->ClearContext();
    return *record;
}

void core_CachedRecordArray::SetFieldList(const prString& list) {
    // Names the base's count and operator[] explicitly: plain GetCount() would give the number the
    // range leaves, and plain operator[] would translate i through the range, so kept records
    // outside it would be missed.
    for (unsigned i = 0; i < core_ArrayOfRecords::GetCount(); ++i) {
        if (core_Record* record = core_ArrayOfRecords::operator[](i))
            record->GetCurrent().SetFieldList(list);
    }
}

void core_CachedRecordArray::SetMarkupLevel(unsigned level) {
    for (unsigned i = 0; i < core_ArrayOfRecords::GetCount(); ++i) {
        if (core_Record* record = core_ArrayOfRecords::operator[](i))
            record->SetMarkupLevel(level);
    }
}

core_RecordArray* core_CachedRecordArray::NewCopy() const {
    return new core_CachedRecordArray(*this);
}

// ---- core_HeldRecords --------------------------------------------------------------------

core_HeldRecords::core_HeldRecords(core_Database* database, core_RecordArray* source, int fill,
                                   core_Callback* callback)
    : core_CachedRecordArray(
          database, source && source->GetGlue() ? source->GetGlue()->NewCopy() : nullptr, callback),
      source_(source),
      fill_(fill) {
    Fill();
}

core_HeldRecords::core_HeldRecords(core_RecordArray* source, int owns, int fill,
                                   core_Callback* callback)
    : core_CachedRecordArray(source ? source->GetDatabase() : nullptr,
                             source && source->GetGlue() ? source->GetGlue()->NewCopy() : nullptr,
                             callback),
      source_(source),
      owns_source_(owns),
      fill_(fill) {
    Fill();
}

// The copy resumes at the same source position with its own copies of the records held so far. It
// borrows the source, which must outlive it as long as records remain to be visited.
core_HeldRecords::core_HeldRecords(const core_HeldRecords& source)
    : core_CachedRecordArray(source),
      source_(source.source_),
      fill_(source.fill_),
      next_(source.next_),
      source_count_(source.source_count_) {}

core_HeldRecords& core_HeldRecords::operator=(const core_HeldRecords& source) {
    if (this != &source) {
        if (owns_source_)
            delete source_;
        core_CachedRecordArray::operator=(source);
        source_ = source.source_;
        // The new source still belongs to someone else, so the destructor must not delete it.
        owns_source_ = 0;
        fill_ = source.fill_;
        next_ = source.next_;
        source_count_ = source.source_count_;
    }
    return *this;
}

core_HeldRecords::~core_HeldRecords() {
    if (owns_source_)
        delete source_;
}

void core_HeldRecords::Fill() {
    // The source is counted once, here; records it gains later are not visited. A count of 0
    // equals next_, so MoreRecords() is false at once and the array is empty.
    source_count_ = source_ ? source_->CountRecords() : 0;
    if (source_count_ == kNone)
        source_count_ = 0;  // a source that could not be counted has nothing to visit
    if (!fill_)
        return;
    core_Callback* callback = GetCallback();
    unsigned task = 0;
    if (callback) {
        task = callback->CheckIn();
        if (core_CallbackReport* report = callback->GetReport())
            report->SetTaskId(task);
    }
    // The number held can never exceed the source count, so the limit on held records does not
    // stop the loop; it runs to the end of the source unless cancelled or halted by an error.
    AddRecords(source_count_);
    if (callback)
        callback->CheckOut(task);
}

void core_HeldRecords::AddRecords(unsigned long n) {
    core_Callback* callback = GetCallback();
    // Held index n needs n + 1 records: for n = 2 the visit goes on until three are held.
    while (core_ArrayOfRecords::GetCount() <= n && next_ < source_count_) {
        // Copied because the source may reuse the record it answers. next_ moves on before the
        // test, so a record is not visited twice even when the loop breaks below.
        core_Record copy((*source_)[next_++]);
        if (copy.IsHeld()) {
            // The local copy ends with this pass, so the array is given one of its own on the
            // heap.
            if (core_Record* kept = copy.NewCopy())
                AddRecord(kept);
        }
        if (callback) {
            if (core_CallbackReport* report = callback->GetReport()) {
                report->SetPercent(Percent(next_, source_count_))
                    .SetNumberProcessed(next_)
                    .SetTotal(source_count_);
            }
            // A zero answer cancels. The warning is set only when no error is pending, so a real
            // error is not overwritten. next_ keeps its place, and a later operator[] can resume
            // from there.
            if (!callback->Report()) {
                if (LastErrorCode() == 0)
                    SetError(ERR_WARNING);
                break;
            }
        }
        // Checked after Report(), so an error raised during the callback also ends the visit. Code
        // and message are passed on to the callback's report.
        if (LastErrorCode() != 0) {
            if (callback && callback->GetReport()) {
                callback->GetReport()->SetErrorCode(LastErrorCode());
                callback->GetReport()->SetErrorMessage(prString(LastErrorMsg()));
            }
            break;
        }
    }
}

unsigned core_HeldRecords::Percent(unsigned long next, unsigned long count) {
    // In 64 bits: next × 100 passes 32 bits beyond 42 million records.
    if (count == 0)
        return 0;
    // Rounds down: 2 of 3 gives 66, and 100 appears only once next reaches count.
    return static_cast<unsigned>(static_cast<unsigned long long>(next) * 100 / count);
}

unsigned long core_HeldRecords::CountRecords() {
    // The answer can drop when the visit ends: with 100 source records of which 10 are held, it is
    // 100 until the last one is visited and 10 from then on. A caller looping over the array
    // should ask again rather than keep the first answer.
    return MoreRecords() ? source_count_ : core_ArrayOfRecords::GetCount();
}

core_Record& core_HeldRecords::operator[](unsigned long i) {
    if (MoreRecords() && i >= core_ArrayOfRecords::GetCount())
        AddRecords(i);
    // Tested again because the visit may have ended, by cancel, error or an exhausted source,
    // before record i was found.
    if (i < core_ArrayOfRecords::GetCount())
        return *core_ArrayOfRecords::operator[](static_cast<unsigned>(i));
    return NoRecord();  // the source's first record need not be held
}

core_RecordArray* core_HeldRecords::NewCopy() const {
    return new core_HeldRecords(*this);
}
