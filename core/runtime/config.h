// Configuration object: the core's store of settings.
//
// An ordered collection of items, each a tag (a short name) with a value of
// any bytes. Tags are case-insensitive (upper-cased on the way in with the
// core's case folding) unless the object is switched to mixed-case tags, and
// significant to 127 characters. Text values are stored with their NUL by
// convention, numbers as decimal text. Items keep the order in which they were
// first stored: the order of enumeration.
//
// Items are found through an index of tag hashes sorted by hash; tags that
// share a hash with another tag are kept in a collision table. A deleted item
// keeps its record and its place in the order; a later store of the same tag
// brings it back there.
//
// Items that hold in-memory handles (the translation environment "CT0", the
// client transformations "ct.*", the structure-index records ":SI.*") are not
// kept as bytes: they live in the object's handle registry
// (ConfigStoreHandleItem ...), which files never load and writers never see.
//
// Life: ConfigCreate (or ConfigPtrCreate on a record the caller holds) ->
// ConfigActivate (nested) -> get / store / delete / enumerate ->
// ConfigDeActivate -> ConfigDestroy -> mmFree of the record's handle by its
// creator. Nothing here sets an error code.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// The record. Its data lives in memory handles of category 8:
//   items       item records, each followed by its name and value:
//                 offset 0   u32 name length (the tag's length as given + 1)
//                 offset 4   u32 value length
//                 offset 8   u32 value offset (in this block)
//                 offset 12  u32 next item in insertion order (0 ends; the
//                            first item is at offset 0)
//                 offset 16  u32 flags (1 = deleted: the item keeps its tag,
//                            so only that tag can bring it back)
//                 offset 20  the normalised tag and its NUL, 3 spare bytes,
//                            the value
//   index       {u32 hash, i32 item offset} sorted by unsigned hash; a
//               negative offset is the one's complement of the first item
//               with that hash and means that other tags of this hash are in
//               the collision table
//   collisions  {char tag[128], u32 item offset}
//   handles     the handle registry: {char tag[128], uptr value}
struct ConfigObject_t {
    u32 activations;      // see ConfigActivate
    u32 modified;         // set by every store
    u32 lastItem;         // offset of the tail of the item chain
    u32 enumPosition;     // offset of the item last enumerated
    u32 itemCount;        // item records appended (deleted ones included)
    mmHandle items;       // item block (null while empty)
    u32 itemCapacity;     // bytes of the item block
    u32 endOffset;        // first free byte of the item block
    u32 indexCount;       // entries of the index
    mmHandle index;       // index block
    u32 collisionCount;   // entries of the collision table
    mmHandle collisions;  // collision block, null while the count is 0
    u32 mixedCase;        // non-zero: tags keep their case
    u32 handleCount;      // entries of the handle registry
    mmHandle handles;     // handle registry block
};

// Tags are significant to this many characters.
constexpr u32 CONFIG_TAG_MAX = 127;

// ConfigGetItemLength of an absent item.
constexpr u32 CONFIG_NO_ITEM = 0xFFFFFFFF;

// ---- life ------------------------------------------------------------------

// Zeroes the record (an empty object, ordinary upper-casing mode).
void ConfigPtrCreate(ConfigObject_t* config);

// A new object in a single block of category 8; answers its handle (the
// record's address).
mmHandle ConfigCreate();

// Frees the object's data (the handles held in the registry are their
// owners'). The record's own handle is freed by the caller with mmFree.
void ConfigDestroy(ConfigObject_t* config);

// Counts an activation; answers the new count. Data is reachable only while
// the object is active.
u32 ConfigActivate(ConfigObject_t* config);

// Counts a deactivation; at the last one clears the modified flag. Answers
// the new count.
u32 ConfigDeActivate(ConfigObject_t* config);

// 0 for tags that are upper-cased, non-zero for mixed-case tags. Must be set
// before the first item is stored. Answers the flag.
u32 ConfigSetMixedCaseTags(ConfigObject_t* config, u32 flag);

// ---- items -----------------------------------------------------------------

// The value of the item, or null when it is absent, deleted or empty (dst is
// then left untouched).
// Without dst: the value's address inside the object, valid until the next
// store or the last deactivation.
// With dst: zero-fills dst (size bytes) and copies min(value length, size)
// bytes into it; when the value had to be cut, the last byte of dst is set
// to NUL so that a cut text stays terminated. Answers dst.
char* ConfigGetItem(ConfigObject_t* config, const char* tag, void* dst, u32 size);

// A text getter that always terminates: copies at most size - 1 bytes of the
// value and a NUL into dst (size > 0). Answers dst, or null when the item is
// absent, deleted or empty (dst then holds an empty string).
char* ConfigGetItemText(ConfigObject_t* config, const char* tag, char* dst, u32 size);

// The value length, or CONFIG_NO_ITEM when the item is absent or deleted.
u32 ConfigGetItemLength(ConfigObject_t* config, const char* tag);

// Stores or replaces the item. A replaced value keeps its place when the new
// one fits there; a longer one moves to the end of the item block. Answers 1.
int ConfigStoreItem(ConfigObject_t* config, const char* tag, const void* value, u32 length);

// Marks the item deleted; answers 1, or -1 when it is absent (or already
// deleted).
int ConfigDeleteItem(ConfigObject_t* config, const char* tag);

// Enumeration in insertion order over live items: answers the tag (inside the
// object) or null at the end; value and length (each optional) receive the
// value's address (null when empty) and its length. One enumeration per object
// at a time.
const char* ConfigFirstItem(ConfigObject_t* config, const void** value, u32* length);
const char* ConfigNextItem(ConfigObject_t* config, const void** value, u32* length);

// The value read as a number: optional blanks and sign, then decimal, "0x"
// hexadecimal or leading-0 octal digits; digits are taken in 32 bits, so
// "4294967295" reads back as -1 on every platform. The default when the
// item is absent, deleted or empty.
i32 ConfigGetNumericValue(ConfigObject_t* config, const char* tag, i32 dflt);

// Stores the number as unsigned decimal text with its NUL (-1 gives
// "4294967295"). Answers 1.
int ConfigStoreNumericValue(ConfigObject_t* config, const char* tag, u32 number);

// The value's address, or dflt when absent, deleted or empty.
const char* ConfigGetStringValue(ConfigObject_t* config, const char* tag, const char* dflt);

// Sub-values of a multi-valued text item, separated by the separator
// character. With the blank as separator, runs of blanks separate like one
// and blanks before a sub-value are skipped; with any other separator, two
// separators in a row enclose an empty sub-value; a separator at the very
// end adds none ("a,b," counts 2, "a,,b" counts 3).
// ConfigGetSubValue answers the k-th (from 0) sub-value cut to 63 characters,
// in a buffer of this module that the next call overwrites; the empty string
// when there is no such sub-value.
const char* ConfigGetSubValue(ConfigObject_t* config, const char* tag, u32 k, char separator);
u32 ConfigCountSubValues(ConfigObject_t* config, const char* tag, char separator);

// Stores every item "tag = value" of the text, items separated by the
// separator character outside double quotes. Blanks before an item are
// dropped; /* ... */ comments are dropped; // ends the item; a backslash
// takes the next character literally; values lose surrounding white space
// and one pair of double quotes. A non-empty value is stored with its NUL,
// an empty one with length 0; an item without a tag is skipped. Answers the
// number of items stored.
u32 ConfigObjectLoadFromString(ConfigObject_t* config, const char* text, char separator);

// ---- the handle registry ---------------------------------------------------
// Items whose value is an in-memory handle or pointer. Tags are normalised as
// for ordinary items. The values are their owners': the object never frees
// them.

// Stores or replaces the handle item. Answers 1.
int ConfigStoreHandleItem(ConfigObject_t* config, const char* tag, uptr value);

// The handle item's value, or 0 when there is none.
uptr ConfigGetHandleItem(ConfigObject_t* config, const char* tag);

// Removes the handle item; answers 1, or -1 when there was none.
int ConfigDeleteHandleItem(ConfigObject_t* config, const char* tag);

// The number of handle items, and the i-th (from 0, in storing order): its tag
// (inside the object), its value through value (optional); null past the end.
u32 ConfigCountHandleItems(ConfigObject_t* config);
const char* ConfigHandleItemAt(ConfigObject_t* config, u32 i, uptr* value);

// ---- internals shared with tests -------------------------------------------

// The hash of a normalised tag: h = h * 131 + c over its characters, each
// taken as a signed 8-bit value, in 32-bit unsigned arithmetic.
u32 ConfigHashTag(const char* normalisedTag);
