// Posting decoder of VXCI record bitmaps (format in invert.h): the set bits
// of each 32-bit word are found by counting leading zeros, a word at a
// time, and written straight into the chunk's postings; SkipTo reads the
// word that holds its record straight from the list.
//
// A bitmap has no length of its own: the text index's record range gives
// it. So that a range cut short is not read as a short list, the set bits
// met in range are counted (by word, as words are taken or passed inside
// the buffer) where the list's dictionary entry gives its records, and
// compared with them once the range's end is reached.
#include <bit>
#include <cstddef>
#include <cstring>

#include "core/dbfiles/postdec.h"
#include "core/runtime/corrupt.h"

namespace postdec {

namespace {

constexpr u32 kWordBytes = 4;
constexpr u32 kWordRecords = 32;
// Most bytes read past the range to tell a short text index from a damaged
// list (the records of 8M numbers).
constexpr u32 kMaxPastBytes = 1u << 20;

// The set bits of the word of records from base (<= last) on that lie at or
// before last.
u32 BitsInRange(u32 bits, u32 base, u32 last) {
    if (last - base < kWordRecords - 1) {
        bits &= 0xFFFFFFFFu << (kWordRecords - 1 - (last - base));
    }
    return static_cast<u32>(std::popcount(bits));
}

// Whether the set bits met in range are still to be checked at its end: the
// range and the dictionary entry's records are known, and no word went
// unseen. Otherwise words are passed without being counted.
bool CountWanted(const DecoderState* s) {
    return s->rangeKnown && s->expectedRecords != 0 && !s->unseenWords;
}

// Counts the set bits of the words from the cursor up to the file offset
// (all in range) when a count is wanted and they lie in the buffer;
// otherwise notes that words went unseen. A skip thus costs by the words
// it passes only where the count is checked, and then eight bytes a step.
void PassWords(DecoderState* s, u32 to) {
    ListReader* r = &s->reader;
    const u32 from = ReaderOffset(r);
    if (to <= from || !CountWanted(s)) {
        return;
    }
    const u32 bytes = to - from;
    if (bytes > ReaderLeft(r)) {
        s->unseenWords = 1;
        return;
    }
    // The byte order changes no count; words are whole (bytes is a multiple
    // of four).
    const u8* p = ReaderAt(r);
    u32 at = 0;
    for (; at + 2 * kWordBytes <= bytes; at += 2 * kWordBytes) {
        u64 pair;
        std::memcpy(&pair, p + at, sizeof pair);
        s->seenRecords += static_cast<u32>(std::popcount(pair));
    }
    if (at < bytes) {
        u32 word;
        std::memcpy(&word, p + at, kWordBytes);
        s->seenRecords += static_cast<u32>(std::popcount(word));
    }
}

// Counts the words from the cursor to the end of the range (the last one up
// to the last record) when they lie in the buffer.
void PassRestOfRange(DecoderState* s) {
    const u32 lastWord = (s->lastRecord - s->firstRecord) / kWordRecords;
    const u32 lastWordOffset = s->wordsOffset + lastWord * kWordBytes;
    ListReader* r = &s->reader;
    if (ReaderOffset(r) > lastWordOffset || !CountWanted(s)) {
        return;  // the last word was taken, or no count is checked
    }
    if (lastWordOffset + kWordBytes - ReaderOffset(r) > ReaderLeft(r)) {
        s->unseenWords = 1;
        return;
    }
    PassWords(s, lastWordOffset);
    const u32 base = s->firstRecord + lastWord * kWordRecords;
    s->seenRecords +=
        BitsInRange(BE32(ReaderAt(r) + (lastWordOffset - ReaderOffset(r))), base, s->lastRecord);
}

// Whether the records the dictionary entry misses in range follow it in the
// list: the bits of the range's last word past the range and the words after
// it hold exactly that many (the text index is then the file cut short).
// *firstPast is the first such record. Reads at most kMaxPastBytes; moves
// the reader.
bool MissingRecordsFollow(DecoderState* s, u32 missing, u32* firstPast) {
    const u32 last = s->lastRecord;
    const u32 lastWord = (last - s->firstRecord) / kWordRecords;
    ListReader* r = &s->reader;
    ReaderSeek(r, s->wordsOffset + lastWord * kWordBytes);
    u32 base = s->firstRecord + lastWord * kWordRecords;
    u32 found = 0;
    *firstPast = 0;
    for (u32 read = 0; found < missing && read < kMaxPastBytes; read += kWordBytes) {
        if (!ReaderEnsure(r, kWordBytes)) {
            break;
        }
        u32 bits = BE32(ReaderAt(r));
        ReaderSkip(r, kWordBytes);
        if (base <= last) {
            bits = last - base >= kWordRecords - 1 ? 0 : bits & (0xFFFFFFFFu >> (last - base + 1));
        }
        if (bits != 0 && found == 0) {
            *firstPast = base + static_cast<u32>(std::countl_zero(bits));
        }
        found += static_cast<u32>(std::popcount(bits));
        base += kWordRecords;
    }
    return found == missing;
}

// At the end of the range: unless the records met agree with the list's
// dictionary entry (or either is unknown), reports the text index when the
// missing records follow the range, else the list, and marks the decoder
// damaged (the error is then pending).
void CheckRangeEnd(DecoderState* s) {
    if (!CountWanted(s) || s->seenRecords == s->expectedRecords) {
        return;
    }
    s->damaged = 1;
    u32 firstPast = 0;
    if (s->seenRecords < s->expectedRecords &&
        MissingRecordsFollow(s, s->expectedRecords - s->seenRecords, &firstPast)) {
        RecordPastRange(s, firstPast, "a bitmap's records run past the text index's range",
                        __FILE__, __LINE__);
        return;
    }
    KV_CORRUPT_AT(INVERT_ERR_BAD_LIST, "a bitmap's records disagree with its dictionary entry",
                  s->reader.fileName, CORRUPT_OFFSET, s->wordsOffset);
}

// Reads the word at the reader's cursor as the word of records from base
// on. False (damage) when the list has no such word.
bool TakeWord(DecoderState* s, u32 base) {
    ListReader* r = &s->reader;
    if (ReaderLeft(r) < kWordBytes && !ReaderEnsure(r, kWordBytes)) {
        s->damaged = 1;
        return false;
    }
    s->bits = BE32(ReaderAt(r));
    s->seenRecords += BitsInRange(s->bits, base, s->lastRecord);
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
    s->seenRecords += static_cast<u32>(out - (s->postings + n));  // every bit of whole words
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
    if (s->ended) {
        CheckRangeEnd(s);  // the chunk is handed out, then the damage ends the list
    }
    return true;
}

void BitmapSkipTo(InvertObject_t* list, u32 record, u32 /*field*/) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END || (s->onPosting && list->record >= record)) {
        return;
    }
    if (record > s->lastRecord) {
        if (!s->ended && !s->damaged) {
            PassRestOfRange(s);
            s->ended = 1;
            CheckRangeEnd(s);
        }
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
            // The words before the record's word are passed undecoded.
            PassWords(s, s->wordsOffset + index * kWordBytes);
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
