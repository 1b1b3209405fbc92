// Record suppliers: one view of a numbered list of records, whatever the
// list is, for the record sorter (recsort.h) and the object layer.
//
//   CreateDCRecordSupplier   the records of the dictionary's current entry
//   CreateRERecordSupplier   the hits of the database's current search
//   CreateMRERecordSupplier  the records of a marked text (marktext.h)
//
// A supplier counts its records (CountHits), prepares the reading of a run
// of them (PrepareRE) and puts the database's record extractor on record i
// (PositionRE), numbered from 0 in the supplier's own order.
//
// Life: Create (inactive) -> Activate -> CountHits / PrepareRE / PositionRE
// ... -> DeActivate -> Destroy -> mmFree of the handle by its owner.
// Activations nest; only the first and the last reach the components.
// Single-threaded.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct VirtualDatabase_t;

struct RERecordSupplierObject_t {
    // Activate answers the previous count, or on the first activation what
    // the last component's activation answers. DeActivate answers the
    // remaining count (0 on the last).
    int (*Activate)(RERecordSupplierObject_t* supplier);
    int (*DeActivate)(RERecordSupplierObject_t* supplier);
    // Frees the private block; the handle is freed by its owner.
    void (*Destroy)(RERecordSupplierObject_t* supplier);
    // Readies the reading of the next count records.
    void (*PrepareRE)(RERecordSupplierObject_t* supplier, u32 count);
    // Puts the database's record extractor on record i; non-zero on success.
    int (*PositionRE)(RERecordSupplierObject_t* supplier, u32 index);
    // The number of records.
    u32 (*CountHits)(RERecordSupplierObject_t* supplier);

    void* privateData;  // while active
    mmHandle privateHandle;
    i32 activations;
};

// Each answers the supplier's handle (a RERecordSupplierObject_t). The
// database (and the marked text) must outlive the supplier.
mmHandle CreateDCRecordSupplier(VirtualDatabase_t* database);
mmHandle CreateRERecordSupplier(VirtualDatabase_t* database);
mmHandle CreateMRERecordSupplier(VirtualDatabase_t* database, mmHandle markedText);

// The operations under their exported names.
int DCRecordSupplierActivate(RERecordSupplierObject_t* supplier);
int DCRecordSupplierDeActivate(RERecordSupplierObject_t* supplier);
void DCRecordSupplierDestroy(RERecordSupplierObject_t* supplier);
void DCRecordSupplierPrepareRE(RERecordSupplierObject_t* supplier, u32 count);
int DCRecordSupplierPositionRE(RERecordSupplierObject_t* supplier, u32 index);
u32 DCRecordSupplierCountHits(RERecordSupplierObject_t* supplier);

int RERecordSupplierActivate(RERecordSupplierObject_t* supplier);
int RERecordSupplierDeActivate(RERecordSupplierObject_t* supplier);
void RERecordSupplierDestroy(RERecordSupplierObject_t* supplier);
void RERecordSupplierPrepareRE(RERecordSupplierObject_t* supplier, u32 count);
int RERecordSupplierPositionRE(RERecordSupplierObject_t* supplier, u32 index);
u32 RERecordSupplierCountHits(RERecordSupplierObject_t* supplier);

int MRERecordSupplierActivate(RERecordSupplierObject_t* supplier);
int MRERecordSupplierDeActivate(RERecordSupplierObject_t* supplier);
void MRERecordSupplierDestroy(RERecordSupplierObject_t* supplier);
void MRERecordSupplierPrepareRE(RERecordSupplierObject_t* supplier, u32 count);
int MRERecordSupplierPositionRE(RERecordSupplierObject_t* supplier, u32 index);
u32 MRERecordSupplierCountHits(RERecordSupplierObject_t* supplier);
