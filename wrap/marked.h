// Marked records: what the user marked while browsing, across the open
// databases, to show, print or download later.
//
// core_MarkedText is the session's set of marks: a record array whose
// records are the marked records, one core_MarkedEntry each. An entry is a
// record glue bound to one record (database id and absolute record number)
// that holds what is marked in it: the whole record, named fields or field
// groups, or ranges of field occurrences (virtual fields "#a:#b", such as
// the sections of a table of contents). Entries are kept in order of
// database id (bytes, a prefix first) and record number.
//
// Marks survive the closing of their database: the set parks them
// (DatabaseClosed) and brings them back when a database of the same code
// opens (DatabaseOpenned).
#pragma once

#include <vector>

#include "prim/prstring.h"
#include "wrap/recordarray.h"
#include "wrap/toc.h"

// How much of what was asked is marked.
enum core_MarkedType : int { MarkedNot = 0, MarkedPartly = 1, MarkedWhole = 2 };

class core_MarkedEntry : public core_RecordGlue {
  public:
    // One mark of a record.
    class FieldInfo {
      public:
        // How a query relates to a mark.
        enum Relationship {
            Contains = 0,  // the query contains the mark
            Same = 1,
            Inside = 2,  // the query lies inside the mark
            Overlaps = 3,
            Different = 4  // different named fields
        };

        FieldInfo() = default;
        // The mark of a field ("" the whole record, a name or a virtual
        // field); with lookUp, a named field's group members.
        FieldInfo(core_Database* database, const prString& field, int lookUp);

        // 0 when the query relates to the mark (out says how), else the
        // query's side of the mark in the order of marks.
        int Compare(const prString& query, Relationship* out) const;
        // 0 unrelated, 1 the query covers part of the mark, 2 all of it.
        int IsMarked(const prString& query) const;
        const prString& GetHitField() const { return hit_field_; }
        const prString& GetMembers() const { return members_; }
        unsigned GetLow() const { return low_; }
        unsigned GetHigh() const { return high_; }

      private:
        prString hit_field_;
        prString members_;
        unsigned low_ = 0;
        unsigned high_ = 0;
    };

    core_MarkedEntry(core_Database* database, const prString& databaseId,
                     unsigned long recordNumber, const prString& field, int lookUp,
                     unsigned hitCount, void* hitList);
    core_MarkedEntry(const core_MarkedEntry& source);
    core_MarkedEntry& operator=(const core_MarkedEntry& source);
    ~core_MarkedEntry() override = default;

    // The entry itself: it never moves to another record.
    core_RecordGlue* SetPosition(unsigned long n) override;
    core_RecordGlue* NewCopy() const override;

    // Marks the field; a hit list (non-null, owned from then on) replaces
    // the entry's.
    void Mark(const prString& field, int lookUp, unsigned hitCount, void* hitList);
    void UnMark(const prString& field);
    core_MarkedType IsMarked(const prString& field);
    // Deletes the other entry when no one else holds it.
    void Merge(core_MarkedEntry* other);
    // "," and each mark's field; "*A" in place of the list for a
    // whole-record mark.
    void AppendMarkedFields(prString& fields) const;

    const prString& GetDatabaseCode() const { return database_id_; }
    unsigned long GetRecordNumber() const { return record_.recordNumber; }
    const std::vector<FieldInfo>& GetMarks() const { return marks_; }
    // Binds the entry to an opened database, or to none (parked).
    void Bind(core_Database* database) { SetDatabase(database); }

  private:
    // The index of a mark related to the field (found), or where it would
    // go.
    bool Find(const prString& field, unsigned& index) const;
    // Replaces mark `index` (text) by its parts from the record's table of
    // contents: 1 when it could.
    int Split(const prString& text, unsigned index);
    void Insert(unsigned index, const FieldInfo& mark) {
        marks_.insert(marks_.begin() + index, mark);
    }
    void Sort();

    std::vector<FieldInfo> marks_;
    prString database_id_;
    FieldInfo status_query_;
    core_MarkedType status_answer_ = MarkedNot;
    bool status_valid_ = false;
};

class core_MarkedText : public core_RecordArray {
  public:
    explicit core_MarkedText(core_Database* database);
    core_MarkedText(const core_MarkedText& source);
    core_MarkedText& operator=(const core_MarkedText& source);
    ~core_MarkedText() override;
    core_RecordArray* NewCopy() const override;

    // The record of open entry i.
    core_Record& operator[](unsigned long i) override;
    unsigned long CountRecords() override { return open_.size(); }

    // Marks the whole record, a field (name or virtual field), the field
    // the record field stands on, or a table-of-contents node's fields;
    // withHits keeps the record's hits with the entry.
    void Mark(core_Record& record, int withHits);
    void Mark(core_Record& record, const prString& field, int withHits);
    void Mark(core_RecordField& field, int withHits);
    void Mark(core_TOCEntry& entry, int withHits);
    void UnMark(core_Record& record);
    void UnMark(core_Record& record, const prString& field);
    void UnMark(core_RecordField& field);
    void UnMark(core_TOCEntry& entry);
    void UnMarkAll();
    core_MarkedType IsMarked(core_Record& record);
    core_MarkedType IsMarked(core_Record& record, const prString& field);
    core_MarkedType IsMarked(core_RecordField& field);
    core_MarkedType IsMarked(core_TOCEntry& entry);
    // Appends the record's marked fields to the list (see the entry's).
    void AppendMarkedFields(const prString& databaseId, unsigned long recordNumber,
                            prString& fields);

    void DatabaseOpenned(core_Database* database);
    void DatabaseClosed(core_Database* database);

    unsigned long CountParked() const { return parked_.size(); }
    core_MarkedEntry* GetEntry(unsigned i) const { return i < open_.size() ? open_[i] : nullptr; }

    // The order of entries: database id (bytes, a prefix first), then
    // record number.
    static int MarkedTextCompare(const prString& idA, unsigned long numberA, const prString& idB,
                                 unsigned long numberB);

  private:
    struct LocateKey {
        prString databaseId;
        unsigned long recordNumber = 0xFFFFFFFFul;
        long found = -1;
        unsigned insert = 0;
        core_MarkedEntry* entry = nullptr;
    };

    core_MarkedEntry* Locate(const prString& databaseId, unsigned long recordNumber);
    core_MarkedEntry* Locate(core_Record& record) {
        return Locate(record.GetDbid(), record.GetRecordNumber());
    }
    // The located entry marks the field, or a new entry is made for it.
    void MarkLocated(const prString& databaseId, unsigned long recordNumber, const prString& field,
                     int lookUp, int lookUpNew, core_Database* database, void* hitList,
                     unsigned hitCount);
    // Removes the located entry when nothing of its record stays marked.
    void RemoveIfEmpty();
    void RemoveLocated();
    void CopyEntries(const core_MarkedText& source);
    void Invalidate() { key_.recordNumber = 0xFFFFFFFFul; }

    std::vector<core_MarkedEntry*> open_;
    std::vector<core_MarkedEntry*> parked_;
    LocateKey key_;
};
