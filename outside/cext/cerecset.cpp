/*
 * Gives a record array a cursor: a current record, a current field within it, and a text supplier
 * that is handed that field. PositionAtRecord must succeed before a field or hit can be reached,
 * and each move first leaves the old field, so a failed move ends on no field rather than on the
 * previous one. Marks and contents entries can also be asked for by database index and record
 * number; those look-ups go through a separate probe record and leave the cursor where it is.
 * Sorted and held-title sets are new objects over copies of the array, which the caller receives
 * and must delete.
 */
#include "outside/cext/cerecset.h"

#include <algorithm>
#include <string>

#include "core/dbfiles/toc.h"
#include "wrap/record.h"
#include "wrap/recordsorter.h"

// Settings the array already carries win over the set's defaults; where it has none, the set's are
// written back to it, so that both agree from the start. A null array is never owned and gives a
// set that counts 0 records.
ceRecordSet::ceRecordSet(core_RecordArray* array, ceMarkedRecordSet* marked, int owns)
    : array_(array), owns_(array && owns), marked_(marked), supplier_(new ceKRTSupplier(nullptr)) {
    if (!array_)
        return;
    if (core_Database* database = array_->GetDatabase())
        databases_.push_back(database);
    field_list_ = array_->GetFieldList();
    if (field_list_.IsEmpty())
        SetFieldList(nullptr);
    if (array_->GetMarkupLevel() != 0xFFFFFFFFu)
        markup_ = array_->GetMarkupLevel();
    else
        array_->SetMarkupLevel(markup_);
}

// The copy has its own array even when the source only borrowed one, so it owns what NewCopy
// returns. The cursor is not carried over, since current_ points at a record obtained from the
// source's array. The unsorted array in sort_source_ is shared, not copied.
ceRecordSet::ceRecordSet(const ceRecordSet& source)
    : marked_(source.marked_),
      field_list_(source.field_list_),
      markup_(source.markup_),
      supplier_(new ceKRTSupplier(nullptr)),
      databases_(source.databases_),
      sort_fields_(source.sort_fields_),
      sort_source_(source.sort_source_) {
    if (!source.array_)
        return;
    array_ = source.array_->NewCopy();
    owns_ = array_ != nullptr;
    if (array_) {
        array_->SetFieldList(field_list_);
        array_->SetMarkupLevel(markup_);
    }
}

// Members are destroyed after this body runs, so a sorted set's sorter is deleted before
// sort_source_ lets go of the array it was built on.
ceRecordSet::~ceRecordSet() {
    if (owns_)
        delete array_;
}

unsigned long ceRecordSet::GetCount() {
    if (!array_)
        return 0;
    // kNone becomes 0 here, so that PositionAtRecord's range check refuses every record when the
    // array gives no count.
    const unsigned long count = array_->GetCount();
    return count == core_RecordArray::kNone ? 0 : count;
}

unsigned long ceRecordSet::CountRecords() {
    if (!array_)
        return 0;
    const unsigned long count = array_->CountRecords();
    return count == core_RecordArray::kNone ? 0 : count;
}

unsigned long ceRecordSet::TranslateRelative(unsigned long record) {
    return array_ ? array_->TranslateRelative(record) : record;
}

// Takes a place in the array, not a record number. A place out of range still drops the old
// position, and passing cNONE is how SetRange and Refresh do just that.
int ceRecordSet::PositionAtRecord(unsigned long record) {
    LeaveField();
    current_ = nullptr;
    record_ = cNONE;
    if (record == cNONE || record >= GetCount())
        return 0;
    current_ = &(*array_)[record];
    record_ = record;
    // Called for its side effect: the record's database joins databases_ if it is new there.
    GetDatabaseIndex();
    return 1;
}

core_Field* ceRecordSet::PositionAtField(unsigned index) {
    LeaveField();
    if (!current_ || index == cNO_FIELD || index >= CountFields())
        return nullptr;
    core_RecordField& field = current_->Skipto(index);
    if (!field.AtValidField())
        return nullptr;
    field_ = index;
    TakeText();
    return field.GetField();
}

int ceRecordSet::PositionAtField(const char* shortName) {
    LeaveField();
    if (!current_ || !shortName || !*shortName)
        return 0;
    core_RecordField& field = current_->Skipto(shortName);
    if (!field.AtValidField())
        return 0;
    // The field was found by name, so its index is read back from the record; the hit methods and
    // the index form of PositionAtField count the same way.
    field_ = field.GetRelativePosition();
    TakeText();
    return 1;
}

unsigned long ceRecordSet::GetRecNum() {
    return current_ ? current_->GetRecordNumber() : 0;
}

// New databases are only appended, so an index handed out earlier stays good: with two known, a
// record from a third gets 2, and later records from it get 2 again. Without a record the answer
// is 0, the same as for the first database.
unsigned ceRecordSet::GetDatabaseIndex() {
    core_Database* database = current_ ? current_->GetDatabase() : nullptr;
    if (!database)
        return 0;
    auto found = std::find(databases_.begin(), databases_.end(), database);
    if (found != databases_.end())
        return static_cast<unsigned>(found - databases_.begin());
    databases_.push_back(database);
    return static_cast<unsigned>(databases_.size() - 1);
}

// The first database can be asked for before any is listed, and then comes from the array itself;
// other indexes must already be in the list.
core_Database* ceRecordSet::GetDatabase(unsigned index) {
    if (index == cFIRST_DATABASE)
        return databases_.empty() ? (array_ ? array_->GetDatabase() : nullptr) : databases_[0];
    return index < databases_.size() ? databases_[index] : nullptr;
}

const FieldInfo_t* ceRecordSet::GetFieldInfo() {
    if (!current_ || field_ == cNO_FIELD)
        return nullptr;
    core_Field* field = current_->GetCurrent().GetField();
    return field ? field->GetCoreObject() : nullptr;
}

unsigned ceRecordSet::CountFields() {
    return current_ ? current_->CountFields() : 0;
}

unsigned ceRecordSet::CountReferenceFields() {
    if (!current_)
        return 0;
    // Counting walks the record's fields: the current field is left.
    LeaveField();
    return current_->CountReferenceFields();
}

ceTextSupplier* ceRecordSet::GetTextSupplier() {
    return supplier_.get();
}

// Joins the short names of the first database's fields with commas. Field sets and nameless fields
// are left out: AB, a field set and TI give "AB,TI".
prString ceRecordSet::EveryField() {
    core_Database* database = GetDatabase();
    if (!database)
        return prString("");
    core_FieldTable table(database);
    const unsigned count = table.Lookup(prString(""), 1);
    std::string names;
    for (unsigned i = 0; i < count; ++i) {
        core_Field& field = table.Skipto(i);
        if (field.IsFieldSet() || field.GetShortName().IsEmpty())
            continue;
        if (!names.empty())
            names += ',';
        names += field.GetShortName().GetPtr();
    }
    return prString(names.c_str());
}

// Null or empty text means every field. The current field is left because its index was taken
// under the old list; the record itself stays current and gets the new list too.
void ceRecordSet::SetFieldList(const char* list) {
    LeaveField();
    field_list_ = list && *list ? prString(list) : EveryField();
    if (array_)
        array_->SetFieldList(field_list_);
    if (current_)
        current_->SetFieldList(field_list_);
}

// The supplier's text was taken at the old level, so the caller has to position at a field again
// to read it at the new one.
void ceRecordSet::SetMarkupLevel(unsigned level) {
    LeaveField();
    markup_ = level;
    if (array_)
        array_->SetMarkupLevel(level);
    if (current_)
        current_->SetMarkupLevel(level);
}

// ---- hits ----------------------------------------------------------------------------------

int ceRecordSet::TookHitField(core_RecordField& field) {
    // Common end of the hit moves: the record has already moved to a field, and this either adopts
    // it with its text or reports that there was no hit.
    if (!field.AtValidField()) {
        LeaveField();
        return 0;
    }
    field_ = field.GetRelativePosition();
    TakeText();
    return 1;
}

int ceRecordSet::FirstHit() {
    LeaveField();
    return current_ ? TookHitField(current_->FirstHit()) : 0;
}

int ceRecordSet::LastHit() {
    LeaveField();
    return current_ ? TookHitField(current_->LastHit()) : 0;
}

// The search starts from the field passed in, not from the one the set stands on, which LeaveField
// has just forgotten.
int ceRecordSet::NextHit(unsigned field) {
    LeaveField();
    if (!current_ || field == cNO_FIELD || field >= CountFields())
        return 0;
    current_->Skipto(field);
    return TookHitField(current_->NextHit());
}

int ceRecordSet::PrevHit(unsigned field) {
    LeaveField();
    if (!current_ || field == cNO_FIELD || field == 0)
        return 0;
    const unsigned fields = CountFields();
    if (fields == 0)
        return 0;
    // With 5 fields, 5 and 9 both mean "past the end" and become 5: the record goes to field 4 and
    // LastHit is used. A field of 3 goes to 3 and uses PrevHit. Field 0 was refused above, having
    // nothing before it.
    if (field > fields)
        field = fields;
    current_->Skipto(field < fields ? field : fields - 1);
    if (field == fields) {
        // Before a place past the last field: the last field counts too.
        return TookHitField(current_->LastHit());
    }
    return TookHitField(current_->PrevHit());
}

// ---- marks ---------------------------------------------------------------------------------

namespace {

bool Named(const char* name) {
    return name && *name;
}

}  // namespace

core_MarkedText* ceRecordSet::Marks() const {
    return marked_ ? marked_->GetMarkedText() : nullptr;
}

// The probe is reused while the database stays the same, and each call moves it. The pointer
// therefore belongs to the set and shows the asked record only until the next call with another
// one.
core_Record* ceRecordSet::RecordOf(unsigned dbIndex, unsigned long recordNumber) {
    core_Database* database = GetDatabase(dbIndex);
    if (!database)
        return nullptr;
    if (!probe_ || probe_->GetDatabase() != database)
        probe_ = std::make_unique<core_Record>(database);
    probe_->SetRecord(recordNumber);
    return probe_.get();
}

// Without a name the whole record is asked about. With a name and a nonzero level, a contents
// entry of type TOC_TYPE_LOWER is asked about instead of the field; entries of other types fall
// back to the field name.
ceRecordSet::MarkStatus ceRecordSet::IsMarked(unsigned dbIndex, unsigned long recordNumber,
                                              const char* name, unsigned level) {
    core_MarkedText* marks = Marks();
    if (!marks || marks->CountRecords() == 0)
        return Unmarked;
    core_Record* record = RecordOf(dbIndex, recordNumber);
    if (!record)
        return Unmarked;
    if (!Named(name))
        return static_cast<MarkStatus>(marks->IsMarked(*record));
    if (level) {
        // This moves the probe again, but to the same record of the same database, so record is
        // still good for the last line.
        core_TOCEntry* entry = GetTOCEntry(dbIndex, recordNumber, name);
        if (entry && entry->GetType() == TOC_TYPE_LOWER)
            return static_cast<MarkStatus>(marks->IsMarked(*entry));
    }
    return static_cast<MarkStatus>(marks->IsMarked(*record, prString(name)));
}

// Unlike IsMarked and UnMark, this takes a place in the array and moves the cursor there. The
// record stays current afterwards, while the field is left.
void ceRecordSet::Mark(unsigned long record, unsigned field, unsigned level) {
    core_MarkedText* marks = Marks();
    if (!marks || !PositionAtRecord(record))
        return;
    if (field == cNO_FIELD) {
        marks->Mark(*current_, 1);
        return;
    }
    if (!PositionAtField(field))
        return;
    core_RecordField& at = current_->GetCurrent();
    core_TOCEntry* entry = level ? at.GetTOCEntry() : nullptr;
    if (entry && entry->GetType() == TOC_TYPE_LOWER)
        marks->Mark(*entry, 1);
    else
        marks->Mark(at, 1);
    LeaveField();
}

// Chooses between record, lower entry and field by the same tests as IsMarked, so both address the
// same mark; changing one means changing the other.
void ceRecordSet::UnMark(unsigned dbIndex, unsigned long recordNumber, const char* name,
                         unsigned level) {
    core_MarkedText* marks = Marks();
    core_Record* record = marks ? RecordOf(dbIndex, recordNumber) : nullptr;
    if (!record)
        return;
    if (!Named(name)) {
        marks->UnMark(*record);
        return;
    }
    if (level) {
        core_TOCEntry* entry = GetTOCEntry(dbIndex, recordNumber, name);
        if (entry && entry->GetType() == TOC_TYPE_LOWER) {
            marks->UnMark(*entry);
            return;
        }
    }
    marks->UnMark(*record, prString(name));
}

void ceRecordSet::UnMarkAll() {
    if (core_MarkedText* marks = Marks())
        marks->UnMarkAll();
}

// ---- tables of contents ----------------------------------------------------------------------

core_TOCEntry* ceRecordSet::GetTOCEntry() {
    if (!current_)
        return nullptr;
    core_RecordField& at = current_->GetCurrent();
    // With no current field the name stays null, and the call below then uses the record's first
    // field.
    const char* name =
        field_ != cNO_FIELD && at.GetField() ? at.GetField()->GetShortName().GetPtr() : nullptr;
    return GetTOCEntry(GetDatabaseIndex(), GetRecNum(), name);
}

core_TOCEntry* ceRecordSet::GetTOCEntry(unsigned dbIndex, unsigned long recordNumber,
                                        const char* name) {
    core_Database* database = GetDatabase(dbIndex);
    if (!database)
        return nullptr;
    // The entry belongs to the set and is replaced by the next call, so callers must not keep or
    // delete it. It is returned even when the database has no table of contents; a non-null result
    // alone does not show that the record has a place in one.
    entry_ = std::make_unique<core_TOCEntry>(database);
    if (entry_->DatabaseHasTOC()) {
        core_Record* record = RecordOf(dbIndex, recordNumber);
        std::string field = Named(name) ? name : "";
        if (field.empty() && record) {
            // The record's first field names its place.
            core_RecordField& first = record->Skipto(0u);
            if (first.AtValidField() && first.GetField())
                field = first.GetField()->GetShortName().GetPtr();
        }
        entry_->SetRecord(record ? record->GetDbid() : prString(), recordNumber,
                          prString(field.c_str()), nullptr);
    }
    return entry_.get();
}

// ---- new sets ------------------------------------------------------------------------------

namespace {

// The sorter's form of a sort text: "AU,PY,d" (the fields, then the
// direction for all of them) becomes "AU d,PY"; a text whose last item is
// no direction letter is taken as it is.
std::string SorterForm(const std::string& text) {
    const size_t comma = text.rfind(',');
    // Only a single character after the last comma can be a direction. In "AU,PY" the comma is at
    // 2 and the size is 5, so 4 differs from 5 and the text is returned unchanged.
    if (comma == std::string::npos || comma + 2 != text.size())
        return text;
    const char direction = text[comma + 1];
    if (direction != 'a' && direction != 'A' && direction != 'd' && direction != 'D')
        return text;
    const std::string fields = text.substr(0, comma);
    const size_t first = fields.find(',');
    // Setting bit 0x20 turns A and D into lower case and leaves a and d as they are.
    const std::string letter(1, static_cast<char>(direction | 0x20));
    if (first == std::string::npos)
        return fields + " " + letter;
    return fields.substr(0, first) + " " + letter + fields.substr(first);
}

}  // namespace

ceRecordSet* ceRecordSet::GetSortedSet(const char* sortText, core_Callback* callback) {
    if (!array_)
        return nullptr;
    // The records in their own order: a sorted set's source.
    core_RecordArray* own = sort_source_ ? sort_source_.get() : array_;
    // Copying the unsorted array keeps a second sort from building on the first, and lets an empty
    // sort text bring back the original order.
    core_RecordArray* records = own->NewCopy();
    if (!records)
        return nullptr;
    ceRecordSet* set = nullptr;
    if (!sortText || !*sortText) {
        set = new ceRecordSet(records, marked_, 1);
    } else {
        // The shared pointer owns the copy from here on, while the new set owns the sorter over
        // it. Storing it in sort_source_ keeps the copy alive as long as the sorter needs it.
        std::shared_ptr<core_RecordArray> source(records);
        auto* sorter = new core_RecordSorter(records, callback);
        sorter->SetSortFields(SorterForm(sortText).c_str());
        sorter->Sort(0, 0xFFFFFFFFul);
        set = new ceRecordSet(sorter, marked_, 1);
        set->sort_source_ = source;
        set->sort_fields_ = prString(sortText);
    }
    // The constructor took its settings from the new array; these two calls replace them with this
    // set's own.
    set->SetFieldList(field_list_.GetPtr());
    set->SetMarkupLevel(markup_);
    return set;
}

ceRecordSet* ceRecordSet::GetHeldTitles(core_Callback* callback) {
    if (!array_)
        return nullptr;
    core_RecordArray* source = array_->NewCopy();
    if (!source)
        return nullptr;
    // sort_source_ is not set for the result, so sorting it later starts from the held records and
    // not from the array beneath them.
    auto* held = new core_HeldRecords(source, 1, 1, callback);
    auto* set = new ceRecordSet(held, marked_, 1);
    set->SetFieldList(field_list_.GetPtr());
    set->SetMarkupLevel(markup_);
    return set;
}

// Takes over the range: it goes to the array, or is deleted here when there is none, so the caller
// must not use it again. The position is dropped first because it was found under the old range.
void ceRecordSet::SetRange(prMultipleRange* range) {
    PositionAtRecord(cNONE);
    if (array_)
        array_->SetRange(range);
    else
        delete range;
}

// ---- the session's marked set ------------------------------------------------------------------

ceMarkedRecordSet::ceMarkedRecordSet(core_Database* database)
    : ceRecordSet(new core_MarkedText(database), nullptr, 1),
      marks_(static_cast<core_MarkedText*>(GetRecordArray())) {
    // The base constructor was given a null marked set, as this object was not yet complete; now
    // it can name itself. The marked text is both the record array and the store of marks, and
    // marks_ is a second pointer to it that must not be deleted.
    SetMarkedSet(this);
}

// Marking and unmarking change the very array this set stands on, so a position held from before
// may no longer fit.
void ceMarkedRecordSet::Refresh() {
    PositionAtRecord(cNONE);
}

unsigned long ceMarkedRecordSet::NumberMarked() {
    return marks_->CountRecords();
}

void ceRecordSet::LeaveField() {
    field_ = cNO_FIELD;
    supplier_->Read(nullptr, markup_);
}

// Needs a current record standing at a valid field; the callers check AtValidField first.
void ceRecordSet::TakeText() {
    supplier_->Read(&current_->GetCurrent(), markup_);
}
