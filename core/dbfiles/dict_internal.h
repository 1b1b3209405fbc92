// The local dictionary's private state and the functions its modules share
// (dict.cpp: movement and words; dictpattern.cpp: keys and the entry test;
// dictpost.cpp: postings and PositionRE).
#pragma once

#include "core/dbfiles/btree.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/invbuf.h"
#include "core/dbfiles/invert.h"

struct CTEnvironment;

constexpr u32 DC_MODE_ALL = 0;    // pattern over all fields (term index)
constexpr u32 DC_MODE_FIELD = 1;  // pattern over one field (field index)
constexpr u32 DC_MODE_NONE = 2;   // no usable pattern

// The key buffer: 98 bytes, or 98 times "N01" with a translation
// environment (whose tables may lengthen a term), up to the capacity.
constexpr u32 DC_KEY_SIZE = 98;
constexpr u32 DC_KEY_CAPACITY = DC_KEY_SIZE * 8;
constexpr u32 DC_LOOKUP_SIZE = BTREE_TEXT_SIZE;  // lookup texts and probed keys
constexpr u32 DC_PICTURE_SIZE = 24;
constexpr u32 DC_MAX_TERM = 96;
constexpr u32 DC_PATH_SIZE = 260;

// The current entry: a copy of the B-tree's entry view (which the next
// B-tree operation would overwrite).
struct DCEntry_t {
    u32 present;  // 0 before any positioning
    char key[BTREE_TEXT_SIZE];
    u32 keyLength;
    u8 value[BTREE_VALUE_SIZE];
    char compare[BTREE_TEXT_SIZE];
};

struct LocalDCState_t {
    u32 mode;
    StndBtreeObject_t* current;  // the index in use
    StndBtreeObject_t fieldIndex;
    StndBtreeObject_t termIndex;
    char key[DC_KEY_CAPACITY];
    u32 keySize;  // the part of the key buffer in use
    DCEntry_t entry;
    u32 status;
    mmHandle storedFields;
    mmHandle storedPattern;
    u32 fieldNumber;
    FieldTableObject_t* fieldTable;
    u32 pictureFlag;
    u32 codedFlag;
    char picture[DC_PICTURE_SIZE];
    u32 browse;
    CTEnvironment* translation;  // "CT0", or null
    u32 fieldCopy;               // a per-field copy owned by a field merge
    char fixedFields[DC_FIELD_SIZE];
    mmHandle defaultFields;
    char fieldName[DC_FIELD_SIZE];
    u16 fieldShortNumber;
    u32 mergeCount;     // members of the field merge in force, 0 when none
    DCObject_t merged;  // the merged dictionary of a field merge
    // Postings.
    DCInlinePostings_t inlinePostings;
    mmHandle invertAccess;
    RecordExtractorObject_t* extractor;
    ConfigObject_t* config;
    u32 postingsOpen;
    InvbufRedirector_t reader;
    u32 readAhead;
    u32 postingsRecordIndex;
    DCPostings_t currentPostings;
    DCPostingSource_t sourceItem;
    char databaseCode[20];
    const u8* collation;
    ScrollerObject_t scroller;
    u32 expansionFlag;
    u32 maxTermLength;
    char displayTable[4];
    u32 handedOut;
    u32 classTableFlag;
    mmHandle classTable;  // 256 u32 class words (pre-I4 databases)
    u32 fieldKeysAsked;   // DCExpectFieldKeys has looked at the term index
    // What an entry may claim: the database's records ("D01", 0 when not
    // known) and their numbers ("D54".."D53"); the index files' names for
    // reports of an entry that claims more.
    u32 recordCount;
    u32 firstRecord;
    u32 lastRecord;
    char termIndexPath[DC_PATH_SIZE];
    char fieldIndexPath[DC_PATH_SIZE];
    char textIndexName[40];  // the text index's file name, which gives the count
};

LocalDCState_t* DCState(DCObject_t* dc);

// ---- keys and the entry test (dictpattern.cpp) ---------------------------------

// Sets the state's status for its current entry.
void DCMatchEntry(LocalDCState_t* s);
// Key and lookup text of a pattern over all fields.
void DCBuildKey(LocalDCState_t* s, const char* term, char* lookup);
// Key and lookup text of a pattern limited to fields: the number of fields
// found, 0 when none, -1 when the list needs a merge of several fields and
// merge is false (with merge true the merge is made: DCMergeFields).
i32 DCBuildFieldKey(DCObject_t* dc, const char* term, const char* fields, char* lookup, bool merge);
// Special characters of patterns, which the translation environment leaves
// alone.
constexpr const char* DC_SPECIAL_CHARS = "/*?-$[],:^";
// The literal prefix of a pattern, escapes removed.
void DCLiteralPrefix(const char* key, char* out, u32 size);
// 1 when the pattern has no wildcard and no range.
int DCIsLiteral(const char* key);

// ---- movement shared with the postings (dict.cpp) -------------------------------

// Merges the per-field dictionaries of the named fields (and one over the
// term index when allFields) into the state's merged dictionary.
void DCMergeFields(DCObject_t* dc, const char* const* names, u32 count, bool allFields);

// Looks the text up in the current index and tests the entry found; steps
// on while the entry is rejected or before the range. False when nothing
// was found.
bool DCLookupAndMatch(LocalDCState_t* s, const char* text);
// Copies the B-tree's entry view into the state.
void DCTakeEntry(LocalDCState_t* s, const BtreeEntry_t& e);

// ---- postings (dictpost.cpp) ----------------------------------------------------

void DCClosePostings(LocalDCState_t* s);
u32 DCGetPostings(DCObject_t* dc, DCPostings_t* postings);
int DCPositionRE(DCObject_t* dc, u32 index);
void DCSetReadAhead(DCObject_t* dc, u32 records);
// Records and occurrences of the current entry's value.
void DCEntryCounts(const u8* value, u32* records, u32* occurrences);
// Whether the current entry's value can be true of the database: a list
// of no records or of more records than the database holds, or a posting
// held in the entry for a record it does not hold, is damage of the index
// file the entry came from (reported, ERR_INDEX_PAGE; answers false).
bool DCEntryPlausible(LocalDCState_t* s);
// Tells a field index of one leaf that it holds keys when the term index's
// first term has its first posting in a field with an index of its own
// (that field's entry of the term is then in the field index): its leaf
// zeroed is then damage, not a database without such terms. Looks once per
// dictionary, before the field index is first read.
void DCExpectFieldKeys(LocalDCState_t* s);
