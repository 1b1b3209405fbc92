// The field table's private data, shared by the table's own sources and the
// word-definition module (which answers for the table's current field).
#pragma once

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/array.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// One field of the table. The leading fields mirror FieldInfo_t from the
// field type through the expansion handle; the texts live in `strings`.
struct FieldEntry {
    u32 fieldType;
    u32 position;
    u32 displayLevel;
    char shortName[FIELD_SHORT_NAME_SIZE];
    u32 flags;
    u32 dataType;
    u32 indexType;
    u32 sentencesPosted;
    u32 sentencesToSkip;
    u32 count1;
    u32 count2;
    mmHandle members;
    u32 firstNumber;
    u32 lastNumber;
    u32 reserved1;
    u32 wideTable;
    mmHandle customMembers;
    uptr applicationWord;
    u32 reserved2;
    u32 expansionCount;  // cached lookup items of a field set
    mmHandle expansion;
    // Seven NUL-terminated strings: long name, display name, second label,
    // text 3, text 4, thesaurus id, text 6 (the two labels empty when equal
    // to the short name).
    mmHandle strings;
    mmHandle wordDefinition;
};

// One item of the lookup result.
struct FieldLookupItem {
    u32 entry;
    u32 position;
    u32 fieldType;
    u32 firstNumber;
    u32 lastNumber;
};

// One record of the range form of the number index.
struct FieldNumberRange {
    u32 firstNumber;
    u32 lastNumber;
    u32 entry;
};

// The entry array stays one block while its entries fit in this many bytes
// of the table's original 104-byte entries (so from the 40th entry on it may
// turn paged, whatever the size of an entry on this build).
constexpr u32 FIELD_SMALL_ARRAY_BYTES = 4096;
constexpr u32 FIELD_ENTRY_NOMINAL_SIZE = 104;

// The direct number index serves tables whose numbers stay below this.
constexpr u32 FIELD_DIRECT_INDEX_LIMIT = 256;

// An empty slot of the direct number index.
constexpr u32 FIELD_NO_ENTRY = 0xFFFFFFFF;

struct FieldTablePrivate {
    u32 activations;  // of the private block
    u32 entryCount;
    Array_t entries;       // FieldEntry, sorted by short name (case-insensitive)
    u32 highestNumber;     // 0xFFFFFFFF once a field covers a range
    FieldInfo_t* recordB;  // answer for sub-ranges of the full text (heap)
    u32 prepared;
    char* lastNames;  // the last name list (heap); first byte 0xFF: none
    int lastExpand;
    mmHandle numberIndex;  // u32 entry per number, or FieldNumberRange records
    u32 numberIndexCount;
    u32 hierarchyChanged;
    char databaseCode[17];
    u32 smallArray;
    mmHandle pipeHandle;   // the table's PipeObject_t
    FieldInfo_t* recordA;  // the record handed out (heap)
    mmHandle result;       // FieldLookupItem[capacity + 1]
    FieldLookupItem* resultItems;
    u32 capacity;
    u32 currentIndex;  // 0xFFFFFFFF: none
    u32 resultCount;
    u32 defaultDefinition;  // DBIsPreI4Format of the database
    WordDefHeader_t parsedHeader;
    mmHandle currentBlob;
    u32 blobLocked;
    WordDefHeader_t defaultHeader;
    WordDefCharset_t defaultCharset;
    WordDefLanguage_t defaultLanguage;
};

inline FieldTablePrivate* FieldTablePriv(FieldTableObject_t* table) {
    return static_cast<FieldTablePrivate*>(table->privateData);
}

// ---- shared between the table's sources --------------------------------------

FieldEntry FieldEntryGet(FieldTablePrivate* p, u32 index);
void FieldEntryPut(FieldTablePrivate* p, u32 index, const FieldEntry& entry);

// Makes sure the result holds at least `items` items plus the closing one;
// answers 0 when the memory manager refused.
int FieldResultReserve(FieldTablePrivate* p, u32 items);

// Fills recordA (and recordB for a range item) from the item; answers the
// record handed out, or null when the entry is gone.
FieldInfo_t* FieldRecordFromItem(FieldTableObject_t* table, const FieldLookupItem& item);

// Preparation (display levels, number index, dropped expansions).
void FieldTablePrepare(FieldTablePrivate* p);

// Resolves "#a" / "#a:#b" through the number index; answers 1 and fills the
// item, or 0.
int FieldTableResolveVirtual(FieldTablePrivate* p, const char* element, FieldLookupItem* item);

// Links the built-in word definition's records (worddef.cpp).
void WordDefLinkDefault(FieldTablePrivate* p);
// Builds the built-in definition from "C00.ALL" and "N03.ALL".
void WordDefBuildDefault(FieldTablePrivate* p, ConfigObject_t* config);
