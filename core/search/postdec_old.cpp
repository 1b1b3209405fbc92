// Posting decoder of the old layout (format in invert.h): blocks of
// absolute entries, decoded a chunk at a time.
#include "core/search/postdec.h"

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

// The key of a short entry (top bit set): record offset (15 bits), then
// field (5 bits), sub-unit (6) and word (5) in the low 16 bits.
inline u64 ShortKey(u64 base, u32 v) {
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
template <bool kFilter>
void OldDecode(DecoderState* s) {
    ListReader* r = &s->reader;
    const u8* const begin = ReaderAt(r);
    const u8* p = begin;
    const u8* const end = begin + s->blockLeft;
    const u64 base = static_cast<u64>(s->blockBase) << 32;
    u64 floor = s->floor;
    u64* const keys = s->keys;
    u32 n = 0;
    // An entry starting before `fast` has six bytes or more left, and so
    // many bytes hold at most a chunk of entries (each takes four or more).
    const u32 span = static_cast<u32>(end - p);
    const u32 room = span >= kLongEntry ? span - (kLongEntry - 1) : 0;
    const u8* const fast =
        p + (room < INVERT_CHUNK * kShortEntry ? room : INVERT_CHUNK * kShortEntry);
    while (p < fast) {
        const u32 v = BE32(p);
        const bool isShort = (v & 0x80000000u) != 0;
        const u64 key = isShort ? ShortKey(base, v) : LongKey(base, v, p);
        if (key < floor) {
            s->damaged = 1;
            break;
        }
        floor = key + 1;
        p += isShort ? kShortEntry : kLongEntry;
        if (!kFilter || Accepts(s, static_cast<u32>(key >> 16) & 0xFFFF)) {
            keys[n++] = key;
        }
    }
    while (!s->damaged && p < end && n < INVERT_CHUNK) {
        const u32 left = static_cast<u32>(end - p);
        const u32 v = left >= kShortEntry ? BE32(p) : 0;
        const bool isShort = (v & 0x80000000u) != 0;
        if (left < (isShort ? kShortEntry : kLongEntry)) {
            s->damaged = 1;
            break;
        }
        const u64 key = isShort ? ShortKey(base, v) : LongKey(base, v, p);
        if (key < floor) {
            s->damaged = 1;
            break;
        }
        floor = key + 1;
        p += isShort ? kShortEntry : kLongEntry;
        if (!kFilter || Accepts(s, static_cast<u32>(key >> 16) & 0xFFFF)) {
            keys[n++] = key;
        }
    }
    s->floor = floor;
    const u32 used = static_cast<u32>(p - begin);
    ReaderSkip(r, used);
    s->blockLeft -= used;
    s->chunk.count = n;
}

}  // namespace

bool OldFill(InvertObject_t* list, DecoderState* s) {
    if (s->blockLeft == 0 && !OldOpenBlock(list, s)) {
        return false;
    }
    if (s->filterMode == 0) {
        OldDecode<false>(s);
    } else {
        OldDecode<true>(s);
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
        // without decoding their entries.
        const u32 window = record & ~1023u;
        while (s->blockBase < window) {
            if (s->damaged) {
                Damaged(list);
                return;
            }
            DropChunk(s);
            ReaderSkip(&s->reader, s->blockLeft);
            s->blockLeft = 0;
            if (!OldOpenBlock(list, s)) {
                return;
            }
        }
        while (!TakeFromChunk(list, s, record)) {
            if (!TakeNext(list, s)) {
                return;
            }
            if (list->record >= record) {
                break;
            }
        }
    }
    while (list->record == record && list->field < field) {
        if (!TakeNext(list, s)) {
            return;
        }
    }
}

}  // namespace postdec
