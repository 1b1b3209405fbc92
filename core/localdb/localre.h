// The local record extractor: the record extractor of a database on disk.
//
// A record is made current with PositionRE (a record descriptor with its
// hits); the extractor lists the record's field instances in the order of
// the field list (SetFieldList), selects one at a time (Skipto,
// SkiptoField, SkiptoTagged), reads its text from the record text file
// through the text index, cooks it (hits lit with ESC "H" ... ESC "h") and
// hands the cooked text out through its record pipe (slot 18). It also
// follows hotlinks (hotlink.h), keeps a record cache of cooked texts shared
// by every local extractor, and asks the data-field provider interface for
// the values of provider fields.
//
// The shared record cache is keyed by record number, field number, markup
// level, hit-set tag, the identity of the record text file and the cooker
// mode: two databases never share a cached text.
//
// Life: LocalRECreate -> LocalREAttachDatabase (the local database does it)
// -> Activate -> SetFieldList -> PositionRE -> Skipto / read the pipe ... ->
// DeActivate -> Destroy -> mmFree.
#pragma once

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/localreaccess.h"
#include "core/dbfiles/rectext.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/textindex.h"
#include "core/runtime/array.h"
#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct VirtualDatabase_t;

// Default capacity of the shared record cache ("CORE.00").
constexpr u32 RE_CACHE_DEFAULT = 1000;
// Texts that CacheAhead cooks per selection.
constexpr u32 RE_CACHE_AHEAD_LIMIT = 50;

// A field-list entry or an instance entry.
struct LocalREEntry_t {
    char name[FIELD_SHORT_NAME_SIZE];
    u32 fieldType;
    u32 dataType;
    u32 fullText;
    u32 firstIndex;
    u32 lastIndex;
    u32 firstNumber;
    u32 lastNumber;
};

// An entry of the provider value table.
struct LocalREProviderValue_t {
    mmHandle value;  // 0 not asked; LOCALRE_ASKING while being asked
    i32 length;      // -1 no value
};

// Created by LocalRECreate for the field table and the information
// configuration of a database. Null (0) with an error pending when the text
// index or the record text file cannot be made. The first one installs the
// search engine's access to LocalRECopyCreate and LocalREGetInstances
// (localreaccess.h).
mmHandle LocalRECreate(FieldTableObject_t* fields, ConfigObject_t* config);

// A second extractor over the same database files with its own position,
// field list, pipes and provider values; no database, graphics or link
// index; always the plain cook. It must not outlive the source.
mmHandle LocalRECopyCreate(RecordExtractorObject_t* source);

// Stores and activates the database and its configuration (balanced by the
// extractor's last deactivation) and sets the cooker choice from "L34".
void LocalREAttachDatabase(RecordExtractorObject_t* re, VirtualDatabase_t* database);

// The value callback of the data-field provider interface.
void LocalREDFValue(RecordExtractorObject_t* re, u32 position, mmHandle value, int length);

// The places where a term occurs in the cooked texts of the current record
// (see the module's description in the source). Appends LocalREInstance_t
// entries to out (an Array_t with element size 12) and answers their number.
u32 LocalREGetInstances(RecordExtractorObject_t* re, const char* term, const char* upperTerm,
                        const char* anchors, int field, Array_t* out);

TxtFileObject_t* LocalREGetTextfile(RecordExtractorObject_t* re);
TextIndexObject_t* LocalREGetTextIndex(RecordExtractorObject_t* re);

// Number of texts in the shared record cache (0 when it does not exist).
u32 LocalRECacheEntryCountForTests();
// Drops the shared record cache and the table of text-file identities.
void LocalREResetForTests();
