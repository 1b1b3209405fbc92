// Field table object: life, the entry array, adding, changing and removing
// fields, records handed out, the table's pipe, hit fields and field sets.
// Lookup and the number index are in fieldtable_lookup.cpp.
#include "core/dbfiles/fieldtable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dbfiles/fieldtable_internal.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/array.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/pipe.h"
#include "core/runtime/util.h"

namespace {

constexpr u32 kTableCategory = 1;
constexpr u32 kPrivateCategory = 13;
constexpr u32 kSmallCategory = 2;
constexpr u32 kStringsCategory = 2;

// ---- entries ----------------------------------------------------------------------

// The seven texts of a record, in the order of the strings block.
struct RecordText {
    char* text;
    u32 size;
};

// Pairs each text of the record with its capacity. MakeStrings writes the block and
// FieldRecordFromItem reads it back by this index alone, with no tags in between, so both depend
// on the one order set here. The pointers lead into the record itself and are good only as long as
// it lives.
void RecordTexts(FieldInfo_t* r, RecordText out[7]) {
    out[0] = {r->longName, sizeof r->longName};
    out[1] = {r->displayName, sizeof r->displayName};
    out[2] = {r->secondLabel, sizeof r->secondLabel};
    out[3] = {r->text3, sizeof r->text3};
    out[4] = {r->text4, sizeof r->text4};
    out[5] = {r->thesaurusId, sizeof r->thesaurusId};
    out[6] = {r->text6, sizeof r->text6};
}

// Bounded length of a fixed text field of a record (it may lack its NUL).
u32 FixedLength(const char* text, u32 size) {
    const void* nul = std::memchr(text, 0, size);
    // Without a NUL the last byte is not counted, so the copied text plus its terminator still
    // fits a field of the same size: 8 bytes with no NUL count as 7.
    return nul ? static_cast<u32>(static_cast<const char*>(nul) - text) : size - 1;
}

u32 ShortNameLength(const char* name) {
    return FixedLength(name, FIELD_SHORT_NAME_SIZE);
}

// Comparing the lengths first keeps a mere prefix from passing as equal and bounds the memcmp to
// bytes both texts have.
bool EqualsShortName(const char* text, u32 size, const char* shortName) {
    u32 n = FixedLength(text, size);
    return n == ShortNameLength(shortName) && std::memcmp(text, shortName, n) == 0;
}

// A strings block for the record: the labels stored empty when they equal
// the short name (case-sensitive).
mmHandle MakeStrings(const FieldInfo_t* record) {
    // A copy, because RecordTexts hands out writable pointers and the caller's record is const.
    FieldInfo_t r = *record;
    RecordText t[7];
    RecordTexts(&r, t);
    u32 lengths[7];
    u32 total = 0;
    for (int i = 0; i < 7; ++i) {
        lengths[i] = FixedLength(t[i].text, t[i].size);
        // Only the display name and the second label are shortened this way; FieldRecordFromItem
        // fills an empty one from the short name again. With short name "TI" and display name
        // "TI", the display name takes just its NUL in the block.
        if ((i == 1 || i == 2) && EqualsShortName(t[i].text, t[i].size, r.shortName))
            lengths[i] = 0;
        total += lengths[i] + 1;
    }
    // The zero fill supplies the seven terminators: the loop below copies only the characters and
    // steps one byte further for each text.
    mmHandle h = mmAlloc(total, MM_SINGLE | MM_ZEROFILL, kStringsCategory, 0);
    char* out = static_cast<char*>(h);
    for (int i = 0; i < 7; ++i) {
        std::memcpy(out, t[i].text, lengths[i]);
        out += lengths[i] + 1;
    }
    return h;
}

// Copies everything but the texts, which live in the strings block, and the word definition, which
// the callers set themselves. Handles are copied as plain values, so afterwards record and entry
// name the same blocks, and the caller must settle which of them owns these.
void CopyLeading(FieldEntry* e, const FieldInfo_t* r) {
    e->fieldType = r->fieldType;
    e->position = r->position;
    e->displayLevel = r->displayLevel;
    std::memcpy(e->shortName, r->shortName, FIELD_SHORT_NAME_SIZE);
    e->shortName[FIELD_SHORT_NAME_SIZE - 1] = 0;
    e->flags = r->flags;
    e->dataType = r->dataType;
    e->indexType = r->indexType;
    e->sentencesPosted = r->sentencesPosted;
    e->sentencesToSkip = r->sentencesToSkip;
    e->count1 = r->count1;
    e->count2 = r->count2;
    e->members = r->members;
    e->firstNumber = r->firstNumber;
    e->lastNumber = r->lastNumber;
    // The record's member index is kept in reserved1; CopyLeadingOut brings it back from there, so
    // the two lines must change together.
    e->reserved1 = r->memberIndex;
    e->wideTable = r->wideTable;
    e->customMembers = r->customMembers;
    e->applicationWord = r->applicationWord;
    e->reserved2 = r->reserved2;
    e->expansionCount = r->expansionCount;
    e->expansion = r->expansion;
}

// The reverse of CopyLeading. The record receives the entry's own handles and not copies, so
// whoever reads it must not free them while the entry still holds them.
void CopyLeadingOut(FieldInfo_t* r, const FieldEntry& e) {
    r->fieldType = e.fieldType;
    r->position = e.position;
    r->displayLevel = e.displayLevel;
    std::memcpy(r->shortName, e.shortName, FIELD_SHORT_NAME_SIZE);
    r->flags = e.flags;
    r->dataType = e.dataType;
    r->indexType = e.indexType;
    r->sentencesPosted = e.sentencesPosted;
    r->sentencesToSkip = e.sentencesToSkip;
    r->count1 = e.count1;
    r->count2 = e.count2;
    r->members = e.members;
    r->firstNumber = e.firstNumber;
    r->lastNumber = e.lastNumber;
    r->memberIndex = e.reserved1;
    r->wideTable = e.wideTable;
    r->customMembers = e.customMembers;
    r->applicationWord = e.applicationWord;
    r->reserved2 = e.reserved2;
    r->expansionCount = e.expansionCount;
    r->expansion = e.expansion;
}

// Frees the handles the entry owns, except those the incoming record shares
// with it (a record handed out by Skipto carries the entry's own handles).
void FreeEntryHandles(FieldEntry* e, const FieldInfo_t* keep, bool wordDefinitionToo) {
    if (e->members && (!keep || keep->members != e->members))
        mmFree(e->members);
    if (e->customMembers && (!keep || keep->customMembers != e->customMembers))
        mmFree(e->customMembers);
    // The expansion and the strings go even when a record is kept, because the callers that pass
    // one build new strings and clear the expansion right after.
    if (e->expansion)
        mmFree(e->expansion);
    if (e->strings)
        mmFree(e->strings);
    if (wordDefinitionToo && e->wordDefinition &&
        (!keep || keep->wordDefinition != e->wordDefinition))
        mmFree(e->wordDefinition);
    // Only the caller's copy of the entry is cleared. The array still holds the freed handles
    // until the entry is written back, moved over or dropped with the array.
    e->members = e->customMembers = e->expansion = e->strings = nullptr;
    e->expansionCount = 0;
    if (wordDefinitionToo)
        e->wordDefinition = nullptr;
}

// Sets the order of the entry array: by short name without regard to case. GenericFieldAddField
// inserts by the same comparison, so a name that differs only in case finds the existing entry and
// replaces it.
int CompareNameToEntry(const void* key, const void* element) {
    return ut_stricmp(static_cast<const char*>(key),
                      static_cast<const FieldEntry*>(element)->shortName);
}

// ---- activation ---------------------------------------------------------------------

void PrivateFirstActivation(FieldTablePrivate* p) {
    // Allocates what exists only while the table is active. The entries, the result block and the
    // pipe keep their handles between activations and are merely made accessible here.
    ArrayActivate(&p->entries);
    if (p->pipeHandle) {
        auto* pipe = static_cast<PipeObject_t*>(mmLock(p->pipeHandle));
        pipe->Activate(pipe);
    }
    p->lastNames = static_cast<char*>(std::malloc(2));
    if (p->lastNames) {
        p->lastNames[0] = static_cast<char>(0xFF);
        p->lastNames[1] = 0;
    }
    // This address holds until the result block is resized; FieldResultReserve then locks it anew.
    p->resultItems = static_cast<FieldLookupItem*>(mmLock(p->result));
    p->recordA = static_cast<FieldInfo_t*>(std::calloc(1, sizeof(FieldInfo_t)));
    p->recordB = static_cast<FieldInfo_t*>(std::calloc(1, sizeof(FieldInfo_t)));
    // FieldRecordFromItem writes into both records without checking them, so the activation cannot
    // go on without them.
    if (!p->recordA || !p->recordB)
        BadEnd(ERR_MEMORY);
    WordDefLinkDefault(p);
}

// Undoes PrivateFirstActivation. Records handed out earlier point into recordA or recordB and are
// gone after this.
void PrivateLastDeactivation(FieldTablePrivate* p) {
    if (p->pipeHandle) {
        auto* pipe = static_cast<PipeObject_t*>(mmLock(p->pipeHandle));
        pipe->DeActivate(pipe);
    }
    ArrayDeActivate(&p->entries);
    p->resultItems = nullptr;
    p->currentBlob = nullptr;
    p->blobLocked = 0;
    std::free(p->lastNames);
    std::free(p->recordA);
    std::free(p->recordB);
    p->lastNames = nullptr;
    p->recordA = p->recordB = nullptr;
}

// Two counts work together: table->activations belongs to this object, p->activations to the
// private block and rises once when the object becomes active. Nested calls therefore do not
// repeat the set-up.
int TableActivate(FieldTableObject_t* table) {
    if (CoreFirstActivation(&table->activations)) {
        auto* p = static_cast<FieldTablePrivate*>(mmLock(table->privateHandle));
        table->privateData = p;
        if (p->activations++ == 0)
            PrivateFirstActivation(p);
    }
    auto* p = FieldTablePriv(table);
    // Set again on nested calls too, so that table->pipe follows the handle the private block
    // holds now.
    table->pipe = p->pipeHandle ? static_cast<PipeObject_t*>(mmLock(p->pipeHandle)) : nullptr;
    return static_cast<int>(table->activations);
}

int TableDeActivate(FieldTableObject_t* table) {
    // A surplus call must not take the unsigned count below zero.
    if (table->activations == 0)
        return 0;
    if (CoreLastDeactivation(&table->activations)) {
        auto* p = FieldTablePriv(table);
        if (p->activations > 0 && --p->activations == 0)
            PrivateLastDeactivation(p);
        table->privateData = nullptr;
        table->current = nullptr;
    }
    return static_cast<int>(table->activations);
}

// Works on an active or inactive table, and a second call finds no private handle and returns. The
// order matters: the handles inside the entries go before the array, and the private block goes
// last because it names all the others.
void TableDestroy(FieldTableObject_t* table) {
    if (!table->privateHandle)
        return;
    // Locked through the handle, since privateData is null while the table is inactive.
    auto* p = static_cast<FieldTablePrivate*>(mmLock(table->privateHandle));
    // Activations still open are closed in one step, whatever their count, so that the pipe and
    // the records are released once.
    if (p->activations > 0) {
        p->activations = 0;
        PrivateLastDeactivation(p);
    }
    // The entries can be read only from an active array, and the deactivation above, or an
    // inactive table, leaves it closed.
    ArrayActivate(&p->entries);
    for (u32 i = 0; i < p->entryCount; ++i) {
        FieldEntry e = FieldEntryGet(p, i);
        FreeEntryHandles(&e, nullptr, true);
    }
    ArrayDeActivate(&p->entries);
    ArrayDestroy(&p->entries, 0);
    if (p->result)
        mmFree(p->result);
    if (p->numberIndex)
        mmFree(p->numberIndex);
    if (p->pipeHandle) {
        auto* pipe = static_cast<PipeObject_t*>(mmLock(p->pipeHandle));
        pipe->Destroy(pipe);
        mmFree(p->pipeHandle);
    }
    mmFree(table->privateHandle);
    table->privateHandle = nullptr;
    table->privateData = nullptr;
    table->pipe = nullptr;
    table->current = nullptr;
    table->activations = 0;
}

// Runs an operation on a table that the caller may not have activated.
struct ScopedActivation {
    // Every way out of the caller's scope gives the activation back. If it was the only one,
    // leaving the scope frees recordA and recordB, so a record must be copied out before that, as
    // GenericGetFieldinfo does.
    explicit ScopedActivation(FieldTableObject_t* t) : table(t) { table->Activate(table); }
    ~ScopedActivation() { table->DeActivate(table); }
    FieldTableObject_t* table;
};

// The entry array outgrew one block: make it again over the same data so
// that it may turn paged as it grows.
void ReleaseSmallArray(FieldTablePrivate* p) {
    // Runs at most once for a table, as smallArray is cleared below. The product is taken in 64
    // bits so that a large entry count cannot wrap and look small.
    if (!p->smallArray ||
        static_cast<u64>(p->entryCount) * FIELD_ENTRY_NOMINAL_SIZE <= FIELD_SMALL_ARRAY_BYTES)
        return;
    ArrayDeActivate(&p->entries);
    // With -1 the data handle is returned for the new array to take over; TableDestroy passes 0
    // because there the data is to go as well.
    mmHandle data = ArrayDestroy(&p->entries, -1);
    ArrayPtrCategoryCreate(&p->entries, sizeof(FieldEntry), data, ARRAY_FOOTPRINT, ARRAY_CATEGORY);
    ArrayActivate(&p->entries);
    p->smallArray = 0;
}

// Filled by position, so the order must follow the members of FieldTableObject_t. Activate and
// DeActivate have the same type, and swapping them would compile without complaint.
const FieldTableObject_t kTemplate = {
    TableActivate,
    TableDeActivate,
    TableDestroy,
    GenericFieldLookup,
    GenericFieldSkipto,
    GenericFieldUpdate,
    GenericFieldAddField,
    GenericFieldDelete,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
};

}  // namespace

// ---- shared helpers -------------------------------------------------------------------

FieldEntry FieldEntryGet(FieldTablePrivate* p, u32 index) {
    // The answer is a copy: changes to it reach the table only through FieldEntryPut.
    FieldEntry e{};
    ArrayGet(&p->entries, index, &e);
    return e;
}

void FieldEntryPut(FieldTablePrivate* p, u32 index, const FieldEntry& entry) {
    // The index may equal entryCount when GenericFieldAddField appends. If no address can be had,
    // nothing is written and the caller is not told.
    void* at = ArrayOf(&p->entries, index, nullptr);
    if (at)
        std::memcpy(at, &entry, sizeof entry);
}

// Makes room for the given number of result items: 1, or 0 with the old block and capacity still
// recorded. After a growth, earlier pointers into resultItems must not be used.
int FieldResultReserve(FieldTablePrivate* p, u32 items) {
    if (items < p->capacity)
        return 1;
    // Three items more than asked for, so that small increases do not resize each time. For 5
    // items, 8 are requested; if the block has exactly that size, the capacity becomes 7 and
    // requests up to 6 pass without a resize.
    u64 want = (static_cast<u64>(items) + 2 + 1) * sizeof(FieldLookupItem);
    if (want > 0x7FFFFFFF)
        return 0;
    mmHandle h = mmSetSize(p->result, static_cast<u32>(want));
    if (!h)
        return 0;
    p->result = h;
    p->resultItems = static_cast<FieldLookupItem*>(mmLock(h));
    p->capacity = mmGetSize(h) / sizeof(FieldLookupItem) - 1;
    return 1;
}

// Builds the record for one result item in a buffer of the table. The next call overwrites it, so
// a caller that needs two records at once must copy the first.
FieldInfo_t* FieldRecordFromItem(FieldTableObject_t* table, const FieldLookupItem& item) {
    FieldTablePrivate* p = FieldTablePriv(table);
    // A result item holds an entry index, which may lie past the end once fields have been
    // deleted.
    if (item.entry >= p->entryCount) {
        table->current = nullptr;
        return nullptr;
    }
    FieldEntry e = FieldEntryGet(p, item.entry);
    FieldInfo_t* a = p->recordA;
    // The texts are copied below without their NUL, so the cleared record must supply it.
    std::memset(a, 0, sizeof *a);
    CopyLeadingOut(a, e);
    RecordText t[7];
    RecordTexts(a, t);
    const char* s = static_cast<const char*>(e.strings);
    u32 left = e.strings ? mmGetSize(e.strings) : 0;
    for (int i = 0; i < 7 && left > 0; ++i) {
        const void* nul = std::memchr(s, 0, left);
        u32 n = nul ? static_cast<u32>(static_cast<const char*>(nul) - s) : left;
        // Cut to the field's size less one. For the block "Title", NUL, NUL and so on, the first
        // pass copies 5 characters and steps 6 bytes on, and the second finds an empty display
        // name, which then becomes the short name.
        std::memcpy(t[i].text, s, n < t[i].size ? n : t[i].size - 1);
        if (!nul)
            break;
        s += n + 1;
        left -= n + 1;
    }
    if (a->displayName[0] == 0)
        std::memcpy(a->displayName, a->shortName, FIELD_LABEL_SIZE - 1);
    if (a->secondLabel[0] == 0)
        std::memcpy(a->secondLabel, a->shortName, FIELD_LABEL_SIZE - 1);
    a->displayName[FIELD_LABEL_SIZE - 1] = a->secondLabel[FIELD_LABEL_SIZE - 1] = 0;
    // The definition is not handed out in the record; its handle is left in currentBlob, not yet
    // locked.
    a->wordDefinition = nullptr;
    p->currentBlob = e.wordDefinition;
    p->blobLocked = 0;
    FieldInfo_t* answer = a;
    // A range item shows only part of the field's numbers. It goes into recordB, which also lets
    // GenericFieldUpdate tell that these numbers are not the field's own.
    if (item.fieldType == FIELD_TYPE_RANGE) {
        *p->recordB = *a;
        p->recordB->firstNumber = item.firstNumber;
        p->recordB->lastNumber = item.lastNumber;
        answer = p->recordB;
    }
    table->current = answer;
    return answer;
}

// ---- creation ---------------------------------------------------------------------------

mmHandle GenericFieldTableCreate(const char* databaseCode, ConfigObject_t* config) {
    FieldTableObject_t* table = nullptr;
    mmHandle h = CoreHandleCreate(&table, kTemplate, kTableCategory);
    table->privateHandle =
        mmAlloc(sizeof(FieldTablePrivate), MM_SINGLE | MM_ZEROFILL, kPrivateCategory, 0);
    auto* p = static_cast<FieldTablePrivate*>(table->privateHandle);
    ArrayPtrCategoryCreate(&p->entries, sizeof(FieldEntry), nullptr, ARRAY_UNLIMITED,
                           ARRAY_CATEGORY);
    p->smallArray = 1;
    p->result = mmAlloc(1, MM_SINGLE | MM_ZEROFILL, kSmallCategory, 0);
    // The block has a single byte, yet this is consistent: a request for 0 items passes and a
    // request for 1 or more makes FieldResultReserve enlarge it.
    p->capacity = 1;
    p->numberIndex = mmAlloc(1, MM_SINGLE | MM_ZEROFILL, kSmallCategory, 0);
    // No current result item; GenericGetFieldinfo uses the same value for "none".
    p->currentIndex = 0xFFFFFFFF;
    if (databaseCode) {
        // At most size - 1 characters are copied; the zero-filled block provides the terminator.
        std::strncpy(p->databaseCode, databaseCode, sizeof p->databaseCode - 1);
    }
    if (config) {
        ConfigActivate(config);
        p->defaultDefinition = static_cast<u32>(DBIsPreI4Format(config));
        if (p->defaultDefinition)
            WordDefBuildDefault(p, config);
        ConfigDeActivate(config);
    }
    p->pipeHandle = mmAlloc(sizeof(PipeObject_t), MM_SINGLE | MM_ZEROFILL, kSmallCategory, 0);
    PipeEmptyPtrCreate(static_cast<PipeObject_t*>(p->pipeHandle));
    return h;
}

// ---- adding, changing, removing ----------------------------------------------------

void GenericFieldAddField(FieldTableObject_t* table, FieldInfo_t* record) {
    // Inserts the record, or replaces the entry of the same name, and takes over its handles. The
    // record is changed on the way: position, second label and expansion may be set, and the
    // handles come back null, so the caller must not free them.
    if (!record)
        return;
    ScopedActivation active(table);
    FieldTablePrivate* p = FieldTablePriv(table);
    record->shortName[FIELD_SHORT_NAME_SIZE - 1] = 0;
    // Entry positions count from 0, so in a table of 12 entries the new field gets position 12.
    if (record->position == FIELD_POSITION_LAST)
        record->position = p->entryCount;
    if (record->fieldType == FIELD_TYPE_ORDINARY || record->fieldType == FIELD_TYPE_PROVIDER) {
        if (record->secondLabel[0] == 0)
            std::memcpy(record->secondLabel, record->shortName, FIELD_LABEL_SIZE - 1);
        if (record->flags & FIELD_HIERARCHICAL)
            p->hierarchyChanged = 1;
        // A field that spans several numbers sets the highest number to the maximum, and no later
        // field can raise it further.
        if (record->firstNumber != record->lastNumber)
            p->highestNumber = 0xFFFFFFFF;
        else if (record->lastNumber > p->highestNumber)
            p->highestNumber = record->lastNumber;
    }
    record->expansion = nullptr;
    record->expansionCount = 0;

    int found = 0;
    // When the name is not found, the answer is the place where it belongs in the sorted array.
    u32 at =
        ArrayBsearch(&p->entries, record->shortName, 0, p->entryCount, CompareNameToEntry, &found);
    FieldEntry e{};
    if (found) {
        e = FieldEntryGet(p, at);
        // A record that came from this table may carry the entry's own handles; those are spared,
        // as they are stored again below.
        FreeEntryHandles(&e, record, true);
    } else if (at < p->entryCount) {
        // Opens a gap: with 10 entries and place 3, the seven entries 3 to 9 move to 4 to 10.
        ArrayMove(&p->entries, at + 1, at, p->entryCount - at);
    }
    CopyLeading(&e, record);
    e.expansion = nullptr;
    e.expansionCount = 0;
    e.strings = MakeStrings(record);
    e.wordDefinition = record->wordDefinition;
    FieldEntryPut(p, at, e);
    if (!found)
        ++p->entryCount;
    // The number index no longer fits the entries and has to be built again by the next
    // preparation.
    p->prepared = 0;
    ReleaseSmallArray(p);
    // The table owns the handles now.
    record->members = record->customMembers = record->wordDefinition = nullptr;
}

// Writes a changed record back to the field behind a result item. The index counts in the last
// lookup's result, not in the entries, and the table must be active. The entry stays in its slot,
// so the short name must keep its place in the sort order, or the binary search goes wrong.
void GenericFieldUpdate(FieldTableObject_t* table, u32 index, FieldInfo_t* record) {
    FieldTablePrivate* p = FieldTablePriv(table);
    if (!p || !record || index >= p->resultCount)
        return;
    p->currentIndex = index;
    u32 entryIndex = p->resultItems[index].entry;
    if (entryIndex >= p->entryCount)
        return;
    FieldEntry e = FieldEntryGet(p, entryIndex);
    FreeEntryHandles(&e, record, false);
    // The field keeps its word definition here, whatever the record holds in that member.
    mmHandle ownDefinition = e.wordDefinition;
    u32 first = e.firstNumber, last = e.lastNumber;
    CopyLeading(&e, record);
    // Example: a field covers 100 to 199 and the item handed out covers 120 to 129. Storing the
    // record's numbers would shrink the field to ten numbers.
    if (record == p->recordB) {
        // A sub-range of the full text handed out: the field keeps its own range.
        e.firstNumber = first;
        e.lastNumber = last;
    }
    e.expansion = nullptr;
    e.expansionCount = 0;
    e.strings = MakeStrings(record);
    e.wordDefinition = ownDefinition;
    FieldEntryPut(p, entryIndex, e);
    // A caller's own record gives its handles up to the entry. The table's buffers keep showing
    // them, since they only mirror the entry.
    if (record != p->recordA && record != p->recordB) {
        record->members = record->customMembers = nullptr;
    }
}

// Removes the fields named in a delimited list; names that match no entry are passed over. Unlike
// the search in GenericFieldAddField, the comparison here regards case.
void GenericFieldDelete(FieldTableObject_t* table, const char* names) {
    if (!names)
        return;
    ScopedActivation active(table);
    FieldTablePrivate* p = FieldTablePriv(table);
    char element[FIELD_SHORT_NAME_SIZE + 1];
    u32 offset = 0;
    while (names[offset]) {
        u32 before = offset;
        offset += GetFromDelimittedList(element, names + offset, sizeof element - 1);
        // Without progress in the list the loop would not end.
        if (offset == before)
            break;
        // Stored short names have at most FIELD_SHORT_NAME_SIZE - 1 characters, so a longer name
        // cannot match.
        if (element[0] == 0 || std::strlen(element) >= FIELD_SHORT_NAME_SIZE)
            continue;
        // The index advances only past entries that stay: after a removal the next entry has moved
        // into slot i and must be looked at too.
        for (u32 i = 0; i < p->entryCount;) {
            FieldEntry e = FieldEntryGet(p, i);
            if (std::strcmp(e.shortName, element) != 0) {
                ++i;
                continue;
            }
            FreeEntryHandles(&e, nullptr, true);
            if (i + 1 < p->entryCount)
                ArrayMove(&p->entries, i, i + 1, p->entryCount - i - 1);
            --p->entryCount;
            p->prepared = 0;
        }
    }
}

// ---- records ---------------------------------------------------------------------------

FieldInfo_t* GenericFieldSkipto(FieldTableObject_t* table, u32 index) {
    FieldTablePrivate* p = FieldTablePriv(table);
    if (!p || index >= p->resultCount)
        return nullptr;
    p->currentIndex = index;
    return FieldRecordFromItem(table, p->resultItems[index]);
}

// Finds the field for a number: first the current result item, then the others in order, then the
// virtual name "#number". Answers 1 or 0; out may be null when only the answer matters.
int GenericGetFieldinfo(FieldTableObject_t* table, u32 number, FieldInfo_t* out) {
    ScopedActivation active(table);
    FieldTablePrivate* p = FieldTablePriv(table);
    FieldInfo_t* record = nullptr;
    if (!p->prepared && p->entryCount > 0) {
        // The number index follows the entries only after a preparation.
        FieldTablePrepare(p);
        // The result is emptied after a preparation made here, so the search below finds nothing
        // and the number is resolved by name.
        p->resultCount = 0;
    }
    if (p->prepared) {
        // Both ends of the range belong to it, and only the three listed field types can answer to
        // a number.
        auto holds = [number](const FieldLookupItem& it) {
            return number >= it.firstNumber && number <= it.lastNumber &&
                   (it.fieldType == FIELD_TYPE_ORDINARY || it.fieldType == FIELD_TYPE_RANGE ||
                    it.fieldType == FIELD_TYPE_PROVIDER);
        };
        u32 chosen = 0xFFFFFFFF;
        // Where several items cover the number, the one the caller is on wins over an earlier one
        // in the list.
        if (p->currentIndex < p->resultCount && holds(p->resultItems[p->currentIndex])) {
            chosen = p->currentIndex;
        } else {
            for (u32 i = 0; i < p->resultCount; ++i) {
                if (holds(p->resultItems[i])) {
                    chosen = i;
                    break;
                }
            }
        }
        // When nothing matches, this also clears the current item.
        p->currentIndex = chosen;
        if (chosen != 0xFFFFFFFF)
            record = FieldRecordFromItem(table, p->resultItems[chosen]);
    }
    if (!record) {
        char name[16];
        // The longest name, "#4294967295", takes 12 bytes with its NUL.
        std::snprintf(name, sizeof name, "#%u", number);
        FieldLookupItem item{};
        if (FieldTableResolveVirtual(p, name, &item))
            record = FieldRecordFromItem(table, item);
    }
    if (out) {
        if (record) {
            *out = *record;
            // Decides whether the caller sees the number in place of the short name. With a
            // default definition the number alone decides; otherwise it must be non-zero and the
            // field full text. Number 37 in a full-text field is then reported as "#37".
            bool numbered = p->defaultDefinition ? number >= FIELD_DIRECT_INDEX_LIMIT
                                                 : number != 0 && (record->flags & FIELD_FULL_TEXT);
            if (numbered)
                std::snprintf(out->shortName, sizeof out->shortName, "#%u", number);
        } else {
            std::memset(out, 0, sizeof *out);
        }
    }
    return record ? 1 : 0;
}

// ---- pipe, hit fields, field sets --------------------------------------------------------

void GenericGiveFieldTableAPipe(FieldTableObject_t* table, mmHandle pipeHandle) {
    FieldTablePrivate* p = FieldTablePriv(table);
    if (!p || !pipeHandle)
        return;
    if (p->pipeHandle) {
        auto* old = static_cast<PipeObject_t*>(mmLock(p->pipeHandle));
        // Balances the activation the old pipe got from PrivateFirstActivation or from an earlier
        // call here.
        old->DeActivate(old);
        old->Destroy(old);
        mmFree(p->pipeHandle);
    }
    p->pipeHandle = pipeHandle;
    table->pipe = static_cast<PipeObject_t*>(mmLock(pipeHandle));
    // The table is already active, so the new pipe must catch up; PrivateLastDeactivation
    // deactivates it again.
    table->pipe->Activate(table->pipe);
}

// Adds a field of the hit type. Null names leave their texts empty, and the zeroed record
// terminates names that are cut.
void FieldTableHitField(FieldTableObject_t* table, const char* shortName, const char* longName,
                        const char* displayName, u32 position, uptr applicationWord) {
    FieldInfo_t r{};
    r.fieldType = FIELD_TYPE_HIT;
    r.dataType = FIELD_DATA_HIT;
    r.flags = FIELD_SHOWABLE | FIELD_PRINTABLE | FIELD_DOWNLOADABLE;
    if (shortName)
        std::strncpy(r.shortName, shortName, sizeof r.shortName - 1);
    if (longName)
        std::strncpy(r.longName, longName, sizeof r.longName - 1);
    if (displayName)
        std::strncpy(r.displayName, displayName, sizeof r.displayName - 1);
    r.position = position;
    r.applicationWord = applicationWord;
    table->AddField(table, &r);
}

// Builds a field set from the fields the predicate accepts, adds it to this table and repeats this
// for the tables of the group's members. The answer tells only whether this table got the set.
int FieldTableMakeFieldset(FieldTableObject_t* table, FieldInfo_t* set, int argument,
                           FieldPredicate predicate) {
    if (!table || !set || !predicate)
        return 0;
    u32 n = table->Lookup(table, nullptr, 1);
    if (n == 0)
        return 0;
    // Starts from empty lists without freeing: after the first table, AddField has taken the
    // handles over or the branch below has released them.
    set->customMembers = nullptr;
    set->members = nullptr;
    int found = 0;
    for (u32 i = 0; i < n; ++i) {
        FieldInfo_t* r = table->Skipto(table, i);
        if (!r || !predicate(r, argument))
            continue;
        // A hidden field is left out of the custom members but can still join the members below.
        if (!(r->flags & FIELD_HIDDEN))
            set->customMembers = AppendField(set->customMembers, r->shortName);
        // Only fields without members of their own enter this list, and only they make the set
        // worth adding. If just fields with members match, the custom list is released again.
        if (!r->members) {
            set->members = AppendField(set->members, r->shortName);
            found = 1;
        }
    }
    if (found) {
        table->AddField(table, set);
    } else {
        if (set->customMembers)
            mmFree(set->customMembers);
        if (set->members)
            mmFree(set->members);
        // The same record goes on to the member tables and back to the caller, so it must not name
        // freed blocks.
        set->customMembers = set->members = nullptr;
    }
    // The lookups the display makes next, answered from a fresh table.
    table->Lookup(table, "TI", 1);
    table->Lookup(table, "ALL", 1);
    table->Lookup(table, "ALL", 0);

    const DatabaseGroupAccess* access = DatabaseGroupAccessGet();
    if (table->groupDatabase && access) {
        VirtualDatabase_t* group = table->groupDatabase;
        access->activate(group);
        u32 members = access->memberCount(group);
        for (u32 m = 0; m < members; ++m) {
            VirtualDatabase_t* member = access->member(group, m);
            FieldTableObject_t* memberTable = member ? access->fieldTable(member) : nullptr;
            // The group's own table may turn up among its members; it has been dealt with above.
            if (!memberTable || memberTable == table)
                continue;
            memberTable->Activate(memberTable);
            FieldTableMakeFieldset(memberTable, set, argument, predicate);
            memberTable->DeActivate(memberTable);
        }
        access->deactivate(group);
    }
    return found;
}
