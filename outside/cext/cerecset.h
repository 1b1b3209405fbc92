// Record sets of the record-text library: a record array of the object
// layer (the hits of a search, marked or sorted records, ...) as positioned
// records and fields whose text comes as text elements. The records
// display reads nothing else: it positions the set at a relative record and
// at one of its fields, asks the field's information and reads the field's
// text through the set's supplier.
//
// A set keeps one current record and field. Positioning reads the field's
// cooked text whole into the supplier, so that the text stays while other
// readers move the database's record extractor. The object layer reports
// failures as the core's pending error code; the set leaves it pending for
// its caller (the records display raises it to its error trap).
#pragma once

#include <memory>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "outside/cext/cetext.h"
#include "outside/prim/pralloc.h"
#include "outside/prim/prstring.h"
#include "wrap/database.h"
#include "wrap/field.h"
#include "wrap/recordarray.h"

// The records marked in a session's databases. Marks themselves come with
// the record marking of the records display; until then a marked set knows
// its database and holds no records.
class ceMarkedRecordSet {
  public:
    PR_ALLOCATED

    explicit ceMarkedRecordSet(core_Database* database) : database_(database) {}
    virtual ~ceMarkedRecordSet() = default;

    // Reads the marks again after other sets changed them.
    virtual void Refresh() {}
    virtual unsigned long NumberMarked() { return 0; }
    core_Database* GetDatabase() const { return database_; }

  private:
    core_Database* database_;
};

class ceRecordSet {
  public:
    PR_ALLOCATED

    // How far a record, heading or field is marked.
    enum MarkStatus { Unmarked = 0, PartlyMarked = 1, Marked = 2 };
    static constexpr unsigned long cNONE = 0xFFFFFFFFul;
    static constexpr unsigned cNO_FIELD = 0xFFFFFFFFu;
    static constexpr unsigned cFIRST_DATABASE = 0xFFFFFFFFu;

    // Over the array (owned when owns is non-zero) and the session's marked
    // set (not owned; may be null).
    ceRecordSet(core_RecordArray* array, ceMarkedRecordSet* marked, int owns);
    // A set over a new copy of the source's array (owned), with its field
    // list and markup level, at no record.
    ceRecordSet(const ceRecordSet& source);
    ceRecordSet& operator=(const ceRecordSet&) = delete;
    virtual ~ceRecordSet();

    // ---- counts ----
    // Records of the set (the array's range).
    unsigned long GetCount();
    // Records of the array.
    unsigned long CountRecords();
    // The number shown for a relative record (its place in the array).
    unsigned long TranslateRelative(unsigned long record);

    // ---- position ----
    // The relative record (cNONE: none); answers non-zero when the set
    // stands on a record.
    int PositionAtRecord(unsigned long record);
    // The field of the index under the field list: its field object (kept
    // by the set), null when the record has no such field.
    core_Field* PositionAtField(unsigned index);
    // The field of the short name; non-zero when found.
    int PositionAtField(const char* shortName);
    unsigned long GetRelRec() const { return record_; }
    // The relative field; cNO_FIELD when none.
    unsigned GetRelField() const { return field_; }
    // The record's number in its database; 0 without a record.
    unsigned long GetRecNum();
    // Index of the record's database among the set's databases.
    unsigned GetDatabaseIndex();
    // The database of the index (cFIRST_DATABASE: the first); null when
    // there is none.
    core_Database* GetDatabase(unsigned index = cFIRST_DATABASE);
    // The field record of the current field; null without one.
    const FieldInfo_t* GetFieldInfo();
    // Fields of the current record under the field list; those before the
    // first full-text field.
    unsigned CountFields();
    unsigned CountReferenceFields();

    // ---- text ----
    // The current field's elements (positioning the field reads them); the
    // set keeps it. An empty supplier without a field.
    ceTextSupplier* GetTextSupplier();
    // Comma list of short names and field sets ("TI,AB", "*C", "*M,*D");
    // null or empty: every field of the first database (also what a set
    // over an array without a list shows).
    void SetFieldList(const char* list);
    const prString& GetFieldList() const { return field_list_; }
    void SetMarkupLevel(unsigned level);
    unsigned GetMarkupLevel() const { return markup_; }

    // ---- marks ----
    virtual MarkStatus IsMarked(unsigned dbIndex, unsigned long recordNumber, const char* name,
                                unsigned level);
    ceMarkedRecordSet* GetMarkedSet() const { return marked_; }
    // Non-zero for the session's marked records themselves.
    virtual int IsMarkedSet() const { return 0; }

    core_RecordArray* GetRecordArray() const { return array_; }

  private:
    void LeaveField();
    // The short names of the first database's fields (not field sets).
    prString EveryField();
    // Reads the current field's text into a new supplier.
    void TakeText();

    core_RecordArray* array_ = nullptr;
    int owns_ = 0;
    ceMarkedRecordSet* marked_ = nullptr;
    core_Record* current_ = nullptr;  // the array's current record
    unsigned long record_ = cNONE;
    unsigned field_ = cNO_FIELD;
    prString field_list_;
    unsigned markup_ = cCE_DEFAULT_MARKUP;
    std::unique_ptr<ceKRTSupplier> supplier_;
    std::vector<core_Database*> databases_;  // in the order records showed them
};
