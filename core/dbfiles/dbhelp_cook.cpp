// Cooking plain help text: control bytes become ESC-letter attribute tags.
#include <cstring>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dbhelp_internal.h"

namespace {

constexpr u8 kEsc = 0x1B;
constexpr u32 kRawCategory = 3;
constexpr u32 kChunk = 512;

// Collects output bytes and writes them to the array in chunks.
class CookedWriter {
  public:
    explicit CookedWriter(Array_t* out) : out_(out) {}
    void Put(u8 c) {
        // Flushing before the store keeps used_ within the buffer, so bytes can stay pending until
        // Flush is called once more at the end.
        if (used_ == sizeof buffer_)
            Flush();
        buffer_[used_++] = c;
    }
    void Tag(char letter) {
        Put(kEsc);
        Put(static_cast<u8>(letter));
    }
    void Flush() {
        if (used_)
            written_ += ArrayMemcpyTo(out_, written_, buffer_, used_);
        used_ = 0;
    }
    // Counts flushed bytes only, so it is the full length only after a final Flush.
    u32 Written() const { return written_; }

  private:
    Array_t* out_;
    u8 buffer_[kChunk];
    u32 used_ = 0;
    u32 written_ = 0;
};

struct Attributes {
    bool bold = false, italic = false, underline = false, reverse = false;
};

// One input byte; prev is the byte before it (0 after a line-end pair).
void CookByte(u8 c, u8& prev, Attributes& a, CookedWriter& w) {
    u8 next = c;
    switch (c) {
        case 0:
        case 6:
        case 7:
        case 8:
        case 0x0C:
        case 0x0E:
            break;
        case 1: {
            // One end tag closes everything: that of the first attribute on.
            const char tag = a.bold        ? 'b'
                             : a.italic    ? 'i'
                             : a.underline ? 'u'
                             : a.reverse   ? 'r'
                                           : 0;
            if (tag)
                w.Tag(tag);
            // All four flags drop together, so a second byte 1 directly after this one emits no
            // tag.
            a = Attributes{};
            break;
        }
        case 2:
            w.Tag('R');
            a.reverse = true;
            break;
        case 3:
        case 0xF4:
            w.Tag('U');
            a.underline = true;
            break;
        case 4:
            w.Tag('I');
            a.italic = true;
            break;
        case 5:
        case 0xF5:
            w.Tag('B');
            a.bold = true;
            break;
        case 0xF0:
            // Bold wins over underline: with both on, only ESC b is written, yet both flags clear.
            // Italic and reverse stay set, so a later byte 1 can still close them.
            if (a.bold)
                w.Tag('b');
            else if (a.underline)
                w.Tag('u');
            a.bold = a.underline = false;
            break;
        case 0x0A:
        case 0x0D:
            // Requiring a different byte keeps CR CR as two line ends. Setting next to 0 ends the
            // pair: in CR LF CR LF the second CR would otherwise count as the partner of the first
            // LF and a line end would be lost.
            if ((prev == 0x0A || prev == 0x0D) && prev != c)
                next = 0;  // the second byte of a CR LF or LF CR pair
            else
                w.Put(0x0A);
            break;
        case kEsc:
            w.Put(kEsc);
            w.Put(kEsc);
            break;
        default:
            w.Put(c);
    }
    // Dropped bytes are remembered too, so CR 0 LF gives two line ends.
    prev = next;
}

}  // namespace

// Feeds the input through CookByte in chunks of up to 512 bytes. prev and attributes live outside
// the loop, so a CR LF pair or a bold run split between two chunks cooks as if it were contiguous.
u32 DBHCookText(Array_t* in, Array_t* out, u32 start, u32 end) {
    ArrayActivate(in);
    ArrayActivate(out);
    CookedWriter w(out);
    Attributes attributes;
    u8 prev = 0;
    u8 chunk[kChunk];
    for (u32 at = start; at < end;) {
        const u32 want = end - at < kChunk ? end - at : kChunk;
        const u32 got = ArrayMemcpyFrom(chunk, in, at, want);
        // An end beyond the array's data stops here instead of looping forever.
        if (got == 0)
            break;
        for (u32 i = 0; i < got; ++i)
            CookByte(chunk[i], prev, attributes, w);
        at += got;
    }
    w.Flush();
    ArrayDeActivateRO(in);
    ArrayDeActivate(out);
    return w.Written();
}

namespace dbhelp {

mmHandle CookHandle(mmHandle text, u32 from, u32 to, u32* cookedLength) {
    *cookedLength = 0;
    if (!text || to <= from)
        return nullptr;
    Array_t in;
    Array_t out;
    ArrayPtrCreate(&in, 1, text, ARRAY_READONLY);
    ArrayPtrCreate(&out, 1, nullptr, 0);
    const u32 n = DBHCookText(&in, &out, from, to);
    ArrayDestroy(&in, -1);  // the input stays the caller's
    // Also reached for non-empty input made up solely of dropped bytes, such as 0 and 6.
    if (n == 0) {
        ArrayDestroy(&out, 0);
        return nullptr;
    }
    *cookedLength = n;
    // Hands the array's storage, n bytes long, to the caller as the result.
    return ArrayDestroy(&out, n);
}

}  // namespace dbhelp

mmHandle LocalDBHelpGetTextPC(VXFILE_T* file, u32* length) {
    *length = 0;
    if (!file || !file->Open(file))
        return nullptr;
    file->SetMode(file, VXFILE_MODE_DIRECT);
    const u32 size = file->Size(file);
    mmHandle raw = size ? mmAlloc(size, MM_PAGED, kRawCategory, 0) : nullptr;
    const u32 got = raw ? file->ReadToHandle(file, raw, 0, 0, size, 0) : 0;
    file->Close(file);
    // Uses got, not size, so a short read cooks just the bytes that arrived; with no raw handle
    // got is 0 and the result is null.
    mmHandle cooked = dbhelp::CookHandle(raw, 0, got, length);
    mmFree(raw);
    return cooked;
}

mmHandle LocalDBHelpGetTextMac(mmHandle text, u32 length, const u16* range, u32* cookedLength) {
    u32 from = 0;
    u32 to = length;
    // With length 100, range {90, 20} cooks bytes 90 to 99, and {120, 5} becomes 100 to 100, which
    // yields null. A zero range[1] ignores range[0] as well.
    if (range && range[1]) {
        // A range past the text is cut to it: the bytes are the file's.
        from = range[0] < length ? range[0] : length;
        const u32 end = u32(range[0]) + range[1];
        to = end < length ? end : length;
    }
    return dbhelp::CookHandle(text, from, to, cookedLength);
}
