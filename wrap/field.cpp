/*
 * Keeps copies of core field records and moves one core field table to whichever field needs it.
 * Getters and setters work on a field's own copy, after finishing a pending name lookup. Lookups,
 * moves and description reads go through the context, whose Synchronize compares the field's list,
 * flag, position and name with what it remembers and does only the work that is missing. Every
 * write to the table drops the remembered count, so the next Synchronize asks the core again. A
 * field frees only a members block marked as its own.
 */
#include "wrap/field.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/mm.h"
#include "core/runtime/util.h"

namespace {

// Copies the text into a record field of size bytes, cut to size - 1.
void CopyCut(char* to, unsigned size, const char* text) {
    // Clearing all size bytes first guarantees the terminating zero, since strncpy adds none when
    // the text fills the size - 1 bytes it may write.
    std::memset(to, 0, size);
    if (text)
        std::strncpy(to, text, size - 1);
}

// The record fresh fields start with: zero-filled, field type 2.
FieldInfo_t EmptyRecord() {
    FieldInfo_t record{};
    record.fieldType = FIELD_TYPE_HIT;
    return record;
}

// Equal short names, ignoring case and of the same length.
bool SameName(const char* a, const prString& b) {
    // The bounded length also copes with a record name that fills its array without a terminating
    // zero.
    const unsigned n = static_cast<unsigned>(strnlen(a, FIELD_SHORT_NAME_SIZE));
    return n == b.GetSize() && ut_memicmp(a, b.GetPtr(), n) == 0;
}

}  // namespace

// ---- core_Field: construction ------------------------------------------------------------

core_Field::core_Field(core_Database* database, const FieldInfo_t* info)
    : record_(EmptyRecord()),
      database_(database),
      table_(core_ComponentOf(database, &VirtualDatabase_t::fieldTable)),
      context_(core_ContextOf<core_FieldTableContext>(database)) {
    if (info)
        SetField(info, kNoPosition);
}

core_Field::core_Field(const core_Field& source) : core_Pipe(source) {
    Copy(source);
}

core_Field& core_Field::operator=(const core_Field& source) {
    // Copying onto itself has to be skipped: CopyRecord frees this field's members block before it
    // reads the source's.
    if (this != &source) {
        core_Pipe::Copy(source);
        Copy(source);
    }
    return *this;
}

core_Field::~core_Field() {
    FreeMembers();
}

// Leaves position_, lookup_list_ and expand_ alone. A copy-constructed field therefore has its
// defaults there, while an assigned one keeps what it had.
void core_Field::Copy(const core_Field& source) {
    CopyRecord(source);
    database_ = source.database_;
    name_ = source.name_;
    context_ = source.context_;
    table_ = source.table_;
    pending_ = source.pending_;
}

void core_Field::CopyRecord(const core_Field& source) {
    FreeMembers();
    record_ = source.record_;
    owns_members_ = 0;
    // A block the source does not own is shared by handle and freed by neither field; an owned one
    // is duplicated so that each field frees its own. If the duplicate fails, members is null and
    // the copy counts as a plain field.
    if (source.owns_members_ && source.record_.members) {
        record_.members = mmDuplicate(source.record_.members);
        owns_members_ = record_.members != nullptr;
    }
}

// Leaves the old handle in record_.members, so a caller that goes on using the record must
// overwrite that member next, as SetMembers and both record copies do.
void core_Field::FreeMembers() {
    if (owns_members_ && record_.members)
        mmFree(record_.members);
    owns_members_ = 0;
}

core_Field& core_Field::SetField(const prString& name) {
    name_ = name;
    pending_ = 1;
    return *this;
}

// Changes this object only; the core table is not moved. The new record's members block is not
// owned, and a pending name is dropped. Without info the name and the lookup list stay as they
// were, which is why Lookup empties the name itself.
core_Field& core_Field::SetField(const FieldInfo_t* info, unsigned position) {
    position_ = position;
    FreeMembers();
    if (info) {
        record_ = *info;
        if (position == kNoPosition) {
            expand_ = 0;
            lookup_list_ = prString(record_.shortName);
        }
        name_ = prString(record_.shortName);
    } else {
        record_ = FieldInfo_t{};
    }
    pending_ = 0;
    // The description text belongs to the new record, so reading starts again at its beginning.
    SetOffset(0);
    return *this;
}

core_Field& core_Field::SetLookupFields(const prString& names) {
    lookup_list_ = names;
    return *this;
}

core_Field& core_Field::SetExpandFlag(int expand) {
    expand_ = expand;
    return *this;
}

// ---- core_Field: the record ----------------------------------------------------------------

void core_Field::LookupField() {
    pending_ = 0;
    // A name equal to the current lookup list starts no new lookup, and the record stays as it is.
    if (name_.Compare(lookup_list_, 1) == 0)
        return;
    if (name_.IsEmpty() || !context_) {
        SetField(nullptr, position_);
        return;
    }
    const prString name = name_;
    lookup_list_ = name;
    expand_ = 0;
    // The old position has to go first: Synchronize prefers a position to a name and would put the
    // table on the wrong match.
    SetField(nullptr, kNoPosition);
    name_ = name;
    context_->Synchronize(*this);
    const FieldInfo_t* entry = context_->Entry(0);
    // The context reuses its count when list and flag are unchanged, so the first answer may come
    // from an earlier lookup. Clearing the count forces a real one. The second answer is taken
    // without a name check, and a null one gives a zero-filled record.
    if (!entry || !SameName(entry->shortName, name)) {
        // The table's lookup answered something else: ask it again afresh.
        context_->ClearContext();
        context_->Synchronize(*this);
        entry = context_->Entry(0);
    }
    SetField(entry, 0);
}

// The pointer leads into this field's own record, so its text changes when the field is bound
// again or the long name is set. Copy it to keep it.
const char* core_Field::GetLongName() {
    Complete();
    return record_.longName;
}
const char* core_Field::GetDisplayName() {
    Complete();
    return record_.displayName;
}
const char* core_Field::GetThesaurusId() {
    Complete();
    return record_.thesaurusId;
}
unsigned core_Field::GetDataType() {
    Complete();
    return record_.dataType;
}
unsigned core_Field::GetIndexType() {
    Complete();
    return record_.indexType;
}
unsigned core_Field::GetFieldType() {
    Complete();
    return record_.fieldType;
}
unsigned core_Field::GetDisplayLevel() {
    Complete();
    return record_.displayLevel;
}
void core_Field::GetFieldRange(unsigned& low, unsigned& high) {
    Complete();
    low = record_.firstNumber;
    high = record_.lastNumber;
}
unsigned core_Field::GetNumberOfSentencesPosted() {
    Complete();
    return record_.sentencesPosted;
}
unsigned core_Field::GetSentencesToSkip() {
    Complete();
    return record_.sentencesToSkip;
}
int core_Field::IsWideTable() {
    Complete();
    return static_cast<int>(record_.wideTable);
}
unsigned long core_Field::GetWhateverApplicationWants() {
    Complete();
    return static_cast<unsigned long>(record_.applicationWord);
}
const FieldInfo_t* core_Field::GetCoreObject() {
    Complete();
    return &record_;
}
prHandle core_Field::GetCustomMemberHandle() {
    Complete();
    return prHandle(record_.customMembers, 0);
}
int core_Field::IsFieldSet() {
    Complete();
    return record_.members != nullptr;
}

charHandle core_Field::GetMembers() {
    Complete();
    if (!record_.members)
        return charHandle(1, 1u);
    // Duplicating lets the caller's text outlive this field's block, which the next SetField or
    // SetMembers may free or replace.
    return charHandle(mmDuplicate(record_.members), 1);
}

// With flags 0x220 (bits 5 and 9 set), bit 5 shifts down to 0x11 and gives 1, while bit 6 shifts
// down to 8 and gives 0.
int core_Field::Bit(unsigned bit) {
    Complete();
    return (record_.flags >> bit) & 1u;
}

// Like the other record setters, this completes a pending lookup first; a later one would replace
// the record and lose the change. An on value of 2 clears the bit, because its bit 0 is 0.
core_Field& core_Field::SetBit(unsigned bit, int on) {
    Complete();
    const u32 mask = 1u << bit;
    record_.flags = (on & 1) ? (record_.flags | mask) : (record_.flags & ~mask);
    return *this;
}

core_Field& core_Field::SetShortName(const prString& name) {
    Complete();
    CopyCut(record_.shortName, FIELD_SHORT_NAME_SIZE, name.GetPtr());
    // The bound name follows the text as cut, so a name of 20 characters leaves the same 15 in
    // both places. List and position stay, so a field bound to a position still points at its old
    // entry.
    name_ = prString(record_.shortName);
    return *this;
}

core_Field& core_Field::SetLongName(const char* text) {
    Complete();
    CopyCut(record_.longName, FIELD_LONG_NAME_SIZE, text);
    return *this;
}

core_Field& core_Field::SetDisplayName(const char* text) {
    Complete();
    CopyCut(record_.displayName, FIELD_LABEL_SIZE, text);
    return *this;
}

// The text must not lie in this field's own block, which is freed before the text is read. Null
// leaves a plain field.
core_Field& core_Field::SetMembers(const char* text) {
    Complete();
    FreeMembers();
    record_.members = nullptr;
    if (text) {
        // Counts the terminating zero: "ti,ab" takes 6 bytes.
        const u32 size = static_cast<u32>(std::strlen(text)) + 1;
        mmHandle block = mmAlloc(size, MM_SINGLE, 9, 0);
        std::memcpy(mmLock(block), text, size);
        mmUnlock(block);
        record_.members = block;
        owns_members_ = 1;
    }
    return *this;
}

core_Field& core_Field::SetCustomMemberHandle(const prHandle& handle) {
    Complete();
    // Only the handle is stored. This class does not free the block, so it must live as long as
    // the record refers to it.
    record_.customMembers = handle.Handle();
    return *this;
}

core_Field& core_Field::SetWhateverIWant(unsigned long value) {
    Complete();
    record_.applicationWord = static_cast<uptr>(value);
    return *this;
}

unsigned core_Field::Get(void* buffer, unsigned length, unsigned long offset) {
    // The table's pipe reads from wherever the table stands, and another field of the same
    // database may have moved it since the last read. Without a pending name, the context
    // therefore puts it back on this field first.
    if (pending_)
        LookupField();
    else if (context_)
        context_->Synchronize(*this);
    if (!table_)
        return 0;
    SetPipe(table_->pipe);
    return core_Pipe::Get(buffer, length, offset);
}

// ---- virtual field names -----------------------------------------------------------------

void core_Field::InterpretVirtualField(const prString& name, unsigned& first, unsigned& last) {
    // "#12:#20" has its ":" at index 3, so last is read from index 5 and gives 20; atoi stops at
    // the ":" for the first number. "#7" gives 7 twice. "#7:" gives 7 and 0, as the size test
    // stops a read beyond the end.
    first = last = 0;
    const char* text = name.GetPtr();
    if (text[0] != '#')
        return;
    first = static_cast<unsigned>(std::atoi(text + 1));
    const unsigned colon = name.Index(':');
    if (colon == prString::npos) {
        last = first;
        return;
    }
    // The number starts two characters after the ":" (behind the "#").
    last = colon + 2 <= name.GetSize() ? static_cast<unsigned>(std::atoi(text + colon + 2)) : 0;
}

prString core_Field::CreateVirtualField(unsigned first, unsigned last) {
    // The longest result, two ten-digit numbers, takes 24 bytes with its zero. 12 and 20 give
    // "#12:#20", 5 and 5 give "#5".
    char text[32];
    if (first == last)
        std::snprintf(text, sizeof text, "#%u", first);
    else
        std::snprintf(text, sizeof text, "#%u:#%u", first, last);
    return prString(text);
}

// ---- core_FieldTable ----------------------------------------------------------------------

core_FieldTable::core_FieldTable(core_Database* database)
    : field_(database),
      table_(core_ComponentOf(database, &VirtualDatabase_t::fieldTable)),
      context_(core_ContextOf<core_FieldTableContext>(database)) {}

// The shared field is copied without its list and position, so the new table needs its own Lookup
// before Skipto finds the same matches.
core_FieldTable::core_FieldTable(const core_FieldTable& source) : field_(source.field_) {
    table_ = source.table_;
    context_ = source.context_;
}

core_FieldTable& core_FieldTable::operator=(const core_FieldTable& source) {
    if (this != &source)
        Copy(source);
    return *this;
}

void core_FieldTable::Copy(const core_FieldTable& source) {
    field_ = source.field_;
    table_ = source.table_;
    context_ = source.context_;
}

unsigned core_FieldTable::Lookup(const prString& names, int expand) {
    field_.SetLookupFields(names);
    field_.SetExpandFlag(expand);
    // Zero-fills the record and unbinds the position but keeps the list and flag just set. With
    // the name emptied as well, Synchronize stops after the core lookup.
    field_.SetField(nullptr, core_Field::kNoPosition);
    field_.name_.DestroyBuffer();  // nothing to put the table on yet
    if (!context_)
        return 0;
    context_->Synchronize(field_);
    return context_->GetCount();
}

// The count belongs to the context, so a lookup by another field or table over the same database
// changes it, and it is 0 after a write until the next Synchronize.
unsigned core_FieldTable::GetCount() const {
    return context_ ? context_->GetCount() : 0;
}

core_Field& core_FieldTable::Skipto(unsigned index) {
    if (!context_)
        return field_.SetField(nullptr, index);
    // Brings back this table's own list first, in case another field made the context look up
    // something else; index would otherwise count through foreign matches.
    context_->Synchronize(field_);
    return field_.SetField(context_->Entry(index), index);
}

core_Field& core_FieldTable::Skipto(const char* name) {
    if (!context_)
        return field_.SetField(nullptr, 0);
    context_->Synchronize(field_);
    const unsigned count = context_->GetCount();
    for (unsigned i = 0; i < count; ++i) {
        const FieldInfo_t* entry = context_->Entry(i);
        if (entry && name && ut_stricmp(entry->shortName, name) == 0)
            return field_.SetField(entry, i);
    }
    // Position count lies one past the last match, so a caller can tell a miss by comparing
    // GetPosition with GetCount.
    return field_.SetField(nullptr, count);
}

core_Field& core_FieldTable::Skipto(const core_Field& field) {
    field_.Copy(field);
    if (context_)
        context_->Synchronize(field_);
    return field_;
}

void core_FieldTable::Update(core_Field& field) {
    if (!context_ || !table_)
        return;
    context_->Synchronize(field);
    // Has to come before position_ is read below, since completing a pending name is what sets the
    // position.
    field.Complete();
    // The table takes members blocks that are not its own: give it a copy of
    // one this field owns, never the field's own.
    FieldInfo_t record = field.record_;
    if (field.owns_members_ && record.members)
        record.members = mmDuplicate(record.members);
    record.expansion = nullptr;
    record.wordDefinition = nullptr;
    table_->Update(table_, field.position_, &record);
    context_->ClearContext();  // the table's matches may have changed
}

void core_FieldTable::AddField(core_Field& field) {
    if (!context_ || !table_)
        return;
    context_->Synchronize(field_);
    field.Complete();
    FieldInfo_t record = field.record_;
    // Unlike Update, this copies the members block even when the field does not own it, and the
    // custom members too. The added record then shares neither block with the entry the field was
    // copied from.
    if (record.members)
        record.members = mmDuplicate(record.members);
    if (record.customMembers)
        record.customMembers = mmDuplicate(record.customMembers);
    record.expansion = nullptr;
    record.wordDefinition = nullptr;
    record.position = FIELD_POSITION_LAST;
    table_->AddField(table_, &record);
    context_->ClearContext();
}

void core_FieldTable::Delete(const char* names) {
    if (!context_ || !table_)
        return;
    // The shared field keeps its record and position after the deletion, though the matches may
    // have shifted; call Skipto again before relying on it.
    context_->Synchronize(field_);
    table_->Delete(table_, names);
    context_->ClearContext();
}

prString core_FieldTable::GetFullTextVirtualField() {
    core_Database* database = field_.GetDatabase();
    if (!database)
        return prString();
    const char* names = database->GetDatabaseInfo().GetFulltextFieldname();
    if (!names || !*names)
        return prString();
    // Replaces this table's own lookup and shared field, so a caller stepping through matches
    // loses its place.
    if (Lookup(prString(names), 1) == 0)
        return prString();
    unsigned low = 0, high = 0;
    // 0u selects the index overload; a plain 0 would fit the name overload equally well as a null
    // pointer and not compile. A first match with the range 3 to 9 gives "#3:#9".
    Skipto(0u).GetFieldRange(low, high);
    return core_Field::CreateVirtualField(low, high);
}

void core_FieldTable::ClearContext(core_Database* database) {
    if (core_FieldTableContext* context = core_ContextOf<core_FieldTableContext>(database))
        context->ClearContext();
}

// ---- core_FieldTableContext ---------------------------------------------------------------

core_FieldTableContext::core_FieldTableContext(core_Database* database) : core_Context(database) {
    // Virtual calls made while the base is being constructed do not reach this class, so the table
    // is activated here.
    core_FieldTableContext::pActivate();
}

core_FieldTableContext::~core_FieldTableContext() {
    core_FieldTableContext::pDeActivate();
}

int core_FieldTableContext::pActivate() {
    const int was = core_Context::pActivate();
    table_ = core_ComponentOf(database_, &VirtualDatabase_t::fieldTable);
    // The core table is activated only when the base answers 0 here, and deactivated only when it
    // answers 0 on the way down, so nested activations do not reach the core.
    if (was == 0 && table_)
        table_->Activate(table_);
    return was;
}

int core_FieldTableContext::pDeActivate() {
    const int left = core_Context::pDeActivate();
    if (left == 0 && table_)
        table_->DeActivate(table_);
    return left;
}

const FieldInfo_t* core_FieldTableContext::Entry(unsigned index) {
    // An index past the count returns without moving the table, and the remembered position and
    // name stay true.
    if (!table_ || index >= count_)
        return nullptr;
    const FieldInfo_t* entry = table_->Skipto(table_, index);
    position_ = entry ? index : core_Field::kNoPosition;
    if (entry)
        current_name_ = prString(entry->shortName);
    else
        current_name_.DestroyBuffer();
    return entry;
}

void core_FieldTableContext::Synchronize(const core_Field& field) {
    if (!table_)
        return;
    // A different list or flag makes the remembered matches useless, and count 0 marks that.
    // Fields with different lists used in turn therefore cost a core lookup at each change.
    if (field.lookup_list_.Compare(lookup_list_, 1) != 0) {
        count_ = 0;
        lookup_list_ = field.lookup_list_;
    }
    if (field.expand_ != expand_) {
        count_ = 0;
        expand_ = field.expand_;
    }
    // 0 stands for "no lookup" as well as "no matches", so a lookup that found nothing is repeated
    // on every call.
    if (count_ == 0) {
        count_ = table_->Lookup(table_, lookup_list_.GetPtr(), expand_);
        position_ = core_Field::kNoPosition;
        current_name_.DestroyBuffer();
    }
    if (field.name_.IsEmpty())
        return;
    // A position counts within the field's own list, which is the current one by now. Two fields
    // at positions 2 and 5 of one lookup, read in turn, move the table each time but share a
    // single core lookup.
    if (field.position_ != core_Field::kNoPosition) {
        if (field.position_ != position_)
            Entry(field.position_);
        return;
    }
    if (field.name_.Compare(current_name_, 1) == 0)
        return;
    // The table stands where the name was found; without a match, nowhere
    // known.
    for (unsigned i = 0; i < count_; ++i) {
        const FieldInfo_t* entry = Entry(i);
        if (entry && ut_stricmp(entry->shortName, field.name_.GetPtr()) == 0) {
            current_name_ = field.name_;
            return;
        }
    }
    // The scan has moved the table, so its place is forgotten and the next field with a position
    // moves it anew.
    position_ = core_Field::kNoPosition;
    current_name_.DestroyBuffer();
}
