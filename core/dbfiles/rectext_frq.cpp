// Compressed records: the compression dictionary (".FRQ"), the arithmetic
// decoder and the readers of compressed fields.
#include <cstring>

#include "core/dbfiles/rectext.h"
#include "core/dbfiles/rectext_internal.h"
#include "core/runtime/error.h"

using namespace rectext_detail;

namespace {

// Turns a compression dictionary into a symbol table and string block per model, and uses them to
// decode the bit runs of compressed fields. CRefTxtFilePtrCreate parses the dictionary and keeps
// the map from field numbers to models. CRefTxtSetRecord stores a record's entries and works out
// where its bit stream starts; CRefTxtReadField then finds the field's runs, and ReadRun fetches
// their bytes and passes them to CTxtDecompressHandle. Entries, map and the currently locked model
// live in the shared state, so the dictionary has to be loaded before a record is set, and the
// record before a field is read.
constexpr u32 kSymbolCategory = 11;
constexpr u32 kTotalFrequency = 32768;
constexpr u32 kBuiltinSymbols = 272;
constexpr u32 kPlainSymbols = 256;
// Renormalising shifts one symbol can need with any valid frequency.
constexpr u32 kMaxShiftsPerSymbol = 64;
// Symbols per coded bit beyond which a run is taken as damaged.
constexpr u64 kMaxSymbolsPerBit = 32;

// The sixteen built-in strings of models with D = 272, NUL-terminated:
// nine empty ones, then 01 0A 0A, 01 0A, 01 ". ", 01 "; " (each 02-marked),
// 01 02, 01 " ", 01.
constexpr u8 kBuiltinStrings[34] = {0,    0, 0,    0, 0, 0,    0,    0,    0, 1, 0x0A, 0x0A,
                                    0,    1, 0x0A, 0, 1, 0x2E, 2,    0x20, 0, 1, 0x3B, 2,
                                    0x20, 0, 1,    2, 0, 1,    0x20, 0,    1, 0};

// Reads the dictionary with bounds checks: any read past the end marks it bad.
class Cursor {
  public:
    Cursor(const u8* data, u32 size) : p_(data), size_(size) {}
    u32 U16() {
        // A failed read parks the position at the end, so it stays within size_ and later reads
        // fail too. The 0 it answers can look like real data, so callers must ask Ok before
        // relying on it.
        if (size_ - pos_ < 2 || pos_ > size_) {
            ok_ = false;
            pos_ = size_;
            return 0;
        }
        u32 v = LE16(p_ + pos_);
        pos_ += 2;
        return v;
    }
    void Skip(u32 n) {
        if (size_ - pos_ < n) {
            ok_ = false;
            pos_ = size_;
        } else {
            pos_ += n;
        }
    }
    // Passes one NUL-terminated string; answers its bytes with the NUL.
    u32 String() {
        const void* nul = pos_ < size_ ? std::memchr(p_ + pos_, 0, size_ - pos_) : nullptr;
        if (!nul) {
            ok_ = false;
            pos_ = size_;
            return 0;
        }
        u32 n = static_cast<u32>(static_cast<const u8*>(nul) - (p_ + pos_)) + 1;
        pos_ += n;
        return n;
    }
    u32 Pos() const { return pos_; }
    void Seek(u32 pos) { pos_ = pos; }
    bool Ok() const { return ok_; }
    const u8* At(u32 pos) const { return p_ + pos; }

  private:
    const u8* p_;
    u32 size_;
    u32 pos_ = 0;
    bool ok_ = true;
};

struct StringsInfo {
    u32 d;
    u32 s;
    u32 at;     // first file string
    u32 bytes;  // file strings with their NULs
};

// Reads three sections in file order from one cursor. On false the state may be half filled;
// CRefTxtFilePtrCreate then releases it through CRefTxtDestroy.
bool LoadModels(TxtFileState_t* st, Cursor& in) {
    // Section 1: model groups; a first pass sizes the map.
    u32 groups = 0, highest = 0;
    // A group is a count and that many field numbers, and a count of 0 ends the list. The words 2,
    // 1, 5, 1, 9, 0 give two groups and highest 9; the second pass maps fields 1 and 5 to model 0
    // and field 9 to model 1.
    for (;;) {
        u32 k = in.U16();
        if (!in.Ok())
            return false;
        if (k == 0)
            break;
        for (u32 i = 0; i < k; ++i) {
            u32 f = in.U16();
            if (f > highest)
                highest = f;
        }
        if (!in.Ok())
            return false;
        ++groups;
    }
    if (groups == 0)
        return false;
    st->highestField = highest;
    st->map = mmTAlloc((highest + 1) * 4, MM_SINGLE, kSymbolCategory, 0);
    st->models = mmTAlloc(groups * sizeof(TxtModel_t), MM_SINGLE | MM_ZEROFILL, kSymbolCategory, 0);
    if (!st->map || !st->models)
        return false;
    st->mapPtr = static_cast<i32*>(mmLock(st->map));
    st->modelsPtr = static_cast<TxtModel_t*>(mmLock(st->models));
    st->modelCount = groups;
    for (u32 f = 0; f <= highest; ++f)
        st->mapPtr[f] = -1;
    // The first pass has proved that these words exist and that highest bounds the field numbers,
    // so the second needs no checks. A field listed twice ends up with the later group.
    in.Seek(0);
    for (u32 g = 0; g < groups; ++g) {
        u32 k = in.U16();
        for (u32 i = 0; i < k; ++i)
            st->mapPtr[in.U16()] = static_cast<i32>(g);
    }
    in.U16();  // the closing 0

    // Section 2: strings, measured and copied model by model.
    for (u32 m = 0; m < groups; ++m) {
        StringsInfo info{kBuiltinSymbols, 0, 0, 0};
        info.s = in.U16();
        // A model with no strings of its own has no D word and takes 272.
        if (info.s > 0)
            info.d = in.U16();
        if (!in.Ok() || (info.d != kBuiltinSymbols && info.d != kPlainSymbols))
            return false;
        info.at = in.Pos();
        for (u32 i = 0; i < info.s && in.Ok(); ++i)
            info.bytes += in.String();
        if (!in.Ok())
            return false;
        TxtModel_t& model = st->modelsPtr[m];
        // The built-in strings come first, so with D = 272 they serve symbols 256 to 271 and the
        // file's strings start at 272; with D = 256 the file's strings start at 256.
        u32 builtins = info.d == kBuiltinSymbols ? sizeof(kBuiltinStrings) : 0;
        model.symbolCount = info.d + info.s;
        model.stringBytes = builtins + info.bytes;
        model.strings = mmTAlloc(model.stringBytes + 1, MM_SINGLE, kSymbolCategory, 0);
        // One entry more than there are symbols, because the decoder reads cum[s + 1] for the last
        // symbol too.
        model.symbols =
            mmTAlloc((model.symbolCount + 1) * sizeof(TxtSymbol_t), MM_SINGLE, kSymbolCategory, 0);
        if (!model.strings || !model.symbols)
            return false;
        u8* strings = static_cast<u8*>(mmLock(model.strings));
        std::memcpy(strings, kBuiltinStrings, builtins);
        std::memcpy(strings + builtins, in.At(info.at), info.bytes);
        // String offsets in order to the symbols from 256 up.
        auto* symbols = static_cast<TxtSymbol_t*>(mmLock(model.symbols));
        u32 offset = 0;
        for (u32 s = 0; s <= model.symbolCount; ++s) {
            symbols[s].cumulative = 0;
            if (s < kPlainSymbols || s == model.symbolCount) {
                symbols[s].stringOffset = -1;
                continue;
            }
            symbols[s].stringOffset = static_cast<i32>(offset);
            offset += static_cast<u32>(std::strlen(reinterpret_cast<char*>(strings + offset))) + 1;
        }
    }

    // Section 3: frequencies, checked against the symbol counts.
    for (u32 m = 0; m < groups; ++m) {
        // A symbol's frequency is its value minus the next one: 32768, 20000, 5000, 0 gives 12768,
        // 15000 and 5000.
        TxtModel_t& model = st->modelsPtr[m];
        if (in.U16() != model.symbolCount)
            return false;
        in.Skip(4);
        auto* symbols = static_cast<TxtSymbol_t*>(mmLock(model.symbols));
        u32 previous = kTotalFrequency;
        for (u32 s = 0; s <= model.symbolCount; ++s) {
            u32 cum = in.U16();
            // Frequencies run down from 32768 to 0; anything else would let
            // the decoder pick symbols outside the table.
            if (cum > previous || (s == 0 && cum != kTotalFrequency))
                return false;
            symbols[s].cumulative = cum;
            previous = cum;
        }
        // Reads past the end give 0 and would pass as a falling table, hence the check of Ok
        // besides the closing 0.
        if (!in.Ok() || previous != 0)
            return false;
    }
    return true;
}

// Bits of a run, most significant first from the shift; 0 past the count.
class BitSource {
  public:
    BitSource(Array_t* input, u32 shift, u32 count) : in_(input), shift_(shift), count_(count) {}
    u32 Next() {
        if (taken_ >= count_)
            return 0;
        u64 at = shift_ + taken_++;
        u32 index = static_cast<u32>(at / 8);
        if (index < base_ || index >= base_ + avail_) {
            u32 avail = 0;
            const void* p = ArrayOfConst(in_, index, &avail);
            if (!p || avail == 0)
                return 0;
            ptr_ = static_cast<const u8*>(p);
            base_ = index;
            avail_ = avail;
        }
        // With a shift of 3 the first bit is number 3 of byte 0, reached by shifting right by 4.
        return (ptr_[index - base_] >> (7 - at % 8)) & 1u;
    }

  private:
    Array_t* in_;
    u32 shift_;
    u32 count_;
    u64 taken_ = 0;
    const u8* ptr_ = nullptr;
    u32 base_ = 0, avail_ = 0;
};

// Appends to the output array through a small staging buffer.
class Appender {
  public:
    Appender(Array_t* out, u32 at) : out_(out), pos_(at) {}
    void Put(u8 c) {
        buf_[n_++] = c;
        if (n_ == sizeof(buf_))
            Flush();
    }
    bool Flush() {
        if (n_ && ArrayMemcpyTo(out_, pos_, buf_, n_) != n_)
            failed_ = true;
        pos_ += n_;
        n_ = 0;
        return !failed_;
    }
    u32 Length() const { return pos_ + n_; }
    u8 Last() {
        Flush();
        u8 b = 0;
        if (pos_)
            ArrayGet(out_, pos_ - 1, &b);
        return b;
    }

  private:
    Array_t* out_;
    u32 pos_;
    u8 buf_[256];
    u32 n_ = 0;
    bool failed_ = false;
};

// Binary search in falling values. In a strictly falling table it finds s with cum[s] > target >=
// cum[s + 1]: in 32768, 20000, 5000, 0 the target 6000 gives 1 and 20000 gives 0. Entry 0 is not
// probed, as a target inside the interval lies below its 32768.
u32 FindSymbol(const TxtSymbol_t* cum, u32 count, u32 target) {
    i32 first = 1, last = static_cast<i32>(count) - 1, middle = 1;
    while (first <= last) {
        middle = first + (last - first + 1) / 2;
        u32 c = cum[middle].cumulative;
        if (target > c) {
            last = middle - 1;
        } else if (target < c) {
            first = middle + 1;
        } else {
            return static_cast<u32>(middle - 1);
        }
    }
    return static_cast<u32>(cum[middle].cumulative > target ? middle : middle - 1);
}

int Damaged(TxtFileState_t* st) {
    return TXT_DAMAGED_AT(st, "compressed record", static_cast<u32>(st->headerOffset));
}

int CopyRaw(TxtFileState_t* st, Array_t* input, u32 shift, u32 bitCount, Array_t* output,
            int* length) {
    Appender out(output, static_cast<u32>(*length));
    BitSource bits(input, shift, bitCount);
    out.Put(0x02);
    for (u32 k = 0; k < bitCount / 8; ++k) {
        u32 byte = 0;
        for (int b = 0; b < 8; ++b)
            byte = (byte << 1) | bits.Next();
        if (byte != 0x0F)
            out.Put(static_cast<u8>(byte));
    }
    if (!out.Flush())
        return Damaged(st);
    *length = static_cast<int>(out.Length());
    return 1;
}

// Switches tables only when the model changes. A lockedModel of -1 forces fresh pointers, which is
// why activation and deactivation reset it.
void LockModel(TxtFileState_t* st, i32 model) {
    if (st->lockedModel == model)
        return;
    const TxtModel_t& m = st->modelsPtr[model];
    st->lockedSymbols = static_cast<const TxtSymbol_t*>(mmLock(m.symbols));
    st->lockedStrings = static_cast<const u8*>(mmLock(m.strings));
    st->lockedModel = model;
}

u8 EntryField(const TxtFileState_t* st, u32 e) {
    return st->headerPtr[3 * e];
}
u32 EntryBits(const TxtFileState_t* st, u32 e) {
    return LE16(st->headerPtr + 3 * e + 1);
}

// The field's first run: its bit offset, bits and last entry.
bool FindRun(const TxtFileState_t* st, u32 field, u32 from, u64* offset, u32* bits, u32* end) {
    u64 off = *offset;
    for (u32 e = from; e < st->headerSize; ++e) {
        if (EntryField(st, e) == field) {
            u32 total = EntryBits(st, e);
            while (EntryBits(st, e) == 0xFFFF && e + 1 < st->headerSize &&
                   EntryField(st, e + 1) == field) {
                ++e;
                total += EntryBits(st, e);
            }
            *offset = off;
            *bits = total;
            *end = e;
            return true;
        }
        off += EntryBits(st, e);
    }
    return false;
}

}  // namespace

namespace rectext_detail {

int ReadRun(TxtFileState_t* st, u32 byteStart, u64 bitOffset, u32 bits, u32 modelField,
            Array_t* text, int* length) {
    // With byteStart 1000, bit offset 21 and 30 bits the read starts at byte 1002 with shift 5,
    // and need is 4. Shift and run span 35 bits, so the fifth byte comes from the seven extra
    // ones.
    u64 first = byteStart + bitOffset / 8;
    u32 need = static_cast<u32>((u64(bits) + 7) / 8);
    if (first > st->fileSize || need > st->fileSize - first)
        return Damaged(st);
    // Seven bytes beyond the run let the decoder look ahead; past the end of
    // the file they read as 0.
    mmHandle data = mmTAlloc(need + 7, MM_SINGLE | MM_ZEROFILL, kHeaderCategory, 0);
    if (!data)
        return Damaged(st);
    u32 got = st->file.ReadToHandle(&st->file, data, 0, static_cast<i32>(first), need + 7, 0);
    if (got < need || ErrorPending()) {
        mmFree(data);
        return Damaged(st);
    }
    Array_t work;
    ArrayPtrCreate(&work, 1, data, ARRAY_AUTOACTIVE);
    int ok = CTxtDecompressHandle(st, modelField, &work, static_cast<int>(bitOffset % 8), bits,
                                  text, length);
    ArrayDestroy(&work, 0);
    return ok;
}

}  // namespace rectext_detail

// ---- the dictionary ------------------------------------------------------------------

int CRefTxtFilePtrCreate(TxtFileState_t* st, const char* path) {
    u32 size = 0;
    mmHandle data = VXLoadFile(path, kSymbolCategory, 1, &size);
    if (!data) {
        SetError(ERR_OPEN_FILE, path);
        return 0;
    }
    Cursor in(static_cast<const u8*>(mmLock(data)), size);
    bool ok = LoadModels(st, in);
    mmFree(data);
    if (!ok) {
        CRefTxtDestroy(st);
        SetError(TXT_ERR_DICTIONARY);
        return 0;
    }
    st->lockedModel = -1;
    return 1;
}

void CRefTxtActivate(TxtFileState_t* st) {
    st->mapPtr = st->map ? static_cast<i32*>(mmLock(st->map)) : nullptr;
    st->modelsPtr = st->models ? static_cast<TxtModel_t*>(mmLock(st->models)) : nullptr;
    st->lockedModel = -1;
}

void CRefTxtDeActivate(TxtFileState_t* st) {
    st->lockedModel = -1;
    st->lockedSymbols = nullptr;
    st->lockedStrings = nullptr;
}

// Works on a half-loaded dictionary and on none at all, because null handles are skipped; the
// cleared fields make a repeat harmless.
void CRefTxtDestroy(TxtFileState_t* st) {
    if (st->models) {
        auto* models = static_cast<TxtModel_t*>(mmLock(st->models));
        for (u32 m = 0; m < st->modelCount; ++m) {
            if (models[m].symbols)
                mmFree(models[m].symbols);
            if (models[m].strings)
                mmFree(models[m].strings);
        }
        mmFree(st->models);
    }
    if (st->map)
        mmFree(st->map);
    st->models = st->map = nullptr;
    st->modelsPtr = nullptr;
    st->mapPtr = nullptr;
    st->modelCount = 0;
    st->highestField = 0;
    CRefTxtDeActivate(st);
}

// ---- the decoder ---------------------------------------------------------------------

int CTxtDecompressHandle(TxtFileState_t* st, u32 modelField, Array_t* input, int bitShift,
                         u32 bitCount, Array_t* output, int* length) {
    const u32 shift = static_cast<u32>(bitShift) & 7u;
    if (!st->mapPtr || modelField > st->highestField || st->mapPtr[modelField] < 0) {
        return CopyRaw(st, input, shift, bitCount, output, length);
    }
    LockModel(st, st->mapPtr[modelField]);
    const TxtSymbol_t* cum = st->lockedSymbols;
    const u8* strings = st->lockedStrings;
    const u32 count = st->modelsPtr[st->lockedModel].symbolCount;

    Appender out(output, static_cast<u32>(*length));
    out.Put(0x02);
    BitSource bits(input, shift, bitCount);
    u32 value = 0;
    for (int b = 0; b < 17; ++b)
        value = (value << 1) | bits.Next();
    u32 low = 0, high = 0x1FFFF;
    u64 consumed = 1;
    // A damaged run (or a table with a symbol that owns every value) could
    // emit without end: no run yields more symbols than this.
    const u64 maxSymbols = u64(bitCount) * kMaxSymbolsPerBit + 1024;
    for (u64 emitted = 0;; ++emitted) {
        if (emitted > maxSymbols || out.Length() > TXT_MAX_DECODED)
            return Damaged(st);
        const u32 range = high - low + 1;
        if (range == 0)
            return Damaged(st);
        // Scales value to the frequency range. At the start range is 131072, so value 40000 gives
        // target 10000; with cumulative values 32768, 20000, 5000, 0 that is symbol 1, and the
        // interval narrows to 20000 .. 79999.
        const u32 target = ((value - low) * kTotalFrequency + (kTotalFrequency - 1)) / range;
        const u32 s = FindSymbol(cum, count, target);
        // high must be computed first, as it needs the old low. With the full range and cum[s] =
        // 32768 the product is 2^32 and wraps to 0; low is 0 then, and the mask turns the
        // resulting -1 into the right 0x1FFFF.
        high = (low + (range * cum[s].cumulative) / kTotalFrequency - 1) & 0x1FFFF;
        low = low + (range * cum[s + 1].cumulative) / kTotalFrequency;
        u32 shifts = 0;
        // Doubles the interval and takes in a bit while it lies in the lower half, the upper half
        // or the middle two quarters, first removing 0, 0x10000 or 0x8000. So 0x9000 .. 0x11000
        // becomes 0x2000 .. 0x12001. On leaving, it spans more than 0x8000 values, so a symbol of
        // frequency 1 still gets a non-empty share.
        for (;;) {
            if (high < 0x10000) {
                high = 2 * high + 1;
                low = 2 * low;
                value = 2 * value + bits.Next();
            } else if (low >= 0x10000) {
                high = 2 * high - 0x1FFFF;
                low = 2 * low - 0x20000;
                value = 2 * value - 0x20000 + bits.Next();
            } else if (low >= 0x8000 && high < 0x18000) {
                high = 2 * high - 0xFFFF;
                low = 2 * low - 0x10000;
                value = 2 * value - 0x10000 + bits.Next();
            } else {
                break;
            }
            if (++shifts > kMaxShiftsPerSymbol)
                return Damaged(st);
        }
        consumed += shifts;
        // The test comes before the output, so the symbol that uses up the run is not written; it
        // only marks the end. With 30 bits and consumed at 26, a symbol needing 4 shifts stops the
        // loop.
        if (consumed >= bitCount)
            break;
        if (s < kPlainSymbols) {
            out.Put(static_cast<u8>(s));
        } else if (cum[s].stringOffset >= 0) {
            for (const u8* p = strings + cum[s].stringOffset; *p; ++p)
                out.Put(*p);
        }
    }
    u32 n = out.Length();
    // A closing 0x02 stays in the array but is not counted, so a following run writes its own
    // leading 0x02 over it.
    if (out.Last() == 0x02)
        --n;
    if (!out.Flush())
        return Damaged(st);
    *length = static_cast<int>(n);
    return 1;
}

// ---- compressed records ------------------------------------------------------------------

int CRefTxtSetRecord(TxtFileState_t* st, u32 h, const u8* firstTwo) {
    const u32 entries = LE16(firstTwo) / 3;
    if (entries == 0)
        return 0;
    if (!ReserveHeader(st, entries * 3))
        return 0;
    if (ReadAt(st, h + 2, st->headerPtr, entries * 3) < entries * 3 || ErrorPending())
        return 0;
    st->headerSize = entries;
    u64 total = 0;
    for (u32 e = 0; e < entries; ++e)
        total += EntryBits(st, e);
    // 101 bits take 13 bytes, so with H = 500 the stream starts at 487. The check against h keeps
    // the start inside the file.
    u64 stream = (total + 7) / 8;
    if (total == 0 || stream > h)
        return 0;
    st->base = h - static_cast<u32>(stream);
    return 1;
}

void CRefTxtReadField(TxtFileState_t* st, u32 field, Array_t* text, int* length) {
    // Created before the search, so an absent field still leaves an array to destroy. length must
    // not be null here.
    ArrayPtrCreate(text, 1, nullptr, kArrayFlags);
    *length = 0;
    u64 offset = 0;
    u32 bits = 0, end = 0;
    if (!FindRun(st, field, 0, &offset, &bits, &end))
        return;
    for (;;) {
        if (!ReadRun(st, st->base, offset, bits, field, text, length)) {
            // Text from earlier runs is discarded as well, so a failure gives an empty field, not
            // a part of one.
            ArrayDestroy(text, 0);
            return EmptyField(text, length);
        }
        // Runs directly after it with the same number continue the text.
        u32 next = end + 1;
        if (next >= st->headerSize || EntryField(st, next) != field)
            break;
        // Moves offset to entry next, as FindRun requires; that entry has the field's number, so
        // the search succeeds at once and its answer is not tested.
        offset += bits;
        FindRun(st, field, next, &offset, &bits, &end);
    }
}

int CRefTxtGetSize(TxtFileState_t* st, u32 field, int* next) {
    if (next)
        *next = -1;
    u64 offset = 0;
    u32 bits = 0, end = 0;
    if (!FindRun(st, field, 0, &offset, &bits, &end))
        return 0;
    // The entry after the first run may carry the same number, when another run of the field
    // follows.
    if (next && end + 1 < st->headerSize)
        *next = EntryField(st, end + 1);
    return static_cast<int>(bits);
}
