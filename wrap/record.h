// Records and record fields as objects.
//
// core_Record is one record of a database as the display and the program
// handle it: it reads the record's fields one at a time through the
// database's record extractor, steps from hit to hit, counts fields, tells
// whether the library holds the record, compares records and builds a
// textual identification key. Its current field, a core_RecordField, is a
// text pipe: reading it gives the cooked text of that field.
//
// Which record the extractor shows is the business of the record's glue
// (glue.h); which fields and at which markup level it returns are settings
// of the field. The database's extractor is shared by every record, glue
// and array of the database: before every read the record-extractor context
// (context 2) brings the field's settings, record and field to it and moves
// it only where it stands elsewhere.
//
// A field with a datatype other than kNoValue is a stand-alone data item
// (hotlink data) that has no record position.
#pragma once

#include "prim/prstring.h"
#include "wrap/contexts.h"
#include "wrap/database.h"
#include "wrap/field.h"
#include "wrap/glue.h"
#include "wrap/pipe.h"

class core_TOCEntry;

class core_RecordField : public core_Pipe {
  public:
    static constexpr unsigned kNoValue = 0xFFFFFFFFu;

    explicit core_RecordField(core_Database* database = nullptr);
    // Database, settings and position; its own copy of the field object;
    // the glue shared (attached).
    core_RecordField(const core_RecordField& source);
    core_RecordField& operator=(const core_RecordField& source);
    ~core_RecordField() override;
    void Copy(const core_RecordField& source);

    void SetDatabase(core_Database* database);
    // The record the glue names (attached; the glue held before is
    // detached).
    void SetRecord(core_RecordGlue* glue);
    // Record number (an absolute glue) and field name.
    void SetRecordField(unsigned long recordNumber, const prString& fieldName);
    // Field index of the record and its information (null: no field).
    void SetPosition(unsigned index, const FieldInfo_t* info);

    core_RecordField& SetFieldList(const prString& list);
    // The stored list, or the extractor's current one when none is stored.
    const prString& GetFieldList();
    void SetMarkupLevel(unsigned level) { markup_ = level; }
    // The stored level, or the database's default.
    unsigned GetMarkupLevel() const;
    core_RecordField& SetDatatype(unsigned type) {
        datatype_ = type;
        return *this;
    }
    unsigned GetDatatype() const { return datatype_; }
    int IsDataItem() const { return datatype_ != kNoValue; }
    int AtValidField() const { return position_ != kNoValue; }
    unsigned GetRelativePosition() const { return position_; }
    void ResetPosition() { position_ = kNoValue; }
    core_RecordGlue* GetGlue() const { return glue_; }
    core_Field* GetField() const { return field_; }
    const prString& GetFieldName() const { return field_name_; }
    core_Database* GetOwnDatabase() const { return database_; }

    // The cooked text of the field (nothing when the field is on no field).
    unsigned Get(void* buffer, unsigned length, unsigned long offset = kUnset) override;

    // The hit marks in the field's text.
    unsigned GetHits();
    // The record's hit count and an owned copy of its hit list (0 for none).
    void GetHits(void*& handle, unsigned& count);
    unsigned long GetRecordNumber();
    // The record number in ten digits ("0000001234").
    const prString& GetNormalizedRecordNumber();
    static void NormalizeRecordNumber(prString& text, unsigned long number);
    // The code of the database that holds the record (a group's member).
    const prString& GetDbid();
    // The database that holds the record.
    core_Database* GetDatabase();

    // The table-of-contents node of the field (made over the database on
    // first need, owned by the field and kept until its record changes);
    // set to this record and field when the database has a table of
    // contents.
    core_TOCEntry* GetTOCEntry();

    enum Usage { NoUsage = 0, Viewed = 1, Printed = 2 };
    void RecordUsage(Usage usage);

  private:
    friend class core_RecordExtractorContext;
    friend class core_Record;

    void ReleaseGlue();

    core_RecordExtractorContext* context_ = nullptr;
    core_RecordGlue* glue_ = nullptr;
    core_Database* database_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
    prString dbid_;
    unsigned datatype_ = kNoValue;
    unsigned position_ = kNoValue;
    unsigned markup_ = kNoValue;
    prString field_list_;
    prString field_name_;
    core_Field* field_ = nullptr;
    core_TOCEntry* entry_ = nullptr;
    unsigned long record_number_ = kNoValue;
    prString normalized_;
};

class core_Record : public core_Pipe {
  public:
    enum CacheResult { NotCached = 0, Cached = 1, AllCached = 2 };

    explicit core_Record(core_Database* database = nullptr);
    core_Record(const core_Record& source);
    core_Record& operator=(const core_Record& source);
    ~core_Record() override = default;

    unsigned Get(void* buffer, unsigned length, unsigned long offset = kUnset) override;
    virtual core_Record* NewCopy() const;
    virtual bool IOwnDatabase() const { return false; }

    void SetDatabase(core_Database* database);
    void SetRecord(unsigned long recordNumber);
    void SetRecord(core_RecordGlue* glue);
    void SetFieldList(const prString& list) { current_.SetFieldList(list); }
    const prString& GetFieldList() { return current_.GetFieldList(); }
    void SetMarkupLevel(unsigned level);
    unsigned GetMarkupLevel() const;
    void SetPreferedFieldList(const char* list) { preferred_ = prString(list); }
    const prString& GetPreferedFieldList() const { return preferred_; }
    core_Record& SetTextualIdentificationKey(const prString& key) {
        key_ = key;
        return *this;
    }

    core_RecordField& GetCurrent() { return current_; }
    core_RecordField& operator[](unsigned index) { return Skipto(index); }
    core_RecordField& operator[](const char* name) { return Skipto(name); }
    // The field at index (or of that name) of the record under the current
    // field list.
    core_RecordField& Skipto(unsigned index);
    core_RecordField& Skipto(const char* name);
    // The fields holding hits, from the current field.
    core_RecordField& FirstHit();
    core_RecordField& NextHit();
    core_RecordField& PrevHit();
    core_RecordField& LastHit();

    unsigned CountFields();
    // The fields before the first full-text field (all of them without one).
    unsigned CountReferenceFields();
    void Synchronize();
    CacheResult CacheText(int forward);

    const prString& GetDbid() { return current_.GetDbid(); }
    core_Database* GetDatabase() { return current_.GetDatabase(); }
    unsigned long GetRecordNumber() { return current_.GetRecordNumber(); }
    const prString& GetNormalizedRecordNumber() { return current_.GetNormalizedRecordNumber(); }
    void GetHits(void*& handle, unsigned& count);
    unsigned GetNumberOfHits();

    // 1 when the library holds the record (it carries holdings fields).
    int IsHeld();
    // "set:AN text:sum", or the initials of the record's descriptive fields;
    // cached.
    const prString& GetTextualIdentificationKey(int withSum = 1);
    int KeyCompare(core_Record& other);
    int KeyCompare(const prString& key);
    bool operator==(core_Record& other) { return Compare(other) == 0; }
    bool operator<(core_Record& other) { return Compare(other) < 0; }
    bool operator>(core_Record& other) { return Compare(other) > 0; }

    static void ClearContext(core_Database* database);

  protected:
    core_Database* database_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
    core_RecordExtractorContext* context_ = nullptr;
    unsigned markup_ = core_RecordField::kNoValue;
    core_RecordField current_;
    prString key_;
    prString preferred_;

  private:
    // The database, its extractor and context, key and settings from source
    // (copies and assignment).
    void CopyBinding(const core_Record& source);
    int Compare(core_Record& other);
    core_RecordField& Hit(FieldInfo_t* (*move)(RecordExtractorObject_t*, int*));
};
