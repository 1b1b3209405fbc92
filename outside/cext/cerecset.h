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
#include "prim/pralloc.h"
#include "prim/prrange.h"
#include "prim/prstring.h"
#include "wrap/callback.h"
#include "wrap/database.h"
#include "wrap/field.h"
#include "wrap/marked.h"
#include "wrap/recordarray.h"
#include "wrap/toc.h"

class ceMarkedRecordSet;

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

    // ---- hits ----
    // The current record's first (last) field holding hits under the field
    // list; the set stands on it, its text read. 0 when the record has none
    // (the set is then on no field).
    int FirstHit();
    int LastHit();
    // The first field holding hits after the field index (the last one
    // before it); 0 when there is none.
    int NextHit(unsigned field);
    int PrevHit(unsigned field);

    // ---- marks, kept in the session's marked set ----
    // How far the record (name null or empty), the field or, with level
    // non-zero, the heading part of the field (its section of the table of
    // contents; the field itself without one) is marked. Unmarked without
    // a marked set.
    virtual MarkStatus IsMarked(unsigned dbIndex, unsigned long recordNumber, const char* name,
                                unsigned level);
    // Marks the relative record whole (field cNO_FIELD), or its field of the
    // index (level non-zero: the field's heading part). The set is left on
    // the record, on no field.
    void Mark(unsigned long record, unsigned field, unsigned level);
    // Takes the mark of the record (name null or empty), the field or its
    // heading part away.
    void UnMark(unsigned dbIndex, unsigned long recordNumber, const char* name, unsigned level);
    void UnMarkAll();
    ceMarkedRecordSet* GetMarkedSet() const { return marked_; }
    // Non-zero for the session's marked records themselves.
    virtual int IsMarkedSet() const { return 0; }

    // ---- tables of contents ----
    // The entry of the current record's current field (its first field on
    // none): kept by the set until the next call; type 0 in a database
    // without a table of contents. Null without a record.
    core_TOCEntry* GetTOCEntry();
    // The entry of a record's field by its short name; kept by the set.
    // Null when the database index names no database.
    core_TOCEntry* GetTOCEntry(unsigned dbIndex, unsigned long recordNumber, const char* name);

    // ---- new sets (the caller deletes them) ----
    // The records the library holds, visited now with progress to the
    // callback (may be null); over the session's marked set like this one.
    // Null when the array cannot be copied.
    ceRecordSet* GetHeldTitles(core_Callback* callback);
    // A new set of the records sorted by the sort text: the fields' comma
    // list then ",a" (ascending) or ",d" (descending), as the sort dialog
    // writes it ("TI,d", "AU,PY,a"), or the sorter's own form ("AU a,PY d").
    // Null or empty: the records in their own order (a sorted set's source
    // order). Progress goes to the callback (may be null); a stopped sort
    // keeps the records read so far. Over the same marked set; null when the
    // array cannot be copied.
    ceRecordSet* GetSortedSet(const char* sortText, core_Callback* callback);
    // The sort text the set's records were sorted by; empty for none.
    const prString& GetSortFields() const { return sort_fields_; }
    // Restricts the set to the range's positions (owned; null: all of them);
    // the set stands on no record.
    void SetRange(prMultipleRange* range);

    core_RecordArray* GetRecordArray() const { return array_; }

  protected:
    // The session's marked set of a set made before it (the marked set is
    // its own).
    void SetMarkedSet(ceMarkedRecordSet* marked) { marked_ = marked; }
    // The marks of the session; null without a marked set.
    core_MarkedText* Marks() const;

  private:
    void LeaveField();
    // The short names of the first database's fields (not field sets).
    prString EveryField();
    // Reads the current field's text into a new supplier.
    void TakeText();
    // The set on the current record's field the hit move found; 0 when it
    // found none.
    int TookHitField(core_RecordField& field);
    // A record of the database index aimed at the record number (kept by
    // the set until the next call); null without such a database.
    core_Record* RecordOf(unsigned dbIndex, unsigned long recordNumber);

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
    prString sort_fields_;
    // The records a sorted set's sorter reads, shared with the set's copies
    // (the sorter does not own them); null for other sets.
    std::shared_ptr<core_RecordArray> sort_source_;
    std::unique_ptr<core_Record> probe_;    // RecordOf's record
    std::unique_ptr<core_TOCEntry> entry_;  // GetTOCEntry's entry
};

// The records marked in a session's databases, as a record set of their
// own: the set shows the marked records and is its own marked set. Every
// set made over it (ceRecordSet's marked set argument) marks here. The
// marked set lives as long as the session; sets that show it never own it.
class ceMarkedRecordSet : public ceRecordSet {
  public:
    explicit ceMarkedRecordSet(core_Database* database);
    ceMarkedRecordSet(const ceMarkedRecordSet&) = delete;
    ceMarkedRecordSet& operator=(const ceMarkedRecordSet&) = delete;
    ~ceMarkedRecordSet() override = default;

    // Takes the marks as they are now: the set stands on no record (marks
    // made through other sets change which records it shows).
    virtual void Refresh();
    // Records holding a mark.
    virtual unsigned long NumberMarked();
    int IsMarkedSet() const override { return 1; }
    core_MarkedText* GetMarkedText() const { return marks_; }

  private:
    core_MarkedText* marks_;  // the set's own array
};
