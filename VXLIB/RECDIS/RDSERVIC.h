// What the records display reads of record sets, databases and tables of
// contents.
//
// The display shows a record set of the record-text library built over the
// object layer's record arrays, and names places by the table of contents
// of the record's database. It reaches those objects only through the
// abstract classes below, each holding exactly the operations the display
// uses; an adapter over the record-text library's set and the object
// layer's database and table-of-contents classes fills them, and tests fill
// them with small fakes.
#pragma once

#include <memory>
#include <vector>

#include "prim/pralloc.h"
#include "wrap/config.h"

// An entry of a database's table of contents.
class rdTOCEntry {
  public:
    PR_ALLOCATED

    virtual ~rdTOCEntry() = default;
    // A new copy of the same class (the caller deletes it); null when the
    // allocator refuses.
    virtual rdTOCEntry* NewCopy() const = 0;
    // The field span: a virtual field name ("#3" or "#3:#7") or the name of
    // another field; never null.
    virtual const char* GetFieldSpan() const = 0;
    // The entry's level; 1 is the top level.
    virtual unsigned GetRank() const = 0;
    // 1 or 2 for an entry of the table of contents, 0 otherwise.
    virtual int GetType() const = 0;
};

// The table-of-contents navigator of a database.
class rdTableOfContents {
  public:
    PR_ALLOCATED

    virtual ~rdTableOfContents() = default;
    // Makes the entry the current one; 0 when the table does not hold it.
    virtual int Skipto(const rdTOCEntry& entry) = 0;
    // Moves to the parent of the current entry and answers it (the table
    // keeps it; valid until the next move); null at the top.
    virtual const rdTOCEntry* Parent() = 0;
    // The path of the current entry inside its record: texts each ended by
    // a zero byte, the run ended by an empty text; valid until the next
    // call. The argument is the caller's (the status line's string 4).
    // Null when there is no current entry.
    virtual const char* GetIntraHierarchy(const char* argument) = 0;
};

// An open database.
class rdDatabase {
  public:
    virtual ~rdDatabase() = default;
    // The database's information items ("L08" short label, "C00.ALL"
    // character set, "D51" table-of-contents levels, ...).
    virtual core_Config& GetDatabaseInfo() = 0;
    // A new empty table-of-contents entry of the database (type 0); the
    // caller deletes it; null when the allocator refuses.
    virtual rdTOCEntry* NewTOCEntry() = 0;
};

// A record set: records of one or more databases, positioned by relative
// record and field.
class rdRecordSet {
  public:
    // How far a record, heading or field is marked.
    enum MarkStatus { Unmarked = 0, PartlyMarked = 1, Marked = 2 };
    static constexpr unsigned long cNO_RECORD = 0xFFFFFFFFul;
    static constexpr unsigned cFIRST_DATABASE = 0xFFFFFFFFu;

    virtual ~rdRecordSet() = default;
    // Relative records in the set.
    virtual unsigned long GetCount() = 0;
    // The member database of the index (cFIRST_DATABASE: the first); null
    // when there is none.
    virtual rdDatabase* GetDatabase(unsigned index) = 0;
    // Positions the set at a relative record; cNO_RECORD leaves it without one.
    virtual void PositionAtRecord(unsigned long record) = 0;
    // Positions the current record at its field of the index; 0 when the
    // record has no such field.
    virtual int PositionAtField(unsigned index) = 0;
    // The table-of-contents entry of the current place (the set keeps it);
    // null when there is none.
    virtual const rdTOCEntry* GetTOCEntry() = 0;
    // The entry of a record's field, by its short name (the set keeps it);
    // null when there is none.
    virtual const rdTOCEntry* GetTOCEntry(unsigned dbIndex, unsigned long recordNumber,
                                          const char* name) = 0;
    // How far a record (name null) or a field is marked; level 1 asks for
    // the heading part of the field, 0 for the field itself.
    virtual MarkStatus IsMarked(unsigned dbIndex, unsigned long recordNumber, const char* name,
                                unsigned level) = 0;
};

// The character set of text in a database's character-set name (its
// information item "C00.ALL"): "pc-437" 0, "iso-8859-1" 1, "symbol" 2,
// compared on their lengths without regard to ASCII case; a null name is 0.
// Answers 0 for any other name, which leaves set as it was.
int rdCharSetFromName(const char* name, int& set);

// The range of a virtual field name: "#a" gives (a, a), "#a:#b" gives
// (a, b); any other name (0, 0).
void rdVirtualFieldRange(const char* name, unsigned& first, unsigned& last);

// ---- the interfaces filled from the record-text library and the object layer ----

class ceRecordSet;
class core_Database;
class core_TOCEntry;
class core_TableOfContents;

// The entry of a place outside any table of contents (type 0, rank 0, no
// span).
class rdNoTOCEntry : public rdTOCEntry {
  public:
    rdTOCEntry* NewCopy() const override { return new rdNoTOCEntry; }
    const char* GetFieldSpan() const override { return ""; }
    unsigned GetRank() const override { return 0; }
    int GetType() const override { return 0; }
};

// An entry of the object layer's tables of contents (a copy of its own).
class rdCoreTOCEntry : public rdTOCEntry {
  public:
    // Takes the entry over (not null).
    explicit rdCoreTOCEntry(core_TOCEntry* entry) : entry_(entry) {}
    rdCoreTOCEntry(const rdCoreTOCEntry&) = delete;
    rdCoreTOCEntry& operator=(const rdCoreTOCEntry&) = delete;
    ~rdCoreTOCEntry() override;
    rdTOCEntry* NewCopy() const override;
    const char* GetFieldSpan() const override;
    unsigned GetRank() const override;
    int GetType() const override;
    core_TOCEntry& GetEntry() const { return *entry_; }

  private:
    core_TOCEntry* entry_;
};

// The table-of-contents navigator of a database of the object layer.
class rdCoreTableOfContents : public rdTableOfContents {
  public:
    explicit rdCoreTableOfContents(core_Database* database);
    ~rdCoreTableOfContents() override;
    // Entries of other classes (type 0 places) are never held.
    int Skipto(const rdTOCEntry& entry) override;
    const rdTOCEntry* Parent() override;
    const char* GetIntraHierarchy(const char* argument) override;

  private:
    core_TableOfContents* toc_;
    rdCoreTOCEntry* parent_ = nullptr;  // Parent's answer
    int positioned_ = 0;
};

// An open database of the object layer.
class rdCoreDatabase : public rdDatabase {
  public:
    explicit rdCoreDatabase(core_Database* database) : database_(database) {}
    core_Config& GetDatabaseInfo() override;
    rdTOCEntry* NewTOCEntry() override;
    core_Database* GetDatabase() const { return database_; }

  private:
    core_Database* database_;
};

// A record set of the record-text library (not owned).
class rdSetServices : public rdRecordSet {
  public:
    explicit rdSetServices(ceRecordSet* set) : set_(set) {}
    ~rdSetServices() override;

    unsigned long GetCount() override;
    rdDatabase* GetDatabase(unsigned index) override;
    void PositionAtRecord(unsigned long record) override;
    int PositionAtField(unsigned index) override;
    const rdTOCEntry* GetTOCEntry() override;
    const rdTOCEntry* GetTOCEntry(unsigned dbIndex, unsigned long recordNumber,
                                  const char* name) override;
    MarkStatus IsMarked(unsigned dbIndex, unsigned long recordNumber, const char* name,
                        unsigned level) override;

  private:
    // The entry answered last (a copy of the set's); none_ without one.
    const rdTOCEntry* Keep(core_TOCEntry* entry);

    ceRecordSet* set_;
    rdNoTOCEntry none_;
    std::unique_ptr<rdCoreTOCEntry> entry_;
    std::vector<rdCoreDatabase*> databases_;  // owned
};
