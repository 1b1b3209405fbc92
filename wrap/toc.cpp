/*
 * Walks a database's table of contents and turns the node reached into an entry: a one-record
 * array with title, field span and level names. Navigators and entries share one core cursor, so
 * the context remembers the node it was last put on, and relative moves call Synchronize first to
 * bring it back. After a move, Moved reads the record and field at the cursor, tells the context,
 * then refills the current entry. Code that leaves the cursor elsewhere has to select back or
 * clear the context. Level names are loaded on first use.
 */
#include "wrap/toc.h"

#include <cstring>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "wrap/field.h"

namespace {

// Upper end of a field span when no later part of the record limits it.
constexpr unsigned kLastField = 0x7FFF;

// Compares the position, not the title or record number, so a caller that depends on the record
// compares it separately. The bounded comparison also holds for an id that fills its array without
// a NUL.
bool SameNode(const TOCData_t& a, const TOCData_t& b) {
    return a.type == b.type && a.level == b.level && a.index == b.index &&
           std::strncmp(a.databaseId, b.databaseId, TOC_ID_SIZE) == 0;
}

prString Title(const TOCData_t& node) {
    return prString(node.title, static_cast<int>(strnlen(node.title, TOC_TITLE_SIZE)));
}

prString Bounded(const char* text, unsigned size) {
    return prString(text, static_cast<int>(strnlen(text, size)));
}

// The "D51" level records of the member database the node belongs to.
std::vector<core_TOCEntry::LevelRecord> LevelRecords(core_Database* database,
                                                     const TOCData_t& node) {
    std::vector<core_TOCEntry::LevelRecord> records;
    core_Database* member = database ? database->GetMember(node.databaseId) : nullptr;
    // An id that names no member falls back to the database itself.
    if (!member)
        member = database;
    if (!member)
        return records;
    const core_DatabaseInfo& info = member->GetDatabaseInfo();
    const unsigned length = info.GetItemLength(CFG_D51_TOC_INFO);
    if (length == CONFIG_NO_ITEM || length < sizeof(core_TOCEntry::LevelRecord))
        return records;
    // Trailing bytes that make no full record are dropped: 1000 bytes give 5 records of 172, with
    // 140 left over. The item is read into a byte buffer first, because the record vector can be
    // shorter than the item.
    records.resize(length / sizeof(core_TOCEntry::LevelRecord));
    std::vector<char> bytes(length);
    info.GetItem(CFG_D51_TOC_INFO, bytes.data(), length);
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof records[0]);
    // Both names are later read as C strings, so each gets a NUL in its last byte even when the
    // item fills the array.
    for (auto& record : records) {
        record.singular[sizeof record.singular - 1] = 0;
        record.plural[sizeof record.plural - 1] = 0;
    }
    return records;
}

// The level record of a node: its type's records in rank order.
const core_TOCEntry::LevelRecord* LevelOf(const std::vector<core_TOCEntry::LevelRecord>& records,
                                          const TOCData_t& node) {
    // Levels count from 1; a lower value has no record.
    if (node.level < 1)
        return nullptr;
    std::size_t index = static_cast<std::size_t>(node.level - 1);
    // The upper records come first, so a lower node counts from the first lower record. With 4
    // upper records, a lower node of level 2 has index 1 + 4 = 5. Without lower records, first
    // equals the record count and the answer is null.
    if (node.type == TOC_TYPE_LOWER) {
        std::size_t first = 0;
        while (first < records.size() && records[first].type != TOC_TYPE_LOWER)
            ++first;
        index += first;
    }
    return index < records.size() ? &records[index] : nullptr;
}

}  // namespace

// ---- the context -----------------------------------------------------------------------------

void core_TOCContext::SetTOCData(const TOCData_t& node, unsigned long recordNumber,
                                 const prString& field) {
    // Only notes where the cursor is taken to stand and does not move it. Code that has just moved
    // the cursor itself calls this, so that the next Synchronize for the same node can skip the
    // search.
    node_ = node;
    record_number_ = recordNumber;
    field_ = field;
}

void core_TOCContext::ClearContext() {
    // The zeroed node differs from a heading or part by its type, so the next Synchronize with a
    // real node searches again. Record number and field can stay, because the search is skipped
    // only when node and record both match.
    std::memset(&node_, 0, sizeof node_);
}

void core_TOCContext::Synchronize(const TOCData_t& node, unsigned long recordNumber,
                                  const prString& field) {
    TOCObject_t* toc = GetTOC();
    if (!toc)
        return;
    if (record_number_ == recordNumber && SameNode(node_, node))
        return;
    // Stored before the search, because GropeDown reads its target from node_ and record_number_.
    // A node of neither type, such as the zeroed one, is stored without moving the cursor.
    SetTOCData(node, recordNumber, field);
    if (node_.type == TOC_TYPE_UPPER)
        GropeDown();
    else if (node_.type == TOC_TYPE_LOWER)
        toc->LocateRecord(toc, node_.databaseId, static_cast<i32>(record_number_), field_.GetPtr(),
                          &node_);
}

// Walks from the top to the stored heading: on each level the entry of the
// stored record and rank, else down into the last entry that starts at or
// before the record.
void core_TOCContext::GropeDown() {
    TOCObject_t* toc = GetTOC();
    TOCData_t at{};
    if (!toc->Top(toc, &at))
        return;
    const i32 record = static_cast<i32>(record_number_);
    for (;;) {
        const u32 count = toc->Count(toc);
        for (u32 i = 0; i < count; ++i) {
            toc->Select(toc, &at, static_cast<i32>(i));
            // Record numbers are compared below only within the node's own member database.
            if (std::strncmp(at.databaseId, node_.databaseId, TOC_ID_SIZE) != 0)
                continue;
            if (at.record == record && at.level == node_.level)
                return;
            // The target lies before this entry. With entries starting at records 1, 40 and 90 and
            // a stored record 57, the one at 90 ends the loop and the one at 40 is selected again
            // to go down from. If no entry starts later, the last one selected is used.
            if (at.record > record) {
                if (i > 0)
                    toc->Select(toc, &at, static_cast<i32>(i - 1));
                break;
            }
        }
        // Without a level below, the walk ends even if no entry matched exactly.
        if (!toc->Down(toc, &at))
            return;
    }
}

// ---- entries ---------------------------------------------------------------------------------

core_TOCEntry::core_TOCEntry(core_Database* database) : database_(database) {
    toc_context_ = core_ContextOf<core_TOCContext>(database);
    SetDatabase(database,
                new core_RecordGlueAbsolute(database, core_RecordGlue::kNoRecord, prString()));
    SetNeverPosition(1);
}

core_TOCEntry::core_TOCEntry(const core_TOCEntry& source) : core_RecordArray(source) {
    SetNeverPosition(1);
    Copy(source);
}

core_TOCEntry& core_TOCEntry::operator=(const core_TOCEntry& source) {
    if (this != &source) {
        core_RecordArray::operator=(source);
        Copy(source);
    }
    return *this;
}

core_TOCEntry::~core_TOCEntry() = default;

// Copies only the members of this class. The base part, with the glue, is copied by the
// constructor or the assignment before this call, so Copy alone leaves the array bound to its old
// record. Both entries then use the same context and cursor.
void core_TOCEntry::Copy(const core_TOCEntry& source) {
    database_ = source.database_;
    node_ = source.node_;
    record_number_ = source.record_number_;
    field_ = source.field_;
    text_ = source.text_;
    span_ = source.span_;
    toc_context_ = source.toc_context_;
    context_flag_ = source.context_flag_;
    singular_ = source.singular_;
    plural_ = source.plural_;
}

core_RecordArray* core_TOCEntry::NewCopy() const {
    return new core_TOCEntry(*this);
}

// Null without a context or without a table of contents; the other methods use this as their test
// before touching the cursor.
TOCObject_t* core_TOCEntry::Toc() const {
    return toc_context_ ? toc_context_->GetTOC() : nullptr;
}

bool core_TOCEntry::DatabaseHasTOC() const {
    return Toc() != nullptr;
}

int core_TOCEntry::GetType() const {
    return Toc() ? node_.type : 0;
}

void core_TOCEntry::BindGlue(core_RecordGlue* glue) {
    SetDatabase(database_, glue);
}

void core_TOCEntry::SetTOCData(const TOCData_t& node, unsigned long recordNumber,
                               const prString& field) {
    // Node, record number and field go in first, because BuildFieldSpan reads them to place the
    // cursor.
    node_ = node;
    record_number_ = recordNumber;
    field_ = field;
    text_ = Title(node);
    BuildFieldSpan(field);
    // -1 marks the level names as not loaded for this node; IsContext and the name getters load
    // them on demand.
    context_flag_ = -1;
    if (node.type == 0)
        BindGlue(new core_RecordGlueAbsolute(database_, core_RecordGlue::kNoRecord, prString()));
    else
        BindGlue(new core_RecordGlueAbsolute(database_, recordNumber,
                                             Bounded(node.databaseId, TOC_ID_SIZE)));
}

void core_TOCEntry::SetRecord(const prString& databaseId, unsigned long recordNumber,
                              const prString& field, core_RecordGlue* glue) {
    TOCObject_t* toc = Toc();
    if (!toc)
        return;
    // The field matters only when a '#' part is involved: going from "*R" to a plain field name on
    // the same record keeps the node, while "#3" to "#4" searches again.
    const bool sameField = field == field_ || (field[0] != '#' && field_[0] != '#');
    if (recordNumber == record_number_ && glue == GetGlue() &&
        databaseId.Compare(Bounded(node_.databaseId, TOC_ID_SIZE), 1) == 0 && sameField)
        return;
    field_ = field;
    record_number_ = recordNumber;
    if (toc->LocateRecord(toc, databaseId.GetPtr(), static_cast<i32>(recordNumber), field.GetPtr(),
                          &node_)) {
        // LocateRecord has moved the shared cursor, so the context is told before BuildFieldSpan
        // runs; its Synchronize then finds the cursor in place.
        toc_context_->SetTOCData(node_, recordNumber, field);
        BuildFieldSpan(field);
    } else {
        // Not found: the entry becomes an empty node but keeps the record number and field asked
        // for. The context gets the zeroed node too, so the next real node is searched afresh.
        std::memset(&node_, 0, sizeof node_);
        toc_context_->SetTOCData(node_, recordNumber, field);
    }
    text_ = Title(node_);
    context_flag_ = -1;
    BindGlue(glue ? glue : new core_RecordGlueAbsolute(database_, recordNumber, databaseId));
}

// The span of a part of a record runs to the field before the next part:
// the next sibling, else the next sibling of the nearest part above that
// has one; the last part runs to the last field.
void core_TOCEntry::BuildFieldSpan(const prString& field) {
    if (node_.type == 0) {
        span_.DestroyBuffer();
        return;
    }
    // Anything but a '#' part covers the whole record, a plain field name included; an empty field
    // covers nothing.
    if (field[0] != '#') {
        span_ = field.IsEmpty() ? prString() : prString("*R");
        return;
    }
    TOCObject_t* toc = Toc();
    if (!toc) {
        span_.DestroyBuffer();
        return;
    }
    toc_context_->Synchronize(node_, record_number_, field_);
    TOCData_t next{};
    int found = toc->Select(toc, &next, node_.index + 1);
    bool wentUp = false;
    while (!found) {
        TOCData_t parent{};
        if (!toc->Up(toc, &parent))
            break;
        wentUp = true;
        // The parent is a heading, so this was the last part of its record, and the heading's next
        // sibling cannot limit the span.
        if (parent.type != TOC_TYPE_LOWER)
            break;
        found = toc->Select(toc, &next, parent.index + 1);
    }
    const unsigned first = static_cast<unsigned>(node_.number);
    // A part at field 12 followed by one at field 20 covers 12 to 19. A following node that is a
    // heading, or that does not start later, sets no limit.
    if (found && next.type == TOC_TYPE_LOWER && static_cast<unsigned>(next.number) > first)
        span_ = core_Field::CreateVirtualField(first, static_cast<unsigned>(next.number) - 1);
    else
        span_ = core_Field::CreateVirtualField(first, kLastField);
    // The search moved the cursor while the context still names this node. On the same level,
    // selecting the old index puts it back. After a climb that index would pick a node of a higher
    // level, so the context is cleared and the next Synchronize searches again.
    if (wentUp) {
        toc_context_->ClearContext();
    } else {
        TOCData_t again{};
        toc->Select(toc, &again, node_.index);
    }
}

void core_TOCEntry::LoadTocInfo() {
    // Without level records the flag stays -1, so IsContext answers 0 and a later call looks
    // again.
    const std::vector<LevelRecord> records = LevelRecords(database_, node_);
    if (records.empty())
        return;
    // From here the node counts as loaded: without a matching record the flag is 0 and both names
    // are empty.
    context_flag_ = 0;
    singular_.DestroyBuffer();
    plural_.DestroyBuffer();
    const int type = GetType();
    // Within a type the records are in rank order, so rank r cannot come before index r - 1. For a
    // lower node the loop runs on past the upper records: with 4 of them, lower rank 1 starts at
    // index 0 and matches at index 4.
    for (std::size_t i = node_.level > 0 ? node_.level - 1 : 0; i < records.size(); ++i) {
        const LevelRecord& record = records[i];
        if (static_cast<int>(record.rank) == node_.level && static_cast<int>(record.type) == type) {
            context_flag_ = static_cast<int>(record.contextFlag);
            singular_ = prString(record.singular);
            plural_ = prString(record.plural);
            return;
        }
    }
}

int core_TOCEntry::IsContext() {
    if (context_flag_ == -1)
        LoadTocInfo();
    return context_flag_ == -1 ? 0 : context_flag_;
}

const prString& core_TOCEntry::GetSingularName() {
    if (context_flag_ == -1)
        LoadTocInfo();
    return singular_;
}

const prString& core_TOCEntry::GetPluralName() {
    if (context_flag_ == -1)
        LoadTocInfo();
    return plural_;
}

core_Record& core_TOCEntry::operator[](unsigned long) {
    core_Record& record = BuildRecord(record_number_);
    record.SetPreferedFieldList(span_.GetPtr());
    return record;
}

void core_TOCEntry::GetHits(void*& hitList, unsigned& hitCount) {
    // Set first, so that a record without a glue reports no hits.
    hitList = nullptr;
    hitCount = 0;
    core_Record& record = (*this)[0];
    // The hits are asked for in the node's own field, not in the wider span that operator[]
    // prefers.
    record.GetCurrent().SetFieldList(field_);
    record.GetCurrent().ResetPosition();
    core_RecordGlue* glue = record.GetCurrent().GetGlue();
    if (!glue)
        return;
    const RERecord_t& found = glue->GetRecord("*A");
    // The count is passed on even when there is no list to duplicate.
    hitCount = found.hitCount;
    if (found.hits)
        hitList = mmDuplicate(found.hits);
}

// ---- the navigator ---------------------------------------------------------------------------

core_TableOfContents::core_TableOfContents(core_Database* database)
    : database_(database), current_(database) {
    // The navigator starts on a zeroed node; Top, or Skipto with an entry or record, gives it a
    // place in the tree.
    context_ = core_ContextOf<core_TOCContext>(database);
    toc_ = context_ ? context_->GetTOC() : nullptr;
}

core_TableOfContents::core_TableOfContents(const core_TableOfContents& source)
    : current_(source.current_) {
    Copy(source);
}

core_TableOfContents& core_TableOfContents::operator=(const core_TableOfContents& source) {
    if (this != &source) {
        current_ = source.current_;
        Copy(source);
    }
    return *this;
}

// The cached path is copied with its key, path_node_ and path_record_, so it still fits the copied
// node. The pointers are shared: both navigators drive the same cursor.
void core_TableOfContents::Copy(const core_TableOfContents& source) {
    toc_ = source.toc_;
    database_ = source.database_;
    context_ = source.context_;
    node_ = source.node_;
    path_ = source.path_;
    path_node_ = source.path_node_;
    path_record_ = source.path_record_;
}

// Synchronize and Moved use toc_ and context_ unchecked, so their callers must test this first.
bool core_TableOfContents::HasToc() const {
    return toc_ && context_;
}

void core_TableOfContents::Synchronize() {
    context_->Synchronize(node_, current_.GetRecordNumber(), current_.GetField());
}

core_TOCEntry& core_TableOfContents::Moved(int ok) {
    // A failed move leaves the navigator on the zeroed node, whatever the core wrote into it.
    if (!ok)
        std::memset(&node_, 0, sizeof node_);
    i32 record = -1;
    char field[TOC_FIELD_SIZE] = "";
    toc_->GetRecord(toc_, nullptr, &record, field);
    // Naming a lower-tree field looks it up in the core field table, which
    // leaves the field-table context's lookup behind.
    core_FieldTable::ClearContext(database_);
    const prString text = Bounded(field, TOC_FIELD_SIZE);
    // The step through u32 turns -1 into 0xFFFFFFFF even where unsigned long has 64 bits, instead
    // of filling the upper half with ones.
    const unsigned long number = static_cast<unsigned long>(static_cast<u32>(record));
    // The context must hold the new node before the entry is filled. For a '#' field the entry
    // builds its span, and that Synchronize would otherwise search for the node the cursor already
    // stands on.
    context_->SetTOCData(node_, number, text);
    current_.SetTOCData(node_, number, text);
    return current_;
}

core_TOCEntry& core_TableOfContents::MoveBy(Move move, unsigned n) {
    if (!HasToc())
        return current_;
    // Another navigator or entry may have moved the shared cursor since the last call.
    Synchronize();
    int ok = 0;
    switch (move) {
        case kDown:
            ok = toc_->Down(toc_, &node_);
            break;
        case kUp:
            ok = toc_->Up(toc_, &node_);
            break;
        case kSelect:
            ok = toc_->Select(toc_, &node_, static_cast<i32>(n));
            break;
    }
    return Moved(ok);
}

core_TOCEntry& core_TableOfContents::Top() {
    if (!HasToc())
        return current_;
    // Top does not depend on where the cursor stands, so it needs no Synchronize.
    return Moved(toc_->Top(toc_, &node_));
}

core_TOCEntry& core_TableOfContents::Child() {
    return MoveBy(kDown, 0);
}

core_TOCEntry& core_TableOfContents::Parent() {
    return MoveBy(kUp, 0);
}

core_TOCEntry& core_TableOfContents::Skipto(unsigned n) {
    return MoveBy(kSelect, n);
}

core_TOCEntry& core_TableOfContents::Skipto(const core_TOCEntry& entry) {
    if (!HasToc())
        return current_;
    // Synchronize takes the record number and field from current_, so the entry's values go there
    // first. Moved then reads the place back from the core and refills current_.
    current_.SetTOCData(entry.GetTOCData(), entry.GetRecordNumber(), entry.GetField());
    node_ = entry.GetTOCData();
    Synchronize();
    return Moved(1);
}

core_TOCEntry& core_TableOfContents::Skipto(core_Record& record) {
    if (!HasToc())
        return current_;
    core_RecordField* field = &record.GetCurrent();
    // This changes the caller's record: one on no valid field moves to its field 0, and one
    // without fields is first given an empty field list.
    if (!field->AtValidField()) {
        if (record.CountFields() == 0)
            record.SetFieldList(prString());
        field = &record.Skipto(0u);
    }
    core_TOCEntry* entry = field->GetTOCEntry();
    // Without an entry for the field the navigator stays where it was.
    if (!entry)
        return current_;
    return Skipto(*entry);
}

unsigned core_TableOfContents::Count() {
    if (!HasToc())
        return 0;
    Synchronize();
    return toc_->Count(toc_);
}

const prString& core_TableOfContents::GetIntraHierarchy(const prString& prefix) {
    const unsigned long record = current_.GetRecordNumber();
    // The same node and record answer with the stored path, without touching the cursor.
    if (path_record_ == record && SameNode(path_node_, node_))
        return path_;
    if (HasToc())
        Synchronize();
    path_node_ = node_;
    path_record_ = record;
    // Starts as the closing empty part; the loop walks upwards and puts each further part in
    // front.
    std::string text(1, '\0');
    const std::vector<core_TOCEntry::LevelRecord> records = LevelRecords(database_, node_);
    if (records.empty() || !HasToc()) {
        path_ = prString(text.data(), static_cast<int>(text.size()));
        return path_;
    }
    TOCData_t at = node_;
    for (;;) {
        const core_TOCEntry::LevelRecord* level = LevelOf(records, at);
        // A lower level whose context flag is 0 adds no part; headings and levels without a record
        // do.
        if (!(at.type == TOC_TYPE_LOWER && level && level->contextFlag == 0)) {
            std::string part(at.title, strnlen(at.title, TOC_TITLE_SIZE));
            if (part.empty()) {
                part.assign(prefix.GetPtr(), prefix.GetSize());
                if (level)
                    part += level->singular;
            }
            // A section "Methods" under a heading "Trial" gives "Trial", NUL, "Methods", NUL and
            // the closing NUL. The embedded NULs are why the result is built with an explicit
            // size.
            text = part + '\0' + text;
        }
        // The climb ends at the first heading reached, so headings above it add no part.
        if (at.type == TOC_TYPE_UPPER || !toc_->Up(toc_, &at))
            break;
    }
    // Up may have moved the cursor off the node the context names, so the context has to forget
    // it.
    context_->ClearContext();
    path_ = prString(text.data(), static_cast<int>(text.size()));
    return path_;
}

void core_TableOfContents::ClearContext(core_Database* database) {
    if (auto* context = core_ContextOf<core_TOCContext>(database))
        context->ClearContext();
}
