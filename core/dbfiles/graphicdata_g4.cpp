// The Group 4 driver: feeds the strips to the bilevel decoder and collects
// its rows into top-down batches through OutputCallback.
#include <cstring>

#include "core/dbfiles/faxdecode.h"
#include "core/dbfiles/graphicdata_internal.h"
#include "core/runtime/bufarray.h"
#include "core/runtime/error.h"

namespace {

// The batch being filled (process-wide, as the decoder's sink has no user
// value).
struct Output {
    // Null while no region is being decoded; OutputCallback then drops the rows it gets.
    u8* buffer = nullptr;
    u32 rowWidth = 0;
    u32 batchRows = 0;
    // counter - handed is the number of rows waiting in buffer, and so the slot of the next row.
    u32 counter = 0;  // rows produced
    u32 handed = 0;   // rows handed to the callback
    u32 height = 0;   // rows of the region
    GraphicRowFn fn = nullptr;
    void* user = nullptr;
};

Output gOut;

// Passes the batch on with handed still at its old value, so the callback gets the region row its
// first line belongs to. The buffer is overwritten as soon as fn returns. Refilling it with 0xFF
// matters because a later row shorter than rowWidth leaves the rest of its slot as it was.
void HandOver(u32 rows) {
    gOut.fn(gOut.user, gOut.buffer, rows, gOut.handed);
    gOut.handed += rows;
    std::memset(gOut.buffer, 0xFF, static_cast<size_t>(gOut.batchRows) * gOut.rowWidth);
}

}  // namespace

// Takes one decoded row and answers 1 once it was the region's last, otherwise 0. Rows beyond the
// region's height are dropped.
int OutputCallback(const u8* row, u32 length) {
    if (!gOut.buffer || gOut.counter >= gOut.height)
        return 0;
    // With batches of 8 rows, counter 19 and handed 16, the row goes to slot 3.
    u8* slot = gOut.buffer + static_cast<size_t>(gOut.counter - gOut.handed) * gOut.rowWidth;
    std::memcpy(slot, row, length < gOut.rowWidth ? length : gOut.rowWidth);
    ++gOut.counter;
    // The second test sends off a short last batch: 20 rows in batches of 8 are handed over as 8,
    // 8 and 4.
    if (gOut.counter - gOut.handed == gOut.batchRows || gOut.counter == gOut.height)
        HandOver(gOut.counter - gOut.handed);
    return gOut.counter >= gOut.height ? 1 : 0;
}

namespace graphicdata {

namespace {

constexpr u32 kBufferCategory = 3;
constexpr u32 kReverseLimit = 32767;

// Cleans up on every return after BeginDecoding. gOut is cleared because it points into the freed
// batch, and EndDecoding comes last so that no other decoding can begin while the shared state is
// still in use.
struct Scope {
    mmHandle batch = nullptr;
    ~Scope() {
        if (batch)
            mmFree(batch);
        gOut = Output{};
        FaxFreeWorkAreas();
        EndDecoding();
    }
};

// Reads n bytes of the strip at `at` into out, bit-reversed for data stored
// most significant bit first; false when they cannot be read.
bool ReadPiece(const TiffSource_t* source, const TiffInfo_t* t, u32 at, u8* out, u32 n) {
    if (TiffSourceRead(source, at, out, n) != n)
        return false;
    // ReverseBitOrder gets at most kReverseLimit bytes a call: 40000 bytes go as 32767 and 7233.
    if (t->fillOrder != 2)
        for (u32 done = 0; done < n; done += kReverseLimit)
            ReverseBitOrder(out + done,
                            static_cast<i32>(n - done < kReverseLimit ? n - done : kReverseLimit));
    return true;
}

// Tells the decoder what follows the bytes it has. A strip of 20000 bytes in a buffer of 16000 is
// first FAX_MORE_FOLLOWS, then, with all 20000 delivered, one of the two strip ends.
u16 LastInput(u32 delivered, u32 length, bool lastStrip) {
    if (delivered < length)
        return FAX_MORE_FOLLOWS;
    return lastStrip ? FAX_LAST_STRIP_ENDS : FAX_STRIP_ENDS;
}

int Fail(u32 code) {
    SetError(code);
    return 0;
}

}  // namespace

int DecodeGroup4(GraphicDataObject_t* g, u32 batchRows, void* user, GraphicRowFn fn) {
    Private* p = PrivateOf(g);
    TiffInfo_t* t = p->tiff;
    const u32 w = g->Width(g);
    const u32 height = g->Height(g);
    if (w == 0 || height == 0 || !fn)
        return Fail(GRAPHIC_ERR_DECODE);
    if (!BeginDecoding())
        return 0;
    // Must come after BeginDecoding has succeeded, or its destructor would end the decoding that
    // is already running. Being declared before use, it is destroyed after it, so the source is
    // let go first.
    Scope scope;
    SourceUse use(p);
    const TiffSource_t* source = use.Source();

    // Rows are padded to 16 bits: a width of 16 gives 2 bytes, 17 gives 4.
    const u32 rowWidth = (w + 15) / 16 * 2;
    const u32 batch = batchRows == 0 ? 1 : (batchRows < height ? batchRows : height);
    // Multiplied in 64 bits, so that the size test below sees the true product and not a wrapped
    // one.
    const u64 batchSize = static_cast<u64>(batch) * rowWidth;
    if (batchSize > 0xFFFFFFF0u ||
        !(scope.batch = mmTAlloc(static_cast<u32>(batchSize), MM_SINGLE, kBufferCategory, 0)))
        return Fail(GRAPHIC_ERR_MEMORY);
    std::memset(scope.batch, 0xFF, static_cast<size_t>(batchSize));
    if (!FaxAllocateWorkAreas(t->imageWidth, t->imageLength))
        return Fail(GRAPHIC_ERR_MEMORY);

    const bool several = t->stripCount > 1;
    const u32 rps = StripRowsPerStrip(t);
    // The strip that holds the region's top row: top 250 at 100 rows per strip gives strip 2, of
    // which the loop skips 250 - 200 = 50 rows. A single strip is strip 0 and skips top rows.
    const u32 first = several ? static_cast<u32>(p->top) / rps : 0;
    u32 capacity = 0;
    if (!MakeStripBuffer(t, source, first, &capacity))
        return 0;
    u8* buffer = t->stripBufferPtr;

    FaxSetCompression(4);
    FaxSetWhiteIsZero(t->photometric == 0 ? 1 : 0);
    FaxSetLineWidth(t->imageWidth);
    // Scales are kept in tenths: 25 is passed as 2 and 5, and 10 is full size.
    FaxSetVerticalScale(p->verticalScale / 10);
    FaxSetVerticalTenths(p->verticalScale % 10);
    FaxSetHorizontalScale(p->horizontalScale / 10);
    FaxSetHorizontalTenths(p->horizontalScale % 10);
    FaxSetLeftColumn(static_cast<u16>(p->left));
    FaxSetRightColumn(static_cast<u16>(p->right));
    FaxSetRowSink(OutputCallback);
    // Has to be in place before the first FaxDecode, whose rows arrive through OutputCallback.
    gOut = Output{static_cast<u8*>(scope.batch), rowWidth, batch, 0, 0, height, fn, user};

    const bool reduced = p->verticalScale != 10;
    bool done = false;  // the region's rows are produced
    for (u32 s = first; s < t->stripCount && !done; ++s) {
        if (!StripInside(t, s, source))
            return Fail(GRAPHIC_ERR_DECODE);
        const u32 rows = RowsInStrip(t, s);
        const u32 skip = s == first ? static_cast<u32>(p->top) - s * rps : 0;
        FaxSetRowsPerStrip(static_cast<u16>(rows), t->imageLength);
        FaxSetRowsToSkip(static_cast<u16>(skip));
        FaxSetRowsToProduce(static_cast<u16>(several ? rows - skip : height));
        // At full scale each strip starts as an image of its own; at a reduced scale only the
        // first one does.
        FaxSetMode(s == first ? FAX_MODE_NEW_IMAGE
                              : (reduced ? FAX_MODE_NEW_STRIP : FAX_MODE_NEW_IMAGE));

        const u32 at = StripOffset(t, s);
        const u32 length = StripLength(t, s);
        const bool lastStrip = s + 1 == t->stripCount;
        u32 delivered = length < capacity ? length : capacity;
        if (!ReadPiece(source, t, at, buffer, delivered))
            return Fail(GRAPHIC_ERR_DECODE);
        FaxSetInput(buffer);
        FaxSetInputSize(capacity);
        FaxSetInputLength(delivered);
        FaxSetLastInput(LastInput(delivered, length, lastStrip));
        for (;;) {
            const u16 result = FaxDecode();
            if (result == FAX_MORE_INPUT) {
                // The next window of the strip, behind the bytes still unread.
                const u32 kept = FaxUnreadBytes();
                // With a capacity of 16000, 100 bytes kept and 24000 still to come, 15900 are read
                // in behind the kept ones at the front of the buffer.
                const u32 room = capacity - kept;
                const u32 more = length - delivered < room ? length - delivered : room;
                // Without this stop the loop would call the decoder again and again with no new
                // input.
                if (more == 0) {
                    // The decoder asks for more only while some is left.
                    ReportStripError(s, result);
                    return Fail(GRAPHIC_ERR_DECODE);
                }
                if (!ReadPiece(source, t, at + delivered, buffer + kept, more))
                    return Fail(GRAPHIC_ERR_DECODE);
                delivered += more;
                // Counts the new bytes only, not the kept ones before them.
                FaxSetInputLength(more);
                FaxSetLastInput(LastInput(delivered, length, lastStrip));
                FaxSetMode(FAX_MODE_CONTINUE);
                continue;
            }
            if (result == FAX_ROWS_DONE) {
                // With several strips this result ends just the current strip, unless the region
                // has all its rows.
                done = !several || gOut.counter >= height;
                break;
            }
            // The end of a strip, or an error: with several strips at a
            // reduced scale the decoding goes on with the next strip.
            if (several && reduced)
                break;
            ReportStripError(s, result);
            return Fail(GRAPHIC_ERR_DECODE);
        }
    }
    // OutputCallback hands over the last batch itself when the region is full; rows still wait
    // here only if the strips ended before that.
    if (gOut.counter > gOut.handed)
        HandOver(gOut.counter - gOut.handed);
    return 1;
}

}  // namespace graphicdata
