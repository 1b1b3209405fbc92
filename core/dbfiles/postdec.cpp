// Posting decoders: the list reader, the chunk that Next hands out, and
// the creation of the decoders of both layouts (see postdec.h). The layouts'
// own decoding is in postdec_old.cpp, postdec_vxci.cpp and
// postdec_bitmap.cpp.
#include "core/dbfiles/postdec.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/runtime/array.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"

namespace postdec {

namespace {

constexpr u32 kStateCategory = 4;
constexpr u32 kPageSize = 8192;
constexpr u32 kFileBlock = VXFILE_BLOCK;
constexpr u32 kLargestOffset = 0x7FFFFFFF;

// Makes the buffer hold at least n bytes, keeping its first `keep` bytes
// (only those: a refill has moved the bytes it keeps to the front, and
// copying the whole old buffer would cost as much as the read).
void ReaderGrow(ListReader* r, u32 n, u32 keep) {
    if (n <= r->capacity) {
        return;
    }
    u32 capacity = r->capacity * 2 > n ? r->capacity * 2 : n;
    capacity = (capacity + kFileBlock - 1) / kFileBlock * kFileBlock;
    mmHandle bigger = mmAlloc(capacity + kPadding, MM_SINGLE, kStateCategory, 0);
    std::memcpy(bigger, r->data, keep);
    mmFree(r->buffer);
    r->buffer = bigger;
    r->data = static_cast<u8*>(mmLock(r->buffer));
    r->capacity = capacity;
}

}  // namespace

// The bytes not yet taken move to the front, then a piece of the file that
// ends on a block boundary follows them.
bool ReaderRefill(ListReader* r, u32 n) {
    if (ErrorPending() || r->exhausted) {
        return false;
    }
    const u32 keep = r->valid - r->cursor;
    if (r->cursor > 0) {
        std::memmove(r->data, r->data + r->cursor, keep);
        r->start += r->cursor;
        r->cursor = 0;
        r->valid = keep;
    }
    const u64 from = static_cast<u64>(r->start) + keep;
    u64 want = n - keep > r->piece ? n - keep : r->piece;
    want = (from + want + kFileBlock - 1) / kFileBlock * kFileBlock - from;
    if (from + want > kLargestOffset) {
        want = from < kLargestOffset ? kLargestOffset - from : 0;
    }
    if (want == 0) {
        r->exhausted = 1;
        return false;
    }
    ReaderGrow(r, keep + static_cast<u32>(want), keep);
    KV_ASSERT_LE(keep + want, u64{r->capacity});  // the read lands inside the buffer
    u32 got =
        r->file->Read(r->file, r->data + keep, static_cast<i32>(from), static_cast<u32>(want), 0);
    if (got > want || ErrorPending()) {
        got = 0;
    }
    r->valid = keep + got;
    std::memset(r->data + r->valid, 0, kPadding);
    if (got < want) {
        r->exhausted = 1;
    }
    if (r->piece < kMaxPiece) {
        r->piece = r->piece * 2 < kMaxPiece ? r->piece * 2 : kMaxPiece;
    }
    return r->valid >= n;
}

namespace {

// The buffer is not cleared: the first read fills it, and the padding after
// what it got is cleared then (a list's buffer may be as large as the list).
void ReaderStart(ListReader* r, u32 size) {
    r->capacity = size;
    r->buffer = mmAlloc(size + kPadding, MM_SINGLE, kStateCategory, 0);
    r->data = static_cast<u8*>(mmLock(r->buffer));
    r->piece = size;
}

// Lays the keys out as postings. A key's bytes, lowest first, are word,
// sub-unit, field (low, high), record (low to high); a posting's record
// (low to high), field (low, high), sub-unit, word. Two, four or eight at a
// time (n is rounded up: the arrays hold a multiple of eight).
constexpr u32 kPairs = INVERT_CHUNK / 2;
static_assert(INVERT_CHUNK % 4 == 0, "keys are laid out four at a time");
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Bytes32 = unsigned char __attribute__((vector_size(32)));

__attribute__((always_inline)) inline void LayOutPairsWith(const u64* keys,
                                                           InvertPosting_t* postings, u32 n) {
    const u64* const end = keys + 2 * static_cast<size_t>((n + 1) / 2);
#pragma GCC unroll 4
    for (; keys < end; keys += 2, postings += 2) {
        Bytes16 v;
        std::memcpy(&v, keys, sizeof v);
        v = __builtin_shufflevector(v, v, 4, 5, 6, 7, 2, 3, 1, 0, 12, 13, 14, 15, 10, 11, 9, 8);
        std::memcpy(postings, &v, sizeof v);
    }
}

// Compiled twice: for any x86-64 processor, and with SSSE3, where the
// shuffle is one instruction a pair.
void LayOutPairs(const u64* keys, InvertPosting_t* postings, u32 n) {
    LayOutPairsWith(keys, postings, n);
}
__attribute__((target("ssse3"))) void LayOutPairsSsse3(const u64* keys, InvertPosting_t* postings,
                                                       u32 n) {
    LayOutPairsWith(keys, postings, n);
}

// With AVX2: four keys an instruction (the shuffle stays within each half
// of the register, as its byte shuffle does).
__attribute__((target("avx2"))) void LayOutQuadsAvx2(const u64* keys, InvertPosting_t* postings,
                                                     u32 n) {
    const u64* const end = keys + 4 * static_cast<size_t>((n + 3) / 4);
#pragma GCC unroll 2
    for (; keys < end; keys += 4, postings += 4) {
        Bytes32 v;
        std::memcpy(&v, keys, sizeof v);
        v = __builtin_shufflevector(v, v, 4, 5, 6, 7, 2, 3, 1, 0, 12, 13, 14, 15, 10, 11, 9, 8, 20,
                                    21, 22, 23, 18, 19, 17, 16, 28, 29, 30, 31, 26, 27, 25, 24);
        std::memcpy(postings, &v, sizeof v);
    }
}

// With AVX-512: eight keys an instruction.
using Bytes64 = unsigned char __attribute__((vector_size(64)));
static_assert(INVERT_CHUNK % 8 == 0, "keys are laid out eight at a time");

__attribute__((target("avx512f,avx512bw"))) void LayOutOctsAvx512(const u64* keys,
                                                                  InvertPosting_t* postings,
                                                                  u32 n) {
    const u64* const end = keys + 8 * static_cast<size_t>((n + 7) / 8);
    for (; keys < end; keys += 8, postings += 8) {
        Bytes64 v;
        std::memcpy(&v, keys, sizeof v);
        v = __builtin_shufflevector(v, v, 4, 5, 6, 7, 2, 3, 1, 0, 12, 13, 14, 15, 10, 11, 9, 8, 20,
                                    21, 22, 23, 18, 19, 17, 16, 28, 29, 30, 31, 26, 27, 25, 24, 36,
                                    37, 38, 39, 34, 35, 33, 32, 44, 45, 46, 47, 42, 43, 41, 40, 52,
                                    53, 54, 55, 50, 51, 49, 48, 60, 61, 62, 63, 58, 59, 57, 56);
        std::memcpy(postings, &v, sizeof v);
    }
}

using LayOutFn = void (*)(const u64* keys, InvertPosting_t* postings, u32 n);

// By the path's layout (PathUse::layOut).
constexpr LayOutFn kLayOuts[kPostdecPathCount] = {LayOutPairs, LayOutPairsSsse3, LayOutQuadsAvx2,
                                                  LayOutOctsAvx512};

void LayOutPostings(const u64* keys, InvertPosting_t* postings, u32 n) {
    KV_ASSERT_LE((n + 1) / 2, kPairs);  // a chunk holds at most INVERT_CHUNK keys
    kLayOuts[PathInUse().layOut](keys, postings, n);
}

void DecoderNext(InvertObject_t* list) {
    InvertChunk_t& c = list->chunk;
    if (c.next < c.count) {
        // Every chunk's first key goes out through TakeNext, which marks the
        // list as standing on a posting.
        InvertSetPosting(list, c.postings[c.next++]);
        return;
    }
    if (list->record != INVERT_END) {
        TakeNext(list, StateOf(list));
    }
}

// Stores up to n postings, whole chunks at a time; the list stands on the
// last one stored, or on the end marker when fewer were left.
u32 DecoderRead(InvertObject_t* list, InvertPosting_t* out, u32 n) {
    DecoderState* s = StateOf(list);
    u32 stored = 0;
    while (stored < n) {
        InvertChunk_t& c = list->chunk;
        u32 take = c.count - c.next;
        if (take == 0) {
            if (list->record == INVERT_END || !TakeNext(list, s)) {
                break;
            }
            out[stored++] = c.postings[c.next - 1];
            continue;
        }
        if (take > n - stored) {
            take = n - stored;
        }
        std::memcpy(out + stored, c.postings + c.next, take * sizeof *out);
        c.next += take;
        stored += take;
        InvertSetPosting(list, c.postings[c.next - 1]);
        s->onPosting = 1;
    }
    return stored;
}

void DecoderDestroy(InvertObject_t* list) {
    DecoderState* s = StateOf(list);
    if (!s) {
        return;
    }
    if (s->reader.opened) {
        s->reader.file->Close(s->reader.file);
    }
    mmFree(s->reader.buffer);
    mmFree(s->filterHandle);
    mmFree(list->privateHandle);
    list->privateHandle = nullptr;
    list->privateData = nullptr;
    list->chunk = {};
}

// The two layouts' decoders differ in how they skip; a bitmap list takes
// its own skip when its header is read.
constexpr InvertObject_t kOldDecoder = {
    DecoderDestroy, DecoderNext, DecoderRead, OldSkipTo, 0, 0, 0, 0, 0, nullptr, nullptr, {},
};
constexpr InvertObject_t kVxciDecoder = {
    DecoderDestroy, DecoderNext, DecoderRead, VxciSkipTo, 0, 0, 0, 0, 0, nullptr, nullptr, {},
};

// Common part of both creators: the record, the state, the filter and the
// first read. False with the list on the end marker when the list cannot
// be read.
bool StartDecoder(InvertAccessObject_t* access, InvertObject_t* list, u16 callerValue, u32 offset,
                  u32 readAhead, u16 startField, const u32* pairs, u32 pairCount, u32 bufferSize,
                  u32 accessWord, u32 kind) {
    *list = kind == kOldList ? kOldDecoder : kVxciDecoder;
    list->callerValue = callerValue;
    list->field = startField;
    // The chunk's arrays (most of the state) are written before they are
    // read; the rest starts cleared.
    list->privateHandle = mmAlloc(sizeof(DecoderState), MM_SINGLE, kStateCategory, 0);
    DecoderState* s = static_cast<DecoderState*>(mmLock(list->privateHandle));
    static_assert(offsetof(DecoderState, keys) == 0 &&
                      offsetof(DecoderState, postings) == sizeof s->keys &&
                      offsetof(DecoderState, fill) == sizeof s->keys + sizeof s->postings,
                  "the chunk's arrays come first in the state");
    std::memset(&s->fill, 0, sizeof(DecoderState) - offsetof(DecoderState, fill));
    list->privateData = s;
    list->chunk.postings = s->postings;
    s->kind = kind;
    s->fill = kind == kOldList ? OldFill : VxciFill;
    s->nextBase = kAllOnes;
    s->filterField = kAllOnes;
    s->limit = INVERT_CHUNK;
    s->firstRecord = access->firstBitmapRecord;
    s->lastRecord =
        access->lastBitmapRecord < INVERT_END ? access->lastBitmapRecord : INVERT_END - 1;
    s->rangeKnown = access->lastBitmapRecord != 0 && s->firstRecord <= s->lastRecord;
    s->textIndexName = access->textIndexName;
    s->dictionaryNames[0] = access->termIndexName;
    s->dictionaryNames[1] = access->fieldIndexName;
    s->listOffset = offset;
    s->lastCounted = kAllOnes;
    s->highestField = access->highestField;
    if (pairs && pairCount > 0 && pairCount < 0x10000) {
        s->filterHandle = mmAlloc(pairCount * 2 * sizeof(u32), MM_SINGLE, kStateCategory, 0);
        std::memcpy(s->filterHandle, pairs, pairCount * 2 * sizeof(u32));
        s->pairs = static_cast<const u32*>(mmLock(s->filterHandle));
        s->pairCount = pairCount;
        s->filterMode = PostdecFilterMode(pairs, pairCount);
    }
    ListReader& r = s->reader;
    r.file = &access->file;
    r.fileName = access->name;
    ReaderStart(&r, PostdecBufferSize(bufferSize));
    if (ErrorPending()) {
        SetEnd(list);
        return false;
    }
    if (accessWord == VXFILE_MODE_STREAMED || accessWord == VXFILE_MODE_CACHED ||
        accessWord == VXFILE_MODE_PRIORITY) {
        r.file->SetMode(r.file, static_cast<i32>(accessWord));
    }
    if (!r.file->Open(r.file)) {
        if (!ErrorPending()) {
            SetError(ERR_OPEN_FILE, "inverted file");
        }
        SetEnd(list);
        return false;
    }
    r.opened = 1;
    r.start = offset;
    if (offset >= kLargestOffset) {
        DAMAGED_BY(list, "list past the largest offset");
        return false;
    }
    // Lists lie between the header and the end of the file: an entry that
    // points elsewhere (at a file cut short behind its header, say) is
    // damaged before anything is read.
    if (access->fileSize != 0 && offset >= access->fileSize) {
        DAMAGED_BY(list, "list past the end of the file");
        return false;
    }
    if (access->fileSize != 0 && offset < INVERT_HEADER_SIZE) {
        DAMAGED_BY(list, "list inside the file's header");
        return false;
    }
    // The first read takes the caller's read-ahead hint; later ones do not.
    const u32 got = r.file->Read(r.file, r.data, static_cast<i32>(offset), r.capacity, readAhead);
    r.start = offset;
    r.valid = got <= r.capacity ? got : 0;
    std::memset(r.data + r.valid, 0, kPadding);
    r.exhausted = r.valid < r.capacity;
    if (ErrorPending()) {
        SetEnd(list);
        return false;
    }
    return true;
}

}  // namespace

bool ErrorPending() {
    return LastErrorCode() > ERR_WARNING;
}

void SetEnd(InvertObject_t* list) {
    list->record = INVERT_END;
    list->field = 0xFFFF;
    list->sub = 0xFF;
    list->word = 0xFF;
    list->chunk.next = list->chunk.count = 0;
}

void RecordPastRange(DecoderState* s, u32 record, const char* check, const char* source, int line) {
    const char* index = s->textIndexName && *s->textIndexName ? s->textIndexName : nullptr;
    if (index) {
        CorruptionFound(ERR_RECORD_UNREADABLE, check, index, "record", record, source, line);
    } else {
        CorruptionFound(INVERT_ERR_BAD_LIST, check, s->reader.fileName, CORRUPT_OFFSET,
                        ReaderOffset(&s->reader), source, line);
    }
}

void DamagedAt(InvertObject_t* list, const char* check, const char* source, int line) {
    const ListReader& r = StateOf(list)->reader;
    CorruptionFound(INVERT_ERR_BAD_LIST, check, r.fileName, CORRUPT_OFFSET, ReaderOffset(&r),
                    source, line);
    SetEnd(list);
}

void ReaderSkipFar(ListReader* r, u32 n) {
    const u64 to = static_cast<u64>(r->start) + r->cursor + n;
    ReaderSeek(r, to > kLargestOffset ? kLargestOffset : static_cast<u32>(to));
}

void ReaderSeek(ListReader* r, u32 offset) {
    if (offset >= r->start && offset - r->start <= r->valid) {
        r->cursor = offset - r->start;
        return;
    }
    r->start = offset;
    r->cursor = 0;
    r->valid = 0;
    r->exhausted = 0;
}

bool FilterAccepts(DecoderState* s, u32 field) {
    for (u32 i = 0; i < s->pairCount; ++i) {
        const u32 low = s->pairs[2 * i];
        const u32 high = s->pairs[2 * i + 1];
        if (field < low) {
            return false;
        }
        if (s->filterMode == 1 ? field == low : field <= high) {
            return true;
        }
    }
    return false;
}

namespace {

// Whether the decoded chunk's records lie in the text index's range (they
// ascend: its ends suffice); otherwise reports the first record outside and
// ends the list.
bool ChunkInRange(InvertObject_t* list, DecoderState* s) {
    const InvertChunk_t& c = list->chunk;
    if (!s->rangeKnown || c.count == 0) {
        return true;
    }
    const u32 low = c.postings[0].record, high = c.postings[c.count - 1].record;
    if (low >= s->firstRecord && high <= s->lastRecord) {
        return true;
    }
    RecordPastRange(s, low < s->firstRecord ? low : high,
                    "a posting outside the text index's record range", __FILE__, __LINE__);
    s->damaged = 1;
    SetEnd(list);
    return false;
}

}  // namespace

bool TakeNext(InvertObject_t* list, DecoderState* s) {
    for (;;) {
        InvertChunk_t& c = list->chunk;
        if (c.next < c.count) {
            InvertSetPosting(list, c.postings[c.next++]);
            s->onPosting = 1;
            return true;
        }
        if (list->record == INVERT_END) {
            return false;
        }
        if (s->damaged) {
            Damaged(list);
            return false;
        }
        if (s->ended || ErrorPending()) {
            SetEnd(list);
            return false;
        }
        c.next = c.count = 0;
        KV_ASSERT_LE(s->limit, u32{INVERT_CHUNK});  // a fill writes at most limit keys
        const bool filled = s->fill(list, s);
        if (s->kind != kBitmapList) {
            LayOutPostings(s->keys, s->postings, c.count);
            if (!ChunkInRange(list, s)) {
                return false;
            }
            if (!CountChunk(list, s)) {
                return false;
            }
        }
        if (!filled) {
            if (s->kind != kBitmapList && list->record == INVERT_END && !s->damaged &&
                !ErrorPending()) {
                CountsAgree(s);
            }
            return false;
        }
    }
}

bool CountChunk(InvertObject_t* list, DecoderState* s) {
    const InvertChunk_t& c = list->chunk;
    if (c.count == 0) {
        return true;
    }
    // A filter drops postings before the chunk is made.
    if (s->filterMode != 0) {
        s->uncounted = 1;
    }
    const bool counting = !s->uncounted && s->expectedPostings != 0;
    if (!counting && s->highestField == 0) {
        return true;
    }
    u32 records = 0;
    u32 last = s->lastCounted;
    u32 highest = 0;
    for (u32 i = 0; i < c.count; ++i) {
        records += c.postings[i].record != last ? 1 : 0;
        last = c.postings[i].record;
        highest = c.postings[i].field > highest ? c.postings[i].field : highest;
    }
    if (s->highestField != 0 && highest > s->highestField) {
        NativeDebug("\nField %u above the database's %u", highest, s->highestField);
        CorruptionFound(INVERT_ERR_BAD_LIST, "a posting in a field the database lacks",
                        s->reader.fileName, "list at offset", s->listOffset, __FILE__, __LINE__);
        s->damaged = 1;
        SetEnd(list);
        return false;
    }
    if (counting) {
        s->lastCounted = last;
        s->countedRecords += records;
        s->countedPostings += c.count;
    }
    return true;
}

bool CountsAgree(DecoderState* s) {
    if (s->uncounted || s->expectedPostings == 0 ||
        (s->countedPostings == s->expectedPostings && s->countedRecords == s->expectedRecords)) {
        return true;
    }
    // The entry or the list is damaged, and neither tells which: the report
    // names both, the dictionary by its file name (the message has room for
    // one path).
    char unit[64];
    std::snprintf(unit, sizeof unit, "list of an entry of %s at offset",
                  s->entryFile && *s->entryFile ? s->entryFile : "the dictionary");
    NativeDebug("\nList counts: %u postings in %u records, the entry says %u in %u",
                s->countedPostings, s->countedRecords, s->expectedPostings, s->expectedRecords);
    CorruptionFound(INVERT_ERR_BAD_LIST, "list counts other than its dictionary entry's",
                    s->reader.fileName, unit, s->listOffset, __FILE__, __LINE__);
    return false;
}

bool TakeAtLeast(InvertObject_t* list, DecoderState* s, u32 record) {
    s->limit = kSkipChunk;
    bool on = true;
    while (!TakeFromChunk(list, s, record)) {
        if (!TakeNext(list, s)) {
            on = false;
            break;
        }
        if (list->record >= record) {
            break;
        }
    }
    s->limit = INVERT_CHUNK;
    return on;
}

}  // namespace postdec

using namespace postdec;

void InvertExpectRecords(InvertObject_t* list, u32 records) {
    if (list->Destroy == DecoderDestroy && list->privateData) {
        StateOf(list)->expectedRecords = records;
    }
}

void InvertExpectCounts(InvertObject_t* list, u32 records, u32 postings, bool fieldIndex) {
    if (list->Destroy != DecoderDestroy || !list->privateData) {
        return;
    }
    DecoderState* s = StateOf(list);
    s->expectedRecords = records;
    s->expectedPostings = records != 0 ? postings : 0;
    s->entryFile = s->dictionaryNames[fieldIndex ? 1 : 0];
}

u32 PostdecBufferSize(u32 requested) {
    if (requested == 0) {
        requested = 2048;
    }
    const u32 page = ArrayGetFootprint() ? ArrayGetFootprint() : kPageSize;
    if (requested < page) {
        u32 size = requested + requested / 2;
        return size < page ? size : page;
    }
    if (requested > 0x01000000) {
        requested = 0x01000000;
    }
    return (requested + page - 1) / page * page;
}

u32 PostdecFilterMode(const u32* pairs, u32 count) {
    if (!pairs || count == 0) {
        return 0;
    }
    for (u32 i = 0; i < count; ++i) {
        if (pairs[2 * i] != pairs[2 * i + 1]) {
            return 2;
        }
    }
    return 1;
}

int OldIAInvertObjectCreate(InvertAccessObject_t* access, InvertObject_t* list, u16 callerValue,
                            u32 offset, u32 readAhead, u16 startField, const u32* filterPairs,
                            u32 pairCount, u32 bufferSize, u32 accessWord) {
    if (!StartDecoder(access, list, callerValue, offset, readAhead, startField, filterPairs,
                      pairCount, bufferSize, accessWord, kOldList)) {
        return 0;
    }
    ListReader* r = &StateOf(list)->reader;
    if (!ReaderEnsure(r, 2) || ReaderAt(r)[0] != 2) {
        Damaged(list);
        return 0;
    }
    ReaderSkip(r, 2);
    list->field = 0;
    return 1;
}

int NewIAInvertObjectCreate(InvertAccessObject_t* access, InvertObject_t* list, u16 callerValue,
                            u32 offset, u32 readAhead, u16 startField, const u32* filterPairs,
                            u32 pairCount, u32 bufferSize, u32 accessWord) {
    if (!StartDecoder(access, list, callerValue, offset, readAhead, startField, filterPairs,
                      pairCount, bufferSize, accessWord, kPositionList)) {
        return 0;
    }
    DecoderState* s = StateOf(list);
    ListReader* r = &s->reader;
    if (!ReaderEnsure(r, 3)) {
        Damaged(list);
        return 0;
    }
    s->listType = ReaderAt(r)[0];
    ReaderSkip(r, 3);
    switch (s->listType) {
        case 1:
        case 129: {
            s->noFields = s->listType == 129;
            if (s->noFields) {
                s->filterMode = 0;
            }
            SetDescriptors(s, access->descriptors + (s->listType == 1 ? 0 : 3));
            s->searched = 1;  // until a chunk was read on
            s->field = startField;
            list->field = startField;
            return 1;
        }
        case 3:
        case 131:
            s->kind = kBitmapList;
            s->fill = BitmapFill;
            list->SkipTo = BitmapSkipTo;
            s->field = s->listType == 3 ? 0xFFFF : startField;
            list->field = static_cast<u16>(s->field);
            list->sub = 0xFF;
            list->word = 0xFF;
            s->wordBase = s->firstRecord;
            s->wordsOffset = ReaderOffset(r);
            return 1;
        default:
            Damaged(list);
            return 0;
    }
}
