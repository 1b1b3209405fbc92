// Directory files and file tags: reading directory files with their file
// names resolved, translating directory items into a database's tags, and
// decoding the disc list.
#include "core/dbfiles/dirfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/unwind.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes.h"

namespace {

// Turns a volume's directory files into the tags a database configuration uses, and decodes the
// fixed-size records of the disc list. Data passes through two stages: DIRLoad reads a tag file
// into a configuration with its file names made into full paths, then TranslateDIRTags copies
// those items into one database's configuration under short tags found in the two extension
// tables. A file name that cannot be resolved travels between the stages as an item without a
// value. The reserved code is the only state kept between calls, and it must be set before the
// DIRLoad call that should refuse its directory.
struct ExtensionTag {
    const char* extension;
    const char* tag;
};

// Files that belong to the whole disc (items DISC.EXT).
constexpr ExtensionTag kDiscExtensions[] = {
    {".VER", CFG_07_THESAURUS_VERSION},
    {".ME", CFG_22_DISC_MAC_EXAMPLES},
    {".MFD", CFG_23_DISC_MAC_FIELD_DESC},
    {".MFO", CFG_24_DISC_MAC_FIELD_ORDER},
    {".MI", CFG_25_DISC_MAC_INTRODUCTION},
    {".MLF", CFG_26_DISC_MAC_LIMIT_FIELDS},
    {".MS", CFG_27_DISC_MAC_STOPWORDS},
    {".MT", CFG_28_DISC_MAC_TERMINOLOGY},
    {".SBH", CFG_32_SUBHEADINGS},
    {".F90", CFG_33_THESAURUS_FIELD_TABLE},
    {".FTR", CFG_33_THESAURUS_FIELD_TABLE},
    {".TXT", CFG_34_THESAURUS_TEXT},
    {".PTD", CFG_35_PERMUTED_WORDS},
    {".PTT", CFG_36_PERMUTED_TERMS},
    {".MTD", CFG_37_THESAURUS_HEADINGS},
    {".TND", CFG_38_TREE_NUMBERS},
    {".TNT", CFG_39_TREE_TEXTS},
    {".HLP", CFG_L14_HELP_FILE},
};

// Files of one database (items CODE.EXT).
constexpr ExtensionTag kDatabaseExtensions[] = {
    {".CDD", CFG_29_MAC_CODES},
    {".MTI", CFG_30_MAC_TITLE_SCREEN},
    {".MOV", CFG_31_MAC_MOVIE},
    {".E", CFG_11_TITLE_SCREEN_TEXT},
    {".MI", CFG_12_HELP_INTRODUCTION},
    {".MF", CFG_13_HELP_FIELDS},
    {".MT", CFG_14_HELP_TERMINOLOGY},
    {".MS", CFG_15_HELP_STOPWORDS},
    {".ME", CFG_16_HELP_EXAMPLES},
    {".D", CFG_17_TERM_INDEX},
    {".V", CFG_18_FIELD_INDEX},
    {".I0", CFG_19_INVERTED_FILE},
    {".X", CFG_20_TEXT_INDEX},
    {".T0", CFG_21_RECORD_TEXT},
    {".F", CFG_10_OLD_FEATURE_FILE},
    {".FRQ", CFG_08_COMPRESSION_MODEL},
    {".KEY", CFG_D15_KEY_TYPES},
    {".FLD", CFG_D16_KEY_FIELDS},
    {".LHM", CFG_D17_MESSAGE_FIELDS},
    {".CGF", CFG_41_GRAPHICS_DATA},
    {".CGI", CFG_42_GRAPHICS_INDEX},
    {".FAM", CFG_D58_FAMILY_FILE},
    {".GEN", CFG_43_GUIDE},
    {".TTI", CFG_46_TITLE_SCREEN},
    {".DFF", CFG_51_FEATURE_FILE},
    {".HLP", CFG_L14_HELP_FILE},
    {".SLC", CFG_40_TOC},
    {".FTF", CFG_44_TOC_INFO},
    {".L17", CFG_L17_DATE_RANGE},
    {".CFG", CFG_78_INFO_FILE},
    {".DBI", CFG_78_INFO_FILE},
};

// The match is exact, case and leading dot included: ".T0" finds a row, "T0" and ".t0" do not.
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

// Holds at most 16 characters and the NUL. An empty first byte means no code is reserved.
char gReservedCode[17];

// A configuration value as text: the bytes up to the first NUL.
std::string ValueText(const void* value, u32 length) {
    if (!value)
        return std::string();
    const char* p = static_cast<const char*>(value);
    // The length bounds the scan, so a value stored without a NUL is not read past its end.
    return std::string(p, strnlen(p, length));
}

// Resolves a directory value that names files into a comma list of
// volume-qualified paths. Parts are joined by "+" (a leading "+" is
// dropped; an empty part ends the list); a part without a volume lies on
// the directory file's volume. False when a part names an unknown volume
// or a path the volume table refuses.
bool ResolveFileNames(const std::string& value, const char* volume, std::string* out) {
    // For "+A.X+B.Y" the scan starts at 1, takes "A.X", moves to 5 and takes "B.Y". For "A.X+" it
    // reaches the end, finds an empty part and stops with one path, still answering true.
    size_t at = (!value.empty() && value[0] == '+') ? 1 : 0;
    out->clear();
    while (at <= value.size()) {
        size_t plus = value.find('+', at);
        std::string part =
            value.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
        if (part.empty())
            break;
        // Set up afresh for each part, so a volume named by one part does not carry over to the
        // next.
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
        // Paths gather here as they resolve, so after a false answer the output may hold the
        // earlier parts and must not be used.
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

// Counts by walking the items. The position of the walk is not held by the caller, so do not call
// this inside another walk of the same configuration.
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
    // Both conditions must hold: the reserved code's own file with five or more items is still
    // accepted. The name is compared without the directory or volume.
    return ut_stricmp(file, reserved.c_str()) == 0 && CountItems(items) <= 4;
}

bool BeginsWithCode(const char* tag, const char* code) {
    u32 n = static_cast<u32>(std::strlen(code));
    // The dot must follow at once, so code "AB" matches "AB.T0" but not "ABC.T0". An empty code
    // matches nothing.
    return n > 0 && ut_strnicmp(tag, code, n) == 0 && tag[n] == '.';
}

}  // namespace

// ---- the disc list -----------------------------------------------------------------

u32 DiscListCount(const u8* data, u32 size) {
    if (!data)
        return 0;
    // The division drops a short last record: 300 bytes give 3 records and 12 ignored bytes. If
    // byte 96 is 0xFF the answer is 1.
    u32 whole = size / DISC_RECORD_SIZE;
    for (u32 i = 0; i < whole; ++i) {
        if (data[i * DISC_RECORD_SIZE] == 0xFF)
            return i;
    }
    return whole;
}

int DiscListRecordRead(const u8* data, u32 size, u32 index, DiscListRecord* out) {
    // Clearing the whole record first terminates the code, family and short name, which are filled
    // below without writing a NUL.
    std::memset(out, 0, sizeof *out);
    // Only the size is checked here, not the 0xFF end mark, so callers should take their indexes
    // from DiscListCount.
    if (!data || index >= size / DISC_RECORD_SIZE)
        return 0;
    const u8* r = data + static_cast<size_t>(index) * DISC_RECORD_SIZE;

    // A code field may be padded: it ends at a NUL or a blank.
    u32 n = 0;
    while (n < 4 && r[n] != 0 && r[n] != ' ') {
        out->code[n] = static_cast<char>(r[n]);
        ++n;
    }
    // The second half counts only after a full first half, and then all or nothing: "ABCD2001"
    // gives eight characters, "ABCD20 1" gives "ABCD", and "AB" with blanks gives "AB" whatever
    // follows.
    bool eight = n == 4;
    for (u32 i = 4; i < 8 && eight; ++i)
        eight = CharIsAlnum(r[i]);
    if (eight)
        std::memcpy(out->code + 4, r + 4, 4);
    // Taken raw, unlike the code: a padding blank in the second byte stays in the family.
    out->family[0] = static_cast<char>(r[0]);
    out->family[1] = static_cast<char>(r[1]);

    // The lengths come from the file: never past their fields.
    u32 titleLength = r[20] > DISC_TITLE_MAX ? DISC_TITLE_MAX : r[20];
    u32 textLength = r[21] > DISC_TEXT_MAX ? DISC_TEXT_MAX : r[21];
    // The clamped lengths keep each text in its own field: the title ends by offset 60 and the
    // second text by 96, the end of the record.
    std::memcpy(out->title, r + 22, titleLength);
    std::memcpy(out->secondText, r + 60, textLength);
    out->title[strnlen(out->title, titleLength)] = '\0';
    out->secondText[strnlen(out->secondText, textLength)] = '\0';
    u32 word = 0;
    // A title that begins with a blank gives an empty short name.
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
    OnUnwind release([&] {
        ConfigDeActivate(&items);
        ConfigDestroy(&items);
        mmFree(path);
    });
    int result = 0;
    if (FileOpens(pathText) && TagFileLoad(&items, pathText)) {
        // These tests apply only when flag is set. They run before anything is stored, so a
        // refused file leaves config unchanged.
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
                // Items empty in the file are dropped here, so an item this load stores without a
                // value means a name that failed to resolve.
                if (!value || length == 0)
                    continue;
                std::string text = ValueText(value, length);
                // The full stop alone decides. Without one the value is stored with its original
                // bytes and length; with one it is resolved as file names.
                if (text.find('.') == std::string::npos) {
                    ConfigStoreItem(config, tag, value, length);
                    continue;
                }
                std::string resolved;
                if (ResolveFileNames(text, ownVolume[0] ? ownVolume : nullptr, &resolved)) {
                    // The extra byte stores the closing NUL with the path list.
                    ConfigStoreItem(config, tag, resolved.c_str(),
                                    static_cast<u32>(resolved.size() + 1));
                } else {
                    // The tag is kept without a value so that TranslateDIRTags can tell an
                    // unresolved file from one never listed.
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

// Each item takes one branch by its prefix, in order: no dot, DISC, this database's code, then any
// other prefix. With code "AB", "AB.T0" becomes the record text tag, "AB.XYZ" becomes "XYZ", and
// "CD.T0" with a value keeps its full name.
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
                // Setting this does not leave the loop at once: the item is still stored below
                // without a value, and the loop condition then ends the walk.
                missing = 1;
            }
        } else if (BeginsWithCode(tag, code)) {
            const char* row = FindTag(kDatabaseExtensions, extension);
            if (row && hasValue) {
                name = row;
            } else {
                if (row)
                    missing = 1;
                // An item that ends at its dot has no setting name to use, so it keeps its whole
                // tag.
                if (extension[1])
                    name = extension + 1;
            }
        } else if (FindTag(kDatabaseExtensions, extension) && !hasValue) {
            skip = true;  // another database's file that was not found
        } else if (const char* row = FindTag(kDiscExtensions, extension)) {
            // A help file under another prefix only fills a gap; it does not replace one already
            // stored in the database.
            bool helpTaken = std::strcmp(row, CFG_L14_HELP_FILE) == 0 &&
                             ConfigGetItemLength(database, CFG_L14_HELP_FILE) != CONFIG_NO_ITEM;
            if (!hasValue || helpTaken) {
                skip = true;
            } else {
                name = row;
            }
        }
        // Items whose new name starts with the first three characters of the short name tag are
        // not copied, whatever their case.
        if (!skip && ut_strnicmp(name.c_str(), CFG_L08_SHORT_NAME, 3) != 0) {
            ConfigStoreItem(database, name.c_str(), hasValue ? value : nullptr,
                            hasValue ? length : 0);
        }
    }
    return missing;
}

// The two tables can answer differently for one extension: ".MI" gives CFG_12_HELP_INTRODUCTION
// here and CFG_25_DISC_MAC_INTRODUCTION from the disc table.
const char* DIRDatabaseExtensionTag(const char* extension) {
    return FindTag(kDatabaseExtensions, extension);
}

const char* DIRDiscExtensionTag(const char* extension) {
    return FindTag(kDiscExtensions, extension);
}

// ---- the reserved code -------------------------------------------------------------

void DIRSetReservedCode(const char* code) {
    // A longer code is cut to 16 characters, and null clears it.
    std::snprintf(gReservedCode, sizeof gReservedCode, "%s", code ? code : "");
}

// The answer points at the shared buffer, so its text changes with the next DIRSetReservedCode. It
// is empty, not null, when no code is set.
const char* DIRReservedCode() {
    return gReservedCode;
}

void DirFileResetForTests() {
    gReservedCode[0] = '\0';
}
