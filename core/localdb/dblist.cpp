// The local database list: entries found on the volumes, sorted, located by
// code and volume, refreshed after media changes, opened as databases.
#include "core/localdb/dblist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dirfile.h"
#include "core/dbfiles/fieldtable.h"
#include "core/group/groupdb.h"
#include "core/localdb/dblist_scan.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/testreset.h"
#include "core/runtime/unwind.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "core/search/searchcache.h"

const char LocalDBListNotice[64] = "Licensed database: use under the terms of its publisher.";

namespace {

LocalDBListCompareFn gCompare = LocalDBListNativeDriveCompare;

constexpr u32 kRecordCategory = 5;
constexpr u32 kPrivateCategory = 13;

LocalDBListPrivate* Data(DBList_t* list) {
    return static_cast<LocalDBListPrivate*>(mmLock(list->privateHandle));
}

// Keeps the list active while an operation runs, also when a failed read
// unwinds through it.
class ListInUse {
  public:
    explicit ListInUse(DBList_t* list) : list_(list) { list_->Activate(list_); }
    ~ListInUse() { list_->DeActivate(list_); }
    ListInUse(const ListInUse&) = delete;
    ListInUse& operator=(const ListInUse&) = delete;

  private:
    DBList_t* list_;
};

int CompareEntries(const void* a, const void* b) {
    auto* x = static_cast<const LocalDBListEntry*>(a);
    auto* y = static_cast<const LocalDBListEntry*>(b);
    int c = gCompare(x->volume, y->volume);
    if (c != 0)
        return c;
    return x->sequence < y->sequence ? -1 : (x->sequence > y->sequence ? 1 : 0);
}

i32 FindCode(LocalDBListPrivate* p, const char* code) {
    if (!code)
        return -1;
    for (u32 i = 0; i < p->count; ++i) {
        if (ut_stricmp(DBListEntryAt(p, i)->code, code) == 0)
            return static_cast<i32>(i);
    }
    return -1;
}

i32 FindVolume(LocalDBListPrivate* p, const char* volume, u32* count) {
    i32 first = -1;
    u32 n = 0;
    for (u32 i = 0; volume && i < p->count; ++i) {
        if (NativeFSCompareVolumes(volume, DBListEntryAt(p, i)->volume) == 1) {
            if (first < 0)
                first = static_cast<i32>(i);
            ++n;
        }
    }
    if (count)
        *count = n;
    return first;
}

// The names of the volumes that scans look at, in table order.
std::vector<std::string> ScannableVolumes() {
    std::vector<std::string> names;
    for (const char* v = NativeFSFirstVolume(0); v; v = NativeFSNextVolume()) {
        names.emplace_back(v);
    }
    return names;
}

// Scans every volume that has no entries yet. With a code, stops at the
// first volume that brings the code in and answers its index.
i32 ScanVolumes(LocalDBListPrivate* p, const char* code) {
    VolumeTableInUse table;
    if (!code)
        DBListAddHeading(p);
    for (const std::string& name : ScannableVolumes()) {
        if (DBListHasVolume(p, name.c_str()))
            continue;
        DBListScanVolume(p, name.c_str());
        if (code) {
            DBListSort(p);
            i32 found = FindCode(p, code);
            if (found >= 0)
                return found;
        }
    }
    p->scanned = 1;
    DBListSort(p);
    return -1;
}

// ---- group entries --------------------------------------------------------------------

i32 LocateEntry(DBList_t* list, const char* code);

// Checks that every member of the group entry is in the list and that no
// group contains itself, directly or through other groups. path holds the
// configurations of the groups being checked.
bool CheckGroupMembers(DBList_t* list, ConfigObject_t* group, std::vector<mmHandle>* path) {
    std::string members = ConfigGetStringValue(group, CFG_L02_MEMBER_CODES, "");
    char code[64];
    for (u32 at = 0; at < members.size();) {
        at += GetFromDelimittedList(code, members.c_str() + at, sizeof code - 1);
        if (!code[0])
            break;
        i32 index = LocateEntry(list, code);
        if (index < 0) {
            SetError(ERR_NO_MEMBER);
            return false;
        }
        mmHandle member = DBListEntryAt(Data(list), static_cast<u32>(index))->config;
        if (std::find(path->begin(), path->end(), member) != path->end()) {
            SetError(DBLIST_ERR_GROUP_CYCLE);
            return false;
        }
        auto* config = static_cast<ConfigObject_t*>(member);
        ConfigActivate(config);
        bool isGroup = ConfigGetNumericValue(config, CFG_L32_IS_DATABASE, 0) != 0 &&
                       ConfigGetItem(config, CFG_L02_MEMBER_CODES, nullptr, 0) != nullptr;
        bool ok = true;
        if (isGroup) {
            path->push_back(member);
            ok = CheckGroupMembers(list, config, path);
            path->pop_back();
        }
        ConfigDeActivate(config);
        if (!ok)
            return false;
    }
    return true;
}

// Copies every item of the entry that has a value into the group's
// information.
void CopyEntryItems(ConfigObject_t* entry, ConfigObject_t* info) {
    ConfigActivate(info);
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(entry, &value, &length); tag;
         tag = ConfigNextItem(entry, &value, &length)) {
        if (value && length > 0)
            ConfigStoreItem(info, tag, value, length);
    }
    ConfigDeActivate(info);
}

// Items the group takes from its first member when the entry lacks them.
void TakeFromFirstMember(VirtualDatabase_t* group) {
    VirtualDatabase_t* first = group->GetMember(group, 0);
    ConfigObject_t* info = group->config;
    ConfigObject_t* member = first ? first->config : nullptr;
    if (!member)
        return;
    ConfigActivate(info);
    ConfigActivate(member);
    if (!ConfigGetItem(info, CFG_D18_THESAURUS_ID, nullptr, 0)) {
        char id[17] = "";
        ConfigGetItemText(member, CFG_D18_THESAURUS_ID, id, sizeof id);
        if (id[0])
            ConfigStoreItem(info, CFG_D18_THESAURUS_ID, id, static_cast<u32>(std::strlen(id) + 1));
    }
    if (!ConfigGetItem(info, CFG_L08_SHORT_NAME, nullptr, 0)) {
        const std::string name = ConfigGetStringValue(member, CFG_L08_SHORT_NAME, "");
        ConfigStoreItem(info, CFG_L08_SHORT_NAME, name.c_str(), static_cast<u32>(name.size() + 1));
    }
    ConfigDeActivate(member);
    ConfigDeActivate(info);
}

void DiscardGroup(VirtualDatabase_t* group) {
    group->DeActivate(group);
    group->Destroy(group);
    mmFree(group);
}

// Opens a multi-database entry as a group database of its members, which
// presents itself as one local database. A member that cannot be opened
// fails the whole group (its error stays pending) and nothing is left open.
VirtualDatabase_t* OpenGroup(DBList_t* list, mmHandle entryConfig) {
    std::vector<mmHandle> path{entryConfig};
    auto* entry = static_cast<ConfigObject_t*>(entryConfig);
    if (!CheckGroupMembers(list, entry, &path)) {
        return nullptr;
    }
    VirtualDatabase_t* group = GroupDatabaseCreate("dummy");
    group->Activate(group);
    CopyEntryItems(entry, group->config);
    const std::string members = ConfigGetStringValue(entry, CFG_L02_MEMBER_CODES, "");
    char code[64];
    for (u32 at = 0; at < members.size();) {
        at += GetFromDelimittedList(code, members.c_str() + at, sizeof code - 1);
        if (!code[0])
            break;
        const i32 index = LocateEntry(list, code);
        if (index < 0) {
            SetError(ERR_NO_MEMBER);
            DiscardGroup(group);
            return nullptr;
        }
        VirtualDatabase_t* member = list->Open(list, static_cast<u32>(index));
        if (!member) {
            if (LastErrorCode() == 0)
                SetError(ERR_NO_MEMBER);
            DiscardGroup(group);
            return nullptr;
        }
        group->AddMember(group, member);
    }
    group->type = VDB_TYPE_LOCAL;
    group->CountMembers = VirtualDatabaseOneMember;  // the list's group shows as one database
    if (FieldTableObject_t* fields = group->fieldTable) {
        fields->Activate(fields);
        fields->groupDatabase = group;
        fields->DeActivate(fields);
    }
    TakeFromFirstMember(group);
    group->DeActivate(group);
    return group;
}

// ---- operations ------------------------------------------------------------------------

void ListActivate(DBList_t* list) {
    if (list->activations++ == 0) {
        list->privateData = mmLock(list->privateHandle);
        ArrayActivate(&Data(list)->entries);
    }
}

void ListDeActivate(DBList_t* list) {
    if (list->activations > 0 && --list->activations == 0) {
        ArrayDeActivate(&Data(list)->entries);
        list->privateData = nullptr;
    }
}

void ListDestroy(DBList_t* list) {
    if (!list->privateHandle)
        return;
    LocalDBListPrivate* p = Data(list);
    SearchCacheDestroy();
    ConfigDestroy(&p->config);
    ArrayActivate(&p->entries);
    for (u32 i = 0; i < p->count; ++i) {
        DBListFreeEntryConfig(DBListEntryAt(p, i));
    }
    ArrayDeActivate(&p->entries);
    ArrayDestroy(&p->entries, 0);
    ArrayDestroy(&p->damages, 0);
    mmFree(list->privateHandle);
    list->privateHandle = nullptr;
    list->privateData = nullptr;
    list->activations = 0;
}

void ListAddList(DBList_t*, DBList_t*) {}

u32 ListCount(DBList_t* list) {
    return Data(list)->count;
}

ConfigObject_t* ListGetInfo(DBList_t* list, u32 index) {
    ListInUse use(list);
    LocalDBListPrivate* p = Data(list);
    if (index >= p->count)
        return nullptr;
    return static_cast<ConfigObject_t*>(DBListEntryAt(p, index)->config);
}

i32 LocateEntry(DBList_t* list, const char* code) {
    ListInUse use(list);
    LocalDBListPrivate* p = Data(list);
    i32 found = FindCode(p, code);
    if (found < 0 && !p->scanned && code)
        found = ScanVolumes(p, code);
    // A database missing from a volume whose directory could not be read
    // is not simply absent: say which file kept it out, of a volume that
    // could have held it (another volume's damage is no answer).
    if (found < 0 && code && p->damageCount > 0 && LastErrorCode() <= ERR_WARNING) {
        const std::string report = DBListDamageFor(p, code);
        if (!report.empty()) {
            ErrorForgetMessage();  // an earlier report named another volume
            SetError(DBLIST_ERR_DAMAGED, report.c_str());
        }
    }
    return found;
}

i32 ListLocateVolume(DBList_t* list, const char* volume, u32* count) {
    ListInUse use(list);
    LocalDBListPrivate* p = Data(list);
    i32 found = FindVolume(p, volume, count);
    if (found >= 0 || p->scanned || !volume)
        return found;
    {
        VolumeTableInUse table;
        DBListAddHeading(p);
        const char* name = NativeFSLookupVolume(volume, 0);
        if (name) {
            std::string scanned = name;
            if (!DBListHasVolume(p, scanned.c_str()))
                DBListScanVolume(p, scanned.c_str());
        }
        DBListSort(p);
    }
    return FindVolume(p, volume, count);
}

int ListRefresh(DBList_t* list) {
    ListInUse use(list);
    LocalDBListPrivate* p = Data(list);
    if (p->scanned && !NativeFSVolumesChanged())
        return 0;
    // Entries of a medium that went away are dropped whether the list was
    // scanned whole or only in part (a Locate that stopped early): a partial
    // list must not keep offering a disc that is no longer in its drive.
    {
        VolumeTableInUse table;
        for (u32 i = 0; i < p->count;) {
            std::string volume = DBListEntryAt(p, i)->volume;
            const char* now = volume.empty() ? volume.c_str()  // a heading stays
                                             : NativeFSLookupVolume(volume.c_str(), 0);
            if (now && volume == now) {
                ++i;
            } else {
                DBListRemoveEntry(p, i);
            }
        }
    }
    p->scanned = 0;
    DBListForgetDamage(p);
    ScanVolumes(p, nullptr);
    return 1;
}

VirtualDatabase_t* ListOpen(DBList_t* list, u32 index) {
    ListInUse use(list);
    LocalDBListPrivate* p = Data(list);
    if (p->unusable) {
        SetError(DBLIST_ERR_NO_RESOURCE);
        return nullptr;
    }
    if (index >= p->count)
        return nullptr;
    LocalDBListEntry* entry = DBListEntryAt(p, index);
    entry->sequence = static_cast<i32>(index);
    mmHandle handle = entry->config;
    auto* config = static_cast<ConfigObject_t*>(handle);
    entry->configPtr = config;
    ConfigActivate(config);
    ConfigActivate(&p->config);
    VirtualDatabase_t* database = nullptr;
    if (ConfigGetNumericValue(config, CFG_L32_IS_DATABASE, 0) != 0) {
        DBListMapCodes(&p->config, config, 1);
        ConfigDeActivate(&p->config);
        if (ConfigGetItem(config, CFG_L02_MEMBER_CODES, nullptr, 0) != nullptr) {
            database = OpenGroup(list, handle);
        } else {
            database = LocalDatabaseCreate(config);
        }
    } else {
        ConfigDeActivate(&p->config);  // a heading: nothing to open
    }
    ConfigDeActivate(config);
    // A group's members may have been scanned in meanwhile, which sorts the
    // entries: find this one again by its configuration.
    for (u32 i = 0; i < p->count; ++i) {
        LocalDBListEntry* e = DBListEntryAt(p, i);
        if (e->config == handle)
            e->configPtr = nullptr;
    }
    return database;
}

i32 ListLocate(DBList_t* list, const char* code) {
    return LocateEntry(list, code);
}

const DBList_t kLocalListTemplate = {
    ListActivate,     ListDeActivate, ListDestroy, ListAddList, ListCount, ListGetInfo, ListOpen,
    ListLocateVolume, ListLocate,     ListRefresh, 0,           nullptr,   nullptr,
};

// Copies the program's settings that the list keeps.
void TakeProgramSettings(ConfigObject_t* from, ConfigObject_t* to) {
    ConfigActivate(from);
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(from, &value, &length); tag;
         tag = ConfigNextItem(from, &value, &length)) {
        if (std::strlen(tag) > 4 &&
            (ut_strnicmp(tag, "CORE.", 5) == 0 || ut_strnicmp(tag, "ILSOPERATOR", 11) == 0)) {
            ConfigStoreItem(to, tag, value, length);
        }
    }
    ConfigDeActivate(from);
}

// Merges the core resource file into the list configuration; false when it
// cannot be loaded or is no feature file.
bool MergeCoreResources(ConfigObject_t* config) {
    const char* name = ConfigGetStringValue(config, CFG_CORE_RESOURCE_FILE, "vxcore.rsc");
    mmHandle path = NativeFSMakePath(nullptr, nullptr, name, 1);
    if (!path)
        return false;
    OnUnwind freePath([&] { mmFree(path); });
    u32 size = 0;
    mmHandle image = VXLoadFile(static_cast<const char*>(path), kPrivateCategory, 1, &size);
    mmFree(path);
    if (!image)
        return false;
    u32 items = ConfigMergeFeatureFile(config, image);
    mmFree(image);
    return items > 0;
}

}  // namespace

void DBListSort(LocalDBListPrivate* p) {
    ArrayQsort(&p->entries, p->count, CompareEntries);
}

DBList_t* LocalDBListCreate(ConfigObject_t* config) {
    DBList_t* list = nullptr;
    CoreHandleCreate(&list, kLocalListTemplate, kRecordCategory);
    list->privateHandle =
        mmAlloc(sizeof(LocalDBListPrivate), MM_SINGLE | MM_ZEROFILL, kPrivateCategory, 0);
    LocalDBListPrivate* p = Data(list);
    ConfigPtrCreate(&p->config);
    ConfigActivate(&p->config);
    u32 cacheLimit = 0;
    if (config) {
        TakeProgramSettings(config, &p->config);
        // An explicit search-cache size wins; otherwise the cache keeps only
        // what searches lock.
        ConfigActivate(config);
        cacheLimit = static_cast<u32>(ConfigGetNumericValue(config, "CORE.MAXSEARCHCACHE", 0));
        ConfigDeActivate(config);
    }
    ArrayPtrCreate(&p->entries, sizeof(LocalDBListEntry), nullptr, ARRAY_UNLIMITED);
    ArrayPtrCreate(&p->damages, sizeof(LocalDBListDamage), nullptr, ARRAY_UNLIMITED);
    DIRSetReservedCode(ConfigGetStringValue(&p->config, DBLIST_RESERVED_DIR_ITEM, ""));

    {
        // A read refused for good takes the half-made list with it.
        OnUnwind dropList([&] {
            ConfigDeActivate(&p->config);
            ConfigDestroy(&p->config);
            ArrayDestroy(&p->entries, 0);
            ArrayDestroy(&p->damages, 0);
            mmFree(list->privateHandle);
            mmFree(list);
        });
        if (!MergeCoreResources(&p->config)) {
            ClearError();
            SetError(DBLIST_ERR_NO_RESOURCE);
            p->unusable = 1;
        }
        ConfigDeActivate(&p->config);
    }
    SearchCacheCreate();
    SearchCacheSetLimit(cacheLimit);
    return list;
}

int LocalDBListNativeDriveCompare(const char* a, const char* b) {
    const char* ca = std::strchr(a, ':');
    const char* cb = std::strchr(b, ':');
    if (ca && cb) {
        a = ca;
        b = cb;
    }
    int c = std::strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

LocalDBListCompareFn LocalDatabaseListSetCompare(LocalDBListCompareFn compare) {
    gCompare = compare ? compare : LocalDBListNativeDriveCompare;
    return gCompare;
}

void LocalDBListResetForTests() {
    gCompare = LocalDBListNativeDriveCompare;
    DirFileResetForTests();
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, LocalDBListResetForTests);
