// The LZW decoder of TIFF strips.
#include "core/dbfiles/lzwdecode.h"

#include <cstring>

namespace {

constexpr u32 kTableSize = 4096;
constexpr u8 kPending = 0x01;   // bytes of a string wait on the stack
constexpr u8 kOldStyle = 0x02;  // least significant bit first, widening later

// The process's decoder state.
struct LzwState {
    i32 previousCode;  // -1 after a start
    u8 flags;
    u32 width;
    u32 threshold;  // the width grows when the next free code passes it
    u32 bitPosition;
    u32 nextFree;
    u16 prefix[kTableSize];
    u8 suffix[kTableSize];
    u8 stack[kTableSize];  // the string being written, last byte first
    u32 stackTop;
    i32 previousFirst;  // the first byte of the previous string; -1 after a start
};

LzwState* gState = nullptr;

u32 Threshold(const LzwState* s) {
    const u32 full = (1u << s->width) - 1;
    return (s->flags & kOldStyle) ? full : full - 1;
}

void ClearTable(LzwState* s) {
    std::memset(s->prefix, 0, sizeof s->prefix);
    s->nextFree = LZW_FIRST_FREE;
    s->width = 9;
    s->threshold = Threshold(s);
}

// Byte i of the strip (0 past its end or when it cannot be had).
bool ByteAt(LzwStrip_t* strip, u32 at, u8* out) {
    if (at >= strip->stripLength)
        return false;
    if (at < strip->base || at >= strip->base + strip->length) {
        if (!strip->refill || !strip->refill(strip->user, strip, at))
            return false;
        if (at < strip->base || at >= strip->base + strip->length)
            return false;
    }
    *out = strip->data[at - strip->base];
    return true;
}

// Pops bytes of the pending string into the destination.
u32 Pop(LzwState* s, u8* destination, u32 n) {
    u32 written = 0;
    while (written < n && s->stackTop > 0)
        destination[written++] = s->stack[--s->stackTop];
    if (s->stackTop == 0)
        s->flags &= static_cast<u8>(~kPending);
    else
        s->flags |= kPending;
    return written;
}

}  // namespace

int LzwDecoderInit(LzwStrip_t* strip) {
    if (!gState) {
        gState = static_cast<LzwState*>(LzwStateAlloc(sizeof(LzwState)));
        if (!gState)
            return 0;
    }
    LzwState* s = gState;
    s->flags = 0;
    u8 first = 0xFF, second = 0;
    if (ByteAt(strip, 0, &first) && ByteAt(strip, 1, &second) && first == 0 && (second & 1))
        s->flags |= kOldStyle;
    for (u32 c = 0; c < 256; ++c)
        s->suffix[c] = static_cast<u8>(c);
    s->width = 9;
    s->threshold = Threshold(s);
    s->nextFree = LZW_FIRST_FREE;
    s->bitPosition = 0;
    s->stackTop = 0;
    s->previousCode = -1;
    s->previousFirst = -1;
    return 1;
}

u32 LzwNextCode(LzwStrip_t* strip) {
    LzwState* s = gState;
    const u64 end = static_cast<u64>(s->bitPosition) + s->width;
    if (end > static_cast<u64>(strip->stripLength) * 8)
        return LZW_END;  // the strip's end ends the data
    const u32 at = s->bitPosition / 8;
    const u32 shift = s->bitPosition % 8;
    u32 bytes[3] = {0, 0, 0};
    const u32 needed = static_cast<u32>((shift + s->width + 7) / 8);
    for (u32 i = 0; i < needed; ++i) {
        u8 b = 0;
        if (!ByteAt(strip, at + i, &b))
            return LZW_END;
        bytes[i] = b;
    }
    const u32 mask = (1u << s->width) - 1;
    u32 code;
    if (s->flags & kOldStyle) {
        const u32 v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
        code = (v >> shift) & mask;
    } else {
        const u32 v = (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
        code = (v >> (24 - shift - s->width)) & mask;
    }
    s->bitPosition += s->width;
    return code;
}

int LzwDecode(LzwStrip_t* strip, u8* destination, u32 n) {
    LzwState* s = gState;
    if (!s)
        return LZW_CORRUPT;
    u32 written = 0;
    if (s->flags & kPending) {
        written = Pop(s, destination, n);
        if (written == n)
            return LZW_DONE;
    }
    while (written < n) {
        u32 code = LzwNextCode(strip);
        if (code == LZW_END)
            return LZW_AT_END;
        if (code == LZW_CLEAR) {
            ClearTable(s);
            code = LzwNextCode(strip);
            if (code == LZW_END)
                return LZW_AT_END;
            if (code >= 256)
                return LZW_CORRUPT;  // the first code after a clear is a byte
            destination[written++] = static_cast<u8>(code);
            s->previousCode = static_cast<i32>(code);
            s->previousFirst = static_cast<i32>(code);
            continue;
        }
        // The string of the code, pushed last byte first. A code equal to
        // the next free code is the previous string and its own first byte;
        // anything above it is impossible.
        if (code > s->nextFree || code >= LZW_TABLE_END ||
            (code == s->nextFree && s->previousCode < 0))
            return LZW_CORRUPT;
        u32 walk = code;
        if (code == s->nextFree) {
            s->stack[s->stackTop++] = static_cast<u8>(s->previousFirst);
            walk = static_cast<u32>(s->previousCode);
        }
        while (walk >= LZW_FIRST_FREE) {
            if (s->stackTop >= kTableSize)
                return LZW_CORRUPT;
            s->stack[s->stackTop++] = s->suffix[walk];
            walk = s->prefix[walk];
        }
        if (walk >= 256 || s->stackTop >= kTableSize)
            return LZW_CORRUPT;  // a string reaching the clear or end code
        s->stack[s->stackTop++] = static_cast<u8>(walk);
        const u8 first = static_cast<u8>(walk);
        written += Pop(s, destination + written, n - written);
        if (s->previousCode >= 0 && s->nextFree < LZW_TABLE_END) {
            s->prefix[s->nextFree] = static_cast<u16>(s->previousCode);
            s->suffix[s->nextFree] = first;
            ++s->nextFree;
            if (s->nextFree > s->threshold && s->width < 12) {
                ++s->width;
                s->threshold = Threshold(s);
            }
        }
        s->previousFirst = first;
        s->previousCode = static_cast<i32>(code);
    }
    return LZW_DONE;
}

LzwStateForTests LzwGetStateForTests() {
    if (!gState)
        return LzwStateForTests{0, 0, false, 0};
    return LzwStateForTests{gState->width, gState->nextFree, (gState->flags & kOldStyle) != 0,
                            gState->stackTop};
}

void LzwResetForTests() {
    if (gState)
        LzwStateFree(gState);
    gState = nullptr;
}
