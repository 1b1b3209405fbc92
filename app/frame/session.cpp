/*
 * Turns an opened database into the parts the screens work with: member descriptions, field set,
 * dictionary cursor, search runner, marked records, graphic cache, term mapper and current
 * thesaurus. The constructor fills the member list first, because later choices look at the first
 * member, and keeps the database's configuration activated while it builds the rest. The lists of
 * distinct and of thesaurus members are made on first request and borrow their entries from the
 * owning list. The destructor takes the parts down before it deletes the database, which the
 * session owns.
 */
#include "app/frame/session.h"

#include <windows.h>

#include <cstring>

#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/programparts.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/members.h"
#include "app/logic/runner.h"
#include "core/group/groupdb.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "outside/cext/cerecset.h"
#include "wrap/database.h"
#include "wrap/field.h"

namespace {

// The database whose field-table context the field sets clear (the open
// session's; one session at a time).
core_Database* field_context_database = nullptr;

// Copies at most size - 1 bytes of the text.
void CopyCut(char* out, std::size_t size, const char* text) {
    // A null text copies as an empty one. The size must be at least 1, since the terminator is
    // written in every case: with size 4, "ABCDE" becomes "ABC".
    std::size_t n = text ? std::strlen(text) : 0;
    if (n >= size)
        n = size - 1;
    if (n)
        std::memcpy(out, text, n);
    out[n] = '\0';
}

const char* Text(ConfigObject_t* info, const char* tag) {
    return info ? ConfigGetStringValue(info, tag, "") : "";
}

long Number(ConfigObject_t* info, const char* tag) {
    return info ? ConfigGetNumericValue(info, tag, 0) : 0;
}

// Critical-error boxes off for the scope (a removed medium raises none).
// The graphic cache's saves run with critical-error boxes as the system
// has them (mode 0), so that a full or missing disk is told to the user.
unsigned SwitchErrorMode(unsigned mode) {
    // A plain function, so that its address can be handed to the graphic cache; it returns the
    // previous mode, which lets the caller put it back.
    return ::SetErrorMode(mode);
}

// SetErrorMode replaces the mode of the whole process, so the old value is kept and restored when
// the scope ends, on early returns too.
class QuietMedia {
  public:
    QuietMedia() : old_(::SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~QuietMedia() { ::SetErrorMode(old_); }

  private:
    UINT old_;
};

}  // namespace

// ---- uiMemberInfo ------------------------------------------------------------------

uiMemberInfo::uiMemberInfo(VirtualDatabase_t* member, uiMessageSink& messages) : record_(member) {
    ConfigObject_t* info = Info();
    CopyCut(code_, sizeof code_, Text(info, CFG_L01_CODE));
    const char* family = Text(info, CFG_L07_FAMILY);
    // A member without a family counts as a family of its own under its code, so code_ must be
    // filled before this line.
    CopyCut(family_, sizeof family_, *family ? family : code_);
    CopyCut(volume_, sizeof volume_, Text(info, CFG_REMOTE_N10_SERVER_ID));
    CopyCut(title_, sizeof title_, Text(info, CFG_L08_SHORT_NAME));
    // The title cut to 231 characters, then the dates it covers.
    constexpr std::size_t kTitleChars = 231;
    CopyCut(description_, kTitleChars + 1, Text(info, CFG_L03_TITLE));
    std::string dates;
    if (info) {
        // The item is read by its length into a buffer of that size, and both a missing and an
        // empty item leave the dates empty.
        u32 length = ConfigGetItemLength(info, CFG_L17_DATE_RANGE);
        if (length != CONFIG_NO_ITEM && length > 0) {
            std::string l17(length, '\0');
            ConfigGetItem(info, CFG_L17_DATE_RANGE, l17.data(), length);
            dates = DateRangeSuffix(l17.data(), length);
        }
    }
    // The dates start where the title really ends, not at character 231, and are cut to the room
    // left in the buffer.
    std::size_t used = std::strlen(description_);
    CopyCut(description_ + used, sizeof description_ - used, dates.c_str());
    if (member && member->fieldTable)
        field_set_ = std::make_unique<uiFieldSet>(member->fieldTable);
    help_ = std::make_unique<uiDatabaseHelp>(member, messages);
}

uiMemberInfo::~uiMemberInfo() = default;

ConfigObject_t* uiMemberInfo::Info() const {
    return record_ ? record_->config : nullptr;
}

long uiMemberInfo::GetInfoNumber(const char* tag) const {
    return Number(Info(), tag);
}

// The answer points into text_, which the next call on the same member overwrites. A caller that
// needs two values at once must copy the first.
const char* uiMemberInfo::GetInfoText(const char* tag) {
    text_ = Text(Info(), tag);
    return text_.c_str();
}

// ---- uiMemberList ------------------------------------------------------------------

uiMemberList::~uiMemberList() {
    Clear();
}

// Only an owning list deletes its entries. A borrowing list just forgets its pointers, so it must
// not be used after the owning list is cleared.
void uiMemberList::Clear() {
    if (owning_)
        for (uiMemberInfo* member : members_)
            delete member;
    members_.clear();
}

const char* uiMemberList::GetName(unsigned index) const {
    uiMemberInfo* m = Get(index);
    return m ? m->GetName() : "";
}

const char* uiMemberList::GetTitle(unsigned index) const {
    uiMemberInfo* m = Get(index);
    return m ? m->GetTitle() : "";
}

const char* uiMemberList::GetVolumeName(unsigned index) const {
    uiMemberInfo* m = Get(index);
    return m ? m->GetVolumeName() : "";
}

const char* uiMemberList::GetDescription(unsigned index) const {
    uiMemberInfo* m = Get(index);
    return m ? m->GetDescription() : "";
}

// A null code means the first member (0), or -1 in an empty list. Otherwise the code must match
// exactly, case included.
int uiMemberList::Find(const char* code) const {
    if (!code)
        return members_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (std::strcmp(members_[i]->GetName(), code) == 0)
            return static_cast<int>(i);
    return -1;
}

void uiMemberList::Add(VirtualDatabase_t* member, uiMessageSink& messages) {
    members_.push_back(new uiMemberInfo(member, messages));
}

// ---- uiDatabaseSession -------------------------------------------------------------

uiDatabaseSession::uiDatabaseSession(core_Database* database, uiMessageSink& messages,
                                     uiSearchHistory* history)
    : database_(database) {
    record_ = database ? database->GetCoreObject() : nullptr;
    ConfigObject_t* info = Info();
    // Paired with ConfigDeActivate at the end of the constructor; an early return added in between
    // would leave the configuration activated.
    if (info)
        ConfigActivate(info);
    if (record_) {
        u32 count = record_->CountMembers(record_);
        if (count == 1 && GroupDatabaseIs(record_)) {
            // A group entry of the list presents itself as one database:
            // its member is the entry (its own code and title), not the
            // first database it groups.
            members_.Add(record_, messages);
        } else {
            // A member that comes back null is skipped, so positions in members_ can be lower than
            // the record's own member numbers.
            for (u32 i = 0; i < count; ++i)
                if (VirtualDatabase_t* member = record_->GetMember(record_, i))
                    members_.Add(member, messages);
        }
    }
    const bool multi = IsMultiDatabase() != 0;
    graphics_ = Number(info, CFG_BANG13_GRAPHICS) != 0;
    toc_available_ = Number(info, CFG_BANG10_TOC) != 0;
    thesaurus_available_ = !multi && Number(info, CFG_BANG01_THESAURUS) != 0;
    // Terms are mapped only for a single database whose configuration names both the fields mapped
    // to and the fields mapped from; one of them alone is not enough.
    if (!multi && members_.Count() > 0) {
        uiMemberInfo* first = members_.Get(0);
        term_mapping_ = *first->GetInfoText(CFG_L26_MAP_TO_FIELDS) != '\0' &&
                        *first->GetInfoText(CFG_L27_MAP_FROM_FIELDS) != '\0';
    }
    // One member of kind 5 is enough to turn the table of contents off, whatever the database's
    // setting read above says, so this loop must come after that reading.
    for (unsigned i = 0; i < members_.Count(); ++i)
        if (members_.Get(i)->GetInfoNumber(CFG_L23_KIND) == 5) {
            sgml_member_ = 1;
            toc_available_ = 0;
        }
    if (history && database_)
        runner_ = std::make_unique<uiSearchRunner>(*history, database_);
    // ClearFieldContext is handed over as a callback without a session, so it finds the database
    // through this file-wide pointer.
    field_context_database = database_;
    if (record_ && record_->fieldTable)
        field_set_ = std::make_unique<uiFieldSet>(record_->fieldTable, &ClearFieldContext);
    if (record_ && record_->dictionary)
        cursor_ = std::make_unique<uiDictionaryCursor>(record_->dictionary, messages);
    // The table of contents joins here with its screen.
    if (database_) {
        marked_ = std::make_unique<ceMarkedRecordSet>(database_);
        graphic_cache_ = std::make_unique<uiGraphicCache>(database_, &SwitchErrorMode);
    }
    if (term_mapping_ && database_) {
        uiMemberInfo* first = members_.Get(0);
        // Both texts are copied into strings because GetInfoText reuses one buffer per member: a
        // kept pointer to the first would not survive the second call.
        const std::string searchFields = first->GetInfoText(CFG_L27_MAP_FROM_FIELDS);
        const std::string termFields = first->GetInfoText(CFG_L26_MAP_TO_FIELDS);
        mapper_ = std::make_unique<uiTermMapper>(
            database_, searchFields, termFields,
            uiMapSettings::From(first->GetInfoNumber(CFG_L28_MAP_MAX_RECORDS),
                                first->GetInfoNumber(CFG_L29_MAP_SIG_THRESHOLD),
                                first->GetInfoNumber(CFG_L30_MAP_STOP_COUNT)));
    }
    // A null code selects the first entry of the thesaurus list. That list is built from members_
    // on this call, so the members must already be in place.
    if (thesaurus_available_)
        SetThesaurusMember(nullptr);
    SetL21(multi || members_.Count() == 0 ? nullptr : members_.Get(0)->GetInfoText(CFG_L21_FIELDS));
    if (info)
        ConfigDeActivate(info);
}

// Answers 1 only when the title function itself answered 1; without an application object, a title
// function or a member to show, it answers 0.
int uiDatabaseSession::ShowTitle() {
    uiApp* app = TheApp();
    auto showTitle = ProgramParts().showTitle;
    if (!app || !showTitle || GetDistinctMembers()->Count() == 0)
        return 0;
    return showTitle(app, app->GetMainWindow(), this) == 1 ? 1 : 0;
}

// The order matters: the parts built over the database go before it, and the two borrowing lists
// go before members_.Clear() deletes the entries they point to. The file-wide pointer is cleared
// only if it still names this database, so that of another session stays. Critical-error boxes are
// off while the database is deleted.
uiDatabaseSession::~uiDatabaseSession() {
    graphic_cache_.reset();
    runner_.reset();
    cursor_.reset();
    field_set_.reset();
    if (field_context_database == database_)
        field_context_database = nullptr;
    // The records panes dropped their sets over the marked set when the
    // database list cleared them before ending the session.
    marked_.reset();
    mapper_.reset();
    DropThesaurus();
    thesaurus_members_.reset();
    distinct_.reset();
    members_.Clear();
    QuietMedia quiet;
    delete database_;
}

ConfigObject_t* uiDatabaseSession::Info() const {
    return record_ ? record_->config : nullptr;
}

void uiDatabaseSession::ClearFieldContext() {
    if (auto* context = core_ContextOf<core_FieldTableContext>(field_context_database))
        context->ClearContext();
}

// Answers 1 without looking at the drives when the user has turned scanning off or there is no
// record. Without a settings object the drives are looked at.
int uiDatabaseSession::CheckMediaNow() {
    uiSettings* settings = TheSettings();
    if (settings && !settings->Values().autoscan_drives)
        return 1;
    if (!record_)
        return 1;
    QuietMedia quiet;
    return record_->VolumesPresent(record_) ? 1 : 0;
}

// Built once and then kept, so it reflects the members as they were at the first call. One family
// tag is gathered per member in list order, which is why the indexes DistinctMembers answers can
// be used on members_ directly.
uiMemberList* uiDatabaseSession::GetDistinctMembers() {
    if (!distinct_) {
        distinct_ = std::make_unique<uiMemberList>(false);
        std::vector<std::string> tags;
        for (unsigned i = 0; i < members_.Count(); ++i)
            tags.emplace_back(members_.Get(i)->GetFamily());
        for (std::size_t i : DistinctMembers(tags, std::vector<bool>(tags.size(), true)))
            distinct_->AddBorrowed(members_.Get(static_cast<unsigned>(i)));
    }
    return distinct_.get();
}

// Works like GetDistinctMembers, but compares thesaurus identifiers and takes in a flag for each
// member telling whether it has a thesaurus. Answers null, not an empty list, when the session
// offers no thesaurus.
uiMemberList* uiDatabaseSession::GetThesaurusMembers() {
    if (!thesaurus_available_)
        return nullptr;
    if (!thesaurus_members_) {
        thesaurus_members_ = std::make_unique<uiMemberList>(false);
        std::vector<std::string> tags;
        std::vector<bool> qualifies;
        for (unsigned i = 0; i < members_.Count(); ++i) {
            uiMemberInfo* m = members_.Get(i);
            tags.emplace_back(m->GetInfoText(CFG_D18_THESAURUS_ID));
            qualifies.push_back(m->GetInfoNumber(CFG_BANG01_THESAURUS) != 0);
        }
        for (std::size_t i : DistinctMembers(tags, qualifies))
            thesaurus_members_->AddBorrowed(members_.Get(static_cast<unsigned>(i)));
    }
    return thesaurus_members_.get();
}

// Choosing the current member again does nothing, which spares rebuilding its thesaurus; a null
// code always goes back to the first one.
void uiDatabaseSession::SelectThesaurus(const char* code) {
    if (!code || std::strcmp(code, thesaurus_member_) != 0)
        SetThesaurusMember(code);
}

// The member's thesaurus becomes current, activated while it is (the term
// screens bracket their own uses with further activations).
void uiDatabaseSession::SetThesaurusMember(const char* code) {
    uiMemberList* list = GetThesaurusMembers();
    int index = list ? list->Find(code) : -1;
    // A code that is not in the list leaves the current thesaurus and its settings as they were.
    if (index < 0)
        return;
    uiMemberInfo* member = list->Get(static_cast<unsigned>(index));
    thesaurus_flag_ = member->GetInfoNumber(CFG_BANG03_TREES) != 0;
    thesaurus_d08_ = static_cast<int>(member->GetInfoNumber(CFG_D08_SUBHEADING_GROUPS));
    CopyCut(thesaurus_member_, sizeof thesaurus_member_, member->GetName());
    // The old thesaurus is deactivated and deleted before the new one is made. If the new member's
    // record has none, thesaurus_ stays null although the name and flags already describe that
    // member, so users must check for null.
    DropThesaurus();
    VirtualDatabase_t* record = member->GetRecord();
    if (record && record->thesaurus) {
        std::string label = member->GetInfoText(CFG_D20_THESAURUS_FIELDS);
        thesaurus_ =
            std::make_unique<uiThesaurus>(record->thesaurus, member->GetName(), label.c_str());
        thesaurus_->SetTypedTextConfig(record->config);
        thesaurus_->Activate();
    }
}

void uiDatabaseSession::DropThesaurus() {
    // Balances the Activate made in SetThesaurusMember, and has to come before the object is
    // deleted.
    if (thesaurus_)
        thesaurus_->DeActivate();
    thesaurus_.reset();
}

long uiDatabaseSession::GetInfoNumber(const char* tag) const {
    return Number(Info(), tag);
}

// A text whose kind is 0 is dropped, so l21_ is empty whenever l21_kind_ is 0.
void uiDatabaseSession::SetL21(const char* text) {
    l21_kind_ = L21Kind(text);
    l21_ = l21_kind_ && text ? text : "";
}

unsigned uiDatabaseSession::MarkedCount() {
    return marked_ ? static_cast<unsigned>(marked_->NumberMarked()) : 0;
}

// Uses the cursor's own strip flag, and answers 0 when the database has no dictionary.
int uiDatabaseSession::PositionDictionary(const char* text) {
    return cursor_ ? cursor_->Position(text, cursor_->StripFlag()) : 0;
}

std::vector<std::string> uiDatabaseSession::DistinctMemberNames() {
    std::vector<std::string> names;
    uiMemberList* list = GetDistinctMembers();
    for (unsigned i = 0; i < list->Count(); ++i)
        names.emplace_back(list->GetName(i));
    return names;
}

// One text per member, repeated families included, so a position in the result is also the
// member's index; DistinctMemberNames does not keep that match.
std::vector<std::string> uiDatabaseSession::MemberDescriptions() {
    std::vector<std::string> texts;
    for (unsigned i = 0; i < members_.Count(); ++i)
        texts.emplace_back(members_.GetDescription(i));
    return texts;
}
