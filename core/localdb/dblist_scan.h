// Inside the local database list: scanning volumes for their directory
// files and making entries. Shared by dblist.cpp (the operations) and
// dblist_scan.cpp (the scanners); not for other modules.
#pragma once

#include <string>

#include "core/localdb/dblist.h"
#include "core/runtime/volumes.h"

// List-configuration items naming the disc publisher's reserved codes (none
// by default): the code whose own small directory file is no disc list, and
// the code whose index keys use the old key limit (":71" = 1).
#define DBLIST_RESERVED_DIR_ITEM "CORE.ReservedDirectoryCode"
#define DBLIST_OLD_KEY_ITEM "CORE.OldKeyLimitCode"

// Brackets a use of the volume table, also when a failed read unwinds.
class VolumeTableInUse {
  public:
    VolumeTableInUse() { NativeFSActivate(); }
    ~VolumeTableInUse() { NativeFSDeActivate(); }
    VolumeTableInUse(const VolumeTableInUse&) = delete;
    VolumeTableInUse& operator=(const VolumeTableInUse&) = delete;
};

// Entry index of the active list; valid until the next change of the entries.
LocalDBListEntry* DBListEntryAt(LocalDBListPrivate* p, u32 index);

// 1 when an entry has exactly that volume name.
bool DBListHasVolume(LocalDBListPrivate* p, const char* volume);

// Reads the databases of the volume (a name as the volume table gives it)
// into new entries; unreadable directory files add nothing.
void DBListScanVolume(LocalDBListPrivate* p, const char* volume);

// The report of the first damaged volume (in the order the scans met them)
// that could have held the code; empty when none could.
std::string DBListDamageFor(LocalDBListPrivate* p, const char* code);

// Forgets the damaged volumes (before the volumes are scanned again).
void DBListForgetDamage(LocalDBListPrivate* p);

// With "CORE.StructuredDBList" set, adds the heading entry unless the list
// has one.
void DBListAddHeading(LocalDBListPrivate* p);

// Sorts the entries by volume, then by sequence number.
void DBListSort(LocalDBListPrivate* p);

// Removes entry index, destroying its configuration.
void DBListRemoveEntry(LocalDBListPrivate* p, u32 index);

// Destroys and frees the entry's configuration.
void DBListFreeEntryConfig(LocalDBListEntry* entry);

// Applies the code mapping from the source configuration to an entry's
// configuration (both active): atOpen 1 at Open (source: the list
// configuration), 0 at a scan (source: the directory's items).
void DBListMapCodes(ConfigObject_t* source, ConfigObject_t* entry, int atOpen);
