// What a database opened on a server shares with its components: the
// private block of a remote database (the database record itself, its list
// and its open and close sequences live with the other databases, in
// core/localdb/netdb.cpp), and the constructors of the components that talk
// to the server for it.
//
// Every component is made from the private block and keeps what it needs of
// it (the server access, session, database number, configuration, field
// table and record extractor); none keeps the block itself.
#pragma once

#include "core/remote/srvaccess.h"
#include "core/runtime/blockcache.h"
#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Errors of the open.
//   NETDB_ERR_NO_SERVER_INFO: the server's information cannot be read
//   NETDB_ERR_NO_NUMBER: the open reply gives no database number
//   NETDB_ERR_INFO: the first information request failed
//   NETDB_ERR_OLD_INFO: the second request or the tags request failed

// The component handles of a remote database, in the order of the
// database record's cached pointers.
enum NetDBComponent : u32 {
    NDB_FIELDS,
    NDB_STOPWORDS,
    NDB_DICTIONARY,
    NDB_SEARCH,
    NDB_EXTRACTOR,
    NDB_THESAURUS,
    NDB_HELP,
    NDB_TOC,
    NDB_GRAPHICS,
    NDB_COMPONENTS
};

struct NetDBPrivate {
    mmHandle database;  // the database record's own handle
    ServerAccess_t* access;
    i32 session;
    i32 databaseNumber;  // DH; 0 = not open
    i32 oldFamily;       // the server's prefix is "VX$"
    i32 level;           // the server's protocol level (VR)
    u32 fileOwner;       // the owner id of its blocks in the field cache
    FCache_t* fieldCache;
    mmHandle config;  // the private copy of the list entry's configuration
    ConfigObject_t* configLocked;
    mmHandle components[NDB_COMPONENTS];
    // The database layer's readers of hotlink texts (the record extractor
    // resolves cross references with them): the link's type, and whether it
    // is a cross reference. Null: every hotlink text goes to the server as it
    // stands.
    i32 (*hotlinkType)(const char* text, u32 length);
    int (*isCrossReference)(const char* text, u32 length);
};

// The item level of a record extractor (below 999 only for old-family
// servers).
constexpr i32 NET_LEVEL_ALL = 999;

// The remote components (each: a new handle, or null with the error set).
mmHandle NetDCCreate(NetDBPrivate* database);
mmHandle NetSECreate(NetDBPrivate* database);
// The permuted index of the database's thesaurus: with "!01" the server's
// permuted term list, otherwise an index that answers as an empty one and
// never asks the server.
mmHandle NetPermutedCreate(NetDBPrivate* database);
// The subheading table: with "D08" both levels' subheadings, read from the
// server at once (a failed read sets the error); otherwise a table that
// finds nothing.
mmHandle NetSubheadingCreate(NetDBPrivate* database);
// The term detail ("!01"): what the server knows of a term, the replies of
// the last ten terms kept. IsTerm: 1 only for a term the server knows whose
// explosion is precomputed; the current term is kept.
mmHandle NetTermDetailCreate(NetDBPrivate* database);
int NetTermDetailIsTerm(mmHandle termDetail, const char* text);
// The term tree ("!03"): the places of the tree of the current key, in
// steps answered from a reply cache shared by every remote tree.
mmHandle NetTreeCreate(NetDBPrivate* database);
// The thesaurus holding the permuted index, the term detail (with "!01"),
// the term tree (with "!03") and the subheading table.
mmHandle NetThesaurusCreate(NetDBPrivate* database);
// The field table and the stopword list, read whole from the server. When
// the read fails the request's error is set and the component holds what
// came before the failure: the open must then fail (MakeComponents does).
mmHandle NetFieldTableCreate(NetDBPrivate* database);
mmHandle NetStopwordsCreate(NetDBPrivate* database);
// The help: topics and keywords, each loaded from the server when first
// asked (a load that fails leaves them empty with the error set), and a
// text pipe over the current topic's file on the server.
mmHandle NetDBHelpCreate(NetDBPrivate* database);
// The graphics: with "!13" at 1 a graphic's reference opens the file the
// server names for it; otherwise Open answers 0.
mmHandle NetGraphicsProviderCreate(NetDBPrivate* database);

// The table of contents ("!10"): entries read in pages from the server and
// kept in a reply cache shared by every remote table of contents; the level
// names are read at the first activation. Without "!10" every operation
// answers 0.
mmHandle NetTOCCreate(NetDBPrivate* database);

// Forgets the shared caches of the remote dictionaries (tests).
void NetDCResetForTests();
