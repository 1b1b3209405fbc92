// The metadata helper of a local database.
//
// Every local database carries one, so that code holding a database can call
// the helper without testing for it. This system always makes the null
// helper: an object of ten operations that answer fixed values. The
// database creates it second (after its information configuration), caches
// the object's address in its handle and destroys it when it closes.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct MetadataHelperObject_t;

// Every slot takes the helper and two further arguments (null when the
// caller has none); slots 5, 6 and 8 store 1 through the second of them.
using MetadataHelperOp = int (*)(MetadataHelperObject_t* helper, void* argument, int* out);

// A pair of 32-bit words that the helper's pointers lead to.
struct MetadataHelperPair {
    u32 first;
    u32 second;
};

struct MetadataHelperObject_t {
    // 0 answers 0; 1 nothing; 2 frees the object (its Destroy); 3, 4 answer
    // 0; 5, 6 store 1 and answer 0; 7 nothing; 8 stores 1 and answers -1;
    // 9 answers 0.
    MetadataHelperOp ops[10];
    MetadataHelperPair* pair;
    u32 word;
    MetadataHelperPair* pairs[4];
    u32 reserved[8];
    u32 userNumber;
    // The storage the pointers above lead to.
    MetadataHelperPair storage[5];
};

constexpr u32 METAHELP_SLOT_DESTROY = 2;
constexpr u32 METAHELP_SLOT_INIT = 3;
constexpr u32 METAHELP_SLOT_QUERY = 8;

// Makes the helper handle (a single block of category 2 holding the
// object's address) and the null helper object; activates the configuration
// around the work and calls slot 3 with (helper, null, null).
mmHandle LocalMetadataHelperCreate(ConfigObject_t* config);

// The helper object held by the handle (null for a null handle).
MetadataHelperObject_t* LocalMetadataHelperObject(mmHandle helper);

// Destroys the helper object (its slot 2) and frees the handle. A null handle
// is ignored.
void LocalMetadataHelperDestroy(mmHandle helper);
