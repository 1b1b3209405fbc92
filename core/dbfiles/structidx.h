// Structure indexes: named ways of searching a part of a record's structure.
//
// A database defines them in its configuration:
//     StructureDefinition.SEC = ShortName=SEC,LongName=Sections,Elements=SE
// (attribute = value pairs separated by commas; a value holding commas is
// written in double quotes; attribute names: ShortName, LongName,
// Description, HelpTagName, Elements, Universal). When the database opens,
// every definition becomes a record kept in the same configuration as the
// owned handle item ":SI." + short name (handlereg.h), and
// ":HasStructureIndexes" = "1" is stored; closing the database releases the
// records (SITerminateStructureIndexInformation).
//
// Elements: "." separates the parts of a path of nested elements, ","
// alternatives. A stored record gives every element the prefix "@@" and the
// suffix ":" + database code ("L07"): for code AB, "TI.SE" is kept as
// "@@TI:AB.@@SE:AB" (leading "@" of an element are replaced by the prefix).
//
// Lookups take a name, a dotted path of names ("SEC.PAR", made into a
// derived record and kept), or a name qualified by a database code
// ("SEC:AB"); a group database passes the name on to its members.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"

struct VirtualDatabase_t;

// Attributes of a record, in order.
constexpr u32 SI_SHORT_NAME = 0;
constexpr u32 SI_LONG_NAME = 1;
constexpr u32 SI_DESCRIPTION = 2;
constexpr u32 SI_HELP_TAG = 3;
constexpr u32 SI_ELEMENTS = 4;
constexpr u32 SI_UNIVERSAL = 5;
constexpr u32 SI_ATTRIBUTES = 6;

// Lookup status codes.
constexpr int SI_STATUS_OK = 0;             // found, or no structure indexes
constexpr int SI_STATUS_UNKNOWN = 30;       // the name is unknown
constexpr int SI_STATUS_NOT_NESTABLE = 31;  // a part of a path has alternatives

struct StructureIndex_t {
    char** attributes;  // SI_ATTRIBUTES strings (C heap), each may be null
    int derived;        // 1 for a record made by the lookup of a dotted path
};

// Reads every definition of the configuration into a record and keeps it.
void SIInitializeStructureIndexInformation(ConfigObject_t* config);

// Frees every record kept in the configuration (the definitions stay).
void SITerminateStructureIndexInformation(ConfigObject_t* config);

// The record of the name, or null (status, when given, says why). Records
// belong to the configuration that keeps them. With a group database
// (DatabaseGroupAccess of fieldtable.h), a name that this configuration
// does not know is asked of each member.
StructureIndex_t* SILookupStructureIndex(ConfigObject_t* config, const char* name,
                                         VirtualDatabase_t* group, int* status);

// Adds the member database's records to the group's configuration: a name
// both know gets the member's elements appended after ",".
void SIInitializeGroupStructureIndexInformation(ConfigObject_t* groupConfig,
                                                VirtualDatabase_t* member);

// Walks the records read from definitions (derived ones are skipped) in the
// order they were kept. One walk per configuration at a time.
StructureIndex_t* SIFirstStructureIndex(ConfigObject_t* config);
StructureIndex_t* SINextStructureIndex(ConfigObject_t* config);

// A copy with copies of all strings; the caller frees it with
// SIFreeStructureIndex.
StructureIndex_t* SICopyStructureIndex(const StructureIndex_t* record);
void SIFreeStructureIndex(StructureIndex_t* record);

const char* SIGetShortName(const StructureIndex_t* record);
const char* SIGetLongName(const StructureIndex_t* record);
const char* SIGetDescription(const StructureIndex_t* record);
const char* SIGetHelpTopicName(const StructureIndex_t* record);
const char* SIGetElements(const StructureIndex_t* record);
// 1 when the elements exist and hold no ",".
int SIIsNestable(const StructureIndex_t* record);
// 1 when the universal attribute exists and begins with "1".
int SIIsUniversal(const StructureIndex_t* record);

// Forgets the walk cursor.
void SIResetForTests();
