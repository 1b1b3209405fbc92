// Paragraph and record identity: which record, field and sub-position a
// paragraph of a records display shows (rdParagraphInfo), and the record
// under the caret as the status line and the screens describe it
// (rdRecordInfo).
#pragma once

#include "VXLIB/RECDIS/RDSERVIC.h"
#include "outside/text/tdbuffer.h"
#include "prim/pralloc.h"
#include "prim/prstring.h"

// All bits set: no record, or the last field or sub-position (asked for
// while walking backwards).
constexpr unsigned long HIGHVAL = 0xFFFFFFFFul;
constexpr unsigned cRD_LAST = 0xFFFFFFFFu;

// Paragraph flags (rdParagraphInfo::fieldflags).
constexpr int cRD_FIELD_TEXT = 1;          // an ordinary field's text
constexpr int cRD_FIELD_STRUCTURED = 2;    // a field with the structured flag
constexpr int cRD_FIELD_RECORDTITLE = 4;   // the record title
constexpr int cRD_FIELD_NOFIELDS = 8;      // the line of a record without fields
constexpr int cRD_FIELD_INVISIBLE = 0x10;  // a field the usage hides
constexpr int cRD_FIELD_LH = 0x20;         // with 1: a field whose name begins "*LH"
constexpr int cRD_FIELD_TABLE = 0x80;      // with 2: a table field
constexpr int cRD_FIELD_HEADING = 0x100;   // with 2: a heading field

class rdParagraphInfo : public tdParagraphInfo {
  public:
    PR_ALLOCATED

    static constexpr unsigned cNAME_SIZE = 13;

    // A paragraph naming no record; every other member 0.
    rdParagraphInfo() = default;
    rdParagraphInfo(const rdParagraphInfo&) = default;
    rdParagraphInfo& operator=(const rdParagraphInfo&) = default;
    ~rdParagraphInfo() override = default;
    // A new copy (the text buffer keeps one per paragraph); null when the
    // allocator refuses.
    tdParagraphInfo* Clone() const override { return new rdParagraphInfo(*this); }

    // The field's short name, cut to 12 characters; null empties it.
    void SetName(const char* shortName);

    unsigned long record = HIGHVAL;  // relative record in the record set
    // Field index in the record (with record numbers 0 is the title);
    // cRD_LAST: the last one.
    unsigned field = 0;
    // Number of the text element that begins the paragraph; cRD_LAST: the last.
    unsigned subposition = 0;
    unsigned long recordNumber = 0;  // the record's number in its database
    char name[cNAME_SIZE] = "";      // empty for the title and the no-fields line
    int fieldflags = 0;
    unsigned hitCount = 0;  // hits in the paragraph's text
    // The record's field indexes: its field count, plus 1 with record numbers.
    unsigned count = 0;
    unsigned databaseIndex = 0;  // of the record's database in the record set
};

// The record under the caret: its numbers, database, table-of-contents
// entry and how far it is marked.
class rdRecordInfo {
  public:
    PR_ALLOCATED

    using MarkStatus = rdRecordSet::MarkStatus;

    // Record, record number and count 0, flags 1, no database, table of
    // contents or entry, nothing marked, an empty span.
    rdRecordInfo();
    // The place (database index, record, record number, field, short name,
    // flags) in a record set with the display's table of contents (null:
    // none; not owned). The entry: an empty entry of the database for an
    // empty name; with positioned non-zero the set's entry after positioning
    // it at the record and field (the set is left without a record);
    // otherwise the set's entry of the record's named field. The marks come
    // from the set.
    rdRecordInfo(rdRecordSet* recordSet, rdTableOfContents* toc, unsigned dbIndex,
                 unsigned long record, unsigned long recordNumber, unsigned field, const char* name,
                 unsigned flags, int positioned);
    // Copies own their entry.
    rdRecordInfo(const rdRecordInfo& source);
    rdRecordInfo& operator=(const rdRecordInfo& source);
    ~rdRecordInfo();

    // Whether the status line would show the same place: the same record of
    // the same set, inside the same status section of the table of contents.
    // Fills the span on first use.
    int Same(const rdRecordInfo& other);

    unsigned long record = 0;
    unsigned long recordNumber = 0;
    unsigned long count = 0;  // records in the record set
    unsigned flags = 1;       // the paragraph flags of the place
    rdDatabase* database = nullptr;
    rdTableOfContents* toc = nullptr;  // not owned
    rdTOCEntry* entry = nullptr;       // owned
    MarkStatus recordMark = rdRecordSet::Unmarked;
    MarkStatus headingMark = rdRecordSet::Unmarked;
    MarkStatus fieldMark = rdRecordSet::Unmarked;
    // The field span of the entry's enclosing status level.
    prString span;

  private:
    // Levels of the database's table of contents (its item "D51").
    class LevelTable;
    void TakeSpan(const LevelTable& levels);
    int span_taken_ = 0;
};
