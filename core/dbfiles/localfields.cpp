// Local field tables of old-format databases: the binary feature file (.F),
// its table-of-contents information file (":44"), the field table built from
// it, and the CORE options that change fields.
#include "core/dbfiles/localfields.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/localfields_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/util.h"
#include "core/runtime/vxfile.h"

using namespace localfields;

namespace {

// Turns the binary feature image of an old-format database into configuration items and a field
// table. LocalLoadFeatureFile comes first: it reads the image, stores header settings and flags,
// loads table-of-contents records where wanted and settles the key-field items. Its image then
// goes to LocalDBFieldTableCreate, which has LocalFieldTableCreate decode the field and citation
// records and then applies the CORE options to the table. The configuration carries state between
// these steps, so the key-field lists must be stored before the table is built. Failures answer
// null with an error set.
constexpr u32 kImageCategory = 9;
constexpr u32 kHeaderSize = 50;
constexpr u32 kFieldRecordSize = 12;
constexpr u32 kCitationRecordSize = 6;
constexpr u32 kTocEntrySize = 80;
// As the last number of a field record this marks a full-text field, not the end of a range.
constexpr u16 kFullTextMark = 0x7FFF;
constexpr const char* kImageName = "FeatureFile";

// A bounded view of a file image.
struct Image {
    const u8* data;
    u32 size;

    // Subtracting from size rather than adding offset and length keeps the test free of overflow.
    // With size 100 and offset 90, a length of 10 fits and 12 does not.
    bool Holds(u64 offset, u64 length) const { return offset <= size && length <= size - offset; }
    // Little-endian: bytes 34 12 give 0x1234. There is no bounds check here, so callers prove the
    // range with Holds first.
    u16 U16(u32 at) const { return static_cast<u16>(data[at] | (data[at + 1] << 8)); }
    // The NUL-terminated text at the offset, never past `limit` bytes nor the image.
    std::string Text(u32 at, u32 limit) const {
        if (at >= size)
            return {};
        u32 room = std::min(limit, size - at);
        const void* nul = std::memchr(data + at, 0, room);
        u32 n = nul ? static_cast<u32>(static_cast<const u8*>(nul) - (data + at)) : room;
        return std::string(reinterpret_cast<const char*>(data + at), n);
    }
};

// A null handle gives an empty view, so a later Holds test for a non-zero length fails instead of
// reading through null.
Image ImageOf(mmHandle h) {
    return {static_cast<const u8*>(h), h ? mmGetSize(h) : 0};
}

void StoreFlag(ConfigObject_t* config, const char* tag, u32 value) {
    ConfigStoreNumericValue(config, tag, value);
}

// ---- table-of-contents information ----------------------------------------------------

// Reads the ":44" file; answers false (error set) when it cannot be read.
// Every kind 16/17 record is kept, in entry order.
bool LoadTocInfo(ConfigObject_t* config) {
    std::string path = ItemText(config, CFG_44_TOC_INFO, "");
    if (!HasItem(config, CFG_44_TOC_INFO)) {
        SetError(ERR_SETTING_MISSING, CFG_44_TOC_INFO);
        return false;
    }
    u32 size = 0;
    mmHandle h = VXLoadFile(path.c_str(), kImageCategory, 1, &size);
    if (!h || LastErrorCode() > ERR_WARNING) {
        if (h)
            mmFree(h);
        SetError(ERR_OPEN_FILE, path.c_str());
        return false;
    }
    // The smaller of the reported size and the block's size bounds the reads.
    Image img{static_cast<const u8*>(h), std::min(size, mmGetSize(h))};
    // The entry count sits at offset 2 and the entries of four bytes follow from 4, each a kind
    // and an absolute offset. Entry 3 thus has its kind at 16 and its offset at 18.
    bool ok = img.Holds(0, 4);
    u32 n = ok ? img.U16(2) : 0;
    ok = ok && img.Holds(4, 4ull * n);
    std::vector<TocInfoRecord_t> records;
    u32 kind18 = 0;
    for (u32 i = 0; ok && i < n; ++i) {
        u32 kind = img.U16(4 + 4 * i);
        u32 offset = img.U16(4 + 4 * i + 2);
        if (offset >= img.size) {
            ok = false;
            break;
        }
        // A kind 18 entry is a title, not a record: it goes straight to the configuration and is
        // counted so that it can be left out of the record total.
        if (kind == 18) {
            std::string text = img.Text(offset, kTocEntrySize);
            ConfigStoreItem(config, CFG_L13_TOC_TITLE, text.data(), static_cast<u32>(text.size()));
            ++kind18;
            continue;
        }
        TocInfoRecord_t r{};
        if (kind == 16 || kind == 17) {
            if (!img.Holds(offset, 4)) {
                ok = false;
                break;
            }
            r.number = img.U16(offset);
            r.kind = kind == 16 ? 1 : 2;
            r.flag = img.data[offset + 2] & 1u;
            // The three texts share one 80-byte window that starts at the record, cut at the
            // image's end. Each step skips a text and its NUL; once a text runs to the window's
            // end, the later ones come out empty. The first text is read just to find the second.
            u32 end = std::min<u32>(offset + kTocEntrySize, img.size);
            u32 at = offset + 4;
            std::string texts[3];
            for (auto& t : texts) {
                t = img.Text(at, end > at ? end - at : 0);
                at += static_cast<u32>(t.size()) + 1;
            }
            CopyFixed(r.text1, sizeof r.text1, texts[1]);
            CopyFixed(r.text2, sizeof r.text2, texts[2]);
        }
        records.push_back(r);  // other kinds keep their place, empty
    }
    mmFree(h);
    if (!ok) {
        SetError(ERR_OPEN_FILE, path.c_str());
        return false;
    }
    // LocalKeyFieldItemsLoad reads this flag and empties the key-field items when it is 1, so this
    // has to run before it.
    StoreFlag(config, CFG_BANG08_FULL_TEXT, 1);
    if (HasItem(config, CFG_40_TOC)) {
        StoreFlag(config, CFG_BANG10_TOC, 1);
        // Each entry other than kind 18 adds one record, so the difference equals the number of
        // records stored below: five entries with one title give 4.
        StoreFlag(config, CFG_D50_TOC_INFO_COUNT, n - kind18);
        ConfigStoreItem(config, CFG_D51_TOC_INFO, records.data(),
                        static_cast<u32>(records.size() * sizeof(TocInfoRecord_t)));
    }
    return true;
}

// ---- the field records ------------------------------------------------------------------

struct OldField {
    std::string name;
    u16 first;
    u16 last;
    u32 textAt;  // absolute offset of the long name
    u8 indexFlags;
    u8 displayFlags;
};

// Short names are padded with blanks to four characters: "AU  " becomes "AU". A NUL ends the name
// earlier.
std::string FourChars(const Image& img, u32 at) {
    std::string s = img.Text(at, 4);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The long name: the short name and the separators after it dropped from
// its start; 81 characters or more give an empty name.
std::string LongName(const std::string& text, const std::string& shortName) {
    std::string s = text;
    size_t n = shortName.size();
    // The name is dropped only as a whole word: with "AU", the text "AU: Author" becomes "Author",
    // while "AUTHOR" stays because a letter follows the match. The size test keeps s[n] inside the
    // text.
    if (n > 0 && s.size() > n &&
        ut_strnicmp(s.c_str(), shortName.c_str(), static_cast<u32>(n)) == 0 && !CharIsAlnum(s[n])) {
        size_t k = n;
        while (k < s.size() && !CharIsAlnum(s[k]))
            ++k;
        s = s.substr(k);
    }
    return s.size() >= FIELD_LONG_NAME_SIZE ? std::string() : s;
}

// Fills what the three sorts of field share. Bit 0x02 of the display flags works in reverse: when
// set, it withholds showing, printing, downloading and sorting. Flags of 0x01 give a searchable
// field with all four; 0x03 leaves it searchable without them.
FieldInfo_t BaseRecord(const OldField& f, u32 position) {
    FieldInfo_t r{};
    r.fieldType = FIELD_TYPE_ORDINARY;
    r.position = position;
    CopyFixed(r.shortName, sizeof r.shortName, f.name);
    CopyFixed(r.displayName, sizeof r.displayName, f.name);
    if (f.displayFlags & 0x01)
        r.flags |= FIELD_SEARCHABLE;
    if (!(f.displayFlags & 0x02))
        r.flags |= FIELD_SHOWABLE | FIELD_PRINTABLE | FIELD_DOWNLOADABLE | FIELD_SORTABLE;
    if (f.displayFlags & 0x04)
        r.flags |= FIELD_HIDDEN;
    return r;
}

void SingleNumber(FieldInfo_t& r, const OldField& f) {
    r.firstNumber = r.lastNumber = f.first;
    r.flags |= FIELD_BIT16 | FIELD_BIT17;
    r.flags &= ~FIELD_NO_TEXT;
    // Bit 0x01 wins over 0x02 when both are set. Either one gives index type 2, and bits 0x04 and
    // 0x08 count for that type alone: 0x05 is numeric and range searchable, while 0x04 by itself
    // falls to type 1 and is ignored.
    if (f.indexFlags & 0x01) {
        r.dataType = FIELD_DATA_NUMERIC;
        r.flags |= FIELD_FOCUS_ITEM | FIELD_NUMERIC_POSTED;
        r.indexType = 2;
        CopyFixed(r.text4, sizeof r.text4, "000000000000");
    } else if (f.indexFlags & 0x02) {
        r.dataType = FIELD_DATA_ORDINARY;
        r.flags |= FIELD_FOCUS_ITEM | FIELD_NUMERIC_POSTED | FIELD_ALPHA_POSTED;
        r.indexType = 2;
    }
    if (r.indexType == 2) {
        r.flags |= FIELD_DISPLAYABLE_INDEX;
        if (f.indexFlags & 0x04)
            r.flags |= FIELD_RANGE_SEARCHABLE;
        if (f.indexFlags & 0x08)
            r.flags |= FIELD_BIT8;
    } else {
        r.indexType = 1;
        r.dataType = FIELD_DATA_ORDINARY;
        r.flags |= FIELD_NUMERIC_POSTED | FIELD_ALPHA_POSTED;
        if (r.flags & FIELD_SHOWABLE)
            r.flags |= FIELD_DISPLAYABLE_INDEX;
    }
}

// A range whose end has not been passed yet. The builder keeps these as a stack with the innermost
// on top.
struct OpenRange {
    std::string name;
    u16 last;
};

// Undoes a table that LocalFieldTableCreate has activated once and not yet handed out. The table
// is gone afterwards, so the caller must return at once; callers pass on null, not this answer.
bool Damaged(FieldTableObject_t* table) {
    SetError(ERR_OPEN_FILE, kImageName);
    table->DeActivate(table);
    table->Destroy(table);
    mmFree(table);
    return false;
}

// ---- CORE options ----------------------------------------------------------------------

// The first of the items that exists, as text; empty when none does.
std::string FirstItem(ConfigObject_t* config, std::initializer_list<std::string> tags) {
    // The order of the tags is their precedence. Empty tags are skipped, but an item that exists
    // with empty text still ends the search.
    for (const auto& t : tags)
        if (!t.empty() && HasItem(config, t.c_str()))
            return ItemText(config, t.c_str());
    return {};
}

std::string Join(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ",") + n;
    return out;
}

// The map-to or map-from list: answers whether the lookup found fields.
bool MapList(ConfigObject_t* config, FieldTableObject_t* table, const char* target,
             const std::string& coreItem, const std::string& l01, const std::string& l07) {
    // An item named by the database code and target wins over the CORE item for the family, and
    // that over the plain CORE item. Without a code the first choice is passed as an empty tag,
    // which FirstItem skips.
    std::string list =
        FirstItem(config, {l01.empty() ? "" : l01 + "." + target, coreItem + "." + l07, coreItem});
    if (list.empty())
        return false;
    // The target receives the short names the look-up found, not the configured text. When nothing
    // is found it keeps its old value.
    std::vector<std::string> found = LookupNames(table, list);
    if (found.empty())
        return false;
    StoreText(config, target, Join(found));
    return true;
}

// Reduces the key-field list to fields the table has, together with their types. If none remains,
// the key items are emptied and the key fields are deleted from the table. An empty list at the
// start changes nothing, so no field is deleted then.
void KeyFields(ConfigObject_t* config, FieldTableObject_t* table, const std::string& l07) {
    std::string d16 = ItemText(config, CFG_D16_KEY_FIELDS);
    if (d16.empty())
        return;
    std::string d15 = ItemText(config, CFG_D15_KEY_TYPES);
    std::vector<std::string> names, types;
    char name[30], type[13];
    u32 a = 0, b = 0;
    while (a < d16.size()) {
        // Both lists advance by one element per round, so a type belongs to the name in the same
        // place. When the types run out, the type is made empty rather than left over from the
        // previous round.
        u32 stepA = GetFromDelimittedList(name, d16.c_str() + a, 29);
        u32 stepB = b < d15.size() ? GetFromDelimittedList(type, d15.c_str() + b, 12) : 0;
        if (stepA == 0)
            break;
        a += stepA;
        b += stepB;
        if (stepB == 0)
            type[0] = 0;
        if (name[0] == 0)
            continue;
        std::string n = name;
        size_t colon = n.find(':');
        // A prefix limits a name to one family and must be exactly two characters that match the
        // start of l07. With l07 "MEDX", "ME:AU" gives "AU", while "CA:AU" and "MED:AU" are
        // skipped.
        if (colon != std::string::npos) {
            if (ut_strnicmp(n.c_str(), l07.c_str(), 2) != 0 || colon != 2)
                continue;
            n = n.substr(colon + 1);
        }
        std::string t = type;
        size_t tc = t.find(':');
        if (tc != std::string::npos)
            t = t.substr(tc + 1);
        if (n.empty() || LookupNames(table, n).empty())
            continue;
        names.push_back(n);
        types.push_back(t);
    }
    if (!names.empty()) {
        StoreText(config, CFG_D16_KEY_FIELDS, Join(names));
        StoreText(config, CFG_D15_KEY_TYPES, Join(types));
        return;
    }
    for (const char* tag : {CFG_D16_KEY_FIELDS, CFG_D15_KEY_TYPES, CFG_D17_MESSAGE_FIELDS})
        StoreText(config, tag, "");
    // The empty name selects every field. Names are gathered first and deleted in one call after
    // the loop, so the look-up result being walked does not change underneath it.
    u32 n = table->Lookup(table, "", 0);
    std::string doomed;
    for (u32 i = 0; i < n; ++i) {
        FieldInfo_t* r = table->Skipto(table, i);
        if (r && (r->dataType == 3 || r->dataType == 4))
            doomed += std::string(doomed.empty() ? "" : ",") + r->shortName;
    }
    if (!doomed.empty())
        table->Delete(table, doomed.c_str());
}

}  // namespace

// ---- loading ------------------------------------------------------------------------------

mmHandle LocalLoadFeatureFile(ConfigObject_t* config) {
    // Each exit below has to undo this activation. On success the image stays loaded and goes to
    // the caller; neither this function nor the table builders free it.
    ConfigActivate(config);
    if (!HasItem(config, CFG_10_OLD_FEATURE_FILE)) {
        SetError(ERR_SETTING_MISSING, CFG_10_OLD_FEATURE_FILE);
        ConfigDeActivate(config);
        return nullptr;
    }
    std::string path = ItemText(config, CFG_10_OLD_FEATURE_FILE);
    u32 size = 0;
    mmHandle h = VXLoadFile(path.c_str(), kImageCategory, 1, &size);
    Image img = ImageOf(h);
    // A handle is not enough: a pending code above ERR_WARNING also rejects the image. The size
    // test covers the fixed header offsets read below, up to byte 49.
    if (!h || LastErrorCode() > ERR_WARNING || !img.Holds(0, kHeaderSize)) {
        if (h)
            mmFree(h);
        SetError(ERR_OPEN_FILE, path.c_str());
        ConfigDeActivate(config);
        return nullptr;
    }
    StoreFlag(config, CFG_45_OLD_FEATURES_LOADED, 1);
    StoreText(config, CFG_D05_OLD_HEADER_TEXT1, img.Text(0, 10));
    StoreText(config, CFG_D06_OLD_HEADER_TEXT2, img.Text(10, 12));
    StoreText(config, CFG_D10_OLD_HEADER_TEXT3, img.Text(22, 12));
    // "D09": the byte at 34 and as many more as the text at 35 has characters.
    u32 d09 = static_cast<u32>(img.Text(35, 3).size());
    ConfigStoreItem(config, CFG_D09_OLD_HEADER_CODE, img.data + 34, d09);
    // One byte of switches. Most bits store a 1 when set and leave the item alone when clear, so a
    // value already in the configuration survives a clear bit.
    u8 flags = img.data[41];
    if (flags & 0x01) {
        StoreFlag(config, CFG_BANG05_PRINTABLE, 1);
        StoreFlag(config, CFG_D11_DOWNLOADABLE, 1);
    }
    if (flags & 0x02)
        StoreFlag(config, CFG_BANG06_HOTLINKS, 1);
    if (flags & 0x04)
        StoreFlag(config, CFG_BANG07_TABLES, 1);
    if (flags & 0x20)
        StoreFlag(config, CFG_BANG09_FOOTNOTES, 1);
    // The contents file is loaded when the header asks for it or the configuration names a
    // contents item. From there on it is required: if it cannot be read, the whole load fails and
    // the image is freed.
    if ((flags & 0x08) || HasItem(config, CFG_40_TOC)) {
        if (!LoadTocInfo(config)) {
            mmFree(h);
            ConfigDeActivate(config);
            return nullptr;
        }
    } else {
        ConfigStoreItem(config, CFG_L13_TOC_TITLE, "Fields", 7);
    }
    // Stored either way and inverted: a set bit 0x10 gives 0, a clear one gives 1.
    StoreFlag(config, CFG_56_CODED_KEYS, (flags & 0x10) ? 0 : 1);
    if (img.data[42] == 0xFF)
        StoreFlag(config, CFG_55_REVERSED_NUMBERING, 1);
    if ((flags & 0x40) && HasItem(config, CFG_41_GRAPHICS_DATA))
        StoreFlag(config, CFG_BANG13_GRAPHICS, 1);
    // Must follow the contents load, whose full-text flag decides whether key fields are kept.
    LocalKeyFieldItemsLoad(config);

    std::string l07 = ItemText(config, CFG_L07_FAMILY);
    std::string columns = ItemText(config, "CORE.HaveColumns");
    char element[64];
    // Elements are compared by their first two characters, with case, and the first match ends the
    // search. A family text shorter than two characters skips the loop, which also keeps the
    // comparison meaningful.
    for (u32 at = 0; l07.size() >= 2 && at < columns.size();) {
        u32 step = GetFromDelimittedList(element, columns.c_str() + at, sizeof element - 1);
        if (step == 0)
            break;
        at += step;
        if (std::strlen(element) >= 2 && std::strncmp(element, l07.c_str(), 2) == 0) {
            StoreFlag(config, CFG_BANG11_COLUMNS, 1);
            break;
        }
    }
    ConfigDeActivate(config);
    return h;
}

// Answers 0 when the database is full text and its key items were emptied, otherwise 1. It
// activates the configuration itself, so it can be called inside LocalLoadFeatureFile or alone.
int LocalKeyFieldItemsLoad(ConfigObject_t* config) {
    ConfigActivate(config);
    int answer = 1;
    if (ConfigGetNumericValue(config, CFG_BANG08_FULL_TEXT, 0) == 1) {
        for (const char* tag : {CFG_D16_KEY_FIELDS, CFG_D15_KEY_TYPES, CFG_D17_MESSAGE_FIELDS})
            ConfigStoreItem(config, tag, "", 1);
        answer = 0;
    } else {
        // D16 alone decides for the three items: if it exists, even empty, no default is moved,
        // although D15 or D17 may be missing.
        if (!HasItem(config, CFG_D16_KEY_FIELDS)) {
            // The core resource's defaults move in: "I1.DEF.D16" becomes "D16".
            for (const char* tag :
                 {CFG_D16_KEY_FIELDS, CFG_D15_KEY_TYPES, CFG_D17_MESSAGE_FIELDS}) {
                const std::string from = std::string(CFG_DEFAULTS_PREFIX) + tag;
                u32 length = ConfigGetItemLength(config, from.c_str());
                if (length == CONFIG_NO_ITEM)
                    continue;
                // The value is copied by length, not as text, so NUL bytes inside or at the end of
                // it survive the move.
                std::string value(length, '\0');
                if (length)
                    std::memcpy(value.data(), ConfigGetItem(config, from.c_str(), nullptr, 0),
                                length);
                ConfigStoreItem(config, tag, value.data(), length);
                ConfigDeleteItem(config, from.c_str());
            }
        }
        // These run after the defaults and so win over both them and stored values. An override
        // that exists but is empty empties its item.
        const char* overrides[3][2] = {{"CORE.LHKeyFields", CFG_D16_KEY_FIELDS},
                                       {"CORE.LHKeyTypes", CFG_D15_KEY_TYPES},
                                       {"CORE.LHMessageFields", CFG_D17_MESSAGE_FIELDS}};
        for (auto& o : overrides)
            if (HasItem(config, o[0]))
                StoreText(config, o[1], ItemText(config, o[0]));
    }
    ConfigDeActivate(config);
    return answer;
}

// ---- the old-format table ---------------------------------------------------------------

mmHandle LocalFieldTableCreate(mmHandle featureFile, char* citationName, const char*,
                               const char* databaseCode, ConfigObject_t* config) {
    Image img = ImageOf(featureFile);
    if (!img.Holds(0, kHeaderSize)) {
        SetError(ERR_OPEN_FILE, kImageName);
        return nullptr;
    }
    u32 words = img.U16(38);
    u32 fieldCount = img.data[40];
    u32 citationCount = img.data[43];
    // The field records follow the header and a run of two-byte words, and the citation records
    // follow the fields. With 10 words, 3 fields and 2 citations, fields start at 70, citations at
    // 106, and the image needs 118 bytes. Both areas are checked before the table exists, so
    // failure here needs no clean-up.
    u64 fieldsAt = kHeaderSize + 2ull * words;
    u64 citationsAt = fieldsAt + static_cast<u64>(kFieldRecordSize) * fieldCount;
    if (!img.Holds(fieldsAt, kFieldRecordSize * fieldCount) ||
        !img.Holds(citationsAt, kCitationRecordSize * citationCount)) {
        SetError(ERR_OPEN_FILE, kImageName);
        return nullptr;
    }

    mmHandle handle = GenericFieldTableCreate(databaseCode, config);
    auto* table = static_cast<FieldTableObject_t*>(handle);
    table->Activate(table);

    std::vector<OldField> fields;
    for (u32 i = 0; i < fieldCount; ++i) {
        u32 at = static_cast<u32>(fieldsAt) + i * kFieldRecordSize;
        // The long name's offset counts from the place where it is stored, 8 bytes into the
        // record: a record at 70 holding 100 points to 178.
        OldField f{FourChars(img, at),        img.U16(at + 4),   img.U16(at + 6),
                   at + 8u + img.U16(at + 8), img.data[at + 10], img.data[at + 11]};
        if (f.textAt >= img.size) {
            Damaged(table);
            return nullptr;
        }
        fields.push_back(f);
    }

    u32 position = 0;
    // The citation set gathers the fields that make up a citation. It takes position 0 and pushes
    // the ordinary fields to start at 1; without citation records they start at 0.
    if (citationCount > 0) {
        FieldInfo_t set{};
        std::string name = FourChars(img, 46);
        CopyFixed(set.shortName, sizeof set.shortName, name);
        CopyFixed(set.displayName, sizeof set.displayName, name);
        // The caller's buffer needs five bytes, four characters and the NUL. It is not touched
        // when there are no citation records, so the caller has to clear it beforehand.
        if (citationName)
            CopyFixed(citationName, 5, name);
        CopyFixed(set.longName, sizeof set.longName, "CITATION");
        set.flags = 0x27;
        set.sentencesPosted = 0xFFFFFFFF;
        for (u32 c = 0; c < citationCount; ++c) {
            u32 at = static_cast<u32>(citationsAt) + c * kCitationRecordSize;
            u16 first = img.U16(at), last = img.U16(at + 2);
            // A citation record names a field by its exact pair of numbers. A pair that matches no
            // field means a damaged image.
            auto it = std::find_if(fields.begin(), fields.end(), [&](const OldField& f) {
                return f.first == first && f.last == last;
            });
            if (it == fields.end()) {
                // The table has not been given this list yet, so Damaged cannot release it.
                if (set.members)
                    mmFree(set.members);
                Damaged(table);
                return nullptr;
            }
            set.members = AppendField(set.members, it->name.c_str());
        }
        table->AddField(table, &set);
        position = 1;
    }

    // At the same first number the wider field comes first, so a range precedes the fields inside
    // it: 10-10, 10-20, 12-12 become 10-20, 10-10, 12-12. The stack of open ranges below relies on
    // this, and positions follow this order. Fields with equal numbers keep their file order.
    std::stable_sort(fields.begin(), fields.end(), [](const OldField& a, const OldField& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.last > b.last;
    });
    std::vector<OpenRange> open;
    for (const OldField& f : fields) {
        FieldInfo_t r = BaseRecord(f, position++);
        std::string text = img.Text(f.textAt, img.size);
        // Tested before the single-number case, because a field with both numbers at the mark
        // would pass that test too. Its text is taken as it stands, without dropping the short
        // name.
        if (f.last == kFullTextMark) {
            r.firstNumber = f.first;
            r.lastNumber = 0xFFFE;
            r.dataType = FIELD_DATA_ORDINARY;
            r.indexType = 1;
            r.flags |= FIELD_FULL_TEXT | FIELD_NUMERIC_POSTED | FIELD_ALPHA_POSTED;
            CopyFixed(r.longName, sizeof r.longName, text);
        } else if (f.first == f.last) {
            CopyFixed(r.longName, sizeof r.longName, LongName(text, f.name));
            SingleNumber(r, f);
            // Ranges that ended before this field are closed, leaving the innermost open one on
            // top. With 10-20 and 12-14 open, field 15 closes the second and finds the first.
            while (!open.empty() && open.back().last < f.first)
                open.pop_back();
            // A field takes its range's display name only if its own name sorts after it: in range
            // "AU", "AX" is displayed as "AU", while "AB" keeps its own name.
            if (!open.empty() && ut_stricmp(f.name.c_str(), open.back().name.c_str()) > 0)
                CopyFixed(r.displayName, sizeof r.displayName, open.back().name);
        } else {
            CopyFixed(r.longName, sizeof r.longName, LongName(text, f.name));
            // Members are the single fields within the range; nested ranges and full-text fields
            // are left out. A range without members is not hierarchical and never goes on the
            // stack, so it cannot lend its display name.
            for (const OldField& g : fields)
                if (g.first == g.last && g.last != kFullTextMark && g.first >= f.first &&
                    g.first <= f.last)
                    r.members = AppendField(r.members, g.name.c_str());
            if (r.members) {
                r.flags |= FIELD_HIERARCHICAL;
                open.push_back({f.name, f.last});
            }
        }
        table->AddField(table, &r);
    }
    table->DeActivate(table);
    return handle;
}

mmHandle LocalDBFieldTableCreate(ConfigObject_t* config, mmHandle featureFile) {
    // Expects a configuration already filled by LocalLoadFeatureFile. The table is active while
    // options are applied and inactive again when returned, so the caller activates it before use.
    ConfigActivate(config);
    std::string l07 = ItemText(config, CFG_L07_FAMILY).substr(0, 16);
    std::string l01 = ItemText(config, CFG_L01_CODE);
    std::string d17 = ItemText(config, CFG_D17_MESSAGE_FIELDS);
    char citation[5] = {};
    mmHandle handle =
        LocalFieldTableCreate(featureFile, citation, d17.c_str(), l07.c_str(), config);
    if (!handle) {
        ConfigDeActivate(config);
        return nullptr;
    }
    auto* table = static_cast<FieldTableObject_t*>(handle);
    table->Activate(table);
    if (citation[0])
        StoreText(config, CFG_D13_PRINT_FIELDS, citation);
    if (!LookupNames(table, "AB").empty())
        StoreText(config, CFG_D36_ABSTRACT_FIELD, "AB");

    if (HasItem(config, "CORE.UniversalFields"))
        ChangeFlags(table, ItemText(config, "CORE.UniversalFields"), FIELD_UNIVERSAL, 0);
    std::string invisible =
        FirstItem(config, {"CORE.InvisibleIndexes." + l07, "CORE.InvisibleIndexes"});
    if (!invisible.empty())
        ChangeFlags(table, invisible, 0, FIELD_DISPLAYABLE_INDEX);

    // Both lists are worked out before the test, so one that finds fields is stored even if the
    // other does not. The limits below are stored only when both succeed.
    bool mapTo = MapList(config, table, CFG_L26_MAP_TO_FIELDS, "CORE.MapTo", l01, l07);
    bool mapFrom = MapList(config, table, CFG_L27_MAP_FROM_FIELDS, "CORE.MapFrom", l01, l07);
    if (mapTo && mapFrom) {
        const char* limits[3][3] = {{CFG_L28_MAP_MAX_RECORDS, "CORE.MaxRecords", "30"},
                                    {CFG_L29_MAP_SIG_THRESHOLD, "CORE.SigRecordThreshold", "2"},
                                    {CFG_L30_MAP_STOP_COUNT, "CORE.StopRecordCount", "20"}};
        // Each limit is looked up with the same precedence as the map lists. A missing or empty
        // value falls back to the third column, for example 30 for the maximum.
        for (auto& l : limits) {
            std::string core = l[1];
            std::string value =
                FirstItem(config, {l01.empty() ? "" : l01 + "." + l[0], core + "." + l07, core});
            StoreText(config, l[0], value.empty() ? l[2] : value);
        }
    }
    KeyFields(config, table, l07);
    table->DeActivate(table);
    ConfigDeActivate(config);
    return handle;
}

// ---- shared helpers ------------------------------------------------------------------------

namespace localfields {

// The stored length includes the NUL: "AB" takes three bytes, and empty text still makes an item
// of one byte.
void StoreText(ConfigObject_t* config, const char* tag, const std::string& text) {
    ConfigStoreItem(config, tag, text.c_str(), static_cast<u32>(text.size() + 1));
}

// An item of length 0 counts as present; only CONFIG_NO_ITEM means missing.
bool HasItem(ConfigObject_t* config, const char* tag) {
    return ConfigGetItemLength(config, tag) != CONFIG_NO_ITEM;
}

// The default applies only to a missing item; an empty one answers empty text. Reading stops at
// the first NUL or at the stored length, so items kept without a NUL, such as the contents title,
// read correctly too. The default must not be null.
std::string ItemText(ConfigObject_t* config, const char* tag, const char* dflt) {
    u32 length = ConfigGetItemLength(config, tag);
    if (length == CONFIG_NO_ITEM)
        return dflt;
    const char* v = ConfigGetItem(config, tag, nullptr, 0);
    if (!v || length == 0)
        return {};
    const void* nul = std::memchr(v, 0, length);
    return std::string(v, nul ? static_cast<const char*>(nul) - v : length);
}

// The rest of the buffer is zeroed and longer text is cut, so a NUL always remains: "ABCDE" into
// five bytes gives "ABCD". The size must be at least 1.
void CopyFixed(char* out, u32 size, const std::string& text) {
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), std::min<size_t>(text.size(), size - 1));
}

// Copies the names out, because the table's records are tied to its latest look-up. This call
// replaces that look-up, so a caller must not rely on an earlier result afterwards.
std::vector<std::string> LookupNames(FieldTableObject_t* table, const std::string& names) {
    std::vector<std::string> out;
    u32 n = table->Lookup(table, names.c_str(), 0);
    for (u32 i = 0; i < n; ++i) {
        FieldInfo_t* r = table->Skipto(table, i);
        if (r)
            out.emplace_back(r->shortName);
    }
    return out;
}

void ChangeFlags(FieldTableObject_t* table, const std::string& names, u32 set, u32 clear) {
    u32 n = table->Lookup(table, names.c_str(), 0);
    for (u32 i = 0; i < n; ++i) {
        FieldInfo_t* r = table->Skipto(table, i);
        if (!r)
            continue;
        // Clearing comes last, so a bit in both masks ends up off. The index passed to Update
        // belongs to the look-up above, so no other look-up may come between.
        r->flags = (r->flags | set) & ~clear;
        table->Update(table, i, r);
    }
}

}  // namespace localfields
