// The local permuted index over .PTD and .PTT.
#include "core/dbfiles/permuted.h"

#include <cstring>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/vxfile.h"

namespace {

// Walks the words of a thesaurus through a B-tree and, under the current word, the variable-length
// term records of a second file. A move copies the B-tree entry into the private block and decodes
// where the word's records start and how many there are; GetEntry and Locate then step from record
// to record, relative to the one last read. They share one cursor, so moving to another word drops
// the record position. Next and Prev have no effect until Lookup, First or Last has run. A
// database without a word file gets a table of do-nothing operations instead.
constexpr u32 kCategory = 1;
constexpr u32 kTextMax = PERMUTED_TEXT_SIZE - 1;  // 119
constexpr u32 kHeader = 7;
constexpr u32 kReadAhead = 300;
constexpr u32 kPathSize = 260;

// kNever holds from creation until the first Lookup, First or Last. The two end states keep the
// buffers of the last word reached, so coming back in from an end needs no B-tree move.
enum CursorState : u32 { kBeforeFirst = 0, kPastLast = 1, kOnWord = 2, kNever = 3 };

struct LocalPermutedData_t {
    char database[PERMUTED_CODE_SIZE];
    StndBtreeObject_t btree;
    VXFILE_T records;
    u32 recordsMade;
    u32 recordsOpen;
    // The current word as the B-tree delivered it.
    char word[BTREE_TEXT_SIZE];
    char collating[BTREE_TEXT_SIZE];
    // Kept undecoded so that Decode can run again when Next or Prev returns from an end state.
    u8 value[BTREE_VALUE_SIZE];
    u32 state;
    u32 firstOffset;
    u32 count;
    u32 position;  // offset of the record last read
    i32 index;     // its index among the word's records; -1: none read
    u32 backStep;
    u32 forwardStep;
    ScrollerObject_t scroller;
    PermutedEntry_t entry;  // the record last read
    char recordsPath[kPathSize];
};

// Goes through the handle, not privateData, which is null while the index is inactive, so creation
// and Destroy can use it too.
LocalPermutedData_t* Data(PermutedObject_t* pm) {
    return static_cast<LocalPermutedData_t*>(mmLock(pm->privateHandle));
}

u32 RecordsSize(LocalPermutedData_t* p) {
    return p->records.Size(&p->records);
}

// The permuted records file is damaged at the offset (see corrupt.h).
#define PERMUTED_DAMAGED(p, check, at) \
    KV_CORRUPT_AT(THES_ERR_DAMAGED, check, (p)->recordsPath, CORRUPT_OFFSET, at)

// ---- words ---------------------------------------------------------------------------

// Takes the B-tree's entry as the current word and decodes its records.
void TakeWord(LocalPermutedData_t* p, const BtreeEntry_t& e) {
    ThesCopy(p->word, sizeof p->word, e.key);
    ThesCopy(p->collating, sizeof p->collating, e.compare);
    if (e.value)
        std::memcpy(p->value, e.value, sizeof p->value);
    else
        std::memset(p->value, 0, sizeof p->value);
}

// Value bytes 0, 0, 0x10, 0x02, 0, 3, 0 give offset 528 and 3 records. Index -1 makes the next
// MoveTo begin at the first record. A start beyond the file sets the count to 0: the word itself
// stays readable, but GetEntry refuses its records.
void Decode(LocalPermutedData_t* p) {
    const u8* v = p->value;
    p->firstOffset = (static_cast<u32>(v[1]) << 24) | v[2] | (v[3] << 8) | (v[4] << 16);
    p->count = v[5] | (v[6] << 8);
    p->index = -1;
    if (p->count > 0 && p->firstOffset >= RecordsSize(p)) {
        PERMUTED_DAMAGED(p, "first record past the end of the file", p->firstOffset);
        p->count = 0;
    }
}

// Sets the state from a B-tree move; decodes when it reached a word.
void Moved(LocalPermutedData_t* p, int found, const BtreeEntry_t& e, u32 otherwise) {
    if (found) {
        TakeWord(p, e);
        p->state = kOnWord;
        Decode(p);
    } else {
        p->state = otherwise;
    }
}

void Lookup(PermutedObject_t* pm, const char* word) {
    LocalPermutedData_t* p = Data(pm);
    BtreeEntry_t e{};
    const char* text = word ? word : "";
    if (p->btree.Lookup(&p->btree, text, static_cast<u32>(std::strlen(text)), nullptr, &e)) {
        Moved(p, 1, e, kPastLast);
        return;
    }
    // When the B-tree finds nothing for the text, the last word becomes current instead; if there
    // is none either, the state is kPastLast.
    Moved(p, p->btree.Last(&p->btree, &e), e, kPastLast);
}

void Next(PermutedObject_t* pm) {
    LocalPermutedData_t* p = Data(pm);
    if (p->state == kNever)
        return;
    if (p->state == kBeforeFirst) {
        p->state = kOnWord;  // the B-tree still stands on the first word
        Decode(p);
        return;
    }
    BtreeEntry_t e{};
    Moved(p, p->btree.Next(&p->btree, &e), e, kPastLast);
}

void Prev(PermutedObject_t* pm) {
    LocalPermutedData_t* p = Data(pm);
    if (p->state == kNever)
        return;
    if (p->state == kPastLast) {
        p->state = kOnWord;  // the last word becomes current again
        Decode(p);
        return;
    }
    BtreeEntry_t e{};
    Moved(p, p->btree.Prev(&p->btree, &e), e, kBeforeFirst);
}

void First(PermutedObject_t* pm) {
    LocalPermutedData_t* p = Data(pm);
    BtreeEntry_t e{};
    Moved(p, p->btree.First(&p->btree, &e), e, kPastLast);
}

void Last(PermutedObject_t* pm) {
    LocalPermutedData_t* p = Data(pm);
    BtreeEntry_t e{};
    Moved(p, p->btree.Last(&p->btree, &e), e, kPastLast);
}

// The pointer leads into the private block, and the next move that reaches a word overwrites the
// text.
const char* GetWord(PermutedObject_t* pm, u32* count) {
    LocalPermutedData_t* p = Data(pm);
    const bool on = p->state == kOnWord;
    if (count)
        *count = on ? p->count : 0;
    return on ? p->word : nullptr;
}

const char* GetCollatingWord(PermutedObject_t* pm) {
    LocalPermutedData_t* p = Data(pm);
    return p->state == kOnWord ? p->collating : nullptr;
}

// ---- records ---------------------------------------------------------------------------

// The two lengths of the record at the offset (from its header); false
// when the header cannot be read.
bool ReadLengths(LocalPermutedData_t* p, u32 at, u32* l1, u32* l2) {
    // Records no damage, unlike ReadRecord, because MoveTo probes with it at offsets that may not
    // be the start of a record.
    u8 header[2];
    if (p->records.Read(&p->records, header, static_cast<i32>(at), 2, 0) != 2)
        return false;
    *l1 = header[0];
    *l2 = header[1];
    return true;
}

// Reads the record at the record position into the current entry; a record
// that does not lie whole in the file leaves the entry cleared (or with the
// database id only), records the damage and answers false.
bool ReadRecord(LocalPermutedData_t* p) {
    PermutedEntry_t& r = p->entry;
    std::memset(&r, 0, sizeof r);
    const u32 size = RecordsSize(p);
    u8 bytes[kHeader + 1] = {};
    const u32 at = p->position;
    // Starting one byte early brings in the back link of the record before, so one read yields
    // both steps. The record at offset 0 has no byte before it.
    const u32 from = at == 0 ? 0 : at - 1;
    const u32 want = at == 0 ? kHeader : kHeader + 1;
    if (static_cast<u64>(from) + want > size ||
        p->records.Read(&p->records, bytes, static_cast<i32>(from), want, kReadAhead) != want) {
        PERMUTED_DAMAGED(p, "record head past the end of the file", at);
        return false;
    }
    const u8* header = at == 0 ? bytes : bytes + 1;
    const u32 backLink = at == 0 ? 0 : bytes[0];
    const u32 l1 = header[0], l2 = header[1];
    ThesCopy(r.database, sizeof r.database, p->database);
    // With L1 = 12 and L2 = 0 at offset 100, the next record is at 120. When that one is read,
    // byte 119 holds 12, so backStep is 20 and leads to 100 again.
    p->forwardStep = l1 + l2 + 8;
    p->backStep = backLink + 8;
    if (static_cast<u64>(at) + l1 + l2 + 8 > size) {
        PERMUTED_DAMAGED(p, "record past the end of the file", at);
        return false;
    }
    // A longer term is cut to leave room for the zero, but the cross-reference is found by the
    // full l1: with l1 = 130, 119 bytes are read and the cross-reference still starts at at + 137.
    const u32 termLength = l1 < kTextMax ? l1 : kTextMax;
    p->records.Read(&p->records, r.term, static_cast<i32>(at + kHeader), termLength, 0);
    r.term[termLength] = 0;
    char normalized[PERMUTED_TEXT_SIZE + 2];
    TermNormalize(normalized, r.term, 1);
    ThesCopy(r.normalized, sizeof r.normalized, normalized);
    if (l2 != 0) {
        const u32 refLength = l2 < kTextMax ? l2 : kTextMax;
        p->records.Read(&p->records, r.crossReference, static_cast<i32>(at + kHeader + l1),
                        refLength, 0);
        r.crossReference[refLength] = 0;
    }
    return true;
}

bool ReadFirst(LocalPermutedData_t* p) {
    p->position = p->firstOffset;
    p->index = 0;
    return ReadRecord(p);
}

// Moves to record i of the word (0 <= i < count), stepping from the record
// last read; false when a record on the way cannot be read.
bool MoveTo(LocalPermutedData_t* p, i32 i) {
    bool ok = true;
    if (p->index < 0)
        ok = ReadFirst(p);
    while (p->index > i) {
        // A step back must reach a record of the word whose own length
        // leads back here; otherwise walk from the word's first record.
        const u32 here = p->position;
        u32 l1 = 0, l2 = 0;
        // The first test keeps the unsigned subtraction from wrapping; the second keeps the walk
        // from running into records before the word's first.
        const bool fits = p->backStep <= here && here - p->backStep >= p->firstOffset;
        const u32 back = fits ? here - p->backStep : 0;
        // Take a record with L1 + L2 = 300 at offset 1000: the next is at 1308 and the link holds
        // 44, so back is 1256, inside the long record. The two bytes found there would have to add
        // up to 44 to pass.
        if (!fits || !ReadLengths(p, back, &l1, &l2) || back + l1 + l2 + 8 != here) {
            ok = ReadFirst(p);
            break;
        }
        p->position = back;
        --p->index;
        ok = ReadRecord(p);
    }
    // Also finishes the job after a restart from record 0. The index rises before the read, so
    // after a failure it names the record that could not be read.
    while (ok && p->index < i) {
        p->position += p->forwardStep;
        ++p->index;
        ok = ReadRecord(p);
    }
    return ok;
}

i32 GetEntry(PermutedObject_t* pm, i32 i, PermutedEntry_t* out) {
    LocalPermutedData_t* p = Data(pm);
    if (p->state != kOnWord || i < 0 || static_cast<u32>(i) >= p->count) {
        if (out)
            std::memset(out, 0, sizeof *out);
        return -1;
    }
    MoveTo(p, i);
    if (out)
        *out = p->entry;
    // This is the index reached, which can be below i when a record on the way could not be read,
    // so a caller should compare it with the one asked for.
    return p->index;
}

// Scans from the word's first record for the first term not below the text, taking the terms as
// sorted. With terms a, c and e, text b answers 1 and text z answers 2, since the last index
// stands in when no term qualifies or a read fails. A word without records answers -1.
i32 Locate(PermutedObject_t* pm, const char* text) {
    LocalPermutedData_t* p = Data(pm);
    if (p->state != kOnWord)
        return -1;
    char copy[PERMUTED_TEXT_SIZE];
    ThesCopy(copy, sizeof copy, text);
    char normalized[PERMUTED_TEXT_SIZE + 2];
    TermNormalize(normalized, copy, 1);
    for (u32 i = 0; i < p->count; ++i) {
        if (!MoveTo(p, static_cast<i32>(i)))
            break;
        if (TermCompare(normalized, p->entry.normalized) <= 0)
            return static_cast<i32>(i);
    }
    return static_cast<i32>(p->count) - 1;
}

i32 CountKeys(PermutedObject_t* pm, i32 selector, i32 level) {
    LocalPermutedData_t* p = Data(pm);
    return selector == 1 ? StndBtreeCountKeys(&p->btree, level) : 0;
}

i32 CollectKeys(PermutedObject_t* pm, Array_t* array, u32 n, i32 level) {
    return StndBtreeCollectKeys(&Data(pm)->btree, array, n, level);
}

// ---- life ------------------------------------------------------------------------------

void Activate(PermutedObject_t* pm) {
    if (!CoreFirstActivation(&pm->activations))
        return;
    LocalPermutedData_t* p = Data(pm);
    pm->privateData = p;
    p->btree.Activate(&p->btree);
    // The scroller is built over an index whose B-tree is already active; DeActivate takes the two
    // down in the opposite order.
    PermutedScrollerPtrCreate(&p->scroller, pm);
    pm->scroller = &p->scroller;
    p->scroller.Activate(&p->scroller);
}

void DeActivate(PermutedObject_t* pm) {
    if (pm->activations == 0 || !CoreLastDeactivation(&pm->activations))
        return;
    LocalPermutedData_t* p = Data(pm);
    p->scroller.DeActivate(&p->scroller);
    p->scroller.Destroy(&p->scroller);
    pm->scroller = nullptr;
    p->btree.DeActivate(&p->btree);
    pm->privateData = nullptr;
}

void Destroy(PermutedObject_t* pm) {
    if (!pm->privateHandle)
        return;
    // Open activations are wound down first, because the scroller they hold lives inside the block
    // freed below.
    while (pm->activations > 0)
        DeActivate(pm);
    LocalPermutedData_t* p = Data(pm);
    p->btree.Destroy(&p->btree);
    // The two flags let a half-finished creation come through here: the file is closed if it was
    // opened and destroyed if its record was made.
    if (p->recordsOpen)
        p->records.Close(&p->records);
    if (p->recordsMade)
        p->records.Destroy(&p->records);
    mmFree(pm->privateHandle);
    pm->privateHandle = nullptr;
}

// ---- the null index ----------------------------------------------------------------------

void NullLife(PermutedObject_t*) {}
void NullLookup(PermutedObject_t*, const char*) {}
const char* NullGetWord(PermutedObject_t*, u32* count) {
    if (count)
        *count = 0;
    return nullptr;
}
const char* NullCollating(PermutedObject_t*) {
    return nullptr;
}
// Answers 0 where the local index answers -1 for a missing record, so the result alone does not
// show that a record exists.
i32 NullGetEntry(PermutedObject_t*, i32, PermutedEntry_t* out) {
    if (out)
        std::memset(out, 0, sizeof *out);
    return 0;
}
i32 NullLocate(PermutedObject_t*, const char*) {
    return 0;
}
i32 NullCountKeys(PermutedObject_t*, i32, i32) {
    return -1;
}
i32 NullCollectKeys(PermutedObject_t*, Array_t*, u32, i32) {
    return -1;
}

// Without a permuted index: an empty list, and no scroller.
constexpr PermutedObject_t kNullPermuted = {
    NullLife,      NullLife,        NullLife,    NullLookup,    NullLife,     NullLife,
    NullLife,      NullLife,        NullGetWord, NullCollating, NullGetEntry, NullLocate,
    NullCountKeys, NullCollectKeys, nullptr,     nullptr,       nullptr,      0,
};
// The scroller is made while the index is active.
constexpr PermutedObject_t kLocalPermuted = {
    Activate,  DeActivate,  Destroy, Lookup,           Next,     Prev,
    First,     Last,        GetWord, GetCollatingWord, GetEntry, Locate,
    CountKeys, CollectKeys, nullptr, nullptr,          nullptr,  0,
};

// Notes each stage in the private block so that Destroy can undo a failure part way. The word
// file's setting is not tested here, because LocalPermutedCreate has already found it present.
bool OpenFiles(LocalPermutedData_t* p, ConfigObject_t* config) {
    StndBtreePtrCreate(&p->btree, ThesSetting(config, CFG_35_PERMUTED_WORDS), BTREE_KIND_TERM);
    ConfigGetItemText(config, CFG_L01_CODE, p->database, sizeof p->database);
    const char* path = ThesSetting(config, CFG_36_PERMUTED_TERMS);
    if (!path) {
        SetError(ERR_SETTING_MISSING, CFG_36_PERMUTED_TERMS);
        return false;
    }
    ThesCopy(p->recordsPath, sizeof p->recordsPath, path);
    VXFilePtrCreate(&p->records, path);
    p->recordsMade = 1;
    if (!p->records.Open(&p->records)) {
        // An error already pending is kept, as it may say more than the general open failure.
        if (LastErrorCode() <= ERR_WARNING)
            SetError(ERR_OPEN_FILE, path);
        return false;
    }
    p->recordsOpen = 1;
    return true;
}

}  // namespace

mmHandle LocalPermutedCreate(ConfigObject_t* config) {
    ConfigActivate(config);
    PermutedObject_t* pm = nullptr;
    if (!ThesSetting(config, CFG_35_PERMUTED_WORDS)) {
        mmHandle handle = CoreHandleCreate(&pm, kNullPermuted, kCategory);
        ConfigDeActivate(config);
        return handle;
    }
    mmHandle handle = CoreHandleCreate(&pm, kLocalPermuted, kCategory);
    pm->privateHandle = mmAlloc(sizeof(LocalPermutedData_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    LocalPermutedData_t* p = Data(pm);
    std::memset(p, 0, sizeof *p);
    StndBtreeEmptyPtrCreate(&p->btree);
    p->state = kNever;
    p->index = -1;
    // The second test also fails the creation for an error left pending without a false answer
    // from OpenFiles, which does not check the B-tree's creation itself.
    const bool ok = OpenFiles(p, config) && LastErrorCode() <= ERR_WARNING;
    ConfigDeActivate(config);
    if (!ok) {
        // Destroy releases the private block and what it holds but leaves the object's own handle
        // to its owner, which is still this function.
        Destroy(pm);
        mmFree(handle);
        return nullptr;
    }
    return handle;
}
