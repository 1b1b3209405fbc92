// The database record: what every kind of database (local, group, remote)
// fills and what searches, record suppliers, sorters and displays work on.
//
// The local implementation (core/localdb/localdb.h) describes the life of
// the record; the cached component pointers are valid only while the
// database is active.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct FieldTableObject_t;
struct StndBtreeObject_t;
struct DCObject_t;
struct SearchEngineObject_t;
struct RecordExtractorObject_t;
struct ThesaurusObject_t;
struct DatabaseHelpObject_t;
struct TOCObject_t;
struct MetadataHelperObject_t;
struct GraphicsProviderObject_t;

// Type words.
constexpr i32 VDB_TYPE_LOCAL = 0;
constexpr i32 VDB_TYPE_REMOTE = 1;
constexpr i32 VDB_TYPE_GROUP = 2;

struct VirtualDatabase_t {
    // 0: the member at the index; a single database answers itself for 0.
    VirtualDatabase_t* (*GetMember)(VirtualDatabase_t* db, u32 index);
    // 1: the number of member databases (1 for a single database).
    u32 (*CountMembers)(VirtualDatabase_t* db);
    // 2: adds a member (nothing for a local database).
    void (*AddMember)(VirtualDatabase_t* db, VirtualDatabase_t* member);
    // 3: 1 when the database's volumes are present.
    int (*VolumesPresent)(VirtualDatabase_t* db);
    // 4: 0 when "L01" equals the code exactly, else -1.
    int (*CompareCode)(VirtualDatabase_t* db, const char* code);
    // 5: a new, unopened VXFILE_T handle for the file named by the tag, or
    // null; the caller owns it. The code chooses a group's member (a single
    // database ignores it; null is allowed).
    mmHandle (*OpenFile)(VirtualDatabase_t* db, const char* code, const char* tag);
    // 6: a new, independent database over the same information.
    VirtualDatabase_t* (*Reopen)(VirtualDatabase_t* db);
    // 7-9: activations nest; Destroy frees the components, the record's own
    // handle is freed by its owner.
    int (*Activate)(VirtualDatabase_t* db);
    void (*DeActivate)(VirtualDatabase_t* db);
    void (*Destroy)(VirtualDatabase_t* db);

    i32 type;  // VDB_TYPE_*

    // Cached component pointers, valid while active.
    ConfigObject_t* config;
    FieldTableObject_t* fieldTable;
    StndBtreeObject_t* stopwords;
    DCObject_t* dictionary;
    SearchEngineObject_t* searchEngine;
    RecordExtractorObject_t* extractor;
    ThesaurusObject_t* thesaurus;
    DatabaseHelpObject_t* help;
    TOCObject_t* toc;
    MetadataHelperObject_t* metadataHelper;
    u32 word;  // 0 for a local database
    GraphicsProviderObject_t* graphics;

    mmHandle privateHandle;
    void* privateData;
    u32 activations;
};

// The member operations of a single (local or remote) database, the first
// three of its template: it is its own member 0, counts one member and takes
// no others.
inline VirtualDatabase_t* VirtualDatabaseSelfAsMember(VirtualDatabase_t* db, u32 index) {
    return index == 0 ? db : nullptr;
}
inline u32 VirtualDatabaseOneMember(VirtualDatabase_t*) {
    return 1;
}
inline void VirtualDatabaseAddNoMember(VirtualDatabase_t*, VirtualDatabase_t*) {}

// Forgets the cached component pointers and the private data pointer: what
// every kind of database does when its last activation ends.
inline void VirtualDatabaseClearCached(VirtualDatabase_t* db) {
    db->config = nullptr;
    db->fieldTable = nullptr;
    db->stopwords = nullptr;
    db->dictionary = nullptr;
    db->searchEngine = nullptr;
    db->extractor = nullptr;
    db->thesaurus = nullptr;
    db->help = nullptr;
    db->toc = nullptr;
    db->metadataHelper = nullptr;
    db->graphics = nullptr;
    db->privateData = nullptr;
}
