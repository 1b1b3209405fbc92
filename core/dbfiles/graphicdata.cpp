// Graphic data objects: creation, the operations other than decoding, the
// strips and their buffer, and copies to a file.
#include "core/dbfiles/graphicdata.h"

#include <cstring>

#include "core/dbfiles/faxdecode.h"
#include "core/dbfiles/graphicdata_internal.h"
#include "core/dbfiles/lzwdecode.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"

namespace graphicdata {

// ---- the source ------------------------------------------------------------------------

SourceUse::SourceUse(Private* p) : p_(p), source_{} {
    // A pipe takes precedence over a file. With neither, or when the file cannot be opened,
    // source_ stays zero-filled.
    if (p->pipe) {
        p->pipe->Activate(p->pipe);
        source_ = TiffPipeSource(p->pipe);
    } else if (p->file) {
        auto* file = static_cast<VXFILE_T*>(p->file);
        // A source of another kind is not held open by the object.
        opened_ = !p->fileOpen && file->Open(file) == 1;
        if (p->fileOpen || opened_)
            source_ = TiffFileSource(file);
    }
}

// Undoes just what the constructor did: the file is closed only if this use opened it, so one held
// open by the object stays open.
SourceUse::~SourceUse() {
    if (p_->pipe)
        p_->pipe->DeActivate(p_->pipe);
    if (opened_) {
        auto* file = static_cast<VXFILE_T*>(p_->file);
        file->Close(file);
    }
}

// ---- strips ------------------------------------------------------------------------------

u32 StripCountOf(const TiffInfo_t* t) {
    return t->stripCount;
}

// A lone strip is taken to cover the whole image, whatever rowsPerStrip says.
u32 StripRowsPerStrip(const TiffInfo_t* t) {
    return t->stripCount > 1 ? t->rowsPerStrip : t->imageLength;
}

// The last strip may be short: with 100 rows and 32 rows per strip, strip 3 starts at row 96 and
// holds 4 rows, while strip 4 starts past the end and holds none.
u32 RowsInStrip(const TiffInfo_t* t, u32 strip) {
    const u32 rps = StripRowsPerStrip(t);
    const u32 start = strip * rps;
    if (start >= t->imageLength)
        return 0;
    return t->imageLength - start < rps ? t->imageLength - start : rps;
}

u32 StripOffset(const TiffInfo_t* t, u32 strip) {
    return static_cast<const u32*>(t->stripOffsets)[strip];
}

u32 StripLength(const TiffInfo_t* t, u32 strip) {
    return static_cast<const u32*>(t->stripByteCounts)[strip];
}

// The index is tested first because StripOffset and StripLength read their arrays unchecked. The
// sum is made in 64 bits, so an offset and length that together pass 32 bits cannot wrap round and
// seem to fit.
bool StripInside(const TiffInfo_t* t, u32 strip, const TiffSource_t* source) {
    return strip < t->stripCount &&
           static_cast<u64>(StripOffset(t, strip)) + StripLength(t, strip) <= source->size;
}

namespace {

constexpr u32 kChunkLimit = 16000;
constexpr u32 kBufferCategory = 3;

// Shared by all graphic objects: set by BeginDecoding, cleared by EndDecoding.
bool gDecoding = false;

// Clears the pointers and sizes along with the block, so that calling it again, or failing to
// allocate afterwards, leaves no stale buffer behind.
void FreeStripBuffer(TiffInfo_t* t) {
    if (t->stripBuffer)
        mmFree(t->stripBuffer);
    t->stripBuffer = nullptr;
    t->stripBufferPtr = nullptr;
    t->stripChunkSize = 0;
    t->chunksPerStrip = 0;
}

}  // namespace

// Replaces the record's strip buffer with one suited to the strips from firstStrip on. On success
// the buffer stays with the record and capacity receives its full size, which can be larger than
// stripChunkSize; on failure an error is set and the record has no buffer.
bool MakeStripBuffer(TiffInfo_t* t, const TiffSource_t* source, u32 firstStrip, u32* capacity) {
    FreeStripBuffer(t);
    if (t->stripCount <= 1) {
        if (!StripInside(t, 0, source)) {
            SetError(GRAPHIC_ERR_DECODE);
            return false;
        }
        const u32 count = StripLength(t, 0);
        // Two chunks, so that the next one can be read while the decoder
        // still holds the end of the last; a strip that fits one chunk needs
        // no more than itself.
        u32 chunk = count < kChunkLimit ? count : kChunkLimit;
        // An empty strip still gets a chunk of 1, which keeps the division for chunksPerStrip
        // valid and the allocation non-zero.
        if (chunk == 0)
            chunk = 1;
        for (;;) {
            // For a strip of 40000 bytes the chunk is 16000, the buffer 32000 and chunksPerStrip
            // 3. For one of 10000 bytes, twice the chunk exceeds the strip, so the buffer is 10000
            // and chunksPerStrip 1.
            const u32 size = 2 * chunk < count ? 2 * chunk : (count ? count : 1);
            t->stripBuffer = mmTAlloc(size, MM_SINGLE, kBufferCategory, 0);
            if (t->stripBuffer) {
                *capacity = size;
                break;
            }
            if (chunk <= 2) {
                // Once a fatal end; nothing about a graphic ends the program.
                SetError(GRAPHIC_ERR_MEMORY);
                return false;
            }
            // Retries with half the chunk, so 40000 bytes would next be tried with a buffer of
            // 16000.
            chunk /= 2;
        }
        t->stripChunkSize = static_cast<u16>(chunk);
        t->chunksPerStrip = static_cast<u16>((count + chunk - 1) / chunk);
    } else {
        // The largest strip that will be read and lies inside the source (a
        // strip outside it fails when it is reached).
        u32 largest = 1;
        // Strips before firstStrip are not read, so their sizes do not matter. Starting from 1
        // keeps the allocation non-zero when the strips are empty or outside the source.
        for (u32 i = firstStrip; i < t->stripCount; ++i)
            if (StripInside(t, i, source) && StripLength(t, i) > largest)
                largest = StripLength(t, i);
        if (largest > mmMaxLockSize() ||
            !(t->stripBuffer = mmTAlloc(largest, MM_SINGLE, kBufferCategory, 0))) {
            SetError(GRAPHIC_ERR_MEMORY);
            return false;
        }
        *capacity = largest;
        // The field has 16 bits, so a larger strip is recorded as 0xFFFF; capacity carries the
        // real size.
        t->stripChunkSize = static_cast<u16>(largest < 0xFFFF ? largest : 0xFFFF);
        t->chunksPerStrip = 1;
    }
    t->stripBufferPtr = static_cast<u8*>(t->stripBuffer);
    return true;
}

// Call EndDecoding only after this has answered true: after a refusal it would clear the flag of
// the decoding still running.
bool BeginDecoding() {
    if (gDecoding) {
        SetError(GRAPHIC_ERR_DECODE);
        return false;
    }
    gDecoding = true;
    return true;
}

void EndDecoding() {
    gDecoding = false;
}

}  // namespace graphicdata

using namespace graphicdata;

namespace {

constexpr u32 kObjectCategory = 1;
constexpr u32 kPrivateCategory = 2;
constexpr u32 kSmallestCopyBuffer = 50;
constexpr u32 kCopyBuffer = 16000;

// ---- operations ----------------------------------------------------------------------------

int Activate(GraphicDataObject_t* g) {
    // Activations nest: the blocks are locked and the pointers set on the first one, and later
    // calls just answer the count.
    if (CoreFirstActivation(&g->activations)) {
        g->priv = mmLock(g->privateHandle);
        Private* p = PrivateOf(g);
        if (p->tiffHandle)
            p->tiff = static_cast<TiffInfo_t*>(mmLock(p->tiffHandle));
    }
    return static_cast<int>(g->activations);
}

int DeActivate(GraphicDataObject_t* g) {
    // The count is tested first so that a surplus DeActivate does nothing and answers 0.
    if (g->activations > 0 && CoreLastDeactivation(&g->activations)) {
        mmUnlock(g->privateHandle);
        g->priv = nullptr;
    }
    return static_cast<int>(g->activations);
}

// Frees what the private block refers to before the block itself. A second call returns at once
// because privateHandle has been cleared. The file object is closed if held open but not freed,
// and a pipe is left alone.
void Destroy(GraphicDataObject_t* g) {
    if (!g->privateHandle)
        return;
    Private* p = PrivateOf(g);
    if (p->imageInfo)
        mmFree(p->imageInfo);  // its palette is the record's color map or curve
    if (p->tiffHandle) {
        // The record's own data must go first, since TiffFreeData needs the record to find it.
        TiffFreeData(static_cast<TiffInfo_t*>(p->tiffHandle));
        mmFree(p->tiffHandle);
    }
    if (p->file && p->fileOpen) {
        auto* file = static_cast<VXFILE_T*>(p->file);
        file->Close(file);
    }
    mmFree(g->privateHandle);
    g->privateHandle = nullptr;
    g->priv = nullptr;
    g->activations = 0;
}

int SetVerticalScale(GraphicDataObject_t* g, u16 tenths) {
    PrivateOf(g)->verticalScale = tenths;
    return 1;
}

int SetHorizontalScale(GraphicDataObject_t* g, u16 tenths) {
    PrivateOf(g)->horizontalScale = tenths;
    return 1;
}

i32 Clamp(i32 v, i32 low, i32 high) {
    return v < low ? low : (v > high ? high : v);
}

// With an image 100 wide, a region from 21 to 300 is stored as 16 to 100. Without a TIFF record
// the values are stored with no clamping.
i32 SetRegion(GraphicDataObject_t* g, const GraphicRect_t* r) {
    Private* p = PrivateOf(g);
    // Rounded toward zero, as the rows are cut at whole bytes.
    p->left = r->left - r->left % 8;
    p->top = r->top;
    p->right = r->right;
    p->bottom = r->bottom;
    if (p->tiff) {
        // Kept inside the image: nothing outside it is ever copied.
        const i32 w = p->tiff->imageWidth;
        const i32 h = p->tiff->imageLength;
        p->left = Clamp(p->left, 0, w);
        // The low limit is the left edge just clamped, so a reversed rectangle becomes an empty
        // one and right - left is never negative; bottom follows top likewise.
        p->right = Clamp(p->right, p->left, w);
        p->top = Clamp(p->top, 0, h);
        p->bottom = Clamp(p->bottom, p->top, h);
    }
    return p->left;
}

u32 Height(GraphicDataObject_t* g) {
    const Private* p = PrivateOf(g);
    if (p->verticalScale == 0)
        return 0;  // no scale set
    // Each edge is scaled and truncated on its own, so the heights of adjoining regions add up to
    // that of the whole. At scale 15, rows 0 to 1 give 0 and rows 1 to 3 give 2, the same total as
    // rows 0 to 3.
    const i64 h = static_cast<i64>(p->bottom) * 10 / p->verticalScale -
                  static_cast<i64>(p->top) * 10 / p->verticalScale;
    return static_cast<u16>(h);
}

u32 Width(GraphicDataObject_t* g) {
    const Private* p = PrivateOf(g);
    if (p->horizontalScale == 0)
        return 0;
    // Works in whole bytes of eight columns, dropping a partial byte at the right: for 0 to 100 at
    // scale 20, 12 * 10 / 20 = 6 bytes, a width of 48.
    const i64 bytes = static_cast<i64>(p->right / 8) * 10 / p->horizontalScale -
                      static_cast<i64>(p->left / 8) * 10 / p->horizontalScale;
    return 8u * static_cast<u16>(bytes);
}

mmHandle Title(GraphicDataObject_t* g) {
    const Private* p = PrivateOf(g);
    return p->tiff ? p->tiff->title : nullptr;
}

mmHandle Caption(GraphicDataObject_t* g) {
    const Private* p = PrivateOf(g);
    return p->tiff ? p->tiff->caption : nullptr;
}

// Built once and then answered from the private block. The palette handle is borrowed from the
// TIFF record, so neither it nor the result is the caller's to free.
mmHandle ImageInfo(GraphicDataObject_t* g) {
    Private* p = PrivateOf(g);
    if (p->imageInfo || !p->tiff)
        return p->imageInfo;
    const TiffInfo_t* t = p->tiff;
    GraphicImageInfo_t info{};
    info.width = t->imageWidth;
    info.height = t->imageLength;
    info.bitsPerSample = t->bitsPerSample;
    info.photometric = t->photometric;
    info.xResolution = t->xResolution;
    // Bilevel images get no palette, even if the record has a color map; the zero-filled info
    // leaves palette and grayResponseUnit empty for them.
    if (t->bitsPerSample == 1) {
        info.kind = t->compression == 1 ? GRAPHIC_KIND_UNCOMPRESSED : GRAPHIC_KIND_COMPRESSED;
    } else if (t->colorMap) {
        info.kind = GRAPHIC_KIND_PALETTE;
        info.palette = t->colorMap;
    } else {
        info.kind = GRAPHIC_KIND_UNCOMPRESSED;
        info.palette = t->grayResponseCurve;
        info.grayResponseUnit = t->grayResponseUnit;
    }
    p->imageInfo = mmAlloc(sizeof info, MM_SINGLE, kPrivateCategory, 0);
    std::memcpy(p->imageInfo, &info, sizeof info);
    return p->imageInfo;
}

// Copies the source into a new file beside the target (NativeReplaceBegin)
// in pieces of the largest buffer that can be had (16000 bytes down
// to more than 50), then puts it in the target's place: a save that fails
// leaves what the target held and no part of the copy.
int SaveAs(GraphicDataObject_t* g, const char* path) {
    Private* p = PrivateOf(g);
    // Once this succeeds, every path must reach NativeReplaceEnd, so later failures set ok to 0
    // rather than return.
    const NativeFileHandle slot = NativeReplaceBegin(path);
    if (slot < 0) {
        SetError(GRAPHIC_ERR_SAVE);
        return 0;
    }
    SourceUse use(p);
    const u32 length = use.Source()->size;
    mmHandle buffer = nullptr;
    u32 size = length < kCopyBuffer ? length : kCopyBuffer;
    // Halving from 16000 passes 125 and 62 and stops at 31. A source of 50 bytes or less never
    // enters the loop, so it ends in the error below.
    while (size > kSmallestCopyBuffer && !(buffer = mmTAlloc(size, MM_SINGLE, 3, 0)))
        size /= 2;
    int ok = 0;
    if (!buffer) {
        SetError(GRAPHIC_ERR_SAVE);
    } else {
        ok = 1;
        for (u32 at = 0; at < length;) {
            const u32 got = TiffSourceRead(use.Source(), at, buffer, size);
            if (got == 0) {
                // The source ended before its size: the copy would be cut.
                SetError(GRAPHIC_ERR_SAVE);
                ok = 0;
                break;
            }
            if (NativeWrite(slot, buffer, got) != static_cast<i32>(got)) {
                SetError(NATIVE_ERR_IO);
                ok = 0;
                break;
            }
            // Advances by what was actually read, so a read shorter than the buffer is continued
            // from the right place.
            at += got;
        }
        mmFree(buffer);
    }
    return NativeReplaceEnd(slot, path, ok);
}

// Stands in the template so that DecodeRows can be called on an object with no readable image and
// fails with an error.
int DecodeNothing(GraphicDataObject_t*, u32, void*, GraphicRowFn) {
    SetError(GRAPHIC_ERR_DECODE);
    return 0;
}

using GD = GraphicDataObject_t;

// Until a readable image is known the object has no size, title, caption or
// image information and decodes nothing; ReadTiff adds the image's own.
constexpr GraphicDataObject_t kTemplate = {
    Activate,
    DeActivate,
    Destroy,
    SaveAs,
    SetVerticalScale,
    SetHorizontalScale,
    SetRegion,
    CoreZeroOp<decltype(GD::Height)>(),
    CoreZeroOp<decltype(GD::Width)>(),
    DecodeNothing,
    CoreZeroOp<decltype(GD::Title)>(),
    CoreZeroOp<decltype(GD::Caption)>(),
    CoreZeroOp<decltype(GD::ImageInfo)>(),
    nullptr,
    nullptr,
    0,
};

// The object and its private state (zero-filled).
GraphicDataObject_t* NewObject(mmHandle* handle) {
    GraphicDataObject_t* g = nullptr;
    *handle = CoreHandleCreate(&g, kTemplate, kObjectCategory);
    g->privateHandle = mmAlloc(sizeof(Private), MM_SINGLE | MM_ZEROFILL, kPrivateCategory, 0);
    std::memset(g->privateHandle, 0, sizeof(Private));
    return g;
}

// Replaces the template's zero operations; call it only after ValidateTiff has accepted the
// record.
void AddTiffOperations(GraphicDataObject_t* g, const TiffInfo_t* t) {
    g->Height = Height;
    g->Width = Width;
    g->Title = Title;
    g->Caption = Caption;
    g->ImageInfo = ImageInfo;
    switch (t->compression) {
        case 1:
            g->DecodeRows = DecodeUncompressed;
            break;
        case 4:
            g->DecodeRows = DecodeGroup4;
            break;
        case 5:
            g->DecodeRows = DecodeLzw;
            break;
        default:
            break;  // ValidateTiff admits no other
    }
}

// Reads and checks the header; false (the object destroyed, error 310) when
// the image cannot be decoded.
bool ReadTiff(GraphicDataObject_t* g, mmHandle handle, bool fromFile) {
    Private* p = PrivateOf(g);
    p->sourceKind = GRAPHIC_SOURCE_TIFF;
    p->tiffHandle = mmAlloc(sizeof(TiffInfo_t), MM_SINGLE | MM_ZEROFILL, kPrivateCategory, 0);
    p->tiff = static_cast<TiffInfo_t*>(p->tiffHandle);
    InitialiseTiffData(p->tiff);
    // The header readers report through the last error, so the code from before is kept: a
    // not-TIFF error left by earlier work must not condemn this image.
    const u32 before = LastErrorCode();
    u32 fileSize = 0;
    if (fromFile) {
        auto* file = static_cast<VXFILE_T*>(p->file);
        TiffReadFileHeader(file, p->tiff);
        fileSize = file->Size(file);
    } else {
        // The inner scope ends the use of the pipe before the failure path below can destroy the
        // private block that SourceUse points to.
        SourceUse use(p);
        TiffReadHeader(use.Source(), p->tiff, 0);
    }
    const bool notTiff = LastErrorCode() == GRAPHIC_ERR_NOT_TIFF && before != GRAPHIC_ERR_NOT_TIFF;
    // Must come before the failure path, which frees the record being reported.
    if (fromFile && ReportOn())
        ReportHeader(p->tiff, fileSize, notTiff);
    if (notTiff || !ValidateTiff(p->tiff)) {
        // Destroy works through the object, so the handle is freed after it. The error is set last
        // so that the cleanup cannot replace it.
        g->Destroy(g);
        mmFree(handle);
        SetError(GRAPHIC_ERR_NOT_TIFF);
        return false;
    }
    AddTiffOperations(g, p->tiff);
    return true;
}

}  // namespace

mmHandle FileGraphicDataCreate(i32 kind, mmHandle file) {
    mmHandle handle = nullptr;
    GraphicDataObject_t* g = NewObject(&handle);
    Private* p = PrivateOf(g);
    p->sourceKind = kind;
    p->file = file;
    // The file is kept but not opened here; SourceUse opens it for each use, and Destroy does not
    // close it because fileOpen is 0.
    if (kind != GRAPHIC_SOURCE_TIFF)
        return handle;
    auto* f = static_cast<VXFILE_T*>(file);
    if (f)
        f->SetMode(f, VXFILE_MODE_PRIORITY);
    // A null file shares the path of one that will not open. As fileOpen is still 0, Destroy makes
    // no attempt to close it.
    if (!f || !f->Open(f)) {
        g->Destroy(g);
        mmFree(handle);
        SetError(GRAPHIC_ERR_NOT_TIFF);
        return nullptr;
    }
    // Set before ReadTiff, so that a rejected image has its file closed by Destroy.
    p->fileOpen = 1;
    return ReadTiff(g, handle, true) ? handle : nullptr;
}

// The pipe is not activated here, since ReadTiff does so around the header read. A null pipe
// answers null without setting an error.
mmHandle PipeGraphicDataCreate(PipeObject_t* pipe) {
    if (!pipe)
        return nullptr;
    mmHandle handle = nullptr;
    GraphicDataObject_t* g = NewObject(&handle);
    PrivateOf(g)->pipe = pipe;
    return ReadTiff(g, handle, false) ? handle : nullptr;
}

// Also clears the decoding flag, so a test that stopped halfway through a decoding cannot block
// the next one.
void GraphicDataResetForTests() {
    EndDecoding();
    ReportResetForTests();
    FaxResetForTests();
    LzwResetForTests();
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, GraphicDataResetForTests);
