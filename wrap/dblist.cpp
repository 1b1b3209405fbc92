/*
 * Opens databases by code, index or selection, builds groups out of several of them and keeps
 * count of the core list's activations. A text given to CreateDB is first widened by the entry's
 * "L02", then tried in the sanctuary, as a group, as a selection and last as a plain code; the
 * group and selection steps call CreateDB again for their parts. An opened core database passes
 * through ConstructVDB, a new group through Summarise. GetDbInfo hands out one shared view, so a
 * later call rebinds what an earlier one returned.
 */
#include "wrap/dblist.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/util.h"
#include "wrap/grouprules.h"
#include "wrap/sanctuary.h"
#include "wrap/vxurl.h"

namespace {

// The parts of the text between commas outside parentheses.
prStringArray SplitOutsideParentheses(const char* text) {
    // Cuts at each comma met at depth 0: "A,S(1,2),B" gives "A", "S(1,2)" and "B". Empty parts are
    // kept, so "A," gives two parts and "" one, while null gives none.
    prStringArray parts;
    if (!text)
        return parts;
    int depth = 0;
    const char* start = text;
    for (const char* c = text;; ++c) {
        // An unmatched ")" leaves the depth at 0, so later commas still split; an unclosed "("
        // keeps the rest of the text in one part.
        if (*c == '(')
            ++depth;
        else if (*c == ')' && depth > 0)
            --depth;
        if (*c == '\0' || (*c == ',' && depth == 0)) {
            parts.Add(prString(start, static_cast<int>(c - start)));
            if (*c == '\0')
                break;
            start = c + 1;
        }
    }
    return parts;
}

bool HasCommaOutsideParentheses(const char* text) {
    return SplitOutsideParentheses(text).GetCount() > 1;
}

// A code list as an entry's "L02" writes it (codes separated by commas or
// blanks) as a comma list.
prString CommaList(const char* codes) {
    // "AB CD,,EF" becomes "AB,CD,EF": a run of separators ends one code, and nothing is added for
    // the gaps.
    prString list;
    prString code;
    for (const char* c = codes;; ++c) {
        if (*c != '\0' && *c != ',' && *c != ' ' && *c != '\t') {
            code.Append(c, 1);
            continue;
        }
        // The terminating zero reaches this step as well, so the last code is added before the
        // loop ends.
        if (!code.IsEmpty()) {
            if (!list.IsEmpty())
                list += ",";
            list += code;
            code.DestroyBuffer();
        }
        if (*c == '\0')
            break;
    }
    return list;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return ut_strnicmp(text, prefix, static_cast<u32>(std::strlen(prefix))) == 0;
}

// Whether a name=value pair of a selection may become an item of the
// databases it opens: never an item naming a file, a library or a setting,
// never a value that is a path.
bool PairIsSafe(const prString& name, const prString& value) {
    // The empty test comes before those that read the first character.
    const char* tag = name.GetPtr();
    if (name.IsEmpty() || tag[0] == ':' || tag[0] == '!' || StartsWithNoCase(tag, "filelink.") ||
        StartsWithNoCase(tag, "component.") || ut_stricmp(tag, "FL") == 0)
        return false;
    const char* text = value.GetPtr();
    if (value.Index('\\') != prString::npos || value.Index('/') != prString::npos ||
        value.Index("..") != prString::npos)
        return false;
    // A ":" in second place is taken for a drive, so "C:data" is refused while "1995:1996" passes.
    return !(value.GetSize() >= 2 && text[1] == ':');
}

// The name=value pairs of the selection's "N" parts.
void ReadPairs(const char* selection, prStringArray* pairs) {
    // Bodies are split at commas, so a value cannot hold one: "N(a=1,b=2)" gives "a=1" and "b=2".
    // The split at "=" is left to StorePairs.
    core_DecodeVXUrl url(selection);
    while (url.NextPart()) {
        if (url.GetCodeId() != core_DecodeVXUrl::Names)
            continue;
        unsigned at = 0;
        prString pair;
        while (url.GetBody().NextSubstring(at, ",", pair)) {
            if (!pair.IsEmpty())
                pairs->Add(pair);
        }
    }
}

}  // namespace

// ---- core_DBList ------------------------------------------------------------------------

core_Database* core_DBList::ResolveDbId(const char* code) {
    // The sanctuary is asked with the whole text, because a registered group is found under its
    // full code list, not under its parts.
    if (core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer) {
        if (core_Database* shared = sanctuary->FindDatabase(code))
            return shared;
    }
    if (code && HasCommaOutsideParentheses(code))
        return BuildGroupDatabase(code);
    return nullptr;
}

core_GroupDatabase* core_DBList::BuildGroupDatabase(const char* codes) {
    core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer;
    // With a sanctuary the members are its; otherwise the group's. A group
    // not given back goes with the members it holds, on a read refused for
    // good while a member opens (a jump past this frame) too.
    std::unique_ptr<core_GroupDatabase> group(
        new core_GroupDatabase(prString(codes), sanctuary ? 0 : 1));
    if (!group || !group->IsUsable())
        return nullptr;  // the core could not make a group: its error stays
    prString missing;
    prStringArray parts = SplitOutsideParentheses(codes);
    // Each part goes through CreateDB, so it may be a code, an entry with member codes or a
    // selection, and may itself come back as a group. Empty parts, as in "A,,B", are neither
    // opened nor reported missing.
    for (unsigned i = 0; i < parts.GetCount(); ++i) {
        const prString& part = parts[i];
        if (part.IsEmpty())
            continue;
        core_Database* found = CreateDB(part.GetPtr());
        core_RemoteConnectionAccess* remote = core_RemoteConnectionAccess::Current();
        // With a server connection a failed open is tried once more after a refresh. A second
        // failure puts the part among the missing codes, and the group goes on without it.
        if (!found && remote) {
            remote->RefreshForMissingCode();
            found = CreateDB(part.GetPtr());
        }
        if (!found) {
            if (!missing.IsEmpty())
                missing += ",";
            missing += part;
            continue;
        }
        // A single database, or a group that is its own first member, is added whole. Other groups
        // are unpacked below, so the new group holds their members directly: "AB,S(05)" with S(05)
        // opening CD and EF gets AB, CD and EF.
        if (found->GetType() != core_Database::Group || found->GetMember(0u) == found) {
            group->AddMember(found, 1);
            continue;
        }
        // A group found for a part gives its members. The sanctuary's shared
        // members are shared; a group made here for the part is ours: its
        // members are reopened for the new group and it is deleted.
        const bool shared = sanctuary && sanctuary->IsRegistered(found);
        // A group made here for the part goes once its members are copied,
        // and also when a copy meets a read refused for good (a jump past
        // this frame).
        std::unique_ptr<core_Database> made(shared ? nullptr : found);
        for (unsigned m = 0; core_Database* member = found->GetMember(m); ++m)
            group->AddMember(shared ? member : member->NewCopy(), 1);
    }
    // Returning here deletes the group through its unique_ptr, and the missing codes gathered so
    // far go unreported.
    if (group->GetMemberCount() == 0)
        return nullptr;
    if (sort_)
        group->SortMembers(sort_);
    group->Initialize();
    if (group->Count() == 0)
        return nullptr;  // no member is present
    // The summary reads the members, so it runs once they are all added, sorted and initialised.
    // Only then does release hand the group to the caller.
    Summarise(group.get(), missing);
    return group.release();
}

void core_DBList::Summarise(core_GroupDatabase* group, const prString& missing) {
    core_DatabaseInfo& info = group->GetDatabaseInfo();
    // Stored before the allocation below, so the missing codes are kept even when that fails.
    if (!missing.IsEmpty())
        info.StoreItem(CFG_GROUP_MISSING_CODES, missing.GetPtr());
    const unsigned count = group->GetMemberCount();
    auto** members =
        static_cast<core_DBListInfo**>(prAlloc(sizeof(core_DBListInfo*) * (count + 1)));
    if (!members)
        return;
    // The array only points at information the members own, so it alone is freed afterwards.
    for (unsigned i = 0; i < count; ++i)
        members[i] = &group->GetMember(i)->GetDatabaseInfo();
    core_GroupThesaurusSummary(info, members, count);
    core_GroupSetCount(info, members, count);
    prFree(members);
}

// ---- core_CoreDBList: life ---------------------------------------------------------------

core_CoreDBList::core_CoreDBList(const DBListHandle& handle) {
    // Within a constructor or the destructor the virtual pActivate and pDeActivate resolve to this
    // class's versions; an override in a derived class does not run.
    Take(handle.Handle());
}

core_CoreDBList::core_CoreDBList() = default;

core_CoreDBList::~core_CoreDBList() {
    Drop();
}

void core_CoreDBList::Take(void* handle) {
    // Overwrites the handle and the counter, so a former core list must already have been dropped
    // or given up.
    handle_ = DBListHandle(handle, 0);
    list_ = nullptr;
    activations_ = 0;
    if (handle)
        pActivate();
}

// Deactivates the core list entirely, destroys and frees it.
void core_CoreDBList::Drop() {
    // The loop relies on list_ being set whenever the counter is above 0; pDeActivate would
    // otherwise return without counting down.
    while (activations_ > 0)
        pDeActivate();
    if (DBList_t* list = static_cast<DBList_t*>(handle_.Handle())) {
        list->Destroy(list);
        mmFree(list);
    }
    handle_ = DBListHandle(nullptr, 0);
    list_ = nullptr;
}

void core_CoreDBList::SetDBList(const DBListHandle& handle) {
    Drop();
    Take(handle.Handle());
}

DBListHandle core_CoreDBList::RemoveDbl() {
    while (activations_ > 0)
        pDeActivate();
    // The handle is copied before the member is cleared. With handle_ empty, the destructor finds
    // nothing to destroy and the list is the caller's alone.
    DBListHandle handle(handle_.Handle(), 0);
    handle_ = DBListHandle(nullptr, 0);
    list_ = nullptr;
    return handle;
}

void core_CoreDBList::pActivate() {
    if (!handle_.Handle())
        return;
    // Lock gives the pointer the other methods work on. Until the first activation list_ is null,
    // and they answer as an empty list would.
    list_ = static_cast<DBList_t*>(handle_.Lock());
    list_->Activate(list_);
    ++activations_;
}

void core_CoreDBList::pDeActivate() {
    // A surplus call does nothing, which keeps the counter from falling below 0.
    if (activations_ <= 0 || !list_)
        return;
    info_.SetConfig(nullptr, 0);  // the entries may change while inactive
    handle_.Unlock();
    list_->DeActivate(list_);
    --activations_;
}

void core_CoreDBList::Reset() {
    // Cycles a single activation, unlike CycleActivation. On an inactive list the first call does
    // nothing and the second leaves it active once.
    pDeActivate();
    pActivate();
}

// ---- core_CoreDBList: entries -------------------------------------------------------------

unsigned core_CoreDBList::Count() {
    return list_ ? list_->Count(list_) : 0;
}

int core_CoreDBList::LocateDB(const char* code) {
    return list_ && code ? list_->Locate(list_, code) : -1;
}

core_DBListInfo* core_CoreDBList::GetDbInfo(unsigned index) {
    if (!list_ || index >= Count())
        return nullptr;
    ConfigObject_t* entry = list_->GetInfo(list_, index);
    if (!entry)
        return nullptr;
    // The 0 leaves ownership of the entry with the core list. Binding also empties the view's
    // cached code, and the list pointer is what lets FindSetBySearch open the entry's database.
    info_.SetConfig(entry, 0);
    info_.SetDatabaseList(this);
    return &info_;
}

int core_CoreDBList::Refresh() {
    pDeActivate();
    pActivate();
    return list_ ? list_->Refresh(list_) : 0;
}

void core_CoreDBList::Disconnect() {
    // The sanctuary lets go of its databases while the core list is still active; the activation
    // is cycled after that.
    if (core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer)
        sanctuary->Disconnect();
    CycleActivation();
}

void core_CoreDBList::CycleActivation() {
    // Saved because pDeActivate lowers the counter: 2 goes down to 0 and back to 2, and 0 stays 0.
    const int count = activations_;
    while (activations_ > 0)
        pDeActivate();
    while (activations_ < count)
        pActivate();
}

// ---- core_CoreDBList: opening ------------------------------------------------------------

core_Database* core_CoreDBList::ConstructVDB(VirtualDatabase_t* core) {
    if (!core)
        return nullptr;
    // The type is set before the object is built over the core database, so the object starts with
    // the right one.
    if (list_type_ == RemoteList)
        core->type = VDB_TYPE_REMOTE;
    auto* database = new core_Database(VirtualDatabaseHandle(core, 0));
    if (!database) {
        core->Destroy(core);
        mmFree(core);
        return nullptr;
    }
    if (!database->IsUsable()) {
        delete database;  // the core's error stays pending
        return nullptr;
    }
    database->Initialize();
    core_DatabaseInfo& info = database->GetDatabaseInfo();
    const char* thesaurus = info[CFG_BANG01_THESAURUS];
    // With the thesaurus item at "1", a single database gets the group summary items too, each as
    // 1, so code that reads them finds them without a group.
    if (thesaurus && std::strcmp(thesaurus, "1") == 0) {
        info.StoreItem(CFG_GROUP_THESAURUS_COUNT, "1");
        info.StoreItem(CFG_GROUP_SAME_THESAURUS, "1");
        info.StoreItem(CFG_GROUP_SET_COUNT, "1");
    }
    return database;
}

core_Database* core_CoreDBList::CreateDB(unsigned index) {
    if (!list_ || index >= Count())
        return nullptr;
    // The core open leaves through the error trap where it cannot go on
    // (every file slot in use, a medium refused for good): the open fails
    // with the error pending and the program goes on.
    VirtualDatabase_t* core = nullptr;
    // The lambda fills core by reference; it stays null unless Open returns a database, and
    // ConstructVDB answers null for null.
    if (ErrorTrapRun([&] { core = list_->Open(list_, index); }) != 0)
        return nullptr;
    return ConstructVDB(core);
}

core_Database* core_CoreDBList::CreateDB(const char* code) {
    if (!code || !*code || !list_)
        return nullptr;
    core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer;
    prString text(code);
    const int index = LocateDB(code);
    // An "L02" of "AB CD" turns the text into "AB,CD", and the steps below work on that list. An
    // unknown code, or an entry without members, leaves the text as given.
    if (index >= 0) {
        core_DBListInfo* info = GetDbInfo(static_cast<unsigned>(index));
        const prString members = CommaList(info ? prString(info->GetIdList()).GetPtr() : "");
        if (!members.IsEmpty())
            text = members;
    }
    if (sanctuary) {
        if (core_Database* shared = sanctuary->FindDatabase(text.GetPtr()))
            return shared;
    }
    // A group that cannot be built does not end the call; the text goes on to the selection and
    // plain code steps.
    if (HasCommaOutsideParentheses(text.GetPtr())) {
        if (core_Database* group = BuildGroupDatabase(text.GetPtr()))
            return group;
    }
    if (text.Index('(') != prString::npos) {
        prStringArray pairs;
        // The recursive call gets the codes of the matching entries, not the selection: "S(05)"
        // matching AB and CD goes on as "AB,CD" and opens as a group. The pairs wait until then
        // because they are stored in the opened members.
        const prString codes = SelectCodes(text.GetPtr(), &pairs);
        if (codes.IsEmpty())
            return nullptr;
        core_Database* database = CreateDB(codes.GetPtr());
        if (database)
            StorePairs(database, pairs);
        return database;
    }
    text.UpperCase();
    const int found = LocateDB(text.GetPtr());
    return found >= 0 ? CreateDB(static_cast<unsigned>(found)) : nullptr;
}

prString core_CoreDBList::SelectCodes(const char* selection, prStringArray* pairs) {
    prString codes;
    bool first = true;
    const unsigned count = Count();
    for (unsigned i = 0; i < count; ++i) {
        core_DBListInfo* info = GetDbInfo(i);
        if (!info || !info->Contains(selection))
            continue;
        const prString code(info->GetId());
        // Entries can share a code; listing it once keeps the group from opening it twice.
        if (codes.IsEmpty() || !core_ListHoldsElement(codes.GetPtr(), code.GetPtr())) {
            if (!codes.IsEmpty())
                codes += ",";
            codes += code;
        }
        // The pairs belong to the selection, not to an entry, so they are read once, at the first
        // match.
        if (first && pairs)
            ReadPairs(selection, pairs);
        first = false;
    }
    return codes;
}

void core_CoreDBList::StorePairs(core_Database* database, const prStringArray& pairs) {
    for (unsigned p = 0; p < pairs.GetCount(); ++p) {
        const prString& pair = pairs[p];
        // Splits at the first "=", so "a=b=c" gives the name "a" and the value "b=c". A pair
        // without "=" is skipped.
        const unsigned equals = pair.Index('=');
        if (equals == prString::npos)
            continue;
        const prString name(pair.GetPtr(), static_cast<int>(equals));
        const prString value(pair.GetPtr() + equals + 1);
        if (!PairIsSafe(name, value))
            continue;
        const unsigned members = database->Count();
        for (unsigned m = 0; m < members; ++m) {
            if (core_Database* member = database->GetMember(m))
                member->GetDatabaseInfo().StoreItem(name.GetPtr(), value.GetPtr());
        }
    }
}

core_Database* core_CoreDBList::CreateMultipleDBs(const char* indexes) {
    if (!indexes)
        return nullptr;
    // "3" opens entry 3 by itself, while "3,7" makes a group of entries 3 and 7.
    if (!std::strchr(indexes, ','))
        return CreateDB(static_cast<unsigned>(std::strtoul(indexes, nullptr, 10)));
    core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer;
    // A plain pointer holds the group here, so each early return below has to delete it.
    auto* group = new core_GroupDatabase(prString(), sanctuary ? 0 : 1);
    if (!group)
        return nullptr;
    if (!group->IsUsable()) {
        delete group;
        return nullptr;
    }
    prString missing;
    unsigned at = 0;
    prString number;
    const prString text(indexes);
    while (text.NextSubstring(at, ",", number)) {
        if (number.IsEmpty())
            continue;
        const unsigned index = static_cast<unsigned>(std::strtoul(number.GetPtr(), nullptr, 10));
        core_Database* database = CreateDB(index);
        core_RemoteConnectionAccess* remote = core_RemoteConnectionAccess::Current();
        if (!database && remote) {
            remote->RefreshForMissingCode();
            database = CreateDB(index);
        }
        if (database) {
            group->AddMember(database, 1);
            continue;
        }
        // An entry that exists but does not open is listed by its code. An index past the entries
        // has no code and leaves no trace.
        if (core_DBListInfo* info = GetDbInfo(index)) {
            if (!missing.IsEmpty())
                missing += ",";
            missing += info->GetId();
        }
    }
    if (group->GetMemberCount() == 0) {
        delete group;
        return nullptr;
    }
    group->Initialize();
    if (group->Count() == 0) {
        delete group;
        return nullptr;
    }
    Summarise(group, missing);
    return group;
}

prString* core_CoreDBList::LocateMultipleDBs(const char* text) {
    // A null text gives an empty string rather than null.
    auto* indexes = new prString();
    if (!indexes || !text)
        return indexes;
    auto add = [indexes](unsigned index) {
        if (!indexes->IsEmpty())
            *indexes += ",";
        *indexes += static_cast<unsigned long>(index);
    };
    // A selection is tested as a whole against the entries, giving indexes in list order; a code
    // list is looked up code by code, giving them in the order written.
    if (std::strchr(text, '(')) {
        const unsigned count = Count();
        for (unsigned i = 0; i < count; ++i) {
            core_DBListInfo* info = GetDbInfo(i);
            if (info && info->Contains(text))
                add(i);
        }
        return indexes;
    }
    unsigned at = 0;
    prString code;
    const prString codes(text);
    while (codes.NextSubstring(at, ",", code)) {
        // Empty and unknown codes are passed over, so the result can hold fewer indexes than the
        // text has codes.
        const int index = code.IsEmpty() ? -1 : LocateDB(code.GetPtr());
        if (index >= 0)
            add(static_cast<unsigned>(index));
    }
    return indexes;
}

// ---- core_LocalDBList --------------------------------------------------------------------

core_LocalDBList::core_LocalDBList(core_Config& configuration, int) {
    list_type_ = LocalList;
    // The created core list becomes this object's own; Drop destroys and frees it.
    SetDBList(DBListHandle(LocalDBListCreate(configuration.GetCoreObject()), 0));
}
