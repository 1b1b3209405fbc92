// Scanning volumes for their directory files: disc-list directories with
// DISC.DBL, feature-file directories DISC.VFF, and the entries they make.
#include "core/localdb/dblist_scan.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dirfile.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/unwind.h"
#include "core/runtime/util.h"
#include "core/runtime/vxfile.h"

namespace {

constexpr u32 kLoadCategory = 13;

// A configuration value as text (up to its NUL); empty when absent.
std::string ItemText(ConfigObject_t* config, const char* tag) {
    u32 length = ConfigGetItemLength(config, tag);
    const char* value = ConfigGetItem(config, tag, nullptr, 0);
    if (!value || length == CONFIG_NO_ITEM)
        return std::string();
    return std::string(value, strnlen(value, length));
}

bool HasValue(ConfigObject_t* config, const char* tag) {
    return ConfigGetItem(config, tag, nullptr, 0) != nullptr;
}

void StoreText(ConfigObject_t* config, const char* tag, const char* text) {
    ConfigStoreItem(config, tag, text, static_cast<u32>(std::strlen(text) + 1));
}

void StoreFlags(ConfigObject_t* config, u32 value) {
    ConfigStoreNumericValue(config, CFG_L31_FOUND_ON_VOLUME, value);
    ConfigStoreNumericValue(config, CFG_L32_IS_DATABASE, value);
    ConfigStoreNumericValue(config, CFG_L36_ON_VOLUME, value);
}

void FreeConfig(mmHandle handle) {
    ConfigDestroy(static_cast<ConfigObject_t*>(handle));
    mmFree(handle);
}

// Appends an entry over the (inactive) configuration, which the list owns
// from now on. The code and volume come from its "L01" and ":54"; a code
// that does not fit the entry is refused (the configuration is freed).
bool AppendEntry(LocalDBListPrivate* p, mmHandle handle, bool heading = false) {
    auto* config = static_cast<ConfigObject_t*>(handle);
    ConfigActivate(config);
    std::string code = heading ? std::string() : ItemText(config, CFG_L01_CODE);
    std::string volume = heading ? std::string() : ItemText(config, CFG_54_VOLUME);
    ConfigDeActivate(config);
    if (!heading && (code.empty() || code.size() >= DBLIST_CODE_SIZE)) {
        NativeDebug("\nDatabase code refused: %.40s", code.c_str());
        FreeConfig(handle);
        return false;
    }
    LocalDBListEntry entry{};
    std::snprintf(entry.volume, sizeof entry.volume, "%s", volume.c_str());
    std::snprintf(entry.code, sizeof entry.code, "%s", code.c_str());
    entry.sequence = static_cast<i32>(p->count);
    entry.config = handle;
    void* slot = ArrayOf(&p->entries, p->count, nullptr);
    if (!slot) {
        FreeConfig(handle);
        return false;
    }
    std::memcpy(slot, &entry, sizeof entry);
    ++p->count;
    return true;
}

// The list configuration's text item (the list configuration is inactive
// between operations).
std::string ListSetting(LocalDBListPrivate* p, const char* tag) {
    ConfigActivate(&p->config);
    std::string value = ItemText(&p->config, tag);
    ConfigDeActivate(&p->config);
    return value;
}

std::string PathOnVolume(const std::string& volume, const std::string& file) {
    mmHandle path = NativeFSMakePath(volume.c_str(), nullptr, file.c_str(), 1);
    std::string text = path ? static_cast<const char*>(path) : file;
    mmFree(path);
    return text;
}

bool FileOpensForReading(const std::string& path) {
    NativeFileHandle slot = NativeFileHandleCreate(path.c_str());
    const int opened = NativeOpen(slot, NATIVE_MODE_READ);
    NativeFileHandleDestroy(slot);
    return opened != 0;
}

// A disc-list record whose code is one its writer makes: letters and
// digits (four, or eight when its second half is one too; a shorter one is
// padded with blanks or NULs). Text lengths past their fields are cut to
// them when read: only the title shown suffers.
bool DiscRecordSound(const u8* data, u32 index) {
    const u8* r = data + static_cast<size_t>(index) * DISC_RECORD_SIZE;
    u32 n = 0;
    while (n < 4 && r[n] != 0 && r[n] != ' ') {
        if (!CharIsAlnum(r[n]))
            return false;
        ++n;
    }
    for (u32 i = n; i < 4; ++i) {
        if (r[i] != 0 && r[i] != ' ')
            return false;
    }
    return n > 0;
}

// The disc list and the directory describe the same databases: each code
// whose files the directory names (a dictionary, lists, record texts, a
// description) has a record, and each record holds a code. A changed byte
// of a code, or a list cut short, breaks that; the first mismatch is
// answered ("" when they agree). (A record whose code the directory names
// nothing of lists a database that opens to nothing, as it always did.)
std::string DiscListMismatch(ConfigObject_t* directory, const std::string& directoryName,
                             const u8* data, u32 size, u32 count) {
    std::vector<std::string> codes;
    if (count == 0)
        return "lists no database";
    if (count * DISC_RECORD_SIZE > size ||
        (count == size / DISC_RECORD_SIZE && size % DISC_RECORD_SIZE != 0))
        return "ends inside a record";
    for (u32 i = 0; i < count; ++i) {
        DiscListRecord record;
        if (!DiscRecordSound(data, i) || !DiscListRecordRead(data, size, i, &record))
            return "has a damaged record " + std::to_string(i + 1);
        codes.emplace_back(record.code);
    }
    for (const char* tag = ConfigFirstItem(directory, nullptr, nullptr); tag;
         tag = ConfigNextItem(directory, nullptr, nullptr)) {
        const char* dot = std::strchr(tag, '.');
        if (!dot || dot == tag || ut_strnicmp(tag, "DISC.", 5) == 0)
            continue;
        const char* kind = DIRDatabaseExtensionTag(dot);
        if (!kind || (std::strcmp(kind, CFG_17_TERM_INDEX) != 0 &&
                      std::strcmp(kind, CFG_19_INVERTED_FILE) != 0 &&
                      std::strcmp(kind, CFG_21_RECORD_TEXT) != 0 &&
                      std::strcmp(kind, CFG_51_FEATURE_FILE) != 0 &&
                      std::strcmp(kind, CFG_10_OLD_FEATURE_FILE) != 0))
            continue;
        const std::string code(tag, dot);
        bool listed = false;
        for (const std::string& c : codes)
            listed = listed || ut_stricmp(c.c_str(), code.c_str()) == 0;
        if (!listed)
            return "has no record of " + code + ", which " + directoryName + " names";
    }
    return std::string();
}

// ---- damage met while scanning ----------------------------------------------------

// The codes a damaged volume could have held, gathered from what of its
// directory file and disc list can still be read.
class PossibleCodes {
  public:
    void Add(const std::string& code) {
        if (code.empty() || code.size() >= DBLIST_CODE_SIZE)
            return;
        for (const std::string& known : codes_) {
            if (ut_stricmp(known.c_str(), code.c_str()) == 0)
                return;
        }
        codes_.push_back(code);
    }

    // Every CODE of the directory's items CODE.EXT and CODE.TAG (the
    // disc's own DISC.* items name no database).
    void AddDirectoryCodes(ConfigObject_t* directory) {
        for (const char* tag = ConfigFirstItem(directory, nullptr, nullptr); tag;
             tag = ConfigNextItem(directory, nullptr, nullptr)) {
            const char* dot = std::strchr(tag, '.');
            if (dot && dot != tag && ut_strnicmp(tag, "DISC.", 5) != 0)
                Add(std::string(tag, dot));
        }
    }

    // The codes of the disc list's records that can be read.
    void AddDiscListCodes(const u8* data, u32 size) {
        const u32 count = DiscListCount(data, size);
        for (u32 i = 0; i < count; ++i) {
            DiscListRecord record;
            if (DiscRecordSound(data, i) && DiscListRecordRead(data, size, i, &record))
                Add(record.code);
        }
    }

    // For the report: each code followed by a blank, or "*" (any code) when
    // nothing could be read or the codes do not fit.
    std::string Text() const {
        std::string text;
        for (const std::string& code : codes_)
            text += code + " ";
        return text.empty() || text.size() >= sizeof(LocalDBListDamage{}.codes) ? "*" : text;
    }

  private:
    std::vector<std::string> codes_;
};

// Keeps why a volume's databases could not be listed, with the codes it
// could have held. The scan sets no error: it runs inside other operations,
// and the volume may hold nothing the caller wants; a Locate that finds
// nothing reports the first volume that could have held its code.
void NoteDamage(LocalDBListPrivate* p, const std::string& file, const char* why,
                const PossibleCodes& codes) {
    NativeDebug("\nDatabases not listed: %s (%s)", file.c_str(), why);
    // The file's name and why first, then its path: a long path is what
    // the message cuts, and the why may name a second file.
    size_t slash = file.find_last_of("\\/:");
    // Every volume's disc list has the one name: its folder says whose.
    if (slash != std::string::npos && slash > 0 &&
        ut_stricmp(file.c_str() + slash + 1, "DISC.DBL") == 0)
        slash = file.find_last_of("\\/:", slash - 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    LocalDBListDamage note{};
    std::snprintf(note.report, sizeof note.report, "%s %s: %s", name.c_str(), why, file.c_str());
    std::snprintf(note.codes, sizeof note.codes, "%s", codes.Text().c_str());
    ArrayActivate(&p->damages);
    bool known = false;  // a volume scanned again (each Locate retries it)
    for (u32 i = 0; i < p->damageCount && !known; ++i) {
        auto* seen = static_cast<LocalDBListDamage*>(ArrayOf(&p->damages, i, nullptr));
        known = seen && std::strcmp(seen->report, note.report) == 0;
    }
    if (!known) {
        if (void* slot = ArrayOf(&p->damages, p->damageCount, nullptr)) {
            std::memcpy(slot, &note, sizeof note);
            ++p->damageCount;
        }
    }
    ArrayDeActivate(&p->damages);
}

// The codes the directory file still names when it gives no disc list,
// read as a plain tag file.
void AddLooseDirectoryCodes(PossibleCodes* codes, const std::string& volume,
                            const std::string& file) {
    ConfigObject_t directory;
    ConfigPtrCreate(&directory);
    ConfigActivate(&directory);
    OnUnwind release([&] {
        ConfigDeActivate(&directory);
        ConfigDestroy(&directory);
    });
    if (DIRLoad(&directory, volume.c_str(), nullptr, file.c_str(), 0))
        codes->AddDirectoryCodes(&directory);
    ConfigDeActivate(&directory);
    ConfigDestroy(&directory);
}

// The codes of a disc list of the volume that no directory file leads to.
void AddDiscListFileCodes(PossibleCodes* codes, const std::string& path) {
    u32 size = 0;
    mmHandle image = VXLoadFile(path.c_str(), kLoadCategory, 1, &size);
    if (image)
        codes->AddDiscListCodes(static_cast<const u8*>(image), size);
    mmFree(image);
}

// ---- disc-list directories ---------------------------------------------------------

void MakeDiscListEntry(LocalDBListPrivate* p, ConfigObject_t* directory,
                       const DiscListRecord& record, u32 index, const std::string& oldKeyCode) {
    mmHandle handle = ConfigCreate();
    auto* config = static_cast<ConfigObject_t*>(handle);
    ConfigActivate(config);
    StoreText(config, CFG_L01_CODE, record.code);
    std::string family = ItemText(directory, (std::string(record.code) + ".L07").c_str());
    StoreText(config, CFG_L07_FAMILY, family.empty() ? record.family : family.c_str());
    ConfigStoreItem(config, CFG_L00_CORE_NOTICE, LocalDBListNotice, sizeof LocalDBListNotice);
    if (ConfigGetItemLength(config, CFG_L23_KIND) == CONFIG_NO_ITEM) {
        ConfigStoreNumericValue(config, CFG_L23_KIND, 0);
    }
    if (!oldKeyCode.empty() && ut_stricmp(oldKeyCode.c_str(), record.code) == 0) {
        ConfigStoreNumericValue(config, CFG_71_OLD_KEY_LIMIT, 1);
    }
    StoreText(config, CFG_L03_TITLE, record.title);
    StoreText(config, CFG_L08_SHORT_NAME, record.shortName);
    StoreText(config, CFG_L04_SECOND_TEXT, record.secondText);
    ConfigStoreNumericValue(config, CFG_49_DISC_LIST_INDEX, index);
    // A file of the database that could not be found leaves its item empty;
    // the database reports it when it is opened.
    TranslateDIRTags(directory, config, record.code);
    StoreText(config, CFG_58_MEMBER_VOLUMES, ItemText(config, CFG_54_VOLUME).c_str());
    DBListMapCodes(directory, config, 0);
    ConfigDeActivate(config);
    AppendEntry(p, handle);
}

// Reads a disc-list directory file of the volume; true when it was one.
bool ReadDiscListDirectory(LocalDBListPrivate* p, const std::string& volume,
                           const std::string& file) {
    std::string oldKeyCode = ListSetting(p, DBLIST_OLD_KEY_ITEM);
    ConfigObject_t directory;
    ConfigPtrCreate(&directory);
    ConfigActivate(&directory);
    ConfigStoreNumericValue(&directory, CFG_L23_KIND, 0);
    mmHandle image = nullptr;
    OnUnwind release([&] {
        mmFree(image);
        ConfigDeActivate(&directory);
        ConfigDestroy(&directory);
    });
    bool done = false;
    const std::string directoryPath = PathOnVolume(volume, file);
    if (!DIRLoad(&directory, volume.c_str(), nullptr, file.c_str(), 1)) {
        // A directory file that is there but gives no disc list: emptied,
        // zeroed, or its "DISC.DBL" item lost. (The reserved code's own
        // small directory is no disc list by design.)
        if (FileOpensForReading(directoryPath) &&
            !(DIRReservedCode()[0] &&
              ut_stricmp(file.c_str(), (std::string(DIRReservedCode()) + ".DIR").c_str()) == 0)) {
            PossibleCodes codes;
            AddLooseDirectoryCodes(&codes, volume, file);
            AddDiscListFileCodes(&codes, PathOnVolume(volume, "DISC.DBL"));
            NoteDamage(p, directoryPath, "names no disc list", codes);
        }
    } else {
        std::string listPath = ItemText(&directory, "DISC.DBL");
        u32 size = 0;
        if (!listPath.empty())
            image = VXLoadFile(listPath.c_str(), kLoadCategory, 1, &size);
        const u8* data = static_cast<const u8*>(image);
        const u32 count = image ? DiscListCount(data, size) : 0;
        const std::string mismatch =
            image && size > 0 ? DiscListMismatch(&directory, file, data, size, count) : "";
        // The volume's databases are those the directory names files of
        // (a database it names nothing of opens to nothing) and those the
        // disc list's sound records give.
        PossibleCodes codes;
        codes.AddDirectoryCodes(&directory);
        if (!image || size == 0) {
            // The directory may be what is damaged: its item names the list.
            NoteDamage(p, listPath.empty() ? directoryPath : listPath,
                       ("is missing or empty, named in " + file).c_str(), codes);
        } else if (!mismatch.empty()) {
            codes.AddDiscListCodes(data, size);
            NoteDamage(p, listPath, mismatch.c_str(), codes);
        } else {
            StoreText(&directory, CFG_54_VOLUME, volume.c_str());
            ConfigStoreNumericValue(&directory, CFG_50_DISC_LIST_COUNT, count);
            StoreText(&directory, CFG_57_DIRECTORY_FILE, file.c_str());
            StoreFlags(&directory, 1);
            for (u32 i = 0; i < count; ++i) {
                DiscListRecord record;
                if (DiscListRecordRead(data, size, i, &record)) {
                    MakeDiscListEntry(p, &directory, record, i, oldKeyCode);
                }
            }
            done = true;
        }
    }
    mmFree(image);
    ConfigDeActivate(&directory);
    ConfigDestroy(&directory);
    return done;
}

// ---- feature-file directories --------------------------------------------------------

// ":58" of a DISC.VFF entry lists pairs whose first member is a volume: the
// names of the volumes found, or false when one is absent.
bool ResolveMemberVolumes(const std::string& list, std::string* names) {
    char member[VOLUME_TEXT_SIZE];
    names->clear();
    u32 k = 0;
    for (u32 at = 0; at < list.size(); ++k) {
        at += GetFromDelimittedList(member, list.c_str() + at, sizeof member - 1);
        if (!member[0])
            break;
        if (k % 2 != 0)
            continue;
        const char* found = NativeFSLookupVolume(member, 0);
        if (!found)
            return false;
        if (!names->empty())
            names->push_back(',');
        names->append(found);
    }
    return true;
}

// Places a path on its own volume, or on the scanned one when it names none;
// empty when its volume is unknown.
std::string PlacePath(const std::string& path, const std::string& volume) {
    char ownVolume[VOLUME_TEXT_SIZE];
    char directory[VOLUME_PATH_SIZE];
    char file[VOLUME_PATH_SIZE];
    std::snprintf(ownVolume, sizeof ownVolume, "%s", volume.c_str());
    if (!ut_split_volpath(path.c_str(), ownVolume, sizeof ownVolume, directory, sizeof directory,
                          file, sizeof file)) {
        return std::string();
    }
    mmHandle placed = NativeFSMakePath(ownVolume, directory[0] ? directory : nullptr, file, 1);
    std::string result = placed ? static_cast<const char*>(placed) : "";
    mmFree(placed);
    return result;
}

// One database of a DISC.VFF (the items TAG.CODE of the directory).
void AddDiscEntry(LocalDBListPrivate* p, ConfigObject_t* directory, const std::string& code,
                  const std::string& volume) {
    mmHandle handle = ConfigCreate();
    auto* config = static_cast<ConfigObject_t*>(handle);
    ConfigActivate(config);
    StoreText(config, CFG_L01_CODE, code.c_str());
    ConfigStoreItem(config, CFG_L00_CORE_NOTICE, LocalDBListNotice, sizeof LocalDBListNotice);
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(directory, &value, &length); tag;
         tag = ConfigNextItem(directory, &value, &length)) {
        const char* dot = std::strchr(tag, '.');
        if (dot && dot > tag && ut_stricmp(dot + 1, code.c_str()) == 0) {
            ConfigStoreItem(config, std::string(tag, dot).c_str(), value, length);
        }
    }
    if (ConfigGetItemLength(config, CFG_L05_PRIVATE) != CONFIG_NO_ITEM)
        StoreText(config, CFG_L07_FAMILY, "#P");
    if (HasValue(config, CFG_58_MEMBER_VOLUMES)) {
        std::string names;
        if (!ResolveMemberVolumes(ItemText(config, CFG_58_MEMBER_VOLUMES), &names)) {
            NativeDebug("\nMember volume of %s not found", code.c_str());
            ConfigDeActivate(config);
            FreeConfig(handle);
            return;
        }
        StoreText(config, CFG_58_MEMBER_VOLUMES, names.c_str());
    }
    StoreText(config, CFG_54_VOLUME, volume.c_str());
    StoreFlags(config, 1);
    if (HasValue(config, CFG_51_FEATURE_FILE)) {
        std::string placed = PlacePath(ItemText(config, CFG_51_FEATURE_FILE), volume);
        if (placed.empty()) {
            ConfigStoreItem(config, CFG_51_FEATURE_FILE, nullptr, 0);
        } else {
            StoreText(config, CFG_51_FEATURE_FILE, placed.c_str());
        }
    }
    DBListMapCodes(directory, config, 0);
    ConfigDeActivate(config);
    AppendEntry(p, handle);
}

// Reads DISC.VFF of the volume.
void ReadFeatureDirectory(LocalDBListPrivate* p, const std::string& volume,
                          const std::string& file) {
    mmHandle path = NativeFSMakePath(volume.c_str(), nullptr, file.c_str(), 1);
    if (!path)
        return;
    u32 size = 0;
    mmHandle image = VXLoadFile(static_cast<const char*>(path), kLoadCategory, 1, &size);
    mmFree(path);
    if (!image)
        return;
    ConfigObject_t directory;
    ConfigPtrCreate(&directory);
    ConfigActivate(&directory);
    u32 items = ConfigLoadFeatureFile(&directory, image);
    mmFree(image);
    u32 length = ConfigGetItemLength(&directory, CFG_62_VFF_CODES);
    const char* value = ConfigGetItem(&directory, CFG_62_VFF_CODES, nullptr, 0);
    if (items == 0 || !value || length == CONFIG_NO_ITEM) {
        NativeDebug("\nNo databases in %s", file.c_str());
    } else {
        // Each code ends with a NUL; bytes after the last NUL are no code.
        std::string codes(value, length);
        bool first = true;
        for (size_t at = 0, end; (end = codes.find('\0', at)) != std::string::npos; at = end + 1) {
            std::string code = codes.substr(at, end - at);
            if (first && !code.empty()) {
                NativeFSSetVolumeAlias(volume.c_str(), code.c_str());
                first = false;
            }
            ut_ucase_str(code.data());
            if (code.empty() || code.size() >= DBLIST_CODE_SIZE) {
                NativeDebug("\nDatabase code refused: %.40s", code.c_str());
                continue;
            }
            AddDiscEntry(p, &directory, code, volume);
        }
        NativeFSLookupVolume(volume.c_str(), 0);  // the member lookups moved it
    }
    ConfigDeActivate(&directory);
    ConfigDestroy(&directory);
}

}  // namespace

// ---- entries -------------------------------------------------------------------------

LocalDBListEntry* DBListEntryAt(LocalDBListPrivate* p, u32 index) {
    return static_cast<LocalDBListEntry*>(ArrayOf(&p->entries, index, nullptr));
}

bool DBListHasVolume(LocalDBListPrivate* p, const char* volume) {
    for (u32 i = 0; i < p->count; ++i) {
        if (std::strcmp(DBListEntryAt(p, i)->volume, volume) == 0)
            return true;
    }
    return false;
}

void DBListFreeEntryConfig(LocalDBListEntry* entry) {
    if (entry->config)
        FreeConfig(entry->config);
    entry->config = nullptr;
    entry->configPtr = nullptr;
}

void DBListRemoveEntry(LocalDBListPrivate* p, u32 index) {
    if (index >= p->count)
        return;
    DBListFreeEntryConfig(DBListEntryAt(p, index));
    if (index + 1 < p->count)
        ArrayMove(&p->entries, index, index + 1, p->count - index - 1);
    --p->count;
}

void DBListAddHeading(LocalDBListPrivate* p) {
    ConfigActivate(&p->config);
    bool wanted = ConfigGetNumericValue(&p->config, "CORE.StructuredDBList", 0) != 0;
    ConfigDeActivate(&p->config);
    if (!wanted)
        return;
    for (u32 i = 0; i < p->count; ++i) {
        LocalDBListEntry* e = DBListEntryAt(p, i);
        if (!e->volume[0] && !e->code[0])
            return;  // there is one already
    }
    mmHandle handle = ConfigCreate();
    auto* config = static_cast<ConfigObject_t*>(handle);
    ConfigActivate(config);
    StoreText(config, CFG_L03_TITLE, "Local");
    StoreText(config, CFG_L01_CODE, "$LOCAL");
    StoreFlags(config, 0);
    ConfigDeActivate(config);
    AppendEntry(p, handle, true);
}

// ---- damaged volumes -------------------------------------------------------------------

namespace {

// Whether a note's codes ("*", or each followed by a blank) include the code.
bool NoteMayHold(const LocalDBListDamage& note, const char* code) {
    if (std::strcmp(note.codes, "*") == 0)
        return true;
    const size_t length = std::strlen(code);
    for (const char* at = note.codes; *at;) {
        const char* end = std::strchr(at, ' ');
        if (!end)
            break;
        if (static_cast<size_t>(end - at) == length && ut_strnicmp(at, code, length) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::string DBListDamageFor(LocalDBListPrivate* p, const char* code) {
    std::string report;
    ArrayActivate(&p->damages);
    for (u32 i = 0; i < p->damageCount && report.empty() && code; ++i) {
        auto* note = static_cast<LocalDBListDamage*>(ArrayOf(&p->damages, i, nullptr));
        if (note && NoteMayHold(*note, code))
            report = note->report;
    }
    ArrayDeActivate(&p->damages);
    return report;
}

void DBListForgetDamage(LocalDBListPrivate* p) {
    p->damageCount = 0;  // the array's slots are used again
}

// ---- scanning ------------------------------------------------------------------------

void DBListScanVolume(LocalDBListPrivate* p, const char* name) {
    std::string volume = name;
    size_t colon = volume.find(':');
    if (colon != std::string::npos && colon > 0) {
        if (ReadDiscListDirectory(p, volume, volume.substr(0, colon) + ".DIR"))
            return;
    }
    if (!NativeFSLookupVolume(volume.c_str(), 0))
        return;
    if (const char* found = NativeFSLookupFilename("DISC.VFF")) {
        ReadFeatureDirectory(p, volume, found);
        return;
    }
    for (const char* pattern : {"*.DIR", "*.21"}) {
        if (const char* found = NativeFSLookupFilename(pattern)) {
            ReadDiscListDirectory(p, volume, found);
            return;
        }
    }
    // A disc list with no directory file to name it: the directory was lost.
    const std::string label = colon != std::string::npos ? volume.substr(0, colon) : volume;
    if (label.empty())
        return;
    if (const char* list = NativeFSLookupFilename("DISC.DBL")) {
        const std::string listPath = PathOnVolume(volume, list);
        PossibleCodes codes;
        AddDiscListFileCodes(&codes, listPath);
        NoteDamage(p, PathOnVolume(volume, label + ".DIR"),
                   "is missing, though the volume holds a disc list", codes);
    }
}

// ---- code mapping --------------------------------------------------------------------

void DBListMapCodes(ConfigObject_t* source, ConfigObject_t* entry, int atOpen) {
    std::string code = ItemText(entry, CFG_L01_CODE);
    std::string family = ItemText(entry, CFG_L07_FAMILY);
    std::string mapTo = atOpen ? "CORE.MapTo." + family : "CORE.MapTo" + family + ".";
    std::string mapFrom = atOpen ? "CORE.MapFrom." + family : "CORE.MapFrom" + family + ".";
    for (const char* tag : {"CORE.MapTo", "CORE.MapFrom", mapTo.c_str(), mapFrom.c_str()}) {
        StoreText(entry, tag, "****");
    }
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(source, &value, &length); tag;
         tag = ConfigNextItem(source, &value, &length)) {
        if (ut_stricmp(tag, mapTo.c_str()) == 0 || ut_stricmp(tag, mapFrom.c_str()) == 0) {
            // The family's mapping replaces the "****" defaults.
            bool to = ut_stricmp(tag, mapTo.c_str()) == 0;
            ConfigStoreItem(entry, to ? "CORE.MapTo" : "CORE.MapFrom", value, length);
            ConfigStoreItem(entry, tag, value, length);
            continue;
        }
        std::string name = tag;
        if (atOpen) {
            // NAME.CODE and NAME.FAMILY give this database its item NAME.
            const char* dot = std::strrchr(tag, '.');
            if (dot && dot > tag &&
                ((!code.empty() && ut_stricmp(dot + 1, code.c_str()) == 0) ||
                 (!family.empty() && ut_stricmp(dot + 1, family.c_str()) == 0))) {
                name.assign(tag, dot);
            }
        }
        if (ConfigGetItemLength(entry, name.c_str()) == CONFIG_NO_ITEM) {
            ConfigStoreItem(entry, name.c_str(), value, length);
        }
    }
}
