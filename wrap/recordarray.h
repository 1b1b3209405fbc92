// Record arrays: any sequence of records (the hits of a search, the
// records of an index word or a contents node, marked, sorted or held
// records) behind one interface.
//
// operator[] answers the record at a relative position, CountRecords how
// many there are; the array carries the display settings (field list,
// markup level, cache-ahead, progress callback) its records take. A record
// array keeps no records: it aims one current core_Record at the wanted
// position through its glue (glue.h), so the record answered stays valid
// only until the next operator[]. A range (prMultipleRange) restricts an
// array to some of its positions; positions past the array's records are
// neither counted nor read, whatever the range names, and operator[] past
// the records answers a record that shows nothing.
//
// core_CachedRecordArray keeps record objects of its own;
// core_HeldRecords keeps the records of another array that the library
// holds.
#pragma once

#include "prim/prrange.h"
#include "prim/prstring.h"
#include "wrap/callback.h"
#include "wrap/corearray.h"
#include "wrap/record.h"

// Records, each owned; copies of the array copy the records.
class core_ArrayOfRecords : public core_Array {
  public:
    explicit core_ArrayOfRecords(unsigned flags = kDefaultFlags);
    core_ArrayOfRecords(const core_ArrayOfRecords& source);
    core_ArrayOfRecords& operator=(const core_ArrayOfRecords& source);
    ~core_ArrayOfRecords() override;

    // Deletes the record.
    void DeleteItem(void* item) override;
    // The source record's NewCopy, or a new record over no database.
    void CopyItem(void* destination, const void* source) override;

    // Record i; null at or past the count.
    core_Record* operator[](unsigned i) const;
    // Record i, making empty records up to it; null when memory is short.
    core_Record* At(unsigned i);
    // Appends the record (the array owns it from then on).
    void Append(core_Record* record);
};

class core_RecordArray {
  public:
    PR_ALLOCATED

    static constexpr unsigned long kNone = 0xFFFFFFFFul;

    virtual core_Record& operator[](unsigned long i) = 0;
    virtual unsigned long CountRecords() = 0;
    virtual void SetCacheAhead(unsigned long n) { cache_ahead_ = n; }
    virtual void SetCallback(core_Callback* callback) { callback_ = callback; }
    // The records built later show these fields (the current one at once).
    virtual void SetFieldList(const prString& list);
    virtual void SetMarkupLevel(unsigned level);
    virtual core_RecordArray* NewCopy() const = 0;
    virtual ~core_RecordArray();

    // Binds the array to the database; the glue (null: a new simple glue)
    // is attached.
    void SetDatabase(core_Database* database, core_RecordGlue* glue);
    // Restricts the array to the range's positions (owned; null: all).
    void SetRange(prMultipleRange* range);
    // The range's positions that lie below CountRecords(), or
    // CountRecords() without a range.
    unsigned long GetCount();
    // Position i of the range, passing over positions at or past the
    // records (kNone past the last); i without a range.
    unsigned long TranslateRelative(unsigned long i);

    core_Database* GetDatabase() const { return database_; }
    core_RecordGlue* GetGlue() const { return glue_; }
    prMultipleRange* GetRange() const { return range_; }
    core_Callback* GetCallback() const { return callback_; }
    unsigned GetMarkupLevel() const { return markup_; }
    const prString& GetFieldList() const { return field_list_; }
    unsigned long GetCacheAhead() const { return cache_ahead_; }

  protected:
    core_RecordArray() = default;
    core_RecordArray(core_Database* database, core_RecordGlue* glue, core_Callback* callback);
    core_RecordArray(const core_RecordArray& source);
    core_RecordArray& operator=(const core_RecordArray& source);
    void Copy(const core_RecordArray& source);

    // The array's current record aimed at position i.
    core_Record& BuildRecord(unsigned long i);
    // Relative record i: built at its position, or NoRecord() when i lies
    // past the array's records.
    core_Record& BuildRelative(unsigned long i);
    // 1 when position i (kNone included) is not one of the array's records.
    int IsPastRecords(unsigned long i);
    // A record over no database: it has no number, fields or text.
    core_Record& NoRecord();
    void SetNeverPosition(int never) { never_position_ = never; }
    // Replaces the glue pointer (no attachment changes); answers the old one.
    core_RecordGlue* SetGlue(core_RecordGlue* glue);
    RecordExtractorObject_t* GetRe() const { return re_; }

  private:
    void Release();

    core_RecordExtractorContext* context_ = nullptr;
    core_Record* record_ = nullptr;
    core_Record* no_record_ = nullptr;  // what positions past the records answer
    prString field_list_;
    unsigned markup_ = 0xFFFFFFFFu;
    unsigned long cache_ahead_ = 0;
    prMultipleRange* range_ = nullptr;
    unsigned long range_count_ = kNone;
    unsigned long range_records_ = kNone;  // the CountRecords() range_count_ was cut to
    int never_position_ = 0;
    core_Database* database_ = nullptr;
    core_Callback* callback_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
    core_RecordGlue* glue_ = nullptr;
};

// An array that stands for an indexed item (a search, an index word): its
// name, database ids and field.
class core_IndexedItem : public core_RecordArray {
  public:
    virtual const prString& GetName() { return name_; }
    virtual unsigned long CountOccurances() = 0;
    virtual prString GetSearchString(const prString& unused) = 0;
    virtual void SetName(const prString& name) { name_ = name; }

    const prString& GetDbid() const { return dbids_; }
    void SetDbid(const prString& ids) { dbids_ = ids; }
    const prString& GetField() const { return field_; }
    void SetField(const prString& field) { field_ = field; }

  protected:
    core_IndexedItem() = default;
    core_IndexedItem(core_Database* database, core_RecordGlue* glue, const prString& dbids,
                     const prString& name, const prString& field);
    core_IndexedItem(const core_IndexedItem& source);
    core_IndexedItem& operator=(const core_IndexedItem& source);

    prString dbids_;
    prString name_;
    prString field_;
};

class core_CachedRecordArray : public core_RecordArray, public core_ArrayOfRecords {
  public:
    PR_ALLOCATED
    using core_RecordArray::GetCount;

    core_CachedRecordArray() = default;
    core_CachedRecordArray(core_Database* database, core_RecordGlue* glue, core_Callback* callback)
        : core_RecordArray(database, glue, callback) {}
    core_CachedRecordArray(const core_CachedRecordArray& source);
    core_CachedRecordArray& operator=(const core_CachedRecordArray& source);
    ~core_CachedRecordArray() override;

    // The kept record at the range's position i (empty records fill the
    // slots up to it); NoRecord() past the records the range leaves.
    core_Record& operator[](unsigned long i) override;
    unsigned long CountRecords() override { return core_ArrayOfRecords::GetCount(); }
    // Every kept record takes the list or level; the array's own stay.
    void SetFieldList(const prString& list) override;
    void SetMarkupLevel(unsigned level) override;
    core_RecordArray* NewCopy() const override;
    void AddRecord(core_Record* record) { Append(record); }
};

// The records of a source array that the library holds (core_Record::
// IsHeld), visited at most once, in order: all at construction (fill), or
// as far as operator[] needs.
class core_HeldRecords : public core_CachedRecordArray {
  public:
    core_HeldRecords(core_Database* database, core_RecordArray* source, int fill,
                     core_Callback* callback);
    // Over the source's database; owns is non-zero when the source is ours.
    core_HeldRecords(core_RecordArray* source, int owns, int fill, core_Callback* callback);
    // The copy never owns the source.
    core_HeldRecords(const core_HeldRecords& source);
    core_HeldRecords& operator=(const core_HeldRecords& source);
    ~core_HeldRecords() override;

    int MoreRecords() const { return next_ != source_count_; }
    // The source's count until every source record was visited, then the
    // number held.
    unsigned long CountRecords() override;
    // Held record i, visiting the source as far as needed; NoRecord() past
    // the held records.
    core_Record& operator[](unsigned long i) override;
    core_RecordArray* NewCopy() const override;

    // next × 100 / count in 64 bits; 0 for no records.
    static unsigned Percent(unsigned long next, unsigned long count);

  private:
    void Fill();
    // Visits source records until more than n are held or none is left;
    // stops at a cancel or a core error (reported to the callback).
    void AddRecords(unsigned long n);

    core_RecordArray* source_ = nullptr;
    int owns_source_ = 0;
    int fill_ = 0;
    unsigned long next_ = 0;
    unsigned long source_count_ = 0;
};
