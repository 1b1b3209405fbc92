/*
 * Keeps an ordered array of member databases beside a core group database, so that the two act as
 * one database. AddMember appends a member and merges its lists into the group's information at
 * once, SortMembers may then reorder the array, and Initialize drops members that are not online
 * and hands the rest to the core in array order. From then on the order must stay, because a
 * position answered by the core is used as an index into the array.
 */
#include "wrap/groupdatabase.h"

#include <cstring>

#include "core/group/groupdb.h"
#include "core/runtime/cfgitems.h"
#include "wrap/grouprules.h"
#include "wrap/sanctuary.h"

namespace {

// The comparison an array operation of the member array is running
// (single-threaded: one at a time).
core_GroupDatabase::Compare running_compare = nullptr;

// The array passes the addresses of its slots, and a slot holds a database pointer, hence the
// pointers to pointers. It works only inside WithCompare, since running_compare is null otherwise.
int Trampoline(const void* a, const void* b) {
    auto* x = const_cast<core_Database**>(static_cast<core_Database* const*>(a));
    auto* y = const_cast<core_Database**>(static_cast<core_Database* const*>(b));
    return running_compare(x, y);
}

// Runs the array operation with the comparison installed for Trampoline.
template <class Operation>
auto WithCompare(core_GroupDatabase::Compare compare, Operation operation) {
    // The earlier comparison is put back, not cleared, so an array operation started from within a
    // comparison leaves the outer one working. The operation must return a value, which is why
    // Sort and DeDupe answer a dummy 0.
    const core_GroupDatabase::Compare before = running_compare;
    running_compare = compare;
    auto result = operation();
    running_compare = before;
    return result;
}

VirtualDatabase_t* CreateCoreGroup(const prString& name, int ownsMembers) {
    const char* text = name.IsEmpty() ? nullptr : name.GetPtr();
    return ownsMembers ? GroupDatabaseCreate(text) : GroupDatabaseNotAGiftCreate(text);
}

// The field lists a group merges from its members, in merging order.
constexpr const char* kMergedFieldLists[] = {
    CFG_L26_MAP_TO_FIELDS,   CFG_L27_MAP_FROM_FIELDS, CFG_D12_SHOW_FIELDS,    CFG_D13_PRINT_FIELDS,
    CFG_D14_DOWNLOAD_FIELDS, CFG_L21_FIELDS,          CFG_L24_DEFAULT_FIELDS, CFG_L25_FIELDS};

int CompareBytes(const prString& a, const prString& b) {
    return a.Compare(b, 1);
}

}  // namespace

// ---- the member array ------------------------------------------------------------------

core_GroupDatabase::VDBArray::VDBArray(unsigned flags)
    : core_Array(sizeof(core_Database*), flags) {}

core_GroupDatabase::VDBArray::VDBArray(const VDBArray& source) : core_Array(source) {
    // Virtual calls made while the base is being constructed do not reach this class's CopyItem,
    // so the items are copied again from this body.
    DeleteAndCopy(source);
}

core_GroupDatabase::VDBArray& core_GroupDatabase::VDBArray::operator=(const VDBArray& source) {
    if (this != &source)
        AssignFrom(source);
    return *this;
}

core_GroupDatabase::VDBArray::~VDBArray() {
    // This has to happen here: once the base destructor runs, DeleteItem no longer resolves to the
    // empty override that leaves the databases alone.
    DeleteAll();
}

void core_GroupDatabase::VDBArray::CopyItem(void* destination, const void* source) {
    core_Database* value = source ? *static_cast<core_Database* const*>(source) : nullptr;
    std::memcpy(destination, &value, sizeof value);
}

core_Database* core_GroupDatabase::VDBArray::operator[](unsigned i) const {
    const void* slot = Of(i);
    return slot ? *static_cast<core_Database* const*>(slot) : nullptr;
}

void core_GroupDatabase::VDBArray::Append(core_Database* database) {
    PutItem(kNotFound, &database);
}

void core_GroupDatabase::VDBArray::Sort(Compare compare) {
    WithCompare(compare, [&] {
        core_Array::Sort(Trampoline);
        return 0;
    });
}

void core_GroupDatabase::VDBArray::DeDupe(Compare compare) {
    WithCompare(compare, [&] {
        core_Array::DeDupe(Trampoline);
        return 0;
    });
}

unsigned core_GroupDatabase::VDBArray::LSearch(core_Database* const* key, Compare compare,
                                               unsigned* position, unsigned start, unsigned n) {
    return WithCompare(compare,
                       [&] { return core_Array::LSearch(key, Trampoline, position, start, n); });
}

unsigned core_GroupDatabase::VDBArray::BSearch(core_Database* const* key, Compare compare,
                                               unsigned* position, unsigned start, unsigned n) {
    return WithCompare(compare,
                       [&] { return core_Array::BSearch(key, Trampoline, position, start, n); });
}

// ---- life --------------------------------------------------------------------------------

core_GroupDatabase::core_GroupDatabase(const prString& name, int ownsMembers)
    : core_Database(VirtualDatabaseHandle(CreateCoreGroup(name, ownsMembers), 0)),
      owns_members_(ownsMembers) {
    // The array is activated twice, here and again inside pActivate, and the destructor undoes
    // both.
    members_.Activate();
    core_GroupDatabase::pActivate();  // balanced by the destructor
}

core_GroupDatabase::~core_GroupDatabase() {
    core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer;
    // A registered member is given back to the sanctuary even when the group owns its members;
    // deleting it here could leave another user with a dangling pointer.
    for (unsigned i = 0; i < members_.GetCount(); ++i) {
        core_Database* member = members_[i];
        if (sanctuary && sanctuary->IsRegistered(member))
            sanctuary->RemoveDatabase(member);
        else if (owns_members_)
            delete member;
    }
    members_.DeActivate();
    core_GroupDatabase::pDeActivate();
    codes_.DestroyBuffer();
    members_.DeleteAll();
}

int core_GroupDatabase::pActivate() {
    members_.Activate();
    return core_Database::pActivate();
}

int core_GroupDatabase::pDeActivate() {
    members_.DeActivate();
    return core_Database::pDeActivate();
}

void core_GroupDatabase::Release(core_Database* member) {
    core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer;
    if (sanctuary && sanctuary->IsRegistered(member))
        sanctuary->RemoveDatabase(member);
    else if (owns_members_)
        delete member;
}

// ---- members -----------------------------------------------------------------------------

void core_GroupDatabase::AddMember(core_Database* member, int checkDuplicate) {
    if (!member)
        return;
    core_DatabaseInfo& info = member->GetDatabaseInfo();
    const prString code(info.GetId());
    if (checkDuplicate && core_ListHoldsElement(codes_.GetPtr(), code.GetPtr())) {
        // The refused member was not registered by this call, so no use is given back. It is
        // deleted only when owned and unknown to the sanctuary.
        core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer;
        if (owns_members_ && !(sanctuary && sanctuary->IsRegistered(member)))
            delete member;
        return;
    }
    members_.Append(member);
    if (core_DatabaseSanctuary* sanctuary = core_DatabaseSanctuary::Sharer)
        sanctuary->AddDatabase(member);

    core_DatabaseInfo& group = GetDatabaseInfo();
    for (const char* tag : kMergedFieldLists)
        core_GroupTagMergeFields(group, info, tag);
    if (!codes_.IsEmpty())
        codes_ += ",";
    codes_ += code;
    group.StoreItem(CFG_L01_CODE, codes_.GetPtr());
    group.ForgetId();
    core_GroupMergeSetId(group, info);
    core_GroupMergeThesaurusId(group, info);
}

void core_GroupDatabase::SortMembers(Compare compare) {
    if (Count() != 0)
        return;  // the core has the members in their order now
    members_.Sort(compare ? compare : DescendingDateInSetOrder);
}

void core_GroupDatabase::Initialize() {
    VirtualDatabase_t* core = GetCoreObject();
    if (!IsUsable() || core->CountMembers(core) != 0)
        return;
    // The index moves on only past a member that stays, because deleting item i brings the next
    // one to i. With the first member offline, i is still 0 when the second is tested.
    for (unsigned i = 0; i < members_.GetCount();) {
        core_Database* member = members_[i];
        VirtualDatabase_t* memberCore = member ? member->GetCoreObject() : nullptr;
        if (memberCore && member->IsOnline()) {
            ++i;
            continue;
        }
        // The slot goes first, so the array never holds a pointer to a deleted member.
        members_.Delete(i, 1);
        Release(member);
    }
    core_DatabaseInfo& group = GetDatabaseInfo();
    const unsigned count = members_.GetCount();
    // The extra element keeps the request above zero bytes when no member is left. If the
    // allocation fails, the members are still handed over and only the vocabulary maps are
    // skipped.
    auto** infos = static_cast<core_DBListInfo**>(prAlloc(sizeof(core_DBListInfo*) * (count + 1)));
    for (unsigned i = 0; i < count; ++i) {
        core_Database* member = members_[i];
        if (owns_members_)
            member->RemoveVdb();  // the core group answers for it now
        // Adding in array order keeps the core's positions equal to those in members_, which
        // GetMember by code relies on.
        core->AddMember(core, member->GetCoreObject());
        if (infos)
            infos[i] = &member->GetDatabaseInfo();
        if (member->GetDatabaseInfo().HasSGML())
            group.StoreItem(CFG_HAS_SGML, 1ul);
    }
    if (infos) {
        // Replaces the set-tagged L26 and L27 lists that AddMember gathered with the members' own
        // texts.
        core_GroupVocabularyMaps(group, infos, count);
        prFree(infos);
    }
    core_Database::Initialize();
}

core_Database* core_GroupDatabase::GetMember(unsigned index) {
    return members_[index];
}

core_Database* core_GroupDatabase::GetMember(const char* code) {
    if (!code || !*code)
        return this;
    VirtualDatabase_t* core = GetCoreObject();
    if (!IsUsable())
        return nullptr;
    const int index = core->CompareCode(core, code);
    return index < 0 ? nullptr : GetMember(static_cast<unsigned>(index));
}

// ---- orders --------------------------------------------------------------------------------

int core_GroupDatabase::DescendingDateInSetOrder(core_Database** a, core_Database** b) {
    core_DatabaseInfo& x = (*a)->GetDatabaseInfo();
    core_DatabaseInfo& y = (*b)->GetDatabaseInfo();
    if (const int sets = CompareBytes(prString(x.GetSetid()), prString(y.GetSetid())))
        return sets;
    if (const int dates = DescendingDateOrder(a, b))
        return dates;
    const prString codeX(x.GetId()), codeY(y.GetId());
    unsigned common = 0;
    while (common < codeX.GetSize() && common < codeY.GetSize() && codeX[common] == codeY[common])
        ++common;
    // The rests count only when both codes go on after a shared start: "ABCX" and "ABCD" are
    // compared as "X" and "D". "ABC" and "ABC1" skip this and reach the digit test, which puts
    // "ABC1" first.
    if (common > 0 && common < codeX.GetSize() && common < codeY.GetSize()) {
        const prString restX(codeX.GetPtr() + common), restY(codeY.GetPtr() + common);
        if (const int rest = CompareBytes(restX, restY))
            return rest;
    }
    auto digitFourth = [](const prString& code) {
        return code.GetSize() >= 4 && code[3] >= '0' && code[3] <= '9';
    };
    if (digitFourth(codeX) != digitFourth(codeY))
        return digitFourth(codeX) ? -1 : 1;
    return -CompareBytes(prString(x.GetName()), prString(y.GetName()));
}

int core_GroupDatabase::DescendingDateOrder(core_Database** a, core_Database** b) {
    // The dates are compared, not subtracted, since a long long difference need not fit the int
    // answer.
    const long long x = (*a)->GetDatabaseInfo().GetEndDate();
    const long long y = (*b)->GetDatabaseInfo().GetEndDate();
    return x > y ? -1 : (x < y ? 1 : 0);
}
