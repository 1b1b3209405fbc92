// The local table of contents: the object that walks the upper tree and the
// records' lower trees through the node cache and the reader.
#include "core/dbfiles/toc.h"

#include <cstdio>
#include <cstring>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/toc_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"

using namespace toc;

namespace {

constexpr u32 kObjectCategory = 1;
constexpr u32 kStateCategory = 13;

struct TOCPrivate {
    mmHandle cacheHandle;
    TOCCache* cache;
    mmHandle readerHandle;
    TOCReader* reader;
    TOCNode* current;
    FieldTableObject_t* fieldTable;
    u32 fieldTableActive;
};

TOCPrivate* P(TOCObject_t* toc) {
    return static_cast<TOCPrivate*>(toc->privateData);
}

bool Enabled(TOCObject_t* toc) {
    return toc->enabled && toc->privateData && toc->activations > 0;
}

// The same node (a child pointing back up the tree).
bool SameNode(const TOCNode* a, const TOCNode* b) {
    return a->type == b->type && a->offset == b->offset &&
           (a->type == TOC_TYPE_UPPER || a->base == b->base);
}

// True when the node is already on the path from the root to `from`.
bool OnPath(TOCPrivate* p, TOCNode* from, const TOCNode* node) {
    for (TOCNode* at = from; at; at = CacheGetParent(p->cache, at, nullptr))
        if (SameNode(at, node))
            return true;
    return false;
}

u32 Depth(TOCPrivate* p, TOCNode* from) {
    u32 depth = 0;
    for (TOCNode* at = from; at; at = CacheGetParent(p->cache, at, nullptr))
        ++depth;
    return depth;
}

// ---- moves ----------------------------------------------------------------------------

int TopImpl(TOCPrivate* p, TOCData_t* out) {
    CacheClear(p->cache);
    p->current = CacheNewNode(p->cache, nullptr, 0);
    if (!ReaderTop(p->reader, p->current)) {
        CacheClear(p->cache);
        p->current = nullptr;
        return 0;
    }
    return ReaderGetEntry(p->reader, p->current, 0, out) ? 1 : 0;
}

int Top(TOCObject_t* toc, TOCData_t* out) {
    return Enabled(toc) ? TopImpl(P(toc), out) : 0;
}

// Makes sure there is a current node.
bool Positioned(TOCPrivate* p) {
    TOCData_t scratch;
    return p->current || TopImpl(p, &scratch);
}

int Select(TOCObject_t* toc, TOCData_t* out, i32 i) {
    if (!Enabled(toc) || i < 0 || !Positioned(P(toc)))
        return 0;
    TOCPrivate* p = P(toc);
    return ReaderGetEntry(p->reader, p->current, static_cast<u32>(i), out) ? 1 : 0;
}

// Moves into the current entry's child: 1; 0 at a leaf; -1 when the files
// are damaged (error set). The current node stays on failure.
int DownImpl(TOCPrivate* p, TOCData_t* out) {
    TOCNode* node = p->current;
    if (node->currentEntry >= node->count || Entries(node)[node->currentEntry].child == 0)
        return 0;
    TOCNode* child = CacheNewNode(p->cache, node, node->currentEntry);
    // A child already on the path, or a path deeper than the files can
    // hold, is a damaged file: the walk would never end.
    bool ok = ReaderDown(p->reader, node, child);
    if (ok && (OnPath(p, node, child) || Depth(p, node) > MaxLevels(p->reader)))
        ok = TOC_DAMAGED(child->type == TOC_TYPE_UPPER ? p->reader->slcName : p->reader->textName,
                         u64(child->base) + child->offset, "child on the path or too deep");
    if (ok)
        ok = ReaderGetEntry(p->reader, child, 0, out);
    if (!ok) {
        CacheFreeNode(p->cache, child);
        return -1;
    }
    p->current = child;
    return 1;
}

int Down(TOCObject_t* toc, TOCData_t* out) {
    if (!Enabled(toc) || !Positioned(P(toc)))
        return 0;
    return DownImpl(P(toc), out) > 0 ? 1 : 0;
}

// The parent of the current node: the cached one, or one read and linked
// now. Null at the root or on damage.
TOCNode* ParentOf(TOCPrivate* p, TOCNode* node, u32* index) {
    TOCNode* parent = CacheGetParent(p->cache, node, index);
    if (parent)
        return parent;
    parent = CacheNewNode(p->cache, nullptr, 0);
    *index = CacheSetParent(p->cache, node, parent);
    if (!ReaderUp(p->reader, node, parent)) {
        CacheSetParent(p->cache, node, nullptr);
        CacheFreeNode(p->cache, parent);
        return nullptr;
    }
    return parent;
}

int Up(TOCObject_t* toc, TOCData_t* out) {
    if (!Enabled(toc) || !Positioned(P(toc)))
        return 0;
    TOCPrivate* p = P(toc);
    u32 index = 0;
    TOCNode* parent = ParentOf(p, p->current, &index);
    if (!parent || !ReaderGetEntry(p->reader, parent, index, out))
        return 0;
    CacheFreeNode(p->cache, p->current);
    p->current = parent;
    return 1;
}

u32 Count(TOCObject_t* toc) {
    if (!Enabled(toc) || !Positioned(P(toc)))
        return 0;
    return P(toc)->current->count;
}

// Selects, in the current node, the last entry whose key is not above the
// target (entry 0 when every key is above it); keys compare as unsigned.
template <typename Key>
bool SelectLastNotAbove(TOCPrivate* p, u32 target, Key key, TOCData_t* out) {
    TOCNode* node = p->current;
    u32 chosen = 0;
    for (u32 i = 0; i < node->count; ++i) {
        if (!ReaderGetEntry(p->reader, node, i, out))
            return false;
        if (target < key(*out))
            break;
        chosen = i;
    }
    return ReaderGetEntry(p->reader, node, chosen, out);
}

// The number after a leading '#', else 1.
u32 TargetNumber(const char* text) {
    if (!text || text[0] != '#')
        return 1;
    u64 n = 0;
    for (const char* c = text + 1; *c >= '0' && *c <= '9' && n <= 0xFFFFFFFF; ++c)
        n = n * 10 + static_cast<u64>(*c - '0');
    return n > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<u32>(n);
}

int LocateRecord(TOCObject_t* toc, const char*, i32 record, const char* text, TOCData_t* out) {
    if (!Enabled(toc))
        return 0;
    TOCPrivate* p = P(toc);
    TOCData_t entry{};
    if (!TopImpl(p, &entry))
        return 0;
    const u32 r = static_cast<u32>(record);
    const u32 levels = MaxLevels(p->reader);
    u32 steps = 0;
    int moved = 1;
    while (entry.type == TOC_TYPE_UPPER && moved > 0) {
        if (!SelectLastNotAbove(
                p, r, [](const TOCData_t& e) { return static_cast<u32>(e.record); }, &entry))
            return 0;
        moved = DownImpl(p, &entry);
        if (++steps > levels)
            return 0;
    }
    if (moved >= 0 && entry.type == TOC_TYPE_LOWER) {
        const u32 b = TargetNumber(text);
        for (;;) {
            if (!SelectLastNotAbove(
                    p, b, [](const TOCData_t& e) { return static_cast<u32>(e.number); }, &entry))
                return 0;
            if (static_cast<u32>(entry.number) == b)
                break;
            moved = DownImpl(p, &entry);
            if (moved <= 0 || ++steps > levels)
                break;
        }
    }
    if (moved < 0)
        return 0;
    if (out)
        *out = entry;
    return 1;
}

// The record of the current entry: the node's own, else the nearest parent
// that knows one; -1 when none does up to the root.
i32 RecordOf(TOCPrivate* p) {
    TOCNode* node = p->current;
    for (u32 steps = 0, limit = MaxLevels(p->reader); node && steps <= limit; ++steps) {
        if (node->record != -1)
            return node->record;
        if (node->type == TOC_TYPE_UPPER && node->level < 2)
            return -1;
        u32 index = 0;
        TOCNode* parent = ParentOf(p, node, &index);
        if (!parent)
            return -1;
        if (parent->record == -1 && parent->type == TOC_TYPE_UPPER)
            ReaderGetEntry(p->reader, parent, index, nullptr);
        node = parent;
    }
    return -1;
}

// The field a lower entry stands for.
void FieldOf(TOCPrivate* p, u32 d, char* field) {
    if (d == 0 || (p->reader->oldFormat && d < 256)) {
        std::snprintf(field, TOC_FIELD_SIZE, "*R");
        return;
    }
    std::snprintf(field, TOC_FIELD_SIZE, "#%u", d);
    if (p->reader->oldFormat || d >= 256 || !p->fieldTable)
        return;
    FieldTableObject_t* table = p->fieldTable;
    if (table->Lookup(table, field, 0) == 0)
        return;
    if (const FieldInfo_t* f = table->Skipto(table, 0)) {
        if (f->shortName[0])
            std::snprintf(field, TOC_FIELD_SIZE, "%s", f->shortName);
    }
}

int GetRecord(TOCObject_t* toc, const char*, i32* record, char* field) {
    if (field)
        field[0] = 0;
    if (!Enabled(toc) || !Positioned(P(toc)))
        return 0;
    TOCPrivate* p = P(toc);
    TOCNode* node = p->current;
    const i32 r = RecordOf(p);
    if (record)
        *record = r;
    if (node->type != TOC_TYPE_LOWER || r == -1)
        return 0;
    if (field && node->currentEntry < node->count)
        FieldOf(p, Entries(node)[node->currentEntry].number, field);
    return 1;
}

// ---- life -----------------------------------------------------------------------------

int Activate(TOCObject_t* toc) {
    if (CoreFirstActivation(&toc->activations) && toc->enabled && toc->privateData) {
        TOCPrivate* p = P(toc);
        CacheActivate(p->cache);
        ++p->reader->activations;
        if (p->fieldTable) {
            p->fieldTable->Activate(p->fieldTable);
            p->fieldTableActive = 1;
        }
    }
    return static_cast<int>(toc->activations);
}

int DeActivate(TOCObject_t* toc) {
    if (toc->activations == 0 || !CoreLastDeactivation(&toc->activations))
        return static_cast<int>(toc->activations);
    if (toc->enabled && toc->privateData) {
        TOCPrivate* p = P(toc);
        if (p->fieldTableActive) {
            p->fieldTable->DeActivate(p->fieldTable);
            p->fieldTableActive = 0;
        }
        CacheDeActivate(p->cache);
        if (p->reader->activations)
            --p->reader->activations;
    }
    return 0;
}

void Destroy(TOCObject_t* toc) {
    while (toc->activations > 0)
        DeActivate(toc);
    TOCPrivate* p = P(toc);
    if (!p)
        return;
    if (p->cache) {
        CacheDestroy(p->cache);
        mmFree(p->cacheHandle);
    }
    if (p->reader) {
        ReaderDestroy(p->reader);
        mmFree(p->readerHandle);
    }
    mmFree(toc->privateHandle);
    toc->privateHandle = nullptr;
    toc->privateData = nullptr;
    toc->enabled = 0;
}

// Enabled when the database has a table of contents (set at creation).
constexpr TOCObject_t kTemplate = {
    Activate,     DeActivate, Destroy,   Top, Select,  Down,    Up,
    LocateRecord, Count,      GetRecord, 0,   nullptr, nullptr, 0,
};

// The reader and the node cache of an enabled table of contents; false with
// the error set when ":21" is missing or a file does not open.
bool MakePrivate(TOCObject_t* toc, ConfigObject_t* config, FieldTableObject_t* fieldTable) {
    const char* text = ConfigGetStringValue(config, CFG_21_RECORD_TEXT, nullptr);
    if (!text) {
        SetError(ERR_SETTING_MISSING, CFG_21_RECORD_TEXT);
        return false;
    }
    char rootTitle[80] = "";
    char id[TOC_ID_SIZE] = "";
    ConfigGetItemText(config, CFG_L13_TOC_TITLE, rootTitle, sizeof rootTitle);
    ConfigGetItemText(config, CFG_L01_CODE, id, sizeof id);
    const int compressed = ConfigGetItem(config, CFG_08_COMPRESSION_MODEL, nullptr, 0) ? 1 : 0;
    mmHandle reader = CreateTOCioObject(ConfigGetStringValue(config, CFG_40_TOC, ""), text,
                                        rootTitle, id, compressed, config);
    if (!reader)
        return false;
    toc->privateHandle = mmAlloc(sizeof(TOCPrivate), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    toc->privateData = toc->privateHandle;
    TOCPrivate* p = P(toc);
    std::memset(p, 0, sizeof *p);
    p->readerHandle = reader;
    p->reader = static_cast<TOCReader*>(reader);
    p->cacheHandle = CreateTOCmmObject();
    p->cache = static_cast<TOCCache*>(p->cacheHandle);
    p->fieldTable = fieldTable;
    return true;
}

}  // namespace

mmHandle LocalTOCCreate(ConfigObject_t* config, FieldTableObject_t* fieldTable) {
    TOCObject_t* toc = nullptr;
    mmHandle h = CoreHandleCreate(&toc, kTemplate, kObjectCategory);
    ConfigActivate(config);
    const bool wanted = ConfigGetNumericValue(config, CFG_BANG10_TOC, 0) == 1;
    const bool file = ConfigGetItem(config, CFG_40_TOC, nullptr, 0) != nullptr;
    if (wanted && !file)
        ConfigStoreNumericValue(config, CFG_BANG10_TOC, 0);
    if (wanted && file && MakePrivate(toc, config, fieldTable))
        toc->enabled = 1;
    ConfigDeActivate(config);
    return h;
}
