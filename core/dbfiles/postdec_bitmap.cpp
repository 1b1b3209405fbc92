// Posting decoder of VXCI record bitmaps (format in invert.h): the set bits
// of each 32-bit word are found by counting leading zeros, a word at a
// time, and written straight into the chunk's postings; SkipTo reads the
// word that holds its record straight from the list.
#include <bit>
#include <cstddef>
#include <cstring>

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

// A bitmap's posting as the 8 bytes of an InvertPosting_t (record, field,
// sub-unit and word 0xFF) read as one little-endian word: the record in the
// low half, so that adding to the word adds to the record.
static_assert(offsetof(InvertPosting_t, record) == 0 && offsetof(InvertPosting_t, field) == 4 &&
                  offsetof(InvertPosting_t, sub) == 6 && offsetof(InvertPosting_t, word) == 7,
              "a posting is laid out as record, field, sub-unit, word");
inline u64 PostingWord(u32 record, u64 high) {
    return high | record;
}
inline void PutPosting(InvertPosting_t* out, u64 word) {
    std::memcpy(out, &word, sizeof word);
}

// Decodes whole words from the buffer while every record of the word lies
// at or before the last and the chunk has room for all its bits, the
// records of a word found by their leading zeros with no test each; answers
// the postings the chunk then holds. The word after stands at the cursor
// (none is held), as TakeWord wants it.
u32 TakeWholeWords(DecoderState* s, u32 n, u64 high) {
    const u32 last = s->lastRecord;
    if (last < kWordRecords - 1) {
        return n;
    }
    ListReader* r = &s->reader;
    const u8* const begin = ReaderAt(r);
    const u8* const end = begin + ReaderLeft(r) / kWordBytes * kWordBytes;
    const u32 lastWhole = last - (kWordRecords - 1);  // the last word base wholly in range
    InvertPosting_t* out = s->postings + n;
    InvertPosting_t* const full = s->postings + (INVERT_CHUNK - kWordRecords);  // room for a word
    u32 base = s->wordBase;
    const u8* p = begin;
    while (p < end && out <= full && base <= lastWhole) {
        // The word's bits from the top on, shifted out as they are found.
        u64 bits = static_cast<u64>(BE32(p)) << 32;
        p += kWordBytes;
        u64 posting = PostingWord(base, high);
        while (bits != 0) {
            const u32 zeros = static_cast<u32>(std::countl_zero(bits));
            posting += zeros;
            PutPosting(out++, posting);
            posting += 1;
            bits = bits << zeros << 1;
        }
        base += kWordRecords;
    }
    ReaderSkip(r, static_cast<u32>(p - begin));
    s->wordBase = base;
    return static_cast<u32>(out - s->postings);
}

}  // namespace

bool BitmapFill(InvertObject_t* list, DecoderState* s) {
    // Field, sub-unit and word: the posting's high half.
    const u64 high = (static_cast<u64>(0xFFFF) << 16 | (s->field & 0xFFFF)) << 32;
    const u32 last = s->lastRecord;
    u32 n = 0;
    while (n < INVERT_CHUNK) {
        if (!s->haveWord) {
            n = TakeWholeWords(s, n, high);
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
            PutPosting(s->postings + n++, PostingWord(record, high));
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
