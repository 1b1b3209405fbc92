/*
 * Keeps the marked records and fields of a user's selection. A set holds entries sorted by
 * database code and record number, and an entry holds the marks of one record in an order of their
 * own. Both levels use binary search, so each insertion must keep its order. Calls on the set go
 * through Locate, which remembers its last search in key_, and then work on the entry found; code
 * that changes the arrays must drop or update that key. Entries of a closed database wait in
 * parked_, where Locate does not look, until the database opens again.
 */
#include "wrap/marked.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "wrap/field.h"

namespace {

// A field whose text begins with '#' is a range of field numbers; other non-empty text is a field
// name, and empty text stands for the whole record.
bool IsVirtual(const prString& field) {
    return !field.IsEmpty() && field[0] == '#';
}

// 1 when the ","-separated list holds the element whole.
bool ListHolds(const prString& list, const prString& element) {
    const std::string text(list.GetPtr(), list.GetSize());
    const std::string wanted(element.GetPtr(), element.GetSize());
    std::size_t start = 0;
    // The test is <= so that the element after a last comma, or the one element of an empty list,
    // is compared too, as an empty text. Whole elements are compared: "AB,CD" holds "CD" but not
    // "C".
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, end - start, wanted) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The order of marks: the whole record, named fields by name, then field
// ranges (the order Compare answers for marks that do not relate).
bool MarkBefore(const core_MarkedEntry::FieldInfo& a, const core_MarkedEntry::FieldInfo& b) {
    auto kind = [](const core_MarkedEntry::FieldInfo& m) {
        return m.GetHitField().IsEmpty() ? 0 : IsVirtual(m.GetHitField()) ? 2 : 1;
    };
    if (kind(a) != kind(b))
        return kind(a) < kind(b);
    // The comparison takes the same second argument as the one in Compare, so that sorting and
    // binary search agree on the order of names.
    if (kind(a) == 1)
        return a.GetHitField().Compare(b.GetHitField(), 1) < 0;
    return a.GetLow() != b.GetLow() ? a.GetLow() < b.GetLow() : a.GetHigh() < b.GetHigh();
}

}  // namespace

// ---- one mark --------------------------------------------------------------------------------

core_MarkedEntry::FieldInfo::FieldInfo(core_Database* database, const prString& field, int lookUp)
    : hit_field_(field) {
    // For a name low_ stays 0, which the next test uses to tell names from ranges.
    core_Field::InterpretVirtualField(field, low_, high_);
    // Members are fetched for a named field only, and only when asked for. Without them members_
    // stays empty and the mark relates to its own name alone, even if the name stands for a set of
    // fields.
    if (lookUp && !field.IsEmpty() && low_ == 0 && database) {
        core_Field named(database);
        named.SetField(field);
        charHandle members = named.GetMembers();
        members_ = prString(static_cast<const char*>(members.Lock()));
        members.Unlock();
    }
}

// Answers where the query lies against this mark: negative before it, positive after it, 0 when
// the two relate. The relation is told from the query's side: Inside means that the mark covers
// the query, Contains that the query covers the mark. It has a meaning only when the answer is 0,
// because other paths leave a default in it.
int core_MarkedEntry::FieldInfo::Compare(const prString& query, Relationship* out) const {
    Relationship relation = Overlaps;
    int answer = 0;
    if (hit_field_.IsEmpty()) {
        relation = query.IsEmpty() ? Same : Inside;
    } else if (query.IsEmpty()) {
        relation = Contains;
    } else if (IsVirtual(query) != IsVirtual(hit_field_)) {
        answer = IsVirtual(query) ? 1 : -1;  // ranges after names
    } else if (!IsVirtual(query)) {
        relation = Same;
        answer = query.Compare(hit_field_, 1);
        // A name that differs may still be a member of the marked field set. It then counts as
        // related, although its place in the name order may be far from the mark's; binary search
        // alone can therefore miss such a mark.
        if (answer != 0 && !members_.IsEmpty()) {
            if (ListHolds(members_, query)) {
                relation = Inside;
                answer = 0;
            } else {
                relation = Different;
            }
        }
    } else {
        // Take a mark of fields 5 to 9. Query 2 to 4 answers -1 and 10 to 12 answers 1; 6 to 9 is
        // Inside, 7 to 12 Overlaps, and 3 to 9 and 5 to 12 both reach the last branch, Contains.
        unsigned q1 = 0, q2 = 0;
        core_Field::InterpretVirtualField(query, q1, q2);
        if (q2 < low_) {
            answer = -1;
        } else if (q1 > high_) {
            answer = 1;
        } else if (q1 == low_ && q2 == high_) {
            relation = Same;
        } else if ((q1 > low_ && q2 <= high_) || (q1 == low_ && q2 < high_)) {
            relation = Inside;
        } else if ((q1 > low_ && q2 > high_) || (q1 < low_ && q2 < high_)) {
            relation = Overlaps;
        } else {
            relation = Contains;
        }
    }
    if (out)
        *out = relation;
    return answer;
}

// Answers 0 when the query does not relate to this mark, 1 when it lies inside or overlaps it, and
// 2 when it is the same or contains it.
int core_MarkedEntry::FieldInfo::IsMarked(const prString& query) const {
    Relationship relation = Overlaps;
    if (Compare(query, &relation) != 0)
        return 0;
    return relation == Inside || relation == Overlaps ? 1 : 2;
}

// ---- entries ---------------------------------------------------------------------------------

core_MarkedEntry::core_MarkedEntry(core_Database* database, const prString& databaseId,
                                   unsigned long recordNumber, const prString& field, int lookUp,
                                   unsigned hitCount, void* hitList)
    : core_RecordGlue(database), database_id_(databaseId) {
    // The code and the number set here are the key by which the set sorts and finds the entry, so
    // they must not change while the entry is in an array.
    SetRecordCode(databaseId.GetPtr());
    record_.recordNumber = static_cast<u32>(recordNumber);
    // A count without a list would describe hits that are not there, so it becomes 0.
    record_.hitCount = hitList ? hitCount : 0;
    record_.hits = static_cast<mmHandle>(hitList);
    filled_ = 1;  // the extractor is never asked for the record
    marks_.emplace_back(database, field, lookUp);
}

// The remembered answer of IsMarked is not taken over; the copy works it out again from its own
// marks.
core_MarkedEntry::core_MarkedEntry(const core_MarkedEntry& source)
    : core_RecordGlue(source), marks_(source.marks_), database_id_(source.database_id_) {}

core_MarkedEntry& core_MarkedEntry::operator=(const core_MarkedEntry& source) {
    if (this != &source) {
        core_RecordGlue::operator=(source);
        marks_ = source.marks_;
        database_id_ = source.database_id_;
        // The remembered answer belonged to the marks just replaced.
        status_valid_ = false;
    }
    return *this;
}

// An entry stands for one fixed record, so the position asked for makes no difference.
core_RecordGlue* core_MarkedEntry::SetPosition(unsigned long) {
    return this;
}

core_RecordGlue* core_MarkedEntry::NewCopy() const {
    return new core_MarkedEntry(*this);
}

// Binary search for a mark that relates to the field. When several relate, the one met first is
// answered, not necessarily the lowest. On failure index is the place where a mark of the field
// keeps the order, which Mark uses for its insertion.
bool core_MarkedEntry::Find(const prString& field, unsigned& index) const {
    unsigned low = 0, high = static_cast<unsigned>(marks_.size());
    while (low < high) {
        const unsigned middle = (low + high) / 2;
        const int side = marks_[middle].Compare(field, nullptr);
        if (side == 0) {
            index = middle;
            return true;
        }
        if (side < 0)
            high = middle;
        else
            low = middle + 1;
    }
    index = low;
    return false;
}

void core_MarkedEntry::Sort() {
    std::stable_sort(marks_.begin(), marks_.end(), MarkBefore);
}

// Adds a mark and takes over the hit list, when one is given, in place of the entry's earlier
// list. The hits are replaced before the field is looked at, so this happens even when the field
// is already covered.
void core_MarkedEntry::Mark(const prString& field, int lookUp, unsigned hitCount, void* hitList) {
    if (hitList) {
        if (record_.hits)
            mmFree(record_.hits);
        record_.hits = static_cast<mmHandle>(hitList);
        record_.hitCount = hitCount;
    }
    status_valid_ = false;
    unsigned at = 0;
    FieldInfo::Relationship relation = FieldInfo::Overlaps;
    if (!Find(field, at)) {
        Insert(at, FieldInfo(database_, field, lookUp));
    } else {
        marks_[at].Compare(field, &relation);
        // Only a field that equals or contains the found mark may take its place.
        if (relation != FieldInfo::Contains && relation != FieldInfo::Same)
            return;  // already covered, or overlapping: nothing is added
        marks_[at] = FieldInfo(database_, field, lookUp);
    }
    // The new mark takes in every mark it contains.
    std::vector<FieldInfo> kept;
    // Find meets just one of the related marks, so the others are looked for here. With marks 3 to
    // 4 and 8 to 9, marking 1 to 10 meets 8 to 9 first and replaces it; this pass then drops 3 to
    // 4 and leaves one mark.
    for (unsigned i = 0; i < marks_.size(); ++i) {
        if (i != at && marks_[i].Compare(field, &relation) == 0 && relation == FieldInfo::Contains)
            continue;
        kept.push_back(marks_[i]);
    }
    marks_.swap(kept);
}

// Answers whether the field is marked, and remembers the last question with its answer. Mark,
// UnMark and assignment must clear status_valid_, or an outdated answer would be given.
core_MarkedType core_MarkedEntry::IsMarked(const prString& field) {
    FieldInfo::Relationship relation = FieldInfo::Overlaps;
    if (status_valid_ && status_query_.Compare(field, &relation) == 0) {
        if (relation == FieldInfo::Same)
            return status_answer_;
        // What is true of a whole field, marked or not marked, is true of a part of it. Partly
        // cannot be handed down: if 1 to 10 is partly marked, field 3 may be either.
        if (relation == FieldInfo::Inside &&
            (status_answer_ == MarkedNot || status_answer_ == MarkedWhole))
            return status_answer_;
    }
    // The question is stored with its members looked up, so that a later question about a member
    // of a field set can be answered from it.
    status_query_ = FieldInfo(database_, field, 1);
    status_valid_ = true;
    unsigned at = 0;
    if (!Find(field, at)) {
        status_answer_ = MarkedNot;
    } else {
        // When the query contains the mark it found, the mark covers only some of the query, hence
        // partly.
        marks_[at].Compare(field, &relation);
        status_answer_ = relation == FieldInfo::Contains ? MarkedPartly : MarkedWhole;
    }
    return status_answer_;
}

// Takes the field out of the marks, one related mark per round. A mark that covers more than the
// field is broken into smaller marks and the search starts again, going down until a mark equals
// the field or can be cut as a range.
void core_MarkedEntry::UnMark(const prString& field) {
    status_valid_ = false;
    for (;;) {
        unsigned at = 0;
        // Find follows the order of marks, and a field set need not stand where its member would.
        // So a failed search is followed by a look at every mark before the field is taken as
        // unmarked.
        if (!Find(field, at)) {
            at = 0;
            while (at < marks_.size() && marks_[at].Compare(field, nullptr) != 0)
                ++at;
            if (at == marks_.size())
                return;  // nothing marked relates to the field
        }
        FieldInfo::Relationship relation = FieldInfo::Overlaps;
        marks_[at].Compare(field, &relation);
        // A copy, because the mark is erased from the vector below while its text and range are
        // still needed.
        const FieldInfo mark = marks_[at];
        if (relation == FieldInfo::Same) {
            marks_.erase(marks_.begin() + at);
            return;
        }
        if (relation == FieldInfo::Contains) {
            marks_.erase(marks_.begin() + at);
            // Other marks may lie inside the field as well, so the search goes on.
            continue;
        }
        if (relation != FieldInfo::Inside)
            return;
        // Kept to recognise a split that changed nothing.
        const std::vector<FieldInfo> before = marks_;
        marks_.erase(marks_.begin() + at);
        if (Split(mark.GetHitField(), at)) {
            // Parts that make the same mark again would repeat for ever.
            const bool same = marks_.size() == before.size() &&
                              std::equal(marks_.begin(), marks_.end(), before.begin(),
                                         [](const FieldInfo& a, const FieldInfo& b) {
                                             return a.GetHitField() == b.GetHitField();
                                         });
            if (same)
                return;
            continue;
        }
        // No parts: the range keeps what the field does not cover.
        unsigned q1 = 0, q2 = 0;
        core_Field::InterpretVirtualField(field, q1, q2);
        // The field lies inside the mark, so at most two pieces remain. A field at the start or at
        // the end of the mark leaves one piece, as an empty range must not be made.
        const unsigned m1 = mark.GetLow(), m2 = mark.GetHigh();
        if (q1 == m1) {
            Insert(at, FieldInfo(database_, core_Field::CreateVirtualField(q2 + 1, m2), 0));
        } else if (q2 == m2) {
            Insert(at, FieldInfo(database_, core_Field::CreateVirtualField(m1, q1 - 1), 0));
        } else {
            // The upper piece goes in first and the lower one then at the same index, which puts
            // the lower in front. Unmarking 4 to 6 in 1 to 10 inserts 7 to 10 and then 1 to 3,
            // giving 1 to 3, 7 to 10.
            Insert(at, FieldInfo(database_, core_Field::CreateVirtualField(q2 + 1, m2), 0));
            Insert(at, FieldInfo(database_, core_Field::CreateVirtualField(m1, q1 - 1), 0));
        }
        return;
    }
}

// A mark of a table-of-contents section becomes the section's own first
// field and one mark per part below it; a whole-record mark becomes one
// mark per part of the record, or per field of the database when the
// record has no parts.
int core_MarkedEntry::Split(const prString& text, unsigned index) {
    // Answers 1 when parts were inserted from index on, and 0 with the marks untouched when there
    // are none. The caller has already erased the mark being split. Without a database neither
    // contents nor fields can be read.
    if (!database_)
        return 0;
    core_TableOfContents toc(database_);
    core_TOCEntry node(database_);
    node.SetRecord(database_id_, record_.recordNumber, text, nullptr);
    core_TOCEntry* at = &toc.Skipto(node);
    unsigned place = index;
    if (!text.IsEmpty()) {
        // The node found may be another one than the text names, so its span must match; a section
        // without a child cannot be split further.
        if (!at->HasAChild() || at->GetFieldSpan().Compare(text, 1) != 0)
            return 0;
        at = &toc.Child();
        unsigned low = 0, high = 0;
        core_Field::InterpretVirtualField(text, low, high);
        // The section's first field gets a mark of its own before those of the parts, so that it
        // is not lost with the section's mark.
        Insert(place++, FieldInfo(database_, core_Field::CreateVirtualField(low, low), 0));
    }
    // Leading nodes with number 0 get no mark. Type 0 ends the walk and means that no part was
    // found.
    while (at->GetTOCData().number == 0 && at->GetType() != 0)
        at = &toc.Skipto(static_cast<unsigned>(at->GetPosition() + 1));
    if (at->GetType() != 0) {
        const unsigned count = toc.Count();
        for (unsigned i = static_cast<unsigned>(at->GetPosition()); i < count; ++i)
            Insert(place++, FieldInfo(database_, toc.Skipto(i).GetFieldSpan(), 0));
        return 1;
    }
    core_FieldTable table(database_);
    const unsigned fields = table.Lookup(prString(), 1);
    for (unsigned i = 0; i < fields; ++i) {
        core_Field& field = table.Skipto(i);
        if (field.IsFieldSet())
            continue;  // its members are fields of the table themselves
        prString name = field.GetShortName();
        // Full text known by a name is marked by its range instead. Compare never relates names to
        // ranges, so a name here would not be found by a later question about a range.
        if (field.IsFullText() && !IsVirtual(name)) {
            unsigned low = 0, high = 0;
            field.GetFieldRange(low, high);
            name = core_Field::CreateVirtualField(low, high);
        }
        Insert(place++, FieldInfo(database_, name, 0));
    }
    // The table's order need not be the order of marks, since names and ranges can be mixed in it,
    // and Find needs them sorted.
    Sort();
    return 1;
}

void core_MarkedEntry::Merge(core_MarkedEntry* other) {
    if (other && other != this)
        other->Detach();
}

// Appends each marked field with a comma before it, so marks AB and CD turn an empty text into
// ",AB,CD". A whole-record mark replaces everything in the text, including what the caller had put
// there, with "*A".
void core_MarkedEntry::AppendMarkedFields(prString& fields) const {
    for (const FieldInfo& mark : marks_) {
        if (mark.GetHitField().IsEmpty()) {
            fields = "*A";
            return;
        }
        fields += ",";
        fields += mark.GetHitField();
    }
}

// ---- the set of marks ------------------------------------------------------------------------

int core_MarkedText::MarkedTextCompare(const prString& idA, unsigned long numberA,
                                       const prString& idB, unsigned long numberB) {
    // Orders by the bytes of the code, then by its length, then by record number: "AB" record 9
    // comes before "ABC" record 1. Locate and MoveEntries both rely on this order.
    const unsigned common = std::min(idA.GetSize(), idB.GetSize());
    const int bytes = std::memcmp(idA.GetPtr(), idB.GetPtr(), common);
    if (bytes != 0)
        return bytes;
    if (idA.GetSize() != idB.GetSize())
        return idA.GetSize() < idB.GetSize() ? -1 : 1;
    if (numberA != numberB)
        return numberA < numberB ? -1 : 1;
    return 0;
}

core_MarkedText::core_MarkedText(core_Database* database)
    : core_RecordArray(database, nullptr, nullptr) {}

core_MarkedText::core_MarkedText(const core_MarkedText& source) : core_RecordArray(source) {
    CopyEntries(source);
}

core_MarkedText& core_MarkedText::operator=(const core_MarkedText& source) {
    // Assigning a set to itself must do nothing, because the entries are released before the
    // source is read.
    if (this != &source) {
        UnMarkAll();
        core_RecordArray::operator=(source);
        CopyEntries(source);
    }
    return *this;
}

core_MarkedText::~core_MarkedText() {
    UnMarkAll();
}

core_RecordArray* core_MarkedText::NewCopy() const {
    return new core_MarkedText(*this);
}

void core_MarkedText::CopyEntries(const core_MarkedText& source) {
    // Entries are copied, not shared, so later marks in one set do not show in the other. The
    // source's order is kept, and the set attaches to each copy as its user.
    for (core_MarkedEntry* entry : source.open_) {
        auto* copy = new core_MarkedEntry(*entry);
        copy->Attach();
        open_.push_back(copy);
    }
    for (core_MarkedEntry* entry : source.parked_) {
        auto* copy = new core_MarkedEntry(*entry);
        copy->Attach();
        parked_.push_back(copy);
    }
    Invalidate();
}

void core_MarkedText::UnMarkAll() {
    for (core_MarkedEntry* entry : open_)
        entry->Detach();
    for (core_MarkedEntry* entry : parked_)
        entry->Detach();
    open_.clear();
    parked_.clear();
    // key_ may still point to an entry just released.
    Invalidate();
}

core_MarkedEntry* core_MarkedText::Locate(const prString& databaseId, unsigned long recordNumber) {
    // A miss is remembered too: the entry answered here may be null, with key_.insert still
    // telling where it belongs. Number 0xFFFFFFFF is never answered from the key and is searched
    // for anew.
    if (key_.recordNumber == recordNumber && key_.recordNumber != 0xFFFFFFFFul &&
        key_.databaseId == databaseId)
        return key_.entry;
    key_.databaseId = databaseId;
    key_.recordNumber = recordNumber;
    key_.found = -1;
    key_.entry = nullptr;
    unsigned low = 0, high = static_cast<unsigned>(open_.size());
    while (low < high) {
        const unsigned middle = (low + high) / 2;
        const int side =
            MarkedTextCompare(databaseId, recordNumber, open_[middle]->GetDatabaseCode(),
                              open_[middle]->GetRecordNumber());
        if (side == 0) {
            key_.found = middle;
            key_.entry = open_[middle];
            key_.insert = middle;
            return key_.entry;
        }
        if (side < 0)
            high = middle;
        else
            low = middle + 1;
    }
    // The place where a new entry keeps the array sorted; MarkLocated inserts there.
    key_.insert = low;
    return nullptr;
}

void core_MarkedText::MarkLocated(const prString& databaseId, unsigned long recordNumber,
                                  const prString& field, int lookUp, int lookUpNew,
                                  core_Database* database, void* hitList, unsigned hitCount) {
    // An entry that exists keeps the hits it has. The new list was handed over by the caller, so
    // it is freed here and must not be used afterwards.
    if (core_MarkedEntry* entry = Locate(databaseId, recordNumber)) {
        entry->Mark(field, lookUp, 0, nullptr);
        if (hitList)
            mmFree(static_cast<mmHandle>(hitList));
        return;
    }
    // The set's own database comes first; the record's is used when the set has none.
    core_Database* owner = GetDatabase() ? GetDatabase() : database;
    auto* entry =
        new core_MarkedEntry(owner, databaseId, recordNumber, field, lookUpNew, hitCount, hitList);
    entry->Attach();
    open_.insert(open_.begin() + key_.insert, entry);
    // The key still says that the record was not found. It is set to the new entry, so that the
    // next Locate for this record does not lead to a second one.
    key_.found = key_.insert;
    key_.entry = entry;
}

void core_MarkedText::Mark(core_Record& record, int withHits) {
    void* hits = nullptr;
    unsigned count = 0;
    if (withHits)
        record.GetHits(hits, count);
    MarkLocated(record.GetDbid(), record.GetRecordNumber(), prString(), 0, 0, record.GetDatabase(),
                hits, count);
}

void core_MarkedText::Mark(core_Record& record, const prString& field, int withHits) {
    void* hits = nullptr;
    unsigned count = 0;
    if (withHits)
        record.GetHits(hits, count);
    MarkLocated(record.GetDbid(), record.GetRecordNumber(), field, 1, !field.IsEmpty(),
                record.GetDatabase(), hits, count);
}

void core_MarkedText::Mark(core_RecordField& field, int withHits) {
    void* hits = nullptr;
    unsigned count = 0;
    if (withHits)
        field.GetHits(hits, count);
    // Without a field the name is empty, which marks the whole record.
    const prString name = field.GetField() ? field.GetField()->GetShortName() : prString();
    MarkLocated(field.GetDbid(), field.GetRecordNumber(), name, 0, 0, field.GetDatabase(), hits,
                count);
}

void core_MarkedText::Mark(core_TOCEntry& entry, int withHits) {
    void* hits = nullptr;
    unsigned count = 0;
    if (withHits)
        entry.GetHits(hits, count);
    MarkLocated(prString(entry.GetDbid()), entry.GetRecordNumber(), entry.GetFieldSpan(), 1, 1,
                entry.GetDatabase(), hits, count);
}

void core_MarkedText::RemoveLocated() {
    // Works on what the last Locate found, so no change to open_ may come between the two calls.
    if (!key_.entry)
        return;
    open_.erase(open_.begin() + key_.found);
    // Detached only after its pointer has left the array, as this may have been the last use of
    // the entry.
    key_.entry->Detach();
    Invalidate();
}

void core_MarkedText::RemoveIfEmpty() {
    // Every mark relates to the empty field, so the answer is MarkedNot only when no mark is left.
    // An entry without marks would otherwise still count as a marked record.
    if (key_.entry && key_.entry->IsMarked(prString()) == MarkedNot)
        RemoveLocated();
}

void core_MarkedText::UnMark(core_Record& record) {
    if (Locate(record))
        RemoveLocated();
}

void core_MarkedText::UnMark(core_Record& record, const prString& field) {
    core_MarkedEntry* entry = Locate(record);
    if (!entry)
        return;
    // An empty field means the whole record, so the entry goes at once.
    if (field.IsEmpty()) {
        RemoveLocated();
        return;
    }
    entry->UnMark(field);
    RemoveIfEmpty();
}

void core_MarkedText::UnMark(core_RecordField& field) {
    core_MarkedEntry* entry = Locate(field.GetDbid(), field.GetRecordNumber());
    if (!entry)
        return;
    entry->UnMark(field.GetField() ? field.GetField()->GetShortName() : prString());
    RemoveIfEmpty();
}

void core_MarkedText::UnMark(core_TOCEntry& node) {
    core_MarkedEntry* entry = Locate(prString(node.GetDbid()), node.GetRecordNumber());
    if (!entry)
        return;
    // Only a node of type TOC_TYPE_LOWER unmarks its own span; other nodes unmark the whole
    // record.
    entry->UnMark(node.GetType() == TOC_TYPE_LOWER ? node.GetFieldSpan() : prString());
    RemoveIfEmpty();
}

core_MarkedType core_MarkedText::IsMarked(core_Record& record) {
    core_MarkedEntry* entry = Locate(record);
    return entry ? entry->IsMarked(prString()) : MarkedNot;
}

core_MarkedType core_MarkedText::IsMarked(core_Record& record, const prString& field) {
    core_MarkedEntry* entry = Locate(record);
    return entry ? entry->IsMarked(field) : MarkedNot;
}

core_MarkedType core_MarkedText::IsMarked(core_RecordField& field) {
    core_MarkedEntry* entry = Locate(field.GetDbid(), field.GetRecordNumber());
    return entry ? entry->IsMarked(field.GetField() ? field.GetField()->GetShortName() : prString())
                 : MarkedNot;
}

core_MarkedType core_MarkedText::IsMarked(core_TOCEntry& node) {
    core_MarkedEntry* entry = Locate(prString(node.GetDbid()), node.GetRecordNumber());
    return entry ? entry->IsMarked(node.GetFieldSpan()) : MarkedNot;
}

void core_MarkedText::AppendMarkedFields(const prString& databaseId, unsigned long recordNumber,
                                         prString& fields) {
    if (core_MarkedEntry* entry = Locate(databaseId, recordNumber))
        entry->AppendMarkedFields(fields);
}

core_Record& core_MarkedText::operator[](unsigned long i) {
    const unsigned long index = TranslateRelative(i);
    if (index >= open_.size())
        return NoRecord();
    // The entry is the set's glue only while the record is built; the earlier glue is put back
    // before returning.
    core_RecordGlue* kept = SetGlue(open_[index]);
    core_Record& record = BuildRecord(index);
    SetGlue(kept);
    return record;
}

namespace {

// Moves the entries of the code from one sorted array into the other.
void MoveEntries(std::vector<core_MarkedEntry*>& from, std::vector<core_MarkedEntry*>& to,
                 const prString& code, core_Database* database) {
    std::vector<core_MarkedEntry*> stay;
    for (core_MarkedEntry* entry : from) {
        if (entry->GetDatabaseCode() != code) {
            stay.push_back(entry);
            continue;
        }
        // Bound to null while parked, or to the database just opened when it comes back.
        entry->Bind(database);
        // Both arrays are sorted, so each entry is put in its place instead of at the end. The
        // entries that stay keep their order.
        auto place = std::upper_bound(
            to.begin(), to.end(), entry, [](core_MarkedEntry* a, core_MarkedEntry* b) {
                return core_MarkedText::MarkedTextCompare(
                           a->GetDatabaseCode(), a->GetRecordNumber(), b->GetDatabaseCode(),
                           b->GetRecordNumber()) < 0;
            });
        to.insert(place, entry);
    }
    from.swap(stay);
}

}  // namespace

void core_MarkedText::DatabaseClosed(core_Database* database) {
    // Entries are about to change arrays, so the remembered index and insertion place no longer
    // hold.
    Invalidate();
    if (!database)
        return;
    // The marks survive the closing: parked entries keep their fields but are neither counted nor
    // found, so their records answer MarkedNot for now.
    MoveEntries(open_, parked_, prString(database->GetDatabaseInfo().GetId()), nullptr);
}

void core_MarkedText::DatabaseOpenned(core_Database* database) {
    Invalidate();
    if (!database)
        return;
    // Matching is by database id, so marks come back even when the database is opened as a new
    // object.
    MoveEntries(parked_, open_, prString(database->GetDatabaseInfo().GetId()), database);
}
