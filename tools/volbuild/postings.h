// Postings, the 11-byte dictionary entry values that hold or point to them,
// and the inverted file in its two layouts.
//
// Dictionary entry value (bytes 0-10, big-endian; byte 0 and the low nibble
// of byte 7 belong to the B-tree):
//   high nibble of byte 1 = 9: one posting held inline: record = bytes 2-4;
//     field (16 bits) = low nibble b5, b6, high nibble b7; sub-unit = b8; word = b9
//   high nibble of byte 1 = 10: two postings of one record: record = bytes 2-4;
//     first: field 5 bits (b5 low nibble, b6 bit 7), sub-unit 6 bits (b6 bits 6-1),
//     word 5 bits (b6 bit 0, b7 high nibble); second: field = b8 >> 3,
//     sub-unit = (b8 & 7) << 3 | b9 >> 5, word = b9 & 0x1F
//   otherwise: list offset = low 31 bits of bytes 1-4; records (21 bits) =
//     b8 bit 7, b5, b6, b7 high nibble; occurrences - records (23 bits) =
//     b8 low 7 bits, b9, b10
//
// Old layout inverted list: 2-byte header {2, 0}; blocks of a 4-byte header
// {u16 length with header, base >> 16, (base >> 8) & 0xFC} (base a multiple
// of 1024, records base..base+1023) and entries: short (4 bytes) 0x8000 |
// record offset, field << 11 | sub-unit << 5 | word; long (6 bytes) record
// offset, u16 field, sub-unit, word. A block length of 0 ends the list.
//
// VXCI inverted file: a 144-byte header ("VXCI", layout word, flags at bytes 7
// and 8, six 8-byte posting descriptors at 64, 72, 80 and 104, 112, 120:
// u16 little-endian entry length, then the bit widths of the record, field,
// sub-unit and word deltas). Lists: 3-byte header {type, 0, 0}; type 1 and
// 129 (no field numbers) hold blocks, types 3 and 131 a record bitmap.
// Block header h0: 0 ends the list; 0x00-0x7F: 3 bytes, length h0 * 2,
// 16-bit base delta; 10xxxxxx: 4 bytes, 10-bit length in 2-byte units,
// 20-bit base delta; 11xxxxxx: 5 bytes, 10-bit length, 28-bit absolute base.
// Entries: prefix 1 -> descriptor 1 (4), 00 -> 2 (5), 01 -> 3 (6), then the
// four deltas most significant bit first; a block of odd length ends with
// one zero byte. Bitmap: big-endian words, bit i of word k = record
// D54 + 32k + i, up to record D53.
#pragma once

#include <array>
#include <tuple>
#include <vector>

#include "tools/volbuild/btree.h"
#include "tools/volbuild/bytes.h"

namespace volbuild {

struct Posting {
    uint32_t record = 0;
    uint16_t field = 0;
    uint8_t sub = 0;   // sub-unit: the sentence
    uint8_t word = 0;  // word within the sentence
    auto Tie() const { return std::tie(record, field, sub, word); }
    bool operator<(const Posting& o) const { return Tie() < o.Tie(); }
    bool operator==(const Posting& o) const { return Tie() == o.Tie(); }
};

// Distinct records and the number of postings of a strictly ascending list.
uint32_t CountRecords(const std::vector<Posting>& list);

// Inline values; throw BuildError when a posting does not fit the form.
BtreeValue InlineOneValue(const Posting& p);
BtreeValue InlineTwoValue(const Posting& a, const Posting& b);
bool FitsInlineTwo(const Posting& a, const Posting& b);
// A value pointing at a list of the inverted file.
BtreeValue ListValue(uint32_t offset, uint32_t records, uint32_t occurrences);

enum class InvertedLayout { kOld, kVxci };

struct VxciDescriptor {
    unsigned length;  // entry bytes
    unsigned recordBits, fieldBits, subBits, wordBits;
};
// Descriptors 1-3 (lists with field numbers) and 4-6 (without).
extern const std::array<VxciDescriptor, 6> kVxciDescriptors;

struct InvertedOptions {
    InvertedLayout layout = InvertedLayout::kVxci;
    unsigned maxBlockBytes = 256;   // entry bytes per block (VXCI <= 2046, old <= 65531)
    uint16_t layoutWord = 1;        // VXCI header bytes 4-5
    bool ownExtractorFlag = false;  // VXCI header byte 7
};

// Appends lists to an inverted file and answers each list's offset.
class InvertedFileWriter {
  public:
    explicit InvertedFileWriter(const InvertedOptions& opt = {});
    // A list of positions, strictly ascending. withFields = false writes VXCI
    // type 129 (the reader supplies the field); the old layout always carries
    // field numbers.
    uint32_t AddPositions(const std::vector<Posting>& list, bool withFields = true);
    // A VXCI record bitmap (type 3, or 131 for one field) over first..last.
    uint32_t AddBitmap(const std::vector<uint32_t>& records, bool oneField, uint32_t first,
                       uint32_t last);
    const Bytes& Data() const { return data_; }
    const InvertedOptions& Options() const { return opt_; }

  private:
    void AddOldList(const std::vector<Posting>& list);
    void AddVxciList(const std::vector<Posting>& list, bool withFields);
    InvertedOptions opt_;
    Bytes data_;
};

inline constexpr size_t kInvertedHeaderSize = 144;

}  // namespace volbuild
