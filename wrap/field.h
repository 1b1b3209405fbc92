// A database's fields as objects.
//
// core_Field is a copy of one of the core's field records (FieldInfo_t)
// with getters and setters for its properties, bound either to a position
// in a field-table lookup or, lazily, to a field name (the first getter
// that needs the record looks it up). core_FieldTable runs lookups (a list
// of names, or every field) over a database's field table and steps through
// the matches with one shared field, which every Skipto overwrites: copy a
// field to keep it. Setters change the copy only; Update and AddField write
// a field back.
//
// Both go through the database's field-table context (context 3), which
// remembers the last lookup and where the core table stands, so that many
// field objects over one database share one core lookup. Code that moves
// the core field table directly calls core_FieldTable::ClearContext first.
//
// Virtual field names: "#n" a field number, "#a:#b" a range of numbers.
//
// Nothing here reports errors: a name the table lacks gives a zero-filled
// record (no attributes, empty texts, field type 0).
#pragma once

#include "core/dbfiles/fieldtable.h"
#include "wrap/database.h"
#include "wrap/handles.h"
#include "wrap/pipe.h"

class core_FieldTableContext;

class core_Field : public core_Pipe {
  public:
    static constexpr unsigned kNoPosition = 0xFFFFFFFFu;

    // Over the database's field table; with info, bound to a copy of it.
    explicit core_Field(core_Database* database, const FieldInfo_t* info = nullptr);
    // Copies the record (an owned members block is duplicated), the
    // database and the name; the copy starts outside any lookup.
    core_Field(const core_Field& source);
    // As the copy, but this field keeps its own lookup and position.
    core_Field& operator=(const core_Field& source);
    ~core_Field() override;
    void Copy(const core_Field& source);

    // Binds the field to a name; the record is looked up when first needed.
    core_Field& SetField(const prString& name);
    // Binds the field to position (kNoPosition: outside a lookup, which then
    // is the record's own name) with a copy of the record, or a zero-filled
    // record without one.
    core_Field& SetField(const FieldInfo_t* info, unsigned position);

    unsigned GetPosition() const { return position_; }
    core_Field& SetLookupFields(const prString& names);
    const prString& GetLookupFields() const { return lookup_list_; }
    core_Field& SetExpandFlag(int expand);
    int GetExpandFlag() const { return expand_; }
    core_Database* GetDatabase() const { return database_; }
    // The name the field is bound to (no lookup).
    const prString& GetShortName() const { return name_; }

    // ---- the record (each completes a pending lookup first) ----
    const char* GetLongName();
    const char* GetDisplayName();
    const char* GetThesaurusId();
    unsigned GetDataType();
    unsigned GetIndexType();
    unsigned GetFieldType();
    unsigned GetDisplayLevel();
    void GetFieldRange(unsigned& low, unsigned& high);
    unsigned GetNumberOfSentencesPosted();
    unsigned GetSentencesToSkip();
    int IsWideTable();
    unsigned long GetWhateverApplicationWants();
    const FieldInfo_t* GetCoreObject();
    // The custom members block, not owned.
    prHandle GetCustomMemberHandle();
    int IsFieldSet();
    // An owned copy of the members text; an empty block for a plain field.
    charHandle GetMembers();

    int IsShowable() { return Bit(0); }
    int IsPrintable() { return Bit(1); }
    int IsDownloadable() { return Bit(2); }
    int IsRecordSortable() { return Bit(3); }
    int IsDisplayableIndex() { return Bit(4); }
    int IsSearchable() { return Bit(5); }
    int IsFocusItem() { return Bit(6); }
    int IsRangeSearchable() { return Bit(7); }
    int IsFullText() { return Bit(9); }
    int IsUniversal() { return Bit(10); }
    int IsSentencePosted() { return Bit(11); }
    int IsHideFromUser() { return Bit(12); }
    int IsStopwordSuppressed() { return Bit(13); }
    int IsDoublePosted() { return Bit(14); }
    int NoText() { return Bit(15); }
    int HierarchicalDisplay() { return Bit(18); }
    int IsNumericPosted() { return Bit(19); }
    int IsAlphaPosted() { return Bit(20); }
    int IsDotIndexed() { return Bit(22); }
    int RemoveArticles() { return Bit(24); }

    // ---- setters: the local record only; only bit 0 of a flag counts ----
    core_Field& SetIsShowable(int on) { return SetBit(0, on); }
    core_Field& SetIsPrintable(int on) { return SetBit(1, on); }
    core_Field& SetIsDownloadable(int on) { return SetBit(2, on); }
    core_Field& SetIsRecordSortable(int on) { return SetBit(3, on); }
    core_Field& SetIsDisplayableIndex(int on) { return SetBit(4, on); }
    core_Field& SetIsSearchable(int on) { return SetBit(5, on); }
    core_Field& SetIsFocusItem(int on) { return SetBit(6, on); }
    core_Field& SetIsFullText(int on) { return SetBit(9, on); }
    core_Field& SetIsUniversal(int on) { return SetBit(10, on); }
    core_Field& SetIsHideFromUser(int on) { return SetBit(12, on); }
    core_Field& SetHierarchicalDisplay(int on) { return SetBit(18, on); }
    core_Field& SetRemoveArticles(int on) { return SetBit(24, on); }
    // Texts are cut to their record fields (15, 80 and 12 characters).
    core_Field& SetShortName(const prString& name);
    core_Field& SetLongName(const char* text);
    core_Field& SetDisplayName(const char* text);
    // The members text in a new block of this field's own (a field set).
    core_Field& SetMembers(const char* text);
    core_Field& SetCustomMemberHandle(const prHandle& handle);
    core_Field& SetWhateverIWant(unsigned long value);

    // The field's description text, read through the field table's pipe
    // once the context stands on this field.
    unsigned Get(void* buffer, unsigned length, unsigned long offset = kUnset) override;

    // "#a:#b" gives a and b; "#a" gives a twice; "#a:b" gives a and 0 (the
    // character after ":" is skipped); any other name 0 and 0.
    static void InterpretVirtualField(const prString& name, unsigned& first, unsigned& last);
    // "#first", and ":#last" when last differs.
    static prString CreateVirtualField(unsigned first, unsigned last);

  private:
    friend class core_FieldTable;
    friend class core_FieldTableContext;

    int Bit(unsigned bit);
    core_Field& SetBit(unsigned bit, int on);
    // Completes a pending lookup by name.
    void LookupField();
    void Complete() {
        if (pending_)
            LookupField();
    }
    void FreeMembers();
    void CopyRecord(const core_Field& source);

    FieldInfo_t record_{};
    core_Database* database_ = nullptr;
    FieldTableObject_t* table_ = nullptr;
    core_FieldTableContext* context_ = nullptr;
    prString name_;
    prString lookup_list_;
    int expand_ = 0;
    unsigned position_ = kNoPosition;
    int pending_ = 0;
    int owns_members_ = 0;
};

class core_FieldTable {
  public:
    PR_ALLOCATED

    explicit core_FieldTable(core_Database* database);
    core_FieldTable(const core_FieldTable& source);
    core_FieldTable& operator=(const core_FieldTable& source);
    virtual ~core_FieldTable() = default;
    void Copy(const core_FieldTable& source);

    // Looks up the names (the empty list with expand 1: every field); the
    // core lookup runs only when the list or the flag changed. Answers the
    // number of matches.
    unsigned Lookup(const prString& names, int expand);
    unsigned GetCount() const;
    // The shared field bound to match index (zero-filled past the count).
    core_Field& Skipto(unsigned index);
    // The shared field bound to the first match of that name (any case);
    // zero-filled at position GetCount() when none matches.
    core_Field& Skipto(const char* name);
    // The shared field made a copy of field, the context standing on it.
    core_Field& Skipto(const core_Field& field);
    // Writes the field's record back at its position.
    void Update(core_Field& field);
    // Adds the field (or replaces the field of its name).
    void AddField(core_Field& field);
    // Removes the fields of the comma list.
    void Delete(const char* names);
    // The virtual field of the database's full-text fields ("#a:#b" of the
    // first one's range); empty when the database has none.
    prString GetFullTextVirtualField();

    // Forgets the database's remembered lookup (before the core field table
    // is moved directly).
    static void ClearContext(core_Database* database);

  private:
    core_Field field_;
    FieldTableObject_t* table_ = nullptr;
    core_FieldTableContext* context_ = nullptr;
};

// Context 3: keeps the field table active and remembers the last lookup
// and where the table stands.
class core_FieldTableContext : public core_Context {
  public:
    static constexpr unsigned kIndex = core_Database::FieldTableContext;
    explicit core_FieldTableContext(core_Database* database);
    ~core_FieldTableContext() override;

    // Runs the core lookup when the field's list or flag differs from the
    // last one (or after ClearContext), then puts the core table on the
    // field: by its position when known, else by its name.
    void Synchronize(const core_Field& field);
    unsigned GetCount() const { return count_; }
    // The next Synchronize runs the core lookup again.
    void ClearContext() override { count_ = 0; }
    FieldTableObject_t* GetFieldTable() const { return table_; }

  protected:
    int pActivate() override;
    int pDeActivate() override;

  private:
    friend class core_FieldTable;
    friend class core_Field;
    // Puts the core table on match index and remembers it; answers the
    // record there, or null past the matches.
    const FieldInfo_t* Entry(unsigned index);

    FieldTableObject_t* table_ = nullptr;
    prString lookup_list_;
    unsigned position_ = core_Field::kNoPosition;
    prString current_name_;
    int expand_ = 0;
    unsigned count_ = 0;
};
