// Record extractor handle and record descriptor.
//
// Every database's record extractor is reached through one handle layout,
// RecordExtractorObject_t, whatever the database's kind. RECreate makes the
// handle with the base operations; the local, group and remote extractors
// fill the remaining slots with their own. A caller makes a record current by
// handing the extractor a record descriptor (RERecord_t) that carries the
// record number and the hits to light.
//
// Slots that an implementation leaves null are never called. The descriptor's
// hits handle stays the caller's: an extractor copies it (RERecordCopy) and
// never changes or frees the caller's handle.
#pragma once

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/array.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"

// ---- the record descriptor -----------------------------------------------------

constexpr u32 RE_DATABASE_CODE_SIZE = 20;

// header offset / hit-set tag: not known / none.
constexpr i32 RE_NO_OFFSET = -1;
constexpr i32 RE_NO_HIT_SET = -1;

// One hit: the virtual field number of the record text, the sentence and
// word numbers that the text cooker lights, two bytes not used here. Hits are
// kept in field-number order.
struct REHit_t {
    u32 field;
    u8 sentence;
    u8 word;
    u8 reserved[2];
};
static_assert(sizeof(REHit_t) == 8, "hit entries are 8 bytes");

struct RERecord_t {
    char databaseCode[RE_DATABASE_CODE_SIZE];  // NUL-terminated; filled by the search engine
    u32 recordNumber;
    i32 headerOffset;  // of the record's header in the record text file; -1 = not known
    i32 hitSetTag;     // -1 = none; part of the record-cache key of a field with hits
    u32 hitCount;
    mmHandle hits;  // the data of an Array_t of REHit_t (element size 8); 0 = none
};

// Clears the descriptor: empty code, record 0, offset and tag -1, no hits.
void RERecordInit(RERecord_t* record);

// Makes out a copy of in with a private copy of its hits (in's handle is
// left alone). A descriptor whose hit count is 0 or whose hits are 0 copies
// with no hits. Answers 1, or 0 when the copy of the hits could not be had
// (out then has no hits and ERR_MEMORY is pending).
int RERecordCopy(RERecord_t* out, const RERecord_t* in);

// Frees the hits of a descriptor that owns them (a copy) and clears them.
void RERecordRelease(RERecord_t* record);

// 1 when both descriptors name the same record: the same record number and,
// when both know it, the same header offset.
int RERecordSameRecord(const RERecord_t* a, const RERecord_t* b);

// 1 when both name the same record with the same hit-set tag and the same
// hits (count and entries).
int RERecordEqual(const RERecord_t* a, const RERecord_t* b);

// The number of hit entries the hits handle holds (the handle's size / 8,
// never more than the hit count).
u32 RERecordHitEntries(const RERecord_t* record);

// The hit entry i of the descriptor (i below RERecordHitEntries), copied out.
// Answers 1, or 0 when there is no such entry.
int RERecordHitAt(const RERecord_t* record, u32 i, REHit_t* out);

// A new hits handle holding the entries given, for tests and for callers
// that build descriptors (0 for no entries).
mmHandle RERecordMakeHits(const REHit_t* hits, u32 count);

// ---- the extractor handle ------------------------------------------------------

// What FollowHotlink (slot 14) answers, and the errors it leaves pending.
constexpr int RE_HOTLINK_POSITIONED = 0;
constexpr int RE_HOTLINK_LOADED = 1;
constexpr int RE_HOTLINK_FAILED = 2;
// Error codes it raises (core/runtime/errcodes.h):
//   RE_ERR_NOTHING_FOUND
//   RE_ERR_NOT_POSITIONED
//   RE_ERR_BAD_HOTLINK
//   RE_ERR_LINK_NOT_FOUND

struct RecordExtractorObject_t {
    // 0-2: activations nest; Destroy frees what the extractor holds, the
    // handle is freed by its owner afterwards.
    int (*Activate)(RecordExtractorObject_t* re);
    int (*DeActivate)(RecordExtractorObject_t* re);
    void (*Destroy)(RecordExtractorObject_t* re);
    // 3: stores and applies a list of field names (null counts as "").
    void (*SetFieldList)(RecordExtractorObject_t* re, const char* names);
    // 4: a new handle holding a copy of the field-list string, 0 when none.
    mmHandle (*GetFieldList)(RecordExtractorObject_t* re);
    // 5: the number of instance indices of the current record.
    u32 (*CountFields)(RecordExtractorObject_t* re);
    // 6: selects an instance index (-1 = the last).
    FieldInfo_t* (*Skipto)(RecordExtractorObject_t* re, u32 index);
    // 7: selects the instance of a named field.
    FieldInfo_t* (*SkiptoField)(RecordExtractorObject_t* re, const char* names, int* index);
    // 8: moves to an instance that carries the tag (hits: "\033H").
    FieldInfo_t* (*SkiptoTagged)(RecordExtractorObject_t* re, int direction, const char* tag,
                                 u32 flags, int* index, int* count);
    // 9, 10: the markup level (the cooker's recipe flags).
    void (*SetMarkupLevel)(RecordExtractorObject_t* re, u32 level);
    u32 (*GetMarkupLevel)(RecordExtractorObject_t* re);
    // 11: no operation in the base and in the local extractor; the group
    // extractor records the usage of a record here.
    void (*RecordUsage)(RecordExtractorObject_t* re, const RERecord_t* record, const char* field,
                        u32 value);
    // 12: makes the described record current; non-zero on success.
    int (*PositionRE)(RecordExtractorObject_t* re, const RERecord_t* record);
    // 13: out receives a copy of the current descriptor with its hits
    // filtered by the field names; answers out's hits handle.
    mmHandle (*GetRERecord)(RecordExtractorObject_t* re, RERecord_t* out, const char* fields);
    // 14: follows a hotlink of the given length: 0 positioned on a search,
    // 1 text loaded into the record pipe, 2 failed.
    int (*FollowHotlink)(RecordExtractorObject_t* re, const char* hotlink, u32 length);
    // 15: 1 when the record's entry is likely in memory (text index hint).
    int (*IsRecordCached)(RecordExtractorObject_t* re, u32 recordNumber);
    // 16: empty.
    void (*Unused16)(RecordExtractorObject_t* re);
    // 17: cooks one more instance into the record cache: 0, 1 or 2. The base
    // answers 0 until the implementation replaces it.
    int (*CacheAhead)(RecordExtractorObject_t* re, int forward);
    // 18: not an operation: the record pipe, set at the first activation.
    PipeObject_t* recordPipe;
    // 19: loads the record pipe with the caller's text.
    int (*SetPipeText)(RecordExtractorObject_t* re, Array_t* text, int length);
    // 20: no operation in the local extractor; the group extractor selects
    // a member here.
    void (*SelectMember)(RecordExtractorObject_t* re, u32 member);

    u32 markupLevel;         // the recipe flags given to the cooker
    mmHandle fieldList;      // the last list given, NUL-terminated; 0 = none
    u32 reserved;            // not used by the base
    mmHandle privateHandle;  // the implementation's state
    void* privateData;       // its locked pointer
    u32 activations;
};

// Number of operation slots (the record pipe counts as slot 18).
constexpr u32 RE_SLOT_COUNT = 21;

// Memory category of extractor handles.
constexpr u32 RE_CATEGORY = 1;

// A new, cleared extractor handle with the base operations: Activate,
// DeActivate and RecordUsage do nothing; Destroy frees the field-list string;
// SetFieldList stores a copy of the text (null counts as ""), reusing the
// handle when it is large enough; GetFieldList answers a new handle with a
// copy (0 when none); SetMarkupLevel and GetMarkupLevel store and answer the
// markup level; CacheAhead answers 0. Every other slot is null. Activation
// count 0. The owner frees the handle (mmFree) after its Destroy.
mmHandle RECreate();

// The record RECreate copies, for implementations that keep a base record
// beside their own to call its operations.
const RecordExtractorObject_t& REBaseTemplate();

// The base operations, for implementations that call them from their own.
void REBaseDestroy(RecordExtractorObject_t* re);
void REBaseSetFieldList(RecordExtractorObject_t* re, const char* names);
mmHandle REBaseGetFieldList(RecordExtractorObject_t* re);
void REBaseSetMarkupLevel(RecordExtractorObject_t* re, u32 level);
u32 REBaseGetMarkupLevel(RecordExtractorObject_t* re);
