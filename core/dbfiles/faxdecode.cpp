// The bilevel (CCITT Group 4) image decoder.
#include "core/dbfiles/faxdecode.h"

#include <cstring>
#include <utility>

#include "core/runtime/mm.h"

namespace {

// ---- code tables --------------------------------------------------------------------
//
// The codes as the Recommendations print them, first transmitted bit first.

struct Code {
    u16 value;
    const char* bits;
};

// T.4 terminating codes (runs 0-63), white then black.
const Code kWhiteTerminating[] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},
    {5, "1100"},      {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},
    {10, "00111"},    {11, "01000"},    {12, "001000"},   {13, "000011"},   {14, "110100"},
    {15, "110101"},   {16, "101010"},   {17, "101011"},   {18, "0100111"},  {19, "0001100"},
    {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},  {24, "0101000"},
    {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"},
    {35, "00010100"}, {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"},
    {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"}, {44, "00101101"},
    {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"},
    {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
};

const Code kBlackTerminating[] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
};

// T.4 make-up codes (multiples of 64).
const Code kWhiteMakeUp[] = {
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},
    {320, "00110110"},   {384, "00110111"},   {448, "01100100"},   {512, "01100101"},
    {576, "01101000"},   {640, "01100111"},   {704, "011001100"},  {768, "011001101"},
    {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},    {1728, "010011011"},
};

const Code kBlackMakeUp[] = {
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},
    {256, "000001011011"},   {320, "000000110011"},   {384, "000000110100"},
    {448, "000000110101"},   {512, "0000001101100"},  {576, "0000001101101"},
    {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},
    {1024, "0000001110100"}, {1088, "0000001110101"}, {1152, "0000001110110"},
    {1216, "0000001110111"}, {1280, "0000001010010"}, {1344, "0000001010011"},
    {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes shared by both colours (T.4, for runs over 1728).
const Code kExtendedMakeUp[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// T.6 mode codes.
enum Mode : u16 { kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3 };
const Code kModes[] = {
    {kPass, "0001"},   {kHorizontal, "001"}, {kV0, "1"},       {kVR1, "011"},     {kVR2, "000011"},
    {kVR3, "0000011"}, {kVL1, "010"},        {kVL2, "000010"}, {kVL3, "0000010"},
};

constexpr u32 kWhiteBits = 12;
constexpr u32 kBlackBits = 13;
constexpr u32 kModeBits = 7;

// A table entry: what the code stands for and its length (0: no code starts
// with these bits).
struct Entry {
    u16 value;
    u8 length;
};

Entry gWhite[1 << kWhiteBits];
Entry gBlack[1 << kBlackBits];
Entry gMode[1 << kModeBits];
bool gTablesBuilt = false;

// Enters a code in a table indexed by the next bits taken least significant
// first: the code's first bit is bit 0 of the index.
template <size_t N>
void Enter(Entry* table, u32 tableBits, const Code (&codes)[N]) {
    for (const Code& c : codes) {
        const u32 length = static_cast<u32>(std::strlen(c.bits));
        u32 prefix = 0;
        for (u32 i = 0; i < length; ++i)
            if (c.bits[i] == '1')
                prefix |= 1u << i;
        for (u32 rest = 0; rest < (1u << (tableBits - length)); ++rest)
            table[prefix | (rest << length)] = Entry{c.value, static_cast<u8>(length)};
    }
}

void BuildTables() {
    if (gTablesBuilt)
        return;
    Enter(gWhite, kWhiteBits, kWhiteTerminating);
    Enter(gWhite, kWhiteBits, kWhiteMakeUp);
    Enter(gWhite, kWhiteBits, kExtendedMakeUp);
    Enter(gBlack, kBlackBits, kBlackTerminating);
    Enter(gBlack, kBlackBits, kBlackMakeUp);
    Enter(gBlack, kBlackBits, kExtendedMakeUp);
    Enter(gMode, kModeBits, kModes);
    gTablesBuilt = true;
}

// ---- the process's parameter block and work areas ------------------------------------------

struct Parameters {
    u8* input = nullptr;
    u32 inputSize = 0;
    u32 inputLength = 0;
    u16 last = 0;
    char compression = 0;
    u16 whiteIsZero = 0;
    u16 lineWidth = 0;
    u16 mode = 0;
    u16 vReduction = 1, hReduction = 1, hTenths = 0, vTenths = 0;
    FaxRowSink sink = nullptr;
    u16 rowsToProduce = 0;
    u16 left = 0, right = 0;
    u16 rowsToSkip = 0;
    u16 rowsPerStrip = 0, imageHeight = 0;
};

struct WorkAreas {
    mmHandle block = nullptr;
    u32* reference = nullptr;  // changing elements of the reference line
    u32* coding = nullptr;     // ... and of the line being decoded
    u32 listCapacity = 0;      // entries of each list
    u8* line = nullptr;        // the output line, white = 1
    u32 lineBytes = 0;
    u8* selection = nullptr;  // per image row (from 1): 2 when it gives output
    u32 selectionRows = 0;
    u32 maxWidth = 0;
};

// Decoding state: the input, the lines, the counts.
struct State {
    u32 length = 0;  // bytes valid at the start of the input buffer
    u32 bitPos = 0;  // next bit to read, from the buffer's start
    u32 referenceCount = 0;
    u32 rowsDecoded = 0;  // since the last new-image start
    u32 stripRows = 0;    // since the last start
    u32 rowsOutput = 0;
    u32 firstByte = 0, byteCount = 0;
    u32 scale = 10;  // s = 10 * horizontal reduction + tenths
    u32 width = 0;
};

Parameters gP;
WorkAreas gW;
State gS;

enum class Step { kDone, kNeedInput, kInvalid };

// ---- bits ------------------------------------------------------------------------------

u32 BitsLeft() {
    return gS.length * 8 - gS.bitPos;
}

// The next bits (up to 16) least significant first; bits past the input
// read as 0.
u32 Peek() {
    const u32 at = gS.bitPos / 8;
    u32 v = 0;
    for (u32 i = 0; i < 3 && at + i < gS.length; ++i)
        v |= static_cast<u32>(gP.input[at + i]) << (8 * i);
    return v >> (gS.bitPos % 8);
}

// Looks the next code up: kDone with the entry, kNeedInput when the bits at
// hand end before a code could be told, kInvalid when none starts here.
Step Lookup(const Entry* table, u32 tableBits, Entry* out) {
    const Entry e = table[Peek() & ((1u << tableBits) - 1)];
    const u32 left = BitsLeft();
    if (e.length == 0)
        return left < tableBits ? Step::kNeedInput : Step::kInvalid;
    if (e.length > left)
        return Step::kNeedInput;
    gS.bitPos += e.length;
    *out = e;
    return Step::kDone;
}

// A run of one colour: make-up codes, then a terminating code.
Step ReadRun(bool black, u32* run) {
    u32 total = 0;
    for (;;) {
        Entry e;
        const Step s = black ? Lookup(gBlack, kBlackBits, &e) : Lookup(gWhite, kWhiteBits, &e);
        if (s != Step::kDone)
            return s;
        total += e.value;
        if (total > gS.width)
            return Step::kInvalid;  // runs past the line
        if (e.value < 64) {
            *run = total;
            return Step::kDone;
        }
    }
}

// ---- lines -------------------------------------------------------------------------------

// Decodes one line into the coding list against the reference list.
Step DecodeLine(u32* count) {
    const u32 width = gS.width;
    const u32* ref = gW.reference;
    u32* cur = gW.coding;
    const u32 room = gW.listCapacity - 4;  // keep room for the closing entries
    u32 n = 0;
    i64 a0 = -1;         // before the first pixel
    bool black = false;  // the colour at a0
    u32 bi = 0;          // the reference entries before bi lie at or before a0
    while (a0 < static_cast<i64>(width)) {
        Entry e;
        const Step s = Lookup(gMode, kModeBits, &e);
        if (s != Step::kDone)
            return s;
        // b1: the first change to the other colour right of a0 (even entries
        // change to black, odd ones back to white); b2 the change after it.
        while (bi < gS.referenceCount && ref[bi] <= a0)
            ++bi;
        u32 i = bi;
        if ((i & 1u) != (black ? 1u : 0u))
            ++i;
        while (ref[i] <= a0)
            i += 2;
        const u32 b1 = ref[i];
        const u32 b2 = ref[i + 1];
        if (e.value == kPass) {
            a0 = b2;
            continue;
        }
        if (e.value == kHorizontal) {
            u32 run1 = 0, run2 = 0;
            Step r = ReadRun(black, &run1);
            if (r != Step::kDone)
                return r;
            r = ReadRun(!black, &run2);
            if (r != Step::kDone)
                return r;
            const u64 a1 = static_cast<u64>(a0 < 0 ? 0 : a0) + run1;
            const u64 a2 = a1 + run2;
            if (a2 > width || n + 2 > room)
                return Step::kInvalid;
            cur[n++] = static_cast<u32>(a1);
            cur[n++] = static_cast<u32>(a2);
            a0 = static_cast<i64>(a2);
            continue;
        }
        static const i32 kOffsets[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
        const i64 a1 = static_cast<i64>(b1) + kOffsets[e.value];
        if (a1 < 0 || a1 > static_cast<i64>(width) || a1 < a0 || n + 1 > room)
            return Step::kInvalid;
        cur[n++] = static_cast<u32>(a1);
        a0 = a1;
        black = !black;
    }
    for (u32 k = 0; k < 4; ++k)
        cur[n + k] = width;
    *count = n;
    return Step::kDone;
}

// Clears the bits of a black run in the line buffer (reduced as set).
void DrawRun(u32 start, u32 end) {
    if (end <= start)
        return;
    const u32 d = gP.hReduction;
    u64 from, length;
    if (gS.scale == 10) {
        from = start;
        length = end - start;
    } else if (gP.hTenths == 0) {
        from = start / d;
        length = (end - start) / d;
    } else {
        from = static_cast<u64>(start) * 10 / gS.scale;
        length = static_cast<u64>(end - start) * 10 / gS.scale;
    }
    if (length == 0)
        length = 1;
    const u64 bits = static_cast<u64>(gW.lineBytes) * 8;
    for (u64 x = from; x < from + length && x < bits; ++x)
        gW.line[x / 8] &= static_cast<u8>(~(0x80u >> (x % 8)));
}

// Draws the decoded line and hands it to the sink; answers the sink's answer.
int OutputLine(u32 count) {
    for (u32 i = 0; i + 1 < count; i += 2)
        DrawRun(gW.coding[i], gW.coding[i + 1]);
    if (count % 2)
        DrawRun(gW.coding[count - 1], gS.width);
    u8* row = gW.line + gS.firstByte;
    if (!gP.whiteIsZero)
        for (u32 i = 0; i < gS.byteCount; ++i)
            row[i] = static_cast<u8>(~row[i]);
    const int stop = gP.sink ? gP.sink(row, gS.byteCount) : 0;
    std::memset(gW.line, 0xFF, gW.lineBytes);
    return stop;
}

void BuildSelection(u32 height) {
    const u32 d = gP.vReduction;
    const u32 t = gP.vTenths;
    const u32 m = 10 * d + t;
    gW.selection[0] = 0;
    for (u32 r = 1; r <= height; ++r) {
        bool selected = r > gP.rowsToSkip;
        if (selected) {
            if (t == 0) {
                selected = r % d == 0;
            } else {
                const u64 first =
                    (static_cast<u64>(10) * r + m - 1) / m * m;  // first multiple >= 10r
                selected = first <= static_cast<u64>(10) * r + 9;
            }
        }
        gW.selection[r] = selected ? 2 : 0;
    }
}

// Start modes 0 and 9: output range, a fresh coding state.
bool Start(u16 mode) {
    BuildTables();
    gS.width = gP.lineWidth;
    if (gS.width > gW.maxWidth || gP.imageHeight > gW.selectionRows || !gW.block)
        return false;
    const u32 right = gP.right == 0 || gP.right > gS.width ? gS.width : gP.right;
    const u32 left = gP.left > right ? right : gP.left;
    gS.scale = 10u * gP.hReduction + gP.hTenths;
    gS.firstByte = (left / 8) * 10 / gS.scale;
    gS.byteCount = (right / 8) * 10 / gS.scale - gS.firstByte;
    gS.rowsOutput = 0;
    gS.stripRows = 0;
    gS.length = gP.inputLength <= gP.inputSize ? gP.inputLength : gP.inputSize;
    gS.bitPos = 0;
    // The reference line of a new strip is all white.
    for (u32 k = 0; k < 4; ++k)
        gW.reference[k] = gS.width;
    gS.referenceCount = 0;
    if (mode == FAX_MODE_NEW_IMAGE) {
        gS.rowsDecoded = 0;
        std::memset(gW.line, 0xFF, gW.lineBytes);
        BuildSelection(gP.imageHeight);
    }
    return true;
}

// Moves the unread bytes (from the byte holding the next bit) to the start.
void Compact() {
    const u32 from = gS.bitPos / 8;
    std::memmove(gP.input, gP.input + from, gS.length - from);
    gS.length -= from;
    gS.bitPos %= 8;
}

constexpr u32 kRefillMargin = 512;

}  // namespace

void FaxSetInput(u8* buffer) {
    gP.input = buffer;
}
void FaxSetInputSize(u32 size) {
    gP.inputSize = size;
}
void FaxSetInputLength(u32 length) {
    gP.inputLength = length;
}
void FaxSetLastInput(u16 last) {
    gP.last = last;
}
void FaxSetCompression(u16 compression) {
    gP.compression = compression == 4 ? '4' : 0;
}
void FaxSetWhiteIsZero(u16 whiteIsZero) {
    gP.whiteIsZero = whiteIsZero;
}
void FaxSetLineWidth(u16 width) {
    gP.lineWidth = width;
}
void FaxSetMode(u16 mode) {
    gP.mode = mode;
}
void FaxSetVerticalScale(u16 reduction) {
    gP.vReduction = reduction < 1 ? 1 : reduction;
}
void FaxSetHorizontalScale(u16 reduction) {
    gP.hReduction = reduction < 1 ? 1 : reduction;
}
void FaxSetHorizontalTenths(u16 tenths) {
    gP.hTenths = tenths <= 9 ? tenths : 0;
}
void FaxSetVerticalTenths(u16 tenths) {
    gP.vTenths = tenths <= 9 ? tenths : 0;
}
void FaxSetRowSink(FaxRowSink sink) {
    gP.sink = sink;
}
void FaxSetRowsToProduce(u16 rows) {
    gP.rowsToProduce = rows;
}
void FaxSetLeftColumn(u16 column) {
    gP.left = column;
}
void FaxSetRightColumn(u16 column) {
    gP.right = column;
}
void FaxSetRowsToSkip(u16 rows) {
    gP.rowsToSkip = rows;
}
void FaxSetRowsPerStrip(u16 rowsPerStrip, u16 imageHeight) {
    gP.rowsPerStrip = rowsPerStrip == 0 ? 6399 : rowsPerStrip;
    gP.imageHeight = imageHeight;
}

int FaxAllocateWorkAreas(u32 width, u32 height) {
    FaxFreeWorkAreas();
    // A line has at most one change per pixel; the list closes with four
    // entries of the line width.
    const u64 listEntries = static_cast<u64>(width) + 8;
    const u64 lineBytes = (static_cast<u64>(width) + 7) / 8 + 2;
    const u64 total = 2 * listEntries * sizeof(u32) + lineBytes + height + 1;
    if (width > 0xFFFF || height > 0xFFFF)
        return 0;
    gW.block = mmTAlloc(static_cast<u32>(total), MM_SINGLE, 3, 0);
    if (!gW.block)
        return 0;
    u8* p = static_cast<u8*>(gW.block);
    gW.reference = reinterpret_cast<u32*>(p);
    gW.coding = gW.reference + listEntries;
    gW.listCapacity = static_cast<u32>(listEntries);
    gW.line = p + 2 * listEntries * sizeof(u32);
    gW.lineBytes = static_cast<u32>(lineBytes);
    gW.selection = gW.line + lineBytes;
    gW.selectionRows = height;
    gW.maxWidth = width;
    return 1;
}

void FaxFreeWorkAreas() {
    if (gW.block)
        mmFree(gW.block);
    gW = WorkAreas{};
}

u16 FaxDecode() {
    if (gP.compression != '4')
        return FAX_UNKNOWN_COMPRESSION;
    if (gP.mode == FAX_MODE_NEW_IMAGE || gP.mode == FAX_MODE_NEW_STRIP) {
        if (!Start(gP.mode))
            return FAX_INVALID;
    } else {
        // Continue: the new bytes stand behind the unread ones.
        const u64 total = static_cast<u64>(gS.length) + gP.inputLength;
        gS.length = total > gP.inputSize ? gP.inputSize : static_cast<u32>(total);
    }
    gP.mode = FAX_MODE_CONTINUE;
    const bool last = gP.last != FAX_MORE_FOLLOWS;
    for (;;) {
        if (gS.stripRows >= gP.rowsPerStrip)
            return FAX_STRIP_END;
        if (!last && gS.length - gS.bitPos / 8 < kRefillMargin) {
            Compact();
            if (gS.length < gP.inputSize)
                return FAX_MORE_INPUT;
            // A buffer smaller than the margin is decoded as far as it goes.
        }
        const u32 lineStart = gS.bitPos;
        u32 count = 0;
        const Step s = DecodeLine(&count);
        if (s == Step::kInvalid)
            return FAX_INVALID;
        if (s == Step::kNeedInput) {
            gS.bitPos = lineStart;
            if (last)
                return FAX_INVALID;  // the data ends inside a row
            Compact();
            // A row that does not fit the whole buffer can never be decoded.
            return gS.length >= gP.inputSize ? FAX_INVALID : FAX_MORE_INPUT;
        }
        ++gS.rowsDecoded;
        ++gS.stripRows;
        const bool selected =
            gS.rowsDecoded <= gW.selectionRows && gW.selection[gS.rowsDecoded] == 2;
        int stop = 0;
        if (selected) {
            stop = OutputLine(count);
            ++gS.rowsOutput;
            if (gS.rowsOutput >= gP.rowsToProduce) {
                gS.rowsOutput = 0;
                // The next call goes on from the next row (the driver restarts
                // for another strip anyway).
                std::swap(gW.reference, gW.coding);
                gS.referenceCount = count;
                return FAX_ROWS_DONE;
            }
        }
        std::swap(gW.reference, gW.coding);
        gS.referenceCount = count;
        if (stop) {
            gS.rowsOutput = 0;
            return FAX_ROWS_DONE;
        }
    }
}

u32 FaxUnreadBytes() {
    return gS.length;
}

u32 FaxOutputFirstByte() {
    return gS.firstByte;
}

u32 FaxOutputByteCount() {
    return gS.byteCount;
}

void FaxResetForTests() {
    FaxFreeWorkAreas();
    gP = Parameters{};
    gS = State{};
}
