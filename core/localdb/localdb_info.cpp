// The database information configuration of a local database.
#include <cstring>
#include <string>

#include "core/localdb/localdb.h"
#include "core/localdb/localdb_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/native.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/unwind.h"

namespace {

constexpr const char* kFamilyFile = "dbtags.cfg";

// The family settings of "dbtags.cfg" and the modification time of the
// reading (the file is read again when it changes).
mmHandle gFamilySettings = nullptr;
i64 gFamilyTime = -1;

// The file's modification time, or -1 when it cannot be had.
i64 FamilyFileTime() {
    NativeFileHandle slot = NativeFileHandleCreate(kFamilyFile);
    if (slot < 0)
        return -1;
    i64 time = -1;
    if (NativeGetUpdateTime(slot, &time) != 0)
        time = -1;
    NativeFileHandleDestroy(slot);
    return time;
}

void DropFamilySettings() {
    if (gFamilySettings) {
        ConfigDestroy(static_cast<ConfigObject_t*>(gFamilySettings));
        mmFree(gFamilySettings);
    }
    gFamilySettings = nullptr;
    gFamilyTime = -1;
}

ConfigObject_t* FamilySettings() {
    const i64 time = FamilyFileTime();
    if (time != gFamilyTime || !gFamilySettings) {
        DropFamilySettings();
        gFamilySettings = ConfigCreate();
        gFamilyTime = time;
        if (time >= 0) {
            auto* settings = static_cast<ConfigObject_t*>(gFamilySettings);
            ConfigActivate(settings);
            TagFileLoad(settings, kFamilyFile);
            ConfigDeActivate(settings);
        }
    }
    return static_cast<ConfigObject_t*>(gFamilySettings);
}

void CopyItems(ConfigObject_t* from, ConfigObject_t* to) {
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(from, &value, &length); tag;
         tag = ConfigNextItem(from, &value, &length)) {
        const std::string name = tag;  // the next store may move the items
        ConfigStoreItem(to, name.c_str(), value, length);
    }
}

}  // namespace

mmHandle LocalDICreate(ConfigObject_t* entry) {
    mmHandle handle = ConfigCreate();
    auto* info = static_cast<ConfigObject_t*>(handle);
    ConfigActivate(entry);
    ConfigActivate(info);
    // A file that cannot be had (every file slot in use) leaves through the
    // error trap: give both back as found.
    OnUnwind undo([&] {
        ConfigDeActivate(info);
        ConfigDeActivate(entry);
        ConfigDestroy(info);
        mmFree(handle);
    });
    ConfigSetMixedCaseTags(info, entry->mixedCase);
    CopyItems(entry, info);
    char family[16] = "";
    if (ConfigGetItemText(entry, CFG_L07_FAMILY, family, sizeof family)) {
        const std::string tag = std::string(family) + ".D110";
        if (!ConfigGetItem(entry, tag.c_str(), nullptr, 0)) {
            ConfigObject_t* settings = FamilySettings();
            ConfigActivate(settings);
            const void* value = ConfigGetItem(settings, tag.c_str(), nullptr, 0);
            const u32 length = ConfigGetItemLength(settings, tag.c_str());
            if (value && length != CONFIG_NO_ITEM)
                ConfigStoreItem(info, tag.c_str(), value, length);
            ConfigDeActivate(settings);
        }
    }
    const char* file = ConfigGetStringValue(info, CFG_78_INFO_FILE, nullptr);
    if (file) {
        const std::string path = file;
        TagFileLoad(info, path.c_str());
    }
    ConfigDeActivate(info);
    ConfigDeActivate(entry);
    return handle;
}

void LocalDIResetForTests() {
    DropFamilySettings();
}
