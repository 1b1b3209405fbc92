// Posting decoders of the old and the VXCI layout, with the record bitmaps
// of the VXCI layout.
#include "core/search/postdec.h"

#include <cstring>

#include "core/runtime/array.h"
#include "core/runtime/error.h"

namespace {

constexpr u32 kStateCategory = 4;
constexpr u32 kAllOnes = 0xFFFFFFFF;
constexpr u32 kPageSize = 8192;

// VxciNext and BitmapNext read different formats, but NewIAInvertObjectCreate starts both list
// types as kPositionList. It switches to kBitmapList only after it has read the type byte.
enum ListKind : u32 { kOldList = 0, kPositionList = 1, kBitmapList = 2 };

// A buffered window on the file. data[cursor .. valid) is still to be taken, and the file position
// of the next byte is nextOffset - valid + cursor, so cursor may not pass valid. The file belongs
// to the access object, which therefore has to outlive the list; the buffer belongs to the decoder
// state.
struct ListReader {
    VXFILE_T* file;
    u32 opened;
    u32 nextOffset;  // file offset of the byte after the buffer's valid bytes
    u32 bufferSize;
    mmHandle buffer;
    u8* data;
    u32 cursor;  // next byte of the buffer to take
    u32 valid;   // bytes of the buffer that hold file data
};

// The private part of one open list, allocated zero-filled by StartDecoder. The zeros matter:
// filterMode 0 means no filter, haveLast 0 means nothing decoded yet, and blockLeft 0 makes the
// first Next open a block.
struct DecoderState {
    ListReader reader;
    u32 kind;
    // Field filter: (low, high) pairs copied from the caller.
    mmHandle filterHandle;
    // Points into filterHandle, so it is valid only until DecoderDestroy frees that handle. The
    // pairs must stand in ascending order, because FilterAccepts stops at the first pair that
    // begins above the field.
    const u32* pairs;
    u32 pairCount;
    u32 filterMode;
    // Postings must strictly increase: the last one decoded.
    u64 lastKey;
    // Tells a list that has not decoded anything from one standing on record 0, since list->record
    // is 0 in both cases. The SkipTo functions depend on it.
    u32 haveLast;
    // Blocks of both layouts.
    u32 blockLeft;
    // The base record of the open block. In the VXCI layout it must survive until the next header
    // is read, because two of the three header forms give their base as a distance from it.
    u32 blockBase;
    // VXCI position lists.
    InvertDescriptor_t descriptors[3];
    u32 noFields;
    // The base of the block after the open one, or kAllOnes when it is not known. An unknown base
    // only costs speed: VxciSkipTo then decodes the block entry by entry.
    u32 nextBase;
    // Bitmaps.
    u32 bitmapWord;
    // The record that bit bitIndex of bitmapWord stands for. Both advance together; a bitIndex of
    // 32 means the word is used up and nextTest belongs to the first bit of the next unread word.
    u32 nextTest;
    u32 bitIndex;
    u32 lastRecord;
    u32 listType;
};

DecoderState* StateOf(InvertObject_t* list) {
    return static_cast<DecoderState*>(list->privateData);
}

// Warnings do not count. The error state is shared with the rest of the program, so an error
// raised elsewhere also stops a decoder at its next call.
bool ErrorPending() {
    return LastErrorCode() > ERR_WARNING;
}

// The end is final: Next and SkipTo return at once when record is INVERT_END, so nothing is read
// from the file after this.
void SetEnd(InvertObject_t* list) {
    list->record = INVERT_END;
    list->field = 0xFFFF;
    list->sub = 0xFF;
    list->word = 0xFF;
}

// A damaged list: the error (unless one is pending already) and the end.
void Damaged(InvertObject_t* list) {
    // An error already pending, for instance from the failed read that led here, says more about
    // the cause than a bad-list error and is kept.
    if (!ErrorPending()) {
        SetError(INVERT_ERR_BAD_LIST);
    }
    SetEnd(list);
}

u32 BE16(const u8* p) {
    return static_cast<u32>(p[0]) << 8 | p[1];
}

// ---- the list reader -------------------------------------------------------------

bool ReaderRefill(ListReader* r) {
    r->cursor = 0;
    r->valid = 0;
    if (ErrorPending()) {
        return false;
    }
    u32 got = r->file->Read(r->file, r->data, static_cast<i32>(r->nextOffset), r->bufferSize, 0);
    // A count larger than the request cannot be a number of bytes read. Taking it as nothing read
    // keeps valid within the buffer, on which the copies in ReaderTake and ReaderPeek5 rely.
    if (got > r->bufferSize) {
        got = 0;
    }
    r->valid = got;
    r->nextOffset += got;
    return got > 0 && !ErrorPending();
}

// Takes n bytes into out, or skips them when out is null. False when the
// file ends first (a cut list) or a read fails.
bool ReaderTake(ListReader* r, u8* out, u32 n) {
    // A request may span several buffers: each round takes what is left, then refills. With n = 0
    // nothing is read and the answer is true, which the block skips use when blockLeft is already
    // 0.
    while (n > 0) {
        u32 left = r->valid - r->cursor;
        if (left == 0) {
            if (!out && n > 0) {
                // Long skips move the file offset without reading.
                u64 target = static_cast<u64>(r->nextOffset) + n;
                // Read takes its offset as an i32, so a position beyond 2^31 - 1 cannot be asked
                // for.
                if (target > 0x7FFFFFFFull) {
                    return false;
                }
                // Stops one byte short of the target and takes that byte by a real read, so that a
                // skip past the end of the file fails instead of succeeding unnoticed. With
                // nextOffset 4096 and 1000 bytes to skip, the refill starts at 5095, one byte is
                // taken, and the next byte is the one at 5096.
                r->nextOffset = static_cast<u32>(target) - 1;
                n = 1;
            }
            if (!ReaderRefill(r)) {
                return false;
            }
            continue;
        }
        u32 take = left < n ? left : n;
        if (out) {
            std::memcpy(out, r->data + r->cursor, take);
            out += take;
        }
        r->cursor += take;
        n -= take;
    }
    return true;
}

// Copies 5 bytes that lie `ahead` bytes beyond the cursor when they are in
// the buffer.
bool ReaderPeek5(ListReader* r, u32 ahead, u8* out) {
    u64 at = static_cast<u64>(r->cursor) + ahead;
    // Looks only at what is already loaded and never refills, since a refill would discard the
    // bytes of the open block that are still to be decoded.
    if (at + 5 > r->valid) {
        return false;
    }
    std::memcpy(out, r->data + at, 5);
    return true;
}

// ---- filter and order --------------------------------------------------------------

bool FilterAccepts(const DecoderState* s, u32 field) {
    if (s->filterMode == 0) {
        return true;
    }
    for (u32 i = 0; i < s->pairCount; ++i) {
        const u32 low = s->pairs[2 * i];
        const u32 high = s->pairs[2 * i + 1];
        // Relies on the ascending order of the pairs. With (3,3) and (7,9), field 5 fails the
        // first pair and is refused at the second because 5 < 7.
        if (field < low) {
            return false;
        }
        if (s->filterMode == 1 ? field == low : field <= high) {
            return true;
        }
    }
    return false;
}

// Records the posting; false when it does not follow the last one.
bool InOrder(DecoderState* s, u32 record, u32 field, u32 sub, u32 word) {
    // A decoded record equal to INVERT_END would look like the end of the list to callers.
    if (record >= INVERT_END) {
        return false;
    }
    // Packs the posting so that one comparison orders it by record, field, sub and word. This
    // needs field within 16 bits and sub and word within 8; wider values would spill into their
    // neighbours, which is why VxciNext checks the ranges first.
    const u64 key = static_cast<u64>(record) << 32 | field << 16 | sub << 8 | word;
    if (s->haveLast && key <= s->lastKey) {
        return false;
    }
    s->lastKey = key;
    s->haveLast = 1;
    return true;
}

void SetPosting(InvertObject_t* list, u32 record, u32 field, u32 sub, u32 word) {
    list->record = record;
    list->field = static_cast<u16>(field);
    list->sub = static_cast<u8>(sub);
    list->word = static_cast<u8>(word);
}

// Works for each layout because it goes through list->Next. Fewer than n postings means the list
// reached its end, whether regular or through an error; the error state tells which.
u32 ReadByNext(InvertObject_t* list, InvertPosting_t* out, u32 n) {
    u32 stored = 0;
    while (stored < n) {
        list->Next(list);
        if (list->record == INVERT_END) {
            break;
        }
        out[stored].record = list->record;
        out[stored].field = list->field;
        out[stored].sub = list->sub;
        out[stored].word = list->word;
        ++stored;
    }
    return stored;
}

// ---- old layout -----------------------------------------------------------------------

// Reads the next block header; false at the end of the list or on damage
// (the list then stands on the end marker).
bool OldOpenBlock(InvertObject_t* list, DecoderState* s) {
    u8 h[4];
    if (!ReaderTake(&s->reader, h, 4)) {
        Damaged(list);
        return false;
    }
    const u32 length = BE16(h);
    if (length == 0) {
        SetEnd(list);
        return false;
    }
    if (length < 8) {  // a header and at least one short entry
        Damaged(list);
        return false;
    }
    // The stored length includes the 4 header bytes. The base is a multiple of 1024, as the two
    // low bits of h[3] are masked off: the header 00 0C 01 07 leaves 8 bytes of entries and gives
    // base 0x10400.
    s->blockLeft = length - 4;
    s->blockBase = static_cast<u32>(h[2]) << 16 | static_cast<u32>(h[3] & 0xFC) << 8;
    return true;
}

void OldNext(InvertObject_t* list) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END) {
        return;
    }
    if (ErrorPending()) {
        SetEnd(list);
        return;
    }
    for (;;) {
        if (s->blockLeft == 0 && !OldOpenBlock(list, s)) {
            return;
        }
        u8 e[6];
        if (s->blockLeft < 4 || !ReaderTake(&s->reader, e, 4)) {
            Damaged(list);
            return;
        }
        u32 offset, field, sub, word;
        // The top bit selects the 4-byte form, which packs field, sub and word into 5, 6 and 5
        // bits. The bytes 80 05 18 43 give offset 5, field 3, sub 2 and word 3. Without that bit
        // the entry has 6 bytes, with a full 16-bit field and 8 bits each for sub and word.
        if (e[0] & 0x80) {
            offset = BE16(e) & 0x7FFF;
            const u32 w = BE16(e + 2);
            field = w >> 11;
            sub = (w >> 5) & 0x3F;
            word = w & 0x1F;
            s->blockLeft -= 4;
        } else {
            if (s->blockLeft < 6 || !ReaderTake(&s->reader, e + 4, 2)) {
                Damaged(list);
                return;
            }
            offset = BE16(e);
            field = BE16(e + 2);
            sub = e[4];
            word = e[5];
            s->blockLeft -= 6;
        }
        const u32 record = s->blockBase + offset;
        // The order is checked before the filter, so that damage is also found among postings the
        // caller does not want to see.
        if (!InOrder(s, record, field, sub, word)) {
            Damaged(list);
            return;
        }
        if (FilterAccepts(s, field)) {
            SetPosting(list, record, field, sub, word);
            return;
        }
    }
}

// Moves forward only. It stops at the first accepted posting at or after the record and, within
// that record, at or after the field; if the record has no such field, the list ends up on a later
// record.
void OldSkipTo(InvertObject_t* list, u32 record, u32 field) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END) {
        return;
    }
    if (!s->haveLast || list->record < record) {
        // Whole blocks below the record's 1024-record window are passed
        // without decoding their entries.
        const u32 window = record & ~1023u;
        // For record 5000 the window is 4096, so blocks with base 0 to 3072 are skipped. This
        // depends on the entries of a block staying within the 1024 records from its base. Each
        // header is still read, as it alone gives the length to skip.
        while (s->blockBase < window) {
            if (!ReaderTake(&s->reader, nullptr, s->blockLeft)) {
                Damaged(list);
                return;
            }
            s->blockLeft = 0;
            if (!OldOpenBlock(list, s)) {
                return;
            }
        }
        // Steps at least once, because the list stands either before its first posting or on a
        // record that is too low.
        do {
            OldNext(list);
        } while (list->record != INVERT_END && list->record < record);
    }
    while (list->record == record && list->field < field) {
        OldNext(list);
    }
}

// ---- VXCI position lists ---------------------------------------------------------------

// The base a block header gives, relative to the base before it; false for
// a header of no entries or a base past the record range.
bool VxciHeaderBase(const u8* h, u32 previousBase, u32* length, u32* base) {
    u64 b;
    if ((h[0] & 0x80) == 0) {
        *length = static_cast<u32>(h[0] & 0x7F) * 2;
        // The short form has 3 bytes. The header 05 01 00 announces 10 bytes of entries and a base
        // 256 above the previous one.
        b = static_cast<u64>(previousBase) + BE16(h + 1);
    } else {
        *length = (static_cast<u32>(h[0] & 0x3F) * 16 + (h[1] >> 4)) * 2;
        // Both longer forms share a 10-bit length, counted in units of two bytes, and this 20-bit
        // value. The header 81 20 10 04 gives length (1 * 16 + 2) * 2 = 36 and a base 4100 above
        // the previous one.
        const u32 value = static_cast<u32>(h[1] & 0x0F) << 16 | static_cast<u32>(h[2]) << 8 | h[3];
        if ((h[0] & 0xC0) == 0x80) {
            b = static_cast<u64>(previousBase) + value;
        } else {
            // The 5-byte form is absolute and ignores the previous base: C0 10 01 00 05 gives 256
            // * 256 + 5 = 65541.
            b = static_cast<u64>(value) << 8 | h[4];
        }
    }
    if (b >= INVERT_END) {
        return false;
    }
    *base = static_cast<u32>(b);
    return true;
}

u32 VxciHeaderSize(u8 h0) {
    return (h0 & 0x80) == 0 ? 3 : ((h0 & 0xC0) == 0x80 ? 4 : 5);
}

bool VxciOpenBlock(InvertObject_t* list, DecoderState* s) {
    u8 h[5] = {};
    if (!ReaderTake(&s->reader, h, 1)) {
        Damaged(list);
        return false;
    }
    // A zero byte in place of a header ends the list. It has to be tested before the header is
    // decoded, as it would otherwise pass for a short form of length 0.
    if (h[0] == 0) {
        SetEnd(list);
        return false;
    }
    u32 length = 0, base = 0;
    if (!ReaderTake(&s->reader, h + 1, VxciHeaderSize(h[0]) - 1) ||
        !VxciHeaderBase(h, s->blockBase, &length, &base) || length == 0) {
        Damaged(list);
        return false;
    }
    s->blockBase = base;
    s->blockLeft = length;
    // The entries hold differences, so the list itself serves as the running total and starts each
    // block at the base with field, sub and word at 0. In a list without fields the field keeps
    // the caller's start field.
    list->record = base;
    if (!s->noFields) {
        list->field = 0;
    }
    list->sub = 0;
    list->word = 0;
    // The next block's base, when its header lies in the buffer, lets
    // SkipTo pass this block whole.
    u8 next[5];
    s->nextBase = kAllOnes;
    // The reader stands on the first entry, so the next header lies exactly length bytes ahead. If
    // it is not fully buffered, or the list ends there, nextBase stays unknown.
    if (ReaderPeek5(&s->reader, length, next)) {
        u32 nextLength = 0, nextBase = 0;
        if (next[0] != 0 && VxciHeaderBase(next, base, &nextLength, &nextBase)) {
            s->nextBase = nextBase;
        }
    }
    return true;
}

// Bits of an entry, most significant first.
struct BitReader {
    const u8* data;
    u32 bit;
    u32 Take(u32 width) {
        u32 value = 0;
        for (u32 i = 0; i < width; ++i, ++bit) {
            value = value << 1 | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
        }
        return value;
    }
};

void VxciNext(InvertObject_t* list) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END) {
        return;
    }
    if (ErrorPending()) {
        SetEnd(list);
        return;
    }
    for (;;) {
        if (s->blockLeft == 0 && !VxciOpenBlock(list, s)) {
            return;
        }
        u8 e[8] = {};
        if (!ReaderTake(&s->reader, e, 1)) {
            Damaged(list);
            return;
        }
        // Block lengths are even, so entries with an odd total leave one zero byte over. Decoding
        // it as an entry would report a sound list as damaged or add a false posting.
        if (s->blockLeft == 1 && e[0] == 0) {
            s->blockLeft = 0;  // the padding of an odd block
            continue;
        }
        // The prefix 1 selects descriptor 0, 00 descriptor 1 and 01 descriptor 2. The prefix takes
        // one bit in the first case and two in the others, which is where the bit reader starts.
        u32 which = (e[0] & 0x80) ? 0 : ((e[0] & 0x40) ? 2 : 1);
        const InvertDescriptor_t& d = s->descriptors[which];
        if (!d.valid || d.length > s->blockLeft || !ReaderTake(&s->reader, e + 1, d.length - 1)) {
            Damaged(list);
            return;
        }
        s->blockLeft -= d.length;
        BitReader bits{e, which == 0 ? 1u : 2u};
        const u32 dr = bits.Take(d.recordBits);
        const u32 df = bits.Take(d.fieldBits);
        const u32 ds = bits.Take(d.subBits);
        const u32 dw = bits.Take(d.wordBits);
        // The sums are made in 64 bits so that a large difference cannot wrap round and slip
        // through the range check below.
        u64 record = list->record;
        u64 field = list->field, sub = list->sub, word = list->word;
        // A change in a higher component restarts the lower ones from 0. From record 10, field 3,
        // sub 2, word 5, the differences 2, 0, 1, 4 lead to record 12, field 0, sub 1, word 4,
        // while 0, 0, 0, 3 only move the word to 8.
        if (dr) {
            record += dr;
            if (!s->noFields) {
                field = 0;
            }
            sub = 0;
            word = 0;
        }
        if (df && !s->noFields) {
            field += df;
            sub = 0;
            word = 0;
        }
        if (ds) {
            sub += ds;
            word = 0;
        }
        word += dw;
        if (record >= INVERT_END || field > 0xFFFF || sub > 0xFF || word > 0xFF ||
            !InOrder(s, static_cast<u32>(record), static_cast<u32>(field), static_cast<u32>(sub),
                     static_cast<u32>(word))) {
            Damaged(list);
            return;
        }
        // Stored before the filter is asked: the next entry is relative to this posting even when
        // the filter refuses it.
        SetPosting(list, static_cast<u32>(record), static_cast<u32>(field), static_cast<u32>(sub),
                   static_cast<u32>(word));
        if (FilterAccepts(s, list->field)) {
            return;
        }
    }
}

void VxciSkipTo(InvertObject_t* list, u32 record, u32 field) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END) {
        return;
    }
    if (list->record >= record && s->haveLast) {
        while (field != 0 && list->record == record && list->field < field) {
            VxciNext(list);
        }
        return;
    }
    // Before the first posting list->record is 0, so a skip to record 0 would otherwise end
    // without having decoded anything.
    if (!s->haveLast) {
        VxciNext(list);
    }
    while (list->record != INVERT_END && list->record < record) {
        // A record equal to nextBase may already have postings at the end of the open block, so
        // the block is passed whole only when the record lies beyond nextBase.
        if (s->nextBase == kAllOnes || record <= s->nextBase) {
            VxciNext(list);
        } else {
            if (!ReaderTake(&s->reader, nullptr, s->blockLeft)) {
                Damaged(list);
                return;
            }
            s->blockLeft = 0;
            // Opens the next block through VxciOpenBlock, which keeps the chain of relative bases
            // intact and looks up the following nextBase.
            VxciNext(list);
        }
    }
}

// ---- VXCI bitmaps -----------------------------------------------------------------------

void BitmapNext(InvertObject_t* list) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END) {
        return;
    }
    if (ErrorPending()) {
        SetEnd(list);
        return;
    }
    // The bound is on records, not words, so spare bits at the end of the last word are not read
    // as records. With records 1 to 40, the bits for 41 to 64 of the second word are ignored.
    while (s->nextTest <= s->lastRecord) {
        if (s->bitIndex == 32) {
            u8 w[4];
            if (!ReaderTake(&s->reader, w, 4)) {
                Damaged(list);
                return;
            }
            s->bitmapWord = static_cast<u32>(w[0]) << 24 | static_cast<u32>(w[1]) << 16 |
                            static_cast<u32>(w[2]) << 8 | w[3];
            if (s->bitmapWord == 0) {
                // An empty word is passed in one step. bitIndex stays 32, so the next round loads
                // another word.
                s->nextTest += 32;
                continue;
            }
            s->bitIndex = 0;
        }
        const bool set = (s->bitmapWord & (0x80000000u >> s->bitIndex)) != 0;
        const u32 tested = s->nextTest;
        ++s->nextTest;
        ++s->bitIndex;
        if (set) {
            list->record = tested;
            s->haveLast = 1;
            return;
        }
    }
    SetEnd(list);
}

void BitmapSkipTo(InvertObject_t* list, u32 record, u32 /*field*/) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END || (s->haveLast && list->record >= record)) {
        return;
    }
    if (record > s->lastRecord) {
        SetEnd(list);
        return;
    }
    if (record >= s->nextTest && record - s->nextTest >= 32) {
        // Whole words before the record are passed unread.
        const u32 words = (record - s->nextTest) / 32;
        u8 w[4];
        if (!ReaderTake(&s->reader, nullptr, (words - 1) * 4) || !ReaderTake(&s->reader, w, 4)) {
            Damaged(list);
            return;
        }
        s->bitmapWord = static_cast<u32>(w[0]) << 24 | static_cast<u32>(w[1]) << 16 |
                        static_cast<u32>(w[2]) << 8 | w[3];
        // bitIndex is left alone on purpose: moving by whole words keeps the position within the
        // word. If it is 32, the word just read counts as used up. With nextTest 1 and record 100,
        // three words are passed, nextTest becomes 97 and BitmapNext loads the fourth.
        s->nextTest += words * 32;
    }
    do {
        BitmapNext(list);
    } while (list->record != INVERT_END && list->record < record);
}

// ---- creation ---------------------------------------------------------------------------

void DecoderDestroy(InvertObject_t* list) {
    // The state holds the handles of the buffer and the filter, so it is freed last. Clearing
    // privateData makes a second call harmless.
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
}

// Common part of both creators: the record, the state, the filter and the
// first read. False with the list on the end marker when the list cannot
// be read.
bool StartDecoder(InvertAccessObject_t* access, InvertObject_t* list, u16 callerValue, u32 offset,
                  u32 readAhead, u16 startField, const u32* pairs, u32 pairCount, u32 bufferSize,
                  u32 accessWord, u32 kind) {
    std::memset(list, 0, sizeof *list);
    // Set before anything can fail, because a failed creator frees nothing itself: the state, the
    // buffer and an opened file stay with the list until Destroy is called.
    list->Destroy = DecoderDestroy;
    list->Next = kind == kOldList ? OldNext : VxciNext;
    list->Read = ReadByNext;
    list->SkipTo = kind == kOldList ? OldSkipTo : VxciSkipTo;
    list->callerValue = callerValue;
    list->field = startField;
    list->privateHandle = mmAlloc(sizeof(DecoderState), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    DecoderState* s = static_cast<DecoderState*>(mmLock(list->privateHandle));
    list->privateData = s;
    s->kind = kind;
    if (pairs && pairCount > 0 && pairCount < 0x10000) {
        s->filterHandle = mmAlloc(pairCount * 2 * sizeof(u32), MM_SINGLE, kStateCategory, 0);
        std::memcpy(s->filterHandle, pairs, pairCount * 2 * sizeof(u32));
        s->pairs = static_cast<const u32*>(mmLock(s->filterHandle));
        s->pairCount = pairCount;
        // Mode 1 lets FilterAccepts compare for equality; without pairs the mode stays 0 and all
        // fields pass.
        s->filterMode = PostdecFilterMode(pairs, pairCount);
    }
    ListReader& r = s->reader;
    r.file = &access->file;
    r.bufferSize = PostdecBufferSize(bufferSize);
    r.buffer = mmAlloc(r.bufferSize, MM_SINGLE, kStateCategory, 0);
    r.data = static_cast<u8*>(mmLock(r.buffer));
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
            SetError(VXFILE_ERR_NOT_OPEN, "inverted file");
        }
        SetEnd(list);
        return false;
    }
    r.opened = 1;
    if (offset >= 0x7FFFFFFF) {
        Damaged(list);
        return false;
    }
    const u32 got = r.file->Read(r.file, r.data, static_cast<i32>(offset), r.bufferSize, readAhead);
    // The first read is made here rather than by ReaderRefill so that readAhead can be passed on;
    // later refills pass 0. An empty read is not an error yet, but the creator's header read then
    // fails.
    r.valid = got <= r.bufferSize ? got : 0;
    r.nextOffset = offset + r.valid;
    if (ErrorPending()) {
        SetEnd(list);
        return false;
    }
    return true;
}

}  // namespace

u32 PostdecBufferSize(u32 requested) {
    if (requested == 0) {
        requested = 2048;
    }
    // Small requests grow by half, up to one page; larger ones are rounded up to whole pages. With
    // a page of 8192, 0 becomes 2048 and gives 3072, 6000 gives 8192 and 10000 gives 16384.
    const u32 page = ArrayGetFootprint() ? ArrayGetFootprint() : kPageSize;
    if (requested < page) {
        u32 size = requested + requested / 2;
        return size < page ? size : page;
    }
    // Limits the size before rounding, which also keeps the sum below from overflowing for huge
    // requests.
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
    DecoderState* s = StateOf(list);
    u8 header[2];
    // An old list begins with two bytes, the first of which must be 2; the blocks follow directly.
    if (!ReaderTake(&s->reader, header, 2) || header[0] != 2) {
        Damaged(list);
        return 0;
    }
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
    u8 header[3];
    if (!ReaderTake(&s->reader, header, 3)) {
        Damaged(list);
        return 0;
    }
    s->listType = header[0];
    switch (header[0]) {
        case 1:
        case 129: {
            // The access object holds two sets of three descriptors: 0 to 2 for lists with fields,
            // 3 to 5 for lists without.
            const u32 first = header[0] == 1 ? 0 : 3;
            for (u32 i = 0; i < 3; ++i) {
                s->descriptors[i] = access->descriptors[first + i];
            }
            s->noFields = header[0] == 129;
            if (s->noFields) {
                // Such entries carry no field of their own, so a filter could only test the
                // caller's start field and would pass or refuse the list as a whole.
                s->filterMode = 0;
            }
            list->field = startField;
            return 1;
        }
        case 3:
        case 131:
            s->kind = kBitmapList;
            // StartDecoder installed the position-list functions, as the type was not known then.
            // Both must be replaced together, since they share the meaning of nextTest and
            // bitIndex.
            list->Next = BitmapNext;
            list->SkipTo = BitmapSkipTo;
            list->field = header[0] == 3 ? 0xFFFF : startField;
            list->sub = 0xFF;
            list->word = 0xFF;
            s->nextTest = access->firstBitmapRecord;
            s->lastRecord =
                access->lastBitmapRecord < INVERT_END ? access->lastBitmapRecord : INVERT_END - 1;
            // Marks the word as used up, so that the first BitmapNext loads one.
            s->bitIndex = 32;
            return 1;
        default:
            Damaged(list);
            return 0;
    }
}
