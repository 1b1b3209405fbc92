// The full-text part of a record: fields 256 and up, addressed through the
// record's offset table, read through a window of 512 offsets.
#include <cstring>

#include "core/dbfiles/rectext.h"
#include "core/dbfiles/rectext_internal.h"
#include "core/runtime/error.h"

using namespace rectext_detail;

namespace {

// Finds and reads the full-text fields of the current record in the record text file.
// FTxtSetRecord locates the record's offset table and checks it; size and read requests then take
// two neighbouring offsets through Range and Entry, which refill the shared window when an offset
// lies outside it. The state must be created before a record is set, and a record must be set
// before its fields are asked for. With models present the offsets count bits of coded text,
// otherwise bytes.
constexpr u32 kStateCategory = 13;
constexpr u32 kBufferCategory = 2;
constexpr u32 kWindowBytes = TXT_FULLTEXT_WINDOW * 4;
constexpr u32 kWindowLead = 10;

int Damaged(TxtFileState_t* st) {
    return TXT_DAMAGED_AT(st, "full-text table", static_cast<u32>(st->headerOffset));
}

// Offset entry i of the current table (0 <= i <= count).
bool Entry(TxtFileState_t* st, u32 i, u32* value) {
    TxtFullText_t* ft = st->fullTextPtr;
    // The last slot of the window counts as outside it, as does a slot that a short read left
    // unfilled. Starting ten entries early keeps small backward steps inside the window: i = 600
    // loads from entry 590, 2364 bytes into the table, and is then found at k = 10.
    if (i < ft->window || i - ft->window > TXT_FULLTEXT_WINDOW - 2 ||
        i - ft->window >= ft->windowEntries) {
        ft->window = i < kWindowLead ? 0 : i - kWindowLead;
        u32 got = ReadAt(st, ft->tableOffset + 4 + 4 * ft->window, ft->bufferPtr, kWindowBytes);
        ft->windowEntries = got / 4;
    }
    u32 k = i - ft->window;
    // A read cut short leaves fewer whole entries, so even a fresh window may not hold i.
    if (k >= ft->windowEntries)
        return false;
    *value = LE32(ft->bufferPtr + 4 * k);
    return true;
}

// The byte or bit range of full-text field index i; false (with error 0x122)
// when the table says nothing sensible about it.
bool Range(TxtFileState_t* st, u32 i, u32* from, u32* to) {
    // Equal offsets pass and mean an empty field. Damaged answers 0, so the comparison yields
    // false once the error is set.
    if (!Entry(st, i, from) || !Entry(st, i + 1, to) || *to < *from)
        return Damaged(st) != 0;
    return true;
}

}  // namespace

int FTxtFilePtrCreate(TxtFileState_t* st) {
    st->fullText = mmTAlloc(sizeof(TxtFullText_t), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    if (!st->fullText) {
        SetError(ERR_MEMORY);
        return 0;
    }
    st->fullTextPtr = static_cast<TxtFullText_t*>(mmLock(st->fullText));
    std::memset(st->fullTextPtr, 0, sizeof(TxtFullText_t));
    st->fullTextPtr->buffer = mmTAlloc(kWindowBytes, MM_SINGLE, kBufferCategory, 0);
    if (!st->fullTextPtr->buffer) {
        FTxtDestroy(st);
        SetError(ERR_MEMORY);
        return 0;
    }
    st->fullTextPtr->bufferPtr = static_cast<u8*>(mmLock(st->fullTextPtr->buffer));
    return 1;
}

void FTxtActivate(TxtFileState_t* st) {
    if (!st->fullText)
        return;
    st->fullTextPtr = static_cast<TxtFullText_t*>(mmLock(st->fullText));
    st->fullTextPtr->bufferPtr = static_cast<u8*>(mmLock(st->fullTextPtr->buffer));
}

// The pointers stay set until FTxtDestroy clears them or the next activation renews them.
void FTxtDeActivate(TxtFileState_t*) {}

void FTxtDestroy(TxtFileState_t* st) {
    if (!st->fullText)
        return;
    TxtFullText_t* ft = static_cast<TxtFullText_t*>(mmLock(st->fullText));
    if (ft->buffer)
        mmFree(ft->buffer);
    mmFree(st->fullText);
    st->fullText = nullptr;
    st->fullTextPtr = nullptr;
}

int FTxtSetRecord(TxtFileState_t* st, u32 h) {
    TxtFullText_t* ft = st->fullTextPtr;
    // Cleared first, so that a failure below leaves no fields of the previous record reachable.
    // Zero window entries force Entry to reload.
    ft->count = 0;
    ft->tableOffset = 0;
    ft->windowEntries = 0;
    ft->window = 0;
    // The sums run in 64 bits so that they cannot wrap before the file-size tests. Without models,
    // h = 100 and a header size of 31 give 135, rounded up to 136; a word of 6 read at 138 then
    // puts the table at 142.
    u64 p = st->modelCount ? u64(h) + 2 + 3 * u64(st->headerSize) : u64(h) + st->headerSize + 4;
    p = (p + 1) & ~u64(1);
    u8 word[4];
    if (p + 4 > st->fileSize || ReadAt(st, static_cast<u32>(p + 2), word, 2) < 2)
        return Damaged(st);
    u64 t = p + LE16(word);
    if (t + 4 > st->fileSize || ReadAt(st, static_cast<u32>(t), word, 4) < 4)
        return Damaged(st);
    u32 n = LE32(word);
    // N - 2 fields with N - 1 offsets: a table that does not fit the file,
    // or holds fewer than two entries, describes no fields.
    if (n < 2 || u64(n) * 4 > st->fileSize - t)
        return Damaged(st);
    ft->tableOffset = static_cast<u32>(t);
    ft->entries = n;
    // The entry count includes its own word: n = 5 means the count, four offsets and thus three
    // fields.
    ft->count = n - 2;
    u32 first = 0;
    // Loads the first window ahead of use. The result can be ignored because Entry reloads
    // whatever the window lacks.
    Entry(st, 0, &first);
    return 1;
}

int FTxtGetSize(TxtFileState_t* st, u32 field, int* next) {
    if (next)
        *next = -1;
    TxtFullText_t* ft = st->fullTextPtr;
    if (!ft || !ft->tableOffset || field < TXT_FULLTEXT_FIRST)
        return 0;
    u32 i = field - TXT_FULLTEXT_FIRST;
    // With three fields, 256 to 258 answer the following number in next, 259 answers itself with
    // size 0, and 260 leaves -1.
    if (i == ft->count) {
        if (next)
            *next = static_cast<int>(field);
        return 0;
    }
    if (i > ft->count)
        return 0;
    u32 from = 0, to = 0;
    if (!Range(st, i, &from, &to))
        return 0;
    if (next)
        *next = static_cast<int>(field + 1);
    return static_cast<int>(to - from);
}

void FTxtReadField(TxtFileState_t* st, u32 field, Array_t* text, int* length) {
    TxtFullText_t* ft = st->fullTextPtr;
    u32 i = field - TXT_FULLTEXT_FIRST;
    u32 from = 0, to = 0;
    // The test on field must precede any use of i, which has wrapped around when field is below
    // the first full-text number.
    if (!ft || !ft->tableOffset || field < TXT_FULLTEXT_FIRST || i >= ft->count ||
        !Range(st, i, &from, &to)) {
        return EmptyField(text, length);
    }
    // Byte offsets count from the start of the table, bit offsets from the end of its last entry.
    if (!st->modelCount)
        return ReadBytesField(st, ft->tableOffset + from, to - from, text, length);
    ArrayPtrCreate(text, 1, nullptr, kArrayFlags);
    *length = 0;
    u32 stream = ft->tableOffset + 4 * ft->entries;
    if (!ReadRun(st, stream, from, to - from, st->highestField, text, length)) {
        // Decoding may have appended some text before it failed, so the array is dropped before an
        // empty one takes its place.
        ArrayDestroy(text, 0);
        EmptyField(text, length);
    }
}

int FTxtCountFields(TxtFileObject_t* object) {
    TxtFileState_t* st = &object->state;
    // Here -1 means no full-text state at all, while 0 is a record without such fields or with a
    // table that was refused.
    if (!st->fullText)
        return -1;
    return static_cast<int>(st->fullTextPtr->count);
}
