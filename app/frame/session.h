// The open database session: the database (or group of databases) the
// database list opened, the helpers the screens work with over its
// components (the field set, the dictionary cursor), the member databases
// with their texts, and the switches that say what the database offers
// (graphics, a table of contents, a thesaurus, term mapping). The database
// list makes one after every successful open and deletes it before the next
// open and at the end; the command bus hands it to the screens.
//
// The session keeps the user's marked records: one marked set over its
// database, which every record set the screens show is built over, so a
// mark made in one screen shows in all of them and lives until the session
// ends (the database list's new-session question offers to download them
// first). It keeps the graphic cache of the graphic viewer and the title
// dialog. The table of contents joins with its screen; until then the
// session answers null for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/frame/dbhelp.h"
#include "app/logic/cmdbus.h"
#include "app/logic/dictcursor.h"
#include "app/logic/fieldsets.h"
#include "app/logic/graphiccache.h"
#include "app/logic/termmapper.h"
#include "app/logic/thesaurus.h"

class ceMarkedRecordSet;
class core_Database;
class uiSearchHistory;
class uiSearchRunner;
struct VirtualDatabase_t;
struct ConfigObject_t;

// One member database of the session and its texts.
class uiMemberInfo {
  public:
    // Over the member's core record (active while the session lives); its
    // help's messages go to the sink.
    uiMemberInfo(VirtualDatabase_t* member, uiMessageSink& messages);
    ~uiMemberInfo();
    uiMemberInfo(const uiMemberInfo&) = delete;
    uiMemberInfo& operator=(const uiMemberInfo&) = delete;

    VirtualDatabase_t* GetRecord() const { return record_; }
    const char* GetName() const { return code_; }
    const char* GetFamily() const { return family_; }
    const char* GetVolumeName() const { return volume_; }
    const char* GetTitle() const { return title_; }
    const char* GetDescription() const { return description_; }
    uiFieldSet* GetFieldSet() const { return field_set_.get(); }
    uiDatabaseHelp* GetHelp() const { return help_.get(); }

    // A numeric item of the member (0 when absent).
    long GetInfoNumber(const char* tag) const;
    // A copy of the member's text item, kept until the next call ("" when
    // absent).
    const char* GetInfoText(const char* tag);

  private:
    ConfigObject_t* Info() const;

    VirtualDatabase_t* record_;
    char code_[17] = "";
    char family_[17] = "";
    char volume_[32] = "";
    char title_[256] = "";
    char description_[258] = "";
    std::unique_ptr<uiFieldSet> field_set_;
    std::unique_ptr<uiDatabaseHelp> help_;
    std::string text_;
};

// A list of members: owning (the session's members) or borrowing (the
// distinct and thesaurus members, which point into the owning list).
class uiMemberList {
  public:
    explicit uiMemberList(bool owning) : owning_(owning) {}
    ~uiMemberList();
    uiMemberList(const uiMemberList&) = delete;
    uiMemberList& operator=(const uiMemberList&) = delete;

    unsigned Count() const { return static_cast<unsigned>(members_.size()); }
    uiMemberInfo* Get(unsigned index) const {
        return index < members_.size() ? members_[index] : nullptr;
    }
    const char* GetName(unsigned index) const;
    const char* GetTitle(unsigned index) const;
    const char* GetVolumeName(unsigned index) const;
    const char* GetDescription(unsigned index) const;
    // The index of the first member whose code equals the code byte for
    // byte; null: 0 on a non-empty list; -1 when absent.
    int Find(const char* code) const;
    // Appends a new owned member over the record.
    void Add(VirtualDatabase_t* member, uiMessageSink& messages);
    void AddBorrowed(uiMemberInfo* member) { members_.push_back(member); }
    // Drops every member (deleting them when the list owns them).
    void Clear();

  private:
    bool owning_;
    std::vector<uiMemberInfo*> members_;
};

class uiDatabaseSession : public uiBusSession {
  public:
    // Over the database (opened and initialised; the session owns it).
    // Messages of its helpers go to the sink; the search runner runs into
    // the history (none without one).
    uiDatabaseSession(core_Database* database, uiMessageSink& messages,
                      uiSearchHistory* history = nullptr);
    // The helpers go first; the database is closed with critical-error
    // boxes off, so that a removed medium raises no system box.
    ~uiDatabaseSession() override;
    uiDatabaseSession(const uiDatabaseSession&) = delete;
    uiDatabaseSession& operator=(const uiDatabaseSession&) = delete;

    core_Database* GetDatabase() const { return database_; }
    VirtualDatabase_t* GetRecord() const { return record_; }
    // 1 when AUTOSCANDRIVES is off; otherwise whether the database's volumes
    // are present (asked with critical-error boxes off).
    int CheckMediaNow();

    uiMemberList* GetMembers() { return &members_; }
    // One member per distinct family ("L07"), built on first use.
    uiMemberList* GetDistinctMembers();
    // Members with a thesaurus, one per distinct thesaurus ("D18"), built
    // on first use; null when the thesaurus is not available.
    uiMemberList* GetThesaurusMembers();
    // More than one distinct member.
    int IsMultiDatabase() { return GetDistinctMembers()->Count() > 1 ? 1 : 0; }

    // The thesaurus member to use: the code (null: the first thesaurus
    // member) becomes the current one with its "!03" and "D08".
    void SelectThesaurus(const char* code);
    void SetThesaurusMember(const char* code);
    const char* GetThesaurusMember() const { return thesaurus_member_; }
    int GetThesaurusFlag() const { return thesaurus_flag_; }
    int GetThesaurusD08() const { return thesaurus_d08_; }
    // The current thesaurus member's thesaurus (active while it is
    // current); null without one.
    uiThesaurus* GetThesaurus() const { return thesaurus_.get(); }

    // Runs the database title dialog modally over the main window: one page
    // per family. Answers the dialog's result (1 OK, 0 Cancel or none).
    int ShowTitle();

    // A numeric item of the database's information (0 when absent).
    long GetInfoNumber(const char* tag) const;
    // The "L21" text: a copy and its kind (0 none, 1 one word, 2 a second
    // word beginning with "d").
    void SetL21(const char* text);
    const char* GetL21() const { return l21_.empty() ? nullptr : l21_.c_str(); }
    int GetL21Kind() const { return l21_kind_; }

    uiSearchRunner* GetSearchRunner() const { return runner_.get(); }
    uiFieldSet* GetFieldSet() const { return field_set_.get(); }
    uiDictionaryCursor* GetDictionaryCursor() const { return cursor_.get(); }
    // The session's marked records (null only without a database).
    ceMarkedRecordSet* GetMarkedRecords() const { return marked_.get(); }

    // The graphic cache of the viewer and the title dialog (null only
    // without a database).
    uiGraphicCache* GetGraphicCache() const { return graphic_cache_.get(); }

    // The term mapper (null unless the session maps terms).
    uiTermMapper* GetTermMapper() const { return mapper_.get(); }

    int HasGraphics() const { return graphics_; }
    int HasTermMapping() const { return term_mapping_; }
    int HasThesaurusAvailable() const { return thesaurus_available_; }
    int HasTocAvailable() const { return toc_available_; }
    int HasSgmlMember() const { return sgml_member_; }

    // ---- what the command bus sees ----
    void* MarkedSet() override { return marked_.get(); }
    unsigned MarkedCount() override;
    void* FieldSet() override { return field_set_.get(); }
    void* DictionaryCursor() override { return cursor_.get(); }
    void* CurrentThesaurus() override { return thesaurus_.get(); }
    int PositionDictionary(const char* text) override;
    bool HasTableOfContents() override { return toc_available_ != 0; }
    bool HasThesaurus() override { return thesaurus_available_ != 0; }
    long InfoNumber(const char* item) override { return GetInfoNumber(item); }
    std::vector<std::string> DistinctMemberNames() override;
    std::vector<std::string> MemberDescriptions() override;
    bool CheckMedia() override { return CheckMediaNow() != 0; }

    // Clears the session database's field-table context (the field sets
    // call it before their look-ups).
    static void ClearFieldContext();

  private:
    ConfigObject_t* Info() const;
    void DropThesaurus();

    core_Database* database_;
    VirtualDatabase_t* record_ = nullptr;
    std::unique_ptr<uiSearchRunner> runner_;
    std::unique_ptr<uiFieldSet> field_set_;
    std::unique_ptr<uiDictionaryCursor> cursor_;
    std::unique_ptr<ceMarkedRecordSet> marked_;
    std::unique_ptr<uiGraphicCache> graphic_cache_;
    int graphics_ = 0;
    int term_mapping_ = 0;
    int thesaurus_available_ = 0;
    int toc_available_ = 0;
    int thesaurus_flag_ = 0;
    int sgml_member_ = 0;
    int thesaurus_d08_ = 0;
    char thesaurus_member_[20] = "";
    std::unique_ptr<uiThesaurus> thesaurus_;
    std::unique_ptr<uiTermMapper> mapper_;
    uiMemberList members_{true};
    std::unique_ptr<uiMemberList> distinct_;
    std::unique_ptr<uiMemberList> thesaurus_members_;
    std::string l21_;
    int l21_kind_ = 0;
};
