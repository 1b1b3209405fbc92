// Record text file object: life, record selection and plain records.
#include "core/dbfiles/rectext.h"

#include <cstdio>
#include <cstring>

#include "core/dbfiles/rectext_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"

using namespace rectext_detail;

namespace {

// Opens a file of record texts and serves the fields of one current record through a table of
// function pointers. TxtFilePtrCreate prepares the shared state, TxtSetRecord loads and checks a
// header into it, and TxtReadField and TxtGetSize then answer from that header. The number of
// loaded models decides between the plain readers here and the compressed ones, while fields from
// 256 up go to the full-text functions. Reading needs a successful TxtSetRecord first, and the
// last deactivation drops the record, so it has to be selected again.
constexpr i32 kRandomCached = 0x8002;
constexpr u32 kPlainEntriesAt = 10;
constexpr u32 kFullTextLookBehind = 4096;
constexpr u32 kMaxLookBehind = 8000;
constexpr u32 kLookAhead = 1000;

bool Compressed(const TxtFileState_t* st) {
    return st->modelCount != 0;
}

// An offset of -1 is what Refuse tests, so the readers answer empty from here on. The header block
// itself stays allocated for the next record.
void ForgetRecord(TxtFileState_t* st) {
    st->headerOffset = -1;
    st->headerSize = 0;
    st->base = 0;
    if (st->fullTextPtr) {
        st->fullTextPtr->count = 0;
        st->fullTextPtr->tableOffset = 0;
    }
}

void FreeHeader(TxtFileState_t* st) {
    if (st->header)
        mmFree(st->header);
    st->header = nullptr;
    st->headerPtr = nullptr;
    st->headerCapacity = 0;
}

// The Destroy pointer doubles as the sign that the file object exists; clearing it makes a second
// call harmless. The loop closes every outstanding open before the object goes.
void CloseFile(TxtFileState_t* st) {
    if (!st->file.Destroy)
        return;
    while (st->file.OpenCount(&st->file) > 0)
        st->file.Close(&st->file);
    st->file.Destroy(&st->file);
    st->file.Destroy = nullptr;
}

enum class Load { kDone, kNoData, kBad };

// Steps 2-3 of selecting a record: prefetch the texts before the header and
// the header, read its first two bytes, parse it.
Load LoadRecord(TxtFileState_t* st, u32 h, u32 extent) {
    // The look-behind follows the extent but stops at 8000: with H = 10000 and an extent of 12000
    // the prefetch starts at 2000 and covers 9000 bytes, up to 1000 past H.
    u32 behind =
        st->fullText ? kFullTextLookBehind : (extent < kMaxLookBehind ? extent : kMaxLookBehind);
    if (h > 0x7FFFFFFFu || h >= st->fileSize)
        return Load::kNoData;
    u32 start = h < behind ? 0 : h - behind;
    if (st->file.Read(&st->file, nullptr, static_cast<i32>(start), behind + kLookAhead, 0) == 0) {
        return Load::kNoData;
    }
    u8 two[2];
    if (ReadAt(st, h, two, 2) < 2)
        return Load::kNoData;
    // A header that was read but refused gives kBad, which earns a second try in TxtSetRecord;
    // kNoData does not.
    int ok = Compressed(st) ? CRefTxtSetRecord(st, h, two) : URefTxtSetRecord(st, h, two);
    return ok ? Load::kDone : Load::kBad;
}

int TxtActivate(TxtFileObject_t* object) {
    if (CoreFirstActivation(&object->activations)) {
        CRefTxtActivate(&object->state);
        FTxtActivate(&object->state);
    }
    return static_cast<int>(object->activations);
}

int TxtDeActivate(TxtFileObject_t* object) {
    // Freeing the header also defeats the shortcut in TxtSetRecord, so the same offset is read
    // again after a reactivation.
    if (CoreLastDeactivation(&object->activations)) {
        FreeHeader(&object->state);
        ForgetRecord(&object->state);
        CRefTxtDeActivate(&object->state);
        FTxtDeActivate(&object->state);
    }
    return static_cast<int>(object->activations);
}

void TxtDestroy(TxtFileObject_t* object) {
    TxtFileState_t* st = &object->state;
    CloseFile(st);
    FreeHeader(st);
    CRefTxtDestroy(st);
    FTxtDestroy(st);
    ForgetRecord(st);
}

// No record header at the offset the index gave: the offset or the header
// is damaged, and the report names the index by its file name beside the
// record text.
void ReportNoHeader(TxtFileState_t* st, const char* check, u32 h) {
    if (!st->offsetsFrom[0]) {
        TXT_DAMAGED_AT(st, check, h);
        return;
    }
    // Both file names go first: a long path is what the message cuts.
    const char* name = st->path;
    for (const char* c = st->path; *c; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':')
            name = c + 1;
    }
    // The longest text fits: 26 fixed characters, 10 digits, 40 of the name, 39 of offsetsFrom,
    // 159 of the path and the NUL make 275 bytes of the 288.
    char place[sizeof st->path + 2 * sizeof st->offsetsFrom + 48];
    std::snprintf(place, sizeof place, "offset %u of %.40s given by %s, in %s",
                  static_cast<unsigned>(h), name, st->offsetsFrom, st->path);
    KV_CORRUPT(ERR_RECORD_UNREADABLE, check, place);
}

int TxtSetRecord(TxtFileObject_t* object, u32 h, u32 extent) {
    TxtFileState_t* st = &object->state;
    if (st->headerOffset >= 0 && static_cast<u32>(st->headerOffset) == h && st->header)
        return 1;
    // A reopen after a bad read (below) that the system refused leaves the
    // file closed: it is opened again here, or the record fails.
    if (st->file.OpenCount(&st->file) == 0 && st->file.Open(&st->file) != 1) {
        ForgetRecord(st);
        if (!ErrorPending())
            SetError(ERR_OPEN_FILE, st->path);
        return 0;
    }
    // Stored before the header is checked, so a failed load has to pass through ForgetRecord
    // below, or the readers and the shortcut above would accept a half-loaded record.
    st->headerOffset = static_cast<i32>(h);
    Load load = LoadRecord(st, h, extent);
    if (load == Load::kBad) {
        // The cached blocks may be stale (a medium changed): read afresh once.
        NativeDebug("\nBad Read at offset %lu", static_cast<unsigned long>(h));
        st->file.SetMode(&st->file, VXFILE_MODE_NEWKEY);
        st->file.Close(&st->file);
        // Only a refused header comes here, and the second result stands. If the reopen fails,
        // load stays kBad.
        if (st->file.Open(&st->file) == 1) {
            st->file.Read(&st->file, nullptr, 0, VXFileGetStreamSize(), 0);
            load = LoadRecord(st, h, extent);
        }
    }
    if (load != Load::kDone) {
        // Nothing of an earlier record may be served for this one.
        ForgetRecord(st);
        if (!ErrorPending())
            ReportNoHeader(st, load == Load::kBad ? "record header" : "header past the end", h);
        return 0;
    }
    if (st->fullText && !FTxtSetRecord(st, h))
        return 0;
    return 1;
}

// Guards both readers. A pending error blocks them as much as a missing record does, so nothing is
// served until it is cleared.
bool Refuse(TxtFileState_t* st) {
    return ErrorPending() || st->headerOffset < 0 || !st->headerPtr;
}

void TxtReadField(TxtFileObject_t* object, u32 field, Array_t* text, int* length) {
    TxtFileState_t* st = &object->state;
    if (Refuse(st))
        return EmptyField(text, length);
    if (field < TXT_FULLTEXT_FIRST) {
        if (Compressed(st))
            return CRefTxtReadField(st, field, text, length);
        return URefTxtReadField(st, field, text, length);
    }
    if (st->fullText)
        return FTxtReadField(st, field, text, length);
    EmptyField(text, length);
}

int TxtGetSize(TxtFileObject_t* object, u32 field, int* next) {
    TxtFileState_t* st = &object->state;
    if (next)
        *next = -1;
    if (Refuse(st))
        return 0;
    if (field < TXT_FULLTEXT_FIRST) {
        return Compressed(st) ? CRefTxtGetSize(st, field, next) : URefTxtGetSize(st, field, next);
    }
    return st->fullText ? FTxtGetSize(st, field, next) : 0;
}

// The plain field's start and length; false when absent.
bool FindPlain(TxtFileState_t* st, u32 field, u32* start, u32* length) {
    const u8* hdr = st->headerPtr;
    const u32 size = st->headerSize;
    u32 offset = st->base;
    // Texts follow one another from base, so the skipped lengths add up to the start. With base
    // 100, H 160 and three entries for fields 1, 2 and 3, the first two of lengths 20 and 30,
    // field 2 starts at 120 with length 30, and field 3 starts at 150 and gets 160 - 150 = 10.
    for (u32 e = kPlainEntriesAt; e + 4 <= size; e += 4) {
        u32 number = BE16(hdr + e);
        // Ascending order, checked by URefTxtSetRecord, lets the search stop at the first higher
        // number.
        if (number > field)
            return false;
        if (number == field) {
            u32 total = 0;
            while (e + 4 <= size && BE16(hdr + e) == field) {
                total += BE16(hdr + e + 2);
                e += 4;
            }
            *start = offset;
            // The last entry's stored length is not used: its text runs to H.
            *length = e + 4 > size ? static_cast<u32>(st->headerOffset) - offset : total;
            return true;
        }
        offset += BE16(hdr + e + 2);
    }
    return false;
}

}  // namespace

// ---- shared helpers ---------------------------------------------------------------

namespace rectext_detail {

bool ErrorPending() {
    return LastErrorCode() >= 2;
}

void EmptyField(Array_t* text, int* length) {
    ArrayPtrCreate(text, 1, nullptr, ARRAY_AUTOACTIVE);
    if (length)
        *length = 0;
}

// Answers the bytes obtained, which may be fewer than count near the end of the file, so callers
// compare the result.
u32 ReadAt(TxtFileState_t* st, u32 offset, void* buffer, u32 count) {
    if (offset > 0x7FFFFFFFu || offset >= st->fileSize)
        return 0;
    return st->file.Read(&st->file, buffer, static_cast<i32>(offset), count, 0);
}

void ReadBytesField(TxtFileState_t* st, u32 offset, u32 count, Array_t* text, int* length) {
    if (count == 0)
        return EmptyField(text, length);
    // Written as a subtraction because offset + count could wrap in 32 bits.
    if (offset > st->fileSize || count > st->fileSize - offset) {
        TXT_DAMAGED_AT(st, "field text past the end", static_cast<u32>(st->headerOffset));
        return EmptyField(text, length);
    }
    mmHandle data = ArrayHandleAlloc(count, kHeaderCategory);
    u32 got = st->file.ReadToHandle(&st->file, data, 0, static_cast<i32>(offset), count, 0);
    if (got < count) {
        mmFree(data);
        if (!ErrorPending())
            TXT_DAMAGED_AT(st, "short field text", static_cast<u32>(st->headerOffset));
        return EmptyField(text, length);
    }
    ArrayPtrCreate(text, 1, data, kArrayFlags);
    if (ArrayGetSize(text) != count)
        ArraySetSize(text, count);
    // A final line feed is left in the array but not counted: 30 bytes ending in one give a length
    // of 29.
    u8 last = 0;
    ArrayGet(text, count - 1, &last);
    if (length)
        *length = static_cast<int>(last == '\n' ? count - 1 : count);
}

// Keeps a block that is large enough. Otherwise the new block is obtained before the old one is
// freed, so a failure leaves the old one intact; its contents are not carried over.
bool ReserveHeader(TxtFileState_t* st, u32 size) {
    if (st->header && st->headerCapacity >= size)
        return true;
    mmHandle grown = mmTAlloc(size, MM_SINGLE, kHeaderCategory, 0);
    if (!grown)
        return false;
    FreeHeader(st);
    st->header = grown;
    st->headerPtr = static_cast<u8*>(mmLock(grown));
    st->headerCapacity = size;
    return true;
}

}  // namespace rectext_detail

// ---- plain records -------------------------------------------------------------------

int URefTxtSetRecord(TxtFileState_t* st, u32 h, const u8* firstTwo) {
    const u32 size = BE16(firstTwo) + 6;
    // The header holds its base, a word and whole 4-byte field entries: a
    // shorter one, or one with a torn entry, is no header (a zeroed page
    // reads as a header of no fields).
    if (size < kPlainEntriesAt || (size - kPlainEntriesAt) % 4 != 0)
        return 0;
    if (!ReserveHeader(st, size))
        return 0;
    if (ReadAt(st, h, st->headerPtr, size) < size || ErrorPending())
        return 0;
    st->headerSize = size;
    st->base = size >= 6 ? BE32(st->headerPtr + 2) : 0;
    // The texts lie between base and H: a base past H, or lengths that run
    // past H, describe no record.
    if (st->base > h)
        return 0;
    // Adds the lengths except the last, whose text runs to H. Keeping the sum within h - base is
    // what stops the subtraction in FindPlain from wrapping: lengths 20 and 30 fit the 60 bytes
    // between 100 and 160.
    u64 before = 0;
    u32 previous = 0;
    for (u32 e = kPlainEntriesAt; e + 4 <= size; e += 4) {
        // Entries come in ascending field order.
        const u32 number = BE16(st->headerPtr + e);
        if (number < previous)
            return 0;
        previous = number;
        if (e + 8 <= size)
            before += BE16(st->headerPtr + e + 2);
    }
    return before <= h - st->base ? 1 : 0;
}

void URefTxtReadField(TxtFileState_t* st, u32 field, Array_t* text, int* length) {
    u32 start = 0, count = 0;
    if (!FindPlain(st, field, &start, &count))
        return EmptyField(text, length);
    ReadBytesField(st, start, count, text, length);
}

// The count includes a final line feed, unlike the length from URefTxtReadField. next stays -1, as
// adjacent entries of one number are already joined.
int URefTxtGetSize(TxtFileState_t* st, u32 field, int* next) {
    if (next)
        *next = -1;
    u32 start = 0, count = 0;
    if (!FindPlain(st, field, &start, &count))
        return 0;
    return static_cast<int>(count);
}

// The state is set by TxtFilePtrCreate from the files it is given.
constexpr TxtFileObject_t kTxtFile = {
    TxtActivate,
    TxtDeActivate,
    TxtDestroy,
    TxtSetRecord,
    TxtReadField,
    TxtGetSize,
    FTxtCountFields,
    {},
    0,
};

// ---- creation --------------------------------------------------------------------------

int TxtFilePtrCreate(TxtFileObject_t* object, const char* textPath, const char* dictionaryPath,
                     int fullText) {
    *object = kTxtFile;
    TxtFileState_t* st = &object->state;
    // The table leaves the state zeroed, but 0 is a valid header offset and a valid model index,
    // so both need -1.
    st->headerOffset = -1;
    st->lockedModel = -1;
    if (!textPath) {
        SetError(ERR_SETTING_MISSING, CFG_21_RECORD_TEXT);
        return 0;
    }
    // The zeroed state supplies the terminating NUL when the path is cut at 159 characters.
    std::strncpy(st->path, textPath, sizeof st->path - 1);
    VXFilePtrCreate(&st->file, textPath);
    if (st->file.Open(&st->file) != 1) {
        SetError(ERR_OPEN_FILE, textPath);
        st->file.Destroy(&st->file);
        st->file.Destroy = nullptr;
        return 0;
    }
    if (!fullText)
        st->file.SetMode(&st->file, kRandomCached);
    st->fileSize = st->file.Size(&st->file);
    if (ErrorPending()) {
        CloseFile(st);
        return 0;
    }
    bool ok = true;
    // Without a dictionary path modelCount stays 0, and that alone makes the records plain.
    if (dictionaryPath)
        ok = CRefTxtFilePtrCreate(st, dictionaryPath) != 0;
    if (ok && fullText)
        ok = FTxtFilePtrCreate(st) != 0;
    if (!ok || ErrorPending()) {
        CloseFile(st);
        CRefTxtDestroy(st);
        FTxtDestroy(st);
        return 0;
    }
    return 1;
}

int TxtFilePtrCreateFromConfig(TxtFileObject_t* object, ConfigObject_t* config) {
    ConfigActivate(config);
    const char* text = ConfigGetStringValue(config, CFG_21_RECORD_TEXT, nullptr);
    const char* dictionary = ConfigGetStringValue(config, CFG_08_COMPRESSION_MODEL, nullptr);
    int fullText = ConfigGetNumericValue(config, CFG_BANG08_FULL_TEXT, 0);
    int ok = TxtFilePtrCreate(object, text, dictionary, fullText);
    // Filled in only now because TxtFilePtrCreate overwrites the whole object. A name longer than
    // 39 characters is cut.
    if (const char* index = ConfigGetStringValue(config, CFG_20_TEXT_INDEX, nullptr)) {
        const char* name = index;
        for (const char* c = index; *c; ++c) {
            if (*c == '\\' || *c == '/' || *c == ':')
                name = c + 1;
        }
        std::snprintf(object->state.offsetsFrom, sizeof object->state.offsetsFrom, "%s", name);
    }
    ConfigDeActivate(config);
    return ok;
}
