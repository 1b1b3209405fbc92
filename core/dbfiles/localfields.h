// Local field tables and feature files.
//
// A local database describes its fields and many settings in one of two
// forms, and this module loads either into the database's configuration and
// builds the field table from it:
//   old format  ":10" names a binary feature file (.F, layout below); the
//               local database calls LocalLoadFeatureFile, then
//               LocalDBFieldTableCreate with the image.
//   new format  ":51" names a "ZIVU" feature file (.DFF, tagfile.h) whose
//               items join the configuration: ":60.F" field descriptions,
//               ":61.F" field sets; the local database calls
//               LocalLoadNewFeatureFile, LocalNewFieldTableCreate and
//               LocalNewFFCleanUpTOCINFO.
// Both then give the table its help pipe (LocalFieldTablePipeCreate).
//
// Old feature file (numbers little-endian):
//   offset size
//   0      10   text, NUL-terminated          -> "D05"
//   10     12   text, NUL-terminated          -> "D06"
//   22     12   text, NUL-terminated          -> "D10"
//   34     4    "D09": as many bytes from 34 as the text at 35 has characters
//   38     2    W: 16-bit words between the header and the field records
//   40     1    E: field records
//   41     1    database flags: 0x01 "!05"/"D11", 0x02 "!06", 0x04 "!07",
//               0x08 read the ":44" file, 0x10 keys uncoded (":56" 0),
//               0x20 "!09", 0x40 "!13" (with ":41")
//   42     1    0xFF: ":55" = 1 (records numbered downwards)
//   43     1    G: citation records
//   46     4    short name of the citation field set
//   50     2W   words (not read)
//   50+2W  12E  field records: 4 short name, u16 first number, u16 last
//               number (0x7FFF: the full text), u16 offset of the long name
//               counted from this offset field, index flags (0x01 numeric,
//               0x02 alphanumeric, 0x04 range searchable, 0x08 bit 8),
//               display flags (0x01 searchable, 0x02 clear: showable,
//               printable, downloadable, sortable; 0x04 hidden)
//   ..     6G   citation records: u16 first, u16 last, 2 not read
//   after       texts (long names) reached through the offsets
// Table-of-contents information file (":44"): u16 (not read), u16 N, N
// entries {u16 kind, u16 offset}, each entry read as 80 bytes at its offset:
// kinds 16 and 17 {u16 number, flag byte, 1 byte, three NUL-terminated
// texts} become TocInfoRecord_t records ("D51", counted by "D50"); kind 18
// is a text that becomes "L13".
//
// Damaged files never end the process: every count and offset is checked
// against the image; a missing item, an unreadable or damaged file sets the
// error (ERR_SETTING_MISSING with the tag, ERR_OPEN_FILE with the
// file's name) and the operation answers null / 0.
#pragma once

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"

// A required item is missing ("A required database setting is missing: %s").
//   ERR_SETTING_MISSING
// A feature file cannot be read or is damaged ("Cannot open file %s").
//   ERR_OPEN_FILE

// One table-of-contents information record; "D51" holds "D50" of them.
struct TocInfoRecord_t {
    u32 number;
    u32 kind;  // 1 for file kind 16, 2 for kind 17
    u32 flag;
    char text1[80];  // the entry's second text
    char text2[80];  // its third text
};
static_assert(sizeof(TocInfoRecord_t) == 172, "stored records are 172 bytes");

// ---- old format ------------------------------------------------------------------

// Loads the file named by ":10" and stores the settings it holds; answers
// the image (the caller passes it to LocalDBFieldTableCreate and frees it),
// or null with the error set.
mmHandle LocalLoadFeatureFile(ConfigObject_t* config);

// The field table of an old-format database with the CORE options applied,
// or null with the error set.
mmHandle LocalDBFieldTableCreate(ConfigObject_t* config, mmHandle featureFile);

// Builds a table from the old feature file image (left unchanged). The
// citation set's short name goes to citationName (at least 5 bytes) when it
// is given. The list is accepted for callers and not used. Null with the
// error set when the image is damaged.
mmHandle LocalFieldTableCreate(mmHandle featureFile, char* citationName, const char* list,
                               const char* databaseCode, ConfigObject_t* config);

// ---- new format -------------------------------------------------------------------

// Loads the feature file named by ":51" into the configuration and turns
// the file names it lists ("FL") into volume-qualified paths. Answers 1, or
// 0 with the error set.
int LocalLoadNewFeatureFile(ConfigObject_t* config);

// The field table of a new-format database, or null with the error set.
mmHandle LocalNewFieldTableCreate(ConfigObject_t* config);

// Turns the items "D51.I" (I from 0 to "D50" - 1) into one "D51" array of
// TocInfoRecord_t. Answers 1, or 0 with the error set when "D50" is beyond
// reason.
int LocalNewFFCleanUpTOCINFO(ConfigObject_t* config);

// ---- both --------------------------------------------------------------------------

// Settles "D15", "D16" and "D17" (key fields); answers 0 when "!08" is 1.
int LocalKeyFieldItemsLoad(ConfigObject_t* config);

// Given to the data-field provider interface: adds a provider field after
// the field it names. Answers 1 when that field was found.
int LocalDatabaseFieldListCallback(FieldTableObject_t* table, const char* fieldName,
                                   FieldInfo_t* record);

// ---- the field help pipe -----------------------------------------------------------

struct DatabaseHelpObject_t;  // the database help (help module)

// How the field help pipe reaches the database help. The help module
// installs it; until then the pipe reads nothing.
struct FieldHelpAccess {
    void (*activate)(DatabaseHelpObject_t* help);
    void (*deactivate)(DatabaseHelpObject_t* help);
    // The keyword's index, or -1.
    i32 (*lookupKeyword)(DatabaseHelpObject_t* help, const char* keyword);
    // The topic index of the i-th topic of keyword k, or -1.
    i32 (*keywordTopic)(DatabaseHelpObject_t* help, i32 keyword, i32 i);
    // Selects the topic for the help's text pipe.
    void (*getTopic)(DatabaseHelpObject_t* help, i32 topic);
    // The help's text pipe (while the help is active).
    PipeObject_t* (*textPipe)(DatabaseHelpObject_t* help);
};
void FieldHelpAccessSet(const FieldHelpAccess* access);  // copied; null removes it

// A pipe (memory handle of a PipeObject_t) that delivers the help text of
// the table's current field (help keyword "zzfield-" + short name); it is
// given to the table, which owns it.
mmHandle LocalFieldTablePipeCreate(FieldTableObject_t* table, DatabaseHelpObject_t* help);

// Removes the help access.
void LocalFieldsResetForTests();
