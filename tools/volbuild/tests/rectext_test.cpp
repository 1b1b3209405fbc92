// Record text, text index and the compression dictionary, read back with the
// reading rules of the record text readers (including the arithmetic
// decoder's exact search order and stop rule).
#include "tools/volbuild/rectext.h"

#include <gtest/gtest.h>

#include <random>

#include "tools/volbuild/tests/test_helpers.h"

namespace volbuild {
namespace {
using namespace volbuild::testing;

// Symbol s owns the targets from cum[s + 1] up to but not including cum[s]. The table falls from
// 32768 to 0 and so has one entry more than there are symbols.
struct FrqModel {
    std::vector<Bytes> symbolBytes;  // per symbol
    std::vector<uint32_t> cum;
};
// Several fields may share one model, so the map holds indexes into models. The highest field
// number is kept because its model also codes full text.
struct Frq {
    std::map<unsigned, int> map;  // field -> model
    unsigned highest = 0;
    std::vector<FrqModel> models;
};

// Reads the dictionary in its stored order: the field groups, then each model's strings, then each
// model's cumulative table. The sections carry no offsets, so a wrong size in one shifts
// everything after it; the last check catches that.
Frq ParseFrq(const Bytes& b) {
    static const std::vector<Bytes> builtins = {{},
                                                {},
                                                {},
                                                {},
                                                {},
                                                {},
                                                {},
                                                {},
                                                {},
                                                {1, 10, 10},
                                                {1, 10},
                                                {1, 0x2E, 2, 0x20},
                                                {1, 0x3B, 2, 0x20},
                                                {1, 2},
                                                {1, 0x20},
                                                {1}};
    Frq f;
    size_t at = 0;
    int model = 0;
    // Each group is a count and that many field numbers, and belongs to the next model. A zero
    // count ends the groups, so their number is the number of models.
    for (unsigned k; (k = LE16(b, at)) != 0; ++model) {
        at += 2;
        for (unsigned i = 0; i < k; ++i, at += 2) {
            f.map[LE16(b, at)] = model;
            f.highest = std::max(f.highest, LE16(b, at));
        }
    }
    at += 2;
    f.models.resize(model);
    for (auto& m : f.models) {
        unsigned s = LE16(b, at), d = 272;
        at += 2;
        for (unsigned c = 0; c < 256; ++c)
            m.symbolBytes.push_back({static_cast<uint8_t>(c)});
        // The first-string symbol number d is stored only if the model has strings of its own;
        // without them it is 272.
        if (s > 0) {
            d = LE16(b, at);
            at += 2;
        }
        // 256 single bytes and 16 built-in strings make 272. With d = 256 the model's own strings
        // follow the single bytes directly.
        if (d == 272)
            m.symbolBytes.insert(m.symbolBytes.end(), builtins.begin(), builtins.end());
        for (unsigned i = 0; i < s; ++i) {
            Bytes str;
            // Strings end at a zero byte and so cannot contain one.
            while (b.at(at) != 0)
                str.push_back(b[at++]);
            ++at;
            m.symbolBytes.push_back(str);
        }
    }
    for (auto& m : f.models) {
        unsigned count = LE16(b, at);
        EXPECT_EQ(count, m.symbolBytes.size());
        // Skips the count and four further bytes before the table.
        at += 6;
        for (unsigned i = 0; i <= count; ++i, at += 2)
            m.cum.push_back(LE16(b, at));
        EXPECT_EQ(m.cum.front(), 32768u);
        EXPECT_EQ(m.cum.back(), 0u);
    }
    EXPECT_EQ(at, b.size());
    return f;
}

// The reader's decoding of one run, step by step as the readers specify it.
Bytes DecodeRun(const FrqModel& m, const Bytes& data, uint64_t bitStart, uint32_t bitCount) {
    BitReader in(data, bitStart, bitCount);
    // The leading 0x02 of a text is not part of the run; the reader puts it back.
    Bytes out{0x02};
    // The coder works on 17-bit values. The counter starts at 1, not 17, and later grows by one
    // for each shift; the stop test relies on that start.
    uint32_t value = in.Get(17), low = 0, high = 0x1FFFF, consumed = 1;
    const uint32_t count = static_cast<uint32_t>(m.symbolBytes.size());
    for (int guard = 0; guard < 1000000; ++guard) {
        uint32_t range = high - low + 1;
        // The product just fits 32 bits: for the widest range, 131071 * 32768 + 32767 = 2^32 - 1.
        uint32_t target = ((value - low) * 32768u + 32767u) / range;
        int first = 1, last = static_cast<int>(count) - 1, middle = 0, s = -1;
        while (first <= last) {
            // The middle rounds up and an exact hit belongs to the symbol before it. With cum
            // {32768, 20000, 5000, 0}, target 20000 gives symbol 0 and target 10000 symbol 1.
            middle = first + (last - first + 1) / 2;
            if (target > m.cum[middle]) {
                last = middle - 1;
            } else if (target < m.cum[middle]) {
                first = middle + 1;
            } else {
                s = middle - 1;
                break;
            }
        }
        // Without an exact hit, the last entry looked at decides: if it lies above the target the
        // symbol is middle, otherwise the one before.
        if (s < 0)
            s = m.cum[middle] > target ? middle : middle - 1;
        // For the full range and cum 32768 the product wraps to 0; subtracting 1 and masking still
        // gives 0x1FFFF, the right upper end.
        high = (low + static_cast<uint32_t>(range * m.cum[s] / 32768u) - 1) & 0x1FFFF;
        // low must change after high, because high is computed from the old low.
        low = low + range * m.cum[s + 1] / 32768u;
        uint32_t shifts = 0;
        for (;; ++shifts) {
            // Doubles the interval while it lies in the lower half, the upper half or the middle
            // two quarters, taking in one bit each time. Afterwards the range exceeds 32768, so a
            // symbol with a frequency of 1 still gets an interval of its own.
            if (high < 0x10000) {
                high = 2 * high + 1;
                low = 2 * low;
                value = 2 * value + in.Bit();
            } else if (low >= 0x10000) {
                high = 2 * high - 0x1FFFF;
                low = 2 * low - 0x20000;
                value = 2 * value - 0x20000 + in.Bit();
            } else if (low >= 0x8000 && high < 0x18000) {
                high = 2 * high - 0xFFFF;
                low = 2 * low - 0x10000;
                value = 2 * value - 0x10000 + in.Bit();
            } else {
                break;
            }
        }
        consumed += shifts;
        // The test comes before the output: the symbol whose shifts reach the run length is
        // dropped. The bit count must therefore be exact, as one that is off can lose or add
        // symbols.
        if (consumed >= bitCount)
            break;
        const Bytes& sb = m.symbolBytes.at(s);
        out.insert(out.end(), sb.begin(), sb.end());
    }
    // A 0x02 at the end is removed, so an empty run gives no bytes at all.
    if (out.back() == 0x02)
        out.pop_back();
    return out;
}

Bytes RandomText(std::mt19937& rng, size_t words) {
    static const char* vocab[] = {"heart", "lung",    "cancer", "risk", "the",
                                  "of",    "disease", "liver",  "a",    "zz"};
    Bytes t{0x02};
    for (size_t i = 0; i < words; ++i) {
        if (i)
            t.push_back(' ');
        PutText(t, vocab[rng() % 10]);
        t.push_back(0x01);
        if (rng() % 7 == 0) {
            t.push_back('.');
            t.push_back(0x02);
        }
        // Bytes from 0x80 up are rare in the samples and exercise symbols with low frequencies.
        if (rng() % 50 == 0)
            t.push_back(static_cast<uint8_t>(0x80 + rng() % 128));
    }
    // The reader drops a final 0x02, so a text ending in one would not come back equal. The size
    // test keeps the opening 0x02 of an empty text.
    if (t.size() > 1 && t.back() == 0x02)
        t.pop_back();
    return t;
}

TEST(Compression, EncodedRunsDecodeExactlyUnderTheStopRule) {
    std::mt19937 rng(7);
    for (bool builtins : {true, false}) {
        std::vector<Bytes> texts;
        for (int i = 0; i < 60; ++i)
            texts.push_back(RandomText(rng, rng() % 40));
        texts.push_back({0x02});  // empty text
        std::vector<Bytes> samples;
        // Training and encoding see the texts without their first byte, the 0x02 that DecodeRun
        // supplies.
        for (auto& t : texts)
            samples.push_back(Bytes(t.begin() + 1, t.end()));
        CompressionModel m = TrainModel(samples, builtins, 5);
        EXPECT_EQ(m.D(), builtins ? 272u : 256u);
        for (uint32_t f : m.freq) {
            // At least 1 keeps each symbol codable even if no sample holds it; the upper limit is
            // a quarter of the 32768 total.
            EXPECT_GE(f, 1u);
            EXPECT_LE(f, 8192u);
        }
        FrqModel fm;
        for (unsigned s = 0; s < m.SymbolCount(); ++s)
            fm.symbolBytes.push_back(m.SymbolBytes(s));
        fm.cum = m.Cumulative();
        // All runs in one stream, each starting where the previous ended.
        BitWriter w;
        std::vector<std::pair<uint64_t, uint64_t>> runs;
        for (auto& s : samples) {
            // Runs are not aligned to bytes, so the start is noted in bits before encoding.
            uint64_t at = w.BitCount();
            runs.push_back({at, EncodeRun(w, m, s)});
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            Bytes expect = texts[i];
            if (expect.size() == 1)
                expect.clear();  // an empty run gives nothing back
            EXPECT_EQ(DecodeRun(fm, w.Data(), runs[i].first, static_cast<uint32_t>(runs[i].second)),
                      expect)
                << i;
        }
    }
}

StoredRecord Rec(std::vector<std::pair<uint16_t, std::string>> fields,
                 std::vector<std::string> full = {}) {
    StoredRecord r;
    for (auto& [n, t] : fields)
        r.fields.push_back({n, ToBytes(t)});
    for (auto& t : full)
        r.fullText.push_back(ToBytes(t));
    return r;
}

TEST(RecordText, PlainRecordsAndBigEndianIndex) {
    RecordTextOptions opt;
    auto files = BuildRecordText({Rec({{2,
                                        "\x02"
                                        "abstract\x01\n"},
                                       {1, "\x02title\x01\n"}}),
                                  Rec({{1, "x\n"}})},
                                 opt);
    const Bytes& t = files.text;
    EXPECT_TRUE(files.frq.empty());
    // Record 1: texts of field 1 (8 bytes) then field 2 (11 bytes), header at 19.
    uint32_t h = files.headerOffsets[0];
    EXPECT_EQ(h, 19u);
    // L counts 4 bytes plus 4 for each entry of field number and length. The fields were passed as
    // 2, 1 and are stored in number order.
    EXPECT_EQ(BE16(t, h), 4u + 8u);  // L: two entries
    EXPECT_EQ(BE32(t, h + 2), 0u);   // first text at 0
    EXPECT_EQ(BE16(t, h + 10), 1u);
    EXPECT_EQ(BE16(t, h + 12), 8u);
    EXPECT_EQ(BE16(t, h + 14), 2u);
    EXPECT_EQ(BE16(t, h + 16), 11u);
    EXPECT_EQ(t[0], 0x02);
    EXPECT_EQ(t[8], 0x02);
    // Record 2 begins right after record 1's header.
    EXPECT_EQ(BE32(t, files.headerOffsets[1] + 2), h + 18);
    // Text index: word 0 unused, then the header offsets, big-endian.
    ASSERT_EQ(files.index.size(), 12u);
    EXPECT_EQ(BE32(files.index, 4), h);
    EXPECT_EQ(BE32(files.index, 8), files.headerOffsets[1]);
    // Entries with equal numbers mean parts of one long field, so a record may not name a field
    // twice.
    EXPECT_THROW(BuildRecordText({Rec({{1, "a"}, {1, "b"}})}, opt), BuildError);
}

TEST(RecordText, PlainLongFieldSpansEntriesOfOneNumber) {
    std::string big(70000, 'a');
    auto files = BuildRecordText({Rec({{3, big}})}, {});
    uint32_t h = files.headerOffsets[0];
    EXPECT_EQ(BE16(files.text, h), 4u + 8u);
    EXPECT_EQ(BE16(files.text, h + 10), 3u);
    EXPECT_EQ(BE16(files.text, h + 12), 65535u);
    EXPECT_EQ(BE16(files.text, h + 14), 3u);
    // A 16-bit length holds at most 65535, which leaves 70000 - 65535 = 4465 bytes for the second
    // entry.
    EXPECT_EQ(BE16(files.text, h + 16), 70000u - 65535u);
}

TEST(RecordText, PlainFullTextPart) {
    RecordTextOptions opt;
    opt.fullText = true;
    auto files = BuildRecordText({Rec({{1, "ab\n"}}, {"TXone\n", "TXtwo!\n"})}, opt);
    const Bytes& t = files.text;
    uint32_t h = files.headerOffsets[0];
    // The full-text part starts at the first even offset at or after H + L + 10, and its second
    // word leads to the table of texts.
    size_t p = (h + BE16(t, h) + 10 + 1) & ~size_t{1};
    size_t tt = p + LE16(t, p + 2);
    uint32_t n = LE32(t, tt);
    // n counts the table's words: itself, two starts and one end. Text i runs from off[i] to off[i
    // + 1], in bytes from the table's start.
    ASSERT_EQ(n, 4u);  // two full-text fields
    std::vector<uint32_t> off;
    for (uint32_t i = 0; i < n - 1; ++i)
        off.push_back(LE32(t, tt + 4 + 4 * i));
    EXPECT_EQ(std::string(t.begin() + tt + off[0], t.begin() + tt + off[1]), "TXone\n");
    EXPECT_EQ(std::string(t.begin() + tt + off[1], t.begin() + tt + off[2]), "TXtwo!\n");
}

// Reads a compressed record's runs: field -> decoded text (runs of one field joined).
std::map<unsigned, Bytes> ReadCompressed(const Bytes& t, uint32_t h, const Frq& frq) {
    // n is the size of the entry list in bytes; an entry has one byte for the field and two for
    // the run length in bits.
    unsigned n = LE16(t, h);
    std::vector<std::pair<unsigned, uint64_t>> entries;
    uint64_t total = 0;
    for (unsigned i = 0; i < n / 3; ++i) {
        entries.push_back({t[h + 2 + 3 * i], LE16(t, h + 3 + 3 * i)});
        total += entries.back().second;
    }
    // The runs end right before the header and their start is not stored, so it follows from the
    // total, rounded up to bytes: 24 bits begin at h - 3.
    uint64_t base = h - (total + 7) / 8;
    std::map<unsigned, Bytes> out;
    uint64_t bit = 0;
    for (size_t i = 0; i < entries.size();) {
        unsigned field = entries[i].first;
        uint64_t len = entries[i].second, start = bit;
        // A length of 0xFFFF followed by the same field continues the run: 70000 bits are stored
        // as 65535 + 4465. The parts must be joined before decoding, since the decoder stops by
        // the total length.
        while (entries[i].second == 0xFFFF && i + 1 < entries.size() &&
               entries[i + 1].first == field)
            len += entries[++i].second;
        ++i;
        // The next run starts at the very next bit.
        bit += len;
        auto m = frq.map.find(field);
        EXPECT_NE(m, frq.map.end());
        Bytes d = DecodeRun(frq.models[m->second], t, base * 8 + start, static_cast<uint32_t>(len));
        out[field].insert(out[field].end(), d.begin(), d.end());
    }
    return out;
}

TEST(RecordText, CompressedRecordsDecodeAndUseLittleEndian) {
    std::mt19937 rng(3);
    std::vector<StoredRecord> recs;
    for (int i = 0; i < 30; ++i) {
        StoredRecord r;
        r.fields.push_back({1, RandomText(rng, 1 + rng() % 6)});
        if (i % 3)
            r.fields.push_back({2, RandomText(rng, 1 + rng() % 60)});
        recs.push_back(r);
    }
    // One field long enough to need entries of 0xFFFF bits.
    recs[5].fields[0].text = RandomText(rng, 9000);
    RecordTextOptions opt;
    opt.form = RecordTextForm::kCompressed;
    auto files = BuildRecordText(recs, opt);
    Frq frq = ParseFrq(files.frq);
    EXPECT_EQ(frq.models.size(), 2u);
    // 30 records and the unused word 0 make 31 words.
    ASSERT_EQ(files.index.size(), 4 * 31u);
    for (size_t i = 0; i < recs.size(); ++i) {
        uint32_t h = files.headerOffsets[i];
        EXPECT_EQ(LE32(files.index, 4 * (i + 1)), h);
        auto got = ReadCompressed(files.text, h, frq);
        for (const auto& f : recs[i].fields)
            EXPECT_EQ(got[f.number], f.text) << i << " field " << f.number;
    }
    EXPECT_GT(LE16(files.text, files.headerOffsets[5]), 3u);  // continued entries
}

TEST(RecordText, CompressedFullTextUsesTheHighestFieldsModel) {
    RecordTextOptions opt;
    opt.form = RecordTextForm::kCompressed;
    opt.fullText = true;
    Bytes ft = ToBytes("TXbody text\x01 here\x01");
    StoredRecord r;
    r.fields = {{1, ToBytes("\x02title\x01")}, {4, ToBytes("\x02other\x01")}};
    r.fullText = {ft};
    auto files = BuildRecordText({r}, opt);
    Frq frq = ParseFrq(files.frq);
    EXPECT_EQ(frq.highest, 4u);
    const Bytes& t = files.text;
    uint32_t h = files.headerOffsets[0];
    // Unlike in a plain record, the header here ends at h + 2 + its entry bytes, and the part
    // follows at the next even offset.
    size_t p = (h + 2 + LE16(t, h) + 1) & ~size_t{1};
    size_t tt = p + LE16(t, p + 2);
    uint32_t n = LE32(t, tt);
    ASSERT_EQ(n, 3u);
    uint32_t o0 = LE32(t, tt + 4), o1 = LE32(t, tt + 8);
    // These offsets count bits from the end of the table, while plain full text counts bytes from
    // its start. The model is that of field 4, the highest in the file.
    Bytes got = DecodeRun(frq.models[frq.map[4]], t, (tt + 4 * n) * 8 + o0, o1 - o0);
    // The text was passed without 0x02, but decoding always begins with one.
    Bytes expect{0x02};
    PutBytes(expect, ft);
    EXPECT_EQ(got, expect);
}

TEST(RecordText, RawFieldsAndRefusals) {
    RecordTextOptions opt;
    opt.form = RecordTextForm::kCompressed;
    opt.rawFields = {9};
    auto files = BuildRecordText({Rec({{9, "\x02raw"}})}, opt);
    uint32_t h = files.headerOffsets[0];
    // The leading 0x02 is left out of a raw field as well: three bytes * 8 = 24 bits.
    EXPECT_EQ(LE16(files.text, h + 3), 24u);  // three raw bytes
    EXPECT_EQ(std::string(files.text.begin() + h - 3, files.text.begin() + h), "raw");
    EXPECT_THROW(BuildRecordText({Rec({{9, "a\x0f"}})}, opt), BuildError);
    // Field 300 does not fit the one-byte number of a compressed entry, and a record without
    // fields is refused too.
    EXPECT_THROW(BuildRecordText({Rec({{300, "a"}})}, opt), BuildError);
    EXPECT_THROW(BuildRecordText({Rec({})}, opt), BuildError);
}

}  // namespace
}  // namespace volbuild
