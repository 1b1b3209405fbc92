// Record text files (".T0", item ":21"), their text index (".X", item ":20")
// and the compression dictionary (".FRQ", item ":08").
//
// Plain record at header offset H (big-endian): the field texts lie before H
// one after another;
//   H+0  u16 L (the header holds L + 6 bytes)   H+2  u32 offset of the first text
//   H+6  u32 0                                   H+10 per entry: u16 field, u16 length
// Compressed record (little-endian): the fields' bit streams fill the
// ceil(bits / 8) bytes that end at H, most significant bit first, in entry order;
//   H+0  u16 n (entry bytes)   H+2 per entry: u8 field, u16 bit length
// (a run longer than 65534 bits continues in entries of the same field while
// an entry holds 0xFFFF bits).
// Full-text part (both kinds, little-endian): P = first byte after the header
// (+4 for plain records) rounded up to even; P+2 u16 X; T = P + X (a record's
// lower table-of-contents tree lies between P and T); T: u32 N
// (N - 2 fields numbered 256 up), N - 1 u32 offsets: byte offsets from T
// (plain) or bit offsets into the stream at T + 4N (compressed).
// Text index: u32 words, word k (k >= 1) = the header offset of record k;
// big-endian, little-endian when the database has a compression dictionary.
//
// Compression dictionary (u16 little-endian): model groups {k, k field
// numbers} ended by 0; per model its strings {S, then D (256 or 272) and S
// NUL-terminated strings}; per model its frequencies {D + S, 4 bytes, D + S + 1
// cumulative counts from 32768 down to 0}. Symbols 0-255 are bytes, 256 up
// strings (with D = 272 the first sixteen are built in).
#pragma once

#include <string>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild {

struct StoredField {
    uint16_t number = 0;
    Bytes text;  // the stored field text; plain texts normally end with a line feed
};

struct StoredRecord {
    std::vector<StoredField> fields;  // distinct numbers; written in ascending order
    std::vector<Bytes> fullText;      // fields 256, 257, ... (with the full-text part only)
    // A lower table-of-contents tree (toc.h): it takes the place where the
    // full-text part begins, and its top node's second word is the offset
    // of the full-text table from there.
    Bytes tocTree;
};

// One arithmetic-coding model: its file strings, whether the sixteen
// built-in strings precede them, and one frequency per symbol.
struct CompressionModel {
    bool builtins = true;
    std::vector<Bytes> strings;  // no NUL bytes inside
    std::vector<uint32_t> freq;  // D + S entries, each 1..8192, summing to 32768

    unsigned D() const { return builtins || strings.empty() ? 272u : 256u; }
    unsigned SymbolCount() const { return D() + static_cast<unsigned>(strings.size()); }
    // The bytes a symbol stands for.
    Bytes SymbolBytes(unsigned s) const;
    // Cumulative counts: cum[0] = 32768 ... cum[D + S] = 0.
    std::vector<uint32_t> Cumulative() const;
    // Greedy longest-match parse of a text into symbols.
    std::vector<unsigned> Parse(const Bytes& text) const;
};

// Trains a model on sample texts (each as the decoder will give it back
// after its leading 0x02): up to maxStrings frequent words become strings;
// every symbol gets a frequency of at least 1 and at most a quarter of the
// total, so that each coded symbol moves the coder by at least one bit.
CompressionModel TrainModel(const std::vector<Bytes>& samples, bool builtins, unsigned maxStrings);

// Arithmetic-codes one text (without the leading 0x02 that the decoder puts
// back) and appends its bits; answers the bit count, which the decoder's stop
// rule needs exactly.
uint64_t EncodeRun(BitWriter& out, const CompressionModel& model, const Bytes& text);

enum class RecordTextForm { kPlain, kCompressed };

struct RecordTextOptions {
    RecordTextForm form = RecordTextForm::kPlain;
    bool fullText = false;            // every record carries a full-text part
    bool builtinStrings = true;       // compressed: D = 272
    unsigned stringsPerModel = 12;    // compressed: file strings per model
    std::vector<uint16_t> rawFields;  // compressed: fields mapped to no model (copied raw)
};

struct RecordTextFiles {
    Bytes text;                           // .T0
    Bytes index;                          // .X
    Bytes frq;                            // .FRQ (compressed only)
    std::vector<uint32_t> headerOffsets;  // H of each record, in record order
};

// Writes every record in order; throws BuildError for texts that a form
// cannot carry (field numbers above 255 in compressed records, a raw field
// holding 0x0F, a compressed record without any text).
RecordTextFiles BuildRecordText(const std::vector<StoredRecord>& records,
                                const RecordTextOptions& opt);

}  // namespace volbuild
