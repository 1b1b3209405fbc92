// Databases on NEB servers: the remote database list and the remote
// database.
//
// The list is a DBList_t over the databases the servers of the network
// server access offer (gNetSA when the list is made); Refresh reads their
// lists (GetDatabaseList) into entries the list keeps as its own (a refresh
// of another list over the same server access leaves them alone) and
// Open(i) connects to the entry's server and opens the database there:
//
//   DBList_t* list = NetDBListCreate(config);   // gNetSA made first
//   list->Activate(list); list->Refresh(list);
//   VirtualDatabase_t* db = list->Open(list, list->Locate(list, "MINI"));
//   ... db->Activate(db); db->dictionary->Locate(...); db->DeActivate(db);
//   db->Destroy(db); mmFree(db);               // closes it on the server
//
// Opening asks the server for the database (open request), its
// information (stored in the database's own configuration under the items
// the local databases use) and, for servers of the older family ("VX$"),
// its further information and tags. The components (dictionary, record
// extractor, search engine, ...) talk to the server; those this client
// does not build for servers yet are null components (every operation
// answers 0), the stopword list is empty and the field table is an empty
// generic table.
#pragma once

#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/remote/srvaccess.h"

// A new, inactive list over gNetSA (null when there is none). Every item of
// the configuration (may be null) is copied into the server access's own
// configuration; refresh is switched on.
DBList_t* NetDBListCreate(ConfigObject_t* config);

// Switches the refresh of every remote list on or off; answers the
// previous switch.
i32 NetDBListSetRefresh(i32 on);

// Opens the database of the list entry's configuration over the session.
// Null for a heading entry ("L32" 0, nothing sent) or with the error set
// when the open failed (everything made is undone; the session is
// released).
VirtualDatabase_t* NetDatabaseCreate(ServerAccess_t* access, i32 session, ConfigObject_t* config);

// The process-wide switches and the shared field cache (tests).
void NetDatabaseResetForTests();
