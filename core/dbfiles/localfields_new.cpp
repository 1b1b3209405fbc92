// Local field tables of new-format databases: the "ZIVU" feature file named
// by ":51", the field descriptions ":60.F" and field sets ":61.F" in the
// configuration, and the table-of-contents information items "D51.I".
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/localfields.h"
#include "core/dbfiles/localfields_internal.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"

using namespace localfields;

namespace {

constexpr u32 kImageCategory = 9;
constexpr u32 kMembersCategory = 1;
// Also bounds the size arithmetic in LocalNewFFCleanUpTOCINFO: 65535 records of 172 bytes are
// 11,272,020 bytes, which fits the u32 length given to ConfigStoreItem.
constexpr u32 kMaxTocRecords = 0xFFFF;
// The core resource's list of file-name items, used when the database has no "FL".
constexpr char kDefaultFileItems[] = CFG_DEFAULTS_PREFIX CFG_FILE_ITEMS;

// True when tag is base followed by a full stop (":60.TI" for ":60").
bool IsSubItem(const char* tag, const char* base) {
    const size_t n = std::strlen(base);
    // Reading tag[n] is within the string, because the comparison has just shown that tag has at
    // least n characters. The dot test keeps ":60" itself and a tag such as ":601" out.
    return std::strncmp(tag, base, n) == 0 && tag[n] == '.';
}

// The NUL-separated parts of an item's value (a missing part reads as "").
struct Parts {
    std::vector<std::string> parts;
    // The empty string is static so that the reference stays valid for a part the item does not
    // have. Items with fewer parts than the layout are therefore accepted, with flags off and
    // numbers 0.
    const std::string& operator[](size_t i) const {  // 1-based, as the layout counts
        static const std::string empty;
        return i >= 1 && i <= parts.size() ? parts[i - 1] : empty;
    }
    // Tests the low bit of the first character, not its digit value: "1" (0x31) is set, "0" (0x30)
    // is clear, and an empty part is clear.
    bool Flag(size_t i) const { return !(*this)[i].empty() && ((*this)[i][0] & 1); }
    // Reads leading decimal digits after an optional minus and stops at the first other character,
    // so "12a" gives 12 and "-" gives 0. The value is held at 0xFFFFFFFF after every digit, which
    // also keeps the u64 from overflowing on a long run of digits. A negative number comes back in
    // two's complement: "-1" is 0xFFFFFFFF.
    u32 Number(size_t i) const {
        const std::string& s = (*this)[i];
        bool negative = !s.empty() && s[0] == '-';
        u64 v = 0;
        for (size_t k = negative ? 1 : 0; k < s.size() && s[k] >= '0' && s[k] <= '9'; ++k)
            v = std::min<u64>(v * 10 + static_cast<u32>(s[k] - '0'), 0xFFFFFFFFull);
        return negative ? static_cast<u32>(0 - static_cast<u32>(v)) : static_cast<u32>(v);
    }
};

// Copies the parts, so the result does not depend on the configuration's storage. Empty parts in
// the middle are kept because later parts are found by position: "a", NUL, NUL, "b" gives "a", ""
// and "b". Text after the last NUL counts as a part, while a final NUL adds no empty one.
Parts SplitParts(const void* value, u32 length) {
    Parts p;
    const char* s = static_cast<const char*>(value);
    u32 start = 0;
    for (u32 i = 0; i < length; ++i) {
        if (s[i] == 0) {
            p.parts.emplace_back(s + start, i - start);
            start = i + 1;
        }
    }
    if (start < length)
        p.parts.emplace_back(s + start, length - start);
    return p;
}

// The tag here is only what follows the first four characters, the field or set name: "TI" for
// ":60.TI".
struct Item {
    std::string tag;
    Parts parts;
};

// The bits that parts 6-12, 14-18, 20-24, 25-27 and 33-35 of a ":60" item set.
const std::pair<size_t, u32> kDescriptionBits[] = {
    {6, FIELD_SHOWABLE},
    {7, FIELD_PRINTABLE},
    {8, FIELD_DOWNLOADABLE},
    {9, FIELD_SORTABLE},
    {10, FIELD_DISPLAYABLE_INDEX},
    {11, FIELD_SEARCHABLE},
    {12, FIELD_FOCUS_ITEM},
    {14, FIELD_RANGE_SEARCHABLE},
    {15, FIELD_BIT8},
    {16, FIELD_FULL_TEXT},
    {17, FIELD_UNIVERSAL},
    {18, FIELD_SENTENCE_POSTED},
    {20, FIELD_STOPWORDS_SUPPRESSED},
    {21, FIELD_DOUBLE_POSTED},
    {22, FIELD_NO_TEXT},
    {23, FIELD_BIT16},
    {24, FIELD_BIT17},
    {25, FIELD_NUMERIC_POSTED},
    {26, FIELD_ALPHA_POSTED},
    {27, FIELD_BIT21},
    {33, FIELD_DOT_INDEXED},
    {34, FIELD_BIT23},
    {35, FIELD_REMOVE_ARTICLES},
};

// The bits of a ":61" item: parts 3-7, 8 and 10.
const std::pair<size_t, u32> kSetBits[] = {
    {3, FIELD_SHOWABLE},          {4, FIELD_PRINTABLE},  {5, FIELD_DOWNLOADABLE},
    {6, FIELD_DISPLAYABLE_INDEX}, {7, FIELD_SEARCHABLE}, {8, FIELD_UNIVERSAL},
    {10, FIELD_SORTABLE},
};

// Builds a zeroed record and fills it by part position. Texts longer than their fixed field are
// cut, and wordDefinition is left for LocalNewFieldTableCreate to set.
FieldInfo_t DescriptionRecord(const std::string& name, const Parts& p) {
    FieldInfo_t r{};
    CopyFixed(r.shortName, sizeof r.shortName, name);
    CopyFixed(r.longName, sizeof r.longName, p[1]);
    CopyFixed(r.displayName, sizeof r.displayName, p[2]);
    CopyFixed(r.text3, sizeof r.text3, p[3]);
    CopyFixed(r.text4, sizeof r.text4, p[4]);
    CopyFixed(r.thesaurusId, sizeof r.thesaurusId, p[5]);
    for (auto [part, bit] : kDescriptionBits)
        if (p.Flag(part))
            r.flags |= bit;
    // Part 19 works the other way round from the flags in the table: a leading "0" hides the
    // field, and a missing or empty part leaves it visible. That is why it is not in
    // kDescriptionBits.
    if (!p[19].empty() && p[19][0] == '0')
        r.flags |= FIELD_HIDDEN;
    r.dataType = p.Number(13);
    r.indexType = p.Number(28);
    // These four counts keep only their low 16 bits, so 65537 would become 1.
    r.sentencesPosted = p.Number(29) & 0xFFFF;
    r.sentencesToSkip = p.Number(30) & 0xFFFF;
    r.count1 = p.Number(31) & 0xFFFF;
    r.count2 = p.Number(32) & 0xFFFF;
    r.position = p.Number(36);
    r.firstNumber = p.Number(37);
    r.lastNumber = p.Number(38);
    return r;
}

FieldInfo_t SetRecord(const std::string& name, const Parts& p) {
    FieldInfo_t r{};
    CopyFixed(r.shortName, sizeof r.shortName, name);
    CopyFixed(r.longName, sizeof r.longName, p[1]);
    if (p.Flag(2))
        r.flags |= FIELD_HIERARCHICAL;
    for (auto [part, bit] : kSetBits)
        if (p.Flag(part))
            r.flags |= bit;
    if (!p[9].empty() && p[9][0] == '0')
        r.flags |= FIELD_HIDDEN;
    const std::string& members = p[11];
    // The member list has no fixed field to be cut to, so it gets a block of its own, sized for
    // the closing NUL. The record carries the pointer on to AddField; nothing in this source frees
    // it.
    r.members = mmAlloc(static_cast<u32>(members.size() + 1), MM_SINGLE, kMembersCategory, 0);
    std::memcpy(r.members, members.c_str(), members.size() + 1);
    r.position = p.Number(12);
    return r;
}

// "*LHM" and "*LHC" are left out when "D17" exists and a tag has "*LHM"
// right after its first dot with more than four characters after the dot.
bool LeaveOutLHM(ConfigObject_t* config, const std::vector<std::string>& tags) {
    if (!HasItem(config, CFG_D17_MESSAGE_FIELDS))
        return false;
    for (const auto& t : tags) {
        size_t dot = t.find('.');
        // With "X.*LHM" exactly four characters follow the dot and the tag does not count;
        // "X.*LHM2" has five and does. Only the first dot in a tag is looked at.
        if (dot != std::string::npos && t.size() - dot - 1 > 4 &&
            t.compare(dot + 1, 4, "*LHM") == 0)
            return true;
    }
    return false;
}

// Turns every file name of the item into a volume-qualified path; false
// when a name cannot be made into one.
bool ResolveFileItem(ConfigObject_t* config, const char* tag, const std::string& volume) {
    // The value is a list joined by "+". Empty names are dropped, so "A++B" is stored as two paths
    // with a single "+" between them.
    std::string value = ItemText(config, tag);
    std::string out;
    size_t start = 0;
    while (start <= value.size()) {
        size_t plus = value.find('+', start);
        if (plus == std::string::npos)
            plus = value.size();
        std::string name = value.substr(start, plus - start);
        start = plus + 1;
        if (name.empty())
            continue;
        char vol[VOLUME_TEXT_SIZE], dir[VOLUME_PATH_SIZE], file[VOLUME_PATH_SIZE];
        // The volume is set afresh for every name, since ut_split_volpath is given vol as a buffer
        // it can write to. Otherwise a volume taken from one name could carry over to the next.
        CopyFixed(vol, sizeof vol, volume);
        mmHandle path = nullptr;
        if (ut_split_volpath(name.c_str(), vol, sizeof vol, dir, sizeof dir, file, sizeof file))
            path = NativeFSMakePath(vol, dir, file, 1);
        if (!path) {
            SetError(ERR_OPEN_FILE, name.c_str());
            return false;
        }
        out += (out.empty() ? "" : "+") + std::string(static_cast<const char*>(path));
        mmFree(path);
    }
    // Stored only once every name has been resolved, so a failure leaves this item as it was.
    StoreText(config, tag, out);
    return true;
}

// Runs ResolveFileItem on each listed item that the configuration holds. Having no list, or an
// empty one, counts as success. A failure stops the loop, but items resolved before it keep their
// new paths.
bool ResolveFileItems(ConfigObject_t* config) {
    const char* listTag = HasItem(config, CFG_FILE_ITEMS) ? CFG_FILE_ITEMS : kDefaultFileItems;
    u32 length = ConfigGetItemLength(config, listTag);
    if (length == CONFIG_NO_ITEM || length == 0)
        return true;
    // The tags are copied out before the loop because ResolveFileItem stores into the same
    // configuration.
    Parts tags = SplitParts(ConfigGetItem(config, listTag, nullptr, 0), length);
    std::string volume = ItemText(config, CFG_54_VOLUME);
    bool ok = true;
    NativeFSActivate();
    for (const auto& t : tags.parts) {
        // An empty tag ends the list; whatever follows it is not read.
        if (t.empty())
            break;
        if (HasItem(config, t.c_str()) && !ResolveFileItem(config, t.c_str(), volume)) {
            ok = false;
            // Leaves the loop rather than returning, so that NativeFSDeActivate still runs.
            break;
        }
    }
    NativeFSDeActivate();
    return ok;
}

}  // namespace

int LocalLoadNewFeatureFile(ConfigObject_t* config) {
    ConfigActivate(config);
    int ok = 0;
    if (!HasItem(config, CFG_51_FEATURE_FILE)) {
        SetError(ERR_SETTING_MISSING, CFG_51_FEATURE_FILE);
    } else {
        std::string path = ItemText(config, CFG_51_FEATURE_FILE);
        u32 size = 0;
        mmHandle h = VXLoadFile(path.c_str(), kImageCategory, 1, &size);
        // A warning does not stop the load. After anything worse the image is not handed to
        // ConfigLoadFeatureFile, and items stays 0 for the tests below.
        u32 items = h && LastErrorCode() <= ERR_WARNING ? ConfigLoadFeatureFile(config, h) : 0;
        // An image that loads no items must say that it holds none, in a
        // header of its own (a zeroed file says nothing).
        bool empty = h && mmGetSize(h) >= FEATURE_HEADER_SIZE &&
                     std::memcmp(static_cast<const u8*>(h), "ZIVU", 4) == 0 &&
                     std::memcmp(static_cast<const u8*>(h) + 16, "\0\0\0\0", 4) == 0;
        // Separates an image that read without error but yielded nothing from one that failed to
        // load. A "ZIVU" header with four zero bytes at offset 16 passes with no items. Items that
        // did load are still refused when the error code is above ERR_WARNING.
        if (h && items == 0 && !empty && LastErrorCode() <= ERR_WARNING) {
            KV_CORRUPT(ERR_OPEN_FILE, "feature file without items", path.c_str());
        } else if (!h || (items == 0 && !empty) || LastErrorCode() > ERR_WARNING) {
            SetError(ERR_OPEN_FILE, path.c_str());
        } else {
            // A 0 from this call reports the "!08" setting, not a failure, so it does not affect
            // ok.
            LocalKeyFieldItemsLoad(config);
            ok = ResolveFileItems(config) ? 1 : 0;
        }
        if (h)
            mmFree(h);
    }
    ConfigDeActivate(config);
    return ok;
}

mmHandle LocalNewFieldTableCreate(ConfigObject_t* config) {
    ConfigActivate(config);
    std::vector<Item> fields, sets;
    std::vector<std::string> tags;
    const void* value = nullptr;
    u32 length = 0;
    // Everything needed is copied out first, since the later steps store "D18", "D20" and "!01" in
    // the configuration being walked. Gathering fields and sets apart also lets all fields enter
    // the table before any set, whatever their order here.
    for (const char* t = ConfigFirstItem(config, &value, &length); t;
         t = ConfigNextItem(config, &value, &length)) {
        tags.emplace_back(t);
        if (IsSubItem(t, CFG_60_FIELD))
            fields.push_back({t + 4, SplitParts(value, length)});
        if (IsSubItem(t, CFG_61_FIELD_SET))
            sets.push_back({t + 4, SplitParts(value, length)});
    }
    std::string path = ItemText(config, CFG_51_FEATURE_FILE, "FeatureFile");
    // Names are checked before the table exists, so a bad one leaves nothing to destroy. Without
    // the check, CopyFixed would cut a long name, and two different names could end up the same.
    for (const auto* list : {&fields, &sets})
        for (const Item& it : *list)
            if (it.tag.empty() || it.tag.size() >= FIELD_SHORT_NAME_SIZE) {
                SetError(ERR_OPEN_FILE, path.c_str());
                ConfigDeActivate(config);
                return nullptr;
            }
    bool leaveOut = LeaveOutLHM(config, tags);
    // A mode above 1 makes the loop below replace the data type read from part 13 with one worked
    // out from the name and the posting flags.
    bool computeDataType = ConfigGetNumericValue(config, CFG_67_DATA_TYPE_MODE, 0) > 1;
    bool preI4 = DBIsPreI4Format(config) != 0;
    std::string code = ItemText(config, CFG_L07_FAMILY);

    mmHandle handle = GenericFieldTableCreate(code.c_str(), config);
    auto* table = static_cast<FieldTableObject_t*>(handle);
    table->Activate(table);
    std::string thesaurusFields;
    bool failed = false;
    for (const Item& it : fields) {
        if (leaveOut && (it.tag == "*LHM" || it.tag == "*LHC"))
            continue;
        FieldInfo_t r = DescriptionRecord(it.tag, it.parts);
        if (computeDataType) {
            // Numeric means posted as numbers only; a field posted both ways is ordinary.
            bool numeric = (r.flags & FIELD_NUMERIC_POSTED) && !(r.flags & FIELD_ALPHA_POSTED);
            r.dataType = ut_stricmp(r.shortName, "*LHM") == 0 ? FIELD_DATA_LHM
                         : numeric                            ? FIELD_DATA_NUMERIC
                                                              : FIELD_DATA_ORDINARY;
        }
        // Only databases not in the pre-I4 format get word definitions. For them a definition that
        // cannot be built abandons the whole table, not just this field.
        if (!preI4) {
            r.wordDefinition = FieldWordDefinitionBuild(config, &r);
            if (!r.wordDefinition) {
                failed = true;
                break;
            }
        }
        // "D18" holds a single id, so the last field that has one decides it, while the names
        // accumulate: fields TI and SU give "TI,SU" for "D20".
        if (r.thesaurusId[0]) {
            StoreText(config, CFG_D18_THESAURUS_ID, r.thesaurusId);
            thesaurusFields += (thesaurusFields.empty() ? "" : ",") + std::string(r.shortName);
        }
        table->AddField(table, &r);
    }
    for (const Item& it : sets) {
        if (failed)
            break;
        FieldInfo_t r = SetRecord(it.tag, it.parts);
        table->AddField(table, &r);
    }
    if (!thesaurusFields.empty()) {
        StoreText(config, CFG_D20_THESAURUS_FIELDS, thesaurusFields);
        ConfigStoreNumericValue(config, CFG_BANG01_THESAURUS, 1);
    }
    table->DeActivate(table);
    ConfigDeActivate(config);
    if (failed) {
        // Destroy comes before mmFree because the table object lives in the block that the handle
        // names.
        table->Destroy(table);
        mmFree(handle);
        return nullptr;
    }
    return handle;
}

int LocalNewFFCleanUpTOCINFO(ConfigObject_t* config) {
    ConfigActivate(config);
    i32 n = ConfigGetNumericValue(config, CFG_D50_TOC_INFO_COUNT, 0);
    int ok = 1;
    if (n < 0 || static_cast<u32>(n) > kMaxTocRecords) {
        SetError(ERR_OPEN_FILE, CFG_D50_TOC_INFO_COUNT);
        ok = 0;
    } else if (n > 0) {
        // The records start zeroed and are filled by index, so a missing or empty item leaves a
        // zero record in its place. With "D50" at 3 and no "D51.1", the third record is still
        // "D51.2". A count of 0 stores no array and still answers 1.
        std::vector<TocInfoRecord_t> records(static_cast<size_t>(n));
        for (i32 i = 0; i < n; ++i) {
            std::string tag = CfgTag(CFG_D51_TOC_INFO, i);
            u32 length = ConfigGetItemLength(config, tag.c_str());
            if (length == CONFIG_NO_ITEM || length == 0)
                continue;
            Parts p = SplitParts(ConfigGetItem(config, tag.c_str(), nullptr, 0), length);
            TocInfoRecord_t& r = records[static_cast<size_t>(i)];
            r.number = p.Number(1);
            r.kind = p.Number(2);
            r.flag = p.Number(3);
            CopyFixed(r.text1, sizeof r.text1, p[4]);
            CopyFixed(r.text2, sizeof r.text2, p[5]);
        }
        ConfigStoreItem(config, CFG_D51_TOC_INFO, records.data(),
                        static_cast<u32>(records.size() * sizeof(TocInfoRecord_t)));
    }
    ConfigDeActivate(config);
    return ok;
}
