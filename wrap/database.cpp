/*
 * Wraps one core database record as an object that keeps it active and hands out its information,
 * contexts and files. TakeCore locks the handle and makes the first activation, which attaches
 * info_ to the record's configuration; Initialize must follow before GetContext has anything to
 * answer. The destructor goes backwards through contexts, activation and, if still owned, the
 * record. A failed activation leaves core_ set, which is why calls such as Count and GetFile ask
 * IsUsable first. The information class stores the full-text names it works out, so later calls
 * find them ready.
 */
#include "wrap/database.h"

#include <cstdio>
#include <cstring>

#include "core/dbfiles/toc.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/search/localse.h"
#include "wrap/contexts.h"
#include "wrap/field.h"
#include "wrap/sanctuary.h"

namespace {

// The progress callback of a search engine that has none.
mmHandle NoCallback(SearchEngineObject_t*) {
    return nullptr;
}

// The table of contents of a database that has none: every operation does
// nothing or answers 0, so it reads as an empty table.
int EmptyTocActivation(TOCObject_t*) {
    return 0;
}
void EmptyTocDestroy(TOCObject_t*) {}
int EmptyTocMove(TOCObject_t*, TOCData_t*) {
    return 0;
}
int EmptyTocSelect(TOCObject_t*, TOCData_t*, i32) {
    return 0;
}
int EmptyTocLocate(TOCObject_t*, const char*, i32, const char*, TOCData_t*) {
    return 0;
}
u32 EmptyTocCount(TOCObject_t*) {
    return 0;
}
int EmptyTocRecord(TOCObject_t*, const char*, i32*, char*) {
    return 0;
}

constexpr TOCObject_t kEmptyToc = {
    EmptyTocActivation,
    EmptyTocActivation,
    EmptyTocDestroy,
    EmptyTocMove,
    EmptyTocSelect,
    EmptyTocMove,
    EmptyTocMove,
    EmptyTocLocate,
    EmptyTocCount,
    EmptyTocRecord,
    0,
    nullptr,
    nullptr,
    0,
};

// Each database gets its own copy from prAlloc, because pDeActivate later releases it with prFree.
TOCObject_t* MakeEmptyToc() {
    auto* toc = static_cast<TOCObject_t*>(prAlloc(sizeof(TOCObject_t)));
    if (!toc)
        return nullptr;
    *toc = kEmptyToc;
    return toc;
}

// Whole ","-separated elements: the list holds the element.
bool ListHolds(const prString& list, const char* element) {
    const unsigned n = static_cast<unsigned>(std::strlen(element));
    const char* text = list.GetPtr();
    for (unsigned at = list.Index(element); at != prString::npos;
         at = list.Index(element, at + 1)) {
        // A hit inside a longer element does not count. For the list "ABC,AB" and the element
        // "AB", the hit at 0 is followed by C and rejected, while the hit at 4 stands between the
        // comma and the end and is accepted.
        const bool starts = at == 0 || text[at - 1] == ',';
        const bool ends = text[at + n] == '\0' || text[at + n] == ',';
        if (starts && ends)
            return true;
    }
    return false;
}

}  // namespace

// ---- core_DatabaseInfo ----------------------------------------------------------------------

core_DatabaseInfo::core_DatabaseInfo(const core_DatabaseInfo& source)
    : core_DBListInfo(source),
      default_fields_(source.default_fields_),
      database_(source.database_) {}

core_DatabaseInfo& core_DatabaseInfo::operator=(const core_DatabaseInfo& source) {
    if (this != &source) {
        core_DBListInfo::operator=(source);
        default_fields_ = source.default_fields_;
        // Only the pointer is copied: both objects then refer to the same database, which neither
        // of them owns.
        database_ = source.database_;
    }
    return *this;
}

int core_DatabaseInfo::HasTableofcontents() const {
    return Number(CFG_BANG10_TOC) != 0 || (*this)[CFG_SGML_TOC_DBID] != nullptr ? 1 : 0;
}

unsigned core_DatabaseInfo::GetDefaultMarkupLevel() const {
    return static_cast<unsigned>(GetItem(CFG_MARKUP_LEVEL, 0ul));
}

unsigned core_DatabaseInfo::SetDefaultMarkupLevel(unsigned level) const {
    // The length tells a missing item from a stored 0, which GetItem would report alike; a stored
    // 0 wins over level.
    if (GetItemLength(CFG_MARKUP_LEVEL) == CONFIG_NO_ITEM)
        return level;
    return GetDefaultMarkupLevel();
}

unsigned long core_DatabaseInfo::GetSearchPhraseLimit() const {
    if (GetItemLength(CFG_PHRASE_LIMIT) == CONFIG_NO_ITEM)
        return 0xFFFFFFFFul;
    return static_cast<u32>(GetItem(CFG_PHRASE_LIMIT, 0ul));
}

void core_DatabaseInfo::SetSearchPhraseLimit(unsigned long limit) {
    StoreItem(CFG_PHRASE_LIMIT, limit);
}

void core_DatabaseInfo::GetVXDataTypeInformation(unsigned type, TypeInfo& info) const {
    const prString value((*this)[CfgTag(CFG_D61_DATA_TYPE, type).c_str()]);
    // KEY=value parts separated by ","; a missing key leaves its text empty.
    auto take = [&value](const char* key) {
        const prString wanted(key);
        unsigned at = 0;
        prString part;
        // The first part that starts with the key wins, and the text behind the key is returned.
        // With "FAM=A,FMT=B", take("FMT=") passes over the first part and returns "B".
        while (value.NextSubstring(at, ",", part)) {
            if (part.GetSize() >= wanted.GetSize() &&
                std::strncmp(part.GetPtr(), key, wanted.GetSize()) == 0)
                return prString(part.GetPtr() + wanted.GetSize());
        }
        return prString();
    };
    info.family = take("FAM=");
    info.format = take("FMT=");
    info.storage = take("STOR=");
    info.characterSet = take("CHRSET=");
    info.language = take("LANG=");
    info.version = take("VER=");
    if (info.format.IsEmpty() && type == 0xFFFFFFFFu)
        info.format = prString("KRT");
}

prString core_DatabaseInfo::GetMimeType(unsigned type) const {
    return prString((*this)[CfgTag(CFG_D63_MIME_TYPE, type).c_str()]);
}

const char* core_DatabaseInfo::GetFulltextFieldname() {
    if (const char* stored = (*this)[CFG_FULL_TEXT_FIELDS])
        return stored;
    if (Number(CFG_BANG08_FULL_TEXT) == 0 || !database_)
        return nullptr;
    core_FieldTable table(database_);
    const unsigned count = table.Lookup(prString(), 1);
    prString names;
    for (unsigned i = 0; i < count; ++i) {
        core_Field& field = table.Skipto(i);
        if (!field.IsFullText())
            continue;
        const char* name = field.GetCoreObject()->shortName;
        if (!ListHolds(names, name)) {
            if (!names.IsEmpty())
                names += ",";
            names += name;
        }
    }
    if (names.IsEmpty())
        return nullptr;
    StoreItem(CFG_FULL_TEXT_FIELDS, names.GetPtr());
    // Read back from the configuration, because names and its text end with this method. The
    // stored item also lets the next call return at the first test.
    return (*this)[CFG_FULL_TEXT_FIELDS];
}

prString core_DatabaseInfo::GetFullTextVirtualField() {
    const prString stored((*this)[CFG_FULL_TEXT_RANGE]);
    // An empty stored text counts as missing here, unlike in GetFulltextFieldname, where a stored
    // item is returned whatever it holds.
    if (!stored.IsEmpty() || !database_)
        return stored;
    core_FieldTable table(database_);
    const prString field = table.GetFullTextVirtualField();
    if (!field.IsEmpty())
        StoreItem(CFG_FULL_TEXT_RANGE, field.GetPtr());
    return field;
}

// ---- core_Database: life -----------------------------------------------------------------

core_Database::core_Database(const VirtualDatabaseHandle& handle) {
    TakeCore(handle.Handle());
}

core_Database::core_Database() {
    TakeCore(nullptr);
}

core_Database::core_Database(const core_Database& source) {
    VirtualDatabase_t* from = source.core_;
    // Reopening gives the copy a core record of its own, so the two destructors do not destroy the
    // same one. Where that is not possible the copy stands over no record and IsUsable answers 0.
    TakeCore(from && from->Reopen ? from->Reopen(from) : nullptr);
}

// Takes the core database (its handle is its address), activates it once.
void core_Database::TakeCore(void* handle) {
    handle_ = VirtualDatabaseHandle(handle, 0);
    core_ = handle ? handle_.Lock() : nullptr;
    // Named with its class because virtual dispatch does not reach a derived class during
    // construction. With a null handle this only raises the count, which the destructor lowers
    // again.
    core_Database::pActivate();
    if (handle)
        handle_.Unlock();  // the activation's lock is the one that remains
}

core_Database::~core_Database() {
    // The destructor takes a lock of its own: pDeActivate gives up the activation's lock, yet the
    // record is still read after that, both here and in pDeActivate itself.
    if (handle_.Handle())
        core_ = handle_.Lock();
    // The contexts go while the record is still active, since they keep its components active and
    // refer to this object.
    DestroyContexts();
    core_Database::pDeActivate();  // the constructor's activation
    bool destroyed = false;
    // A record given up through RemoveVdb, or one that still counts other activations, is left
    // alone.
    if (owns_core_ && core_ && core_->activations == 0) {
        core_->Destroy(core_);
        core_ = nullptr;
        destroyed = true;
    }
    if (handle_.Handle()) {
        handle_.Unlock();
        if (destroyed)
            mmFree(handle_.Handle());
    }
}

void core_Database::DestroyContexts() {
    if (!contexts_)
        return;
    for (unsigned i = 0; i < ContextCount; ++i)
        delete contexts_[i];
    prFree(contexts_);
    contexts_ = nullptr;
}

int core_Database::pActivate() {
    const int was = activations_++;
    if (was != 0 || !core_)
        return was;
    core_ = handle_.Lock();
    // A database whose activation fails keeps the error pending and is
    // not used: its information stays empty.
    activation_failed_ = core_->Activate(core_) ? 0 : 1;
    if (activation_failed_)
        return was;
    info_.SetConfig(core_->config, 0);
    // empty_toc_ remembers the table made here, so pDeActivate can tell it from one the record
    // brought along.
    if (!core_->toc) {
        empty_toc_ = MakeEmptyToc();
        core_->toc = static_cast<TOCObject_t*>(empty_toc_);
    }
    return was;
}

int core_Database::pDeActivate() {
    if (activations_ <= 0)
        return 0;
    const int left = --activations_;
    if (left != 0 || !core_)
        return left;
    // Only what pActivate finished is undone; the lock was taken in both cases and is returned
    // below.
    if (!activation_failed_) {
        info_.SetConfig(nullptr, 0);
        core_->DeActivate(core_);
    }
    handle_.Unlock();
    if (empty_toc_) {
        // Taken out of the record before it is freed, so no dangling pointer stays behind; a
        // different table found there is left in place.
        if (core_->toc == empty_toc_)
            core_->toc = nullptr;
        prFree(empty_toc_);
        empty_toc_ = nullptr;
    }
    return left;
}

void core_Database::Initialize() {
    if (contexts_)
        return;
    // Set even when no contexts follow: without it the full-text lookups of info_ can only answer
    // what is already stored.
    info_.SetDatabase(this);
    if (!IsUsable() || core_->CountMembers(core_) == 0)
        return;
    auto** table = static_cast<core_Context**>(prAlloc(sizeof(core_Context*) * ContextCount));
    if (!table)
        return;
    // Zeroed before contexts_ points to it, so a context that asks for a later one while being
    // built gets null instead of garbage.
    std::memset(table, 0, sizeof(core_Context*) * ContextCount);
    contexts_ = table;
    for (unsigned i = 0; i < ContextCount; ++i)
        contexts_[i] = core_MakeContext(i, this);
    // Gives the engine a callback that answers null, so callers of GetCallback need no test of the
    // pointer.
    if (core_->searchEngine && !core_->searchEngine->GetCallback)
        core_->searchEngine->GetCallback = NoCallback;
    const u32 members = core_->CountMembers(core_);
    if (members <= 1)
        return;
    // One member of kind 5 is enough to mark the whole database: with kinds 1, 5, 5 the second
    // member stores the item and the loop stops. Null members and members without a configuration
    // are passed over.
    for (u32 i = 0; i < members; ++i) {
        VirtualDatabase_t* member = core_->GetMember(core_, i);
        if (member && member->config &&
            ConfigGetNumericValue(member->config, CFG_L23_KIND, 0) == 5) {
            info_.StoreItem(CFG_HAS_SGML, 1ul);
            break;
        }
    }
}

core_Database* core_Database::NewCopy() const {
    auto* copy = new core_Database(*this);
    if (!copy)
        return nullptr;
    if (!copy->IsUsable()) {
        delete copy;
        return nullptr;
    }
    copy->Initialize();
    return copy;
}

// ---- core_Database: members and properties ------------------------------------------------

core_Database* core_Database::GetMember(const char*) {
    return this;
}

core_Database* core_Database::GetMember(unsigned index) {
    return index == 0 ? this : nullptr;
}

core_Context* core_Database::GetContext(unsigned index) const {
    return contexts_ && index < ContextCount ? contexts_[index] : nullptr;
}

unsigned core_Database::Count() const {
    return IsUsable() ? core_->CountMembers(core_) : 0;
}

int core_Database::IsOnline() const {
    return IsUsable() ? core_->VolumesPresent(core_) : 0;
}

core_Database::Type core_Database::GetType() const {
    if (!core_)
        return Other;
    switch (core_->type) {
        case VDB_TYPE_LOCAL:
            return Local;
        case VDB_TYPE_REMOTE:
            return Remote;
        case VDB_TYPE_GROUP:
            return Group;
        default:
            return Other;
    }
}

VirtualDatabaseHandle core_Database::GetCoreHandle() const {
    return VirtualDatabaseHandle(handle_.Handle(), 0);
}

VirtualDatabaseHandle core_Database::RemoveVdb() {
    // From here on the destructor drops the contexts and its activation but neither destroys nor
    // frees the record.
    owns_core_ = 0;
    return VirtualDatabaseHandle(handle_.Handle(), 0);
}

void* core_Database::GetFile(const prString& tag) {
    if (!IsUsable())
        return nullptr;
    return core_->OpenFile(core_, 0, tag.GetPtr());
}

void* core_Database::GetFile(const prString& member, const prString& tag) {
    core_Database* database = GetMember(member.GetPtr());
    return database ? database->GetFile(tag) : nullptr;
}

void core_Database::SetClientTransformation(const char* first, const char* second,
                                            const char* text) {
    if (IsUsable())
        VDBSetClientTransformation(core_, first, second, text);
}

void core_Database::SetCurrentCharset(const char* name) {
    if (IsUsable())
        VDBSetCurrentCharset(core_, name);
}

bool core_Database::operator==(core_Database& other) {
    return prString(info_.GetId()) == prString(other.info_.GetId());
}

bool core_Database::operator==(const prString& code) {
    const prString own(info_.GetId());
    return own.GetSize() == code.GetSize() && own == code;
}

// ---- sharing -------------------------------------------------------------------------------

void core_Database::ShareCheckIn() {
    core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer;
    // Without a sanctuary share_count_ does the counting, and a group's members are not counted. A
    // check-in and its check-out must therefore both run with a sanctuary or both without one.
    if (!sanctuary) {
        ++share_count_;
        return;
    }
    sanctuary->AddDatabase(this);
    if (GetType() == Group) {
        const unsigned members = Count();
        for (unsigned i = 0; i < members; ++i)
            sanctuary->AddDatabase(GetMember(i));
    }
}

void core_Database::ShareCheckOut() {
    core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer;
    if (!sanctuary) {
        // After two check-ins the first check-out leaves 1, and the second reaches 0 and deletes
        // the object. It must therefore come from new, and the caller must not use it after its
        // own check-out.
        if (--share_count_ <= 0)
            delete this;
        return;
    }
    if (GetType() == Group) {
        const unsigned members = Count();
        for (unsigned i = 0; i < members; ++i)
            sanctuary->RemoveDatabase(GetMember(i));
    }
    // This comes last because the loop above still needs the object for its type, count and
    // members.
    sanctuary->RemoveDatabase(this);
}
