// Open databases as objects.
//
// core_Database is the object layer's view of one open database: it wraps a
// core database record (VirtualDatabase_t) of any kind (local, remote or
// group), keeps it active for its whole life, carries the database's
// information (core_DatabaseInfo, attached to the core record's
// configuration) and owns nine per-database contexts through which every
// browser, search and record class reaches the database's core components:
//
//   index  context                       keeps active
//   0      core_TermContext              the thesaurus and its term detail
//   1      core_SearchEngineContext      the search engine
//   2      core_RecordExtractorContext   the record extractor
//   3      core_FieldTableContext        the field table
//   4      core_TOCContext               the table of contents
//   5      core_DictionaryContext        the dictionary
//   6      core_DatabaseHelpContext      the database help (not for a group)
//   7      core_PermutedContext          the thesaurus and its permuted index
//   8      core_TreeContext              the thesaurus and its tree
//
// Each context keeps its component active from Initialize to the
// database's destruction and remembers where it last put the component;
// every object-layer operation re-synchronises its context first, which
// moves the shared component only when it stands elsewhere.
//
// Life: construct (the core record is activated and the information usable)
// -> Initialize once (the contexts; the database list classes do it right
// after construction) -> use -> delete (contexts, the activation, and the
// core database when the object owns it). Databases are not assigned: a
// second object over the same core record would destroy it twice; copies
// reopen the core database (copy constructor, NewCopy).
#pragma once

#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "prim/pralloc.h"
#include "prim/prstring.h"
#include "wrap/dblistinfo.h"
#include "wrap/handles.h"

class core_Database;

// The information of an open database: the list information's items and
// the properties of an open database.
class core_DatabaseInfo : public core_DBListInfo {
  public:
    // Data-type information ("D61.<type>").
    struct TypeInfo {
        prString family, format, storage, characterSet, language, spare, version;
    };

    core_DatabaseInfo() = default;
    core_DatabaseInfo(const core_DatabaseInfo& source);
    core_DatabaseInfo& operator=(const core_DatabaseInfo& source);

    // ---- items ("number": numeric with default 0; "text": null when absent) ----
    const char* GetFamilyName() const { return (*this)[CFG_D58_FAMILY_FILE]; }
    unsigned long GetNumberOfRecords() const { return GetItem(CFG_D01_RECORD_COUNT, 0ul); }
    int HasThesaurus() const { return Number(CFG_BANG01_THESAURUS); }
    int HasTrees() const { return Number(CFG_BANG03_TREES); }
    int HasTermdetail() const { return Number(CFG_BANG04_TERM_DETAIL); }
    int GetNumberOfSubheadingLevels() const { return Number(CFG_D08_SUBHEADING_GROUPS); }
    int IsPrintable() const { return Number(CFG_BANG05_PRINTABLE); }
    int IsDownloadable() const { return Number(CFG_D11_DOWNLOADABLE); }
    int HasHotlinks() const { return Number(CFG_BANG06_HOTLINKS); }
    int HasTables() const { return Number(CFG_BANG07_TABLES); }
    int HasFulltext() const { return Number(CFG_BANG08_FULL_TEXT); }
    int HasFootnotes() const { return Number(CFG_BANG09_FOOTNOTES); }
    // 1 when "!10" is non-zero or "SGML.TOC.DBID" exists.
    int HasTableofcontents() const;
    int HasColumns() const { return Number(CFG_BANG11_COLUMNS); }
    int HasGraphics() const { return Number(CFG_BANG13_GRAPHICS); }
    int HoldingsExist() const { return Number(CFG_BANG27_HOLDINGS); }
    const char* GetVocabularyMapToFields() const { return (*this)[CFG_L26_MAP_TO_FIELDS]; }
    const char* GetVocabularyMapFromFields() const { return (*this)[CFG_L27_MAP_FROM_FIELDS]; }
    const char* DefaultShowFields() const { return (*this)[CFG_D12_SHOW_FIELDS]; }
    const char* DefaultPrintFields() const { return (*this)[CFG_D13_PRINT_FIELDS]; }
    const char* DefaultDownloadFields() const { return (*this)[CFG_D14_DOWNLOAD_FIELDS]; }
    const char* GetCharacterSets() const { return (*this)[CFG_C00_ALL]; }
    const char* GetThesaurusId() const { return (*this)[CFG_D18_THESAURUS_ID]; }
    unsigned GetDefaultMarkupLevel() const;
    // The stored markup level, or level when none is stored (nothing is
    // written).
    unsigned SetDefaultMarkupLevel(unsigned level) const;
    // The phrase limit; 0xFFFFFFFF (no limit) when none is stored.
    unsigned long GetSearchPhraseLimit() const;
    void SetSearchPhraseLimit(unsigned long limit);

    // Fills info from "D61.<type>"; an empty format of type 0xFFFFFFFF
    // becomes "KRT".
    void GetVXDataTypeInformation(unsigned type, TypeInfo& info) const;
    // "D63.<type>", empty when absent.
    prString GetMimeType(unsigned type) const;

    // The full-text fields: "FT.FIELD" when stored; otherwise, for a
    // database with full text ("!08"), the short names of its full-text
    // fields in table order (each once), joined by ",", stored as
    // "FT.FIELD". Null when there are none.
    const char* GetFulltextFieldname();
    // "wrapper.FULLTEXTRANGE" when stored, else the field table's virtual
    // field of the full text, stored as "wrapper.FULLTEXTRANGE".
    prString GetFullTextVirtualField();

    void SetDatabase(core_Database* database) { database_ = database; }
    core_Database* GetDatabase() const { return database_; }
    const prString& GetDefaultRecordFieldList() const { return default_fields_; }
    void SetDefaultRecordFieldList(const prString& fields) { default_fields_ = fields; }

  private:
    int Number(const char* tag) const { return static_cast<int>(GetItem(tag, 0ul)); }

    prString default_fields_;
    core_Database* database_ = nullptr;
};

// The base of the nine contexts: an activation count over the database
// that owns the context. Derived contexts fetch their component from the
// database's core record on each activation and activate it on the first.
class core_Context {
  public:
    PR_ALLOCATED

    explicit core_Context(core_Database* database) : database_(database) {}
    core_Context(const core_Context&) = delete;
    core_Context& operator=(const core_Context&) = delete;
    virtual ~core_Context() = default;

    // Forgets a remembered position or lookup (the base remembers none).
    virtual void ClearContext() {}
    // Kept for callers; contexts stay active for the database's life.
    void Activate() {}
    void DeActivate() {}

    core_Database* GetDatabase() const { return database_; }
    int GetActivations() const { return activations_; }

  protected:
    // Answers the count as it was, then raises it (0: the first).
    virtual int pActivate() { return activations_++; }
    // Lowers the count and answers it (0: the last).
    virtual int pDeActivate() { return --activations_; }

    core_Database* database_;

  private:
    int activations_ = 0;
};

class core_Database {
  public:
    PR_ALLOCATED

    enum Type { Local = 0, Remote = 1, Group = 2, Other = 3 };
    enum ContextIndex : unsigned {
        TermContext = 0,
        SearchEngineContext = 1,
        RecordExtractorContext = 2,
        FieldTableContext = 3,
        TOCContext = 4,
        DictionaryContext = 5,
        DatabaseHelpContext = 6,
        PermutedContext = 7,
        TreeContext = 8,
        ContextCount = 9
    };

    // Over the core database (the handle must not own it: the object frees
    // it as its owner), activated once.
    explicit core_Database(const VirtualDatabaseHandle& handle);
    // Over no core database.
    core_Database();
    // A fresh core database over the same configuration (the source record's
    // Reopen), owned and activated; no contexts until Initialize.
    core_Database(const core_Database& source);
    core_Database& operator=(const core_Database&) = delete;
    virtual ~core_Database();

    // The object itself, whatever the code.
    virtual core_Database* GetMember(const char* code);
    // The object itself for 0, null otherwise.
    virtual core_Database* GetMember(unsigned index);
    // Builds the contexts (once; a group without members gets none).
    virtual void Initialize();

    // A copy (as the copy constructor makes it) with its contexts; null when
    // memory is short or the core database could not be reopened.
    core_Database* NewCopy() const;

    // Context index (see the table above); null before Initialize, for a
    // group without members, or for an index past the table.
    core_Context* GetContext(unsigned index) const;

    // The number of member databases (1 for a plain database, 0 without a
    // core database).
    unsigned Count() const;
    // 1 when the media holding the database are present.
    int IsOnline() const;
    Type GetType() const;
    // A handle over the same core database, not owning it.
    VirtualDatabaseHandle GetCoreHandle() const;
    VirtualDatabase_t* GetCoreObject() const { return core_; }
    core_DatabaseInfo& GetDatabaseInfo() { return info_; }
    const core_DatabaseInfo& GetDatabaseInfo() const { return info_; }
    // Gives up ownership of the core database; the caller destroys it.
    VirtualDatabaseHandle RemoveVdb();
    // 1 while the core database stays active as the object holds it; 0
    // when its activation failed (the core error tells why).
    int IsUsable() const { return core_ && !activation_failed_; }

    // A new file object (owned by the caller) for the database file named by
    // the configuration item, or null.
    void* GetFile(const prString& tag);
    // The same on the member of that code; null without such a member.
    void* GetFile(const prString& member, const prString& tag);

    // "!HASSGML" when stored; else 1 for a database of type 5, stored.
    int HasSGML() { return info_.HasSGML(); }
    void SetClientTransformation(const char* first, const char* second, const char* text);
    void SetCurrentCharset(const char* name);

    // Equal codes ("L01"), byte for byte.
    bool operator==(core_Database& other);
    bool operator!=(core_Database& other) { return !(*this == other); }
    bool operator==(const prString& code);
    bool operator!=(const prString& code) { return !(*this == code); }

    // Registers this database (and a group's members) with the database
    // sanctuary; without one, counts the user here.
    void ShareCheckIn();
    // Unregisters (members first); without a sanctuary, the last user
    // deletes the object.
    void ShareCheckOut();

  protected:
    // Activation of the core database: the first activates it, attaches the
    // information and gives a database without a table of contents an empty
    // one. Answers the count as it was.
    virtual int pActivate();
    // The last undoes the first. Answers the count left.
    virtual int pDeActivate();

  private:
    void TakeCore(void* handle);
    void DestroyContexts();

    VirtualDatabase_t* core_ = nullptr;
    int activations_ = 0;
    core_Context** contexts_ = nullptr;
    core_DatabaseInfo info_;
    VirtualDatabaseHandle handle_{nullptr, 0};
    int owns_core_ = 1;
    void* empty_toc_ = nullptr;
    int share_count_ = 0;
    int activation_failed_ = 0;
};

// The database's context of that class (each names its index as kIndex);
// null without a database or context.
template <class Context>
Context* core_ContextOf(const core_Database* database) {
    return database ? static_cast<Context*>(database->GetContext(Context::kIndex)) : nullptr;
}

// One component of the database's core record (core_ComponentOf(database,
// &VirtualDatabase_t::extractor)); null without a database or core record.
template <class Component>
Component* core_ComponentOf(const core_Database* database, Component* VirtualDatabase_t::*member) {
    VirtualDatabase_t* core = database ? database->GetCoreObject() : nullptr;
    return core ? core->*member : nullptr;
}
