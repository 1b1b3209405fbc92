// Field tables: a database's fields, field sets and virtual fields.
//
// A field table is a handle object that a database holds among its
// components. Every implementation (local, group, remote) is made by
// GenericFieldTableCreate and filled through AddField; callers reach it
// through the operations record:
//
//     table->Activate(table);
//     u32 n = table->Lookup(table, "TI,AU #7", 1);   // the result, in position order
//     for (u32 i = 0; i < n; ++i) {
//         FieldInfo_t* f = table->Skipto(table, i);  // valid until the next Skipto
//         ...
//     }
//     table->DeActivate(table);
//
// Name lists: elements separated by blanks or commas: a short name ("TI");
// a short name qualified by a database code ("TI:AB", dropped when the table
// belongs to another database); "#n" a virtual field number; "#a:#b" a range
// of virtual numbers; null or "" every field. With expand set, a field set
// stands for its members (two levels deep).
//
// Ownership: the table owns the members, custom members, expansion and word
// definition handles of its entries. AddField takes those handles from the
// record it is given (and clears them in that record). Records handed out
// (Skipto, GenericGetFieldinfo) show the entry's own members and custom
// members handles: read them, never free them.
//
// Nothing here sets error codes: nothing found answers 0 or null.
// Single-threaded (the expansion depth counter is process-wide).
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/groupaccess.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"

struct VirtualDatabase_t;  // the database handle (local database module)

// ---- the field record ----------------------------------------------------------

// FieldInfo_t::fieldType
constexpr u32 FIELD_TYPE_ORDINARY = 0;
constexpr u32 FIELD_TYPE_RANGE = 1;     // virtual numbers inside the full text (lookup only)
constexpr u32 FIELD_TYPE_HIT = 2;       // FieldTableHitField
constexpr u32 FIELD_TYPE_PROVIDER = 3;  // values from a data-field provider

// FieldInfo_t::dataType
constexpr u32 FIELD_DATA_ORDINARY = 0;
constexpr u32 FIELD_DATA_NUMERIC = 1;
constexpr u32 FIELD_DATA_HIT = 2;
constexpr u32 FIELD_DATA_LHM = 3;  // the "*LHM" pseudo-field

// FieldInfo_t::position given to AddField: after the last field.
constexpr u32 FIELD_POSITION_LAST = 0xFFFFFFFF;

// Attribute flag bits (FieldInfo_t::flags). Bits 8, 16, 17, 21 and 23 come
// from a field's description and are carried unchanged; 25-31 stay zero.
constexpr u32 FIELD_SHOWABLE = 0x00000001;
constexpr u32 FIELD_PRINTABLE = 0x00000002;
constexpr u32 FIELD_DOWNLOADABLE = 0x00000004;
constexpr u32 FIELD_SORTABLE = 0x00000008;
constexpr u32 FIELD_DISPLAYABLE_INDEX = 0x00000010;
constexpr u32 FIELD_SEARCHABLE = 0x00000020;
constexpr u32 FIELD_FOCUS_ITEM = 0x00000040;
constexpr u32 FIELD_RANGE_SEARCHABLE = 0x00000080;
constexpr u32 FIELD_BIT8 = 0x00000100;
constexpr u32 FIELD_FULL_TEXT = 0x00000200;  // its virtual numbers address parts of the text
constexpr u32 FIELD_UNIVERSAL = 0x00000400;
constexpr u32 FIELD_SENTENCE_POSTED = 0x00000800;
constexpr u32 FIELD_HIDDEN = 0x00001000;
constexpr u32 FIELD_STOPWORDS_SUPPRESSED = 0x00002000;
constexpr u32 FIELD_DOUBLE_POSTED = 0x00004000;
constexpr u32 FIELD_NO_TEXT = 0x00008000;
constexpr u32 FIELD_BIT16 = 0x00010000;
constexpr u32 FIELD_BIT17 = 0x00020000;
constexpr u32 FIELD_HIERARCHICAL = 0x00040000;  // a set whose members follow it, shown below it
constexpr u32 FIELD_NUMERIC_POSTED = 0x00080000;
constexpr u32 FIELD_ALPHA_POSTED = 0x00100000;
constexpr u32 FIELD_BIT21 = 0x00200000;
constexpr u32 FIELD_DOT_INDEXED = 0x00400000;
constexpr u32 FIELD_BIT23 = 0x00800000;
constexpr u32 FIELD_REMOVE_ARTICLES = 0x01000000;

// Sizes of the text fields of the record (with their NUL).
constexpr u32 FIELD_SHORT_NAME_SIZE = 16;
constexpr u32 FIELD_LONG_NAME_SIZE = 81;
constexpr u32 FIELD_LABEL_SIZE = 13;  // display name, second label, text 4
constexpr u32 FIELD_TEXT3_SIZE = 20;
constexpr u32 FIELD_THESAURUS_ID_SIZE = 17;
constexpr u32 FIELD_TEXT6_SIZE = 23;

// The field record every caller receives (the remote client fills the same
// record from a server reply). Handles are pointer-sized.
struct FieldInfo_t {
    u32 fieldType;     // FIELD_TYPE_*
    u32 position;      // order in the table; FIELD_POSITION_LAST to AddField
    u32 displayLevel;  // depth below a hierarchical set (0 at top); set by the table
    char shortName[FIELD_SHORT_NAME_SIZE];  // the key ("TI", "*LHM")
    u32 flags;                              // FIELD_* attribute bits
    u32 dataType;                           // FIELD_DATA_*
    u32 indexType;        // 0-3: 1 and 3 free text (G numbers), 2 field index (L numbers)
    u32 sentencesPosted;  // sentences indexed; 0xFFFFFFFF all
    u32 sentencesToSkip;  // leading sentences not indexed
    u32 count1;           // two 16-bit counts carried from the description
    u32 count2;
    mmHandle members;        // comma list of member names: non-null makes a field set
    u32 firstNumber;         // first virtual field number covered
    u32 lastNumber;          // last (equal to the first for a single number)
    u32 memberIndex;         // in a group's field table: the member the field was taken from
    u32 wideTable;           // non-zero: displayed as a wide table
    mmHandle customMembers;  // comma list made by FieldTableMakeFieldset
    uptr applicationWord;    // the owner's: provider handle, hit-field word
    u32 reserved2;
    u32 expansionCount;  // table-internal: cached lookup items of a set
    mmHandle expansion;
    char longName[FIELD_LONG_NAME_SIZE];
    char displayName[FIELD_LABEL_SIZE];  // empty in the table when equal to the short name
    char secondLabel[FIELD_LABEL_SIZE];
    char text3[FIELD_TEXT3_SIZE];
    char text4[FIELD_LABEL_SIZE];
    char thesaurusId[FIELD_THESAURUS_ID_SIZE];
    char text6[FIELD_TEXT6_SIZE];
    mmHandle wordDefinition;  // blob (worddef.h); taken by AddField; 0 in records handed out
};

// ---- the table object -------------------------------------------------------------

struct FieldTableObject_t {
    // Slot 0-2. Activations nest; the first one makes the table usable.
    // Both answer the new activation count.
    int (*Activate)(FieldTableObject_t* table);
    int (*DeActivate)(FieldTableObject_t* table);
    // Frees everything the table holds; the record's handle is freed by its
    // creator afterwards.
    void (*Destroy)(FieldTableObject_t* table);
    // Slot 3: makes the lookup result; answers its count.
    u32 (*Lookup)(FieldTableObject_t* table, const char* names, int expand);
    // Slot 4: the record of result item `index`, or null.
    FieldInfo_t* (*Skipto)(FieldTableObject_t* table, u32 index);
    // Slot 5: rewrites the field of result item `index` from the record.
    void (*Update)(FieldTableObject_t* table, u32 index, FieldInfo_t* record);
    // Slot 6: adds the field or replaces the one of the same short name.
    void (*AddField)(FieldTableObject_t* table, FieldInfo_t* record);
    // Slot 7: removes the fields named in the comma list.
    void (*Delete)(FieldTableObject_t* table, const char* names);

    FieldInfo_t* current;              // the record last handed out, or null
    PipeObject_t* pipe;                // delivers the current field's description
    VirtualDatabase_t* groupDatabase;  // a group whose members' tables also count
    mmHandle privateHandle;            // the private block (category 13)
    void* privateData;                 // its pointer while active
    u32 activations;
};

// ---- creation and the generic operations -----------------------------------------

// A new, inactive, empty table (handle of category 1). The database code
// (up to 16 characters, may be null) qualifies "NAME:CODE" elements; the
// configuration's "L34" chooses the built-in word definition (worddef.h).
mmHandle GenericFieldTableCreate(const char* databaseCode, ConfigObject_t* config);

u32 GenericFieldLookup(FieldTableObject_t* table, const char* names, int expand);
FieldInfo_t* GenericFieldSkipto(FieldTableObject_t* table, u32 index);
void GenericFieldUpdate(FieldTableObject_t* table, u32 index, FieldInfo_t* record);
void GenericFieldAddField(FieldTableObject_t* table, FieldInfo_t* record);
void GenericFieldDelete(FieldTableObject_t* table, const char* names);

// 1 when a field covers the virtual field number, else 0; `out` (may be
// null) receives the record or zeros. Activates the table itself.
int GenericGetFieldinfo(FieldTableObject_t* table, u32 number, FieldInfo_t* out);

// Replaces the table's pipe by the pipe held in the memory handle (a
// PipeObject_t), which belongs to the table from then on. The table must be
// active.
void GenericGiveFieldTableAPipe(FieldTableObject_t* table, mmHandle pipe);

// "#a" -> (a, a); "#a:#b" -> (a, b); "#a:x" -> (a, 0); null -> 0; a name not
// beginning with "#" has first number 0. Low 32 bits the first number, high
// 32 bits the last.
u64 VirtualFieldRanger(const char* name);

// Adds a hit field (type 2, data type 2, showable, printable, downloadable).
void FieldTableHitField(FieldTableObject_t* table, const char* shortName, const char* longName,
                        const char* displayName, u32 position, uptr applicationWord);

// A field predicate: 1 to accept the record.
using FieldPredicate = int (*)(const FieldInfo_t* record, int argument);

// Builds the set from the fields the predicate accepts and adds it to the
// table (and to the member tables of its group database). Answers 1 when
// this table contributed a member. The set's members and custom members
// handles are made here; the table takes them.
int FieldTableMakeFieldset(FieldTableObject_t* table, FieldInfo_t* set, int argument,
                           FieldPredicate predicate);

// ---- field matching ------------------------------------------------------------------
// Predicates for FieldTableMakeFieldset or a walk over a lookup result; the
// argument is ignored.

int FieldMatchEvery(const FieldInfo_t* record, int argument);
int FieldMatchEveryRef(const FieldInfo_t* record, int argument);  // not the full text
int FieldMatchEverySortable(const FieldInfo_t* record, int argument);
int FieldMatchEveryFreeText(const FieldInfo_t* record, int argument);  // index type 1 or 3
int FieldMatchDisplayableFields(const FieldInfo_t* record, int argument);
int FieldMatchEveryDisplayable(const FieldInfo_t* record, int argument);  // the same test
int FieldMatchSortableFields(const FieldInfo_t* record, int argument);
int FieldMatchDisplayableIndexes(const FieldInfo_t* record, int argument);

// The members list of a field set as a field-qualified term list: each
// member followed by ":" and the suffix (when not empty), each in double
// quotes when quote is non-zero. A new handle (category 3) the caller frees;
// null when the record has no members.
mmHandle FieldExpandApplicationDefined(const FieldInfo_t* record, const char* suffix, int quote);

// Clears the process-wide state of this module (expansion depth, group access).
void FieldTableResetForTests();
