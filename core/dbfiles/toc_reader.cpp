// The reader of the table of contents: nodes and titles of the upper tree
// (".SLC") and of the lower trees in the record text file.
//
// ".SLC" (little-endian), the root node at offset 0:
//   node   0 u16 n   2 u32 parent node offset (not used in the root)
//          6 u16 index of this node's entry in its parent   8 n entries
//   entry  0 u32 title offset (0: none)   4 u32 child: 0 none; top bit clear:
//          a child node's offset; top bit set: a lower tree, the other bits
//          the header offset X of its record   8 u32 first record (-1: none)
// Lower tree (little-endian) in the record text at base = X + 2 + L (":08",
// L the u16 little-endian at X) or X + 10 + L (L the u16 big-endian at X),
// rounded up to even; nodes at base + M, the top node at M = 0:
//   node   0 u16 n   2 u16 not used (the full-text table's offset)
//          4 u32 parent: M of the parent; in the top node the .SLC offset of
//          the upper node, top bit set   8 u16 index in the parent   10 n
//          entries
//   entry  0 u16 title index (0 none, 0xFFFF the root title, else the title
//          at base + index - 1)   2 u16 number (0 the whole record)
//          4 u16 not used   6 u16 child M (0 none)
// A top node's leading entries numbered 0 are level markers, as many as the
// level of the upper node; a reader shows one entry more right after them:
// the root title, number 1, no child. Old-format databases ("L34" before
// "I4") shift numbers: an entry without a title gets 255 added in a top node
// and 256 below; any other non-zero number 255.
// Titles: up to 159 bytes ended by a NUL; a 0x06 starts a hidden block
// whose length (from the 0x06, its 5-byte head included) is the u16 at +3:
// skipped when it begins before 154 and ends by 159, else the title ends
// there; a line end becomes a blank, other bytes below 0x20 are dropped,
// trailing blanks removed.
#include <cstring>

#include "core/dbfiles/toc_internal.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/error.h"
#include "core/runtime/handlestr.h"

namespace {

constexpr u32 kCategory = 13;
constexpr u32 kTopBit = 0x80000000u;
constexpr u32 kUpperHead = 8;
constexpr u32 kUpperEntry = 12;
constexpr u32 kLowerHead = 10;
constexpr u32 kLowerEntry = 8;
constexpr u32 kTitleRead = 159;
constexpr u32 kRootTitle = 0xFFFF;
constexpr i32 kRandomCached = VXFILE_MODE_RANDOM | VXFILE_MODE_CACHED;

u16 LE16(const u8* p) {
    return static_cast<u16>(p[0] | (p[1] << 8));
}
u32 LE32(const u8* p) {
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

// Reads exactly n bytes at the offset, all within the file.
bool ReadExact(VXFILE_T* file, u32 size, u64 offset, void* buffer, u32 n) {
    if (offset + n > size)
        return false;
    return file->Read(file, buffer, static_cast<i32>(offset), n, 0) == n;
}

// The cleaned title from the raw bytes read.
void CleanTitle(const u8* raw, u32 n, char* out) {
    u32 length = 0;
    for (u32 p = 0; p < n && raw[p] != 0;) {
        const u8 c = raw[p];
        if (c == 0x06) {
            const u32 block = p + 4 < n ? LE16(raw + p + 3) : 0;
            // A block shorter than its own head never moves on: it ends the
            // title like one that does not fit.
            if (block < 5 || p >= kTitleRead - 5 || p + block > kTitleRead)
                break;
            p += block;
            continue;
        }
        if (c == '\n')
            out[length++] = ' ';
        else if (c >= 0x20)
            out[length++] = static_cast<char>(c);
        ++p;
    }
    while (length > 0 && out[length - 1] == ' ')
        --length;
    out[length] = 0;
}

// The title at the file offset into out (TOC_TITLE_SIZE bytes); false when
// it lies outside the file.
bool ReadTitle(VXFILE_T* file, u32 size, const char* name, u64 offset, char* out) {
    out[0] = 0;
    if (offset >= size)
        return TOC_DAMAGED(name, offset, "title past the end of the file");
    u8 raw[kTitleRead];
    const u32 n = size - offset < kTitleRead ? static_cast<u32>(size - offset) : kTitleRead;
    if (file->Read(file, raw, static_cast<i32>(offset), n, 0) != n)
        return TOC_DAMAGED(name, offset, "short title");
    CleanTitle(raw, n, out);
    return true;
}

// ---- nodes ----------------------------------------------------------------------------

bool ReadUpperNode(TOCReader* r, TOCNode* node) {
    u8 head[kUpperHead];
    if (!ReadExact(&r->slc, r->slcSize, node->offset, head, kUpperHead))
        return TOC_DAMAGED(r->slcName, node->offset, "upper node head past the end of the file");
    const u32 n = LE16(head);
    const u64 first = u64(node->offset) + kUpperHead;
    if (first + u64(n) * kUpperEntry > r->slcSize)
        return TOC_DAMAGED(r->slcName, node->offset, "upper node entries past the end of the file");
    node->parent = LE32(head + 2);
    node->parentIndex = LE16(head + 6);
    node->count = n;
    node->entries = mmAlloc(n ? n * sizeof(TOCEntryRaw) : 1, MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    TOCEntryRaw* e = toc::Entries(node);
    u8 entry[kUpperEntry];
    for (u32 i = 0; i < n; ++i) {
        if (!ReadExact(&r->slc, r->slcSize, first + u64(i) * kUpperEntry, entry, kUpperEntry))
            return TOC_DAMAGED(r->slcName, first + u64(i) * kUpperEntry, "short upper entry");
        e[i].title = LE32(entry);
        e[i].child = LE32(entry + 4);
        e[i].record = static_cast<i32>(LE32(entry + 8));
    }
    return true;
}

// The number of a lower entry after the old-format shift.
u32 Shifted(const TOCReader* r, u32 number, u32 title, bool top) {
    if (!r->oldFormat)
        return number;
    if (title == 0)
        return number + (top ? 255 : 256);
    return number ? number + 255 : 0;
}

bool ReadLowerNode(TOCReader* r, TOCNode* node) {
    const u64 at = u64(node->base) + node->offset;
    u8 head[kLowerHead];
    if (!ReadExact(&r->text, r->textSize, at, head, kLowerHead))
        return TOC_DAMAGED(r->textName, at, "lower node head past the end of the file");
    const u32 n = LE16(head);
    if (at + kLowerHead + u64(n) * kLowerEntry > r->textSize)
        return TOC_DAMAGED(r->textName, at, "lower node entries past the end of the file");
    node->parent = LE32(head + 4);
    node->parentIndex = LE16(head + 8);
    const bool top = node->level == 1;
    // Room for the root-title entry a top node shows.
    node->entries = mmAlloc((n + 1) * sizeof(TOCEntryRaw), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    TOCEntryRaw* e = toc::Entries(node);
    u32 count = 0;
    bool inMarkers = top;
    u8 entry[kLowerEntry];
    for (u32 i = 0; i < n; ++i) {
        const u64 where = at + kLowerHead + u64(i) * kLowerEntry;
        if (!ReadExact(&r->text, r->textSize, where, entry, kLowerEntry))
            return TOC_DAMAGED(r->textName, where, "short lower entry");
        const u32 title = LE16(entry);
        const u32 number = LE16(entry + 2);
        if (inMarkers && number != 0) {
            inMarkers = false;
            node->markers = count;
            e[count++] = {kRootTitle, 0, 0, 1};
        }
        e[count++] = {title, LE16(entry + 6), 0, Shifted(r, number, title, top)};
    }
    if (inMarkers) {
        node->markers = count;
        e[count++] = {kRootTitle, 0, 0, 1};
    }
    node->count = count;
    return true;
}

bool ReadNode(TOCReader* r, TOCNode* node) {
    mmFree(node->entries);
    node->entries = nullptr;
    node->count = 0;
    node->currentEntry = 0;
    if (node->type == TOC_TYPE_UPPER)
        return ReadUpperNode(r, node);
    if (node->type == TOC_TYPE_LOWER)
        return ReadLowerNode(r, node);
    BadEnd(TOC_ERR_INTERNAL, "Unrecognised TOC Type");
    return false;
}

// The base of the lower tree of the record whose header is at X.
bool LowerBase(TOCReader* r, u32 x, u32* base) {
    u8 word[2];
    if (!ReadExact(&r->text, r->textSize, x, word, 2))
        return TOC_DAMAGED(r->textName, x, "record head past the end of the text");
    u64 b = r->compressed ? u64(x) + 2 + LE16(word) : u64(x) + 10 + ((word[0] << 8) | word[1]);
    b = (b + 1) & ~u64(1);
    if (b + kLowerHead > r->textSize)
        return TOC_DAMAGED(r->textName, x, "lower tree past the end of the text");
    *base = static_cast<u32>(b);
    return true;
}

}  // namespace

mmHandle CreateTOCioObject(const char* slcPath, const char* textPath, const char* rootTitle,
                           const char* databaseId, int compressed, ConfigObject_t* config) {
    mmHandle h = mmAlloc(sizeof(TOCReader), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* r = static_cast<TOCReader*>(h);
    std::memset(r, 0, sizeof *r);
    VXFilePtrCreate(&r->slc, slcPath);
    VXFilePtrCreate(&r->text, textPath);
    StrCopyBounded(r->slcName, slcPath, sizeof r->slcName);
    StrCopyBounded(r->textName, textPath, sizeof r->textName);
    StrCopyBounded(r->rootTitle, rootTitle ? rootTitle : "", sizeof r->rootTitle);
    StrCopyBounded(r->databaseId, databaseId ? databaseId : "", sizeof r->databaseId);
    r->compressed = compressed ? 1 : 0;
    r->config = config;
    r->oldFormat = DBIsPreI4Format(config) ? 1 : 0;
    for (VXFILE_T* f : {&r->slc, &r->text}) {
        if (!f->Open(f)) {
            SetError(ERR_OPEN_FILE, f == &r->slc ? slcPath : textPath);
            toc::ReaderDestroy(r);
            mmFree(h);
            return nullptr;
        }
        f->SetMode(f, kRandomCached);
    }
    r->slcSize = r->slc.Size(&r->slc);
    r->textSize = r->text.Size(&r->text);
    return h;
}

namespace toc {

TOCEntryRaw* Entries(TOCNode* node) {
    return static_cast<TOCEntryRaw*>(node->entries);
}

u32 MaxLevels(TOCReader* r) {
    return r->slcSize / kUpperHead + r->textSize / kLowerHead + 2;
}

void ReaderDestroy(TOCReader* r) {
    for (VXFILE_T* f : {&r->slc, &r->text}) {
        if (!f->Destroy)
            continue;
        while (f->OpenCount(f) > 0)
            f->Close(f);
        f->Destroy(f);
        std::memset(f, 0, sizeof *f);
    }
}

bool ReaderTop(TOCReader* r, TOCNode* node) {
    node->type = TOC_TYPE_UPPER;
    node->level = 1;
    node->offset = 0;
    return ReadNode(r, node);
}

bool ReaderGetEntry(TOCReader* r, TOCNode* node, u32 i, TOCData_t* out) {
    if (i >= node->count)
        return false;
    const TOCEntryRaw& e = Entries(node)[i];
    TOCData_t entry{};
    if (node->type == TOC_TYPE_UPPER) {
        if (e.title && !ReadTitle(&r->slc, r->slcSize, r->slcName, e.title, entry.title))
            return false;
        entry.type = TOC_TYPE_UPPER;
        entry.record = e.record;
        node->record = e.record;
    } else {
        if (e.title == kRootTitle) {
            StrCopyBounded(entry.title, r->rootTitle, sizeof entry.title);
        } else if (e.title && !ReadTitle(&r->text, r->textSize, r->textName,
                                         u64(node->base) + e.title - 1, entry.title)) {
            return false;
        }
        entry.type = TOC_TYPE_LOWER;
        entry.record = node->record;
        entry.number = static_cast<i32>(e.number);
    }
    entry.level = static_cast<i32>(node->level);
    entry.hasChildren = e.child != 0 ? 1 : 0;
    entry.index = static_cast<i32>(i);
    StrCopyBounded(entry.databaseId, r->databaseId, sizeof entry.databaseId);
    node->currentEntry = i;
    if (out)
        *out = entry;
    return true;
}

bool ReaderUp(TOCReader* r, TOCNode* node, TOCNode* parent) {
    if (node->type == TOC_TYPE_UPPER) {
        if (node->level < 2)
            return false;
        parent->type = TOC_TYPE_UPPER;
        parent->offset = node->parent;
        parent->level = node->level - 1;
    } else if (node->level > 1) {
        parent->type = TOC_TYPE_LOWER;
        parent->offset = node->parent;
        parent->base = node->base;
        parent->level = node->level - 1;
        parent->record = node->record;
    } else {
        parent->type = TOC_TYPE_UPPER;
        parent->offset = node->parent & ~kTopBit;
        parent->level = node->markers;
    }
    if (!ReadNode(r, parent))
        return false;
    parent->currentEntry = node->parentIndex;
    return true;
}

bool ReaderDown(TOCReader* r, TOCNode* node, TOCNode* child) {
    if (node->currentEntry >= node->count)
        return false;
    const TOCEntryRaw& e = Entries(node)[node->currentEntry];
    if (e.child == 0)
        return false;
    child->record = node->record;
    if (node->type == TOC_TYPE_UPPER && (e.child & kTopBit)) {
        if (!LowerBase(r, e.child & ~kTopBit, &child->base))
            return false;
        child->type = TOC_TYPE_LOWER;
        child->offset = 0;
        child->level = 1;
    } else if (node->type == TOC_TYPE_UPPER) {
        child->type = TOC_TYPE_UPPER;
        child->offset = e.child;
        child->level = node->level + 1;
    } else {
        child->type = TOC_TYPE_LOWER;
        child->offset = e.child;
        child->base = node->base;
        child->level = node->level + 1;
    }
    return ReadNode(r, child);
}

}  // namespace toc
