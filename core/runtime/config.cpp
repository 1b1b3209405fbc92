// Configuration object: items, hashed index, collision table and the handle
// registry. See config.h for the record and the block layouts.
#include "core/runtime/config.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/collate.h"
#include "core/runtime/util.h"

namespace {

// Keeps tagged values as records in one growing byte block, chained by offset in the order of
// their first store. Lookups normalise the caller's tag, hash it, search a sorted hash index and,
// for a shared hash, scan a collision table. Links and index entries are offsets because growth
// may move the block, so an address taken before Reserve must be computed again after it. Text
// loading and numeric stores both end in ConfigStoreItem, which reserves room, enters the tag in
// the index and then appends the record. The handle registry is a separate array that shares just
// the tag normalisation.
constexpr u32 kCategory = 8;

// Item record header: name length, value length, value offset, next, flags.
constexpr u32 kHeader = 20;
constexpr u32 kNameSpare = 3;  // bytes between the name's NUL and the value
constexpr u32 kDeleted = 1;

// Byte offsets inside a record header. Records start wherever the previous data ended, so they may
// be unaligned; go through Field and SetField, which copy the bytes, instead of casting to a
// struct.
enum ItemField : u32 {
    kNameLength = 0,
    kValueLength = 4,
    kValueOffset = 8,
    kNext = 12,
    kFlags = 16
};

// The hash must stay the first member, because CompareHash reads the first four bytes of an entry.
// One's complement is used for the mark because the first item sits at offset 0: ~0 is -1, whereas
// negating 0 would leave no mark.
struct IndexEntry {
    u32 hash;
    i32 offset;  // item offset, or its one's complement when the hash collides
};

constexpr u32 kTagField = CONFIG_TAG_MAX + 1;

struct CollisionEntry {
    char tag[kTagField];
    u32 offset;
};

struct HandleEntry {
    char tag[kTagField];
    uptr value;
};

// A normalised tag: upper-cased unless the object keeps mixed case, cut to
// 127 characters.
struct Tag {
    char text[kTagField];
    u32 length;
    // Length before the cut to 127 characters, capped at 65535. It is recorded in the item header
    // but says nothing about the space the name takes: a 200-character tag records 201 and
    // occupies 128 bytes.
    u32 givenLength;
    u32 hash;
};

// A null tag counts as the empty tag. Two tags that agree in their first 127 characters normalise
// to the same text and so name the same item.
Tag Normalise(const ConfigObject_t* config, const char* tag) {
    Tag t{};
    if (tag == nullptr)
        tag = "";
    size_t given = std::strlen(tag);
    t.givenLength = given > 0xFFFF ? 0xFFFF : static_cast<u32>(given);
    u32 n = 0;
    // The length test comes before the read of tag[n], and it leaves the last byte of text free
    // for the NUL.
    for (; n < CONFIG_TAG_MAX && tag[n]; ++n)
        t.text[n] = config->mixedCase ? tag[n] : static_cast<char>(CharToUpper(tag[n]));
    t.text[n] = '\0';
    t.length = n;
    t.hash = ConfigHashTag(t.text);
    return t;
}

// ---- raw access to the item block ---------------------------------------------------

u8* Items(const ConfigObject_t* config) {
    return static_cast<u8*>(config->items);
}

u32 Field(const ConfigObject_t* config, u32 item, ItemField field) {
    u32 v;
    std::memcpy(&v, Items(config) + item + field, sizeof v);
    return v;
}

void SetField(ConfigObject_t* config, u32 item, ItemField field, u32 value) {
    std::memcpy(Items(config) + item + field, &value, sizeof value);
}

// The stored name is NUL-terminated, so callers can compare it with strcmp. The pointer goes stale
// when the item block moves.
char* Name(const ConfigObject_t* config, u32 item) {
    return reinterpret_cast<char*>(Items(config) + item + kHeader);
}

bool IsDeleted(const ConfigObject_t* config, u32 item) {
    return (Field(config, item, kFlags) & kDeleted) != 0;
}

// Makes the block hold at least need bytes; false when that cannot be had.
bool Reserve(mmHandle* block, u32* capacity, u64 need) {
    if (need <= *capacity)
        return true;
    // The limit keeps every offset below 2^31, so it fits the signed offset of an IndexEntry and
    // leaves the sign free for the collision mark.
    if (need > 0x7FFFFFF0u)
        return false;
    u64 grown = static_cast<u64>(*capacity) * 2;
    if (grown < 256)
        grown = 256;
    if (grown < need)
        grown = need;
    // When doubling would pass the limit, exactly the needed size is requested, which was already
    // checked against the limit.
    if (grown > 0x7FFFFFF0u)
        grown = need;
    mmHandle h = *block == nullptr
                     ? mmAlloc(static_cast<u32>(grown), MM_SINGLE | MM_ZEROFILL, kCategory, 0)
                     : mmSetSize(*block, static_cast<u32>(grown));
    if (h == nullptr)
        return false;
    *block = h;
    *capacity = mmGetSize(h);
    return true;
}

// Grows a table block of fixed-size entries to hold count entries.
bool ReserveEntries(mmHandle* block, u32 count, u32 entrySize) {
    // Tables have no capacity field in the object; the size is read back from the block on each
    // call.
    u32 capacity = *block ? mmGetSize(*block) : 0;
    return Reserve(block, &capacity, static_cast<u64>(count) * entrySize);
}

IndexEntry* Index(const ConfigObject_t* config) {
    return static_cast<IndexEntry*>(config->index);
}

CollisionEntry* Collisions(const ConfigObject_t* config) {
    return static_cast<CollisionEntry*>(config->collisions);
}

HandleEntry* Handles(const ConfigObject_t* config) {
    return static_cast<HandleEntry*>(config->handles);
}

// Compares as unsigned values instead of subtracting, since a difference of two 32-bit hashes can
// wrap and give the wrong sign. AddIndexEntry relies on this same order for its insert position.
int CompareHash(const void* key, const void* entry) {
    u32 a = *static_cast<const u32*>(key);
    u32 b;
    std::memcpy(&b, entry, sizeof b);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- lookup ---------------------------------------------------------------------------

struct Found {
    bool item = false;       // an item with this tag exists (it may be deleted)
    u32 offset = 0;          // its offset
    bool hashTaken = false;  // the index holds an entry with this hash
    u32 indexPosition = 0;   // that entry's position, or where it would go
};

// Finds the tag by hash and then confirms it by text, as different tags may share a hash. A miss
// still tells ConfigStoreItem what to do: hashTaken selects AddCollision over AddIndexEntry, and
// indexPosition says where.
Found Lookup(const ConfigObject_t* config, const Tag& tag) {
    Found f;
    if (config->itemCount == 0 || config->indexCount == 0)
        return f;
    int hit = 0;
    f.indexPosition = ut_bsearch(&tag.hash, config->index, sizeof(IndexEntry), 0,
                                 config->indexCount, CompareHash, &hit);
    if (!hit)
        return f;
    f.hashTaken = true;
    i32 entry = Index(config)[f.indexPosition].offset;
    // A non-negative entry is the offset itself; a negative one is undone by complementing it
    // again, so -1 gives offset 0 and -33 gives 32.
    u32 first = entry >= 0 ? static_cast<u32>(entry) : ~static_cast<u32>(entry);
    if (std::strcmp(Name(config, first), tag.text) == 0) {
        f.item = true;
        f.offset = first;
        return f;
    }
    // Without the mark no other tag has this hash, so the linear scan of the collision table is
    // skipped.
    if (entry < 0) {
        for (u32 i = 0; i < config->collisionCount; ++i) {
            const CollisionEntry& c = Collisions(config)[i];
            if (std::strcmp(c.tag, tag.text) == 0) {
                f.item = true;
                f.offset = c.offset;
                return f;
            }
        }
    }
    return f;
}

// The live item of the tag, or -1.
i64 LiveItem(const ConfigObject_t* config, const char* tagText) {
    Tag tag = Normalise(config, tagText);
    Found f = Lookup(config, tag);
    if (!f.item || IsDeleted(config, f.offset))
        return -1;
    return f.offset;
}

const u8* ValueAddress(const ConfigObject_t* config, u32 item) {
    if (Field(config, item, kValueLength) == 0)
        return nullptr;
    return Items(config) + Field(config, item, kValueOffset);
}

// The text of a value: up to its first NUL within its length.
struct Text {
    const char* p = nullptr;
    u32 length = 0;
};

// A missing, deleted or empty item gives a null p, while a value that starts with a NUL gives a
// non-null p with length 0. A value stored as "abc" with its NUL has length 4 in the record and 3
// here.
Text ValueText(const ConfigObject_t* config, const char* tagText) {
    Text t;
    i64 item = LiveItem(config, tagText);
    if (item < 0)
        return t;
    const u8* v = ValueAddress(config, static_cast<u32>(item));
    if (v == nullptr)
        return t;
    u32 length = Field(config, static_cast<u32>(item), kValueLength);
    const void* nul = std::memchr(v, 0, length);
    t.p = reinterpret_cast<const char*>(v);
    t.length = nul ? static_cast<u32>(static_cast<const u8*>(nul) - v) : length;
    return t;
}

// Appends a new item record for the tag with room for a value of length
// bytes; answers its offset, or -1 when the block cannot grow.
i64 AppendItem(ConfigObject_t* config, const Tag& tag, u32 length) {
    u32 at = config->endOffset;
    u64 valueOffset = static_cast<u64>(at) + kHeader + tag.length + 1 + kNameSpare;
    u64 end = valueOffset + length + 1;  // a NUL always follows the value
    if (!Reserve(&config->items, &config->itemCapacity, end))
        return -1;
    std::memset(Items(config) + at, 0, static_cast<size_t>(end - at));
    // The old tail is linked before lastItem changes. The first record has no predecessor, and its
    // offset 0 can never appear as a link, which is why a next of 0 can mean the end.
    if (config->itemCount != 0)
        SetField(config, config->lastItem, kNext, at);
    config->lastItem = at;
    SetField(config, at, kNameLength, tag.givenLength + 1);
    SetField(config, at, kValueLength, length);
    SetField(config, at, kValueOffset, static_cast<u32>(valueOffset));
    SetField(config, at, kNext, 0);
    SetField(config, at, kFlags, 0);
    std::memcpy(Name(config, at), tag.text, tag.length + 1);
    config->endOffset = static_cast<u32>(end);
    config->itemCount++;
    return at;
}

// Moves the item's value to the end of the block, with room for length bytes.
bool MoveValueToEnd(ConfigObject_t* config, u32 item, u32 length) {
    u64 end = static_cast<u64>(config->endOffset) + length + 1;
    if (!Reserve(&config->items, &config->itemCapacity, end))
        return false;
    SetField(config, item, kValueOffset, config->endOffset);
    config->endOffset = static_cast<u32>(end);
    return true;
}

// Shifts the entries from position onward up by one to keep the table sorted by hash. Position
// must come from a Lookup made since the last change to the index.
bool AddIndexEntry(ConfigObject_t* config, u32 position, u32 hash, u32 offset) {
    if (!ReserveEntries(&config->index, config->indexCount + 1, sizeof(IndexEntry)))
        return false;
    IndexEntry* idx = Index(config);
    std::memmove(idx + position + 1, idx + position,
                 (config->indexCount - position) * sizeof(IndexEntry));
    idx[position] = IndexEntry{hash, static_cast<i32>(offset)};
    config->indexCount++;
    return true;
}

// The index entry keeps pointing at the first item with this hash; the new tag goes to the
// collision table with its full text.
bool AddCollision(ConfigObject_t* config, u32 position, const Tag& tag, u32 offset) {
    if (!ReserveEntries(&config->collisions, config->collisionCount + 1, sizeof(CollisionEntry)))
        return false;
    IndexEntry& entry = Index(config)[position];
    // Marked once, at the first collision. Complementing again for a third tag with this hash
    // would remove the mark and hide the collision table from Lookup.
    if (entry.offset >= 0)
        entry.offset = ~entry.offset;
    CollisionEntry& c = Collisions(config)[config->collisionCount];
    std::memset(&c, 0, sizeof c);
    std::memcpy(c.tag, tag.text, tag.length + 1);
    c.offset = offset;
    config->collisionCount++;
    return true;
}

i64 FindHandle(const ConfigObject_t* config, const Tag& tag) {
    for (u32 i = 0; i < config->handleCount; ++i)
        if (std::strcmp(Handles(config)[i].tag, tag.text) == 0)
            return i;
    return -1;
}

// The next live item from the chain position (including it when inclusive).
i64 NextLive(const ConfigObject_t* config, u32 from, bool inclusive) {
    if (config->itemCount == 0)
        return -1;
    u32 at = from;
    if (!inclusive) {
        at = Field(config, at, kNext);
        if (at == 0)
            return -1;
    }
    for (;;) {
        if (!IsDeleted(config, at))
            return at;
        at = Field(config, at, kNext);
        if (at == 0)
            return -1;
    }
}

// The enumeration position moves when there is an item to answer. At the end it stays on the last
// item answered, so a further ConfigNextItem gives null again, or an item appended in the
// meantime.
const char* Answer(ConfigObject_t* config, i64 item, const void** value, u32* length) {
    if (item < 0) {
        if (value)
            *value = nullptr;
        if (length)
            *length = 0;
        return nullptr;
    }
    u32 at = static_cast<u32>(item);
    config->enumPosition = at;
    if (value)
        *value = ValueAddress(config, at);
    if (length)
        *length = Field(config, at, kValueLength);
    return Name(config, at);
}

// Where the k-th sub-value starts and ends in the text; false when there is
// no such sub-value.
bool FindSubValue(const Text& t, u32 k, char separator, u32* begin, u32* end) {
    u32 i = 0;
    u32 index = 0;
    for (;;) {
        if (separator == ' ')
            while (i < t.length && t.p[i] == ' ')
                ++i;
        if (i >= t.length)
            return false;
        u32 b = i;
        while (i < t.length && t.p[i] != separator)
            ++i;
        if (index == k) {
            *begin = b;
            *end = i;
            return true;
        }
        ++index;
        if (i >= t.length)
            return false;
        ++i;  // past the separator
        if (separator != ' ' && i >= t.length)
            return false;  // a final separator adds none
    }
}

// One buffer serves all configuration objects, so a result from one object is overwritten by a
// call on another.
char gSubValue[64];

}  // namespace

// ---- life -----------------------------------------------------------------------------

u32 ConfigHashTag(const char* normalisedTag) {
    u32 h = 0;
    for (const char* p = normalisedTag; *p; ++p)
        h = h * 131u + static_cast<u32>(static_cast<i32>(static_cast<i8>(*p)));
    return h;
}

// Releases nothing: on a record that already holds data, use ConfigDestroy, or the blocks it
// refers to are lost.
void ConfigPtrCreate(ConfigObject_t* config) {
    std::memset(config, 0, sizeof *config);
}

mmHandle ConfigCreate() {
    mmHandle h = mmAlloc(sizeof(ConfigObject_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    ConfigPtrCreate(static_cast<ConfigObject_t*>(h));
    return h;
}

void ConfigDestroy(ConfigObject_t* config) {
    if (config == nullptr)
        return;
    mmFree(config->items);
    mmFree(config->index);
    mmFree(config->collisions);
    mmFree(config->handles);
    // The tag mode survives the reset, so a record used again treats tags as before; all else
    // returns to zero, the activation count included.
    u32 mixed = config->mixedCase;
    ConfigPtrCreate(config);
    config->mixedCase = mixed;
}

u32 ConfigActivate(ConfigObject_t* config) {
    return ++config->activations;
}

// Needs a matching ConfigActivate: the count is unsigned, and decrementing it from 0 would wrap.
u32 ConfigDeActivate(ConfigObject_t* config) {
    if (--config->activations == 0)
        config->modified = 0;
    return config->activations;
}

// Deleted items still count in itemCount, so deleting them all does not allow a switch;
// ConfigDestroy does. Compare the answer with flag to learn whether the change was accepted.
u32 ConfigSetMixedCaseTags(ConfigObject_t* config, u32 flag) {
    // Switching once items exist would leave their tags unreachable.
    if (config->itemCount == 0 && config->handleCount == 0)
        config->mixedCase = flag;
    return config->mixedCase;
}

// ---- items ----------------------------------------------------------------------------

char* ConfigGetItem(ConfigObject_t* config, const char* tag, void* dst, u32 size) {
    i64 item = LiveItem(config, tag);
    if (item < 0)
        return nullptr;
    const u8* v = ValueAddress(config, static_cast<u32>(item));
    if (v == nullptr)
        return nullptr;
    if (dst == nullptr)
        return const_cast<char*>(reinterpret_cast<const char*>(v));
    // Returning here also keeps the write to dst[size - 1] below from reaching outside the buffer.
    if (size == 0)
        return static_cast<char*>(dst);
    u32 length = Field(config, static_cast<u32>(item), kValueLength);
    std::memset(dst, 0, size);
    // A 10-byte value with size 4 copies 4 bytes and then overwrites the last with NUL, leaving 3
    // characters. A value of exactly size bytes is copied whole and gets no added NUL.
    std::memcpy(dst, v, length < size ? length : size);
    // A value cut to the buffer must not leave a text without its end.
    if (length > size)
        static_cast<char*>(dst)[size - 1] = '\0';
    return static_cast<char*>(dst);
}

char* ConfigGetItemText(ConfigObject_t* config, const char* tag, char* dst, u32 size) {
    if (dst == nullptr || size == 0)
        return nullptr;
    // Set before the lookup so that every later null answer leaves an empty string. Size 0 was
    // refused above, so size - 1 cannot wrap.
    dst[0] = '\0';
    i64 item = LiveItem(config, tag);
    if (item < 0)
        return nullptr;
    const u8* v = ValueAddress(config, static_cast<u32>(item));
    if (v == nullptr)
        return nullptr;
    u32 length = Field(config, static_cast<u32>(item), kValueLength);
    u32 n = length < size - 1 ? length : size - 1;
    std::memcpy(dst, v, n);
    dst[n] = '\0';
    return dst;
}

u32 ConfigGetItemLength(ConfigObject_t* config, const char* tag) {
    i64 item = LiveItem(config, tag);
    // An existing empty item answers 0, which tells it apart from an absent one; ConfigGetItem
    // gives null for both.
    return item < 0 ? CONFIG_NO_ITEM : Field(config, static_cast<u32>(item), kValueLength);
}

// Answers 0 when a block cannot grow. A null value stores an empty item whatever length says. The
// modified flag is set before the outcome is known, so it is set after a failed store too.
int ConfigStoreItem(ConfigObject_t* config, const char* tagText, const void* value, u32 length) {
    if (value == nullptr)
        length = 0;
    // The value may lie inside this object (a value handed out earlier); the
    // block can move while it grows, so take a copy first.
    std::vector<u8> copy;
    const u8* items = Items(config);
    const u8* v = static_cast<const u8*>(value);
    if (length != 0 && items != nullptr && v >= items && v < items + config->itemCapacity) {
        copy.assign(v, v + length);
        v = copy.data();
    }

    config->modified = 1;
    Tag tag = Normalise(config, tagText);
    Found f = Lookup(config, tag);
    i64 item;
    if (f.item) {
        item = f.offset;
        // The comparison is with the current length, not with the room once reserved: a value cut
        // from 10 bytes to 4 and then set to 8 moves to the end. A deleted item keeps its length,
        // so its old room is used again.
        if (length > Field(config, f.offset, kValueLength) &&
            !MoveValueToEnd(config, f.offset, length))
            return 0;
        SetField(config, f.offset, kFlags, 0);  // a deleted item comes back in its place
    } else {
        // Make room first, so that a failure leaves the index untouched.
        u64 need = static_cast<u64>(config->endOffset) + kHeader + tag.length + 1 + kNameSpare +
                   length + 1;
        if (!Reserve(&config->items, &config->itemCapacity, need))
            return 0;
        // The index receives this offset before the record exists. AppendItem must then start at
        // the same endOffset, and the Reserve above ensures that it cannot fail for lack of room.
        u32 at = config->endOffset;
        bool indexed = f.hashTaken ? AddCollision(config, f.indexPosition, tag, at)
                                   : AddIndexEntry(config, f.indexPosition, tag.hash, at);
        if (!indexed)
            return 0;
        item = AppendItem(config, tag, length);
        if (item < 0)
            return 0;
    }
    u32 at = static_cast<u32>(item);
    SetField(config, at, kValueLength, length);
    // Computed after all growth, since the block may have moved.
    u8* dst = Items(config) + Field(config, at, kValueOffset);
    if (length != 0)
        std::memcpy(dst, v, length);
    // This byte lies outside the recorded length but inside the reserved room, so a text stored
    // without its NUL can still be read as a C string.
    dst[length] = 0;
    return 1;
}

// Just the flag changes. Name, value room, chain link and index entry stay, so an enumeration
// standing on this item can continue and a later store revives it.
int ConfigDeleteItem(ConfigObject_t* config, const char* tag) {
    i64 item = LiveItem(config, tag);
    if (item < 0)
        return -1;
    SetField(config, static_cast<u32>(item), kFlags, kDeleted);
    config->modified = 1;
    return 1;
}

const char* ConfigFirstItem(ConfigObject_t* config, const void** value, u32* length) {
    config->enumPosition = 0;
    return Answer(config, NextLive(config, 0, true), value, length);
}

// Call ConfigFirstItem before it: on a fresh object the position is 0, and the walk would start
// after the item at offset 0.
const char* ConfigNextItem(ConfigObject_t* config, const void** value, u32* length) {
    return Answer(config, NextLive(config, config->enumPosition, false), value, length);
}

// Reading stops at the first character that is no digit of the base, so "12ab" gives 12, and a
// value without digits gives 0, not dflt. Numbers beyond 32 bits wrap.
i32 ConfigGetNumericValue(ConfigObject_t* config, const char* tag, i32 dflt) {
    Text t = ValueText(config, tag);
    if (t.p == nullptr)
        return dflt;
    u32 i = 0;
    while (i < t.length && ut_isspace(static_cast<u8>(t.p[i])))
        ++i;
    bool negative = false;
    if (i < t.length && (t.p[i] == '+' || t.p[i] == '-'))
        negative = t.p[i++] == '-';
    u32 base = 10;
    // The prefix counts if a hexadecimal digit follows: "0x1F" gives 1 * 16 + 15 = 31, while a
    // bare "0x" is read as octal and stops at the x with 0.
    if (i + 1 < t.length && t.p[i] == '0' && (t.p[i + 1] == 'x' || t.p[i + 1] == 'X') &&
        i + 2 < t.length && CharIsXDigit(t.p[i + 2])) {
        base = 16;
        i += 2;
    } else if (i < t.length && t.p[i] == '0') {
        // The leading 0 is not skipped, as it adds nothing to the result. "010" gives 8, and "09"
        // gives 0 because 9 is not an octal digit.
        base = 8;
    }
    u32 value = 0;
    for (; i < t.length; ++i) {
        char c = t.p[i];
        u32 digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<u32>(c - '0');
        else if (CharIsXDigit(c))
            digit = static_cast<u32>(CharToUpper(c) - 'A' + 10);
        else
            break;
        if (digit >= base)
            break;
        value = value * base + digit;  // taken in 32 bits on every platform
    }
    // Negated in unsigned arithmetic, which is defined for every value: "-5" becomes 4294967291,
    // which converts to -5.
    if (negative)
        value = 0u - value;
    return static_cast<i32>(value);
}

int ConfigStoreNumericValue(ConfigObject_t* config, const char* tag, u32 number) {
    char text[16];
    // The largest number has 10 digits, so with the NUL it fits in 16 bytes. The stored length
    // includes the NUL: 80 is stored as 3 bytes.
    int n = std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(number));
    return ConfigStoreItem(config, tag, text, static_cast<u32>(n) + 1);
}

// Answers an address inside the item block, so a later store may invalidate it; dflt is handed
// back unchanged.
const char* ConfigGetStringValue(ConfigObject_t* config, const char* tag, const char* dflt) {
    i64 item = LiveItem(config, tag);
    if (item < 0)
        return dflt;
    const u8* v = ValueAddress(config, static_cast<u32>(item));
    return v ? reinterpret_cast<const char*>(v) : dflt;
}

const char* ConfigGetSubValue(ConfigObject_t* config, const char* tag, u32 k, char separator) {
    // Cleared first so that a missing item or sub-value answers the empty string instead of the
    // previous result.
    gSubValue[0] = '\0';
    Text t = ValueText(config, tag);
    u32 b, e;
    if (t.p == nullptr || !FindSubValue(t, k, separator, &b, &e))
        return gSubValue;
    u32 n = e - b;
    if (n > sizeof gSubValue - 1)
        n = sizeof gSubValue - 1;
    std::memcpy(gSubValue, t.p + b, n);
    gSubValue[n] = '\0';
    return gSubValue;
}

u32 ConfigCountSubValues(ConfigObject_t* config, const char* tag, char separator) {
    Text t = ValueText(config, tag);
    if (t.p == nullptr)
        return 0;
    u32 count = 0, b, e;
    // Asks for sub-value 0, 1, 2 and so on until one is missing, so counting follows exactly the
    // rules of ConfigGetSubValue. Each step scans the text again from its start.
    while (FindSubValue(t, count, separator, &b, &e))
        ++count;
    return count;
}

// ---- loading items from text ------------------------------------------------------------

namespace {

// Remembers whether a backslash preceded the character, because an escaped blank must survive
// trimming and an escaped quote must not be stripped as a delimiter.
struct CleanChar {
    char c;
    bool escaped;
};

bool IsTrimmable(const CleanChar& c) {
    return !c.escaped && (ut_isspace(static_cast<u8>(c.c)) != 0);
}

// Cleans one item of the text: drops leading blanks, comments, escaping
// backslashes; answers the characters and where the first unescaped "="
// stands (-1 when none).
std::vector<CleanChar> CleanItem(const char* p, const char* end, i64* equals) {
    std::vector<CleanChar> out;
    *equals = -1;
    bool started = false;
    while (p < end) {
        char c = *p;
        // Just the space character is dropped here; a tab or newline before the tag becomes part
        // of it. Comments do not set started, so spaces after a leading comment are dropped too.
        if (!started && c == ' ') {
            ++p;
            continue;
        }
        if (c == '/' && p + 1 < end && p[1] == '*') {
            const char* q = p + 2;
            while (q + 1 < end && !(q[0] == '*' && q[1] == '/'))
                ++q;
            p = q + 1 < end ? q + 2 : end;
            continue;
        }
        if (c == '/' && p + 1 < end && p[1] == '/')
            break;
        started = true;
        if (c == '\\') {
            // Dropped; the character after it (if any) is taken literally.
            if (p + 1 < end)
                out.push_back({p[1], true});
            p += p + 1 < end ? 2 : 1;
            continue;
        }
        // The position refers to the cleaned characters, not to the source text. An escaped "="
        // took the branch above and so stays part of the tag or value.
        if (c == '=' && *equals < 0)
            *equals = static_cast<i64>(out.size());
        out.push_back({c, false});
        ++p;
    }
    return out;
}

std::string Join(const std::vector<CleanChar>& chars, size_t b, size_t e) {
    std::string s;
    for (size_t i = b; i < e; ++i)
        s.push_back(chars[i].c);
    return s;
}

// Stores one cleaned item; answers 1 when it was stored.
u32 StoreCleanItem(ConfigObject_t* config, const std::vector<CleanChar>& chars, i64 equals) {
    size_t tagEnd = equals >= 0 ? static_cast<size_t>(equals) : chars.size();
    // Trims the end of the tag; its start was handled by CleanItem.
    while (tagEnd > 0 && IsTrimmable(chars[tagEnd - 1]))
        --tagEnd;
    std::string tag = Join(chars, 0, tagEnd);
    if (tag.empty())
        return 0;

    std::string value;
    if (equals >= 0) {
        size_t b = static_cast<size_t>(equals) + 1;
        size_t e = chars.size();
        while (b < e && IsTrimmable(chars[b]))
            ++b;
        while (e > b && IsTrimmable(chars[e - 1]))
            --e;
        // Quotes go after the trimming, so blanks inside them are kept. The opening and closing
        // quotes are tested separately, and b < e keeps a lone quote from being removed twice.
        if (b < e && chars[b].c == '"' && !chars[b].escaped)
            ++b;
        if (e > b && chars[e - 1].c == '"' && !chars[e - 1].escaped)
            --e;
        value = Join(chars, b, e);
    }
    if (value.empty())
        return static_cast<u32>(ConfigStoreItem(config, tag.c_str(), nullptr, 0));
    return static_cast<u32>(
        ConfigStoreItem(config, tag.c_str(), value.c_str(), static_cast<u32>(value.size()) + 1));
}

}  // namespace

// With ';' as separator, "a = 1; b = 2;" stores two items; the empty piece after the last
// separator has no tag and adds nothing. Items stored before a failure remain.
u32 ConfigObjectLoadFromString(ConfigObject_t* config, const char* text, char separator) {
    if (text == nullptr)
        return 0;
    u32 stored = 0;
    const char* p = text;
    for (;;) {
        bool quoted = false;
        const char* q = p;
        // Splitting happens before cleaning and heeds double quotes alone, so a separator inside a
        // comment or after a backslash still ends the item. An unclosed quote extends the item to
        // the end of the text.
        while (*q && (quoted || *q != separator)) {
            if (*q == '"')
                quoted = !quoted;
            ++q;
        }
        i64 equals;
        std::vector<CleanChar> chars = CleanItem(p, q, &equals);
        stored += StoreCleanItem(config, chars, equals);
        if (*q == '\0')
            break;
        p = q + 1;
    }
    return stored;
}

// ---- the handle registry ----------------------------------------------------------------

int ConfigStoreHandleItem(ConfigObject_t* config, const char* tagText, uptr value) {
    Tag tag = Normalise(config, tagText);
    i64 at = FindHandle(config, tag);
    if (at < 0) {
        if (!ReserveEntries(&config->handles, config->handleCount + 1, sizeof(HandleEntry)))
            return 0;
        at = config->handleCount++;
        HandleEntry& e = Handles(config)[at];
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.tag, tag.text, tag.length + 1);
    }
    Handles(config)[at].value = value;
    return 1;
}

// A stored value of 0 looks the same as a missing tag; ConfigHandleItemAt can tell them apart.
uptr ConfigGetHandleItem(ConfigObject_t* config, const char* tagText) {
    i64 at = FindHandle(config, Normalise(config, tagText));
    return at < 0 ? 0 : Handles(config)[at].value;
}

int ConfigDeleteHandleItem(ConfigObject_t* config, const char* tagText) {
    i64 at = FindHandle(config, Normalise(config, tagText));
    if (at < 0)
        return -1;
    HandleEntry* h = Handles(config);
    // Closes the gap and keeps the storing order: deleting entry 1 of 3 moves 3 - 1 - 1 = 1 entry.
    // Later entries drop by one position, so a loop that deletes while walking must not advance
    // after a deletion.
    std::memmove(h + at, h + at + 1,
                 (config->handleCount - static_cast<u32>(at) - 1) * sizeof(HandleEntry));
    config->handleCount--;
    return 1;
}

u32 ConfigCountHandleItems(ConfigObject_t* config) {
    return config->handleCount;
}

// The tag points into the registry block, so storing a new handle item or deleting one can make it
// stale or turn it into another entry's tag.
const char* ConfigHandleItemAt(ConfigObject_t* config, u32 i, uptr* value) {
    if (i >= config->handleCount) {
        if (value)
            *value = 0;
        return nullptr;
    }
    if (value)
        *value = Handles(config)[i].value;
    return Handles(config)[i].tag;
}
