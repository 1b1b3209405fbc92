/*
 * Reads records field by field through one core extractor that many record and field objects of a
 * database share. Each core_RecordField holds its own record glue, field list, markup level and
 * position, and core_RecordExtractorContext compares these with the extractor and moves it where
 * they differ. core_Record drives one current field: it synchronizes, moves the extractor, stores
 * the new position in the field and reports it to the context. On top of that it counts fields,
 * fetches hits and builds keys that identify a record by its text. Those operations change the
 * field list for a while, so the current field is lost afterwards.
 */
#include "wrap/record.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/collate.h"
#include "core/runtime/mm.h"
#include "core/runtime/util.h"
#include "core/search/rebase.h"
#include "wrap/toc.h"

namespace {

// The extractor's current field list as text (empty when none).
prString ExtractorFieldList(RecordExtractorObject_t* re) {
    if (!re || !re->GetFieldList)
        return prString();
    mmHandle list = re->GetFieldList(re);
    if (!list)
        return prString();
    prString text(static_cast<const char*>(mmLock(list)));
    // The handle is the caller's to free, once its text has been taken.
    mmFree(list);
    return text;
}

bool SameText(const prString& a, const prString& b) {
    return a.GetSize() == b.GetSize() && a == b;
}

bool IsGroup(core_Database* database) {
    return database && database->GetType() == core_Database::Group;
}

}  // namespace

// ---- core_RecordExtractorContext ---------------------------------------------------------

void core_RecordExtractorContext::UpdateFieldList(core_RecordField& field) {
    RecordExtractorObject_t* re = component_;
    if (!re)
        return;
    // Held as a separate value because field_list_ may be replaced below. A field without a list
    // adopts the extractor's own in GetFieldList, so it passes the next test without a change.
    const prString wanted = field.GetFieldList();
    if (SameText(ExtractorFieldList(re), wanted))
        return;
    re->SetFieldList(re, wanted.GetPtr());
    // Reading the list back shows whether the extractor accepted it as given. Without taking over
    // a rewritten list, the comparison above would fail on each call and set the list again.
    const prString taken = ExtractorFieldList(re);
    if (!SameText(taken, wanted)) {
        // The extractor rewrote the list (expanded it): the field takes it.
        field.field_list_ = taken;
        // The index counted fields under the old list and means nothing under the expanded one.
        field.position_ = core_RecordField::kNoValue;
    }
    // Makes Synchronize skip to the field again, since the extractor's place was found under
    // another list.
    reposition_ = 1;
}

void core_RecordExtractorContext::SynchronizeSettings(core_RecordField& field) {
    RecordExtractorObject_t* re = component_;
    if (!re)
        return;
    // Brings over the markup level and field list but moves neither record nor field. That is
    // enough before asking the glue for record data.
    const unsigned level = field.GetMarkupLevel();
    if (re->GetMarkupLevel(re) != level)
        re->SetMarkupLevel(re, level);
    UpdateFieldList(field);
}

int core_RecordExtractorContext::SynchronizeRecord(core_RecordField& field) {
    if (!field.glue_)
        return 0;
    // The answer matters to Synchronize: nonzero makes it position the field again. Without a
    // valid field the glue gets an empty name.
    return field.glue_->PositionRE(field.AtValidField() ? field.field_name_ : prString());
}

void core_RecordExtractorContext::Synchronize(core_RecordField& field) {
    RecordExtractorObject_t* re = component_;
    if (!field.glue_ || !re)
        return;
    // A move is still owed from an earlier call, so the remembered field is forgotten and cannot
    // pass for the current one.
    if (reposition_) {
        current_field_.DestroyBuffer();
        current_index_ = core_RecordField::kNoValue;
    }
    UpdateFieldList(field);
    const unsigned level = field.GetMarkupLevel();
    if (re->GetMarkupLevel(re) != level)
        re->SetMarkupLevel(re, level);
    if (SynchronizeRecord(field))
        reposition_ = 1;
    // There is no field to go to. reposition_ is left as it is, so a move that is owed is made by
    // a later call that has a field.
    if (field.IsDataItem() || !field.AtValidField() || field.field_name_.IsEmpty())
        return;
    // The field is known by its index under the field list, which tells
    // repeated fields of one name apart.
    if (field.field_name_.Compare(current_field_, 1) != 0 || field.position_ != current_index_)
        reposition_ = 1;
    // Asks the extractor where it stands, since other code may have moved it without telling this
    // context. If the call is not supplied, on stays -1 and the field is positioned anew. With the
    // field at 3 and the extractor at 5, a move follows too.
    int on = -1;
    if (re->SkiptoField)
        re->SkiptoField(re, nullptr, &on);
    if (on < 0 || static_cast<unsigned>(on) != field.position_)
        reposition_ = 1;
    if (!reposition_)
        return;
    core_FieldTable::ClearContext(database_);
    re->Skipto(re, field.position_);
    // Remembers where the extractor now stands, so that a repeated read of the same field needs no
    // further move.
    current_field_ = field.field_name_;
    current_index_ = field.position_;
    reposition_ = 0;
}

void core_RecordExtractorContext::SetContext(core_RecordField& field) {
    // Call this after the extractor has been moved: it records the field's place without moving
    // anything. With no valid field the memory is wiped and the next Synchronize must position
    // again.
    if (!field.AtValidField()) {
        current_field_.DestroyBuffer();
        current_index_ = core_RecordField::kNoValue;
        reposition_ = 1;
        return;
    }
    current_field_ = field.field_name_;
    current_index_ = field.position_;
    UpdateFieldList(field);
    reposition_ = 0;
}

// ---- core_RecordField: life -----------------------------------------------------------------

core_RecordField::core_RecordField(core_Database* database) {
    if (database)
        SetDatabase(database);
}

core_RecordField::core_RecordField(const core_RecordField& source) : core_Pipe(source) {
    Copy(source);
}

core_RecordField& core_RecordField::operator=(const core_RecordField& source) {
    if (this != &source) {
        core_Pipe::Copy(source);
        Copy(source);
    }
    return *this;
}

core_RecordField::~core_RecordField() {
    delete field_;
    delete entry_;
    ReleaseGlue();
}

void core_RecordField::Copy(const core_RecordField& source) {
    // The TOC entry is not copied but made again on demand, while field_ is cloned because each
    // object deletes its own. The glue is shared by count. The database id and normalized number
    // are caches, refilled by their getters.
    delete entry_;
    entry_ = nullptr;
    core_RecordGlue* glue = source.glue_;
    if (glue)
        glue->Attach();  // before releasing: the glue may be the same
    ReleaseGlue();
    glue_ = glue;
    database_ = source.database_;
    position_ = source.position_;
    context_ = source.context_;
    re_ = source.re_;
    field_list_ = source.field_list_;
    markup_ = source.markup_;
    datatype_ = source.datatype_;
    record_number_ = source.record_number_;
    delete field_;
    field_ = source.field_ ? new core_Field(*source.field_) : nullptr;
    dbid_.DestroyBuffer();
    field_name_ = source.field_name_;
    normalized_.DestroyBuffer();
}

void core_RecordField::ReleaseGlue() {
    if (glue_)
        glue_->Detach();
    glue_ = nullptr;
}

void core_RecordField::SetDatabase(core_Database* database) {
    // Position, TOC entry, glue and id all belong to the old database and go. The new database may
    // have no extractor, so re_ can be null from here on.
    position_ = kNoValue;
    delete entry_;
    entry_ = nullptr;
    ReleaseGlue();
    database_ = database;
    dbid_.DestroyBuffer();
    context_ = core_ContextOf<core_RecordExtractorContext>(database);
    re_ = core_ComponentOf(database, &VirtualDatabase_t::extractor);
    if (re_)
        SetPipe(re_->recordPipe);
}

void core_RecordField::SetRecord(core_RecordGlue* glue) {
    position_ = kNoValue;
    delete entry_;
    entry_ = nullptr;
    if (glue)
        glue->Attach();
    ReleaseGlue();
    glue_ = glue;
    // The number is unknown until GetRecordNumber asks the glue for it.
    record_number_ = kNoValue;
    datatype_ = kNoValue;
    normalized_.DestroyBuffer();
    // In a group the id depends on the record, so it must be found again. In a single database it
    // is the same for all records and may stay.
    if (IsGroup(database_))
        dbid_.DestroyBuffer();
}

void core_RecordField::SetRecordField(unsigned long recordNumber, const prString& fieldName) {
    datatype_ = kNoValue;
    // The glue test is needed besides the number: SetDatabase drops the glue but keeps
    // record_number_, so an equal number alone does not prove that the record is bound.
    if (!glue_ || recordNumber != record_number_) {
        record_number_ = recordNumber;
        normalized_.DestroyBuffer();
        position_ = 0;
        auto* glue = new core_RecordGlueAbsolute(
            database_, recordNumber,
            prString(database_ ? database_->GetDatabaseInfo().GetId() : ""));
        // The field takes its own hold on the new glue, which ReleaseGlue later gives back with
        // Detach.
        if (glue)
            glue->Attach();
        ReleaseGlue();
        glue_ = glue;
        if (IsGroup(database_))
            dbid_.DestroyBuffer();
    }
    if (!field_)
        field_ = new core_Field(database_, nullptr);
    if (field_ && fieldName.Compare(field_name_, 1) != 0) {
        field_name_ = fieldName;
        field_->SetField(fieldName);
    }
}

void core_RecordField::SetPosition(unsigned index, const FieldInfo_t* info) {
    datatype_ = kNoValue;
    // Null info means that the move found no field. The index is then ignored and both position
    // and name are cleared, as after a failed lookup that left -1.
    if (info) {
        position_ = index;
        field_name_ = prString(info->shortName);
        if (field_) {
            field_->SetField(info, core_Field::kNoPosition);
        } else {
            // In a group the field description belongs to the member database that holds the
            // record, so that one is preferred.
            core_Database* member = GetDatabase();
            field_ = new core_Field(member ? member : database_, info);
        }
    } else {
        position_ = kNoValue;
        field_name_.DestroyBuffer();
    }
    // Reading starts at the beginning of the new field, not where the last one stopped.
    SetOffset(0);
}

// ---- core_RecordField: settings and reading --------------------------------------------------

core_RecordField& core_RecordField::SetFieldList(const prString& list) {
    field_list_ = list;
    // Positions are indexes under the field list, so a new list makes the old one useless.
    position_ = kNoValue;
    return *this;
}

const prString& core_RecordField::GetFieldList() {
    if (field_list_.IsEmpty())
        field_list_ = ExtractorFieldList(re_);
    return field_list_;
}

unsigned core_RecordField::GetMarkupLevel() const {
    // A level set here wins. While unset, the database's default applies, or 0 without a database.
    if (markup_ != kNoValue || !database_)
        return markup_ == kNoValue ? 0 : markup_;
    return database_->GetDatabaseInfo().GetDefaultMarkupLevel();
}

unsigned core_RecordField::Get(void* buffer, unsigned length, unsigned long offset) {
    if (!IsDataItem() && !AtValidField())
        return 0;
    // Another reader may have moved the shared extractor since the last piece, so the place is
    // restored before each read.
    if (context_)
        context_->Synchronize(*this);
    // SetPipe leaves the offset alone, so a kUnset read still continues where the last one ended.
    // A data item keeps the pipe it was given.
    if (re_ && !IsDataItem())
        SetPipe(re_->recordPipe);
    return core_Pipe::Get(buffer, length, offset);
}

core_TOCEntry* core_RecordField::GetTOCEntry() {
    // Made at the first request and owned by the field: the pointer ends when the field is copied
    // over, gets another record or database, or is destroyed. The entry is bound to the present
    // record and field again on each call if the database has a TOC.
    if (!entry_)
        entry_ = new core_TOCEntry(database_);
    if (entry_ && entry_->DatabaseHasTOC()) {
        const unsigned long number = glue_ ? glue_->GetAbsRecordNumber() : 0;
        entry_->SetRecord(GetDbid(), number, field_name_, glue_);
    }
    return entry_;
}

unsigned core_RecordField::GetHits() {
    if (IsDataItem() || !re_ || !context_)
        return 0;
    context_->Synchronize(*this);
    int count = 0;
    if (re_->SkiptoTagged)
        re_->SkiptoTagged(re_, 0, "\033H", 0, nullptr, &count);
    // A negative count from the core is answered as 0, as it would turn into a huge unsigned
    // number.
    return count > 0 ? static_cast<unsigned>(count) : 0;
}

void core_RecordField::GetHits(void*& handle, unsigned& count) {
    handle = nullptr;
    count = 0;
    if (IsDataItem() || !glue_ || !context_)
        return;
    context_->Synchronize(*this);
    context_->SynchronizeSettings(*this);
    const RERecord_t& record = glue_->GetRecord("*A");
    count = record.hitCount;
    // The caller gets a duplicate and must free it; the original stays with the glue's record.
    handle = record.hits ? mmDuplicate(record.hits) : nullptr;
}

unsigned long core_RecordField::GetRecordNumber() {
    if (IsDataItem())
        return kNoValue;
    // Asked of the glue once, then kept until another record is set. The settings go over first
    // because the glue works through the shared extractor.
    if (record_number_ == kNoValue && glue_) {
        if (context_)
            context_->SynchronizeSettings(*this);
        record_number_ = glue_->GetAbsRecordNumber();
    }
    return record_number_;
}

void core_RecordField::NormalizeRecordNumber(prString& text, unsigned long number) {
    char digits[16];
    // Pads with zeros so that text order equals number order: 1234 becomes 0000001234. The mask
    // keeps the value within 32 bits, whose largest number has ten digits and so fits the buffer.
    std::snprintf(digits, sizeof digits, "%010lu", number & 0xFFFFFFFFul);
    text = prString(digits);
}

const prString& core_RecordField::GetNormalizedRecordNumber() {
    NormalizeRecordNumber(normalized_, GetRecordNumber());
    return normalized_;
}

const prString& core_RecordField::GetDbid() {
    // The id is cached. In a group it comes from the record's glue, since members differ;
    // otherwise, or while no record is set, it is the database's own.
    if (dbid_.IsEmpty() && database_) {
        if (IsGroup(database_) && glue_) {
            if (context_)
                context_->SynchronizeSettings(*this);
            dbid_ = prString(glue_->GetDatabaseId());
        } else {
            dbid_ = prString(database_->GetDatabaseInfo().GetId());
        }
    }
    return dbid_;
}

core_Database* core_RecordField::GetDatabase() {
    if (!database_)
        return nullptr;
    const prString& id = GetDbid();
    // An empty or unknown id falls back to the bound database, so null is answered only when there
    // is none.
    core_Database* member = id.IsEmpty() ? nullptr : database_->GetMember(id.GetPtr());
    return member ? member : database_;
}

void core_RecordField::RecordUsage(Usage usage) {
    if (!glue_ || !re_ || !re_->RecordUsage)
        return;
    // The core takes 1 for viewed and 2 for printed; any other usage is passed as 0.
    const u32 value = usage == Viewed ? 1 : usage == Printed ? 2 : 0;
    if (context_)
        context_->SynchronizeSettings(*this);
    const RERecord_t& record = glue_->GetRecord();
    re_->RecordUsage(re_, &record, field_name_.GetPtr(), value);
}

// ---- core_Record ----------------------------------------------------------------------------

core_Record::core_Record(core_Database* database) : current_(database) {
    database_ = database;
    context_ = core_ContextOf<core_RecordExtractorContext>(database);
    re_ = core_ComponentOf(database, &VirtualDatabase_t::extractor);
}

core_Record::core_Record(const core_Record& source) : core_Pipe(source), current_(source.current_) {
    CopyBinding(source);
}

core_Record& core_Record::operator=(const core_Record& source) {
    if (this == &source)
        return *this;
    core_Pipe::Copy(source);
    CopyBinding(source);
    current_ = source.current_;
    return *this;
}

void core_Record::CopyBinding(const core_Record& source) {
    database_ = source.database_;
    key_ = source.key_;
    if (database_) {
        context_ = source.context_;
        re_ = source.re_;
        markup_ = source.markup_;
        preferred_ = source.preferred_;
    }
}

core_Record* core_Record::NewCopy() const {
    // The copy belongs to the caller, who must delete it.
    return new core_Record(*this);
}

unsigned core_Record::Get(void* buffer, unsigned length, unsigned long offset) {
    // The offset that counts is the one in current_. GetAll works through this because its first
    // piece passes offset 0 and the later ones pass kUnset, which current_ resolves.
    return current_.Get(buffer, length, offset);
}

void core_Record::SetDatabase(core_Database* database) {
    database_ = database;
    if (database) {
        context_ = core_ContextOf<core_RecordExtractorContext>(database);
        re_ = core_ComponentOf(database, &VirtualDatabase_t::extractor);
        current_.SetDatabase(database);
    }
}

void core_Record::SetRecord(unsigned long recordNumber) {
    current_.SetRecordField(recordNumber, prString());
    // The cached key describes the previous record and would give false matches if kept.
    key_.DestroyBuffer();
}

void core_Record::SetRecord(core_RecordGlue* glue) {
    current_.SetRecord(glue);
    key_.DestroyBuffer();
}

void core_Record::SetMarkupLevel(unsigned level) {
    markup_ = level;
    // The level is kept twice: the field's copy steers the extractor, the record's own answers
    // GetMarkupLevel.
    current_.SetMarkupLevel(level);
}

unsigned core_Record::GetMarkupLevel() const {
    if (markup_ != core_RecordField::kNoValue || !database_)
        return markup_ == core_RecordField::kNoValue ? 0 : markup_;
    return database_->GetDatabaseInfo().GetDefaultMarkupLevel();
}

void core_Record::Synchronize() {
    if (context_)
        context_->SynchronizeRecord(current_);
}

core_RecordField& core_Record::Skipto(unsigned index) {
    if (current_.IsDataItem() || !context_ || !re_)
        return current_;
    // The order matters: the extractor must be on this record and list before the index has a
    // meaning, and SetContext must see the new position. If the extractor answers null, the
    // current field becomes invalid.
    context_->Synchronize(current_);
    core_FieldTable::ClearContext(database_);
    current_.SetPosition(index, re_->Skipto(re_, index));
    context_->SetContext(current_);
    return current_;
}

core_RecordField& core_Record::Skipto(const char* name) {
    if (current_.IsDataItem() || !context_ || !re_)
        return current_;
    context_->Synchronize(current_);
    core_FieldTable::ClearContext(database_);
    int index = -1;
    // The extractor supplies the index with the description, and both are needed to tell repeated
    // fields of one name apart. Without the call, info stays null and no field is current.
    const FieldInfo_t* info = re_->SkiptoField ? re_->SkiptoField(re_, name, &index) : nullptr;
    current_.SetPosition(static_cast<unsigned>(index), info);
    context_->SetContext(current_);
    return current_;
}

core_RecordField& core_Record::Hit(FieldInfo_t* (*move)(RecordExtractorObject_t*, int*)) {
    if (!context_ || !re_)
        return current_;
    context_->Synchronize(current_);
    // The index goes in as the starting place and comes back as the field reached. From field 2
    // the move starts at 2; with no valid field it starts at -1.
    int index = current_.AtValidField() ? static_cast<int>(current_.GetRelativePosition()) : -1;
    FieldInfo_t* info = move(re_, &index);
    current_.SetPosition(static_cast<unsigned>(index), info);
    context_->SetContext(current_);
    return current_;
}

core_RecordField& core_Record::FirstHit() {
    return Hit(RecordExtractorFirstHit);
}
core_RecordField& core_Record::NextHit() {
    return Hit(RecordExtractorNextHit);
}
core_RecordField& core_Record::PrevHit() {
    return Hit(RecordExtractorPreviousHit);
}
core_RecordField& core_Record::LastHit() {
    return Hit(RecordExtractorLastHit);
}

unsigned core_Record::CountFields() {
    // A data item counts as one field, without asking the extractor.
    if (current_.IsDataItem())
        return 1;
    if (!context_ || !re_)
        return 0;
    context_->Synchronize(current_);
    return re_->CountFields(re_);
}

unsigned core_Record::CountReferenceFields() {
    // Without full text all fields are reference fields, so the plain count serves.
    if (!database_ || database_->GetDatabaseInfo().HasFulltext() == 0)
        return CountFields();
    if (current_.IsDataItem())
        return 1;
    if (!context_ || !re_)
        return 0;
    context_->Synchronize(current_);
    const unsigned count = re_->CountFields(re_);
    unsigned leading = 0;
    // Counts the fields ahead of the first full text one. If fields 0 and 1 are plain and field 2
    // is full text, the answer is 2. Plain fields after that are not counted.
    while (leading < count) {
        const FieldInfo_t* info = re_->Skipto(re_, leading);
        if (!info || (info->flags & FIELD_FULL_TEXT))
            break;
        ++leading;
    }
    // The loop moved the extractor behind the context's back. The remembered places are therefore
    // cleared, and the caller must skip to a field again before reading.
    context_->ClearContext();
    core_FieldTable::ClearContext(database_);
    current_.ResetPosition();
    return leading;
}

core_Record::CacheResult core_Record::CacheText(int forward) {
    if (!context_ || !re_ || !re_->CacheAhead)
        return NotCached;
    context_->Synchronize(current_);
    return static_cast<CacheResult>(re_->CacheAhead(re_, forward));
}

void core_Record::GetHits(void*& handle, unsigned& count) {
    handle = nullptr;
    count = 0;
    if (current_.IsDataItem() || !current_.GetGlue())
        return;
    // Moves the extractor to the record but not to a field, as the hits belong to the whole
    // record. The handle is a duplicate for the caller to free.
    Synchronize();
    const RERecord_t& record = current_.GetGlue()->GetRecord("*A");
    count = record.hitCount;
    handle = record.hits ? mmDuplicate(record.hits) : nullptr;
}

unsigned core_Record::GetNumberOfHits() {
    core_RecordGlue* glue = current_.GetGlue();
    return glue ? glue->GetRecord().hitCount : 0;
}

void core_Record::ClearContext(core_Database* database) {
    if (core_RecordExtractorContext* context =
            core_ContextOf<core_RecordExtractorContext>(database))
        context->ClearContext();
}

// ---- holdings and identity ---------------------------------------------------------------

int core_Record::IsHeld() {
    // Holding is judged by fields: the list is narrowed to holdings fields, and the record is held
    // if at least one of them is present. A data item always counts as held.
    const prString saved = current_.GetFieldList();
    core_Database* member = GetDatabase();
    prString list("*LHM");
    if (member && member->GetType() != core_Database::Local) {
        core_FieldTable table(member);
        // Databases that are not local are asked for AVAIL if their field table knows it,
        // otherwise for the two other fields.
        list = prString(table.Lookup(prString("AVAIL"), 0) > 0 ? "AVAIL" : "*LHM,FTXT");
    }
    current_.SetFieldList(list);
    int held = current_.IsDataItem();
    if (!held && context_ && re_) {
        // Hands the narrowed list to the extractor; the count after it would otherwise use the old
        // list.
        context_->Synchronize(current_);
        held = re_->CountFields(re_) > 0;
    }
    current_.SetFieldList(saved);
    return held ? 1 : 0;
}

const prString& core_Record::GetTextualIdentificationKey(int withSum) {
    // The key is built once and kept until SetRecord clears it. It starts with the set id and a
    // colon, followed by the accession text if there is an AN field, or else by a digest of other
    // fields.
    if (!key_.IsEmpty())
        return key_;
    const prString savedList = current_.GetFieldList();
    const unsigned savedRecordLevel = markup_;
    // Read from the member, not through GetMarkupLevel, so that an unset level is restored as
    // unset and not as the database's default.
    const unsigned savedFieldLevel = current_.markup_;
    // Level 0 makes the key independent of the markup the caller has chosen.
    markup_ = 0;
    current_.SetMarkupLevel(0);
    current_.SetFieldList(prString("AN"));

    core_Database* member = GetDatabase();
    prString key(member ? member->GetDatabaseInfo().GetSetid() : nullptr);
    key += ":";
    const bool dataItem = current_.IsDataItem();
    const unsigned anFields = dataItem ? 0 : CountFields();
    if (dataItem || anFields > 0) {
        if (dataItem)
            key += current_.GetAll();
        if (anFields > 0)
            key += Skipto(0u).GetAll();
        if (withSum) {
            current_.SetFieldList(prString("CITN,AB"));
            // Adds up the text bytes as signed values, whatever the platform's char is, so the key
            // is the same everywhere. Bytes 65 and 233 give 65 - 23 = 42. The sum wraps at 32
            // bits.
            u32 sum = 0;
            const unsigned n = dataItem ? 0 : CountFields();
            for (unsigned i = 0; i < n; ++i) {
                const prString& text = Skipto(i).GetAll();
                for (unsigned c = 0; c < text.GetSize(); ++c)
                    sum += static_cast<u32>(static_cast<i32>(static_cast<signed char>(text[c])));
            }
            key += ":";
            key += static_cast<unsigned long>(sum);
        }
    } else {
        current_.SetFieldList(prString("CITN,MESH,DE,UD"));
        const unsigned n = CountFields();
        for (unsigned i = 0; i < n; ++i) {
            core_RecordField& field = Skipto(i);
            const prString text = field.GetAll();
            // Empty fields add nothing, not even the slash.
            if (text.IsEmpty())
                continue;
            const prString& name = field.GetFieldName();
            // These two go in whole. Other fields are cut down to the first character of each run
            // of letters and digits.
            if (name.Compare("PY", 0) == 0 || name.Compare("UD", 0) == 0) {
                key += text;
            } else {
                // Spaces and punctuation end a run, while other characters leave it as it is.
                // "Heart-rate in rats" gives "Hrir", and the slash below closes the field.
                bool inRun = false;
                for (unsigned c = 0; c < text.GetSize(); ++c) {
                    // Goes through unsigned char so that bytes above 127 do not reach the
                    // character tests as negative numbers.
                    const int ch = static_cast<unsigned char>(text[c]);
                    if (CharIsAlnum(ch)) {
                        if (!inRun)
                            key.Append(text.GetPtr() + c, 1);
                        inRun = true;
                    } else if (ch == ' ' || CharIsPunct(ch)) {
                        inRun = false;
                    }
                }
            }
            key += "/";
        }
    }
    // The caller's list and levels come back, but SetFieldList has reset the position, so a field
    // must be chosen anew.
    current_.SetFieldList(savedList);
    markup_ = savedRecordLevel;
    current_.SetMarkupLevel(savedFieldLevel);
    key_ = key;
    return key_;
}

int core_Record::KeyCompare(core_Record& other) {
    return KeyCompare(other.GetTextualIdentificationKey(1));
}

int core_Record::KeyCompare(const prString& key) {
    // The given key should have been made with the sum too, as the overload above does, since this
    // record asks for its own that way.
    return GetTextualIdentificationKey(1).Compare(key, 1);
}

int core_Record::Compare(core_Record& other) {
    // Orders by database id, then record number, then preferred list, and reduces the result to
    // -1, 0 or 1. Records 5 and 9 of one database give -1.
    if (const int ids = GetDbid().Compare(other.GetDbid(), 1))
        return ids < 0 ? -1 : 1;
    const unsigned long a = GetRecordNumber(), b = other.GetRecordNumber();
    // Compared, not subtracted: the numbers are unsigned, and a difference could wrap.
    if (a != b)
        return a < b ? -1 : 1;
    const int lists = preferred_.Compare(other.preferred_, 1);
    return lists < 0 ? -1 : lists > 0 ? 1 : 0;
}
