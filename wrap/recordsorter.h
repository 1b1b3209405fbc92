// Sorted records: the records of another record array (search hits, marked
// or held records) in the order of chosen fields.
//
// core_RecordSorter puts the core record sorter (core/search/recsort.h)
// over a record supplier whose operations the source array answers, so any
// array can be sorted. Until Sort runs, the records come in the source's
// order. The sorter's state is shared between copies and copied on the
// first write (SetSortFields, Sort): a copy shows the same order until one
// of them changes it, and sorting a copy leaves the original as it was.
// The new state keeps the sort fields but starts unsorted.
//
// The source is not owned and must outlive the sorter and its copies.
// Progress of a sort goes to the array's core_Callback (records done of
// records to do); a report answered with 0 stops the reading, and the
// records read so far are sorted.
#pragma once

#include "core/search/recsort.h"
#include "prim/prrange.h"
#include "prim/prstring.h"
#include "wrap/handles.h"
#include "wrap/recordarray.h"

class core_RecordSorter : public core_RecordArray {
  public:
    core_RecordSorter(core_Database* database, core_RecordArray* source, core_Callback* callback);
    // Over the source's database.
    core_RecordSorter(core_RecordArray* source, core_Callback* callback);
    core_RecordSorter(const core_RecordSorter& source);
    core_RecordSorter& operator=(const core_RecordSorter& source);
    ~core_RecordSorter() override;

    // Sorted record i (through the array's range).
    core_Record& operator[](unsigned long i) override;
    // The sorted count, or the source's count while unsorted.
    unsigned long CountRecords() override;
    core_RecordArray* NewCopy() const override;

    // "TI d", "AU a,PY d" (recsort.h); takes effect at the next Sort.
    void SetSortFields(const char* sortOrder);
    // Sorts the source's records start .. start + count - 1 (count
    // 0xFFFFFFFF: to the end); answers the sorted count.
    unsigned long Sort(unsigned long start, unsigned long count);
    // Sorts the records of the range's entries together.
    unsigned long Sort(prMultipleRange& range);

    core_RecordArray* GetSource() const { return source_; }

  private:
    // The state copies share: the supplier block, the core sorter record,
    // its progress callback and the number of arrays using it.
    struct Shared;

    void MakeSupplier(core_RecordArray* source);
    void DestroySupplier();
    // Makes the state this array's own before it changes.
    void CopyOnWrite();
    // The core sorter reports to the array's current callback.
    void BindCallback();

    static int SupplierActivate(RERecordSupplierObject_t* supplier);
    static int SupplierDeActivate(RERecordSupplierObject_t* supplier);
    static void SupplierDestroy(RERecordSupplierObject_t* supplier);
    static void SupplierPrepareRE(RERecordSupplierObject_t* supplier, u32 count);
    static int SupplierPositionRE(RERecordSupplierObject_t* supplier, u32 index);
    static u32 SupplierCountHits(RERecordSupplierObject_t* supplier);
    static int SupplierProgressReport(const void* report, void* callback);

    Shared* shared_ = nullptr;
    core_RecordArray* source_ = nullptr;
};
