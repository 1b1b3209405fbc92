// Directory files and file tags: reading directory files with their file
// names resolved, translating directory items into a database's tags, and
// decoding the disc list.
#include "core/dbfiles/dirfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes.h"

namespace {

struct ExtensionTag {
    const char* extension;
    const char* tag;
};

// Files that belong to the whole disc (items DISC.EXT).
constexpr ExtensionTag kDiscExtensions[] = {
    {".VER", ":07"}, {".ME", ":22"},  {".MFD", ":23"}, {".MFO", ":24"}, {".MI", ":25"},
    {".MLF", ":26"}, {".MS", ":27"},  {".MT", ":28"},  {".SBH", ":32"}, {".F90", ":33"},
    {".FTR", ":33"}, {".TXT", ":34"}, {".PTD", ":35"}, {".PTT", ":36"}, {".MTD", ":37"},
    {".TND", ":38"}, {".TNT", ":39"}, {".HLP", "L14"},
};

// Files of one database (items CODE.EXT).
constexpr ExtensionTag kDatabaseExtensions[] = {
    {".CDD", ":29"}, {".MTI", ":30"}, {".MOV", ":31"}, {".E", ":11"},   {".MI", ":12"},
    {".MF", ":13"},  {".MT", ":14"},  {".MS", ":15"},  {".ME", ":16"},  {".D", ":17"},
    {".V", ":18"},   {".I0", ":19"},  {".X", ":20"},   {".T0", ":21"},  {".F", ":10"},
    {".FRQ", ":08"}, {".KEY", "D15"}, {".FLD", "D16"}, {".LHM", "D17"}, {".CGF", ":41"},
    {".CGI", ":42"}, {".FAM", "D58"}, {".GEN", ":43"}, {".TTI", ":46"}, {".DFF", ":51"},
    {".HLP", "L14"}, {".SLC", ":40"}, {".FTF", ":44"}, {".L17", "L17"}, {".CFG", ":78"},
    {".DBI", ":78"},
};

template <size_t N>
const char* FindTag(const ExtensionTag (&table)[N], const char* extension) {
    if (!extension)
        return nullptr;
    for (const ExtensionTag& row : table) {
        if (std::strcmp(row.extension, extension) == 0)
            return row.tag;
    }
    return nullptr;
}

char gReservedCode[17];

// A configuration value as text: the bytes up to the first NUL.
std::string ValueText(const void* value, u32 length) {
    if (!value)
        return std::string();
    const char* p = static_cast<const char*>(value);
    return std::string(p, strnlen(p, length));
}

// Resolves a directory value that names files into a comma list of
// volume-qualified paths. Parts are joined by "+" (a leading "+" is
// dropped; an empty part ends the list); a part without a volume lies on
// the directory file's volume. False when a part names an unknown volume
// or a path the volume table refuses.
bool ResolveFileNames(const std::string& value, const char* volume, std::string* out) {
    size_t at = (!value.empty() && value[0] == '+') ? 1 : 0;
    out->clear();
    while (at <= value.size()) {
        size_t plus = value.find('+', at);
        std::string part =
            value.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
        if (part.empty())
            break;
        char partVolume[VOLUME_TEXT_SIZE] = "";
        char directory[VOLUME_PATH_SIZE];
        char file[VOLUME_PATH_SIZE];
        if (volume)
            std::snprintf(partVolume, sizeof partVolume, "%s", volume);
        if (!ut_split_volpath(part.c_str(), partVolume, sizeof partVolume, directory,
                              sizeof directory, file, sizeof file)) {
            NativeDebug("\nFile Not Found: %s", part.c_str());
            return false;
        }
        mmHandle path = NativeFSMakePath(partVolume[0] ? partVolume : nullptr,
                                         directory[0] ? directory : nullptr, file, 1);
        if (!path) {
            NativeDebug("\nFile Not Found: %s", part.c_str());
            return false;
        }
        if (!out->empty())
            out->push_back(',');
        out->append(static_cast<const char*>(path));
        mmFree(path);
        if (plus == std::string::npos)
            break;
        at = plus + 1;
    }
    return true;
}

// True when the file at the path opens for reading.
bool FileOpens(const char* path) {
    NativeFileHandle slot = NativeFileHandleCreate(path);
    int opened = NativeOpen(slot, NATIVE_MODE_READ);
    NativeFileHandleDestroy(slot);
    return opened != 0;
}

u32 CountItems(ConfigObject_t* config) {
    u32 n = 0;
    for (const char* tag = ConfigFirstItem(config, nullptr, nullptr); tag;
         tag = ConfigNextItem(config, nullptr, nullptr)) {
        ++n;
    }
    return n;
}

// The directory file of the reserved code that is refused as a disc list.
bool IsReservedDirectory(const char* file, ConfigObject_t* items) {
    if (!gReservedCode[0] || !file)
        return false;
    std::string reserved = std::string(gReservedCode) + ".DIR";
    return ut_stricmp(file, reserved.c_str()) == 0 && CountItems(items) <= 4;
}

bool BeginsWithCode(const char* tag, const char* code) {
    u32 n = static_cast<u32>(std::strlen(code));
    return n > 0 && ut_strnicmp(tag, code, n) == 0 && tag[n] == '.';
}

}  // namespace

// ---- the disc list -----------------------------------------------------------------

u32 DiscListCount(const u8* data, u32 size) {
    if (!data)
        return 0;
    u32 whole = size / DISC_RECORD_SIZE;
    for (u32 i = 0; i < whole; ++i) {
        if (data[i * DISC_RECORD_SIZE] == 0xFF)
            return i;
    }
    return whole;
}

int DiscListRecordRead(const u8* data, u32 size, u32 index, DiscListRecord* out) {
    std::memset(out, 0, sizeof *out);
    if (!data || index >= size / DISC_RECORD_SIZE)
        return 0;
    const u8* r = data + static_cast<size_t>(index) * DISC_RECORD_SIZE;

    // A code field may be padded: it ends at a NUL or a blank.
    u32 n = 0;
    while (n < 4 && r[n] != 0 && r[n] != ' ') {
        out->code[n] = static_cast<char>(r[n]);
        ++n;
    }
    bool eight = n == 4;
    for (u32 i = 4; i < 8 && eight; ++i)
        eight = CharIsAlnum(r[i]);
    if (eight)
        std::memcpy(out->code + 4, r + 4, 4);
    out->family[0] = static_cast<char>(r[0]);
    out->family[1] = static_cast<char>(r[1]);

    // The lengths come from the file: never past their fields.
    u32 titleLength = r[20] > DISC_TITLE_MAX ? DISC_TITLE_MAX : r[20];
    u32 textLength = r[21] > DISC_TEXT_MAX ? DISC_TEXT_MAX : r[21];
    std::memcpy(out->title, r + 22, titleLength);
    std::memcpy(out->secondText, r + 60, textLength);
    out->title[strnlen(out->title, titleLength)] = '\0';
    out->secondText[strnlen(out->secondText, textLength)] = '\0';
    u32 word = 0;
    while (out->title[word] && out->title[word] != ' ')
        ++word;
    std::memcpy(out->shortName, out->title, word);
    return 1;
}

// ---- directory files ---------------------------------------------------------------

int DIRLoad(ConfigObject_t* config, const char* volume, const char* dir, const char* file,
            int flag) {
    if (!config || !file)
        return 0;
    mmHandle path = NativeFSMakePath(volume, dir, file, 1);
    if (!path)
        return 0;
    const char* pathText = static_cast<const char*>(path);
    ConfigObject_t items;
    ConfigPtrCreate(&items);
    ConfigActivate(&items);
    int result = 0;
    if (FileOpens(pathText) && TagFileLoad(&items, pathText)) {
        bool refused = flag && (ConfigGetItemLength(&items, "DISC.DBL") == CONFIG_NO_ITEM ||
                                IsReservedDirectory(file, &items));
        if (!refused) {
            // Volume-qualified names of this directory file lie on its volume.
            char ownVolume[VOLUME_TEXT_SIZE] = "";
            if (volume && volume[0])
                std::snprintf(ownVolume, sizeof ownVolume, "%s", volume);
            ConfigActivate(config);
            const void* value = nullptr;
            u32 length = 0;
            for (const char* tag = ConfigFirstItem(&items, &value, &length); tag;
                 tag = ConfigNextItem(&items, &value, &length)) {
                if (!value || length == 0)
                    continue;
                std::string text = ValueText(value, length);
                if (text.find('.') == std::string::npos) {
                    ConfigStoreItem(config, tag, value, length);
                    continue;
                }
                std::string resolved;
                if (ResolveFileNames(text, ownVolume[0] ? ownVolume : nullptr, &resolved)) {
                    ConfigStoreItem(config, tag, resolved.c_str(),
                                    static_cast<u32>(resolved.size() + 1));
                } else {
                    ConfigStoreItem(config, tag, nullptr, 0);
                }
            }
            ConfigDeActivate(config);
            result = 1;
        }
    }
    ConfigDeActivate(&items);
    ConfigDestroy(&items);
    mmFree(path);
    return result;
}

int TranslateDIRTags(ConfigObject_t* directory, ConfigObject_t* database, const char* code) {
    if (!directory || !database)
        return 0;
    if (!code)
        code = "";
    int missing = 0;
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(directory, &value, &length); tag && !missing;
         tag = ConfigNextItem(directory, &value, &length)) {
        bool hasValue = value != nullptr && length > 0;
        const char* extension = std::strchr(tag, '.');
        std::string name = tag;
        bool skip = false;
        if (!extension) {
            // A plain setting: copied to every database.
        } else if (ut_strnicmp(tag, "DISC.", 5) == 0) {
            const char* row = FindTag(kDiscExtensions, extension);
            if (row && hasValue) {
                name = row;
            } else if (row) {
                missing = 1;
            }
        } else if (BeginsWithCode(tag, code)) {
            const char* row = FindTag(kDatabaseExtensions, extension);
            if (row && hasValue) {
                name = row;
            } else {
                if (row)
                    missing = 1;
                if (extension[1])
                    name = extension + 1;
            }
        } else if (FindTag(kDatabaseExtensions, extension) && !hasValue) {
            skip = true;  // another database's file that was not found
        } else if (const char* row = FindTag(kDiscExtensions, extension)) {
            bool helpTaken = std::strcmp(row, "L14") == 0 &&
                             ConfigGetItemLength(database, "L14") != CONFIG_NO_ITEM;
            if (!hasValue || helpTaken) {
                skip = true;
            } else {
                name = row;
            }
        }
        if (!skip && ut_strnicmp(name.c_str(), "L08", 3) != 0) {
            ConfigStoreItem(database, name.c_str(), hasValue ? value : nullptr,
                            hasValue ? length : 0);
        }
    }
    return missing;
}

const char* DIRDatabaseExtensionTag(const char* extension) {
    return FindTag(kDatabaseExtensions, extension);
}

const char* DIRDiscExtensionTag(const char* extension) {
    return FindTag(kDiscExtensions, extension);
}

// ---- the reserved code -------------------------------------------------------------

void DIRSetReservedCode(const char* code) {
    std::snprintf(gReservedCode, sizeof gReservedCode, "%s", code ? code : "");
}

const char* DIRReservedCode() {
    return gReservedCode;
}

void DirFileResetForTests() {
    gReservedCode[0] = '\0';
}
