// B-tree index files: creation, life and the cursor (see btree.h).
//
// The cursor. Every page the reader holds is parsed whole when it is read:
// each entry is bounded against the page, its shared prefix against the key
// before it and its child against the file, and its key is decoded into a
// table beside the page. The top level (the chain from page 0) is parsed
// once, on the first positioning, into a table of its own. The cursor is
// then a level and one index per level:
//   level 2: a leaf entry (index[2]) of the child (levels[2]) of the level-1
//            entry index[1] of the child (levels[1]) of top entry index[0];
//   level 1: the level-1 entry index[1] itself (its own key, which comes
//            after every key of its child);
//   level -1: not positioned.
// The walk visits, for each top entry in chain order, each entry of its
// level-1 page: first the keys of the entry's leaf, then the entry itself.
// Positions whose key is empty or the end word are passed over.
#include "core/dbfiles/btree.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/dbfiles/btree_cache.h"
#include "core/dbfiles/fieldtable.h"
#include "core/runtime/collate.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/testreset.h"
#include "core/runtime/unwind.h"
#include "core/runtime/vxfile.h"

namespace {

constexpr u32 kRecordCategory = 2;
constexpr u32 kPrivateCategory = 13;
constexpr u32 kCopyCategory = 18;
constexpr u32 kFirstEntry = 3;
constexpr u32 kLastEntryStart = 2037;  // an entry may begin at this byte at the latest
constexpr u32 kLeafHead = 11;
constexpr u32 kChildHead = 14;
constexpr u32 kMaxEntries = (BTREE_PAGE_SIZE - kFirstEntry) / kLeafHead + 1;
constexpr u32 kTextBuffer = BTREE_TEXT_SIZE + 8;
constexpr u8 kEnd0 = 0xF9, kEnd1 = 0xFF;
constexpr u32 kPathSize = 260;

u32 g_pageReads = 0;  // pages read from files, for tests

// One entry of a parsed page.
struct Entry {
    u32 page;   // top level: the index of its page in the chain
    u16 pos;    // offset of the entry in its page
    u8 length;  // head plus stored key bytes
    u8 keyLength;
    u32 child;
    u8 hasChild;
    u8 isKey;  // not empty, not the end word
    u8 key[BTREE_MAX_KEY];
};

// The page a level holds and its parsed entries. The entry table (room for
// a whole page) is made when the level reads its first page: a tree opened
// and never positioned costs no tables, and a tree costs none at level 0,
// whose pages go to the top-level table.
struct LevelPage {
    i32 page;  // page number held, -1 none
    const u8* data;
    u32 count;
    Entry* entries;  // kMaxEntries, or null before the first page
};

struct Cursor {
    i32 level;
    u32 index[3];
};

struct Private {
    int topLoaded;
    int topBad;
    VXFILE_T files[2];    // [0] top level and level 1, [1] leaves
    mmHandle topEntries;  // Entry table of the whole top level
    u32 topCount;
    u32 topCapacity;
    u32 filePages;
    i32 kind;
    int uncoded;
    Cursor cur;
    LevelPage levels[3];  // levels[0] only reads the top-level pages
    u32 slots[3];
    u32 owner;
    u32 field;  // field number of the last lookup (kinds 1 and 3)
    // Old-limit trees.
    void* fieldTable;
    BtreeFieldNameFn fieldName;
    char limitName[6];  // "@" and four name characters, as they unpack
    char digits[6];     // the five digits of the last lookup
    int digitsOnly;
    int isCopy;
    int expectKeys;  // the owner knows the tree holds keys
    char text[kTextBuffer];
    char compare[kTextBuffer];
    char path[kPathSize];  // the file's name, for reports of damage (cut to size)
};

Private* Active(StndBtreeObject_t* bt) {
    return bt ? static_cast<Private*>(bt->privatePtr) : nullptr;
}

// The length of a text given with a length: up to its NUL, at most length.
u32 TextLength(const char* text, u32 length) {
    u32 n = 0;
    while (n < length && text[n] != '\0') {
        ++n;
    }
    return n;
}

bool Halted() {
    return LastErrorCode() > ERR_WARNING;
}

// Every check of a damaged page ends here: records ERR_INDEX_PAGE with
// the page and the file, and names the check in the debug log. Answers false.
#define BTREE_CORRUPT(p, check, page) \
    KV_CORRUPT_AT(ERR_INDEX_PAGE, check, (p)->path, CORRUPT_PAGE, page)

u32 BE24(const u8* b) {
    return (static_cast<u32>(b[0]) << 16) | (static_cast<u32>(b[1]) << 8) | b[2];
}

int CompareKeys(const u8* a, u32 alen, const u8* b, u32 blen) {
    u32 n = alen < blen ? alen : blen;
    int c = n ? std::memcmp(a, b, n) : 0;
    if (c != 0) {
        return c;
    }
    return alen < blen ? -1 : (alen > blen ? 1 : 0);
}

KeyCodecFn Packer(const Private* p) {
    return p->uncoded ? UCD_compress3to2 : compress3to2;
}
KeyCodecFn Unpacker(const Private* p) {
    return p->uncoded ? UCD_decompress2to3 : decompress2to3;
}

// ---- reading and parsing pages ---------------------------------------------------

bool ReadPage(Private* p, int file, u32 page, u8* out) {
    if (page >= p->filePages) {
        return BTREE_CORRUPT(p, "page past the end of the file", page);
    }
    VXFILE_T& f = p->files[file];
    ++g_pageReads;
    u32 got = f.Read(&f, out, static_cast<i32>(page * BTREE_PAGE_SIZE), BTREE_PAGE_SIZE, 0);
    return got == BTREE_PAGE_SIZE ? true : BTREE_CORRUPT(p, "short page", page);
}

bool OldLimit(const Private* p) {
    return p->kind == BTREE_KIND_OLD_LIMIT;
}

// True when key a sorts before key b (unsigned bytes, a prefix first).
bool KeyBefore(const u8* a, u32 aLength, const u8* b, u32 bLength) {
    const int c = std::memcmp(a, b, aLength < bLength ? aLength : bLength);
    return c < 0 || (c == 0 && aLength < bLength);
}

// Parses the entries of page number `page` of the level (data); base is the
// key decoded before the first entry. Appends to out (at most max entries).
// Answers false (error recorded) for a damaged page.
bool ParsePage(Private* p, u32 page, const u8* data, int level, const u8* base, u32 baseLength,
               Entry* out, u32 max, u32* count) {
    u32 n = 0;
    u32 pos = kFirstEntry;
    const u8* prev = base;
    u32 prevLength = baseLength;
    const Entry* lastKey = nullptr;
    const bool bounded = level > 0 && !OldLimit(p) && baseLength > 0;
    while (pos <= kLastEntryStart && data[pos] != 0) {
        if (n == max) {
            return BTREE_CORRUPT(p, "more entries than a page holds", page);
        }
        u8 b0 = data[pos];
        bool child = OldLimit(p) ? (b0 & 0x80) != 0 : level < 2;
        u32 head = child ? kChildHead : kLeafHead;
        u32 stored = b0 & 0x3F;
        u32 shared = data[pos + 7] & 0x0F;
        if (pos + head + stored > BTREE_PAGE_SIZE) {
            return BTREE_CORRUPT(p, "entry past the end of the page", page);
        }
        if (shared > prevLength) {
            return BTREE_CORRUPT(p, "shared prefix longer than the key before", page);
        }
        Entry& e = out[n];
        e.pos = static_cast<u16>(pos);
        e.length = static_cast<u8>(head + stored);
        e.keyLength = static_cast<u8>(shared + stored);
        // Copies of a fixed size cost a few moves, a call costs more; the
        // bytes past the key are never read. (At most 15 shared bytes and 63
        // stored ones: 15 + 64 fits the key.)
        static_assert(15 + 64 <= BTREE_MAX_KEY);
        std::memcpy(e.key, prev, BTREE_MAX_KEY);
        if (pos + head + 64 <= BTREE_PAGE_SIZE) {
            std::memcpy(e.key + shared, data + pos + head, 64);
        } else {
            std::memcpy(e.key + shared, data + pos + head, stored);
        }
        e.hasChild = child && level < 2;
        e.child = e.hasChild ? BE24(data + pos + 11) : 0;
        if (e.hasChild && e.child >= p->filePages) {
            return BTREE_CORRUPT(p, "child past the end of the file", page);
        }
        bool end = e.keyLength >= 2 && e.key[0] == kEnd0 && e.key[1] == kEnd1;
        e.isKey = e.keyLength > 0 && !end;
        if (e.isKey && !p->uncoded) {
            // Packed words come in pairs of bytes, after the field number.
            u32 packed = e.keyLength - (p->kind == BTREE_KIND_FIELD ? 2u : 0u);
            if ((p->kind == BTREE_KIND_FIELD && e.keyLength < 2) || packed % 2 != 0) {
                return BTREE_CORRUPT(p, "odd packed key length", page);
            }
        }
        // Keys of a page ascend: a shuffled or overwritten stretch breaks
        // the order the lookups rely on.
        if (e.isKey && lastKey && KeyBefore(e.key, e.keyLength, lastKey->key, lastKey->keyLength)) {
            return BTREE_CORRUPT(p, "keys out of order", page);
        }
        // And they stay on their side of the parent's key: a leaf's keys
        // below it, a level-1 page's at most at it. An entry whose length
        // changed reads the bytes after it as other entries, in order among
        // themselves but mostly not below that bound.
        if (e.isKey && bounded &&
            (level == 2 ? !KeyBefore(e.key, e.keyLength, base, baseLength)
                        : KeyBefore(base, baseLength, e.key, e.keyLength))) {
            return BTREE_CORRUPT(p, "a key beyond its parent's", page);
        }
        if (e.isKey)
            lastKey = &e;
        prev = e.key;
        prevLength = e.keyLength;
        pos += head + stored;
        ++n;
    }
    // Every page the tree links to holds an entry (a zeroed page holds
    // none), except the one leaf of a tree without keys (its three pages).
    // That leaf and a zeroed one are the same bytes: only the owner can
    // tell that the tree must hold keys.
    if (n == 0 && (level < 2 || p->filePages > 3)) {
        return BTREE_CORRUPT(p, "page without entries", page);
    }
    if (n == 0 && p->expectKeys) {
        return BTREE_CORRUPT(p, "empty leaf in a tree that holds keys", page);
    }
    *count = n;
    return true;
}

// Reads and parses the whole top-level chain once. A chain ends at a link of
// 0, at a page linking to itself and at a link past the end of the file; a
// chain that comes back to an earlier page is damaged. A damaged chain is
// remembered and reported again at every later use; a page that could not
// be read is not: the next use reads the chain again (the failure may pass).
bool LoadTop(Private* p) {
    if (p->topLoaded) {
        if (p->topBad)
            return BTREE_CORRUPT(p, "damaged top level", 0);
        return true;
    }
    p->topLoaded = 1;
    p->topBad = 1;
    p->topCount = 0;
    OnUnwind unread([&] { p->topLoaded = 0; });  // a read refused for good
    std::vector<bool> seen(p->filePages, false);
    u8* buffer = BtreeCachePage(p->slots[0]);
    p->levels[0].page = -1;
    u32 page = 0;
    u8 lastKey[BTREE_MAX_KEY];
    u32 lastLength = 0;
    for (u32 chain = 0;; ++chain) {
        if (chain >= p->filePages) {
            return BTREE_CORRUPT(p, "top chain longer than the file", page);
        }
        if (seen[page]) {
            return BTREE_CORRUPT(p, "top chain comes back to a page", page);
        }
        seen[page] = true;
        if (!ReadPage(p, 0, page, buffer)) {
            p->topLoaded = 0;
            return false;
        }
        p->levels[0].page = static_cast<i32>(page);
        if (p->topCapacity - p->topCount < kMaxEntries) {
            p->topCapacity += kMaxEntries * 4;
            u32 bytes = p->topCapacity * static_cast<u32>(sizeof(Entry));
            p->topEntries = p->topEntries ? mmSetSize(p->topEntries, bytes)
                                          : mmAlloc(bytes, MM_SINGLE, kPrivateCategory, 0);
        }
        KV_ASSERT_LE(p->topCount + kMaxEntries, p->topCapacity);  // room for a whole page
        Entry* table = static_cast<Entry*>(p->topEntries) + p->topCount;
        u32 n = 0;
        if (!ParsePage(p, page, buffer, 0, lastKey, lastLength, table, kMaxEntries, &n)) {
            return false;
        }
        for (u32 i = 0; i < n; ++i) {
            table[i].page = chain;
        }
        if (n > 0) {
            lastLength = table[n - 1].keyLength;
            std::memcpy(lastKey, table[n - 1].key, lastLength);
        }
        p->topCount += n;
        u32 link = BE24(buffer);
        if (link == 0 || link == page || link >= p->filePages) {
            break;
        }
        page = link;
    }
    p->topBad = 0;
    return true;
}

const Entry* TopEntries(const Private* p) {
    return static_cast<const Entry*>(p->topEntries);
}

// Makes level (1 or 2) hold the child of the parent entry. False when the
// parent has no child or the page is damaged (error recorded).
bool LoadChild(Private* p, int level, const Entry& parent) {
    LevelPage& lp = p->levels[level];
    if (!parent.hasChild) {
        return false;
    }
    if (lp.page == static_cast<i32>(parent.child)) {
        return true;
    }
    lp.page = -1;
    lp.count = 0;
    if (!lp.entries) {
        lp.entries = static_cast<Entry*>(
            mmAlloc(kMaxEntries * static_cast<u32>(sizeof(Entry)), MM_SINGLE, kPrivateCategory, 0));
    }
    u8* data = BtreeCachePage(p->slots[level]);
    lp.data = data;
    if (!ReadPage(p, level == 1 ? 0 : 1, parent.child, data) ||
        !ParsePage(p, parent.child, data, level, parent.key, parent.keyLength, lp.entries,
                   kMaxEntries, &lp.count)) {
        lp.count = 0;
        return false;
    }
    lp.page = static_cast<i32>(parent.child);
    return true;
}

// Loads the child of the entry and answers true when it has entries.
bool ChildWithEntries(Private* p, int level, const Entry& parent) {
    return LoadChild(p, level, parent) && p->levels[level].count > 0;
}

// ---- the walk ---------------------------------------------------------------------

const Entry& Current(const Private* p) {
    return p->cur.level == 2 ? p->levels[2].entries[p->cur.index[2]]
                             : p->levels[1].entries[p->cur.index[1]];
}

// Puts the cursor on level-1 entry i1 of the page held, or on the first key
// of its leaf when it has one.
bool Enter(Private* p, u32 i1) {
    p->cur.index[1] = i1;
    if (ChildWithEntries(p, 2, p->levels[1].entries[i1])) {
        p->cur.level = 2;
        p->cur.index[2] = 0;
        return true;
    }
    p->cur.level = 1;
    return !Halted();
}

// Makes level 1 hold the page of top entry t or of the first one after it
// that has a non-empty page; with enter, the cursor goes to its first entry.
bool EnterTopFrom(Private* p, u32 t, bool enter = true) {
    for (; t < p->topCount; ++t) {
        if (ChildWithEntries(p, 1, TopEntries(p)[t])) {
            p->cur.index[0] = t;
            return enter ? Enter(p, 0) : true;
        }
        if (Halted()) {
            return false;
        }
    }
    return false;
}

// The position before the subtree of level-1 entry i1 of top entry t: the
// entry before it, or the last entry of an earlier top entry's page.
bool BeforeSubtree(Private* p, u32 t, u32 i1) {
    if (i1 > 0) {
        p->cur.level = 1;
        p->cur.index[1] = i1 - 1;
        return true;
    }
    while (t-- > 0) {
        if (ChildWithEntries(p, 1, TopEntries(p)[t])) {
            p->cur.level = 1;
            p->cur.index[0] = t;
            p->cur.index[1] = p->levels[1].count - 1;
            return true;
        }
        if (Halted()) {
            return false;
        }
    }
    return false;
}

bool NextPosition(Private* p) {
    Cursor& c = p->cur;
    if (c.level == 2) {
        if (c.index[2] + 1 < p->levels[2].count) {
            ++c.index[2];
        } else {
            c.level = 1;
        }
        return true;
    }
    if (c.index[1] + 1 < p->levels[1].count) {
        return Enter(p, c.index[1] + 1);
    }
    return EnterTopFrom(p, c.index[0] + 1);
}

bool PrevPosition(Private* p) {
    Cursor& c = p->cur;
    if (c.level == 2) {
        if (c.index[2] > 0) {
            --c.index[2];
            return true;
        }
        return BeforeSubtree(p, c.index[0], c.index[1]);
    }
    if (ChildWithEntries(p, 2, p->levels[1].entries[c.index[1]])) {
        c.level = 2;
        c.index[2] = p->levels[2].count - 1;
        return true;
    }
    return !Halted() && BeforeSubtree(p, c.index[0], c.index[1]);
}

// Reloads the pages of a saved cursor.
bool Restore(Private* p, const Cursor& saved) {
    if (saved.level < 0) {
        p->cur = saved;
        return true;
    }
    if (!LoadChild(p, 1, TopEntries(p)[saved.index[0]]) ||
        (saved.level == 2 && !LoadChild(p, 2, p->levels[1].entries[saved.index[1]]))) {
        p->cur.level = -1;
        return false;
    }
    p->cur = saved;
    return true;
}

// Puts a saved cursor back after a walk; after a failed read the cursor is
// dropped.
void PutBack(Private* p, const Cursor& saved) {
    if (Halted() || !Restore(p, saved)) {
        p->cur.level = -1;
    }
}

// Steps to the next (or previous) key; at the end the cursor stays.
bool StepKey(Private* p, bool forward) {
    if (p->cur.level < 0 || Halted()) {
        return false;
    }
    Cursor saved = p->cur;
    for (;;) {
        if (!(forward ? NextPosition(p) : PrevPosition(p))) {
            if (Halted()) {
                p->cur.level = -1;
            } else {
                Restore(p, saved);
            }
            return false;
        }
        if (Current(p).isKey) {
            return true;
        }
    }
}

// The last key of the tree; false when there is none.
bool PositionLast(Private* p) {
    p->cur.level = -1;
    if (!LoadTop(p)) {
        return false;
    }
    for (u32 t = p->topCount; t-- > 0;) {
        if (ChildWithEntries(p, 1, TopEntries(p)[t])) {
            p->cur = Cursor{1, {t, p->levels[1].count - 1, 0}};
            while (!Current(p).isKey) {
                if (!PrevPosition(p)) {
                    p->cur.level = -1;
                    return false;
                }
            }
            return true;
        }
        if (Halted()) {
            return false;
        }
    }
    return false;
}

// The first of the n entries whose key is not less than the search key, or
// n when every key is less. The entries of a page (and of the top level)
// are in ascending order, so a binary search finds it.
u32 FirstNotLess(const Entry* entries, u32 n, const u8* search, u32 length) {
    u32 low = 0, high = n;
    while (low < high) {
        const u32 mid = low + (high - low) / 2;
        if (CompareKeys(entries[mid].key, entries[mid].keyLength, search, length) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

// Positions at the first key not less than the search key. 1: found; 0:
// every key is less (the cursor rests on the last key); -1: no key can be
// read.
int SeekFrom(Private* p, const u8* search, u32 length) {
    p->cur.level = -1;
    if (Halted() || !LoadTop(p)) {
        return -1;
    }
    // The first top entry not less, or the last one.
    const Entry* top = TopEntries(p);
    u32 t = p->topCount > 0 ? FirstNotLess(top, p->topCount - 1, search, length) : 0;
    if (!EnterTopFrom(p, t, false)) {
        if (Halted()) {
            return -1;
        }
        return PositionLast(p) ? 0 : -1;
    }
    // Within the level-1 page: the first entry not less, then within its
    // leaf the first key not less.
    const LevelPage& l1 = p->levels[1];
    const u32 i1 = l1.count > 0 ? FirstNotLess(l1.entries, l1.count - 1, search, length) : 0;
    if (!Enter(p, i1)) {
        return -1;
    }
    if (p->cur.level == 2) {
        const LevelPage& l2 = p->levels[2];
        const u32 i2 = FirstNotLess(l2.entries, l2.count, search, length);
        if (i2 < l2.count) {
            p->cur.index[2] = i2;
        } else {
            p->cur.level = 1;
        }
    }
    // Separators only guide the descent: walk on to the first key not less.
    for (;;) {
        const Entry& e = Current(p);
        if (e.isKey && CompareKeys(e.key, e.keyLength, search, length) >= 0) {
            return 1;
        }
        if (!NextPosition(p)) {
            if (Halted()) {
                return -1;
            }
            return PositionLast(p) ? 0 : -1;
        }
    }
}

int Seek(Private* p, const u8* search, u32 length) {
    int found = SeekFrom(p, search, length);
    if (found < 0) {
        p->cur.level = -1;  // the pages may not match the cursor any more
    }
    return found;
}

// ---- key texts ----------------------------------------------------------------------

// The comparison form of a term.
void CompareForm(const Private* p, const char* term, char* out) {
    if (p->uncoded) {
        std::strcpy(out, term);
    } else {
        size_t n = std::strlen(term);
        CmpConvertWord(out, term);
        out[n] = '\0';
    }
}

// Appends the text at the offset of a kTextBuffer-byte buffer, cut to fit
// and NUL-terminated; answers the offset after it.
u32 AppendCut(char* buffer, u32 at, const char* text) {
    const size_t n = strnlen(text, kTextBuffer - 1 - at);
    std::memcpy(buffer + at, text, n);
    buffer[at + n] = '\0';
    return at + static_cast<u32>(n);
}

// Decodes a key into its text and comparison form (buffers of kTextBuffer
// bytes); answers the term's offset in the text and its length.
void DecodeKey(const Private* p, const u8* key, u32 length, char* text, char* compare,
               u32* termOffset, u32* termLength) {
    char unpacked[kTextBuffer];
    u32 offset = 0;
    if (p->kind == BTREE_KIND_FIELD) {
        u32 field = length >= 2 ? (static_cast<u32>(key[0]) << 8) | key[1] : 0;
        std::snprintf(text, kTextBuffer, "%5.5u", static_cast<unsigned>(field));
        Unpacker(p)(text + 5, key + 2, length >= 2 ? length - 2 : 0);
        offset = 5;
    } else if (p->kind == BTREE_KIND_OLD_LIMIT) {
        u32 n = Unpacker(p)(unpacked, key, length);
        char head[6] = "     ";
        std::memcpy(head, unpacked, n < 5 ? n : 5);
        if (std::memcmp(head, p->limitName, 5) == 0) {
            u32 at = AppendCut(text, 0, p->digits);
            at = AppendCut(text, at, p->digitsOnly ? "000" : "");
            AppendCut(text, at, n > 5 ? unpacked + 5 : "");
        } else {
            std::strcpy(text, "99999");
        }
        offset = 5;
    } else {
        Unpacker(p)(text, key, length);
    }
    *termOffset = offset;
    *termLength = static_cast<u32>(std::strlen(text + offset));
    CompareForm(p, text + offset, compare);
}

// Fills the entry view from the current key; 0 when there is none.
int Fill(Private* p, BtreeEntry_t* entry) {
    if (p->cur.level < 0 || Halted() || !Current(p).isKey) {
        return 0;
    }
    const Entry& e = Current(p);
    u32 offset = 0, length = 0;
    DecodeKey(p, e.key, e.keyLength, p->text, p->compare, &offset, &length);
    if (entry) {
        entry->key = p->text;
        entry->keyLength = length;
        entry->value = p->levels[p->cur.level].data + e.pos;
        entry->valueLength = BTREE_VALUE_SIZE;
        entry->compare = p->compare;
    }
    return 1;
}

// The current term begins with "@" (the special keys at the end of packed
// trees).
bool CurrentTermIsAt(Private* p) {
    u32 offset = 0, length = 0;
    char text[kTextBuffer], compare[kTextBuffer];
    const Entry& e = Current(p);
    DecodeKey(p, e.key, e.keyLength, text, compare, &offset, &length);
    return text[offset] == '@';
}

// The five digits at the start of a key text, read as a number.
u32 LeadingNumber(const char* key, u32 length) {
    u32 n = 0;
    for (u32 i = 0; i < 5 && i < length && key[i] >= '0' && key[i] <= '9'; ++i) {
        n = n * 10 + static_cast<u32>(key[i] - '0');
    }
    return n;
}

// Packs at most as many characters as fit the key buffer.
u32 PackText(const Private* p, const char* text, u32 length, u8* out, u32 room) {
    u32 most = p->uncoded ? room : room / 2 * 3;
    char bounded[BTREE_MAX_KEY / 2 * 3 + 1];
    if (length > most) {
        length = most;
    }
    std::memcpy(bounded, text, length);
    bounded[length] = '\0';
    return Packer(p)(out, bounded, length);
}

// Sets the field of the last lookup in an old-limit tree: its digits, the
// packed head "@" and the name's first four characters, and the flag.
void SetOldLimitField(Private* p, u32 field, const char* value, u32 valueLength) {
    char name[32] = {};
    if (p->fieldName) {
        if (!p->fieldName(p->fieldTable, field, name)) {
            name[0] = '\0';
        }
    } else if (p->fieldTable) {
        FieldInfo_t info{};
        if (GenericGetFieldinfo(static_cast<FieldTableObject_t*>(p->fieldTable), field, &info)) {
            std::snprintf(name, sizeof(name), "%.15s", info.shortName);
        }
    }
    name[sizeof(name) - 1] = '\0';
    char head[6];
    std::snprintf(head, sizeof(head), "@%-4.4s", name);
    // The head as it unpacks: upper case, characters outside the alphabet
    // as blanks.
    u8 packed[4];
    u32 n = compress3to2(packed, head, 5);
    char unpacked[8];
    u32 kept = decompress2to3(unpacked, packed, n);
    std::memset(p->limitName, ' ', 5);
    std::memcpy(p->limitName, unpacked, kept < 5 ? kept : 5);
    p->limitName[5] = '\0';
    std::snprintf(p->digits, sizeof(p->digits), "%5.5u", static_cast<unsigned>(field));
    bool digitsOnly = valueLength > 0;
    for (u32 i = 0; i < valueLength; ++i) {
        digitsOnly = digitsOnly && value[i] >= '0' && value[i] <= '9';
    }
    p->digitsOnly = digitsOnly ? 1 : 0;
}

// The search key of a lookup; answers its length and the offset of the term
// in the key text.
u32 SearchKey(Private* p, const char* key, u32 length, u8* out, u32* termOffset) {
    u32 n = key ? TextLength(key, length) : 0;
    *termOffset = 0;
    if (p->kind == BTREE_KIND_FIELD) {
        u32 field = LeadingNumber(key, n);
        p->field = field;
        out[0] = static_cast<u8>(field >> 8);
        out[1] = static_cast<u8>(field);
        *termOffset = n < 5 ? n : 5;
        return 2 + PackText(p, key + *termOffset, n - *termOffset, out + 2, BTREE_MAX_KEY - 2);
    }
    if (p->kind == BTREE_KIND_OLD_LIMIT) {
        u32 field = LeadingNumber(key, n);
        p->field = field;
        *termOffset = n < 5 ? n : 5;
        const char* value = key + *termOffset;
        u32 valueLength = n - *termOffset;
        SetOldLimitField(p, field, value, valueLength);
        if (p->digitsOnly) {
            u32 cut = valueLength < 3 ? valueLength : 3;
            value += cut;
            valueLength -= cut;
        }
        char text[15];
        std::memcpy(text, p->limitName, 5);
        u32 take = valueLength < 9 ? valueLength : 9;
        std::memcpy(text + 5, value, take);
        return PackText(p, text, 5 + take, out, BTREE_MAX_KEY);
    }
    return PackText(p, key, n, out, BTREE_MAX_KEY);
}

// The key that starts the keys counted by CountKeys: the field number alone
// in kind 1, else the empty key.
u32 FirstSearch(const Private* p, u8* out) {
    if (p->kind == BTREE_KIND_FIELD) {
        out[0] = static_cast<u8>(p->field >> 8);
        out[1] = static_cast<u8>(p->field);
        return 2;
    }
    return 0;
}

// ---- counting and sampling ------------------------------------------------------------

// Whether an entry is one of the keys counted from the first key.
bool Counted(Private* p, const Entry& e) {
    if (p->kind == BTREE_KIND_FIELD &&
        (e.keyLength < 2 || ((static_cast<u32>(e.key[0]) << 8) | e.key[1]) != p->field)) {
        return false;
    }
    if (!p->uncoded) {
        u32 offset = 0, length = 0;
        char text[kTextBuffer], compare[kTextBuffer];
        DecodeKey(p, e.key, e.keyLength, text, compare, &offset, &length);
        if (text[offset] == '@') {
            return false;
        }
    }
    return true;
}

// Calls visit(entry) for every counted key of the level, in order, from the
// first key on; stops when visit answers false. Answers the keys visited, or
// -1 when nothing can be read. The cursor is left anywhere.
template <class Visit>
i32 ForEachCounted(Private* p, i32 level, Visit&& visit) {
    u8 first[2];
    u32 firstLength = FirstSearch(p, first);
    int found = Seek(p, first, firstLength);
    if (found < 0) {
        return Halted() ? -1 : 0;
    }
    if (found == 0) {
        return 0;
    }
    u8 firstKey[BTREE_MAX_KEY];
    u32 firstKeyLength = Current(p).keyLength;
    std::memcpy(firstKey, Current(p).key, firstKeyLength);
    i32 count = 0;
    if (level >= 2) {
        do {
            if (!Counted(p, Current(p)) || !visit(Current(p))) {
                break;
            }
            ++count;
        } while (StepKey(p, true));
        return Halted() ? -1 : count;
    }
    for (u32 t = 0; t < p->topCount; ++t) {
        const Entry* list = &TopEntries(p)[t];
        u32 n = 1;
        if (level == 1) {
            if (!LoadChild(p, 1, TopEntries(p)[t])) {
                if (Halted()) {
                    return -1;
                }
                continue;
            }
            list = p->levels[1].entries;
            n = p->levels[1].count;
        }
        for (u32 i = 0; i < n; ++i) {
            const Entry& e = list[i];
            if (!e.isKey || CompareKeys(e.key, e.keyLength, firstKey, firstKeyLength) < 0) {
                continue;
            }
            if (!Counted(p, e) || !visit(e)) {
                return count;
            }
            ++count;
        }
    }
    return count;
}

// Positions on the last counted key (see StndBtreeCountKeys).
bool PositionLastCounted(Private* p) {
    int found;
    if (p->kind == BTREE_KIND_FIELD) {
        u8 next[2] = {static_cast<u8>((p->field + 1) >> 8), static_cast<u8>(p->field + 1)};
        found = p->field >= 0xFFFF ? (PositionLast(p) ? 0 : -1) : Seek(p, next, 2);
    } else if (!p->uncoded && p->kind == BTREE_KIND_TERM) {
        u8 at[2];
        u32 n = compress3to2(at, "@", 1);
        found = Seek(p, at, n);
    } else {
        found = PositionLast(p) ? 0 : -1;
    }
    if (found < 0) {
        return false;
    }
    if (found == 1 && !StepKey(p, false)) {
        return false;
    }
    while (!Counted(p, Current(p))) {
        if (!StepKey(p, false)) {
            return false;
        }
    }
    return true;
}

// Writes one sample element: the text and the comparison form, each cut to
// fit its half and NUL-terminated.
void PutSample(Array_t* array, u32 index, const char* text, const char* compare) {
    u8* element = static_cast<u8*>(ArrayOf(array, index, nullptr));
    if (!element) {
        return;
    }
    std::memset(element, 0, BTREE_SAMPLE_SIZE);
    std::memcpy(element, text, strnlen(text, BTREE_SAMPLE_FIELD - 1));
    std::memcpy(element + BTREE_SAMPLE_FIELD, compare, strnlen(compare, BTREE_SAMPLE_FIELD - 1));
}

// ---- operations templates -----------------------------------------------------------------

u32 UnknownCount(StndBtreeObject_t*) {
    return mmMaxLockSize();
}
i32 UnknownKeys(StndBtreeObject_t*, i32) {
    return -1;
}
i32 UnknownCollect(StndBtreeObject_t*, Array_t*, u32, i32) {
    return -1;
}

const StndBtreeObject_t kStandardOps = {
    StndBtreeActivate,  StndBtreeDeActivate,  StndBtreeDestroy, StndBtreeLookup, StndBtreeFirst,
    StndBtreeLast,      StndBtreeNext,        StndBtreePrev,    StndBtreeCurr,   UnknownCount,
    StndBtreeCountKeys, StndBtreeCollectKeys, nullptr,          nullptr,         0};

const StndBtreeObject_t kEmptyOps = {
    CoreEmptyOp<void (*)(StndBtreeObject_t*)>(),
    CoreEmptyOp<void (*)(StndBtreeObject_t*)>(),
    CoreEmptyOp<void (*)(StndBtreeObject_t*)>(),
    CoreZeroOp<int (*)(StndBtreeObject_t*, const char*, u32, const char*, BtreeEntry_t*)>(),
    CoreZeroOp<int (*)(StndBtreeObject_t*, BtreeEntry_t*)>(),
    CoreZeroOp<int (*)(StndBtreeObject_t*, BtreeEntry_t*)>(),
    CoreZeroOp<int (*)(StndBtreeObject_t*, BtreeEntry_t*)>(),
    CoreZeroOp<int (*)(StndBtreeObject_t*, BtreeEntry_t*)>(),
    CoreZeroOp<int (*)(StndBtreeObject_t*, BtreeEntry_t*)>(),
    UnknownCount,
    UnknownKeys,
    UnknownCollect,
    nullptr,
    nullptr,
    0};

// Frees everything the private state holds and the state itself.
void TakeDown(Private* p) {
    BtreeCacheRemoveOwner(p->owner);
    mmFree(p->topEntries);
    for (LevelPage& lp : p->levels) {
        mmFree(lp.entries);
    }
    for (VXFILE_T& f : p->files) {
        if (f.Close) {
            while (f.OpenCount(&f) > 0) {
                f.Close(&f);
            }
            f.Destroy(&f);
        }
    }
    mmFree(p);
}

// Takes the cache owner and its three slots, and starts the cursor.
void StartCursor(Private* p) {
    p->owner = BtreeCacheAddOwner();
    for (u32& slot : p->slots) {
        slot = BtreeCacheAddSlot(p->owner);
    }
    for (LevelPage& lp : p->levels) {
        lp.page = -1;
        lp.count = 0;
        lp.entries = nullptr;  // a copy makes tables of its own
    }
    p->cur.level = -1;
}

int CreateStandard(StndBtreeObject_t* bt, const char* path, i32 kind, int uncoded) {
    *bt = kStandardOps;
    auto* p = static_cast<Private*>(
        mmAlloc(sizeof(Private), MM_SINGLE | MM_ZEROFILL, kPrivateCategory, 0));
    p->kind = (kind == BTREE_KIND_FIELD || kind == BTREE_KIND_OLD_LIMIT) ? kind : BTREE_KIND_TERM;
    p->uncoded = uncoded;
    if (path != nullptr) {
        std::snprintf(p->path, sizeof p->path, "%s", path);
    }
    bool opened = path != nullptr;
    for (VXFILE_T& f : p->files) {
        if (!opened) {
            break;
        }
        VXFilePtrCreate(&f, path);
        opened = f.Open(&f) == 1;
    }
    if (!opened) {
        SetError(ERR_OPEN_FILE, path != nullptr ? path : "(no index file named)");
        TakeDown(p);
        StndBtreeEmptyPtrCreate(bt);
        return 0;
    }
    StartCursor(p);
    p->files[0].SetMode(&p->files[0], VXFILE_MODE_PRIORITY);
    p->files[1].SetMode(&p->files[1], VXFILE_MODE_CACHED);
    p->filePages = (p->files[0].Size(&p->files[0]) + BTREE_PAGE_SIZE - 1) / BTREE_PAGE_SIZE;
    bt->privateHandle = p;
    return 0;
}

}  // namespace

// ---- creation ------------------------------------------------------------------------------

int StndBtreePtrCreate(StndBtreeObject_t* bt, const char* path, i32 kind) {
    return CreateStandard(bt, path, kind, 0);
}

mmHandle StndBtreeCreate(const char* path, i32 kind) {
    StndBtreeObject_t* bt = nullptr;
    mmHandle h = CoreHandleCreate(&bt, kEmptyOps, kRecordCategory);
    StndBtreePtrCreate(bt, path, kind);
    return h;
}

int StndBtreeUncompressedPtrCreate(StndBtreeObject_t* bt, const char* path, i32 kind) {
    return CreateStandard(bt, path, kind, 1);
}

int StndBtreeOldLimitPtrCreate(StndBtreeObject_t* bt, const char* path, void* fieldTable,
                               BtreeFieldNameFn fieldName) {
    CreateStandard(bt, path, BTREE_KIND_OLD_LIMIT, 0);
    auto* p = static_cast<Private*>(bt->privateHandle);
    if (p) {
        p->fieldTable = fieldTable;
        p->fieldName = fieldName;
        SetOldLimitField(p, 0, "", 0);
    }
    return 0;
}

void StndBtreeEmptyPtrCreate(StndBtreeObject_t* bt) {
    *bt = kEmptyOps;
}

void StndBtreeExpectKeys(StndBtreeObject_t* bt) {
    if (bt->Lookup != StndBtreeLookup) {
        return;
    }
    if (auto* p = static_cast<Private*>(bt->privateHandle)) {
        p->expectKeys = 1;
    }
}

bool StndBtreeIsOneLeaf(const StndBtreeObject_t* bt) {
    const auto* p = static_cast<const Private*>(bt->privateHandle);
    return bt->Lookup == StndBtreeLookup && p && p->filePages == 3;
}

int StndBtreeTempCopyCreate(StndBtreeObject_t* source, StndBtreeObject_t* target) {
    auto* sp = static_cast<Private*>(source->privateHandle);
    if (!sp || source->Lookup != StndBtreeLookup) {
        *target = *source;
        target->privateHandle = nullptr;
        target->privatePtr = nullptr;
        target->activations = 0;
        return 0;
    }
    LoadTop(sp);
    auto* p = static_cast<Private*>(mmAlloc(sizeof(Private), MM_SINGLE, kCopyCategory, 0));
    std::memcpy(p, sp, sizeof(Private));
    p->isCopy = 1;
    // The copy keeps a top-level table of its own, so that either handle may
    // be destroyed first.
    p->topEntries = sp->topEntries ? mmDuplicate(sp->topEntries) : nullptr;
    for (int i = 0; i < 2; ++i) {
        sp->files[i].Copy(&sp->files[i], &p->files[i]);
        p->files[i].Open(&p->files[i]);
    }
    StartCursor(p);
    *target = kStandardOps;
    target->privateHandle = p;
    return 0;
}

// ---- life ---------------------------------------------------------------------------------

void StndBtreeActivate(StndBtreeObject_t* bt) {
    if (CoreFirstActivation(&bt->activations)) {
        bt->privatePtr = mmLock(bt->privateHandle);
    }
}

void StndBtreeDeActivate(StndBtreeObject_t* bt) {
    if (bt->activations == 0) {
        return;
    }
    if (CoreLastDeactivation(&bt->activations)) {
        auto* p = static_cast<Private*>(bt->privateHandle);
        BtreeCacheIdle(p->owner);
        bt->privatePtr = nullptr;
    }
}

void StndBtreeDestroy(StndBtreeObject_t* bt) {
    auto* p = static_cast<Private*>(bt->privateHandle);
    if (p) {
        TakeDown(p);
    }
    bt->privateHandle = nullptr;
    bt->privatePtr = nullptr;
    bt->activations = 0;
}

// ---- positioning ----------------------------------------------------------------------------

int StndBtreeLookup(StndBtreeObject_t* bt, const char* key, u32 length, const char*,
                    BtreeEntry_t* entry) {
    Private* p = Active(bt);
    if (!p) {
        return 0;
    }
    u8 search[BTREE_MAX_KEY];
    u32 termOffset = 0;
    u32 searchLength = SearchKey(p, key ? key : "", length, search, &termOffset);
    if (Seek(p, search, searchLength) != 1) {
        return 0;
    }
    const Entry& e = Current(p);
    if (CompareKeys(e.key, e.keyLength, search, searchLength) > 0) {
        // A term that sorts into the "@" keys at the end of the tree gives
        // the last key before them.
        const char* given = key ? key + termOffset : "";
        u32 givenLength = key ? TextLength(key, length) - termOffset : 0;
        bool exactlyAt = givenLength == 1 && given[0] == '@';
        bool givenAt = givenLength > 0 && given[0] == '@';
        if (exactlyAt || (!givenAt && CurrentTermIsAt(p))) {
            StepKey(p, false);
        }
    }
    return Fill(p, entry);
}

int StndBtreeFirst(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    Private* p = Active(bt);
    if (!p) {
        return 0;
    }
    u8 first[2];
    return Seek(p, first, FirstSearch(p, first)) == 1 ? Fill(p, entry) : 0;
}

int StndBtreeLast(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    Private* p = Active(bt);
    if (!p) {
        return 0;
    }
    if (p->kind == BTREE_KIND_FIELD && p->field < 0xFFFF) {
        u8 next[2] = {static_cast<u8>((p->field + 1) >> 8), static_cast<u8>(p->field + 1)};
        int found = Seek(p, next, 2);
        if (found < 0) {
            return 0;
        }
        if (found == 1) {
            StepKey(p, false);
        }
        return Fill(p, entry);
    }
    return PositionLast(p) ? Fill(p, entry) : 0;
}

int StndBtreeNext(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    Private* p = Active(bt);
    return p && StepKey(p, true) ? Fill(p, entry) : 0;
}

int StndBtreePrev(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    Private* p = Active(bt);
    return p && StepKey(p, false) ? Fill(p, entry) : 0;
}

int StndBtreeCurr(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    Private* p = Active(bt);
    return p ? Fill(p, entry) : 0;
}

i32 StndBtreeCountKeys(StndBtreeObject_t* bt, i32 level) {
    Private* p = Active(bt);
    if (!p) {
        return -1;
    }
    Cursor saved = p->cur;
    i32 count = ForEachCounted(p, level, [](const Entry&) { return true; });
    PutBack(p, saved);
    return count;
}

i32 StndBtreeCollectKeys(StndBtreeObject_t* bt, Array_t* array, u32 n, i32 level) {
    Private* p = Active(bt);
    if (!p || !array) {
        return -1;
    }
    if (n == 0) {
        return 0;
    }
    Cursor saved = p->cur;
    i32 total = ForEachCounted(p, level, [](const Entry&) { return true; });
    if (total <= 0) {
        PutBack(p, saved);
        return total;
    }
    u32 taken = 0;
    u32 step = 0;
    u32 k = 1;
    char text[kTextBuffer], compare[kTextBuffer];
    char lastCompare[kTextBuffer] = "";
    auto take = [&](const Entry& e) {
        u32 offset = 0, length = 0;
        DecodeKey(p, e.key, e.keyLength, text, compare, &offset, &length);
        PutSample(array, taken++, p->kind == BTREE_KIND_FIELD ? text + offset : text, compare);
        std::strcpy(lastCompare, compare);
    };
    ForEachCounted(p, level, [&](const Entry& e) {
        if (step == 0) {
            take(e);
        } else if (n > 1) {
            // A key at every total / (n - 1) steps; one element is left for
            // the last key.
            while (static_cast<u64>(k) * static_cast<u64>(total) / (n - 1) < step) {
                ++k;
            }
            if (static_cast<u64>(k) * static_cast<u64>(total) / (n - 1) == step && taken + 1 < n) {
                take(e);
                ++k;
            }
        }
        ++step;
        return n > 1;
    });
    if (n > 1 && !Halted() && PositionLastCounted(p)) {
        const Entry& e = Current(p);
        u32 offset = 0, length = 0;
        DecodeKey(p, e.key, e.keyLength, text, compare, &offset, &length);
        if (std::strcmp(compare, lastCompare) != 0) {
            PutSample(array, taken++, p->kind == BTREE_KIND_FIELD ? text + offset : text, compare);
        }
    }
    PutBack(p, saved);
    return static_cast<i32>(taken);
}

int StndBtreeProbe(StndBtreeObject_t* bt, char* key, u32 length, const char*) {
    Private* p = Active(bt);
    if (!p || !key) {
        return 0;
    }
    u8 search[BTREE_MAX_KEY];
    u32 termOffset = 0;
    u32 searchLength = SearchKey(p, key, length, search, &termOffset);
    int found = Seek(p, search, searchLength);
    if (found < 0) {
        return 0;
    }
    const Entry& e = Current(p);
    if (found == 1 && CompareKeys(e.key, e.keyLength, search, searchLength) == 0) {
        Fill(p, nullptr);
        return 1;
    }
    u32 given = TextLength(key, length);
    if (given < 80) {
        return 0;
    }
    auto copyOver = [&] {
        std::strncpy(key, p->text, BTREE_TEXT_SIZE - 1);
        key[BTREE_TEXT_SIZE - 1] = '\0';
    };
    if (found == 1 && Fill(p, nullptr) && CmpOrderNCompare(p->text, key, given) == 0) {
        copyOver();
        return 0;
    }
    // The key before the place of the text: the one before the key found,
    // or the last key when every key is less.
    bool before = found == 1 ? StepKey(p, false) : true;
    if (before && Fill(p, nullptr)) {
        u32 stored = static_cast<u32>(std::strlen(p->text));
        if (stored >= 80 && CmpOrderNCompare(key, p->text, stored) == 0) {
            copyOver();
        }
    }
    return 0;
}

// ---- tests ----------------------------------------------------------------------------------

u32 StndBtreeCacheOwnersForTests() {
    return BtreeCacheOwnerCount();
}
u32 StndBtreeCacheSlotsForTests() {
    return BtreeCacheSlotCount();
}
u32 StndBtreePageReadsForTests() {
    return g_pageReads;
}
void StndBtreeCacheResetForTests() {
    BtreeCacheReset();
    g_pageReads = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, StndBtreeCacheResetForTests);
