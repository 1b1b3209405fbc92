// Tag files and feature files: the two stored forms of a configuration
// object, and two helpers for plain text configuration files.
//
// Tag file: text written by people.
//   [Section]                 following tags become "SECTION.TAG"; "[]" ends it
//   tag = value               the value is stored with its NUL, after C escapes
//   tag = "value"             one pair of double quotes is removed
//   tag                       an item without a value (length 0)
//   /* comment */             blanked, also inside quotes
//   value ending in \         continues on the next line
// Limits: a logical line of 12000 characters (a longer one is skipped), tags
// and section names of 79 characters (longer tags are skipped, longer section
// names cut).
//
// Feature file: the binary form, all numbers big-endian.
//   offset size
//   0      4    "ZIVU"
//   4      4    "0100"
//   8      4    checksum: sum mod 2^32 of the data read as big-endian 32-bit
//               words from offset 24 on (a last partial word padded with 0)
//   12     4    0
//   16     4    item count
//   20     4    data size: the bytes after the header
//   24     ...  items in ascending byte order of their tags, each:
//               u16 L = tag length + 1 + value length, the tag, NUL, the value
// An item holds at most 65535 bytes of tag, NUL and value.
#pragma once

#include <cstdio>

#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Limits of tag files.
constexpr u32 TAGFILE_LINE_MAX = 12000;
constexpr u32 TAGFILE_TAG_MAX = 79;

// Size of the feature-file header.
constexpr u32 FEATURE_HEADER_SIZE = 24;

// Error code of a feature-file item too long for its 16-bit length.
//   FEATURE_ERR_ITEM_TOO_LONG

// Loads the tag file at path into the configuration (later lines with the
// same tag replace earlier ones). Answers 1 when the file could be read
// (an empty file included), 0 otherwise. Malformed lines are skipped.
int TagFileLoad(ConfigObject_t* config, const char* path);

// Stores every item of a feature-file image held in a memory handle (which
// stays the caller's), replacing items already present. Answers the item
// count; 0, storing nothing, when the magic, version or checksum is wrong or
// an item does not lie wholly inside the data with its tag's NUL.
u32 ConfigLoadFeatureFile(ConfigObject_t* config, mmHandle image);

// The same, leaving items already present as they are.
u32 ConfigMergeFeatureFile(ConfigObject_t* config, mmHandle image);

// The reader behind both.
u32 ConfigReadFeatureImage(ConfigObject_t* config, mmHandle image, int overwrite);

// Writes the configuration as a feature file (tags upper-cased and sorted;
// items held in the handle registry are not written). Answers 1 when the
// whole file was written; 0 when the file cannot be created, an item is too
// long (error FEATURE_ERR_ITEM_TOO_LONG, nothing written) or a write falls
// short (error 2); the file written before then stays as it was. Two tags that differ only in case
// become one item: the later value is written and a warning (code 1) is left pending.
int ConfigSaveFeatureFile(ConfigObject_t* config, const char* path);

// The checksum of dataSize bytes following the header at headerOffset.
u32 FeatureFileChecksum(mmHandle image, u32 headerOffset, u32 dataSize);

// Rebuilds the object with its items in tag order: ascending for a positive
// direction, descending for a negative one; 0 does nothing. The object keeps
// its activation count, mixed-case setting and handle items.
void ConfigSortTags(ConfigObject_t* config, int direction);

// Finds a configuration file by name and opens it with fopen and the mode:
// the server client's configuration item of that name (the only place tried
// when present), else the name as it is (relative to the process's current
// directory unless it begins with "/"), else the server's root directory
// followed by "/files/" and the name (a name with a ".." component is not
// looked for there). Null when no candidate exists.
std::FILE* vxfopen(const char* name, const char* mode);

// Reads lines until one holds text once its comment (from "#") and the
// blanks around it are removed; answers that text inside buffer, or null at
// the end of the file.
char* fgetscfg(char* buffer, int size, std::FILE* file);
