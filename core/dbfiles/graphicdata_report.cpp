// The diagnostic report of TIFF headers: warnings and errors about what was
// read, then the header block, written to a run-time library stream.
#include <cstring>

#include "core/dbfiles/graphicdata_internal.h"

namespace {

// Borrowed from the caller of GraphicDataLogging; nothing here closes it.
std::FILE* gStream = nullptr;
u32 gFlags = 0;

const char* CompressionName(u32 compression) {
    switch (compression) {
        case 1:
            return "None";
        case 2:
            return "Group3 1D";
        case 3:
            return "Group3 2D";
        case 4:
            return "Group4";
        case 5:
            return "LZW";
        case 32773:
            return "Packbits";
        default:
            return "????";
    }
}

// Uses the handle directly as the address of the text, without locking it; a missing text stays
// null.
const char* Text(mmHandle h) {
    return h ? static_cast<const char*>(h) : nullptr;
}

}  // namespace

// A null stream or flags of 0 turns the report off. The answer is the stream just set, not the
// previous one.
std::FILE* GraphicDataLogging(std::FILE* stream, u32 flags) {
    gStream = stream;
    gFlags = flags;
    return stream;
}

namespace graphicdata {

bool ReportOn() {
    return gStream && gFlags;
}

// Writes to gStream without testing it, so ReportOn must have answered true before the call. The
// messages come first, and whether there were any decides what follows them.
void ReportHeader(const TiffInfo_t* t, u32 fileSize, bool notTiff) {
    std::FILE* out = gStream;
    if (notTiff) {
        std::fprintf(out, "Error: Not a TIFF file\n");
        return;
    }
    // Bytes of an unpacked row, rounded up: 1728 pixels of 1 bit take 216. The 64-bit arithmetic
    // keeps the products from wrapping.
    const u64 rowBytes = (static_cast<u64>(t->imageWidth) * t->bitsPerSample + 7) / 8;
    const u64 raw = t->imageLength * rowBytes;
    const u32 strips = t->stripCount;
    const u32* counts = static_cast<const u32*>(t->stripByteCounts);
    u32 largest = 0;
    // The byte counts are read as an array only for two or more strips, and no further than
    // byteCountCount entries. For a single strip largest stays 0.
    if (strips >= 2 && counts)
        for (u32 i = 0; i < strips && i < t->byteCountCount; ++i)
            if (counts[i] > largest)
                largest = counts[i];
    // File size as a percentage of the unpacked size, cut to a whole number: 95000 of 100000 bytes
    // is 95 and draws the warning, 90.9 becomes 90 and does not. An unpacked size of 0 would
    // divide by zero, so it gives 0.
    const long percent = raw ? static_cast<long>(static_cast<u64>(fileSize) * 100 / raw) : 0;
    const char* title = Text(t->title);
    const char* caption = Text(t->caption);
    const u32 bits = t->bitsPerSample;
    const u32 c = t->compression;

    bool printed = false;
    // Prints the message if the condition holds and remembers that one was printed. The value is
    // passed to formats without a conversion too, where fprintf ignores it; a format that uses it
    // needs %li.
    auto line = [&](bool condition, const char* format, long value = 0) {
        if (!condition)
            return;
        std::fprintf(out, format, value);
        printed = true;
    };
    line(raw != 0 && percent > 90, "Warning: Compression ratio %li%% is bad\n", percent);
    line(strips >= 2 && largest > 10240, "Warning: Largest strip is %li bytes\n", largest);
    line(t->xResolution == 0 || t->yResolution == 0, "Warning: Zero resolution\n");
    line(!title, "Warning: Image has no title\n");
    line(strips > 256, "Warning: Large number of strips\n");
    line(t->imageLength == 0 || t->imageWidth == 0, "Error: Zero dimension\n");
    // One cause can draw several messages: compression 1 with 1 bit per sample fails here and
    // again in the monochrome test.
    line(c != 4 && c != 5, "Error: Unsupported compression\n");
    line(t->samplesPerPixel != 1 || (bits != 1 && bits != 4 && bits != 8),
         "Error: Do not support image pixel type\n");
    // Leaves 0, 1 and 3 as accepted values.
    line(t->photometric == 2 || t->photometric > 3, "Error: Invalid photometric value %li\n",
         t->photometric);
    line(bits == 1 && c != 4, "Error: Invalid compression for monochrome image\n");
    line(bits != 1 && c != 5, "Error: Invalid compression for greyscale image\n");
    line(!t->stripOffsets || !t->stripByteCounts, "Error: Missing offsets or strip sizes\n");
    // The zero test must come first, as it guards the division. The strip count has to be the
    // rounded-up quotient: 1000 rows at 300 per strip need 4.
    line(strips >= 2 && (t->rowsPerStrip == 0 ||
                         strips != (t->imageLength + t->rowsPerStrip - 1u) / t->rowsPerStrip),
         "Error: Rows per strip not consistent with number of strips\n");
    // The arguments are evaluated even when the condition is false, so the length needs its own
    // null test.
    line(title && std::strlen(title) > 80, "Warning: Title is %li characters long\n",
         title ? static_cast<long>(std::strlen(title)) : 0);
    line(caption && std::strlen(caption) > 80, "Warning: Caption is %li characters long\n",
         caption ? static_cast<long>(std::strlen(caption)) : 0);

    // Any message brings the header block with it, so that the values behind it can be seen;
    // without messages the flag decides.
    if (printed || (gFlags & GRAPHIC_REPORT_HEADER)) {
        std::fprintf(out, "\nTiff Header Information:\n");
        std::fprintf(out, "Title            %s\n", title ? title : "<none>");
        std::fprintf(out, "Caption          %s\n", caption ? caption : "<none>");
        std::fprintf(out, "Compression      %s\n", CompressionName(c));
        std::fprintf(out, "Dimensions       %i, %i\n", t->imageWidth, t->imageLength);
        std::fprintf(out, "Resolution       %li, %li\n", static_cast<long>(t->xResolution),
                     static_cast<long>(t->yResolution));
        std::fprintf(out, "Number of strips %i\n", t->stripCount);
        std::fprintf(out, "Rows per strip   %i\n", t->rowsPerStrip);
        std::fprintf(out, "Bits per sample  %i\n", t->bitsPerSample);
        std::fprintf(out, "Sample per pixel %i\n", t->samplesPerPixel);
        if (strips >= 2)
            std::fprintf(out, "Largest strip is %li bytes\n", static_cast<long>(largest));
        std::fprintf(out, "Compression performance %li to %li bytes (%li%%)\n",
                     static_cast<long>(raw), static_cast<long>(fileSize), percent);
    }
    // The header block does not set printed, so a header without messages can get both the block
    // and this line.
    if (!printed)
        std::fprintf(out, "(Tiff file header OK)\n");
}

// Tests ReportOn itself, so decoders can call it whether or not a report is wanted. Strips are
// numbered from 0.
void ReportStripError(u32 strip, u32 result) {
    if (ReportOn())
        std::fprintf(gStream,
                     "Error: Problem detected in strip %i by decompression software, error code "
                     "%i\n",
                     static_cast<int>(strip), static_cast<int>(result));
}

void ReportResetForTests() {
    gStream = nullptr;
    gFlags = 0;
}

}  // namespace graphicdata
