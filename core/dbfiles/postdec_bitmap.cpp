// Posting decoder of VXCI record bitmaps (format in invert.h): the set bits
// of each 32-bit word are found by counting leading zeros, a word at a
// time; SkipTo reads the word that holds its record straight from the list.
#include <bit>

#include "core/dbfiles/postdec.h"

namespace postdec {

namespace {

constexpr u32 kWordBytes = 4;
constexpr u32 kWordRecords = 32;

// Reads the word at the reader's cursor as the word of records from base
// on. False (damage) when the list has no such word.
bool TakeWord(DecoderState* s, u32 base) {
    ListReader* r = &s->reader;
    if (ReaderLeft(r) < kWordBytes && !ReaderEnsure(r, kWordBytes)) {
        s->damaged = 1;
        return false;
    }
    s->bits = BE32(ReaderAt(r));
    ReaderSkip(r, kWordBytes);
    s->wordBase = base;
    s->haveWord = 1;
    return true;
}

// Decodes whole words from the buffer while every record of the word lies
// at or before the last and the chunk has room for all its bits, the
// records of a word found by their leading zeros with no test each; answers
// the keys the chunk then holds. The word after stands at the cursor (none
// is held), as TakeWord wants it.
u32 TakeWholeWords(DecoderState* s, u32 n, u64 low) {
    const u32 last = s->lastRecord;
    if (last < kWordRecords - 1) {
        return n;
    }
    ListReader* r = &s->reader;
    const u8* const begin = ReaderAt(r);
    const u8* const end = begin + ReaderLeft(r) / kWordBytes * kWordBytes;
    const u32 lastWhole = last - (kWordRecords - 1);  // the last word base wholly in range
    u64* out = s->keys + n;
    u64* const full = s->keys + (INVERT_CHUNK - kWordRecords);  // room for a word up to here
    u32 base = s->wordBase;
    const u8* p = begin;
    while (p < end && out <= full && base <= lastWhole) {
        // The word's bits from the top on, shifted out as they are found.
        u64 bits = static_cast<u64>(BE32(p)) << 32;
        p += kWordBytes;
        u64 key = static_cast<u64>(base) << 32 | low;
        while (bits != 0) {
            const u32 zeros = static_cast<u32>(std::countl_zero(bits));
            key += static_cast<u64>(zeros) << 32;
            *out++ = key;
            key += u64{1} << 32;
            bits = bits << zeros << 1;
        }
        base += kWordRecords;
    }
    ReaderSkip(r, static_cast<u32>(p - begin));
    s->wordBase = base;
    return static_cast<u32>(out - s->keys);
}

}  // namespace

bool BitmapFill(InvertObject_t* list, DecoderState* s) {
    const u64 low = static_cast<u64>(s->field) << 16 | 0xFFFF;
    const u32 last = s->lastRecord;
    u32 n = 0;
    while (n < INVERT_CHUNK) {
        if (!s->haveWord) {
            n = TakeWholeWords(s, n, low);
            if (n == INVERT_CHUNK) {
                break;
            }
            if (s->wordBase > last) {
                s->ended = 1;
                break;
            }
            if (!TakeWord(s, s->wordBase)) {
                break;
            }
        }
        u32 bits = s->bits;
        while (bits != 0 && n < INVERT_CHUNK) {
            const u32 zeros = static_cast<u32>(std::countl_zero(bits));
            const u32 record = s->wordBase + zeros;
            if (record > last) {
                bits = 0;
                s->ended = 1;
                break;
            }
            s->keys[n++] = static_cast<u64>(record) << 32 | low;
            bits &= ~(0x80000000u >> zeros);
        }
        s->bits = bits;
        if (s->ended) {
            break;
        }
        if (bits == 0) {
            s->haveWord = 0;
            s->wordBase += kWordRecords;
        }
    }
    list->chunk.count = n;
    return true;
}

void BitmapSkipTo(InvertObject_t* list, u32 record, u32 /*field*/) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END || (s->onPosting && list->record >= record)) {
        return;
    }
    if (record > s->lastRecord) {
        SetEnd(list);
        return;
    }
    if (TakeFromChunk(list, s, record)) {
        return;
    }
    if (record >= s->firstRecord && !s->ended && !s->damaged) {
        const u32 index = (record - s->firstRecord) / kWordRecords;
        const u32 base = s->firstRecord + index * kWordRecords;
        if (base > s->wordBase || (base == s->wordBase && !s->haveWord)) {
            // The words before the record's word are passed unread.
            ReaderSeek(&s->reader, s->wordsOffset + index * kWordBytes);
            if (!TakeWord(s, base)) {
                Damaged(list);
                return;
            }
        }
        if (base == s->wordBase) {
            s->bits &= 0xFFFFFFFFu >> (record - base);
        }
    }
    do {
        if (!TakeNext(list, s)) {
            return;
        }
    } while (list->record < record);
}

}  // namespace postdec
