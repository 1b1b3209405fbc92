// Text index over a ".X" file.
#include "core/dbfiles/textindex.h"

#include <cstring>

#include "core/runtime/cfgitems.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"

namespace {

constexpr i32 kIndexMode = 0x8004;
// Lookups that needed the disk before the hint says "in memory" anyway.
constexpr u32 kHintAfter = 100;
// Words per block of the index whose edges are checked together.
constexpr u32 kWordsPerBlock = 512;

u32 Word(const TextIndexObject_t* index, const u8* p) {
    if (index->littleEndian)
        return p[0] | (p[1] << 8) | (p[2] << 16) | (u32(p[3]) << 24);
    return (u32(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Reads the two words from word k; a word beyond the end of the file reads
// as 0. Answers the number of whole words read.
u32 ReadWords(TextIndexObject_t* index, u32 k, u32* a, u32* b) {
    u8 bytes[8] = {};
    u32 got = index->file.Read(&index->file, bytes, static_cast<i32>(4 * k), 8, 0);
    *a = Word(index, bytes);
    *b = Word(index, bytes + 4);
    return got / 4;
}

// Reports the index damaged at word k; answers TEXTINDEX_NO_RECORD.
#define TEXTINDEX_DAMAGED(index, check, k)                                                     \
    (KV_CORRUPT_AT(ERR_RECORD_UNREADABLE, (check), (index)->path, CORRUPT_OFFSET, 4ull * (k)), \
     TEXTINDEX_NO_RECORD)

// The words of the index block holding word k ascend, inside the block
// and across both its edges: a stretch moved elsewhere (its own words still
// ascending) breaks the order where it begins or ends, inside a block or at
// an edge. Checked once per block met. Answers false (reported) for a
// damaged block.
bool BlockAscends(TextIndexObject_t* index, u32 block) {
    const u32 words = index->fileSize / 4;
    // Word 0 is not a header offset; the block's neighbours at both edges
    // count, those past the end do not.
    const u32 from = block * kWordsPerBlock > 1 ? block * kWordsPerBlock - 1 : 1;
    const u32 to = (block + 1) * kWordsPerBlock < words ? (block + 1) * kWordsPerBlock : words - 1;
    if (from >= to)
        return true;
    u8 bytes[4 * (kWordsPerBlock + 2)];
    const u32 want = 4 * (to - from + 1);
    const u32 got = index->file.Read(&index->file, bytes, static_cast<i32>(4 * from), want, 0);
    if (got < want) {
        TEXTINDEX_DAMAGED(index, "short index", from + got / 4);
        return false;
    }
    for (u32 k = 1; k <= to - from; ++k) {
        if (Word(index, bytes + 4 * k) <= Word(index, bytes + 4 * (k - 1))) {
            TEXTINDEX_DAMAGED(index, "offsets out of order", from + k);
            return false;
        }
    }
    return true;
}

// Checks the block of word k once; the first check also takes the first
// and the last block, whose words a swap with any other stretch leaves out
// of order (the first word is the smallest, the last the largest).
bool BlockChecked(TextIndexObject_t* index, u32 k) {
    const u32 block = k / kWordsPerBlock;
    if (index->checkedBlock == block + 1)
        return true;
    if (index->checkedBlock == 0) {
        const u32 last = (index->fileSize / 4 - 1) / kWordsPerBlock;
        if (!BlockAscends(index, 0) || (last != 0 && !BlockAscends(index, last)))
            return false;
    }
    if (!BlockAscends(index, block))
        return false;
    index->checkedBlock = block + 1;
    return true;
}

// Headers follow one another in the record text, so the words ascend: a
// zeroed or shuffled stretch of the index breaks that order.
u32 LookupNormal(TextIndexObject_t* index, u32 record, u32* extent) {
    u32 a = 0, b = 0;
    if (record == 1) {
        const u32 words = ReadWords(index, 1, &a, &b);
        if (words < 1)
            return TEXTINDEX_DAMAGED(index, "short index", 1);
        if (words == 2 && b <= a)
            return TEXTINDEX_DAMAGED(index, "offsets out of order", 2);
        *extent = a;
        return a;
    }
    if (ReadWords(index, record - 1, &a, &b) < 2)
        return TEXTINDEX_DAMAGED(index, "short index", record);
    if (b <= a)
        return TEXTINDEX_DAMAGED(index, "offsets out of order", record);
    *extent = b - a;
    return b;
}

u32 LookupReversed(TextIndexObject_t* index, u32 record, u32* extent) {
    u32 k = TEXTINDEX_REVERSED_BASE - record;
    u32 a = 0, b = 0;
    if (ReadWords(index, k, &a, &b) < 1)
        return TEXTINDEX_NO_RECORD;
    *extent = a > b ? a - b : b - a;
    return a;
}

int IndexActivate(TextIndexObject_t* index) {
    if (CoreFirstActivation(&index->activations))
        index->cleared = 0;
    return static_cast<int>(index->activations);
}

int IndexDeActivate(TextIndexObject_t* index) {
    CoreLastDeactivation(&index->activations);
    return static_cast<int>(index->activations);
}

void IndexDestroy(TextIndexObject_t* index) {
    if (!index->file.Destroy)
        return;
    while (index->file.OpenCount(&index->file) > 0)
        index->file.Close(&index->file);
    index->file.Destroy(&index->file);
    index->file.Destroy = nullptr;
}

u32 IndexGetExtent(TextIndexObject_t* index, u32 record, u32* extent, int* hint) {
    u32 ignored = 0;
    if (!extent)
        extent = &ignored;
    *extent = 0;
    if (hint)
        *hint = 0;
    // Record 0 would read before the table and numbers past the last one
    // outside it: neither names a record.
    if (!index->file.Read) {
        SetError(ERR_RECORD_UNREADABLE, index->path);
        return TEXTINDEX_NO_RECORD;
    }
    // The index holds every record the database knows: a number outside it
    // (a posting for a record past the end) means the index lost records.
    if (record < index->firstRecord || record > index->lastRecord) {
        KV_CORRUPT_AT(ERR_RECORD_UNREADABLE, "record outside the index", index->path, "record",
                      record);
        return TEXTINDEX_NO_RECORD;
    }
    u32 offset = index->lookup(index, record, extent);
    if (offset == TEXTINDEX_NO_RECORD) {
        *extent = 0;
        if (LastErrorCode() <= ERR_WARNING)
            SetError(ERR_RECORD_UNREADABLE, index->path);
        return offset;
    }
    int cached = VXFileLastBlockHit();
    // After the record's own read, so that the hint says where that was.
    if (index->lookup == LookupNormal && !BlockChecked(index, record)) {
        *extent = 0;
        return TEXTINDEX_NO_RECORD;
    }
    int h = 0;
    if (cached) {
        h = 1;
        index->lookupCounter = 0;
    } else {
        h = index->lookupCounter >= kHintAfter ? 1 : 0;
        ++index->lookupCounter;
    }
    if (hint)
        *hint = h;
    return offset;
}

}  // namespace

u32 TextIndexRecordCount(const TextIndexObject_t* index) {
    return index->fileSize >= 8 ? index->fileSize / 4 - 1 : 0;
}

// The file, its size and its order are set by TextIndexPtrCreate.
constexpr TextIndexObject_t kTextIndex = {
    IndexActivate,
    IndexDeActivate,
    IndexDestroy,
    IndexGetExtent,
    0,
    0,
    {},
    0,
    0,
    0,
    0,
    0,
    nullptr,
    0,
    {},
    0,
};

int TextIndexPtrCreate(TextIndexObject_t* index, ConfigObject_t* config, int littleEndian) {
    *index = kTextIndex;
    index->littleEndian = littleEndian ? 1 : 0;

    ConfigActivate(config);
    int ok = 0;
    const char* path = ConfigGetStringValue(config, CFG_20_TEXT_INDEX, nullptr);
    if (!path) {
        SetError(ERR_SETTING_MISSING, CFG_20_TEXT_INDEX);
    } else {
        std::strncpy(index->path, path, sizeof index->path - 1);
        VXFilePtrCreate(&index->file, path);
        if (index->file.Open(&index->file) != 1) {
            SetError(ERR_OPEN_FILE, path);
            index->file.Destroy(&index->file);
            index->file.Destroy = nullptr;
            index->file.Read = nullptr;
        } else {
            index->fileSize = index->file.Size(&index->file);
            // Fewer than one word holds no table at all (the count would wrap).
            if (index->fileSize < 4) {
                SetError(TEXTINDEX_ERR_EMPTY, path);
                IndexDestroy(index);
                index->file.Read = nullptr;
            } else {
                ok = 1;
            }
        }
    }
    if (ok) {
        u32 n = TextIndexRecordCount(index);
        ConfigStoreNumericValue(config, CFG_D01_RECORD_COUNT, n);
        if (ConfigGetNumericValue(config, CFG_55_REVERSED_NUMBERING, 0) != 0) {
            index->firstRecord = TEXTINDEX_REVERSED_BASE - n;
            index->lastRecord = TEXTINDEX_REVERSED_BASE - 1;
            index->lookup = LookupReversed;
        } else {
            index->firstRecord = 1;
            index->lastRecord = n;
            index->lookup = LookupNormal;
        }
        index->file.SetMode(&index->file, kIndexMode);
        ConfigStoreNumericValue(config, CFG_D53_LAST_RECORD, index->lastRecord);
        ConfigStoreNumericValue(config, CFG_D54_FIRST_RECORD, index->firstRecord);
        u32 stream = VXFileGetStreamSize();
        index->readAhead = stream < 6144 ? 0 : stream - 4096;
    }
    ConfigDeActivate(config);
    return ok;
}
