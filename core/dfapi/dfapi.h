// kv_dfapi: the data-field provider interface.
//
// A data-field provider supplies the values of fields that the database
// files do not hold. A database names its providers (the setting
// "CORE.ADDF.DFAPI.PROVIDERS", "TORVA" by default); when it opens, each
// provider may add its fields to the database's field table (through the
// field-list callback given to DFInit), and when the record extractor needs
// the value of such a field it asks the provider (DFGetFieldValue), which
// answers through the value callback with a memory handle of the text.
//
// The provider "TORVA" takes its fields from the database's own settings:
//   TORVA.FIELDS       comma list of NAME:AFTER, each a field NAME added
//                      after the existing field AFTER
//   TORVA.VALUE.NAME   the value of field NAME, in which %n stands for the
//                      record number, %c for the database code ("L01") and
//                      %% for a percent sign
// A field without its TORVA.VALUE item has no value. A database without
// TORVA.FIELDS gets no provider fields, and nothing is kept for it.
//
// Provider handles are the library's; the database closes each one it holds
// fields of once (DFCloseProvider), which frees it. Single-threaded.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct FieldTableObject_t;
struct FieldInfo_t;
struct RecordExtractorObject_t;
struct VirtualDatabase_t;

#if defined(_WIN32) && defined(KV_DFAPI_BUILD)
#define KV_DFAPI_EXPORT __declspec(dllexport)
#else
#define KV_DFAPI_EXPORT
#endif

// Adds the provider field described by record after the field named;
// answers 1 when that field was found.
using DFFieldListCallback = int (*)(FieldTableObject_t* table, const char* fieldName,
                                    FieldInfo_t* record);
// Hands a value to the record extractor: the field's position in the field
// table, a memory handle of the text (the extractor's from then on) and its
// length.
using DFValueCallback = void (*)(RecordExtractorObject_t* re, u32 position, mmHandle value,
                                 int length);

// The name of the provider that databases use when they name none.
constexpr const char* DF_DEFAULT_PROVIDER = "TORVA";

// Initialises the library once per process; stores a context other than 0.
// Answers 0 on success, -1 when a callback is missing. The root path is not
// used.
KV_DFAPI_EXPORT int DFInit(uptr* context, DFFieldListCallback fieldList, DFValueCallback value,
                           const char* rootPath);

// Opens the named provider for the database, which must be active. Answers
// 1 when the provider added fields, 0 when it added none, -1 for an unknown
// provider or a context the library did not give.
KV_DFAPI_EXPORT int DFOpenProvider(uptr context, const char* name, VirtualDatabase_t* database,
                                   const char* family);

// Closes a provider handle found in a provider field (applicationWord); the
// handle is invalid afterwards. The code and the text describe the closing
// and are not used. Answers 0, or -1 for a handle the library does not know.
KV_DFAPI_EXPORT int DFCloseProvider(uptr provider, int code, const char* text);

// Asks the provider for the value of the field in the record that the
// extractor stands on; the answer comes through the value callback (no
// callback: no value). Answers 1 when a value was given, else 0.
KV_DFAPI_EXPORT int DFGetFieldValue(uptr provider, const char* fieldName,
                                    RecordExtractorObject_t* re);

// The number of provider handles open (for tests).
KV_DFAPI_EXPORT u32 DFOpenProviderCount();

// Closes every provider handle and forgets the context and the callbacks.
KV_DFAPI_EXPORT void DFResetForTests();
