// Tables of contents as objects.
//
// A database's table of contents is a tree: headings (type 1: journal,
// volume, issue, article) group records; below a record, parts of the
// record (type 2: sections of its full text) point at a range of the
// record's fields. The core offers one cursor over it per database
// (TOCObject_t, core/dbfiles/toc.h), which the database's context 4
// (core_TOCContext, contexts.h) shares between every navigator and entry:
// each of them keeps the node it stands on and has the context bring the
// cursor there before it moves it.
//
// core_TOCEntry is one node as a record array of one record: the node's
// record, shown from the node's field span on. core_TableOfContents walks
// the tree (top, child, parent, n-th sibling, to a record, to an entry) and
// refills its one current entry on every move; callers that keep an entry
// copy it.
//
// Level names come from the database item "D51": 172-byte records (rank,
// node type, context flag, singular and plural name), those of type 1
// first, each type in rank order.
#pragma once

#include "core/dbfiles/toc.h"
#include "prim/prstring.h"
#include "wrap/contexts.h"
#include "wrap/recordarray.h"

class core_TOCEntry : public core_RecordArray {
  public:
    // An empty node over the database; its glue names no record.
    explicit core_TOCEntry(core_Database* database);
    core_TOCEntry(const core_TOCEntry& source);
    core_TOCEntry& operator=(const core_TOCEntry& source);
    ~core_TOCEntry() override;
    void Copy(const core_TOCEntry& source);
    core_RecordArray* NewCopy() const override;

    // The node's record (whatever i), showing the field span.
    core_Record& operator[](unsigned long i) override;
    unsigned long CountRecords() override { return 1; }

    // Takes the node with its record number and field text ("*R", "#n",
    // a field name, or empty for a heading).
    void SetTOCData(const TOCData_t& node, unsigned long recordNumber, const prString& field);
    // The node of the record's field (located in the tree); the array is
    // bound to the glue, or to an absolute glue of the record when null.
    void SetRecord(const prString& databaseId, unsigned long recordNumber, const prString& field,
                   core_RecordGlue* glue);

    // 1 or 2 from the node; 0 without a table of contents or a node.
    int GetType() const;
    bool IsReference() const { return field_ == "*R"; }
    bool HasText() const { return GetType() == TOC_TYPE_LOWER && !field_.IsEmpty(); }
    // 1 when nodes of this level stand for a context of their own.
    int IsContext();
    const prString& GetSingularName();
    const prString& GetPluralName();
    bool DatabaseHasTOC() const;
    // The fields the node covers: a virtual field range for a part of a
    // record, "*R" for a whole record, empty for a heading.
    const prString& GetFieldSpan() const { return span_; }
    const TOCData_t& GetTOCData() const { return node_; }
    unsigned long GetRecordNumber() const { return record_number_; }
    const prString& GetField() const { return field_; }
    int GetRank() const { return node_.level; }
    const prString& GetText() const { return text_; }
    // False only for a heading of rank 1.
    bool HasAParent() const { return !(node_.type == TOC_TYPE_UPPER && node_.level == 1); }
    bool HasAChild() const { return node_.hasChildren != 0; }
    int GetPosition() const { return node_.index; }
    const char* GetDbid() const { return node_.databaseId; }
    // The hits of the node's record in the node's field: a duplicate of
    // the hit list (the caller's; 0 for none) and its count.
    void GetHits(void*& hitList, unsigned& hitCount);

    // The level record (rank, type) of a "D51" item, or null.
    struct LevelRecord {
        u32 rank;
        u32 type;
        u32 contextFlag;
        char singular[80];
        char plural[80];
    };
    static_assert(sizeof(LevelRecord) == 172, "level records are 172 bytes");

  private:
    void BuildFieldSpan(const prString& field);
    void LoadTocInfo();
    void BindGlue(core_RecordGlue* glue);
    TOCObject_t* Toc() const;

    core_Database* database_ = nullptr;
    TOCData_t node_{};
    prString text_;
    unsigned long record_number_ = 0;
    prString field_;
    prString span_;
    int context_flag_ = -1;
    prString singular_;
    prString plural_;
    core_TOCContext* toc_context_ = nullptr;
};

class core_TableOfContents {
  public:
    PR_ALLOCATED

    explicit core_TableOfContents(core_Database* database);
    core_TableOfContents(const core_TableOfContents& source);
    core_TableOfContents& operator=(const core_TableOfContents& source);
    virtual ~core_TableOfContents() = default;
    void Copy(const core_TableOfContents& source);

    // Each move answers the current entry (all-zero node when the move
    // failed); Top leaves it as it is without a table of contents.
    core_TOCEntry& Top();
    core_TOCEntry& Child();
    core_TOCEntry& Parent();
    // Sibling n of the current node.
    core_TOCEntry& Skipto(unsigned n);
    // The node of the record's current field (its first field when it
    // stands on none).
    core_TOCEntry& Skipto(core_Record& record);
    core_TOCEntry& Skipto(const core_TOCEntry& entry);
    core_TOCEntry& GetCurrent() { return current_; }
    // The siblings of the current node; 0 without a table of contents.
    unsigned Count();

    // The path from the outermost level to the current node: zero-ended
    // parts (a node's text, else prefix and its level's singular name),
    // then an empty part. Cached per node.
    const prString& GetIntraHierarchy(const prString& prefix);

    static void ClearContext(core_Database* database);

  private:
    enum Move { kDown, kUp, kSelect };
    core_TOCEntry& Moved(int ok);
    core_TOCEntry& MoveBy(Move move, unsigned n);
    void Synchronize();
    bool HasToc() const;

    TOCObject_t* toc_ = nullptr;
    core_Database* database_ = nullptr;
    core_TOCContext* context_ = nullptr;
    TOCData_t node_{};
    core_TOCEntry current_;
    prString path_;
    TOCData_t path_node_{};
    unsigned long path_record_ = 0xFFFFFFFFul;
};
