// Directory files and file tags.
//
// A volume announces its databases in directory files:
//   - a text tag file (LABEL.DIR, another *.DIR, or *.21) naming every file
//     of every database on the volume (CODE.EXT = file name), the files of
//     the whole disc (DISC.EXT = file name), the disc list ("DISC.DBL") and
//     settings (CODE.TAG = value, or plain items copied to every database);
//   - the disc list DISC.DBL, fixed 96-byte records, one per database;
//   - or instead of both, the feature file DISC.VFF (see dblist.h).
//
// A database's configuration is made of short tags: ":NN" file paths and
// list facts, "LNN" list information, "DNN" database information, "!NN"
// switches. Directory items are turned into tags by two extension tables
// (TranslateDIRTags).
//
// Disc list record (96 bytes; a record whose first byte is 0xFF ends the
// list, as does the end of the file; a short last record is ignored):
//   offset size
//   0      4    database code; bytes 0-1 are also the default family ("L07")
//   4      4    second half of an 8-character code, used only when all four
//                bytes are letters or digits; otherwise the code has 4
//   8      12   not read
//   20     1    title length, at most 38 (a larger byte is taken as 38)
//   21     1    second text length, at most 36 (likewise clamped)
//   22     38   title, not terminated ("L03"; its first word is "L08")
//   60     36   second text, not terminated ("L04")
//
// Nothing here ends the process on bad input: a missing or malformed file
// gives 0 (or no records) and no error code.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"

// ---- the disc list -----------------------------------------------------------------

constexpr u32 DISC_RECORD_SIZE = 96;
constexpr u32 DISC_TITLE_MAX = 38;
constexpr u32 DISC_TEXT_MAX = 36;

// One record of the disc list, decoded; every text is terminated.
struct DiscListRecord {
    char code[9];                        // 4 or 8 characters
    char family[3];                      // the first two bytes of the code
    char title[DISC_TITLE_MAX + 1];      // "L03"
    char shortName[DISC_TITLE_MAX + 1];  // "L08": the title up to its first blank
    char secondText[DISC_TEXT_MAX + 1];  // "L04"
};

// The number of records of a disc-list image of size bytes: up to the first
// record beginning with 0xFF, or the last whole record.
u32 DiscListCount(const u8* data, u32 size);

// Decodes record index of the image; 0 when it lies past the whole records.
int DiscListRecordRead(const u8* data, u32 size, u32 index, DiscListRecord* out);

// ---- directory files ---------------------------------------------------------------

// Reads the directory file (in directory dir of the volume; dir may be null,
// volume null for the default volume) into config with its file names
// resolved: every item with a value is stored; a value holding a full stop
// is a file name ("FILE", "VOL:\DIR\FILE", or parts joined by "+") and is
// stored as the comma list of volume-qualified paths, or without a value
// when a part names an unknown volume. With flag non-zero the file must be
// a disc-list directory: it must have "DISC.DBL" and must not be the small
// directory file of the reserved code (DIRSetReservedCode).
// Answers 1, or 0 (no error code) when the file cannot be opened or is
// refused.
int DIRLoad(ConfigObject_t* config, const char* volume, const char* dir, const char* file,
            int flag);

// Copies the items of a directory configuration (as DIRLoad made it) into
// the configuration of the database with the code, translating the
// extensions of its files (CODE.EXT) and of the disc's files (DISC.EXT) into
// tags and its settings (CODE.TAG) into TAG. Stops after the first file of
// the database that could not be resolved and answers 1 then; else 0.
// Both configurations must be active.
int TranslateDIRTags(ConfigObject_t* directory, ConfigObject_t* database, const char* code);

// The tag of an extension (".T0") in the database file table or the disc
// file table; null when the extension is not in the table.
const char* DIRDatabaseExtensionTag(const char* extension);
const char* DIRDiscExtensionTag(const char* extension);

// ---- the disc publisher's reserved codes -------------------------------------------

// The reserved code whose own directory file (CODE.DIR) is refused as a disc
// list when it has four items or fewer. None by default (null or "").
void DIRSetReservedCode(const char* code);
const char* DIRReservedCode();

// Forgets the reserved code.
void DirFileResetForTests();
