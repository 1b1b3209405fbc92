// Decoding of uncompressed and LZW images: rows of samples, copied as the
// file holds them into bottom-up batches.
#include <cstring>

#include "core/dbfiles/graphicdata_internal.h"
#include "core/dbfiles/lzwdecode.h"
#include "core/runtime/error.h"

namespace graphicdata {

namespace {

constexpr u32 kBufferCategory = 3;

// A window over one strip's bytes in the strip buffer, moved on as the rows
// are read (a strip larger than the buffer is read in pieces).
struct StripWindow {
    const TiffSource_t* source;
    u8* buffer;
    u32 capacity;
    u32 stripOffset;
    u32 stripLength;
    u32 base = 0;    // strip offset of buffer[0]
    u32 length = 0;  // bytes in the buffer

    bool Load(u32 from) {
        if (from >= stripLength)
            return false;
        const u32 n = stripLength - from < capacity ? stripLength - from : capacity;
        base = from;
        length = TiffSourceRead(source, stripOffset + from, buffer, n);
        return length == n;
    }

    // Copies n bytes from strip offset at; false when they cannot be read.
    bool Copy(u32 at, u8* out, u32 n) {
        while (n > 0) {
            if (at < base || at >= base + length) {
                if (!Load(at))
                    return false;
            }
            const u32 k = base + length - at < n ? base + length - at : n;
            std::memcpy(out, buffer + (at - base), k);
            at += k;
            out += k;
            n -= k;
        }
        return true;
    }
};

bool Refill(void* user, LzwStrip_t* strip, u32 from) {
    auto* w = static_cast<StripWindow*>(user);
    if (!w->Load(from))
        return false;
    strip->data = w->buffer;
    strip->base = w->base;
    strip->length = w->length;
    return true;
}

// Bottom-up batches: the batch's first row at the highest address. A last,
// shorter batch of r rows is laid out as a bitmap of r rows from the
// buffer's start.
class Batches {
  public:
    Batches(u32 batchRows, u32 height, u32 rowWidth, void* user, GraphicRowFn fn)
        : height_(height), rowWidth_(rowWidth), user_(user), fn_(fn) {
        batchRows_ = batchRows == 0 ? 1 : (batchRows < height ? batchRows : height);
    }
    ~Batches() {
        if (buffer_)
            mmFree(buffer_);
    }
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // false with error 4 when the buffer cannot be had.
    bool Allocate() {
        // Halved while it passes the largest lockable block.
        while (batchRows_ > 1 &&
               static_cast<u64>(batchRows_) * rowWidth_ >
                   (mmMaxLockSize() < 0xFFFFFFF0u ? mmMaxLockSize() : 0xFFFFFFF0u))
            batchRows_ /= 2;
        const u64 size = static_cast<u64>(batchRows_) * rowWidth_;
        if (size > 0xFFFFFFF0u || !(buffer_ = static_cast<u8*>(mmTAlloc(
                                        static_cast<u32>(size), MM_SINGLE, kBufferCategory, 0)))) {
            SetError(GRAPHIC_ERR_MEMORY);
            return false;
        }
        std::memset(buffer_, 0, static_cast<size_t>(size));
        return true;
    }

    // Where the next row goes.
    u8* Slot() const {
        const u32 rowsThisBatch = height_ - start_ < batchRows_ ? height_ - start_ : batchRows_;
        return buffer_ + static_cast<size_t>(rowsThisBatch - 1 - (counter_ - start_)) * rowWidth_;
    }

    // The row at Slot() is written: hands a full batch (or the last) over.
    void RowDone() {
        ++counter_;
        const u32 rowsThisBatch = height_ - start_ < batchRows_ ? height_ - start_ : batchRows_;
        if (counter_ - start_ == rowsThisBatch) {
            fn_(user_, buffer_, rowsThisBatch, start_);
            start_ = counter_;
        }
    }

    u32 Produced() const { return counter_; }

  private:
    u32 height_;
    u32 rowWidth_;
    void* user_;
    GraphicRowFn fn_;
    u32 batchRows_;
    u8* buffer_ = nullptr;
    u32 counter_ = 0;
    u32 start_ = 0;
};

// Frees a block at the end of a scope.
struct BlockHolder {
    mmHandle block = nullptr;
    ~BlockHolder() {
        if (block)
            mmFree(block);
    }
};

struct DecodingScope {
    ~DecodingScope() { EndDecoding(); }
};

int Fail(u32 code) {
    SetError(code);
    return 0;
}

int DecodeSamples(GraphicDataObject_t* g, u32 batchRows, void* user, GraphicRowFn fn, bool lzw) {
    Private* p = PrivateOf(g);
    TiffInfo_t* t = p->tiff;
    const u32 height = static_cast<u32>(p->bottom - p->top);
    if (g->Width(g) == 0 || height == 0 || !fn)
        return Fail(GRAPHIC_ERR_DECODE);
    if (!BeginDecoding())
        return 0;
    DecodingScope scope;
    SourceUse use(p);
    const TiffSource_t* source = use.Source();

    const u32 bits = t->bitsPerSample;
    const u32 columns = static_cast<u32>(p->right - p->left);
    const u32 rowBytes = (static_cast<u32>(t->imageWidth) * bits + 7) / 8;
    const u32 regionBytes = (columns * bits + 7) / 8;
    const u32 fromByte = static_cast<u32>(p->left) * bits / 8;
    const u32 rowWidth = (columns * bits + 31) / 32 * 4;
    const u32 rps = StripRowsPerStrip(t);
    const u32 first = t->stripCount > 1 ? static_cast<u32>(p->top) / rps : 0;

    Batches batches(batchRows, height, rowWidth, user, fn);
    if (!batches.Allocate())
        return 0;
    u32 capacity = 0;
    if (!MakeStripBuffer(t, source, first, &capacity))
        return 0;
    BlockHolder row;
    if (lzw && !(row.block = mmTAlloc(rowBytes, MM_SINGLE, kBufferCategory, 0)))
        return Fail(GRAPHIC_ERR_MEMORY);
    u8* rowBuffer = static_cast<u8*>(row.block);

    for (u32 s = first; s < t->stripCount && batches.Produced() < height; ++s) {
        if (!StripInside(t, s, source))
            return Fail(GRAPHIC_ERR_DECODE);
        const u32 rows = RowsInStrip(t, s);
        const u32 skip = s == first ? static_cast<u32>(p->top) - s * rps : 0;
        StripWindow w{source, t->stripBufferPtr, capacity, StripOffset(t, s), StripLength(t, s)};
        LzwStrip_t strip{};
        if (lzw) {
            if (!w.Load(0))
                return Fail(GRAPHIC_ERR_DECODE);
            strip = LzwStrip_t{w.buffer, w.base, w.length, w.stripLength, Refill, &w};
            if (!LzwDecoderInit(&strip))
                return Fail(GRAPHIC_ERR_MEMORY);
        } else if (static_cast<u64>(rows) * rowBytes > w.stripLength) {
            return Fail(GRAPHIC_ERR_DECODE);  // the strip is shorter than its rows
        }
        for (u32 r = 0; r < rows && batches.Produced() < height; ++r) {
            if (lzw) {
                // Rows before the region are decoded too: LZW has no way round them.
                if (LzwDecode(&strip, rowBuffer, rowBytes) != LZW_DONE)
                    return Fail(GRAPHIC_ERR_DECODE);
                if (r < skip)
                    continue;
                std::memcpy(batches.Slot(), rowBuffer + fromByte, regionBytes);
            } else {
                if (r < skip)
                    continue;
                if (!w.Copy(r * rowBytes + fromByte, batches.Slot(), regionBytes))
                    return Fail(GRAPHIC_ERR_DECODE);
            }
            batches.RowDone();
        }
    }
    if (batches.Produced() < height)
        return Fail(GRAPHIC_ERR_DECODE);
    return 1;
}

}  // namespace

int DecodeUncompressed(GraphicDataObject_t* g, u32 batchRows, void* user, GraphicRowFn fn) {
    return DecodeSamples(g, batchRows, user, fn, false);
}

int DecodeLzw(GraphicDataObject_t* g, u32 batchRows, void* user, GraphicRowFn fn) {
    return DecodeSamples(g, batchRows, user, fn, true);
}

}  // namespace graphicdata
