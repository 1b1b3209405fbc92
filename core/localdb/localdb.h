// The database handle and the local database: a database that lives in
// files on volumes, assembled from the configuration of a database-list
// entry.
//
// VirtualDatabase_t (core/search/virtualdb.h) is the record every search and
// display works on; the local (here), group and remote implementations fill
// the same record. Its cached component pointers are valid only while the database is active:
//
//     db->Activate(db);
//     db->dictionary->Locate(db->dictionary, "HEART");
//     ...
//     db->DeActivate(db);
//     db->Destroy(db);        // by its owner, once
//     mmFree(db);
//
// A local database creates its components in a fixed order (information
// configuration, metadata helper, field table and stopwords, data-field
// providers, help, field help pipe, translation environment, record
// extractor, inverted-file access, dictionary, thesaurus, search engine,
// table of contents, graphics provider) and destroys them in a fixed order.
// Components whose files the database does not configure get null forms:
// creation succeeds and every operation answers 0.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/search/virtualdb.h"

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
struct DatabaseGroupAccess;
struct FindParserDatabase;
struct KRTStopwords;

// No field table could be made ("FeatureFile").
//   ERR_OPEN_FILE

// Component handles of the private data, in order.
enum LocalDBComponent : u32 {
    LDB_CONFIG,
    LDB_FIELDS,
    LDB_STOPWORDS,
    LDB_DICTIONARY,
    LDB_SEARCH,
    LDB_EXTRACTOR,
    LDB_THESAURUS,
    LDB_HELP,
    LDB_GRAPHICS,
    LDB_TOC,
    LDB_METAHELPER,
    LDB_SPARE,
    LDB_COMPONENTS
};

// The private data of a local database (one block, category 1).
struct LocalDBPrivate {
    mmHandle memberVolumes;  // SArray_t of the volume names of ":58"
    mmHandle components[LDB_COMPONENTS];
    mmHandle invertAccess;
    uptr translation;  // the CTEnvironment, also the handle item "CT0"
    uptr providerContext;
};

// Builds a local database from an activated entry configuration (copied,
// not kept). Answers the new database, which the caller destroys and frees,
// or null with an error code pending (nothing is left allocated).
VirtualDatabase_t* LocalDatabaseCreate(ConfigObject_t* config);

// The same work under another name, for callers inside the core that must
// not depend on which module provides LocalDatabaseCreate.
VirtualDatabase_t* LocalDatabaseBuild(ConfigObject_t* config);

// Builds the database information configuration from an entry
// configuration: a copy of it, the family's "FAMILY.D110" item from
// "dbtags.cfg" when the entry lacks it, and the items of the database
// information file ":78". Answers a handle (category 1) holding the record.
mmHandle LocalDICreate(ConfigObject_t* config);

// How the field table, the structure indexes and the client
// transformations reach the members of a database (fieldtable.h): through
// the record's own operations (CountMembers, GetMember, Activate,
// DeActivate) and the cached field table and configuration of an active
// member, so it serves every kind of database that fills the record (a
// single database is its own member 0). LocalDatabaseBuild installs it when
// no access is installed yet.
const DatabaseGroupAccess* LocalDatabaseGroupAccess();

// Fills the find parser's view of the database (findparse.h): its
// configuration; single field names looked up in the field table (the
// record's own flag bits; a field set answers its members, and allows
// ranges when it or its first member searchable with IN does); structure
// indexes by name (their element text); stopwords from the stopword list;
// thesaurus terms, their trees and subheadings from the thesaurus's term
// detail and subheading table (a database without them answers "not
// found"). The database must outlive the parser; its configuration's
// address stays valid until Destroy. Works on any database record; the
// callbacks activate what they use, so they may be called at any time.
void LocalDatabaseFillParserSeam(VirtualDatabase_t* db, FindParserDatabase* out);

// The stopword test that the rewriting for older servers consults
// (oldsearch.h), over the same stopword list.
void LocalDatabaseFillKRTStopwords(VirtualDatabase_t* db, KRTStopwords* out);

// The data-field provider library's context (0 until it was initialised).
uptr LocalDatabaseProviderContext();

// Forgets the process-wide state: the provider context, the family
// settings read from "dbtags.cfg", and the group access when it is ours.
void LocalDatabaseResetForTests();
