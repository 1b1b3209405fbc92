/*
 * Encodes postings either as dictionary values or as lists of an inverted file. One or two
 * postings can live in the value itself; longer lists go through InvertedFileWriter, which appends
 * them to one growing buffer and returns the offset where each begins, the number that ListValue
 * stores. Offsets count from the start of the buffer, header included, so the constructor lays
 * down the header before a list is added. The layout option fixes the old or the VXCI encoding for
 * the whole file.
 */
#include "tools/volbuild/postings.h"

#include <algorithm>

namespace volbuild {

// Each length is the prefix (1 bit for the first of a group of three, 2 bits for the others) plus
// the four widths, rounded up to bytes: the third needs 2 + 16 + 16 + 8 + 8 = 50 bits, so 7 bytes.
// Within a group the shortest stands first, and ChooseDescriptor relies on that order.
const std::array<VxciDescriptor, 6> kVxciDescriptors = {{
    {3, 10, 4, 4, 5},   // 1: next records nearby, small positions (odd length: padding)
    {4, 14, 6, 5, 5},   // 2
    {7, 16, 16, 8, 8},  // 3: anything within a block
    {2, 7, 0, 4, 4},    // 4: no field numbers
    {3, 12, 0, 5, 5},   // 5
    {5, 16, 0, 8, 8},   // 6
}};

uint32_t CountRecords(const std::vector<Posting>& list) {
    uint32_t n = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (i == 0 || list[i].record != list[i - 1].record)
            ++n;
    return n;
}

namespace {

// Runs before a byte of the list is written. AddOldList goes on to call list.back(), and both list
// writers count on ascending records when they form blocks.
void CheckAscending(const std::vector<Posting>& list) {
    if (list.empty())
        throw BuildError("inverted file: empty posting list");
    for (size_t i = 1; i < list.size(); ++i)
        if (!(list[i - 1] < list[i]))
            throw BuildError("inverted file: postings not strictly ascending");
}

void PutRecord24(BtreeValue& v, uint32_t record) {
    if (record > 0xFFFFFF)
        throw BuildError("inline posting: record beyond 24 bits");
    v[2] = static_cast<uint8_t>(record >> 16);
    v[3] = static_cast<uint8_t>(record >> 8);
    v[4] = static_cast<uint8_t>(record);
}

}  // namespace

BtreeValue InlineOneValue(const Posting& p) {
    BtreeValue v{};
    v[1] = 0x90;
    PutRecord24(v, p.record);
    v[5] = static_cast<uint8_t>(p.field >> 12);
    v[6] = static_cast<uint8_t>(p.field >> 4);
    v[7] = static_cast<uint8_t>((p.field & 0x0F) << 4);
    v[8] = p.sub;
    v[9] = p.word;
    return v;
}

bool FitsInlineTwo(const Posting& a, const Posting& b) {
    // The limits are the bit widths of the form: 5 for the field, 6 for the sub-unit, 5 for the
    // word. The record is stored once, so both postings must share it.
    auto fits = [](const Posting& p) { return p.field < 32 && p.sub < 64 && p.word < 32; };
    return a.record == b.record && fits(a) && fits(b) && a < b;
}

BtreeValue InlineTwoValue(const Posting& a, const Posting& b) {
    if (!FitsInlineTwo(a, b))
        throw BuildError("inline postings: pair does not fit two-posting form");
    BtreeValue v{};
    v[1] = 0xA0;
    PutRecord24(v, a.record);
    // Field 3, sub-unit 2, word 17 gives the bytes 0x01, 0x85 and 0x10: byte 6 takes the lowest
    // bit of the field, the whole sub-unit and the highest bit of the word.
    v[5] = static_cast<uint8_t>(a.field >> 1);
    v[6] = static_cast<uint8_t>(((a.field & 1) << 7) | (a.sub << 1) | (a.word >> 4));
    v[7] = static_cast<uint8_t>((a.word & 0x0F) << 4);
    v[8] = static_cast<uint8_t>((b.field << 3) | (b.sub >> 3));
    v[9] = static_cast<uint8_t>(((b.sub & 7) << 5) | b.word);
    return v;
}

BtreeValue ListValue(uint32_t offset, uint32_t records, uint32_t occurrences) {
    // Below 2^31 the high nibble of byte 1 is at most 7, so a list value cannot be mistaken for
    // the inline marks 0x90 and 0xA0.
    if (offset > 0x7FFFFFFF)
        throw BuildError("dictionary value: list offset beyond 31 bits");
    if (records == 0 || records > 0x1FFFFF)
        throw BuildError("dictionary value: record count out of range");
    if (occurrences < records || occurrences - records > 0x7FFFFF)
        throw BuildError("dictionary value: occurrence count out of range");
    uint32_t extra = occurrences - records;
    BtreeValue v{};
    v[1] = static_cast<uint8_t>(offset >> 24);
    v[2] = static_cast<uint8_t>(offset >> 16);
    v[3] = static_cast<uint8_t>(offset >> 8);
    v[4] = static_cast<uint8_t>(offset);
    v[5] = static_cast<uint8_t>(records >> 12);
    v[6] = static_cast<uint8_t>(records >> 4);
    v[7] = static_cast<uint8_t>((records & 0x0F) << 4);
    // Bit 20 of the record count has no room in bytes 5 to 7, so it takes the top bit here, above
    // the upper 7 bits of extra.
    v[8] = static_cast<uint8_t>(((records >> 20) << 7) | (extra >> 16));
    v[9] = static_cast<uint8_t>(extra >> 8);
    v[10] = static_cast<uint8_t>(extra);
    return v;
}

InvertedFileWriter::InvertedFileWriter(const InvertedOptions& opt) : opt_(opt) {
    // Both layouts start with these 144 bytes, and the old one leaves them zero, so the first list
    // has offset 144.
    data_.assign(kInvertedHeaderSize, 0);
    if (opt_.layout == InvertedLayout::kOld)
        return;
    // The longest entry has 7 bytes, so a limit of 8 lets any entry into an empty block. 2046
    // bytes are 1023 two-byte units, the most that a 10-bit length holds.
    if (opt_.maxBlockBytes < 8 || opt_.maxBlockBytes > 2046)
        throw BuildError("VXCI: block size must be 8-2046 bytes");
    std::copy_n("VXCI", 4, data_.begin());
    SetBE16(data_, 4, opt_.layoutWord);
    data_[7] = opt_.ownExtractorFlag ? 1 : 0;
    const size_t at[6] = {64, 72, 80, 104, 112, 120};
    for (int i = 0; i < 6; ++i) {
        const auto& d = kVxciDescriptors[i];
        SetLE16(data_, at[i], d.length);
        data_[at[i] + 2] = static_cast<uint8_t>(d.recordBits);
        data_[at[i] + 3] = static_cast<uint8_t>(d.fieldBits);
        data_[at[i] + 4] = static_cast<uint8_t>(d.subBits);
        data_[at[i] + 5] = static_cast<uint8_t>(d.wordBits);
    }
}

uint32_t InvertedFileWriter::AddPositions(const std::vector<Posting>& list, bool withFields) {
    CheckAscending(list);
    if (data_.size() > 0x7FFFFFFF)
        throw BuildError("inverted file beyond 2 GB");
    uint32_t offset = static_cast<uint32_t>(data_.size());
    if (opt_.layout == InvertedLayout::kOld)
        AddOldList(list);
    else
        AddVxciList(list, withFields);
    return offset;
}

void InvertedFileWriter::AddOldList(const std::vector<Posting>& list) {
    // 6 bytes hold one long entry, so each block takes at least one posting and the loop advances.
    // 65531 plus the 4 header bytes is 65535, the most that a 16-bit length holds.
    if (opt_.maxBlockBytes < 6 || opt_.maxBlockBytes > 65531)
        throw BuildError("old layout: block size must be 6-65531 bytes");
    if (list.back().record > 0xFFFFFF)
        throw BuildError("old layout: record beyond 24 bits");
    PutU8(data_, 2);
    PutU8(data_, 0);
    size_t i = 0;
    while (i < list.size()) {
        // Record 2500 has base 2048 and offset 452, so its short entry begins with 0x81C4.
        uint32_t base = list[i].record & ~uint32_t{1023};
        Bytes entries;
        for (; i < list.size() && (list[i].record & ~uint32_t{1023}) == base; ++i) {
            const Posting& p = list[i];
            unsigned off = p.record - base;
            bool shortForm = p.field < 32 && p.sub < 64 && p.word < 32;
            // A full block ends with i still on this posting; the next round opens another block,
            // which may have the same base.
            if (entries.size() + (shortForm ? 4 : 6) > opt_.maxBlockBytes)
                break;
            if (shortForm) {
                PutBE16(entries, 0x8000 | off);
                PutBE16(entries, (p.field << 11) | (p.sub << 5) | p.word);
            } else {
                PutBE16(entries, off);
                PutBE16(entries, p.field);
                PutU8(entries, p.sub);
                PutU8(entries, p.word);
            }
        }
        PutBE16(data_, static_cast<unsigned>(entries.size() + 4));
        PutU8(data_, base >> 16);
        PutU8(data_, (base >> 8) & 0xFC);
        PutBytes(data_, entries);
    }
    PutBE32(data_, 0);  // a block length of 0 ends the list
}

namespace {

struct Deltas {
    uint32_t record, field, sub, word;
};

// Which of the three descriptors (0-2 of 'desc') holds the deltas; -1: none.
int ChooseDescriptor(const VxciDescriptor* desc, const Deltas& d) {
    // A width of 0 admits only the delta 0. The test for 32 avoids an undefined shift.
    auto fits = [](uint32_t v, unsigned bits) { return bits >= 32 || v < (uint32_t{1} << bits); };
    for (int k = 0; k < 3; ++k)
        if (fits(d.record, desc[k].recordBits) && fits(d.field, desc[k].fieldBits) &&
            fits(d.sub, desc[k].subBits) && fits(d.word, desc[k].wordBits))
            return k;
    return -1;
}

// The deltas 0, 2, 1, 5 under the first descriptor become 1, 0000000000, 0010, 0001, 00101, which
// are the bytes 0x80 0x04 0x25. Bits left over at the end of an entry stay zero.
void PutEntry(Bytes& out, const VxciDescriptor& desc, int k, const Deltas& d) {
    // At most 2 + 4 * 16 bits: gathered in a 128-bit window, written big-endian.
    uint64_t hi = 0, lo = 0;
    unsigned used = 0;
    auto put = [&](uint32_t v, unsigned width) {
        for (unsigned i = width; i-- > 0; ++used) {
            if ((v >> i) & 1u) {
                if (used < 64)
                    hi |= uint64_t{1} << (63 - used);
                else
                    lo |= uint64_t{1} << (127 - used);
            }
        }
    };
    if (k == 0)
        put(1, 1);
    else
        put(k == 1 ? 0 : 1, 2);
    put(d.record, desc.recordBits);
    put(d.field, desc.fieldBits);
    put(d.sub, desc.subBits);
    put(d.word, desc.wordBits);
    for (unsigned i = 0; i < desc.length; ++i)
        out.push_back(static_cast<uint8_t>(i < 8 ? hi >> (56 - 8 * i) : lo >> (56 - 8 * (i - 8))));
}

// Takes the shortest header that holds both length and base. 300 entry bytes are 150 units (0x96),
// too many for the 3-byte form; with a delta of 0x12345 they give 0x89 0x61 0x23 0x45. Units round
// up, which counts the zero byte that AddVxciList adds after an odd length.
void PutBlockHeader(Bytes& out, uint32_t base, uint32_t prevBase, size_t entryBytes) {
    unsigned units = static_cast<unsigned>((entryBytes + 1) / 2);
    uint32_t delta = base - prevBase;
    if (units <= 0x7F && delta <= 0xFFFF) {
        PutU8(out, units);
        PutBE16(out, delta);
    } else if (delta < (1u << 20)) {
        PutU8(out, 0x80 | (units >> 4));
        PutU8(out, ((units & 0x0F) << 4) | (delta >> 16));
        PutBE16(out, delta & 0xFFFF);
    } else {
        if (base >= (1u << 28))
            throw BuildError("VXCI: block base beyond 28 bits");
        PutU8(out, 0xC0 | (units >> 4));
        PutU8(out, ((units & 0x0F) << 4) | (base >> 24));
        PutBE24(out, base & 0xFFFFFF);
    }
}

}  // namespace

void InvertedFileWriter::AddVxciList(const std::vector<Posting>& list, bool withFields) {
    const VxciDescriptor* desc = &kVxciDescriptors[withFields ? 0 : 3];
    PutU8(data_, withFields ? 1 : 129);
    PutU8(data_, 0);
    PutU8(data_, 0);
    uint32_t prevBase = 0;
    size_t i = 0;
    while (i < list.size()) {
        const uint32_t base = list[i].record;
        // Each block starts again from its base with field, sub-unit and word at 0. Its first
        // entry therefore has a record delta of 0 and fits the widest descriptor of its group.
        Posting cur{base, 0, 0, 0};
        Bytes entries;
        for (; i < list.size(); ++i) {
            const Posting& p = list[i];
            Deltas d{};
            if (p.record != cur.record) {
                // Once a higher part changes, the lower parts are written in full and not as
                // differences: after (100, 2, 1, 5) the posting (100, 2, 3, 4) gives 0, 0, 2, 4.
                d = {p.record - cur.record, withFields ? p.field : 0u, p.sub, p.word};
            } else if (withFields && p.field != cur.field) {
                d = {0, static_cast<uint32_t>(p.field - cur.field), p.sub, p.word};
            } else if (p.sub != cur.sub) {
                d = {0, 0, static_cast<uint32_t>(p.sub - cur.sub), p.word};
            } else {
                // Postings that differ only in their field fall together when fields are left out,
                // and no positive word delta would remain between them.
                if (!withFields && p.word <= cur.word)
                    throw BuildError("VXCI: list without fields repeats a position");
                d = {0, 0, 0, static_cast<uint32_t>(p.word - cur.word)};
            }
            int k = ChooseDescriptor(desc, d);
            if (k < 0) {
                if (entries.empty())
                    throw BuildError("VXCI: posting does not fit any descriptor");
                break;  // a record gap too wide for an entry: start a new block
            }
            if (entries.size() + desc[k].length > opt_.maxBlockBytes)
                break;
            PutEntry(entries, desc[k], k, d);
            cur = p;
            if (!withFields)
                cur.field = 0;
        }
        PutBlockHeader(data_, base, prevBase, entries.size());
        PutBytes(data_, entries);
        if (entries.size() % 2)
            PutU8(data_, 0);
        // The next base delta counts from this block's base, not from its last record.
        prevBase = base;
    }
    PutU8(data_, 0);  // end of the list
}

uint32_t InvertedFileWriter::AddBitmap(const std::vector<uint32_t>& records, bool oneField,
                                       uint32_t first, uint32_t last) {
    if (opt_.layout != InvertedLayout::kVxci)
        throw BuildError("bitmaps exist only in the VXCI layout");
    if (last < first)
        throw BuildError("bitmap: empty record range");
    uint32_t offset = static_cast<uint32_t>(data_.size());
    PutU8(data_, oneField ? 131 : 3);
    PutU8(data_, 0);
    PutU8(data_, 0);
    // Computed in 64 bits, because the range 0 to 0xFFFFFFFF holds 2^32 records.
    uint64_t span = uint64_t{last} - first + 1;
    std::vector<uint32_t> words((span + 31) / 32, 0);
    uint32_t prev = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        uint32_t r = records[i];
        if (r < first || r > last)
            throw BuildError("bitmap: record outside the bitmap range");
        if (i > 0 && r <= prev)
            throw BuildError("bitmap: records not strictly ascending");
        prev = r;
        // With first = 1, record 34 is bit 33, which is mask 0x40000000 in word 1.
        uint32_t bit = r - first;
        words[bit / 32] |= 0x80000000u >> (bit % 32);
    }
    for (uint32_t w : words)
        PutBE32(data_, w);
    return offset;
}

}  // namespace volbuild
