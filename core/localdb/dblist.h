// Database lists: the databases that can be opened, each with its
// configuration.
//
// A DBList_t is a handle object. The local list (here) finds the databases
// on the machine's volumes by their directory files (dirfile.h); the group
// list and the remote server client fill the same record with their own
// operations. Volumes are scanned lazily: Locate and LocateVolume scan only
// until they find what they look for, and Refresh rescans only when a
// volume's medium changed.
//
// A volume lists its databases in one of two ways (dirfile.h for the formats):
//   - a disc-list directory: a tag file (LABEL.DIR, another *.DIR or *.21)
//     with "DISC.DBL" naming the disc list of 96-byte records;
//   - the feature file DISC.VFF: ":62" lists the codes (each ended by a NUL;
//     the first becomes the volume's alias), items TAG.CODE give database
//     CODE its item TAG, and ":58" names member volumes (pairs whose first
//     member is a volume; a code whose member volume is absent is left out).
//
// Entries are sorted by volume (LocalDatabaseListSetCompare), then by the
// order in which they were found. An entry whose "L32" is 0 is a heading
// (with "CORE.StructuredDBList" set, the list starts with one): it cannot be
// opened. An entry with "L02" is a group of the databases it names.
//
// Data from volumes never ends the process: an unreadable directory file,
// disc list or DISC.VFF contributes no entries; a missing or damaged core
// resource file leaves the list usable for listing, but every Open fails
// with DBLIST_ERR_NO_RESOURCE.
#pragma once

#include "core/runtime/array.h"
#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct VirtualDatabase_t;  // the database handle (localdb.h)

// ---- error codes -------------------------------------------------------------------

// Error codes it raises (core/runtime/errcodes.h):
//   DBLIST_ERR_NO_RESOURCE: core resource file missing or damaged
//   ERR_NO_MEMBER: a group member is not in the list
//   DBLIST_ERR_GROUP_CYCLE: a group contains itself
//   DBLIST_ERR_UNAVAILABLE: this kind of database cannot be opened

// ---- the record --------------------------------------------------------------------

struct DBList_t {
    // Slots 0-2: activations nest; Destroy frees what the list holds (the
    // record's own handle is its creator's).
    void (*Activate)(DBList_t* list);
    void (*DeActivate)(DBList_t* list);
    void (*Destroy)(DBList_t* list);
    // Slot 3: adds another list (the local list adds nothing).
    void (*AddList)(DBList_t* list, DBList_t* other);
    // Slot 4: the number of entries.
    u32 (*Count)(DBList_t* list);
    // Slot 5: the entry's configuration (the list's own: the caller activates
    // and deactivates it around its use and never destroys it); null for an
    // index at or past the count.
    ConfigObject_t* (*GetInfo)(DBList_t* list, u32 index);
    // Slot 6: a new database for the entry, owned by the caller; null for a
    // heading or an index past the count (no error), or with an error.
    VirtualDatabase_t* (*Open)(DBList_t* list, u32 index);
    // Slot 7: the index of the first entry on the volume (a volume spec as
    // NativeFSCompareVolumes takes it) and in *count the number of its
    // entries; -1 (count 0) when it has none.
    i32 (*LocateVolume)(DBList_t* list, const char* volume, u32* count);
    // Slot 8: the index of the entry with the code (ignoring case), or -1.
    i32 (*Locate)(DBList_t* list, const char* code);
    // Slot 9: 1 when the list was rebuilt, 0 when nothing changed.
    int (*Refresh)(DBList_t* list);

    i32 activations;
    mmHandle privateHandle;
    void* privateData;
};

// ---- the local list's data ---------------------------------------------------------

constexpr u32 DBLIST_VOLUME_SIZE = 128;
constexpr u32 DBLIST_CODE_SIZE = 17;

// One entry of the local list.
struct LocalDBListEntry {
    char volume[DBLIST_VOLUME_SIZE];  // the volume it was found on (":54")
    char code[DBLIST_CODE_SIZE];      // "L01"; at most 16 characters
    i32 sequence;                     // order of finding; its index when last opened
    mmHandle config;                  // ConfigObject_t, owned by the list
    ConfigObject_t* configPtr;        // while the entry is being opened
};

// A volume whose databases a scan could not list.
struct LocalDBListDamage {
    // The directory file or disc list that could not be read, with why
    // ("DISC1.DIR names no disc list: C:\DISC1.DIR").
    char report[260];
    // The codes the volume could have held, each followed by a blank: those
    // its directory file names and its disc list's sound records give, as
    // far as either can be read. "*" when neither can (any code).
    char codes[256];
};

// The private block of the local list (category 13).
struct LocalDBListPrivate {
    u32 count;              // entries
    i32 scanned;            // 1 once every volume was scanned
    ConfigObject_t config;  // "CORE." and "ILSOPERATOR" settings, core resources
    Array_t entries;        // LocalDBListEntry
    i32 unusable;           // the core resource file could not be read
    // LocalDBListDamage, in the order met: a Locate that finds no code
    // reports the first volume that could have held it (DBLIST_ERR_DAMAGED),
    // since the code may be among the databases it would have listed.
    Array_t damages;
    u32 damageCount;
};

// ---- functions ---------------------------------------------------------------------

// A new, inactive local list from the program's configuration (or null):
// takes its "CORE." and "ILSOPERATOR" items, merges the core resource file
// ("CORE.ResourceFileName", else "vxcore.rsc", on the default volume or in
// the override directory) and sets the search cache up. A missing or
// damaged resource file leaves DBLIST_ERR_NO_RESOURCE pending.
DBList_t* LocalDBListCreate(ConfigObject_t* config);

// Compares two volume names: the texts from their first colon on (the drive
// letters) when both have one, else the whole texts; -1, 0 or 1.
int LocalDBListNativeDriveCompare(const char* a, const char* b);

// Replaces the volume compare function of every local list (null restores
// LocalDBListNativeDriveCompare); answers the function now in use.
using LocalDBListCompareFn = int (*)(const char* a, const char* b);
LocalDBListCompareFn LocalDatabaseListSetCompare(LocalDBListCompareFn compare);

// The fixed notice every listed database carries as "L00".
extern const char LocalDBListNotice[64];

// Restores the volume compare function.
void LocalDBListResetForTests();
