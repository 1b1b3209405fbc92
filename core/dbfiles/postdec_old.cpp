// Posting decoder of the old layout (format in invert.h): blocks of
// absolute entries, decoded a chunk at a time.
#include "core/dbfiles/postdec.h"

namespace postdec {

namespace {

constexpr u32 kHeader = 4;
constexpr u32 kShortEntry = 4;
constexpr u32 kLongEntry = 6;

// Opens the next block: its header read and the whole block in the buffer.
// False at the end of the list or on damage (the list then stands on the
// end marker).
bool OldOpenBlock(InvertObject_t* list, DecoderState* s) {
    ListReader* r = &s->reader;
    if (!ReaderEnsure(r, kHeader)) {
        Damaged(list);
        return false;
    }
    const u8* h = ReaderAt(r);
    const u32 length = BE16(h);
    if (length == 0) {
        SetEnd(list);
        return false;
    }
    if (length < kHeader + kShortEntry || !ReaderEnsure(r, length)) {
        Damaged(list);
        return false;
    }
    h = ReaderAt(r);
    s->blockBase = static_cast<u32>(h[2]) << 16 | static_cast<u32>(h[3] & 0xFC) << 8;
    s->blockLeft = length - kHeader;
    ReaderSkip(r, kHeader);
    return true;
}

// No posting of the chunk reaches the record.
bool ChunkBelow(const InvertObject_t* list, u32 record) {
    const InvertChunk_t& c = list->chunk;
    return c.next == c.count || c.postings[c.count - 1].record < record;
}

// Passes blocks by their headers while the block after the one open begins
// below the record (records rise: the open block lies below it too). The
// next block's header and its first entry's record offset (bytes 0-1 of
// either form, top bit aside) are peeked; a header that is not there, ends
// the list or is too short stops the passing (the block's opening then
// finds the end or the damage). The block left open is whole in the buffer.
bool PassBlocksBelow(InvertObject_t* list, DecoderState* s, u32 record) {
    ListReader* r = &s->reader;
    bool passed = false;
    for (;;) {
        const u32 ahead = s->blockLeft + kHeader + 2;
        if (ReaderLeft(r) < ahead && ReaderAvailable(r, ahead) < ahead) {
            break;
        }
        const u8* h = ReaderAt(r) + s->blockLeft;
        const u32 length = BE16(h);
        const u32 base = static_cast<u32>(h[2]) << 16 | static_cast<u32>(h[3] & 0xFC) << 8;
        if (length < kHeader + kShortEntry || base + (BE16(h + kHeader) & 0x7FFF) >= record) {
            break;
        }
        ReaderSkip(r, s->blockLeft + kHeader);
        s->uncounted = 1;
        s->blockBase = base;
        s->blockLeft = length - kHeader;
        passed = true;
    }
    if (passed && !ReaderEnsure(r, s->blockLeft)) {
        Damaged(list);
        return false;
    }
    return true;
}

// Where a short entry's parts go in the key: record offset, field,
// sub-unit, word.
constexpr u64 kShortParts = u64{0x7FFF} << 32 | u64{0x1F} << 16 | u64{0x3F} << 8 | 0x1F;

// The key of a short entry (top bit set): record offset (15 bits), then
// field (5 bits), sub-unit (6) and word (5) in the low 16 bits. With
// kDeposit one bit deposit puts the four parts in place.
template <bool kDeposit>
inline u64 ShortKey(u64 base, u32 v) {
    if constexpr (kDeposit) {
        return base + Deposit(v, kShortParts);
    }
    const u32 w = v & 0xFFFF;
    return base + (static_cast<u64>(v & 0x7FFF0000) << 16) + ((w & 0xF800) << 5) +
           ((w & 0x07E0) << 3) + (w & 0x1F);
}

// The key of a long entry: record offset, field, sub-unit, word.
inline u64 LongKey(u64 base, u32 v, const u8* p) {
    return base + (static_cast<u64>(v >> 16) << 32) + ((v & 0xFFFF) << 16) +
           (static_cast<u32>(p[4]) << 8) + p[5];
}

// Decodes entries of the open block into the chunk until it is full or the
// block ends; damage ends the chunk before the damaged entry. Keys must
// strictly increase: each is at least `floor`, one above the key before.
// While six bytes or more are left every entry fits, so the first loop
// checks nothing but the order; the last entries are checked for length.
// Answers the keys decoded.
template <bool kFilter, bool kDeposit = false>
u32 OldDecode(DecoderState* s) {
    ListReader* r = &s->reader;
    const u8* const begin = ReaderAt(r);
    const u8* p = begin;
    const u8* const end = begin + s->blockLeft;
    const u64 base = static_cast<u64>(s->blockBase) << 32;
    u64 floor = s->floor;
    u64* const keys = s->keys;
    u64* out = keys;
    // An entry starting before `fast` has six bytes or more left, and so
    // many bytes hold at most a chunk of entries (each takes four or more).
    const u32 span = static_cast<u32>(end - p);
    const u32 room = span >= kLongEntry ? span - (kLongEntry - 1) : 0;
    const u32 limit = s->limit;
    const u8* const fast = p + (room < limit * kShortEntry ? room : limit * kShortEntry);
    // Takes the entry at p (v its first four bytes): false when its key does
    // not rise (damage).
    auto take = [&](u32 v) {
        const bool isShort = (v & 0x80000000u) != 0;
        const u64 key = isShort ? ShortKey<kDeposit>(base, v) : LongKey(base, v, p);
        if (key < floor) {
            s->damaged = 1;
            return false;
        }
        floor = key + 1;
        p += isShort ? kShortEntry : kLongEntry;
        if (!kFilter || Accepts(s, static_cast<u32>(key >> 16) & 0xFFFF)) {
            *out++ = key;
        }
        return true;
    };
    while (p < fast && take(BE32(p))) {
    }
    u64* const full = keys + limit;
    while (!s->damaged && p < end && out < full) {
        const u32 left = static_cast<u32>(end - p);
        const u32 v = left >= kShortEntry ? BE32(p) : 0;
        if (left < ((v & 0x80000000u) != 0 ? kShortEntry : kLongEntry)) {
            s->damaged = 1;
            break;
        }
        take(v);
    }
    s->floor = floor;
    const u32 used = static_cast<u32>(p - begin);
    ReaderSkip(r, used);
    s->blockLeft -= used;
    return static_cast<u32>(out - keys);
}

}  // namespace

bool OldFill(InvertObject_t* list, DecoderState* s) {
    if (s->blockLeft == 0 && !OldOpenBlock(list, s)) {
        return false;
    }
    if (s->filterMode == 0) {
        list->chunk.count = (DepositIsFast() ? OldDecode<false, true> : OldDecode<false, false>)(s);
    } else {
        list->chunk.count = OldDecode<true>(s);
    }
    return true;
}

void OldSkipTo(InvertObject_t* list, u32 record, u32 field) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END) {
        return;
    }
    if (!s->onPosting || list->record < record) {
        // Whole blocks below the record's 1024-record window are passed
        // without decoding their entries; so is a block whose successor
        // begins below the record, when no key decoded from it reaches the
        // record (records rise: the whole block lies below it).
        const u32 window = record & ~1023u;
        while (s->blockBase < window) {
            if (s->damaged) {
                Damaged(list);
                return;
            }
            DropChunk(list);
            ReaderSkip(&s->reader, s->blockLeft);
            s->blockLeft = 0;
            s->uncounted = 1;
            if (!OldOpenBlock(list, s)) {
                return;
            }
        }
        if (ChunkBelow(list, record)) {
            if (s->damaged) {
                Damaged(list);
                return;
            }
            DropChunk(list);
            if (!PassBlocksBelow(list, s, record)) {
                return;
            }
        }
        if (!TakeAtLeast(list, s, record)) {
            return;
        }
    }
    while (list->record == record && list->field < field) {
        if (!TakeNext(list, s)) {
            return;
        }
    }
}

}  // namespace postdec
