// Field word definitions: how a field's text breaks into words, sentences
// and paragraphs, per character set and language.
//
// A new-format database describes it in configuration items per field (F the
// short name, L a language, I an index):
//   D60.F          bytes handed to the word breaker as they are
//   D62, D67       comma lists of fields whose index keys may carry expansions
//   :59.F          the field has stopwords of its own
//   C00.F          charsets (comma list); else C00.all
//   N03.F          languages (comma list); else N03.all
//   N14.F.L        end-mark count E (at most 3)
//   N13.F.L        break-mark count B (at most 3)
//   N09.F.L.I      mark values, I from 0 (shared by end and break marks)
//   N10.F.L        sentence-end texts; N11.F.L word-separator texts
//   F01L.F.L ... F12L.F.L, F01G.F.L ... F12G.F.L   two blocks of twelve numbers
// A mark value is a decimal byte count, NUL, then that many bytes of
// NUL-terminated marks ("2\0-\0").
//
// Blob (FieldWordDefinitionBuild, in memory only; a "value" is one length
// byte, the value's length without its final NUL, then those bytes; a missing
// item is the length 0):
//   value D60 | u8 D62/D67 flag | u8 :59 flag | u8 C | pad | C charset records
//   then per charset: name NUL | u8 N | pad | N language records
//   then per language: name NUL | u8 E | E values | u8 B | B values |
//                      value N10 | value N11 | 12 x u32 L | 12 x u32 G
// The record placeholders are sizeof(record) zero bytes, preceded by zero
// padding up to the records' alignment (counted from the blob's start), so
// that FieldWordDefinitionParse can build the records in place.
//
// Older databases (DBIsPreI4Format) have no such items: their tables use one
// built-in definition that each field's flags adjust (GenericGetFieldWordInfo
// mode 1).
#pragma once

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/config.h"
#include "core/runtime/dbformat.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/worddefrec.h"

// Error set when the items of a field's word definition cannot be held
// (a name or value too long, a count beyond the blob).
//   ERR_WORD_RULES_DAMAGED

// The word definition of the table's current field (the last Skipto or
// GenericGetFieldinfo). Mode 1: the built-in definition adjusted to the
// field's index type, data type and posting bits. Any other mode: the
// field's own blob, parsed; null when it has none. Valid until the table
// moves to another field or is deactivated.
WordDefHeader_t* GenericGetFieldWordInfo(FieldTableObject_t* table, int mode);

// The blob of the field named by the record's short name (a single block,
// category 21), or null with ERR_WORD_RULES_DAMAGED set when an item cannot be
// held. The caller puts it in the record's wordDefinition before AddField.
mmHandle FieldWordDefinitionBuild(ConfigObject_t* config, const FieldInfo_t* record);

// Reads F01x.F.L ... F12x.F.L (x "L" for selector 0, "G" for 1) into out in
// block order; any other selector leaves out unchanged.
void FieldWordNumbersRead(ConfigObject_t* config, const char* shortName, const char* language,
                          int selector, u32 out[12]);

// Fills the header and builds the records inside the blob (a handle from
// FieldWordDefinitionBuild). Answers the charset count; 0 with the header
// zeroed when the blob does not hold what it says.
u32 FieldWordDefinitionParse(mmHandle blob, WordDefHeader_t* header);
