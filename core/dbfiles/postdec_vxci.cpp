// Posting decoder of VXCI position lists (format in invert.h): blocks of
// delta-coded entries, each entry loaded as one 64-bit word and its four
// deltas taken out with the shifts and masks of its descriptor.
//
// The position is kept as its key (record << 32 | field << 16 | sub-unit
// << 8 | word). An entry's deltas, packed the same way, apply in one step:
// a non-zero delta adds to its part and clears the parts below it, and the
// parts below are then exactly the deltas below, so
//     next = (key & keep) + packed
// where keep holds the parts above the highest non-zero delta and that part
// itself. A part that overflows carries into the part above it; the carry
// bits of the sum find that (damage), as they find a sub-unit or word delta
// above 255.
// GCC 12's AVX-512 intrinsics start some results from a self-initialised
// "undefined" value, which its uninitialised-use warnings report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <bit>
#include <cstring>

#include "core/dbfiles/postdec.h"

namespace postdec {

namespace {

constexpr u32 kLongestHeader = 5;
constexpr u32 kLongestEntry = 8;
// Carries into the lowest bit of the sub-unit, field and record parts.
constexpr u64 kPartCarries = u64{1} << 8 | u64{1} << 16 | u64{1} << 32;
// Keys from this one on lie at or past the end marker's record.
constexpr u64 kEndRecordKey = static_cast<u64>(INVERT_END) << 32;

// The parts of the key kept, by the highest bit set in the packed deltas.
constexpr u64 KeepMask(u32 bit) {
    return bit >= 32 ? ~u64{0} << 32
                     : (bit >= 16 ? ~u64{0} << 16 : (bit >= 8 ? ~u64{0} << 8 : ~u64{0}));
}
// Indexed by the leading zeros of the packed deltas (one instruction with
// LZCNT), not by the highest bit's number. Deltas all 0 (64 zeros: a key
// that does not rise, damage) keep the whole key.
struct KeepTable {
    u64 mask[65];
    constexpr KeepTable() : mask() {
        for (u32 zeros = 0; zeros < 64; ++zeros) {
            mask[zeros] = KeepMask(63 - zeros);
        }
        mask[64] = ~u64{0};
    }
};
constexpr KeepTable kKeep;

u32 HeaderSize(u8 h0) {
    return (h0 & 0x80) == 0 ? 3 : ((h0 & 0xC0) == 0x80 ? 4 : 5);
}

// The entry bytes and the base a block header gives, relative to the base
// before it; false for a base past the record range.
bool HeaderBase(const u8* h, u32 previousBase, u32* length, u32* base) {
    u64 b;
    if ((h[0] & 0x80) == 0) {
        *length = static_cast<u32>(h[0] & 0x7F) * 2;
        b = static_cast<u64>(previousBase) + BE16(h + 1);
    } else {
        *length = (static_cast<u32>(h[0] & 0x3F) * 16 + (h[1] >> 4)) * 2;
        const u32 value = static_cast<u32>(h[1] & 0x0F) << 16 | static_cast<u32>(h[2]) << 8 | h[3];
        if ((h[0] & 0xC0) == 0x80) {
            b = static_cast<u64>(previousBase) + value;
        } else {
            b = static_cast<u64>(value) << 8 | h[4];
        }
    }
    if (b >= INVERT_END) {
        return false;
    }
    *base = static_cast<u32>(b);
    return true;
}

// Takes the block whose header (of the sizes and base given) stands at the
// reader: its entries whole in the buffer, the next block's header peeked.
bool VxciTakeBlock(InvertObject_t* list, DecoderState* s, u32 headerSize, u32 length, u32 base) {
    ListReader* r = &s->reader;
    if (length == 0 ||
        ReaderAvailable(r, headerSize + length + kLongestHeader) < headerSize + length) {
        Damaged(list);
        return false;
    }
    const u8* next = ReaderAt(r) + headerSize + length;
    const u32 after = ReaderLeft(r) - headerSize - length;
    u32 nextLength = 0, nextBase = 0;
    s->nextBase = kAllOnes;
    if (after > 0 && next[0] != 0 && after >= HeaderSize(next[0]) &&
        HeaderBase(next, base, &nextLength, &nextBase)) {
        s->nextBase = nextBase;
        s->nextHeader = HeaderSize(next[0]);
        s->nextLength = nextLength;
    }
    ReaderSkip(r, headerSize);
    s->blockBase = base;
    s->blockLeft = length;
    s->position = InvertKey(base, s->noFields ? s->field : 0, 0, 0);
    return true;
}

// Opens the next block: the header read, the whole block in the buffer, and
// the next block's base peeked (all ones when its header is not there: the
// end of the list, or the end of the file). False at the end of the list or
// on damage (the list then stands on the end marker).
bool VxciOpenBlock(InvertObject_t* list, DecoderState* s) {
    if (s->nextBase != kAllOnes) {
        // Its header was read with the block before.
        return VxciTakeBlock(list, s, s->nextHeader, s->nextLength, s->nextBase);
    }
    ListReader* r = &s->reader;
    if (!ReaderEnsure(r, 1)) {
        Damaged(list);
        return false;
    }
    const u8 h0 = ReaderAt(r)[0];
    if (h0 == 0) {
        SetEnd(list);
        return false;
    }
    const u32 headerSize = HeaderSize(h0);
    u32 length = 0, base = 0;
    if (!ReaderEnsure(r, headerSize) || !HeaderBase(ReaderAt(r), s->blockBase, &length, &base)) {
        Damaged(list);
        return false;
    }
    return VxciTakeBlock(list, s, headerSize, length, base);
}

// The entry as a 64-bit word, its first bit on top. The buffer keeps
// readable padding past its data, so the load never leaves it.
inline u64 LoadEntry(const u8* p) {
    u64 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

// The same in one instruction, where the processor has MOVBE (compilers
// keep the load and the swap apart when the loaded byte is tested).
template <bool kMovbe>
__attribute__((always_inline)) inline u64 LoadEntryWith(const u8* p) {
    if constexpr (kMovbe) {
        u64 v;
        asm("movbeq %1, %0" : "=r"(v) : "m"(*reinterpret_cast<const u64*>(p)));
        return v;
    }
    return LoadEntry(p);
}

// The leading zeros of the packed deltas (64 for none). Where the processor
// has LZCNT (the decoders compiled with MOVBE), one instruction: compilers
// put a clearing of the destination before it, against a false dependency
// some processors have, at an instruction an entry.
template <bool kLzcnt>
__attribute__((always_inline)) inline u64 LeadingZeros(u64 packed) {
    if constexpr (kLzcnt) {
        u64 zeros;
        asm("lzcntq %1, %0" : "=r"(zeros) : "r"(packed));
        return zeros;
    }
    return static_cast<u64>(std::countl_zero(packed));
}

// An entry's four deltas taken out and packed as a key; `low` gets the
// sub-unit and word deltas or'ed together (above 255 they do not fit their
// parts: damage). With kDeposit (descriptors whose deltas all fit their
// parts) one deposit packs them and `low` stays 0.
template <bool kDeposit = false>
__attribute__((always_inline)) inline u64 PackDeltas(const Extractor& d, u64 v, u64* low) {
    const u64 t = v >> d.align;
    if constexpr (kDeposit) {
        *low = 0;
        return Deposit(t, d.deposit);
    }
    const u64 dr = (t >> d.shift[0]) & d.mask[0];
    const u64 df = (t >> d.shift[1]) & d.mask[1];
    const u64 ds = (t >> d.shift[2]) & d.mask[2];
    const u64 dw = t & d.mask[3];
    *low = ds | dw;
    return dr << 32 | df << 16 | ds << 8 | dw;
}

// The parts of the key the packed deltas keep.
__attribute__((always_inline)) inline u64 KeptParts(u64 key, u64 packed) {
    return key & kKeep.mask[std::countl_zero(packed)];
}

// One entry applied to the position key: its deltas packed, the parts
// kept, the sum checked. False for damage.
template <bool kNoFields>
inline bool ApplyEntry(const Extractor& d, u64 v, u64 key, u64 floor, u64 fieldPart, u64* out) {
    u64 low;
    const u64 packed = PackDeltas(d, v, &low);
    const u64 kept = KeptParts(key, packed);
    const u64 sum = kept + packed;
    const u64 next = kNoFields ? sum | fieldPart : sum;
    const u64 bad = ((kept ^ packed ^ sum) & kPartCarries) | (low >> 8) |
                    static_cast<u64>(next >= kEndRecordKey) | static_cast<u64>(next < floor);
    *out = next;
    return bad == 0;
}

// Decodes entries one by one, each checked, into the chunk until it is full
// or the block ends: the path of filtered lists, of unusable descriptors, of
// the last entries of a block (their lengths checked, and the padding of a
// block of odd length) and of a chunk found damaged. Damage ends the chunk
// before the damaged entry.
template <bool kNoFields, bool kFilter>
const u8* VxciDecodeChecked(DecoderState* s, const u8* p, const u8* end, u64* key, u64* floor,
                            u32* count) {
    const u64 fieldPart = static_cast<u64>(s->field) << 16;
    u32 n = *count;
    while (p < end && n < s->limit) {
        const u64 v = LoadEntry(p);
        if ((v >> 56) == 0 && end - p == 1) {
            ++p;  // the padding of a block of odd length
            break;
        }
        const Extractor& d = s->classes[v >> 62];
        u64 next;
        if (!d.valid || d.length > static_cast<u32>(end - p) ||
            !ApplyEntry<kNoFields>(d, v, *key, *floor, fieldPart, &next)) {
            s->damaged = 1;
            break;
        }
        *key = next;
        *floor = next + 1;
        p += d.length;
        if (!kFilter || Accepts(s, static_cast<u32>(next >> 16) & 0xFFFF)) {
            s->keys[n++] = next;
        }
    }
    *count = n;
    return p;
}

// Keeps what a decoding pass reached: the position key, the floor, the
// block's bytes used from begin to p; answers the chunk's n keys.
inline u32 EndDecode(DecoderState* s, const u8* begin, const u8* p, u64 key, u64 floor, u32 n) {
    s->position = key;
    s->floor = floor;
    const u32 used = static_cast<u32>(p - begin);
    ReaderSkip(&s->reader, used);
    s->blockLeft -= used;
    return n;
}

// Decodes the chunk from the block's bytes at begin entry by entry (the
// kept position and floor are those before the chunk).
template <bool kNoFields>
u32 VxciDecodeAgain(DecoderState* s, const u8* begin, const u8* end) {
    u64 key = s->position;
    u64 floor = s->floor;
    u32 n = s->filled;
    const u8* p = VxciDecodeChecked<kNoFields, false>(s, begin, end, &key, &floor, &n);
    return EndDecode(s, begin, p, key, floor, n);
}

// ---- eight entries at a time ---------------------------------------------------
//
// Most entries are descriptor 1's. Where the processor has AVX-512 with its
// byte permutes, bit-field selects and leading-zero counts, eight of them in
// a row are decoded together: each entry put big-endian into a 64-bit lane,
// its deltas packed by selecting each key byte's bits and masking them to
// their widths, and the keys found by a prefix scan of the entries' steps.
// A step is next = (key & keep) + packed; two steps one after the other are
// again one, with keep = keep1 & keep2 and packed = (packed1 & keep2) +
// packed2 (the parts do not carry in a list that is not damaged), so three
// rounds of combining neighbours give every lane its step from the key
// before the eight. The checks of the entry-by-entry loop are then made on
// the keys found: each must be its predecessor's step without a carry (a
// key found otherwise sends the chunk to the checked decoding too), and no
// entry's deltas may all be 0.

// The kept parts by the leading zeros of the packed deltas divided by 8
// (KeepMask; 64 zeros, damage, is found by the zeros gathered).
constexpr u64 kGroupKeep[8] = {~u64{0} << 32, ~u64{0} << 32, ~u64{0} << 32, ~u64{0} << 32,
                               ~u64{0} << 16, ~u64{0} << 16, ~u64{0} << 8,  ~u64{0}};

// By descriptor 1's entry length (1-8): the bytes that put eight entries
// big-endian into the eight 64-bit lanes (entry i's bytes, first byte last,
// into lane i), and the bits of their first bytes among the eight's bytes.
struct GroupLayouts {
    u8 order[9][64];
    u64 firsts[9];
    constexpr GroupLayouts() : order(), firsts() {
        for (u32 length = 1; length <= 8; ++length) {
            for (u32 lane = 0; lane < 8; ++lane) {
                firsts[length] |= u64{1} << (lane * length);
                for (u32 j = 0; j < length; ++j) {
                    order[length][8 * lane + j] = static_cast<u8>(lane * length + length - 1 - j);
                }
            }
        }
    }
};
constexpr GroupLayouts kGroupLayouts;

// The decoding loop's place and what it has gathered for its checks.
struct GroupRun {
    const u8* p;
    u64* out;
    u64 key;
    u64 carries;
    u64 zeros;
};

#define KV_GROUP_TARGET "avx512f,avx512bw,avx512cd,avx512vbmi,bmi2,lzcnt,movbe"

// Every lane's step from the lane `distance` before it combined into its own
// (lanes before the first take the step that keeps all and adds nothing).
template <int kDistance>
__attribute__((target(KV_GROUP_TARGET), always_inline)) inline void CombineSteps(__m512i* keep,
                                                                                 __m512i* packed) {
    const __m512i earlierKeep = _mm512_alignr_epi64(*keep, _mm512_set1_epi64(-1), 8 - kDistance);
    const __m512i earlierPacked =
        _mm512_alignr_epi64(*packed, _mm512_setzero_si512(), 8 - kDistance);
    *packed = _mm512_add_epi64(_mm512_and_si512(earlierPacked, *keep), *packed);
    *keep = _mm512_and_si512(earlierKeep, *keep);
}

// Decodes groups of eight descriptor-1 entries while a group starts before
// `last` (its entries then fit the pass), up to the first group with an
// entry of another descriptor.
__attribute__((target(KV_GROUP_TARGET), noinline)) void DecodeGroups(const DecoderState* s,
                                                                     GroupRun* run,
                                                                     const u8* last) {
    const u32 length = s->classes[2].length;
    const u32 bytes = 8 * length;
    const u64 firsts = kGroupLayouts.firsts[length];
    const __mmask64 loadBytes = bytes == 64 ? ~u64{0} : (u64{1} << bytes) - 1;
    const __mmask64 laneBytes = ((u64{1} << length) - 1) * 0x0101010101010101;
    const __m512i order = _mm512_loadu_si512(kGroupLayouts.order[length]);
    const __m512i shifts = _mm512_set1_epi64(static_cast<long long>(s->groupShifts));
    const __m512i deposit = _mm512_set1_epi64(static_cast<long long>(s->classes[2].deposit));
    const __m512i keepTable = _mm512_loadu_si512(kGroupKeep);
    const __m512i lastLane = _mm512_set1_epi64(7);
    __m512i key = _mm512_set1_epi64(static_cast<long long>(run->key));
    __m512i carries = _mm512_setzero_si512(), zeros = carries, differ = carries;
    const u8* p = run->p;
    u64* out = run->out;
    while (p < last) {
        const __m512i raw = _mm512_maskz_loadu_epi8(loadBytes, p);
        if ((_mm512_movepi8_mask(raw) & firsts) != firsts) {
            break;
        }
        const __m512i entries = _mm512_maskz_permutexvar_epi8(laneBytes, order, raw);
        const __m512i packed =
            _mm512_and_si512(_mm512_multishift_epi64_epi8(shifts, entries), deposit);
        const __m512i lz = _mm512_lzcnt_epi64(packed);
        zeros = _mm512_or_si512(zeros, lz);
        const __m512i keep = _mm512_permutexvar_epi64(_mm512_srli_epi64(lz, 3), keepTable);
        __m512i stepKeep = keep, stepPacked = packed;
        CombineSteps<1>(&stepKeep, &stepPacked);
        CombineSteps<2>(&stepKeep, &stepPacked);
        CombineSteps<4>(&stepKeep, &stepPacked);
        const __m512i keys = _mm512_add_epi64(_mm512_and_si512(key, stepKeep), stepPacked);
        const __m512i kept = _mm512_and_si512(_mm512_alignr_epi64(keys, key, 7), keep);
        const __m512i sum = _mm512_add_epi64(kept, packed);
        carries = _mm512_or_si512(carries, _mm512_ternarylogic_epi64(kept, packed, sum, 0x96));
        differ = _mm512_ternarylogic_epi64(differ, sum, keys, 0xF6);  // differ | (sum ^ keys)
        _mm512_storeu_si512(out, keys);
        key = _mm512_permutexvar_epi64(lastLane, keys);
        p += bytes;
        out += 8;
    }
    run->carries |= static_cast<u64>(_mm512_reduce_or_epi64(carries));
    run->zeros |= static_cast<u64>(_mm512_reduce_or_epi64(zeros));
    if (_mm512_test_epi64_mask(differ, differ) != 0) {
        run->carries |= kPartCarries;
    }
    run->key = static_cast<u64>(_mm_cvtsi128_si64(_mm512_castsi512_si128(key)));
    run->p = p;
    run->out = out;
}

// Decodes entries of the open block into the chunk until it is full or the
// block ends. While eight bytes or more are left every entry fits, and the
// entries are decoded without a test each: the carries, the widest sub-unit
// and word deltas and the leading zeros of the packed deltas (64 only for
// deltas all 0: a key that does not rise) are gathered and tested once
// (keys rise, so the last is the largest). The block's last entries are
// decoded the same way, each one's length checked against the block. A
// chunk found damaged is decoded again entry by entry, which stops before
// the damaged one.
template <bool kNoFields, bool kDeposit = false, bool kMovbe = false, bool kGroups = false>
__attribute__((always_inline)) inline u32 VxciDecode(DecoderState* s) {
    const u8* const begin = ReaderAt(&s->reader);
    const u8* p = begin;
    const u8* const end = begin + s->blockLeft;
    const u64 fieldPart = kNoFields ? static_cast<u64>(s->field) << 16 : 0;
    const Extractor* const classes = s->classes;
    u64 key = s->position;
    u64 floor = s->floor;
    u64* const keys = s->keys;
    u64* out = keys + s->filled;
    u64* const full = keys + s->limit;
    // An entry starting before `safe` has eight bytes or more left. A pass
    // runs over as many bytes as the chunk's keys left take of the shortest
    // entries (so a pass never overfills it); passes follow one another
    // while keys and bytes are left.
    const u32 span = static_cast<u32>(end - p);
    const u32 room = s->usable && span >= kLongestEntry ? span - (kLongestEntry - 1) : 0;
    const u8* const safe = p + room;
    const u32 shortest = s->shortest;
    u64 carries = 0, wide = 0;
    u64 zeros = 0;
    // Descriptor 1 (a first bit of 1) serves most entries; its extractor
    // sits in registers, and the branch on the first bit lets the next
    // entry's load start before this entry's length is known.
    const Extractor one = classes[2];
    auto apply = [&](const Extractor& d, u64 v) {
        u64 low;
        const u64 packed = PackDeltas<kDeposit>(d, v, &low);
        const u64 lz = LeadingZeros<kMovbe>(packed);
        const u64 kept = key & kKeep.mask[lz];
        const u64 sum = kept + packed;
        carries |= kept ^ packed ^ sum;
        wide |= low;
        zeros |= lz;
        key = kNoFields ? sum | fieldPart : sum;
        *out++ = key;
    };
    for (;;) {
        const u32 keysLeft = static_cast<u32>(full - out);
        const u32 bytesLeft = p < safe ? static_cast<u32>(safe - p) : 0;
        const u32 reach = keysLeft * shortest;
        const u32 pass = reach < bytesLeft ? reach : bytesLeft;
        if (pass == 0) {
            break;
        }
        const u8* const fast = p + pass;
        auto step = [&] {
            const u64 v = LoadEntryWith<kMovbe>(p);
            if (__builtin_expect(static_cast<long>(v >> 63), 1)) {
                apply(one, v);
                p += one.length;
            } else {
                const Extractor& d = classes[v >> 62];
                apply(d, v);
                p += d.length;
            }
        };
        if constexpr (kGroups) {
            // Eight descriptor-1 entries at a time while the eighth starts
            // before fast; eight one by one past a group with another's.
            const u32 groupSpan = 7 * one.length;
            const u8* const groups = pass > groupSpan ? fast - groupSpan : p;
            while (p < groups) {
                GroupRun run{p, out, key, 0, 0};
                DecodeGroups(s, &run, groups);
                p = run.p;
                out = run.out;
                key = run.key;
                carries |= run.carries;
                zeros |= run.zeros;
                for (u32 i = 0; i < 8 && p < fast; ++i) {
                    step();
                }
            }
        }
        // Four entries a round while the fourth, at most 3 * kLongestEntry
        // bytes on, still starts before fast: one test and one step of the
        // keys' pointer for all four. The last few one at a time.
        const u8* const fours = pass > 3 * kLongestEntry ? fast - 3 * kLongestEntry : p;
        while (p < fours) {
            step();
            step();
            step();
            step();
        }
        while (p < fast) {
            step();
        }
    }
    // The block's last entries: an entry longer than the bytes left is
    // damage, found again by the entry-by-entry decoding.
    bool tooLong = false;
    while (s->usable && p < end && out < full) {
        const u64 v = LoadEntry(p);
        if ((v >> 56) == 0 && end - p == 1) {
            ++p;  // the padding of a block of odd length
            break;
        }
        const Extractor& d = classes[v >> 62];
        if (d.length > static_cast<u32>(end - p)) {
            tooLong = true;
            break;
        }
        apply(d, v);
        p += d.length;
    }
    const u32 first = s->filled;
    const u32 n = static_cast<u32>(out - keys);
    if (tooLong || (n > first && ((carries & kPartCarries) | (wide >> 8) | (zeros & 64) |
                                  static_cast<u64>(key >= kEndRecordKey) |
                                  static_cast<u64>(keys[first] < floor)))) {
        return VxciDecodeAgain<kNoFields>(s, begin, end);
    }
    if (!s->usable) {
        return VxciDecodeAgain<kNoFields>(s, begin, end);
    }
    return EndDecode(s, begin, p, key, n > first ? key + 1 : floor, n);
}

// The decoding loop is compiled twice: for any x86-64 processor, and for
// those with BMI2, LZCNT and MOVBE (shifts by any register, leading zeros
// in one instruction, an entry loaded and byte-swapped in one), which most
// of today's have; the processor path in use picks one (postdec_path.h).
template <bool kNoFields>
u32 VxciDecodeAny(DecoderState* s) {
    return VxciDecode<kNoFields>(s);
}

template <bool kNoFields>
__attribute__((target("bmi2,lzcnt,movbe"))) u32 VxciDecodeBmi2(DecoderState* s) {
    return VxciDecode<kNoFields, false, true>(s);
}

// Descriptors whose deltas fit their parts are packed with one bit deposit.
__attribute__((target("bmi2,lzcnt,movbe"))) u32 VxciDecodeDeposit(DecoderState* s) {
    return VxciDecode<false, true, true>(s);
}

// The same, eight descriptor-1 entries at a time where they follow one
// another.
__attribute__((target("bmi2,lzcnt,movbe"))) u32 VxciDecodeGroups(DecoderState* s) {
    return VxciDecode<false, true, true, true>(s);
}

// Each answers the keys it decoded.
using DecodeFn = u32 (*)(DecoderState* s);

// The decoding loops the path in use lets a list take.
struct DecodeChoice {
    DecodeFn withFields;
    DecodeFn noFields;
    DecodeFn deposit;  // null: no fast bit deposit on the path
    DecodeFn groups;   // null: nor the AVX-512 the groups of eight take
};

DecodeChoice Decoders() {
    const PathUse& use = PathInUse();
    DecodeChoice c;
    c.withFields = use.bmi2 ? VxciDecodeBmi2<false> : VxciDecodeAny<false>;
    c.noFields = use.bmi2 ? VxciDecodeBmi2<true> : VxciDecodeAny<true>;
    c.deposit = use.deposit ? VxciDecodeDeposit : nullptr;
    c.groups = use.groups ? VxciDecodeGroups : nullptr;
    return c;
}

// The same for a list with a field filter: every entry checked.
u32 VxciDecodeFiltered(DecoderState* s) {
    const u8* const begin = ReaderAt(&s->reader);
    u64 key = s->position;
    u64 floor = s->floor;
    u32 n = s->filled;
    const u8* p = VxciDecodeChecked<false, true>(s, begin, begin + s->blockLeft, &key, &floor, &n);
    return EndDecode(s, begin, p, key, floor, n);
}

// The decoding loop for the list's descriptors, fields and filter.
DecodeFn ChooseDecode(const DecoderState* s) {
    const DecodeChoice c = Decoders();
    if (s->noFields) {
        return c.noFields;
    }
    if (s->filterMode != 0) {
        return VxciDecodeFiltered;
    }
    if (!s->depositable || !c.deposit) {
        return c.withFields;
    }
    return c.groups ? c.groups : c.deposit;
}

// Where each byte of the packed deltas starts in a lane of DecodeGroups
// (record bytes from the record delta up, field bytes, sub-unit, word: the
// deposit mask then cuts each to its width), for descriptor 1 as
// SetDescriptors took it.
void SetGroupShifts(DecoderState* s) {
    const Extractor& d = s->classes[2];
    // The deltas lie below the entry's top `64 - align` bits.
    const u32 start = d.align - (64 - 8 * d.length);
    const u32 at[8] = {start,
                       start + d.shift[2],
                       start + d.shift[1],
                       start + d.shift[1] + 8,
                       start + d.shift[0],
                       start + d.shift[0] + 8,
                       start + d.shift[0] + 16,
                       start + d.shift[0] + 24};
    s->groupShifts = 0;
    for (u32 i = 0; i < 8; ++i) {
        s->groupShifts |= static_cast<u64>(at[i] & 63) << (8 * i);
    }
}

}  // namespace

void SetDescriptors(DecoderState* s, const InvertDescriptor_t* descriptors) {
    // Descriptor 1 has one prefix bit, descriptors 2 and 3 two.
    const u32 ofClass[4] = {1, 2, 0, 0};
    s->usable = 1;
    s->depositable = s->noFields ? 0 : 1;
    s->lengths = 0;
    s->shortest = kLongestEntry;
    for (u32 c = 0; c < 4; ++c) {
        const InvertDescriptor_t& d = descriptors[ofClass[c]];
        Extractor& e = s->classes[c];
        e = Extractor{};
        e.length = d.length;
        e.valid = d.valid;
        s->usable &= d.valid;
        if (!d.valid) {
            continue;
        }
        s->lengths |= d.length << (8 * c);
        s->shortest = d.length < s->shortest ? d.length : s->shortest;
        const u32 bits =
            (ofClass[c] == 0 ? 1 : 2) + d.recordBits + d.fieldBits + d.subBits + d.wordBits;
        e.align = 64 - bits;
        e.shift[2] = d.wordBits;
        e.shift[1] = d.wordBits + d.subBits;
        e.shift[0] = d.wordBits + d.subBits + d.fieldBits;
        const u32 widths[4] = {d.recordBits, s->noFields ? 0u : d.fieldBits, d.subBits, d.wordBits};
        const u32 parts[4] = {32, 16, 8, 0};  // where each part of the key starts
        for (u32 i = 0; i < 4; ++i) {
            e.mask[i] = (u64{1} << widths[i]) - 1;
            e.deposit |= e.mask[i] << parts[i];
        }
        if (d.recordBits > 32 || d.fieldBits > 16 || d.subBits > 8 || d.wordBits > 8) {
            s->depositable = 0;
        }
    }
    s->depositable &= s->usable;
    s->decode = ChooseDecode(s);
    if (s->decode == VxciDecodeGroups) {
        SetGroupShifts(s);
    }
}

namespace {

// Whether the chunk may go on into the next block: the list is read on
// (SkipTo's smaller chunks stop at the block's end, where the next block
// may be passed by its header) and has not been searched since it was last
// read on, the block is spent without damage, and the next one's header
// was read and its entries lie whole in the buffer (so taking it cannot
// fail: the end of the list, a refill and damage in a header are all met
// by the next fill, as before).
bool ChunkGoesOn(const DecoderState* s, u32 count) {
    return s->limit == INVERT_CHUNK && !s->searched && count < INVERT_CHUNK && s->blockLeft == 0 &&
           !s->damaged && s->nextBase != kAllOnes && s->nextLength != 0 &&
           ReaderLeft(&s->reader) >= s->nextHeader + s->nextLength;
}

}  // namespace

bool VxciFill(InvertObject_t* list, DecoderState* s) {
    if (s->blockLeft == 0 && !VxciOpenBlock(list, s)) {
        return false;
    }
    // Blocks are mostly far shorter than a chunk, and every chunk costs its
    // fill and the evaluation's step past its end: a chunk read on takes
    // the blocks after while it has room.
    s->filled = 0;
    u32 count = s->decode(s);
    while (ChunkGoesOn(s, count) &&
           VxciTakeBlock(list, s, s->nextHeader, s->nextLength, s->nextBase)) {
        s->filled = count;
        count = s->decode(s);
    }
    s->filled = 0;
    if (s->limit == INVERT_CHUNK) {
        s->searched = 0;
    }
    list->chunk.count = count;
    return true;
}

// The blocks one SkipTo passes by their headers that mark the list as
// searched (SkipTo over a list read on passes one now and then).
constexpr u32 kSearchedBlocks = 3;

void VxciSkipTo(InvertObject_t* list, u32 record, u32 field) {
    DecoderState* s = StateOf(list);
    if (list->record == INVERT_END) {
        return;
    }
    if (s->onPosting && list->record >= record) {
        while (field != 0 && list->record == record && list->field < field) {
            if (!TakeNext(list, s)) {
                return;
            }
        }
        return;
    }
    // Smaller chunks while searching: the rest of a long block is often
    // passed next.
    s->limit = kSkipChunk;
    if (s->onPosting || TakeNext(list, s)) {
        while (list->record < record) {
            if (s->nextBase != kAllOnes && record > s->nextBase) {
                // Every record of the rest of the block lies below the next
                // block's base: the block is passed by its length, and so
                // are the blocks after it while the same holds.
                if (s->damaged) {
                    Damaged(list);
                    break;
                }
                DropChunk(list);
                u32 passed = 0;
                do {
                    ReaderSkip(&s->reader, s->blockLeft);
                    s->blockLeft = 0;
                    s->uncounted = 1;
                    ++passed;
                    if (!VxciOpenBlock(list, s)) {
                        break;
                    }
                } while (s->nextBase != kAllOnes && record > s->nextBase);
                s->searched |= passed >= kSearchedBlocks;
                if (s->blockLeft == 0 || !TakeNext(list, s)) {
                    break;
                }
            } else if (TakeFromChunk(list, s, record) || !TakeNext(list, s)) {
                break;
            }
        }
    }
    s->limit = INVERT_CHUNK;
}

}  // namespace postdec
