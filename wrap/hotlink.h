// Hotlinks: links found in the text of a record, as records that follow
// them.
//
// A hotlink in cooked record text is escape-coded (core/localdb/hotlink.h):
// it names the database it points into (ESC D code, or ESC E set with a
// date range) and what to do there: run a search, show a linked object or
// graphic (BOS), show a literal text, show some fields, go to a field.
// core_Hotlink parses such a text (SetHotlinkText), describes the link as
// a VX URL (its record locator, vxurl.h), finds the database it points into
// (GetTargetDatabase: a member of the database the link came from, else
// the entries of a database list that hold the link's URL id) and follows
// it (Follow): the hotlink then stands on the target record (usage method
// 0) or reads the target's data through its pipe (usage method 1).
//
// Following never runs a program or opens a path the text names: searches
// run in the target database, linked objects and graphics come from the
// target's own indexes, literals are shown as text (the record extractor's
// hotlink operation).
//
// The target database is shared through its share count: a target this
// hotlink opened lives until the last hotlink copy that uses it is gone
// (with a database sanctuary the sanctuary keeps it, as it keeps every
// shared database).
#pragma once

#include "core/localdb/hotlink.h"
#include "prim/prstring.h"
#include "wrap/dblist.h"
#include "wrap/record.h"

class core_HotlinkAnchor;

class core_Hotlink : public core_Record {
  public:
    // The hotlink's type: the escape code before the hotlink's action list
    // (ESC X 0, Y 1, G 2, Z 3, x 4, R 5, r 6, A 7, none 8).
    enum HotlinkType : int { Graphic = 2, FileLink = 8 };
    enum HotlinkUsageMethod : int { RecordTarget = 0, DataTarget = 1, NotFollowed = 2 };
    // Raw data types: record text, and data whose MIME type is known.
    static constexpr int kRecordText = -1;
    static constexpr int kKnownMime = -2;

    core_Hotlink();
    // Record base, hotlink text, identity, types, version, database list
    // and databases; the copy has not followed the link (no record locator,
    // prompt, MIME type, record number, search, literal or GOTO field) and
    // shares the target.
    core_Hotlink(const core_Hotlink& source);
    core_Hotlink& operator=(const core_Hotlink& source);
    ~core_Hotlink() override;

    core_Record* NewCopy() const override;
    // 1 when this hotlink opened its target database itself.
    bool IOwnDatabase() const override { return own_database_; }
    // Follows the link: 1 when the hotlink now stands on the target record
    // or reads the target's data, 0 when no target database is found, the
    // search finds fewer records than the record number, or the record
    // extractor cannot follow the text.
    virtual int Follow();

    core_Hotlink& SetFromDatabase(core_Database* database);
    core_Hotlink& SetDatabaseList(core_DBList* list);
    // Parses the escape-coded text and fills the hotlink from it; an empty
    // record locator is built from it.
    core_Hotlink& SetHotlinkText(const prString& text);
    // The text, with the database identity put in after its first ESC L
    // when it holds none yet.
    const prString& GetHotlinkText();

    unsigned long GetRecordNumber() const { return record_number_; }
    core_Hotlink& SetRecordNumber(unsigned long number) {
        record_number_ = number;
        return *this;
    }
    int GetHotlinkType() const { return hotlink_type_; }
    core_Hotlink& SetHotlinkType(int type) {
        hotlink_type_ = type;
        return *this;
    }
    int GetHotlinkFormattingType() const { return formatting_type_; }
    int GetRawDataType() const { return raw_data_type_; }
    core_Hotlink& SetRawDataType(int type) {
        raw_data_type_ = type;
        return *this;
    }
    unsigned GetHotlinkVersion() const { return version_; }
    core_Hotlink& SetHotlinkVersion(unsigned version) {
        version_ = version;
        return *this;
    }
    int GetHotlinkUsageMethod() const { return usage_; }
    core_Hotlink& SetHotlinkUsageMethod(int usage) {
        usage_ = usage;
        return *this;
    }
    const prString& GetDatabaseId() const { return database_id_; }
    core_Hotlink& SetDatabaseId(const prString& id) {
        database_id_ = id;
        return *this;
    }
    const prString& GetSetId() const { return set_id_; }
    core_Hotlink& SetSetId(const prString& id) {
        set_id_ = id;
        return *this;
    }
    const prString& GetDateRange() const { return date_range_; }
    core_Hotlink& SetDateRange(const prString& range) {
        date_range_ = range;
        return *this;
    }
    const prString& GetRecordLocator() const { return record_locator_; }
    core_Hotlink& SetRecordLocator(const prString& locator) {
        record_locator_ = locator;
        return *this;
    }
    const prString& GetPrompt() const { return prompt_; }
    core_Hotlink& SetPrompt(const prString& prompt) {
        prompt_ = prompt;
        return *this;
    }
    core_Hotlink& SetMimeType(const prString& type) {
        mime_type_ = type;
        return *this;
    }
    const prString& GetSEFriendly() const { return se_friendly_; }
    const prString& GetLiteral() const { return literal_; }
    const prString& GetGOTOField() const { return goto_field_; }
    core_Hotlink& SetGOTOField(const prString& field) {
        goto_field_ = field;
        return *this;
    }

    // The stored MIME type; else the from-database's for the raw data type
    // (stored); else empty.
    const prString& GetMimeType();
    // The data type's information from the from-database (else the
    // target); an empty format becomes "KRT" for a record target and
    // "tiff" for data. Without either database info stays as it is.
    void GetVXDataTypeInformation(core_DatabaseInfo::TypeInfo& info);
    // The database the link points into (found once, then remembered), or
    // null.
    core_Database* GetTargetDatabase();

    // The MIME type of a raw data type as graphics providers number them
    // ("image/tiff" for types past the table and for record text).
    static prString MimeTypeOfRawType(int type);
    // The GOTO field of a GOTO text: "#n" for a field number ("0,..." is
    // "#1"), a field name as it stands.
    static prString GotoFieldOfText(const prString& text);

  protected:
    // Runs the record extractor's hotlink operation on the hotlink text in
    // the target database: the usage method it answers (2: failed).
    int FollowInExtractor();
    // The hotlink's glue repositions by following again.
    friend class core_RecordGlueHotlink;
    core_HotlinkAnchor* Anchor();
    core_Database* FromDatabase() const { return from_database_; }
    core_Database* KnownTarget() const { return target_; }
    // Counts this hotlink as a user of the target (see the file comment).
    void UseTarget(core_Database* target, bool opened);
    // Sets the record's database to the target (the extractor's and its
    // context's).
    void StandInTarget(core_Database* target);

  private:
    void CopyHotlink(const core_Hotlink& source);
    void ReleaseTarget();
    // The codes of the list entries holding the URL id, ","-joined once
    // each.
    prString ListCodesHolding(const prString& urlId);
    void BuildLocator(HotlinkHelperObject_t& parser);

    bool own_database_ = false;
    bool counts_target_ = false;  // holds one use of the target's share count
    prString hotlink_text_;
    prString database_id_;
    prString set_id_;
    prString date_range_;
    prString record_locator_;
    prString prompt_;
    prString mime_type_;
    unsigned version_ = 0;
    unsigned long record_number_ = 0;
    prString se_friendly_;
    prString literal_;
    prString goto_field_;
    int raw_data_type_ = 0;
    int formatting_type_ = 0;
    int hotlink_type_ = 0;
    int usage_ = NotFollowed;
    core_DBList* database_list_ = nullptr;
    core_Database* from_database_ = nullptr;
    core_Database* target_ = nullptr;
    core_HotlinkAnchor* anchor_ = nullptr;
};

// What a hotlink's glues hold of it: the hotlink while it lives. The
// hotlink clears it when it is destroyed, so that a glue a record copy
// still holds never follows a destroyed hotlink.
class core_HotlinkAnchor {
  public:
    PR_ALLOCATED

    explicit core_HotlinkAnchor(core_Hotlink* hotlink) : hotlink_(hotlink) {}
    core_Hotlink* Get() const { return hotlink_; }
    void Clear() { hotlink_ = nullptr; }
    void AddUser() { ++users_; }
    // The last user deletes the anchor.
    void DropUser() {
        if (--users_ <= 0)
            delete this;
    }

  private:
    core_Hotlink* hotlink_;
    int users_ = 0;
};

// The glue of a hotlink's data: the record extractor shows it again by
// following the hotlink once more. Copies follow the same hotlink and keep
// the glue id, so a copy of the glue that positioned the extractor last
// does not follow again.
class core_RecordGlueHotlink : public core_RecordGlueSimple {
  public:
    core_RecordGlueHotlink(core_Database* database, core_Hotlink* hotlink);
    core_RecordGlueHotlink(const core_RecordGlueHotlink& source);
    core_RecordGlueHotlink& operator=(const core_RecordGlueHotlink& source);
    ~core_RecordGlueHotlink() override;

    // 1 at once when this glue's id positioned the extractor last and its
    // context stands; else the hotlink's follow (0 when the hotlink is
    // gone).
    int PositionRE(const prString& fieldName) override;
    core_RecordGlue* NewCopy() const override;
    unsigned GetGlueId() const { return glue_id_; }

  private:
    core_HotlinkAnchor* anchor_ = nullptr;
    unsigned glue_id_ = 0;
};

// A graphic of a database, opened through the database's graphics
// provider by its name (the graphic's number).
class core_GraphicRef {
  public:
    PR_ALLOCATED

    enum GraphicType : int { None = 0, Last = 9 };

    core_GraphicRef(core_Database* database, const prString& name, const prString& databaseId);
    core_GraphicRef(const core_GraphicRef&) = delete;
    // Takes over the source's graphic; the source is left with none.
    core_GraphicRef& operator=(core_GraphicRef&& source) noexcept;
    ~core_GraphicRef();

    GraphicType GetType() const { return type_; }
    // The open file object (owned by the reference), or null.
    VXFILE_T* GetFile() const { return file_; }

  private:
    void Release();

    GraphicType type_ = None;
    VXFILE_T* file_ = nullptr;
    mmHandle handle_ = nullptr;
};
