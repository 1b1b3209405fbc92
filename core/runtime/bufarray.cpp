// Buffered arrays (texts split into string arrays line by line) and bit maps.
#include "core/runtime/bufarray.h"

#include <string>

#include "core/runtime/array.h"
#include "core/runtime/error.h"
#include "core/runtime/vxfile.h"

namespace {

// Below this many bytes reported by the memory manager the reading stops.
constexpr u32 kLowMemory = 2048;
// Must agree with the %.128s in StoreLine, which does the actual cutting.
constexpr u32 kDebugLine = 128;

// Flags of the source array: footprint windows, active from creation,
// read-only; pages already read are released only when the handle is ours.
constexpr u32 kSourceFlags = ARRAY_FOOTPRINT | ARRAY_AUTOACTIVE | ARRAY_READONLY;

// Appends the finished line to string `index`; false when memory refused.
bool StoreLine(SArray_t* sarray, u32 index, std::string* line, char terminator) {
    if (terminator)
        line->push_back(terminator);
    if (CoreDebug > 7 && index % 100 == 0) {
        bool longer = line->size() > kDebugLine;
        NativeDebug("\n %5lu: %.128s%s", static_cast<unsigned long>(index), line->c_str(),
                    longer ? "..." : "");
    }
    // Passed as a C string without a length, so a NUL byte in the text ends what is stored of its
    // line.
    return SArrayStrcat(sarray, index, line->c_str()) != nullptr;
}

// Splits the first `length` bytes of the handle into lines. With `own` the
// handle belongs to this call: pages already read are released and the
// handle is freed at the end.
u32 Split(SArray_t* sarray, u32 first, mmHandle handle, u32 length, char terminator, int keepEmpty,
          bool own) {
    Array_t source;
    ArrayPtrCreate(&source, 1, handle, own ? kSourceFlags | ARRAY_RELEASE_READ : kSourceFlags);
    SArrayActivate(sarray);
    // A length beyond the handle's data is cut, so the loop below asks only for bytes that exist.
    if (length > ArrayGetSize(&source))
        length = ArrayGetSize(&source);

    u32 stored = 0;
    bool failed = false;
    // Lives outside the window loop, so that a CR ending one window still pairs with the LF that
    // starts the next.
    bool afterCr = false;
    std::string line;
    auto end = [&] {
        if (line.empty() && !keepEmpty)
            return;
        if (!StoreLine(sarray, first + stored, &line, terminator))
            failed = true;
        ++stored;
        line.clear();
    };
    for (u32 i = 0; i < length && !failed;) {
        // Checked once per window, before the window is fetched, rather than for each byte.
        if (mmNBytes(MM_NB_FREE | MM_NB_USED | 3) <= kLowMemory) {
            failed = true;
            break;
        }
        u32 avail = 0;
        const u8* window = static_cast<const u8*>(ArrayOfConst(&source, i, &avail));
        if (!window || avail == 0)
            break;
        u32 n = avail < length - i ? avail : length - i;
        for (u32 k = 0; k < n && !failed; ++k) {
            u8 c = window[k];
            // The CR has already ended the line. With a, CR, LF, b, LF, LF, c the first LF is
            // skipped, giving a, b, c, or a, b, an empty line and c with keepEmpty.
            if (c == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = c == '\r';
            if (c == '\r' || c == '\n')
                end();
            else
                line.push_back(static_cast<char>(c));
        }
        i += n;
    }
    // Stores a last line that has no line end. Text that finishes with a line end gets no extra
    // empty line, even with keepEmpty.
    if (!failed && !line.empty())
        end();
    // 0 has the handle freed along with the array, while -1 leaves it to the caller.
    ArrayDestroy(&source, own ? 0 : -1);
    SArrayDeActivate(sarray);
    // A text without any line to store also answers 0, so 0 alone does not prove a failure.
    return failed ? 0 : stored;
}

u32 FileLoad(SArray_t* sarray, u32 first, const char* fileName, char terminator, int keepEmpty) {
    u32 size = 0;
    mmHandle data = VXLoadFile(fileName, 3, 0, &size);
    if (!data)
        return 0;
    // Split owns the loaded data from here on and frees it, on failure as well.
    return Split(sarray, first, data, size, terminator, keepEmpty, true);
}

// Filled by the first call of ReverseBitOrder that gets past its checks.
u8 gReversed[256];
bool gReversedBuilt = false;

bool Bit(const u32* bits, u32 i) {
    return (bits[i / 32] >> (i % 32)) & 1u;
}

}  // namespace

u32 BufferedArrayHFileLoad(SArray_t* sarray, u32 first, mmHandle handle, u32 length,
                           char terminator, int keepEmpty) {
    if (!sarray || !handle)
        return 0;
    return Split(sarray, first, handle, length, terminator, keepEmpty, false);
}

u32 BufferedArrayHLoad(SArray_t* sarray, u32 first, mmHandle handle, u32 length, char terminator) {
    return BufferedArrayHFileLoad(sarray, first, handle, length, terminator, 0);
}

u32 BufferedArrayFileLoad(SArray_t* sarray, u32 first, const char* fileName, char terminator,
                          int keepEmpty) {
    return sarray ? FileLoad(sarray, first, fileName, terminator, keepEmpty) : 0;
}

u32 BufferedArrayLoad(SArray_t* sarray, u32 first, const char* fileName, char terminator) {
    return BufferedArrayFileLoad(sarray, first, fileName, terminator, 0);
}

// ---- bit maps ------------------------------------------------------------------------

i32 FindGap(const u32* bits, u32 start, u32 length, u32 count) {
    if (length < count)
        return -1;
    if (count == 0)
        return static_cast<i32>(start);
    // 64 bits wide, so that a range reaching the top of the u32 numbers does not wrap.
    u64 end = static_cast<u64>(start) + length;
    u64 run = 0;
    for (u64 i = start; i < end;) {
        // Whole words are taken only when aligned and wholly inside the range; the bits at either
        // edge go one by one.
        if (i % 32 == 0 && i + 32 <= end) {
            u32 word = bits[i / 32];
            if (word == 0xFFFFFFFFu) {  // wholly used: passed over at once
                run = 0;
                i += 32;
                continue;
            }
            // The run may have begun in earlier bits, hence i - run. With start 30, count 34 and
            // all bits free, bits 30 and 31 give 2, the next word makes 34 with i at 64, and the
            // answer is 30.
            if (word == 0) {
                run += 32;
                i += 32;
                if (run >= count)
                    return static_cast<i32>(i - run);
                continue;
            }
        }
        if (Bit(bits, static_cast<u32>(i))) {
            // The run is below count whenever this point is reached, as the word step returns once
            // it gets there, so the test for equality cannot be jumped over.
            run = 0;
        } else if (++run == count) {
            return static_cast<i32>(i + 1 - count);
        }
        ++i;
    }
    return -1;
}

i32 FindGapAt(const u32* bits, u32 low, u32 high, u32 at, u32 count) {
    if (at < low)
        at = low;
    if (at > high)
        at = high;
    i32 found = FindGap(bits, at, high - at, count);
    if (found < 0 && low < at) {
        // The second search goes past at because a gap may begin below it and reach across. With
        // low 0, high 100, at 50 and count 8 it covers bits 0 to 57 and can find 49 to 56.
        u64 limit = static_cast<u64>(at) + count;
        u32 end = limit < high ? static_cast<u32>(limit) : high;
        found = FindGap(bits, low, end - low, count);
    }
    return found;
}

void SetBits(u32* bits, u32 start, u32 count, int value) {
    // A 64-bit index lets the loop end even when start + count is 2^32 or more.
    for (u64 i = start; i < static_cast<u64>(start) + count; ++i) {
        u32 mask = 1u << (i % 32);
        if (value)
            bits[i / 32] |= mask;
        else
            bits[i / 32] &= ~mask;
    }
}

// Takes no length: a free bit must follow the run inside the map, or the reading goes on past its
// end. With bits 30 to 69 used and start 30, it counts 2 single bits, one word of 32 and 6 more
// bits, 40 in all.
u32 CountBits(const u32* bits, u32 start) {
    u32 n = 0;
    u32 i = start;
    for (;;) {
        if (i % 32 == 0 && bits[i / 32] == 0xFFFFFFFFu) {
            n += 32;
            i += 32;
            continue;
        }
        if (!Bit(bits, i))
            return n;
        ++n;
        ++i;
    }
}

i32 ScanWordNE(const u32* words, u32 n, u32 value) {
    for (u32 i = 0; i < n; ++i)
        if (words[i] != value)
            return static_cast<i32>(i);
    return -1;
}

i32 ScanShortEQ(const u16* values, u32 n, u16 value) {
    for (u32 i = 0; i < n; ++i)
        if (values[i] == value)
            return static_cast<i32>(i);
    return -1;
}

void ReverseBitOrder(void* buffer, i32 length) {
    if (length <= 0 || length >= 32768 || !buffer)
        return;
    if (!gReversedBuilt) {
        for (u32 b = 0; b < 256; ++b) {
            u32 r = 0;
            // Bit k moves to bit 7 - k, so 0x06 becomes 0x60.
            for (u32 k = 0; k < 8; ++k)
                if (b & (1u << k))
                    r |= 0x80u >> k;
            gReversed[b] = static_cast<u8>(r);
        }
        gReversedBuilt = true;
    }
    u8* p = static_cast<u8*>(buffer);
    for (i32 i = 0; i < length; ++i)
        p[i] = gReversed[p[i]];
}
