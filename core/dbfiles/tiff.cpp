// TIFF headers: the record's defaults, the check, and the header readers.
#include "core/dbfiles/tiff.h"

#include <cstring>

#include "core/runtime/error.h"

namespace {

constexpr u32 kHeaderBuffer = 1024;
constexpr u32 kMaxRead = 32767;
constexpr u32 kFieldCategory = 2;

// ---- the source -----------------------------------------------------------------------

u32 ReadOnce(const TiffSource_t* s, u32 offset, void* buffer, u32 length, u32 ahead) {
    if (offset >= s->size || offset > 0x7FFFFFFFu)
        return 0;
    if (s->file)
        return s->file->Read(s->file, buffer, static_cast<i32>(offset), length, ahead);
    if (s->pipe)
        return s->pipe->Read(s->pipe, static_cast<i32>(offset), buffer, length);
    return 0;
}

// The size of a pipe's data: the first position at which a read of one byte
// answers nothing, found by doubling and then halving (about 60 reads for
// 2 GB).
u32 PipeSize(PipeObject_t* pipe) {
    u8 byte = 0;
    auto has = [&](u32 at) { return pipe->Read(pipe, static_cast<i32>(at), &byte, 1) == 1; };
    if (!has(0))
        return 0;
    u32 lo = 1;  // byte lo - 1 exists
    u32 hi = 2;  // byte hi - 1 is looked at
    while (hi < 0x80000000u && has(hi - 1)) {
        lo = hi;
        hi *= 2;
    }
    if (hi >= 0x80000000u && has(0x7FFFFFFEu))
        return 0x7FFFFFFFu;
    // Byte lo - 1 exists, byte hi - 1 does not.
    while (hi - lo > 1) {
        const u32 mid = lo + (hi - lo) / 2;
        if (has(mid - 1))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// ---- reading numbers in the file's byte order --------------------------------------------

struct Order {
    bool big;
    u16 U16(const u8* b) const {
        return big ? static_cast<u16>((b[0] << 8) | b[1]) : static_cast<u16>(b[0] | (b[1] << 8));
    }
    u32 U32(const u8* b) const {
        return big ? (static_cast<u32>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3]
                   : b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24);
    }
};

// Bytes of one value of a field type; 0 for types this reader does not know.
u32 TypeSize(u16 type) {
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 6:  // SBYTE
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
            return 8;
        default:
            return 0;
    }
}

// One directory entry with its value bytes at hand.
struct Field {
    u16 tag;
    u16 type;
    u32 count;
    u8 inEntry[4];
    u32 offset;  // of the values when they do not fit the entry
    bool fits;   // the values lie in the entry
};

// Reads the header's pieces where they lie: a 1024-byte window over the
// directory, a 1600-byte buffer for value blocks.
class HeaderReader {
  public:
    HeaderReader(const TiffSource_t* source, TiffInfo_t* info) : s_(source), info_(info) {}

    void Run(u32 firstAhead) {
        windowLength_ = TiffSourceRead(s_, 0, window_, kHeaderBuffer, firstAhead);
        windowStart_ = 0;
        order_ = Order{windowLength_ >= 2 && window_[0] == 'M' && window_[1] == 'M'};
        if (windowLength_ < 8 || order_.U16(window_ + 2) != 42) {
            SetError(GRAPHIC_ERR_NOT_TIFF);
            return;
        }
        const u32 ifd = order_.U32(window_ + 4);
        u8 countBytes[2];
        if (!Fetch(ifd, 2, countBytes))
            return;  // no directory: the record keeps its defaults
        const u32 count = order_.U16(countBytes);
        for (u32 i = 0; i < count; ++i) {
            u8 entry[12];
            if (!Fetch(ifd + 2 + static_cast<u64>(12) * i, 12, entry))
                break;  // the directory passes the source's end
            Field f;
            f.tag = order_.U16(entry);
            f.type = order_.U16(entry + 2);
            f.count = order_.U32(entry + 4);
            std::memcpy(f.inEntry, entry + 8, 4);
            f.offset = order_.U32(entry + 8);
            const u64 bytes = static_cast<u64>(f.count) * TypeSize(f.type);
            f.fits = bytes <= 4;
            Take(f, bytes);
        }
    }

  private:
    // Copies n bytes at offset from the window, moving the window there when
    // they lie outside it; false when they pass the source's end.
    bool Fetch(u64 offset, u32 n, u8* out) {
        if (offset + n > s_->size)
            return false;
        if (offset < windowStart_ || offset + n > windowStart_ + windowLength_) {
            windowStart_ = static_cast<u32>(offset);
            windowLength_ = TiffSourceRead(s_, windowStart_, window_, kHeaderBuffer);
            if (windowLength_ < n)
                return false;
        }
        std::memcpy(out, window_ + (offset - windowStart_), n);
        return true;
    }

    // The value bytes of a field of at most 1600 bytes: in the entry or read
    // into the block buffer; null when they lie outside the source.
    const u8* Values(const Field& f, u64 bytes) {
        if (f.fits)
            return f.inEntry;
        if (bytes > TIFF_FIELD_LIMIT || f.offset + bytes > s_->size)
            return nullptr;
        if (TiffSourceRead(s_, f.offset, block_, static_cast<u32>(bytes)) != bytes)
            return nullptr;
        return block_;
    }

    // Value i of a BYTE, SHORT or LONG field.
    u32 Number(const Field& f, const u8* values, u32 i) const {
        switch (f.type) {
            case 1:
                return values[i];
            case 3:
                return order_.U16(values + 2 * i);
            default:
                return order_.U32(values + 4 * i);
        }
    }
    static bool Numeric(const Field& f) { return f.type == 1 || f.type == 3 || f.type == 4; }

    // Frees a block the record already holds for the tag (a tag given twice).
    static void Replace(mmHandle* slot, mmHandle block) {
        if (*slot)
            mmFree(*slot);
        *slot = block;
    }

    void Take(const Field& f, u64 bytes) {
        switch (f.tag) {
            case 256:
            case 257:
            case 259:
            case 262:
            case 266:
            case 277:
            case 278:
            case 290:
            case 258:
                Single(f, bytes);
                break;
            case 269:
            case 270:
                Text(f, bytes, f.tag == 269 ? &info_->title : &info_->caption);
                break;
            case 273:
                info_->stripCount = static_cast<u16>(f.count);
                Table32(f, bytes, &info_->stripOffsets);
                break;
            case 279:
                info_->byteCountCount = static_cast<u16>(f.count);
                Table32(f, bytes, &info_->stripByteCounts);
                break;
            case 282:
            case 283:
                Rational(f, f.tag == 282 ? &info_->xResolution : &info_->yResolution);
                break;
            case 291:
                Table16(f, bytes, &info_->grayResponseCurve, &info_->grayCurveCount);
                break;
            case 320:
                Table16(f, bytes, &info_->colorMap, &info_->colorMapCount);
                break;
            default:
                break;
        }
    }

    void Single(const Field& f, u64 bytes) {
        if (!Numeric(f) || f.count == 0)
            return;
        const u32 index = f.tag == 258 && f.count == 2 ? 1 : 0;
        const u64 needed = static_cast<u64>(index + 1) * TypeSize(f.type);
        const u8* values = Values(f, f.fits ? bytes : needed);
        if (!values)
            return;
        const u32 v = Number(f, values, index);
        const u16 low = static_cast<u16>(v);
        switch (f.tag) {
            case 256:
            case 257:
                // Kept as the low 16 bits, but such an image is not decoded.
                if (v > 0xFFFF)
                    info_->refused |= TIFF_REFUSED_TOO_LARGE;
                (f.tag == 256 ? info_->imageWidth : info_->imageLength) = low;
                break;
            case 258:
                info_->bitsPerSample = low;
                break;
            case 259:
                info_->compression = low;
                break;
            case 262:
                info_->photometric = low;
                break;
            case 266:
                info_->fillOrder = low;
                break;
            case 277:
                info_->samplesPerPixel = low;
                break;
            case 278:
                info_->rowsPerStrip = low;
                break;
            case 290:
                info_->grayResponseUnit = low;
                break;
        }
    }

    // A text of n bytes, ended at its NUL or at n.
    void Text(const Field& f, u64 bytes, mmHandle* slot) {
        if (f.count == 0 || TypeSize(f.type) != 1)
            return;
        const u8* values = Values(f, bytes);
        if (!values)
            return;  // longer than the block buffer, or outside the source
        if (f.fits && values[0] == 0) {
            Replace(slot, nullptr);
            return;
        }
        u32 length = 0;
        while (length < f.count && values[length] != 0)
            ++length;
        mmHandle block = mmAlloc(length + 1, MM_SINGLE, kFieldCategory, 0);
        std::memcpy(block, values, length);
        static_cast<char*>(block)[length] = 0;
        Replace(slot, block);
    }

    // Strip offsets or byte counts: SHORT or LONG values widened to 32 bits.
    // The caller has taken the entry's count: a table that is not read
    // leaves the field empty, even after an earlier entry of the tag, so
    // that no table is ever shorter than its count.
    void Table32(const Field& f, u64 bytes, mmHandle* slot) {
        const u8* values = nullptr;
        if ((f.type == 3 || f.type == 4) && f.count != 0 &&
            static_cast<u64>(f.count) * 4 <= TIFF_FIELD_LIMIT)
            values = Values(f, bytes);
        if (!values) {
            Replace(slot, nullptr);
            return;
        }
        mmHandle block = mmAlloc(f.count * 4, MM_SINGLE, kFieldCategory, 0);
        u32* out = static_cast<u32*>(block);
        for (u32 i = 0; i < f.count; ++i)
            out[i] = Number(f, values, i);
        Replace(slot, block);
    }

    // A gray response curve or color map: SHORT values.
    void Table16(const Field& f, u64 bytes, mmHandle* slot, u16* count) {
        if (f.type != 3 || f.count == 0 || static_cast<u64>(f.count) * 2 > TIFF_FIELD_LIMIT)
            return;
        const u8* values = Values(f, bytes);
        if (!values)
            return;
        mmHandle block = mmAlloc(f.count * 2, MM_SINGLE, kFieldCategory, 0);
        u16* out = static_cast<u16*>(block);
        for (u32 i = 0; i < f.count; ++i)
            out[i] = order_.U16(values + 2 * i);
        Replace(slot, block);
        *count = static_cast<u16>(f.count);
    }

    // A resolution: the first RATIONAL, numerator over denominator.
    void Rational(const Field& f, u16* out) {
        if ((f.type != 5 && f.type != 10) || f.count == 0)
            return;
        const u8* values = Values(f, 8);
        if (!values)
            return;
        const u32 numerator = order_.U32(values);
        const u32 denominator = order_.U32(values + 4);
        *out = denominator == 0 ? 0 : static_cast<u16>(numerator / denominator);
    }

    const TiffSource_t* s_;
    TiffInfo_t* info_;
    Order order_{false};
    u8 window_[kHeaderBuffer];
    u32 windowStart_ = 0;
    u32 windowLength_ = 0;
    u8 block_[TIFF_FIELD_LIMIT];
};

}  // namespace

void InitialiseTiffData(TiffInfo_t* info) {
    std::memset(info, 0, sizeof *info);
    info->rowsPerStrip = 65535;
    info->grayResponseUnit = 2;
    info->bitsPerSample = 1;
    info->compression = 1;
    info->photometric = 1;
    info->samplesPerPixel = 1;
    info->fillOrder = 1;
}

int ValidateTiff(const TiffInfo_t* info) {
    if (info->imageWidth == 0 || info->imageLength == 0)
        return 0;
    if (info->samplesPerPixel != 1)
        return 0;
    const u16 bits = info->bitsPerSample;
    if (bits != 1 && bits != 4 && bits != 8)
        return 0;
    if (info->photometric > 3 || info->photometric == 2)
        return 0;
    const u16 c = info->compression;
    if (bits == 1 ? (c != 1 && c != 4) : (c != 1 && c != 5))
        return 0;
    if (!info->stripOffsets || !info->stripByteCounts)
        return 0;
    if (info->stripCount > 1) {
        const u32 rps = info->rowsPerStrip;
        if (rps == 0 || info->stripCount != (info->imageLength + rps - 1) / rps)
            return 0;
    }
    // The decoders index both tables by strip.
    if (info->byteCountCount != info->stripCount)
        return 0;
    if (info->refused)
        return 0;
    return 1;
}

void TiffFreeData(TiffInfo_t* info) {
    for (mmHandle* h : {&info->title, &info->caption, &info->stripOffsets, &info->stripByteCounts,
                        &info->grayResponseCurve, &info->colorMap, &info->stripBuffer}) {
        if (*h)
            mmFree(*h);
        *h = nullptr;
    }
    info->stripBufferPtr = nullptr;
    info->stripChunkSize = 0;
    info->chunksPerStrip = 0;
}

TiffSource_t TiffFileSource(VXFILE_T* file) {
    return TiffSource_t{file, nullptr, file->Size(file)};
}

TiffSource_t TiffPipeSource(PipeObject_t* pipe) {
    return TiffSource_t{nullptr, pipe, PipeSize(pipe)};
}

u32 TiffSourceRead(const TiffSource_t* source, u32 offset, void* buffer, u32 length, u32 ahead) {
    u8* out = static_cast<u8*>(buffer);
    u32 done = 0;
    while (done < length) {
        const u32 piece = length - done < kMaxRead ? length - done : kMaxRead;
        const u32 got = ReadOnce(source, offset + done, out + done, piece, done == 0 ? ahead : 0);
        done += got;
        if (got < piece)
            break;
    }
    return done;
}

void TiffReadHeader(const TiffSource_t* source, TiffInfo_t* info, u32 firstAhead) {
    HeaderReader reader(source, info);
    reader.Run(firstAhead);
}

void TiffReadFileHeader(VXFILE_T* file, TiffInfo_t* info) {
    const TiffSource_t source = TiffFileSource(file);
    file->SetMode(file, VXFILE_MODE_PRIORITY);
    // The first read asks the rest of a small file to be read ahead.
    u32 ahead = 56320;
    if (source.size >= kHeaderBuffer && source.size - kHeaderBuffer < ahead)
        ahead = source.size - kHeaderBuffer;
    TiffReadHeader(&source, info, ahead);
}

void TiffReadPipeHeader(PipeObject_t* pipe, TiffInfo_t* info) {
    const TiffSource_t source = TiffPipeSource(pipe);
    TiffReadHeader(&source, info, 0);
}
