// Group databases: several databases opened, searched, browsed and read as
// one, and group database lists: several database lists shown as one.
//
// A group database fills the database record (localdb.h) with type word 2.
// Its operations work over an ordered list of member databases, and its
// components (information, field table, stopwords, dictionary, search
// engine, record extractor, thesaurus, help, table of contents) combine the
// members' components:
//
//     VirtualDatabase_t* g = GroupDatabaseCreate("Both");
//     g->Activate(g);
//     g->AddMember(g, a);      // the group owns a and b from now on
//     g->AddMember(g, b);
//     g->searchEngine->...     // the statement runs in every member
//     g->DeActivate(g);
//     g->Destroy(g);           // destroys and frees the members too
//     mmFree(g);
//
// Members keep the order in which they were added; member 0 is the first.
// Hits of the group are the members' hits, member after member.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct VirtualDatabase_t;  // localdb.h
struct DBList_t;           // dblist.h

// A member code that no member owns (a marked record of another database,
// a file code of none of the members).
//   ERR_NO_MEMBER
// A group list holds nine lists at most.
//   GROUPDB_ERR_TOO_MANY_LISTS
constexpr u32 GROUPDB_MAX_LISTS = 9;

// A new, inactive group database without members; the name (when given)
// becomes "L03" of its information. The caller destroys and frees it.
VirtualDatabase_t* GroupDatabaseCreate(const char* name);

// The same group, except that its Destroy leaves the member databases alive
// (they belong to someone else): it forgets them only.
VirtualDatabase_t* GroupDatabaseNotAGiftCreate(const char* name);

// 1 when the record is a group database (whatever type word it presents).
int GroupDatabaseIs(const VirtualDatabase_t* db);

// Member i (its handle), or null when i is not below the member count.
// Works on an inactive group.
VirtualDatabase_t* GroupDatabaseGetMemberHandle(VirtualDatabase_t* group, u32 i);

// The number of members of a group database, even when it presents itself
// as one database (a group the list opened answers CountMembers with 1);
// for any other database its CountMembers.
u32 GroupDatabaseGetMemberCount(VirtualDatabase_t* db);

// A new, empty configuration object used as a group's information.
mmHandle GroupDICreate();

// A new, empty, inactive group database list. Lists are added while it is
// active (AddList); it destroys and frees them with itself.
DBList_t* GroupDBListCreate();
